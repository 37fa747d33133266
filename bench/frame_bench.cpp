// What the browser's frames cost, counted in instructions under callgrind, which repeats exactly
// on a noisy machine. The launcher's own start-up runs on a card (dummy video driver, 320x240x32
// display, the real fonts and pictures, icons decoded when first shown as the launcher does),
// then these regions are counted, each into a dump of its own named after it:
//
//   floor   one full-screen blit of a display-format picture: the least a frame can cost
//   static  one browser pass at rest (no slide, no control), the display showing that frame
//   redraw  the same pass when what the display shows is not known, so all of it is drawn
//   press   the pass that takes a press of Right: its frame, unchanged, and the work done
//           within the 500 ms wait that follows it
//   step1 ... step5
//           the next pass, which slides: each step up to its presentation (the first also
//           holds the pass's own start)
//   slideend
//           the rest of that pass, after its fifth presentation
//   settle  the first pass at rest after the slide
//   drawn1 ... drawn5, drawnend
//           another press and slide, the battery picture changing between the wait and the
//           slide, so that no frame drawn ahead is the one a step draws
//   flip    the 32-bit to 16-bit copy of the whole frame that SDL's console back-end made at
//           every presented frame before it was told what changed; not Carousel's code
//   convrest, convslide, convbattery, convgauge
//           what the console's flips convert now, only the rectangles where the page written
//           differs from the frame (the frames' pageDifferences, each converted by SDL's blit):
//           the presentation of a pass at rest; the eight presentations of a slide (the press's
//           pass, five steps, the rest of the slide's pass, the settled pass after it); a pass
//           whose battery picture changed just after a settled slide; and one whose picture
//           changed again at rest
//
//     valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no frame_bench CARD BATTERY
//
// Built for ARM, the same regions are counted by qemu-arm with bench/phase_count.cpp (ARM
// instructions) or bench/arm920t_model.cpp (the console's cycles): each region begins with a
// call of its marker function bench_phase_NAME, and bench_phase_idle follows the last.
//
//     qemu-arm -plugin libarm920t_model.so,prefix=bench_phase_ frame_bench CARD BATTERY
//
// SDL_Delay is wrapped at link time to return at once, the waits not being instructions, and
// SDL_Flip to convert what a console flip converts and to end one step's region and begin the
// next. Every pass is presented, as the frame loop does.
#include <stdio.h>
#include <stdlib.h>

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
#include "view/battery.h"
#include "view/browser.h"
#include "view/frames.h"

#include "start_on_card.h"

extern "C" void __wrap_SDL_Delay(Uint32) {}
extern "C" int __real_SDL_Flip(SDL_Surface *surface);

// One marker function per region, never inlined or merged, so that the instruction counter
// finds each by its own symbol.
volatile int phaseSeen;
#define PHASE_MARKER(name, value) \
    extern "C" __attribute__((noinline, noipa)) void bench_phase_##name() { phaseSeen = value; }
PHASE_MARKER(floor, 1)
PHASE_MARKER(static, 2)
PHASE_MARKER(redraw, 3)
PHASE_MARKER(press, 4)
PHASE_MARKER(step1, 5)
PHASE_MARKER(step2, 6)
PHASE_MARKER(step3, 7)
PHASE_MARKER(step4, 8)
PHASE_MARKER(step5, 9)
PHASE_MARKER(slideend, 10)
PHASE_MARKER(settle, 11)
PHASE_MARKER(flip, 12)
PHASE_MARKER(idle, 13)
PHASE_MARKER(drawn1, 14)
PHASE_MARKER(drawn2, 15)
PHASE_MARKER(drawn3, 16)
PHASE_MARKER(drawn4, 17)
PHASE_MARKER(drawn5, 18)
PHASE_MARKER(drawnend, 19)
PHASE_MARKER(convrest, 20)
PHASE_MARKER(convslide, 21)
PHASE_MARKER(convbattery, 22)
PHASE_MARKER(convgauge, 23)

