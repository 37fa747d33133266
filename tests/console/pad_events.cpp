// Shows what SDL makes of the console's pad: opens joystick 0, describes it, then for every
// line "poll" on standard input pumps SDL's events once and prints each joystick event it
// took ("down N", "up N", anything else by its type), then "end". Built for the console with
// hardware_wraps.cpp, which stands the register file in for the pad's registers.
#include <stdio.h>
#include <string.h>

#include <SDL.h>

int main(void)
{
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        printf("SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    printf("joysticks %d\n", SDL_NumJoysticks());
    SDL_Joystick *pad = SDL_JoystickOpen(0);
    if (pad == NULL) {
        printf("SDL_JoystickOpen: %s\n", SDL_GetError());
        return 1;
    }
    printf("name %s\n", SDL_JoystickName(0));
    printf("buttons %d axes %d hats %d balls %d\n", SDL_JoystickNumButtons(pad),
           SDL_JoystickNumAxes(pad), SDL_JoystickNumHats(pad), SDL_JoystickNumBalls(pad));
    char command[32];
    while (fgets(command, sizeof command, stdin) != NULL) {
        if (strcmp(command, "poll\n") != 0) {
            printf("unknown command %s", command);
            continue;
        }
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_JOYBUTTONDOWN || event.type == SDL_JOYBUTTONUP)
                printf("%s %d%s\n", event.type == SDL_JOYBUTTONDOWN ? "down" : "up",
                       event.jbutton.button,
                       (event.jbutton.state == SDL_PRESSED) == (event.type == SDL_JOYBUTTONDOWN)
                           ? ""
                           : " (state disagrees)");
            else
                printf("event %d\n", event.type);
        }
        puts("end");
    }
    SDL_Quit();
    return 0;
}
