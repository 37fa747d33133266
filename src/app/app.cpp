// Start-up and the frame loop.
#include "app/app.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>

#include "app/startup_report.h"
#include "assets/assets.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "controls/controls.h"
#include "view/browser.h"
#include "view/frames.h"

SDL_Surface *screen = NULL;

// SDL holds a fixed number of pending events and the launcher takes one a pass, so anything it
// does not read (mouse movements, window and axis events) could crowd out a key's release.
static void queueOnlyControls(void)
{
    for (int type = SDL_NOEVENT + 1; type < SDL_NUMEVENTS; type++) {
        const int read = type == SDL_KEYDOWN || type == SDL_KEYUP || type == SDL_JOYBUTTONDOWN
                         || type == SDL_JOYBUTTONUP;
        SDL_EventState((Uint8)type, read ? SDL_ENABLE : SDL_IGNORE);
    }
}

int initVideo(void)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        printf("Unable to init SDL: %s\n", SDL_GetError());
        return 1;
    }
    puts("SDL init OK");
    queueOnlyControls();

    // The pad is optional: the keys work without it. It stays open for the whole run.
    if (SDL_JoystickOpen(0) != NULL)
        puts("Joystick open OK");

    atexit(SDL_Quit);

    screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_DEPTH,
                              SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (screen == NULL) {
        printf("Unable to set %dx%d video: %s\n", SCREEN_WIDTH, SCREEN_HEIGHT, SDL_GetError());
        return 1;
    }
    printf("Video init OK: %ix%i %ibpp Hardware surface, Double Buffer\n", SCREEN_WIDTH,
           SCREEN_HEIGHT, screen->format->BitsPerPixel);
    SDL_WM_SetCaption("Carousel", "Carousel");
    SDL_ShowCursor(SDL_DISABLE);
    return 0;
}

void runFrameLoop(void)
{
    int scanned = 0;
    while (screenState != STATE_QUIT) {
        pollControls();
        if (screenState == STATE_BROWSER && !scanned) {
            struct timeval walkStarted;
            gettimeofday(&walkStarted, NULL);
            scanStorage();
            noteWalk(DirQueue.queueCount, entryCount,
                     millisecondsSince((long)walkStarted.tv_sec, (long)walkStarted.tv_usec));
            // Each icon is decoded when a frame first shows it, so the first frame waits for
            // two icons, not a hundred.
            deferIcons();
            loadDescriptions();
            scanned = 1;
        }
        drawFrame(screen, screenState);
        presentFrame(screen);
        reportStartUp();
        if (Controls.quit)
            screenState = STATE_QUIT;
        else if (screenState == STATE_TITLE && Controls.launch)
            screenState = STATE_BROWSER;
    }
}
