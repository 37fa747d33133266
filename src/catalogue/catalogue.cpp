// The catalogue of programs and the breadth-first walk of the storage tree that fills it.
#include "catalogue/catalogue.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "catalogue/fatnames.h"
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
// listed is the name drawn, file the name it is opened by.
static void addProgram(const char *dir, const char *listed, const char *file,
                       unsigned char unsureCompanions)
{
    if (entryCount >= CATALOGUE_MAX_ENTRIES) {
        tellLeftOut(WALK_PROGRAM_PAST_LIMIT, dir, file, 0);
        return;
    }
    size_t listedLength = strlen(listed);
    if (listedLength >= ENTRY_FILE_SIZE || strlen(file) >= ENTRY_FILE_SIZE) {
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
    copyText(entry.name, sizeof entry.name, listed);
    entry.name[listedLength - 4] = '\0';
    entry.unsureCompanions = unsureCompanions;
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
static unsigned char listedType(const struct dirent *entry)
{
#if defined(_DIRENT_HAVE_D_TYPE) || defined(CAROUSEL_DIRENT_TYPE)
    return entry->d_type;
#else
    (void)entry;
    return DT_UNKNOWN;
#endif
}

static int mayBeDirectory(unsigned char type)
{
    return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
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
// status cannot be read is not a directory. listed is the entry's name as listed, name the one
// it is opened by.
static void queueIfDirectory(const char *dir, const char *listed, const char *name,
                             unsigned char type)
{
    const int hidden = listed[0] == '.';
    const int wanted = !hidden && DirQueue.queueCount < QUEUE_MAX_DIRS;
    if (walkObserver == NULL && !wanted)
        return;
    if (isDotOrDotDot(listed) || !mayBeDirectory(type))
        return;
    char path[QUEUE_PATH_SIZE];
    if (copyText(path, sizeof path, dir) || appendText(path, sizeof path, name)) {
        if (!hidden)
            tellLeftOut(WALK_PATH_TOO_LONG, dir, name, 0);
        return;
    }
    // A listed folder is queued unread until a link or an unknown entry turns out to be a
    // folder, with an observer or without one, so that both walks queue the same folders; an
    // observer is only told more of what is passed over.
    const int unread = !identitiesKept && type == DT_DIR;
    struct stat status;
    if (!unread && (stat(path, &status) != 0 || !S_ISDIR(status.st_mode)))
        return;
    if (!unread && !identitiesKept && wanted)
        keepIdentities();
    if (walkObserver != NULL && walkObserver->mayEnter != NULL
        && !walkObserver->mayEnter(walkObserver->context, dir, name))
        return;
    if (hidden) {
        tellLeftOut(WALK_HIDDEN_FOLDER, dir, name, 0);
        return;
    }
    const int queuedSlot = unread ? -1 : queuedSlotOf(status);
    if (queuedSlot >= 0) {
        tellLeftOut(WALK_FOLDER_WALKED, dir, name, queuedSlot);
        return;
    }
    if (DirQueue.queueCount >= QUEUE_MAX_DIRS) {
        tellLeftOut(WALK_FOLDER_PAST_LIMIT, dir, name, 0);
        return;
    }
    char *slot = DirQueue.slots[DirQueue.queueCount];
    if (copyText(slot, QUEUE_PATH_SIZE, path) || appendText(slot, QUEUE_PATH_SIZE, "/")) {
        slot[0] = '\0';
        tellLeftOut(WALK_PATH_TOO_LONG, dir, name, 0);
        return;
    }
    if (!unread)
        rememberQueued(status, DirQueue.queueCount);
    DirQueue.queueCount++;
}

static void examineEntry(const char *path, const char *listed, const char *name,
                         unsigned char type, unsigned char unsureCompanions)
{
    if (isProgramName(listed))
        addProgram(path, listed, name, unsureCompanions);
    queueIfDirectory(path, listed, name, type);
}

// How one entry of a folder with twins is reached: the name it is opened by (NULL when none
// leads back to it), the type to go by, and which of its companions are unsure.
struct Reaching {
    const char *name;
    unsigned char type;
    unsigned char unsureCompanions;
};

// Which companions of the program on disk entry `entry` another entry's could be taken for.
static unsigned char unsureCompanionsOf(const FolderNames &names, int entry)
{
    const char *listed = listedName(&names, entry);
    if (entriesNamed(&names, listed) > 1)
        return UNSURE_ICON | UNSURE_DESCRIPTION;
    static const char EXTENSIONS[][4] = { "png", "des" };
    static const unsigned char FLAGS[] = { UNSURE_ICON, UNSURE_DESCRIPTION };
    unsigned char unsure = 0;
    for (int e = 0; e < 2; e++) {
        char companion[ENTRY_FILE_SIZE];
        if (copyText(companion, sizeof companion, listed))
            continue;
        companion[strlen(companion) - 3] = '\0';
        appendText(companion, sizeof companion, EXTENSIONS[e]);
        if (entriesNamed(&names, companion) > 1)
            unsure |= FLAGS[e];
    }
    return unsure;
}

static int compareDiskEntries(const void *a, const void *b, const FolderNames *names)
{
    const int left = *(const int *)a;
    const int right = *(const int *)b;
    const int order = strcmp(listedName(names, left), listedName(names, right));
    return order != 0 ? order : left - right;
}

static const FolderNames *sortedNames = NULL;

static int byListedName(const void *a, const void *b)
{
    return compareDiskEntries(a, b, sortedNames);
}

// Pairs each entry of the listing with its on-disk entry: entries listed with the same name
// take the on-disk ones of that name in their on-disk order, which is all the driver tells.
// Each is then given the name that opens it. Returns 1 when memory ran out.
static int reachTwins(struct dirent *const *listing, int count, const FolderNames &names,
                      Reaching *reaching)
{
    int *order = (int *)malloc((size_t)(names.count > 0 ? names.count : 1) * sizeof(int));
    if (order == NULL)
        return 1;
    for (int i = 0; i < names.count; i++)
        order[i] = i;
    sortedNames = &names;
    qsort(order, (size_t)names.count, sizeof(int), byListedName);
    for (int i = 0; i < count;) {
        const char *listed = listing[i]->d_name;
        int twins = 1;
        int folders = listedType(listing[i]) == DT_DIR;
        while (i + twins < count && strcmp(listing[i + twins]->d_name, listed) == 0) {
            folders += listedType(listing[i + twins]) == DT_DIR;
            twins++;
        }
        // The first on-disk entry of that name, whatever order the listing was sorted in.
        int from = 0;
        for (int end = names.count; from < end;) {
            const int middle = from + (end - from) / 2;
            if (strcmp(listedName(&names, order[middle]), listed) < 0)
                from = middle + 1;
            else
                end = middle;
        }
        for (int t = 0; t < twins; t++) {
            Reaching &reach = reaching[i + t];
            const char *own = listing[i + t]->d_name;
            reach.name = isDotOrDotDot(own) ? own : NULL;
            reach.type = listedType(listing[i + t]);
            reach.unsureCompanions = 0;
            // Twins of different types cannot be told apart by the listing's types.
            if (folders != 0 && folders != twins)
                reach.type = DT_UNKNOWN;
            const int at = from + t;
            if (reach.name != NULL || at >= names.count
                || strcmp(listedName(&names, order[at]), listed) != 0)
                continue;
            const int entry = order[at];
            const char *shortOne = shortName(&names, entry);
            if (entryOpenedBy(&names, listed) == entry)
                reach.name = own;
            else if (shortOne[0] != '\0' && entryOpenedBy(&names, shortOne) == entry)
                reach.name = shortOne;
            reach.unsureCompanions = unsureCompanionsOf(names, entry);
            if (reach.name != own)
                reach.unsureCompanions = UNSURE_ICON | UNSURE_DESCRIPTION;
        }
        i += twins;
    }
    free(order);
    return 0;
}

void scanDirectory(const char *path)
{
    struct dirent **listing = NULL;
    int count = scandir(path, &listing, NULL, alphasort);
    if (count < 0) {
        tellLeftOut(WALK_FOLDER_UNREADABLE, path, "", errno);
        return;
    }
    // Only a folder whose listing shows twins is read a second time, for its 8.3 names; where
    // that is not to be had (no FAT driver under it, or no memory), the listing is taken as it is.
    FolderNames names;
    initFolderNames(&names);
    Reaching *reaching = NULL;
    if (listingHasTwins(listing, count) == 1 && readFolderNames(path, &names) == 0) {
        reaching = (Reaching *)malloc((size_t)count * sizeof(Reaching));
        if (reaching != NULL
            && (indexFolderNames(&names) || reachTwins(listing, count, names, reaching))) {
            free(reaching);
            reaching = NULL;
        }
    }
    for (int i = 0; i < count; i++) {
        const char *entryName = listing[i]->d_name;
        if (reaching == NULL)
            examineEntry(path, entryName, entryName, listedType(listing[i]), 0);
        else if (reaching[i].name != NULL)
            examineEntry(path, entryName, reaching[i].name, reaching[i].type,
                         reaching[i].unsureCompanions);
        else if (isProgramName(entryName) || mayBeDirectory(reaching[i].type))
            // A companion file that cannot be reached is no entry of the carousel.
            fprintf(stderr, "Left out %s%s: its name opens another entry of the folder, and it "
                    "has no other\n", path, entryName);
        free(listing[i]);
    }
    free(reaching);
    freeFolderNames(&names);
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
