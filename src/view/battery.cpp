// The battery gauge: the device's level and the picture of its band.
#include "view/battery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "assets/assets.h"
#include "platform/platform.h"
#include "view/draw.h"
#include "view/ahead.h"
#include "view/frames.h"

// Opening never waits, so a FIFO in the device's place cannot hold every frame; only a regular
// file or a character device (the console's is one) is read, and reads then wait as the device
// makes them.
static int openDevice(void)
{
    const int device = open(batteryDevice(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (device < 0)
        return -1;
    // A program started from here never gets it, whenever that may be.
    fcntl(device, F_SETFD, FD_CLOEXEC);
    struct stat status;
    const int flags = fcntl(device, F_GETFL);
    if (fstat(device, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISCHR(status.st_mode))
        || flags < 0 || fcntl(device, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(device);
        return -1;
    }
    return device;
}

int readBatteryLevel(void)
{
    Uint16 level = 0;
    const int device = openDevice();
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

// The level the gauge showed last: a frame drawn ahead shows it again without reading.
static int lastLevel = 0;

int batteryLevelShown(void)
{
    return lastLevel;
}

void drawBatteryGauge(SDL_Surface *destination)
{
    if (!drawingAhead())
        lastLevel = readBatteryLevel();
    drawPicture(pictureForLevel(lastLevel), destination, BATTERY_GAUGE_X, BATTERY_GAUGE_Y,
                ANCHOR_CENTRE, ANCHOR_CENTRE);
}
