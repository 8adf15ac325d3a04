#!/usr/bin/python3
"""Makes the manual's pictures (resources/manual/*.jpg) from the instrument's
own renderings.

The panel pictures are crops of a rendering of the whole panel: the editor's
snapshot of the synth panel when one is given (panel.png, for instance
DRV9_SNAPSHOT=panel.png DRV9_PRESET=17 DRV9_KEYS=1: "Berlin Five" with drone
keys 1 and 4 held), else the panel preview (build/drv9_panel_preview, which
composes the panel from its photographs and sprite sheets). Crops are given in
panel millimetres, the units of the panel layout, and projected the way the
panel view projects them, so they follow the layout if it moves.

The three settings pictures come from the snapshot of the settings page
(settings.png, DRV9_TAB=1); without it, they are made from the panel preview:
the four panel colours, the keyboard's display and the drone keys.

    /usr/bin/python3 tools/manual/make_pictures.py [--snapshots DIR] [--preview DIR] [--out DIR]

--snapshots names the folder holding panel.png and settings.png (either may be
missing). Without --preview, build/drv9_panel_preview is run into a temporary
folder at scale 2 when the preview is needed. Needs python3-pil.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAX_WIDTH = 1000      # no picture wider than this
QUALITY = 85          # JPEG quality
MARGIN = 1.5          # mm of panel around every section crop

# Panel crops: file name -> (x0, y0, x1, y1) in panel millimetres.
CROPS = {
    "drones.jpg": (3.6, 45.0, 84.4, 118.6),            # DRONE 1
    "noise-voice.jpg": (3.6, 122.2, 84.4, 181.2),      # DRONE 3
    "vco.jpg": (85.2, 122.2, 246.8, 181.2),            # VCO A and ENVELOPE A
    "effector.jpg": (166.0, 45.0, 328.4, 118.6),       # EFFECTOR, OUTPUT, FILTERS
    "cv-left.jpg": (3.6, 182.2, 247.2, 213.0),         # LFO A, JOYSTICK, SEQUENCER
    "cv-right.jpg": (247.2, 182.2, 490.8, 213.0),      # SEQUENCER's end, PREAMP / FOLLOWER, LFO B
    "keyboard.jpg": (82.0, 219.0, 414.0, 309.0),       # TOUCH KEYBOARD
    "drone-keys.jpg": (430.0, 218.0, 484.0, 304.0),    # DRONE KEYS
    "patch.jpg": (85.2, 88.0, 409.2, 250.0),           # the middle of the panel, where the cables run
}
# The mixer band is long and low: its two halves are stacked.
MIXER = (3.6, 5.0, 490.8, 40.6)
# Interim settings pictures (no snapshot): the display with its encoder and
# octave buttons, and the keyboard with the drone keys on the Blue panel.
DISPLAY = (214.0, 228.0, 281.0, 268.0)
KEYS_AND_DRONE_KEYS = (82.0, 216.0, 490.8, 309.0)
# Snapshot crops (settings.png: the editor's content at scale 2 with the
# settings page shown), in view pixels of the page, whose top sits under the
# 46-pixel top bar. The page's sections: TOUCH KEYBOARD (band y 290..570) above
# EXPRESSION (600..880) at the left, MIDI AND SYSTEM (600..880) at the right.
SNAPSHOT_TOP = 46
SNAPSHOT_VIEW_WIDTH = 1527
SNAPSHOT_TOUCH = (18, 278, 1104, 582)       # TOUCH KEYBOARD
SNAPSHOT_EXPRESSION = (18, 588, 804, 892)   # EXPRESSION
SNAPSHOT_MIDI = (794, 588, 1520, 892)       # MIDI AND SYSTEM


def layout():
    with open(os.path.join(ROOT, "resources", "panel", "ui.json"), encoding="utf-8") as f:
        return json.load(f)


def projector(doc, image_width, top=0.0):
    """Panel mm -> pixels of an image image_width wide whose panel starts
    `top` pixels down (z = 0)."""
    bg = doc["background"]
    k = image_width / (bg["width"] / bg["pxmm"])   # pixels per mm in this image
    cos_t = bg.get("cosT", math.cos(math.radians(bg.get("theta", 0.0))))
    return lambda x, y: ((x - bg["x0"]) * k, (y - bg["y0"]) * cos_t * k + top)


def crop_mm(image, project, box, margin=MARGIN):
    x0, y0 = project(box[0] - margin, box[1] - margin)
    x1, y1 = project(box[2] + margin, box[3] + margin)
    x0, y0 = max(0, int(x0)), max(0, int(y0))
    x1, y1 = min(image.width, int(math.ceil(x1))), min(image.height, int(math.ceil(y1)))
    return image.crop((x0, y0, x1, y1))


def fit(image, max_width=MAX_WIDTH):
    if image.width <= max_width:
        return image
    h = round(image.height * max_width / image.width)
    return image.resize((max_width, h), Image.LANCZOS)


def save(image, out_dir, name):
    path = os.path.join(out_dir, name)
    fit(image).convert("RGB").save(path, "JPEG", quality=QUALITY, optimize=True)
    print("%-18s %4d x %4d  %6.1f kB" % (name, *Image.open(path).size, os.path.getsize(path) / 1024))


def stacked(parts, gap, colour):
    w = max(p.width for p in parts)
    h = sum(p.height for p in parts) + gap * (len(parts) - 1)
    out = Image.new("RGB", (w, h), colour)
    y = 0
    for p in parts:
        out.paste(p, (0, y))
        y += p.height + gap
    return out


def mosaic(images, cols, gap, colour):
    rows = math.ceil(len(images) / cols)
    w, h = images[0].size
    out = Image.new("RGB", (cols * w + (cols - 1) * gap, rows * h + (rows - 1) * gap), colour)
    for i, im in enumerate(images):
        out.paste(im.resize((w, h), Image.LANCZOS), ((i % cols) * (w + gap), (i // cols) * (h + gap)))
    return out


def preview_images(preview_dir):
    if preview_dir is None:
        tool = os.path.join(ROOT, "build", "drv9_panel_preview")
        if not os.path.exists(tool):
            sys.exit("build/drv9_panel_preview is missing: cmake --build build --target drv9_panel_preview")
        preview_dir = tempfile.mkdtemp(prefix="drv9-preview-")
        subprocess.run([tool, preview_dir, "2"], check=True, stdout=subprocess.DEVNULL)
    return {c: Image.open(os.path.join(preview_dir, "panel_%s.png" % c)).convert("RGB")
            for c in ("cream", "black", "maize", "blue")}


def settings_from_snapshot(snapshot, out_dir):
    """settings.png: the editor's content at scale 2, settings page shown."""
    s = snapshot.width / float(SNAPSHOT_VIEW_WIDTH)     # snapshot pixels per view pixel
    save(snapshot, out_dir, "settings.jpg")

    def page_crop(box):
        x0, y0, x1, y1 = box
        return snapshot.crop((int(x0 * s), int((SNAPSHOT_TOP + y0) * s),
                              int(x1 * s), int((SNAPSHOT_TOP + y1) * s)))

    # The two keyboard sections, one above the other, on the page's own colour.
    card = snapshot.getpixel((int(24 * s), int((SNAPSHOT_TOP + 585) * s)))
    keys = stacked([page_crop(SNAPSHOT_TOUCH), page_crop(SNAPSHOT_EXPRESSION)], int(6 * s), card)
    save(keys, out_dir, "settings-keys.jpg")
    save(page_crop(SNAPSHOT_MIDI), out_dir, "settings-midi.jpg")


