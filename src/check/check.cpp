// carousel-check: the card walked by the launcher's own code, and a report of what it lists,
// what it leaves out and why, and what the card's owner may want to fix.
#include "check/check.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "catalogue/icon.h"
#include "check/output.h"
#include "check/preview.h"
#include "platform/platform.h"

enum {
    CHECK_PATH_SIZE = 4096,
    // A queue slot's path with a name of the longest kind a file system allows.
    ITEM_PATH_SIZE = QUEUE_PATH_SIZE + 260,
    // Each group names this many and counts the rest.
    LIST_KEPT = 100,
    WARNINGS_KEPT = 1000,
    HIDDEN_SEARCH_DEPTH = 16,
    PROGRESS_EVERY = 20,
    // Column widths of the program table; a longer value pushes the rest of its line along.
    PATH_COLUMN_MAX = 40,
    NAME_COLUMN_MAX = 24,
    ICON_COLUMN_MAX = 64,
    // The description read stops there; a line that goes on is cut.
    DESCRIPTION_READ_MAX = ENTRY_DESCRIPTION_SIZE - 1
};

// The console walks "/mnt/" and finds the card at "/mnt/sd/". The check lays out the same in a
// scratch folder: "sd" there links to the card, and the walk starts at ".////", five bytes like
// "/mnt/", so that every path the walk measures against its limits is as long as on the
// console, and the card is the second folder walked, as there.
static const char CONSOLE_ROOT[] = "/mnt/";
static const char CONSOLE_CARD[] = "/mnt/sd/";
static const char WALK_ROOT[] = ".////";
static const char WALK_CARD[] = ".////sd/";
static const char CARD_LINK[] = "sd";
static const char BATTERY_FILE[] = "battery";
// What the preview's battery gauge shows when no battery device is given: a full battery.
static const unsigned short PREVIEW_BATTERY_LEVEL = 800;

enum TooLongKind {
    TOO_LONG_NAME,
    TOO_LONG_DIR,
    TOO_LONG_FOLDER
};

struct Item {
    char path[ITEM_PATH_SIZE];  // below the card, a folder's with its final "/"
    int kind;                   // TooLongKind in that group
    long number;                // a length, a count, a queue slot or an errno, as the group says
};

struct ItemList {
    int count;
    Item kept[LIST_KEPT];
};

enum WarningKind {
    WARN_RESOURCE_FORK,
    WARN_FOLDER_PROGRAM,
    WARN_BROKEN_LINK,
    WARN_NOT_EXECUTABLE,
    WARN_COMPANION_CASE,
    WARN_ABSOLUTE_LINK
};

struct Warning {
    WarningKind kind;
    char path[ITEM_PATH_SIZE];
    // The name the launcher looks for (WARN_COMPANION_CASE), or the link's target
    // (WARN_ABSOLUTE_LINK).
    char detail[CHECK_PATH_SIZE];
};

enum DescriptionState {
    DESCRIPTION_READ,
    DESCRIPTION_NO_FILE,
    DESCRIPTION_NOT_REGULAR,
    DESCRIPTION_UNREADABLE
};

struct ProgramFacts {
    IconFacts icon;
    int iconPathFits;
    DescriptionState descriptionState;
    char description[ENTRY_DESCRIPTION_SIZE];
    int descriptionCut;
};

struct CheckState {
    ItemList pastProgramLimit;
    ItemList tooLong;
    int hiddenFolders;
    ItemList hiddenWithPrograms;  // number: programs found below
    ItemList pastFolderLimit;
    ItemList walkedAgain;         // number: the queue slot it leads to
    ItemList unreadable;          // number: errno
    int cardError;                // errno when the card itself could not be listed
    int warningCount;
    Warning warnings[WARNINGS_KEPT];
    ProgramFacts programs[CATALOGUE_MAX_ENTRIES];
    FILE *progress;
};

static CheckState state;

static const char USAGE[] = "usage: carousel-check [--preview DIR] CARD\n";

static int startsWith(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// A walk path below the card as the owner knows it; anything outside it as on the console.
static void cardPath(char *out, size_t size, const char *walkDir, const char *name, int folder)
{
    if (startsWith(walkDir, WALK_CARD)) {
        copyText(out, size, walkDir + strlen(WALK_CARD));
    } else {
        copyText(out, size, CONSOLE_ROOT);
        if (startsWith(walkDir, WALK_ROOT))
            appendText(out, size, walkDir + strlen(WALK_ROOT));
    }
    appendText(out, size, name);
    if (folder && name[0] != '\0')
        appendText(out, size, "/");
}

static void addItem(ItemList &list, const char *walkDir, const char *name, int folder, int kind,
                    long number)
{
    if (list.count < LIST_KEPT) {
        Item &item = list.kept[list.count];
        cardPath(item.path, sizeof item.path, walkDir, name, folder);
        item.kind = kind;
        item.number = number;
    }
    list.count++;
}

static int isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Programs anywhere below a hidden folder, links not followed; path is a buffer of
// CHECK_PATH_SIZE bytes holding the folder's path with its final "/".
static long countProgramsBelow(char *path, int depth)
{
    DIR *folder = opendir(path);
    if (folder == NULL)
        return 0;
    const size_t length = strlen(path);
    long found = 0;
    struct dirent *entry;
    while ((entry = readdir(folder)) != NULL) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        if (isProgramName(entry->d_name))
            found++;
        struct stat status;
        path[length] = '\0';
        if (depth < HIDDEN_SEARCH_DEPTH && !appendText(path, CHECK_PATH_SIZE, entry->d_name)
            && lstat(path, &status) == 0 && S_ISDIR(status.st_mode)
            && !appendText(path, CHECK_PATH_SIZE, "/"))
            found += countProgramsBelow(path, depth + 1);
    }
    path[length] = '\0';
    closedir(folder);
    return found;
}

