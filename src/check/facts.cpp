// Each listed program's icon and description, read as the launcher reads them, measured as it
// draws them, and what may keep the program from starting.
#include "check/facts.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include "app/app.h"
#include "assets/assets.h"
#include "check/findings.h"
#include "check/mounts.h"
#include "check/output.h"
#include "check/places.h"
#include "check/walk.h"
#include "platform/platform.h"
#include "view/browser.h"
#include "view/draw.h"

enum {
    // The launcher's description read stops there; a line that goes on is cut.
    DESCRIPTION_READ_MAX = ENTRY_DESCRIPTION_SIZE - 1,
    // The turned name reads upwards from its place to the bottom edge.
    NAME_ROOM = SCREEN_HEIGHT - ROTATED_NAME_Y,
    DESCRIPTION_ROOM = SCREEN_WIDTH - DESCRIPTION_X
};

ProgramFacts programFacts[CATALOGUE_MAX_ENTRIES];

static int measuring = 0;

int startMeasuring(void)
{
    if (largeFont == NULL || smallFont == NULL) {
        QuietStandardOutput quiet;
        initFonts();
    }
    measuring = largeFont != NULL && smallFont != NULL;
    return !measuring;
}

int looksLikeUtf8(const char *text)
{
    int beyondAscii = 0;
    const unsigned char *at = (const unsigned char *)text;
    while (*at != '\0') {
        unsigned long character;
        const size_t length = utf8Sequence(at, &character);
        if (length == 0)
            return 0;
        beyondAscii |= length > 1;
        at += length;
    }
    return beyondAscii;
}

static int sameIgnoringAsciiCase(const char *a, const char *b)
{
    const unsigned char *x = (const unsigned char *)a;
    const unsigned char *y = (const unsigned char *)b;
    for (; *x != '\0' && *y != '\0'; x++, y++) {
        if (foldAscii(*x) != foldAscii(*y))
            return 0;
    }
    return *x == *y;
}

// The console's card is FAT, which finds a name in any letter case. A copy that tells cases
// apart may hold the companion under another case only: that is the file the console shows.
// A link off the card is not read: the console's own steps say what it shows, when they can.
static void findCompanion(const ProgramEntry &entry, const char *extension, Companion &companion)
{
    companion.foundAs[0] = '\0';
    companion.offCard = 0;
    companion.unknown = 0;
    char path[COMPANION_PATH_SIZE];
    companion.pathFits =
        companionPath(path, sizeof path, entry.dir, entry.file, extension) == 0;
    copyText(companion.path, sizeof companion.path, path);
    struct stat status;
    if (!companion.pathFits)
        return;
    char wanted[ENTRY_FILE_SIZE];
    copyText(wanted, sizeof wanted, path + strlen(entry.dir));
    if (lstat(path, &status) != 0 && errno == ENOENT) {
        struct dirent **entries = NULL;
        const int count = scandir(entry.dir, &entries, NULL, byName);
        for (int i = 0; i < count; i++) {
            const char *name = entries[i]->d_name;
            if (companion.foundAs[0] == '\0' && sameIgnoringAsciiCase(name, wanted)) {
                copyText(companion.foundAs, sizeof companion.foundAs, name);
                copyText(companion.path, sizeof companion.path, entry.dir);
                appendText(companion.path, sizeof companion.path, name);
                addWarning(WARN_COMPANION_CASE, entry.dir, name, 0, wanted);
            }
            free(entries[i]);
        }
        free(entries);
    }
    CardPlace place;
    const char *name = companion.foundAs[0] != '\0' ? companion.foundAs : wanted;
    if (!leadsOffCard(entry.dir, name, place))
        return;
    companion.offCard = 1;
    // A link to a folder was met by the walk, which warned of it already.
    char asFolder[CHECK_PATH_SIZE];
    cardPath(asFolder, sizeof asFolder, entry.dir, name, 1);
    if (!isFolder(entry.dir, name) || !hasWarning(WARN_OFF_CARD, asFolder))
        addOffCardWarning(entry.dir, name, 0, place);
    companion.unknown = !place.consoleKnown
                        || pathOnCard(companion.path, sizeof companion.path, place.consolePath);
}

