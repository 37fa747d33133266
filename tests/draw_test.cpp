// The drawing primitives on a 320x240 software surface: anchors, fitting, clipping, the
// missing-picture line and the three kinds of text.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <SDL_rotozoom.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "assets/embedded.h"
#include "view/draw.h"
#include "view/frames.h"

#include "support/capture.h"

namespace {

const int WIDTH = 320;
const int HEIGHT = 240;

SDL_Surface *makeSurface(int w, int h)
{
    // 32-bit surface with red, green and blue masks and no alpha, so rgb() values compare directly
    // with what pixelAt reads.
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
}

Uint32 rgb(int r, int g, int b)
{
    // Packs into the surface's mask order, e.g. rgb(30, 60, 90) is 0x1E3C5A.
    return (Uint32)(r << 16 | g << 8 | b);
}

Uint32 pixelAt(SDL_Surface *s, int x, int y)
{
    Uint32 value;
    // Reads four bytes at row offset y * pitch plus x * 4, so it is only valid for 32-bit surfaces
    // such as those from makeSurface.
    memcpy(&value, (const Uint8 *)s->pixels + y * s->pitch + x * 4, sizeof value);
    return value;
}

void fill(SDL_Surface *s, Uint32 colour)
{
    SDL_FillRect(s, NULL, colour);
}

SDL_Surface *solidPicture(int w, int h, Uint32 colour)
{
    SDL_Surface *picture = makeSurface(w, h);
    fill(picture, colour);
    return picture;
}

// Where, and how much of, one colour shows on a surface.
struct Extent {
    int left, top, right, bottom, count;
};

// The bounds of the pixels on rows top..bottom that the test picks.
Extent extentWhere(SDL_Surface *s, int top, int bottom, const std::function<bool(Uint32)> &picks)
{
    // Starts inverted, with left at the width and right at -1. With no matching pixel, count stays
    // 0 and right and bottom stay -1, which the cases below use to mean nothing drawn.
    Extent e = {s->w, s->h, -1, -1, 0};
    for (int y = top; y <= bottom; y++)
        for (int x = 0; x < s->w; x++)
            if (picks(pixelAt(s, x, y))) {
                e.left = std::min(e.left, x);
                e.top = std::min(e.top, y);
                e.right = std::max(e.right, x);
                e.bottom = std::max(e.bottom, y);
                e.count++;
            }
    return e;
}

Extent extentOf(SDL_Surface *s, Uint32 colour)
{
    return extentWhere(s, 0, s->h - 1, [colour](Uint32 pixel) { return pixel == colour; });
}

// Everything that differs from the backdrop colour.
Extent inkOf(SDL_Surface *s, Uint32 backdrop, int top = 0, int bottom = -1)
{
    // A negative bottom stands for the last row, so callers may pass only a top or nothing.
    if (bottom < 0)
        bottom = s->h - 1;
    return extentWhere(s, top, bottom, [backdrop](Uint32 pixel) { return pixel != backdrop; });
}

bool sameSurface(SDL_Surface *a, SDL_Surface *b)
{
    for (int y = 0; y < a->h; y++)
        for (int x = 0; x < a->w; x++)
            if (pixelAt(a, x, y) != pixelAt(b, x, y))
                return false;
    return true;
}

using fixtures::StdoutCapture;

// SDL_ttf over the embedded font: what the launcher's texts must equal.
TTF_Font *largeOracle = NULL;
TTF_Font *smallOracle = NULL;

TTF_Font *openOracle(int points)
{
    // The RWops is closed with the font (freesrc 1). The oracle reads the same embedded bytes at
    // the same point sizes the launcher uses.
    return TTF_OpenFontRW(SDL_RWFromConstMem(embeddedFont.bytes, embeddedFont.length), 1, points);
}

// Two colours that differ in every channel, so a picture pixel is never mistaken for the backdrop.
const Uint32 BACKDROP = rgb(30, 60, 90);
const Uint32 PICTURE = rgb(250, 10, 130);

class DrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // SDL is started first; initFonts is the launcher's own font setup, and TTF_Init with the
        // two oracle fonts serves the reference rendering.
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO));
        ASSERT_EQ(0, initFonts());
        ASSERT_EQ(0, TTF_Init());
        largeOracle = openOracle(LARGE_FONT_POINTS);
        smallOracle = openOracle(SMALL_FONT_POINTS);
        ASSERT_NE(largeOracle, nullptr);
        ASSERT_NE(smallOracle, nullptr);
    }
    void SetUp() override
    {
        // canvas is drawn on, while blank stays the untouched backdrop that "draws nothing" checks
        // compare against.
        canvas = makeSurface(WIDTH, HEIGHT);
        blank = makeSurface(WIDTH, HEIGHT);
        fill(canvas, BACKDROP);
        fill(blank, BACKDROP);
    }
    void TearDown() override
    {
        SDL_FreeSurface(canvas);
        SDL_FreeSurface(blank);
    }
    SDL_Surface *canvas;
    SDL_Surface *blank;
};

