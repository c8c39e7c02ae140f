#!/usr/bin/env python3
"""Draws the application icon assets/Kelvarn.ico: a night-blue tile with a green leaf and a small
gold star. Standard library only; 16-64 px as 32-bit DIB entries, 256 px as a PNG entry."""

import math
import struct
import sys
import zlib
from pathlib import Path

SAMPLES = 4  # supersampling per axis


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def over(dst, src, alpha):
    """src (rgb) with coverage alpha over dst (rgba, premultiplied-free)."""
    da = dst[3]
    out_a = alpha + da * (1 - alpha)
    if out_a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    rgb = tuple((src[i] * alpha + dst[i] * da * (1 - alpha)) / out_a for i in range(3))
    return rgb + (out_a,)


def rounded_square(x, y, r):
    # unit square [0,1]^2 with corner radius r
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and 0 <= x <= 1 and 0 <= y <= 1


def in_leaf(x, y):
    # a vesica along the diagonal from lower left to upper right
    ax, ay, bx, by = 0.24, 0.80, 0.80, 0.22
    mx, my = (ax + bx) / 2, (ay + by) / 2
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    # coordinates along (u) and across (v) the leaf axis
    u = (x - mx) * ux + (y - my) * uy
    v = -(x - mx) * uy + (y - my) * ux
    half = length / 2
    width = 0.20
    # circle through both tips with sagitta `width`
    radius = (half * half + width * width) / (2 * width)
    off = radius - width
    return u * u + (abs(v) + off) ** 2 <= radius * radius, u, v, half


def in_star(x, y):
    cx, cy, outer, inner = 0.76, 0.76, 0.11, 0.045
    angle = math.atan2(y - cy, x - cx)
    dist = math.hypot(x - cx, y - cy)
    sector = (angle + math.pi / 2) % (2 * math.pi / 4)
    t = abs(sector - math.pi / 4) / (math.pi / 4)
    limit = inner + (outer - inner) * t ** 3
    return dist <= limit


def pixel(x, y):
    top, bottom = (0x20, 0x34, 0x54), (0x0D, 0x15, 0x28)
    color = (0.0, 0.0, 0.0, 0.0)
    if rounded_square(x, y, 0.22):
        color = mix(top, bottom, y) + (1.0,)
        inside_border = rounded_square((x - 0.035) / 0.93, (y - 0.035) / 0.93, 0.2)
        if not inside_border:
            color = over(color, (0x3C, 0x52, 0x70), 1.0)
    leaf, u, v, half = in_leaf(x, y)
    if leaf:
        light, dark = (0x8C, 0xE7, 0x7C), (0x2E, 0x9E, 0x55)
        shade = mix(light, dark, min(1.0, max(0.0, 0.5 + v * 3.0)))
        color = over(color, shade, 1.0)
        if abs(v) < 0.018 and abs(u) < half * 0.85:
            color = over(color, (0xE8, 0xFF, 0xE0), 0.85)
    if in_star(x, y):
        color = over(color, (0xFF, 0xBD, 0x61), 1.0)
    return color


def render(size):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = pixel((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    a = c[3]
                    for i in range(3):
                        acc[i] += c[i] * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            rgb = [int(round(acc[i] / acc[3])) if acc[3] else 0 for i in range(3)]
            row.append((*rgb, int(round(a * 255))))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def dib(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = b"\x00" * (mask_stride * size)  # the alpha channel decides; the AND mask stays clear
    return header + pixels + mask


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "assets" / "Kelvarn.ico"
    entries = [(s, dib(render(s))) for s in (16, 24, 32, 48, 64)] + [(256, png(render(256)))]
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, data in entries:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in entries)
    target.write_bytes(out)
    print(f"{target}: {len(out)} bytes")


if __name__ == "__main__":
    main()
