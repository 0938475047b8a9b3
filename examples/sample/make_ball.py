#!/usr/bin/env python3
"""Writes ball.png, the example program's sprite picture: a 24 x 24 shaded ball whose
alpha falls off at the rim (so the sprite draws in Alpha mode). Run it from this folder."""
import math
import struct
import zlib

SIZE = 24


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


rows = b""
for y in range(SIZE):
    rows += b"\x00"
    for x in range(SIZE):
        dx, dy = x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2
        d = math.hypot(dx, dy) / (SIZE / 2)
        light = max(0.0, 1.0 - math.hypot(dx + 4, dy + 4) / SIZE)
        alpha = 0 if d >= 1 else int(255 * min(1.0, (1 - d) * 4))
        r = int(80 + 175 * light)
        g = int(40 + 120 * light)
        b = int(30 + 60 * light)
        rows += bytes((r, g, b, alpha))
png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows, 9))
png += chunk(b"IEND", b"")
with open("ball.png", "wb") as f:
    f.write(png)
