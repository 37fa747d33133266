// Icons and descriptions from the companion files beside each catalogued program.
#include "catalogue/companions.h"

#include <stdio.h>
#include <string.h>

#include "assets/assets.h"
#include "common/memory.h"
#include "catalogue/icon.h"
#include "platform/platform.h"

int companionPath(char *path, size_t size, const char *dir, const char *file,
                  const char *extension)
{
    size_t dirLength = strlen(dir);
    size_t fileLength = strlen(file);
    if (size > 0)
        path[0] = '\0';
    if (fileLength < 3 || dirLength + fileLength - 3 + strlen(extension) >= size)
        return 1;
    copyText(path, size, dir);
    appendText(path, size, file);
    path[dirLength + fileLength - 3] = '\0';
    appendText(path, size, extension);
    return 0;
}

// Entries whose icon is still to be decoded; all clear unless deferIcons has run or memory ran
// short.
static unsigned char iconDeferred[CATALOGUE_MAX_ENTRIES];
// Entries that show the fallback for want of memory, not for want of an icon file.
static unsigned char iconFellBack[CATALOGUE_MAX_ENTRIES];
// When each entry's icon was last asked for or decoded, and when the browser's pass began.
static unsigned long iconAsked[CATALOGUE_MAX_ENTRIES];
static unsigned long askCount = 0;
static unsigned long passBegan = 0;
// A fallback icon decoded while memory is plentiful, shared by the entries for which not even
// the fallback can be decoded any more; each holds a reference to it.
static SDL_Surface *reserveIcon = NULL;

static void decodeReserveIcon(void)
{
    if (reserveIcon == NULL)
        reserveIcon = decodeDefaultIcon();
}

// The icon file's picture; the caches are evicted once if memory runs short.
static SDL_Surface *iconFromFile(const char *path, int *shortOfMemory)
{
    IconFacts facts;
    SDL_Surface *icon = loadIconFile(path, &facts);
    if (icon == NULL && facts.outcome == ICON_NO_MEMORY && evictCaches())
        icon = loadIconFile(path, &facts);
    *shortOfMemory = icon == NULL && facts.outcome == ICON_NO_MEMORY;
    return icon;
}

static void decodeIcon(int index)
{
    ProgramEntry &entry = Catalogue[index];
    char path[COMPANION_PATH_SIZE];
    int shortOfMemory = 0;
    entry.icon = NULL;
    // An icon that may be another program's is not shown: the built-in one is.
    if (!(entry.unsureCompanions & UNSURE_ICON)
        && companionPath(path, sizeof path, entry.dir, entry.file, "png") == 0)
        entry.icon = iconFromFile(path, &shortOfMemory);
    // Every entry gets its own decode of the fallback: no two records share a picture, unless
    // not even that can be decoded.
    if (entry.icon == NULL)
        entry.icon = decodeDefaultIcon();
    if (entry.icon == NULL && evictCaches())
        entry.icon = decodeDefaultIcon();
    if (entry.icon == NULL && reserveIcon != NULL) {
        reserveIcon->refcount++;
        entry.icon = reserveIcon;
        shortOfMemory = 1;
    }
    iconFellBack[index] = (unsigned char)shortOfMemory;
}

// Short of memory, the icons that the coming frames do not show are evicted.
static void offerIconsAside(void)
{
    addCacheEviction(evictIconsAside);
}

void deferIcons(void)
{
    offerIconsAside();
    decodeReserveIcon();
    for (int i = 0; i < entryCount; i++) {
        Catalogue[i].icon = NULL;
        iconDeferred[i] = 1;
        iconFellBack[i] = 0;
    }
}

int decodeIconAhead(int index)
{
    if (index < 0 || index >= entryCount || !iconDeferred[index])
        return 0;
    iconDeferred[index] = 0;
    iconAsked[index] = ++askCount;
    decodeIcon(index);
    return 1;
}

SDL_Surface *entryIcon(int index)
{
    iconAsked[index] = ++askCount;
    decodeIconAhead(index);
    return Catalogue[index].icon;
}

// Frees the entry's icon and leaves it to be decoded when next asked for.
static void deferAgain(int index)
{
    SDL_FreeSurface(Catalogue[index].icon);
    Catalogue[index].icon = NULL;
    iconDeferred[index] = 1;
    iconFellBack[index] = 0;
}

void beginIconPass(void)
{
    passBegan = askCount;
}

int evictIconsAside(void)
{
    int released = 0;
    for (int i = 0; i < entryCount; i++) {
        if (!iconDeferred[i] && Catalogue[i].icon != NULL && iconAsked[i] <= passBegan) {
            deferAgain(i);
            released = 1;
        }
    }
    return released;
}

void retryFallenBackIcons(int first, int last)
{
    for (int i = first < 0 ? 0 : first; i <= last && i < entryCount; i++)
        if (iconFellBack[i])
            deferAgain(i);
}

void readFirstLine(char *description, size_t size, const char *path)
{
    description[0] = '\0';
    FILE *file = NULL;
    if (openCardFile(path, &file) != CARD_FILE_OPEN)
        return;
    char line[ENTRY_DESCRIPTION_SIZE];
    if (fgets(line, sizeof line, file) != NULL) {
        size_t length = strlen(line);
        if (length > 0 && line[length - 1] == '\n')
            line[length - 1] = '\0';
        copyText(description, size, line);
    }
    fclose(file);
}

void loadDescriptions(void)
{
    for (int i = 0; i < entryCount; i++) {
        ProgramEntry &entry = Catalogue[i];
        char path[COMPANION_PATH_SIZE];
        if (!(entry.unsureCompanions & UNSURE_DESCRIPTION)
            && companionPath(path, sizeof path, entry.dir, entry.file, "des") == 0)
            readFirstLine(entry.description, sizeof entry.description, path);
        else
            entry.description[0] = '\0';
    }
}
