// Which name leads back to each entry of a folder, where a FAT driver's translation of long names
// into the mount's character set (a '?' for each letter it cannot hold) gives two entries equal
// names. The driver opens a name as the first entry of the folder, in its on-disk order, whose
// long or 8.3 name matches it, letter case aside as the character set folds it (A-Z and the
// Latin-1 capitals) and final dots dropped.
#ifndef CAROUSEL_FATNAMES_H
#define CAROUSEL_FATNAMES_H

struct FolderNameSlot;
struct dirent;

// A folder's names in on-disk order: each entry's name as the listing gives it and its 8.3 name
// (empty when not known), both as the driver translates them.
struct FolderNames {
    int count;
    int capacity;
    char *text;
    int textSize;
    int textCapacity;
    int *listedAt;      // offsets into text, per entry
    int *shortAt;
    FolderNameSlot *slots;  // the index, once built
    int slotMask;
};

// An empty set of names; nothing is allocated until a name is added.
void initFolderNames(FolderNames *names);
void freeFolderNames(FolderNames *names);

// Adds the next entry in on-disk order. Returns 1 when memory ran out (names stay as they were).
int addFolderName(FolderNames *names, const char *listed, const char *shortName);

// Reads dir's names in on-disk order through Linux's VFAT_IOCTL_READDIR_BOTH, "." and ".."
// left out. Returns 0, or -1 where the folder is not on a FAT driver that has it (names is then
// empty): a second read of the folder, made only where its listing shows twins.
int readFolderNames(const char *dir, FolderNames *names);

// Builds the index that the two questions below read. Returns 1 when memory ran out.
int indexFolderNames(FolderNames *names);

// The entry that opening name in the folder reaches, or -1 when none does.
int entryOpenedBy(const FolderNames *names, const char *name);

// How many entries the driver could take name for (by their long name or their 8.3 name).
int entriesNamed(const FolderNames *names, const char *name);

const char *listedName(const FolderNames *names, int entry);
const char *shortName(const FolderNames *names, int entry);

// Whether the names of a listing hold two that the driver cannot tell apart, or one it cannot
// open as given (a final dot). -1 when memory ran out.
int listingHasTwins(struct dirent *const *listing, int count);

// Whether the driver takes a and b for the same name.
int sameFatName(const char *a, const char *b);

#endif
