// The prepared copies of pictures and texts, and their cache.
#include "view/prepared.h"

#include <stdlib.h>
#include <string.h>

#include "common/memory.h"
#include "view/cache.h"

int kernelsDrawOn(const SDL_Surface *destination)
{
    const SDL_PixelFormat *format = destination->format;
    return format->BitsPerPixel == 32 && format->BytesPerPixel == 4
           && format->Rmask == 0x00FF0000 && format->Gmask == 0x0000FF00
           && format->Bmask == 0x000000FF && format->Amask == 0 && destination->pitch % 4 == 0
           && destination->w <= PIXELS_MAX_SIDE && destination->h <= PIXELS_MAX_SIDE;
}

PixelPlane planeOf(const SDL_Surface *surface)
{
    PixelPlane plane;
    plane.pixels = (uint32_t *)surface->pixels;
    plane.width = surface->w;
    plane.height = surface->h;
    plane.pitch = surface->pitch / 4;
    return plane;
}

enum {
    // At most four icons, the gauge and three texts in a frame, and the frame before it.
    PREPARED_CACHE_SIZE = 16
};

static Cache<Prepared *, PREPARED_CACHE_SIZE> preparedCache;

void holdPrepared(Prepared *prepared)
{
    if (prepared != NULL)
        prepared->references++;
}

void releasePrepared(Prepared *prepared)
{
    if (prepared != NULL && --prepared->references == 0) {
        SDL_FreeSurface(prepared->picture);
        free(prepared);
    }
}

// The cache's reference goes; a frame that still draws the copy keeps its own.
static void evictPreparedEntry(Prepared *&prepared)
{
    releasePrepared(prepared);
    prepared = NULL;
}

int evictPrepared(void)
{
    return cacheEvictAll(preparedCache, evictPreparedEntry);
}

// Memory for a prepared copy; when it is refused, the caches are evicted and it
// is asked for again.
static Prepared *allocatePrepared(size_t size)
{
    Prepared *prepared = (Prepared *)malloc(size);
    if (prepared == NULL && evictCaches())
        prepared = (Prepared *)malloc(size);
    return prepared;
}

// The box around a text's runs, from where it is drawn: run i is row i of an upright text and
// the upright text's column i of a turned one, which shows as turned row firstColumn - i.
static PixelBox inkedBox(const TextSource &text, int runs, int turned, const QuarterTurn &turn)
{
    PixelBox inked = { 0, 0, 0, 0 };
    int found = 0;
    for (int i = 0; i < runs; i++) {
        if (text.lastOpaque[i] < text.firstOpaque[i])
            continue;
        const int row = turned ? turn.firstColumn - i : i;
        const int shift = turned ? -turn.firstRow : 0;
        const PixelBox run = { text.firstOpaque[i] + shift, row, text.lastOpaque[i] + 1 + shift,
                               row + 1 };
        const PixelBox both[2] = { found ? inked : run, run };
        inked = boundsOf(both, 2);
        found = 1;
    }
    return inked;
}

// A turned text is read from the upright one only where the turn is a plain transposition.
static Prepared *makePreparedText(SDL_Surface *text, int turned)
{
    const QuarterTurn turn = quarterTurnOf(text->w, text->h);
    if (turned && !turn.exact)
        return NULL;
    const int runs = turned ? text->w : text->h;
    Prepared *prepared =
        allocatePrepared(sizeof(Prepared) + 2 * (size_t)runs * sizeof(int16_t));
    if (prepared == NULL)
        return NULL;
    int16_t *first = (int16_t *)(prepared + 1);
    int16_t *last = first + runs;
    const PixelPlane plane = planeOf(text);
    prepared->text.plane = plane;
    prepared->text.firstOpaque = first;
    prepared->text.lastOpaque = last;
    prepared->turned = turned;
    prepared->turn = turn;
    if (turned)
        findOpaqueColumnRuns(plane.pixels, plane.width, plane.height, plane.pitch, first, last);
    else
        findOpaqueRuns(plane.pixels, plane.width, plane.height, plane.pitch, first, last);
    prepared->inked = inkedBox(prepared->text, runs, turned, turn);
    memset(&prepared->source, 0, sizeof prepared->source);
    prepared->references = 1;
    prepared->picture = text;
    return prepared;
}

