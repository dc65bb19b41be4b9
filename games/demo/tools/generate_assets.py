#!/usr/bin/env python3
"""Makes the demo game's pictures and sounds from code.

The outputs are committed, so building the demo needs none of this. Run it again after changing
a picture or a sound here:

    python3 games/demo/tools/generate_assets.py

Pictures and music need only Python. Voices are spoken by espeak-ng and, like the sound effects,
encoded with oggenc (Debian packages espeak-ng and vorbis-tools); without those two programs the
Ogg files are left as they are.
"""
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
W, H = 800, 600


# ---------------------------------------------------------------- pictures

class Canvas:
    """RGBA pixels, rows top to bottom."""

    def __init__(self, w, h, colour=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = bytearray(bytes(colour) * (w * h))

    def blend(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 4
            a = c[3] if len(c) > 3 else 255
            if a >= 255:
                self.px[i:i + 4] = bytes((c[0], c[1], c[2], 255))
                return
            da = self.px[i + 3]
            oa = a + da * (255 - a) // 255
            if oa == 0:
                return
            for k in range(3):
                self.px[i + k] = (c[k] * a + self.px[i + k] * da * (255 - a) // 255) // oa
            self.px[i + 3] = oa

    def rect(self, x0, y0, x1, y1, c):
        x0, y0, x1, y1 = max(0, x0), max(0, y0), min(self.w, x1), min(self.h, y1)
        if x0 >= x1 or y0 >= y1:
            return
        if len(c) == 3 or c[3] == 255:
            row = bytes((c[0], c[1], c[2], 255)) * (x1 - x0)
            for y in range(y0, y1):
                i = (y * self.w + x0) * 4
                self.px[i:i + len(row)] = row
        else:
            for y in range(y0, y1):
                for x in range(x0, x1):
                    self.blend(x, y, c)

    def vgradient(self, y0, y1, top, bottom):
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            c = tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(3))
            self.rect(0, y, self.w, y + 1, c)

    def circle(self, cx, cy, r, c):
        for y in range(max(0, int(cy - r)), min(self.h, int(cy + r) + 1)):
            dy = y - cy
            if abs(dy) > r:
                continue
            dx = int(math.sqrt(r * r - dy * dy))
            self.rect(int(cx - dx), y, int(cx + dx) + 1, y + 1, c)

    def ellipse(self, cx, cy, rx, ry, c):
        for y in range(max(0, int(cy - ry)), min(self.h, int(cy + ry) + 1)):
            dy = (y - cy) / ry
            if abs(dy) > 1:
                continue
            dx = int(rx * math.sqrt(1 - dy * dy))
            self.rect(int(cx - dx), y, int(cx + dx) + 1, y + 1, c)

    def frame(self, x0, y0, x1, y1, c, t=2):
        self.rect(x0, y0, x1, y0 + t, c)
        self.rect(x0, y1 - t, x1, y1, c)
        self.rect(x0, y0, x0 + t, y1, c)
        self.rect(x1 - t, y0, x1, y1, c)

    def text(self, x, y, s, scale, c):
        """Block letters of the 5 x 7 font below."""
        for ch in s:
            rows = FONT.get(ch.upper())
            if rows:
                for ry, bits in enumerate(rows):
                    for rx in range(5):
                        if bits & (0x10 >> rx):
                            self.rect(x + rx * scale, y + ry * scale,
                                      x + (rx + 1) * scale, y + (ry + 1) * scale, c)
            x += 6 * scale

    def save(self, path):
        raw = b"".join(b"\0" + bytes(self.px[y * self.w * 4:(y + 1) * self.w * 4])
                       for y in range(self.h))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        png = (b"\x89PNG\r\n\x1a\n" +
               chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
               chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)


FONT = {
    "A": [0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11], "C": [0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E],
    "D": [0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E], "E": [0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F],
    "F": [0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10], "I": [0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E],
    "L": [0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F], "M": [0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11],
    "N": [0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11], "O": [0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E],
    "P": [0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10], "Q": [0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D],
    "S": [0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E], "T": [0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04],
    "V": [0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04], "Y": [0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04],
    "B": [0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E], "R": [0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11],
    "U": [0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E], "K": [0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11],
    "H": [0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11], "G": [0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F],
    "W": [0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A], "X": [0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11],
    "0": [0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E], "1": [0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E],
    "2": [0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F], "3": [0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E],
    "4": [0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02], "5": [0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E],
    "6": [0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E], "7": [0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08],
    "8": [0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E], "9": [0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C],
}


def picture(name, canvas, folder="pictures"):
    canvas.save(os.path.join(ROOT, folder, name + ".png"))


def title():
    c = Canvas(W, H)
    c.vgradient(0, H, (10, 14, 48), (70, 40, 110))
    rnd = random.Random(7)
    for _ in range(160):
        x, y = rnd.randrange(W), rnd.randrange(H * 2 // 3)
        v = rnd.randrange(150, 256)
        c.rect(x, y, x + 2, y + 2, (v, v, 255))
    c.circle(690, 90, 50, (250, 240, 200))
    c.circle(712, 78, 44, (16, 18, 54))  # a crescent
    c.rect(0, 470, W, H, (20, 20, 36))
    for i, x in enumerate(range(0, W, 70)):
        h = 60 + (i * 37) % 90
        c.rect(x, 470 - h, x + 60, 470, (30, 30, 52))
        for wy in range(470 - h + 10, 460, 18):
            c.rect(x + 10, wy, x + 18, wy + 8, (240, 200, 90))
    c.text(248, 36, "VELT", 16, (255, 255, 255))
    c.text(328, 158, "DEMO", 6, (240, 200, 120))
    return c


def room():
    c = Canvas(W, H)
    c.vgradient(0, 430, (236, 214, 180), (210, 180, 140))
    c.rect(0, 430, W, H, (150, 100, 60))
    for x in range(0, W, 80):
        c.rect(x, 430, x + 3, H, (120, 80, 48))
    c.rect(480, 80, 720, 300, (120, 90, 60))        # window frame
    for y in range(92, 288):
        t = (y - 92) / 196
        c.rect(492, y, 708, y + 1, (int(120 + 60 * t), int(170 + 40 * t), 230))
    c.rect(596, 92, 604, 288, (120, 90, 60))
    c.rect(492, 186, 708, 194, (120, 90, 60))
    c.rect(60, 160, 260, 176, (110, 70, 40))        # shelf
    for i, col in enumerate([(200, 60, 60), (60, 120, 200), (70, 160, 90), (220, 180, 60)]):
        c.rect(70 + i * 34, 110 - i * 4, 98 + i * 34, 160, col)
    c.rect(80, 330, 360, 440, (170, 120, 80))        # desk
    return c


def street():
    c = Canvas(W, H)
    c.vgradient(0, 360, (120, 180, 240), (230, 230, 250))
    rnd = random.Random(3)
    x = 0
    while x < W:
        w = rnd.randrange(90, 160)
        h = rnd.randrange(140, 300)
        shade = rnd.randrange(110, 180)
        c.rect(x, 380 - h, x + w - 6, 380, (shade, shade - 10, shade + 10))
        for wy in range(380 - h + 16, 370, 30):
            for wx in range(x + 12, x + w - 24, 26):
                c.rect(wx, wy, wx + 14, wy + 16, (200, 220, 240))
        x += w
    c.rect(0, 380, W, H, (90, 90, 96))
    for x in range(20, W, 120):
        c.rect(x, 485, x + 60, 495, (240, 240, 240))
    return c


def park_base():
    c = Canvas(W, H)
    c.vgradient(0, 330, (150, 200, 250), (210, 235, 250))
    c.ellipse(200, 380, 400, 90, (110, 170, 90))
    c.ellipse(650, 360, 300, 70, (100, 160, 80))
    c.rect(0, 380, W, H, (90, 160, 70))
    c.ellipse(400, 520, 300, 40, (200, 180, 130))  # path
    return c


def park_tree():
    c = Canvas(220, 300)
    c.rect(95, 160, 125, 300, (110, 75, 40))
    c.circle(110, 100, 90, (40, 120, 50))
    c.circle(70, 130, 60, (50, 140, 60))
    c.circle(150, 130, 60, (45, 130, 55))
    return c


def town_map(highlight):
    c = Canvas(W, H)
    c.rect(0, 0, W, H, (230, 226, 200))
    c.rect(0, 280, W, 320, (200, 200, 200))
    c.rect(380, 0, 420, H, (200, 200, 200))
    for (x0, y0, x1, y1, col, label) in [(80, 120, 340, 460, (210, 140, 90), "CAFE"),
                                         (460, 120, 720, 460, (110, 140, 210), "STATION")]:
        if highlight:
            col = tuple(min(255, v + 50) for v in col)
        c.rect(x0, y0, x1, y1, col)
        c.frame(x0, y0, x1, y1, (255, 255, 255) if highlight else (60, 60, 60), 4)
        c.text(x0 + (x1 - x0 - len(label) * 30) // 2 + 2, 270, label, 5, (255, 255, 255))
    # The arcade, on the road between the two (clear of the message window below).
    col = (150, 100, 190) if not highlight else (200, 150, 240)
    c.rect(344, 340, 456, 410, col)
    c.frame(344, 340, 456, 410, (255, 255, 255) if highlight else (60, 60, 60), 3)
    c.text(348, 364, "ARCADE", 3, (255, 255, 255))
    c.text(250, 40, "CLICK A PLACE", 5, (80, 70, 60))
    return c


def character(body, hair, skirt):
    c = Canvas(240, 460)
    c.ellipse(120, 330, 80, 140, skirt)               # dress
    c.rect(60, 200, 180, 300, skirt)
    c.rect(96, 168, 144, 206, (245, 215, 190))         # neck
    c.circle(120, 110, 70, hair)                       # hair
    c.ellipse(120, 120, 56, 62, body)                  # face
    c.rect(56, 60, 184, 92, hair)                      # fringe
    return c


def face(expression):
    c = Canvas(120, 70)
    eye = (40, 30, 30)
    if expression == "smile":
        for x0 in (26, 78):
            for dx in range(16):
                dy = int(5 * math.sin(math.pi * dx / 15))
                c.rect(x0 + dx, 22 - dy, x0 + dx + 1, 25 - dy, eye)
        c.ellipse(60, 50, 14, 8, (200, 70, 80))
    else:
        c.ellipse(34, 22, 6, 9, eye)
        c.ellipse(86, 22, 6, 9, eye)
        c.rect(50, 50, 70, 53, (180, 80, 80))
    return c


def portrait(hair, skin):
    c = Canvas(120, 120)
    c.circle(60, 62, 54, hair)
    c.ellipse(60, 70, 40, 44, skin)
    c.rect(20, 18, 100, 44, hair)
    c.ellipse(44, 70, 5, 7, (40, 30, 30))
    c.ellipse(76, 70, 5, 7, (40, 30, 30))
    c.rect(52, 94, 68, 97, (190, 80, 80))
    return c


def system_pictures():
    tw = Canvas(760, 170, (12, 20, 48, 200))
    tw.frame(0, 0, 760, 170, (180, 200, 255, 255), 3)
    picture("sys_tw", tw, "system")
    np = Canvas(200, 40, (40, 60, 120, 230))
    np.frame(0, 0, 200, 40, (200, 220, 255, 255), 2)
    picture("sys_np", np, "system")
    for name, fill, edge in [("sys_sel", (20, 30, 70, 210), (160, 180, 240, 255)),
                             ("sys_sel2", (90, 110, 200, 230), (255, 255, 255, 255))]:
        b = Canvas(400, 44, fill)
        b.frame(0, 0, 400, 44, edge, 2)
        picture(name, b, "system")
    icon = Canvas(96, 24)
    for f in range(4):
        icon.circle(f * 24 + 12, 12, 4 + f * 2, (255, 230, 120, 255))
    picture("sys_clickw", icon, "system")
    parts = Canvas(48, 48, (30, 40, 80, 200))
    parts.frame(0, 0, 48, 48, (200, 210, 255, 255), 3)
    picture("win_parts", parts, "system")
    for n, label in [(5, "QS"), (6, "QL"), (7, "SV"), (8, "LD"), (9, "CF")]:
        for state, fill in [("A", (40, 50, 90, 220)), ("B", (110, 130, 220, 240))]:
            q = Canvas(40, 22, fill)
            q.frame(0, 0, 40, 22, (220, 230, 255, 255), 1)
            q.text(9, 4, label, 2, (255, 255, 255))
            picture("SYS_QB%02d%s" % (n, state), q, "system")


# The save/load screen (the layout is in config.txt): page tabs across the top, 2 x 5 slot panels,
# a row of buttons at the bottom. "1" is the screen as it normally looks, "2" with every tab and
# button selected, "_on" with every tab and button hovered; the engine copies rectangles of the
# last two over the first.
SAVE_TABS = [(40 + 72 * j, 62, 106 + 72 * j, 90) for j in range(10)]
SAVE_TAB_LABELS = ["1", "2", "3", "4", "5", "6", "7", "8", "AUTO", "QUICK"]
SAVE_BUTTONS = [(x, 552, x + 88, 588) for x in range(20, 780, 96)]
SAVE_BUTTON_LABELS = ["DEL", "COPY", "MOVE", "PREV", "NEXT", "SAVE", "LOAD", "BACK"]


def save_load_screen(heading, top, bottom, state):
    c = Canvas(W, H)
    c.vgradient(0, H, top, bottom)
    c.text(40, 18, heading, 5, (255, 255, 255))
    fill, edge, ink = {"normal": ((30, 40, 80), (140, 150, 200), (200, 210, 240)),
                       "selected": ((230, 190, 80), (255, 240, 180), (40, 30, 10)),
                       "hover": ((90, 110, 190), (230, 235, 255), (255, 255, 255))}[state]
    for (x0, y0, x1, y1), label in (list(zip(SAVE_TABS, SAVE_TAB_LABELS)) +
                                    list(zip(SAVE_BUTTONS, SAVE_BUTTON_LABELS))):
        c.rect(x0, y0, x1, y1, fill)
        c.frame(x0, y0, x1, y1, edge, 2)
        scale = 2 if y1 - y0 < 36 else 3
        c.text(x0 + (x1 - x0 - (6 * len(label) - 1) * scale) // 2, y0 + (y1 - y0 - 7 * scale) // 2,
               label, scale, ink)
    return c


def save_slot_frame(edge):
    f = Canvas(350, 84, (10, 14, 34, 200))
    f.frame(0, 0, 350, 84, edge, 2)
    f.rect(6, 6, 102, 78, (40, 44, 70, 255))  # where the thumbnail goes
    return f


def save_load_pictures():
    for prefix, heading, top, bottom in [("sys_sv", "SAVE", (20, 30, 70), (60, 40, 100)),
                                         ("sys_ld", "LOAD", (16, 50, 50), (30, 80, 70))]:
        for suffix, state in [("1", "normal"), ("2", "selected"), ("_on", "hover")]:
            picture(prefix + suffix, save_load_screen(heading, top, bottom, state), "system")
    # The load screen borrows the save screen's slot frames.
    picture("sys_sv3", save_slot_frame((140, 150, 200, 255)), "system")
    picture("sys_sv4", save_slot_frame((255, 220, 120, 255)), "system")
    latest = Canvas(44, 18, (220, 60, 70, 255))
    latest.text(5, 2, "NEW", 2, (255, 255, 255))
    picture("sys_sv_latest", latest, "system")


# The backlog list (the layout is in config.txt): a dark screen with the text area at (80, 60),
# a scroll column at (740, 60) with its buttons and thumb, a voice-replay button beside the lines
# that carry a voice, and a rule above each speaker's lines.
def backlog_pictures():
    base = Canvas(W, H)
    base.vgradient(0, H, (10, 14, 30), (24, 20, 50))
    base.text(80, 18, "BACKLOG", 4, (200, 210, 240))
    picture("sys_bl_base", base, "system")
    bar = Canvas(24, 460, (30, 36, 70, 230))
    bar.frame(0, 0, 24, 460, (120, 130, 190, 255), 1)
    picture("sys_bl_bar", bar, "system")
    thumb = Canvas(24, 30, (150, 160, 220, 255))
    thumb.frame(0, 0, 24, 30, (230, 235, 255, 255), 2)
    picture("sys_bl_cur", thumb, "system")
    for state, fill in [("1", (60, 70, 130, 255)), ("2", (120, 140, 230, 255))]:
        for name, tip, base_y in [("sys_bl_up", 6, 17), ("sys_bl_down", 17, 6)]:
            b = Canvas(24, 24, fill)
            b.frame(0, 0, 24, 24, (220, 230, 255, 255), 1)
            # A triangle pointing up or down.
            for row in range(12):
                y = tip + (row if tip < base_y else -row)
                b.rect(12 - row // 2 - 1, y, 12 + row // 2 + 1, y + 1, (255, 255, 255, 255))
            picture(name + state, b, "system")
        v = Canvas(24, 24, fill)
        v.frame(0, 0, 24, 24, (220, 230, 255, 255), 1)
        for col in range(10):  # a "play" triangle
            v.rect(8 + col, 7 + col // 2, 9 + col, 17 - col // 2, (255, 255, 255, 255))
        picture("sys_bl_vr" + state, v, "system")
    picture("sys_bl_line", Canvas(640, 2, (120, 130, 190, 200)), "system")


# The configuration screen (the control rectangles are in config.txt): a slider per row with its
# minus and plus buttons, the three screen modes and a row of buttons at the bottom. "1" shows
# every control off, "2" every control on (the engine copies a control's rectangle from it), "3"
# is the sliders' knob.
CFG_SLIDER_X0, CFG_SLIDER_X1 = 300, 600
CFG_ROWS = [("TEXT SPEED", 100), ("AUTO SPEED", 140), ("MASTER", 180), ("MUSIC", 220),
            ("VOICE", 260), ("EFFECT", 300), ("SYSTEM", 340), ("WINDOW", 380)]
CFG_MODES = [((300, 430, 390, 460), "WINDOW"), ((400, 430, 490, 460), "FULL"),
             ((500, 430, 590, 460), "MAX")]
CFG_BUTTONS = [((40, 530, 150, 570), "OK"), ((160, 530, 270, 570), "CANCEL"),
               ((280, 530, 390, 570), "DEFAULT"), ((400, 530, 510, 570), "SAVE"),
               ((520, 530, 630, 570), "LOAD"), ((640, 530, 750, 570), "TITLE")]


def config_screen(on):
    c = Canvas(W, H)
    c.vgradient(0, H, (18, 26, 56), (40, 30, 70))
    c.text(40, 30, "CONFIG", 5, (255, 255, 255))
    fill, edge, ink = (((230, 190, 80), (255, 240, 180), (40, 30, 10)) if on else
                       ((30, 40, 80), (140, 150, 200), (200, 210, 240)))
    for label, y in CFG_ROWS:
        c.text(40, y + 3, label, 2, (200, 210, 240))
        # The track: filled in the "on" picture, so a bar could be drawn from it as well.
        c.rect(CFG_SLIDER_X0, y, CFG_SLIDER_X1, y + 20, (90, 110, 190) if on else (12, 16, 36))
        c.frame(CFG_SLIDER_X0, y, CFG_SLIDER_X1, y + 20, (140, 150, 200), 2)
        for x0, sign in [(CFG_SLIDER_X0 - 36, "-"), (CFG_SLIDER_X1 + 12, "+")]:
            c.rect(x0, y - 2, x0 + 24, y + 22, fill)
            c.frame(x0, y - 2, x0 + 24, y + 22, edge, 2)
            c.rect(x0 + 6, y + 9, x0 + 18, y + 11, ink)
            if sign == "+":
                c.rect(x0 + 11, y + 4, x0 + 13, y + 16, ink)
    c.text(40, 440, "SCREEN", 2, (200, 210, 240))
    for (x0, y0, x1, y1), label in CFG_MODES + CFG_BUTTONS:
        c.rect(x0, y0, x1, y1, fill)
        c.frame(x0, y0, x1, y1, edge, 2)
        scale = 2
        c.text(x0 + (x1 - x0 - (6 * len(label) - 1) * scale) // 2, y0 + (y1 - y0 - 7 * scale) // 2,
               label, scale, ink)
    return c


def config_pictures():
    picture("sys_cfg1", config_screen(False), "system")
    picture("sys_cfg2", config_screen(True), "system")
    knob = Canvas(12, 28, (240, 240, 255, 255))
    knob.frame(0, 0, 12, 28, (90, 110, 190, 255), 2)
    picture("sys_cfg3", knob, "system")
# The selection tree (the table is scripts/seltree.S, whose positions these match): a base
# picture per level with a panel for each node, a translucent "_ONM" highlight and an opaque
# "_MASK" cover of a node's size, the exit button, and small pictures of the two results.
TREE_LEVELS = [
    # name, heading, node size, node positions
    ("CP01", "SELECTION TREE", (400, 80), [(200, 200)]),
    ("CP02", "DAY ONE", (480, 80), [(160, 200)]),
    ("BR01", "MORNING CHOICE", (320, 320), [(60, 150), (420, 150)]),
]


def tree_pictures():
    for name, heading, (nw, nh), nodes in TREE_LEVELS:
        c = Canvas(W, H)
        c.vgradient(0, H, (16, 40, 36), (30, 24, 60))
        c.text(40, 30, heading, 5, (220, 240, 230))
        c.rect(40, 80, 760, 83, (120, 180, 160))
        for x, y in nodes:
            c.rect(x + nw // 2 - 2, 83, x + nw // 2 + 2, y, (120, 180, 160))  # a branch to it
            c.rect(x, y, x + nw, y + nh, (20, 50, 60, 230))
            c.frame(x, y, x + nw, y + nh, (150, 220, 200, 255), 3)
        picture(name, c, "system")
        hover = Canvas(nw, nh, (255, 255, 255, 48))
        hover.frame(0, 0, nw, nh, (255, 240, 160, 255), 4)
        picture(name + "_ONM", hover, "system")
        cover = Canvas(nw, nh, (50, 56, 64, 255))
        cover.frame(0, 0, nw, nh, (110, 116, 124, 255), 3)
        cover.text(nw // 2 - 52, nh // 2 - 10, "LOCKED", 3, (140, 146, 154))
        picture(name + "_MASK", cover, "system")
    for suffix, fill, edge in [("", (40, 60, 70, 230), (150, 220, 200, 255)),
                               ("_ONM", (90, 140, 130, 240), (255, 240, 160, 255))]:
        b = Canvas(140, 44, fill)
        b.frame(0, 0, 140, 44, edge, 2)
        b.text(40, 12, "BACK", 3, (255, 255, 255))
        picture("ST_EXIT" + suffix, b, "system")
    # The results' pictures: the two backgrounds at a fifth of their size, framed.
    for name, source in [("TREE_WALK", park_with_trees()), ("TREE_HOME", room())]:
        t = Canvas(W // 4, H // 4)
        for y in range(t.h):
            for x in range(t.w):
                i = (y * 4 * W + x * 4) * 4
                t.px[(y * t.w + x) * 4:(y * t.w + x) * 4 + 4] = source.px[i:i + 4]
        t.frame(0, 0, t.w, t.h, (230, 230, 230, 255), 2)
        picture(name, t, "system")


def park_with_trees():
    c = park_base()
    tree = park_tree()
    for ox, oy in [(520, 170), (40, 200)]:
        for y in range(tree.h):
            for x in range(tree.w):
                i = (y * tree.w + x) * 4
                if tree.px[i + 3]:
                    c.blend(ox + x, oy + y, tuple(tree.px[i:i + 4]))
    return c


# The extras (the layout is in scripts/_view.S): a picture page and a scene page, each a dark
# screen with a heading, three 200 x 150 frames for the sets, the page tabs and a back button
# along the bottom. The hover picture lights the frames and the buttons; the sets' thumbnails
# are drawn in by the engine. Also the thumbnails, the plate over unseen sets and the digits of
# the completion display.
def shrink(canvas, w, h):
    small = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            i = ((y * canvas.h // h) * canvas.w + x * canvas.w // w) * 4
            small.px[(y * w + x) * 4:(y * w + x) * 4 + 4] = canvas.px[i:i + 4]
    return small


def extras_page(heading, lit):
    c = Canvas(W, H)
    c.vgradient(0, H, (16, 18, 40), (40, 24, 60))
    c.text(40, 30, heading, 5, (230, 220, 255))
    edge = (255, 220, 120) if lit else (110, 110, 150)
    for x in (40, 300, 560):
        c.frame(x - 4, 106, x + 204, 264, edge, 3)
    for x0, label in ((40, "PICTURES"), (240, "SCENES"), (430, "CHARAS"), (600, "BACK")):
        x1 = x0 + (160 if x0 >= 430 else 180)
        c.rect(x0, 530, x1, 580, (90, 80, 150) if lit else (50, 46, 90))
        c.frame(x0, 530, x1, 580, edge, 2)
        c.text(x0 + 12, 544, label, 3, (255, 255, 255))
    if heading == "PICTURES":
        c.text(560, 40, "SEEN", 3, (200, 200, 230))
    return c


def gallery_pictures():
    for name, heading in (("sys_vw_cg", "PICTURES"), ("sys_vw_sc", "SCENES")):
        picture(name, extras_page(heading, False), "system")
        picture(name + "_on", extras_page(heading, True), "system")
    park = park_base()
    tree = park_tree()
    for x0, y0 in ((520, 170), (40, 200)):
        for y in range(tree.h):
            for x in range(tree.w):
                i = (y * tree.w + x) * 4
                if tree.px[i + 3]:
                    park.blend(x0 + x, y0 + y, tuple(tree.px[i:i + 4]))
    for name, canvas in (("th_room", room()), ("th_street", street()), ("th_park", park)):
        picture(name, shrink(canvas, 200, 150), "system")
    plate = Canvas(200, 150, (30, 30, 50, 255))
    plate.text(88, 58, "?", 5, (120, 120, 160))
    picture("sys_vw_plate", plate, "system")
    digits = Canvas(160, 24)
    for d in range(10):
        digits.text(d * 16 + 1, 2, str(d), 3, (255, 230, 150))
    picture("sys_vw_num", digits, "system")


def arrow(pointing_left, lit):
    c = Canvas(32, 36)
    colour = (255, 220, 120, 255) if lit else (200, 200, 240, 255)
    for x in range(21):
        half = x * 12 // 20
        for y in range(18 - half, 18 + half + 1):
            c.blend(6 + x if pointing_left else 26 - x, y, colour)
    return c


def button(w, h, label, lit, scale=3):
    c = Canvas(w, h, (90, 80, 150, 255) if lit else (50, 46, 90, 230))
    c.frame(0, 0, w, h, (255, 220, 120) if lit else (110, 110, 150), 2)
    c.text((w - len(label) * 6 * scale + scale) // 2, (h - 7 * scale) // 2, label, scale,
           (255, 255, 255))
    return c


def character_viewer_pictures():
    """The character page of the extras: a panel of rows with arrows, the position and window
    buttons, and the text window shown beside the characters."""
    panel = Canvas(250, 370, (16, 18, 40, 190))
    panel.frame(0, 0, 250, 370, (110, 110, 150), 2)
    picture("charview_panel", panel, "system")
    picture("charview_item", Canvas(160, 36, (40, 40, 80, 200)), "system")
    for lit, suffix in ((False, ""), (True, "_on")):
        picture("charview_left" + suffix, arrow(True, lit), "system")
        picture("charview_right" + suffix, arrow(False, lit), "system")
        picture("charview_hide" + suffix, button(100, 40, "HIDE", lit), "system")
        picture("charview_back" + suffix, button(100, 40, "BACK", lit), "system")
        for side in ("L", "C", "R"):
            picture("charview_ax_" + side.lower() + suffix, button(60, 36, side, lit), "system")
    picture("charview_text", button(228, 40, "TEXT", False), "system")
    picture("charview_text_on", button(228, 40, "TEXT", True), "system")
    picture("charview_text_onm", button(228, 40, "TEXT", True, 4), "system")
    window = Canvas(760, 170, (12, 20, 48, 200))
    window.frame(0, 0, 760, 170, (140, 150, 220), 2)
    picture("charview_TW", window, "system")
    plate = Canvas(760, 170)
    plate.rect(12, 6, 260, 40, (60, 50, 110, 220))
    picture("charview_TW2", plate, "system")


def roll_pictures():
    """The two pictures the staff roll fades between: a dusk sky and a night sky with stars."""
    dusk = Canvas(W, H)
    dusk.vgradient(0, H, (40, 30, 80), (120, 60, 70))
    picture("roll_dusk", dusk)
    night = Canvas(W, H)
    night.vgradient(0, H, (4, 6, 24), (20, 24, 60))
    for n in range(60):
        x, y = (n * 137) % W, (n * 89) % (H - 120)
        night.rect(x, y, x + 2, y + 2, (230, 230, 255))
    picture("roll_night", night)


def message_file():
    """The character page's text window shows this file of the game folder (Shift_JIS): the
    speaker's name, then two lines."""
    text = "ユイ\r\nこれはメッセージ機能のテストです。\r\nThis text comes from a file.\r\n"
    path = os.path.join(ROOT, "files", "メッセージ.txt")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.encode("cp932"))


def symbol_pictures():
    """The manga symbols: an anger mark, a sweat drop and two sparkle frames."""
    anger = Canvas(48, 48)
    red = (220, 40, 50, 255)
    for dx, dy in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
        # Four bent veins around the centre.
        cx, cy = 24 + dx * 10, 24 + dy * 10
        anger.rect(cx - 8, cy - 2, cx + 8, cy + 2, red)
        anger.rect(cx - 2, cy - 8, cx + 2, cy + 8, red)
    anger.rect(18, 18, 30, 30, (0, 0, 0, 0))
    picture("sym_anger", anger)
    sweat = Canvas(24, 36)
    blue = (110, 170, 240, 255)
    sweat.circle(12, 24, 10, blue)
    for y in range(2, 18):
        half = (y - 2) * 9 // 16
        sweat.rect(12 - half, y, 12 + half + 1, y + 1, blue)
    sweat.circle(8, 22, 3, (230, 245, 255, 255))
    picture("sym_sweat", sweat)
    for n, arm in ((1, 18), (2, 12)):
        star = Canvas(40, 40)
        gold = (255, 230, 90, 255)
        star.rect(19, 20 - arm, 21, 20 + arm, gold)
        star.rect(20 - arm, 19, 20 + arm, 21, gold)
        star.circle(20, 20, 4, (255, 250, 210, 255))
        picture("sym_star%d" % n, star)


def battle_pictures():
    """The arcade battle, laid out for 1024 x 768 (the engine scales it to the demo's 800 x 600):
    its background, frame, masks, buttons, bars, digits, hit flashes, the robot and the symbols."""
    bw, bh = 1024, 768
    bg = Canvas(bw, bh)
    bg.vgradient(0, 520, (40, 20, 70), (150, 60, 120))
    bg.vgradient(520, bh, (60, 50, 70), (20, 20, 30))
    for x in range(0, bw, 64):
        bg.rect(x, 520, x + 2, bh, (90, 80, 110))
    picture("brt_bg2", bg)
    frame = Canvas(bw, bh)
    frame.rect(380, 0, 644, bh, (10, 10, 20, 150))
    for x0, x1 in ((36, 397), (627, 988)):
        frame.rect(x0, 22, x1, 46, (0, 0, 0, 200))
        frame.frame(x0 - 2, 20, x1 + 2, 48, (240, 240, 255), 2)
    for x0 in (398, 590):
        frame.rect(x0, 213, x0 + 36, 628, (0, 0, 0, 160))
        frame.frame(x0, 213, x0 + 36, 628, (200, 200, 220), 2)
    picture("bt_frame2", frame)
    for name, left in (("bt_mask_l", True), ("bt_mask_r", False)):
        mask = Canvas(bw, bh, (0, 0, 0, 255))
        mask.rect(0 if left else 512, 0, 512 if left else bw, bh, (0, 0, 255))
        picture(name, mask)
    looks = [(70, 70, 80), (200, 110, 40), (255, 170, 60), (150, 80, 20)]
    for state, col in enumerate(looks):
        b = Canvas(99, 99)
        b.circle(49, 49, 47, (20, 20, 20, 255))
        b.circle(49, 49, 43, col)
        b.text(23, 37, "ATK", 3, (255, 255, 255) if state else (140, 140, 150))
        picture("bt_atbt_%d" % state, b)
        sp = Canvas(231, 179)
        sp.ellipse(115, 89, 113, 87, (20, 20, 20, 255))
        sp.ellipse(115, 89, 107, 81, (200, 40, 60) if state == 1 else
                   (255, 90, 110) if state == 2 else (140, 20, 40) if state == 3 else col)
        sp.text(32, 76, "SPECIAL", 4, (255, 255, 255) if state else (140, 140, 150))
        picture("bt_spbt_%d" % state, sp)
        g = Canvas(245, 115)
        g.rect(0, 0, 245, 115, (20, 20, 20, 255))
        g.rect(4, 4, 241, 111, (60, 110, 200) if state == 1 else (110, 160, 255) if state == 2
               else (30, 70, 150) if state == 3 else col)
        g.text(63, 40, "GUARD", 5, (255, 255, 255) if state else (140, 140, 150))
        picture("bt_Gbt_%d" % state, g)
    for name, top, bottom in (("bt_hp_l", (120, 240, 120), (30, 150, 50)),
                              ("bt_hp_r", (250, 130, 110), (180, 40, 40))):
        hp = Canvas(357, 24)
        hp.vgradient(0, 24, top, bottom)
        picture(name, hp)
    gauge = Canvas(32, 411)
    for y in range(411):
        t = y / 410
        gauge.rect(0, y, 32, y + 1, (int(255 * (1 - t) + 60 * t), int(230 * (1 - t) + 200 * t),
                                     int(60 * (1 - t) + 255 * t)))
    picture("bt_chargegauge", gauge)
    digits = Canvas(12 * 30, 45)
    for i, ch in enumerate("0123456789X"):
        digits.text(i * 30 + 1, 2, ch, 5, (255, 240, 120))
    digits.rect(11 * 30 + 11, 33, 11 * 30 + 19, 41, (255, 240, 120))
    picture("btl_num", digits)
    for name, col in (("dam_l", (255, 60, 40)), ("dam_r", (255, 240, 120))):
        flash = Canvas(377, 380)
        for r, a in ((170, 60), (120, 110), (70, 170)):
            flash.circle(188, 190, r, col + (a,))
        picture(name, flash)
    # The player (Yui's body with her face, as her sprite set places it), the player hit, and
    # the arcade robot: whole, dented, and hit.
    def yui(expression):
        body = character((250, 222, 200), (90, 50, 30), (220, 90, 120))
        part = face(expression)
        for y in range(part.h):
            for x in range(part.w):
                i = (y * part.w + x) * 4
                if part.px[i + 3]:
                    body.blend(60 + x, 85 + y, tuple(part.px[i:i + 4]))
        return body
    picture("bt_yui", yui("smile"))
    hit = yui("normal")
    for y in range(460):
        for x in range(240):
            i = (y * 240 + x) * 4
            if hit.px[i + 3]:
                hit.px[i] = min(255, hit.px[i] + 80)
    picture("bt_yui_hit", hit)
    for name, dents, tint in (("bt_robo1", False, 0), ("bt_robo2", True, 0),
                              ("bt_robo_hit", True, 90)):
        robo = Canvas(260, 420)
        metal = (min(255, 150 + tint), 160, 175)
        robo.rect(40, 150, 220, 360, metal)                  # body
        robo.rect(70, 360, 110, 420, metal)                  # legs
        robo.rect(150, 360, 190, 420, metal)
        robo.rect(0, 170, 40, 300, metal)                    # arms
        robo.rect(220, 170, 260, 300, metal)
        robo.rect(60, 30, 200, 140, (min(255, 120 + tint), 130, 150))  # head
        robo.rect(128, 0, 132, 30, (200, 200, 210))
        robo.circle(130, 0, 8, (255, 60, 60))
        robo.circle(100, 80, 14, (255, 40, 40))
        robo.circle(160, 80, 14, (255, 40, 40))
        robo.rect(90, 110, 170, 120, (40, 40, 50))
        robo.text(86, 230, "BOT", 5, (60, 60, 80))
        if dents:
            robo.rect(60, 180, 100, 186, (60, 60, 70))
            robo.rect(170, 300, 210, 306, (60, 60, 70))
        picture(name, robo)
    for name, text, col in (("bt_fight", "FIGHT", (255, 220, 80)), ("bt_win", "YOU WIN", (120, 255, 140)),
                            ("bt_lose", "YOU LOSE", (255, 110, 110))):
        banner = Canvas(len(text) * 60 + 20, 100)
        banner.text(14, 14, text, 10, (0, 0, 0, 255))
        banner.text(10, 10, text, 10, col)
        picture(name, banner)
    shield = Canvas(120, 140)
    shield.ellipse(60, 70, 56, 66, (120, 180, 255, 200))
    shield.ellipse(60, 70, 40, 50, (220, 240, 255, 160))
    picture("bt_shield", shield)


def make_pictures():
    picture("title", title())
    picture("room", room())
    picture("street", street())
    picture("park_base", park_base())
    picture("park_tree", park_tree())
    picture("map", town_map(False))
    picture("map_hi", town_map(True))
    picture("yui_body", character((250, 222, 200), (90, 50, 30), (220, 90, 120)))
    picture("ken_body", character((240, 210, 185), (30, 30, 40), (60, 90, 160)))
    for who in ("yui", "ken"):
        picture(who + "_face_normal", face("normal"))
        picture(who + "_face_smile", face("smile"))
    picture("face_yui", portrait((90, 50, 30), (250, 222, 200)))
    system_pictures()
    save_load_pictures()
    backlog_pictures()
    config_pictures()
    tree_pictures()
    gallery_pictures()
    symbol_pictures()
    character_viewer_pictures()
    roll_pictures()
    message_file()
    battle_pictures()


# ---------------------------------------------------------------- sounds

RATE = 22050


def write_wav(path, samples, rate=RATE):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(s)))) for s in samples)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16))
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def note(freq, seconds, volume=0.25, shape="sine"):
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, i / 200) * max(0.0, 1 - i / n) ** 1.5
        ph = 2 * math.pi * freq * t
        v = math.sin(ph) if shape == "sine" else (0.6 * math.sin(ph) + 0.3 * math.sin(2 * ph))
        out.append(32767 * volume * env * v)
    return out


def tune(notes, beat):
    out = []
    for semitone in notes:
        if semitone is None:
            out += [0] * int(RATE * beat)
        else:
            out += note(440 * 2 ** (semitone / 12), beat, 0.22, "organ")
    return out


def make_music():
    # M01 (title): a one-bar intro, then a loop of four bars.
    intro = tune([-9, -5, -2, 3], 0.25)
    loop = tune([3, 7, 10, 7, 5, 8, 12, 8, 3, 7, 10, 15, 14, 10, 7, 5], 0.25)
    write_wav(os.path.join(ROOT, "music", "M01.wav"), intro + loop)
    # M02 (story): a calm loop from the start.
    write_wav(os.path.join(ROOT, "music", "M02.wav"),
              tune([0, 4, 7, 4, 2, 5, 9, 5, -1, 2, 7, 2, 0, 4, 7, None], 0.3))
    with open(os.path.join(ROOT, "music", "loops.txt"), "w") as f:
        f.write("# Loop points in sample frames: TRACK = START [END] (END 0 or none: the end).\n")
        f.write("M01 = %d\n" % len(intro))
        f.write("M02 = 0\n")


def rain(seconds):
    rnd = random.Random(11)
    out, low = [], 0.0
    for i in range(int(RATE * seconds)):
        low = 0.8 * low + 0.2 * rnd.uniform(-1, 1)
        drop = 6000 * rnd.uniform(-1, 1) if rnd.random() < 0.002 else 0
        out.append(5000 * low + drop)
    return out


def chime():
    out = [0.0] * int(RATE * 1.2)
    for k, f in enumerate((880, 1320, 1760)):
        start = int(RATE * 0.12 * k)
        for i, s in enumerate(note(f, 1.0, 0.2)):
            if start + i < len(out):
                out[start + i] += s
    return out


def knock():
    out = []
    for _ in range(3):
        out += note(110, 0.07, 0.6) + [0] * int(RATE * 0.12)
    return out


def beep(freq, seconds):
    return note(freq, seconds, 0.2)


VOICES = [
    ("YUI01", "en+f3", "Good morning! It is a beautiful day."),
    ("YUI02", "en+f3", "Shall we go out for a walk?"),
    ("YUI03", "en+f3", "That was fun. See you tomorrow!"),
    ("KEN01", "en+m3", "Morning, Yui. You are early today."),
    ("KEN02", "en+m3", "Let us take the train next time."),
]


def ogg(wav, out):
    os.makedirs(os.path.dirname(out), exist_ok=True)
    subprocess.run(["oggenc", "-Q", "-q", "1", "-o", out, wav], check=True)


def make_sounds():
    make_music()
    if not (shutil.which("oggenc") and shutil.which("espeak-ng")):
        print("espeak-ng or oggenc missing: Ogg voices and effects kept as they are", file=sys.stderr)
        return
    with tempfile.TemporaryDirectory() as tmp:
        effects = {"RAIN": rain(3.0), "CHIME": chime(), "KNOCK": knock(),
                   "SSE03": beep(1200, 0.12), "SSE04": beep(900, 0.05)}
        for name, samples in effects.items():
            wav = os.path.join(tmp, name + ".wav")
            write_wav(wav, samples)
            ogg(wav, os.path.join(ROOT, "effects", name + ".ogg"))
        for name, voice, line in VOICES:
            wav = os.path.join(tmp, name + ".wav")
            subprocess.run(["espeak-ng", "-v", voice, "-s", "150", "-w", wav, line], check=True)
            ogg(wav, os.path.join(ROOT, "voices", name + ".ogg"))


if __name__ == "__main__":
    make_pictures()
    make_sounds()
