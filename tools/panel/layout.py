"""The DRV9 front panel layout: every control, light, jack and printed frame,
in millimetres on the 495 x 320 mm panel (x to the right, y downwards).

build() returns the "ui_json" document; check() lists every overlap between
bodies and printed labels so that a layout change cannot silently put two
things on top of each other.
"""

import math

PANEL_W, PANEL_H = 495.0, 320.0
PXMM = 6.0
X0 = Y0 = -7.0
THETA = 8.0
BG_W, BG_H = 3054, 1984

DRONE_OFFSETS = {1: 0.0, 2: 81.3, 4: 325.1, 5: 406.4}  # classic drones, from drone 1
NOISE_OFFSETS = {3: 0.0, 6: 406.4}                      # noise drones, from drone 3
VCO_OFFSETS = {"a": 0.0, "b": 244.0}                     # VCO B repeats VCO A
ENV_OFFSETS = {"a": 0.0, "b": 97.5}                      # envelope B repeats envelope A

# The jack table of the patch bay: id, direction (1 = output), x, y (mm).
JACKS = [
    ("d1_gate", 0, 12.8, 109.1), ("d1_env", 1, 38.2, 109.1), ("d1_cvin", 0, 50.9, 109.1),
    ("d2_gate", 0, 94.1, 109.1), ("d2_env", 1, 119.5, 109.1), ("d2_cvin", 0, 132.2, 109.1),
    ("d4_gate", 0, 337.9, 109.1), ("d4_env", 1, 363.3, 109.1), ("d4_cvin", 0, 376.0, 109.1),
    ("d5_gate", 0, 419.2, 109.1), ("d5_env", 1, 444.6, 109.1), ("d5_cvin", 0, 457.3, 109.1),
    ("d3_modout", 1, 23.5, 145.9), ("d3_fmin", 0, 44.6, 145.9),
    ("d3_gate", 0, 12.8, 172.6), ("d3_env", 1, 38.2, 172.6), ("d3_shin", 0, 50.9, 172.6),
    ("d3_shclk", 0, 63.6, 172.6), ("d3_shout", 1, 76.3, 172.6),
    ("d6_modout", 1, 429.9, 145.9), ("d6_fmin", 0, 451.0, 145.9),
    ("d6_gate", 0, 419.2, 172.6), ("d6_env", 1, 444.6, 172.6), ("d6_shin", 0, 457.3, 172.6),
    ("d6_shclk", 0, 470.0, 172.6), ("d6_shout", 1, 482.7, 172.6),
    ("vcoa_voct", 0, 94.1, 172.6), ("vcoa_fm", 0, 116.9, 172.6), ("vcoa_shape", 0, 134.7, 172.6),
    ("vcoa_out", 1, 157.8, 172.6),
    ("vcob_voct", 0, 338.1, 172.6), ("vcob_fm", 0, 360.9, 172.6), ("vcob_shape", 0, 378.7, 172.6),
    ("vcob_sync", 0, 401.8, 172.6),
    ("ega_gate", 0, 182.5, 175.4), ("ega_out", 1, 198.7, 175.4), ("ega_vca", 0, 215.0, 175.4),
    ("egb_gate", 0, 280.0, 175.4), ("egb_out", 1, 296.2, 175.4), ("egb_vca", 0, 312.5, 175.4),
    ("fx_cvx", 0, 174.4, 57.6), ("fx_cvy", 0, 198.7, 57.6), ("fx_cvz", 0, 223.1, 57.6),
    ("flt_cvl", 0, 218.5, 99.2), ("flt_cvr", 0, 276.6, 99.2),
    ("lfoa_out", 1, 28.3, 192.4), ("joy_xout", 1, 93.2, 187.4), ("joy_yout", 1, 93.2, 197.5),
    ("seq_clkout", 1, 152.5, 187.3), ("seq_clkin", 0, 152.5, 197.5),
    ("seq_cvout", 1, 306.7, 187.3), ("seq_gateout", 1, 306.7, 197.5),
    ("pre_in", 0, 325.0, 192.4), ("ef_env", 1, 409.8, 192.4), ("ef_gate", 1, 425.0, 192.4),
    ("lfob_out", 1, 458.0, 192.4),
    ("kb_clkin", 0, 184.1, 234.7), ("kb_voct", 1, 196.7, 237.8), ("kb_gatel", 1, 209.5, 241.0),
    ("kb_gater", 1, 285.8, 241.0), ("kb_press", 1, 298.2, 237.8), ("kb_reset", 0, 311.0, 234.7),
]
NORMALS = {
    "d1_gate": "drone key 1", "d2_gate": "drone key 2", "d4_gate": "drone key 4",
    "d5_gate": "drone key 5", "d3_gate": "drone key 3", "d6_gate": "drone key 6",
    "d3_shin": "noise", "d6_shin": "noise", "vcoa_voct": "kb_voct", "vcob_voct": "kb_voct",
    "vcob_fm": "vcoa_out", "ega_gate": "kb_gatel", "egb_gate": "kb_gatel", "ega_vca": "ega_out",
    "egb_vca": "egb_out", "flt_cvr": "flt_cvl", "seq_clkin": "seq_clkout", "pre_in": "audio in",
}