namespace {

void count(const char *name, void (*marker)(), void (*region)())
{
    marker();
    CALLGRIND_TOGGLE_COLLECT;
    region();
    CALLGRIND_TOGGLE_COLLECT;
    bench_phase_idle();
    CALLGRIND_DUMP_STATS_AT(name);
}

int writeBatteryLevel(const char *path, int level)
{
    const Uint16 bytes = (Uint16)level;
    FILE *device = fopen(path, "wb");
    return device == NULL || fwrite(&bytes, sizeof bytes, 1, device) != 1 || fclose(device) != 0;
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

// The step being counted while a slide's pass runs, 0 outside it, and the names and markers of
// the regions of the slide counted.
int step = 0;
const int LAST_STEP = 6;
const char *const *stepNames;
void (*const *stepMarkers)();
const char *const AHEAD_NAMES[] = {"", "step1", "step2", "step3", "step4", "step5", "slideend"};
void (*const AHEAD_MARKERS[])() = {NULL, bench_phase_step1, bench_phase_step2, bench_phase_step3,
                                   bench_phase_step4, bench_phase_step5, bench_phase_slideend};
const char *const DRAWN_NAMES[] = {"", "drawn1", "drawn2", "drawn3", "drawn4", "drawn5",
                                   "drawnend"};
void (*const DRAWN_MARKERS[])() = {NULL, bench_phase_drawn1, bench_phase_drawn2,
                                   bench_phase_drawn3, bench_phase_drawn4, bench_phase_drawn5,
                                   bench_phase_drawnend};

// What the regions draw on, besides the display; made in main.
SDL_Surface *full, *floorTarget, *console;

void drawBrowser()
{
    drawFrame(screen, STATE_BROWSER);
}

void copyFloor()
{
    SDL_BlitSurface(full, NULL, floorTarget, NULL);
}

void flipToConsole()
{
    SDL_BlitSurface(screen, NULL, console, NULL);
}

// Where a flip's conversion is counted, and where the slide's steps count theirs.
void (*flipMarker)() = bench_phase_idle;
void (*convertMarker)() = bench_phase_idle;

// What a console flip converts: the rectangles where the page written differs. Finding them is
// the presentation's own work, counted where it is called; here they are found again uncounted.
void convertChanged(SDL_Surface *surface)
{
    bench_phase_idle();
    SDL_Rect rects[256];
    const int count = pageDifferences(surface, rects, 256);
    flipMarker();
    for (int i = 0; i < count; i++) {
        SDL_Rect to = rects[i];
        SDL_BlitSurface(surface, &rects[i], console, &to);
    }
}

// The frame loop's presentation of a pass, counted in the given region (its conversion within).
void present(void (*marker)())
{
    flipMarker = marker;
    marker();
    presentFrame(screen);
    bench_phase_idle();
    flipMarker = bench_phase_idle;
}

}  // namespace

// Each presentation of the slide ends the step drawn before it; the presentation itself is
// counted apart, as the console flip.
extern "C" int __wrap_SDL_Flip(SDL_Surface *surface)
{
    if (step == 0 || step == LAST_STEP) {
        convertChanged(surface);
        return __real_SDL_Flip(surface);
    }
    CALLGRIND_TOGGLE_COLLECT;
    bench_phase_idle();
    CALLGRIND_DUMP_STATS_AT(stepNames[step]);
    flipMarker = convertMarker;
    convertChanged(surface);
    flipMarker = bench_phase_idle;
    bench_phase_idle();
    const int result = __real_SDL_Flip(surface);
    step++;
    stepMarkers[step]();
    CALLGRIND_TOGGLE_COLLECT;
    return result;
}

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
    // As the launcher does: each icon decoded when a frame first shows it.
    for (int i = 0; i < entryCount; i++)
        SDL_FreeSurface(Catalogue[i].icon);
    deferIcons();
    warmGlyphs();

    // The floor is drawn on a surface of its own: the display must keep what the browser drew.
    full = SDL_DisplayFormat(browserBackground);
    floorTarget = SDL_DisplayFormat(browserBackground);
    console = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, 16, 0xF800, 0x07E0,
                                   0x001F, 0);
    if (full == NULL || floorTarget == NULL || console == NULL)
        return 1;
    SDL_BlitSurface(full, NULL, floorTarget, NULL);
    SDL_BlitSurface(screen, NULL, console, NULL);

    // At rest in the middle of the card, as after browsing there, on a program with a
    // description, so that everything of the carousel is drawn, and so is the next one, which
    // the slide selects; the same selection has been drawn before the counted pass.
    selected = entryCount / 2;
    while (selected < entryCount - 4 && (Catalogue[selected].description[0] == '\0'
                                         || Catalogue[selected + 1].description[0] == '\0'))
        selected++;
    slideDirection = SLIDE_NONE;
    for (int pass = 0; pass < 3; pass++) {
        drawFrame(screen, STATE_BROWSER);
        presentFrame(screen);
    }

    CALLGRIND_START_INSTRUMENTATION;
    count("floor", bench_phase_floor, copyFloor);
    count("static", bench_phase_static, drawBrowser);
    present(bench_phase_convrest);
    forgetFrames();
    count("redraw", bench_phase_redraw, drawBrowser);
    present(bench_phase_idle);
    drawFrame(screen, STATE_BROWSER);
    present(bench_phase_idle);
    Controls.next = 1;
    count("press", bench_phase_press, drawBrowser);
    Controls.next = 0;
    present(bench_phase_convslide);
    step = 1;
    stepNames = AHEAD_NAMES;
    stepMarkers = AHEAD_MARKERS;
    convertMarker = bench_phase_convslide;
    count("slideend", bench_phase_step1, drawBrowser);
    present(bench_phase_convslide);
    step = 0;
    count("settle", bench_phase_settle, drawBrowser);
    present(bench_phase_convslide);
    const int level = readBatteryLevel();
    const int other = level > BATTERY_HALF_MAX ? 700 : 800;
    if (writeBatteryLevel(argv[2], other) != 0)
        return 1;
    drawFrame(screen, STATE_BROWSER);
    present(bench_phase_convbattery);
    if (writeBatteryLevel(argv[2], level) != 0)
        return 1;
    drawFrame(screen, STATE_BROWSER);
    present(bench_phase_convgauge);
    Controls.next = 1;
    drawFrame(screen, STATE_BROWSER);
    presentFrame(screen);
    Controls.next = 0;
    if (writeBatteryLevel(argv[2], other) != 0)
        return 1;
    step = 1;
    stepNames = DRAWN_NAMES;
    stepMarkers = DRAWN_MARKERS;
    convertMarker = bench_phase_idle;
    count("drawnend", bench_phase_drawn1, drawBrowser);
    presentFrame(screen);
    step = 0;
    if (writeBatteryLevel(argv[2], level) != 0)
        return 1;
    count("flip", bench_phase_flip, flipToConsole);
    CALLGRIND_STOP_INSTRUMENTATION;

    if (!RUNNING_ON_VALGRIND)
        fprintf(stderr, "not under callgrind: only the phase markers counted\n");
    return 0;
}
