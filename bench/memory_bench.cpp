// The launcher's heap while it browses a whole card: every byte that it and the libraries under
// it hold in malloc's blocks (tests/support/heap.cpp counts them), not the process's size.
// The launcher starts on the card as it does (icons decoded when first shown), draws its first
// frame, slides to the last program one press at a time, as the frame loop makes a slide (a
// pass that takes the press and waits, then the pass that slides), and back to the first.
//
//     memory_bench CARD BATTERY
//
// Prints the bytes in use after start-up and after the first frame, the peak while sliding
// right and left, and what is in use at the end. The waits return at once.
#include <stdio.h>

#include <SDL.h>

#include "app/app.h"
#include "catalogue/catalogue.h"
#include "controls/controls.h"
#include "view/browser.h"
#include "view/frames.h"

#include "start_on_card.h"
#include "support/heap.h"

extern "C" void __wrap_SDL_Delay(Uint32) {}

namespace {

// A pass of the frame loop: the frame, then its presentation.
void pass()
{
    drawFrame(screen, STATE_BROWSER);
    presentFrame(screen);
}

void slide(int *control)
{
    *control = 1;
    pass();
    *control = 0;
    pass();
}

double megabytes(size_t bytes)
{
    return (double)bytes / (1024.0 * 1024.0);
}

// The console's C library knows no %zu.
void figure(const char *what, size_t bytes)
{
    printf("%-28s%9lu bytes (%.1f MB)\n", what, (unsigned long)bytes, megabytes(bytes));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: memory_bench CARD BATTERY\n");
        return 2;
    }
    if (startOnCard(argv[1], argv[2], true) != 0)
        return 1;
    const size_t started = heapInUse();
    pass();
    const size_t firstFrame = heapInUse();
    resetHeapPeak();
    for (int i = 1; i < entryCount; i++)
        slide(&Controls.next);
    const size_t rightPeak = heapPeak();
    resetHeapPeak();
    for (int i = 1; i < entryCount; i++)
        slide(&Controls.previous);
    const size_t leftPeak = heapPeak();
    pass();
    printf("card: %d programs, %d slides each way\n", entryCount, entryCount - 1);
    figure("heap after start-up:", started);
    figure("heap after the first frame:", firstFrame);
    figure("peak sliding right:", rightPeak);
    figure("peak sliding left:", leftPeak);
    figure("heap at the end:", heapInUse());
    return 0;
}
