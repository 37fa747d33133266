// The embedded pictures and font, decoded as the launcher decodes them; the pictures against
// SDL_image's decoding of the same bytes.
#include <string.h>

#include <algorithm>
#include <string>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "assets/embedded.h"
#include "assets/picture.h"

#include "support/capture.h"
#include "support/png.h"
#include "support/surfaces.h"

namespace {

// Each channel as SDL_GetRGBA reports it, so pictures of any layout compare channel by channel.
struct Rgba {
    Uint8 r, g, b, a;
};

// memcpy copies exactly BytesPerPixel bytes into the low addresses of a zeroed word, so a 24-bit
// pixel never reads a neighbour's byte; the lock is held only for that copy.
Rgba pixelAt(SDL_Surface *picture, int x, int y)
{
    SDL_LockSurface(picture);
    const Uint8 *row = (const Uint8 *)picture->pixels + y * picture->pitch;
    Uint32 value = 0;
    memcpy(&value, row + x * picture->format->BytesPerPixel, picture->format->BytesPerPixel);
    SDL_UnlockSurface(picture);
    Rgba colour;
    SDL_GetRGBA(value, picture->format, &colour.r, &colour.g, &colour.b, &colour.a);
    // A picture without an alpha mask is taken as opaque, so the checks below can test alpha on
    // 24-bit and 32-bit pictures alike.
    if (picture->format->Amask == 0)
        colour.a = 255;
    return colour;
}

// The suite's setup runs once and fills the globals every test reads: the decoded pictures and the
// two fonts. A failed step stops the suite there.
class AssetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_EQ(initFonts(), 0);
        ASSERT_EQ(loadPictures(), 0);
    }
};

// Alpha mask and SDL_SRCALPHA are each expected exactly when the picture has 32 bits, so a 24-bit
// screen with a stray alpha channel fails too.
TEST_F(AssetsTest, ScreensAre24BitOpaqueAndTheRestCarryAlpha)
{
    struct Case {
        const char *name;
        SDL_Surface *picture;
        int width, height, bits;
    };
    const Case cases[] = {
        {"browserBackground", browserBackground, 320, 240, 24},
        {"titleCard", titleCard, 320, 240, 24},
        {"batteryEmpty", batteryEmpty, 36, 12, 32},
        {"batteryHalf", batteryHalf, 36, 12, 32},
        {"batteryFull", batteryFull, 36, 12, 32},
        {"batteryExternal", batteryExternal, 36, 12, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.picture, nullptr);
        EXPECT_EQ(c.picture->w, c.width);
        EXPECT_EQ(c.picture->h, c.height);
        EXPECT_EQ(c.picture->format->BitsPerPixel, c.bits);
        EXPECT_EQ(c.picture->format->Amask != 0, c.bits == 32);
        EXPECT_EQ(c.picture->flags & SDL_SRCCOLORKEY, 0u) << "no colour key on any picture";
        EXPECT_EQ((c.picture->flags & SDL_SRCALPHA) != 0, c.bits == 32);
    }
    // The default icon is decoded on each call and owned by the caller, hence the free at the end.
    SDL_Surface *icon = decodeDefaultIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->w, 100);
    EXPECT_EQ(icon->h, 100);
    EXPECT_EQ(icon->format->BitsPerPixel, 32);
    SDL_FreeSurface(icon);
}

// edge is the distance to the nearest border. For example, (2, 100) gives min(2, 317, 100, 139) =
// 2 and must be black; edges 4 and 5 must not be black, and edges 6 and 7 must be black again.
TEST_F(AssetsTest, BackgroundHasThreeColoursAndItsBlackDoubleFrame)
{
    for (int y = 0; y < 240; y++) {
        for (int x = 0; x < 320; x++) {
            Rgba c = pixelAt(browserBackground, x, y);
            bool grey = c.r == c.g && c.g == c.b;
            ASSERT_TRUE(grey && (c.r == 0 || c.r == 230 || c.r == 255))
                << "colour at " << x << "," << y;
            int edge = std::min(std::min(x, 319 - x), std::min(y, 239 - y));
            bool outerBorder = edge <= 3;
            bool innerLine = (edge == 6 || edge == 7);
            if (outerBorder || innerLine)
                ASSERT_EQ(c.r, 0) << "frame pixel at " << x << "," << y;
            if (edge == 4 || edge == 5)
                ASSERT_NE(c.r, 0) << "pattern strip at " << x << "," << y;
        }
    }
}

