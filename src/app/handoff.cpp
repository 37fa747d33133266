// Handing the console over to a chosen program or to the system menu.
#include "app/handoff.h"

#include <stddef.h>
#include <unistd.h>

#include "app/app.h"
#include "catalogue/catalogue.h"
#include "platform/platform.h"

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
    if (chdir(entry->dir) == 0)
        execl(path, entry->file, (char *)NULL);
    screenState = STATE_QUIT;
}

void returnToSystemMenu(void)
{
    const char *menu = systemMenuPath();
    if (chdir(systemMenuDir()) != 0) {
        // Not fatal: the menu is started by its full path all the same.
    }
    execl(menu, menu, (char *)NULL);
}
