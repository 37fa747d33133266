#!/usr/bin/python3
"""Draws the icons of the demo card's sample programs into demo/card/.

Run from anywhere:

    /usr/bin/python3 tools/make_demo_card.py

Each icon is a 100x100 RGBA picture: a soft rounded tile in a clear colour
with one bold flat figure on it, so that it still reads at 50x50 after the
launcher's nearest-neighbour scaling. Figures are drawn at four times the size
and scaled down, which gives smooth edges. Nothing random and no timestamps:
a second run writes identical bytes.
"""

import math
import os

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

CARD_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demo", "card")
SANS_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

SIZE = 100
SS = 4                       # supersampling factor
BIG = SIZE * SS

# The tile leaves a transparent margin for its shadow; the launcher blends the
# icon over the maze background.
TILE_BOX = (8, 7, 92, 91)
TILE_RADIUS = 17
SHADOW_DROP = 2.5
SHADOW_BLUR = 2.2
SHADOW_ALPHA = 90

INK = (34, 36, 44)
WHITE = (255, 255, 255)


def s(value):
    """Icon units (0..100) to supersampled pixels."""
    return int(round(value * SS))


def sbox(box):
    return tuple(s(v) for v in box)


def spoints(points):
    return [(s(x), s(y)) for x, y in points]


def layer():
    return Image.new("RGBA", (BIG, BIG), (0, 0, 0, 0))


def darker(colour, factor):
    return tuple(int(round(c * factor)) for c in colour[:3])


def lighter(colour, amount):
    return tuple(int(round(c + (255 - c) * amount)) for c in colour[:3])


def tile_mask():
    mask = Image.new("L", (BIG, BIG), 0)
    ImageDraw.Draw(mask).rounded_rectangle(sbox(TILE_BOX), radius=s(TILE_RADIUS), fill=255)
    return mask


def vertical_gradient(top, bottom):
    column = Image.new("RGBA", (1, BIG))
    for y in range(BIG):
        t = y / (BIG - 1)
        column.putpixel((0, y), tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
                        + (255,))
    return column.resize((BIG, BIG), Image.NEAREST)


def clip(picture, mask):
    """Keeps only the part of picture inside mask."""
    alpha = ImageChops.multiply(picture.getchannel("A"), mask)
    clipped = picture.copy()
    clipped.putalpha(alpha)
    return clipped


