#!/usr/bin/env python3
"""Draws the program's logo, resources/morvela.png (256 x 256 RGBA).

A rounded blue tile holding a white screen with a red recording dot and
three lines of transcript. Run it again after changing the drawing.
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


rows = []
for py in range(N):
    row = bytearray([0])
    for px in range(N):
        acc = [0, 0, 0]
        hits = 0
        for sy in range(SS):
            for sx in range(SS):
                c = colour_at(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                if c:
                    hits += 1
                    for k in range(3):
                        acc[k] += c[k]
        if hits:
            row += bytes([acc[0] // hits, acc[1] // hits, acc[2] // hits, 255 * hits // (SS * SS)])
        else:
            row += bytes([0, 0, 0, 0])
    rows.append(bytes(row))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
out = pathlib.Path(__file__).with_name("morvela.png")
out.write_bytes(png)
print(out, len(png), "bytes")
