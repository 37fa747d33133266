// The card's folders by device and inode, and folders the check writes into held open and
// compared with them.
#include "check/outside.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

enum {
    // Descriptors nftw may keep open while it walks a deep card.
    WALK_DESCRIPTORS = 32
};

struct FolderKey {
    dev_t device;
    ino_t inode;
};

// Filled by gatherCardFolders in nftw's order, which reports a folder before what it holds, so the
// first entry is the card's root itself; openOffCard relies on that to tell FOLDER_IS_THE_CARD
// apart.
static FolderKey *cardFolders = NULL;
static size_t cardFolderCount = 0;
static size_t cardFolderRoom = 0;
// Set to ENOMEM when the list cannot grow; noteFolder then returns 1, which makes nftw stop and
// pass that 1 back.
static int gatherFailed = 0;

static int noteFolder(const char *, const struct stat *status, int type, struct FTW *)
{
    // Unreadable folders (FTW_DNR) still count, so a folder the walk could not enter is still
    // known by device and inode.
    if (type != FTW_D && type != FTW_DNR && type != FTW_DP)
        return 0;
    if (cardFolderCount == cardFolderRoom) {
        // Room doubles from 64 (64, 128, 256, …); when realloc fails the old array and count stay
        // valid.
        const size_t room = cardFolderRoom == 0 ? 64 : cardFolderRoom * 2;
        FolderKey *grown = (FolderKey *)realloc(cardFolders, room * sizeof *grown);
        if (grown == NULL) {
            gatherFailed = ENOMEM;
            return 1;
        }
        cardFolders = grown;
        cardFolderRoom = room;
    }
    cardFolders[cardFolderCount].device = status->st_dev;
    cardFolders[cardFolderCount].inode = status->st_ino;
    cardFolderCount++;
    return 0;
}

int gatherCardFolders(const char *card)
{
    forgetCardFolders();
    gatherFailed = 0;
    // A nonzero return with gatherFailed still 0 is nftw's own failure, so errno is taken, or EIO
    // if errno was left at 0.
    if (nftw(card, noteFolder, WALK_DESCRIPTORS, FTW_PHYS) != 0 && gatherFailed == 0)
        gatherFailed = errno != 0 ? errno : EIO;
    return gatherFailed;
}

void forgetCardFolders(void)
{
    free(cardFolders);
    cardFolders = NULL;
    cardFolderCount = 0;
    cardFolderRoom = 0;
}

// A linear search, so each call costs time in proportion to the number of folders on the card.
static int isCardFolder(const struct stat &status)
{
    for (size_t i = 0; i < cardFolderCount; i++) {
        if (cardFolders[i].device == status.st_dev && cardFolders[i].inode == status.st_ino)
            return 1;
    }
    return 0;
}

