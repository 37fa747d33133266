// Decoding the embedded pictures and opening the embedded font.
#include "assets/assets.h"

#include <stdio.h>
#include <stdlib.h>

#include <SDL_image.h>

#include "assets/embedded.h"

SDL_Surface *browserBackground = NULL;
SDL_Surface *titleCard = NULL;
SDL_Surface *batteryEmpty = NULL;
SDL_Surface *batteryHalf = NULL;
SDL_Surface *batteryFull = NULL;
SDL_Surface *batteryExternal = NULL;

TTF_Font *largeFont = NULL;
TTF_Font *smallFont = NULL;

// Each font reads glyphs through its own stream for as long as it is open, so each size
// gets a stream of its own, owned by the font.
static TTF_Font *openEmbeddedFont(int points)
{
    SDL_RWops *stream = SDL_RWFromConstMem(embeddedFont.bytes, embeddedFont.length);
    if (stream == NULL)
        return NULL;
    return TTF_OpenFontRW(stream, 1, points);
}

int initFonts(void)
{
    if (TTF_Init() == -1) {
        printf("TTF_Init: %s\n", SDL_GetError());
        exit(2);
    }
    largeFont = openEmbeddedFont(LARGE_FONT_POINTS);
    if (largeFont == NULL) {
        printf("TTF_OpenFontRW: %s\n", SDL_GetError());
        return 1;
    }
    smallFont = openEmbeddedFont(SMALL_FONT_POINTS);
    if (smallFont == NULL) {
        printf("TTF_OpenFontRW: %s\n", SDL_GetError());
        return 1;
    }
    return 0;
}

// The decoder is told to leave the stream open; it is closed here once the picture is out.
static SDL_Surface *decodeBlock(const EmbeddedBlock &block)
{
    SDL_RWops *stream = SDL_RWFromConstMem(block.bytes, block.length);
    if (stream == NULL)
        return NULL;
    SDL_Surface *picture = IMG_Load_RW(stream, 0);
    SDL_RWclose(stream);
    return picture;
}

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

SDL_Surface *decodeDefaultIcon(void)
{
    return decodeBlock(embeddedDefaultIcon);
}