TEST_F(DrawTest, AnchorsPlaceTheCornerByIntegerHalves)
{
    struct Case {
        int w, h, x, y, horizontal, vertical, left, top;
    };
    // A centre anchor subtracts the integer half of the size: 37/2 = 18 and 13/2 = 6, giving 82
    // and 94. An end anchor subtracts the whole size: 100 - 37 = 63 and 100 - 13 = 87. The even
    // 36x12 case at 40,30 gives 22,24.
    const Case cases[] = {
        {37, 13, 100, 100, ANCHOR_START, ANCHOR_START, 100, 100},
        {37, 13, 100, 100, ANCHOR_CENTRE, ANCHOR_CENTRE, 82, 94},
        {37, 13, 100, 100, ANCHOR_END, ANCHOR_END, 63, 87},
        {37, 13, 100, 100, ANCHOR_CENTRE, ANCHOR_END, 82, 87},
        {37, 13, 100, 100, 7, -1, 100, 100},  // unknown codes behave as the start
        {36, 12, 40, 30, ANCHOR_CENTRE, ANCHOR_CENTRE, 22, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " anchors " << c.horizontal
                                          << "," << c.vertical);
        SDL_Surface *picture = solidPicture(c.w, c.h, PICTURE);
        fill(canvas, BACKDROP);
        EXPECT_EQ(0, drawPicture(picture, canvas, c.x, c.y, c.horizontal, c.vertical));
        const Extent e = extentOf(canvas, PICTURE);
        EXPECT_EQ(c.left, e.left);
        EXPECT_EQ(c.top, e.top);
        EXPECT_EQ(c.left + c.w - 1, e.right);
        EXPECT_EQ(c.top + c.h - 1, e.bottom);
        EXPECT_EQ(c.w * c.h, e.count);
        SDL_FreeSurface(picture);
    }
}

// Only the part on the destination is drawn; a picture wholly off it is no failure.
TEST_F(DrawTest, PicturesOffTheEdgesAreClipped)
{
    struct Case {
        int x, y, left, top, right, bottom;
    };
    // A 37x13 picture at -10,-5 keeps columns 0..26 and rows 0..7. At 300,230 it is cut at
    // 319,239. Rows with right -1 are wholly off the canvas. At 65541 the position narrows to 5,
    // so the picture spans 5..41 by 50..62.
    const Case cases[] = {
        {-10, -5, 0, 0, 26, 7},
        {300, 230, 300, 230, 319, 239},
        {-37, 50, 0, 0, -1, -1},
        {320, 50, 0, 0, -1, -1},
        {50, -13, 0, 0, -1, -1},
        {50, 240, 0, 0, -1, -1},
        {65536 + 5, 50, 5, 50, 41, 62},  // positions are narrowed to 16 bits
    };
    SDL_Surface *picture = solidPicture(37, 13, PICTURE);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "at " << c.x << "," << c.y);
        fill(canvas, BACKDROP);
        EXPECT_EQ(0, drawPicture(picture, canvas, c.x, c.y, ANCHOR_START, ANCHOR_START));
        const Extent e = extentOf(canvas, PICTURE);
        if (c.right < 0) {
            EXPECT_EQ(0, e.count);
            continue;
        }
        EXPECT_EQ(c.left, e.left);
        EXPECT_EQ(c.top, e.top);
        EXPECT_EQ(c.right, e.right);
        EXPECT_EQ(c.bottom, e.bottom);
        EXPECT_EQ((c.right - c.left + 1) * (c.bottom - c.top + 1), e.count);
    }
    SDL_FreeSurface(picture);
}

TEST_F(DrawTest, FittedPicturesAreScaledPerAxisAndAnchoredBySize)
{
    struct Case {
        int w, h;
        double targetW, targetH;
        int x, y, horizontal, vertical;
        int left, top, right, bottom;
    };
    // 100x100 into 50x50 centred at 40 and ended at 180 gives 15..64 by 130..179. 200x100 into
    // 100x100 is scaled per axis and centred at 140, giving 90..189. A zero box still leaves one
    // pixel at 40,179. At x 340 that one pixel is off the canvas.
    const Case cases[] = {
        {100, 100, 50.0, 50.0, 40, 180, ANCHOR_CENTRE, ANCHOR_END, 15, 130, 64, 179},
        {200, 100, 100.0, 100.0, 140, 180, ANCHOR_CENTRE, ANCHOR_END, 90, 80, 189, 179},
        {100, 100, 60.0, 20.0, 10, 10, ANCHOR_START, ANCHOR_START, 10, 10, 69, 29},
        {100, 100, 0.0, 0.0, 40, 180, ANCHOR_CENTRE, ANCHOR_END, 40, 179, 40, 179},
        {100, 100, 10.0, 10.0, 320, 180, ANCHOR_CENTRE, ANCHOR_END, 315, 170, 319, 179},
        {100, 100, 0.0, 0.0, 340, 180, ANCHOR_CENTRE, ANCHOR_END, 0, 0, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " to " << c.targetW << "x"
                                          << c.targetH << " at " << c.x << "," << c.y);
        SDL_Surface *picture = solidPicture(c.w, c.h, PICTURE);
        fill(canvas, BACKDROP);
        drawPictureFitted(picture, canvas, c.x, c.y, c.targetW, c.targetH, c.horizontal,
                          c.vertical);
        const Extent e = extentOf(canvas, PICTURE);
        if (c.right < 0) {
            EXPECT_EQ(0, e.count);
        } else {
            EXPECT_EQ(c.left, e.left);
            EXPECT_EQ(c.top, e.top);
            EXPECT_EQ(c.right, e.right);
            EXPECT_EQ(c.bottom, e.bottom);
            EXPECT_EQ((c.right - c.left + 1) * (c.bottom - c.top + 1), e.count);
        }
        // The source picture keeps its size, so fitting works on a scaled copy, not on the
        // caller's surface.
        EXPECT_EQ(c.w, picture->w);
        EXPECT_EQ(c.h, picture->h);
        SDL_FreeSurface(picture);
    }
}

