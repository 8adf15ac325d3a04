"""The four panel photographs: the printed panel (frames, titles, legends,
scales, jack labels) with all unlit, untouched hardware in place, and the
shadows of the knobs, levers and joystick that the sprites draw on top."""

import math

import numpy as np
from PIL import Image, ImageDraw, ImageFont

import parts
import render as R
from layout import BG_H, BG_W, PANEL_H, PANEL_W, PXMM, X0, Y0

SS = 2
RES = 1.0 / (PXMM * SS)
FONT_NARROW = "/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Bold.otf"
FONT_BOLD = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf"
CAP = 0.72  # cap height of Nimbus Sans per em

# Panel paint and ink per panel colour, in the order Cream, Black, Maize, Blue.
VARIANTS = [
    ("cream", 0xE6D8C4, 0x2A2420),
    ("black", 0x1E1E20, 0xE9E5DA),
    ("maize", 0xD99A22, 0x1F1A14),
    ("blue", 0x2C5A88, 0xEFEDE6),
]

_fonts = {}


def font(path, size_px):
    key = (path, size_px)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(path, size_px)
    return _fonts[key]


def text_font(t, px_per_mm):
    path = FONT_BOLD if t.get("kind") in ("logo", "title") else FONT_NARROW
    return font(path, max(int(round(t["h"] / CAP * px_per_mm)), 4))


def measure(t, px_per_mm=20.0):
    """Width and height of a printed text in mm."""
    f = text_font(t, px_per_mm)
    return f.getlength(t["text"]) / px_per_mm, t["h"]


class Printer:
    """Draws the ink of the panel print into a mask on the scene grid."""

    def __init__(self, w, h, ox, oy, res):
        self.ox, self.oy, self.res = ox, oy, res
        self.ink = Image.new("L", (w, h), 0)
        self.tint = Image.new("L", (w, h), 0)
        self.d = ImageDraw.Draw(self.ink)
        self.dt = ImageDraw.Draw(self.tint)

    def p(self, x, y):
        return ((x - self.ox) / self.res - 0.5, (y - self.oy) / self.res - 0.5)

    def mm(self, v):
        return v / self.res

    def text(self, t, fill=255):
        f = text_font(t, 1.0 / self.res)
        x, y = self.p(t["x"], t["y"] + t["h"] / 2)
        anchor = {"centre": "ms", "left": "ls", "right": "rs"}[t["align"]]
        self.d.text((x, y), t["text"], font=f, fill=fill, anchor=anchor)

    def rrect(self, x0, y0, x1, y1, r, width=None, fill=None, draw=None):
        draw = draw or self.d
        a, b = self.p(x0, y0), self.p(x1, y1)
        draw.rounded_rectangle([a, b], radius=self.mm(r), outline=None if width is None else 255,
                               width=0 if width is None else max(int(round(self.mm(width))), 1),
                               fill=fill)

    def line(self, x0, y0, x1, y1, width):
        self.d.line([self.p(x0, y0), self.p(x1, y1)], fill=255, width=max(int(round(self.mm(width))), 1))

    def dot(self, x, y, r):
        cx, cy = self.p(x, y)
        rr = self.mm(r)
        self.d.ellipse([cx - rr, cy - rr, cx + rr, cy + rr], fill=255)

    def arc(self, x, y, r, a0, a1, width):
        cx, cy = self.p(x, y)
        rr = self.mm(r)
        self.d.arc([cx - rr, cy - rr, cx + rr, cy + rr], a0 - 90, a1 - 90, fill=255,
                   width=max(int(round(self.mm(width))), 1))

    def vertical_text(self, s, x, y0, y1, h):
        f = font(FONT_BOLD, int(round(h / CAP / self.res)))
        wpx = int(f.getlength(s)) + 4
        hpx = int(h / self.res * 1.6)
        tmp = Image.new("L", (wpx, hpx), 0)
        ImageDraw.Draw(tmp).text((wpx / 2, hpx / 2 + h / self.res / 2), s, font=f, fill=255, anchor="ms")
        tmp = tmp.rotate(90, expand=True)
        cx, cy = self.p(x, (y0 + y1) / 2)
        return tmp, (int(cx - tmp.size[0] / 2), int(cy - tmp.size[1] / 2))


