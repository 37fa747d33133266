// The report's table of programs: a row each, its icon and description beside its path or on
// indented lines of their own, then the notes facts worked out for it, each fix laid out for
// pasting into a shell.
#include <string.h>

#include "check/console_view.h"
#include "check/findings.h"
#include "check/report.h"
#include "check/report_layout.h"
#include "platform/platform.h"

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
static void addFilterFix(OutputLine &line, const CardEntry &entry, const Companion &companion,
                         const char *filter)
{
    char file[CHECK_PATH_SIZE];
    companionFile(entry, companion, file, sizeof file);
    char made[CHECK_PATH_SIZE];
    copyText(made, sizeof made, file);
    appendText(made, sizeof made, ".new");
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

// An icon the loader refuses, converted to a PNG it takes in place.
static void addIconFix(OutputLine &line, const CardEntry &entry, const Companion &companion)
{
    char file[CHECK_PATH_SIZE];
    companionFile(entry, companion, file, sizeof file);
    char size[32];
    snprintf(size, sizeof size, "-resize '%dx%d>'", (int)ICON_MAX_SIDE, (int)ICON_MAX_SIDE);
    addWords(line, "convert");
    addWords(line, FIX_GAP_TEXT);
    addQuotedCardFile(line, entry.dir, file);
    addWords(line, FIX_GAP_TEXT);
    addWords(line, size);
    addWords(line, FIX_GAP_TEXT);
    addWords(line, "png:");
    addQuotedCardFile(line, entry.dir, file);
}

static void addFoundAs(OutputLine &line, const char *what, const Companion &companion)
{
    addWords(line, what);
    addWords(line, " found as ");
    addCardPath(line, companion.foundAs);
    addWords(line, ", as the console's FAT card finds it; this copy differs");
}

// A link off the card: what the row shows is the card's file the console reaches, or nothing.
static void addThroughLink(OutputLine &line, const char *what, const Companion &companion)
{
    addWords(line, what);
    addWords(line, companion.unknown
                       ? " is a link off the card: what the console shows cannot be known; "
                         "nothing from this PC is shown"
                       : " is a link off the card: shown as the console finds it on the card");
}

static void addQuoted(OutputLine &line, const char *words, const char *shown)
{
    addWords(line, words);
    addDrawnText(line, shown);
    addWords(line, "\"");
}

// One note in words, or the fix it stands for.
static void addNoteText(OutputLine &line, int index, NoteKind note)
{
    const CardEntry &entry = cardEntries[index];
    const char *name = Catalogue[index].name;
    const ProgramFacts &facts = programFacts[index];
    switch (note) {
    case NOTE_ICON_FOUND_AS:
        addFoundAs(line, "icon", facts.iconFile);
        return;
    case NOTE_DESCRIPTION_FOUND_AS:
        addFoundAs(line, "description", facts.descriptionFile);
        return;
    case NOTE_ICON_OFF_CARD:
        addThroughLink(line, "icon", facts.iconFile);
        return;
    case NOTE_DESCRIPTION_OFF_CARD:
        addThroughLink(line, "description", facts.descriptionFile);
        return;
    case NOTE_FIX_ICON_SIZE:
        addIconFix(line, entry, facts.iconFile);
        return;
    case NOTE_DESCRIPTION_ENDS_IN_RETURN:
        addWords(line, "description ends in a carriage return, drawn as a character");
        return;
    case NOTE_DESCRIPTION_HOLDS_RETURN:
        addWords(line, "description holds a carriage return, drawn as a character");
        return;
    case NOTE_FIX_RETURNS:
        addFilterFix(line, entry, facts.descriptionFile, "tr -d '\\r'");
        return;
    case NOTE_DESCRIPTION_UTF8:
        addWords(line, "description looks like UTF-8, drawn as Latin-1");
        return;
    case NOTE_FIX_LATIN1:
        addFilterFix(line, entry, facts.descriptionFile, "iconv -f UTF-8 -t LATIN1//TRANSLIT");
        return;
    case NOTE_DESCRIPTION_CUT:
        addWords(line, "description cut at 499 bytes, where Carousel stops reading");
        return;
    case NOTE_DESCRIPTION_OFF_SCREEN:
        addQuoted(line, "description cut at the screen's right edge: shows \"",
                  facts.descriptionShown);
        return;
    case NOTE_PROGRAM_UNREADABLE:
        addWords(line, "cannot start: its bytes cannot be read: ");
        addWords(line, strerror(facts.programError));
        return;
    case NOTE_NAME_EMPTY:
        addWords(line, "name empty: the screen shows none");
        return;
    case NOTE_NAME_LOSES_LETTERS:
        addQuoted(line, "name has letters beyond Latin-1, each a \"?\" on the console: \"", name);
        return;
    case NOTE_NAME_UTF8:
        addQuoted(line, "name looks like UTF-8, drawn as Latin-1: \"", name);
        return;
    case NOTE_NAME_LATIN1:
        addQuoted(line, "name drawn as Latin-1: \"", name);
        return;
    case NOTE_NAME_OFF_SCREEN:
        addQuoted(line, "name cut at the screen's bottom edge: shows only \"", facts.nameShown);
        return;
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
    const ProgramFacts &facts = programFacts[index];
    for (int i = 0; i < facts.noteCount; i++) {
        // Large lines: kept out of the stack.
        static OutputLine note;
        startLine(note);
        addNoteText(note, index, facts.notes[i]);
        if (isFix(facts.notes[i]))
            printFix(out, note);
        else
            printDetail(out, "", note);
    }
}

void printPrograms(FILE *out, const char *card)
{
    reportCard = card;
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