static int isFolder(const char *walkDir, const char *name)
{
    char path[CHECK_PATH_SIZE];
    struct stat status;
    return !copyText(path, sizeof path, walkDir) && !appendText(path, sizeof path, name)
           && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

static void noteLeftOut(void *context, WalkOmission reason, const char *dir, const char *name,
                        int detail)
{
    CheckState &check = *(CheckState *)context;
    switch (reason) {
    case WALK_PROGRAM_PAST_LIMIT:
        addItem(check.pastProgramLimit, dir, name, 0, 0, 0);
        break;
    case WALK_NAME_TOO_LONG:
        addItem(check.tooLong, dir, name, 0, TOO_LONG_NAME, (long)strlen(name));
        break;
    case WALK_DIR_TOO_LONG:
        addItem(check.tooLong, dir, name, 0, TOO_LONG_DIR, (long)strlen(dir));
        break;
    case WALK_PATH_TOO_LONG:
        // The walk could not look; only a folder is a loss.
        if (isFolder(dir, name))
            addItem(check.tooLong, dir, name, 1, TOO_LONG_FOLDER,
                    (long)(strlen(dir) + strlen(name) + 1));
        break;
    case WALK_HIDDEN_FOLDER: {
        check.hiddenFolders++;
        char path[CHECK_PATH_SIZE];
        copyText(path, sizeof path, dir);
        appendText(path, sizeof path, name);
        if (appendText(path, sizeof path, "/") == 0) {
            const long programs = countProgramsBelow(path, 0);
            if (programs > 0)
                addItem(check.hiddenWithPrograms, dir, name, 1, 0, programs);
        }
        break;
    }
    case WALK_FOLDER_PAST_LIMIT:
        addItem(check.pastFolderLimit, dir, name, 1, 0, 0);
        break;
    case WALK_FOLDER_WALKED:
        addItem(check.walkedAgain, dir, name, 1, 0, detail);
        break;
    case WALK_FOLDER_UNREADABLE:
        if (strcmp(dir, WALK_CARD) == 0)
            check.cardError = detail;
        else
            addItem(check.unreadable, dir, name, 1, 0, detail);
        break;
    }
}

static void noteListing(void *context, int scanIndex, int queueCount)
{
    CheckState &check = *(CheckState *)context;
    if (check.progress != NULL && scanIndex % PROGRESS_EVERY == 0)
        fprintf(check.progress, "\rwalking the card: %d folders listed, %d found", scanIndex,
                queueCount);
}

static void addWarning(WarningKind kind, const char *walkDir, const char *name, int folder,
                       const char *detail)
{
    if (state.warningCount < WARNINGS_KEPT) {
        Warning &warning = state.warnings[state.warningCount];
        warning.kind = kind;
        cardPath(warning.path, sizeof warning.path, walkDir, name, folder);
        copyText(warning.detail, sizeof warning.detail, detail != NULL ? detail : "");
    }
    state.warningCount++;
}

// A link to an absolute path names a place on this PC; on the console the same path leads
// elsewhere or nowhere, so what the walk found through it here is not what the console finds.
static void checkAbsoluteLink(const char *walkDir, const char *name, int folder)
{
    char path[CHECK_PATH_SIZE];
    char target[CHECK_PATH_SIZE];
    struct stat status;
    if (copyText(path, sizeof path, walkDir) || appendText(path, sizeof path, name)
        || lstat(path, &status) != 0 || !S_ISLNK(status.st_mode))
        return;
    const ssize_t length = readlink(path, target, sizeof target - 1);
    if (length <= 0 || target[0] != '/')
        return;
    target[length] = '\0';
    addWarning(WARN_ABSOLUTE_LINK, walkDir, name, folder, target);
}

// Every folder the walk entered through a link, the card itself (reached through the
// check's own link) aside.
static void checkFolderLinks(void)
{
    for (int slot = 2; slot < DirQueue.queueCount; slot++) {
        char dir[QUEUE_PATH_SIZE];
        copyText(dir, sizeof dir, DirQueue.slots[slot]);
        dir[strlen(dir) - 1] = '\0';
        char *slash = strrchr(dir, '/');
        if (slash == NULL)
            continue;
        char name[QUEUE_PATH_SIZE];
        copyText(name, sizeof name, slash + 1);
        slash[1] = '\0';
        checkAbsoluteLink(dir, name, 1);
    }
}

static unsigned char foldAscii(unsigned char byte)
{
    return byte >= 'A' && byte <= 'Z' ? (unsigned char)(byte - 'A' + 'a') : byte;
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

// A companion named with other letter cases is found on the console's FAT card, which ignores
// case, but not on a file system that does not.
static void checkCompanionCase(const ProgramEntry &entry, const char *extension)
{
    char wanted[ENTRY_FILE_SIZE];
    copyText(wanted, sizeof wanted, entry.file);
    wanted[strlen(wanted) - 3] = '\0';
    appendText(wanted, sizeof wanted, extension);
    DIR *folder = opendir(entry.dir);
    if (folder == NULL)
        return;
    int exact = 0;
    char other[ENTRY_FILE_SIZE + 160] = "";
    struct dirent *listed;
    while ((listed = readdir(folder)) != NULL) {
        if (strcmp(listed->d_name, wanted) == 0)
            exact = 1;
        else if (other[0] == '\0' && sameIgnoringAsciiCase(listed->d_name, wanted))
            copyText(other, sizeof other, listed->d_name);
    }
    closedir(folder);
    if (!exact && other[0] != '\0')
        addWarning(WARN_COMPANION_CASE, entry.dir, other, 0, wanted);
}

static void checkProgramFile(const ProgramEntry &entry)
{
    if (entry.file[0] == '.' && entry.file[1] == '_')
        addWarning(WARN_RESOURCE_FORK, entry.dir, entry.file, 0, NULL);
    char path[COMPANION_PATH_SIZE];
    copyText(path, sizeof path, entry.dir);
    appendText(path, sizeof path, entry.file);
    struct stat status;
    if (stat(path, &status) != 0) {
        if (lstat(path, &status) == 0 && S_ISLNK(status.st_mode))
            addWarning(WARN_BROKEN_LINK, entry.dir, entry.file, 0, NULL);
    } else if (S_ISDIR(status.st_mode)) {
        addWarning(WARN_FOLDER_PROGRAM, entry.dir, entry.file, 1, NULL);
    } else if (S_ISREG(status.st_mode) && (status.st_mode & 0111) == 0) {
        addWarning(WARN_NOT_EXECUTABLE, entry.dir, entry.file, 0, NULL);
    }
    checkAbsoluteLink(entry.dir, entry.file, 0);
    checkCompanionCase(entry, "png");
    checkCompanionCase(entry, "des");
}

// Whether the first line goes on past what the launcher reads of it.
static int descriptionIsCut(const char *path)
{
    FILE *file = NULL;
    if (openCardFile(path, &file) != CARD_FILE_OPEN)
        return 0;
    char bytes[DESCRIPTION_READ_MAX + 1];
    const size_t got = fread(bytes, 1, sizeof bytes, file);
    fclose(file);
    return got == sizeof bytes && memchr(bytes, '\n', DESCRIPTION_READ_MAX) == NULL
           && bytes[DESCRIPTION_READ_MAX] != '\n';
}

// Companion files are opened as the launcher opens them, so that a FIFO named like one never
// holds up the check either.
static void gatherFacts(int index)
{
    const ProgramEntry &entry = Catalogue[index];
    ProgramFacts &facts = state.programs[index];
    char path[COMPANION_PATH_SIZE];
    facts.iconPathFits = companionPath(path, sizeof path, entry.dir, entry.file, "png") == 0;
    if (facts.iconPathFits)
        SDL_FreeSurface(loadIconFile(path, &facts.icon));
    facts.descriptionState = DESCRIPTION_NO_FILE;
    if (companionPath(path, sizeof path, entry.dir, entry.file, "des") == 0) {
        FILE *file = NULL;
        const CardFileOpening opening = openCardFile(path, &file);
        if (opening == CARD_FILE_OPEN) {
            fclose(file);
            facts.descriptionState = DESCRIPTION_READ;
            readFirstLine(facts.description, sizeof facts.description, path);
            facts.descriptionCut = descriptionIsCut(path);
        } else if (opening == CARD_FILE_NOT_REGULAR) {
            facts.descriptionState = DESCRIPTION_NOT_REGULAR;
        } else if (opening == CARD_FILE_UNREADABLE) {
            facts.descriptionState = DESCRIPTION_UNREADABLE;
        }
    }
    checkProgramFile(entry);
}

// A size in bytes as people say it: whole megabytes or kilobytes where it is one.
static void addByteAmount(OutputLine &line, long bytes)
{
    const long kilobyte = 1024;
    const long megabyte = kilobyte * kilobyte;
    if (bytes % megabyte == 0) {
        addNumber(line, bytes / megabyte);
        addWords(line, " MB");
    } else if (bytes % kilobyte == 0) {
        addNumber(line, bytes / kilobyte);
        addWords(line, " KB");
    } else {
        addNumber(line, bytes);
        addWords(line, " bytes");
    }
}

static void addSize(OutputLine &line, int width, int height)
{
    addNumber(line, width);
    addWords(line, "x");
    addNumber(line, height);
}

// Which bound refused an icon, in the loader's own figures.
static void addTooLarge(OutputLine &line, const IconFacts &icon)
{
    addWords(line, "built-in: too large: ");
    if (icon.limit == ICON_LIMIT_FILE) {
        addWords(line, "the file holds more than ");
        addByteAmount(line, ICON_MAX_FILE_BYTES);
        addWords(line, " before its picture ends");
        return;
    }
    addSize(line, icon.width, icon.height);
    switch (icon.limit) {
    case ICON_LIMIT_SIDE:
        addWords(line, ", more than ");
        addNumber(line, ICON_MAX_SIDE_PIXELS);
        addWords(line, " pixels on a side");
        break;
    case ICON_LIMIT_PIXELS: {
        addWords(line, ", more than ");
        long side = 1;
        while ((side + 1) * (side + 1) <= (long)ICON_MAX_PIXELS)
            side++;
        if (side * side == (long)ICON_MAX_PIXELS)
            addSize(line, (int)side, (int)side);
        else
            addNumber(line, ICON_MAX_PIXELS);
        addWords(line, " pixels");
        break;
    }
    case ICON_LIMIT_DATA:
        addWords(line, ", more than ");
        addByteAmount(line, ICON_MAX_DATA);
        addWords(line, " of decoded data");
        break;
    case ICON_LIMIT_NONE:
    case ICON_LIMIT_FILE:
        break;
    }
}

static void addIconText(OutputLine &line, const ProgramFacts &facts)
{
    const IconFacts &icon = facts.icon;
    if (!facts.iconPathFits) {
        addWords(line, "built-in: its path does not fit");
        return;
    }
    switch (icon.outcome) {
    case ICON_OWN:
    case ICON_REDUCED:
        addWords(line, icon.outcome == ICON_OWN ? "own, " : "own, reduced from ");
        addSize(line, icon.width, icon.height);
        if (icon.width != icon.height)
            addWords(line, ", not square, so stretched to a square");
        return;
    case ICON_MISSING:
        addWords(line, "built-in: missing");
        return;
    case ICON_NOT_REGULAR:
        addWords(line, "built-in: not a regular file");
        return;
    case ICON_UNREADABLE:
        addWords(line, "built-in: cannot be read");
        return;
    case ICON_UNKNOWN_FORMAT:
        addWords(line, "built-in: not a PNG, the one format Carousel decodes");
        return;
    case ICON_DAMAGED:
        addWords(line, "built-in: damaged or cut short");
        return;
    case ICON_ZERO_SIZED:
        addWords(line, "built-in: zero-sized (");
        addSize(line, icon.width, icon.height);
        addWords(line, ")");
        return;
    case ICON_TOO_LARGE:
        addTooLarge(line, icon);
        return;
    case ICON_NO_MEMORY:
        addWords(line, "built-in: out of memory");
        return;
    }
    addWords(line, "built-in");
}

static void addDescription(OutputLine &line, const ProgramFacts &facts)
{
    if (facts.descriptionState == DESCRIPTION_NO_FILE) {
        addWords(line, "(no description file)");
        return;
    }
    if (facts.descriptionState == DESCRIPTION_NOT_REGULAR) {
        addWords(line, "(none: the description file is not a regular file)");
        return;
    }
    if (facts.descriptionState == DESCRIPTION_UNREADABLE) {
        addWords(line, "(none: the description file cannot be read)");
        return;
    }
    if (facts.description[0] == '\0') {
        addWords(line, "(empty first line)");
        return;
    }
    addWords(line, "\"");
    addDrawnText(line, facts.description);
    addWords(line, "\"");
    const size_t length = strlen(facts.description);
    if (facts.description[length - 1] == '\r')
        addWords(line, ", ends in a carriage return, drawn as a character");
    else if (strchr(facts.description, '\r') != NULL)
        addWords(line, ", holds a carriage return, drawn as a character");
    if (facts.descriptionCut)
        addWords(line, ", cut at 499 bytes");
}

static int widest(int limit, int header, int (*width)(int))
{
    int most = header;
    for (int i = 0; i < entryCount; i++) {
        const int w = width(i);
        if (w > most)
            most = w;
    }
    return most < limit ? most : limit;
}

static void addProgramPath(OutputLine &line, int i)
{
    char path[COMPANION_PATH_SIZE];
    cardPath(path, sizeof path, Catalogue[i].dir, Catalogue[i].file, 0);
    addCardPath(line, path);
}

static void addProgramName(OutputLine &line, int i)
{
    if (Catalogue[i].name[0] != '\0')
        addDrawnText(line, Catalogue[i].name);
    else
        addWords(line, "(empty)");
}

static int programPathWidth(int i)
{
    OutputLine line;
    startLine(line);
    addProgramPath(line, i);
    return lineColumns(line);
}

static int programNameWidth(int i)
{
    OutputLine line;
    startLine(line);
    addProgramName(line, i);
    return lineColumns(line);
}

static int programIconWidth(int i)
{
    OutputLine line;
    startLine(line);
    addIconText(line, state.programs[i]);
    return lineColumns(line);
}

// Every line of the report leaves through here.
static void printWords(FILE *out, const char *words)
{
    OutputLine line;
    startLine(line);
    addWords(line, words);
    printLine(out, line, 0, 0);
}

static void printPrograms(FILE *out)
{
    printWords(out, "Programs, in the order Carousel shows them:");
    if (entryCount == 0) {
        printWords(out, "  none");
        return;
    }
    const int pathColumn = widest(PATH_COLUMN_MAX, 7, programPathWidth);
    const int nameColumn = widest(NAME_COLUMN_MAX, 4, programNameWidth);
    const int iconColumn = widest(ICON_COLUMN_MAX, 4, programIconWidth);
    OutputLine line;
    startLine(line);
    addWords(line, "    #  program");
    padToColumn(line, 7 + pathColumn + 2, 2);
    addWords(line, "name");
    padToColumn(line, 7 + pathColumn + 2 + nameColumn + 2, 2);
    addWords(line, "icon");
    padToColumn(line, 7 + pathColumn + 2 + nameColumn + 2 + iconColumn + 2, 2);
    addWords(line, "description");
    printLine(out, line, 0, 0);
    for (int i = 0; i < entryCount; i++) {
        startLine(line);
        char number[16];
        snprintf(number, sizeof number, "  %3d  ", i + 1);
        addWords(line, number);
        addProgramPath(line, i);
        padToColumn(line, 7 + pathColumn + 2, 2);
        addProgramName(line, i);
        padToColumn(line, lineColumns(line) - programNameWidth(i) + nameColumn + 2, 2);
        addIconText(line, state.programs[i]);
        padToColumn(line, lineColumns(line) - programIconWidth(i) + iconColumn + 2, 2);
        addDescription(line, state.programs[i]);
        printLine(out, line, 0, 0);
    }
}

static void printRest(FILE *out, const ItemList &list)
{
    if (list.count <= LIST_KEPT)
        return;
    OutputLine line;
    startLine(line);
    addWords(line, "    and ");
    addNumber(line, list.count - LIST_KEPT);
    addWords(line, " more");
    printLine(out, line, 0, 0);
}

static void printTitle(FILE *out, const char *title, int count, const char *after)
{
    OutputLine line;
    startLine(line);
    addWords(line, "  ");
    addWords(line, title);
    addWords(line, " (");
    addNumber(line, count);
    addWords(line, ")");
    addWords(line, after);
    printLine(out, line, 0, 0);
}

static void printItemPath(FILE *out, const Item &item)
{
    OutputLine line;
    startLine(line);
    addWords(line, "    ");
    addCardPath(line, item.path);
    printLine(out, line, 0, 0);
}

static void printGroup(FILE *out, const ItemList &list, const char *title)
{
    if (list.count == 0)
        return;
    printTitle(out, title, list.count, ":");
    for (int i = 0; i < list.count && i < LIST_KEPT; i++)
        printItemPath(out, list.kept[i]);
    printRest(out, list);
}

static void printTooLong(FILE *out)
{
    const ItemList &list = state.tooLong;
    if (list.count == 0)
        return;
    printTitle(out, "names or paths too long", list.count, ":");
    for (int i = 0; i < list.count && i < LIST_KEPT; i++) {
        const Item &item = list.kept[i];
        OutputLine line;
        startLine(line);
        addWords(line, "    ");
        addCardPath(line, item.path);
        if (item.kind == TOO_LONG_NAME)
            addWords(line, ": its file name is ");
        else if (item.kind == TOO_LONG_DIR)
            addWords(line, ": its folder's path on the console is ");
        else
            addWords(line, ": its path on the console is ");
        addNumber(line, item.number);
        addWords(line, " bytes, at most ");
        addNumber(line, item.kind == TOO_LONG_NAME  ? ENTRY_FILE_SIZE - 1
                        : item.kind == TOO_LONG_DIR ? ENTRY_DIR_SIZE - 1
                                                    : QUEUE_PATH_SIZE - 1);
        addWords(line, " fit");
        printLine(out, line, 0, 0);
    }
    printRest(out, list);
}

static void printHidden(FILE *out)
{
    if (state.hiddenFolders == 0)
        return;
    const ItemList &list = state.hiddenWithPrograms;
    printTitle(out, "hidden folders, their names begin with \".\"", state.hiddenFolders,
               list.count == 0 ? ", none holds a program" : ", of them these hold programs:");
    for (int i = 0; i < list.count && i < LIST_KEPT; i++) {
        OutputLine line;
        startLine(line);
        addWords(line, "    ");
        addCardPath(line, list.kept[i].path);
        addWords(line, " (");
        addNumber(line, list.kept[i].number);
        addWords(line, list.kept[i].number == 1 ? " program)" : " programs)");
        printLine(out, line, 0, 0);
    }
    printRest(out, list);
}

static void printWalkedAgain(FILE *out)
{
    const ItemList &list = state.walkedAgain;
    if (list.count == 0)
        return;
    printTitle(out, "second ways into a folder already walked", list.count, ":");
    for (int i = 0; i < list.count && i < LIST_KEPT; i++) {
        char target[ITEM_PATH_SIZE];
        cardPath(target, sizeof target, DirQueue.slots[list.kept[i].number], "", 1);
        OutputLine line;
        startLine(line);
        addWords(line, "    ");
        addCardPath(line, list.kept[i].path);
        addWords(line, " leads to ");
        if (target[0] != '\0')
            addCardPath(line, target);
        else
            addWords(line, "the card itself");
        printLine(out, line, 0, 0);
    }
    printRest(out, list);
}

static void printUnreadable(FILE *out)
{
    const ItemList &list = state.unreadable;
    if (list.count == 0)
        return;
    printTitle(out, "folders that could not be read", list.count, ":");
    for (int i = 0; i < list.count && i < LIST_KEPT; i++) {
        OutputLine line;
        startLine(line);
        addWords(line, "    ");
        addCardPath(line, list.kept[i].path);
        addWords(line, ": ");
        addWords(line, strerror((int)list.kept[i].number));
        printLine(out, line, 0, 0);
    }
    printRest(out, list);
}

static int leftOutCount(void)
{
    return state.pastProgramLimit.count + state.tooLong.count + state.hiddenFolders
           + state.pastFolderLimit.count + state.walkedAgain.count + state.unreadable.count;
}

static void printLeftOut(FILE *out)
{
    printWords(out, "");
    printWords(out, "Left out, and why:");
    if (leftOutCount() == 0) {
        printWords(out, "  nothing");
        return;
    }
    printGroup(out, state.pastProgramLimit, "programs past the 100th");
    printTooLong(out);
    printHidden(out);
    printGroup(out, state.pastFolderLimit, "folders past the 1000th, not walked");
    printWalkedAgain(out);
    printUnreadable(out);
}

static void printWarnings(FILE *out)
{
    printWords(out, "");
    printWords(out, "Warnings:");
    if (state.warningCount == 0)
        printWords(out, "  none");
    for (int i = 0; i < state.warningCount && i < WARNINGS_KEPT; i++) {
        const Warning &warning = state.warnings[i];
        OutputLine line;
        startLine(line);
        addWords(line, "  ");
        addCardPath(line, warning.path);
        addWords(line, ": ");
        switch (warning.kind) {
        case WARN_RESOURCE_FORK:
            addWords(line, "a Mac's copy of a resource fork, listed as a program; it cannot start");
            break;
        case WARN_FOLDER_PROGRAM:
            addWords(line, "a folder named like a program: listed as a program, and walked");
            break;
        case WARN_BROKEN_LINK:
            addWords(line, "a broken link: listed, but cannot start");
            break;
        case WARN_NOT_EXECUTABLE:
            addWords(line, "not executable: listed, but cannot start");
            break;
        case WARN_COMPANION_CASE:
            addWords(line, "Carousel looks for ");
            addCardPath(line, warning.detail);
            addWords(line, "; on the console's FAT card the name matches anyway, on a "
                           "case-sensitive file system it does not");
            break;
        case WARN_ABSOLUTE_LINK:
            addWords(line, "a link to ");
            addCardPath(line, warning.detail);
            addWords(line, ", a place on this PC: on the console that path leads elsewhere or "
                           "nowhere");
            break;
        }
        printLine(out, line, 0, 0);
    }
    if (state.warningCount > WARNINGS_KEPT) {
        OutputLine line;
        startLine(line);
        addWords(line, "  and ");
        addNumber(line, state.warningCount - WARNINGS_KEPT);
        addWords(line, " more");
        printLine(out, line, 0, 0);
    }
}

static void printReport(FILE *out, const char *card)
{
    OutputLine line;
    startLine(line);
    addWords(line, "Carousel card check of ");
    addCardPath(line, card);
    addWords(line, " (on the console: ");
    addWords(line, CONSOLE_CARD);
    addWords(line, ")");
    printLine(out, line, 0, 0);
    printWords(out, "");
    printPrograms(out);
    printLeftOut(out);
    printWarnings(out);
    const int leftOut = leftOutCount();
    printWords(out, "");
    startLine(line);
    addWords(line, "Summary: ");
    addNumber(line, entryCount);
    addWords(line, entryCount == 1 ? " program listed, " : " programs listed, ");
    addNumber(line, leftOut);
    addWords(line, " left out, ");
    addNumber(line, state.warningCount);
    addWords(line, state.warningCount == 1 ? " warning" : " warnings");
    printLine(out, line, 0, 0);
}

struct Arguments {
    const char *card;
    const char *preview;
    int help;
    // What is wrong with the command line, or NULL; names given there go in problemDetail.
    const char *problem;
    const char *problemDetail;
};

static int refuse(Arguments &arguments, const char *problem, const char *detail)
{
    arguments.problem = problem;
    arguments.problemDetail = detail;
    return 1;
}

static int parseArguments(int argc, char **argv, Arguments &arguments)
{
    arguments.card = NULL;
    arguments.preview = NULL;
    arguments.help = 0;
    arguments.problem = NULL;
    arguments.problemDetail = NULL;
    int options = 1;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        if (options && strcmp(argument, "--") == 0) {
            options = 0;
        } else if (options && (strcmp(argument, "-h") == 0 || strcmp(argument, "--help") == 0)) {
            arguments.help = 1;
        } else if (options && strcmp(argument, "--preview") == 0) {
            if (arguments.preview != NULL)
                return refuse(arguments, "--preview is given twice", NULL);
            if (i + 1 >= argc)
                return refuse(arguments, "--preview needs a folder, DIR, after it", NULL);
            arguments.preview = argv[++i];
        } else if (options && argument[0] == '-' && argument[1] != '\0') {
            return refuse(arguments, "there is no option ", argument);
        } else {
            if (arguments.card != NULL)
                return refuse(arguments, "one CARD only, and this is a second: ", argument);
            arguments.card = argument;
        }
    }
    if (arguments.help)
        return 0;
    if (arguments.card == NULL)
        return refuse(arguments, "no CARD given: the folder where the card is mounted", NULL);
    if (arguments.preview != NULL && arguments.preview[0] == '\0')
        return refuse(arguments, "--preview names no folder: its DIR is empty", NULL);
    return 0;
}

static int usageError(FILE *err, const char *problem, const char *detail)
{
    OutputLine line;
    startLine(line);
    addWords(line, "carousel-check: ");
    addWords(line, problem);
    if (detail != NULL)
        addCardPath(line, detail);
    addWords(line, " (carousel-check --help tells more)");
    printLine(err, line, 0, 0);
    return CHECK_USAGE;
}

// An environment variable's value kept aside, to be put back as it was.
struct SavedVariable {
    const char *name;
    int present;
    char value[CHECK_PATH_SIZE];
};

static void saveVariable(SavedVariable &saved, const char *name)
{
    saved.name = name;
    const char *value = getenv(name);
    saved.present = value != NULL;
    copyText(saved.value, sizeof saved.value, value != NULL ? value : "");
}

static void restoreVariable(const SavedVariable &saved)
{
    if (saved.present)
        setenv(saved.name, saved.value, 1);
    else
        unsetenv(saved.name);
}

// An absolute path for a folder that may not exist yet, since the check works elsewhere.
static int absolutePath(char *out, size_t size, const char *path)
{
    if (path[0] == '/')
        return copyText(out, size, path);
    if (getcwd(out, size) == NULL)
        return 1;
    return appendText(out, size, "/") || appendText(out, size, path);
}

static int writeBattery(const char *path)
{
    FILE *file = fopen(path, "wb");
    if (file == NULL)
        return 1;
    const unsigned short level = PREVIEW_BATTERY_LEVEL;
    const size_t written = fwrite(&level, sizeof level, 1, file);
    return (fclose(file) != 0 || written != 1);
}

static void printError(FILE *err, const char *what, const char *path, int reason)
{
    OutputLine line;
    startLine(line);
    addWords(line, "carousel-check: ");
    addWords(line, what);
    if (path != NULL)
        addCardPath(line, path);
    if (reason != 0) {
        addWords(line, ": ");
        addWords(line, strerror(reason));
    }
    printLine(err, line, 0, 0);
}

// The scratch folder and what the check puts in it, composed before a signal can ask for
// their removal; a handler reads them and nothing else.
static char scratchFolder[CHECK_PATH_SIZE];
static char scratchLink[CHECK_PATH_SIZE];
static char scratchBattery[CHECK_PATH_SIZE];
static volatile sig_atomic_t scratchMade = 0;

static const int ENDING_SIGNALS[] = { SIGINT, SIGTERM, SIGHUP };
enum { ENDING_SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0] };
static struct sigaction savedActions[ENDING_SIGNAL_COUNT];

