// carousel-check: the card walked by the launcher's own code, and a report of what it lists,
// what it leaves out and why, and what the card's owner may want to fix.
#include "check/check.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "catalogue/icon.h"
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

// How text is drawn: bytes as Latin-1 characters, shown here in UTF-8; a control character
// has no glyph and is shown escaped.
static int isControl(unsigned char byte)
{
    return byte < 0x20 || (byte >= 0x7f && byte < 0xa0);
}

static int drawnWidth(const char *text)
{
    int width = 0;
    for (const unsigned char *c = (const unsigned char *)text; *c != '\0'; c++)
        width += !isControl(*c) ? 1 : *c == '\r' ? 2 : 4;
    return width;
}

static void printDrawn(FILE *out, const char *text)
{
    for (const unsigned char *c = (const unsigned char *)text; *c != '\0'; c++) {
        if (*c == '\r')
            fputs("\\r", out);
        else if (isControl(*c))
            fprintf(out, "\\x%02x", *c);
        else if (*c < 0x80)
            fputc(*c, out);
        else
            fprintf(out, "%c%c", 0xc0 | (*c >> 6), 0x80 | (*c & 0x3f));
    }
}

// Bytes of a UTF-8 name that start a character, for lining up columns.
static int pathWidth(const char *text)
{
    int width = 0;
    for (const unsigned char *c = (const unsigned char *)text; *c != '\0'; c++)
        width += (*c & 0xc0) != 0x80;
    return width;
}

// Spaces to the next column, two at least.
static void pad(FILE *out, int used, int column)
{
    for (int i = used; i < column + 2 || i < used + 2; i++)
        fputc(' ', out);
}

static void iconText(char *text, size_t size, const ProgramFacts &facts)
{
    const IconFacts &icon = facts.icon;
    char claimed[64];
    snprintf(claimed, sizeof claimed, "%dx%d", icon.width, icon.height);
    if (!facts.iconPathFits) {
        copyText(text, size, "built-in: its path does not fit");
        return;
    }
    switch (icon.outcome) {
    case ICON_OWN:
    case ICON_REDUCED:
        copyText(text, size, icon.outcome == ICON_OWN ? "own, " : "own, reduced from ");
        appendText(text, size, claimed);
        if (icon.width != icon.height)
            appendText(text, size, ", not square, so stretched to a square");
        return;
    case ICON_MISSING:
        copyText(text, size, "built-in: missing");
        return;
    case ICON_NOT_REGULAR:
        copyText(text, size, "built-in: not a regular file");
        return;
    case ICON_UNREADABLE:
        copyText(text, size, "built-in: cannot be read");
        return;
    case ICON_UNKNOWN_FORMAT:
        copyText(text, size, "built-in: not a PNG, the one format Carousel decodes");
        return;
    case ICON_DAMAGED:
        copyText(text, size, "built-in: damaged or cut short");
        return;
    case ICON_ZERO_SIZED:
        copyText(text, size, "built-in: zero-sized (");
        appendText(text, size, claimed);
        appendText(text, size, ")");
        return;
    case ICON_TOO_LARGE:
        copyText(text, size, "built-in: too large (");
        appendText(text, size, claimed);
        appendText(text, size, ", more than 1024x1024 pixels)");
        return;
    case ICON_NO_MEMORY:
        copyText(text, size, "built-in: out of memory");
        return;
    }
    copyText(text, size, "built-in");
}