// A wide picture in a square box keeps all of its content, squeezed, instead of being cropped.
TEST_F(DrawTest, FittedPictureIsSqueezedNotCropped)
{
    const Uint32 left = rgb(255, 0, 0);
    const Uint32 right = rgb(0, 0, 255);
    SDL_Surface *picture = solidPicture(200, 100, left);
    // The right half of the 200x100 picture is blue, so each colour's extent after drawing shows
    // how that half was squeezed.
    SDL_Rect half = {100, 0, 100, 100};
    SDL_FillRect(picture, &half, right);

    drawPictureFitted(picture, canvas, 140, 180, 100.0, 100.0, ANCHOR_CENTRE, ANCHOR_END);

    const Extent l = extentOf(canvas, left);
    const Extent r = extentOf(canvas, right);
    // 200 wide into 100 centred at 140 spans 90..189. The colour boundary falls at 140, and each
    // half becomes 50 by 100 pixels.
    EXPECT_EQ(90, l.left);
    EXPECT_EQ(139, l.right);
    EXPECT_EQ(50 * 100, l.count);
    EXPECT_EQ(140, r.left);
    EXPECT_EQ(189, r.right);
    EXPECT_EQ(50 * 100, r.count);
    SDL_FreeSurface(picture);
}

TEST_F(DrawTest, MissingPicturePrintsOneLinePerCallAndDrawsNothing)
{
    // A known SDL error is set first, so the printed line can be checked to carry SDL's error
    // text.
    SDL_SetError("no such icon");
    StdoutCapture out;
    const int plain = drawPicture(NULL, canvas, 10, 10, ANCHOR_START, ANCHOR_START);
    const int fitted = drawPictureFitted(NULL, canvas, 40, 180, 50.0, 50.0, ANCHOR_CENTRE,
                                         ANCHOR_END);
    // Exactly one line per call, each with SDL's error text after the fixed prefix; both calls
    // return 1 and leave the canvas untouched.
    EXPECT_EQ("IMG_Load: cant load no such icon\nIMG_Load: cant load no such icon\n",
              out.finish());
    EXPECT_EQ(1, plain);
    EXPECT_EQ(1, fitted);
    EXPECT_TRUE(sameSurface(canvas, blank));
}

TEST_F(DrawTest, EmptyTextDrawsAndPrintsNothing)
{
    StdoutCapture out;
    drawTextLarge("", canvas, 10, 10, 0, 0, 0);
    drawTextSmall("", canvas, 10, 10, 0, 0, 0);
    drawTextLargeRotated("", canvas, 10, 10, 0, 0, 0);
    EXPECT_EQ("", out.finish());
    EXPECT_TRUE(sameSurface(canvas, blank));
}

// The colour lands exactly in the glyphs' solid parts, only its low 8 bits count, and the
// text's box starts at the given point.
TEST_F(DrawTest, UprightTextTakesItsColourAndCorner)
{
    // One type fits both upright text calls, so the same checks run for the large and the small
    // font.
    typedef void (*TextCall)(const char *, SDL_Surface *, int, int, int, int, int);
    const TextCall calls[] = {drawTextLarge, drawTextSmall};
    for (TextCall draw : calls) {
        fill(canvas, BACKDROP);
        draw("HM", canvas, 20, 30, 200, 200, 200);
        const Extent grey = extentOf(canvas, rgb(200, 200, 200));
        // More than 20 pixels exactly in the requested grey show that solid glyph interiors take
        // the colour unblended.
        EXPECT_GT(grey.count, 20);
        const Extent ink = inkOf(canvas, BACKDROP);
        EXPECT_GE(ink.left, 20);
        EXPECT_GE(ink.top, 30);

        fill(blank, BACKDROP);
        // Channels offset by 256, -256 and 512 must draw the identical picture, which holds only
        // if each value is cut to its low 8 bits.
        draw("HM", blank, 20, 30, 200 + 256, 200 - 256, 200 + 512);
        EXPECT_TRUE(sameSurface(canvas, blank));
    }
}

TEST_F(DrawTest, LargeTextIsDrawnInTheLargerFont)
{
    drawTextLarge("H", canvas, 10, 10, 0, 0, 0);
    drawTextSmall("H", blank, 10, 10, 0, 0, 0);
    const Extent large = inkOf(canvas, BACKDROP);
    const Extent small = inkOf(blank, BACKDROP);
    // The large font's H must be more than one and a half times as tall as the small font's.
    EXPECT_GT(large.bottom - large.top, (small.bottom - small.top) * 3 / 2);
}

