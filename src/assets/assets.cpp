// Decoding the embedded pictures and opening the embedded font.
#include "assets/assets.h"

#include <stdio.h>

#include "assets/embedded.h"
#include "assets/picture.h"

// Each of the six screen pictures stays NULL until loadPictures decodes it into its own surface.
SDL_Surface *browserBackground = NULL;
SDL_Surface *titleCard = NULL;
SDL_Surface *batteryEmpty = NULL;
SDL_Surface *batteryHalf = NULL;
SDL_Surface *batteryFull = NULL;
SDL_Surface *batteryExternal = NULL;

TextFont *largeFont = NULL;
TextFont *smallFont = NULL;

// The two sizes are two fonts over the same bytes, each with glyphs of its own.
static TextFont *openEmbeddedFont(int points)
{
    return openFont(embeddedFont.bytes, embeddedFont.length, points);
}

// The large size opens first. If the small size then fails, the large font stays open and
// largeFont keeps it, so the caller sees FONTS_NOT_OPEN with one font already set.
int initFonts(void)
{
    if (startFontEngine() != 0) {
        printf("TTF_Init: %s\n", SDL_GetError());
        return FONTS_NO_ENGINE;
    }
    largeFont = openEmbeddedFont(LARGE_FONT_POINTS);
    if (largeFont == NULL) {
        printf("TTF_OpenFontRW: %s\n", SDL_GetError());
        return FONTS_NOT_OPEN;
    }
    smallFont = openEmbeddedFont(SMALL_FONT_POINTS);
    if (smallFont == NULL) {
        printf("TTF_OpenFontRW: %s\n", SDL_GetError());
        return FONTS_NOT_OPEN;
    }
    return FONTS_OPEN;
}

static SDL_Surface *decodeBlock(const EmbeddedBlock &block)
{
    return decodePicture(block.bytes, block.length);
}

// Each slot pairs a global with its embedded block, so pictures decode in table order. A failure
// leaves the earlier globals decoded and the later ones NULL, and prints the error text that
// decodePicture set.
int loadPictures(void)
{
    struct PictureSlot {
        SDL_Surface **handle;
        const EmbeddedBlock *block;
    };
    const PictureSlot slots[] = {
        { &browserBackground, &embeddedBrowserBackground },
        { &titleCard, &embeddedTitleCard },
        { &batteryEmpty, &embeddedBatteryEmpty },
        { &batteryHalf, &embeddedBatteryHalf },
        { &batteryFull, &embeddedBatteryFull },
        { &batteryExternal, &embeddedBatteryExternal },
    };
    for (size_t i = 0; i < sizeof slots / sizeof slots[0]; i++) {
        *slots[i].handle = decodeBlock(*slots[i].block);
        if (*slots[i].handle == NULL) {
            printf("IMG_Load: %s\n", SDL_GetError());
            return 1;
        }
    }
    return 0;
}

// Every call decodes the block again, so each caller gets a separate surface that it must free
// itself.
SDL_Surface *decodeDefaultIcon(void)
{
    return decodeBlock(embeddedDefaultIcon);
}
