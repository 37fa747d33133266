// The browser screen: the carousel of programs, its slide animation and its controls.
#ifndef CAROUSEL_BROWSER_H
#define CAROUSEL_BROWSER_H

#include <SDL.h>

#include "app/app.h"

enum SlideDirection {
    SLIDE_NONE = 0,
    SLIDE_NEXT = 1,
    SLIDE_PREVIOUS = 2
};

extern int selected;
extern SlideDirection slideDirection;

// Draws the frame for the state; in the browser also animates a pending slide and acts on
// the controls. Always returns 0.
int drawFrame(SDL_Surface *destination, ScreenState state);

#endif