// Bytes are Latin-1 characters: 0xE9 is one accented letter, its UTF-8 form two characters.
TEST_F(DrawTest, TextBytesAreLatin1)
{
    SDL_Surface *plain = makeSurface(WIDTH, HEIGHT);
    SDL_Surface *utf8 = makeSurface(WIDTH, HEIGHT);
    fill(plain, BACKDROP);
    fill(utf8, BACKDROP);
    // As Latin-1, 0xE9 is one letter with an accent above: its ink starts higher than a bare "e"
    // on the same bottom row. Its two-byte UTF-8 form draws two glyphs and so runs much wider.
    drawTextSmall("\xE9", canvas, 10, 10, 0, 0, 0);
    drawTextSmall("e", plain, 10, 10, 0, 0, 0);
    drawTextSmall("\xC3\xA9", utf8, 10, 10, 0, 0, 0);
    const Extent accented = inkOf(canvas, BACKDROP);
    const Extent bare = inkOf(plain, BACKDROP);
    const Extent twoLetters = inkOf(utf8, BACKDROP);
    EXPECT_LT(accented.top, bare.top);
    EXPECT_EQ(bare.bottom, accented.bottom);
    EXPECT_GT(twoLetters.right - twoLetters.left, (accented.right - accented.left) * 3 / 2);
    SDL_FreeSurface(plain);
    SDL_FreeSurface(utf8);
}

// Turned counter-clockwise: the first letter ends up at the bottom and the baseline at the
// right. "M." puts a wide letter first and a small dot on the baseline last.
TEST_F(DrawTest, RotatedTextReadsUpwardsWithTopsFacingLeft)
{
    // White backdrop with black text, so every non-white pixel counts as ink.
    fill(canvas, rgb(255, 255, 255));
    drawTextLargeRotated("M.", canvas, 100, 10, 0, 0, 0);
    const Uint32 white = rgb(255, 255, 255);
    const Extent ink = inkOf(canvas, white);
    ASSERT_GT(ink.count, 0);
    EXPECT_GE(ink.left, 100);
    EXPECT_GE(ink.top, 10);
    EXPECT_GT(ink.bottom - ink.top, ink.right - ink.left);  // taller than wide

    // The dot, last, is the topmost ink and sits on the right (baseline) side; the first
    // letter's stem spans the whole bottom.
    const Extent dot = inkOf(canvas, white, ink.top, ink.top + 3);
    EXPECT_GT(dot.left, (ink.left + ink.right) / 2);
    const Extent stem = inkOf(canvas, white, ink.bottom - 3, ink.bottom);
    EXPECT_GT(stem.right - stem.left, (dot.right - dot.left) * 2);
}

// The primitives as they draw with nothing kept: every copy made, blitted and freed anew.
int anchoredAt(int coordinate, int size, int anchor)
{
    // The same anchoring the first test checks: centre subtracts size / 2, end subtracts size, and
    // any other code leaves the coordinate as it is.
    return anchor == ANCHOR_CENTRE ? coordinate - size / 2
           : anchor == ANCHOR_END  ? coordinate - size
                                   : coordinate;
}

int freshBlit(SDL_Surface *source, SDL_Surface *destination, int x, int y)
{
    // The Sint16 casts give the same narrowing of positions as the 65536 + 5 case above.
    SDL_Rect place = {(Sint16)x, (Sint16)y, 0, 0};
    return SDL_BlitSurface(source, NULL, destination, &place);
}

int freshFitted(SDL_Surface *picture, SDL_Surface *destination, int x, int y, double w, double h)
{
    // Per-axis zoom factors, e.g. a 100-wide picture into a 50 box gives 0.5, without smoothing.
    // The copy is anchored centre and end, as drawItem's fitted calls are.
    SDL_Surface *scaled = zoomSurface(picture, w / picture->w, h / picture->h, SMOOTHING_OFF);
    const int result = freshBlit(scaled, destination, anchoredAt(x, scaled->w, ANCHOR_CENTRE),
                                 anchoredAt(y, scaled->h, ANCHOR_END));
    SDL_FreeSurface(scaled);
    return result;
}

void freshText(TTF_Font *font, bool turn, const char *text, SDL_Surface *destination, int x,
               int y, int grey)
{
    const SDL_Color colour = {(Uint8)grey, (Uint8)grey, (Uint8)grey, 0};
    SDL_Surface *rendered = TTF_RenderText_Blended(font, text, colour);
    // Turned 90 degrees only when rendering gave a surface; SDL_FreeSurface ignores NULL, so both
    // frees below are fine whichever surfaces exist.
    SDL_Surface *turned = turn && rendered ? rotozoomSurface(rendered, 90.0, 1.0, SMOOTHING_OFF)
                                           : NULL;
    freshBlit(turn ? turned : rendered, destination, x, y);
    SDL_FreeSurface(rendered);
    SDL_FreeSurface(turned);
}

// Every pixel differs from its neighbours, so that any misplaced or stale copy shows.
SDL_Surface *noisy(SDL_Surface *picture, unsigned seed)
{
    Uint8 *bytes = (Uint8 *)picture->pixels;
    for (int i = 0; i < picture->pitch * picture->h; i++)
        bytes[i] = (Uint8)((i * 2654435761u + seed) >> 13);
    return picture;
}