// The inside box is inclusive (21..300 by 31..209). Outside it the two pictures must match
// exactly; inside, more than 5000 pixels must differ, so a card equal to the background fails.
TEST_F(AssetsTest, TitleCardEqualsTheBackgroundOutsideItsPicture)
{
    int differing = 0;
    for (int y = 0; y < 240; y++) {
        for (int x = 0; x < 320; x++) {
            Rgba a = pixelAt(browserBackground, x, y);
            Rgba b = pixelAt(titleCard, x, y);
            bool same = a.r == b.r && a.g == b.g && a.b == b.b;
            bool inside = x >= 21 && x <= 300 && y >= 31 && y <= 209;
            if (!inside)
                ASSERT_TRUE(same) << "title card differs at " << x << "," << y;
            else if (!same)
                differing++;
        }
    }
    EXPECT_GT(differing, 5000) << "the title card shows something of its own";
}

// Row y is compared with fillEnd[y - 3]. On row 2 the test y >= 3 fails first, so no index below
// zero is ever read. For batteryHalf's row 5, columns 3..17 are opaque black and 18..30 clear.
TEST_F(AssetsTest, BatteryPicturesShowTheirFillOnATransparentGround)
{
    struct Case {
        const char *name;
        SDL_Surface *picture;
        int fillEnd[7];  // last filled column on rows 3..9, 0 for none
    };
    const Case cases[] = {
        {"batteryEmpty", batteryEmpty, {0, 0, 0, 0, 0, 0, 0}},
        {"batteryHalf", batteryHalf, {18, 18, 17, 17, 17, 16, 16}},
        {"batteryFull", batteryFull, {29, 29, 29, 29, 29, 29, 29}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pixelAt(c.picture, 0, 0).a, 255) << "outline's corner";
        EXPECT_EQ(pixelAt(c.picture, 35, 0).a, 0) << "ground beside the nub";
        EXPECT_EQ(pixelAt(c.picture, 35, 11).a, 0);
        EXPECT_EQ(pixelAt(c.picture, 34, 5).a, 255) << "nub";
        for (int y = 2; y <= 9; y++) {
            for (int x = 2; x <= 30; x++) {
                bool filled = y >= 3 && x >= 3 && x <= c.fillEnd[y - 3];
                Rgba p = pixelAt(c.picture, x, y);
                ASSERT_EQ(p.a, filled ? 255 : 0) << x << "," << y;
                if (filled)
                    ASSERT_EQ(p.r + p.g + p.b, 0) << "fill is black at " << x << "," << y;
            }
        }
    }
}

// Alpha may only be 0 or 255. More than 40 opaque pixels, plus the listed solid and clear points,
// pin the plug's shape.
TEST_F(AssetsTest, PlugIsOpaqueOrFullyTransparentWithItsProngs)
{
    int opaque = 0;
    for (int y = 0; y < 12; y++) {
        for (int x = 0; x < 36; x++) {
            Uint8 a = pixelAt(batteryExternal, x, y).a;
            ASSERT_TRUE(a == 0 || a == 255) << x << "," << y;
            opaque += a == 255;
        }
    }
    EXPECT_GT(opaque, 40);
    const int solid[][2] = {{1, 5}, {29, 5}, {22, 3}, {29, 7}, {34, 3}, {34, 7}};
    for (const auto &p : solid)
        EXPECT_EQ(pixelAt(batteryExternal, p[0], p[1]).a, 255) << p[0] << "," << p[1];
    const int clear[][2] = {{0, 0}, {34, 5}, {22, 2}, {0, 5}, {35, 11}};
    for (const auto &p : clear)
        EXPECT_EQ(pixelAt(batteryExternal, p[0], p[1]).a, 0) << p[0] << "," << p[1];
}

// Pixels between the window and the shadow box are not checked, so any alpha is allowed in that
// band; beyond the shadow box everything must be clear.
TEST_F(AssetsTest, FallbackIconHasAnOpaqueWindowAndTransparentMargins)
{
    SDL_Surface *icon = decodeDefaultIcon();
    ASSERT_NE(icon, nullptr);
    for (int y = 0; y < 100; y++) {
        for (int x = 0; x < 100; x++) {
            Uint8 a = pixelAt(icon, x, y).a;
            bool window = x >= 10 && x <= 89 && y >= 13 && y <= 85;
            bool shadow = x >= 5 && x <= 94 && y >= 9 && y <= 91;
            if (window)
                ASSERT_EQ(a, 255) << x << "," << y;
            else if (!shadow)
                ASSERT_EQ(a, 0) << x << "," << y;
        }
    }
    SDL_FreeSurface(icon);
}

