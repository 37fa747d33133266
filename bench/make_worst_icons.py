#!/usr/bin/python3
"""Writes the slowest icons to decode that the launcher still accepts.

    /usr/bin/python3 bench/make_worst_icons.py DIR SIDE WORK FILE_BYTES FILE FILE16 INTERLACED

as `icon_bench --bounds` prints them: SIDE, WORK and FILE_BYTES are the icon loader's bounds
(pixels on a side; decoding work; bytes read from the file), and the rest the weights of its
decoding work: rows times FILE times the file's row bytes (FILE16 with 16-bit samples) plus
our row bytes, INTERLACED times ours when interlaced. For every colour type
and bit depth: the largest square, the widest and the tallest picture within the bounds, plain
and Adam7-interlaced, every row Paeth-filtered, of random pixels (full range, stored by zlib as
it is, and a few values, so that every byte goes through the Huffman decoder); and a picture
whose file is padded up to the byte bound with an unknown chunk. Names say what each is.
"""

import os
import random
import struct
import sys
import zlib

SEED = 11
# colour type, bit depth, samples a pixel
KINDS = [(6, 16, 4), (2, 16, 3), (4, 16, 2), (0, 16, 1), (6, 8, 4), (2, 8, 3), (4, 8, 2),
         (0, 8, 1), (3, 8, 1), (3, 1, 1), (0, 1, 1)]
NAMES = {0: "grey", 2: "rgb", 3: "pal", 4: "greyA", 6: "rgba"}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def row_bytes(width, depth, samples):
    return (width * depth * samples + 7) // 8


# The weights of the loader's decoding work, from its own constants (main sets them).
WEIGHTS = {}


def work(width, height, colour, depth, samples, interlaced):
    ours = width * (3 if colour == 2 else 4)
    weight = WEIGHTS["file16"] if depth == 16 else WEIGHTS["file"]
    ours_weight = WEIGHTS["interlaced"] if interlaced else 1
    return height * (weight * row_bytes(width, depth, samples) + ours_weight * ours)


def paeth_rows(rng, width, height, depth, samples, entropy):
    """Random rows, each tagged with the Paeth filter (the costliest to undo)."""
    out = bytearray()
    length = row_bytes(width, depth, samples)
    for _ in range(height):
        out.append(4)
        if entropy == "full":
            out += rng.randbytes(length)
        else:
            out += bytes(rng.choices(b"\x00\x01\x02\x03", k=length))
    return out


def png(rng, width, height, colour, depth, samples, interlaced, entropy, pad_to=0):
    raw = bytearray()
    if interlaced:
        for x0, y0, dx, dy in ADAM7:
            w = (width - x0 + dx - 1) // dx
            h = (height - y0 + dy - 1) // dy
            if w > 0 and h > 0:
                raw += paeth_rows(rng, w, h, depth, samples, entropy)
    else:
        raw = paeth_rows(rng, width, height, depth, samples, entropy)
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0,
                                      1 if interlaced else 0))
    if colour == 3:
        entries = 1 << depth
        out += chunk(b"PLTE", rng.randbytes(3 * entries))
        out += chunk(b"tRNS", rng.randbytes(entries))
    if pad_to:
        # An unknown ancillary chunk that fills the file up to the bound with its end marker.
        rest = pad_to - len(out) - 12 - 12 - (len(zlib.compress(bytes(raw), 9)) + 12)
        out += chunk(b"prVt", bytes(max(rest, 0)))
    out += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    out += chunk(b"IEND", b"")
    return out


def main():
    folder = sys.argv[1]
    side, data, file_bytes, file_weight, file16_weight, interlaced_weight = \
        (int(value) for value in sys.argv[2:8])
    WEIGHTS.update(file=file_weight, file16=file16_weight, interlaced=interlaced_weight)
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(SEED)
    for colour, depth, samples in KINDS:
        for interlaced in (False, True):
            fits = lambda w, h: work(w, h, colour, depth, samples, interlaced) <= data
            square = side
            while not fits(square, square):
                square -= 1
            wide_h = side
            while not fits(side, wide_h):
                wide_h -= 1
            tall_w = side
            while not fits(tall_w, side):
                tall_w -= 1
            for shape, (w, h) in (("square", (square, square)), ("wide", (side, wide_h)),
                                  ("tall", (tall_w, side))):
                for entropy in ("full", "few"):
                    name = "%s%d-%s-%dx%d-%s-%s.png" % (
                        NAMES[colour], depth, shape, w, h, "adam7" if interlaced else "plain",
                        entropy)
                    with open(os.path.join(folder, name), "wb") as f:
                        f.write(png(rng, w, h, colour, depth, samples, interlaced, entropy))
    # The slowest kinds once more, with files as long as the byte bound allows.
    for colour, depth, samples in ((6, 16, 4), (3, 8, 1)):
        w = side
        while work(w, w, colour, depth, samples, True) > data:
            w -= 1
        name = "%s%d-square-%dx%d-padded.png" % (NAMES[colour], depth, w, w)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(png(rng, w, w, colour, depth, samples, True, "few", pad_to=file_bytes))


if __name__ == "__main__":
    main()
