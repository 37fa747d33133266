// Start-up and the frame loop.
#ifndef CAROUSEL_APP_H
#define CAROUSEL_APP_H

#include <SDL.h>

#include "session/session.h"

enum {
    SCREEN_WIDTH = 320,
    SCREEN_HEIGHT = 240,
    SCREEN_DEPTH = 32
};

extern SDL_Surface *screen;

// Brings up SDL, the pad and the display. Returns 0, or 1 after printing a line.
int initVideo(void);

// Runs the frame loop until the screen state is STATE_QUIT.
void runFrameLoop(void);

#endif
