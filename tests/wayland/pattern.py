#!/usr/bin/python3
"""The desktop's test patterns, and their check on a captured picture.

make OUT.png W H [second]   the first pattern: quadrants red | green / blue | white (a swap of
                            red and blue, a flip or a mirror each shows); the second, for a
                            second monitor: cyan | magenta / yellow | black
desktop OUT.png W1 H1 W2 H2 two monitors side by side, the first pattern on the left one and
                            the second on the right one, dark grey where neither reaches
check [--second] PICTURE... prints the colour at each quadrant's centre; exit 0 if every
                            picture shows that pattern alone, filling it
check-desktop PICTURE W1 H1 W2 H2
                            the same for the two monitors of a desktop picture, whose size
                            may be the desktop's or a stretch of it
"""
import sys
from PIL import Image

PATTERNS = {
    "first": {"top-left": (255, 0, 0), "top-right": (0, 255, 0),
              "bottom-left": (0, 0, 255), "bottom-right": (255, 255, 255)},
    "second": {"top-left": (0, 255, 255), "top-right": (255, 0, 255),
               "bottom-left": (255, 255, 0), "bottom-right": (0, 0, 0)},
}
PLACES = [(0, 0), (1, 0), (0, 1), (1, 1)]
# JPEG at quality 30 shifts flat colours by a few steps.
TOL = 12


def paint(im, pattern, x0, y0, w, h):
    for rgb, (x, y) in zip(PATTERNS[pattern].values(), PLACES):
        im.paste(rgb, (x0 + x * w // 2, y0 + y * h // 2, x0 + (x + 1) * w // 2, y0 + (y + 1) * h // 2))


def make(path, w, h, pattern="first"):
    im = Image.new("RGB", (w, h))
    paint(im, pattern, 0, 0, w, h)
    im.save(path)


def desktop(path, w1, h1, w2, h2):
    im = Image.new("RGB", (w1 + w2, max(h1, h2)), (40, 40, 40))
    paint(im, "first", 0, 0, w1, h1)
    paint(im, "second", w1, 0, w2, h2)
    im.save(path)


def check_area(im, label, pattern, box):
    """box: the pattern's area in the picture, as (left, top, width, height) in its pixels."""
    left, top, w, h = box
    ok = True
    for (name, want), (x, y) in zip(PATTERNS[pattern].items(), PLACES):
        got = im.getpixel((int(left + (2 * x + 1) * w / 4), int(top + (2 * y + 1) * h / 4)))
        good = all(abs(a - b) <= TOL for a, b in zip(got, want))
        ok &= good
        print(f"{label}: {im.size[0]}x{im.size[1]} {pattern} {name:<12} got {got} want {want} "
              f"{'ok' if good else 'MISMATCH'}")
    return ok


def check(paths, pattern="first"):
    results = []
    for path in paths:
        im = Image.open(path).convert("RGB")
        results.append(check_area(im, path, pattern, (0, 0, im.size[0], im.size[1])))
    return all(results)


def check_desktop(path, w1, h1, w2, h2):
    im = Image.open(path).convert("RGB")
    sx, sy = im.size[0] / (w1 + w2), im.size[1] / max(h1, h2)
    return all([check_area(im, path, "first", (0, 0, w1 * sx, h1 * sy)),
                check_area(im, path, "second", (w1 * sx, 0, w2 * sx, h2 * sy))])


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "make":
        make(args[0], int(args[1]), int(args[2]), *args[3:4])
    elif command == "desktop":
        desktop(args[0], *map(int, args[1:5]))
    elif command == "check-desktop":
        sys.exit(0 if check_desktop(args[0], *map(int, args[1:5])) else 1)
    elif args and args[0] == "--second":
        sys.exit(0 if check(args[1:], "second") else 1)
    else:
        sys.exit(0 if check(args) else 1)
