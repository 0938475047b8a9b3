#!/usr/bin/python3
"""The 2 x 2 mirror tile of every PNG of a folder in one PIL process: top left the picture,
top right its mirror, bottom right its half turn, bottom left its flip.

    pil_tile.py <input folder> <output folder>
"""
import os
import sys

from PIL import Image


def main(source, target):
    os.makedirs(target, exist_ok=True)
    for name in sorted(os.listdir(source)):
        if not name.lower().endswith(".png"):
            continue
        with Image.open(os.path.join(source, name)) as img:
            img.load()
            w, h = img.size
            mirror = img.transpose(Image.FLIP_LEFT_RIGHT)
            tile = Image.new(img.mode, (2 * w, 2 * h))
            # A palette picture's tile keeps its palette and its transparent entries, or its
            # indices would name the colours of a default palette.
            if img.mode in ("P", "PA"):
                tile.putpalette(img.getpalette())
            keep = {"transparency": img.info["transparency"]} if "transparency" in img.info else {}
            tile.paste(img, (0, 0))
            tile.paste(mirror, (w, 0))
            tile.paste(mirror.transpose(Image.FLIP_TOP_BOTTOM), (w, h))
            tile.paste(img.transpose(Image.FLIP_TOP_BOTTOM), (0, h))
            tile.save(os.path.join(target, name), **keep)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
