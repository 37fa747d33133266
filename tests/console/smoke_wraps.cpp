// Turns the launcher into its own smoke test, through the linker's --wrap: SDL_PollEvent hands
// it a scripted walk (right to the demo card's last program, one left, then Escape), SDL_Flip
// records every presented frame into the file named by CAROUSEL_SMOKE_FRAMES, and SDL_Delay
// returns at once. Each fed key and each frame is also a line on standard output, between the
// launcher's own lines, so that two builds' runs can be compared line by line and frame by
// frame, and the frames at rest serve the emulated console's test as the pictures to expect.
#include <stdio.h>
#include <stdlib.h>

#include <SDL.h>

extern "C" {
int __real_SDL_PollEvent(SDL_Event *event);
int __real_SDL_Flip(SDL_Surface *surface);
int __wrap_SDL_PollEvent(SDL_Event *event);
int __wrap_SDL_Flip(SDL_Surface *surface);
void __wrap_SDL_Delay(Uint32 ms);
}

namespace {

struct Step {
    Uint8 type;
    SDLKey key;
    const char *name;
};

const Step NOTHING = { SDL_NOEVENT, SDLK_UNKNOWN, "nothing" };
const Step RIGHT[] = { { SDL_KEYDOWN, SDLK_RIGHT, "Right pressed" },
                       { SDL_KEYUP, SDLK_RIGHT, "Right released" } };
const Step LEFT[] = { { SDL_KEYDOWN, SDLK_LEFT, "Left pressed" },
                      { SDL_KEYUP, SDLK_LEFT, "Left released" } };
const Step ESCAPE = { SDL_KEYDOWN, SDLK_ESCAPE, "Escape pressed" };

// The demo card's nine programs: eight slides to the right reach the last, one goes back.
enum { SLIDES_RIGHT = 8, SLIDES = SLIDES_RIGHT + 1 };

// One step per pass of the frame loop. The first pass shows the first program; each slide is
// a press, a release and a pass with nothing, which shows the carousel at rest after it.
Step stepAt(unsigned pass)
{
    if (pass == 0)
        return NOTHING;
    const unsigned slide = (pass - 1) / 3, phase = (pass - 1) % 3;
    if (slide >= SLIDES)
        return ESCAPE;
    if (phase == 2)
        return NOTHING;
    return slide < SLIDES_RIGHT ? RIGHT[phase] : LEFT[phase];
}

const unsigned steps = 1 + 3 * SLIDES + 1;
unsigned pass = 0;
unsigned frames = 0;
FILE *frameFile = NULL;

} // namespace

int __wrap_SDL_PollEvent(SDL_Event *event)
{
    // Whatever SDL queued itself (there is no window to send anything) is let through first.
    SDL_Event own;
    while (__real_SDL_PollEvent(&own))
        ;
    if (pass >= steps) {
        puts("smoke: the walk ran out without the launcher leaving");
        exit(3);
    }
    const Step step = stepAt(pass++);
    printf("smoke: pass %u, %s\n", pass, step.name);
    if (step.type == SDL_NOEVENT)
        return 0;
    event->type = step.type;
    event->key.type = step.type;
    event->key.state = step.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event->key.keysym.sym = step.key;
    event->key.keysym.mod = KMOD_NONE;
    event->key.keysym.unicode = 0;
    event->key.keysym.scancode = 0;
    return 1;
}

int __wrap_SDL_Flip(SDL_Surface *surface)
{
    if (frameFile == NULL) {
        const char *path = getenv("CAROUSEL_SMOKE_FRAMES");
        frameFile = fopen(path != NULL ? path : "/dev/null", "wb");
        if (frameFile == NULL) {
            puts("smoke: cannot write the frames");
            exit(3);
        }
    }
    const Uint8 *pixels = (const Uint8 *)surface->pixels;
    for (int y = 0; y < surface->h; y++)
        fwrite(pixels + y * surface->pitch, surface->format->BytesPerPixel, surface->w, frameFile);
    // Written out before the next pass: the launcher may replace itself at any pass.
    fflush(frameFile);
    printf("smoke: frame %u\n", ++frames);
    return __real_SDL_Flip(surface);
}

// How long is not printed: the launcher subtracts the time its drawing took.
void __wrap_SDL_Delay(Uint32)
{
    puts("smoke: wait");
}
