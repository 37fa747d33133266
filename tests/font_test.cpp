// Our text over FreeType against SDL_ttf 2.0's TTF_RenderText_Blended on the embedded font:
// the same surface, format and every pixel, or the same refusal and error text.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "assets/embedded.h"
#include "assets/font.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "view/browser.h"

#include "support/surfaces.h"

namespace {

using fixtures::surfaceDifference;

TTF_Font *openOracle(int points)
{
    return TTF_OpenFontRW(SDL_RWFromConstMem(embeddedFont.bytes, embeddedFont.length), 1, points);
}

// One size: the launcher's own font where it has one, and SDL_ttf's over the same bytes.
struct Size {
    int points;
    TextFont *ours;
    TTF_Font *oracle;
};

const SDL_Color BLACK = {0, 0, 0, 0};
const SDL_Color NAME_GREY_COLOUR = {200, 200, 200, 0};
const SDL_Color ODD = {1, 128, 254, 0};
const SDL_Color WHITE = {255, 255, 255, 0};

class FontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO));
        ASSERT_EQ(0, initFonts());
        ASSERT_EQ(0, TTF_Init());
        // The card check labels its contact sheet at 13 points.
        sizes = {{LARGE_FONT_POINTS, largeFont, openOracle(LARGE_FONT_POINTS)},
                 {SMALL_FONT_POINTS, smallFont, openOracle(SMALL_FONT_POINTS)},
                 {13, openFont(embeddedFont.bytes, embeddedFont.length, 13), openOracle(13)}};
        for (const Size &size : sizes) {
            ASSERT_NE(size.ours, nullptr);
            ASSERT_NE(size.oracle, nullptr);
        }
    }

    // Renders the text with both and names what differs, if anything; a refusal must leave
    // the same error text.
    static std::string differenceFor(const Size &size, const std::string &text, SDL_Color colour)
    {
        SDL_SetError("earlier");
        SDL_Surface *ours = renderText(size.ours, text.c_str(), colour);
        const std::string ourError = SDL_GetError();
        SDL_SetError("earlier");
        SDL_Surface *theirs = TTF_RenderText_Blended(size.oracle, text.c_str(), colour);
        const std::string theirError = SDL_GetError();
        std::string difference = surfaceDifference(ours, theirs);
        if (difference.empty() && ourError != theirError)
            difference = "error text \"" + ourError + "\" against \"" + theirError + "\"";
        SDL_FreeSurface(ours);
        SDL_FreeSurface(theirs);
        return difference;
    }

    static void expectSame(const std::vector<std::string> &texts, SDL_Color colour)
    {
        for (const Size &size : sizes)
            for (const std::string &text : texts)
                EXPECT_EQ("", differenceFor(size, text, colour))
                    << size.points << " points, \"" << text << "\" (" << text.size() << " bytes)";
    }

    static std::vector<Size> sizes;
};

std::vector<Size> FontTest::sizes;

TEST_F(FontTest, EveryByteAloneIsSdlTtfsTextInEveryColour)
{
    // 32-126 and 160-255 have glyphs; the rest show the font's missing-glyph shape.
    std::vector<std::string> bytes;
    for (int code = 1; code < 256; code++)
        bytes.push_back(std::string(1, (char)code));
    for (SDL_Color colour : {BLACK, NAME_GREY_COLOUR, ODD, WHITE})
        expectSame(bytes, colour);
}

