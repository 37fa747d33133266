// The pixel kernels against SDL's and SDL_gfx's own results: zoomSurface's sampling and sizes,
// the generic per-pixel-alpha blit and the blit for matching masks over every alpha value,
// rotozoomSurface's quarter turn and the plain copy, all compared word for word.
#include <string.h>

#include <vector>

#include <SDL.h>
#include <SDL_rotozoom.h>
#include <gtest/gtest.h>

#include "view/pixels.h"

namespace {

// The display's masks: red in bits 16 to 23, green in 8 to 15, blue in 0 to 7, and no alpha, so
// the top byte of a display word is not colour.
const Uint32 DISPLAY_R = 0x00FF0000, DISPLAY_G = 0x0000FF00, DISPLAY_B = 0x000000FF;

// Every display here has Amask 0, so noise() leaves its top byte random; the comparisons then show
// whether a kernel keeps or changes that byte as SDL does.
SDL_Surface *displaySurface(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, DISPLAY_R, DISPLAY_G, DISPLAY_B, 0);
}

// SDL_image's layouts: RGBA with red in the low byte, and 24-bit RGB.
SDL_Surface *rgbaPicture(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x000000FF, 0x0000FF00, 0x00FF0000,
                                0xFF000000);
}

// Three bytes a pixel with a pitch of its own, so Prepared takes its non-32-bit branch for these
// and wordAt() is never used on them.
SDL_Surface *rgbPicture(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0x000000FF, 0x0000FF00, 0x00FF0000, 0);
}

// Rendered text's layout: the display's colour masks and alpha in the top byte.
SDL_Surface *textPicture(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, DISPLAY_R, DISPLAY_G, DISPLAY_B,
                                0xFF000000);
}

// A deterministic mix of index and seed: each seed gives the same surface on every run, and
// different seeds give a picture and a display that do not match by chance.
Uint32 hashed(Uint32 i, Uint32 seed)
{
    Uint32 x = i * 2654435761u + seed * 40503u;
    x ^= x >> 15;
    x *= 2246822519u;
    return x ^ (x >> 13);
}

// Every byte different, the top byte included; alpha is whatever the bytes give, with clear
// and opaque runs at the row ends and in the middle so that every path is taken.
void noise(SDL_Surface *s, Uint32 seed)
{
    // Filled over pitch times height, so any padding at the row ends is noise as well.
    Uint8 *bytes = (Uint8 *)s->pixels;
    for (int i = 0; i < s->pitch * s->h; i++)
        bytes[i] = (Uint8)hashed((Uint32)i, seed);
    // Surfaces without alpha keep the raw noise, top byte and all.
    if (s->format->Amask == 0)
        return;
    for (int y = 0; y < s->h; y++) {
        Uint32 *row = (Uint32 *)((Uint8 *)s->pixels + y * s->pitch);
        for (int x = 0; x < s->w; x++) {
            // The band moves one step a row. For example, with w 100, x 50 and y 0 the band is (4
            // + 0) % 8 = 4 and the hashed alpha stays; on row 1 the same x is band 5 and turns
            // opaque.
            const int band = (x * 8 / s->w + y) % 8;
            // Column 0 is always clear, so every row begins with a transparent pixel.
            if (band == 0 || x == 0 || (band == 3 && y % 3 == 0))
                row[x] &= ~s->format->Amask;
            else if (band == 5)
                row[x] |= s->format->Amask;
        }
    }
}

Uint32 wordAt(const SDL_Surface *s, int x, int y)
{
    Uint32 value;
    // Four bytes at x * 4, so only 32-bit surfaces are read this way; memcpy avoids an unaligned
    // word access.
    memcpy(&value, (const Uint8 *)s->pixels + y * s->pitch + x * 4, sizeof value);
    return value;
}

