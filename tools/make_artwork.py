#!/usr/bin/python3
"""Draws Carousel's artwork and writes it as PNG files into assets/.

Run from the repository root:

    /usr/bin/python3 tools/make_artwork.py

Everything is drawn from code, so the pictures can be regenerated at any
time. The output is deterministic: the maze comes from a fixed-seed LCG and
PNGs are written without timestamps, so a second run gives identical bytes.
"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

ASSETS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
SERIF_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"

SCREEN_W, SCREEN_H = 320, 240

# Background palette: only these three colours may appear.
WHITE = (255, 255, 255)
GROUND = (230, 230, 230)
BLACK = (0, 0, 0)

# Double frame: outer black border, a strip where the maze's outer ring
# corridor shows through, then a thin inner black line.
FRAME_OUTER = 4
FRAME_STRIP = 2
FRAME_INNER = 2

# Maze geometry: 10 px cells, 5 px white corridors, 5 px grey walls.
# Corridors sit at offset 2..6 inside each cell, so the outermost ring of
# cells runs right under the white strip of the frame.
CELL = 10
CORRIDOR = 5
CORRIDOR_OFFSET = 2
MAZE_SEED = 20071122

# Title card: all drawing stays inside this rectangle (inclusive bounds).
CARD_AREA = (21, 31, 300, 209)
SUPERSAMPLE = 4

CARD_BLACK = (18, 18, 20)
CARD_EDGE = (70, 70, 76)
CARD_RIDGE = (52, 52, 58)
LABEL_ORANGE = (244, 128, 24)
LABEL_ORANGE_DARK = (214, 96, 10)
TEXT_BLACK = (0, 0, 0)
HINT_GREY = (60, 60, 60)

# Battery indicators.
BATTERY_SIZE = (36, 12)
BATTERY_BODY_RIGHT = 32          # last column of the body
BATTERY_BODY_BOTTOM = 11         # last row of the body
ALPHA_OPAQUE = 255
ALPHA_RIGHT_EDGE = 230
ALPHA_BOTTOM_EDGE = 210
ALPHA_SHADE_LIT = 56             # inner shading next to the opaque edges
ALPHA_SHADE_DARK = 44            # inner shading next to the softer edges
ALPHA_CAP_LINE = 126
NUB_COLUMNS = (33, 35)
NUB_ALPHA_BY_ROW = {4: 170, 5: 255, 6: 255, 7: 215, 8: 120}
FILL_ROWS = (3, 9)
FILL_LEFT = 3
FILL_FULL_RIGHT = 29
# Right-most fill column per row for the half battery: a slanted edge.
FILL_HALF_RIGHT_BY_ROW = {3: 18, 4: 18, 5: 17, 6: 17, 7: 17, 8: 16, 9: 16}

# Default program icon.
ICON_SIZE = 100
ICON_WINDOW = (10, 13, 89, 85)       # opaque window, inclusive bounds
ICON_SHADOW = (5, 9, 94, 91)         # soft shadow may reach this far
ICON_TITLE_BAR_H = 16
ICON_FRAME = (96, 104, 116)
ICON_TITLE_LIGHT = (236, 238, 242)
ICON_TITLE_STRIPE = (204, 208, 216)
ICON_BUTTON_BLUE = (52, 120, 220)
ICON_BUTTON_RIM = (24, 70, 150)
ICON_BUTTON_SHINE = (170, 205, 250)
ICON_GEAR = (112, 136, 168)
ICON_GEAR_RIM = (70, 90, 120)
ICON_GEAR_LIGHT = (150, 172, 200)
ICON_HUB = (44, 54, 70)


class Lcg:
    """Small linear congruential generator, so the maze never depends on
    the state or version of any library's random module."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (1664525 * self.state + 1013904223) & 0xFFFFFFFF
        return self.state >> 16

    def below(self, n):
        return self.next() % n


def save_png(image, name):
    path = os.path.join(ASSETS_DIR, name)
    # No pnginfo and no transparency key, so nothing varies between runs and
    # no palette or tRNS chunk is written.
    image.save(path, format="PNG", optimize=False, compress_level=9)
    return path


