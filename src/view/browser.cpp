// Placeholder until the browser lands.
#include "view/browser.h"

#include "assets/assets.h"
#include "view/draw.h"

int selected = 0;
SlideDirection slideDirection = SLIDE_NONE;

int drawFrame(SDL_Surface *destination, ScreenState state)
{
    if (state == STATE_BROWSER)
        drawPicture(browserBackground, destination, 0, 0, ANCHOR_START, ANCHOR_START);
    return 0;
}
