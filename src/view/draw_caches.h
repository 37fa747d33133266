// The caches of the drawing primitives: the copies they draw from (a picture converted to the
// destination's format, a picture scaled to a box, a rendered text), made on a miss and kept
// for the next call that asks for the same.
#ifndef CAROUSEL_DRAW_CACHES_H
#define CAROUSEL_DRAW_CACHES_H

#include <SDL.h>

#include "assets/assets.h"

enum TextForm {
    TEXT_UPRIGHT,
    TEXT_TURNED
};

// Registers the caches for eviction as memory runs short; called before anything is cached.
void offerDrawCaches(void);

// The picture as the blit would convert it for the destination, made on a miss; the picture
// itself when no conversion is needed or it cannot be cached.
SDL_Surface *inDestinationFormat(SDL_Surface *picture, SDL_Surface *destination);

// The picture scaled to width x height, cached for the next call that asks for the same; NULL
// if it cannot be made. *cached tells whether the copy is cached or the caller's to free.
SDL_Surface *scaledTo(SDL_Surface *picture, double width, double height, int *cached);

// The text rendered in the font and colour, held for the caller (who frees it); NULL when it
// fails to render, which leaves its error text as rendering always does.
SDL_Surface *heldText(TextFont *font, TextForm form, const char *text, SDL_Color colour);

#endif
