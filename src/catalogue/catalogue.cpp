// The catalogue of programs and the breadth-first walk of the storage tree that fills it.
#include "catalogue/catalogue.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/platform.h"

ProgramEntry Catalogue[CATALOGUE_MAX_ENTRIES];
int entryCount = 0;
DirectoryQueue DirQueue;

// Device and inode of every directory queued in this walk, so that a link cycle or a second
// link to one directory cannot queue it again.
struct DirectoryIdentity {
    dev_t device;
    ino_t inode;
    int slot;
};

static DirectoryIdentity queuedDirectories[QUEUE_MAX_DIRS];
static int queuedDirectoryCount = 0;

// An open-addressing index over queuedDirectories (entry number + 1, 0 for a free place), at
// most half full, so that a full card's walk does not compare every entry with every folder.
enum {
    IDENTITY_INDEX_SIZE = 2048,
    IDENTITY_INDEX_MASK = IDENTITY_INDEX_SIZE - 1
};

static short identityIndex[IDENTITY_INDEX_SIZE];

static const WalkObserver *walkObserver = NULL;

// Set once the walk has found a folder through a link or an entry of unknown type. Until then
// every folder queued came from its parent's listing, where no folder can appear twice, so
// their identities are read only when a link may lead to one of them. On FAT each status read
// is a scan of the folder that holds the entry.
static int identitiesKept = 0;

void setWalkObserver(const WalkObserver *observer)
{
    walkObserver = observer;
}

static void tellLeftOut(WalkOmission reason, const char *dir, const char *name, int detail)
{
    if (walkObserver != NULL && walkObserver->leftOut != NULL)
        walkObserver->leftOut(walkObserver->context, reason, dir, name, detail);
}

static const char PROGRAM_EXTENSIONS[][4] = { "gpe", "gpu" };

unsigned char foldAscii(unsigned char byte)
{
    if (byte >= 'A' && byte <= 'Z')
        return (unsigned char)(byte - 'A' + 'a');
    return byte;
}

int isProgramName(const char *name)
{
    size_t length = strlen(name);
    if (length < 4 || name[length - 4] != '.')
        return 0;
    const unsigned char *letters = (const unsigned char *)name + length - 3;
    for (size_t e = 0; e < sizeof PROGRAM_EXTENSIONS / sizeof PROGRAM_EXTENSIONS[0]; e++) {
        const unsigned char *wanted = (const unsigned char *)PROGRAM_EXTENSIONS[e];
        if (foldAscii(letters[0]) == wanted[0] && foldAscii(letters[1]) == wanted[1]
            && foldAscii(letters[2]) == wanted[2])
            return 1;
    }
    return 0;
}

int lastProgramExtension(const char *name)
{
    const size_t length = strlen(name);
    for (size_t at = length >= 4 ? length - 4 + 1 : 0; at-- > 0;) {
        const unsigned char *letters = (const unsigned char *)name + at + 1;
        if (name[at] != '.')
            continue;
        for (size_t e = 0; e < sizeof PROGRAM_EXTENSIONS / sizeof PROGRAM_EXTENSIONS[0]; e++) {
            const unsigned char *wanted = (const unsigned char *)PROGRAM_EXTENSIONS[e];
            if (foldAscii(letters[0]) == wanted[0] && foldAscii(letters[1]) == wanted[1]
                && foldAscii(letters[2]) == wanted[2])
                return (int)at;
        }
    }
    return -1;
}

// A cut name or dir would name another program, so an entry that does not fit is left out.
static void addProgram(const char *dir, const char *file)
{
    if (entryCount >= CATALOGUE_MAX_ENTRIES) {
        tellLeftOut(WALK_PROGRAM_PAST_LIMIT, dir, file, 0);
        return;
    }
    size_t fileLength = strlen(file);
    if (fileLength >= ENTRY_FILE_SIZE) {
        tellLeftOut(WALK_NAME_TOO_LONG, dir, file, 0);
        return;
    }
    if (strlen(dir) >= ENTRY_DIR_SIZE) {
        tellLeftOut(WALK_DIR_TOO_LONG, dir, file, 0);
        return;
    }
    ProgramEntry &entry = Catalogue[entryCount];
    copyText(entry.dir, sizeof entry.dir, dir);
    copyText(entry.file, sizeof entry.file, file);
    copyText(entry.name, sizeof entry.name, file);
    entry.name[fileLength - 4] = '\0';
    entryCount++;
}

