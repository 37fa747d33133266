// The card walked by the launcher's own walk, with an observer that notes what it leaves out,
// and a look at what it never walked.
#include "check/walk.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check/console_view.h"
#include "check/facts.h"
#include "check/findings.h"
#include "check/names.h"
#include "check/places.h"
#include "platform/platform.h"

enum {
    // How deep the look into a folder the walk skips goes; links are never followed there.
    NOT_WALKED_DEPTH = 16,
    PROGRESS_EVERY = 20
};

int byName(const struct dirent **a, const struct dirent **b)
{
    return strcmp((*a)->d_name, (*b)->d_name);
}

// Names every program in the folder at path (a buffer of CHECK_PATH_SIZE bytes holding a walk
// path with its final "/") and below it, in byte order, as the walk would have listed them.
static void noteProgramsBelow(char *path, int depth, NotWalkedKind why)
{
    struct dirent **entries = NULL;
    const int count = scandir(path, &entries, NULL, byName);
    if (count < 0)
        return;
    const size_t length = strlen(path);
    for (int i = 0; i < count; i++) {
        const char *name = entries[i]->d_name;
        if (!isDotOrDotDot(name) && isProgramName(name))
            addItem(findings.programsNotWalked, path, name, 0, why, 0);
    }
    for (int i = 0; i < count; i++) {
        const char *name = entries[i]->d_name;
        struct stat status;
        path[length] = '\0';
        if (!isDotOrDotDot(name) && depth < NOT_WALKED_DEPTH
            && !appendText(path, CHECK_PATH_SIZE, name) && lstat(path, &status) == 0
            && S_ISDIR(status.st_mode) && !appendText(path, CHECK_PATH_SIZE, "/"))
            noteProgramsBelow(path, depth + 1, why);
    }
    path[length] = '\0';
    for (int i = 0; i < count; i++)
        free(entries[i]);
    free(entries);
}

static void noteFolderNotWalked(const char *dir, const char *name, NotWalkedKind why)
{
    char path[CHECK_PATH_SIZE];
    if (!copyText(path, sizeof path, dir) && !appendText(path, sizeof path, name)
        && !appendText(path, sizeof path, "/"))
        noteProgramsBelow(path, 0, why);
}

static int listed(const ItemList &list, const char *path)
{
    for (int i = 0; i < list.keptCount; i++) {
        if (strcmp(list.kept[i].path, path) == 0)
            return 1;
    }
    return 0;
}

static void noteLeftOut(void *, WalkOmission reason, const char *dir, const char *name,
                        int detail)
{
    switch (reason) {
    case WALK_PROGRAM_PAST_LIMIT:
        addItem(findings.pastProgramLimit, dir, name, 0, 0, 0);
        break;
    // Lengths count the bytes the console's driver gives, fewer than this PC's UTF-8 for
    // letters beyond ASCII.
    case WALK_NAME_TOO_LONG:
        if (!keepIfFitsOnConsole(dir, name, DirQueue.scanIndex))
            addItem(findings.tooLong, dir, name, 0, TOO_LONG_NAME, (long)consoleLength(name));
        break;
    case WALK_DIR_TOO_LONG:
        if (!keepIfFitsOnConsole(dir, name, DirQueue.scanIndex))
            addItem(findings.tooLong, dir, name, 0, TOO_LONG_DIR, (long)consoleLength(dir));
        break;
    case WALK_PATH_TOO_LONG: {
        // The walk could not look; only a folder is a loss. One behind a link off the card is
        // not looked into either.
        CardPlace place;
        if (isFolder(dir, name) && !leadsOffCard(dir, name, place)) {
            addItem(findings.tooLong, dir, name, 1, TOO_LONG_FOLDER,
                    (long)(consoleLength(dir) + consoleLength(name) + 1));
            findings.foldersTooLong++;
            noteFolderNotWalked(dir, name, NOT_WALKED_TOO_LONG);
        }
        break;
    }
    case WALK_HIDDEN_FOLDER:
        addItem(findings.hiddenFolders, dir, name, 1, 0, 0);
        noteFolderNotWalked(dir, name, NOT_WALKED_HIDDEN);
        break;
    case WALK_FOLDER_PAST_LIMIT:
        addItem(findings.pastFolderLimit, dir, name, 1, 0, 0);
        noteFolderNotWalked(dir, name, NOT_WALKED_PAST_LIMIT);
        break;
    case WALK_FOLDER_WALKED:
        addItem(findings.walkedAgain, dir, name, 1, 0, detail);
        break;
    case WALK_FOLDER_UNREADABLE:
        if (strcmp(dir, WALK_CARD) == 0) {
            findings.cardError = detail;
        } else {
            char path[CHECK_PATH_SIZE];
            cardPath(path, sizeof path, dir, name, 1);
            if (!listed(findings.unreadable, path))
                addItem(findings.unreadable, dir, name, 1, 0, detail);
            findings.readFailed |= isDamage(detail);
        }
        break;
    }
}

static void noteListing(void *context, int scanIndex, int queueCount)
{
    FILE *progress = (FILE *)context;
    if (progress != NULL && scanIndex % PROGRESS_EVERY == 0)
        fprintf(progress, "\rwalking the card: %d folders listed, %d found", scanIndex,
                queueCount);
}

