// Each listed program's icon and description, read as the launcher reads them, measured as it
// draws them, and what may keep the program from starting.
#include "check/facts.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include "app/app.h"
#include "assets/assets.h"
#include "check/console_view.h"
#include "check/findings.h"
#include "check/mounts.h"
#include "check/names.h"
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

int isDamage(int reason)
{
    return reason != 0 && reason != EACCES && reason != EPERM;
}

// The file name with its last three bytes, the extension's letters, replaced.
static int withExtension(char *out, size_t size, const char *file, const char *extension)
{
    const size_t length = strlen(file);
    if (length < 3 || copyText(out, size, file))
        return 1;
    out[length - 3] = '\0';
    return appendText(out, size, extension);
}

// The console's card is FAT, whose driver finds a name in any letter case across Latin-1,
// and finds it by the name it gives, so a "?" for a letter it cannot translate stands for
// any. A copy that tells cases apart may hold the companion under another case only: that is
// the file the console shows. A program whose name loses letters on the console finds its own
// file only when no other's gets the same name. A link off the card is not read: the
// console's own steps say what it shows, when they can.
static void findCompanion(int index, const char *extension, Companion &companion)
{
    const CardEntry &card = cardEntries[index];
    companion.foundAs[0] = '\0';
    companion.offCard = 0;
    companion.unknown = 0;
    companion.ambiguous = 0;
    char consoleDir[QUEUE_PATH_SIZE];
    char consoleProgram[CARD_NAME_SIZE];
    consoleName(consoleDir, sizeof consoleDir, card.dir);
    consoleFile(consoleProgram, sizeof consoleProgram, index);
    char path[COMPANION_PATH_SIZE];
    companion.pathFits =
        companionPath(path, sizeof path, consoleDir, consoleProgram, extension) == 0;
    char wanted[CARD_NAME_SIZE];
    char consoleWanted[CARD_NAME_SIZE];
    companion.pathFits = companion.pathFits
                         && !withExtension(wanted, sizeof wanted, card.file, extension)
                         && !withExtension(consoleWanted, sizeof consoleWanted,
                                           consoleProgram, extension);
    companion.path[0] = '\0';
    if (!companion.pathFits)
        return;
    copyText(companion.path, sizeof companion.path, card.dir);
    appendText(companion.path, sizeof companion.path, wanted);
    // Two programs the console names alike: the launcher cannot tell whose companions are
    // whose, so it shows neither's.
    if (card.collides) {
        companion.ambiguous = 1;
        return;
    }
    struct stat status;
    const int lossy = losesLetters(card.file);
    const int there = lstat(companion.path, &status) == 0 || errno != ENOENT;
    if (!there || lossy) {
        struct dirent **entries = NULL;
        const int count = scandir(card.dir, &entries, NULL, byName);
        int others = 0;
        for (int i = 0; i < count; i++) {
            const char *name = entries[i]->d_name;
            char given[CARD_NAME_SIZE];
            consoleNameIn(given, sizeof given, card.slot, name);
            if (sameOnConsole(given, consoleWanted)) {
                others += !sameIgnoringAsciiCase(name, wanted);
                if (!there && companion.foundAs[0] == '\0') {
                    copyText(companion.foundAs, sizeof companion.foundAs, name);
                    copyText(companion.path, sizeof companion.path, card.dir);
                    appendText(companion.path, sizeof companion.path, name);
                }
            }
            free(entries[i]);
        }
        free(entries);
        if (lossy && others > 0) {
            companion.ambiguous = 1;
            companion.foundAs[0] = '\0';
            return;
        }
        if (companion.foundAs[0] != '\0')
            addWarning(WARN_COMPANION_CASE, card.dir, companion.foundAs, 0, wanted);
    }
    CardPlace place;
    const char *name = companion.foundAs[0] != '\0' ? companion.foundAs : wanted;
    if (!leadsOffCard(card.dir, name, place))
        return;
    companion.offCard = 1;
    // A link to a folder was met by the walk, which warned of it already.
    char asFolder[CHECK_PATH_SIZE];
    cardPath(asFolder, sizeof asFolder, card.dir, name, 1);
    if (!isFolder(card.dir, name) || !hasWarning(WARN_OFF_CARD, asFolder))
        addOffCardWarning(card.dir, name, 0, place);
    companion.unknown = !place.consoleKnown
                        || pathOnCard(companion.path, sizeof companion.path, place.consolePath);
}