// Distinct surfaces and distinct pixel buffers show that freeing one icon leaves the other whole.
TEST_F(AssetsTest, EveryFallbackIconIsADecodeOfItsOwn)
{
    SDL_Surface *first = decodeDefaultIcon();
    SDL_Surface *second = decodeDefaultIcon();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->pixels, second->pixels);
    SDL_FreeSurface(first);
    SDL_FreeSurface(second);
}

TEST_F(AssetsTest, FontsOpenAtTheirSizesAndCoverLatin1)
{
    ASSERT_NE(largeFont, nullptr);
    ASSERT_NE(smallFont, nullptr);
    EXPECT_NE(largeFont, smallFont);
    // The face itself, as SDL_ttf reads it, has a glyph for every Latin-1 character.
    ASSERT_EQ(0, TTF_Init());
    TTF_Font *face =
        TTF_OpenFontRW(SDL_RWFromConstMem(embeddedFont.bytes, embeddedFont.length), 1, 42);
    ASSERT_NE(face, nullptr);
    for (int code = 32; code <= 255; code++) {
        // Codes 127..159 are DEL and the C1 controls, which Latin-1 leaves without glyphs.
        if (code > 126 && code < 160)
            continue;
        EXPECT_TRUE(TTF_GlyphIsProvided(face, (Uint16)code)) << "U+" << std::hex << code;
    }
    TTF_CloseFont(face);
    // Text reaches the renderer as Latin-1 bytes, so a byte above 127 must render.
    const char latin1[] = {'\xC9', 't', '\xE9', '\0'};
    SDL_Color black = {0, 0, 0, 0};
    SDL_Surface *large = renderText(largeFont, latin1, black);
    SDL_Surface *small = renderText(smallFont, latin1, black);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    // 42 * 1.17 is about 49, so the large text must be between about 43 and 55 pixels tall.
    EXPECT_NEAR(large->h, 42 * 1.17, 6);
    EXPECT_GT(large->w, small->w);
    SDL_FreeSurface(large);
    SDL_FreeSurface(small);
}

// freesrc 1 makes IMG_Load_RW close the memory stream itself, whether or not decoding succeeds.
SDL_Surface *decodedBySdlImage(const unsigned char *bytes, int length)
{
    return IMG_Load_RW(SDL_RWFromConstMem(bytes, length), 1);
}

// surfaceDifference returns an empty text when the two surfaces agree, so any mismatch is printed
// as the expected-versus-actual text.
TEST_F(AssetsTest, PicturesAreWhatSdlImageDecodes)
{
    struct Case {
        const char *name;
        SDL_Surface *decoded;
        const EmbeddedBlock *block;
    };
    SDL_Surface *icon = decodeDefaultIcon();
    const Case cases[] = {
        {"browserBackground", browserBackground, &embeddedBrowserBackground},
        {"titleCard", titleCard, &embeddedTitleCard},
        {"batteryEmpty", batteryEmpty, &embeddedBatteryEmpty},
        {"batteryHalf", batteryHalf, &embeddedBatteryHalf},
        {"batteryFull", batteryFull, &embeddedBatteryFull},
        {"batteryExternal", batteryExternal, &embeddedBatteryExternal},
        {"defaultIcon", icon, &embeddedDefaultIcon},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Surface *reference = decodedBySdlImage(c.block->bytes, c.block->length);
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ("", fixtures::surfaceDifference(c.decoded, reference));
        SDL_FreeSurface(reference);
    }
    SDL_FreeSurface(icon);
}