// The first differing word, or an empty string.
std::string firstDifference(const SDL_Surface *a, const SDL_Surface *b)
{
    // Sizes are checked first: reading b at a's coordinates could run past its pixels.
    if (a->w != b->w || a->h != b->h)
        return "sizes differ";
    for (int y = 0; y < a->h; y++)
        for (int x = 0; x < a->w; x++)
            if (wordAt(a, x, y) != wordAt(b, x, y)) {
                char text[96];
                snprintf(text, sizeof text, "(%d, %d): %08x, not %08x", x, y, wordAt(a, x, y),
                         wordAt(b, x, y));
                // A non-empty result makes EXPECT_EQ("", ...) print the place and both words of
                // the first mismatch.
                return text;
            }
    return "";
}

PixelPlane planeOf(SDL_Surface *s)
{
    // The stride is in words, pitch / 4, which holds only for 32-bit surfaces.
    PixelPlane plane = {(uint32_t *)s->pixels, s->w, s->h, s->pitch / 4};
    return plane;
}

SDL_Surface *copyOf(SDL_Surface *s)
{
    // The copy always has the display layout; its pitch matches the source's only because every
    // caller passes a 32-bit display surface.
    SDL_Surface *copy = displaySurface(s->w, s->h);
    memcpy(copy->pixels, s->pixels, (size_t)s->pitch * s->h);
    return copy;
}

// A picture made ready for scaleAndBlend as the drawing primitives make it.
struct Prepared {
    // Two words a pixel: for 24-bit pictures the second half receives the picture converted to
    // words, and premultiplyPixels writes the first half from it.
    std::vector<uint32_t> terms;
    // Per-row bounds, one entry a row, filled by prepareRgba or findOpaqueRuns.
    std::vector<int16_t> first, last;
    BlendSource source;

    explicit Prepared(SDL_Surface *picture)
        : terms(2 * picture->w * picture->h), first(picture->h), last(picture->h)
    {
        const int w = picture->w, h = picture->h;
        uint32_t *pixels = terms.data() + w * h;
        if (picture->format->BytesPerPixel == 4) {
            prepareRgba((const uint32_t *)picture->pixels, w, h, picture->pitch / 4,
                        terms.data(), first.data(), last.data());
        } else {
            // A long holds any 32-bit key and also -1, which convertRgb gets when the picture has
            // no colour key.
            const long key = picture->flags & SDL_SRCCOLORKEY ? (long)picture->format->colorkey
                                                              : -1L;
            // The source is read with its byte pitch; the words are written packed, w to a row.
            convertRgb((const uint8_t *)picture->pixels, w, h, picture->pitch, key, pixels, w);
            findOpaqueRuns(pixels, w, h, w, first.data(), last.data());
            premultiplyPixels(pixels, w * h, terms.data());
        }
        // The prepared source has stride w, not the picture's pitch, because terms are packed.
        source = {terms.data(), w, h, w, first.data(), last.data()};
    }
};

class PixelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO)); }
};

TEST_F(PixelsTest, SamplingAndSizesAreZoomSurfaces)
{
    struct Case {
        int w, h;
        double width, height;
    };
    // Among the cases: zero targets, one-pixel rows and columns, large reductions (640x576 to
    // 10x10, 2000x4 to nothing) and fractional targets such as 99.5 by 0.5.
    const Case cases[] = {
        {1, 1, 0.0, 0.0},      {1, 1, 100.0, 100.0},  {1, 37, 50.0, 50.0},
        {37, 1, 50.0, 50.0},   {100, 100, 0.0, 0.0},  {100, 100, 0.4, 0.6},
        {100, 100, 10.0, 10.0}, {100, 100, 50.0, 50.0}, {100, 100, 90.0, 90.0},
        {100, 100, 100.0, 100.0}, {256, 256, 100.0, 100.0}, {256, 256, 256.0, 256.0},
        {99, 101, 60.0, 40.0}, {3, 5, 100.0, 100.0},  {100, 100, 37.0, 63.0},
        {7, 300, 50.0, 50.0},  {640, 576, 10.0, 10.0}, {2000, 4, 0.0, 0.0},
        {33, 33, 99.5, 0.5},   {48, 64, 30.0, 70.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " to " << c.width << "x"
                                          << c.height);
        SDL_Surface *picture = rgbaPicture(c.w, c.h);
        noise(picture, 1);
        // Factors come from target over source: 100 pixels to 37 gives 0.37, the same factor
        // handed to zoomSurface and zoomedSize.
        const double zoomX = c.width / (double)c.w, zoomY = c.height / (double)c.h;
        SDL_Surface *zoomed = zoomSurface(picture, zoomX, zoomY, SMOOTHING_OFF);
        ASSERT_TRUE(zoomed != NULL);
        int w = 0, h = 0;
        // Asserted before the sampling loop, so that loop runs over exactly zoomSurface's width
        // and height.
        zoomedSize(c.w, c.h, zoomX, zoomY, &w, &h);
        ASSERT_EQ(zoomed->w, w);
        ASSERT_EQ(zoomed->h, h);
        const int stepX = zoomStep(c.w, w), stepY = zoomStep(c.h, h);
        int wrong = 0;
        // Every word of the zoomed surface must be the source word that zoomSample picks with
        // zoomStep's step in each direction; mismatches are counted, not just found.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                wrong += wordAt(zoomed, x, y)
                         != wordAt(picture, zoomSample(x, stepX, c.w), zoomSample(y, stepY, c.h));
        EXPECT_EQ(0, wrong);
        SDL_FreeSurface(zoomed);
        SDL_FreeSurface(picture);
    }
}

