// What one frame costs, counted in instructions under callgrind, which repeats exactly on a
// noisy machine. The launcher's own start-up runs on a card (dummy video driver, 320x240x32
// display, the real fonts and pictures, every icon decoded), then these regions are counted,
// each into a dump of its own named after it:
//
//   floor   one full-screen blit of a display-format picture: the least a frame can cost
//   static  one browser pass at rest (no slide, no control), the display showing that frame
//   redraw  the same pass when what the display shows is not known, so all of it is drawn
//   slide   one browser pass that slides to the next program: five presented steps
//   flip    the 32-bit to 16-bit copy that SDL's console back-end makes at every presented
//           frame; not Carousel's code, but part of what every step costs there
//
//     valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no frame_bench CARD BATTERY
//
// Built for ARM, the same regions are counted by qemu-arm with bench/phase_count.cpp: each
// region begins with a call of its marker function bench_phase_NAME, and bench_phase_idle
// follows the last.
//
//     qemu-arm -plugin libphase_count.so,prefix=bench_phase_ frame_bench CARD BATTERY
//
// SDL_Delay is wrapped at link time to return at once: the waits are not instructions.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <SDL.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
// Where valgrind has no headers (the ARM build), only the markers count.
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name)
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define RUNNING_ON_VALGRIND 1
#endif

#include "app/app.h"
#include "assets/assets.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "controls/controls.h"
#include "view/browser.h"
#include "view/frames.h"

#include "start_on_card.h"

extern "C" void __wrap_SDL_Delay(Uint32) {}

// One marker function per region, never inlined or merged, so that the instruction counter
// finds each by its own symbol.
volatile int phaseSeen;
#define PHASE_MARKER(name, value) \
    extern "C" __attribute__((noinline, noipa)) void bench_phase_##name() { phaseSeen = value; }
PHASE_MARKER(floor, 1)
PHASE_MARKER(static, 2)
PHASE_MARKER(redraw, 3)
PHASE_MARKER(slide, 4)
PHASE_MARKER(flip, 5)
PHASE_MARKER(idle, 6)

namespace {

template <typename Region>
void count(const char *name, void (*marker)(), Region region)
{
    marker();
    CALLGRIND_TOGGLE_COLLECT;
    region();
    CALLGRIND_TOGGLE_COLLECT;
    bench_phase_idle();
    CALLGRIND_DUMP_STATS_AT(name);
}

// Every Latin-1 glyph once through both sizes, so that no counted frame pays for the font
// engine's first rendering of a letter.
void warmGlyphs()
{
    char all[256 - 32 + 1];
    for (int c = 32; c < 256; c++)
        all[c - 32] = (char)c;
    all[256 - 32] = '\0';
    const SDL_Color black = {0, 0, 0, 0};
    SDL_FreeSurface(renderText(largeFont, all, black));
    SDL_FreeSurface(renderText(smallFont, all, black));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s CARD BATTERY\n", argv[0]);
        return 2;
    }
    if (startOnCard(argv[1], argv[2]) != 0)
        return 1;
    if (entryCount < 4) {
        fprintf(stderr, "the card needs at least 4 programs\n");
        return 1;
    }
    warmGlyphs();

    // The floor is drawn on a surface of its own: the display must keep what the browser drew.
    SDL_Surface *full = SDL_DisplayFormat(browserBackground);
    SDL_Surface *floorTarget = SDL_DisplayFormat(browserBackground);
    SDL_Surface *console = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, 16,
                                                0xF800, 0x07E0, 0x001F, 0);
    if (full == NULL || floorTarget == NULL || console == NULL)
        return 1;
    SDL_BlitSurface(full, NULL, floorTarget, NULL);
    SDL_BlitSurface(screen, NULL, console, NULL);

    // At rest in the middle of the card, as after browsing there, on a program with a
    // description, so that everything of the carousel is drawn; the same selection has been
    // drawn before the counted pass.
    selected = entryCount / 2;
    while (selected < entryCount - 3 && Catalogue[selected].description[0] == '\0')
        selected++;
    slideDirection = SLIDE_NONE;
    drawFrame(screen, STATE_BROWSER);
    drawFrame(screen, STATE_BROWSER);

    CALLGRIND_START_INSTRUMENTATION;
    count("floor", bench_phase_floor, [&] { SDL_BlitSurface(full, NULL, floorTarget, NULL); });
    count("static", bench_phase_static, [] { drawFrame(screen, STATE_BROWSER); });
    forgetFrames();
    count("redraw", bench_phase_redraw, [] { drawFrame(screen, STATE_BROWSER); });
    slideDirection = SLIDE_NEXT;
    count("slide", bench_phase_slide, [] { drawFrame(screen, STATE_BROWSER); });
    count("flip", bench_phase_flip, [&] { SDL_BlitSurface(screen, NULL, console, NULL); });
    CALLGRIND_STOP_INSTRUMENTATION;

    if (!RUNNING_ON_VALGRIND)
        fprintf(stderr, "not under callgrind: only the phase markers counted\n");
    return 0;
}