static void removeScratch(void)
{
    unlink(scratchLink);
    unlink(scratchBattery);
    rmdir(scratchFolder);
}

// Ctrl-C or a polite kill: what the check made goes, then the signal ends it as it would have.
static void onEndingSignal(int signalNumber)
{
    const int saved = errno;
    if (scratchMade)
        removeScratch();
    removePictureInProgress();
    raise(signalNumber);
    errno = saved;
}

static void catchEndingSignals(void)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < ENDING_SIGNAL_COUNT; i++)
        sigaddset(&action.sa_mask, ENDING_SIGNALS[i]);
    // The handler's first act is to give the signal back its own action.
    action.sa_flags = SA_RESETHAND;
    for (int i = 0; i < ENDING_SIGNAL_COUNT; i++)
        sigaction(ENDING_SIGNALS[i], &action, &savedActions[i]);
}

static void releaseEndingSignals(void)
{
    for (int i = 0; i < ENDING_SIGNAL_COUNT; i++)
        sigaction(ENDING_SIGNALS[i], &savedActions[i], NULL);
}

static int scratchPart(char *out, const char *name)
{
    return copyText(out, CHECK_PATH_SIZE, scratchFolder) || appendText(out, CHECK_PATH_SIZE, "/")
           || appendText(out, CHECK_PATH_SIZE, name);
}