// The copies made for pictures that are not blended straight into the display: zoomWords
// gives zoomSurface's pixels.
TEST_F(PixelsTest, CopiesAreZoomSurfaces)
{
    struct Case {
        int w, h;
        double width, height;
    };
    // Adds an enlargement, 40 to 73, to the reductions.
    const Case cases[] = {
        {1, 1, 0.0, 0.0},     {1, 37, 50.0, 50.0},  {37, 1, 50.0, 50.0},   {100, 100, 50.0, 50.0},
        {100, 100, 100.0, 100.0}, {3, 5, 100.0, 100.0}, {99, 101, 60.0, 40.0},
        {640, 576, 10.0, 10.0}, {33, 33, 99.5, 0.5},  {48, 64, 30.0, 70.0}, {40, 40, 73.0, 73.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " to " << c.width << "x"
                                          << c.height);
        SDL_Surface *picture = rgbaPicture(c.w, c.h);
        noise(picture, 2);
        SDL_Surface *bySdl =
            zoomSurface(picture, c.width / c.w, c.height / c.h, SMOOTHING_OFF);
        // Sized from SDL's result, so zoomWords writes the dimensions zoomSurface chose.
        SDL_Surface *ours = rgbaPicture(bySdl->w, bySdl->h);
        zoomWords(planeOf(picture), planeOf(ours));
        EXPECT_EQ("", firstDifference(ours, bySdl));
        SDL_FreeSurface(bySdl);
        SDL_FreeSurface(ours);
        SDL_FreeSurface(picture);
    }
}

