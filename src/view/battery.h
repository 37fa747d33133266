// The battery gauge in the top-left corner of the browser.
#ifndef CAROUSEL_BATTERY_H
#define CAROUSEL_BATTERY_H

#include <SDL.h>

// Upper bounds of the bands, each inclusive: a level of exactly 678 is still empty, 745 still
// half and 900 still full; only above 900 is the console on external power.
enum {
    BATTERY_EMPTY_MAX = 678,
    BATTERY_HALF_MAX = 745,
    BATTERY_FULL_MAX = 900
};

// The point the gauge picture is centred on.
enum {
    BATTERY_GAUGE_X = 40,
    BATTERY_GAUGE_Y = 30
};

// The device's two-byte level in native byte order, zero-extended; whatever the read did not
// fill stays 0, so a missing device reads as 0.
int readBatteryLevel(void);

// The level the gauge drew last, as read (0 before the first frame); reads nothing.
int batteryLevelShown(void);

// Reads the level once and draws the one picture of its band, centred on the gauge point; in a
// frame drawn ahead (view/frames.h), the level read last, without reading.
void drawBatteryGauge(SDL_Surface *destination);

#endif
