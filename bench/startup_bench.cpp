// The launcher's start-up up to its first presented frame, in the order the launcher runs it,
// with a marker function at the start of each phase for an instruction counter (the qemu plugin
// libphase_count.so, prefix "bench_phase_") and a wall-clock figure of its own:
//
//   start        process start and the loader, up to main
//   sdl          SDL, the two fonts, the six embedded pictures
//   walk         the card walk
//   icons        the icons the first frame shows (the others are decoded when first shown)
//   descriptions every description's first line
//   frame        the first frame drawn and presented (the console's 32-to-16-bit copy included)
//
//     startup_bench CARD BATTERY
//
// It prints the microseconds from the start of main to the first presented frame.
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <SDL.h>

#include "app/app.h"
#include "assets/assets.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "controls/controls.h"
#include "platform/platform.h"
#include "view/browser.h"
#include "view/frames.h"

// Each marker must stay a function of its own, called where its phase begins.
#define PHASE_MARKER(name)                                                                     \
    extern "C" __attribute__((noinline, noclone, used)) void bench_phase_##name(void)          \
    {                                                                                          \
        __asm__ volatile("" ::: "memory");                                                     \
    }

PHASE_MARKER(sdl)
PHASE_MARKER(walk)
PHASE_MARKER(icons)
PHASE_MARKER(descriptions)
PHASE_MARKER(frame)
PHASE_MARKER(end)

namespace {

long long microseconds()
{
    struct timeval now;
    gettimeofday(&now, NULL);
    return now.tv_sec * 1000000LL + now.tv_usec;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s CARD BATTERY\n", argv[0]);
        return 2;
    }
    bench_phase_sdl();
    const long long started = microseconds();
    setenv("CAROUSEL_STORAGE", argv[1], 1);
    setenv("CAROUSEL_BATTERY", argv[2], 1);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The start-up lines are the launcher's; they are not figures.
    FILE *quiet = freopen("/dev/null", "w", stdout);
    if (quiet == NULL || readOverrides() != 0 || initVideo() != 0 || initFonts() != 0
        || loadPictures() != 0)
        return 1;
    pollControls();
    bench_phase_walk();
    scanStorage();
    bench_phase_icons();
    deferIcons();
    decodeIconAhead(0);
    decodeIconAhead(1);
    bench_phase_descriptions();
    loadDescriptions();
    // The console's display is 16 bits deep: SDL copies every presented frame into it.
    SDL_Surface *console = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, 16,
                                                0xF800, 0x07E0, 0x001F, 0);
    bench_phase_frame();
    drawFrame(screen, STATE_BROWSER);
    presentFrame(screen);
    SDL_BlitSurface(screen, NULL, console, NULL);
    bench_phase_end();
    const long long elapsed = microseconds() - started;
    fprintf(stderr, "%lld microseconds to the first frame, %d programs\n", elapsed, entryCount);
    // The launcher would go on; nothing after the first frame is measured.
    _exit(0);
}
