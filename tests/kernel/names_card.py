#!/usr/bin/python3
"""The real-kernel run's names card: long names outside Latin-1 and 8.3 names that the console's
FAT driver (codepage=850, iocharset=iso8859-1) gives alike, the names it gives right, and a
damaged corner.

    names_card.py make FOLDER PROBE     writes the card's tree, each program a copy of PROBE
                                        with its own mark at its end (the probe reports it)
    names_card.py edit IMAGE            gives the FAT image tools/make-fat-card.sh made of it
                                        its emoji and its damage

tests/kernel/run.py imports the table of what the launcher should show and start.
"""
import os
import struct
import sys
import zlib

# U+1F3AE (a game controller) as UTF-16, and the two letters that stand for it until then.
EMOJI_UNITS = (0xD83C, 0xDFAE)
PLACEHOLDER = "\u2460\u2461"

# (path on the card, the program's mark, the colour of its own icon or None, its description
# or None). Names are as a PC holds them; make-fat-card.sh writes long names from them, and an
# 8.3 name alone where the name fits one (mtools, code page 850).
PROGRAMS = [
    ("games/게임.gpe", "game-ko", (200, 30, 30), "Korean: its own description"),
    ("games/日本.gpe", "japan", (30, 200, 30), "Japanese: its own description"),
    ("games/░.GPE", "b0", (30, 30, 200), None),
    ("games/▒.GPE", "b1", (200, 200, 30), None),
    ("games/SPøL.GPE", "spol", None, None),
    ("games/üBER.GPE", "uber", None, None),
    ("games/Café.gpe", "cafe", (200, 30, 200), "Café: its own description"),
    ("games/GAME.GPE", "game", (30, 200, 200), "GAME: its own description"),
    ("игры/Inner.gpe", "inner", (240, 140, 20), None),
    ("게임폴더/Other.gpe", "other", (20, 140, 240), None),
    # mtools drops a letter outside Unicode's first plane: the two placeholders are made the
    # emoji's two UTF-16 units in the image (see edit).
    ("utils/Play " + PLACEHOLDER + ".gpe", "emoji", (140, 20, 240), "Emoji: its own description"),
    ("damaged/Far.gpe", "far", None, None),
    ("damaged/Long.gpe", "long", None, None),
    ("damaged/Loop/Lost.gpe", "lost", None, None),
]

BUILT_IN = "built-in"
MENU = "menu"
RECORDED = "recorded"

# What the launcher shows, in its order, and starts: (name drawn, mark of the program started,
# whose icon it shows, whose description or None). The launcher's own entry is not started; the
# damaged programs are started and what happens is recorded: that a program or the system menu
# reports at all shows the launcher neither crashed nor hung.
# The driver lists 게임 and 日本 both as "??", and 日本 comes first on disk (make-fat-card.sh
# writes a folder's files in the order of their UTF-8 bytes): "??.gpe" opens 日本, and 게임 is
# opened by its 8.3 name. Their
# companions, both "??.png" and "??.des", cannot be told apart. The two 8.3 names with 0xB0 and
# 0xB1 are both "?.GPE", which opens the first; the second has no other name and is left out.
# The folders игры and 게임폴더 are both "????" and sort first; the entries in them are drawn by
# their own names. 게임폴더, second on disk, is walked by its 8.3 name.
EXPECTED = [
    ("Inner", "inner", "inner", None),
    ("Other", "other", "other", None),
    ("carousel", None, None, "carousel"),
    ("Far", RECORDED, BUILT_IN, None),
    ("Long", RECORDED, BUILT_IN, None),
    ("?", "b0", BUILT_IN, None),
    ("??", "japan", BUILT_IN, None),
    ("??", "game-ko", BUILT_IN, None),
    ("Café", "cafe", "cafe", "cafe"),
    ("GAME", "game", "game", "game"),
    ("SPøL", "spol", BUILT_IN, None),
    ("üBER", "uber", BUILT_IN, None),
    ("Play ??", "emoji", "emoji", "emoji"),
]

LEFT_OUT = ["/mnt/sd/games/?.GPE"]


