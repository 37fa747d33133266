// The drawing primitives through which everything reaches the display.
#ifndef CAROUSEL_DRAW_H
#define CAROUSEL_DRAW_H

#include <SDL.h>

enum Anchor {
    ANCHOR_START = 0,
    ANCHOR_CENTRE = 1,
    ANCHOR_END = 2
};

int drawPicture(SDL_Surface *picture, SDL_Surface *destination, int x, int y,
                int horizontal, int vertical);
int drawPictureFitted(SDL_Surface *picture, SDL_Surface *destination, int x, int y,
                      double width, double height, int horizontal, int vertical);
void drawTextLarge(const char *text, SDL_Surface *destination, int x, int y,
                   int red, int green, int blue);
void drawTextSmall(const char *text, SDL_Surface *destination, int x, int y,
                   int red, int green, int blue);
void drawTextLargeRotated(const char *text, SDL_Surface *destination, int x, int y,
                          int red, int green, int blue);

#endif
