// The battery gauge: the device's level and the picture of its band.
#include "view/battery.h"

#include <fcntl.h>
#include <unistd.h>

#include "assets/assets.h"
#include "platform/platform.h"
#include "view/draw.h"

int readBatteryLevel(void)
{
    Uint16 level = 0;
    const int device = open(batteryDevice(), O_RDONLY);
    if (device >= 0) {
        // A short or failed read leaves the rest of the level at 0, which is all we need.
        if (read(device, &level, sizeof level) < 0)
            level = 0;
        close(device);
    }
    return level;
}

static SDL_Surface *pictureForLevel(int level)
{
    if (level > BATTERY_FULL_MAX)
        return batteryExternal;
    if (level > BATTERY_HALF_MAX)
        return batteryFull;
    if (level > BATTERY_EMPTY_MAX)
        return batteryHalf;
    return batteryEmpty;
}

void drawBatteryGauge(SDL_Surface *destination)
{
    drawPicture(pictureForLevel(readBatteryLevel()), destination, BATTERY_GAUGE_X,
                BATTERY_GAUGE_Y, ANCHOR_CENTRE, ANCHOR_CENTRE);
}
