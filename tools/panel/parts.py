"""The hardware of the DRV9 panel as heightfield parts: knobs, buttons,
toggles, jacks, lights, orbs, plates, keys, joystick, plugs, screws."""

import math

import numpy as np

from render import (Mat, capsule_height, disc_height, hex_dist, rounded_rect_dist, slab_height,
                    srgb)

NAN = np.float32(np.nan)

# Materials.
BLACK_PLASTIC = Mat(srgb(0x1B1B1D), specular=0.32, gloss=70)
SKIRT_PLASTIC = Mat(srgb(0x161618), specular=0.25, gloss=40)
WHITE_INK = srgb(0xF2F0EA)
NICKEL = Mat(srgb(0xC8C6C0), specular=0.8, gloss=90, metal=1.0)
DARK_NICKEL = Mat(srgb(0x7A7872), specular=0.7, gloss=60, metal=1.0)
BLACK_METAL = Mat(srgb(0x202022), specular=0.35, gloss=35)
HOLE = Mat(srgb(0x050505), specular=0.0, gloss=1)
RUBBER = Mat(srgb(0x19191A), specular=0.08, gloss=8)

CAP_COLOURS = {
    "black": 0x1E1E20, "teal": 0x1C8C8A, "green": 0x3B8E47, "grey": 0x8E9094,
    "orange": 0xE2701C, "red": 0xC62E26,
}

# Knob families: skirt radius/height, body radius/height, cap insert radius,
# knurl ridges.  RSO is a pointer ("chicken head") switch knob.
KNOBS = {
    "KS": dict(skirt=None, body=(4.0, 10.6), cap=None, ridges=24),
    "KM": dict(skirt=(6.05, 2.2), body=(4.7, 12.6), cap=3.9, ridges=30),
    "KL": dict(skirt=(7.0, 2.4), body=(5.5, 13.6), cap=4.6, ridges=32),
    "KXL": dict(skirt=(8.95, 2.7), body=(7.0, 15.2), cap=6.0, ridges=40),
    "RSW": dict(skirt=(9.4, 2.8), body=(7.3, 14.2), cap=6.3, ridges=36),
    "RSO": dict(skirt=(7.0, 3.0), body=None, cap=None, ridges=0),
}


def _polar(X, Y, cx, cy, angle_deg):
    """Local coordinates: rho, phi (radians), u along the pointer, v across."""
    dx, dy = X - cx, Y - cy
    a = math.radians(angle_deg)
    u = dx * math.sin(a) - dy * math.cos(a)
    v = dx * math.cos(a) + dy * math.sin(a)
    return np.sqrt(dx * dx + dy * dy), np.arctan2(dy, dx), u, v


def _line(u, v, u0, u1, w):
    """Anti-aliased mask of a pointer line from u0 to u1, width w."""
    edge = 0.06
    m = np.clip((w / 2 - np.abs(v)) / edge + 0.5, 0, 1)
    m = m * np.clip((u - u0) / edge + 0.5, 0, 1) * np.clip((u1 - u) / edge + 0.5, 0, 1)
    return m[..., None].astype(np.float32)


