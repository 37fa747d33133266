// Preloaded into the real launcher to make one library call fail, chosen by CAROUSEL_FAIL:
// "SDL_Init", "SDL_SetVideoMode", "FT_Init_FreeType", or "FT_Open_Face:N" /
// "png_create_read_struct:N" for the N-th call (counted from 1): the font engine's start, the
// opening of a font and the decoding of an embedded picture.
// SDL's calls leave an error text of their own for the launcher to print; the others fail as
// their libraries do when memory runs out or the bytes are damaged. Every call is logged, one
// name a line, to the file named by CAROUSEL_SHIM_LOG when it is set.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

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

extern "C" FT_Error FT_Init_FreeType(FT_Library *library)
{
    if (failingCall("FT_Init_FreeType")) {
        *library = nullptr;
        return FT_Err_Out_Of_Memory;
    }
    return next<FT_Error (*)(FT_Library *)>("FT_Init_FreeType")(library);
}

extern "C" FT_Error FT_Open_Face(FT_Library library, const FT_Open_Args *args, FT_Long index,
                                 FT_Face *face)
{
    static int calls = 0;
    if (++calls == failingCall("FT_Open_Face")) {
        *face = nullptr;
        return FT_Err_Unknown_File_Format;
    }
    return next<FT_Error (*)(FT_Library, const FT_Open_Args *, FT_Long, FT_Face *)>(
        "FT_Open_Face")(library, args, index, face);
}

extern "C" png_structp png_create_read_struct(png_const_charp version, png_voidp error,
                                              png_error_ptr onError, png_error_ptr onWarning)
{
    static int calls = 0;
    if (++calls == failingCall("png_create_read_struct"))
        return nullptr;
    return next<png_structp (*)(png_const_charp, png_voidp, png_error_ptr, png_error_ptr)>(
        "png_create_read_struct")(version, error, onError, onWarning);
}