// The scratch folder's template, absolute: the check changes into it, and the battery file's
// path is read after that. The launcher takes at most PLATFORM_PATH_MAX - 1 bytes for the
// battery's path, so a longer TMPDIR gives way to /tmp.
static int scratchTemplate(void)
{
    static const char NAME[] = "/carousel-check-XXXXXX";
    const char *temporary = getenv("TMPDIR");
    if (temporary != NULL && temporary[0] != '\0'
        && absolutePath(scratchFolder, sizeof scratchFolder, temporary) == 0
        && appendText(scratchFolder, sizeof scratchFolder, NAME) == 0
        && strlen(scratchFolder) + 1 + strlen(BATTERY_FILE) < PLATFORM_PATH_MAX)
        return 0;
    copyText(scratchFolder, sizeof scratchFolder, "/tmp");
    return appendText(scratchFolder, sizeof scratchFolder, NAME);
}

// Walks the card, gathers what the report says and draws the preview, from inside the scratch
// folder. Returns the exit status.
static int checkFromScratch(const char *card, const char *preview, FILE *out, FILE *err)
{
    WalkObserver observer;
    observer.leftOut = noteLeftOut;
    observer.listing = noteListing;
    observer.context = &state;
    resetCatalogue();
    setWalkObserver(&observer);
    scanTree(WALK_ROOT);
    setWalkObserver(NULL);
    if (state.cardError != 0 || DirQueue.queueCount < 2
        || strcmp(DirQueue.slots[1], WALK_CARD) != 0) {
        if (state.progress != NULL)
            fputs("\r\033[K", state.progress);
        printError(err, "cannot read the card at ", card,
                   state.cardError != 0 ? state.cardError : ENOTDIR);
        return CHECK_CARD_UNREADABLE;
    }
    for (int i = 0; i < entryCount; i++) {
        if (state.progress != NULL)
            fprintf(state.progress, "\rreading icons and descriptions: %d of %d", i + 1,
                    entryCount);
        gatherFacts(i);
    }
    checkFolderLinks();
    if (state.progress != NULL)
        fputs("\r\033[K", state.progress);
    int previewFailed = 0;
    if (preview != NULL) {
        const char *given = getenv("CAROUSEL_BATTERY");
        if ((given == NULL || given[0] == '\0') && writeBattery(scratchBattery) == 0)
            setenv("CAROUSEL_BATTERY", scratchBattery, 1);
        // The report is worth having even when a picture could not be written.
        previewFailed = writePreviews(preview, state.progress, err) != 0;
    }
    printReport(out, card);
    return previewFailed ? CHECK_CARD_UNREADABLE : CHECK_CARD_READ;
}

