// Pictures and texts made ready once for the pixel kernels that draw them, kept in a cache
// and shared by reference with the frames that draw them; and how a surface is seen by the
// kernels.
#ifndef CAROUSEL_PREPARED_H
#define CAROUSEL_PREPARED_H

#include <SDL.h>

#include "view/pixels.h"

// The one display layout the kernels draw on: 32 bits, 0xXXRRGGBB.
int kernelsDrawOn(const SDL_Surface *destination);

PixelPlane planeOf(const SDL_Surface *surface);

// What a picture is made ready as: the decoders' RGBA, 24-bit RGB (SDL's colour key honoured),
// rendered text blended upright, or rendered text read turned a quarter turn.
enum PreparedKind {
    PREPARED_RGBA,
    PREPARED_RGB,
    PREPARED_TEXT,
    PREPARED_TURNED_TEXT
};

// A picture made ready for its kernel, shared by reference between the cache and the frames
// that draw it; it holds a reference to its picture.
struct Prepared {
    int references;
    SDL_Surface *picture;
    PreparedKind kind;
    BlendSource source;  // pictures
    TextSource text;     // texts; turned ones have their runs by column
    int turned;
    QuarterTurn turn;
    // Texts: the box of their inked pixels, from where the text is drawn; the rest of a text
    // leaves the display as it was.
    PixelBox inked;
};

// The prepared copy of the picture, made on a miss and cached (the sixteen used last); NULL
// when it cannot be made. The picture must not change once prepared.
Prepared *preparedFor(SDL_Surface *picture, PreparedKind kind);

// A reference to a prepared copy taken and given back; the last one frees it and lets go of
// its picture. NULL is let be.
void holdPrepared(Prepared *prepared);
void releasePrepared(Prepared *prepared);

// Evicts every cached prepared copy (those that frames still draw stay until those frames go).
// Returns whether any was cached.
int evictPrepared(void);

#endif
