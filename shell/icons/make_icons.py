#!/usr/bin/env python3
"""Draws the program's own pictures as PNG files (run from this folder).

Status and busy pictures, the toolbar strips and the start-up picture, drawn
from simple shapes with the drawing helpers of the platform's icon script.
The PNGs and Shell.qrc are checked in; run this again after changing a drawing.
"""
import math
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "platform" / "ui" / "icons"))
from make_icons import Canvas, BLACK, WHITE, GREY, DARK, RED, DRED, BLUE, CYAN, YELLOW, ORANGE, GREEN, BROWN  # noqa: E402

PURPLE, TEAL, NAVY = (150, 80, 190), (30, 150, 140), (30, 50, 120)


def lamp(color, rim):
    c = Canvas(16, 16)
    c.circle(8, 8, 6.5, fill=color, line=rim)
    c.circle(6, 6, 1.8, fill=WHITE)
    return c


def busy(frame):
    c = Canvas(16, 16)
    for i in range(8):
        a = 2 * math.pi * i / 8
        shade = 60 + 24 * ((i - frame) % 8)
        c.circle(8 + 5 * math.cos(a), 8 + 5 * math.sin(a), 2.1, fill=(shade, shade, 255 - shade // 2))
    return c


GLYPHS = {
    "page": lambda c, col: (c.rect(3, 1, 12, 14, fill=WHITE, line=DARK), [c.line(5, y, 10, y, col) for y in (5, 8, 11)]),
    "folder": lambda c, col: (c.rect(1, 3, 7, 5, fill=BROWN, line=DARK), c.rect(1, 5, 14, 13, fill=YELLOW, line=DARK)),
    "disk": lambda c, col: (c.rect(2, 2, 13, 13, fill=col, line=DARK), c.rect(5, 2, 10, 6, fill=WHITE), c.rect(4, 9, 11, 13, fill=GREY)),
    "disks": lambda c, col: (c.rect(1, 1, 10, 10, fill=col, line=DARK), c.rect(5, 5, 14, 14, fill=col, line=DARK), c.rect(7, 5, 12, 8, fill=WHITE)),
    "printer": lambda c, col: (c.rect(4, 1, 11, 6, fill=WHITE, line=DARK), c.rect(1, 6, 14, 11, fill=GREY, line=DARK), c.rect(4, 10, 11, 14, fill=WHITE, line=DARK)),
    "scissors": lambda c, col: (c.line(4, 1, 11, 10, DARK), c.line(11, 1, 4, 10, DARK), c.circle(4, 12, 2.5, line=RED), c.circle(11, 12, 2.5, line=RED)),
    "copy": lambda c, col: (c.rect(1, 1, 9, 10, fill=WHITE, line=DARK), c.rect(6, 5, 14, 14, fill=WHITE, line=DARK)),
    "paste": lambda c, col: (c.rect(2, 2, 12, 14, fill=BROWN, line=DARK), c.rect(6, 6, 14, 15, fill=WHITE, line=DARK)),
    "flag": lambda c, col: (c.line(3, 1, 3, 14, DARK), c.polygon([(4, 2), (13, 5), (4, 8)], col)),
    "undo": lambda c, col: (c.line(4, 7, 12, 7, col), c.line(12, 7, 12, 12, col), c.polygon([(1, 7), (5, 3), (5, 11)], col)),
    "redo": lambda c, col: (c.line(3, 7, 11, 7, col), c.line(3, 7, 3, 12, col), c.polygon([(14, 7), (10, 3), (10, 11)], col)),
    "find": lambda c, col: (c.circle(6, 6, 4.5, fill=(220, 240, 255), line=DARK), c.line(9, 9, 14, 14, DARK), c.line(10, 9, 14, 13, DARK)),
    "findfiles": lambda c, col: (c.rect(1, 1, 9, 12, fill=WHITE, line=DARK), c.circle(10, 9, 3.5, fill=(220, 240, 255), line=DARK), c.line(12, 12, 15, 15, DARK)),
    "findproj": lambda c, col: (c.rect(1, 2, 10, 11, fill=YELLOW, line=DARK), c.circle(10, 9, 3.5, fill=(220, 240, 255), line=DARK), c.line(12, 12, 15, 15, DARK)),
    "delete": lambda c, col: [c.line(x0, 3, x1, 12, col) for x0, x1 in ((3, 12), (4, 13), (12, 3), (13, 4))],
    # A small flag (bookmark) and an arrow: to the previous or next bookmark.
    "bmprev": lambda c, col: (c.line(2, 6, 2, 15, DARK), c.polygon([(3, 6), (10, 8.5), (3, 11)], CYAN),
                              c.line(12, 5, 12, 11, col), c.polygon([(9, 6), (16, 6), (12.5, 1)], col)),
    "bmnext": lambda c, col: (c.line(2, 0, 2, 9, DARK), c.polygon([(3, 0), (10, 2.5), (3, 5)], CYAN),
                              c.line(12, 4, 12, 10, col), c.polygon([(9, 10), (16, 10), (12.5, 15)], col)),
    "bmclear": lambda c, col: (c.line(3, 1, 3, 14, DARK), c.polygon([(4, 2), (13, 5), (4, 8)], CYAN),
                               [c.line(x0, 9, x1, 15, RED) for x0, x1 in ((8, 14), (9, 15), (14, 8), (15, 9))]),
    # A magnifier and an arrow: the word at the caret found upward or downward.
    "findprev": lambda c, col: (c.circle(5.5, 10.5, 4.5, fill=(220, 240, 255), line=DARK), c.line(8, 13, 10, 15, DARK),
                                c.line(13, 5, 13, 11, col), c.polygon([(10, 6), (17, 6), (13.5, 1)], col)),
    "findnext": lambda c, col: (c.circle(5.5, 5.5, 4.5, fill=(220, 240, 255), line=DARK), c.line(8, 8, 10, 10, DARK),
                                c.line(13, 4, 13, 10, col), c.polygon([(10, 10), (17, 10), (13.5, 15)], col)),
    "reset": lambda c, col: (c.circle(8, 8, 6, line=col), c.polygon([(8, 0), (12, 3), (8, 5)], col)),
    "run": lambda c, col: c.polygon([(3, 2), (14, 8), (3, 14)], col),
    "pause": lambda c, col: (c.rect(3, 2, 6, 13, fill=col), c.rect(9, 2, 12, 13, fill=col)),
    "stop": lambda c, col: c.rect(3, 3, 12, 12, fill=col, line=DARK),
    "trace": lambda c, col: (c.line(8, 1, 8, 10, col), c.polygon([(4, 9), (12, 9), (8, 14)], col)),
    "step": lambda c, col: (c.line(3, 3, 12, 3, col), c.line(12, 3, 12, 10, col), c.polygon([(8, 10), (15, 10), (12, 14)], col)),
    "out": lambda c, col: (c.line(8, 14, 8, 5, col), c.polygon([(4, 6), (12, 6), (8, 1)], col)),
    "cursor": lambda c, col: (c.line(2, 8, 10, 8, col), c.polygon([(9, 4), (14, 8), (9, 12)], col), c.line(14, 2, 14, 14, DARK)),
    "pc": lambda c, col: (c.rect(1, 4, 14, 11, fill=YELLOW, line=DARK), c.line(4, 7, 11, 7, DARK)),
    "bp": lambda c, col: c.circle(8, 8, 6, fill=RED, line=DRED),
    "tree": lambda c, col: (c.rect(1, 1, 5, 5, fill=col, line=DARK), c.rect(6, 6, 10, 10, fill=WHITE, line=DARK), c.rect(6, 11, 10, 15, fill=WHITE, line=DARK), c.line(3, 5, 3, 13, DARK)),
    "list": lambda c, col: ([c.rect(1, y, 3, y + 2, fill=col) for y in (2, 7, 12)], [c.line(5, y + 1, 14, y + 1, DARK) for y in (2, 7, 12)]),
    "memory": lambda c, col: (c.rect(1, 2, 14, 13, fill=WHITE, line=DARK), [c.line(3, y, 12, y, col) for y in (5, 8, 11)]),
    "eye": lambda c, col: (c.circle(8, 8, 6, fill=WHITE, line=DARK), c.circle(8, 8, 2.5, fill=col)),
    "chip": lambda c, col: (c.rect(4, 3, 11, 12, fill=col, line=DARK), [c.line(1, y, 3, y, DARK) for y in (4, 7, 10)], [c.line(12, y, 14, y, DARK) for y in (4, 7, 10)]),
    "message": lambda c, col: (c.rect(1, 2, 14, 11, fill=WHITE, line=DARK), c.polygon([(4, 11), (8, 11), (4, 15)], DARK)),
    "build": lambda c, col: (c.rect(2, 8, 13, 14, fill=col, line=DARK), c.rect(5, 3, 10, 8, fill=GREY, line=DARK)),
    "rebuild": lambda c, col: (c.rect(2, 8, 13, 14, fill=col, line=DARK), c.circle(8, 5, 3.5, line=DARK)),
    "compile": lambda c, col: (c.rect(3, 1, 12, 14, fill=WHITE, line=DARK), c.polygon([(6, 5), (11, 8), (6, 11)], col)),
    "load": lambda c, col: (c.rect(2, 9, 13, 14, fill=col, line=DARK), c.polygon([(8, 9), (12, 4), (4, 4)], DARK), c.line(8, 1, 8, 4, DARK)),
    "gear": lambda c, col: (c.circle(8, 8, 6, fill=col, line=DARK), c.circle(8, 8, 2.5, fill=WHITE)),
    "plug": lambda c, col: (c.rect(4, 5, 11, 11, fill=col, line=DARK), c.line(6, 1, 6, 5, DARK), c.line(9, 1, 9, 5, DARK), c.line(8, 11, 8, 15, DARK)),
    "port": lambda c, col: (c.rect(1, 4, 14, 11, fill=col, line=DARK), [c.circle(x, 7.5, 1.2, fill=WHITE) for x in (4, 8, 12)]),
    "tools": lambda c, col: (c.line(2, 13, 11, 4, DARK), c.circle(12, 3, 2.5, line=col), c.line(5, 2, 14, 11, col)),
    "dirs": lambda c, col: (c.rect(1, 3, 7, 5, fill=BROWN, line=DARK), c.rect(1, 5, 12, 12, fill=YELLOW, line=DARK), c.rect(4, 8, 15, 15, fill=YELLOW, line=DARK)),
    "options": lambda c, col: ([c.line(2, y, 13, y, DARK) for y in (4, 8, 12)], [c.rect(x - 1, y - 2, x + 1, y + 2, fill=col) for x, y in ((5, 4), (10, 8), (7, 12))]),
    "status": lambda c, col: (c.rect(1, 1, 14, 14, fill=WHITE, line=DARK), c.circle(8, 8, 4, fill=col)),
}


def glyph(kind, col=BLUE):
    c = Canvas(16, 16)
    GLYPHS[kind](c, col)
    return c


def strip(kinds):
    s = Canvas(16 * len(kinds), 16)
    for i, (kind, col) in enumerate(kinds):
        s.blit(glyph(kind, col), 16 * i)
    return s


FONT = {
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "0": ["01110", "10011", "10101", "10101", "10101", "11001", "01110"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    " ": ["00000"] * 7,
}


def text(c, x, y, s, scale, col):
    for ch in s:
        for r, row in enumerate(FONT[ch]):
            for k, bit in enumerate(row):
                if bit == "1":
                    c.rect(x + k * scale, y + r * scale, x + k * scale + scale - 1, y + r * scale + scale - 1, fill=col)
        x += 6 * scale


def start_picture():
    w, h = 450, 321
    c = Canvas(w, h)
    for y in range(h):
        t = y / h
        col = (int(20 + 30 * t), int(40 + 60 * t), int(110 + 90 * t))
        for x in range(w):
            c.px[y][x] = col + (255,)
    c.rect(0, 0, w - 1, h - 1, line=(200, 210, 240))
    # A chip with its pins.
    c.rect(40, 110, 140, 210, fill=(40, 40, 50), line=(180, 180, 190))
    for i in range(8):
        y = 118 + i * 12
        c.rect(26, y, 39, y + 5, fill=(200, 200, 200))
        c.rect(141, y, 154, y + 5, fill=(200, 200, 200))
    c.circle(55, 125, 5, fill=(90, 90, 100))
    text(c, 55, 150, "8051", 3, (230, 200, 80))
    text(c, 185, 120, "KIVORA", 7, WHITE)
    c.rect(185, 185, 410, 188, fill=(230, 200, 80))
    return c


def main():
    out = {}
    out[450] = lamp((90, 200, 90), (20, 110, 20))    # running
    out[451] = lamp((80, 140, 240), (20, 50, 140))   # stopped
    out[452] = lamp((170, 170, 170), (90, 90, 90))   # off line
    out[453] = lamp((240, 80, 60), (140, 20, 10))    # running / target on
    for rid, frame in zip((250, 246, 247, 248, 249, 457, 458, 459), range(8)):
        out[rid] = busy(frame)
    out[100] = strip([("page", BLUE), ("folder", BLUE), ("disk", BLUE), ("disks", BLUE), ("printer", BLUE),
                      ("scissors", BLUE), ("copy", BLUE), ("paste", BLUE), ("delete", RED), ("undo", BLUE),
                      ("redo", BLUE), ("find", BLUE), ("findfiles", BLUE), ("findproj", BLUE)])
    out[104] = strip([("flag", CYAN), ("bmnext", BLUE), ("bmprev", BLUE), ("bmclear", BLUE), ("findprev", GREEN),
                      ("findnext", GREEN)])
    out[102] = strip([("reset", RED), ("run", GREEN), ("pause", ORANGE), ("stop", RED), ("trace", BLUE),
                      ("trace", GREEN), ("step", BLUE), ("step", GREEN), ("out", PURPLE), ("cursor", TEAL),
                      ("pc", YELLOW), ("bp", RED)])
    out[103] = strip([("tree", BLUE), ("tree", GREEN), ("list", PURPLE), ("memory", BLUE), ("eye", BLUE),
                      ("eye", GREEN), ("eye", ORANGE), ("eye", PURPLE), ("list", TEAL), ("memory", GREEN),
                      ("flag", CYAN), ("bp", RED), ("chip", NAVY), ("chip", TEAL), ("message", BLUE),
                      ("build", ORANGE), ("findfiles", BLUE), ("status", GREEN)])
    out[106] = strip([("build", ORANGE), ("rebuild", ORANGE), ("compile", BLUE), ("load", GREEN),
                      ("load", TEAL)])
    out[215] = strip([("gear", TEAL), ("plug", ORANGE), ("port", BLUE), ("tools", PURPLE), ("dirs", BLUE),
                      ("options", GREEN)])
    out[232] = start_picture()
    qrc = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '  <qresource prefix="/kiv">']
    for rid in sorted(out):
        (HERE / f"{rid}.png").write_bytes(out[rid].png())
        qrc.append(f'    <file alias="{rid}.png">icons/{rid}.png</file>')
    qrc += ['  </qresource>', '</RCC>', '']
    (HERE.parent / "Shell.qrc").write_text("\n".join(qrc))


if __name__ == "__main__":
    main()
