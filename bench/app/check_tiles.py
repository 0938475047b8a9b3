#!/usr/bin/python3
"""Compares the tiles other converters wrote with the converter's own, decoded to RGB.

    check_tiles.py <pictures.txt> <reference folder> <label>=<folder> ...

Opaque sources must give exactly the same pixels. For a source with transparency the
converter writes the picture blended over black; the others keep the alpha, so their tile
is blended over black first and may differ by rounding (the largest difference is shown).
Prints one line a folder and never fails.
"""
import os
import sys

from PIL import Image, ImageChops


def over_black(img):
    if img.mode in ("RGBA", "LA", "P") or "transparency" in img.info:
        rgba = img.convert("RGBA")
        black = Image.new("RGBA", rgba.size, (0, 0, 0, 255))
        return Image.alpha_composite(black, rgba).convert("RGB")
    return img.convert("RGB")


def largest_difference(a, b):
    return max(high for _, high in ImageChops.difference(a, b).getextrema())


def main(manifest, reference, folders):
    pictures = []
    with open(manifest) as lines:
        for line in lines:
            name, w, h, alpha = line.rsplit(" ", 3)
            pictures.append((name, int(w), int(h), alpha.strip() == "1"))
    for folder in folders:
        label, path = folder.split("=", 1)
        same = differ = missing = 0
        alpha_count, alpha_worst, notes = 0, 0, []
        for name, w, h, alpha in pictures:
            ours_path, theirs_path = os.path.join(reference, name), os.path.join(path, name)
            if not os.path.exists(ours_path) or not os.path.exists(theirs_path):
                missing += 1
                continue
            with Image.open(ours_path) as o, Image.open(theirs_path) as t:
                if o.size != (2 * w, 2 * h) or t.size != (2 * w, 2 * h):
                    differ += 1
                    notes.append(f"{name}: sizes {o.size} {t.size}")
                    continue
                ours = o.convert("RGB")
                if alpha:
                    alpha_count += 1
                    alpha_worst = max(alpha_worst, largest_difference(ours, over_black(t)))
                    continue
                if ImageChops.difference(ours, t.convert("RGB")).getbbox() is None:
                    same += 1
                else:
                    differ += 1
                    notes.append(f"{name}: differs by up to {largest_difference(ours, t.convert('RGB'))}")
        verdict = "SAME" if differ == 0 and missing == 0 else "DIFFERENT"
        text = f"  check {label:<9} {verdict}: opaque {same} identical, {differ} different, {missing} missing"
        if alpha_count:
            text += f"; with alpha {alpha_count} compared over black, largest difference {alpha_worst}"
        print(text)
        for note in notes[:5]:
            print(f"    {note}")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
