#!/usr/bin/python3
"""The desktop's test pattern, and its check on a captured picture.

make OUT.png W H     quadrants red | green / blue | white (a swap of red and blue, a flip
                     or a mirror each shows)
check PICTURE...     prints the colour at each quadrant's centre; exit 0 if all match
"""
import sys
from PIL import Image

QUADS = {"top-left": (255, 0, 0), "top-right": (0, 255, 0),
         "bottom-left": (0, 0, 255), "bottom-right": (255, 255, 255)}
# JPEG at quality 30 shifts flat colours by a few steps.
TOL = 12


def make(path, w, h):
    im = Image.new("RGB", (w, h))
    for rgb, (x, y) in zip(QUADS.values(), [(0, 0), (1, 0), (0, 1), (1, 1)]):
        im.paste(rgb, (x * w // 2, y * h // 2, (x + 1) * w // 2, (y + 1) * h // 2))
    im.save(path)


def check(path):
    im = Image.open(path).convert("RGB")
    w, h = im.size
    ok = True
    for (name, want), (x, y) in zip(QUADS.items(), [(1, 1), (3, 1), (1, 3), (3, 3)]):
        got = im.getpixel((x * w // 4, y * h // 4))
        good = all(abs(a - b) <= TOL for a, b in zip(got, want))
        ok &= good
        print(f"{path}: {w}x{h} {name:<12} got {got} want {want} {'ok' if good else 'MISMATCH'}")
    return ok


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit(0 if all([check(p) for p in sys.argv[2:]]) else 1)
