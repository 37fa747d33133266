// Handing the console over to a chosen program or to the system menu.
#ifndef CAROUSEL_HANDOFF_H
#define CAROUSEL_HANDOFF_H

// launchProgram, which the browser calls, is declared below app/ and view/ alike.
#include "session/session.h"

// Replaces the process with the system menu. Returns only when that failed.
void returnToSystemMenu(void);

#endif