def knob_scale(pr, k):
    x, y, r = k["x"], k["y"], k["d"] / 2
    a0, a1 = k["a0"], k["a1"]

    def tick(a, r0, r1, w):
        s, c = math.sin(math.radians(a)), -math.cos(math.radians(a))
        pr.line(x + r0 * s, y + r0 * c, x + r1 * s, y + r1 * c, w)

    if k["scale"] == "ticks":
        for i in range(11):
            a = a0 + (a1 - a0) * i / 10
            tick(a, r + 0.55, r + (1.75 if i in (0, 5, 10) else 1.3), 0.26)
    elif k["scale"] == "arc":
        pr.arc(x, y, r + 1.2, a0, a1, 0.3)
        tick(a0, r + 0.5, r + 1.9, 0.3)
        tick(a1, r + 0.5, r + 1.9, 0.3)
    elif k["scale"] == "dot":
        for a in (a0, (a0 + a1) / 2, a1):
            s, c = math.sin(math.radians(a)), -math.cos(math.radians(a))
            pr.dot(x + (r + 0.85) * s, y + (r + 0.85) * c, 0.32)
    elif k["scale"] == "legend":
        n = max(len(k["legends"]), 2)
        for i in range(n):
            tick(a0 + (a1 - a0) * i / (n - 1), r + 0.4, r + 1.2, 0.26)


def print_panel(pr, layout, texts):
    # Tinted areas: mixer band and touch keyboard.
    mb, tc = layout["mixband"], layout["touch"]
    pr.rrect(mb["x0"], mb["y0"], mb["x1"], mb["y1"], 2.0, fill=255, draw=pr.dt)
    pr.rrect(tc["x0"], tc["y0"], tc["x1"], tc["y1"], 3.0, fill=255, draw=pr.dt)
    pr.rrect(mb["x0"], mb["y0"], mb["x1"], mb["y1"], 2.0, width=0.32)
    pr.rrect(tc["x0"], tc["y0"], tc["x1"], tc["y1"], 3.0, width=0.32)
    strip = (mb["x1"] - mb["x0"]) / 10
    for i in range(1, 10):
        x = mb["x0"] + strip * i
        pr.line(x, mb["y0"] + 2.5, x, mb["y1"] - 2.5, 0.2)
    for b in layout["boxes"]:
        pr.rrect(b["x0"], b["y0"], b["x1"], b["y1"], 1.6, width=0.32)
        pr.rrect(b["x0"], b["y0"], b["x0"] + b["tabw"], b["y0"] + b["tab"], 1.0, fill=255)
        pr.text({"text": b["title"], "x": b["x0"] + b["tabw"] / 2, "y": b["y0"] + b["tab"] / 2,
                 "h": 2.3, "align": "centre", "kind": "title"}, fill=0)
    for s in layout["sidetabs"]:
        pr.rrect(s["x"] - 1.2, s["y0"], s["x"] + 1.2, s["y1"], 0.8, fill=255)
        tmp, at = pr.vertical_text(s["text"], s["x"], s["y0"], s["y1"], 1.7)
        pr.ink.paste(0, at, tmp)
    for k in layout["knobs"]:
        knob_scale(pr, k)
    # Output jacks: knocked-out labels on an ink field.
    for t in texts:
        if t["kind"] == "jack_out":
            w, h = measure(t)
            x0 = {"centre": t["x"] - w / 2, "left": t["x"], "right": t["x"] - w}[t["align"]]
            pr.rrect(x0 - 0.7, t["y"] - h / 2 - 0.6, x0 + w + 0.7, t["y"] + h / 2 + 0.6, 0.6, fill=255)
            pr.text(t, fill=0)
        else:
            pr.text(t)
    # The level bars' frame and the orbs' rings.
    for b in layout["bars"]:
        pr.rrect(b["x0"] - 1.9, b["y0"] - 1.9, b["x1"] + 1.9, b["y1"] + 1.9, 1.4, width=0.22)
    for o in layout["orbs"]:
        cx, cy = pr.p(o["x"], o["y"])
        rr = pr.mm(o["d"] / 2 + 1.2)
        pr.d.ellipse([cx - rr, cy - rr, cx + rr, cy + rr], outline=255, width=max(int(pr.mm(0.22)), 1))
    j = layout["joystick"]
    pr.rrect(j["x"] - 15.2, j["y"] - 15.2, j["x"] + 15.2, j["y"] + 15.2, 3.6, width=0.26)
    for k in layout["dronekeys"]:
        s = k["s"] / 2 + 1.9
        pr.rrect(k["x"] - s, k["y"] - s, k["x"] + s, k["y"] + s, 2.8, width=0.22)


