// The drawing primitives: anchored and fitted pictures, upright and turned text, through the
// kernels where they can draw them and SDL's blits otherwise.
#include "view/draw.h"

#include <stdio.h>

#include "assets/assets.h"
#include "common/errortext.h"
#include "common/memory.h"
#include "platform/platform.h"
#include "view/ahead.h"
#include "view/draw_caches.h"
#include "view/frames.h"
#include "view/pixels.h"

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
    offerDrawCaches();
    picture->refcount++;
    const int result = drawPictureHeld(picture, destination, x, y, horizontal, vertical);
    SDL_FreeSurface(picture);
    return result;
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
    offerDrawCaches();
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
    offerDrawCaches();
    SDL_Surface *surface = heldText(font, form, text, packColour(red, green, blue));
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