// Each picture layout, scaled and placed where it is clipped by the display's edges or by a
// clip rectangle, onto a display whose every byte differs: the kernel leaves exactly what
// zoomSurface and SDL_BlitSurface leave, top bytes included.
TEST_F(PixelsTest, ScaleAndBlendIsZoomThenBlit)
{
    enum Layout { RGBA, RGB, RGB_KEYED };
    struct Case {
        Layout layout;
        int w, h;
        double side;
        int x, y;
        SDL_Rect clip;
    };
    // all is the whole 320x240 display; part is a clip rectangle inside it.
    const SDL_Rect all = {0, 0, 320, 240};
    const SDL_Rect part = {30, 100, 150, 50};
    // Negative positions and positions past the right or bottom edge clip at the display's edges;
    // the cases with part clip at the rectangle.
    const Case cases[] = {
        {RGBA, 100, 100, 100.0, 90, 80, all},  {RGBA, 100, 100, 50.0, 15, 130, all},
        {RGBA, 100, 100, 0.0, 40, 179, all},   {RGBA, 100, 100, 70.0, -30, 150, all},
        {RGBA, 100, 100, 90.0, 280, -20, all}, {RGBA, 100, 100, 60.0, 20, 90, part},
        {RGBA, 37, 61, 100.0, 100, 100, all},  {RGBA, 1, 97, 50.0, 10, 10, all},
        {RGBA, 97, 1, 50.0, 10, 10, all},      {RGBA, 256, 256, 100.0, 5, 5, part},
        {RGBA, 13, 9, 100.0, 300, 200, all},   {RGB, 48, 48, 100.0, 90, 80, all},
        {RGB, 64, 48, 30.0, 0, 0, part},       {RGB_KEYED, 64, 48, 100.0, 90, 80, all},
        {RGB_KEYED, 16, 16, 50.0, -10, 200, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "layout " << c.layout << ", " << c.w << "x" << c.h
                                          << " to " << c.side << " at " << c.x << "," << c.y);
        SDL_Surface *picture = c.layout == RGBA ? rgbaPicture(c.w, c.h) : rgbPicture(c.w, c.h);
        noise(picture, 7);
        if (c.layout == RGB_KEYED) {
            // Key the colour of a quarter of the pixels.
            Uint8 *bytes = (Uint8 *)picture->pixels;
            // The key is the first pixel's three bytes, low byte first, as rgbPicture's masks read
            // them.
            const Uint32 key = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
            for (int y = 0; y < c.h; y++)
                for (int x = 0; x < c.w; x += 2)
                    if ((x + y) % 4 == 0)
                        memcpy(bytes + y * picture->pitch + x * 3, bytes, 3);
            SDL_SetColorKey(picture, SDL_SRCCOLORKEY, key);
        }
        SDL_Surface *bySdl = displaySurface(320, 240);
        noise(bySdl, 9);
        // Both displays start identical, so any difference afterwards comes from the two paths.
        SDL_Surface *byKernel = copyOf(bySdl);

        SDL_Surface *zoomed =
            zoomSurface(picture, c.side / c.w, c.side / c.h, SMOOTHING_OFF);
        SDL_Rect clip = c.clip;
        // Only SDL's surface gets a clip rectangle; the kernel gets the same bounds as box.
        SDL_SetClipRect(bySdl, &clip);
        SDL_Rect at = {(Sint16)c.x, (Sint16)c.y, 0, 0};
        SDL_BlitSurface(zoomed, NULL, bySdl, &at);

        // The kernel scales from the unzoomed picture straight to zoomed's size in one pass, while
        // SDL first zooms and then blits.
        Prepared prepared(picture);
        // The clip as edges: part {30, 100, 150, 50} becomes left 30, top 100, right 180, bottom
        // 150.
        const PixelBox box = {c.clip.x, c.clip.y, c.clip.x + c.clip.w, c.clip.y + c.clip.h};
        scaleAndBlend(prepared.source, zoomed->w, zoomed->h, planeOf(byKernel), c.x, c.y, box);
        EXPECT_EQ("", firstDifference(byKernel, bySdl));
        SDL_FreeSurface(zoomed);
        SDL_FreeSurface(bySdl);
        SDL_FreeSurface(byKernel);
        SDL_FreeSurface(picture);
    }
}