def wood(X, Y):
    """Walnut end boards and rails around the panel."""
    side = (X < 0) | (X > PANEL_W)
    u = np.where(side, Y, X)
    v = np.where(side, X, Y)
    grain = (np.sin(v * 3.1 + 2.0 * np.sin(u * 0.045) + 0.8 * np.sin(u * 0.013 + v)) * 0.5 + 0.5)
    fine = np.sin(v * 19.0 + np.sin(u * 0.11) * 3.0) * 0.5 + 0.5
    base = R.srgb(0x5B3A22)
    dark = R.srgb(0x2E1C10)
    t = (0.55 * grain + 0.25 * fine)[..., None]
    return (base * (1 - t) + dark * t).astype(np.float32)


def build_scene(layout):
    w = int(round(BG_W * SS))
    y_top = Y0 - 4.0
    y_bot = Y0 + BG_H / PXMM / R.COS_T + 4.0
    h = int(math.ceil((y_bot - y_top) / RES))
    scene = R.Scene(w, h, RES, X0, y_top)
    panel = np.zeros((h, w), bool)

    # The case around the panel, the panel itself (painted later per colour).
    case = R.Mat(np.zeros(3), specular=0.12, gloss=14)

    def case_fn(X, Y):
        inside = (X > -0.4) & (X < PANEL_W + 0.4) & (Y > -0.4) & (Y < PANEL_H + 0.4)
        d = -np.minimum(np.minimum(X + 0.4, PANEL_W + 0.4 - X), np.minimum(Y + 0.4, PANEL_H + 0.4 - Y))
        hgt = np.where(inside, np.nan, 2.4 - 1.2 * np.clip(1 - (d - 0.0) / 1.4, 0, 1) ** 2)
        col = wood(X, Y)
        return hgt.astype(np.float32), col, col * 0.8

    scene.put((X0 - 5, y_top, X0 + BG_W / PXMM + 5, y_bot), case_fn, case, object_=False)

    def gap_fn(X, Y):
        inside = (X > -0.4) & (X < PANEL_W + 0.4) & (Y > -0.4) & (Y < PANEL_H + 0.4)
        edge = inside & ~((X > 0) & (X < PANEL_W) & (Y > 0) & (Y < PANEL_H))
        return np.where(edge, np.float32(-1.5), np.nan).astype(np.float32)

    scene.put((X0, y_top, X0 + BG_W / PXMM, y_bot), gap_fn, parts.HOLE, override=True, object_=False)
    win = scene.window(0, 0, PANEL_W, PANEL_H)
    sl, X, Y = win
    inside = (X > 0) & (X < PANEL_W) & (Y > 0) & (Y < PANEL_H)
    panel[sl] = inside

    for x, y in ((2.0, 2.3), (493.0, 2.3), (2.0, 317.7), (493.0, 317.7), (247.5, 2.3), (247.5, 317.7),
                 (2.0, 120.3), (493.0, 120.3)):
        parts.screw(scene, x, y)
    for j in layout["jacks"]:
        parts.jack(scene, j["x"], j["y"])
    for k in layout["knobs"]:
        parts.knob(scene, k["x"], k["y"], k["size"], k["color"], 0.0, visible=False)
    for b in layout["buttons"]:
        parts.button(scene, b["x"], b["y"], b["color"], b["d"])
    for t in layout["toggles"]:
        parts.toggle_base(scene, t["x"], t["y"])
        parts.toggle_lever(scene, t["x"], t["y"], 0, visible=False)
    for l in layout["leds"]:
        parts.led(scene, l["x"], l["y"], l["color"])
    for o in layout["orbs"]:
        parts.orb(scene, o["x"], o["y"], o["d"])
    for b in layout["bars"]:
        parts.bar_window(scene, b["x0"], b["y0"], b["x1"], b["y1"])
    s = layout["slot"]
    parts.slot(scene, s["x0"], s["y0"], s["x1"], s["y1"])
    d = layout["display"]
    parts.display(scene, d["x0"], d["y0"], d["x1"], d["y1"])
    for p in layout["plates"]:
        parts.plate(scene, p["x"], p["y"], p["w"], p["h"], seed=p["i"])
    for k in layout["dronekeys"]:
        parts.drone_key(scene, k["x"], k["y"], k["s"])
    j = layout["joystick"]
    parts.joystick_base(scene, j["x"], j["y"])
    parts.joystick_cap(scene, j["x"], j["y"], visible=False)
    # What is left at height 0 inside the panel outline is paint.
    scene.panel = panel & (scene.H == 0) & ~scene.obj
    scene.specular[scene.panel] = 0.05   # satin powder coat
    scene.gloss[scene.panel] = 22.0
    return scene