def knob(scene, cx, cy, family, colour, angle, visible=True):
    specular = KNOBS[family]
    cap_col = Mat(srgb(CAP_COLOURS[colour]), specular=0.45, gloss=90)
    reach = (specular["skirt"] or specular["body"])[0] + 0.2
    box = (cx - reach, cy - reach, cx + reach, cy + reach)

    if family == "RSO":
        base_r, base_h = specular["skirt"]

        def base(X, Y):
            rho, phi, u, v = _polar(X, Y, cx, cy, angle)
            h = disc_height(rho, base_r, base_h, fillet=0.6)
            top = BLACK_PLASTIC.top * (1 - _line(u, v, base_r - 1.6, base_r - 0.3, 0.6)) + \
                WHITE_INK * _line(u, v, base_r - 1.6, base_r - 0.3, 0.6)
            return h, top, None

        def bar(X, Y):
            rho, phi, u, v = _polar(X, Y, cx, cy, angle)
            half_w = 2.1 + 0.5 * np.clip((1.5 - u) / 8.0, 0, 1)
            d = np.maximum(np.abs(v) - half_w, np.abs(u + 0.6) - 6.6)
            d = np.where(d < 0, d, np.sqrt(np.maximum(np.abs(v) - half_w, 0) ** 2 +
                                            np.maximum(np.abs(u + 0.6) - 6.6, 0) ** 2))
            h = slab_height(d - 0.0, 11.6, 1.4)
            h = h + 0.35 * (1 - (v / 2.6) ** 2)
            ln = _line(u, v, 1.2, 6.0, 0.55)
            top = BLACK_PLASTIC.top * (1 - ln) + WHITE_INK * ln
            return h, top, None

        scene.put(box, base, BLACK_PLASTIC, visible=visible)
        scene.put(box, bar, BLACK_PLASTIC, visible=visible)
        return

    if specular["skirt"]:
        sr, sh = specular["skirt"]

        def skirt(X, Y):
            rho, phi, u, v = _polar(X, Y, cx, cy, angle)
            h = disc_height(rho, sr, sh, fillet=0.5, dome=0.0)
            h = h - 0.5 * np.clip((rho - specular["body"][0]) / (sr - specular["body"][0]), 0, 1)
            ln = _line(u, v, specular["body"][0] + 0.2, sr - 0.35, 0.55)
            top = SKIRT_PLASTIC.top * (1 - ln) + WHITE_INK * ln
            return h, top, None

        scene.put(box, skirt, SKIRT_PLASTIC, visible=visible)

    br, bh = specular["body"]
    ridges = specular["ridges"]

    def body(X, Y):
        rho, phi, u, v = _polar(X, Y, cx, cy, angle)
        rot = math.radians(angle)
        ridge = (0.5 + 0.5 * np.cos(ridges * (phi - rot + math.pi / 2))) ** 2
        rho_eff = rho * (1 + 0.30 / br * ridge)
        h = disc_height(rho_eff, br, bh, fillet=0.9 if family != "KS" else 0.7, dome=0.25)
        if specular["cap"] is None:
            ln = _line(u, v, 0.8, br - 0.5, 0.6)
            top = BLACK_PLASTIC.top * (1 - ln) + WHITE_INK * ln
            return h, top, None
        return h

    scene.put(box, body, BLACK_PLASTIC, visible=visible)

    if specular["cap"]:
        cr = specular["cap"]

        def cap(X, Y):
            rho, phi, u, v = _polar(X, Y, cx, cy, angle)
            h = disc_height(rho, cr, bh + 0.45, fillet=0.35, dome=0.35)
            ln = _line(u, v, 0.9, cr - 0.45, 0.6)
            top = cap_col.top * (1 - ln) + WHITE_INK * ln
            return h, top, None

        scene.put(box, cap, cap_col, visible=visible)


BUTTON_CAPS = {"black": 0x1C1C1E, "grey": 0x85878B, "light": 0xE4E0D4, "red": 0xC22A22}
BUTTON_GLOW = {"black": 0xFF8A24, "grey": 0xFF9E3A, "light": 0xFFE9B8, "red": 0xFF3A22}


def button(scene, cx, cy, colour, d, lit=False):
    r = d / 2
    box = (cx - r - 1.2, cy - r - 1.2, cx + r + 1.2, cy + r + 1.2)
    scene.put(box, lambda X, Y: disc_height(np.hypot(X - cx, Y - cy), r + 0.95, 1.0, fillet=0.45),
              DARK_NICKEL if colour == "red" else BLACK_METAL)
    height = 4.4 if colour == "red" else 3.7
    if lit and colour == "red":
        height -= 0.8
    base = srgb(BUTTON_CAPS[colour])
    emit = None
    if lit:
        glow = srgb(BUTTON_GLOW[colour])
        emit = glow * (1.6 if colour in ("light", "red") else 1.3)
    mat = Mat(base if not lit else base * 0.6 + srgb(BUTTON_GLOW[colour]) * 0.4,
              specular=0.45, gloss=80, emit=emit)

    def cap(X, Y):
        rho = np.hypot(X - cx, Y - cy)
        h = disc_height(rho, r - 0.15, height, fillet=0.7, dome=0.2)
        if not lit or colour in ("light", "red"):
            return h
        # A lit lens in the middle of a dark cap.
        lens = np.clip((r * 0.62 - rho) / 0.08 + 0.5, 0, 1)[..., None]
        top = base * (1 - lens) + srgb(BUTTON_GLOW[colour]) * lens
        return h, top, None

    if lit and colour not in ("light", "red"):
        # Only the lens glows: the emission follows the lens mask.
        def cap_emit(X, Y):
            return cap(X, Y)
        scene.put(box, cap_emit, Mat(base, specular=0.45, gloss=80))
        win = scene.window(*box)
        if win is not None and scene.emit is not None:
            sl, X, Y = win
            rho = np.hypot(X - cx, Y - cy)
            lens = np.clip((r * 0.62 - rho) / 0.08 + 0.5, 0, 1)
            scene.emit[sl] += (lens * (scene.H[sl] > height - 0.5))[..., None] * emit
    else:
        scene.put(box, cap, mat)


