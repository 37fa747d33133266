// Icon files decoded as the launcher decodes them: every PNG encoding, big pictures, and files
// that are damaged, cut short, foreign or not files at all.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_rotozoom.h>

#include "catalogue/icon.h"

#include "support/fixtures.h"
#include "support/png.h"

namespace fixtures {

// Declared inside fixtures, the namespace of PngColour, so that EXPECT_EQ and ASSERT_EQ on colours
// find it by argument-dependent lookup. All four channels must match, so alpha counts as much as
// colour.
bool operator==(const PngColour &a, const PngColour &b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Lets googletest print a colour that failed to match. The int casts print each 8-bit channel as a
// number rather than as a character.
std::ostream &operator<<(std::ostream &out, const PngColour &c)
{
    return out << "(" << (int)c.red << "," << (int)c.green << "," << (int)c.blue << ","
               << (int)c.alpha << ")";
}

}  // namespace fixtures

namespace {

using fixtures::PngColour;
using fixtures::PngLayout;
using fixtures::encodePng;

// Each test gets a fresh temporary folder and zeroed facts. Tests that loop over cases reuse both,
// so every case overwrites the same icon.png.
class IconFileTest : public ::testing::Test {
protected:
    // Decodes bytes written to a file; facts_ holds what became of it.
    SDL_Surface *load(const std::string &bytes)
    {
        // The file is rewritten before each decode, so a later IMG_Load of path() in the same case
        // reads these very bytes.
        fixtures::writeFile(path(), bytes);
        // The cases below compare outcome, width, height and limit after every call, so they
        // expect each call to set all four of them afresh.
        return loadIconFile(path().c_str(), &facts_);
    }
    std::string path() const { return dir_ / "icon.png"; }