# Printed jack labels, and where the label sits: below (default), above, left, right.
JACK_LABELS = {
    "gate": "GATE", "env": "ENV", "cvin": "CV IN", "modout": "MOD OUT", "fmin": "FM IN",
    "shin": "S&H IN", "shclk": "CLOCK", "shout": "S&H OUT", "voct": "V/OCT", "fm": "FM IN",
    "shape": "SHAPE", "out": "OUT", "sync": "SYNC", "vca": "VCA", "cvx": "X CV", "cvy": "Y CV",
    "cvz": "Z CV", "cvl": "CV L", "cvr": "CV R", "xout": "X", "yout": "Y", "clkout": "OUT",
    "clkin": "IN", "cvout": "CV", "gateout": "GATE", "in": "IN", "clkin_kb": "CLOCK",
    "gatel": "GATE L", "gater": "GATE R", "press": "PRESS", "reset": "RESET",
}
JACK_LABEL_SIDE = {
    "joy_xout": "right", "joy_yout": "right", "seq_clkout": "right", "seq_clkin": "right",
    "seq_cvout": "left", "seq_gateout": "left",
    "ega_gate": "above", "ega_out": "above", "ega_vca": "above",
    "egb_gate": "above", "egb_out": "above", "egb_vca": "above",
    "kb_clkin": "above", "kb_voct": "above", "kb_gatel": "above",
    "kb_gater": "above", "kb_press": "above", "kb_reset": "above",
    "fx_cvx": "above", "fx_cvy": "above", "fx_cvz": "above",
    "lfoa_out": "above", "lfob_out": "above", "ef_env": "above", "ef_gate": "above",
}

# Knob groups: sprite size family, cap colour, body diameter, angles, steps.
KS = ("KS", "black", 8.0, -150.0, 150.0, 0)
KM_TEAL = ("KM", "teal", 12.1, -150.0, 150.0, 0)
KL_GREEN = ("KL", "green", 14.0, -150.0, 150.0, 0)
RSO = ("RSO", "black", 14.0, -125.0, 125.0, 8)
RSW = ("RSW", "green", 18.8, -125.0, 125.0, 6)
KM_GREEN = ("KM", "green", 12.1, -150.0, 150.0, 0)
KM_ORANGE = ("KM", "orange", 12.1, -150.0, 150.0, 0)
KXL = ("KXL", "orange", 17.9, -150.0, 150.0, 0)
KM_PAN = ("KM", "black", 12.1, -135.0, 135.0, 0)
KM_VOL = ("KM", "grey", 12.1, -135.0, 135.0, 0)
KL_RED = ("KL", "red", 14.0, -150.0, 150.0, 0)
KM_RED = ("KM", "red", 12.1, -150.0, 150.0, 0)
KL_ENC = ("KL", "red", 14.0, 0.0, 360.0, 0)

# Sprite sheet geometry (cell side, anchor, body diameter the sheet was rendered for).
KNOB_SPRITES = {
    "KS_black": (102, 51.0, 64.0715, 8.0),
    "KM_black": (127, 63.5, 76.5715, 12.1), "KM_green": (127, 63.5, 76.5715, 12.1),
    "KM_grey": (127, 63.5, 76.5715, 12.1), "KM_orange": (127, 63.5, 76.5715, 12.1),
    "KM_red": (127, 63.5, 76.5715, 12.1), "KM_teal": (127, 63.5, 76.5715, 12.1),
    "KL_green": (138, 69.0, 82.0715, 14.0), "KL_red": (138, 69.0, 82.0715, 14.0),
    "RSO_black": (138, 69.0, 82.0715, 14.0),
    "KXL_orange": (161, 80.5, 93.5715, 17.9),
    "RSW_green": (167, 83.5, 96.5715, 18.8),
}
BUTTON_SPRITES = {
    "black_5.0": (66, 33.0, 37.7533, "btn_black_5_0"),
    "black_5.5": (69, 34.5, 39.2533, "btn_black_5_5"),
    "black_6.5": (75, 37.5, 42.2533, "btn_black_6_5"),
    "grey_6.5": (75, 37.5, 42.2533, "btn_grey_6_5"),
    "light_6.5": (75, 37.5, 42.2533, "btn_light_6_5"),
    "red_9.5": (93, 46.5, 51.2533, "btn_red_9_5"),
}
BAT_SPRITE = (108, 54.0, 65.8832)
DKEY_SPRITE = (144, 72.0, 81.5066)
JOY_SPRITE = (120, 60.0, 89.7080)
PLUG_SPRITE = (108, 54.0, 83.7080, 13.0)
PLUG_COLOURS = ["red", "yellow", "blue", "green", "white", "black"]
KNOB_FRAMES, KNOB_COLS = 128, 16