// Column a of the picture has alpha a; its rows run through a spread of colours over a
// display of other colours and top bytes, among them the extremes where the rounding and
// SDL's carry into bit 24 show.
void everyAlpha(SDL_Surface *picture, Uint32 (*pack)(Uint32 r, Uint32 g, Uint32 b, Uint32 a),
                SDL_Surface *display)
{
    // Nine extreme values; the first 81 rows, 9 times 9, give every pairing of red and green
    // extremes, with blue shifted.
    const Uint32 extremes[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
    for (int y = 0; y < picture->h; y++) {
        Uint32 *row = (Uint32 *)((Uint8 *)picture->pixels + y * picture->pitch);
        Uint32 *under = (Uint32 *)((Uint8 *)display->pixels + y * display->pitch);
        const Uint32 h = hashed((Uint32)y, 3);
        const Uint32 r = y < 81 ? extremes[y % 9] : h & 0xFF;
        const Uint32 g = y < 81 ? extremes[y / 9] : (h >> 8) & 0xFF;
        const Uint32 b = y < 81 ? extremes[(y + 4) % 9] : (h >> 16) & 0xFF;
        // Column a is the alpha, so each of the 256 columns tests one alpha value.
        for (int a = 0; a < 256; a++) {
            row[a] = pack(r, g, b, (Uint32)a);
            const Uint32 d = hashed((Uint32)(y * 256 + a), 5);
            // The first 81 rows lie over extreme greys with hashed top bytes; later rows over full
            // hash.
            under[a] = y < 81 ? (extremes[(y / 9 + a) % 9] * 0x010101u) ^ (d & 0xFF000000u) : d;
        }
    }
}

TEST_F(PixelsTest, BlendIsSdlsGenericBlitForEveryAlpha)
{
    // 256 columns, one for each alpha; 200 rows, the 81 extreme rows and 119 hashed ones.
    SDL_Surface *picture = rgbaPicture(256, 200);
    SDL_Surface *bySdl = displaySurface(256, 200);
    everyAlpha(picture,
               [](Uint32 r, Uint32 g, Uint32 b, Uint32 a) { return r | g << 8 | b << 16 | a << 24; },
               bySdl);
    SDL_Surface *byKernel = copyOf(bySdl);
    // With null rectangles SDL blends the whole picture unscaled, so the kernel is asked for the
    // same 256x200 size.
    SDL_BlitSurface(picture, NULL, bySdl, NULL);
    Prepared prepared(picture);
    const PixelBox all = {0, 0, 256, 200};
    scaleAndBlend(prepared.source, 256, 200, planeOf(byKernel), 0, 0, all);
    EXPECT_EQ("", firstDifference(byKernel, bySdl));
    SDL_FreeSurface(picture);
    SDL_FreeSurface(bySdl);
    SDL_FreeSurface(byKernel);
}

TEST_F(PixelsTest, TextBlendIsSdlsBlitForMatchingMasksForEveryAlpha)
{
    SDL_Surface *text = textPicture(256, 200);
    SDL_Surface *bySdl = displaySurface(256, 200);
    everyAlpha(text,
               [](Uint32 r, Uint32 g, Uint32 b, Uint32 a) { return b | g << 8 | r << 16 | a << 24; },
               bySdl);
    SDL_Surface *byKernel = copyOf(bySdl);
    SDL_BlitSurface(text, NULL, bySdl, NULL);
    std::vector<int16_t> first(200), last(200);
    // Text needs no prepared copy: its runs are found straight in its words and the plane reads
    // the surface itself.
    findOpaqueRuns((const uint32_t *)text->pixels, 256, 200, text->pitch / 4, first.data(),
                   last.data());
    const TextSource source = {planeOf(text), first.data(), last.data()};
    const PixelBox all = {0, 0, 256, 200};
    blendText(source, planeOf(byKernel), 0, 0, all);
    EXPECT_EQ("", firstDifference(byKernel, bySdl));

    // Placed off the edges and clipped, as a name sliding in from above is.
    SDL_Rect clip = {10, 20, 200, 150};
    SDL_SetClipRect(bySdl, &clip);
    SDL_Rect at = {-30, -60, 0, 0};
    // The second blit lands on the first's result on both displays, so the two start equal again
    // before it.
    SDL_BlitSurface(text, NULL, bySdl, &at);
    // The clip {10, 20, 200, 150} as edges: right 210, bottom 170.
    const PixelBox box = {10, 20, 210, 170};
    blendText(source, planeOf(byKernel), -30, -60, box);
    EXPECT_EQ("", firstDifference(byKernel, bySdl));
    SDL_FreeSurface(text);
    SDL_FreeSurface(bySdl);
    SDL_FreeSurface(byKernel);
}

// The turn itself, and the upright text blended as if turned, against rotozoomSurface's turned
// copy blitted by SDL, placed partly above the display as a sliding name is.
TEST_F(PixelsTest, QuarterTurnIsRotozoomSurfaces)
{
    struct Case {
        int w, h;
    };
    // One-pixel and odd sizes, and widths past the display's, such as 640.
    const Case cases[] = {{1, 1}, {1, 2}, {2, 1}, {3, 5}, {150, 49}, {151, 50},
                          {320, 49}, {7, 300}, {640, 49}, {48, 48}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        SDL_Surface *text = textPicture(c.w, c.h);
        noise(text, 11);
        // rotozoomSurface at 90 degrees, zoom 1 and no smoothing is the reference that
        // quarterTurnOf's sizes and quarterTurn's words must match.
        SDL_Surface *bySdl = rotozoomSurface(text, 90.0, 1.0, SMOOTHING_OFF);
        ASSERT_TRUE(bySdl != NULL);
        const QuarterTurn turn = quarterTurnOf(c.w, c.h);
        ASSERT_EQ(bySdl->w, turn.width);
        ASSERT_EQ(bySdl->h, turn.height);
        EXPECT_TRUE(turn.exact);
        SDL_Surface *byKernel = textPicture(turn.width, turn.height);
        quarterTurn(planeOf(text), planeOf(byKernel));
        EXPECT_EQ("", firstDifference(byKernel, bySdl));

        // One run a column: a column of the upright text becomes a row of the turned one.
        std::vector<int16_t> first(c.w), last(c.w);
        findOpaqueColumnRuns((const uint32_t *)text->pixels, c.w, c.h, text->pitch / 4,
                             first.data(), last.data());
        const TextSource upright = {planeOf(text), first.data(), last.data()};
        SDL_Surface *blitted = displaySurface(320, 240);
        noise(blitted, 17);
        SDL_Surface *blended = copyOf(blitted);
        SDL_Rect clip = {0, 10, 300, 220};
        SDL_SetClipRect(blitted, &clip);
        // At y -40 the name starts above the clip's top at 10, at 200 it runs past the bottom, and
        // x 260 cuts it at the clip's right edge at 300; the three draws pile up alike on both
        // displays.
        for (int y : {-40, 20, 200}) {
            SDL_Rect at = {260, (Sint16)y, 0, 0};
            SDL_BlitSurface(bySdl, NULL, blitted, &at);
            // The clip {0, 10, 300, 220} as edges.
            const PixelBox box = {0, 10, 300, 230};
            blendTurnedText(upright, turn, planeOf(blended), 260, y, box);
        }
        EXPECT_EQ("", firstDifference(blended, blitted));
        SDL_FreeSurface(blitted);
        SDL_FreeSurface(blended);
        SDL_FreeSurface(byKernel);
        SDL_FreeSurface(bySdl);
        SDL_FreeSurface(text);
    }
}

TEST_F(PixelsTest, CopyIsSdlsPlainBlit)
{
    // A whole-display clip, an inner one and a strip along the right edge, against pictures placed
    // at the origin, partly off the top-left and running off the bottom-right.
    const SDL_Rect clips[] = {{0, 0, 320, 240}, {17, 33, 100, 90}, {300, 0, 20, 240}};
    const int places[][2] = {{0, 0}, {-13, 7}, {200, 150}};
    for (const SDL_Rect &rect : clips)
        for (const auto &place : places) {
            SCOPED_TRACE(::testing::Message() << "clip at " << rect.x << "," << rect.y
                                              << ", picture at " << place[0] << "," << place[1]);
            SDL_Surface *picture = displaySurface(320, 240);
            noise(picture, 13);
            SDL_Surface *bySdl = displaySurface(320, 240);
            noise(bySdl, 15);
            SDL_Surface *byKernel = copyOf(bySdl);
            SDL_Rect clip = rect;
            SDL_SetClipRect(bySdl, &clip);
            SDL_Rect at = {(Sint16)place[0], (Sint16)place[1], 0, 0};
            SDL_BlitSurface(picture, NULL, bySdl, &at);
            const PixelBox box = {rect.x, rect.y, rect.x + rect.w, rect.y + rect.h};
            copyPixels(planeOf(picture), planeOf(byKernel), place[0], place[1], box);
            EXPECT_EQ("", firstDifference(byKernel, bySdl));
            SDL_FreeSurface(picture);
            SDL_FreeSurface(bySdl);
            SDL_FreeSurface(byKernel);
        }
}

// Every pixel of the union of the boxes lies in exactly one box of the region, and no other
// pixel in any; an L of two boxes becomes three, and too many boxes their bounding box.
TEST(RegionTest, RegionIsTheExactUnionWithoutOverlaps)
{
    // A 64x64 grid holds every box; wanted and covered are counted over it.
    const int side = 64;
    std::vector<std::vector<PixelBox>> cases = {
        {{0, 0, 10, 10}},
        {{0, 0, 10, 10}, {5, 5, 15, 15}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}},  // side by side: one box
        {{0, 0, 10, 10}, {0, 10, 10, 20}},  // one above the other: one box
        {{0, 0, 30, 30}, {10, 10, 20, 20}},  // one inside the other
        {{0, 0, 5, 40}, {20, 0, 25, 40}, {0, 38, 25, 40}},  // a U
    };
    unsigned seed = 12345;
    for (int c = 0; c < 40; c++) {
        std::vector<PixelBox> boxes;
        // One to twelve boxes a case, as c runs through 0 to 39.
        for (int i = 0; i < 1 + c % 12; i++) {
            seed = seed * 1103515245u + 12345u;
            // Both coordinates fall in 0 to 62, so at least one column and row remain to the right
            // and below.
            const int left = (int)(seed >> 8) % (side - 1);
            const int top = (int)(seed >> 16) % (side - 1);
            seed = seed * 1103515245u + 12345u;
            // right runs from left + 1 to side and bottom likewise, so no box is empty or leaves
            // the grid.
            boxes.push_back({left, top, left + 1 + (int)(seed >> 8) % (side - left),
                             top + 1 + (int)(seed >> 16) % (side - top)});
        }
        cases.push_back(boxes);
    }
    for (size_t c = 0; c < cases.size(); c++) {
        SCOPED_TRACE(::testing::Message() << "case " << c);
        const std::vector<PixelBox> &boxes = cases[c];
        PixelBox region[256];
        const int count = regionOf(boxes.data(), (int)boxes.size(), region, 256);
        // wanted marks union pixels with 1; covered counts how many region boxes cover each pixel.
        std::vector<int> wanted(side * side, 0);
        std::vector<int> covered(side * side, 0);
        for (const PixelBox &box : boxes)
            for (int y = box.top; y < box.bottom; y++)
                for (int x = box.left; x < box.right; x++)
                    wanted[y * side + x] = 1;
        for (int i = 0; i < count; i++) {
            EXPECT_FALSE(boxIsEmpty(region[i]));
            for (int y = region[i].top; y < region[i].bottom; y++)
                for (int x = region[i].left; x < region[i].right; x++)
                    covered[y * side + x]++;
        }
        // Equal only if each union pixel is covered once and no other pixel at all.
        EXPECT_TRUE(covered == wanted);
    }
    PixelBox region[8];
    const PixelBox l[] = {{0, 0, 10, 10}, {5, 5, 15, 15}};
    // Two overlapping squares form an L, which splits into three boxes.
    EXPECT_EQ(3, regionOf(l, 2, region, 8));
    const PixelBox row[] = {{0, 0, 10, 10}, {10, 0, 20, 10}};
    // Boxes that touch side by side merge, so the single box reaches right 20.
    ASSERT_EQ(1, regionOf(row, 2, region, 8));
    EXPECT_EQ(20, region[0].right);
    // Too little room for the exact union: the bounds.
    const PixelBox apart[] = {{0, 0, 2, 2}, {4, 4, 6, 6}, {8, 8, 10, 10}};
    // Three apart need three boxes but room is two: one bounding box, from 0 to 10.
    ASSERT_EQ(1, regionOf(apart, 3, region, 2));
    EXPECT_EQ(0, region[0].left);
    EXPECT_EQ(10, region[0].bottom);
    // No boxes give an empty region of count 0.
    EXPECT_EQ(0, regionOf(apart, 0, region, 8));
}

}  // namespace
