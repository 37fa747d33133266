// libFuzzer target for the icon loader: whatever bytes a card holds under an icon's name must
// give a picture or none, quickly, without a fault the sanitizers can see.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <SDL.h>

#include "catalogue/icon.h"

namespace {

std::string iconPath()
{
    const char *dir = getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/carousel-fuzz-" +
           std::to_string(getpid()) + ".png";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = iconPath();
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        abort();
    fwrite(data, 1, size, file);
    fclose(file);
    IconFacts facts;
    SDL_Surface *icon = loadIconFile(path.c_str(), &facts);
    if ((icon != nullptr) != (facts.outcome == ICON_OWN || facts.outcome == ICON_REDUCED))
        abort();
    if (icon != nullptr && (icon->w < 1 || icon->h < 1 || icon->w > ICON_MAX_SIDE
                            || icon->h > ICON_MAX_SIDE))
        abort();
    SDL_FreeSurface(icon);
    return 0;
}
