// What the frame loop and the screens it draws share, below both: the screen states and the
// hand-over of the console to a chosen program. The frame loop (app/) owns the state and makes
// the hand-over; the browser (view/) names the state and asks for the hand-over.
#ifndef CAROUSEL_SESSION_H
#define CAROUSEL_SESSION_H

enum ScreenState {
    STATE_QUIT = 0,
    STATE_TITLE = 1,
    STATE_BROWSER = 2
};

// Replaces the process with the catalogue entry's program. Returns only when that failed,
// with the screen state set to STATE_QUIT.
void launchProgram(int index);

#endif
