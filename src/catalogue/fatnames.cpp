// Names that lead back to their own entries on a FAT driver that translates long names.
#include "catalogue/fatnames.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

// One name of the index: where its text is, and which entries the driver could take it for.
struct FolderNameSlot {
    int at;      // offset into text, -1 for a free place
    int first;   // the first entry, in on-disk order, that holds the name
    int last;
    int count;   // how many entries hold it
};

// The character set's own folding, as the driver compares names: A-Z and the Latin-1 capitals
// (but the multiplication sign). A byte of 0x80 or more must not depend on the sign of char.
static unsigned char foldFat(unsigned char byte)
{
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7))
        return (unsigned char)(byte + 32);
    return byte;
}

// The length the driver looks a name up by: final dots dropped.
static size_t lookupLength(const char *name)
{
    size_t length = strlen(name);
    while (length > 0 && name[length - 1] == '.')
        length--;
    return length;
}

// foldFat as a table, made on first use: every name of every folder is hashed once.
static unsigned char foldTable[256];
static int foldTableMade = 0;

static void makeFoldTable(void)
{
    if (!foldTableMade) {
        for (int byte = 0; byte < 256; byte++)
            foldTable[byte] = foldFat((unsigned char)byte);
        foldTableMade = 1;
    }
}

static unsigned int hashName(const char *name, size_t length)
{
    makeFoldTable();
    const unsigned char *bytes = (const unsigned char *)name;
    unsigned int hash = 5381;
    for (size_t i = 0; i < length; i++)
        hash = hash * 33 + foldTable[bytes[i]];
    return hash ^ (hash >> 13);
}

// hashName of the whole name, in the one pass that finds its end; *last is its last byte.
static unsigned int hashWholeName(const char *name, unsigned char *last)
{
    makeFoldTable();
    const unsigned char *bytes = (const unsigned char *)name;
    unsigned int hash = 5381;
    unsigned char byte = 0;
    for (; *bytes != 0; bytes++) {
        byte = *bytes;
        hash = hash * 33 + foldTable[byte];
    }
    *last = byte;
    return hash ^ (hash >> 13);
}

static int sameFolded(const char *a, size_t aLength, const char *b, size_t bLength)
{
    if (aLength != bLength)
        return 0;
    for (size_t i = 0; i < aLength; i++)
        if (foldFat((unsigned char)a[i]) != foldFat((unsigned char)b[i]))
            return 0;
    return 1;
}

