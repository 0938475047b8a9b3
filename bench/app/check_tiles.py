#!/usr/bin/python3
"""Compares the tiles other converters wrote with the converter's own, decoded to RGB.

    check_tiles.py <pictures.txt> <reference folder> <label>=<folder> ...

Every tile must give exactly the same pixels. The converter writes a source whose alpha
varies laid over black by its own rule: opaque pixels as they are, every other colour byte
c of alpha a as round(c * a / 255). The others keep the alpha, so their tile is laid over
black by the same rule first; any difference then is a fault, and the largest is shown.
Prints one line a folder and never fails.
"""
import os
import sys

from PIL import Image, ImageChops, ImageMath


def over_black(img):
    """The tile as the converter lays it over black: where the alpha varies, each colour
    byte c of alpha a becomes round(c * a / 255) (exactly c where a is 255); a tile of one
    alpha keeps its colours."""
    if not (img.mode in ("RGBA", "LA", "P", "PA") or "transparency" in img.info):
        return img.convert("RGB")
    rgba = img.convert("RGBA")
    low, high = rgba.getchannel("A").getextrema()
    if low == high:
        return rgba.convert("RGB")
    a = rgba.getchannel("A")
    # Integers all the way: for c, a >= 0, (2ca + 255) // 510 is c * a / 255 rounded.
    bands = [ImageMath.eval("(c * a * 2 + 255) / 510", c=rgba.getchannel(b), a=a).convert("L")
             for b in "RGB"]
    return Image.merge("RGB", bands)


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
                theirs = over_black(t)
                alpha_count += alpha
                if ImageChops.difference(ours, theirs).getbbox() is None:
                    same += 1
                else:
                    differ += 1
                    alpha_worst = max(alpha_worst, largest_difference(ours, theirs)) if alpha else alpha_worst
                    notes.append(f"{name}: differs by up to {largest_difference(ours, theirs)}"
                                 + (" (with alpha, over black)" if alpha else ""))
        verdict = "SAME" if differ == 0 and missing == 0 else "DIFFERENT"
        text = f"  check {label:<9} {verdict}: {same} identical, {differ} different, {missing} missing"
        if alpha_count:
            text += f" ({alpha_count} with alpha, compared over black; largest difference there {alpha_worst})"
        print(text)
        for note in notes[:5]:
            print(f"    {note}")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
