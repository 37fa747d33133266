// Process entry: start-up, the frame loop, then the system menu.
#include <stdio.h>
#include <stdlib.h>

#include "app/app.h"
#include "app/startup_report.h"
#include "assets/assets.h"
#include "platform/platform.h"
#include "session/session.h"

int main(int argc, char *argv[])
{
    (void)argc;
    (void)argv;
    noteStart();
    // Whole lines reach standard output as they are printed, so none is lost when the
    // process image is replaced while output goes to a pipe or a file.
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (readOverrides() != 0)
        exit(1);
    if (initVideo() != 0)
        exit(1);
    const int fonts = initFonts();
    if (fonts == FONTS_NO_ENGINE)
        exit(2);
    if (fonts != FONTS_OPEN)
        exit(1);
    if (loadPictures() != 0)
        exit(1);
    runFrameLoop();
    returnToSystemMenu();
    // Neither a program nor the system menu could be started: the console is left with nothing.
    return 1;
}
