// Text over FreeType: opening the embedded font and rendering Latin-1 text with alpha.
#include "assets/font.h"

#include <stdlib.h>
#include <string.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "common/errortext.h"
#include "common/memory.h"
#include "platform/platform.h"

enum {
    LATIN1_CODES = 256,
    // SDL 1.2 keeps a surface's row length in 16 bits: 16383 pixels of 32 bits at most.
    TEXT_MAX_WIDTH = 16383
};

// FreeType's 26.6 fixed point rounded to whole pixels, as the layout takes it.
static int pixelsFloor(FT_Pos value)
{
    return (int)((value & -64) / 64);
}

static int pixelsCeiling(FT_Pos value)
{
    return (int)(((value + 63) & -64) / 64);
}

// One glyph at the font's size: its box in whole pixels (x to the right of the pen, y up from
// the baseline), how far below the text's top edge it starts, and its coverage, width bytes a
// row.
struct Glyph {
    int ready;
    FT_UInt index;
    int minX, maxX, minY, maxY;
    int top;
    int advance;
    int width, rows;
    unsigned char *coverage;
};

struct TextFont {
    FT_Face face;
    int ascent;
    int height;
    int kerned;
    Glyph glyphs[LATIN1_CODES];
};

static FT_Library engine = NULL;

// Set when a glyph could not be had for want of memory.
static int glyphShortOfMemory = 0;

int startFontEngine(void)
{
    if (engine != NULL)
        return 0;
    if (FT_Init_FreeType(&engine) != 0) {
        engine = NULL;
        SDL_SetError("Couldn't init FreeType engine");
        return 1;
    }
    return 0;
}

// The first Unicode map the face has, Windows' before the others as they come; FreeType's own
// choice stays when there is none.
static void chooseCharacterMap(FT_Face face)
{
    for (int i = 0; i < face->num_charmaps; i++) {
        const FT_CharMap map = face->charmaps[i];
        if ((map->platform_id == 3 && (map->encoding_id == 1 || map->encoding_id == 0))
            || (map->platform_id == 2 && map->encoding_id == 1) || map->platform_id == 0) {
            FT_Set_Charmap(face, map);
            return;
        }
    }
}

TextFont *openFont(const unsigned char *bytes, long length, int points)
{
    if (engine == NULL) {
        SDL_SetError("Library not initialized");
        return NULL;
    }
    TextFont *font = (TextFont *)calloc(1, sizeof(TextFont));
    if (font == NULL) {
        SDL_SetError("Out of memory");
        return NULL;
    }
    FT_Open_Args source;
    memset(&source, 0, sizeof source);
    source.flags = FT_OPEN_MEMORY;
    source.memory_base = bytes;
    source.memory_size = length;
    if (FT_Open_Face(engine, &source, 0, &font->face) != 0) {
        free(font);
        SDL_SetError("Couldn't load font file");
        return NULL;
    }
    FT_Face face = font->face;
    chooseCharacterMap(face);
    // The renderer's 72 dots an inch make a point one pixel. Only outlines take any size.
    if (!FT_IS_SCALABLE(face) || FT_Set_Char_Size(face, 0, (FT_F26Dot6)points * 64, 0, 0) != 0) {
        FT_Done_Face(face);
        free(font);
        SDL_SetError("Couldn't set font size");
        return NULL;
    }
    const FT_Fixed scale = face->size->metrics.y_scale;
    font->ascent = pixelsCeiling(FT_MulFix(face->ascender, scale));
    const int descent = pixelsCeiling(FT_MulFix(face->descender, scale));
    // The baseline row counts too.
    font->height = font->ascent - descent + 1;
    font->kerned = FT_HAS_KERNING(face) ? 1 : 0;
    return font;
}

void closeFont(TextFont *font)
{
    if (font == NULL)
        return;
    for (int i = 0; i < LATIN1_CODES; i++)
        free(font->glyphs[i].coverage);
    FT_Done_Face(font->face);
    free(font);
}

// Loads, measures and renders the glyph of a Latin-1 byte, the first time it is asked for.
// Returns NULL when FreeType cannot.
static const Glyph *glyphOf(TextFont *font, unsigned char code)
{
    Glyph *glyph = &font->glyphs[code];
    if (glyph->ready)
        return glyph;
    FT_Face face = font->face;
    // Latin-1 bytes are the first 256 Unicode code points.
    const FT_UInt index = FT_Get_Char_Index(face, code);
    FT_Error error = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
    const FT_Glyph_Metrics metrics = face->glyph->metrics;
    if (error == 0)
        error = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    if (error != 0) {
        glyphShortOfMemory = error == FT_Err_Out_Of_Memory;
        return NULL;
    }
    const FT_Bitmap &bitmap = face->glyph->bitmap;
    // Outlines render as 8-bit coverage, rows downwards.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < 0)
        return NULL;
    const int width = (int)bitmap.width;
    const int rows = (int)bitmap.rows;
    unsigned char *coverage = NULL;
    if (width > 0 && rows > 0) {
        coverage = (unsigned char *)malloc((size_t)width * (size_t)rows);
        if (coverage == NULL) {
            glyphShortOfMemory = 1;
            return NULL;
        }
        for (int row = 0; row < rows; row++)
            memcpy(coverage + row * width, bitmap.buffer + row * bitmap.pitch, (size_t)width);
    }
    glyph->index = index;
    glyph->minX = pixelsFloor(metrics.horiBearingX);
    glyph->maxX = pixelsCeiling(metrics.horiBearingX + metrics.width);
    glyph->maxY = pixelsFloor(metrics.horiBearingY);
    glyph->minY = glyph->maxY - pixelsCeiling(metrics.height);
    glyph->top = font->ascent - glyph->maxY;
    glyph->advance = pixelsCeiling(metrics.horiAdvance);
    glyph->width = width;
    glyph->rows = rows;
    glyph->coverage = coverage;
    glyph->ready = 1;
    return glyph;
}

