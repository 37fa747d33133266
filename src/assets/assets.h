// The pictures and the font that Carousel carries inside its executable, and their decoding.
#ifndef CAROUSEL_ASSETS_H
#define CAROUSEL_ASSETS_H

#include <SDL.h>

#include "assets/font.h"

enum {
    LARGE_FONT_POINTS = 42,
    SMALL_FONT_POINTS = 22
};

extern SDL_Surface *browserBackground;
extern SDL_Surface *titleCard;
extern SDL_Surface *batteryEmpty;
extern SDL_Surface *batteryHalf;
extern SDL_Surface *batteryFull;
extern SDL_Surface *batteryExternal;

extern TextFont *largeFont;
extern TextFont *smallFont;

enum FontsOpening {
    FONTS_OPEN = 0,
    FONTS_NOT_OPEN = 1,
    FONTS_NO_ENGINE = 2
};

// Starts the font engine and opens the embedded font at both sizes. Returns FONTS_OPEN when
// both are open, else after printing a line FONTS_NO_ENGINE when the font engine cannot start
// (the launcher then ends with status 2) or FONTS_NOT_OPEN when a size cannot be opened.
int initFonts(void);

// Decodes the six embedded screen pictures in order, stopping at the first that fails.
// Returns 0, or 1 after printing a line.
int loadPictures(void);

// A freshly decoded copy of the fallback program icon, owned by the caller; NULL if it
// cannot be decoded.
SDL_Surface *decodeDefaultIcon(void);

#endif
