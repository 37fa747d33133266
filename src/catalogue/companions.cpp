// Icons and descriptions from the companion files beside each catalogued program.
#include "catalogue/companions.h"

#include <stdio.h>
#include <string.h>

#include "assets/assets.h"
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

// Entries whose icon is still to be decoded; all clear unless deferIcons has run.
static unsigned char iconDeferred[CATALOGUE_MAX_ENTRIES];

static void decodeIcon(ProgramEntry &entry)
{
    char path[COMPANION_PATH_SIZE];
    entry.icon = NULL;
    if (companionPath(path, sizeof path, entry.dir, entry.file, "png") == 0)
        entry.icon = loadIconFile(path, NULL);
    // Every entry gets its own decode of the fallback: no two records share a picture.
    if (entry.icon == NULL)
        entry.icon = decodeDefaultIcon();
}

void loadIcons(void)
{
    for (int i = 0; i < entryCount; i++) {
        iconDeferred[i] = 0;
        decodeIcon(Catalogue[i]);
    }
}

void deferIcons(void)
{
    for (int i = 0; i < entryCount; i++) {
        Catalogue[i].icon = NULL;
        iconDeferred[i] = 1;
    }
}

int decodeIconAhead(int index)
{
    if (index < 0 || index >= entryCount || !iconDeferred[index])
        return 0;
    iconDeferred[index] = 0;
    decodeIcon(Catalogue[index]);
    return 1;
}

SDL_Surface *entryIcon(int index)
{
    decodeIconAhead(index);
    return Catalogue[index].icon;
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
        if (companionPath(path, sizeof path, entry.dir, entry.file, "des") == 0)
            readFirstLine(entry.description, sizeof entry.description, path);
        else
            entry.description[0] = '\0';
    }
}
