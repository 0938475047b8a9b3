#!/usr/bin/env python3
"""Writes the sample pictures of samples/Input: photographic-looking gradients and noise,
one with transparency, one of odd size. Standard library only; deterministic."""
import math
import os
import random
import struct
import sys
import zlib


def write_png(path, width, height, rows, alpha):
    """rows: list of bytes objects, each width * (4 if alpha else 3) bytes."""
    raw = b"".join(b"\x00" + r for r in rows)
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def value_noise(rng, cells):
    grid = [[rng.random() for _ in range(cells + 2)] for _ in range(cells + 2)]
    def sample(u, v):
        x, y = u * cells, v * cells
        x0, y0 = int(x), int(y)
        fx, fy = x - x0, y - y0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        a = grid[y0][x0] * (1 - fx) + grid[y0][x0 + 1] * fx
        b = grid[y0 + 1][x0] * (1 - fx) + grid[y0 + 1][x0 + 1] * fx
        return a * (1 - fy) + b * fy
    return sample


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else int(v)


def sunset(w, h, rng):
    octaves = [value_noise(rng, c) for c in (4, 9, 23)]
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            u, v = x / w, y / h
            n = sum(o(u, v) / (i + 1) for i, o in enumerate(octaves)) / 1.83
            grain = rng.gauss(0, 6)
            row += bytes((clamp(255 * (1 - 0.4 * v) + 40 * n + grain),
                          clamp(120 + 90 * v * n - 60 * v + grain),
                          clamp(60 + 140 * v + 30 * n + grain)))
        rows.append(bytes(row))
    return rows


def moss(w, h, rng):
    octaves = [value_noise(rng, c) for c in (3, 7, 17, 41)]
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            u, v = x / w, y / h
            n = sum(o(u, v) / (2 ** i) for i, o in enumerate(octaves)) / 1.875
            grain = rng.gauss(0, 9)
            row += bytes((clamp(40 + 90 * n + grain), clamp(70 + 150 * n + grain), clamp(20 + 50 * n + grain)))
        rows.append(bytes(row))
    return rows


def bubble(w, h, rng):
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            dx, dy = (x + 0.5) / w - 0.5, (y + 0.5) / h - 0.5
            r = math.hypot(dx, dy) * 2
            a = clamp(255 * (1 - r) * 1.6) if r < 1 else 0
            shade = 1 - 0.6 * math.hypot(dx + 0.2, dy + 0.2)
            row += bytes((clamp(90 * shade + rng.gauss(0, 3)), clamp(170 * shade), clamp(250 * shade), a))
        rows.append(bytes(row))
    return rows


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "Input")
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20261218)
    write_png(os.path.join(out, "sunset.png"), 240, 160, sunset(240, 160, rng), False)
    write_png(os.path.join(out, "moss.png"), 128, 128, moss(128, 128, rng), False)
    write_png(os.path.join(out, "bubble.png"), 96, 96, bubble(96, 96, rng), True)
    write_png(os.path.join(out, "odd size.png"), 77, 53, sunset(77, 53, rng), False)


if __name__ == "__main__":
    main()
