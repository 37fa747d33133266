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
    // The file name is relative to the entry's directory: if we cannot get there, running it
    // would start whatever same-named file lies in the current directory instead.
    if (chdir(entry->dir) == 0)
        execl(entry->file, entry->file, (char *)NULL);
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
