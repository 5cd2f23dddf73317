#!/usr/bin/env python3
"""Writes samples/sunrise.bmp: the project's own 96 x 64 True Color sample,
a bottom-up Windows BMP with a 40-byte info header (no library needed).

The picture: a sky that runs from deep blue at the top to orange at the
horizon, a yellow sun, and dark green hills in front.
"""
import math
import os
import struct
import sys

W, H = 96, 64


def pixel(x, y):  # y = 0 is the top row
    horizon = 40
    hill = 44 + 6 * math.sin(x / 11.0) + 3 * math.sin(x / 5.0 + 1.0)
    if y >= hill:
        shade = int(20 + 30 * (y - hill) / (H - hill + 1))
        return (10, 60 + shade, 20)
    if (x - 60) ** 2 + (y - horizon) ** 2 <= 11 ** 2:
        return (255, 220, 60)
    t = min(y / horizon, 1.0)
    return (int(20 + 235 * t), int(40 + 100 * t), int(140 - 90 * t))


def main(path):
    stride = (W * 3 + 3) & ~3
    rows = bytearray()
    for y in range(H - 1, -1, -1):  # bottom row first
        line = bytearray()
        for x in range(W):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        rows += line
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + rows)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "samples", "sunrise.bmp"))
