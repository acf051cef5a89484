#!/usr/bin/env python3
"""Draws the system's small pictures as PNG files (run from this folder).

Every picture is drawn here from simple shapes; nothing is copied. The output
files and Images.qrc beside the library's sources are checked in, so the build
does not need to run this script; run it again after changing a drawing.
"""
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c if len(c) == 4 else c + (255,)

    def rect(self, x0, y0, x1, y1, fill=None, line=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if line and edge:
                    self.put(x, y, line)
                elif fill:
                    self.put(x, y, fill)

    def circle(self, cx, cy, r, fill=None, line=None):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
                if line and r - 1.2 <= d <= r:
                    self.put(x, y, line)
                elif fill and d < r - (1.2 if line else 0):
                    self.put(x, y, fill)

    def polygon(self, pts, fill):
        for y in range(self.h):
            for x in range(self.w):
                if inside(x + 0.5, y + 0.5, pts):
                    self.put(x, y, fill)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def blit(self, other, ox):
        for y in range(other.h):
            for x in range(other.w):
                if other.px[y][x][3]:
                    self.put(ox + x, y, other.px[y][x])

    def png(self):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.px)
        def chunk(t, d):
            return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def inside(x, y, pts):
    res = False
    for i in range(len(pts)):
        (x0, y0), (x1, y1) = pts[i], pts[i - 1]
        if (y0 > y) != (y1 > y) and x < (x1 - x0) * (y - y0) / (y1 - y0) + x0:
            res = not res
    return res


BLACK, WHITE, GREY, DARK = (0, 0, 0), (255, 255, 255), (160, 160, 160), (90, 90, 90)
RED, DRED, BLUE, CYAN = (220, 30, 30), (140, 0, 0), (40, 80, 200), (60, 170, 220)
YELLOW, ORANGE, GREEN, BROWN = (250, 210, 40), (240, 140, 30), (40, 160, 60), (200, 160, 60)


# Editor margin marks, 16 x 16.
def mark(kind):
    c = Canvas(16, 16)
    if kind == "code":
        c.circle(8, 8, 3, fill=GREEN)
    elif kind == "breakpoint":
        c.circle(8, 8, 6.5, fill=RED, line=DRED)
    elif kind == "inactive":
        c.circle(8, 8, 6.5, fill=WHITE, line=RED)
    elif kind == "second":
        c.circle(8, 8, 6.5, fill=ORANGE, line=DRED)
    elif kind == "execution":
        c.polygon([(1, 5), (8, 5), (8, 1), (15, 8), (8, 15), (8, 11), (1, 11)], YELLOW)
        c.line(1, 5, 8, 5, DARK); c.line(8, 1, 15, 8, DARK); c.line(15, 8, 8, 15, DARK)
        c.line(1, 11, 8, 11, DARK); c.line(1, 5, 1, 11, DARK)
    elif kind == "bookmark":
        c.rect(2, 3, 13, 12, fill=CYAN, line=BLUE)
    elif kind == "continues":
        c.line(2, 4, 11, 4, BLUE); c.line(11, 4, 11, 11, BLUE); c.line(4, 11, 11, 11, BLUE)
        c.polygon([(1, 11), (5, 7.5), (5, 14.5)], BLUE)
    return c


# Editor margin cursors, 32 x 32, hot spot at (1, 1): the arrow with the
# column's mark beside it.
def cursor(kind):
    c = Canvas(32, 32)
    arrow = [(1, 1), (1, 18), (5, 14), (8, 21), (11, 20), (8, 13), (13, 13)]
    c.polygon(arrow, WHITE)
    for i in range(len(arrow)):
        (x0, y0), (x1, y1) = arrow[i - 1], arrow[i]
        c.line(x0, y0, x1, y1, BLACK)
    if kind == "bookmark":
        c.rect(15, 17, 26, 26, fill=CYAN, line=BLUE)
    else:
        c.circle(21, 22, 6, fill=RED, line=DRED)
    return c