# Printed label sizes (cap height in mm).
LABEL_H = 2.0
TITLE_H = 2.6
# Distance from a knob's body to its label, by printed scale.
SCALE_GAP = {"ticks": 2.4, "arc": 2.4, "dot": 1.4, "legend": 6.0, "none": 0.8}


class Layout:
    def __init__(self):
        self.knobs, self.buttons, self.toggles, self.leds = [], [], [], []
        self.boxes, self.sidetabs, self.texts = [], [], []

    def knob(self, pid, x, y, group, scale="ticks", legends=None, label=None, label_side="below"):
        size, colour, d, a0, a1, steps = group
        self.knobs.append({
            "id": pid, "x": round(x, 2), "y": round(y, 2), "size": size, "d": d, "color": colour,
            "steps": steps, "scale": scale, "a0": a0, "a1": a1, "legends": legends or [],
        })
        if scale == "legend":
            n = len(legends)
            for i, s in enumerate(legends):
                a = math.radians(a0 + (a1 - a0) * i / (n - 1))
                r = d / 2 + 1.9
                sx, sy = math.sin(a), -math.cos(a)
                align = "left" if sx > 0.35 else "right" if sx < -0.35 else "centre"
                self.text(s, x + r * sx, y + r * sy - (1.0 if align == "centre" else 0.0), h=1.6,
                          align=align, kind="legend")
        if label:
            self.label_for(label, x, y, d / 2 + SCALE_GAP.get(scale, 2.4), label_side)

    def button(self, pid, x, y, colour, d, kind="latch", label=None, label_side="below"):
        self.buttons.append({"id": pid, "x": round(x, 2), "y": round(y, 2), "color": colour,
                             "kind": kind, "d": d})
        if label:
            self.label_for(label, x, y, d / 2 + 1.3, label_side)

    def toggle(self, pid, x, y, positions, legends, label=None, label_side="below", legend_side=1):
        self.toggles.append({"id": pid, "x": x, "y": y, "positions": positions, "legends": legends})
        for i, s in enumerate(legends if legend_side else []):
            ly = y + (i - (len(legends) - 1) / 2) * (3.6 if len(legends) == 3 else 5.0)
            self.text(s, x + legend_side * 4.4, ly, h=1.6, align="left" if legend_side > 0 else "right",
                      kind="legend")
        if label:
            self.label_for(label, x, y, 5.6, label_side)

    def led(self, pid, x, y, colour):
        self.leds.append({"id": pid, "x": x, "y": y, "color": colour})

    def text(self, s, x, y, h=LABEL_H, align="centre", bold=True, kind="label"):
        self.texts.append({"text": s, "x": round(x, 2), "y": round(y, 2), "h": h, "align": align,
                           "bold": bold, "kind": kind})

    def label_for(self, s, x, y, dist, side):
        if side == "below":
            self.text(s, x, y + dist + LABEL_H * 0.5)
        elif side == "above":
            self.text(s, x, y - dist - LABEL_H * 0.5)
        elif side == "left":
            self.text(s, x - dist, y, align="right")
        else:
            self.text(s, x + dist, y, align="left")

    def box(self, title, x0, y0, x1, y1):
        self.boxes.append({"title": title, "x0": x0, "y0": y0, "x1": x1, "y1": y1,
                           "tab": 4.2, "tabw": round(len(title) * 2.05 + 5.0, 1)})


def classic_drone(L, n, off):
    """Drone 1's section, repeated for drones 2, 4 and 5 at their x offsets."""
    p = "d%d_" % n
    cols = [12.8 + 10.2 * i for i in range(5)]
    for i, cx in enumerate(cols):
        x = cx + off
        L.text(str(i + 1), x, 51.9, h=LABEL_H)
        L.button(p + "mute%d" % (i + 1), x, 57.8, "black", 6.5)
        L.knob(p + "tune%d" % (i + 1), x, 71.0, KS, scale="dot")
        L.button(p + "mod%d" % (i + 1), x, 82.4, "grey", 6.5)
    L.text("MUTE", 59.6 + off, 57.8, align="left")
    L.text("TUNE", 59.6 + off, 71.0, align="left")
    L.text("MOD", 59.6 + off, 82.4, align="left")
    L.knob(p + "att", 25.5 + off, 96.0, KS, scale="ticks", label="ATTACK", label_side="above")
    L.knob(p + "rls", 38.2 + off, 96.0, KS, scale="ticks", label="RELEASE", label_side="above")
    L.knob(p + "cv", 50.9 + off, 96.0, KS, scale="dot", label="CV", label_side="above")
    L.button(p + "hold", 25.5 + off, 109.1, "light", 6.5, label="HOLD")
    L.knob(p + "volt", 76.3 + off, 78.6, KM_TEAL, scale="dot", label="VOLT")
    L.text("LEVEL", 76.3 + off, 52.0)
    L.box("DRONE %d" % n, 3.6 + off, 45.0, 84.4 + off, 118.6)


