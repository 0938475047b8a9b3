#!/usr/bin/env python3
"""Builds the font's glyph sheet glyphs.gif from its text source glyphs.txt.

Usage: make_glyphs.py [source [output]]   (defaults: resources/glyphs.txt, resources/glyphs.gif)

The sheet is a GIF89a of 8 x 2560 pixels (256 cells of 8 x 10), not interlaced, without
transparency, with a global palette of exactly four colours. Only the standard library is
used; the LZW encoder below is the plain variable-width one that every GIF decoder reads.
"""
import os
import sys

CELL_WIDTH = 8
CELL_HEIGHT = 10
CELLS = 256

# Palette order is part of the sheet's format: index 0 to 3.
PALETTE = [(48, 48, 48), (112, 112, 112), (255, 0, 255), (0, 0, 0)]
SYMBOLS = {'+': 0, '#': 1, 'M': 2, '.': 3}
BACKGROUND = 3
MARKER = 2


def parse_source(text):
    """Returns a list of 256 cells, each a list of CELL_HEIGHT strings of CELL_WIDTH symbols."""
    blank = ['M' + '.' * (CELL_WIDTH - 1)] + ['.' * CELL_WIDTH] * (CELL_HEIGHT - 1)
    cells = [list(blank) for _ in range(CELLS)]
    seen = set()
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i].rstrip()
        i += 1
        if not line or line.startswith('#'):
            continue
        words = line.split()
        if words[0] != 'cell' or len(words) < 2 or not words[1].isdigit():
            raise ValueError(f'line {i}: expected "cell <byte>", found {line!r}')
        byte = int(words[1])
        if byte >= CELLS or byte in seen:
            raise ValueError(f'line {i}: cell {byte} out of range or given twice')
        seen.add(byte)
        rows = lines[i:i + CELL_HEIGHT]
        if len(rows) != CELL_HEIGHT:
            raise ValueError(f'cell {byte}: needs {CELL_HEIGHT} rows')
        for r, row in enumerate(rows):
            if len(row) != CELL_WIDTH or any(ch not in SYMBOLS for ch in row):
                raise ValueError(f'line {i + r + 1}: a row is {CELL_WIDTH} of ". # + M"')
            if 'M' in row and r != 0:
                raise ValueError(f'line {i + r + 1}: the marker belongs in row 0')
        if rows[0].count('M') != 1:
            raise ValueError(f'cell {byte}: row 0 needs exactly one marker')
        cells[byte] = rows
        i += CELL_HEIGHT
    return cells


def lzw_encode(indices, min_code_size):
    """GIF LZW: codes packed least significant bit first, width growing up to 12 bits."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def reset():
        return {(k,): k for k in range(clear)}, end + 1, min_code_size + 1

    table, next_code, width = reset()
    emit(clear, width)
    run = (indices[0],)
    for value in indices[1:]:
        longer = run + (value,)
        if longer in table:
            run = longer
            continue
        emit(table[run], width)
        table[longer] = next_code
        # The decoder learns each code one step later, so the width grows once the code
        # just assigned no longer fits the current width.
        if next_code >= (1 << width) and width < 12:
            width += 1
        next_code += 1
        if next_code == 4096:
            emit(clear, width)
            table, next_code, width = reset()
        run = (value,)
    emit(table[run], width)
    emit(end, width)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def build_gif(cells):
    width = CELL_WIDTH
    height = CELL_HEIGHT * CELLS
    indices = [SYMBOLS[ch] for cell in cells for row in cell for ch in row]
    gif = bytearray(b'GIF89a')
    gif += width.to_bytes(2, 'little') + height.to_bytes(2, 'little')
    # Global colour table present, 2 bits of colour resolution, 2^(1+1) = 4 entries.
    gif += bytes([0x80 | (1 << 4) | 1, BACKGROUND, 0])
    for r, g, b in PALETTE:
        gif += bytes([r, g, b])
    gif += b'\x2c' + (0).to_bytes(2, 'little') * 2
    gif += width.to_bytes(2, 'little') + height.to_bytes(2, 'little') + b'\x00'
    min_code_size = 2
    data = lzw_encode(indices, min_code_size)
    gif.append(min_code_size)
    for start in range(0, len(data), 255):
        chunk = data[start:start + 255]
        gif.append(len(chunk))
        gif += chunk
    gif += b'\x00\x3b'
    return bytes(gif)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    source = argv[1] if len(argv) > 1 else os.path.join(here, '..', 'glyphs.txt')
    output = argv[2] if len(argv) > 2 else os.path.join(here, '..', 'glyphs.gif')
    with open(source, encoding='ascii') as f:
        cells = parse_source(f.read())
    with open(output, 'wb') as f:
        f.write(build_gif(cells))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
