// Handing the console over to a chosen program or to the system menu.
#ifndef CAROUSEL_HANDOFF_H
#define CAROUSEL_HANDOFF_H

// Replaces the process with the catalogue entry's program. Returns only when that failed,
// with the screen state set to STATE_QUIT.
void launchProgram(int index);

// Replaces the process with the system menu. Returns only when that failed.
void returnToSystemMenu(void);

#endif
