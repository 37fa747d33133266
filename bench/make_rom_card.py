#!/usr/bin/python3
"""Writes a card as an emulator's owner has it, for the start-up benchmark on a FAT card.

    /usr/bin/python3 bench/make_rom_card.py DIR ROMS

DIR is emptied first. The card holds 20 programs, each in its own folder under "games" with a
100x100 icon and a description, and a folder "roms/snes" of ROMS files with long names as ROM
sets name them ("Super Star Quest (USA) (Rev 1) 0042.smc"), a few bytes each: the walk lists
and looks at names, never at contents. ROMS may be 0. The same arguments write the same card.
"""

import os
import random
import shutil
import sys

from make_card import WORDS, description, icon, name, write

SEED = 2005
PROGRAMS = 20
REGIONS = ("USA", "Europe", "Japan", "World", "USA, Europe")
EXTRAS = ("", " (Rev 1)", " (Beta)", " [!]", " (Proto)")


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, roms = sys.argv[1], int(sys.argv[2])
    rng = random.Random(SEED)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    for number in range(PROGRAMS):
        title = name(rng) + f"{number:02d}"
        folder = os.path.join(root, "games", title)
        os.makedirs(folder)
        write(os.path.join(folder, title.lower() + ".gpe"), b"\x7fELF program")
        icon(rng, os.path.join(folder, title.lower() + ".png"))
        write(os.path.join(folder, title.lower() + ".des"), description(rng))
    folder = os.path.join(root, "roms", "snes")
    os.makedirs(folder)
    for number in range(roms):
        words = " ".join(rng.choice(WORDS).capitalize() for _ in range(rng.randrange(2, 5)))
        title = f"{words} ({rng.choice(REGIONS)}){rng.choice(EXTRAS)} {number:04d}.smc"
        write(os.path.join(folder, title), bytes(rng.randrange(256) for _ in range(16)))
    print(f"{root}: {PROGRAMS} programs, {roms} ROM files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