TEST_F(FontTest, KernedPairsAreSdlTtfsText)
{
    // Every pair of Latin-1 glyphs that the font kerns at the size, found by FreeType itself.
    FT_Library library;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    FT_Face face;
    ASSERT_EQ(0, FT_New_Memory_Face(library, embeddedFont.bytes, embeddedFont.length, 0, &face));
    ASSERT_TRUE(FT_HAS_KERNING(face));
    for (const Size &size : sizes) {
        ASSERT_EQ(0, FT_Set_Char_Size(face, 0, size.points * 64, 0, 0));
        std::vector<std::string> pairs;
        for (int first = 32; first < 256; first++)
            for (int second = 32; second < 256; second++) {
                if ((first > 126 && first < 160) || (second > 126 && second < 160))
                    continue;
                FT_Vector delta;
                FT_Get_Kerning(face, FT_Get_Char_Index(face, first),
                               FT_Get_Char_Index(face, second), FT_KERNING_DEFAULT, &delta);
                if (delta.x >> 6 != 0)
                    pairs.push_back(std::string{(char)first, (char)second});
            }
        EXPECT_GT(pairs.size(), 100u) << size.points << " points";
        for (const std::string &pair : pairs)
            EXPECT_EQ("", differenceFor(size, pair, BLACK)) << size.points << " points, " << pair;
        // Kerning runs on through a word, and a byte without a glyph breaks it.
        EXPECT_EQ("", differenceFor(size, "AVAWAYATLTLVLYPAFATyTo", BLACK));
        EXPECT_EQ("", differenceFor(size, "A\x80V\x7fW\x9f", BLACK));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(FontTest, TheLaunchersTextsAreSdlTtfsText)
{
    resetCatalogue();
    const std::string card = std::string(getenv("CAROUSEL_TEST_SOURCE_DIR")) + "/demo/card/";
    scanTree(card.c_str());
    loadDescriptions();
    ASSERT_GE(entryCount, 5);
    std::vector<std::string> texts;
    for (int i = 0; i < entryCount; i++) {
        texts.push_back(Catalogue[i].name);
        texts.push_back(Catalogue[i].description);
    }
    resetCatalogue();

    // The longest name and description the catalogue holds, and texts that start with ink
    // left of the pen, reach above the ascent or below the descent, overlap, or have none.
    std::string name;
    while (name.size() < ENTRY_NAME_SIZE - 1)
        name += "Jeux d'\xE9t\xE9 \xC5ngstr\xF6m ";
    name.resize(ENTRY_NAME_SIZE - 1);
    std::string description;
    while (description.size() < ENTRY_DESCRIPTION_SIZE - 1)
        description += "The quick brown fox jumps over the lazy dog; \xC0 bient\xF4t! ";
    description.resize(ENTRY_DESCRIPTION_SIZE - 1);
    std::string latin1;
    for (int code = 32; code < 256; code++)
        latin1 += (char)code;
    const std::string more[] = {"", " ", "  ", name, description, latin1, "j", "jjj", "_j_",
                                "\xC5\xC9\xD1", "gjpqy", "ffi fl //\\\\", "W.W.W", "\x7f", "\x80",
                                "\x7f\x80\x9f", "a\x85z", "Carousel", "Carousel"};
    texts.insert(texts.end(), more, more + sizeof more / sizeof more[0]);
    expectSame(texts, BLACK);
    expectSame(texts, NAME_GREY_COLOUR);
}

// FreeType flattens curves by another method on 32-bit ARM unless built otherwise, and the
// round letters of the large font then cover a unit here and there more or less: the coverage
// of these, as one checksum, is the same number on every machine.
TEST_F(FontTest, RoundLettersCoverTheSameOnEveryMachine)
{
    SDL_Surface *text = renderText(largeFont, "0COQ\xc7\xd2\xd8", BLACK);
    ASSERT_NE(text, nullptr);
    uint32_t checksum = 2166136261u;
    for (int y = 0; y < text->h; y++)
        for (int x = 0; x < text->w; x++) {
            const Uint8 *row = (const Uint8 *)text->pixels + y * text->pitch;
            const Uint32 pixel = ((const Uint32 *)row)[x];
            checksum = (checksum ^ (pixel >> 24)) * 16777619u;
        }
    EXPECT_EQ(text->w, 243);
    EXPECT_EQ(text->h, 50);
    EXPECT_EQ(checksum, 4240937056u);
    SDL_FreeSurface(text);
}

TEST_F(FontTest, AGlyphRenderedOnceDrawsTheSameInEveryText)
{
    // Each text again after the others: glyphs kept from one text serve the next unchanged.
    const std::vector<std::string> texts = {"Race", "Race 2", "ecaR", "Race", "R", "2 Race"};
    expectSame(texts, BLACK);
    expectSame(texts, ODD);
}

// SDL 1.2 cannot hold rows of more than 16383 pixels of 32 bits (SDL_ttf wrote past such a
// surface); no name or description the catalogue holds comes near it at its size.
TEST_F(FontTest, ATextWiderThanASurfaceCanHoldIsRefused)
{
    const std::string wide(1000, 'W');
    SDL_SetError("earlier");
    EXPECT_EQ(nullptr, renderText(largeFont, wide.c_str(), BLACK));
    EXPECT_STREQ("Text too wide", SDL_GetError());
    SDL_Surface *widest = renderText(smallFont, std::string(ENTRY_DESCRIPTION_SIZE - 1, 'W').c_str(),
                                     BLACK);
    ASSERT_NE(nullptr, widest);
    SDL_FreeSurface(widest);
}

TEST_F(FontTest, BytesThatHoldNoFontAreRefusedAsSdlTtfRefusesThem)
{
    const std::string damaged[] = {std::string(64, 'x'), std::string("\0\1\0\0", 4),
                                   std::string((const char *)embeddedFont.bytes, 12)};
    for (const std::string &bytes : damaged) {
        SDL_SetError("earlier");
        TextFont *ours = openFont((const unsigned char *)bytes.data(), (long)bytes.size(), 42);
        const std::string ourError = SDL_GetError();
        SDL_SetError("earlier");
        TTF_Font *theirs = TTF_OpenFontRW(SDL_RWFromConstMem(bytes.data(), (int)bytes.size()), 1,
                                          42);
        EXPECT_EQ(ours, nullptr);
        EXPECT_EQ(theirs, nullptr);
        EXPECT_EQ(ourError, SDL_GetError());
        closeFont(ours);
    }
}

}  // namespace
