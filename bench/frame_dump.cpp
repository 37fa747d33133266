// Records what a scripted browse through a card shows and prints, so that two builds can be
// compared byte for byte: a change meant only to make drawing faster must leave both files as
// they were. Every presented slide step and the display after every pass go to FRAMES (raw
// 320x240 32-bit pixels, one after the other); waits, presentations, passes and the launcher's
// own lines go to standard output.
//
//     frame_dump [--page-flip] CARD BATTERY FRAMES > LOG
//
// BATTERY is a scratch file: the browse writes each battery level into it in turn.
//
// With --page-flip the display is a true double buffer, as a console's hardware page flip
// makes it: the surface drawn on is the frame before last, every presentation exchanges the
// two buffers, and what goes to FRAMES is each presented buffer, after every slide step and
// after every pass (the frame loop presents each pass).
//
// The browse: passes at rest at both ends and in the middle, slides to the right and back to
// the left, slides at the ends, rest and a slide each way with every battery picture; then
// slides as the frame loop makes them, a direction held over several passes, each pass waiting
// before the slide of the next, with the battery changing between a wait and its slide and both
// directions at once; then an entry without description, one without icon and a long name,
// browsed both ways; and last an empty catalogue. Time passes only in the waits. Cards of three
// programs or more will do.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <SDL.h>

#include "app/app.h"
#include "assets/assets.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "controls/controls.h"
#include "platform/platform.h"
#include "view/browser.h"

#include "start_on_card.h"

// The frame loop's presentation, where the launcher compared with has one; a launcher whose
// passes note their presentation themselves is presented with SDL_Flip alone.
int presentFrame(SDL_Surface *display) __attribute__((weak));

namespace {

FILE *frames;
const char *batteryPath;
bool pageFlip = false;

// The second buffer of the page-flipped display; SDL_Flip exchanges it with screen->pixels.
std::vector<Uint8> otherPage;
// The clock, moved by the waits alone.
Uint32 ticks = 0;

void record(SDL_Surface *surface)
{
    for (int y = 0; y < surface->h; y++)
        fwrite((const Uint8 *)surface->pixels + y * surface->pitch, 4, surface->w, frames);
}

// A pass of the frame loop, the controls as they stand.
void drive()
{
    drawFrame(screen, STATE_BROWSER);
    if (pageFlip && presentFrame != NULL)
        presentFrame(screen);
    else if (pageFlip)
        SDL_Flip(screen);
    else
        record(screen);
    printf("pass, selected %d\n", selected);
}

void pass(SlideDirection direction)
{
    slideDirection = direction;
    drive();
}

// A control held over some passes, then released for two.
void hold(int *control, int passes)
{
    *control = 1;
    for (int i = 0; i < passes; i++)
        drive();
    *control = 0;
    drive();
    drive();
}

void setBattery(unsigned level)
{
    const Uint16 bytes = (Uint16)level;
    FILE *file = fopen(batteryPath, "wb");
    if (file == NULL || fwrite(&bytes, sizeof bytes, 1, file) != 1 || fclose(file) != 0) {
        fprintf(stderr, "cannot write %s\n", batteryPath);
        exit(1);
    }
    printf("battery %u\n", level);
}

// The screen becomes one of two buffers that every presentation exchanges; its flags say
// what a console's page-flipped display says, so that drawing cannot count on its contents.
void makePageFlipped(SDL_Surface *surface)
{
    const size_t size = (size_t)surface->pitch * surface->h;
    otherPage.assign((const Uint8 *)surface->pixels, (const Uint8 *)surface->pixels + size);
    surface->flags |= SDL_HWSURFACE | SDL_DOUBLEBUF;
}

}  // namespace

extern "C" void __wrap_SDL_Delay(Uint32 ms)
{
    printf("delay %u\n", ms);
    ticks += ms;
}

extern "C" Uint32 __wrap_SDL_GetTicks(void)
{
    return ticks;
}

extern "C" int __wrap_SDL_Flip(SDL_Surface *surface)
{
    printf("flip\n");
    if (pageFlip) {
        // What was drawn is shown; drawing goes on in the buffer shown before it.
        std::swap_ranges(otherPage.begin(), otherPage.end(), (Uint8 *)surface->pixels);
        SDL_Surface view = *surface;
        view.pixels = otherPage.data();
        record(&view);
        return 0;
    }
    record(surface);
    return 0;
}

int main(int argc, char **argv)
{
    int first = 1;
    if (argc > 1 && strcmp(argv[1], "--page-flip") == 0) {
        pageFlip = true;
        first = 2;
    }
    if (argc < first + 3) {
        fprintf(stderr, "usage: %s [--page-flip] CARD BATTERY FRAMES\n", argv[0]);
        return 2;
    }
    batteryPath = argv[first + 1];
    frames = fopen(argv[first + 2], "wb");
    if (frames == NULL)
        return 1;
    setvbuf(stdout, NULL, _IOLBF, 0);
    setBattery(800);
    if (startOnCard(argv[first], batteryPath) != 0)
        return 1;
    if (pageFlip)
        makePageFlipped(screen);
    const int last = entryCount - 1;
    if (entryCount < 3) {
        fprintf(stderr, "the card needs at least 3 programs\n");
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
    selected = std::max(0, last - 3);
    for (int i = 0; i < 4; i++)
        pass(SLIDE_NEXT);
    pass(SLIDE_NONE);
    for (int i = 0; i < 4; i++)
        pass(SLIDE_PREVIOUS);

    // Every battery picture, at rest and sliding; the level is read for every frame.
    selected = entryCount / 2;
    const unsigned levels[] = {600, 678, 700, 745, 800, 900, 950};
    for (unsigned level : levels) {
        setBattery(level);
        pass(SLIDE_NONE);
        pass(SLIDE_NEXT);
        pass(SLIDE_PREVIOUS);
        pass(SLIDE_NONE);
    }
    setBattery(800);

    selected = 0;
    hold(&Controls.next, 4);
    hold(&Controls.previous, 3);
    Controls.next = 1;
    drive();
    Controls.next = 0;
    setBattery(950);
    drive();
    drive();
    setBattery(800);
    Controls.next = 1;
    Controls.previous = 1;
    drive();
    Controls = ControlFlags();
    drive();
    drive();

    const int plain = entryCount >= 12 ? 10 : entryCount / 2;
    selected = plain;
    Catalogue[plain].description[0] = '\0';
    Catalogue[plain + 1].icon = NULL;
    copyText(Catalogue[plain - 1].name, sizeof Catalogue[plain - 1].name,
             "A long name that runs off the display");
    SDL_SetError("an earlier error");
    const SlideDirection moves[] = {SLIDE_NONE, SLIDE_NONE, SLIDE_NEXT, SLIDE_NONE,
                                    SLIDE_PREVIOUS, SLIDE_PREVIOUS, SLIDE_NONE};
    for (SlideDirection move : moves)
        pass(move);
    selected = plain - 2;
    hold(&Controls.next, 4);
    hold(&Controls.previous, 4);

    entryCount = 0;
    selected = 0;
    memset(&Catalogue[0], 0, sizeof Catalogue[0]);
    pass(SLIDE_NONE);
    pass(SLIDE_NEXT);
    pass(SLIDE_NONE);
    printf("SDL's error text at the end: %s\n", SDL_GetError());
    return fclose(frames) == 0 ? 0 : 1;
}
