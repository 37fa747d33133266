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

// Starts the font engine and opens the embedded font at both sizes. Returns 0 when both are
// open, 1 after printing a line when either is not; ends the process with status 2 when the
// font engine cannot start.
int initFonts(void);

// Decodes the six embedded screen pictures in order, stopping at the first that fails.
// Returns 0, or 1 after printing a line.
int loadPictures(void);

// A freshly decoded copy of the fallback program icon, owned by the caller; NULL if it
// cannot be decoded.
SDL_Surface *decodeDefaultIcon(void);

#endif