def toggle_base(scene, cx, cy):
    box = (cx - 4, cy - 4, cx + 4, cy + 4)
    scene.put(box, lambda X, Y: slab_height(hex_dist(X, Y, cx, cy, 6.4, 0.0), 1.5, 0.25), NICKEL)
    scene.put(box, lambda X, Y: disc_height(np.hypot(X - cx, Y - cy), 2.45, 4.8, fillet=0.3), NICKEL)


def toggle_lever(scene, cx, cy, position, visible=True):
    """position: -1 up (towards the top of the panel), 0 middle, +1 down."""
    tilt = math.radians(27.0) * position
    length = 10.2
    p0 = (cx, cy, 4.4)
    p1 = (cx, cy + math.sin(tilt) * length, 4.4 + math.cos(tilt) * length)
    box = (cx - 3, cy - 7, cx + 3, cy + 7)
    scene.put(box, lambda X, Y: capsule_height(X, Y, p0, p1, 1.15, 1.55), NICKEL, visible=visible)


def jack(scene, cx, cy):
    box = (cx - 4, cy - 4, cx + 4, cy + 4)
    scene.put(box, lambda X, Y: disc_height(np.hypot(X - cx, Y - cy), 3.7, 0.3, fillet=0.1), BLACK_METAL)
    scene.put(box, lambda X, Y: slab_height(hex_dist(X, Y, cx, cy, 6.0, math.pi / 2), 2.2, 0.3), NICKEL)
    scene.put(box, lambda X, Y: disc_height(np.hypot(X - cx, Y - cy), 2.7, 3.2, fillet=0.3), NICKEL)

    def hole(X, Y):
        rho = np.hypot(X - cx, Y - cy)
        return np.where(rho < 1.85, np.float32(-2.5), NAN)

    scene.put(box, hole, HOLE, override=True)


LED_LENS = {"amber": 0x4A3008, "red": 0x3E0E0A, "blue": 0x0C2240, "green": 0x163008}


def led(scene, cx, cy, colour):
    box = (cx - 2.2, cy - 2.2, cx + 2.2, cy + 2.2)
    scene.put(box, lambda X, Y: disc_height(np.hypot(X - cx, Y - cy), 1.8, 0.7, fillet=0.3), NICKEL)
    lens = Mat(srgb(LED_LENS.get(colour, 0x3E0E0A)), specular=0.9, gloss=160)
    scene.put(box, lambda X, Y: disc_height(np.hypot(X - cx, Y - cy), 1.3, 0.9, fillet=0.5, dome=0.45),
              lens)


def orb(scene, cx, cy, d):
    R = d / 2
    box = (cx - R - 0.5, cy - R - 0.5, cx + R + 0.5, cy + R + 0.5)
    scene.put(box, lambda X, Y: disc_height(np.hypot(X - cx, Y - cy), R, 1.3, fillet=0.5), NICKEL)
    inner = R - 1.3
    glass = Mat(srgb(0x140F0D), specular=1.0, gloss=220)

    def dome(X, Y):
        rho = np.hypot(X - cx, Y - cy)
        h = np.where(rho < inner, 1.0 + 4.0 * np.sqrt(np.maximum(1 - (rho / inner) ** 2, 0)), NAN)
        depth = np.clip(1 - rho / inner, 0, 1)[..., None]
        top = srgb(0x0E0A09) * (1 - depth) + srgb(0x3C2620) * depth
        return h.astype(np.float32), top, None

    scene.put(box, dome, glass)