def render_backgrounds(layout, texts, out_dir, log=print):
    scene = build_scene(layout)
    log("  scene %d x %d samples" % (scene.w, scene.h))
    pr = Printer(scene.w, scene.h, scene.ox, scene.oy, scene.res)
    print_panel(pr, layout, texts)
    ink = np.asarray(pr.ink, np.float32) / 255.0
    tint = np.asarray(pr.tint, np.float32) / 255.0
    # A large soft box: a little brighter towards the upper left.
    xs = (np.arange(scene.w, dtype=np.float32) + 0.5) / scene.w
    ys = (np.arange(scene.h, dtype=np.float32) + 0.5) / scene.h
    grad = (1.06 - 0.10 * xs[None, :] - 0.08 * ys[:, None]).astype(np.float32)
    D, S, Sm = R.light(scene, key_gradient=grad)
    log("  lighting done")
    screen_y = (np.arange(BG_H * SS, dtype=np.float32) + 0.5) / (PXMM * SS)
    rays = R.view_rays(scene, screen_y, origin_y=Y0)
    rng = np.random.default_rng(9)
    grain = (1.0 + 0.018 * rng.standard_normal((scene.h, scene.w)).astype(np.float32))[..., None]
    names = []
    for name, paint_hex, ink_hex in VARIANTS:
        paint, inkc = R.srgb(paint_hex), R.srgb(ink_hex)
        tinted = paint * 0.9 + inkc * 0.1
        base = paint * (1 - tint[..., None]) + tinted * tint[..., None]
        albedo = (base * (1 - ink[..., None]) + inkc * ink[..., None]) * grain
        top = np.where(scene.panel[..., None], albedo, scene.top)
        col_top, col_side = R.shade(scene, D, S, Sm, top=top)
        img = R.gather(rays, col_top, col_side)
        img = R.downsample(img, SS)
        path = "%s/bg_%s.jpg" % (out_dir, name)
        Image.fromarray(R.to_srgb8(img), "RGB").save(path, quality=86, optimize=True, progressive=True,
                                                     subsampling=0)
        names.append(path)
        log("  wrote " + path)
    return names