int runCheck(int argc, char **argv, FILE *out, FILE *err)
{
    Arguments arguments;
    if (parseArguments(argc, argv, arguments) != 0)
        return usageError(err, arguments.problem, arguments.problemDetail);
    if (arguments.help) {
        fputs(USAGE, out);
        fputs("Reports what Carousel lists from the card mounted at CARD, in its order, what it "
              "leaves out and why;\nwith --preview, also draws each program's screen into DIR "
              "as NNN-name.png and all of them on DIR/all.png.\n", out);
        return CHECK_CARD_READ;
    }
    char preview[CHECK_PATH_SIZE];
    if (arguments.preview != NULL) {
        // Every picture's path must fit the system's, its longest name included.
        const int cut = absolutePath(preview, sizeof preview, arguments.preview);
        const size_t longest = PREVIEW_PATH_SIZE - 1 - 1 - PREVIEW_FILE_NAME_MAX;
        if (cut || strlen(preview) > longest) {
            char problem[160];
            snprintf(problem, sizeof problem, "the preview folder's path is too long for its "
                     "pictures' names: at most %ld bytes fit", (long)longest);
            return usageError(err, problem, NULL);
        }
    }
    memset(&state, 0, sizeof state);
    state.progress = isatty(fileno(err)) ? err : NULL;

    char card[CHECK_PATH_SIZE];
    struct stat status;
    int cardError = 0;
    if (stat(arguments.card, &status) != 0)
        cardError = errno;
    else if (!S_ISDIR(status.st_mode))
        cardError = ENOTDIR;
    else if (realpath(arguments.card, card) == NULL)
        cardError = errno;
    if (cardError != 0) {
        printError(err, "cannot read the card at ", arguments.card, cardError);
        return CHECK_CARD_UNREADABLE;
    }

    const int home = open(".", O_RDONLY | O_CLOEXEC);
    if (home < 0) {
        printError(err, "cannot return to the working folder later", NULL, errno);
        return CHECK_CARD_UNREADABLE;
    }
    catchEndingSignals();
    int result = CHECK_CARD_UNREADABLE;
    if (scratchTemplate() != 0 || mkdtemp(scratchFolder) == NULL) {
        printError(err, "cannot make a scratch folder at ", scratchFolder, errno);
        releaseEndingSignals();
        close(home);
        return CHECK_CARD_UNREADABLE;
    }
    scratchPart(scratchLink, CARD_LINK);
    scratchPart(scratchBattery, BATTERY_FILE);
    scratchMade = 1;

    SavedVariable battery;
    saveVariable(battery, "CAROUSEL_BATTERY");
    if (symlink(card, scratchLink) != 0 || chdir(scratchFolder) != 0)
        printError(err, "cannot set up ", scratchFolder, errno);
    else
        result = checkFromScratch(card, arguments.preview != NULL ? preview : NULL, out, err);
    restoreVariable(battery);
    if (fchdir(home) != 0)
        printError(err, "cannot return to the working folder", NULL, errno);
    close(home);
    removeScratch();
    scratchMade = 0;
    releaseEndingSignals();
    resetCatalogue();
    return result;
}
