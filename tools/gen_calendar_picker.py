#!/usr/bin/env python3
"""Draws assets/calendar_picker.png, the date field's button picture: a light blue calendar page with
a header band, two rings and a 3 x 3 grid of day dots on a transparent ground. Standard library only."""

import struct
import sys
import zlib
from pathlib import Path

SIZE = 40
SAMPLES = 4
INK = (0xD8, 0xE9, 0xFF)
ACCENT = (0x7F, 0xB6, 0xFF)


def rounded_rect(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def shape(x, y):
    """The colour at a point, or None for the ground."""
    outer = rounded_rect(x, y, 5, 8, 35, 35, 4)
    inner = rounded_rect(x, y, 7.5, 15, 32.5, 32.5, 2)
    for rx in (13, 27):  # rings above the page
        if rounded_rect(x, y, rx - 1.6, 4, rx + 1.6, 12, 1.6):
            return INK
    if outer and not inner:
        return ACCENT if y < 15 else INK
    for gx in (12.5, 20, 27.5):
        for gy in (19.5, 24.5, 29.5):
            if (x - gx) ** 2 + (y - gy) ** 2 <= 1.9 ** 2:
                return INK
    return None


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = shape(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    if c:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                row += bytes([acc[0] // hits, acc[1] // hits, acc[2] // hits, 255 * hits // SAMPLES ** 2])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "assets" / "calendar_picker.png"
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b"")
    out.write_bytes(png)


if __name__ == "__main__":
    main()
