// The drawing primitives: anchored and fitted pictures, upright and turned text.
#include "view/draw.h"

#include <stdio.h>

#include <SDL_rotozoom.h>
#include <SDL_ttf.h>

#include "assets/assets.h"

static const double QUARTER_TURN = 90.0;
static const double UNSCALED = 1.0;

static int anchored(int coordinate, int size, int anchor)
{
    if (anchor == ANCHOR_CENTRE)
        return coordinate - size / 2;
    if (anchor == ANCHOR_END)
        return coordinate - size;
    return coordinate;
}

// A zero-sized destination rectangle makes the blit copy the whole source and clip it, so
// positions off the destination are legal.
static int blitAt(SDL_Surface *source, SDL_Surface *destination, int x, int y)
{
    SDL_Rect place = { (Sint16)x, (Sint16)y, 0, 0 };
    return SDL_BlitSurface(source, NULL, destination, &place);
}

// The message names no file: SDL's error text is whatever an earlier call left there.
static void reportMissingPicture(void)
{
    printf("IMG_Load: cant load %s\n", SDL_GetError());
}

int drawPicture(SDL_Surface *picture, SDL_Surface *destination, int x, int y,
                int horizontal, int vertical)
{
    if (picture == NULL) {
        reportMissingPicture();
        return 1;
    }
    return blitAt(picture, destination, anchored(x, picture->w, horizontal),
                  anchored(y, picture->h, vertical));
}

int drawPictureFitted(SDL_Surface *picture, SDL_Surface *destination, int x, int y,
                      double width, double height, int horizontal, int vertical)
{
    if (picture == NULL) {
        reportMissingPicture();
        return 1;
    }
    const double horizontalFactor = width / (double)picture->w;
    const double verticalFactor = height / (double)picture->h;
    SDL_Surface *scaled = zoomSurface(picture, horizontalFactor, verticalFactor, SMOOTHING_OFF);
    if (scaled == NULL)
        return 1;
    const int result = blitAt(scaled, destination, anchored(x, scaled->w, horizontal),
                              anchored(y, scaled->h, vertical));
    SDL_FreeSurface(scaled);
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

// An empty text renders no surface; the blit then refuses it and nothing is drawn.
static void drawText(TTF_Font *font, const char *text, SDL_Surface *destination, int x, int y,
                     int red, int green, int blue)
{
    SDL_Surface *rendered = TTF_RenderText_Blended(font, text, packColour(red, green, blue));
    blitAt(rendered, destination, x, y);
    SDL_FreeSurface(rendered);
}

void drawTextLarge(const char *text, SDL_Surface *destination, int x, int y,
                   int red, int green, int blue)
{
    drawText(largeFont, text, destination, x, y, red, green, blue);
}

void drawTextSmall(const char *text, SDL_Surface *destination, int x, int y,
                   int red, int green, int blue)
{
    drawText(smallFont, text, destination, x, y, red, green, blue);
}

void drawTextLargeRotated(const char *text, SDL_Surface *destination, int x, int y,
                          int red, int green, int blue)
{
    SDL_Surface *rendered = TTF_RenderText_Blended(largeFont, text,
                                                   packColour(red, green, blue));
    SDL_Surface *turned = NULL;
    if (rendered != NULL)
        turned = rotozoomSurface(rendered, QUARTER_TURN, UNSCALED, SMOOTHING_OFF);
    blitAt(turned, destination, x, y);
    SDL_FreeSurface(rendered);
    SDL_FreeSurface(turned);
}
