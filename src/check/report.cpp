// The report as a whole: its heading, the table of programs, what is left out and why,
// warnings, the summary of what facts and the walk counted, and where the preview went.
#include "check/report.h"

#include <string.h>
#include <unistd.h>

#include "check/findings.h"
#include "check/mounts.h"
#include "check/names.h"
#include "check/report_layout.h"
#include "platform/platform.h"

// Width handed to every printLine call in this file; printReport sets it before the first line
// goes out.
int reportWidth = OUTPUT_WIDTH;

// One line of plain words, wrapped at reportWidth with continuation lines at ITEM_CONTINUED; the
// report calls it with "" between its sections.
void printWords(FILE *out, const char *words)
{
    OutputLine line;
    startLine(line);
    addWords(line, words);
    printLine(out, line, reportWidth, ITEM_CONTINUED);
}

// The singular words go only with a count of exactly 1, so 0 takes the plural: 0 gives "0 programs
// listed, ", 1 gives "1 program listed, ".
static void addPlural(OutputLine &line, long count, const char *one, const char *more)
{
    addNumber(line, count);
    addWords(line, count == 1 ? one : more);
}

// A list keeps only its first keptCount items but counts them all; with count 25 and keptCount 20
// this prints "    and 5 more", and nothing when every item was kept.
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

// The heading of one list, with its full count rather than the kept count, as "  title (25):".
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

// Every item's path starts at ITEM_INDENT, so a list's paths line up under one another.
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
    // An empty list prints nothing, not even its title.
    if (list.count == 0)
        return;
    printTitle(out, title, list.count);
    for (int i = 0; i < list.keptCount; i++) {
        OutputLine line;
        startItem(line, list.kept[i]);
        // Lists whose title already says why pass NULL and print the path alone.
        if (addReason != NULL)
            addReason(line, list.kept[i]);
        printLine(out, line, reportWidth, ITEM_CONTINUED);
    }
    printRest(out, list);
}

// item.number holds the length that was measured; the limit printed is one less than the matching
// buffer size, leaving room for the final zero, and the kind picks both the wording and that
// buffer.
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

// item.number indexes DirQueue.slots, the folder that was walked first; an empty card path there
// is the card's own top folder.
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

// item.number holds the errno value that the read failed with.
static void addUnreadable(OutputLine &line, const Item &item)
{
    addWords(line, ": ");
    addWords(line, strerror((int)item.number));
}

// item.number counts the bytes after the four-byte extension: for "games/x.gpe.bak" (15 bytes)
// with 4, the extension is read from byte 7 as ".gpe" and what follows from byte 11 as ".bak".
// When the tail and extension do not fit in the path, both stay empty.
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

// "nothing" is printed only when programs and folders left out and near misses all add up to zero;
// otherwise each list below prints only if it holds items.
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

// Each kind appends its own reason after "path: "; a kind not named in the switch appends nothing.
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
        // consoleKnown false means the console's steps leave the card; an empty consolePath means
        // they end at the card's top folder, and folder adds the trailing "/".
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
    // warning.folder picks the wording for a folder the console walks or a program it starts; an
    // empty shortName means the 8.3 name could not be learned on this PC.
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

// Only warningsKept warnings are stored; any beyond them are counted in one "and N more" line.
// Wrapped text continues at ITEM_INDENT, under the warning's path.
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

// Declared ahead because printHeading calls it and its body comes later.
static void printHint(FILE *out, const char *card);

// An empty cardType stands for a file system that could not be learned; otherwise executeBitsOn
// decides which of three sentences follows its name.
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
    // The note says whether the vfat options are the default ones or came from --console-mount,
    // compared as text.
    addWords(line, strcmp(consoleOptions, DEFAULT_CONSOLE_OPTIONS) == 0
                       ? " (Linux 2.4's own; --console-mount sets others)."
                       : " (--console-mount).");
    printLine(out, line, reportWidth, 0);
    printHint(out, card);
}

// How to mend a card whose folders or files could not be read.
static void printRepair(FILE *out)
{
    // Printed only when some folder or program could not be read during the walk.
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
    // printReport reaches this twice, once through printHeading and once after the summary, so a
    // hint shows at the top and again at the end.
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
    // Keeps a root card from giving a doubled slash: card "/" and folder "sd" make "/sd", card
    // "/media" makes "/media/sd".
    if (strcmp(card, "/") != 0)
        addWords(line, "/");
    addCardPath(line, findings.hintFolder);
    addWords(line, " instead.");
    printLine(out, line, reportWidth, ITEM_INDENT);
}

// One line where it fits, else broken after what is listed and left out.
static void printSummary(FILE *out)
{
    // The first half always holds listed, programs left out and folders left out; the second holds
    // the rest, so a break falls only between the two.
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
    // Near misses and screen notes appear only when there are some, while warnings are always
    // counted, down to "0 warnings".
    if (findings.nearMisses.count > 0)
        addPlural(rest, findings.nearMisses.count, " near miss, ", " near misses, ");
    if (findings.screenNotes > 0)
        addPlural(rest, findings.screenNotes, " note on what the console shows, ",
                  " notes on what the console shows, ");
    addPlural(rest, findings.warningCount, " warning", " warnings");
    // Fitting is measured against OUTPUT_WIDTH even when reportWidth is 0, so the break falls in
    // the same place on a terminal and in a file.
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
    // A NULL folder means no preview was drawn, and no line is printed.
    if (preview == NULL)
        return;
    OutputLine line;
    startLine(line);
    addWords(line, "Preview: ");
    addPlural(line, pictures, " picture in ", " pictures in ");
    addCardPath(line, preview);
    // The sheet is mentioned only when more than one picture was written.
    addWords(line, pictures > 1 ? ", all of them on all.png" : "");
    printLine(out, line, reportWidth, ITEM_INDENT);
}

void printReport(FILE *out, const char *card, const char *cardType, const char *preview,
                 int pictures)
{
    // Decided per output: a terminal gets OUTPUT_WIDTH, a file or pipe gets 0. It must be set
    // first, because every line below reads it.
    reportWidth = isatty(fileno(out)) ? OUTPUT_WIDTH : 0;
    // Sections in order: heading with its hint, the table of programs, what was left out,
    // warnings, summary, the hint again, where the preview went, and repair advice last.
    printHeading(out, card, cardType);
    printWords(out, "");
    printPrograms(out, card);
    printLeftOut(out);
    printWarnings(out);
    printWords(out, "");
    printSummary(out);
    printHint(out, card);
    printPreviewPlace(out, preview, pictures);
    printRepair(out);
}