static Prepared *makePreparedPicture(SDL_Surface *picture, PreparedKind kind)
{
    const int w = picture->w;
    const int h = picture->h;
    const size_t runs = (size_t)h * sizeof(int16_t);
    const size_t count = (size_t)w * h;
    const size_t size = sizeof(Prepared) + 2 * count * sizeof(uint32_t) + 2 * runs;
    Prepared *prepared = allocatePrepared(size);
    if (prepared == NULL)
        return NULL;
    // The picture in the display's order goes in the second half, then becomes the terms.
    uint32_t *terms = (uint32_t *)(prepared + 1);
    uint32_t *pixels = terms + count;
    int16_t *first = (int16_t *)(terms + 2 * count);
    int16_t *last = first + h;
    if (SDL_MUSTLOCK(picture) && SDL_LockSurface(picture) != 0) {
        free(prepared);
        return NULL;
    }
    if (kind == PREPARED_RGBA) {
        prepareRgba((const uint32_t *)picture->pixels, w, h, picture->pitch / 4, terms, first,
                    last);
    } else {
        // SDL compares the key with the pixel's colour bits only.
        const Uint32 colorkey = picture->format->colorkey;
        const long key = (picture->flags & SDL_SRCCOLORKEY) != 0 && colorkey <= 0x00FFFFFFu
                             ? (long)colorkey
                             : -1L;
        convertRgb((const Uint8 *)picture->pixels, w, h, picture->pitch, key, pixels, w);
        findOpaqueRuns(pixels, w, h, w, first, last);
        premultiplyPixels(pixels, (int)count, terms);
    }
    if (SDL_MUSTLOCK(picture))
        SDL_UnlockSurface(picture);
    prepared->references = 1;
    prepared->picture = picture;
    prepared->kind = kind;
    prepared->source.terms = terms;
    prepared->source.width = w;
    prepared->source.height = h;
    prepared->source.pitch = w;
    prepared->source.firstOpaque = first;
    prepared->source.lastOpaque = last;
    memset(&prepared->text, 0, sizeof prepared->text);
    memset(&prepared->turn, 0, sizeof prepared->turn);
    memset(&prepared->inked, 0, sizeof prepared->inked);
    prepared->turned = 0;
    return prepared;
}

// The picture is held from the start: evicting the caches on the way may drop every other
// reference to it before its pixels are read. The hold becomes the prepared copy's own.
static Prepared *makePrepared(SDL_Surface *picture, PreparedKind kind)
{
    picture->refcount++;
    Prepared *prepared = NULL;
    if (kind == PREPARED_TEXT || kind == PREPARED_TURNED_TEXT) {
        prepared = makePreparedText(picture, kind == PREPARED_TURNED_TEXT);
        if (prepared != NULL)
            prepared->kind = kind;
    } else {
        prepared = makePreparedPicture(picture, kind);
    }
    if (prepared == NULL)
        SDL_FreeSurface(picture);
    return prepared;
}

struct PreparedKey {
    const SDL_Surface *picture;
    PreparedKind kind;
};

static int isPreparedFor(Prepared *const &prepared, const PreparedKey &key)
{
    return prepared->picture == key.picture && prepared->kind == key.kind;
}

Prepared *preparedFor(SDL_Surface *picture, PreparedKind kind)
{
    const PreparedKey key = { picture, kind };
    Prepared **hit = cacheHit(preparedCache, isPreparedFor, key);
    if (hit != NULL)
        return *hit;
    Prepared *prepared = makePrepared(picture, kind);
    if (prepared != NULL)
        *cacheSlot(preparedCache, evictPreparedEntry) = prepared;
    return prepared;
}
