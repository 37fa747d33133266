// The card check's findings, kept as paths on the card for the report.
#include "check/findings.h"

#include <stdlib.h>
#include <string.h>

#include "check/places.h"
#include "platform/platform.h"

// Walk paths begin with WALK_ROOT, the card's under WALK_CARD; cardPath turns them into the names
// the report shows.
const char CONSOLE_ROOT[] = "/mnt/";
const char CONSOLE_CARD[] = "/mnt/sd/";
const char WALK_ROOT[] = ".////";
const char WALK_CARD[] = ".////sd/";
const char CARD_LINK[] = "sd";

Findings findings;

// Only the first keptCount items own a path; count may be larger, since items past the limit are
// counted but not kept.
static void emptyList(ItemList &list)
{
    for (int i = 0; i < list.keptCount; i++)
        free(list.kept[i].path);
    free(list.kept);
}

// Frees every kept text, then zeroes the whole struct, so counts, kept counts and room all restart
// at 0 and makeRoom allocates afresh on the next check.
void clearFindings(void)
{
    ItemList *const lists[] = { &findings.pastProgramLimit, &findings.tooLong,
                                &findings.programsNotWalked, &findings.hiddenFolders,
                                &findings.pastFolderLimit, &findings.walkedAgain,
                                &findings.unreadable, &findings.programsUnreadable,
                                &findings.nearMisses };
    for (size_t i = 0; i < sizeof lists / sizeof lists[0]; i++)
        emptyList(*lists[i]);
    for (int i = 0; i < findings.warningsKept; i++) {
        free(findings.warnings[i].path);
        free(findings.warnings[i].detail);
        free(findings.warnings[i].consolePath);
        free(findings.warnings[i].shortName);
    }
    free(findings.warnings);
    memset(&findings, 0, sizeof findings);
}

static int startsWith(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// A walk path under WALK_CARD loses that prefix: ".////sd/GAMES/" with "DOOM" gives "GAMES/DOOM",
// and with folder set "GAMES/DOOM/". Any other walk path is put under CONSOLE_ROOT: ".////usb/"
// with "x" gives "/mnt/usb/x". An empty name names walkDir itself and gets no extra slash.
void cardPath(char *out, size_t size, const char *walkDir, const char *name, int folder)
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

// A heap copy with its NUL, or NULL when memory runs out.
static char *keptText(const char *text)
{
    const size_t size = strlen(text) + 1;
    char *kept = (char *)malloc(size);
    if (kept != NULL)
        memcpy(kept, text, size);
    return kept;
}

// Room for one more of size bytes each in *room slots at *array, doubled when full. Returns
// 0, or 1 when there is none to be had.
static int makeRoom(void **array, int *room, int used, size_t size)
{
    if (used < *room)
        return 0;
    // Room grows 0, 8, 16, 32…; on a failed realloc the old array and room stay as they were.
    const int more = *room == 0 ? 8 : *room * 2;
    void *grown = realloc(*array, (size_t)more * size);
    if (grown == NULL)
        return 1;
    *array = grown;
    *room = more;
    return 0;
}

void addItem(ItemList &list, const char *walkDir, const char *name, int folder, int kind,
             long number)
{
    // The count grows before anything can fail, so totals stay exact even when the item is not
    // kept.
    list.count++;
    // Grown through a copy so that a failed realloc leaves list.kept untouched; it is written back
    // only on success.
    void *array = list.kept;
    if (list.keptCount >= LIST_KEPT || makeRoom(&array, &list.room, list.keptCount, sizeof(Item)))
        return;
    list.kept = (Item *)array;
    char path[CHECK_PATH_SIZE];
    cardPath(path, sizeof path, walkDir, name, folder);
    Item &item = list.kept[list.keptCount];
    item.path = keptText(path);
    // The slot is not counted, so emptyList never frees it and the next item reuses it.
    if (item.path == NULL)
        return;
    item.kind = kind;
    item.number = number;
    list.keptCount++;
}

// The warning added, when it is kept, else NULL.
static Warning *newWarning(WarningKind kind, const char *walkDir, const char *name, int folder,
                           const char *detail, const char *consolePath)
{
    findings.warningCount++;
    void *array = findings.warnings;
    if (findings.warningsKept >= WARNINGS_KEPT
        || makeRoom(&array, &findings.warningRoom, findings.warningsKept, sizeof(Warning)))
        return NULL;
    findings.warnings = (Warning *)array;
    char path[CHECK_PATH_SIZE];
    cardPath(path, sizeof path, walkDir, name, folder);
    Warning &warning = findings.warnings[findings.warningsKept];
    warning.kind = kind;
    warning.folder = folder;
    warning.consoleKnown = 0;
    warning.path = keptText(path);
    warning.detail = keptText(detail != NULL ? detail : "");
    warning.consolePath = keptText(consolePath);
    warning.shortName = keptText("");
    // All four texts or none: a partial warning is freed and its slot reused, since warningsKept
    // does not move.
    if (warning.path == NULL || warning.detail == NULL || warning.consolePath == NULL
        || warning.shortName == NULL) {
        free(warning.path);
        free(warning.detail);
        free(warning.consolePath);
        free(warning.shortName);
        return NULL;
    }
    findings.warningsKept++;
    // The pointer holds only until the next warning grows the array, which realloc may move.
    return &warning;
}

void addWarning(WarningKind kind, const char *walkDir, const char *name, int folder,
                const char *detail)
{
    newWarning(kind, walkDir, name, folder, detail, "");
}

void addOffCardWarning(const char *walkDir, const char *name, int folder,
                       const CardPlace &place)
{
    // For a link off the card, detail holds the link's target and consolePath where the console's
    // steps lead.
    Warning *warning = newWarning(WARN_OFF_CARD, walkDir, name, folder, place.target,
                                  place.consolePath);
    if (warning != NULL)
        warning->consoleKnown = place.consoleKnown;
}

void addCollisionWarning(const char *walkDir, const char *name, int folder,
                         const char *consoleName, const char *otherPath, const char *shortName)
{
    Warning *warning = newWarning(WARN_NAME_COLLISION, walkDir, name, folder, consoleName,
                                  otherPath);
    if (warning == NULL)
        return;
    // If this copy fails, the warning keeps its empty short name.
    char *kept = keptText(shortName);
    if (kept != NULL) {
        free(warning->shortName);
        warning->shortName = kept;
    }
}

// Matches the exact card path cardPath builds, among kept warnings only; one dropped past
// WARNINGS_KEPT is not found.
int hasWarning(WarningKind kind, const char *path)
{
    for (int i = 0; i < findings.warningsKept; i++) {
        if (findings.warnings[i].kind == kind && strcmp(findings.warnings[i].path, path) == 0)
            return 1;
    }
    return 0;
}

int programsLeftOut(void)
{
    // tooLong counts folders as well as programs; its folders, counted in foldersTooLong, are
    // taken out here and counted in foldersLeftOut instead.
    return findings.pastProgramLimit.count + findings.tooLong.count - findings.foldersTooLong
           + findings.programsNotWalked.count + findings.programsUnreadable.count;
}

int foldersLeftOut(void)
{
    return findings.foldersTooLong + findings.hiddenFolders.count
           + findings.pastFolderLimit.count + findings.walkedAgain.count
           + findings.unreadable.count;
}
