// Placeholder until the drawing primitives land.
#include "view/draw.h"

int drawPicture(SDL_Surface *picture, SDL_Surface *destination, int x, int y,
                int horizontal, int vertical)
{
    (void)horizontal; (void)vertical;
    if (picture == NULL)
        return 1;
    SDL_Rect place = { (Sint16)x, (Sint16)y, 0, 0 };
    return SDL_BlitSurface(picture, NULL, destination, &place);
}
int drawPictureFitted(SDL_Surface *, SDL_Surface *, int, int, double, double, int, int) { return 1; }
void drawTextLarge(const char *, SDL_Surface *, int, int, int, int, int) {}
void drawTextSmall(const char *, SDL_Surface *, int, int, int, int, int) {}
void drawTextLargeRotated(const char *, SDL_Surface *, int, int, int, int, int) {}
