#!/usr/bin/python3
"""Writes a card that asks the most of memory and of text: every program with a 512x512 RGBA
icon (the largest that decodes within the icon's work bound), a 93-byte name and a 404-byte
description.

    /usr/bin/python3 bench/make_long_card.py DIR [PROGRAMS]

DIR is emptied first; PROGRAMS is 100 (the catalogue's limit) unless given. The same count
writes the same card.
"""

import os
import random
import shutil
import sys
import zlib
import struct

SEED = 93
SIDE = 512
NAME_BYTES = 93
DESCRIPTION_BYTES = 404

WORDS = ("Quartz Jumping Wizard Galaxy Vortex Knight Fjord Byzantine Whisky Mystic Oxide Plasma "
         "Yacht Kestrel Zephyr Quiver Harbour Dynamo Lagoon Tundra Voyage Marble Glyph").split()


def name(rng, index):
    # Index first: the catalogue keeps scan order, and names stay distinct.
    text = "%02d" % index
    while len(text) < NAME_BYTES:
        text += rng.choice(WORDS)
    return text[:NAME_BYTES]


def description(rng):
    words = []
    while len(" ".join(words)) < DESCRIPTION_BYTES:
        words.append(rng.choice(WORDS).lower())
    line = " ".join(words)[:DESCRIPTION_BYTES]
    return (line + "\nA second line, never shown.\n").encode()


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def icon(rng, path):
    """RGBA bands with a little noise: a picture that decodes at full size and compresses to
    a small file."""
    base = [rng.randrange(256) for _ in range(4)]
    rows = []
    for y in range(SIDE):
        row = bytearray([0])  # filter: none
        for x in range(SIDE):
            band = (x // 32 + y // 32) & 3
            noise = (x * 7 + y * 13) & 15
            row += bytes(((base[0] + band * 50 + noise) & 255, (base[1] + y // 2) & 255,
                          (base[2] + x // 2) & 255, 128 + ((base[3] + band * 40) & 127)))
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", SIDE, SIDE, 8, 6, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def make_card(root, programs):
    rng = random.Random(SEED)
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    for i in range(programs):
        stem = name(rng, i)
        folder = os.path.join(root, "p%02d" % i)
        os.makedirs(folder)
        program = os.path.join(folder, stem + ".gpe")
        with open(program, "wb") as f:
            f.write(b"#!/bin/sh\n")
        os.chmod(program, 0o755)
        icon(rng, os.path.join(folder, stem + ".png"))
        with open(os.path.join(folder, stem + ".des"), "wb") as f:
            f.write(description(rng))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_long_card.py DIR [PROGRAMS]")
    programs = int(sys.argv[2]) if len(sys.argv) == 3 else 100
    make_card(sys.argv[1], programs)
    print("card: %d programs with long names in %s" % (programs, sys.argv[1]))


if __name__ == "__main__":
    main()