// The layouts the decoder takes, made by libpng, against SDL_image; any other layout, and any
// damage, gives no picture, an error text and nothing printed.
TEST_F(AssetsTest, DecoderTakesRgbAndRgbaAsSdlImageDoesAndRefusesTheRest)
{
    using fixtures::PngLayout;
    // Each layout is 13 x 7 with a sample per channel from a fixed formula masked to the depth.
    // For example, x = 1, y = 0, c = 0 gives 4099, which is 3 at depth 8 and 4099 at depth 16.
    auto layout = [](int colourType, int bitDepth, bool interlaced, bool ancillary) {
        PngLayout l;
        l.width = 13;
        l.height = 7;
        l.colourType = colourType;
        l.bitDepth = bitDepth;
        l.interlaced = interlaced;
        l.ancillary = ancillary;
        l.sample = [bitDepth](int x, int y, int c) {
            return (unsigned)(x * 4099 + y * 257 + c * 7919) & (bitDepth == 16 ? 0xFFFF : 0xFF);
        };
        return l;
    };
    // Accepted cases cover 8-bit and 16-bit RGB and RGBA, Adam7 interlacing, and extra ancillary
    // chunks.
    const PngLayout taken[] = {
        layout(PNG_COLOR_TYPE_RGB, 8, false, false),
        layout(PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true),
        layout(PNG_COLOR_TYPE_RGB, 16, false, false),
        layout(PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false),
        layout(PNG_COLOR_TYPE_RGB, 8, true, true),
    };
    for (const PngLayout &l : taken) {
        SCOPED_TRACE(::testing::Message() << "colour type " << l.colourType << ", depth "
                                          << l.bitDepth << ", interlaced " << l.interlaced);
        const std::string file = fixtures::encodePng(l);
        const unsigned char *bytes = (const unsigned char *)file.data();
        SDL_Surface *ours = decodePicture(bytes, (int)file.size());
        SDL_Surface *theirs = decodedBySdlImage(bytes, (int)file.size());
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ("", fixtures::surfaceDifference(ours, theirs));
        SDL_FreeSurface(ours);
        SDL_FreeSurface(theirs);
    }

    // One valid RGBA file is the base for most damaged cases. data is where pngChunkEnd puts the
    // end of IDAT, and flipping one bit in front of it damages the compressed data or its CRC.
    const std::string sound = fixtures::encodePng(layout(PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false));
    const size_t data = fixtures::pngChunkEnd(sound, "IDAT");
    std::string flipped = sound;
    flipped[data - 12] ^= 0x40;
    PngLayout keyed = layout(PNG_COLOR_TYPE_RGB, 8, false, false);
    keyed.transparentColour = true;
    PngLayout paletted = layout(PNG_COLOR_TYPE_PALETTE, 8, false, false);
    paletted.palette.assign(256, fixtures::PngColour{10, 20, 30, 255});
    // The refused cases are, in order: empty input, signature only, a cut at 30 bytes, a cut
    // inside IDAT, a flipped bit, a foreign signature, a size of 0 by 7, grey, grey with alpha,
    // paletted, and RGB with a transparent colour.
    const std::string refused[] = {
        "",
        sound.substr(0, 8),
        sound.substr(0, 30),
        sound.substr(0, data - 20),
        flipped,
        "GIF89a" + sound.substr(6),
        fixtures::withPngSize(sound, 0, 7),
        fixtures::encodePng(layout(PNG_COLOR_TYPE_GRAY, 8, false, false)),
        fixtures::encodePng(layout(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false)),
        fixtures::encodePng(paletted),
        fixtures::encodePng(keyed),
    };
    // The error is set to "earlier" before each decode, so a changed, non-empty text proves the
    // decoder set its own. Stdout is captured to prove nothing was printed.
    for (size_t i = 0; i < sizeof refused / sizeof refused[0]; i++) {
        SCOPED_TRACE(::testing::Message() << "refused case " << i);
        SDL_SetError("earlier");
        fixtures::StdoutCapture printed;
        SDL_Surface *picture =
            decodePicture((const unsigned char *)refused[i].data(), (int)refused[i].size());
        EXPECT_EQ("", printed.finish());
        EXPECT_EQ(picture, nullptr);
        EXPECT_STRNE("earlier", SDL_GetError());
        EXPECT_STRNE("", SDL_GetError());
    }
}

// A successful decode must not overwrite an error text left by earlier calls.
TEST_F(AssetsTest, DecodingALayoutItTakesLeavesSdlsErrorTextAlone)
{
    SDL_SetError("earlier");
    SDL_Surface *icon = decodeDefaultIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_STREQ("earlier", SDL_GetError());
    SDL_FreeSurface(icon);
}

// Each block must begin with the PNG signature and end with the IEND chunk's type and CRC, so a
// truncated embed fails here. The font must begin with the TrueType version word.
TEST_F(AssetsTest, EmbeddedBlocksAreCompleteFiles)
{
    const EmbeddedBlock *pngs[] = {&embeddedBrowserBackground, &embeddedTitleCard,
                                   &embeddedBatteryEmpty,      &embeddedBatteryHalf,
                                   &embeddedBatteryFull,       &embeddedBatteryExternal,
                                   &embeddedDefaultIcon};
    for (const EmbeddedBlock *block : pngs) {
        ASSERT_GT(block->length, 8);
        EXPECT_EQ(memcmp(block->bytes, "\x89PNG\r\n\x1a\n", 8), 0);
        EXPECT_EQ(memcmp(block->bytes + block->length - 8, "IEND\xae\x42\x60\x82", 8), 0);
    }
    ASSERT_GT(embeddedFont.length, 12);
    EXPECT_EQ(memcmp(embeddedFont.bytes, "\x00\x01\x00\x00", 4), 0) << "a TrueType file";
}

}  // namespace
