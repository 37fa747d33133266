// The screen state, and handing the console over to a chosen program or to the system menu.
#include "session/session.h"

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "catalogue/catalogue.h"
#include "platform/platform.h"

#ifdef CAROUSEL_SDL_FBCON
#include <SDL_fbcon.h>
#endif

ScreenState screenState = STATE_BROWSER;

// Just before each exec. On the console the next program finds the terminal SDL took as it was
// (a second SDL program waited for ever to switch to its own) and the display on its first
// page, showing the last frame. Nothing else is shut down; the PC's SDL needs none of it.
static void handOverScreen(void)
{
#ifdef CAROUSEL_SDL_FBCON
    SDL_FBCON_HandOver();
#endif
}

void launchProgram(int index)
{
    const ProgramEntry *entry = &Catalogue[index];
    // Started by a path, so that a name beginning with "-" is never read as an option by the
    // interpreter of a script; argument 0 is the bare file name all the same.
    char path[2 + ENTRY_FILE_SIZE];
    copyText(path, sizeof path, "./");
    appendText(path, sizeof path, entry->file);
    // The file name is relative to the entry's directory: if we cannot get there, running it
    // would start whatever same-named file lies in the current directory instead.
    if (chdir(entry->dir) == 0) {
        handOverScreen();
        execl(path, entry->file, (char *)NULL);
    }
    // Standard error, so that standard output stays the launcher's own lines. Pressed on an
    // empty card, the browser asks for an entry that holds nothing.
    const int reason = errno;
    if (entry->file[0] == '\0')
        fprintf(stderr, "Unable to start a program: the card holds none\n");
    else
        fprintf(stderr, "Unable to start %s%s: %s\n", entry->dir, entry->file, strerror(reason));
    screenState = STATE_QUIT;
}

void returnToSystemMenu(void)
{
    const char *menu = systemMenuPath();
    if (chdir(systemMenuDir()) != 0) {
        // Not fatal: the menu is started by its full path all the same.
    }
    handOverScreen();
    execl(menu, menu, (char *)NULL);
    fprintf(stderr, "Unable to start the system menu %s: %s\n", menu, strerror(errno));
}