// Bytes that no text holds: a description whose first line has one was never written as one.
static int isBinaryByte(unsigned char byte)
{
    return (byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7f;
}

// The first line's facts beyond what the launcher keeps of it: whether it goes on past the
// bytes read, and whether it is text at all.
static void readDescription(ProgramFacts &facts)
{
    const char *path = facts.descriptionFile.path;
    facts.descriptionState = DESCRIPTION_NO_FILE;
    if (!facts.descriptionFile.pathFits)
        return;
    if (facts.descriptionFile.unknown) {
        facts.descriptionState = DESCRIPTION_OFF_CARD;
        return;
    }
    FILE *file = NULL;
    const CardFileOpening opening = openCardFile(path, &file);
    if (opening == CARD_FILE_NOT_REGULAR)
        facts.descriptionState = DESCRIPTION_NOT_REGULAR;
    else if (opening == CARD_FILE_UNREADABLE)
        facts.descriptionState = DESCRIPTION_UNREADABLE;
    if (opening != CARD_FILE_OPEN)
        return;
    unsigned char bytes[DESCRIPTION_READ_MAX + 1];
    const size_t got = fread(bytes, 1, sizeof bytes, file);
    fclose(file);
    facts.descriptionState = DESCRIPTION_READ;
    readFirstLine(facts.description, sizeof facts.description, path);
    const size_t read = got < (size_t)DESCRIPTION_READ_MAX ? got : (size_t)DESCRIPTION_READ_MAX;
    const unsigned char *newline = (const unsigned char *)memchr(bytes, '\n', read);
    const size_t line = newline != NULL ? (size_t)(newline - bytes) : read;
    for (size_t i = 0; i < line; i++)
        facts.descriptionBinary |= isBinaryByte(bytes[i]);
    facts.descriptionCut = got == sizeof bytes && newline == NULL
                           && bytes[DESCRIPTION_READ_MAX] != '\n';
    facts.descriptionUtf8 = looksLikeUtf8(facts.description);
}

// Whether a file of its own, without execute permission, stops the program on the console.
// On a FAT card the permission this PC shows is made up by its mount (often only .EXE, .COM
// and .BAT files have it), and the console starts every program there.
static int lacksExecutePermission(const char *path, const struct stat &status)
{
    if (!S_ISREG(status.st_mode) || (status.st_mode & 0111) != 0)
        return 0;
    char real[PATH_MAX];
    char type[MOUNT_TYPE_SIZE] = "";
    if (realpath(path, real) != NULL)
        lookUpMountType(real, type, sizeof type);
    return executeBitsOn(type) == EXECUTE_BITS_KEPT;
}

// What a program that is no file is instead, or NULL for a file or folder.
static const char *notAFile(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe (FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return NULL;
}

static void checkProgramFile(const ProgramEntry &entry)
{
    if (entry.file[0] == '.' && entry.file[1] == '_')
        addWarning(WARN_RESOURCE_FORK, entry.dir, entry.file, 0, NULL);
    // Nothing is learnt through a link off the card.
    CardPlace place;
    if (leadsOffCard(entry.dir, entry.file, place)) {
        addOffCardWarning(entry.dir, entry.file, 0, place);
        return;
    }
    char path[COMPANION_PATH_SIZE];
    copyText(path, sizeof path, entry.dir);
    appendText(path, sizeof path, entry.file);
    struct stat status;
    if (stat(path, &status) != 0) {
        if (lstat(path, &status) == 0 && S_ISLNK(status.st_mode))
            addWarning(WARN_BROKEN_LINK, entry.dir, entry.file, 0, NULL);
    } else if (S_ISDIR(status.st_mode)) {
        addWarning(WARN_FOLDER_PROGRAM, entry.dir, entry.file, 1, NULL);
    } else if (notAFile(status.st_mode) != NULL) {
        addWarning(WARN_NOT_A_FILE, entry.dir, entry.file, 0, notAFile(status.st_mode));
    } else if (lacksExecutePermission(path, status)) {
        addWarning(WARN_NOT_EXECUTABLE, entry.dir, entry.file, 0, NULL);
    }
}

static int largeWidth(const char *text)
{
    int width, height;
    measureTextLarge(text, &width, &height);
    return width;
}

static int smallWidthOfStart(const char *text, size_t length)
{
    char start[ENTRY_DESCRIPTION_SIZE];
    if (length >= sizeof start)
        length = sizeof start - 1;
    memcpy(start, text, length);
    start[length] = '\0';
    int width, height;
    measureTextSmall(start, &width, &height);
    return width;
}

// What the screen shows of the name and description, measured as the launcher renders them:
// the turned name reads upwards and loses its first letters below the bottom edge, the
// description its last ones past the right edge. Widths grow with the text, so the longest
// end or start that fits is found by halving.
static void measureShown(const ProgramEntry &entry, ProgramFacts &facts)
{
    if (!measuring)
        return;
    const size_t nameLength = strlen(entry.name);
    if (largeWidth(entry.name) > NAME_ROOM) {
        size_t cutBelow = 1;
        size_t cutAbove = nameLength;
        while (cutBelow < cutAbove) {
            const size_t middle = cutBelow + (cutAbove - cutBelow) / 2;
            if (largeWidth(entry.name + middle) <= NAME_ROOM)
                cutAbove = middle;
            else
                cutBelow = middle + 1;
        }
        facts.nameOffScreen = 1;
        copyText(facts.nameShown, sizeof facts.nameShown, entry.name + cutAbove);
    }
    const char *description = facts.description;
    const size_t descriptionLength = strlen(description);
    if (smallWidthOfStart(description, descriptionLength) > DESCRIPTION_ROOM) {
        size_t shownBelow = 0;
        size_t shownAbove = descriptionLength - 1;
        while (shownBelow < shownAbove) {
            const size_t middle = shownAbove - (shownAbove - shownBelow) / 2;
            if (smallWidthOfStart(description, middle) <= DESCRIPTION_ROOM)
                shownBelow = middle;
            else
                shownAbove = middle - 1;
        }
        facts.descriptionOffScreen = 1;
        copyText(facts.descriptionShown, sizeof facts.descriptionShown, description);
        facts.descriptionShown[shownBelow] = '\0';
    }
}

void gatherFacts(int index)
{
    const ProgramEntry &entry = Catalogue[index];
    ProgramFacts &facts = programFacts[index];
    memset(&facts, 0, sizeof facts);
    findCompanion(entry, "png", facts.iconFile);
    if (facts.iconFile.pathFits && !facts.iconFile.unknown)
        SDL_FreeSurface(loadIconFile(facts.iconFile.path, &facts.icon));
    findCompanion(entry, "des", facts.descriptionFile);
    readDescription(facts);
    facts.nameUtf8 = looksLikeUtf8(entry.name);
    checkProgramFile(entry);
    measureShown(entry, facts);
}