def bar_window(scene, x0, y0, x1, y1):
    frame = Mat(srgb(0x242426), specular=0.3, gloss=40)
    box = (x0 - 1.2, y0 - 1.2, x1 + 1.2, y1 + 1.2)
    cx, cy, hw, hh = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2
    scene.put(box, lambda X, Y: slab_height(rounded_rect_dist(X, Y, cx, cy, hw + 0.8, hh + 0.8, 1.0), 0.6, 0.3),
              frame)
    glass = Mat(srgb(0x0A0A0B), specular=0.9, gloss=180)
    w = (x1 - x0 - 2.4) / 5

    def window(X, Y):
        h = slab_height(rounded_rect_dist(X, Y, cx, cy, hw, hh, 0.5), 0.3, 0.1)
        top = np.broadcast_to(glass.top, X.shape + (3,)).copy()
        for s in range(5):
            sx0 = x0 + 1.2 + s * w + 0.35
            sx1 = x0 + 1.2 + (s + 1) * w - 0.35
            m = (X > sx0) & (X < sx1) & (Y > y0 + 1.3) & (Y < y1 - 1.3)
            top[m] = srgb(0x2E0C08)
        return h, top, None

    scene.put(box, window, glass, override=True)


def slot(scene, x0, y0, x1, y1):
    cx, cy, hw, hh = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2
    box = (x0 - 2, y0 - 2, x1 + 2, y1 + 2)
    scene.put(box, lambda X, Y: slab_height(rounded_rect_dist(X, Y, cx, cy, hw + 1.5, hh + 1.5, 1.6), 1.2, 0.5),
              BLACK_METAL)
    scene.put(box, lambda X, Y: np.where(rounded_rect_dist(X, Y, cx, cy, hw, hh, 0.6) < 0, np.float32(-2.0), NAN),
              HOLE, override=True)
    cart = Mat(srgb(0x3A3A3F), specular=0.25, gloss=30)

    def cartridge(X, Y):
        d = rounded_rect_dist(X, Y, cx, cy, hw - 0.5, hh - 0.5, 0.8)
        h = slab_height(d, 1.0, 0.4)
        # Grip ridges along the top edge of the cartridge.
        ridges = (Y < y0 + 1.3) & (np.sin((X - x0) * 2 * math.pi / 1.1) > 0.3)
        h = np.where(ridges & ~np.isnan(h), h + 0.25, h)
        return h

    scene.put(box, cartridge, cart, override=True)


def display(scene, x0, y0, x1, y1):
    cx, cy, hw, hh = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2
    box = (x0 - 2.2, y0 - 2.2, x1 + 2.2, y1 + 2.2)
    scene.put(box, lambda X, Y: slab_height(rounded_rect_dist(X, Y, cx, cy, hw + 1.6, hh + 1.6, 1.4), 1.1, 0.45),
              BLACK_METAL)
    glass = Mat(srgb(0x060A12), specular=1.0, gloss=200)
    scene.put(box, lambda X, Y: slab_height(rounded_rect_dist(X, Y, cx, cy, hw, hh, 0.5), 1.25, 0.1), glass,
              override=True)


def plate(scene, cx, cy, w, h, seed):
    rng = np.random.default_rng(seed)
    phases = rng.uniform(0, 2 * math.pi, 6)
    metal = Mat(srgb(0xB9B8B2), specular=0.55, gloss=28, metal=1.0)
    box = (cx - w / 2 - 0.5, cy - h / 2 - 0.5, cx + w / 2 + 0.5, cy + h / 2 + 0.5)

    def body(X, Y):
        hh = slab_height(rounded_rect_dist(X, Y, cx, cy, w / 2, h / 2, 2.0), 1.4, 0.55)
        brush = 0.0
        for k, ph in enumerate(phases):
            brush = brush + np.sin(X * (37.0 + 23.0 * k) + ph + 0.05 * Y) / (k + 1.5)
        top = metal.top * (0.92 + 0.06 * brush)[..., None]
        return hh, top.astype(np.float32), None

    scene.put(box, body, metal)


