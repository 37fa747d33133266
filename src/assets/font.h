// Text over FreeType: a TrueType font held in memory, opened at a size, and Latin-1 text
// rendered anti-aliased with per-pixel alpha.
//
// The text surface is laid out exactly as SDL_ttf 2.0 lays out its blended text: FreeType's
// hinted metrics rounded to whole pixels, kerning from the font's table, glyphs placed on the
// font's ascent line, and the surface as high as the font or as the deepest glyph needs.
#ifndef CAROUSEL_FONT_H
#define CAROUSEL_FONT_H

#include <SDL.h>

struct TextFont;

// Starts the font engine; later calls do nothing. Returns 0, or 1 with SDL's error text set.
int startFontEngine(void);

// Opens the font file held in bytes at the given size in points, one point a pixel. The bytes
// must stay unchanged while the font is open. Returns NULL with SDL's error text set when the
// engine is not started or the bytes hold no usable font.
TextFont *openFont(const unsigned char *bytes, long length, int points);

// Closes the font and frees every glyph it kept.
void closeFont(TextFont *font);

// The text, taken as Latin-1, as a new 32-bit surface (0xAARRGGBB, per-pixel alpha switched on)
// just large enough for it: every pixel in the colour, the glyphs' coverage as alpha. The
// caller frees it. Returns NULL with SDL's error text "Text has zero width" for an empty text
// or one the font cannot lay out, or another text when the surface cannot be made. A byte
// without a glyph of its own shows the font's missing-glyph shape. Each glyph is rendered
// once, when a text first needs it, and kept for as long as the font is open.
SDL_Surface *renderText(TextFont *font, const char *text, SDL_Color colour);

#endif
