#!/usr/bin/python3
"""Makes the benchmark's pictures, the same bytes on every run.

    make_pictures.py <folder> <set> <count>

set is one of
  icons   16 to 256 pixels: flat and gradient shapes, every third one with transparency
  medium  200 to 1000: screenshots (windows, text, buttons) and game art (pixel art; every
          other one stored as a palette image when it has at most 256 colours)
  large   900 to 3840: photographs (smooth light, objects, sensor grain) and wallpapers
  photos  900 to 3840: photographs as a camera leaves them, through JPEG (quality 90,
          4:2:0) and back: the 8 x 8 blocks and the colour planes at half size
Each picture is seeded by its set and index, so a smaller count gives the first pictures
of the larger one. Also writes <folder>/pictures.txt: one line "name width height alpha".

The pictures carry what cameras, editors and screenshot tools write beside the pixels
(chunks): of the large set, the wallpapers (7 of 20) a monitor's ICC profile and the
photographs 300 dpi; of the medium set, 13 of 100 a monitor's profile, 80 a density, a
quarter sRGB with its gAMA and another quarter gAMA and cHRM; text (tEXt, zTXt, iTXt)
on most; of the icons, every other one a density and a tEXt.
"""
import io
import os
import random
import struct
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageOps
from PIL.PngImagePlugin import PngInfo

ICON_SIDES = [16, 24, 32, 48, 64, 72, 96, 128, 180, 192, 256]
LARGE_SIZES = [
    (3840, 2160), (1920, 1080), (2560, 1440), (1600, 1200), (3000, 2000),
    (1920, 1200), (2048, 1536), (1080, 1920), (3840, 2400), (1440, 900),
    (2880, 1800), (1600, 900), (2000, 3000), (3264, 2448), (2560, 1600),
    (1280, 960), (3200, 1800), (1500, 1000), (2400, 1600), (3456, 2304),
]


def colour(rng):
    return (rng.randrange(256), rng.randrange(256), rng.randrange(256))


