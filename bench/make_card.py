#!/usr/bin/python3
"""Writes a large, realistic SD card tree for the benchmarks.

    /usr/bin/python3 bench/make_card.py DIR

DIR is emptied first. The card holds 1000 directories with the root (the launcher's limit,
reached exactly): consoles' ROM folders split by letter, music by artist and album, photos by
year and month, save folders, one chain 40 levels deep with long names, and a few links (a
second way into a folder, a link back up that makes a cycle, a link to a file and a broken
link). 100 programs (the catalogue's limit) lie in their own folders; 94 have a 100x100 RGBA
icon and 96 a description, the others fall back. About 6000 other files, a few bytes each,
fill the folders, among them pictures and texts that are nobody's companions. The same seed
writes the same card.
"""

import os
import random
import shutil
import sys
import zlib

from PIL import Image, ImageDraw

SEED = 2005
DIRECTORIES = 1000           # the root included
PROGRAMS = 100
WITHOUT_ICON = 6
WITHOUT_DESCRIPTION = 4
OTHER_FILES = 6000
DEEP_LEVELS = 40

WORDS = ("super star blast quest dungeon racer puzzle tetra snake pong chess mine sweep tank "
         "space island castle dragon ninja robot pixel retro arcade turbo mega ultra hyper "
         "shadow crystal thunder storm frost fire neon cyber galaxy orbit comet lunar solar "
         "block brick ball jump run fly drive shoot fight board card maze cave tower").split()
SYSTEMS = ("nes snes gb gbc gba genesis sms gg pce neogeo mame atari2600 atari7800 lynx msx "
           "zx c64 amiga cpc ngp wswan").split()


