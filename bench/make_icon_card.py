#!/usr/bin/python3
"""Writes a small card with one program for each icon layout a card can bring.

    /usr/bin/python3 bench/make_icon_card.py DIR

DIR is emptied first. Icons: RGBA with soft edges (square and odd-sized), RGB, RGB with a
transparent colour, paletted with and without a transparent entry, grey, grey with alpha,
1x1, 97x1, 1x97, 100x3, 256x256 and an opaque RGBA one; every third program has no
description. For comparing two builds' frames (bench/frame_dump) where every drawing path is
taken. The same seed writes the same card.
"""

import os
import random
import shutil
import sys

from PIL import Image

SEED = 7


def soft(rng, w, h):
    """Random colours under an alpha that falls off from the middle."""
    picture = Image.new("RGBA", (w, h))
    pixels = picture.load()
    for y in range(h):
        for x in range(w):
            distance = ((x - w / 2) ** 2 + (y - h / 2) ** 2) ** 0.5 / (max(w, h) / 2)
            alpha = max(0, min(255, int(255 * (1.1 - distance) * 2)))
            pixels[x, y] = (rng.randrange(256), rng.randrange(256), rng.randrange(256), alpha)
    return picture


def noise(rng, mode, w, h):
    picture = Image.new("RGB", (w, h))
    picture.putdata([(rng.randrange(256), rng.randrange(256), rng.randrange(256))
                     for _ in range(w * h)])
    return picture if mode == "RGB" else picture.convert(mode)


def icons(rng):
    keyed = noise(rng, "RGB", 64, 48)
    keyed.paste((10, 20, 30), (10, 10, 40, 30))
    grey_alpha = Image.merge("LA", (noise(rng, "L", 30, 30), soft(rng, 30, 30).split()[3]))
    return [
        ("soft100", soft(rng, 100, 100), {}),
        ("soft37x61", soft(rng, 37, 61), {}),
        ("rgb100", noise(rng, "RGB", 100, 100), {}),
        ("rgbkey", keyed, {"transparency": (10, 20, 30)}),
        ("pal", noise(rng, "RGB", 50, 50).convert("P", palette=Image.ADAPTIVE, colors=16), {}),
        ("paltrns", noise(rng, "RGB", 33, 33).convert("P", palette=Image.ADAPTIVE, colors=8),
         {"transparency": 0}),
        ("grey", noise(rng, "L", 40, 40), {}),
        ("greyalpha", grey_alpha, {}),
        ("one", soft(rng, 1, 1).point(lambda v: 200), {}),
        ("row", soft(rng, 97, 1), {}),
        ("column", soft(rng, 1, 97), {}),
        ("wide", soft(rng, 100, 3), {}),
        ("big", soft(rng, 256, 256), {}),
        ("opaque", noise(rng, "RGBA", 100, 100), {}),
    ]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    shutil.rmtree(root, ignore_errors=True)
    rng = random.Random(SEED)
    for i, (name, picture, options) in enumerate(icons(rng)):
        folder = os.path.join(root, "%02d" % i)
        os.makedirs(folder)
        program = os.path.join(folder, name + ".gpe")
        with open(program, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(program, 0o755)
        picture.save(os.path.join(folder, name + ".png"), **options)
        if i % 3:
            with open(os.path.join(folder, name + ".des"), "w") as f:
                f.write("Icon %s, mode %s\n" % (name, picture.mode))


if __name__ == "__main__":
    main()
