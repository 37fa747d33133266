"""Cards that a careless copy or a curious owner can make: damaged, foreign, cut-short and
outsized pictures, FIFOs named like companion files, and a pointer that never stops moving."""

import io
import os
import struct
import time
import unittest
import zlib

from harness import LauncherTestCase, record_of, settled_after, shows_carousel

RED, GREEN, BLUE, YELLOW = (220, 30, 30), (30, 180, 60), (40, 60, 220), (240, 200, 20)
CENTRE = (140, 130)
START_LINES = ["SDL init OK", "Video init OK: 320x240 32bpp Hardware surface, Double Buffer"]


def near(found, colour):
    return all(abs(a - b) <= 3 for a, b in zip(found, colour))


def png_bytes(size, mode="RGBA", colour=RED, **options):
    from PIL import Image
    out = io.BytesIO()
    Image.new(mode, size, colour if mode != "P" else 0).save(out, "PNG", **options)
    return out.getvalue()


def with_header(width, height):
    """A small PNG whose header claims width x height, its checksum right."""
    data = bytearray(png_bytes((4, 4)))
    data[16:24] = struct.pack(">II", width, height)
    data[29:33] = struct.pack(">I", zlib.crc32(bytes(data[12:29])))
    return bytes(data)


def cut_in(data, chunk):
    """The file ending halfway through its first chunk of that type."""
    at = data.index(chunk) - 4
    length = struct.unpack(">I", data[at:at + 4])[0]
    return data[:at + 8 + length // 2]


def write_endless(path, chunks=64):
    """A sound 4x4 picture's header, then chunks of 2 GB each: a sparse file of 137 GB that
    takes a few kilobytes of the disk, and minutes to read through."""
    data = png_bytes((4, 4))
    at = data.index(b"IHDR") + 4 + 13 + 4
    length = 0x7ff00000
    with open(path, "wb") as out:
        out.write(data[:at])
        for _ in range(chunks):
            out.seek(at)
            out.write(struct.pack(">I", length) + b"prVt")
            at += 12 + length
        out.truncate(at)


HOSTILE_ICONS = {
    "gif": b"GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00"
           b"\x03\x00\x02\x00\x00\x02\x02\x44\x01\x00;",
    "gifcut": b"GIF89a\x20\x00\x20\x00\xf7\x00\x00",
    "xpm": b"/* XPM */\nstatic char *x[] = {\n\"2 2 1 1\",\n",
    "datacut": cut_in(png_bytes((8, 8)), b"IDAT"),
    "zero": with_header(0, 5),
    "huge": with_header(16383, 16383),
}


class HostileCard(LauncherTestCase):

    def test_a_card_of_bad_files_starts_shows_its_programs_and_leaves_on_start(self):
        from PIL import PngImagePlugin
        notes = PngImagePlugin.PngInfo()
        notes.add_text("Comment", "copied from a card " * 20)
        self.card.program("Good.gpe", icon=RED, description="whole")
        for name, data in HOSTILE_ICONS.items():
            with open(self.card.program(name + ".gpe")[:-3] + "png", "wb") as out:
                out.write(data)
        with open(self.card.path("notes.png"), "wb") as out:
            out.write(cut_in(png_bytes((8, 8), pnginfo=notes), b"tEXt"))
        self.card.program("notes.gpe")
        for name in ("fifo", "zfifo"):
            self.card.program(name + ".gpe")
            os.mkfifo(self.card.path(name + ".png"))
            os.mkfifo(self.card.path(name + ".des"))
        # Beside the first program, so the first frame waits for it.
        write_endless(self.card.program("Huge.gpe")[:-3] + "png")
        # A paletted picture far larger than any box, in one colour: drawn whole, colour 0 too.
        big = self.card.program("zzbig.gpe")
        with open(big[:-3] + "png", "wb") as out:
            from PIL import Image
            picture = Image.new("P", (500, 500), 0)
            picture.putpalette([40, 60, 220] + [0] * 765)
            picture.save(out, "PNG")

        launcher = self.start()
        launcher.wait_for_screen(
            lambda image: shows_carousel(image) and near(image.getpixel(CENTRE), RED),
            "the first program's icon")
        launcher.key("Escape")
        self.assertEqual(launcher.wait_exit(), 0)
        self.assertEqual(record_of(self.card.menu), [(self.card.menu, 1, self.card.menu_dir)])
        self.assertEqual(launcher.output().splitlines(), START_LINES)

    def test_a_moving_pointer_cannot_crowd_out_the_release_of_a_held_key(self):
        # Far more programs than a held key passes in the time the pointer moves.
        colours = [RED, GREEN, BLUE, YELLOW] * 10
        for i, colour in enumerate(colours):
            self.card.program("p%02d.gpe" % i, icon=colour)
        last = (230, 120, 20)
        self.card.program("p99.gpe", icon=last)
        launcher = self.start()
        before = launcher.wait_for_screen(
            lambda image: shows_carousel(image) and near(image.getpixel(CENTRE), RED),
            "the first program")
        # Real key events, as a keyboard makes them: the pointer stays over the window, which
        # therefore keeps the keyboard.
        launcher.xdotool("mousemove", "20", "20")
        launcher.xdotool("keydown", "Right")
        # Far more movements than SDL can hold while the launcher waits out a slide.
        moves = []
        for i in range(300):
            moves += ["mousemove", str(20 + i % 200), str(20 + i % 150)]
        launcher.xdotool(*moves)
        launcher.xdotool("keyup", "Right")
        image = launcher.wait_for_screen(lambda image: settled_after(launcher, image, before, 2.0),
                                         "the carousel to come to rest")
        self.assertFalse(near(image.getpixel(CENTRE), last), "slid to the end by itself")


if __name__ == "__main__":
    unittest.main()
