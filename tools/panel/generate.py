#!/usr/bin/python3
"""Regenerates every panel resource of DRV9 from the layout in layout.py:

    resources/panel/ui.json          the layout document ("ui_json")
    resources/panel/bg_*.jpg         the four panel photographs
    resources/panel/knob_*.png ...   the sprite sheets

Usage: tools/panel/generate.py [--only ui|sprites|backgrounds] [--jobs N]
Needs Debian's python3-numpy, python3-pil, fonts-urw-base35 and pngquant.
"""

import argparse
import json
import multiprocessing
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import layout as L  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "resources", "panel")


def log(msg):
    print(msg, flush=True)


def write_ui():
    import background
    doc, texts = L.build()
    problems = L.check(doc["layout"], texts, background.measure)
    if problems:
        for p in problems:
            log("layout: " + p)
        raise SystemExit("the layout has overlapping parts")
    with open(os.path.join(OUT, "ui.json"), "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")
    log("wrote ui.json")
    return doc, texts


def optimise_png(path):
    """Quantises a sprite sheet to a palette with alpha, when pngquant exists."""
    if shutil.which("pngquant"):
        subprocess.run(["pngquant", "--force", "--skip-if-larger", "--quality", "80-98", "--speed", "1",
                        "--strip", "--output", path, path], check=False)


def write_sprites(jobs):
    import sprites
    with multiprocessing.Pool(jobs) as pool:
        for key in L.KNOB_SPRITES:
            path = os.path.join(OUT, "knob_%s.png" % key)
            sprites.knob_sheet(key, pool).save(path, optimize=True)
            optimise_png(path)
            log("wrote " + os.path.basename(path))
    singles = {}
    for key, (_, _, _, name) in L.BUTTON_SPRITES.items():
        singles[name] = lambda key=key: sprites.button_sprite(key)
    for pos, name in ((-1, "bat_up"), (0, "bat_mid"), (1, "bat_down")):
        singles[name] = lambda pos=pos: sprites.bat_sprite(pos)
    singles["dkey_down"] = sprites.dkey_sprite
    singles["joy_cap"] = sprites.joy_sprite
    for colour in L.PLUG_COLOURS:
        singles["plug_" + colour] = lambda colour=colour: sprites.plug_sprite(colour)
    for name, make in singles.items():
        path = os.path.join(OUT, name + ".png")
        make().save(path, optimize=True)
        optimise_png(path)
        log("wrote " + os.path.basename(path))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--only", choices=["ui", "sprites", "backgrounds"])
    ap.add_argument("--jobs", type=int, default=min(os.cpu_count() or 1, 8))
    args = ap.parse_args()
    os.makedirs(OUT, exist_ok=True)
    t0 = time.time()
    doc, texts = write_ui()
    if args.only in (None, "sprites"):
        write_sprites(args.jobs)
        log("sprites: %.0f s" % (time.time() - t0))
    if args.only in (None, "backgrounds"):
        import background
        t1 = time.time()
        background.render_backgrounds(doc["layout"], texts, OUT, log)
        log("backgrounds: %.0f s" % (time.time() - t1))
    total = sum(os.path.getsize(os.path.join(OUT, f)) for f in os.listdir(OUT))
    log("panel resources: %.1f MB, generated in %.0f s" % (total / 1e6, time.time() - t0))


if __name__ == "__main__":
    main()
