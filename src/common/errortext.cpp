// SDL's error text, kept and put back.
#include "common/errortext.h"

#include <string.h>

#include <SDL.h>

#include "platform/platform.h"

KeptErrorText keepErrorText(void)
{
    KeptErrorText kept;
    copyText(kept.text, sizeof kept.text, SDL_GetError());
    return kept;
}

int errorTextKept(const KeptErrorText &kept)
{
    // Compares by content, so a different call leaving identical text still counts as kept.
    return strcmp(kept.text, SDL_GetError()) == 0;
}

void restoreErrorText(const KeptErrorText &kept)
{
    // Sets the text only when it differs; the "%s" format stops a percent sign in the kept text
    // being read as a directive.
    if (!errorTextKept(kept))
        SDL_SetError("%s", kept.text);
}