def tile(colour, pattern=None):
    """The rounded tile with its shadow: a gentle top-to-bottom shade of one colour, or the
    given pattern layer."""
    mask = tile_mask()
    shadow = Image.new("RGBA", (BIG, BIG), (0, 0, 0, 0))
    offset = mask.transform(mask.size, Image.AFFINE, (1, 0, 0, 0, 1, -s(SHADOW_DROP)))
    shadow.putalpha(offset.point(lambda v: v * SHADOW_ALPHA // 255)
                    .filter(ImageFilter.GaussianBlur(s(SHADOW_BLUR))))
    face = clip(vertical_gradient(lighter(colour, 0.18), darker(colour, 0.9)), mask)
    picture = Image.alpha_composite(shadow, face)
    if pattern is not None:
        picture = Image.alpha_composite(picture, clip(pattern, mask))
    # A darker rim keeps light tiles apart from the light background.
    rim = layer()
    ImageDraw.Draw(rim).rounded_rectangle(sbox(TILE_BOX), radius=s(TILE_RADIUS),
                                          outline=darker(colour, 0.7) + (255,), width=s(1.25))
    return Image.alpha_composite(picture, rim), mask


def finish(picture):
    return picture.resize((SIZE, SIZE), Image.LANCZOS)


def rotated(picture, degrees, centre):
    return picture.rotate(degrees, resample=Image.BICUBIC, center=(s(centre[0]), s(centre[1])))


def moved(picture, dx, dy):
    return picture.transform(picture.size, Image.AFFINE, (1, 0, s(-dx), 0, 1, s(-dy)))


def scaled(picture, factor, fixed):
    """Scales picture by factor, keeping the point fixed (in icon units) in place."""
    shift = 1 - 1 / factor
    return picture.transform(picture.size, Image.AFFINE,
                             (1 / factor, 0, s(fixed[0]) * shift, 0, 1 / factor, s(fixed[1]) * shift),
                             resample=Image.BICUBIC)


def rocket_icon():
    base, mask = tile((40, 52, 120))
    stars = layer()
    d = ImageDraw.Draw(stars)
    for x, y, r in ((22, 24, 1.6), (36, 16, 1.1), (75, 20, 1.4), (84, 42, 1.1), (18, 52, 1.2),
                    (28, 80, 1.5), (68, 82, 1.1), (55, 14, 1.0)):
        d.ellipse(sbox((x - r, y - r, x + r, y + r)), fill=(255, 244, 200, 255))
    base = Image.alpha_composite(base, clip(stars, mask))

    # Drawn upright around (50, 50), then tipped towards the top right.
    ship = layer()
    d = ImageDraw.Draw(ship)
    red = (230, 57, 70)
    # Flame below the nozzle.
    d.polygon(spoints([(42, 72), (50, 95), (58, 72)]), fill=(255, 150, 30, 255))
    d.polygon(spoints([(45.5, 72), (50, 86), (54.5, 72)]), fill=(255, 230, 90, 255))
    # Fins behind the body.
    d.polygon(spoints([(40, 52), (28, 68), (29, 77), (41, 69)]), fill=red + (255,))
    d.polygon(spoints([(60, 52), (72, 68), (71, 77), (59, 69)]), fill=red + (255,))
    # Body: a tall rounded hull with a pointed nose.
    hull = [(50, 10)]
    for i in range(1, 12):
        t = i / 11
        hull.append((50 + 11 * math.sin(t * math.pi / 2), 10 + 30 * t))
    hull += [(61, 64), (57, 72), (43, 72), (39, 64)]
    for i in range(11, 0, -1):
        t = i / 11
        hull.append((50 - 11 * math.sin(t * math.pi / 2), 10 + 30 * t))
    d.polygon(spoints(hull), fill=(245, 246, 250, 255))
    # Shade on the right side of the hull.
    d.polygon(spoints([(53, 14), (60, 30), (61, 64), (57, 72), (53, 72)]), fill=(212, 216, 228, 255))
    # Red nose cone.
    nose = [(50, 10)] + [(50 + 10.6 * math.sin(i / 8 * math.pi / 2) ** 0.9, 10 + 14 * i / 8)
                         for i in range(1, 9)]
    nose += [(100 - x, y) for x, y in reversed(nose[1:])]
    d.polygon(spoints(nose), fill=red + (255,))
    # Porthole.
    d.ellipse(sbox((43, 31, 57, 45)), fill=(60, 72, 110, 255))
    d.ellipse(sbox((45.5, 33.5, 54.5, 42.5)), fill=(110, 200, 255, 255))
    d.ellipse(sbox((47, 35, 50.5, 38.5)), fill=(225, 245, 255, 255))
    ship = rotated(ship, -38, (50, 50))
    ship = moved(ship, 2, -1)
    return finish(Image.alpha_composite(base, clip(ship, mask)))


def globe_icon():
    base, mask = tile((80, 178, 230))
    art = layer()
    d = ImageDraw.Draw(art)
    centre, radius = (50, 50), 31
    ball = sbox((centre[0] - radius, centre[1] - radius, centre[0] + radius, centre[1] + radius))
    ball_mask = Image.new("L", (BIG, BIG), 0)
    ImageDraw.Draw(ball_mask).ellipse(ball, fill=255)

    d.ellipse(ball, fill=(30, 110, 210, 255))
    land = layer()
    g = ImageDraw.Draw(land)
    green = (76, 190, 90, 255)
    # Rough, friendly continents: the Americas on the left, Europe and Africa on the right.
    g.polygon(spoints([(22, 30), (30, 22), (40, 22), (44, 28), (40, 35), (35, 40), (36, 46),
                       (31, 47), (27, 41), (22, 40)]), fill=green)
    g.polygon(spoints([(34, 50), (42, 51), (45, 57), (42, 66), (38, 76), (34, 78), (33, 68),
                       (30, 59)]), fill=green)
    g.polygon(spoints([(55, 22), (64, 19), (74, 23), (78, 31), (70, 34), (64, 33), (58, 36),
                       (54, 31)]), fill=green)
    g.polygon(spoints([(56, 41), (66, 39), (74, 43), (74, 52), (69, 60), (66, 71), (61, 72),
                       (59, 62), (54, 53)]), fill=green)
    art = Image.alpha_composite(art, clip(land, ball_mask))

    grid = layer()
    g = ImageDraw.Draw(grid)
    line = (255, 255, 255, 110)
    width = s(1.3)
    for lat in (-0.5, 0, 0.5):
        y = centre[1] + radius * lat
        half = radius * math.sqrt(1 - lat * lat)
        g.arc(sbox((centre[0] - half, y - half * 0.22, centre[0] + half, y + half * 0.22)),
              0, 180, fill=line, width=width)
    g.line(sbox((centre[0], centre[1] - radius, centre[0], centre[1] + radius)),
           fill=line, width=width)
    g.ellipse(sbox((centre[0] - radius * 0.45, centre[1] - radius,
                    centre[0] + radius * 0.45, centre[1] + radius)), outline=line, width=width)
    art = Image.alpha_composite(art, clip(grid, ball_mask))

    # A soft highlight at the top left makes the ball round.
    sheen = layer()
    ImageDraw.Draw(sheen).ellipse(sbox((28, 25, 42, 35)), fill=(255, 255, 255, 90))
    sheen = sheen.filter(ImageFilter.GaussianBlur(s(2)))
    art = Image.alpha_composite(art, clip(sheen, ball_mask))
    rim = layer()
    ImageDraw.Draw(rim).ellipse(ball, outline=(18, 60, 130, 255), width=s(2))
    art = Image.alpha_composite(art, rim)
    return finish(Image.alpha_composite(base, clip(art, mask)))


def calculator_icon():
    base, mask = tile((247, 148, 30))
    art = layer()
    d = ImageDraw.Draw(art)
    d.rounded_rectangle(sbox((25, 15, 75, 85)), radius=s(7), fill=(52, 62, 80, 255))
    d.rounded_rectangle(sbox((25, 15, 75, 85)), radius=s(7), outline=(30, 36, 48, 255),
                        width=s(1.5))
    d.rounded_rectangle(sbox((31, 21, 69, 36)), radius=s(2.5), fill=(196, 232, 190, 255))
    font = ImageFont.truetype(SANS_BOLD, s(11))
    d.text((s(67), s(29)), "42", font=font, fill=(30, 60, 40, 255), anchor="rm")
    keys = (WHITE, WHITE, WHITE, (255, 170, 60))
    for row in range(4):
        for column in range(4):
            x = 31 + column * 10
            y = 41 + row * 10.5
            colour = keys[column] if row < 3 else ((255, 90, 80) if column == 3 else WHITE)
            d.rounded_rectangle(sbox((x, y, x + 8, y + 8)), radius=s(1.8), fill=colour + (255,))
    return finish(Image.alpha_composite(base, clip(art, mask)))


def notes_icon():
    base, mask = tile((22, 160, 133))
    art = layer()
    d = ImageDraw.Draw(art)
    # Paper with a faint shadow, ruled lines and a red margin.
    d.rounded_rectangle(sbox((24, 18, 70, 84)), radius=s(3), fill=(0, 60, 50, 70))
    d.rounded_rectangle(sbox((22, 16, 68, 82)), radius=s(3), fill=(255, 255, 250, 255))
    for y in range(32, 80, 8):
        d.line(sbox((26, y, 64, y)), fill=(120, 170, 230, 255), width=s(1.6))
    d.line(sbox((32, 24, 32, 80)), fill=(235, 90, 90, 255), width=s(1.4))
    # Spiral binding across the top.
    for x in range(27, 66, 7):
        d.ellipse(sbox((x - 2.5, 13, x + 2.5, 19)), fill=(70, 80, 90, 255))
    # Pencil across the page, point down to the left.
    pencil = layer()
    p = ImageDraw.Draw(pencil)
    # Drawn lying flat along y = 50, point at the left end.
    p.polygon(spoints([(20, 50), (32, 44), (32, 56)]), fill=(240, 200, 150, 255))
    p.polygon(spoints([(20, 50), (25, 47.5), (25, 52.5)]), fill=(50, 50, 60, 255))
    p.rectangle(sbox((32, 44, 78, 56)), fill=(255, 200, 40, 255))
    p.rectangle(sbox((32, 50, 78, 56)), fill=(240, 170, 20, 255))
    p.rectangle(sbox((78, 44, 83, 56)), fill=(190, 195, 205, 255))
    p.rounded_rectangle(sbox((82, 44, 90, 56)), radius=s(2.5), fill=(240, 120, 140, 255))
    pencil = rotated(pencil, 40, (50, 50))
    pencil = moved(pencil, 8, 8)
    art = Image.alpha_composite(art, pencil)
    return finish(Image.alpha_composite(base, clip(art, mask)))


def chess_icon():
    light, dark = (240, 217, 181), (181, 136, 99)
    board = layer()
    d = ImageDraw.Draw(board)
    left, top, right, bottom = TILE_BOX
    width, height = (right - left) / 4, (bottom - top) / 4
    for row in range(4):
        for column in range(4):
            colour = light if (row + column) % 2 == 0 else dark
            d.rectangle(sbox((left + column * width, top + row * height,
                              left + (column + 1) * width, top + (row + 1) * height)),
                        fill=colour + (255,))
    base, mask = tile(dark, board)

    # A knight in profile, facing left, on a plinth.
    knight = [(35, 78), (37, 66), (44, 55), (47, 47), (41, 49), (33, 53), (28, 52), (25, 47),
              (27, 42), (38, 32), (44, 24), (46, 16), (51, 21), (56, 19), (65, 25), (71, 36),
              (73, 50), (71, 66), (68, 78)]
    # A white halo around the piece lifts it off both colours of square.
    outer = Image.new("L", (BIG, BIG), 0)
    o = ImageDraw.Draw(outer)
    o.polygon(spoints(knight), fill=255)
    o.rounded_rectangle(sbox((28, 74, 75, 86)), radius=s(4), fill=255)
    halo = Image.new("RGBA", (BIG, BIG), WHITE + (0,))
    halo.putalpha(outer.filter(ImageFilter.MaxFilter(s(2) + 1)))
    figure = layer()
    d = ImageDraw.Draw(figure)
    d.polygon(spoints(knight), fill=INK + (255,))
    d.rounded_rectangle(sbox((30, 76, 73, 84)), radius=s(3), fill=INK + (255,))
    d.rectangle(sbox((34, 72, 69, 77)), fill=INK + (255,))
    d.ellipse(sbox((47, 29, 52, 34)), fill=WHITE + (255,))
    d.line(sbox((60, 28, 66, 48)), fill=(90, 92, 104, 255), width=s(2))
    art = Image.alpha_composite(halo, figure)
    return finish(Image.alpha_composite(base, clip(art, mask)))


def race_icon():
    base, mask = tile((235, 64, 52))
    art = layer()
    d = ImageDraw.Draw(art)
    # Chequered flag flying from a pole at the top left.
    d.rounded_rectangle(sbox((16, 14, 20, 80)), radius=s(1.5), fill=(60, 62, 70, 255))
    cells, cell = 5, 7.5
    flag = layer()
    f = ImageDraw.Draw(flag)
    for row in range(3):
        for column in range(cells):
            colour = INK if (row + column) % 2 == 0 else WHITE
            f.rectangle(sbox((20 + column * cell, 14 + row * cell,
                              20 + (column + 1) * cell, 14 + (row + 1) * cell)),
                        fill=colour + (255,))
    # A gentle wave: shift each column down a little.
    wave = layer()
    for column in range(cells):
        x0 = s(20 + column * cell)
        strip = flag.crop((x0, 0, x0 + s(cell), BIG))
        wave.paste(strip, (x0, s(2.2 * math.sin(column * 1.3))), strip)
    art = Image.alpha_composite(art, wave)

    # Race car, side view, nose to the right.
    car = layer()
    c = ImageDraw.Draw(car)
    body = (255, 214, 0)
    c.polygon(spoints([(13, 70), (15, 60), (35, 58), (42, 51), (57, 50), (64, 57), (87, 62),
                       (89, 68), (87, 72), (13, 72)]), fill=body + (255,))
    c.polygon(spoints([(13, 67), (88.5, 67), (89, 68), (87, 72), (13, 72)]),
              fill=darker(body, 0.8) + (255,))
    c.polygon(spoints([(36, 60), (84, 63), (85, 65.5), (35, 63.5)]), fill=INK + (255,))
    c.rectangle(sbox((10, 50, 21, 55)), fill=INK + (255,))          # rear wing
    c.rectangle(sbox((16, 55, 19, 60)), fill=INK + (255,))
    c.ellipse(sbox((45, 41, 55, 51)), fill=(50, 100, 220, 255))     # driver's helmet
    c.rectangle(sbox((51, 44, 55.5, 47)), fill=(170, 225, 255, 255))
    c.polygon(spoints([(56, 51), (59, 46), (61, 52)]), fill=(90, 190, 255, 255))
    for x in (28, 73):
        c.ellipse(sbox((x - 10, 61, x + 10, 81)), fill=INK + (255,))
        c.ellipse(sbox((x - 4.5, 66.5, x + 4.5, 75.5)), fill=(190, 195, 205, 255))
    # A smaller car at the bottom right leaves the flag pole free.
    car = scaled(car, 0.8, (90, 80))
    art = Image.alpha_composite(art, car)
    return finish(Image.alpha_composite(base, clip(art, mask)))


def joystick_icon():
    base, mask = tile((142, 68, 173))
    art = layer()
    d = ImageDraw.Draw(art)
    # Base box seen slightly from above.
    d.polygon(spoints([(18, 62), (26, 54), (74, 54), (82, 62)]), fill=(70, 74, 90, 255))
    d.rounded_rectangle(sbox((18, 62, 82, 82)), radius=s(4), fill=(40, 44, 58, 255))
    # Stick with its ball top.
    d.ellipse(sbox((41, 54, 59, 62)), fill=(25, 27, 36, 255))
    d.rounded_rectangle(sbox((46.5, 32, 53.5, 59)), radius=s(3), fill=(200, 204, 214, 255))
    d.rectangle(sbox((50.5, 32, 53.5, 59)), fill=(160, 164, 176, 255))
    d.ellipse(sbox((35, 13, 65, 43)), fill=(235, 50, 60, 255))
    d.ellipse(sbox((41, 18, 50, 27)), fill=(255, 150, 150, 255))
    # Two fire buttons on the base.
    for x, colour in ((26, (255, 210, 40)), (66, (70, 210, 240))):
        d.ellipse(sbox((x, 56, x + 9, 61)), fill=darker(colour, 0.7) + (255,))
        d.ellipse(sbox((x, 54.5, x + 9, 59.5)), fill=colour + (255,))
    return finish(Image.alpha_composite(base, clip(art, mask)))


# Programs with an icon, by path under demo/card; the others show the launcher's own.
ICONS = (
    ("Zap.png", rocket_icon),
    ("atlas.png", globe_icon),
    ("apps/Calc.png", calculator_icon),
    ("apps/Notes.png", notes_icon),
    ("apps/emulators/Arcade.png", joystick_icon),
    ("games/Chess.png", chess_icon),
    ("games/Race.png", race_icon),
)


def main():
    for path, draw in ICONS:
        target = os.path.join(CARD_DIR, path)
        draw().save(target, format="PNG", optimize=True)
        print("wrote", os.path.relpath(target))


if __name__ == "__main__":
    main()
