// The drawing primitives: anchored and fitted pictures, upright and turned text, and the caches
// of what they make for them.
#include "view/draw.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "assets/assets.h"
#include "common/errortext.h"
#include "common/memory.h"
#include "platform/platform.h"
#include "view/ahead.h"
#include "view/cache.h"
#include "view/frames.h"
#include "view/pixels.h"

// SDL 1.2 keeps a surface's row length in 16 bits: 16383 pixels of 32 bits at most.
enum { SURFACE_MAX_SIDE = 16383 };

static int anchored(int coordinate, int size, int anchor)
{
    if (anchor == ANCHOR_CENTRE)
        return coordinate - size / 2;
    if (anchor == ANCHOR_END)
        return coordinate - size;
    return coordinate;
}

// The message names no file: SDL's error text is whatever an earlier call left there. A frame
// drawn ahead says nothing: the frame it stands for says it when drawn.
static void reportMissingPicture(void)
{
    if (!drawingAhead())
        printf("IMG_Load: cant load %s\n", SDL_GetError());
}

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

enum TextForm {
    TEXT_UPRIGHT,
    TEXT_TURNED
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
static void offerCaches(void)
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

// The picture as the blit would convert it for the destination, made on a miss; the picture
// itself when no conversion is needed or it cannot be cached.
static SDL_Surface *inDestinationFormat(SDL_Surface *picture, SDL_Surface *destination)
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

// How SDL blends a picture: per pixel through its generic blit (the decoders' RGBA, and 24-bit
// pictures, which scaling turns into that RGBA first); 0 when only SDL draws it.
static int blendKindOf(const SDL_Surface *picture, PreparedKind *kind)
{
    if (SDL_BYTEORDER != SDL_LIL_ENDIAN || picture->w < 1 || picture->h < 1
        || picture->w > PIXELS_MAX_SIDE || picture->h > PIXELS_MAX_SIDE)
        return 0;
    const SDL_PixelFormat *format = picture->format;
    const int masksRgb = format->Rmask == 0x000000FF && format->Gmask == 0x0000FF00
                         && format->Bmask == 0x00FF0000;
    if (!masksRgb)
        return 0;
    if (format->BytesPerPixel == 4 && format->Amask == 0xFF000000
        && (picture->flags & SDL_SRCCOLORKEY) == 0 && picture->pitch % 4 == 0) {
        *kind = PREPARED_RGBA;
        return 1;
    }
    if (format->BytesPerPixel == 3 && format->Amask == 0
        && (picture->flags & SDL_SRCALPHA) == 0) {
        *kind = PREPARED_RGB;
        return 1;
    }
    return 0;
}

// SDL blits the picture itself by the same generic blend only when its alpha is per pixel.
static int blitBlends(const SDL_Surface *picture)
{
    PreparedKind kind = PREPARED_RGB;
    return blendKindOf(picture, &kind) && kind == PREPARED_RGBA
           && (picture->flags & SDL_SRCALPHA) != 0
           && picture->format->alpha == SDL_ALPHA_OPAQUE;
}

// A picture copied by SDL as it is: opaque and already in the display's format.
static int copiedAsIs(const SDL_Surface *picture, const SDL_Surface *destination)
{
    const SDL_PixelFormat *from = picture->format;
    const SDL_PixelFormat *to = destination->format;
    return (picture->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY)) == 0 && from->Amask == 0
           && from->BytesPerPixel == 4 && from->Rmask == to->Rmask && from->Gmask == to->Gmask
           && from->Bmask == to->Bmask && picture->pitch % 4 == 0;
}

static int kernelsCanDrawOn(const SDL_Surface *destination)
{
    return destination != NULL && destination->locked == 0 && kernelsDrawOn(destination);
}

static int drawPictureHeld(SDL_Surface *picture, SDL_Surface *destination, int x, int y,
                           int horizontal, int vertical)
{
    const int left = anchored(x, picture->w, horizontal);
    const int top = anchored(y, picture->h, vertical);
    if (kernelsCanDrawOn(destination) && blitBlends(picture)) {
        Prepared *prepared = preparedFor(picture, PREPARED_RGBA);
        if (prepared != NULL)
            return drawCommand(commandFor(COMMAND_BLEND, NULL, prepared, destination, left,
                                          top, picture->w, picture->h),
                               destination);
    }
    SDL_Surface *source = inDestinationFormat(picture, destination);
    const CommandKind kind = kernelsCanDrawOn(destination) && copiedAsIs(source, destination)
                                 ? COMMAND_COPY
                                 : COMMAND_SDL;
    return drawCommand(
        commandFor(kind, source, NULL, destination, left, top, source->w, source->h),
        destination);
}