def name(rng, words=2, capital=True):
    pieces = [rng.choice(WORDS) for _ in range(words)]
    if capital:
        pieces = [p.capitalize() for p in pieces]
    return "".join(pieces)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def icon(rng, path):
    """A rounded tile with a gradient, a few shapes and a transparent, soft-edged margin,
    drawn at twice the size and scaled down, as a real icon would be."""
    big = Image.new("RGBA", (200, 200), (0, 0, 0, 0))
    draw = ImageDraw.Draw(big)
    top = tuple(rng.randrange(40, 256) for _ in range(3))
    bottom = tuple(rng.randrange(0, 200) for _ in range(3))
    for y in range(200):
        t = y / 199
        colour = tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,)
        draw.line([(0, y), (199, y)], fill=colour)
    mask = Image.new("L", (200, 200), 0)
    ImageDraw.Draw(mask).rounded_rectangle((12, 12, 188, 188), radius=34, fill=255)
    for _ in range(rng.randrange(3, 8)):
        x0, y0 = rng.randrange(20, 150), rng.randrange(20, 150)
        x1, y1 = x0 + rng.randrange(20, 60), y0 + rng.randrange(20, 60)
        fill = tuple(rng.randrange(256) for _ in range(3)) + (rng.randrange(128, 256),)
        if rng.random() < 0.5:
            draw.ellipse((x0, y0, x1, y1), fill=fill)
        else:
            draw.polygon([(x0, y1), ((x0 + x1) // 2, y0), (x1, y1)], fill=fill)
    tile = Image.new("RGBA", (200, 200), (0, 0, 0, 0))
    tile.paste(big, (0, 0), mask)
    tile.resize((100, 100), Image.LANCZOS).save(path, optimize=False)


def description(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randrange(3, 9))]
    line = " ".join(words).capitalize() + "."
    rest = "\n".join(" ".join(rng.choice(WORDS) for _ in range(10)) for _ in range(5))
    return (line + "\n" + rest + "\n").encode()


def make_card(root):
    rng = random.Random(SEED)
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)

    dirs = []  # relative paths, the root excluded

    def mkdir(rel):
        os.makedirs(os.path.join(root, rel))
        dirs.append(rel)

    # One long chain of folders with long names, as an unpacked archive leaves behind.
    chain = "backup"
    mkdir(chain)
    for level in range(1, DEEP_LEVELS):
        chain += "/level%02d_%s" % (level, name(rng, 1, False))
        mkdir(chain)
    deepest = chain

    mkdir("saves")
    mkdir(".thumbnails")   # hidden: never scanned, so it does not count
    dirs.remove(".thumbnails")
    for i in range(12):
        os.makedirs(os.path.join(root, ".thumbnails", "%02d" % i))

    mkdir("games")
    program_dirs = []
    for i in range(PROGRAMS):
        base = "games/%s%02d" % (name(rng), i)
        mkdir(base)
        mkdir(base + "/data")
        program_dirs.append(base)
        mkdir("saves/%s%02d" % (name(rng, 1), i))

    mkdir("roms")
    for system in SYSTEMS:
        mkdir("roms/" + system)
        for letter in "abcdefghijklmnopqrstuvwxyz"[:rng.randrange(6, 14)]:
            mkdir("roms/%s/%s" % (system, letter))

    mkdir("music")
    mkdir("photos")
    for year in range(2001, 2009):
        mkdir("photos/%d" % year)
        for month in range(1, 13):
            if len(dirs) < DIRECTORIES - 1 - 40:
                mkdir("photos/%d/%02d" % (year, month))
    artist = 0
    while len(dirs) < DIRECTORIES - 1:
        artist += 1
        band = "music/%s%03d" % (name(rng), artist)
        mkdir(band)
        for album in range(rng.randrange(1, 4)):
            if len(dirs) < DIRECTORIES - 1:
                mkdir("%s/%s" % (band, name(rng, 3)))

    # Programs, each in its own folder with its companions beside it.
    for i, base in enumerate(program_dirs):
        stem = os.path.basename(base)[:-2]
        extension = rng.choice(["gpe"] * 8 + ["gpu", "GPE"])
        program = os.path.join(root, base, "%s.%s" % (stem, extension))
        write(program, b"\x7fELF" + bytes(rng.randrange(256) for _ in range(60)))
        os.chmod(program, 0o755)
        if i % (PROGRAMS // WITHOUT_ICON) != 7:
            icon(rng, os.path.join(root, base, stem + ".png"))
        if i % (PROGRAMS // WITHOUT_DESCRIPTION) != 3:
            write(os.path.join(root, base, stem + ".des"), description(rng))
        for extra in ("readme.txt", "%s.cfg" % stem.lower(), "data/level1.dat", "data/sfx.wav"):
            write(os.path.join(root, base, extra), bytes(rng.randrange(256) for _ in range(32)))

    # Everything else: ROMs, songs, photos, saves, notes; pictures and texts among them.
    kinds = {"roms": ("zip", "nes", "smc", "gba", "bin"), "music": ("mp3", "ogg", "m3u"),
             "photos": ("jpg", "png", "txt"), "saves": ("sav", "cfg", "des"),
             "backup": ("bak", "tar", "txt")}
    weighted = [d for d in dirs if d.split("/")[0] in kinds and d.count("/") > 0]
    for n in range(OTHER_FILES):
        rel = rng.choice(weighted)
        extension = rng.choice(kinds[rel.split("/")[0]])
        stem = name(rng, rng.randrange(1, 4), rng.random() < 0.5)
        path = os.path.join(root, rel, "%s_%d.%s" % (stem, n, extension))
        write(path, zlib.compress(path.encode())[:rng.randrange(1, 64)])
    for i in range(12):
        write(os.path.join(root, ".thumbnails", "%02d" % i, "t.png"), b"\x89PNG")

    # Links: a second way into a folder, a cycle back up, a link to a file, a broken link.
    os.symlink(os.path.join(root, deepest), os.path.join(root, "deepest"))
    os.symlink("../..", os.path.join(root, "roms", "nes", "a", "up"))
    os.symlink("../games", os.path.join(root, "saves", "games"))
    os.symlink(os.path.join(root, "games", os.path.basename(program_dirs[0])),
               os.path.join(root, "favourite"))
    os.symlink("readme.txt", os.path.join(root, program_dirs[1], "README"))
    os.symlink("/nonexistent/carousel/card", os.path.join(root, "music", "lost"))

    return len(dirs) + 1


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_card.py DIR")
    count = make_card(sys.argv[1])
    print("card: %d directories, %d programs in %s" % (count, PROGRAMS, sys.argv[1]))


if __name__ == "__main__":
    main()