def smooth_noise(rng, w, h, cell):
    """Random colours on a coarse grid, resampled smoothly to w x h."""
    cw, ch = max(2, w // cell), max(2, h // cell)
    small = Image.frombytes("RGB", (cw, ch), rng.randbytes(cw * ch * 3))
    return small.resize((w, h), Image.BICUBIC)


def gradient(w, h, c0, c1, angle):
    g = Image.linear_gradient("L").rotate(angle, resample=Image.BILINEAR, expand=False)
    g = g.resize((w, h), Image.BILINEAR)
    return ImageOps.colorize(g, c0, c1)


def photograph(rng, w, h, grain):
    img = smooth_noise(rng, w, h, max(w, h) // 3)
    for cell, weight in ((max(w, h) // 12, 0.45), (64, 0.25), (16, 0.12)):
        img = Image.blend(img, smooth_noise(rng, w, h, cell), weight)
    # Objects with soft edges: the out-of-focus shapes of a real scene.
    layer = img.copy()
    draw = ImageDraw.Draw(layer)
    for _ in range(rng.randrange(6, 14)):
        x, y = rng.randrange(w), rng.randrange(h)
        rx, ry = rng.randrange(w // 20, w // 4), rng.randrange(h // 20, h // 4)
        if rng.random() < 0.5:
            draw.ellipse((x - rx, y - ry, x + rx, y + ry), fill=colour(rng))
        else:
            draw.polygon([(x + rng.randrange(-rx, rx), y + rng.randrange(-ry, ry))
                          for _ in range(5)], fill=colour(rng))
    layer = layer.filter(ImageFilter.GaussianBlur(max(w, h) / 400))
    img = Image.blend(img, layer, 0.6)
    if grain:
        noise = Image.frombytes("RGB", (w, h), rng.randbytes(w * h * 3))
        img = Image.blend(img, noise, grain)
        img = img.filter(ImageFilter.GaussianBlur(0.6))
    return img


def wallpaper(rng, w, h):
    img = gradient(w, h, colour(rng), colour(rng), rng.randrange(360))
    img = Image.blend(img, smooth_noise(rng, w, h, max(w, h) // 5), 0.35)
    draw = ImageDraw.Draw(img)
    for _ in range(rng.randrange(3, 8)):
        x, y, r = rng.randrange(w), rng.randrange(h), rng.randrange(h // 8, h // 2)
        draw.ellipse((x - r, y - r, x + r, y + r), outline=colour(rng), width=rng.randrange(2, 12))
    return img.filter(ImageFilter.GaussianBlur(1.2))


def as_palette(img):
    """The picture as a palette image, as pixel art is often saved, when it has at most 256
    colours (the same pixels); else as it is."""
    colours = img.getcolors(256)
    if colours is None:
        return img
    table = [c for _, c in sorted(colours, key=lambda entry: entry[1])]
    index = {c: i for i, c in enumerate(table)}
    out = Image.new("P", img.size)
    out.putpalette([v for c in table for v in c])
    out.putdata([index[p] for p in img.getdata()])
    return out


def through_jpeg(img):
    """The picture as it comes back from a camera's JPEG file."""
    data = io.BytesIO()
    img.save(data, "JPEG", quality=90, subsampling=2)
    data.seek(0)
    return Image.open(data).convert("RGB")


def screenshot(rng, w, h):
    img = Image.new("RGB", (w, h), colour(rng))
    draw = ImageDraw.Draw(img)
    for _ in range(rng.randrange(1, 4)):
        x0, y0 = rng.randrange(w // 2), rng.randrange(h // 2)
        x1, y1 = rng.randrange(x0 + w // 4, w + 1), rng.randrange(y0 + h // 4, h + 1)
        draw.rectangle((x0, y0, x1, y1), fill=(240, 240, 240), outline=(90, 90, 90))
        draw.rectangle((x0, y0, x1, y0 + 22), fill=colour(rng))
        if rng.random() < 0.5 and x1 - x0 > 80 and y1 - y0 > 80:
            # A picture shown in the window.
            pw, ph = (x1 - x0) // 2, (y1 - y0) // 2
            img.paste(photograph(rng, pw, ph, 0.05), (x0 + 8, y0 + 30))
        y = y0 + 30
        while y < y1 - 10:
            x = x0 + 8
            while x < x1 - 40:
                word = rng.randrange(8, 48)
                draw.rectangle((x, y, min(x + word, x1 - 8), y + 7), fill=(30, 30, 40))
                x += word + 6
            y += 14
        for _ in range(rng.randrange(1, 4)):
            bx, by = rng.randrange(x0, max(x0 + 1, x1 - 70)), rng.randrange(y0, max(y0 + 1, y1 - 24))
            draw.rounded_rectangle((bx, by, bx + 64, by + 22), 5, fill=colour(rng), outline=(60, 60, 60))
    return img


def game_art(rng, w, h):
    palette = [colour(rng) for _ in range(16)]
    scale = rng.choice([2, 3, 4, 6, 8])
    sw, sh = max(1, w // scale), max(1, h // scale)
    small = Image.new("RGB", (sw, sh))
    # Blocks of a few palette colours: terrain, walls and sprites, scaled up without
    # smoothing like pixel art.
    sky = gradient(sw, sh, palette[0], palette[1], 90)
    small.paste(sky)
    draw = ImageDraw.Draw(small)
    ground = sh * rng.randrange(55, 80) // 100
    draw.rectangle((0, ground, sw, sh), fill=palette[2])
    for _ in range(sw * sh // 60):
        x, y = rng.randrange(sw), rng.randrange(ground, sh) if sh > ground else 0
        draw.rectangle((x, y, x + rng.randrange(1, 4), y + rng.randrange(1, 3)), fill=rng.choice(palette[2:6]))
    for _ in range(rng.randrange(4, 16)):
        x, y = rng.randrange(sw), rng.randrange(sh)
        s = rng.randrange(4, 16)
        for dy in range(s):
            for dx in range(s):
                if rng.random() < 0.7:
                    small.putpixel(((x + dx) % sw, (y + dy) % sh), rng.choice(palette[6:]))
    return small.resize((w, h), Image.NEAREST)


def icon(rng, side, alpha):
    big = side * 4
    mode = "RGBA" if alpha else "RGB"
    back = (0, 0, 0, 0) if alpha else colour(rng)
    img = Image.new(mode, (big, big), back)
    fill = gradient(big, big, colour(rng), colour(rng), rng.randrange(360)).convert(mode)
    mask = Image.new("L", (big, big), 0)
    draw = ImageDraw.Draw(mask)
    m = big // 10
    if rng.random() < 0.5:
        draw.rounded_rectangle((m, m, big - m, big - m), big // 6, fill=255)
    else:
        draw.ellipse((m, m, big - m, big - m), fill=255)
    img.paste(fill, (0, 0), mask)
    draw = ImageDraw.Draw(img)
    c = colour(rng) + ((255,) if alpha else ())
    points = [(rng.randrange(big // 4, 3 * big // 4), rng.randrange(big // 4, 3 * big // 4))
              for _ in range(rng.randrange(3, 7))]
    draw.polygon(points, fill=c)
    draw.line(points + points[:1], fill=(255, 255, 255) + ((255,) if alpha else ()),
              width=max(1, big // 40))
    return img.resize((side, side), Image.LANCZOS)


def monitor_profile(gamma):
    """An ICC display profile of a calibrated wide-gamut monitor (RGB, PCS XYZ, D50, one
    gamma curve), far from sRGB."""
    def fixed(v):
        return struct.pack(">i", int(v * 65536 + 0.5))
    def xyz(x, y, z):
        return b"XYZ " + bytes(4) + fixed(x) + fixed(y) + fixed(z)
    curve = b"curv" + bytes(4) + struct.pack(">IH", 1, int(gamma * 256)) + bytes(2)
    tags = [(b"wtpt", xyz(0.9642, 1.0, 0.8249)), (b"rXYZ", xyz(0.7161, 0.2587, 0.0)),
            (b"gXYZ", xyz(0.1009, 0.7247, 0.0518)), (b"bXYZ", xyz(0.1472, 0.0166, 0.7732)),
            (b"rTRC", curve), (b"gTRC", curve), (b"bTRC", curve),
            (b"desc", b"desc" + bytes(4) + struct.pack(">I", 16) + b"Studio Monitor\0\0" + bytes(79))]
    end = 128 + 4 + 12 * len(tags)
    table, data = struct.pack(">I", len(tags)), b""
    for signature, body in tags:
        table += signature + struct.pack(">II", end + len(data), len(body))
        data += body + bytes(-len(body) % 4)
    header = (struct.pack(">I", end + len(data)) + b"none" + struct.pack(">I", 0x02100000) +
              b"mntrRGB XYZ " + bytes(12) + b"acsp" + bytes(24) + struct.pack(">I", 0) +
              fixed(0.9642) + fixed(1.0) + fixed(0.8249) + b"none")
    return header + bytes(128 - len(header)) + table + data


def chunks_of(kind, i):
    """What the picture carries: save() arguments (pnginfo, icc_profile, dpi)."""
    info = PngInfo()
    extra = {}
    if kind == "large":
        if i % 3 == 1:
            extra["icc_profile"] = monitor_profile(1.8 + 0.1 * (i % 4))
        else:
            extra["dpi"] = (300, 300)
        info.add_text("Copyright", f"(c) 2026 Studio {i}", zip=True)
        info.add_itxt("Author", "Zo\u00eb \u00c5ngstr\u00f6m", lang="de")
    elif kind == "medium":
        if i % 8 == 1:
            extra["icc_profile"] = monitor_profile(2.0)
        elif i % 4 == 0:
            info.add(b"sRGB", b"\0")
            info.add(b"gAMA", struct.pack(">I", 45455))
        elif i % 4 == 2:
            info.add(b"gAMA", struct.pack(">I", 50000))
            info.add(b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000))
        if i % 5:
            extra["dpi"] = (96, 96) if i % 2 else (144, 144)
        info.add_text("Software", "Screenshot tool 4.2")
        if i % 3 == 0:
            info.add_text("Comment", "A window of the editor, with the file list open. " * 4, zip=True)
    elif kind == "icons" and i % 2 == 0:
        extra["dpi"] = (72, 72)
        info.add_text("Software", "Icon editor 1.0")
    if info.chunks:
        extra["pnginfo"] = info
    return extra


def make(folder, kind, count):
    os.makedirs(folder, exist_ok=True)
    lines = []
    for i in range(count):
        if kind == "icons":
            name, alpha = f"icon_{i:03d}.png", i % 3 == 2
        elif kind == "medium":
            name, alpha = f"{'shot' if i % 2 == 0 else 'game'}_{i:03d}.png", False
        elif kind == "photos":
            name, alpha = f"jpeg_{i:03d}.png", False
        else:
            name, alpha = f"{'wall' if i % 3 == 1 else 'photo'}_{i:03d}.png", False
        path = os.path.join(folder, name)
        if os.path.exists(path):
            # Made by an earlier run: the same seed gives the same picture.
            with Image.open(path) as old:
                size = old.size
        else:
            rng = random.Random(f"{kind}-{i}")
            if kind == "icons":
                side = ICON_SIDES[i % len(ICON_SIDES)] if i % 4 else rng.randrange(16, 257)
                img = icon(rng, side, alpha)
            elif kind == "medium":
                w, h = rng.randrange(200, 1001), rng.randrange(200, 1001)
                img = screenshot(rng, w, h) if i % 2 == 0 else game_art(rng, w, h)
                if i % 4 == 3:
                    img = as_palette(img)
            elif kind == "photos":
                w, h = LARGE_SIZES[i % len(LARGE_SIZES)]
                img = through_jpeg(photograph(rng, w, h, 0.08))
            else:
                w, h = LARGE_SIZES[i % len(LARGE_SIZES)]
                img = wallpaper(rng, w, h) if i % 3 == 1 else photograph(rng, w, h, 0.08)
            img.save(path, **chunks_of(kind, i))
            size = img.size
        lines.append(f"{name} {size[0]} {size[1]} {1 if alpha else 0}\n")
    with open(os.path.join(folder, "pictures.txt"), "w") as out:
        out.writelines(lines)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[2] not in ("icons", "medium", "large", "photos"):
        sys.exit(__doc__)
    make(sys.argv[1], sys.argv[2], int(sys.argv[3]))
