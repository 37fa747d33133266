// Brings the launcher up headless on a card, as its own start-up and first pass do.
#ifndef CAROUSEL_BENCH_START_ON_CARD_H
#define CAROUSEL_BENCH_START_ON_CARD_H

#include <stdlib.h>

#include "app/app.h"
#include "assets/assets.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"

// Starts video, fonts and pictures under the dummy driver, then builds the catalogue of the
// card with the given battery device. Returns 0, or 1 when start-up failed. Deferred, icons are
// left to be decoded when a frame first shows them, as the launcher's own frame loop leaves them;
// otherwise every icon is decoded here.
inline int startOnCard(const char *card, const char *battery, bool deferred = false)
{
    setenv("CAROUSEL_STORAGE", card, 1);
    setenv("CAROUSEL_BATTERY", battery, 1);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (initVideo() != 0 || initFonts() != 0 || loadPictures() != 0)
        return 1;
    scanStorage();
    deferIcons();
    if (!deferred)
        for (int i = 0; i < entryCount; i++)
            decodeIconAhead(i);
    loadDescriptions();
    return 0;
}

#endif
