#!/usr/bin/env python3
"""Draws the program's pictures into resources/ (8-bit RGBA PNG files):

- morvela.png (256 x 256, the window icon) and logo.png (192 x 192, the top
  bar's logo): a rounded blue tile holding a white screen with a red
  recording dot and three lines of transcript;
- social-0.png to social-3.png (32 x 32) and social-dark-0.png to
  social-dark-3.png: the links row's icons (two video channels, the web site,
  the code-hosting page) in the light and the dark theme's text colour.

Run it again after changing a drawing.
"""
import math, struct, zlib, pathlib

N = 256
SS = 4  # supersampling per axis, for smooth edges


def rounded_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1


def colour_at(x, y):
    if not rounded_rect(x, y, 8, 8, 248, 248, 48):
        return None
    c = (0x1F, 0x4E, 0x9C)
    if rounded_rect(x, y, 40, 52, 216, 172, 14):
        c = (0xF7, 0xF9, 0xFC)
        if (x - 176) ** 2 + (y - 88) ** 2 <= 18 ** 2:
            c = (0xE0, 0x3C, 0x31)
        for i, (x1) in enumerate((140, 188, 120)):
            top = 80 + i * 26
            if rounded_rect(x, y, 60, top, x1 if i != 0 else 140, top + 12, 6):
                c = (0x8A, 0x9B, 0xB8)
    # stand of the screen
    if rounded_rect(x, y, 112, 172, 144, 200, 2) or rounded_rect(x, y, 84, 196, 172, 212, 8):
        c = (0xF7, 0xF9, 0xFC)
    return c


def render(size, colour_at, extent):
    """Rows of a size x size picture of colour_at over [0, extent)^2."""
    scale = extent / size
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(SS):
                for sx in range(SS):
                    c = colour_at((px + (sx + 0.5) / SS) * scale, (py + (sy + 0.5) / SS) * scale)
                    if c:
                        hits += 1
                        for k in range(3):
                            acc[k] += c[k]
            if hits:
                row += bytes([acc[0] // hits, acc[1] // hits, acc[2] // hits, 255 * hits // (SS * SS)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(name, size, rows):
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    out = pathlib.Path(__file__).with_name(name)
    out.write_bytes(png)
    print(out, len(png), "bytes")


def ring(x, y, cx, cy, r, width):
    d = math.hypot(x - cx, y - cy)
    return r - width / 2 <= d <= r + width / 2


def segment(x, y, x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2


def play(x, y, cx, cy, r):
    # a triangle pointing right, centred on (cx, cy)
    return x >= cx - r * 0.6 and abs(y - cy) <= (cx + r - x) * 0.6


def link_shape(n, x, y):
    if n == 0:  # first video channel: a rounded screen with a play sign
        inside = rounded_rect(x, y, 3, 7, 29, 25, 5)
        return inside and not play(x, y, 16, 16, 6)
    if n == 1:  # second video channel: a ring with a play sign
        return ring(x, y, 16, 16, 12, 2.5) or play(x, y, 16.5, 16, 6)
    if n == 2:  # web site: a globe
        return (ring(x, y, 16, 16, 12, 2.2) or segment(x, y, 4, 16, 28, 16, 2)
                or abs(math.hypot((x - 16) * 2, y - 16) - 12) <= 1.1)
    # code hosting: </>
    return (segment(x, y, 11, 9, 4, 16, 2.6) or segment(x, y, 4, 16, 11, 23, 2.6)
            or segment(x, y, 21, 9, 28, 16, 2.6) or segment(x, y, 28, 16, 21, 23, 2.6)
            or segment(x, y, 18, 7, 14, 25, 2.2))


write_png("morvela.png", N, render(N, colour_at, N))
write_png("logo.png", 192, render(192, colour_at, N))
for suffix, colour in (("", (0x1C, 0x20, 0x28)), ("-dark", (0xF2, 0xEA, 0xE2))):
    for n in range(4):
        write_png("social%s-%d.png" % (suffix, n), 32,
                  render(32, lambda x, y, n=n, colour=colour: colour if link_shape(n, x, y) else None, 32))