// Both numbers may be 64 bits wide on a 32-bit system; their high halves are folded in with
// two shifts, since one shift by 32 of a 32-bit number is undefined.
static unsigned int identityHash(const struct stat &status)
{
    unsigned int hash = (unsigned int)status.st_ino ^ (unsigned int)(status.st_ino >> 16 >> 16);
    hash ^= (unsigned int)status.st_dev * 0x9e3779b9u;
    hash *= 0x9e3779b9u;
    return hash ^ (hash >> 16);
}

// The queue slot of the folder with this device and inode, or -1 when it was not queued.
static int queuedSlotOf(const struct stat &status)
{
    for (unsigned int place = identityHash(status);; place++) {
        const int number = identityIndex[place & IDENTITY_INDEX_MASK];
        if (number == 0)
            return -1;
        const DirectoryIdentity &identity = queuedDirectories[number - 1];
        if (identity.device == status.st_dev && identity.inode == status.st_ino)
            return identity.slot;
    }
}

static void rememberQueued(const struct stat &status, int slot)
{
    if (queuedDirectoryCount >= QUEUE_MAX_DIRS)
        return;
    queuedDirectories[queuedDirectoryCount].device = status.st_dev;
    queuedDirectories[queuedDirectoryCount].inode = status.st_ino;
    queuedDirectories[queuedDirectoryCount].slot = slot;
    queuedDirectoryCount++;
    unsigned int place = identityHash(status);
    while (identityIndex[place & IDENTITY_INDEX_MASK] != 0)
        place++;
    identityIndex[place & IDENTITY_INDEX_MASK] = (short)queuedDirectoryCount;
}

// Identities past the count are never read, and the index holds nothing until a folder is
// queued: the first walk, at start-up, finds both as the program started, all zero.
static void forgetQueued(void)
{
    if (queuedDirectoryCount > 0)
        memset(identityIndex, 0, sizeof identityIndex);
    queuedDirectoryCount = 0;
}

// The listing tells most entries' type; only directories, links and entries of a type it does
// not know can lead to a directory, and only those may need their status read. On FAT each status
// is a scan of its folder from the start, so a folder of N files read one by one costs N².
// CAROUSEL_DIRENT_TYPE comes from the build's look at a C library that has d_type without
// saying so (dietlibc); Linux 2.4's older listing call leaves every type unknown.
static int mayBeDirectory(const struct dirent *entry)
{
#if defined(_DIRENT_HAVE_D_TYPE) || defined(CAROUSEL_DIRENT_TYPE)
    return entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
#else
    (void)entry;
    return 1;
#endif
}

// Whether the listing says the entry is a folder in its own right (not a link to one).
static int listedAsDirectory(const struct dirent *entry)
{
#if defined(_DIRENT_HAVE_D_TYPE) || defined(CAROUSEL_DIRENT_TYPE)
    return entry->d_type == DT_DIR;
#else
    (void)entry;
    return 0;
#endif
}

// Reads the identities of the folders queued so far, from the first walk's one on: a link may
// now lead into any of them.
static void keepIdentities(void)
{
    identitiesKept = 1;
    for (int slot = 1; slot < DirQueue.queueCount; slot++) {
        struct stat status;
        if (stat(DirQueue.slots[slot], &status) == 0)
            rememberQueued(status, slot);
    }
}

int isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Names beginning with "." (".", ".." and hidden directories) are never queued, so without an
// observer they are not even looked at, nor is anything once the queue is full. An entry whose
// status cannot be read is not a directory.
static void queueIfDirectory(const char *dir, const struct dirent *entry)
{
    const char *entryName = entry->d_name;
    const int hidden = entryName[0] == '.';
    if (walkObserver == NULL && (hidden || DirQueue.queueCount >= QUEUE_MAX_DIRS))
        return;
    if (isDotOrDotDot(entryName) || !mayBeDirectory(entry))
        return;
    char path[QUEUE_PATH_SIZE];
    if (copyText(path, sizeof path, dir) || appendText(path, sizeof path, entryName)) {
        if (!hidden)
            tellLeftOut(WALK_PATH_TOO_LONG, dir, entryName, 0);
        return;
    }
    // Without an observer a listed folder is queued unread until a link or an unknown entry
    // turns out to be a folder; with one, every folder's status is read, as the check reports
    // each folder reached twice.
    const int unread = walkObserver == NULL && !identitiesKept && listedAsDirectory(entry);
    struct stat status;
    if (!unread && (stat(path, &status) != 0 || !S_ISDIR(status.st_mode)))
        return;
    if (!unread && !identitiesKept && walkObserver == NULL)
        keepIdentities();
    if (walkObserver != NULL && walkObserver->mayEnter != NULL
        && !walkObserver->mayEnter(walkObserver->context, dir, entryName))
        return;
    if (hidden) {
        tellLeftOut(WALK_HIDDEN_FOLDER, dir, entryName, 0);
        return;
    }
    const int queuedSlot = unread ? -1 : queuedSlotOf(status);
    if (queuedSlot >= 0) {
        tellLeftOut(WALK_FOLDER_WALKED, dir, entryName, queuedSlot);
        return;
    }
    if (DirQueue.queueCount >= QUEUE_MAX_DIRS) {
        tellLeftOut(WALK_FOLDER_PAST_LIMIT, dir, entryName, 0);
        return;
    }
    char *slot = DirQueue.slots[DirQueue.queueCount];
    if (copyText(slot, QUEUE_PATH_SIZE, path) || appendText(slot, QUEUE_PATH_SIZE, "/")) {
        slot[0] = '\0';
        tellLeftOut(WALK_PATH_TOO_LONG, dir, entryName, 0);
        return;
    }
    if (!unread)
        rememberQueued(status, DirQueue.queueCount);
    DirQueue.queueCount++;
}

void scanDirectory(const char *path)
{
    struct dirent **listing = NULL;
    int count = scandir(path, &listing, NULL, alphasort);
    if (count < 0) {
        tellLeftOut(WALK_FOLDER_UNREADABLE, path, "", errno);
        return;
    }
    for (int i = 0; i < count; i++) {
        const char *entryName = listing[i]->d_name;
        if (isProgramName(entryName))
            addProgram(path, entryName);
        queueIfDirectory(path, listing[i]);
        free(listing[i]);
    }
    free(listing);
}

void scanStorage(void)
{
    scanTree(storageRoot());
}

void scanTree(const char *root)
{
    copyText(DirQueue.slots[0], QUEUE_PATH_SIZE, root);
    DirQueue.queueCount = 1;
    DirQueue.scanIndex = 0;
    forgetQueued();
    identitiesKept = 0;
    struct stat status;
    if (stat(root, &status) == 0)
        rememberQueued(status, 0);
    while (DirQueue.scanIndex < DirQueue.queueCount) {
        if (walkObserver != NULL && walkObserver->listing != NULL)
            walkObserver->listing(walkObserver->context, DirQueue.scanIndex, DirQueue.queueCount);
        scanDirectory(DirQueue.slots[DirQueue.scanIndex]);
        DirQueue.scanIndex++;
    }
}

void resetCatalogue(void)
{
    memset(Catalogue, 0, sizeof Catalogue);
    entryCount = 0;
    memset(&DirQueue, 0, sizeof DirQueue);
    forgetQueued();
    identitiesKept = 0;
}