def noise_drone(L, n, off):
    """Drone 3's section, repeated for drone 6."""
    p = "d%d_" % n
    L.knob(p + "rate", 13.3 + off, 135.2, KM_TEAL, label="RATE")
    L.knob(p + "fmamt", 33.9 + off, 135.2, KM_TEAL, label="MOD AMT")
    L.knob(p + "div", 54.5 + off, 135.2, KM_TEAL, label="DIVIDE")
    L.knob(p + "pitch", 74.9 + off, 135.2, KM_TEAL, label="PITCH")
    L.button(p + "x10", 80.6 + off, 149.4, "black", 5.5, label="x10")
    L.button(p + "hi", 33.9 + off, 150.2, "black", 5.0, label="HI")
    L.button(p + "fm", 57.0 + off, 150.2, "black", 5.5, label="FM", label_side="left")
    L.button(p + "am", 66.0 + off, 150.2, "black", 5.5, label="AM", label_side="right")
    L.knob(p + "att", 25.5 + off, 160.4, KS, label="ATT", label_side="left")
    L.knob(p + "rls", 44.0 + off, 160.4, KS, label="REL", label_side="left")
    L.knob(p + "noise", 61.0 + off, 161.2, KM_TEAL, scale="dot", label="NOISE", label_side="right")
    L.button(p + "hold", 9.6 + off, 150.2, "light", 6.5, label="HOLD")
    L.box("DRONE %d" % n, 3.6 + off, 122.2, 84.4 + off, 181.2)


def vco(L, v, off):
    p = "vco%s_" % v
    L.knob(p + "oct", 101.0 + off, 140.2, RSO, scale="legend",
           legends=["LO", "64'", "32'", "16'", "8'", "4'", "2'", "1'"])
    L.knob(p + "tune", 124.2 + off, 136.2, KL_GREEN, scale="ticks", label="TUNE")
    L.knob(p + "wave", 148.3 + off, 141.5, RSW, scale="legend",
           legends=["SIN", "TRI", "SAW", "SQR", "M1", "M2"])
    L.knob(p + "fm", 105.5 + off, 161.0, KL_GREEN, scale="ticks", label="FM", label_side="left")
    L.knob(p + "shape", 125.8 + off, 160.0, KL_GREEN, scale="ticks", label="SHAPE")
    L.knob(p + "pw", 146.0 + off, 162.6, KL_GREEN, scale="ticks", label="PW")
    L.text("OCTAVE", 101.0 + off, 128.3)
    L.text("WAVE", 148.3 + off, 127.0)
    L.box("VCO %s" % v.upper(), 85.2 + off, 122.2, 165.2 + off, 181.2)


def envelope(L, e, off, knob_x0, box):
    """Envelope A; envelope B has its jacks, buttons and light 97.5 mm to the
    right but its knobs and frame kept inside the centre section."""
    p = "eg%s_" % e
    for i, (s, name) in enumerate(zip("adsr", ["ATTACK", "DECAY", "SUSTAIN", "RELEASE"])):
        L.knob(p + s, knob_x0 + 16.2 * i, 139.0, KM_GREEN, label=name)
    L.button(p + "hold", 182.5 + off, 157.0, "black", 6.5, label="HOLD", label_side="right")
    L.button(p + "loop", 198.7 + off, 157.0, "black", 6.5, label="LOOP", label_side="right")
    L.led("eg" + e, 215.0 + off, 153.6, "amber")
    L.box("ENVELOPE %s" % e.upper(), box[0], 122.2, box[1], 181.2)