static int isDots(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

int sameFatName(const char *a, const char *b)
{
    return sameFolded(a, strlen(a), b, strlen(b));
}

void initFolderNames(FolderNames *names)
{
    memset(names, 0, sizeof *names);
}

void freeFolderNames(FolderNames *names)
{
    free(names->text);
    free(names->listedAt);
    free(names->shortAt);
    free(names->slots);
    initFolderNames(names);
}

static int grow(void **block, int count, size_t each)
{
    void *grown = realloc(*block, (size_t)count * each);
    if (grown == NULL)
        return 1;
    *block = grown;
    return 0;
}

static int keepText(FolderNames *names, const char *text)
{
    const int length = (int)strlen(text) + 1;
    if (names->textSize + length > names->textCapacity) {
        int capacity = names->textCapacity > 0 ? names->textCapacity * 2 : 4096;
        while (capacity < names->textSize + length)
            capacity *= 2;
        if (grow((void **)&names->text, capacity, 1))
            return -1;
        names->textCapacity = capacity;
    }
    const int at = names->textSize;
    memcpy(names->text + at, text, (size_t)length);
    names->textSize += length;
    return at;
}

int addFolderName(FolderNames *names, const char *listed, const char *shortName)
{
    if (names->count == names->capacity) {
        const int capacity = names->capacity > 0 ? names->capacity * 2 : 64;
        if (grow((void **)&names->listedAt, capacity, sizeof(int))
            || grow((void **)&names->shortAt, capacity, sizeof(int)))
            return 1;
        names->capacity = capacity;
    }
    const int textSize = names->textSize;
    const int listedAt = keepText(names, listed);
    const int shortAt = listedAt < 0 ? -1 : keepText(names, shortName);
    if (shortAt < 0) {
        names->textSize = textSize;
        return 1;
    }
    names->listedAt[names->count] = listedAt;
    names->shortAt[names->count] = shortAt;
    names->count++;
    return 0;
}

const char *listedName(const FolderNames *names, int entry)
{
    return names->text + names->listedAt[entry];
}

const char *shortName(const FolderNames *names, int entry)
{
    return names->text + names->shortAt[entry];
}

static FolderNameSlot *findSlot(const FolderNames *names, const char *name, size_t length)
{
    for (unsigned int place = hashName(name, length);; place++) {
        FolderNameSlot *slot = &names->slots[place & (unsigned int)names->slotMask];
        if (slot->at < 0)
            return slot;
        const char *key = names->text + slot->at;
        if (sameFolded(key, strlen(key), name, length))
            return slot;
    }
}

static void indexName(FolderNames *names, int at, int entry)
{
    const char *name = names->text + at;
    if (name[0] == '\0')
        return;
    FolderNameSlot *slot = findSlot(names, name, strlen(name));
    if (slot->at < 0) {
        slot->at = at;
        slot->first = entry;
        slot->last = entry;
        slot->count = 1;
    } else if (slot->last != entry) {
        slot->last = entry;
        slot->count++;
    }
}

int indexFolderNames(FolderNames *names)
{
    // At most half full: two names an entry.
    int size = 16;
    while (size < names->count * 4)
        size *= 2;
    free(names->slots);
    names->slots = (FolderNameSlot *)malloc((size_t)size * sizeof(FolderNameSlot));
    if (names->slots == NULL)
        return 1;
    names->slotMask = size - 1;
    for (int i = 0; i < size; i++)
        names->slots[i].at = -1;
    for (int entry = 0; entry < names->count; entry++) {
        indexName(names, names->shortAt[entry], entry);
        indexName(names, names->listedAt[entry], entry);
    }
    return 0;
}

int entryOpenedBy(const FolderNames *names, const char *name)
{
    const FolderNameSlot *slot = findSlot(names, name, lookupLength(name));
    return slot->at < 0 ? -1 : slot->first;
}

int entriesNamed(const FolderNames *names, const char *name)
{
    const FolderNameSlot *slot = findSlot(names, name, lookupLength(name));
    return slot->at < 0 ? 0 : slot->count;
}

// The full look, with every name indexed, for a listing whose names' hashes meet.
static int indexShowsTwins(struct dirent *const *listing, int count)
{
    FolderNames names;
    initFolderNames(&names);
    int twins = 0;
    for (int i = 0; i < count && twins == 0; i++)
        if (!isDots(listing[i]->d_name) && addFolderName(&names, listing[i]->d_name, ""))
            twins = -1;
    if (twins == 0 && indexFolderNames(&names))
        twins = -1;
    for (int i = 0; twins == 0 && i < names.count; i++)
        if (entriesNamed(&names, listedName(&names, i)) > 1)
            twins = 1;
    freeFolderNames(&names);
    return twins;
}

// A first look that costs a hash of each name and a bit of a small table: only where two
// hashes meet (a few folders in a hundred, of a dozen entries) are the names indexed.
enum {
    SEEN_BITS = 4096,
    SEEN_MAX_NAMES = 256
};

static unsigned int seenBits[SEEN_BITS / 32];

int listingHasTwins(struct dirent *const *listing, int count)
{
    if (count > SEEN_MAX_NAMES)
        return indexShowsTwins(listing, count);
    unsigned int hashes[SEEN_MAX_NAMES];
    int hashed = 0;
    int meet = 0;
    for (int i = 0; i < count; i++) {
        const char *listed = listing[i]->d_name;
        if (isDots(listed))
            continue;
        unsigned char last;
        const unsigned int hash = hashWholeName(listed, &last) & (SEEN_BITS - 1);
        if (last == '.') {
            meet = 2;
            break;
        }
        unsigned int &word = seenBits[hash / 32];
        const unsigned int bit = 1u << (hash % 32);
        if (word & bit)
            meet = 1;
        word |= bit;
        hashes[hashed++] = hash;
    }
    for (int i = 0; i < hashed; i++)
        seenBits[hashes[i] / 32] = 0;
    if (meet == 2)
        return 1;
    return meet ? indexShowsTwins(listing, count) : 0;
}

// Linux's own record for the ioctl (linux/msdos_fs.h), which the console's C library lacks:
// the 8.3 name in the first, the long name (or nothing) in the second.
struct FatDirent {
    long d_ino;
    long d_off;
    unsigned short d_reclen;
    char d_name[256];
};

// _IOR('r', 1, struct __fat_dirent[2]), spelled out as Linux encodes it on ARM and on a PC.
static const unsigned long VFAT_READDIR_BOTH =
    (2ul << 30) | ((unsigned long)(sizeof(FatDirent) * 2) << 16) | ((unsigned long)'r' << 8) | 1ul;

int readFolderNames(const char *dir, FolderNames *names)
{
    initFolderNames(names);
    const int folder = open(dir, O_RDONLY);
    if (folder < 0)
        return -1;
    FatDirent pair[2];
    int result = 0;
    for (;;) {
        memset(pair, 0, sizeof pair);
        const int got = ioctl(folder, VFAT_READDIR_BOTH, pair);
        if (got == 0)
            break;
        if (got < 0) {
            result = -1;
            break;
        }
        pair[0].d_name[sizeof pair[0].d_name - 1] = '\0';
        pair[1].d_name[sizeof pair[1].d_name - 1] = '\0';
        const char *shortOne = pair[0].d_name;
        const char *longOne = pair[1].d_name;
        const char *listed = longOne[0] != '\0' ? longOne : shortOne;
        if (strcmp(listed, ".") == 0 || strcmp(listed, "..") == 0)
            continue;
        if (addFolderName(names, listed, shortOne)) {
            result = -1;
            break;
        }
    }
    close(folder);
    if (result != 0)
        freeFolderNames(names);
    return result;
}