# 18 x 17 images for strips.
def page(color=WHITE, fold=GREY, stripe=None):
    c = Canvas(18, 17)
    c.polygon([(4, 1), (11, 1), (14, 4), (14, 16), (4, 16)], color)
    c.line(4, 1, 11, 1, DARK); c.line(11, 1, 14, 4, DARK); c.line(14, 4, 14, 16, DARK)
    c.line(4, 16, 14, 16, DARK); c.line(4, 1, 4, 16, DARK)
    c.line(11, 1, 11, 4, fold); c.line(11, 4, 14, 4, fold)
    if stripe:
        for y in (7, 10, 13):
            c.line(6, y, 12, y, stripe)
    return c


def folder(opened):
    c = Canvas(18, 17)
    c.rect(1, 3, 7, 5, fill=BROWN, line=DARK)
    if opened:
        c.rect(1, 5, 14, 14, fill=YELLOW, line=DARK)
        c.polygon([(3, 8), (17, 8), (14, 14), (1, 14)], (255, 235, 150))
    else:
        c.rect(1, 5, 15, 14, fill=YELLOW, line=DARK)
    return c


def project(active):
    c = Canvas(18, 17)
    c.rect(2, 2, 15, 14, fill=(120, 150, 230) if active else (190, 200, 220), line=DARK)
    c.rect(4, 5, 13, 12, fill=WHITE, line=None)
    c.rect(6, 7, 11, 10, fill=GREEN if active else GREY)
    return c


def chip(color):
    c = Canvas(18, 17)
    c.rect(4, 3, 13, 13, fill=color, line=DARK)
    for y in (4, 7, 10, 12):
        c.line(1, y, 3, y, DARK); c.line(14, y, 16, y, DARK)
    return c


def small(kind):
    c = Canvas(18, 17)
    if kind == "keyword":
        c.rect(3, 4, 14, 12, fill=(230, 230, 250), line=BLUE); c.line(6, 8, 11, 8, BLUE)
    elif kind == "function":
        c.polygon([(9, 2), (16, 8), (9, 14), (2, 8)], (180, 90, 200))
    elif kind == "variable":
        c.rect(3, 5, 14, 11, fill=CYAN, line=BLUE)
    elif kind == "label":
        c.polygon([(2, 4), (11, 4), (16, 8), (11, 12), (2, 12)], YELLOW)
    elif kind == "bookmark":
        c.rect(4, 2, 13, 14, fill=CYAN, line=BLUE); c.polygon([(6, 14), (8.5, 11), (11, 14)], WHITE)
    elif kind == "macro":
        c.rect(3, 3, 14, 13, fill=(240, 200, 160), line=BROWN); c.line(5, 11, 8, 5, DARK); c.line(8, 5, 11, 11, DARK)
    elif kind == "bp":
        c.circle(9, 8.5, 6, fill=RED, line=DRED)
    elif kind == "bp-off":
        c.circle(9, 8.5, 6, fill=WHITE, line=RED)
    elif kind == "constant":
        c.rect(4, 4, 13, 12, fill=GREY, line=DARK)
    elif kind == "dot":
        c.circle(9, 8.5, 2.5, fill=DARK)
    elif kind == "cross":
        c.line(4, 4, 13, 13, RED); c.line(13, 4, 4, 13, RED)
    return c


