// Pad and keyboard events turned into four held-state flags.
#ifndef CAROUSEL_CONTROLS_H
#define CAROUSEL_CONTROLS_H

// The console's pad buttons, in SDL joystick numbering.
enum {
    PAD_LEFT = 2,
    PAD_RIGHT = 6,
    PAD_START = 8,
    PAD_B = 13
};

struct ControlFlags {
    int next;
    int previous;
    int launch;
    int quit;
};

extern ControlFlags Controls;

// Takes at most one pending input event and folds it into Controls; never waits.
void pollControls(void);

#endif