    fixtures::TempDir dir_;
    IconFacts facts_ = {};
};

// Reads one raw pixel value. Rows start pitch bytes apart, since a row may be padded past w *
// BytesPerPixel. For pixels narrower than four bytes, the bytes not copied stay zero from the
// initialisation.
Uint32 pixelAt(const SDL_Surface *surface, int x, int y)
{
    Uint32 value = 0;
    const int bytes = surface->format->BytesPerPixel;
    memcpy(&value, (const Uint8 *)surface->pixels + y * surface->pitch + x * bytes, bytes);
    return value;
}

// Decodes through the surface's own format, so that surfaces of different depths and masks can be
// compared as plain RGBA.
PngColour colourAt(const SDL_Surface *surface, int x, int y)
{
    PngColour colour;
    SDL_GetRGBA(pixelAt(surface, x, y), surface->format, &colour.red, &colour.green,
                &colour.blue, &colour.alpha);
    return colour;
}

// Same format, flags, colour key and pixels, word for word.
::testing::AssertionResult sameSurface(const SDL_Surface *a, const SDL_Surface *b)
{
    // Checked first, so that a failed load reports "no picture" instead of dereferencing null.
    if (a == nullptr || b == nullptr)
        return ::testing::AssertionFailure() << "no picture";
    const SDL_PixelFormat *fa = a->format, *fb = b->format;
    // Pitch, flags, colour key and surface alpha are compared as well as masks. A surface with the
    // right pixels but a different padding or keying mode still fails.
    if (a->w != b->w || a->h != b->h || a->pitch != b->pitch || a->flags != b->flags
        || fa->BitsPerPixel != fb->BitsPerPixel || fa->Rmask != fb->Rmask
        || fa->Gmask != fb->Gmask || fa->Bmask != fb->Bmask || fa->Amask != fb->Amask
        || fa->colorkey != fb->colorkey || fa->alpha != fb->alpha)
        return ::testing::AssertionFailure()
               << a->w << "x" << a->h << " " << (int)fa->BitsPerPixel << " bits, flags "
               << std::hex << a->flags << ", key " << fa->colorkey << " against " << std::dec
               << b->w << "x" << b->h << " " << (int)fb->BitsPerPixel << " bits, flags "
               << std::hex << b->flags << ", key " << fb->colorkey;
    // Raw values are compared, not decoded colours. Because the formats were already found equal,
    // a match here is exact, bit for bit.
    for (int y = 0; y < a->h; y++) {
        for (int x = 0; x < a->w; x++) {
            if (pixelAt(a, x, y) != pixelAt(b, x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Each file is decoded both by loadIconFile and by IMG_Load. The two surfaces must agree in every
// field sameSurface checks, not merely look alike.
TEST_F(IconFileTest, TrueColourIconsAreExactlyWhatTheyAlwaysDecodedTo)
{
    struct Case {
        const char *name;
        int colourType, bitDepth, width, height;
        bool interlaced, transparentColour;
    };
    // The cases include odd sizes such as 7x5 and 13x11, which leave rows unaligned, and the edges
    // of one pixel and of a single 100-pixel row. 100x100 is still expected as ICON_OWN, while the
    // big-icon test expects anything larger to be reduced.
    const Case cases[] = {
        {"RGB", PNG_COLOR_TYPE_RGB, 8, 7, 5, false, false},
        {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, 100, 100, false, false},
        {"RGB with a transparent colour", PNG_COLOR_TYPE_RGB, 8, 9, 9, false, true},
        {"RGB, 16 bits", PNG_COLOR_TYPE_RGB, 16, 6, 3, false, false},
        {"RGBA, 16 bits", PNG_COLOR_TYPE_RGB_ALPHA, 16, 3, 6, false, false},
        {"RGB interlaced", PNG_COLOR_TYPE_RGB, 8, 13, 11, true, false},
        {"RGBA interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, 17, 2, true, false},
        {"RGBA, one pixel", PNG_COLOR_TYPE_RGB_ALPHA, 8, 1, 1, false, false},
        {"RGB, 100 x 1", PNG_COLOR_TYPE_RGB, 8, 100, 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PngLayout layout;
        layout.colourType = c.colourType;
        layout.bitDepth = c.bitDepth;
        layout.width = c.width;
        layout.height = c.height;
        layout.interlaced = c.interlaced;
        layout.transparentColour = c.transparentColour;
        // Pixel (0, 0) is the transparent colour.
        layout.sample = [](int x, int y, int ch) { return (unsigned)(x * 50 + y * 30) * (ch + 1); };
        SDL_Surface *icon = load(encodePng(layout));
        // Loaded after load(), which has just written the file, so the reference comes from the
        // same bytes.
        SDL_Surface *reference = IMG_Load(path().c_str());
        EXPECT_EQ(facts_.outcome, ICON_OWN);
        EXPECT_TRUE(sameSurface(icon, reference));
        // EXPECT does not stop the test, so the null check keeps a failed load from being
        // dereferenced.
        if (c.transparentColour && icon != nullptr)
            EXPECT_EQ(pixelAt(icon, 0, 0), icon->format->colorkey);
        SDL_FreeSurface(icon);
        SDL_FreeSurface(reference);
    }
}

// All three 16-bit channels of pixel 0 equal the transparent colour, and pixel 1 is white (0xffff
// in each channel). The key must pick out the first pixel and not the second.
TEST_F(IconFileTest, ASixteenBitTransparentColourKeysThePixelsOfThatColour)
{
    PngLayout layout;
    layout.bitDepth = 16;
    layout.width = 2;
    layout.height = 1;
    layout.transparentColour = true;
    layout.transparent[0] = 0x1234;
    layout.transparent[1] = 0x5678;
    layout.transparent[2] = 0x9abc;
    // Captures layout by reference. That is sound only because encodePng calls the lambda while
    // layout is still alive, on the next line.
    layout.sample = [&layout](int x, int, int c) { return x == 0 ? layout.transparent[c] : 0xffffu; };
    SDL_Surface *icon = load(encodePng(layout));
    // ASSERT rather than EXPECT, since the lines that follow dereference icon.
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(icon->flags & SDL_SRCCOLORKEY);
    EXPECT_EQ(pixelAt(icon, 0, 0), icon->format->colorkey);
    EXPECT_NE(pixelAt(icon, 1, 0), icon->format->colorkey);
    SDL_FreeSurface(icon);
}

// Paletted and grey files: every pixel its own colour, opaque unless the file says otherwise.
TEST_F(IconFileTest, PalettedAndGreyIconsKeepEveryColour)
{
    // Every entry is fully opaque. oneKey has a single fully transparent entry, and soft has
    // partial alphas down to 1, so the loader cannot treat palette alpha as merely on or off.
    const std::vector<PngColour> opaque = {{0, 0, 0, 255}, {255, 255, 255, 255},
                                           {200, 30, 40, 255}, {10, 220, 90, 255}};
    const std::vector<PngColour> oneKey = {{250, 250, 250, 255}, {0, 0, 0, 0},
                                           {20, 40, 200, 255}};
    const std::vector<PngColour> soft = {{90, 0, 0, 255}, {0, 90, 0, 128}, {0, 0, 90, 0},
                                         {9, 9, 9, 1}};
    struct Case {
        const char *name;
        int colourType, bitDepth;
        std::vector<PngColour> palette;
        bool interlaced;
        // 1 asks for the brightest grey of the bit depth to be transparent, 0 for black.
        int transparentGrey;  // -1: none
    };
    const Case cases[] = {
        {"one colour, 1 bit", PNG_COLOR_TYPE_PALETTE, 1, {{30, 60, 90, 255}}, false, -1},
        {"palette, 1 bit", PNG_COLOR_TYPE_PALETTE, 1, {opaque[0], opaque[1]}, false, -1},
        {"palette, 2 bits", PNG_COLOR_TYPE_PALETTE, 2, opaque, false, -1},
        {"palette, 4 bits", PNG_COLOR_TYPE_PALETTE, 4, opaque, false, -1},
        {"palette, 8 bits", PNG_COLOR_TYPE_PALETTE, 8, opaque, false, -1},
        {"palette, interlaced", PNG_COLOR_TYPE_PALETTE, 8, opaque, true, -1},
        {"palette, one transparent entry", PNG_COLOR_TYPE_PALETTE, 8, oneKey, false, -1},
        {"palette, translucent entries", PNG_COLOR_TYPE_PALETTE, 4, soft, false, -1},
        {"grey, 1 bit", PNG_COLOR_TYPE_GRAY, 1, {}, false, -1},
        {"grey, 1 bit, white transparent", PNG_COLOR_TYPE_GRAY, 1, {}, false, 1},
        {"grey, 2 bits", PNG_COLOR_TYPE_GRAY, 2, {}, false, -1},
        {"grey, 4 bits", PNG_COLOR_TYPE_GRAY, 4, {}, false, -1},
        {"grey, 8 bits", PNG_COLOR_TYPE_GRAY, 8, {}, false, -1},
        {"grey, 8 bits, black transparent", PNG_COLOR_TYPE_GRAY, 8, {}, false, 0},
        {"grey, 16 bits", PNG_COLOR_TYPE_GRAY, 16, {}, false, -1},
        {"grey, interlaced", PNG_COLOR_TYPE_GRAY, 8, {}, true, -1},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {}, false, -1},
        {"grey and alpha, 16 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 16, {}, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PngLayout layout;
        layout.colourType = c.colourType;
        layout.bitDepth = c.bitDepth;
        layout.width = 11;
        layout.height = 7;
        layout.interlaced = c.interlaced;
        layout.palette = c.palette;
        // The largest sample the bit depth holds: 1 for 1 bit, 15 for 4 bits, 65535 for 16 bits.
        const unsigned top = (1u << c.bitDepth) - 1;
        // Zero for grey files, which selects the grey branch in both the sampler and the check.
        const size_t entries = c.palette.size();
        // Sample 0 (black, or palette entry 0) covers the first row.
        layout.sample = [=](int x, int y, int ch) {
            // Example: x = 4, y = 1, ch = 0 gives 31. That is palette index 31 % 4 = 3 with four
            // entries, grey 3 at 2 bits, and grey 31 at 8 bits.
            const unsigned v = y == 0 ? 0 : (unsigned)(x * 7 + y * 3 + ch * 5);
            return entries ? v % entries : v % (top + 1);
        };
        // With black transparent, the whole first row (all samples 0) becomes transparent.
        if (c.transparentGrey >= 0) {
            layout.transparentColour = true;
            // White is the top value of the bit depth, e.g. 1 at 1 bit.
            layout.transparent[0] = (uint16_t)(c.transparentGrey ? top : 0);
        }
        SDL_Surface *icon = load(encodePng(layout));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(facts_.outcome, ICON_OWN);
        // Unlike the true-colour files, which must match IMG_Load's keyed surfaces, these must
        // come out as 32-bit surfaces with per-pixel alpha and no colour key.
        EXPECT_EQ(icon->format->BitsPerPixel, 32);
        EXPECT_NE(icon->format->Amask, 0u);
        EXPECT_TRUE(icon->flags & SDL_SRCALPHA);
        EXPECT_FALSE(icon->flags & SDL_SRCCOLORKEY);
        for (int y = 0; y < layout.height; y++) {
            for (int x = 0; x < layout.width; x++) {
                PngColour expected;
                if (entries) {
                    // The palette entry's own alpha is expected, so transparent and translucent
                    // entries survive.
                    expected = c.palette[layout.sample(x, y, 0)];
                } else {
                    const unsigned grey = layout.sample(x, y, 0);
                    // 16-bit grey keeps its high byte, and lower depths are stretched to 0–255.
                    // For example, 10 at 4 bits gives 10 * 255 / 15 = 170, and 1 at 2 bits gives
                    // 85.
                    const unsigned char level = (unsigned char)(c.bitDepth == 16
                        ? grey >> 8 : grey * 255 / top);
                    expected = {level, level, level, 255};
                    if (c.colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
                        // Channel 1 of the sampler is the alpha sample. Its 16-bit value keeps
                        // only the high byte, as grey does.
                        const unsigned alpha = layout.sample(x, y, 1);
                        expected.alpha = (unsigned char)(c.bitDepth == 16 ? alpha >> 8 : alpha);
                    } else if (c.transparentGrey >= 0 && grey == layout.transparent[0]) {
                        expected.alpha = 0;
                    }
                }
                // ASSERT stops at the first wrong pixel, so a bad case does not print all 77
                // pixels.
                ASSERT_EQ(colourAt(icon, x, y), expected) << "at " << x << "," << y;
            }
        }
        SDL_FreeSurface(icon);
    }
}

// Every case is larger than 100 on some side. The icon is expected to be at most 100 on each side,
// capped independently (300x50 gives 100x50), while facts_ keeps the file's own size.
TEST_F(IconFileTest, BigIconsAreReducedAsTheCentreBoxSamplesThem)
{
    struct Case {
        int colourType, width, height;
    };
    // The largest within the bounds among them: 512x512 RGBA, and the longest sides.
    const Case cases[] = {
        {PNG_COLOR_TYPE_RGB_ALPHA, 512, 512}, {PNG_COLOR_TYPE_RGB_ALPHA, 101, 100},
        {PNG_COLOR_TYPE_RGB_ALPHA, 300, 50},  {PNG_COLOR_TYPE_RGB, 50, 300},
        {PNG_COLOR_TYPE_RGB, 640, 480},       {PNG_COLOR_TYPE_RGB, 1024, 341},
        {PNG_COLOR_TYPE_RGB_ALPHA, 1023, 7},  {PNG_COLOR_TYPE_RGB_ALPHA, 3, 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        PngLayout layout;
        layout.colourType = c.colourType;
        layout.width = c.width;
        layout.height = c.height;
        layout.sample = [](int x, int y, int ch) { return (unsigned)(x * 3 + y * 5 + ch * 60); };
        SDL_Surface *icon = load(encodePng(layout));
        SDL_Surface *full = IMG_Load(path().c_str());
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(facts_.outcome, ICON_REDUCED);
        EXPECT_EQ(facts_.width, c.width);
        EXPECT_EQ(facts_.height, c.height);
        EXPECT_EQ(icon->w, std::min(c.width, 100));
        EXPECT_EQ(icon->h, std::min(c.height, 100));
        // The reduced icon keeps the depth IMG_Load gives the full picture, so the two stretched
        // results can match format for format.
        EXPECT_EQ(icon->format->BitsPerPixel, full->format->BitsPerPixel);
        // The centre box, drawn from the reduced icon and from the full picture.
        SDL_Surface *fromIcon = zoomSurface(icon, 100.0 / icon->w, 100.0 / icon->h, 0);
        SDL_Surface *fromFull = zoomSurface(full, 100.0 / full->w, 100.0 / full->h, 0);
        EXPECT_TRUE(sameSurface(fromIcon, fromFull));
        // All four surfaces are freed, including fromIcon and fromFull, which zoomSurface
        // allocated.
        for (SDL_Surface *s : {icon, full, fromIcon, fromFull})
            SDL_FreeSurface(s);
    }
}

// A small PNG file whose header says width x height.
std::string headerOnly(uint32_t width, uint32_t height, int colourType = PNG_COLOR_TYPE_RGB,
                       bool interlaced = false)
{
    // withPngSize rewrites only the header's size, so the image data still belongs to the default
    // picture. These files claim a size their data does not hold.
    PngLayout layout;
    layout.colourType = colourType;
    layout.interlaced = interlaced;
    // A paletted file needs at least one entry for its index-0 samples to be valid.
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        layout.palette = {{1, 2, 3, 255}};
    layout.sample = [colourType](int x, int y, int c) {
        return colourType == PNG_COLOR_TYPE_PALETTE ? 0u : (unsigned)(x + y + c);
    };
    return fixtures::withPngSize(encodePng(layout), width, height);
}

TEST_F(IconFileTest, DamagedForeignAndOutsizedFilesGiveNoPictureAndPrintNothing)
{
    PngLayout plain;
    // The default layout is 4x4, which is why the damaged-checksum case still reports width and
    // height 4.
    const std::string good = encodePng(plain);
    std::string badHeaderCrc = good;
    // The 8-byte signature, then IHDR's 4-byte length, 4-byte type and 13 bytes of data, put its
    // checksum at offsets 29 to 32. Byte 30 lies inside the checksum, so only the checksum is
    // damaged.
    badHeaderCrc[30] ^= 0x55;
    std::string shortOfData = good;
    shortOfData.replace(8 + 8, 8, std::string("\0\0\0\x40\0\0\0\x40", 8));  // 64 x 64
    struct Case {
        const char *name;
        std::string bytes;
        IconOutcome outcome;
        int width, height;
        IconLimit limit;
    };
    // Side-limit cases cross 1024 by one row or one column. The work-limit cases show the bound
    // depends on colour type and interlacing: 420x420 RGBA interlaced is refused although it is
    // smaller than the 512x512 accepted elsewhere. 0x80000000 exceeds the PNG maximum of 2^31 - 1,
    // so it is damaged with no size reported.
    const Case cases[] = {
        {"empty", "", ICON_DAMAGED, 0, 0},
        {"a signature cut short", good.substr(0, 5), ICON_DAMAGED, 0, 0},
        {"a header cut short", good.substr(0, 20), ICON_DAMAGED, 0, 0},
        {"a GIF with a frame wider than itself",
         std::string("GIF89a\x02\0\x02\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x03\0\x02\0\0\x02\x02"
                     "\x44\x01\0;", 35),
         ICON_UNKNOWN_FORMAT, 0, 0},
        {"an XPM without pixel rows",
         "/* XPM */\nstatic char *x[] = {\n\"2 2 1 1\",\n\"a c #ff0000\",\n};\n",
         ICON_UNKNOWN_FORMAT, 0, 0},
        {"a BMP", std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0", 14), ICON_UNKNOWN_FORMAT, 0, 0},
        {"a JPEG", std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11), ICON_UNKNOWN_FORMAT, 0, 0},
        {"text", "not a picture at all", ICON_UNKNOWN_FORMAT, 0, 0},
        {"zero wide", headerOnly(0, 4), ICON_ZERO_SIZED, 0, 4},
        {"zero high", headerOnly(4, 0), ICON_ZERO_SIZED, 4, 0},
        {"16383 x 16383", headerOnly(16383, 16383), ICON_TOO_LARGE, 16383, 16383,
         ICON_LIMIT_SIDE},
        {"one row past the side", headerOnly(1, 1025), ICON_TOO_LARGE, 1, 1025, ICON_LIMIT_SIDE},
        {"one column past the side", headerOnly(1025, 1), ICON_TOO_LARGE, 1025, 1,
         ICON_LIMIT_SIDE},
        {"wider than libpng's row buffer may be", headerOnly(131065, 1, PNG_COLOR_TYPE_RGB_ALPHA),
         ICON_TOO_LARGE, 131065, 1, ICON_LIMIT_SIDE},
        {"1 x 1048576", headerOnly(1, 1048576), ICON_TOO_LARGE, 1, 1048576, ICON_LIMIT_SIDE},
        {"RGBA a column past 512 x 512", headerOnly(513, 512, PNG_COLOR_TYPE_RGB_ALPHA),
         ICON_TOO_LARGE, 513, 512, ICON_LIMIT_WORK},
        {"RGB 1024 x 1024", headerOnly(1024, 1024), ICON_TOO_LARGE, 1024, 1024, ICON_LIMIT_WORK},
        {"paletted 1024 x 1024", headerOnly(1024, 1024, PNG_COLOR_TYPE_PALETTE), ICON_TOO_LARGE,
         1024, 1024, ICON_LIMIT_WORK},
        {"RGBA interlaced 420 x 420", headerOnly(420, 420, PNG_COLOR_TYPE_RGB_ALPHA, true),
         ICON_TOO_LARGE, 420, 420, ICON_LIMIT_WORK},
        {"wider than any PNG", headerOnly(0x80000000u, 1), ICON_DAMAGED, 0, 0},
        {"a damaged header checksum", badHeaderCrc, ICON_DAMAGED, 4, 4},
        {"less image data than the header says", headerOnly(64, 64), ICON_DAMAGED, 64, 64},
    };
    const std::string error = "an earlier error";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An error set beforehand must still be there afterwards, so a failed load may not leave
        // its own text in SDL_GetError.
        SDL_SetError("%s", error.c_str());
        // Both streams are captured because nothing may be printed for any of these files, libpng
        // warnings included.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        SDL_Surface *icon = load(c.bytes);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(icon, nullptr);
        EXPECT_EQ(facts_.outcome, c.outcome);
        EXPECT_EQ(facts_.width, c.width);
        EXPECT_EQ(facts_.height, c.height);
        EXPECT_EQ(facts_.limit, c.limit);
        EXPECT_EQ(SDL_GetError(), error);
        SDL_FreeSurface(icon);
    }
}

// A chunk of any type, with its checksum.
std::string pngChunk(const std::string &type, const std::string &data)
{
    std::string chunk;
    for (int i = 0; i < 4; i++)
        chunk += (char)(data.size() >> (24 - 8 * i));
    chunk += type + data;
    const uint32_t crc = fixtures::pngCrc((const unsigned char *)chunk.data() + 4, chunk.size() - 4);
    for (int i = 0; i < 4; i++)
        chunk += (char)(crc >> (24 - 8 * i));
    return chunk;
}

// However long a file claims to be, an icon is read no further than ICON_MAX_FILE_BYTES: a
// 2 GB chunk of nothing once held the launcher for as long as it took to read it.
TEST_F(IconFileTest, NoIconFileIsReadPastItsByteBound)
{
    const std::string picture = encodePng(PngLayout());
    const size_t afterHeader = fixtures::pngChunkEnd(picture, "IHDR");
    const std::string head = picture.substr(0, afterHeader), rest = picture.substr(afterHeader);
    // A chunk's length field and type, its data to be made by extending the file.
    const std::string hugeChunk = std::string("\x7f\xf0\0\0prVt", 8);
    // truncate grows the file to this length without writing its bytes, so the test stays quick
    // whether or not the loader stops early.
    const off_t hugeSize = 0x7ff00000;

    std::string manyChunks = head;
    // Each appended chunk is 65548 bytes, and they are added until the file exceeds the bound.
    while (manyChunks.size() <= (size_t)ICON_MAX_FILE_BYTES)
        manyChunks += pngChunk("prVt", std::string(65536, 'x'));
    manyChunks += rest;
    std::string exactlyAtTheBound = head;
    // 12 is a chunk's length, type and checksum fields together, so the file lands exactly on the
    // bound, as asserted below.
    const size_t padding = ICON_MAX_FILE_BYTES - head.size() - rest.size() - 12;
    exactlyAtTheBound += pngChunk("prVt", std::string(padding, '\0')) + rest;
    ASSERT_EQ(exactlyAtTheBound.size(), (size_t)ICON_MAX_FILE_BYTES);
    // The end marker is never read: its twelve bytes may lie past the bound.
    const std::string endPastTheBound =
        head + pngChunk("prVt", std::string(padding + 12, '\0')) + rest;
    // One byte more, so the image data's own last byte lies past the bound.
    const std::string picturePastTheBound =
        head + pngChunk("prVt", std::string(padding + 13, '\0')) + rest;

    struct Case {
        const char *name;
        std::string bytes;
        off_t extendTo;  // the file made sparse up to this length, 0 for as written
        IconOutcome outcome;
        IconLimit limit;
    };
    const Case cases[] = {
        {"a 2 GB chunk before the picture", head + hugeChunk, hugeSize, ICON_TOO_LARGE,
         ICON_LIMIT_FILE},
        {"small chunks adding up past the bound", manyChunks, 0, ICON_TOO_LARGE, ICON_LIMIT_FILE},
        {"a file as long as the bound", exactlyAtTheBound, 0, ICON_OWN, ICON_LIMIT_NONE},
        {"only the end marker past the bound", endPastTheBound, 0, ICON_OWN, ICON_LIMIT_NONE},
        {"the picture a byte past the bound", picturePastTheBound, 0, ICON_TOO_LARGE,
         ICON_LIMIT_FILE},
        // Nothing after the picture is read.
        {"a 2 GB chunk after the picture", picture.substr(0, picture.size() - 12) + hugeChunk,
         hugeSize, ICON_OWN, ICON_LIMIT_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written directly rather than through load(), so that the file can be extended before it
        // is decoded.
        fixtures::writeFile(path(), c.bytes);
        if (c.extendTo != 0)
            ASSERT_EQ(truncate(path().c_str(), c.extendTo), 0);
        SDL_Surface *icon = loadIconFile(path().c_str(), &facts_);
        EXPECT_EQ(facts_.outcome, c.outcome);
        EXPECT_EQ(facts_.limit, c.limit);
        // Width 4 in every case, refused ones included: the header is read before any bound is
        // met.
        EXPECT_EQ(facts_.width, 4);
        EXPECT_EQ(icon != nullptr, c.outcome == ICON_OWN);
        SDL_FreeSurface(icon);
    }
}

// What an interrupted copy leaves: the file ends anywhere before the end of its image data.
// Chunks before the image data once made the decoder spin for ever on stale bytes.
TEST_F(IconFileTest, AFileCutShortAnywhereIsDamagedAndQuiet)
{
    for (bool interlaced : {false, true}) {
        PngLayout layout;
        layout.colourType = PNG_COLOR_TYPE_PALETTE;
        layout.palette = {{1, 2, 3, 255}, {4, 5, 6, 0}};
        layout.sample = [](int x, int y, int) { return (unsigned)((x + y) % 2); };
        // Adds chunks before the image data, including a tEXt that the next test damages, so that
        // a cut can also fall inside them.
        layout.ancillary = true;
        layout.interlaced = interlaced;
        const std::string file = encodePng(layout);
        const size_t imageEnd = fixtures::pngChunkEnd(file, "IDAT");
        ASSERT_NE(imageEnd, std::string::npos);
        // Every prefix shorter than the end of the image data, from the empty file up. ASSERT
        // stops at the first length that fails, which SCOPED_TRACE names.
        for (size_t length = 0; length < imageEnd; length++) {
            SCOPED_TRACE(length);
            testing::internal::CaptureStderr();
            SDL_Surface *icon = load(file.substr(0, length));
            ASSERT_EQ(testing::internal::GetCapturedStderr(), "");
            ASSERT_EQ(icon, nullptr);
            ASSERT_EQ(facts_.outcome, ICON_DAMAGED);
        }
        // Only the end marker missing: the picture is whole.
        SDL_Surface *icon = load(file.substr(0, imageEnd));
        EXPECT_NE(icon, nullptr);
        SDL_FreeSurface(icon);
    }
}

TEST_F(IconFileTest, ADamagedNoteBesideThePictureIsSkippedQuietly)
{
    PngLayout layout;
    layout.ancillary = true;
    std::string file = encodePng(layout);
    const size_t textEnd = fixtures::pngChunkEnd(file, "tEXt");
    ASSERT_NE(textEnd, std::string::npos);
    // The last byte of the chunk is the low byte of its checksum.
    file[textEnd - 1] ^= 0x01;  // its checksum
    testing::internal::CaptureStderr();
    SDL_Surface *icon = load(file);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(icon, nullptr);
    EXPECT_EQ(facts_.outcome, ICON_OWN);
    SDL_FreeSurface(icon);
}

TEST_F(IconFileTest, WhatIsNotARegularFileIsNeverRead)
{
    fixtures::makeDirs(dir_ / "folder.png");
    // Opening a FIFO for reading waits for a writer that never comes here, so it must be
    // classified without being read.
    ASSERT_EQ(mkfifo((dir_ / "fifo.png").c_str(), 0644), 0);
    struct Case {
        std::string path;
        IconOutcome outcome;
    };
    const Case cases[] = {
        {dir_ / "missing.png", ICON_MISSING},
        {dir_ / "folder.png", ICON_NOT_REGULAR},
        {dir_ / "fifo.png", ICON_NOT_REGULAR},
        {"/dev/zero", ICON_NOT_REGULAR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(loadIconFile(c.path.c_str(), &facts_), nullptr);
        EXPECT_EQ(facts_.outcome, c.outcome);
    }
    // A null facts pointer is accepted, and the result is still null.
    EXPECT_EQ(loadIconFile((dir_ / "missing.png").c_str(), nullptr), nullptr);
}

}  // namespace
