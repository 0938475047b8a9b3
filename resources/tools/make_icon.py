#!/usr/bin/env python3
"""Draws the program's icon "ICON_MAIN" and writes it as icon.ico.

Usage: make_icon.py [output]   (default: resources/icon.ico)

The motif is the program's own operation: one quarter (a corner wedge and a disc segment
on a diagonal gradient) repeated as mirror, half turn and flip, so the four quarters meet
without seams. The .ico holds 16, 32 and 48 pixel images, each an uncompressed 32-bit
BGRA bitmap (40-byte header, rows bottom-up, height field doubled) followed by an all-zero
1-bit AND mask, and a 256 pixel image stored as a PNG (8-bit RGBA), which Windows reads
from Vista on for its large views; Windows XP passes over it and takes the bitmaps.
Transparency comes from the alpha bytes. Only the standard library is used.
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48)
PNG_SIZES = (256,)


def quarter_colour(u, v):
    """Colour (r, g, b, a) at (u, v) of the top-left quarter, u and v from 0 to 1."""
    t = (u + v) / 2
    r, g, b = int(24 + 40 * t), int(60 + 90 * t), int(110 + 80 * t)
    # A wedge in the outer corner.
    if u + v < 0.55:
        r, g, b = 250, 170, 60
    elif u + v < 0.68:
        r, g, b = 200, 120, 40
    # A disc segment centred on the icon's middle (the quarter's inner corner).
    d = math.hypot(1 - u, 1 - v)
    if d < 0.42:
        r, g, b = 235, 240, 245
    elif d < 0.52:
        r, g, b = 120, 200, 210
    return r, g, b, 255


def draw(size):
    """Returns size rows of (r, g, b, a), top row first."""
    half = size // 2
    quarter = [[quarter_colour((x + 0.5) / half, (y + 0.5) / half) for x in range(half)]
               for y in range(half)]
    rows = []
    for y in range(size):
        qy = y if y < half else size - 1 - y
        row = []
        for x in range(size):
            qx = x if x < half else size - 1 - x
            row.append(quarter[qy][qx])
        rows.append(row)
    # Round the outer corners: clear the pixels outside a corner radius of size / 8.
    radius = max(2, size // 8)
    for y in range(size):
        for x in range(size):
            cx = min(x, size - 1 - x)
            cy = min(y, size - 1 - y)
            if cx < radius and cy < radius:
                if math.hypot(radius - cx - 0.5, radius - cy - 0.5) > radius:
                    rows[y][x] = (0, 0, 0, 0)
    return rows


def bitmap_entry(size):
    rows = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes([b, g, r, a])
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)
    return header + bytes(pixels) + mask


def png_chunk(kind, data):
    return (struct.pack('>I', len(data)) + kind + data +
            struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))


def png_entry(size):
    raw = bytearray()
    for row in draw(size):
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes([r, g, b, a])
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', header) +
            png_chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + png_chunk(b'IEND', b''))


def build_ico():
    sizes = SIZES + PNG_SIZES
    entries = [bitmap_entry(size) for size in SIZES] + [png_entry(size) for size in PNG_SIZES]
    out = bytearray(struct.pack('<HHH', 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for size, data in zip(sizes, entries):
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in entries:
        out += data
    return bytes(out)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    output = argv[1] if len(argv) > 1 else os.path.join(here, '..', 'icon.ico')
    with open(output, 'wb') as f:
        f.write(build_ico())
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
