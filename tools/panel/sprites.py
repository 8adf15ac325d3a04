"""Sprite sheets: knob caps in 128 frames, lit buttons, toggle levers, the
pressed drone key, the joystick cap and the plugs."""

import math

import numpy as np
from PIL import Image

import parts
import render as R
from layout import (BAT_SPRITE, BUTTON_SPRITES, DKEY_SPRITE, JOY_SPRITE, KNOB_COLS, KNOB_FRAMES,
                    KNOB_SPRITES, PLUG_SPRITE)

SS = 4          # supersampling of sprite cells
PXMM = 6.0

PLUG_COLOURS = {"red": 0xB3231C, "yellow": 0xD8A21E, "blue": 0x2452A8, "green": 0x2F8A3C,
                "white": 0xD9D8D2, "black": 0x2A2A2D}


def render_cell(size, ax, ay, build, z_ref=0.0, halo=None):
    """One sprite cell of size x size pixels; the panel point (0, 0, z_ref)
    lands on the anchor (ax, ay). build(scene) adds the parts around (0, 0)."""
    res = 1.0 / (PXMM * SS)
    w = size * SS
    ox = -ax / PXMM
    oy = -size / PXMM - 2.0
    h = int(round((2 * size / PXMM + 4.0) / res))
    scene = R.Scene(w, h, res, ox, oy, emissive=True)
    build(scene)
    D, S, Sm = R.light(scene)
    col_top, col_side = R.shade(scene, D, S, Sm)
    screen_y = ((np.arange(size * SS, dtype=np.float32) + 0.5) / SS - ay) / PXMM
    rays = R.view_rays(scene, screen_y, origin_y=0.0, z_ref=z_ref)
    img = R.gather(rays, col_top, col_side)
    cover = rays[5].astype(np.float32)
    rgb = R.downsample(img * cover[..., None], SS)
    a = R.downsample(cover, SS)
    rgb = rgb / np.maximum(a, 1e-6)[..., None]
    out = np.dstack([R.to_srgb8(rgb), (np.clip(a, 0, 1) * 255 + 0.5).astype(np.uint8)])
    if halo is not None:
        out = add_halo(out, ax, ay, *halo)
    return out


def add_halo(rgba, ax, ay, radius_mm, colour_hex, strength):
    """A soft glow on the panel around a lit part, under the part itself."""
    size = rgba.shape[0]
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float32)
    # The glow lies on the panel: ellipse flattened by the tilt.
    r = np.hypot((xx + 0.5 - ax) / PXMM, (yy + 0.5 - ay) / PXMM / R.COS_T)
    g = strength * np.exp(-np.maximum(r - radius_mm, 0) ** 2 / 1.2) * (r > radius_mm * 0.5)
    g = np.clip(g, 0, 1)
    col = np.array([(colour_hex >> 16) & 255, (colour_hex >> 8) & 255, colour_hex & 255], np.float32)
    a_top = rgba[..., 3:4].astype(np.float32) / 255
    rgb_top = rgba[..., :3].astype(np.float32)
    a = a_top + g[..., None] * (1 - a_top)
    rgb = (rgb_top * a_top + col * g[..., None] * (1 - a_top)) / np.maximum(a, 1e-6)
    return np.dstack([np.clip(rgb + 0.5, 0, 255).astype(np.uint8), (a * 255 + 0.5).astype(np.uint8)])


def knob_sheet(key, workers=None):
    size, ax, ay, d = KNOB_SPRITES[key]
    family, colour = key.split("_")
    sheet = np.zeros((size * (KNOB_FRAMES // KNOB_COLS), size * KNOB_COLS, 4), np.uint8)
    frames = list(range(KNOB_FRAMES))
    args = [(family, colour, size, ax, ay, f) for f in frames]
    if workers:
        cells = workers.map(_knob_cell, args)
    else:
        cells = map(_knob_cell, args)
    for f, cell in zip(frames, cells):
        r, c = divmod(f, KNOB_COLS)
        sheet[r * size:(r + 1) * size, c * size:(c + 1) * size] = cell
    return Image.fromarray(sheet, "RGBA")


def _knob_cell(args):
    family, colour, size, ax, ay, frame = args
    angle = 360.0 * frame / KNOB_FRAMES
    return render_cell(size, ax, ay, lambda s: parts.knob(s, 0.0, 0.0, family, colour, angle))


def button_sprite(key):
    size, ax, ay, _ = BUTTON_SPRITES[key]
    colour, d = key.split("_")
    d = float(d)
    z_ref = 1.0 if colour == "red" else 0.0
    halo = (d / 2 + 0.4, parts.BUTTON_GLOW[colour], 0.55 if colour != "red" else 0.35)
    cell = render_cell(size, ax, ay, lambda s: parts.button(s, 0.0, 0.0, colour, d, lit=True),
                       z_ref=z_ref, halo=halo)
    return Image.fromarray(cell, "RGBA")


def bat_sprite(position):
    size, ax, ay = BAT_SPRITE
    cell = render_cell(size, ax, ay, lambda s: parts.toggle_lever(s, 0.0, 0.0, position))
    return Image.fromarray(cell, "RGBA")


def dkey_sprite():
    size, ax, ay = DKEY_SPRITE
    cell = render_cell(size, ax, ay, lambda s: parts.drone_key(s, 0.0, 0.0, 17.0, pressed=True))
    return Image.fromarray(cell, "RGBA")


def joy_sprite():
    size, ax, ay = JOY_SPRITE
    cell = render_cell(size, ax, ay, lambda s: parts.joystick_cap(s, 0.0, 0.0))
    return Image.fromarray(cell, "RGBA")


def plug_sprite(colour):
    size, ax, ay, _ = PLUG_SPRITE
    cell = render_cell(size, ax, ay, lambda s: parts.plug(s, 0.0, 0.0, PLUG_COLOURS[colour]))
    return Image.fromarray(cell, "RGBA")