// The picture is held for the call: the caches evicted on the way may drop its owner's reference.
int drawPicture(SDL_Surface *picture, SDL_Surface *destination, int x, int y,
                int horizontal, int vertical)
{
    if (picture == NULL) {
        reportMissingPicture();
        return 1;
    }
    offerCaches();
    picture->refcount++;
    const int result = drawPictureHeld(picture, destination, x, y, horizontal, vertical);
    SDL_FreeSurface(picture);
    return result;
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

// The picture scaled to width x height, cached for the next call that asks for the same; NULL
// if it cannot be made. *cached tells whether the copy is cached or the caller's to free.
static SDL_Surface *scaledTo(SDL_Surface *picture, double width, double height, int *cached)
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

// The size scaling gives the picture for the box, when the kernels can draw it so.
static int zoomedByKernels(const SDL_Surface *picture, double width, double height,
                           int *zoomedWidth, int *zoomedHeight)
{
    const double horizontalFactor = width / (double)picture->w;
    const double verticalFactor = height / (double)picture->h;
    // Negative factors, and huge or undefined ones, make a copy first, if they can.
    if (!(horizontalFactor >= 0.0 && verticalFactor >= 0.0
          && horizontalFactor < (double)PIXELS_MAX_SIDE
          && verticalFactor < (double)PIXELS_MAX_SIDE))
        return 0;
    zoomedSize(picture->w, picture->h, horizontalFactor, verticalFactor, zoomedWidth,
               zoomedHeight);
    return *zoomedWidth <= PIXELS_MAX_SIDE && *zoomedHeight <= PIXELS_MAX_SIDE;
}

static int drawPictureFittedHeld(SDL_Surface *picture, SDL_Surface *destination, int x, int y,
                                 double width, double height, int horizontal, int vertical)
{
    PreparedKind kind = PREPARED_RGB;
    int zoomedWidth = 0;
    int zoomedHeight = 0;
    if (blendKindOf(picture, &kind) && kernelsCanDrawOn(destination)
        && zoomedByKernels(picture, width, height, &zoomedWidth, &zoomedHeight)) {
        Prepared *prepared = preparedFor(picture, kind);
        if (prepared != NULL)
            return drawCommand(commandFor(COMMAND_BLEND, NULL, prepared, destination,
                                          anchored(x, zoomedWidth, horizontal),
                                          anchored(y, zoomedHeight, vertical), zoomedWidth,
                                          zoomedHeight),
                               destination);
    }
    int cached = 0;
    SDL_Surface *scaled = scaledTo(picture, width, height, &cached);
    if (scaled == NULL)
        return 1;
    const int result = drawCommand(commandFor(COMMAND_SDL, scaled, NULL, destination,
                                              anchored(x, scaled->w, horizontal),
                                              anchored(y, scaled->h, vertical), scaled->w,
                                              scaled->h),
                                   destination);
    if (!cached)
        SDL_FreeSurface(scaled);
    return result;
}

// The picture is held for the call, as drawPicture holds it.
int drawPictureFitted(SDL_Surface *picture, SDL_Surface *destination, int x, int y,
                      double width, double height, int horizontal, int vertical)
{
    if (picture == NULL) {
        reportMissingPicture();
        return 1;
    }
    offerCaches();
    picture->refcount++;
    const int result = drawPictureFittedHeld(picture, destination, x, y, width, height,
                                             horizontal, vertical);
    SDL_FreeSurface(picture);
    return result;
}

static SDL_Color packColour(int red, int green, int blue)
{
    SDL_Color colour;
    colour.r = (Uint8)(red & 0xFF);
    colour.g = (Uint8)(green & 0xFF);
    colour.b = (Uint8)(blue & 0xFF);
    colour.unused = 0;
    return colour;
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

// The rendered text turned as rotozoomSurface(text, 90, 1, 0) turns it, by the kernel: rendered
// text always has 32 bits a pixel.
static SDL_Surface *turnedQuarter(SDL_Surface *text)
{
    const SDL_PixelFormat *format = text->format;
    const QuarterTurn turn = quarterTurnOf(text->w, text->h);
    SDL_Surface *turned = SDL_CreateRGBSurface(SDL_SWSURFACE, turn.width, turn.height, 32,
                                               format->Rmask, format->Gmask, format->Bmask,
                                               format->Amask);
    if (turned == NULL && evictCaches())
        turned = SDL_CreateRGBSurface(SDL_SWSURFACE, turn.width, turn.height, 32, format->Rmask,
                                      format->Gmask, format->Bmask, format->Amask);
    if (turned == NULL)
        return NULL;
    SDL_SetAlpha(turned, SDL_SRCALPHA, SDL_ALPHA_OPAQUE);
    quarterTurn(planeOf(text), planeOf(turned));
    return turned;
}

// Rendered text in the display's colour layout with alpha, which SDL blends by the blit that
// blendText follows.
static int textBlendable(const SDL_Surface *text)
{
    const SDL_PixelFormat *format = text->format;
    return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000
           && format->Gmask == 0x0000FF00 && format->Bmask == 0x000000FF
           && format->Amask == 0xFF000000 && (text->flags & SDL_SRCALPHA) != 0
           && (text->flags & SDL_SRCCOLORKEY) == 0 && format->alpha == SDL_ALPHA_OPAQUE
           && text->pitch % 4 == 0 && text->w <= PIXELS_MAX_SIDE && text->h <= PIXELS_MAX_SIDE
           && !SDL_MUSTLOCK(text);
}

// An empty text renders no surface; the blit then refuses it and nothing is drawn. So it is not
// rendered at all: the refused blit alone leaves the error text that both would leave. A text
// that fails to render is not cached either, and leaves its error text as it always does.
static void drawText(TextFont *font, TextForm form, const char *text, SDL_Surface *destination,
                     int x, int y, int red, int green, int blue)
{
    if (text[0] == '\0') {
        blitAt(NULL, destination, x, y);
        return;
    }
    offerCaches();
    const TextKey key = { font, text, packColour(red, green, blue), form };
    const RenderedText *hit = cacheHit(textCache, isTextFor, key);
    SDL_Surface *surface = NULL;
    if (hit == NULL) {
        const KeptErrorText before = keepErrorText();
        surface = renderText(font, text, key.colour);
        if (errorTextKept(before))
            cacheText(key, surface);
    } else {
        // Held for this call: the caches evicted on the way may take the cached copy.
        surface = hit->copy;
        surface->refcount++;
    }
    if (surface == NULL) {
        blitAt(surface, destination, x, y);
        return;
    }
    // The kernels read a turned text from the upright one; SDL is given a turned copy.
    const int turned = form == TEXT_TURNED;
    Prepared *prepared = NULL;
    if (kernelsCanDrawOn(destination) && textBlendable(surface))
        prepared = preparedFor(surface, turned ? PREPARED_TURNED_TEXT : PREPARED_TEXT);
    if (prepared != NULL) {
        const int width = turned ? prepared->turn.width : surface->w;
        const int height = turned ? prepared->turn.height : surface->h;
        drawCommand(commandFor(COMMAND_TEXT, NULL, prepared, destination, x, y, width, height),
                    destination);
    } else {
        SDL_Surface *shown = turned ? turnedQuarter(surface) : surface;
        if (shown == NULL)
            blitAt(shown, destination, x, y);
        else
            drawCommand(
                commandFor(COMMAND_SDL, shown, NULL, destination, x, y, shown->w, shown->h),
                destination);
        if (turned)
            SDL_FreeSurface(shown);
    }
    SDL_FreeSurface(surface);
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

void drawTextLarge(const char *text, SDL_Surface *destination, int x, int y,
                   int red, int green, int blue)
{
    drawText(largeFont, TEXT_UPRIGHT, text, destination, x, y, red, green, blue);
}

void drawTextSmall(const char *text, SDL_Surface *destination, int x, int y,
                   int red, int green, int blue)
{
    drawText(smallFont, TEXT_UPRIGHT, text, destination, x, y, red, green, blue);
}

void drawTextLargeRotated(const char *text, SDL_Surface *destination, int x, int y,
                          int red, int green, int blue)
{
    drawText(largeFont, TEXT_TURNED, text, destination, x, y, red, green, blue);
}

static void measureText(TextFont *font, const char *text, int *width, int *height)
{
    *width = 0;
    *height = 0;
    if (font == NULL || text[0] == '\0')
        return;
    const KeptErrorText before = keepErrorText();
    SDL_Surface *rendered = renderText(font, text, packColour(0, 0, 0));
    if (rendered != NULL) {
        *width = rendered->w;
        *height = rendered->h;
        SDL_FreeSurface(rendered);
    }
    restoreErrorText(before);
}

void measureTextLarge(const char *text, int *width, int *height)
{
    measureText(largeFont, text, width, height);
}

void measureTextSmall(const char *text, int *width, int *height)
{
    measureText(smallFont, text, width, height);
}
