// The card walked by the launcher's own walk, with an observer that notes what it leaves out,
// and a look at what it never walked.
#include "check/walk.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check/findings.h"
#include "platform/platform.h"

enum {
    // How deep the look into a folder the walk skips goes; links are never followed there.
    NOT_WALKED_DEPTH = 16,
    PROGRESS_EVERY = 20
};

static int isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

static int isFolder(const char *walkDir, const char *name)
{
    char path[CHECK_PATH_SIZE];
    struct stat status;
    return !copyText(path, sizeof path, walkDir) && !appendText(path, sizeof path, name)
           && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

static int byName(const struct dirent **a, const struct dirent **b)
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

static void noteLeftOut(void *, WalkOmission reason, const char *dir, const char *name,
                        int detail)
{
    switch (reason) {
    case WALK_PROGRAM_PAST_LIMIT:
        addItem(findings.pastProgramLimit, dir, name, 0, 0, 0);
        break;
    case WALK_NAME_TOO_LONG:
        addItem(findings.tooLong, dir, name, 0, TOO_LONG_NAME, (long)strlen(name));
        break;
    case WALK_DIR_TOO_LONG:
        addItem(findings.tooLong, dir, name, 0, TOO_LONG_DIR, (long)strlen(dir));
        break;
    case WALK_PATH_TOO_LONG:
        // The walk could not look; only a folder is a loss.
        if (isFolder(dir, name)) {
            addItem(findings.tooLong, dir, name, 1, TOO_LONG_FOLDER,
                    (long)(strlen(dir) + strlen(name) + 1));
            findings.foldersTooLong++;
            noteFolderNotWalked(dir, name, NOT_WALKED_TOO_LONG);
        }
        break;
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
        if (strcmp(dir, WALK_CARD) == 0)
            findings.cardError = detail;
        else
            addItem(findings.unreadable, dir, name, 1, 0, detail);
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

static unsigned char foldAscii(unsigned char byte)
{
    return byte >= 'A' && byte <= 'Z' ? (unsigned char)(byte - 'A' + 'a') : byte;
}

int lastProgramExtension(const char *name)
{
    const size_t length = strlen(name);
    for (size_t at = length >= 4 ? length - 4 + 1 : 0; at-- > 0;) {
        const unsigned char *c = (const unsigned char *)name + at;
        if (c[0] == '.' && foldAscii(c[1]) == 'g' && foldAscii(c[2]) == 'p'
            && (foldAscii(c[3]) == 'e' || foldAscii(c[3]) == 'u'))
            return (int)at;
    }
    return -1;
}

// Files in the folders walked whose names hold ".gpe" or ".gpu" but end otherwise: a program
// renamed by a download, an editor's backup, a shortcut of another system's. The card's
// scratch root holds only the check's own files and is passed over.
static void noteNearMisses(void)
{
    for (int slot = 1; slot < DirQueue.queueCount; slot++) {
        const char *dir = DirQueue.slots[slot];
        struct dirent **entries = NULL;
        const int count = scandir(dir, &entries, NULL, byName);
        for (int i = 0; i < count; i++) {
            const char *name = entries[i]->d_name;
            const int at = lastProgramExtension(name);
            if (at >= 0 && !isProgramName(name) && !isFolder(dir, name))
                addItem(findings.nearMisses, dir, name, 0, 0, (long)(strlen(name) - at - 4));
            free(entries[i]);
        }
        free(entries);
    }
}

void checkAbsoluteLink(const char *walkDir, const char *name, int folder)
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

int walkCard(FILE *progress)
{
    WalkObserver observer;
    observer.leftOut = noteLeftOut;
    observer.listing = noteListing;
    observer.context = progress;
    resetCatalogue();
    setWalkObserver(&observer);
    scanTree(WALK_ROOT);
    setWalkObserver(NULL);
    if (findings.cardError != 0)
        return findings.cardError;
    if (DirQueue.queueCount < 2 || strcmp(DirQueue.slots[1], WALK_CARD) != 0)
        return ENOTDIR;
    noteNearMisses();
    checkFolderLinks();
    return 0;
}
