// The caches of the drawing primitives: converted, scaled and rendered copies, each made on a
// miss, and their eviction as memory runs short.
#include "view/draw_caches.h"

#include <math.h>
#include <string.h>

#include "common/errortext.h"
#include "common/memory.h"
#include "platform/platform.h"
#include "view/ahead.h"
#include "view/cache.h"
#include "view/draw.h"
#include "view/frames.h"
#include "view/pixels.h"
#include "view/prepared.h"

// SDL 1.2 keeps a surface's row length in 16 bits: 16383 pixels of 32 bits at most.
enum { SURFACE_MAX_SIDE = 16383 };

// Every frame is drawn with the same few pictures and texts, so the primitives cache what they
// make from them instead of making it again: a picture converted to the destination's format,
// a picture scaled to a box (for pictures that only SDL blends), a rendered text, and in
// view/prepared.h, a picture or text made ready for the kernels. A cached copy is the very
// surface the call would otherwise have made, so nothing drawn, printed or left in SDL's error
// text changes; a copy is cached only when making it left that text alone. Each copy holds a
// reference to its picture, so a picture freed by its owner cannot pass its address on to
// another while a copy of it is cached. Pictures never change once drawn, and the fonts stay
// open for the whole run. The least recently used copy is evicted to make room for a new one.
enum {
    CONVERSION_CACHE_SIZE = 2,
    // A slide draws four icons in each of its five steps; the last step's stay for the carousel
    // at rest, which then draws three of them on every pass.
    SCALING_CACHE_SIZE = 8,
    // At rest: the light grey name, the description and the turned name; a slide renders the
    // incoming name once for its five steps and the carousel at rest after it.
    TEXT_CACHE_SIZE = 8,
    CACHED_TEXT_SIZE = 500
};

// A copy of a picture, with what it was made for.
struct Conversion {
    SDL_Surface *copy;
    SDL_Surface *picture;
    Uint8 bitsPerPixel;
    Uint32 redMask, greenMask, blueMask;
};

struct Scaling {
    SDL_Surface *copy;
    SDL_Surface *picture;
    double width, height;
};

struct RenderedText {
    SDL_Surface *copy;
    TextFont *font;
    SDL_Color colour;
    TextForm form;
    char text[CACHED_TEXT_SIZE];
};

static Cache<Conversion, CONVERSION_CACHE_SIZE> conversionCache;
static Cache<Scaling, SCALING_CACHE_SIZE> scalingCache;
static Cache<RenderedText, TEXT_CACHE_SIZE> textCache;

// The caches of the primitives and their frames are evicted as memory runs short: said before
// anything is cached (adding it again changes nothing).
void offerDrawCaches(void)
{
    addCacheEviction(evictDrawCaches);
}

// Each cached copy goes with its reference to its picture; a copy that a frame still draws
// stays until that frame goes.
template <typename Copy>
static void evictPictureCopy(Copy &entry)
{
    SDL_FreeSurface(entry.copy);
    SDL_FreeSurface(entry.picture);
}

// A rendered text holds no picture of its own.
static void evictText(RenderedText &entry)
{
    SDL_FreeSurface(entry.copy);
}

// The entry's copy of the picture, holding a reference to the picture.
template <typename Copy>
static void cachePictureCopy(Copy *entry, SDL_Surface *picture, SDL_Surface *copy)
{
    picture->refcount++;
    entry->picture = picture;
    entry->copy = copy;
}

// Only an opaque blit onto a destination without alpha is a plain format conversion of each
// pixel; blended pictures are left as they are, since a converted copy blends differently.
static int convertsOnBlit(const SDL_Surface *picture, const SDL_Surface *destination)
{
    const SDL_PixelFormat *from = picture->format;
    const SDL_PixelFormat *to = destination->format;
    if ((picture->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY)) != 0 || from->Amask != 0
        || from->BytesPerPixel < 2 || to->BytesPerPixel < 2 || to->Amask != 0)
        return 0;
    return from->BitsPerPixel != to->BitsPerPixel || from->Rmask != to->Rmask
           || from->Gmask != to->Gmask || from->Bmask != to->Bmask;
}

struct ConversionKey {
    const SDL_Surface *picture;
    const SDL_PixelFormat *format;
};

static int isConversionFor(const Conversion &cached, const ConversionKey &key)
{
    const SDL_PixelFormat *format = key.format;
    return cached.picture == key.picture && cached.bitsPerPixel == format->BitsPerPixel
           && cached.redMask == format->Rmask && cached.greenMask == format->Gmask
           && cached.blueMask == format->Bmask;
}

SDL_Surface *inDestinationFormat(SDL_Surface *picture, SDL_Surface *destination)
{
    if (destination == NULL || !convertsOnBlit(picture, destination))
        return picture;
    const SDL_PixelFormat *format = destination->format;
    const ConversionKey key = { picture, format };
    const Conversion *hit = cacheHit(conversionCache, isConversionFor, key);
    if (hit != NULL)
        return hit->copy;
    // The plain blit makes no conversion of its own, so one that fails must leave no trace.
    const KeptErrorText before = keepErrorText();
    SDL_Surface *copy = SDL_ConvertSurface(picture, destination->format, SDL_SWSURFACE);
    if (copy == NULL || !errorTextKept(before)) {
        SDL_FreeSurface(copy);
        restoreErrorText(before);
        return picture;
    }
    Conversion *slot = cacheSlot(conversionCache, evictPictureCopy<Conversion>);
    cachePictureCopy(slot, picture, copy);
    slot->bitsPerPixel = format->BitsPerPixel;
    slot->redMask = format->Rmask;
    slot->greenMask = format->Gmask;
    slot->blueMask = format->Bmask;
    return copy;
}