// As the picture decoder delivers them: RGB without alpha, and RGBA blended by its alpha.
SDL_Surface *opaquePicture(int w, int h, unsigned seed)
{
    // 24-bit RGB with no alpha mask, so blitting copies it opaque.
    return noisy(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0),
                 seed);
}

SDL_Surface *blendedPicture(int w, int h, unsigned seed)
{
    // Bytes in R, G, B, A order with an alpha mask, so a blit blends each pixel by its alpha.
    return noisy(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x000000FF, 0x0000FF00,
                                      0x00FF0000, 0xFF000000),
                 seed);
}

// SDL_image's 24-bit RGB with a colour key, which only SDL draws.
SDL_Surface *keyedPicture(int w, int h, unsigned seed)
{
    // 24-bit with the masks in the other byte order, as SDL_image delivers.
    SDL_Surface *picture = noisy(
        SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0), seed);
    Uint8 *bytes = (Uint8 *)picture->pixels;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w / 2; x++)
            memcpy(bytes + y * picture->pitch + x * 3, bytes, 3);
    // The key is built from the first pixel's three bytes in the surface's mask order.
    SDL_SetColorKey(picture, SDL_SRCCOLORKEY, bytes[0] | bytes[1] << 8 | bytes[2] << 16);
    return picture;
}

// Layouts no decoder of ours makes, scaled all the same: 16 bits, and 32 bits in the display's
// order without alpha.
SDL_Surface *highColourPicture(int w, int h, unsigned seed)
{
    return noisy(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0), seed);
}

SDL_Surface *displayOrderPicture(int w, int h, unsigned seed)
{
    return noisy(makeSurface(w, h), seed);
}

// Each call, again and again, in between other calls and after its picture was freed and its
// memory handed to a new one, draws, returns and leaves in SDL's error text exactly what the
// same call draws with every copy made anew, onto a backdrop where blending shows.
TEST_F(DrawTest, CachedCopiesDrawWhatFreshCopiesDraw)
{
    // canvas and fresh start from the same noisy picture, so any difference in blending or
    // placement shows.
    SDL_Surface *opaque = opaquePicture(WIDTH, HEIGHT, 1);
    SDL_Surface *icon = blendedPicture(100, 100, 2);
    SDL_Surface *fresh = noisy(makeSurface(WIDTH, HEIGHT), 3);
    SDL_BlitSurface(fresh, NULL, canvas, NULL);
    int step = 0;
    // Runs the launcher's call on canvas and the plain version on fresh, each after the same
    // earlier error text. Results, error text and whole surfaces must then match. Both surfaces
    // keep accumulating, so a stray pixel also spoils every later step.
    auto both = [&](std::function<int(SDL_Surface *)> kept,
                    std::function<int(SDL_Surface *)> anew) {
        SCOPED_TRACE(::testing::Message() << "call " << ++step);
        SDL_SetError("earlier error %d", step);
        const int keptResult = kept(canvas);
        const std::string keptError = SDL_GetError();
        SDL_SetError("earlier error %d", step);
        EXPECT_EQ(anew(fresh), keptResult);
        EXPECT_EQ(SDL_GetError(), keptError);
        EXPECT_TRUE(sameSurface(canvas, fresh));
    };
    // Fitted draws sit at y 180 with centre and end anchors. A negative height means a square box
    // of the given side.
    auto fitted = [&](SDL_Surface *picture, int x, double side, double height = -1) {
        const double h = height < 0 ? side : height;
        both([=](SDL_Surface *d) {
                 return drawPictureFitted(picture, d, x, 180, side, h, ANCHOR_CENTRE, ANCHOR_END);
             },
             [=](SDL_Surface *d) { return freshFitted(picture, d, x, 180, side, h); });
    };
    auto text = [&](TTF_Font *font, bool turn, const char *words, int x, int y, int grey) {
        both([=](SDL_Surface *d) {
                 if (turn)
                     drawTextLargeRotated(words, d, x, y, grey, grey, grey);
                 else if (font == largeOracle)
                     drawTextLarge(words, d, x, y, grey, grey, grey);
                 else
                     drawTextSmall(words, d, x, y, grey, grey, grey);
                 return 0;
             },
             [=](SDL_Surface *d) {
                 freshText(font, turn, words, d, x, y, grey);
                 return 0;
             });
    };

    // opaque appears repeatedly, so later draws of a picture already drawn are compared again, and
    // the offsets -7 and 13 also clip and shift.
    for (SDL_Surface *picture : {opaque, opaque, icon, opaque, icon})
        for (int x : {0, -7, 13})
            both([=](SDL_Surface *d) {
                     return drawPicture(picture, d, x, x, ANCHOR_START, ANCHOR_START);
                 },
                 [=](SDL_Surface *d) { return freshBlit(picture, d, x, x); });
    // Sizes repeat, change and come back, including zero; x = side * 3 spreads the places across
    // the canvas.
    for (double side : {50.0, 50.0, 100.0, 50.0, 0.0, 10.0, 20.0, 30.0, 40.0, 60.0, 70.0, 80.0,
                        90.0, 100.0, 50.0})
        fitted(icon, (int)side * 3, side);
    fitted(icon, 40, 50.0);
    // Non-square boxes in both directions, at the same place as the 50 square just drawn.
    fitted(icon, 40, 37.0, 50.0);
    fitted(icon, 40, 50.0, 37.0);
    SDL_FreeSurface(icon);
    // next is drawn at the same place and size as icon just was, so anything left over from icon
    // would show in the comparison.
    SDL_Surface *next = blendedPicture(100, 100, 4);
    fitted(next, 40, 50.0);
    fitted(next, 40, 50.0);
    SDL_Surface *keyed = keyedPicture(48, 48, 5);
    SDL_Surface *highColour = highColourPicture(30, 20, 8);
    SDL_Surface *displayOrder = displayOrderPicture(64, 64, 9);
    for (SDL_Surface *picture : {keyed, highColour, displayOrder})
        for (double side : {100.0, 50.0, 0.0, 73.0, 100.0})
            fitted(picture, 140, side);
    for (SDL_Surface *picture : {keyed, highColour, displayOrder})
        SDL_FreeSurface(picture);

    // The same word again, a longer one, a shorter one and an empty one, drawn in between.
    const char *const words[] = {"Carousel", "Carousel", "Carousels", "Carouse", "", "Carousel"};
    for (const char *w : words) {
        text(largeOracle, false, w, 15, 180, 200);
        text(largeOracle, false, w, 15, 180, 0);
        text(smallOracle, false, w, 10, 200, 200);
        text(largeOracle, true, w, 260, 20, 0);
        // A y of -40 puts part of the turned text above the canvas.
        text(largeOracle, true, w, 260, -40, 0);
    }
    SDL_FreeSurface(opaque);
    SDL_FreeSurface(next);
    SDL_FreeSurface(fresh);
}