def build_layout():
    L = Layout()
    # --- Mixer band across the top.
    names = ["DRONE 1", "DRONE 2", "DRONE 3", "EXT IN", "VCO A", "VCO B", "PREAMP", "DRONE 4",
             "DRONE 5", "DRONE 6"]
    mx0, mx1 = 3.6, 490.8
    strip = (mx1 - mx0) / 10.0
    for i in range(10):
        cx = mx0 + strip * (i + 0.5)
        L.text(names[i], cx, 12.0, h=LABEL_H)
        L.knob("mix_pan%d" % (i + 1), cx - 10.2, 25.0, KM_PAN, scale="dot", label="PAN")
        L.knob("mix_vol%d" % (i + 1), cx + 10.2, 25.0, KM_VOL, scale="ticks", label="VOL")
    mixband = {"x0": mx0, "y0": 5.0, "x1": mx1, "y1": 40.6}

    # --- Classic drones, top row.
    for n, off in DRONE_OFFSETS.items():
        classic_drone(L, n, off)
    L.led("d1_gate", 12.8, 100.2, "amber")
    L.led("d2_gate", 94.1, 100.2, "amber")
    L.led("d4_gate", 337.9, 100.2, "amber")
    L.led("d5_gate", 419.2, 100.2, "amber")

    # --- Effector, output and filters, top centre.
    for pid, x, jack in (("fx_x", 174.4, "X"), ("fx_y", 198.7, "Y"), ("fx_z", 223.1, "Z")):
        L.knob(pid, x, 74.0, KM_ORANGE, label=jack)
    L.toggle("fx_prog_l", 238.6, 68.4, 3, ["1", "2", "3"], legend_side=-1)
    L.toggle("fx_prog_r", 256.4, 68.4, 3, ["1", "2", "3"])
    L.text("L", 238.6, 74.6)
    L.text("R", 256.4, 74.6)
    L.text("PROG", 247.5, 68.4)
    L.knob("fx_blend", 247.5, 79.0, KM_ORANGE, scale="dot", label="BLEND", label_side="left")
    L.text("CARTRIDGE", 247.6, 65.0, h=1.45)  # clear of the two levers when they are up
    L.box("EFFECTOR", 166.0, 45.0, 267.6, 87.0)
    L.knob("master", 296.3, 73.6, KXL, scale="legend",
           legends=["0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"])
    L.text("MASTER", 296.3, 57.4)
    L.knob("width", 318.4, 59.6, KM_ORANGE, scale="ticks", label="WIDTH")
    L.box("OUTPUT", 268.4, 45.0, 328.4, 87.0)

    L.knob("flt_freq_l", 176.4, 104.4, KM_ORANGE, label="FREQ L")
    L.knob("flt_res_l", 194.2, 104.4, KM_ORANGE, label="RES L")
    L.knob("flt_mod_l", 208.4, 101.0, KS, label="MOD", label_side="above")
    L.button("flt_bp_l", 218.5, 111.6, "black", 5.0, label="BP", label_side="left")
    L.knob("flt_dist", 235.4, 103.0, KM_ORANGE, label="DRIVE")
    L.knob("flt_gain", 259.7, 103.0, KM_ORANGE, label="GAIN")
    L.button("flt_link", 247.55, 96.0, "black", 5.5, label="LINK", label_side="below")
    L.button("flt_bp_r", 276.6, 111.6, "black", 5.0, label="BP", label_side="right")
    L.knob("flt_mod_r", 286.7, 101.0, KS, label="MOD", label_side="above")
    L.knob("flt_res_r", 300.9, 104.4, KM_ORANGE, label="RES R")
    L.knob("flt_freq_r", 318.7, 104.4, KM_ORANGE, label="FREQ R")
    L.box("FILTERS", 166.0, 88.0, 328.4, 118.6)

    # --- Middle row: noise drones, VCOs, envelopes.
    for n, off in NOISE_OFFSETS.items():
        noise_drone(L, n, off)
    L.led("d3_gate", 12.8, 163.7, "amber")
    L.led("d3_sh", 76.3, 157.4, "red")
    L.led("d6_gate", 419.2, 163.7, "amber")
    L.led("d6_sh", 482.7, 157.4, "red")
    for v, off in VCO_OFFSETS.items():
        vco(L, v, off)
    envelope(L, "a", ENV_OFFSETS["a"], 178.6, (166.0, 246.8))
    envelope(L, "b", ENV_OFFSETS["b"], 266.0, (248.2, 328.4))

    # --- Modulation row.
    my0, my1 = 182.2, 213.0
    L.knob("lfoa_wave", 13.5, 195.0, KL_RED, scale="dot", label="WAVE")
    L.led("lfoa", 28.4, 201.6, "blue")
    L.toggle("lfoa_speed", 39.8, 195.0, 3, ["/6", "x1", "x10"])
    L.knob("lfoa_rate", 55.0, 193.0, KL_RED, scale="dot", label="RATE")
    L.box("LFO A", 3.6, my0, 64.6, my1)

    L.knob("joy_offx", 74.0, 195.4, KL_RED, scale="dot", label="OFFSET X")
    L.led("joy_x", 84.0, 192.4, "red")
    L.led("joy_y", 102.3, 192.4, "red")
    L.knob("joy_offy", 114.8, 195.4, KL_RED, scale="dot", label="OFFSET Y")
    L.box("JOYSTICK", 65.4, my0, 124.6, my1)

    L.knob("seq_pulser", 134.0, 195.4, KL_RED, scale="dot", label="PULSER")
    L.toggle("seq_stages", 166.5, 192.4, 3, ["3", "4", "5"], label="STAGES")
    gx = [193.1, 217.5, 241.8, 266.2, 290.6]
    for i, x in enumerate(gx):
        L.knob("seq_step%d" % (i + 1), x - 12.2, 195.4, KL_RED, scale="dot", label="STEP %d" % (i + 1))
        L.toggle("seq_gate%d" % (i + 1), x, 196.0, 2, ["OFF", "ON"], label="GATE", legend_side=0)
        L.led("seq_step%d" % (i + 1), x, 187.9, "red")
    L.box("SEQUENCER", 125.4, my0, 316.6, my1)

    L.knob("pre_gain", 338.6, 195.4, KL_RED, scale="dot", label="GAIN")
    L.led("pre_clip", 351.9, 192.4, "blue")
    L.text("CLIP", 351.9, 196.4)
    L.knob("ef_att", 367.0, 195.4, KM_RED, label="ATTACK")
    L.knob("ef_rls", 386.4, 195.4, KM_RED, label="RELEASE")
    L.led("ef_env", 402.2, 192.4, "red")
    L.led("ef_gate", 417.4, 192.4, "green")
    L.box("PREAMP / FOLLOWER", 317.4, my0, 431.6, my1)

    L.knob("lfob_wave", 441.4, 195.6, KL_RED, scale="dot", label="WAVE")
    L.led("lfob", 457.9, 201.5, "blue")
    L.toggle("lfob_speed", 469.3, 195.0, 3, ["/6", "x1", "x10"], legend_side=-1)
    L.knob("lfob_rate", 481.4, 195.0, KL_RED, scale="dot", label="RATE")
    L.box("LFO B", 432.4, my0, 490.8, my1)

    # --- Touch keyboard row.
    L.knob("kb_enc", 247.5, 245.0, KL_ENC, scale="none")
    L.button("kb_down", 225.5, 245.1, "red", 9.5, kind="momentary", label="OCT -", label_side="above")
    L.button("kb_up", 269.7, 245.1, "red", 9.5, kind="momentary", label="OCT +", label_side="above")
    L.text("PAGE / VALUE", 247.5, 235.0)
    L.text("TOUCH KEYBOARD", 247.5, 286.0, h=TITLE_H)
    L.text("PUSH FOR NEXT PAGE", 247.5, 271.0, h=1.6)
    L.text("JOYSTICK", 37.2, 247.6, h=TITLE_H)
    L.text("DRONE KEYS", 457.0, 223.6, h=TITLE_H)
    for k, (x, y) in enumerate([(447.0, 240.5), (447.0, 267.5), (447.0, 294.5),
                                (467.0, 240.5), (467.0, 267.5), (467.0, 294.5)]):
        side = -1 if k < 3 else 1
        L.text(str(k + 1), x + side * 12.6, y, h=TITLE_H)
    L.text("DRV9", 37.2, 298.0, h=9.0, kind="logo")
    L.text("AMBIENT DRONE SYNTHESIZER", 37.2, 307.2, h=1.7)
    L.text("QUENDAL", 457.0, 310.4, h=2.2)

    L.sidetabs = [
        {"x": 1.8, "y0": 5.0, "y1": 40.6, "text": "MIX"},
        {"x": 493.2, "y0": 5.0, "y1": 40.6, "text": "MIX"},
        {"x": 1.8, "y0": 182.2, "y1": 213.0, "text": "MOD"},
        {"x": 493.2, "y0": 182.2, "y1": 213.0, "text": "MOD"},
    ]

    jacks = []
    for jid, io, x, y in JACKS:
        suffix = jid.split("_", 1)[1]
        if jid == "kb_clkin":
            suffix = "clkin_kb"
        jacks.append({"id": jid, "x": x, "y": y, "io": "out" if io else "in",
                      "normal": NORMALS.get(jid, ""), "label": JACK_LABELS[suffix], "dark": bool(io)})
        side = JACK_LABEL_SIDE.get(jid, "below")
        L.label_for(JACK_LABELS[suffix], x, y, 4.6 if side in ("below", "above") else 4.4, side)
        L.texts[-1]["kind"] = "jack_out" if io else "jack"

    plate_x = [95.0, 119.7, 144.0, 168.5, 193.1, 217.5, 278.0, 302.2, 327.0, 351.5, 376.1, 400.6]
    plate_y = [270.9, 263.2, 255.7, 263.2, 270.9, 277.9, 277.9, 270.9, 263.2, 255.7, 263.2, 270.9]
    layout = {
        "size": [PANEL_W, PANEL_H],
        "knobs": L.knobs,
        "buttons": L.buttons,
        "toggles": L.toggles,
        "leds": L.leds,
        "jacks": jacks,
        "boxes": L.boxes,
        "sidetabs": L.sidetabs,
        "mixband": mixband,
        "touch": {"x0": 82.0, "y0": 219.0, "x1": 414.0, "y1": 309.0},
        "bars": [{"id": "d%d_bar" % n, "x0": 69.2 + o, "y0": 55.3, "x1": 83.4 + o, "y1": 66.5}
                 for n, o in DRONE_OFFSETS.items()],
        "orbs": [{"id": "orb%d" % n, "voice": n, "x": round(70.0 + o, 2), "y": 102.8, "d": 23.3}
                 for n, o in DRONE_OFFSETS.items()],
        "slot": {"x0": 231.9, "y0": 49.7, "x1": 263.3, "y1": 61.5},
        "plates": [{"i": i, "x": plate_x[i], "y": plate_y[i], "w": 19.0, "h": 50.0} for i in range(12)],
        "display": {"x0": 233.5, "y0": 254.0, "x1": 261.5, "y1": 266.0},
        "dronekeys": [{"key": k, "x": x, "y": y, "s": 17.0} for k, x, y in
                      [(1, 447.0, 240.5), (2, 447.0, 267.5), (3, 447.0, 294.5),
                       (4, 467.0, 240.5), (5, 467.0, 267.5), (6, 467.0, 294.5)]],
        "joystick": {"x": 37.2, "y": 267.5, "d": 23.5, "cap": 10.1, "travel": 6.0},
    }
    for bar in layout["bars"]:
        for k in ("x0", "x1"):
            bar[k] = round(bar[k], 2)
    return layout, L.texts


