#!/usr/bin/python3
"""Checks the generated artwork in assets/ against the formats the launcher
relies on. Run from the repository root after tools/make_artwork.py:

    /usr/bin/python3 tools/check_artwork.py
"""

import os
import struct
import sys
import zlib

from PIL import Image

ASSETS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")

WHITE = (255, 255, 255)
GROUND = (230, 230, 230)
BLACK = (0, 0, 0)
TITLE_AREA = (21, 31, 300, 209)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def png_chunks(path):
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s: not a PNG" % path)
    pos, chunks = 8, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        check(zlib.crc32(kind + body) & 0xFFFFFFFF == crc, "%s: bad CRC in %r" % (path, kind))
        chunks.append((kind, body))
        pos += 12 + length
    return chunks


def load(name, size, colour_type):
    path = os.path.join(ASSETS_DIR, name)
    chunks = png_chunks(path)
    kinds = [k for k, _ in chunks]
    w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    check((w, h) == size, "%s: size %dx%d" % (name, w, h))
    check(depth == 8, "%s: bit depth %d" % (name, depth))
    check(ctype == colour_type, "%s: colour type %d" % (name, ctype))
    check(interlace == 0, "%s: interlaced" % name)
    for bad in (b"PLTE", b"tRNS", b"tIME"):
        check(bad not in kinds, "%s: has %r chunk" % (name, bad))
    return Image.open(path)


def check_background(im):
    px = im.load()
    w, h = im.size
    colours = set(im.getdata())
    check(colours <= {WHITE, GROUND, BLACK}, "background: extra colours %r" % (colours - {WHITE, GROUND, BLACK}))

    def ring(inset):
        for x in range(inset, w - inset):
            yield x, inset
            yield x, h - 1 - inset
        for y in range(inset, h - inset):
            yield inset, y
            yield w - 1 - inset, y

    for inset in (0, 1, 2, 3, 6, 7):
        check(all(px[p] == BLACK for p in ring(inset)), "background: frame ring %d not black" % inset)
    for inset in (4, 5):
        check(all(px[p] in (WHITE, GROUND) for p in ring(inset)), "background: strip ring %d" % inset)
    inner = [px[x, y] for y in range(8, h - 8) for x in range(8, w - 8)]
    check(BLACK not in inner, "background: black inside the frame")
    check(inner.count(WHITE) > len(inner) // 3 and inner.count(GROUND) > len(inner) // 3,
          "background: maze not balanced")
    # Walls meet on the 10 px grid: those crossings are always ground.
    for y in range(8, h - 8):
        for x in range(8, w - 8):
            if (x % 10 in (7, 8, 9, 0, 1)) and (y % 10 in (7, 8, 9, 0, 1)):
                if px[x, y] != GROUND:
                    check(False, "background: grid crossing %d,%d not ground" % (x, y))
                    return


def check_title(title, background):
    tp, bp = title.load(), background.load()
    x0, y0, x1, y1 = TITLE_AREA
    differs_inside = 0
    for y in range(title.height):
        for x in range(title.width):
            inside = x0 <= x <= x1 and y0 <= y <= y1
            if not inside:
                check(tp[x, y] == bp[x, y], "titleCard: differs outside the area at %d,%d" % (x, y))
                if tp[x, y] != bp[x, y]:
                    return
            elif tp[x, y] != bp[x, y]:
                differs_inside += 1
    check(differs_inside > 10000, "titleCard: hardly anything drawn")


def alpha_grid(im):
    px = im.load()
    return [[px[x, y] for x in range(im.width)] for y in range(im.height)]


