// The browser screen: the carousel of programs, its slide animation and its controls.
#ifndef CAROUSEL_BROWSER_H
#define CAROUSEL_BROWSER_H

#include <SDL.h>

#include "session/session.h"

enum SlideDirection {
    SLIDE_NONE = 0,
    SLIDE_NEXT = 1,
    SLIDE_PREVIOUS = 2
};

// The carousel's layout: icons stand on one line, centred on their slot's x.
enum {
    ICON_BASELINE_Y = 180,
    SLOT_PREVIOUS_X = 40,
    SLOT_SELECTED_X = 140,
    SLOT_NEXT_X = 240,
    // One slot beyond each side: where an arriving icon comes from and a leaving one goes.
    SLOT_BEYOND_LEFT_X = -60,
    SLOT_BEYOND_RIGHT_X = 340,
    NAME_X = 15,
    NAME_Y = 180,
    DESCRIPTION_X = 10,
    DESCRIPTION_Y = 200,
    ROTATED_NAME_X = 260,
    ROTATED_NAME_Y = 20,
    NAME_GREY = 200
};

static const double SIDE_ICON_SIDE = 50.0;
static const double SELECTED_ICON_SIDE = 100.0;

// The slide: each step moves the icons 20 pixels and grows or shrinks their boxes by 10, and
// brings the incoming name 20 pixels further down.
enum {
    SLIDE_STEPS = 5,
    SLIDE_STEP_SHIFT = 20,
    SLIDE_STEP_MS = 50,
    DIRECTION_WAIT_MS = 500
};

static const double SLIDE_STEP_GROWTH = 10.0;

extern int selected;
extern SlideDirection slideDirection;

// Draws the frame for the state; in the browser also animates a pending slide and acts on
// the controls. Always returns 0.
int drawFrame(SDL_Surface *destination, ScreenState state);

#endif