def build():
    layout, texts = build_layout()
    theta = math.radians(THETA)
    doc = {
        "background": {"width": BG_W, "height": BG_H, "pxmm": PXMM, "x0": X0, "y0": Y0,
                       "theta": THETA, "cosT": round(math.cos(theta), 7),
                       "sinT": round(math.sin(theta), 7)},
        "layout": layout,
        "sprites": {
            "knobs": {k: {"size": s, "anchorX": ax, "anchorY": ay, "frames": KNOB_FRAMES, "d": d,
                          "cols": KNOB_COLS} for k, (s, ax, ay, d) in KNOB_SPRITES.items()},
            "buttons": {k: {"size": s, "anchorX": ax, "anchorY": ay, "file": f}
                        for k, (s, ax, ay, f) in BUTTON_SPRITES.items()},
            "bat": {"size": BAT_SPRITE[0], "anchorX": BAT_SPRITE[1], "anchorY": BAT_SPRITE[2]},
            "dkey": {"size": DKEY_SPRITE[0], "anchorX": DKEY_SPRITE[1], "anchorY": DKEY_SPRITE[2]},
            "joy": {"size": JOY_SPRITE[0], "anchorX": JOY_SPRITE[1], "anchorY": JOY_SPRITE[2]},
            "plugs": {"size": PLUG_SPRITE[0], "anchorX": PLUG_SPRITE[1], "anchorY": PLUG_SPRITE[2],
                      "topZ": PLUG_SPRITE[3]},
        },
    }
    return doc, texts