static long readBytes(int file, void *bytes, unsigned long size)
{
    return (long)read(file, bytes, (size_t)size);
}

static ByteReader byteReader = readBytes;

void setByteReader(ByteReader reader)
{
    byteReader = reader != NULL ? reader : readBytes;
}

// Reads up to size bytes into bytes; *got says how many. Returns 0, or the system's reason
// when a byte could not be read.
static int readUpTo(int file, unsigned char *bytes, size_t size, size_t *got)
{
    *got = 0;
    while (*got < size) {
        const long count = byteReader(file, bytes + *got, (unsigned long)(size - *got));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno != 0 ? errno : EIO;
        if (count == 0)
            break;
        *got += (size_t)count;
    }
    return 0;
}

// Reads the file at path once through, as the system reads a program it starts. Returns 0, or
// the system's reason when a byte could not be read.
static int readThrough(const char *path)
{
    const int file = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return errno;
    static unsigned char bytes[64 * 1024];
    size_t got = sizeof bytes;
    int reason = 0;
    while (reason == 0 && got == sizeof bytes)
        reason = readUpTo(file, bytes, sizeof bytes, &got);
    close(file);
    return reason;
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
    if (facts.descriptionFile.ambiguous)
        return;
    FILE *file = NULL;
    const CardFileOpening opening = openCardFile(path, &file);
    if (opening == CARD_FILE_NOT_REGULAR)
        facts.descriptionState = DESCRIPTION_NOT_REGULAR;
    else if (opening == CARD_FILE_UNREADABLE)
        facts.descriptionState = DESCRIPTION_UNREADABLE;
    if (opening != CARD_FILE_OPEN)
        return;
    unsigned char bytes[DESCRIPTION_READ_MAX + 1];
    size_t got = 0;
    const int failed = readUpTo(fileno(file), bytes, sizeof bytes, &got);
    fclose(file);
    if (failed != 0) {
        facts.descriptionState = DESCRIPTION_UNREADABLE;
        facts.descriptionError = failed;
        findings.readFailed |= isDamage(failed);
        return;
    }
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

static void checkProgramFile(const CardEntry &entry, ProgramFacts &facts)
{
    if (entry.file[0] == '.' && entry.file[1] == '_')
        addWarning(WARN_RESOURCE_FORK, entry.dir, entry.file, 0, NULL);
    // Nothing is learnt through a link off the card.
    CardPlace place;
    if (leadsOffCard(entry.dir, entry.file, place)) {
        addOffCardWarning(entry.dir, entry.file, 0, place);
        return;
    }
    char path[CHECK_PATH_SIZE];
    copyText(path, sizeof path, entry.dir);
    appendText(path, sizeof path, entry.file);
    struct stat status;
    // Read through as starting it reads it, which on a damaged card fails. A permission this
    // PC's user lacks says nothing of the console, whose FAT card keeps none.
    if (stat(path, &status) == 0 && S_ISREG(status.st_mode)) {
        const int reason = readThrough(path);
        if (isDamage(reason)) {
            facts.programError = reason;
            addItem(findings.programsUnreadable, entry.dir, entry.file, 0, 0, reason);
            findings.readFailed = 1;
        }
    }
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
    findCompanion(index, "png", facts.iconFile);
    if (facts.iconFile.ambiguous) {
        facts.icon.outcome = ICON_MISSING;
    } else if (facts.iconFile.pathFits && !facts.iconFile.unknown) {
        SDL_FreeSurface(loadIconFile(facts.iconFile.path, &facts.icon));
        // A file that opens but cannot be read through may be a damaged card.
        if (facts.icon.outcome == ICON_UNREADABLE || facts.icon.outcome == ICON_DAMAGED) {
            facts.iconError = readThrough(facts.iconFile.path);
            findings.readFailed |= isDamage(facts.iconError);
            if (facts.iconError != 0)
                facts.icon.outcome = ICON_UNREADABLE;
        }
    }
    findCompanion(index, "des", facts.descriptionFile);
    readDescription(facts);
    facts.nameUtf8 = looksLikeUtf8(entry.name);
    facts.nameLosesLetters = losesLetters(cardEntries[index].file);
    checkProgramFile(cardEntries[index], facts);
    measureShown(entry, facts);
    workOutNotes(cardEntries[index].file, entry.name, facts);
}