// A scene: what one frame draws, in order, through the primitives; the same scene drawn anew
// with plain SDL calls is what the display must show.
struct Item {
    enum Kind { PICTURE, FITTED, TEXT_LARGE, TEXT_SMALL, TEXT_TURNED } kind;
    SDL_Surface *picture;
    const char *text;
    int x, y;
    double side;
};

// The launcher's primitives for each kind. freshItem below draws the same item with plain SDL
// calls, in grey 200 for large text and black for small and turned text.
void drawItem(const Item &item, SDL_Surface *d)
{
    switch (item.kind) {
    case Item::PICTURE:
        drawPicture(item.picture, d, item.x, item.y, ANCHOR_START, ANCHOR_START);
        break;
    case Item::FITTED:
        drawPictureFitted(item.picture, d, item.x, item.y, item.side, item.side, ANCHOR_CENTRE,
                          ANCHOR_END);
        break;
    case Item::TEXT_LARGE:
        drawTextLarge(item.text, d, item.x, item.y, 200, 200, 200);
        break;
    case Item::TEXT_SMALL:
        drawTextSmall(item.text, d, item.x, item.y, 0, 0, 0);
        break;
    case Item::TEXT_TURNED:
        drawTextLargeRotated(item.text, d, item.x, item.y, 0, 0, 0);
        break;
    }
}

void freshItem(const Item &item, SDL_Surface *d)
{
    switch (item.kind) {
    case Item::PICTURE:
        freshBlit(item.picture, d, item.x, item.y);
        break;
    case Item::FITTED:
        freshFitted(item.picture, d, item.x, item.y, item.side, item.side);
        break;
    case Item::TEXT_LARGE:
        freshText(largeOracle, false, item.text, d, item.x, item.y, 200);
        break;
    case Item::TEXT_SMALL:
        freshText(smallOracle, false, item.text, d, item.x, item.y, 0);
        break;
    case Item::TEXT_TURNED:
        freshText(largeOracle, true, item.text, d, item.x, item.y, 0);
        break;
    }
}

using Scene = std::vector<Item>;

// The scenes of a browse and what could go wrong with drawing only the differences: nothing
// changed, icons moving and growing, a name sliding, an item gone or added, overlapping items
// in the other order, a picture only SDL draws, a clip rectangle, a frame without the opaque
// backdrop, more items than a frame notes, and a picture drawn outside any frame.
struct Browse {
    // Each picture gets its own seed, so no two share pixels.
    SDL_Surface *backdrop = opaquePicture(WIDTH, HEIGHT, 21);
    SDL_Surface *gauge = blendedPicture(36, 12, 22);
    SDL_Surface *a = blendedPicture(100, 100, 23);
    SDL_Surface *b = keyedPicture(48, 48, 24);
    SDL_Surface *c = blendedPicture(37, 61, 25);
    SDL_Surface *p = highColourPicture(40, 40, 26);
    std::vector<Scene> scenes;
    static const int CLIPPED = 9;  // the scene drawn under a clip rectangle
    static const int OUTSIDE = 12; // the scene after which a picture is drawn outside a frame

