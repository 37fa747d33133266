// The embedded pictures' decoder: a PNG file held in memory, read by libpng.
#ifndef CAROUSEL_PICTURE_H
#define CAROUSEL_PICTURE_H

#include <SDL.h>

// Decodes a non-paletted RGB or RGBA PNG file (8 or 16 bits a channel, 16 cut to 8, no
// transparency chunk) held in bytes into a new software surface, the channels in the file's
// byte order: RGB as 24 bits without alpha, RGBA as 32 bits with per-pixel alpha switched on,
// no colour key. The caller frees it. Returns NULL with SDL's error text set when the bytes
// hold no such picture or memory runs out. Prints nothing.
SDL_Surface *decodePicture(const unsigned char *bytes, int length);

#endif
