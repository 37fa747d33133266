// Decodes icon files one after another, each between two phase markers, so that the ARM
// instruction counter (bench/phase_count.cpp) gives the cost of each decode:
//
//     qemu-arm -plugin libphase_count.so,prefix=bench_phase_ icon_bench FILE...
//
// Prints, per file, its name, what became of it and the size its header claims; the counter
// prints one "phase decode" line with the instructions of all decodes together, so the script
// runs it once per file. With --bounds it prints the loader's bounds, for
// bench/make_worst_icons.py: pixels on a side, decoding work, bytes read, and the weights of
// the decoding work (the file's row bytes, those of 16-bit samples, ours when interlaced).
#include <stdio.h>
#include <string.h>

#include <SDL.h>

#include "catalogue/icon.h"

// Each marker must stay a function of its own, called where its phase begins.
#define PHASE_MARKER(name)                                                                     \
    extern "C" __attribute__((noinline, noclone, used)) void bench_phase_##name(void)          \
    {                                                                                          \
        __asm__ volatile("" ::: "memory");                                                     \
    }

PHASE_MARKER(decode)
PHASE_MARKER(end)

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--bounds") == 0) {
        printf("%d %d %d %d %d %d\n", (int)ICON_MAX_SIDE_PIXELS, (int)ICON_MAX_WORK,
               (int)ICON_MAX_FILE_BYTES, (int)ICON_WORK_FILE_WEIGHT,
               (int)ICON_WORK_FILE_WEIGHT_16, (int)ICON_WORK_INTERLACED_WEIGHT);
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        IconFacts facts;
        bench_phase_decode();
        SDL_Surface *icon = loadIconFile(argv[i], &facts);
        bench_phase_end();
        printf("%s outcome %d limit %d size %dx%d\n", argv[i], (int)facts.outcome,
               (int)facts.limit, facts.width, facts.height);
        SDL_FreeSurface(icon);
    }
    return 0;
}