# ---------------------------------------------------------------------------
# Background maze


def carve_maze(cols, rows, seed):
    """Perfect maze by depth-first search. Returns the set of open passages
    as frozensets of two neighbouring cells."""
    rng = Lcg(seed)
    visited = [[False] * cols for _ in range(rows)]
    passages = set()
    stack = [(cols // 2, rows // 2)]
    visited[rows // 2][cols // 2] = True
    while stack:
        x, y = stack[-1]
        options = []
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            nx, ny = x + dx, y + dy
            if 0 <= nx < cols and 0 <= ny < rows and not visited[ny][nx]:
                options.append((nx, ny))
        if not options:
            stack.pop()
            continue
        nx, ny = options[rng.below(len(options))]
        visited[ny][nx] = True
        passages.add(frozenset(((x, y), (nx, ny))))
        stack.append((nx, ny))
    return passages


def draw_background():
    image = Image.new("RGB", (SCREEN_W, SCREEN_H), GROUND)
    draw = ImageDraw.Draw(image)

    cols, rows = SCREEN_W // CELL, SCREEN_H // CELL

    def corridor_box(cx, cy):
        x0 = cx * CELL + CORRIDOR_OFFSET
        y0 = cy * CELL + CORRIDOR_OFFSET
        return x0, y0, x0 + CORRIDOR - 1, y0 + CORRIDOR - 1

    def open_between(a, b):
        ax0, ay0, ax1, ay1 = corridor_box(*a)
        bx0, by0, bx1, by1 = corridor_box(*b)
        draw.rectangle((min(ax0, bx0), min(ay0, by0), max(ax1, bx1), max(ay1, by1)), fill=WHITE)

    # The outermost ring of cells is one closed corridor; it runs under the
    # frame and shows as the white strip between the two black lines.
    ring = ([(x, 0) for x in range(cols)] + [(cols - 1, y) for y in range(rows)]
            + [(x, rows - 1) for x in range(cols - 1, -1, -1)]
            + [(0, y) for y in range(rows - 1, -1, -1)])
    for a, b in zip(ring, ring[1:]):
        open_between(a, b)

    # Everything inside the ring is a closed perfect maze.
    for passage in carve_maze(cols - 2, rows - 2, MAZE_SEED):
        a, b = sorted(passage)
        open_between((a[0] + 1, a[1] + 1), (b[0] + 1, b[1] + 1))

    # Double frame.
    def frame(inset, width):
        for i in range(width):
            draw.rectangle((inset + i, inset + i, SCREEN_W - 1 - inset - i,
                            SCREEN_H - 1 - inset - i), outline=BLACK)

    frame(0, FRAME_OUTER)
    frame(FRAME_OUTER + FRAME_STRIP, FRAME_INNER)
    return image


# ---------------------------------------------------------------------------
# Title card


def rotate_points(points, centre, degrees):
    a = math.radians(degrees)
    ca, sa = math.cos(a), math.sin(a)
    cx, cy = centre
    out = []
    for x, y in points:
        dx, dy = x - cx, y - cy
        out.append((cx + dx * ca - dy * sa, cy + dx * sa + dy * ca))
    return out


def rounded_polygon(corners, radius, steps=8):
    """Polygon with each corner rounded by a circular arc (convex shapes)."""
    out = []
    n = len(corners)
    for i in range(n):
        p0, p1, p2 = corners[i - 1], corners[i], corners[(i + 1) % n]
        v1 = (p0[0] - p1[0], p0[1] - p1[1])
        v2 = (p2[0] - p1[0], p2[1] - p1[1])
        l1, l2 = math.hypot(*v1), math.hypot(*v2)
        u1 = (v1[0] / l1, v1[1] / l1)
        u2 = (v2[0] / l2, v2[1] / l2)
        cos_t = max(-1.0, min(1.0, u1[0] * u2[0] + u1[1] * u2[1]))
        half = math.acos(cos_t) / 2
        r = min(radius, 0.45 * min(l1, l2) * math.tan(half))
        d = r / math.tan(half)
        start = (p1[0] + u1[0] * d, p1[1] + u1[1] * d)
        end = (p1[0] + u2[0] * d, p1[1] + u2[1] * d)
        bis = (u1[0] + u2[0], u1[1] + u2[1])
        bl = math.hypot(*bis)
        centre = (p1[0] + bis[0] / bl * r / math.sin(half), p1[1] + bis[1] / bl * r / math.sin(half))
        a0 = math.atan2(start[1] - centre[1], start[0] - centre[0])
        a1 = math.atan2(end[1] - centre[1], end[0] - centre[0])
        while a1 - a0 > math.pi:
            a1 -= 2 * math.pi
        while a0 - a1 > math.pi:
            a1 += 2 * math.pi
        for s in range(steps + 1):
            a = a0 + (a1 - a0) * s / steps
            out.append((centre[0] + r * math.cos(a), centre[1] + r * math.sin(a)))
    return out


def draw_sd_card(layer, centre, height, degrees):
    """A black SD card, label side up, cut corner at the top right."""
    s = height / 32.0                     # one millimetre of the real card
    w, h = 24 * s, 32 * s
    cx, cy = centre
    ox, oy = cx - w / 2, cy - h / 2

    def place(points):
        return rotate_points([(ox + x * s, oy + y * s) for x, y in points], centre, degrees)

    body = [(0, 0), (20, 0), (24, 4), (24, 32), (0, 32)]

    shadow = Image.new("L", layer.size, 0)
    sd = ImageDraw.Draw(shadow)
    sd.polygon(rounded_polygon(place([(x + 1.2, y + 1.6) for x, y in body]), 1.2 * s), fill=120)
    shadow = shadow.filter(ImageFilter.GaussianBlur(2.2 * s))
    layer.paste(Image.new("RGBA", layer.size, (0, 0, 0, 255)), (0, 0), shadow)

    d = ImageDraw.Draw(layer)
    d.polygon(rounded_polygon(place(body), 1.0 * s), fill=CARD_EDGE + (255,))
    inner = [(0.35, 0.35), (19.85, 0.35), (23.65, 4.15), (23.65, 31.65), (0.35, 31.65)]
    d.polygon(rounded_polygon(place(inner), 0.8 * s), fill=CARD_BLACK + (255,))

    # Grip ridges along the top edge.
    for i in range(7):
        x = 3.0 + i * 2.2
        d.polygon(place([(x, 1.6), (x + 1.1, 1.6), (x + 1.1, 5.0), (x, 5.0)]), fill=CARD_RIDGE + (255,))

    # Write-protect slider on the left side.
    d.polygon(place([(-0.5, 10.5), (1.1, 10.5), (1.1, 14.5), (-0.5, 14.5)]), fill=(190, 190, 196, 255))

    # Label: white band with the logo over an orange field.
    label = [(2.2, 7.2), (21.8, 7.2), (21.8, 30.0), (2.2, 30.0)]
    d.polygon(rounded_polygon(place(label), 0.9 * s), fill=LABEL_ORANGE + (255,))
    d.polygon(place([(2.2, 24.8), (21.8, 24.8), (21.8, 30.0 - 0.9), (2.2, 30.0 - 0.9)]),
              fill=LABEL_ORANGE_DARK + (255,))
    band = [(2.2, 11.5), (21.8, 11.5), (21.8, 19.5), (2.2, 19.5)]
    d.polygon(place(band), fill=(255, 255, 255, 255))
    d.polygon(place([(2.2, 20.6), (21.8, 20.6), (21.8, 21.6), (2.2, 21.6)]), fill=(255, 255, 255, 255))

    # "SD" logo on the band, drawn upright then rotated with the card.
    logo_h = int(6.2 * s)
    font = ImageFont.truetype(SERIF_BOLD, logo_h)
    text = "SD"
    bbox = font.getbbox(text)
    tw, th = bbox[2] - bbox[0], bbox[3] - bbox[1]
    pad = int(2 * s)
    tile = Image.new("RGBA", (tw + 2 * pad, th + 2 * pad), (0, 0, 0, 0))
    ImageDraw.Draw(tile).text((pad - bbox[0], pad - bbox[1]), text, font=font, fill=CARD_BLACK + (255,))
    tile = tile.rotate(-degrees, resample=Image.BICUBIC, expand=True)
    lx, ly = place([(12.0, 15.5)])[0]
    layer.alpha_composite(tile, (int(round(lx - tile.width / 2)), int(round(ly - tile.height / 2))))


def soft_panel(size, box, radius, alpha, blur):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, radius=radius, fill=alpha)
    mask = mask.filter(ImageFilter.GaussianBlur(blur))
    panel = Image.new("RGBA", size, WHITE + (0,))
    panel.putalpha(mask)
    return panel


def draw_text(layer, text, size, anchor_xy, fill, halo):
    """Text with a soft white halo, so it reads over anything beneath."""
    font = ImageFont.truetype(SERIF_BOLD, size)
    glow = Image.new("L", layer.size, 0)
    ImageDraw.Draw(glow).text(anchor_xy, text, font=font, fill=255, anchor="ms",
                              stroke_width=halo, stroke_fill=255)
    glow = glow.filter(ImageFilter.GaussianBlur(halo * 0.6))
    white = Image.new("RGBA", layer.size, WHITE + (0,))
    white.putalpha(glow)
    layer.alpha_composite(white)
    ImageDraw.Draw(layer).text(anchor_xy, text, font=font, fill=fill + (255,), anchor="ms")


def draw_title_card(background):
    x0, y0, x1, y1 = CARD_AREA
    w, h = x1 - x0 + 1, y1 - y0 + 1
    k = SUPERSAMPLE
    layer = Image.new("RGBA", (w * k, h * k), (0, 0, 0, 0))

    # Soft white panel so the lettering stands clear of the maze.
    layer.alpha_composite(soft_panel(layer.size, (8 * k, 8 * k, (w - 9) * k, (h - 9) * k),
                                     14 * k, 215, 3 * k))

    draw_sd_card(layer, (68 * k, 60 * k), 80 * k, -14)

    draw_text(layer, "insert your", 26 * k, (192 * k, 80 * k), TEXT_BLACK, 2 * k)
    draw_text(layer, "SD memory card", 26 * k, (w * k // 2, 128 * k), TEXT_BLACK, 2 * k)
    draw_text(layer, "press B to continue", 14 * k, (w * k // 2, 160 * k), HINT_GREY, 1 * k)

    small = layer.resize((w, h), Image.LANCZOS)
    image = background.copy()
    area = image.crop((x0, y0, x1 + 1, y1 + 1)).convert("RGBA")
    area.alpha_composite(small)
    image.paste(area.convert("RGB"), (x0, y0))
    return image


# ---------------------------------------------------------------------------
# Battery indicators


def battery_outline():
    """Alpha values of the outline shared by all battery levels."""
    w, h = BATTERY_SIZE
    alpha = [[0] * w for _ in range(h)]
    right, bottom = BATTERY_BODY_RIGHT, BATTERY_BODY_BOTTOM

    # Faint shading just inside the edges.
    for y in range(1, bottom):
        alpha[y][1] = ALPHA_SHADE_LIT
        alpha[y][right - 1] = ALPHA_SHADE_DARK
    for x in range(1, right):
        alpha[1][x] = ALPHA_SHADE_LIT
        alpha[bottom - 1][x] = ALPHA_SHADE_DARK

    # Edges: crisp at top and left, a touch softer at right and bottom.
    for y in range(1, bottom + 1):
        alpha[y][right] = ALPHA_RIGHT_EDGE
    for x in range(1, right + 1):
        alpha[bottom][x] = ALPHA_BOTTOM_EDGE
    for x in range(0, right + 1):
        alpha[0][x] = ALPHA_OPAQUE
    for y in range(0, bottom + 1):
        alpha[y][0] = ALPHA_OPAQUE

    # Half-transparent line behind the terminal, then the terminal itself.
    for y in range(1, bottom + 1):
        alpha[y][right + 1] = ALPHA_CAP_LINE
    for y, a in NUB_ALPHA_BY_ROW.items():
        for x in range(NUB_COLUMNS[0], NUB_COLUMNS[1] + 1):
            alpha[y][x] = a
    return alpha


def alpha_to_image(alpha):
    h, w = len(alpha), len(alpha[0])
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    image.putdata([(0, 0, 0, a) for row in alpha for a in row])
    return image


def draw_battery(right_by_row):
    alpha = battery_outline()
    for y, right in right_by_row.items():
        for x in range(FILL_LEFT, right + 1):
            alpha[y][x] = ALPHA_OPAQUE
    return alpha_to_image(alpha)


def draw_battery_external():
    """A mains plug: cable from the left, body, two prongs to the right."""
    w, h = BATTERY_SIZE
    alpha = [[0] * w for _ in range(h)]

    def fill(xa, xb, ya, yb):
        for y in range(ya, yb + 1):
            for x in range(xa, xb + 1):
                alpha[y][x] = ALPHA_OPAQUE

    fill(1, 29, 5, 5)        # cable
    fill(22, 29, 3, 7)       # plug body
    fill(23, 29, 2, 2)       # bevelled top
    fill(23, 29, 8, 8)       # bevelled bottom
    fill(30, 34, 3, 4)       # upper prong
    fill(30, 34, 6, 7)       # lower prong
    return alpha_to_image(alpha)


# ---------------------------------------------------------------------------
# Default program icon


def draw_gear(image, centre, outer, root, teeth, fill, rim, rim_width):
    """Toothed wheel with an even outline, pasted onto image."""
    cx, cy = centre
    points = []
    # Each tooth: a flat top spanning 36% of the pitch, flanks of 14%.
    shape = ((0.00, root), (0.14, outer), (0.50, outer), (0.64, root))
    for i in range(teeth):
        for frac, radius in shape:
            a = 2 * math.pi * (i + frac) / teeth - math.pi / 2
            points.append((cx + radius * math.cos(a), cy + radius * math.sin(a)))
    mask = Image.new("L", image.size, 0)
    ImageDraw.Draw(mask).polygon(points, fill=255)
    # Eroding the mask keeps the outline the same width on flanks and tips.
    body = mask.filter(ImageFilter.MinFilter(2 * rim_width + 1))
    image.paste(rim, (0, 0), mask)
    image.paste(fill, (0, 0), body)


def draw_default_icon():
    k = SUPERSAMPLE
    size = ICON_SIZE * k
    wx0, wy0, wx1, wy1 = ICON_WINDOW
    win = (wx0 * k, wy0 * k, (wx1 + 1) * k - 1, (wy1 + 1) * k - 1)

    # Drop shadow, offset a little downwards, as an alpha mask.
    shadow = Image.new("L", (size, size), 0)
    ImageDraw.Draw(shadow).rectangle((win[0] - 1 * k, win[1] + 0 * k, win[2] + 1 * k, win[3] + 3 * k),
                                     fill=150)
    shadow = shadow.filter(ImageFilter.GaussianBlur(2.0 * k))

    # The window itself, opaque.
    window = Image.new("RGB", (size, size), WHITE)
    d = ImageDraw.Draw(window)
    bar_bottom = win[1] + ICON_TITLE_BAR_H * k - 1
    d.rectangle((win[0], win[1], win[2], bar_bottom), fill=ICON_TITLE_LIGHT)
    # Pinstripes: 2 px dark, 2 px light, so they survive halving.
    y = win[1] + 3 * k
    while y + 2 * k <= bar_bottom - 3 * k + 1:
        d.rectangle((win[0] + 3 * k, y, win[2] - 3 * k, y + 2 * k - 1), fill=ICON_TITLE_STRIPE)
        y += 4 * k
    d.rectangle((win[0], bar_bottom - 2 * k + 1, win[2], bar_bottom), fill=ICON_FRAME)

    # Round blue button at the right end of the title bar, on a cleared patch.
    bcx = win[2] - 10 * k
    bcy = (win[1] + bar_bottom) // 2
    br = 4.5 * k
    d.rectangle((bcx - br - 2 * k, win[1] + 2 * k, bcx + br + 2 * k, bar_bottom - 2 * k),
                fill=ICON_TITLE_LIGHT)
    d.ellipse((bcx - br, bcy - br, bcx + br, bcy + br), fill=ICON_BUTTON_RIM)
    bi = br - 1.0 * k
    d.ellipse((bcx - bi, bcy - bi, bcx + bi, bcy + bi), fill=ICON_BUTTON_BLUE)
    d.ellipse((bcx - bi * 0.55, bcy - bi * 0.75, bcx + bi * 0.25, bcy - bi * 0.15), fill=ICON_BUTTON_SHINE)

    # Gear in the middle of the content area, with a soft shadow beneath it.
    gcx = (win[0] + win[2]) / 2
    content_top = bar_bottom + 1
    gcy = content_top + (win[3] - content_top) * 0.46
    outer, root = 24 * k, 19 * k
    gear_shadow = Image.new("L", (size, size), 0)
    ImageDraw.Draw(gear_shadow).ellipse((gcx - 22 * k, gcy + 23 * k, gcx + 22 * k, gcy + 29 * k), fill=90)
    gear_shadow = gear_shadow.filter(ImageFilter.GaussianBlur(2.5 * k))
    window.paste((0, 0, 0), (0, 0), gear_shadow)
    draw_gear(window, (gcx, gcy), outer, root, 10, ICON_GEAR, ICON_GEAR_RIM, k)
    d = ImageDraw.Draw(window)
    ring = 13 * k
    d.ellipse((gcx - ring, gcy - ring, gcx + ring, gcy + ring), fill=ICON_GEAR_LIGHT)
    ring2 = 11 * k
    d.ellipse((gcx - ring2, gcy - ring2, gcx + ring2, gcy + ring2), fill=ICON_GEAR)
    hub = 7 * k
    d.ellipse((gcx - hub, gcy - hub, gcx + hub, gcy + hub), fill=ICON_HUB)
    hole = 2.5 * k
    d.ellipse((gcx - hole, gcy - hole, gcx + hole, gcy + hole), fill=WHITE)

    # Window frame, 2 px so it survives the half-size view.
    for i in range(2 * k):
        d.rectangle((win[0] + i, win[1] + i, win[2] - i, win[3] - i), outline=ICON_FRAME)

    shadow = shadow.resize((ICON_SIZE, ICON_SIZE), Image.BOX)
    window = window.resize((ICON_SIZE, ICON_SIZE), Image.BOX)

    icon = Image.new("RGBA", (ICON_SIZE, ICON_SIZE), (0, 0, 0, 0))
    sx0, sy0, sx1, sy1 = ICON_SHADOW
    pixels = icon.load()
    sp, wp = shadow.load(), window.load()
    for y in range(ICON_SIZE):
        for x in range(ICON_SIZE):
            if wx0 <= x <= wx1 and wy0 <= y <= wy1:
                pixels[x, y] = wp[x, y] + (ALPHA_OPAQUE,)
            elif sx0 <= x <= sx1 and sy0 <= y <= sy1 and sp[x, y] > 0:
                pixels[x, y] = (0, 0, 0, sp[x, y])
    return icon


# ---------------------------------------------------------------------------


def main():
    global ASSETS_DIR
    if len(sys.argv) > 1:  # another folder, e.g. to check that the committed files regenerate
        ASSETS_DIR = sys.argv[1]
    os.makedirs(ASSETS_DIR, exist_ok=True)
    background = draw_background()
    written = [
        save_png(background, "browserBackground.png"),
        save_png(draw_title_card(background), "titleCard.png"),
        save_png(draw_battery({}), "batteryEmpty.png"),
        save_png(draw_battery(FILL_HALF_RIGHT_BY_ROW), "batteryHalf.png"),
        save_png(draw_battery({y: FILL_FULL_RIGHT for y in range(FILL_ROWS[0], FILL_ROWS[1] + 1)}),
                 "batteryFull.png"),
        save_png(draw_battery_external(), "batteryExternal.png"),
        save_png(draw_default_icon(), "defaultIcon.png"),
    ]
    for path in written:
        print(os.path.relpath(path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