static void printDescription(FILE *out, const ProgramFacts &facts)
{
    if (facts.descriptionState == DESCRIPTION_NO_FILE) {
        fputs("(no description file)", out);
        return;
    }
    if (facts.descriptionState == DESCRIPTION_NOT_REGULAR) {
        fputs("(none: the description file is not a regular file)", out);
        return;
    }
    if (facts.descriptionState == DESCRIPTION_UNREADABLE) {
        fputs("(none: the description file cannot be read)", out);
        return;
    }
    if (facts.description[0] == '\0') {
        fputs("(empty first line)", out);
        return;
    }
    fputc('"', out);
    printDrawn(out, facts.description);
    fputc('"', out);
    const size_t length = strlen(facts.description);
    if (facts.description[length - 1] == '\r')
        fputs(", ends in a carriage return, drawn as a character", out);
    else if (strchr(facts.description, '\r') != NULL)
        fputs(", holds a carriage return, drawn as a character", out);
    if (facts.descriptionCut)
        fputs(", cut at 499 bytes", out);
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

static int programPathWidth(int i)
{
    char path[COMPANION_PATH_SIZE];
    cardPath(path, sizeof path, Catalogue[i].dir, Catalogue[i].file, 0);
    return pathWidth(path);
}

static int programNameWidth(int i)
{
    return Catalogue[i].name[0] != '\0' ? drawnWidth(Catalogue[i].name) : 7;
}

static int programIconWidth(int i)
{
    char text[160];
    iconText(text, sizeof text, state.programs[i]);
    return (int)strlen(text);
}

static void printPrograms(FILE *out)
{
    fputs("Programs, in the order Carousel shows them:\n", out);
    if (entryCount == 0) {
        fputs("  none\n", out);
        return;
    }
    const int pathColumn = widest(PATH_COLUMN_MAX, 7, programPathWidth);
    const int nameColumn = widest(NAME_COLUMN_MAX, 4, programNameWidth);
    const int iconColumn = widest(ICON_COLUMN_MAX, 4, programIconWidth);
    fputs("    #  ", out);
    fputs("program", out);
    pad(out, 7, pathColumn);
    fputs("name", out);
    pad(out, 4, nameColumn);
    fputs("icon", out);
    pad(out, 4, iconColumn);
    fputs("description\n", out);
    for (int i = 0; i < entryCount; i++) {
        const ProgramEntry &entry = Catalogue[i];
        char path[COMPANION_PATH_SIZE];
        cardPath(path, sizeof path, entry.dir, entry.file, 0);
        fprintf(out, "  %3d  %s", i + 1, path);
        pad(out, pathWidth(path), pathColumn);
        if (entry.name[0] != '\0')
            printDrawn(out, entry.name);
        else
            fputs("(empty)", out);
        pad(out, programNameWidth(i), nameColumn);
        char icon[160];
        iconText(icon, sizeof icon, state.programs[i]);
        fputs(icon, out);
        pad(out, (int)strlen(icon), iconColumn);
        printDescription(out, state.programs[i]);
        fputc('\n', out);
    }
}

static void printRest(FILE *out, const ItemList &list)
{
    if (list.count > LIST_KEPT)
        fprintf(out, "    and %d more\n", list.count - LIST_KEPT);
}

static void printGroup(FILE *out, const ItemList &list, const char *title)
{
    if (list.count == 0)
        return;
    fprintf(out, "  %s (%d):\n", title, list.count);
    for (int i = 0; i < list.count && i < LIST_KEPT; i++)
        fprintf(out, "    %s\n", list.kept[i].path);
    printRest(out, list);
}

static void printTooLong(FILE *out)
{
    const ItemList &list = state.tooLong;
    if (list.count == 0)
        return;
    fprintf(out, "  names or paths too long (%d):\n", list.count);
    for (int i = 0; i < list.count && i < LIST_KEPT; i++) {
        const Item &item = list.kept[i];
        if (item.kind == TOO_LONG_NAME)
            fprintf(out, "    %s: its file name is %ld bytes, at most %d fit\n", item.path,
                    item.number, ENTRY_FILE_SIZE - 1);
        else if (item.kind == TOO_LONG_DIR)
            fprintf(out, "    %s: its folder's path on the console is %ld bytes, at most %d fit\n",
                    item.path, item.number, ENTRY_DIR_SIZE - 1);
        else
            fprintf(out, "    %s: its path on the console is %ld bytes, at most %d fit\n",
                    item.path, item.number, QUEUE_PATH_SIZE - 1);
    }
    printRest(out, list);
}

static void printHidden(FILE *out)
{
    if (state.hiddenFolders == 0)
        return;
    const ItemList &list = state.hiddenWithPrograms;
    fprintf(out, "  hidden folders, their names begin with \".\" (%d)", state.hiddenFolders);
    if (list.count == 0) {
        fputs(", none holds a program\n", out);
        return;
    }
    fputs(", of them these hold programs:\n", out);
    for (int i = 0; i < list.count && i < LIST_KEPT; i++)
        fprintf(out, "    %s (%ld program%s)\n", list.kept[i].path, list.kept[i].number,
                list.kept[i].number == 1 ? "" : "s");
    printRest(out, list);
}

static void printWalkedAgain(FILE *out)
{
    const ItemList &list = state.walkedAgain;
    if (list.count == 0)
        return;
    fprintf(out, "  second ways into a folder already walked (%d):\n", list.count);
    for (int i = 0; i < list.count && i < LIST_KEPT; i++) {
        char target[ITEM_PATH_SIZE];
        cardPath(target, sizeof target, DirQueue.slots[list.kept[i].number], "", 1);
        fprintf(out, "    %s leads to %s\n", list.kept[i].path,
                target[0] != '\0' ? target : "the card itself");
    }
    printRest(out, list);
}

static void printUnreadable(FILE *out)
{
    const ItemList &list = state.unreadable;
    if (list.count == 0)
        return;
    fprintf(out, "  folders that could not be read (%d):\n", list.count);
    for (int i = 0; i < list.count && i < LIST_KEPT; i++)
        fprintf(out, "    %s: %s\n", list.kept[i].path, strerror((int)list.kept[i].number));
    printRest(out, list);
}

static int leftOutCount(void)
{
    return state.pastProgramLimit.count + state.tooLong.count + state.hiddenFolders
           + state.pastFolderLimit.count + state.walkedAgain.count + state.unreadable.count;
}

static void printLeftOut(FILE *out)
{
    fputs("\nLeft out, and why:\n", out);
    if (leftOutCount() == 0) {
        fputs("  nothing\n", out);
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
    fputs("\nWarnings:\n", out);
    if (state.warningCount == 0)
        fputs("  none\n", out);
    for (int i = 0; i < state.warningCount && i < WARNINGS_KEPT; i++) {
        const Warning &warning = state.warnings[i];
        fprintf(out, "  %s: ", warning.path);
        switch (warning.kind) {
        case WARN_RESOURCE_FORK:
            fputs("a Mac's copy of a resource fork, listed as a program; it cannot start\n", out);
            break;
        case WARN_FOLDER_PROGRAM:
            fputs("a folder named like a program: listed as a program, and walked\n", out);
            break;
        case WARN_BROKEN_LINK:
            fputs("a broken link: listed, but cannot start\n", out);
            break;
        case WARN_NOT_EXECUTABLE:
            fputs("not executable: listed, but cannot start\n", out);
            break;
        case WARN_COMPANION_CASE:
            fprintf(out, "Carousel looks for %s; on the console's FAT card the name matches "
                    "anyway, on a case-sensitive file system it does not\n", warning.detail);
            break;
        case WARN_ABSOLUTE_LINK:
            fprintf(out, "a link to %s, a place on this PC: on the console that path leads "
                    "elsewhere or nowhere\n", warning.detail);
            break;
        }
    }
    if (state.warningCount > WARNINGS_KEPT)
        fprintf(out, "  and %d more\n", state.warningCount - WARNINGS_KEPT);
}

static void printReport(FILE *out, const char *card)
{
    fprintf(out, "Carousel card check of %s (on the console: %s)\n\n", card, CONSOLE_CARD);
    printPrograms(out);
    printLeftOut(out);
    printWarnings(out);
    const int leftOut = leftOutCount();
    fprintf(out, "\nSummary: %d program%s listed, %d left out, %d warning%s\n", entryCount,
            entryCount == 1 ? "" : "s", leftOut, state.warningCount,
            state.warningCount == 1 ? "" : "s");
}

struct Arguments {
    const char *card;
    const char *preview;
    int help;
};

static int parseArguments(int argc, char **argv, Arguments &arguments)
{
    arguments.card = NULL;
    arguments.preview = NULL;
    arguments.help = 0;
    int options = 1;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        if (options && strcmp(argument, "--") == 0) {
            options = 0;
        } else if (options && (strcmp(argument, "-h") == 0 || strcmp(argument, "--help") == 0)) {
            arguments.help = 1;
        } else if (options && strcmp(argument, "--preview") == 0) {
            if (i + 1 >= argc || arguments.preview != NULL)
                return 1;
            arguments.preview = argv[++i];
        } else if (options && argument[0] == '-' && argument[1] != '\0') {
            return 1;
        } else {
            if (arguments.card != NULL)
                return 1;
            arguments.card = argument;
        }
    }
    return arguments.card == NULL && !arguments.help;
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

// Walks the card, gathers what the report says and draws the preview, from inside the scratch
// folder. Returns the exit status.
static int checkFromScratch(const char *card, const char *preview, const char *scratch,
                            FILE *out, FILE *err)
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
        fprintf(err, "carousel-check: cannot read the card at %s: %s\n", card,
                strerror(state.cardError != 0 ? state.cardError : ENOTDIR));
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
        char battery[CHECK_PATH_SIZE];
        copyText(battery, sizeof battery, scratch);
        appendText(battery, sizeof battery, "/");
        appendText(battery, sizeof battery, BATTERY_FILE);
        if (getenv("CAROUSEL_BATTERY") == NULL && writeBattery(battery) == 0)
            setenv("CAROUSEL_BATTERY", battery, 1);
        // The report is worth having even when a picture could not be written.
        previewFailed = writePreviews(preview, state.progress, err) != 0;
    }
    printReport(out, card);
    return previewFailed ? CHECK_CARD_UNREADABLE : CHECK_CARD_READ;
}

