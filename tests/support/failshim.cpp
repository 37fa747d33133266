// Preloaded into the real launcher to make one library call fail, chosen by CAROUSEL_FAIL:
// "SDL_Init", "SDL_SetVideoMode", "TTF_Init", or "TTF_OpenFontRW:N" / "IMG_Load_RW:N" for the
// N-th call (counted from 1).
// Each failing call leaves an error text of its own for the launcher to print. Every call is
// logged, one name a line, to the file named by CAROUSEL_SHIM_LOG when it is set.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

namespace {

void logCall(const char *function)
{
    const char *path = getenv("CAROUSEL_SHIM_LOG");
    if (path == nullptr)
        return;
    FILE *log = fopen(path, "a");
    if (log != nullptr) {
        fprintf(log, "%s\n", function);
        fclose(log);
    }
}

int failingCall(const char *function)
{
    logCall(function);
    const char *choice = getenv("CAROUSEL_FAIL");
    size_t length = strlen(function);
    if (choice == nullptr || strncmp(choice, function, length) != 0)
        return 0;
    if (choice[length] == '\0')
        return 1;
    return choice[length] == ':' ? atoi(choice + length + 1) : 0;
}

template <typename T>
T next(const char *name)
{
    return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int SDL_Init(Uint32 flags)
{
    if (failingCall("SDL_Init")) {
        SDL_SetError("shim: no video device");
        return -1;
    }
    return next<int (*)(Uint32)>("SDL_Init")(flags);
}

extern "C" SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    if (failingCall("SDL_SetVideoMode")) {
        SDL_SetError("shim: mode refused");
        return nullptr;
    }
    return next<SDL_Surface *(*)(int, int, int, Uint32)>("SDL_SetVideoMode")(width, height, bpp,
                                                                              flags);
}

extern "C" int TTF_Init(void)
{
    if (failingCall("TTF_Init")) {
        SDL_SetError("shim: font engine refused");
        return -1;
    }
    return next<int (*)(void)>("TTF_Init")();
}

extern "C" TTF_Font *TTF_OpenFontRW(SDL_RWops *src, int freesrc, int ptsize)
{
    static int calls = 0;
    if (++calls == failingCall("TTF_OpenFontRW")) {
        if (freesrc)
            SDL_RWclose(src);
        SDL_SetError("shim: font %d damaged", calls);
        return nullptr;
    }
    return next<TTF_Font *(*)(SDL_RWops *, int, int)>("TTF_OpenFontRW")(src, freesrc, ptsize);
}

extern "C" SDL_Surface *IMG_Load_RW(SDL_RWops *src, int freesrc)
{
    static int calls = 0;
    if (++calls == failingCall("IMG_Load_RW")) {
        if (freesrc)
            SDL_RWclose(src);
        SDL_SetError("shim: picture %d damaged", calls);
        return nullptr;
    }
    return next<SDL_Surface *(*)(SDL_RWops *, int)>("IMG_Load_RW")(src, freesrc);
}