def drone_key(scene, cx, cy, s, pressed=False):
    housing = Mat(srgb(0x151516), specular=0.2, gloss=25)
    key = Mat(srgb(0x2A2A2D), specular=0.22, gloss=18)
    box = (cx - s / 2 - 1.5, cy - s / 2 - 1.5, cx + s / 2 + 1.5, cy + s / 2 + 1.5)
    scene.put(box, lambda X, Y: slab_height(rounded_rect_dist(X, Y, cx, cy, s / 2 + 0.9, s / 2 + 0.9, 2.4),
                                            0.8, 0.4), housing)
    top_h = 4.8 if pressed else 5.3

    def cap(X, Y):
        d = rounded_rect_dist(X, Y, cx, cy, s / 2 - 0.3, s / 2 - 0.3, 2.2)
        hh = slab_height(d, top_h, 1.1)
        dish = 0.3 * np.clip(1 - ((X - cx) / (s / 2)) ** 2 - ((Y - cy) / (s / 2)) ** 2, 0, 1)
        return hh - dish

    scene.put(box, cap, key)
    lens = Mat(srgb(0x5A1410 if pressed else 0x2A0A08), specular=0.9, gloss=160,
               emit=srgb(0xFF3020) * 0.9 if pressed else None)
    scene.put(box, lambda X, Y: disc_height(np.hypot(X - cx, Y - (cy - 7.6)), 0.75, top_h + 0.05,
                                            fillet=0.3, dome=0.1), lens)


def joystick_base(scene, cx, cy):
    plate_m = Mat(srgb(0x1A1A1C), specular=0.3, gloss=30)
    box = (cx - 15, cy - 15, cx + 15, cy + 15)
    scene.put(box, lambda X, Y: slab_height(rounded_rect_dist(X, Y, cx, cy, 13.5, 13.5, 3.0), 1.0, 0.5), plate_m)
    for sx in (-1, 1):
        for sy in (-1, 1):
            screw(scene, cx + sx * 10.8, cy + sy * 10.8, 1.1)

    def boot(X, Y):
        rho = np.hypot(X - cx, Y - cy)
        R = 8.8
        h = np.where(rho < R, 1.0 + 4.6 * np.sqrt(np.maximum(1 - (rho / R) ** 2, 0)), NAN)
        pleat = 0.18 * np.cos(np.arctan2(Y - cy, X - cx) * 14)
        return (h + pleat * np.clip(rho / R, 0, 1)).astype(np.float32)

    scene.put(box, boot, RUBBER)


def joystick_cap(scene, cx, cy, visible=True):
    box = (cx - 6, cy - 6, cx + 6, cy + 6)
    scene.put(box, lambda X, Y: capsule_height(X, Y, (cx, cy, 3.0), (cx, cy, 20.0), 1.5, 1.5, samples=8),
              NICKEL, visible=visible)
    ball = Mat(srgb(0x18181A), specular=0.55, gloss=110)
    scene.put(box, lambda X, Y: disc_height(np.hypot(X - cx, Y - cy), 5.05, 22.0 + 5.05, fillet=5.0),
              ball, visible=visible)


def plug(scene, cx, cy, colour_hex):
    body = Mat(srgb(colour_hex), specular=0.45, gloss=70)
    box = (cx - 4.2, cy - 4.2, cx + 4.2, cy + 4.2)
    scene.put(box, lambda X, Y: disc_height(np.hypot(X - cx, Y - cy), 2.5, 3.8, fillet=0.2), NICKEL)

    def grip(X, Y):
        rho = np.hypot(X - cx, Y - cy)
        phi = np.arctan2(Y - cy, X - cx)
        rho_eff = rho * (1 + 0.07 * (0.5 + 0.5 * np.cos(12 * phi)) ** 3)
        return disc_height(rho_eff, 3.7, 11.4, fillet=0.8)

    scene.put(box, grip, body)

    def boot(X, Y):
        rho = np.hypot(X - cx, Y - cy)
        return np.where(rho < 2.6, 13.0 - 1.6 * (rho / 2.6) ** 2, NAN).astype(np.float32)

    scene.put(box, boot, body)


def screw(scene, cx, cy, r=1.4):
    steel = Mat(srgb(0x9A9890), specular=0.7, gloss=60, metal=1.0)
    box = (cx - r - 0.3, cy - r - 0.3, cx + r + 0.3, cy + r + 0.3)

    def head(X, Y):
        rho = np.hypot(X - cx, Y - cy)
        h = disc_height(rho, r, 0.9, fillet=0.5, dome=0.25)
        slotm = ((np.abs(X - cx) < 0.16) | (np.abs(Y - cy) < 0.16)) & (rho < r * 0.7)
        return np.where(slotm & ~np.isnan(h), h - 0.35, h)

    scene.put(box, head, steel)
