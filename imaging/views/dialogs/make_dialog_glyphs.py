#!/usr/bin/env python3
"""Writes the dialog glyphs of resources/: 16 x 16 24-bit BMP files whose
bottom-left pixel (olive) is the transparent colour of the speed buttons."""
import os
import struct

OLIVE = (0x80, 0x80, 0x00)
BLACK = (0x00, 0x00, 0x00)
GREY = (0x80, 0x80, 0x80)
WHITE = (0xFF, 0xFF, 0xFF)
BLUE = (0x00, 0x00, 0xC0)
GREEN = (0x00, 0x90, 0x00)


def write_bmp(path, rows):
    """rows: 16 lists of 16 RGB tuples, top row first."""
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    pixels = b""
    for row in reversed(rows):
        line = b"".join(bytes((b, g, r)) for (r, g, b) in row)
        pixels += line + b"\0" * (stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def preview():
    """A magnifying glass: a lens ring with a light glass and a handle."""
    rows = [[OLIVE] * 16 for _ in range(16)]
    cx, cy = 6.0, 6.0
    for y in range(16):
        for x in range(16):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= 3.6:
                rows[y][x] = WHITE if d > 1.5 or (x, y) != (5, 5) else BLUE
            elif d <= 5.2:
                rows[y][x] = BLACK
    for i in range(4):
        for dx, dy in ((0, 0), (1, 0), (0, 1)):
            x, y = 10 + i + dx, 10 + i + dy
            if x < 16 and y < 15:
                rows[y][x] = GREY if dx or dy else BLACK
    rows[15][0] = OLIVE
    return rows


def play():
    """A triangle pointing right."""
    rows = [[OLIVE] * 16 for _ in range(16)]
    for y in range(2, 14):
        reach = 4 + (6 - abs(y - 7.5) + 0.5) * 1.6
        for x in range(4, int(reach) + 1):
            rows[y][x] = BLACK if x == 4 or y in (2, 13) or x == int(reach) else GREEN
    return rows


if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "resources")
    write_bmp(os.path.join(out, "IDB_PREVIEW.bmp"), preview())
    write_bmp(os.path.join(out, "IDB_PLAY.bmp"), play())
