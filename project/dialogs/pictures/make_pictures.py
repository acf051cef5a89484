#!/usr/bin/env python3
"""Draws the new-project wizard's five step pictures (852 to 856) as PNG files.

Run from this folder; the PNGs and ../WizardPictures.qrc are checked in, so the
build does not need this script. Every picture is drawn here from simple shapes.
"""
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
W, H = 150, 300


class Canvas:
    def __init__(self):
        self.px = [[(0, 0, 0)] * W for _ in range(H)]

    def put(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c, t=1):
        for i in range(t):
            for x in range(x0, x1 + 1):
                self.put(x, y0 + i, c)
                self.put(x, y1 - i, c)
            for y in range(y0, y1 + 1):
                self.put(x0 + i, y, c)
                self.put(x1 - i, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def line(self, x0, y0, x1, y1, c, t=1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = round(x0 + (x1 - x0) * i / n)
            y = round(y0 + (y1 - y0) * i / n)
            self.rect(x - t // 2, y - t // 2, x + t // 2, y + t // 2, c)

    def png(self):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.px)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


WHITE = (255, 255, 255)
DARK = (30, 45, 80)
CHIP = (45, 50, 60)
PIN = (200, 200, 210)
GOLD = (240, 190, 60)
GREEN = (70, 170, 90)
PAPER = (250, 250, 245)


def background(step):
    c = Canvas()
    for y in range(H):
        t = y / (H - 1)
        col = (int(40 + 60 * t), int(80 + 90 * t), int(150 + 80 * t))
        for x in range(W):
            c.px[y][x] = col
    # Five step marks at the bottom; the current one lit.
    for i in range(5):
        cx = 27 + i * 24
        c.disc(cx, 272, 7, GOLD if i == step else (120, 150, 200))
        if i < step:
            c.disc(cx, 272, 3, WHITE)
    c.frame(0, 0, W - 1, H - 1, DARK)
    return c


def chip(c, x, y, w, h):
    for i in range(6):
        px = x + 8 + i * (w - 16) // 5
        c.rect(px - 2, y - 8, px + 2, y, PIN)
        c.rect(px - 2, y + h, px + 2, y + h + 8, PIN)
    c.rect(x, y, x + w, y + h, CHIP)
    c.disc(x + 10, y + 10, 4, (90, 95, 110))


def page(c, x, y, w, h, lines=5):
    c.rect(x, y, x + w, y + h, PAPER)
    c.frame(x, y, x + w, y + h, DARK)
    for i in range(lines):
        c.rect(x + 8, y + 12 + i * 12, x + w - 8 - (i % 2) * 14, y + 14 + i * 12, (120, 130, 150))


def main():
    out = {}
    # 852 tool format: a chip with its pins.
    c = background(0)
    chip(c, 35, 90, 80, 60)
    c.rect(50, 175, 100, 180, GOLD)
    out[852] = c
    # 853 name and place: a folder.
    c = background(1)
    c.rect(30, 95, 70, 110, GOLD)
    c.rect(30, 105, 120, 170, (250, 205, 90))
    c.frame(30, 105, 120, 170, DARK)
    page(c, 55, 70, 50, 45, 2)
    out[853] = c
    # 854 tool options: three sliders.
    c = background(2)
    for i, at in enumerate((50, 95, 70)):
        y = 90 + i * 35
        c.rect(25, y - 2, 125, y + 2, PAPER)
        c.disc(at, y, 9, GOLD)
        c.disc(at, y, 4, DARK)
    out[854] = c
    # 855 file groups: a stack of pages.
    c = background(3)
    for i in range(3):
        page(c, 30 + i * 14, 70 + i * 22, 60, 80)
    out[855] = c
    # 856 summary: a page with a check mark.
    c = background(4)
    page(c, 35, 70, 80, 110, 7)
    c.line(55, 135, 72, 158, GREEN, 7)
    c.line(72, 158, 110, 105, GREEN, 7)
    out[856] = c

    entries = []
    for rid, canvas in sorted(out.items()):
        (HERE / f"{rid}.png").write_bytes(canvas.png())
        entries.append(f'    <file alias="{rid}.png">pictures/{rid}.png</file>')
    (HERE.parent / "WizardPictures.qrc").write_text(
        "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/kiv\">\n" + "\n".join(entries)
        + "\n  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