// How far the pen moves between two glyphs beyond the first one's advance, in whole pixels.
static int kerningBetween(const TextFont *font, FT_UInt previous, FT_UInt next)
{
    if (!font->kerned || previous == 0 || next == 0)
        return 0;
    FT_Vector delta;
    if (FT_Get_Kerning(font->face, previous, next, FT_KERNING_DEFAULT, &delta) != 0)
        return 0;
    return (int)(delta.x >> 6);
}

// The text's box: from the leftmost ink to the furthest the pen or any ink reaches, and from
// the top edge down to the deepest glyph, at least the font's height. Returns 0, or 1 when a
// glyph cannot be had.
static int measureText(TextFont *font, const unsigned char *text, int *width, int *height)
{
    int left = 0;
    int right = 0;
    int lowest = 0;
    int pen = 0;
    FT_UInt previous = 0;
    for (const unsigned char *c = text; *c != '\0'; c++) {
        const Glyph *glyph = glyphOf(font, *c);
        if (glyph == NULL)
            return 1;
        pen += kerningBetween(font, previous, glyph->index);
        if (pen + glyph->minX < left)
            left = pen + glyph->minX;
        const int reach = pen + (glyph->advance > glyph->maxX ? glyph->advance : glyph->maxX);
        if (reach > right)
            right = reach;
        pen += glyph->advance;
        if (glyph->minY < lowest)
            lowest = glyph->minY;
        previous = glyph->index;
    }
    *width = right - left;
    *height = font->ascent - lowest < font->height ? font->height : font->ascent - lowest;
    return 0;
}

// Glyphs are laid from the left edge, moved right only when the first one reaches left of its
// pen; ink beyond a row's end runs on into the next row, and what would fall outside the
// surface is dropped. Overlapping ink combines its coverage bit by bit.
static void layGlyphs(TextFont *font, const unsigned char *text, Uint32 colour,
                      SDL_Surface *surface)
{
    Uint32 *pixels = (Uint32 *)surface->pixels;
    const long stride = surface->pitch / 4;
    const long end = stride * surface->h;
    int pen = 0;
    int first = 1;
    FT_UInt previous = 0;
    for (const unsigned char *c = text; *c != '\0'; c++) {
        const Glyph *glyph = &font->glyphs[*c];
        const int width = glyph->width < glyph->maxX - glyph->minX ? glyph->width
                                                                    : glyph->maxX - glyph->minX;
        pen += kerningBetween(font, previous, glyph->index);
        if (first && glyph->minX < 0)
            pen -= glyph->minX;
        first = 0;
        for (int row = 0; row < glyph->rows; row++) {
            const int y = row + glyph->top;
            if (y < 0 || y >= surface->h)
                continue;
            long at = (long)y * stride + pen + glyph->minX;
            const unsigned char *coverage = glyph->coverage + row * glyph->width;
            for (int column = 0; column < width && at < end; column++, at++) {
                if (at >= 0)
                    pixels[at] |= colour | (Uint32)coverage[column] << 24;
            }
        }
        pen += glyph->advance;
        previous = glyph->index;
    }
}

// The text's surface, laid out but not yet drawn; NULL with SDL's error text set when it cannot
// be had, *shortOfMemory telling whether for want of memory.
static SDL_Surface *textSurface(TextFont *font, const unsigned char *text, int *shortOfMemory)
{
    int width = 0;
    int height = 0;
    glyphShortOfMemory = 0;
    *shortOfMemory = 0;
    if (measureText(font, text, &width, &height) != 0 || width == 0) {
        *shortOfMemory = glyphShortOfMemory;
        SDL_SetError("Text has zero width");
        return NULL;
    }
    if (width > TEXT_MAX_WIDTH) {
        SDL_SetError("Text too wide");
        return NULL;
    }
    SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x00FF0000,
                                                0x0000FF00, 0x000000FF, 0xFF000000);
    *shortOfMemory = surface == NULL;
    return surface;
}

SDL_Surface *renderText(TextFont *font, const char *text, SDL_Color colour)
{
    const unsigned char *bytes = (const unsigned char *)text;
    int shortOfMemory = 0;
    // SDL's error text is left as a render that needed no second try leaves it.
    const KeptErrorText error = keepErrorText();
    SDL_Surface *surface = textSurface(font, bytes, &shortOfMemory);
    if (surface == NULL && shortOfMemory && evictCaches()) {
        restoreErrorText(error);
        surface = textSurface(font, bytes, &shortOfMemory);
    }
    if (surface == NULL)
        return NULL;
    // Every pixel takes the colour, clear until a glyph's coverage reaches it.
    const Uint32 pixel = (Uint32)colour.r << 16 | (Uint32)colour.g << 8 | (Uint32)colour.b;
    SDL_FillRect(surface, NULL, pixel);
    layGlyphs(font, bytes, pixel, surface);
    return surface;
}
