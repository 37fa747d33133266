// The battery gauge in the top-left corner of the browser.
#ifndef CAROUSEL_BATTERY_H
#define CAROUSEL_BATTERY_H

#include <SDL.h>

enum {
    BATTERY_EMPTY_MAX = 678,
    BATTERY_HALF_MAX = 745,
    BATTERY_FULL_MAX = 900
};

// The device's two-byte level, 0 when it cannot be read.
int readBatteryLevel(void);

// Draws the one picture that matches the level, centred on (40, 30).
void drawBatteryGauge(SDL_Surface *destination);

#endif
