// Records what a scripted browse through a card shows and prints, so that two builds can be
// compared byte for byte: a change meant only to make drawing faster must leave both files as
// they were. Every presented slide step and the display after every pass go to FRAMES (raw
// 320x240 32-bit pixels, one after the other); waits, presentations, passes and the launcher's
// own lines go to standard output.
//
//     frame_dump CARD BATTERY FRAMES > LOG
//
// The browse: passes at rest at both ends and in the middle, slides to the right and back to
// the left, slides at the ends, then an entry without description, one without icon and a long
// name, and last an empty catalogue.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>

#include "app/app.h"
#include "assets/assets.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "platform/platform.h"
#include "view/browser.h"

#include "start_on_card.h"

namespace {

FILE *frames;

void record(SDL_Surface *surface)
{
    for (int y = 0; y < surface->h; y++)
        fwrite((const Uint8 *)surface->pixels + y * surface->pitch, 4, surface->w, frames);
}

void pass(SlideDirection direction)
{
    slideDirection = direction;
    drawFrame(screen, STATE_BROWSER);
    record(screen);
    printf("pass, selected %d\n", selected);
}

}  // namespace

extern "C" void __wrap_SDL_Delay(Uint32 ms)
{
    printf("delay %u\n", ms);
}

extern "C" int __wrap_SDL_Flip(SDL_Surface *surface)
{
    printf("flip\n");
    record(surface);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s CARD BATTERY FRAMES\n", argv[0]);
        return 2;
    }
    frames = fopen(argv[3], "wb");
    if (frames == NULL)
        return 1;
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (startOnCard(argv[1], argv[2]) != 0)
        return 1;
    const int last = entryCount - 1;
    if (entryCount < 12) {
        fprintf(stderr, "the card needs at least 12 programs\n");
        return 1;
    }

    const int resting[] = {0, 1, 2, entryCount / 2, last - 2, last - 1, last};
    for (int at : resting) {
        selected = at;
        pass(SLIDE_NONE);
        pass(SLIDE_NONE);
    }
    selected = 0;
    for (int i = 0; i < 6; i++) {
        pass(SLIDE_NEXT);
        pass(SLIDE_NONE);
    }
    for (int i = 0; i < 7; i++) {
        pass(SLIDE_PREVIOUS);
        pass(SLIDE_NONE);
    }
    selected = last - 3;
    for (int i = 0; i < 4; i++)
        pass(SLIDE_NEXT);
    pass(SLIDE_NONE);
    for (int i = 0; i < 4; i++)
        pass(SLIDE_PREVIOUS);

    selected = 10;
    Catalogue[10].description[0] = '\0';
    Catalogue[11].icon = NULL;
    copyText(Catalogue[9].name, sizeof Catalogue[9].name, "A long name that runs off the display");
    SDL_SetError("an earlier error");
    const SlideDirection moves[] = {SLIDE_NONE, SLIDE_NONE, SLIDE_NEXT, SLIDE_NONE,
                                    SLIDE_PREVIOUS, SLIDE_PREVIOUS, SLIDE_NONE};
    for (SlideDirection move : moves)
        pass(move);

    entryCount = 0;
    selected = 0;
    memset(&Catalogue[0], 0, sizeof Catalogue[0]);
    pass(SLIDE_NONE);
    pass(SLIDE_NEXT);
    printf("SDL's error text at the end: %s\n", SDL_GetError());
    return fclose(frames) == 0 ? 0 : 1;
}