# A file's or the project's build state: a page with a badge at its lower
# right that says the state (see the tree images below).
def state(kind):
    c = page(stripe=DARK)
    cx, cy, r = 13.5, 12.5, 4.5
    if kind == "pending":  # must be built: an hourglass
        c.polygon([(9.5, 8), (17.5, 8), (13.5, 12.5)], YELLOW)
        c.polygon([(13.5, 12.5), (9.5, 17), (17.5, 17)], ORANGE)
        c.line(10, 8, 17, 8, DARK); c.line(10, 16, 17, 16, DARK)
        c.line(10, 8, 17, 16, DARK); c.line(17, 8, 10, 16, DARK)
    elif kind == "failed":  # a white cross in a red disc
        c.circle(cx, cy, r, fill=RED, line=DRED)
        c.line(11, 10, 15, 14, WHITE); c.line(15, 10, 11, 14, WHITE)
        c.line(12, 10, 16, 14, WHITE); c.line(16, 10, 12, 14, WHITE)
    elif kind == "errors":  # a white "!" in a red disc
        c.circle(cx, cy, r, fill=RED, line=DRED)
        c.line(13, 9, 13, 13, WHITE); c.line(14, 9, 14, 13, WHITE)
        c.rect(13, 15, 14, 15, fill=WHITE)
    elif kind in ("built", "current"):  # a white tick in a green or blue disc
        c.circle(cx, cy, r, fill=GREEN if kind == "built" else BLUE,
                 line=(20, 100, 40) if kind == "built" else (20, 40, 140))
        c.line(10, 12, 12, 14, WHITE); c.line(12, 14, 16, 10, WHITE)
        c.line(10, 13, 12, 15, WHITE); c.line(12, 15, 16, 11, WHITE)
    elif kind == "warnings":  # a dark "!" in a yellow triangle
        c.polygon([(13.5, 7.5), (18, 16.5), (9, 16.5)], YELLOW)
        c.line(13, 8, 9, 16, DARK); c.line(14, 8, 17, 16, DARK); c.line(9, 16, 17, 16, DARK)
        c.line(13, 10, 13, 13, BLACK); c.line(14, 10, 14, 13, BLACK)
        c.rect(13, 15, 14, 15, fill=BLACK)
    return c


def strip(images):
    s = Canvas(18 * len(images), 17)
    for i, img in enumerate(images):
        s.blit(img, 18 * i)
    return s


def excluded():
    c = page(color=(225, 225, 225))
    c.line(6, 6, 12, 14, RED); c.line(12, 6, 6, 14, RED)
    return c


def main():
    out = {}
    marks = {234: "code", 235: "breakpoint", 236: "inactive", 237: "second", 238: "execution",
             239: "bookmark", 242: "continues"}
    for rid, kind in marks.items():
        out[rid] = mark(kind)
    out[9035] = cursor("breakpoint")
    out[9036] = cursor("bookmark")
    # Workspace trees: 1 project root, 2 active project, 3/4 groups, 14 a file
    # left out of the build; the build states of files and of the root: 5
    # must be built (a new file's image), 6 failed, 11 built, 12 built with
    # warnings, 15 compile errors (the link not tried), 16 current (the link
    # skipped). 7-10, 13 and 17 are not used.
    tree = [Canvas(18, 17), project(False), project(True), folder(False), folder(True), state("pending"),
            state("failed"), page(stripe=GREEN), page(stripe=RED), page(color=(255, 250, 200), stripe=DARK),
            page(color=(220, 255, 220), stripe=DARK), state("built"), state("warnings"), page(stripe=CYAN),
            excluded(), state("errors"), state("current"), small("constant")]
    out[857] = strip(tree)
    # List images: 0 keyword, 1 function, 2 variable, 3 label, 4 bookmark, 5 macro,
    # 6 active breakpoint, 7 inactive breakpoint, 8 constant.
    out[599] = strip([small(k) for k in ("keyword", "function", "variable", "label", "bookmark", "macro", "bp",
                                         "bp-off", "constant")])
    # Driver manager: 1 a detail line, 2 a type entry, 4 the active driver, 5 another driver.
    out[11001] = strip([Canvas(18, 17), small("dot"), folder(False), small("constant"), chip(GREEN), chip(GREY)])
    entries = []
    for rid, canvas in sorted(out.items()):
        (HERE / f"{rid}.png").write_bytes(canvas.png())
        entries.append(f'    <file alias="{rid}.png">icons/{rid}.png</file>')
    (HERE.parent / "Images.qrc").write_text(
        "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/kiv\">\n" + "\n".join(entries)
        + "\n  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