// Climbs through ".." one parent at a time and returns 1 when it meets a card folder. It also
// returns 1 when fstat or opening a parent fails, so any doubt counts as on the card. It returns 0
// only on reaching a folder that is its own parent.
int onTheCard(int folder)
{
    struct stat status;
    if (fstat(folder, &status) != 0)
        return 1;
    int at = -1;
    for (;;) {
        if (isCardFolder(status))
            break;
        // O_PATH opens the parent without needing read permission. Only the latest parent stays
        // open; the one before is closed at the next step.
        const int above = openat(at >= 0 ? at : folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat aboveStatus;
        if (above < 0 || fstat(above, &aboveStatus) != 0) {
            if (above >= 0)
                close(above);
            break;
        }
        if (at >= 0)
            close(at);
        at = above;
        // "/" is its own parent.
        if (aboveStatus.st_dev == status.st_dev && aboveStatus.st_ino == status.st_ino) {
            if (at >= 0)
                close(at);
            return 0;
        }
        status = aboveStatus;
    }
    if (at >= 0)
        close(at);
    return 1;
}

// The nearest folder at or above path that is there: its path's length in path.
static size_t nearestThere(const char *path)
{
    char there[CHECK_PATH_SIZE];
    copyText(there, sizeof there, path);
    for (;;) {
        struct stat status;
        if (lstat(there, &status) == 0 || strcmp(there, "/") == 0)
            return strlen(there);
        char *slash = strrchr(there, '/');
        if (slash == NULL)
            return 0;
        // Cutting "/x" keeps "/" rather than leaving an empty string. For example, "/home/u/out/a"
        // with only "/home/u" there yields 7.
        slash[slash == there ? 1 : 0] = '\0';
    }
}

FolderPlace openOffCard(const char *path, int *folder, int *reason, const char **what,
                        MadeFolders &made)
{
    made.above = -1;
    made.made[0] = '\0';
    *folder = -1;
    *what = "use";
    char there[CHECK_PATH_SIZE];
    copyText(there, sizeof there, path);
    const size_t length = nearestThere(path);
    there[length] = '\0';
    const char *missing = path + length;
    while (*missing == '/')
        missing++;
    int at = open(there, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) {
        *reason = errno;
        *what = *missing != '\0' ? "make" : "use";
        return FOLDER_FAILED;
    }
    // Checked before anything is made, so nothing is ever created on the card.
    if (onTheCard(at)) {
        struct stat status;
        // FOLDER_IS_THE_CARD only when the whole path was there and is the card's root, the first
        // gathered folder.
        const int itself = *missing == '\0' && fstat(at, &status) == 0 && cardFolderCount > 0
                           && status.st_dev == cardFolders[0].device
                           && status.st_ino == cardFolders[0].inode;
        close(at);
        return itself ? FOLDER_IS_THE_CARD : FOLDER_INSIDE_THE_CARD;
    }
    // Duplicated because at is closed as the walk moves down, while removeMadeFolders needs this
    // folder later.
    made.above = dup(at);
    // The missing folders made one by one below the one there, never through a link.
    *what = "make";
    while (*missing != '\0') {
        size_t part = 0;
        while (missing[part] != '\0' && missing[part] != '/')
            part++;
        char name[CHECK_PATH_SIZE];
        memcpy(name, missing, part);
        name[part] = '\0';
        missing += part;
        while (*missing == '/')
            missing++;
        if (strcmp(name, ".") == 0)
            continue;
        int next = -1;
        // ".." is refused with ENOENT, so the walk never climbs back above the folder checked at
        // 216.
        if (strcmp(name, "..") == 0) {
            errno = ENOENT;
        } else {
            const int madeHere = mkdirat(at, name, 0777) == 0;
            if (madeHere || errno == EEXIST) {
                // Only a run of folders made here goes again, from the first one made.
                if (madeHere || made.made[0] != '\0') {
                    if (made.made[0] != '\0')
                        appendText(made.made, sizeof made.made, "/");
                    appendText(made.made, sizeof made.made, name);
                }
                // O_NOFOLLOW makes a link slipped in under a made name fail instead of being
                // followed.
                next = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
        }
        if (next < 0) {
            *reason = errno;
            close(at);
            return FOLDER_FAILED;
        }
        close(at);
        at = next;
    }
    // What was made is the check's own; a race may still have put something else there.
    if (onTheCard(at)) {
        close(at);
        return FOLDER_INSIDE_THE_CARD;
    }
    *folder = at;
    return FOLDER_OFF_THE_CARD;
}

void removeMadeFolders(MadeFolders &made, int keep)
{
    if (made.above < 0)
        return;
    char path[CHECK_PATH_SIZE];
    copyText(path, sizeof path, made.made);
    // Removes the deepest folder first ("a/b/c", then "a/b", then "a") and stops at the first one
    // that is not empty. With keep set, nothing is removed, but the folder is still closed.
    while (!keep && path[0] != '\0') {
        if (unlinkat(made.above, path, AT_REMOVEDIR) != 0)
            break;
        char *slash = strrchr(path, '/');
        if (slash == NULL)
            break;
        *slash = '\0';
    }
    close(made.above);
    made.above = -1;
}
