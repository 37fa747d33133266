// Two surfaces compared as drawing code reads them: size, row length, flags, pixel format,
// colour key, surface alpha and every pixel of every row.
#ifndef CAROUSEL_TEST_SURFACES_H
#define CAROUSEL_TEST_SURFACES_H

#include <string.h>

#include <sstream>
#include <string>

#include <SDL.h>

namespace fixtures {

// Empty when the two are the same, else what differs first.
inline std::string surfaceDifference(const SDL_Surface *ours, const SDL_Surface *theirs)
{
    // Two NULLs compare equal; otherwise the message names the side that is NULL.
    if (ours == nullptr || theirs == nullptr)
        return ours == theirs ? "" : ours == nullptr ? "ours is NULL" : "theirs is NULL";
    std::ostringstream out;
    const SDL_PixelFormat *a = ours->format;
    const SDL_PixelFormat *b = theirs->format;
    // Only the first mismatch is written, because later calls see a non-empty stream; the order of
    // the calls below sets which difference gets reported.
    auto field = [&out](const char *name, long mine, long other) {
        if (mine != other && out.tellp() == 0)
            out << name << " " << mine << " against " << other;
    };
    field("width", ours->w, theirs->w);
    field("height", ours->h, theirs->h);
    field("pitch", ours->pitch, theirs->pitch);
    field("flags", ours->flags, theirs->flags);
    field("bits per pixel", a->BitsPerPixel, b->BitsPerPixel);
    field("bytes per pixel", a->BytesPerPixel, b->BytesPerPixel);
    field("red mask", a->Rmask, b->Rmask);
    field("green mask", a->Gmask, b->Gmask);
    field("blue mask", a->Bmask, b->Bmask);
    field("alpha mask", a->Amask, b->Amask);
    field("colour key", a->colorkey, b->colorkey);
    field("surface alpha", a->alpha, b->alpha);
    // Palettes are compared by presence only, not by their entries.
    field("palette", a->palette != nullptr, b->palette != nullptr);
    if (out.tellp() != 0)
        return out.str();
    // The pixel comparison skips the padding past each row's pixels; for example, width 3 at 4
    // bytes per pixel compares 12 bytes of every row.
    const int rowBytes = ours->w * a->BytesPerPixel;
    for (int y = 0; y < ours->h; y++) {
        const Uint8 *mine = (const Uint8 *)ours->pixels + y * ours->pitch;
        const Uint8 *other = (const Uint8 *)theirs->pixels + y * theirs->pitch;
        if (memcmp(mine, other, rowBytes) == 0)
            continue;
        // This stops within the row, since the memcmp above found a difference inside rowBytes.
        int x = 0;
        while (memcmp(mine + x * a->BytesPerPixel, other + x * a->BytesPerPixel,
                      a->BytesPerPixel) == 0)
            x++;
        out << "pixel (" << x << ", " << y << ") differs";
        return out.str();
    }
    return "";
}

}  // namespace fixtures

#endif