def png(path, colour, side=64):
    """A square of one colour, as an 8-bit RGB PNG file."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\0" + bytes(colour) * side for _ in range(side))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2,
                                                                     0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def make(folder, probe):
    with open(probe, "rb") as source:
        program = source.read()
    for path, mark, colour, description in PROGRAMS:
        target = os.path.join(folder, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as out:
            out.write(program + b"\ncarousel-mark:" + mark.encode() + b"\n")
        os.chmod(target, 0o755)
        stem = target[:-3]
        # An 8.3 program's companions are 8.3 names too, with capital extensions.
        capital = path.endswith(".GPE")
        if colour:
            png(stem + ("PNG" if capital else "png"), colour)
        if description:
            with open(stem + ("DES" if capital else "des"), "w", encoding="latin-1",
                      errors="replace") as out:
                out.write(description + "\n")


class Fat16:
    """Just enough of a FAT16 image to find a folder's entries and change them."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as image:
            self.data = bytearray(image.read())
        (self.sector, self.per_cluster, reserved, self.fats, root_entries, total16,
         _, self.fat_sectors) = struct.unpack_from("<HBHBHHBH", self.data, 11)
        total = total16 or struct.unpack_from("<I", self.data, 32)[0]
        self.fat_at = reserved * self.sector
        self.root_at = self.fat_at + self.fats * self.fat_sectors * self.sector
        self.data_at = self.root_at + root_entries * 32
        self.root_entries = root_entries
        self.clusters = (total * self.sector - self.data_at) // (self.per_cluster * self.sector)

    def cluster_at(self, cluster):
        return self.data_at + (cluster - 2) * self.per_cluster * self.sector

    def entries(self, at, count):
        """(offset, 8.3 name) of the folder's live entries, long-name slots passed over."""
        for i in range(count):
            offset = at + 32 * i
            first = self.data[offset]
            if first == 0:
                return
            if first == 0xE5 or self.data[offset + 11] == 0x0F:
                continue
            yield offset, bytes(self.data[offset:offset + 11])

    def find(self, path):
        """The offset of the entry at path, given by 8.3 names ("DAMAGED", "FAR     GPE")."""
        at, count = self.root_at, self.root_entries
        offset = None
        for part in path:
            offset = next(o for o, name in self.entries(at, count) if name == part)
            at = self.cluster_at(struct.unpack_from("<H", self.data, offset + 26)[0])
            count = self.per_cluster * self.sector // 32
        return offset

    def folder(self, path):
        """Where the folder at path (8.3 names) begins, and how many entries it holds."""
        entry = self.find(path)
        return (self.cluster_at(struct.unpack_from("<H", self.data, entry + 26)[0]),
                self.per_cluster * self.sector // 32)

    def set_fat(self, cluster, value):
        for copy in range(self.fats):
            struct.pack_into("<H", self.data, self.fat_at + copy * self.fat_sectors * self.sector
                             + 2 * cluster, value)

    def save(self):
        with open(self.path, "wb") as image:
            image.write(self.data)


def emoji(fat):
    """The placeholders of the long names in utils become the emoji's two units."""
    at, count = fat.folder([b"UTILS      "])
    placeholder = [ord(letter) for letter in PLACEHOLDER]
    for i in range(count):
        slot = at + 32 * i
        if fat.data[slot] == 0:
            break
        if fat.data[slot + 11] != 0x0F:
            continue
        places = [slot + o for o in list(range(1, 11, 2)) + list(range(14, 26, 2)) +
                  list(range(28, 32, 2))]
        units = [struct.unpack_from("<H", fat.data, p)[0] for p in places]
        for u in range(len(units) - 1):
            if units[u:u + 2] == placeholder:
                struct.pack_into("<H", fat.data, places[u], EMOJI_UNITS[0])
                struct.pack_into("<H", fat.data, places[u + 1], EMOJI_UNITS[1])


def edit(image):
    """The emoji, then the damage: a file whose size runs far past its cluster chain, one whose
    first cluster lies past the volume's end, and a folder whose chain leads back to itself."""
    fat = Fat16(image)
    emoji(fat)
    long_entry = fat.find([b"DAMAGED    ", b"LONG    GPE"])
    struct.pack_into("<I", fat.data, long_entry + 28, 8 * 1024 * 1024)
    far_entry = fat.find([b"DAMAGED    ", b"FAR     GPE"])
    struct.pack_into("<H", fat.data, far_entry + 26, fat.clusters + 100)
    loop_entry = fat.find([b"DAMAGED    ", b"LOOP       "])
    loop = struct.unpack_from("<H", fat.data, loop_entry + 26)[0]
    fat.set_fat(loop, loop)
    fat.save()


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "edit":
        edit(sys.argv[2])
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