def check_battery(name, im, fill_right_by_row):
    g = alpha_grid(im)
    for y in range(12):
        for x in range(36):
            r, gr, b, a = g[y][x]
            check((r, gr, b) == BLACK, "%s: non-black pixel %d,%d" % (name, x, y))
    a = lambda x, y: g[y][x][3]
    check(all(a(x, 0) == 255 for x in range(33)), "%s: top row" % name)
    check(all(a(0, y) == 255 for y in range(12)), "%s: left column" % name)
    check(all(215 <= a(32, y) <= 245 for y in range(1, 11)), "%s: right edge" % name)
    check(all(195 <= a(x, 11) <= 225 for x in range(1, 32)), "%s: bottom row" % name)
    for x in range(1, 32):
        check(20 <= a(x, 1) <= 80 and 20 <= a(x, 10) <= 80, "%s: shading row at %d" % (name, x))
    for y in range(1, 11):
        check(20 <= a(1, y) <= 80 and 20 <= a(31, y) <= 80, "%s: shading column at %d" % (name, y))
    for y in range(1, 12):
        if y not in range(4, 9):
            check(a(33, y) == 126, "%s: cap line at row %d" % (name, y))
    for y in range(4, 9):
        for x in range(33, 36):
            check(a(x, y) > 0, "%s: nub %d,%d" % (name, x, y))
    for y in (5, 6):
        check(all(a(x, y) == 255 for x in range(33, 36)), "%s: nub core" % name)
    for y in (0, 1, 2, 3, 9, 10, 11):
        check(all(a(x, y) == 0 for x in (34, 35)), "%s: outside nub row %d" % (name, y))
    for y in range(2, 10):
        for x in range(2, 31):
            want = 255 if x >= 3 and x <= fill_right_by_row.get(y, -1) else 0
            check(a(x, y) == want, "%s: inside %d,%d alpha %d" % (name, x, y, a(x, y)))


def check_plug(im):
    g = alpha_grid(im)
    solid = set()
    for x in range(1, 30):
        solid.add((x, 5))
    for y in range(3, 8):
        for x in range(22, 30):
            solid.add((x, y))
    for y in (2, 8):
        for x in range(23, 30):
            solid.add((x, y))
    for y in (3, 4, 6, 7):
        for x in range(30, 35):
            solid.add((x, y))
    for y in range(12):
        for x in range(36):
            want = (0, 0, 0, 255) if (x, y) in solid else (0, 0, 0, 0)
            check(g[y][x] == want, "batteryExternal: pixel %d,%d is %r" % (x, y, g[y][x]))


def check_icon(im):
    g = alpha_grid(im)
    shadow = 0
    for y in range(100):
        for x in range(100):
            r, gr, b, a = g[y][x]
            if 10 <= x <= 89 and 13 <= y <= 85:
                check(a == 255, "defaultIcon: window pixel %d,%d alpha %d" % (x, y, a))
            elif 5 <= x <= 94 and 9 <= y <= 91:
                check(a < 255 and (a == 0 or (r, gr, b) == BLACK), "defaultIcon: shadow %d,%d" % (x, y))
                shadow += a > 0
            else:
                check(g[y][x] == (0, 0, 0, 0), "defaultIcon: margin %d,%d" % (x, y))
    check(shadow > 500, "defaultIcon: no shadow")


def main():
    background = load("browserBackground.png", (320, 240), 2)
    check(background.mode == "RGB", "background: mode %s" % background.mode)
    check_background(background)
    title = load("titleCard.png", (320, 240), 2)
    check(title.mode == "RGB", "titleCard: mode %s" % title.mode)
    check_title(title, background)
    full = {y: 29 for y in range(3, 10)}
    half = {3: 18, 4: 18, 5: 17, 6: 17, 7: 17, 8: 16, 9: 16}
    for name, fill in (("batteryEmpty", {}), ("batteryHalf", half), ("batteryFull", full)):
        im = load(name + ".png", (36, 12), 6)
        check(im.mode == "RGBA", "%s: mode %s" % (name, im.mode))
        check_battery(name, im, fill)
    plug = load("batteryExternal.png", (36, 12), 6)
    check_plug(plug)
    icon = load("defaultIcon.png", (100, 100), 6)
    check_icon(icon)

    for message in failures[:40]:
        print("FAIL", message)
    if failures:
        print("%d problem(s)" % len(failures))
        return 1
    print("artwork OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