# ---------------------------------------------------------------------------
# Overlap check: bodies as circles or rectangles, labels as measured boxes.

JACK_R = 3.3      # hex nut
LED_R = 1.7       # bezel
TOGGLE_R = 3.4    # bushing nut
# A toggle's lever seen from the 8-degree tilt: up, 10.2 mm long at 27 degrees
# and 13.5 mm above the panel, its tip appears 6.5 mm above the nut's centre
# (8.1 with its width); down, 4.3 below. Printed labels keep clear of it
# (as wide as the nut, for its shading).
LEVER_UP = 8.1
LEVER_DOWN = 4.3
# Printed scale around a knob, beyond its body radius.
SCALE_EXTRA = {"ticks": 1.9, "arc": 1.9, "dot": 1.0, "legend": 1.0, "none": 0.4}


def body_shapes(layout):
    shapes = []
    for k in layout["knobs"]:
        extra = SCALE_EXTRA[k["scale"]]
        shapes.append(("knob " + k["id"], "c", k["x"], k["y"], k["d"] / 2 + extra))
    for b in layout["buttons"]:
        shapes.append(("button " + b["id"], "c", b["x"], b["y"], b["d"] / 2 + 0.6))
    for t in layout["toggles"]:
        shapes.append(("toggle " + t["id"], "c", t["x"], t["y"], TOGGLE_R))
    for l in layout["leds"]:
        shapes.append(("led " + l["id"], "c", l["x"], l["y"], LED_R))
    for j in layout["jacks"]:
        shapes.append(("jack " + j["id"], "c", j["x"], j["y"], JACK_R))
    for o in layout["orbs"]:
        shapes.append(("orb %d" % o["voice"], "c", o["x"], o["y"], o["d"] / 2 + 0.8))
    for b in layout["bars"]:
        shapes.append((b["id"], "r", b["x0"], b["y0"], b["x1"], b["y1"]))
    for p in layout["plates"]:
        shapes.append(("plate %d" % p["i"], "r", p["x"] - p["w"] / 2, p["y"] - p["h"] / 2,
                       p["x"] + p["w"] / 2, p["y"] + p["h"] / 2))
    for k in layout["dronekeys"]:
        s = k["s"] / 2 + 0.8
        shapes.append(("drone key %d" % k["key"], "r", k["x"] - s, k["y"] - s, k["x"] + s, k["y"] + s))
    s, d = layout["slot"], layout["display"]
    shapes.append(("slot", "r", s["x0"] - 1, s["y0"] - 1, s["x1"] + 1, s["y1"] + 1))
    shapes.append(("display", "r", d["x0"] - 1.5, d["y0"] - 1.5, d["x1"] + 1.5, d["y1"] + 1.5))
    j = layout["joystick"]
    shapes.append(("joystick", "r", j["x"] - 14, j["y"] - 14, j["x"] + 14, j["y"] + 14))
    return shapes


