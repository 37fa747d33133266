// Pad and keyboard events turned into four held-state flags.
#include "controls/controls.h"

#include <SDL.h>

ControlFlags Controls = { 0, 0, 0, 0 };

// Polled into a global, as the rest of the launcher's state; read only within one call.
static SDL_Event event;

static int *flagForKey(SDLKey key)
{
    switch (key) {
    case SDLK_RIGHT:
        return &Controls.next;
    case SDLK_LEFT:
        return &Controls.previous;
    case SDLK_RETURN:
        return &Controls.launch;
    case SDLK_ESCAPE:
        return &Controls.quit;
    default:
        return NULL;
    }
}

static int *flagForButton(Uint8 button)
{
    switch (button) {
    case PAD_RIGHT:
        return &Controls.next;
    case PAD_LEFT:
        return &Controls.previous;
    case PAD_B:
        return &Controls.launch;
    case PAD_START:
        return &Controls.quit;
    default:
        return NULL;
    }
}

void pollControls(void)
{
    if (!SDL_PollEvent(&event))
        return;

    int *flag = NULL;
    int held = 0;
    switch (event.type) {
    case SDL_KEYDOWN:
        flag = flagForKey(event.key.keysym.sym);
        held = 1;
        break;
    case SDL_KEYUP:
        flag = flagForKey(event.key.keysym.sym);
        break;
    case SDL_JOYBUTTONDOWN:
        flag = flagForButton(event.jbutton.button);
        held = 1;
        break;
    case SDL_JOYBUTTONUP:
        flag = flagForButton(event.jbutton.button);
        break;
    default:
        // The quit request included: only Start or Escape leave the launcher.
        break;
    }
    if (flag != NULL)
        *flag = held;
}