// A side of zoomSurface's copy, NaN taken as the smallest factor; 0 when SDL could not hold it.
static int scaledSide(int side, double factor)
{
    const double zoomed = floor((double)side * (factor >= 0.001 ? factor : 0.001) + 0.5);
    if (!(zoomed <= (double)SURFACE_MAX_SIDE))
        return 0;
    return zoomed < 1.0 ? 1 : (int)zoomed;
}

// The copy that zoomSurface(picture, horizontalFactor, verticalFactor, 0) makes of a picture
// of 16 to 32 bits (the decoders make 24 and 32): 32-bit pictures keep their layout, others
// are turned into 32-bit RGBA first. Factors are taken as their size: nothing is mirrored.
// NULL if it cannot be made.
static SDL_Surface *zoomedCopy(SDL_Surface *picture, double horizontalFactor,
                               double verticalFactor)
{
    SDL_Surface *source = picture;
    if (picture->format->BitsPerPixel != 32) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
        source = SDL_CreateRGBSurface(SDL_SWSURFACE, picture->w, picture->h, 32, 0x000000FF,
                                      0x0000FF00, 0x00FF0000, 0xFF000000);
#else
        source = SDL_CreateRGBSurface(SDL_SWSURFACE, picture->w, picture->h, 32, 0xFF000000,
                                      0x00FF0000, 0x0000FF00, 0x000000FF);
#endif
        if (source == NULL)
            return NULL;
        SDL_BlitSurface(picture, NULL, source, NULL);
    }
    const int width = scaledSide(source->w, fabs(horizontalFactor));
    const int height = scaledSide(source->h, fabs(verticalFactor));
    const SDL_PixelFormat *format = source->format;
    SDL_Surface *copy = NULL;
    if (width == 0 || height == 0)
        SDL_OutOfMemory();
    else
        // Two rows more than shown, as zoomSurface allocates them.
        copy = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height + 2, 32, format->Rmask,
                                    format->Gmask, format->Bmask, format->Amask);
    if (copy != NULL) {
        copy->h = height;
        if (SDL_MUSTLOCK(source))
            SDL_LockSurface(source);
        zoomWords(planeOf(source), planeOf(copy));
        if (SDL_MUSTLOCK(source))
            SDL_UnlockSurface(source);
        SDL_SetAlpha(copy, SDL_SRCALPHA, SDL_ALPHA_OPAQUE);
    }
    if (source != picture)
        SDL_FreeSurface(source);
    return copy;
}

struct ScalingKey {
    const SDL_Surface *picture;
    double width, height;
};

static int isScalingFor(const Scaling &cached, const ScalingKey &key)
{
    return cached.picture == key.picture && cached.width == key.width
           && cached.height == key.height;
}

SDL_Surface *scaledTo(SDL_Surface *picture, double width, double height, int *cached)
{
    const ScalingKey key = { picture, width, height };
    const Scaling *hit = cacheHit(scalingCache, isScalingFor, key);
    if (hit != NULL) {
        *cached = 1;
        return hit->copy;
    }
    const KeptErrorText before = keepErrorText();
    const double horizontalFactor = width / (double)picture->w;
    const double verticalFactor = height / (double)picture->h;
    SDL_Surface *copy = zoomedCopy(picture, horizontalFactor, verticalFactor);
    if (copy == NULL && evictCaches()) {
        restoreErrorText(before);
        copy = zoomedCopy(picture, horizontalFactor, verticalFactor);
    }
    *cached = copy != NULL && errorTextKept(before);
    if (!*cached)
        return copy;
    Scaling *slot = cacheSlot(scalingCache, evictPictureCopy<Scaling>);
    cachePictureCopy(slot, picture, copy);
    slot->width = width;
    slot->height = height;
    return copy;
}

struct TextKey {
    TextFont *font;
    const char *text;
    SDL_Color colour;
    TextForm form;
};

static int isTextFor(const RenderedText &cached, const TextKey &key)
{
    return cached.font == key.font && cached.form == key.form
           && cached.colour.r == key.colour.r && cached.colour.g == key.colour.g
           && cached.colour.b == key.colour.b && strcmp(cached.text, key.text) == 0;
}

// Caches a reference to the copy, if it can; the caller's own stays the caller's to free.
static void cacheText(const TextKey &key, SDL_Surface *copy)
{
    if (copy == NULL || strlen(key.text) >= CACHED_TEXT_SIZE)
        return;
    RenderedText *slot = cacheSlot(textCache, evictText);
    copyText(slot->text, sizeof slot->text, key.text);
    copy->refcount++;
    slot->copy = copy;
    slot->font = key.font;
    slot->colour = key.colour;
    slot->form = key.form;
}

SDL_Surface *heldText(TextFont *font, TextForm form, const char *text, SDL_Color colour)
{
    const TextKey key = { font, text, colour, form };
    const RenderedText *hit = cacheHit(textCache, isTextFor, key);
    if (hit != NULL) {
        // Held for the caller: the caches evicted on the way may take the cached copy.
        hit->copy->refcount++;
        return hit->copy;
    }
    const KeptErrorText before = keepErrorText();
    SDL_Surface *surface = renderText(font, text, colour);
    if (errorTextKept(before))
        cacheText(key, surface);
    return surface;
}

int evictDrawCaches(void)
{
    // The frames noted to draw only what differs hold every picture they draw: what they
    // noted is drawn at once, and the next frame whole.
    forgetFrames();
    int evicted = evictFramesAhead();
    evicted |= evictPrepared();
    evicted |= cacheEvictAll(conversionCache, evictPictureCopy<Conversion>);
    evicted |= cacheEvictAll(scalingCache, evictPictureCopy<Scaling>);
    evicted |= cacheEvictAll(textCache, evictText);
    return evicted;
}