    Browse()
    {
        const Item back = {Item::PICTURE, backdrop, NULL, 0, 0, 0};
        const Item battery = {Item::PICTURE, gauge, NULL, 22, 24, 0};
        auto fitted = [](SDL_Surface *s, int x, double side) {
            return Item{Item::FITTED, s, NULL, x, 180, side};
        };
        auto text = [](Item::Kind kind, const char *t, int x, int y) {
            return Item{kind, NULL, t, x, y, 0};
        };
        // The resting scene has the backdrop, the gauge, three fitted icons and all three kinds of
        // text. It is pushed three times, so successive frames differ in nothing.
        const Scene rest = {back, battery, fitted(a, 40, 50), fitted(b, 140, 100),
                            fitted(c, 240, 50), text(Item::TEXT_LARGE, "Carousel", 15, 180),
                            text(Item::TEXT_SMALL, "Programs", 10, 200),
                            text(Item::TEXT_TURNED, "Carousel", 260, 20)};
        scenes.push_back(rest);
        scenes.push_back(rest);
        scenes.push_back(rest);
        // Two steps of a slide: icons move left by 20 and change size, a fourth enters from the
        // right edge, and the turned text slides down from above.
        for (int f = 1; f <= 2; f++)
            scenes.push_back({back, battery, fitted(a, 40 - 20 * f, 50 - 10 * f),
                              fitted(b, 140 - 20 * f, 100 - 10 * f),
                              fitted(c, 240 - 20 * f, 50 + 10 * f), fitted(a, 340 - 20 * f, 10 * f),
                              text(Item::TEXT_TURNED, "Next", 260, 20 * f - 80)});
        // The first icon is gone; the next two scenes draw overlapping icons in one order and then
        // the other.
        scenes.push_back({back, battery, fitted(b, 140, 100), fitted(c, 240, 50)});
        scenes.push_back({back, battery, fitted(c, 120, 90), fitted(a, 140, 100)});
        scenes.push_back({back, battery, fitted(a, 140, 100), fitted(c, 120, 90)});
        // The 16-bit picture p replaces an icon, with an empty text item; the scene after, at
        // index 9, drops the text and is drawn under the clip rectangle.
        scenes.push_back({back, battery, fitted(p, 140, 100), fitted(a, 240, 50),
                          text(Item::TEXT_SMALL, "", 10, 200)});
        scenes.push_back({back, battery, fitted(p, 140, 100), fitted(a, 240, 50)});
        // No opaque backdrop: only the gauge, an icon and text over whatever the last frame left.
        scenes.push_back({battery, fitted(a, 150, 90), text(Item::TEXT_LARGE, "Over", 100, 60)});
        Scene crowded = {back};
        // Forty fitted items alternating a and c, each 7 pixels further right and one larger.
        for (int i = 0; i < 40; i++)
            crowded.push_back(fitted(i % 2 ? a : c, 10 + i * 7, 20 + i));
        scenes.push_back(crowded);
        scenes.push_back(rest);
        scenes.push_back(rest);
        scenes.push_back(rest);
    }
    ~Browse()
    {
        forgetFrames();
        for (SDL_Surface *s : {backdrop, gauge, a, b, c, p})
            SDL_FreeSurface(s);
    }

    void draw(int scene, SDL_Surface *d, bool inFrame)
    {
        // The clip is set before beginFrame and cleared after finishFrame on both paths, so framed
        // and plain drawing see the same clip.
        SDL_Rect clip = {30, 40, 200, 120};
        if (scene == CLIPPED)
            SDL_SetClipRect(d, &clip);
        if (inFrame)
            beginFrame(d);
        for (const Item &item : scenes[scene])
            (inFrame ? drawItem : freshItem)(item, d);
        if (inFrame)
            finishFrame();
        SDL_SetClipRect(d, NULL);
        // This extra picture is drawn after finishFrame, outside any frame, on both paths.
        if (scene == OUTSIDE)
            (inFrame ? drawItem : freshItem)(Item{Item::FITTED, a, NULL, 160, 120, 77}, d);
    }
};

TEST_F(DrawTest, FramesShowWhatDrawingEverythingAnewShows)
{
    Browse browse;
    SDL_Surface *fresh = noisy(makeSurface(WIDTH, HEIGHT), 3);
    // Both surfaces start from the same noisy content, not the backdrop.
    SDL_BlitSurface(fresh, NULL, canvas, NULL);
    for (int scene = 0; scene < (int)browse.scenes.size(); scene++) {
        SCOPED_TRACE(::testing::Message() << "scene " << scene);
        browse.draw(scene, canvas, true);
        browse.draw(scene, fresh, false);
        // ASSERT stops at the first scene that differs, since every later scene builds on it.
        ASSERT_TRUE(sameSurface(canvas, fresh));
    }
    SDL_FreeSurface(fresh);
}

