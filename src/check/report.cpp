// The report's layout: a table of programs whose rows wrap their detail onto indented lines,
// the groups of what is left out, warnings and the summary, every line through printLine.
#include "check/report.h"

#include <string.h>
#include <unistd.h>

#include "check/console_view.h"
#include "check/findings.h"
#include "check/mounts.h"
#include "check/names.h"
#include "platform/platform.h"

enum {
    NUMBER_COLUMNS = 7,      // "  123  "
    DETAIL_INDENT = 9,       // a row's detail lines, under its path
    CONTINUED_INDENT = 11,   // a detail line that goes on
    ITEM_INDENT = 4,
    ITEM_CONTINUED = 6,
    // Longer paths and icon texts push the rest of their line along.
    PATH_COLUMN_MAX = 32,
    ICON_COLUMN_MAX = 20
};

// On a terminal lines are broken to fit its 80 columns; elsewhere (a file, a pipe into grep)
// each stays whole, so that a search finds any name in one piece. The table is laid out for
// 80 columns either way.
static int reportWidth = OUTPUT_WIDTH;

static void printWords(FILE *out, const char *words)
{
    OutputLine line;
    startLine(line);
    addWords(line, words);
    printLine(out, line, reportWidth, ITEM_CONTINUED);
}

static void addPlural(OutputLine &line, long count, const char *one, const char *more)
{
    addNumber(line, count);
    addWords(line, count == 1 ? one : more);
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

// The side of the largest square icon with alpha, 8 bits a channel and not interlaced, whose
// decoding work the loader accepts, reckoned as the loader reckons it: the measure people
// know its bound on the work by.
static long largestSquareWithAlpha(void)
{
    const unsigned long bytesPerPixel = 4;
    unsigned long side = 0;
    while ((side + 1) * (side + 1) * bytesPerPixel * (ICON_WORK_FILE_WEIGHT + 1)
           <= (unsigned long)ICON_MAX_WORK)
        side++;
    return (long)side;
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
    case ICON_LIMIT_WORK: {
        const long side = largestSquareWithAlpha();
        addWords(line, ", more to decode than a ");
        addSize(line, (int)side, (int)side);
        addWords(line, " icon with alpha");
        break;
    }
    case ICON_LIMIT_NONE:
    case ICON_LIMIT_FILE:
        break;
    }
}