def snapshot(folder, name):
    path = os.path.join(folder, name) if folder else None
    return Image.open(path).convert("RGB") if path and os.path.exists(path) else None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--snapshots", help="folder with the editor's snapshots panel.png and settings.png")
    ap.add_argument("--preview", help="folder with panel_cream.png etc. from drv9_panel_preview")
    ap.add_argument("--out", default=os.path.join(ROOT, "resources", "manual"))
    args = ap.parse_args()

    os.makedirs(args.out, exist_ok=True)
    doc = layout()
    previews = {}

    def preview():
        if not previews:
            previews.update(preview_images(args.preview))
        return previews

    panel = snapshot(args.snapshots, "panel.png")
    if panel is not None:
        # The editor's content at scale 2: the panel sits under the top bar.
        s = panel.width / float(SNAPSHOT_VIEW_WIDTH)
        project = projector(doc, panel.width, SNAPSHOT_TOP * s)
    else:
        panel = preview()["cream"]
        project = projector(doc, panel.width)

    save(panel, args.out, "overview.jpg")
    for name, box in CROPS.items():
        save(crop_mm(panel, project, box), args.out, name)

    x0, y0, x1, y1 = MIXER
    mid = (x0 + x1) / 2
    halves = [crop_mm(panel, project, (x0, y0, mid, y1)), crop_mm(panel, project, (mid, y0, x1, y1))]
    save(stacked(halves, 6, (40, 34, 30)), args.out, "mixer.jpg")

    settings = snapshot(args.snapshots, "settings.png")
    if settings is not None:
        settings_from_snapshot(settings, args.out)
    else:
        panels = preview()
        order = [panels[c] for c in ("cream", "black", "maize", "blue")]
        small = [p.resize((p.width // 6, p.height // 6), Image.LANCZOS) for p in order]
        save(mosaic(small, 2, 8, (24, 24, 26)), args.out, "settings.jpg")
        cream = panels["cream"]
        save(crop_mm(cream, projector(doc, cream.width), DISPLAY), args.out, "settings-keys.jpg")
        blue = panels["blue"]
        save(crop_mm(blue, projector(doc, blue.width), KEYS_AND_DRONE_KEYS), args.out, "settings-midi.jpg")


if __name__ == "__main__":
    main()