// A text changes the display only where its pixels are not clear: a flip after it came and
// went converts the box around those, not the whole box the text is drawn in.
TEST_F(DrawTest, TextChangesOnlyItsInkedBox)
{
    SDL_Surface *backdrop = opaquePicture(WIDTH, HEIGHT, 31);
    const Item back = {Item::PICTURE, backdrop, NULL, 0, 0, 0};
    const Item texts[] = {{Item::TEXT_LARGE, NULL, "Carousel", 15, 180, 0},
                          {Item::TEXT_TURNED, NULL, "Carousel", 260, 20, 0}};
    for (const Item &text : texts) {
        SCOPED_TRACE(text.kind == Item::TEXT_TURNED ? "turned" : "upright");
        const SDL_Color grey = {200, 200, 200, 0};
        SDL_Surface *rendered = TTF_RenderText_Blended(largeOracle, text.text, grey);
        ASSERT_NE(rendered, nullptr);
        SDL_Surface *shown = text.kind == Item::TEXT_TURNED
                                 ? rotozoomSurface(rendered, 90.0, 1.0, SMOOTHING_OFF)
                                 : rendered;
        ASSERT_EQ(0, SDL_LockSurface(shown));
        // Bounds of the pixels with nonzero alpha, with right and bottom exclusive, e.g. ink in
        // columns 3..40 gives left 3 and right 41.
        int left = shown->w, top = shown->h, right = 0, bottom = 0;
        for (int y = 0; y < shown->h; y++)
            for (int x = 0; x < shown->w; x++) {
                Uint32 pixel;
                memcpy(&pixel, (const Uint8 *)shown->pixels + y * shown->pitch + x * 4, 4);
                if ((pixel & shown->format->Amask) == 0)
                    continue;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        SDL_UnlockSurface(shown);
        // The inked box must be strictly smaller than the rendered one, or the test could not tell
        // the two apart.
        ASSERT_LT((right - left) * (bottom - top), shown->w * shown->h);

        forgetFrames();
        // Backdrop, backdrop with the text, then backdrop again. Every frame except the last is
        // presented, so pageDifferences is asked after the text came and went.
        const std::vector<Scene> scenes = {{back}, {back, text}, {back}};
        for (const Scene &scene : scenes) {
            beginFrame(canvas);
            for (const Item &item : scene)
                drawItem(item, canvas);
            finishFrame();
            if (&scene != &scenes.back())
                presentFrame(canvas);
        }
        // Exactly one rectangle is expected: the inked box offset by the text's position.
        SDL_Rect rects[256];
        ASSERT_EQ(1, pageDifferences(canvas, rects, 256));
        EXPECT_EQ(text.x + left, rects[0].x);
        EXPECT_EQ(text.y + top, rects[0].y);
        EXPECT_EQ(right - left, rects[0].w);
        EXPECT_EQ(bottom - top, rects[0].h);
        forgetFrames();
        if (shown != rendered)
            SDL_FreeSurface(shown);
        SDL_FreeSurface(rendered);
    }
    SDL_FreeSurface(backdrop);
}

// A display with a hardware page flip: two buffers, every presentation shows the one drawn on
// and hands back the one shown before, either by moving the surface's pixels or by exchanging
// their contents.
struct FlippedDisplay {
    bool movesPixels;
    std::vector<Uint32> first, second;
    SDL_Surface *surface;

    FlippedDisplay(bool moves, Uint32 seed)
        : movesPixels(moves), first(WIDTH * HEIGHT), second(WIDTH * HEIGHT)
    {
        for (size_t i = 0; i < first.size(); i++) {
            // The two buffers are filled with different patterns, so it shows which one is on the
            // surface.
            first[i] = (Uint32)(i * 2654435761u + seed);
            second[i] = (Uint32)(i * 40503u + seed);
        }
        // The surface borrows first's storage instead of allocating its own.
        surface = SDL_CreateRGBSurfaceFrom(first.data(), WIDTH, HEIGHT, 32, WIDTH * 4, 0xFF0000,
                                           0x00FF00, 0x0000FF, 0);
        // The flags are set by hand so the frame code sees a double-buffered hardware display; the
        // destructor clears them again before freeing.
        surface->flags |= SDL_HWSURFACE | SDL_DOUBLEBUF;
    }
    ~FlippedDisplay()
    {
        surface->flags &= ~(SDL_HWSURFACE | SDL_DOUBLEBUF);
        SDL_FreeSurface(surface);
    }
    // Presents what was drawn and returns it.
    std::vector<Uint32> flip()
    {
        Uint32 *drawn = (Uint32 *)surface->pixels;
        std::vector<Uint32> shown(drawn, drawn + WIDTH * HEIGHT);
        // Either pixels points at the other buffer, or the pointer stays and the two buffers'
        // contents are exchanged. Both ways, the next drawing lands on what was shown two
        // presentations ago.
        if (movesPixels)
            surface->pixels = drawn == first.data() ? second.data() : first.data();
        else
            std::swap_ranges(first.begin(), first.end(), second.begin());
        return shown;
    }
};

TEST_F(DrawTest, PageFlippedDisplayShowsWhatDrawingEverythingAnewShows)
{
    for (bool movesPixels : {false, true}) {
        SCOPED_TRACE(movesPixels ? "pixels move" : "contents exchanged");
        Browse browse;
        // The same seed for both, so their buffers start equal.
        FlippedDisplay framed(movesPixels, 5), fresh(movesPixels, 5);
        int presented = 0;
        for (int scene = 0; scene < (int)browse.scenes.size(); scene++) {
            SCOPED_TRACE(::testing::Message() << "scene " << scene);
            browse.draw(scene, framed.surface, true);
            browse.draw(scene, fresh.surface, false);
            // As after a slide, the frame loop sometimes presents twice with nothing between.
            for (int flips = 0; flips < 1 + (scene % 4 == 1); flips++) {
                // Called once for every presentation, including the second one with nothing drawn
                // in between.
                framePresented();
                presented++;
                // Compares what the two displays show, so the frame code must also repair the page
                // handed back, not only the page it drew.
                ASSERT_TRUE(framed.flip() == fresh.flip()) << "presentation " << presented;
            }
        }
    }
}

}  // namespace