// Whether the listing leaves open that the entry is a folder in its own right.
static int mayBeFolder(const struct dirent *entry)
{
#ifdef _DIRENT_HAVE_D_TYPE
    return entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
#else
    (void)entry;
    return 1;
#endif
}

// Whether queue slot holds the folder dir + name.
static int queuedAs(int slot, const char *dir, const char *name)
{
    if (slot >= DirQueue.queueCount)
        return 0;
    const char *path = DirQueue.slots[slot];
    const size_t dirLength = strlen(dir);
    const size_t nameLength = strlen(name);
    return strncmp(path, dir, dirLength) == 0
           && strncmp(path + dirLength, name, nameLength) == 0
           && strcmp(path + dirLength + nameLength, "/") == 0;
}

// A folder whose status cannot be read (a damaged card gives an input/output error, a folder
// whose chain of clusters loops another) is passed over by the walk as no folder at all: the
// listing's type, or failing that the system's reason, shows it was one.
static void noteIfUnread(const char *dir, const char *name)
{
    char path[CHECK_PATH_SIZE];
    struct stat status;
    if (copyText(path, sizeof path, dir) || appendText(path, sizeof path, name)
        || stat(path, &status) == 0 || errno == ENOENT || errno == ENOTDIR
        || errno == ENAMETOOLONG)
        return;
    const int reason = errno;
    if (reason == ELOOP && lstat(path, &status) == 0 && S_ISLNK(status.st_mode))
        return;
    char below[CHECK_PATH_SIZE];
    cardPath(below, sizeof below, dir, name, 1);
    if (!listed(findings.unreadable, below))
        addItem(findings.unreadable, dir, name, 1, 0, reason);
    findings.readFailed |= isDamage(reason);
}

// Files in the folders walked whose names hold ".gpe" or ".gpu" but end otherwise: a program
// renamed by a download, an editor's backup, a shortcut of another system's. And folders the
// walk could not look at. The card's scratch root holds only the check's own files and is
// passed over.
static void lookAgainAtFoldersWalked(void)
{
    // A folder's subfolders were queued one after another, in the order of its listing.
    int child = 2;
    for (int slot = 1; slot < DirQueue.queueCount; slot++) {
        const char *dir = DirQueue.slots[slot];
        struct dirent **entries = NULL;
        const int count = scandir(dir, &entries, NULL, byName);
        for (int i = 0; i < count; i++) {
            const char *name = entries[i]->d_name;
            const int at = lastProgramExtension(name);
            if (at >= 0 && !isProgramName(name) && !isFolder(dir, name))
                addItem(findings.nearMisses, dir, name, 0, 0,
                        (long)(strlen(name) - (size_t)at - 4));
            if (queuedAs(child, dir, name))
                child++;
            else if (!isDotOrDotDot(name) && name[0] != '.' && mayBeFolder(entries[i]))
                noteIfUnread(dir, name);
            free(entries[i]);
        }
        free(entries);
    }
}

// A folder reached through a link off the card is not walked: what it holds on this PC is
// not the card's, and what it holds on the console cannot be told from here. A program's own
// warning comes with its facts.
static int mayEnter(void *, const char *dir, const char *name)
{
    CardPlace place;
    if (!leadsOffCard(dir, name, place))
        return 1;
    if (!isProgramName(name))
        addOffCardWarning(dir, name, 1, place);
    return 0;
}

// A CARD that holds a file system of its own, or a folder named "sd" as the console's /mnt/
// does (a link to one too, as a folder made to run the launcher on a PC holds its card), may
// be the folder above the card.
static void noteCardHolder(void)
{
    struct stat card;
    struct dirent **entries = NULL;
    if (stat(WALK_CARD, &card) != 0)
        return;
    const int count = scandir(WALK_CARD, &entries, NULL, byName);
    for (int i = 0; i < count; i++) {
        const char *name = entries[i]->d_name;
        char path[CHECK_PATH_SIZE];
        struct stat status;
        const int named = strcmp(name, CARD_LINK) == 0;
        if (findings.hint == HINT_NONE && name[0] != '.'
            && !copyText(path, sizeof path, WALK_CARD) && !appendText(path, sizeof path, name)
            && (named ? stat(path, &status) : lstat(path, &status)) == 0
            && S_ISDIR(status.st_mode)) {
            if (!named && status.st_dev != card.st_dev)
                findings.hint = HINT_MOUNT_INSIDE;
            else if (named)
                findings.hint = HINT_SD_INSIDE;
            if (findings.hint != HINT_NONE)
                copyText(findings.hintFolder, sizeof findings.hintFolder, name);
        }
        free(entries[i]);
    }
    free(entries);
}

int walkCard(FILE *progress)
{
    WalkObserver observer;
    observer.leftOut = noteLeftOut;
    observer.listing = noteListing;
    observer.context = progress;
    observer.mayEnter = mayEnter;
    resetCatalogue();
    forgetConsoleView();
    setWalkObserver(&observer);
    scanTree(WALK_ROOT);
    setWalkObserver(NULL);
    if (findings.cardError != 0)
        return findings.cardError;
    if (DirQueue.queueCount < 2 || strcmp(DirQueue.slots[1], WALK_CARD) != 0)
        return ENOTDIR;
    lookAgainAtFoldersWalked();
    noteCardHolder();
    return 0;
}