int runCheck(int argc, char **argv, FILE *out, FILE *err)
{
    Arguments arguments;
    if (parseArguments(argc, argv, arguments) != 0) {
        fputs(USAGE, err);
        return CHECK_USAGE;
    }
    if (arguments.help) {
        fputs(USAGE, out);
        fputs("Reports what Carousel lists from the card mounted at CARD, in its order, what it "
              "leaves out and why;\nwith --preview, also draws each program's screen into DIR "
              "as NNN-name.png and all of them on DIR/all.png.\n", out);
        return CHECK_CARD_READ;
    }
    memset(&state, 0, sizeof state);
    state.progress = isatty(fileno(err)) ? err : NULL;

    char card[CHECK_PATH_SIZE];
    char preview[CHECK_PATH_SIZE];
    struct stat status;
    int cardError = 0;
    if (stat(arguments.card, &status) != 0)
        cardError = errno;
    else if (!S_ISDIR(status.st_mode))
        cardError = ENOTDIR;
    else if (realpath(arguments.card, card) == NULL)
        cardError = errno;
    if (cardError != 0) {
        fprintf(err, "carousel-check: cannot read the card at %s: %s\n", arguments.card,
                strerror(cardError));
        return CHECK_CARD_UNREADABLE;
    }
    if (arguments.preview != NULL && absolutePath(preview, sizeof preview, arguments.preview)) {
        fprintf(err, "carousel-check: the preview folder's path is too long\n");
        return CHECK_CARD_UNREADABLE;
    }

    char scratch[CHECK_PATH_SIZE];
    const char *temporary = getenv("TMPDIR");
    copyText(scratch, sizeof scratch, temporary != NULL && temporary[0] != '\0' ? temporary : "/tmp");
    appendText(scratch, sizeof scratch, "/carousel-check-XXXXXX");
    char link[CHECK_PATH_SIZE];
    const int home = open(".", O_RDONLY);
    if (home < 0 || mkdtemp(scratch) == NULL) {
        fprintf(err, "carousel-check: cannot make a scratch folder: %s\n", strerror(errno));
        if (home >= 0)
            close(home);
        return CHECK_CARD_UNREADABLE;
    }
    copyText(link, sizeof link, scratch);
    appendText(link, sizeof link, "/");
    appendText(link, sizeof link, CARD_LINK);

    SavedVariable battery;
    saveVariable(battery, "CAROUSEL_BATTERY");
    int result = CHECK_CARD_UNREADABLE;
    if (symlink(card, link) != 0 || chdir(scratch) != 0)
        fprintf(err, "carousel-check: cannot set up %s: %s\n", scratch, strerror(errno));
    else
        result = checkFromScratch(card, arguments.preview != NULL ? preview : NULL, scratch, out,
                                  err);
    restoreVariable(battery);
    if (fchdir(home) != 0)
        fprintf(err, "carousel-check: cannot return to the working folder\n");
    close(home);
    unlink(link);
    char batteryFile[CHECK_PATH_SIZE];
    copyText(batteryFile, sizeof batteryFile, scratch);
    appendText(batteryFile, sizeof batteryFile, "/");
    appendText(batteryFile, sizeof batteryFile, BATTERY_FILE);
    unlink(batteryFile);
    rmdir(scratch);
    resetCatalogue();
    return result;
}