void addIconText(OutputLine &line, const ProgramFacts &facts)
{
    const IconFacts &icon = facts.icon;
    if (!facts.iconFile.pathFits) {
        addWords(line, "built-in: its path does not fit");
        return;
    }
    if (facts.iconFile.unknown) {
        addWords(line, "unknown: off the card");
        return;
    }
    if (facts.iconFile.ambiguous) {
        addWords(line, "built-in: its own cannot be told apart from another's");
        return;
    }
    if (facts.iconError != 0 && isDamage(facts.iconError)) {
        addWords(line, "built-in: cannot be read: ");
        addWords(line, strerror(facts.iconError));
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

// The description as the screen shows it, or why there is none.
static void addDescriptionText(OutputLine &line, const ProgramFacts &facts)
{
    switch (facts.descriptionState) {
    case DESCRIPTION_NO_FILE:
        addWords(line, facts.descriptionFile.ambiguous
                           ? "(none: its own cannot be told apart from another's)"
                           : "(no description file)");
        return;
    case DESCRIPTION_NOT_REGULAR:
        addWords(line, "(none: the description file is not a regular file)");
        return;
    case DESCRIPTION_UNREADABLE:
        addWords(line, "(none: the description file cannot be read");
        if (facts.descriptionError != 0) {
            addWords(line, ": ");
            addWords(line, strerror(facts.descriptionError));
        }
        addWords(line, ")");
        return;
    case DESCRIPTION_OFF_CARD:
        addWords(line, "(unknown: off the card)");
        return;
    case DESCRIPTION_READ:
        break;
    }
    if (facts.descriptionBinary) {
        addWords(line, facts.description[0] == '\0' ? "(binary, shows nothing)"
                                                    : "(binary, shows \"");
        if (facts.description[0] != '\0') {
            addDrawnText(line, facts.description);
            addWords(line, "\")");
        }
        return;
    }
    if (facts.description[0] == '\0') {
        addWords(line, "(empty first line)");
        return;
    }
    addWords(line, "\"");
    addDrawnText(line, facts.description);
    addWords(line, "\"");
}

static void addProgramPath(OutputLine &line, int index)
{
    char path[CHECK_PATH_SIZE];
    cardPath(path, sizeof path, cardEntries[index].dir, cardEntries[index].file, 0);
    addCardPath(line, path);
}

static int drawnAsItIsStored(const char *text)
{
    for (const unsigned char *c = (const unsigned char *)text; *c != '\0'; c++) {
        if (*c < 0x20 || *c >= 0x7f)
            return 0;
    }
    return 1;
}

enum { NOTES_MAX = 16 };

// A program's notes, each perhaps followed by the line that fixes it; fixes[i] marks such a
// line.
struct Notes {
    int count;
    OutputLine lines[NOTES_MAX];
    int fixes[NOTES_MAX];
};

static OutputLine &newNote(Notes &notes)
{
    const int at = notes.count < NOTES_MAX - 1 ? notes.count++ : NOTES_MAX - 1;
    notes.fixes[at] = 0;
    OutputLine &line = notes.lines[at];
    startLine(line);
    return line;
}

static OutputLine &newFix(Notes &notes)
{
    OutputLine &line = newNote(notes);
    notes.fixes[notes.count - 1] = 1;
    return line;
}

// Between the words of a fix line, where a terminal's line may break.
static const char FIX_GAP = '\x1f';
static const char FIX_GAP_TEXT[] = { FIX_GAP, '\0' };

// The card's path, for the fix lines, which are meant to be pasted into a shell anywhere.
static const char *reportCard = "";

// A file on the card by its full path on this PC, quoted for a POSIX shell.
static void addQuotedCardFile(OutputLine &line, const char *dir, const char *file)
{
    char below[CHECK_PATH_SIZE];
    cardPath(below, sizeof below, dir, file, 0);
    char path[CHECK_PATH_SIZE];
    copyText(path, sizeof path, reportCard);
    if (strcmp(reportCard, "/") != 0)
        appendText(path, sizeof path, "/");
    appendText(path, sizeof path, below);
    addWords(line, "'");
    const char *from = path;
    for (const char *quote = strchr(from, '\''); quote != NULL; quote = strchr(from, '\'')) {
        char piece[CHECK_PATH_SIZE];
        memcpy(piece, from, (size_t)(quote - from));
        piece[quote - from] = '\0';
        addCardPath(line, piece);
        addWords(line, "'\\''");
        from = quote + 1;
    }
    addCardPath(line, from);
    addWords(line, "'");
}

// The companion's file name beside the program, as the launcher composes it.
static void companionFile(const CardEntry &entry, const Companion &companion, char *file,
                          size_t size)
{
    const size_t dirLength = strlen(entry.dir);
    copyText(file, size, strncmp(companion.path, entry.dir, dirLength) == 0
                             ? companion.path + dirLength
                             : companion.path);
}

// A filter over a file on the card, written to a new file and put in its place.
static void addFilterFix(Notes &notes, const CardEntry &entry, const Companion &companion,
                         const char *filter)
{
    if (companion.offCard)
        return;
    char file[CHECK_PATH_SIZE];
    companionFile(entry, companion, file, sizeof file);
    char made[CHECK_PATH_SIZE];
    copyText(made, sizeof made, file);
    appendText(made, sizeof made, ".new");
    OutputLine &line = newFix(notes);
    addWords(line, filter);
    addWords(line, FIX_GAP_TEXT);
    addWords(line, "<");
    addWords(line, FIX_GAP_TEXT);
    addQuotedCardFile(line, entry.dir, file);
    addWords(line, FIX_GAP_TEXT);
    addWords(line, ">");
    addWords(line, FIX_GAP_TEXT);
    addQuotedCardFile(line, entry.dir, made);
    addWords(line, FIX_GAP_TEXT);
    addWords(line, "&& mv");
    addWords(line, FIX_GAP_TEXT);
    addQuotedCardFile(line, entry.dir, made);
    addWords(line, FIX_GAP_TEXT);
    addQuotedCardFile(line, entry.dir, file);
}

// Whether the icon file is there but the console shows the built-in icon in its place.
static int iconFallsBack(const ProgramFacts &facts)
{
    if (!facts.iconFile.pathFits)
        return 1;
    if (facts.iconFile.unknown)
        return 0;
    return facts.icon.outcome != ICON_OWN && facts.icon.outcome != ICON_REDUCED
           && facts.icon.outcome != ICON_MISSING;
}

// Notes that change what the console shows, counted for the summary.
static int screenNotes = 0;

static void noteFoundAs(Notes &notes, const char *what, const Companion &companion)
{
    if (companion.foundAs[0] == '\0')
        return;
    OutputLine &line = newNote(notes);
    addWords(line, what);
    addWords(line, " found as ");
    addCardPath(line, companion.foundAs);
    addWords(line, ", as the console's FAT card finds it; this copy differs");
}

// A link off the card: what the row shows is the card's file the console reaches, or nothing.
static void noteThroughLink(Notes &notes, const char *what, const Companion &companion)
{
    if (!companion.offCard)
        return;
    OutputLine &line = newNote(notes);
    addWords(line, what);
    addWords(line, companion.unknown
                       ? " is a link off the card: what the console shows cannot be known; "
                         "nothing from this PC is shown"
                       : " is a link off the card: shown as the console finds it on the card");
}

// What the screen makes of the program's name and description, where that is not plain.
static void gatherNotes(int index, Notes &notes)
{
    const CardEntry &entry = cardEntries[index];
    const char *name = Catalogue[index].name;
    const ProgramFacts &facts = programFacts[index];
    notes.count = 0;
    noteFoundAs(notes, "icon", facts.iconFile);
    noteFoundAs(notes, "description", facts.descriptionFile);
    noteThroughLink(notes, "icon", facts.iconFile);
    noteThroughLink(notes, "description", facts.descriptionFile);
    const char *description = facts.description;
    const size_t length = strlen(description);
    if (iconFallsBack(facts)) {
        screenNotes++;
        const IconOutcome outcome = facts.icon.outcome;
        if (facts.iconFile.pathFits && (outcome == ICON_TOO_LARGE
                                        || outcome == ICON_UNKNOWN_FORMAT)) {
            char file[CHECK_PATH_SIZE];
            companionFile(entry, facts.iconFile, file, sizeof file);
            OutputLine &line = newFix(notes);
            char size[32];
            snprintf(size, sizeof size, "-resize '%dx%d>'", (int)ICON_MAX_SIDE,
                     (int)ICON_MAX_SIDE);
            addWords(line, "convert");
            addWords(line, FIX_GAP_TEXT);
            addQuotedCardFile(line, entry.dir, file);
            addWords(line, FIX_GAP_TEXT);
            addWords(line, size);
            addWords(line, FIX_GAP_TEXT);
            addWords(line, "png:");
            addQuotedCardFile(line, entry.dir, file);
        }
    }
    if (facts.descriptionState == DESCRIPTION_READ && !facts.descriptionBinary) {
        const int returns = strchr(description, '\r') != NULL;
        if (length > 0 && description[length - 1] == '\r')
            addWords(newNote(notes), "description ends in a carriage return, drawn as a "
                                     "character");
        else if (returns)
            addWords(newNote(notes), "description holds a carriage return, drawn as a "
                                     "character");
        if (returns) {
            screenNotes++;
            addFilterFix(notes, entry, facts.descriptionFile, "tr -d '\\r'");
        }
        if (facts.descriptionUtf8) {
            addWords(newNote(notes), "description looks like UTF-8, drawn as Latin-1");
            screenNotes++;
            addFilterFix(notes, entry, facts.descriptionFile,
                         "iconv -f UTF-8 -t LATIN1//TRANSLIT");
        }
    }
    if (facts.descriptionCut) {
        addWords(newNote(notes), "description cut at 499 bytes, where Carousel stops reading");
        screenNotes++;
    }
    if (facts.descriptionOffScreen) {
        OutputLine &line = newNote(notes);
        addWords(line, "description cut at the screen's right edge: shows \"");
        addDrawnText(line, facts.descriptionShown);
        addWords(line, "\"");
        screenNotes++;
    }
    // A name in UTF-8 on this PC is translated by the console's driver, unless its options
    // keep the bytes as they are.
    const int translated = consoleMount.charset == CHARSET_LATIN1 && looksLikeUtf8(entry.file);
    if (programFacts[index].programError != 0) {
        OutputLine &line = newNote(notes);
        addWords(line, "cannot start: its bytes cannot be read: ");
        addWords(line, strerror(programFacts[index].programError));
    }
    if (name[0] == '\0') {
        addWords(newNote(notes), "name empty: the screen shows none");
    } else if (facts.nameLosesLetters) {
        OutputLine &line = newNote(notes);
        addWords(line, "name has letters beyond Latin-1, each a \"?\" on the console: \"");
        addDrawnText(line, name);
        addWords(line, "\"");
        screenNotes++;
    } else if (!translated && !drawnAsItIsStored(name)) {
        OutputLine &line = newNote(notes);
        addWords(line, facts.nameUtf8 ? "name looks like UTF-8, drawn as Latin-1: \""
                                      : "name drawn as Latin-1: \"");
        addDrawnText(line, name);
        addWords(line, "\"");
        screenNotes += facts.nameUtf8;
    }
    if (facts.nameOffScreen) {
        OutputLine &line = newNote(notes);
        addWords(line, "name cut at the screen's bottom edge: shows only \"");
        addDrawnText(line, facts.nameShown);
        addWords(line, "\"");
        screenNotes++;
    }
}

static int pathColumns(int index)
{
    OutputLine line;
    startLine(line);
    addProgramPath(line, index);
    return lineColumns(line);
}

static int iconColumns(int index)
{
    OutputLine line;
    startLine(line);
    addIconText(line, programFacts[index]);
    return lineColumns(line);
}

// The widest value up to the limit, at least the header's.
static int columnWidth(int header, int limit, int (*columns)(int))
{
    int widest = header;
    for (int i = 0; i < entryCount; i++) {
        const int width = columns(i);
        if (width > widest && width <= limit)
            widest = width;
    }
    return widest;
}

static void printDetail(FILE *out, const char *label, const OutputLine &text)
{
    OutputLine line;
    startLine(line);
    padToColumn(line, DETAIL_INDENT, 0);
    addWords(line, label);
    addLine(line, text);
    printLine(out, line, reportWidth, CONTINUED_INDENT);
}

// A fix under its note, further in, for pasting into a shell: whole in a file, and on a
// terminal broken only between its words, each broken line ending in " \\".
static void printFix(FILE *out, const OutputLine &text)
{
    static OutputLine line;
    static OutputLine longer;
    startLine(line);
    padToColumn(line, DETAIL_INDENT + 2, 0);
    addWords(line, "fix:");
    const char *at = text.text;
    const char *const end = text.text + text.length;
    while (at < end) {
        const char *gap = (const char *)memchr(at, FIX_GAP, (size_t)(end - at));
        const size_t length = gap != NULL ? (size_t)(gap - at) : (size_t)(end - at);
        static char word[OUTPUT_LINE_SIZE];
        memcpy(word, at, length);
        word[length] = '\0';
        at += length + (gap != NULL ? 1 : 0);
        longer = line;
        addWords(longer, " ");
        addWords(longer, word);
        if (reportWidth > 0 && lineColumns(line) > DETAIL_INDENT + 6
            && lineColumns(longer) + 2 > reportWidth) {
            addWords(line, " \\");
            printLine(out, line, 0, 0);
            startLine(line);
            padToColumn(line, CONTINUED_INDENT + 2, 0);
            addWords(line, word);
        } else {
            line = longer;
        }
    }
    printLine(out, line, 0, 0);
}

// One row: number, path, icon and description on one line where they fit, else the icon and
// description on indented lines of their own, then what the screen makes of them.
static void printProgram(FILE *out, int index, int pathColumn, int iconColumn)
{
    OutputLine icon;
    startLine(icon);
    addIconText(icon, programFacts[index]);
    OutputLine description;
    startLine(description);
    addDescriptionText(description, programFacts[index]);
    // Large lines: kept out of the stack.
    static Notes notes;
    gatherNotes(index, notes);

    OutputLine row;
    startLine(row);
    char number[16];
    snprintf(number, sizeof number, "  %3d  ", index + 1);
    addWords(row, number);
    addProgramPath(row, index);
    OutputLine padded = row;
    padToColumn(padded, NUMBER_COLUMNS + pathColumn + 2, 2);
    const int iconFits = lineColumns(padded) + lineColumns(icon) <= OUTPUT_WIDTH;
    int descriptionFits = 0;
    if (iconFits) {
        addLine(padded, icon);
        row = padded;
        padToColumn(padded, NUMBER_COLUMNS + pathColumn + 2 + iconColumn + 2, 2);
        descriptionFits = lineColumns(padded) + lineColumns(description) <= OUTPUT_WIDTH;
    }
    if (descriptionFits) {
        addLine(padded, description);
        row = padded;
    }
    printLine(out, row, reportWidth, NUMBER_COLUMNS);
    if (!iconFits)
        printDetail(out, "icon: ", icon);
    if (!descriptionFits)
        printDetail(out, "description: ", description);
    for (int i = 0; i < notes.count; i++) {
        if (notes.fixes[i])
            printFix(out, notes.lines[i]);
        else
            printDetail(out, "", notes.lines[i]);
    }
}

static void printPrograms(FILE *out)
{
    printWords(out, "Programs, in the order Carousel shows them:");
    if (entryCount == 0) {
        printWords(out, "  none");
        return;
    }
    const int pathColumn = columnWidth(7, PATH_COLUMN_MAX, pathColumns);
    const int iconColumn = columnWidth(4, ICON_COLUMN_MAX, iconColumns);
    OutputLine line;
    startLine(line);
    addWords(line, "    #  program");
    padToColumn(line, NUMBER_COLUMNS + pathColumn + 2, 2);
    addWords(line, "icon");
    padToColumn(line, NUMBER_COLUMNS + pathColumn + 2 + iconColumn + 2, 2);
    addWords(line, "description");
    printLine(out, line, reportWidth, NUMBER_COLUMNS);
    for (int i = 0; i < entryCount; i++)
        printProgram(out, i, pathColumn, iconColumn);
}

static void printRest(FILE *out, const ItemList &list)
{
    if (list.count <= list.keptCount)
        return;
    OutputLine line;
    startLine(line);
    addWords(line, "    and ");
    addNumber(line, list.count - list.keptCount);
    addWords(line, " more");
    printLine(out, line, reportWidth, ITEM_CONTINUED);
}

static void printTitle(FILE *out, const char *title, int count)
{
    OutputLine line;
    startLine(line);
    addWords(line, "  ");
    addWords(line, title);
    addWords(line, " (");
    addNumber(line, count);
    addWords(line, "):");
    printLine(out, line, reportWidth, ITEM_CONTINUED);
}

static void startItem(OutputLine &line, const Item &item)
{
    startLine(line);
    padToColumn(line, ITEM_INDENT, 0);
    addCardPath(line, item.path);
}

// One list of what was left out: its title, then each item's path on the card and, where the
// list has one, why it was left out.
static void printList(FILE *out, const ItemList &list, const char *title,
                      void (*addReason)(OutputLine &line, const Item &item))
{
    if (list.count == 0)
        return;
    printTitle(out, title, list.count);
    for (int i = 0; i < list.keptCount; i++) {
        OutputLine line;
        startItem(line, list.kept[i]);
        if (addReason != NULL)
            addReason(line, list.kept[i]);
        printLine(out, line, reportWidth, ITEM_CONTINUED);
    }
    printRest(out, list);
}

static void addTooLong(OutputLine &line, const Item &item)
{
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
}

static void addNotWalked(OutputLine &line, const Item &item)
{
    if (item.kind == NOT_WALKED_HIDDEN)
        addWords(line, ": in a hidden folder");
    else if (item.kind == NOT_WALKED_PAST_LIMIT)
        addWords(line, ": in a folder past the 1000th");
    else
        addWords(line, ": in a folder whose path is too long");
}

static void addWalkedAgain(OutputLine &line, const Item &item)
{
    char target[CHECK_PATH_SIZE];
    cardPath(target, sizeof target, DirQueue.slots[item.number], "", 1);
    addWords(line, " leads to ");
    if (target[0] != '\0')
        addCardPath(line, target);
    else
        addWords(line, "the card itself");
}

static void addUnreadable(OutputLine &line, const Item &item)
{
    addWords(line, ": ");
    addWords(line, strerror((int)item.number));
}

static void addNearMiss(OutputLine &line, const Item &item)
{
    const size_t length = strlen(item.path);
    const size_t tail = (size_t)item.number;
    char extension[5] = "";
    char after[CHECK_PATH_SIZE] = "";
    if (tail + 4 <= length) {
        copyText(extension, sizeof extension, item.path + length - tail - 4);
        copyText(after, sizeof after, item.path + length - tail);
    }
    addWords(line, ": looks like a program, but \"");
    addCardPath(line, after);
    addWords(line, "\" follows \"");
    addCardPath(line, extension);
    addWords(line, "\"");
}

static void printLeftOut(FILE *out)
{
    printWords(out, "");
    printWords(out, "Left out, and why:");
    if (programsLeftOut() + foldersLeftOut() + findings.nearMisses.count == 0) {
        printWords(out, "  nothing");
        return;
    }
    printList(out, findings.pastProgramLimit, "programs past the 100th", NULL);
    printList(out, findings.tooLong, "names or paths too long", addTooLong);
    printList(out, findings.programsNotWalked, "programs in folders Carousel does not walk",
              addNotWalked);
    printList(out, findings.hiddenFolders, "hidden folders, whose names begin with \".\"", NULL);
    printList(out, findings.pastFolderLimit, "folders past the 1000th, not walked", NULL);
    printList(out, findings.walkedAgain, "second ways into a folder already walked",
              addWalkedAgain);
    printList(out, findings.unreadable, "folders that could not be read", addUnreadable);
    printList(out, findings.programsUnreadable,
              "programs whose bytes could not be read, listed but unable to start",
              addUnreadable);
    printList(out, findings.nearMisses,
              "near misses, names that hold \".gpe\" or \".gpu\" but end otherwise", addNearMiss);
}

static void addWarningText(OutputLine &line, const Warning &warning)
{
    switch (warning.kind) {
    case WARN_RESOURCE_FORK:
        addWords(line, "a Mac's copy of a resource fork, listed as a program; it cannot start");
        return;
    case WARN_FOLDER_PROGRAM:
        addWords(line, "a folder named like a program: listed as a program, and walked");
        return;
    case WARN_BROKEN_LINK:
        addWords(line, "looks like a program, but is a link that leads nowhere: listed, and "
                       "cannot start");
        return;
    case WARN_NOT_EXECUTABLE:
        addWords(line, "not executable: listed, but cannot start");
        return;
    case WARN_COMPANION_CASE:
        addWords(line, "Carousel looks for ");
        addCardPath(line, warning.detail);
        addWords(line, "; the console's FAT card finds this file all the same, but this copy "
                       "tells letter cases apart and does not");
        return;
    case WARN_OFF_CARD:
        addWords(line, "a link to ");
        addCardPath(line, warning.detail);
        addWords(line, ", a place on this PC, not followed; on the console it leads ");
        if (!warning.consoleKnown) {
            addWords(line, "off the card, and what it finds there cannot be known");
        } else if (warning.consolePath[0] == '\0') {
            addWords(line, "to the card itself");
        } else {
            addWords(line, "to ");
            addCardPath(line, warning.consolePath);
            addWords(line, warning.folder ? "/ on the card" : " on the card");
        }
        return;
    case WARN_NOT_A_FILE:
        addWords(line, "named like a program, but ");
        addWords(line, warning.detail);
        addWords(line, ": listed, and cannot start");
        return;
    case WARN_NAME_COLLISION:
        addWords(line, "the console names it \"");
        addDrawnText(line, warning.detail);
        addWords(line, "\", as it names ");
        addCardPath(line, warning.consolePath);
        addWords(line, warning.folder ? "; Carousel walks it" : "; Carousel starts it");
        addWords(line, " through its 8.3 name");
        if (warning.shortName[0] != '\0') {
            addWords(line, " ");
            addCardPath(line, warning.shortName);
        } else {
            addWords(line, ", which this PC cannot tell");
        }
        addWords(line, warning.folder ? "" : ", with the built-in icon and no description "
                                             "where its own cannot be told apart");
        addWords(line, warning.folder ? "; rename one of them in Latin-1 letters"
                                      : "; rename it in Latin-1 letters to show its name, "
                                        "icon and description");
        return;
    }
}

static void printWarnings(FILE *out)
{
    printWords(out, "");
    printWords(out, "Warnings:");
    if (findings.warningCount == 0)
        printWords(out, "  none");
    for (int i = 0; i < findings.warningsKept; i++) {
        const Warning &warning = findings.warnings[i];
        OutputLine line;
        startLine(line);
        addWords(line, "  ");
        addCardPath(line, warning.path);
        addWords(line, ": ");
        addWarningText(line, warning);
        printLine(out, line, reportWidth, ITEM_INDENT);
    }
    if (findings.warningCount > findings.warningsKept) {
        OutputLine line;
        startLine(line);
        addWords(line, "  and ");
        addNumber(line, findings.warningCount - findings.warningsKept);
        addWords(line, " more");
        printLine(out, line, reportWidth, ITEM_INDENT);
    }
}

static void printHint(FILE *out, const char *card);

static void printHeading(FILE *out, const char *card, const char *cardType)
{
    OutputLine line;
    startLine(line);
    addWords(line, "Carousel card check of ");
    addCardPath(line, card);
    addWords(line, " (on the console: ");
    addWords(line, CONSOLE_CARD);
    addWords(line, ")");
    printLine(out, line, reportWidth, ITEM_INDENT);
    startLine(line);
    if (cardType[0] == '\0') {
        addWords(line, "Its file system is unknown; execute permissions are not checked.");
    } else {
        addWords(line, "Its file system: ");
        addCardPath(line, cardType);
        switch (executeBitsOn(cardType)) {
        case EXECUTE_BITS_KEPT:
            addWords(line, ", which keeps execute permissions.");
            break;
        case EXECUTE_BITS_MADE_UP:
            addWords(line, ", which keeps no execute permissions; the console starts every "
                           "program on it.");
            break;
        case EXECUTE_BITS_UNKNOWN:
            addWords(line, ", unknown to the check; execute permissions are not checked.");
            break;
        }
    }
    printLine(out, line, reportWidth, 0);
    startLine(line);
    addWords(line, "Names as the console gives them from its card, mounted vfat ");
    addWords(line, consoleOptions);
    addWords(line, strcmp(consoleOptions, DEFAULT_CONSOLE_OPTIONS) == 0
                       ? " (Linux 2.4's own; --console-mount sets others)."
                       : " (--console-mount).");
    printLine(out, line, reportWidth, 0);
    printHint(out, card);
}

// How to mend a card whose folders or files could not be read.
static void printRepair(FILE *out)
{
    if (!findings.readFailed)
        return;
    printWords(out, "");
    printWords(out, "Parts of the card could not be read: it may be damaged, as a card is when "
                    "the console is switched off while a program saves. Repair it: on Linux, "
                    "unmount it and run fsck.fat -a on its device; on Windows, run the disk "
                    "check (chkdsk with /f). Until then Linux sets a damaged card read-only, "
                    "and no program can save on it.");
}

// Why CARD may be the folder above the card, and what to check instead.
static void printHint(FILE *out, const char *card)
{
    if (findings.hint == HINT_NONE)
        return;
    OutputLine line;
    startLine(line);
    addWords(line, "Hint: ");
    addCardPath(line, findings.hintFolder);
    addWords(line, findings.hint == HINT_MOUNT_INSIDE
                       ? "/ in it is a file system of its own; if that is the card, check "
                       : "/ in it is named as the console names its card in /mnt/; if that is "
                         "the card, check ");
    addCardPath(line, card);
    if (strcmp(card, "/") != 0)
        addWords(line, "/");
    addCardPath(line, findings.hintFolder);
    addWords(line, " instead.");
    printLine(out, line, reportWidth, ITEM_INDENT);
}

// One line where it fits, else broken after what is listed and left out.
static void printSummary(FILE *out)
{
    const int programs = programsLeftOut();
    const int folders = foldersLeftOut();
    OutputLine counted;
    startLine(counted);
    addWords(counted, "Summary: ");
    addPlural(counted, entryCount, " program listed, ", " programs listed, ");
    addPlural(counted, programs, " program and ", " programs and ");
    addPlural(counted, folders, " folder left out,", " folders left out,");
    OutputLine rest;
    startLine(rest);
    if (findings.nearMisses.count > 0)
        addPlural(rest, findings.nearMisses.count, " near miss, ", " near misses, ");
    if (screenNotes > 0)
        addPlural(rest, screenNotes, " note on what the console shows, ",
                  " notes on what the console shows, ");
    addPlural(rest, findings.warningCount, " warning", " warnings");
    if (lineColumns(counted) + 1 + lineColumns(rest) <= OUTPUT_WIDTH) {
        addWords(counted, " ");
        addLine(counted, rest);
        printLine(out, counted, reportWidth, DETAIL_INDENT);
        return;
    }
    printLine(out, counted, reportWidth, DETAIL_INDENT);
    OutputLine line;
    startLine(line);
    padToColumn(line, DETAIL_INDENT, 0);
    addLine(line, rest);
    printLine(out, line, reportWidth, DETAIL_INDENT);
}

// Where the preview's pictures went.
static void printPreviewPlace(FILE *out, const char *preview, int pictures)
{
    if (preview == NULL)
        return;
    OutputLine line;
    startLine(line);
    addWords(line, "Preview: ");
    addPlural(line, pictures, " picture in ", " pictures in ");
    addCardPath(line, preview);
    addWords(line, pictures > 1 ? ", all of them on all.png" : "");
    printLine(out, line, reportWidth, ITEM_INDENT);
}

void printReport(FILE *out, const char *card, const char *cardType, const char *preview,
                 int pictures)
{
    reportWidth = isatty(fileno(out)) ? OUTPUT_WIDTH : 0;
    reportCard = card;
    screenNotes = 0;
    printHeading(out, card, cardType);
    printWords(out, "");
    printPrograms(out);
    printLeftOut(out);
    printWarnings(out);
    printWords(out, "");
    printSummary(out);
    printHint(out, card);
    printPreviewPlace(out, preview, pictures);
    printRepair(out);
}
