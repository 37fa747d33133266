// What the frame loop and the screens it draws share, below both: the screen state and the
// hand-over of the console to a chosen program or to the system menu. The frame loop (app/)
// drives the state and hands over to the menu at the end; the browser (view/) starts programs.
#ifndef CAROUSEL_SESSION_H
#define CAROUSEL_SESSION_H

enum ScreenState {
    STATE_QUIT = 0,
    STATE_TITLE = 1,
    STATE_BROWSER = 2
};

extern ScreenState screenState;

// Replaces the process with the catalogue entry's program. Returns only when that failed,
// after one line on standard error, with the screen state set to STATE_QUIT.
void launchProgram(int index);

// Replaces the process with the system menu. Returns only when that failed, after one line on
// standard error.
void returnToSystemMenu(void);

#endif