def _rect_of(shape):
    if shape[1] == "c":
        _, _, x, y, r = shape
        return (x - r, y - r, x + r, y + r)
    return shape[2:]


def _overlap(a, b):
    if a[1] == "c" and b[1] == "c":
        return math.hypot(a[2] - b[2], a[3] - b[3]) < a[4] + b[4]
    if a[1] == "c" or b[1] == "c":
        c, r = (a, b) if a[1] == "c" else (b, a)
        x0, y0, x1, y1 = r[2:]
        nx, ny = min(max(c[2], x0), x1), min(max(c[3], y0), y1)
        return math.hypot(c[2] - nx, c[3] - ny) < c[4]
    ax0, ay0, ax1, ay1 = a[2:]
    bx0, by0, bx1, by1 = b[2:]
    return ax0 < bx1 and bx0 < ax1 and ay0 < by1 and by0 < ay1


def check(layout, texts, measure):
    """Returns the list of problems: overlapping bodies, labels over bodies or
    other labels, anything outside the panel. measure(text) -> (w, h) in mm."""
    problems = []
    shapes = body_shapes(layout)
    for t in texts:
        w, h = measure(t)
        if t["align"] == "centre":
            x0 = t["x"] - w / 2
        elif t["align"] == "left":
            x0 = t["x"]
        else:
            x0 = t["x"] - w
        shapes.append(("text '%s'" % t["text"], "r", x0, t["y"] - h / 2, x0 + w, t["y"] + h / 2))
    frames = []
    edge = 0.2
    for bx in layout["boxes"] + [dict(layout["mixband"], title="mixer", tab=0, tabw=0)]:
        x0, y0, x1, y1 = bx["x0"], bx["y0"], bx["x1"], bx["y1"]
        name = "frame of " + bx["title"]
        frames += [(name, "r", x0 - edge, y0 - edge, x1 + edge, y0 + edge),
                   (name, "r", x0 - edge, y1 - edge, x1 + edge, y1 + edge),
                   (name, "r", x0 - edge, y0 - edge, x0 + edge, y1 + edge),
                   (name, "r", x1 - edge, y0 - edge, x1 + edge, y1 + edge)]
        if bx["tab"]:
            frames.append((name + " tab", "r", x0, y0, x0 + bx["tabw"], y0 + bx["tab"]))
    for t in layout["toggles"]:
        lever = ("lever of toggle " + t["id"], "r", t["x"] - TOGGLE_R, t["y"] - LEVER_UP, t["x"] + TOGGLE_R,
                 t["y"] + LEVER_DOWN)
        for a in shapes:
            if a[0].startswith("text ") and _overlap(a, lever):
                problems.append("%s lies under the %s" % (a[0], lever[0]))
    for a in shapes:
        for f in frames:
            if _overlap(a, f):
                problems.append("%s crosses the %s" % (a[0], f[0]))
    for i, a in enumerate(shapes):
        x0, y0, x1, y1 = _rect_of(a)
        if x0 < 0.5 or y0 < 0.5 or x1 > PANEL_W - 0.5 or y1 > PANEL_H - 0.5:
            problems.append("%s leaves the panel" % a[0])
        for b in shapes[i + 1:]:
            if _overlap(a, b):
                problems.append("%s overlaps %s" % (a[0], b[0]))
    return problems
