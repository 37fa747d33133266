// The check's catalogue turned into the console's: names as its FAT driver gives them, the
// order they make, the programs only their length on this PC kept out, and the entries those
// names make one.
#include "check/console_view.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "check/findings.h"
#include "check/names.h"
#include "check/places.h"
#include "check/walk.h"
#include "platform/platform.h"

CardEntry cardEntries[CATALOGUE_MAX_ENTRIES];

// Programs whose names fit only as the console gives them, waiting for the walk to end.
static CardEntry keptPrograms[CATALOGUE_MAX_ENTRIES];
static int keptCount = 0;

// Names with no long one, on a vfat mount, and what the console makes of them.
struct ShortOnly {
    int slot;
    char name[CARD_NAME_SIZE];
    char console[CARD_NAME_SIZE];
};

static ShortOnly *shortOnly = NULL;
static int shortOnlyCount = 0;
static int shortOnlyRoom = 0;

void forgetConsoleView(void)
{
    memset(cardEntries, 0, sizeof cardEntries);
    keptCount = 0;
    free(shortOnly);
    shortOnly = NULL;
    shortOnlyCount = 0;
    shortOnlyRoom = 0;
}

void consoleNameIn(char *out, size_t size, int slot, const char *name)
{
    for (int i = 0; i < shortOnlyCount; i++) {
        if (shortOnly[i].slot == slot && strcmp(shortOnly[i].name, name) == 0) {
            copyText(out, size, shortOnly[i].console);
            return;
        }
    }
    consoleName(out, size, name);
}

static void keepShortOnly(int slot, const char *name, const PcMount &pc)
{
    if (shortOnlyCount == shortOnlyRoom) {
        const int more = shortOnlyRoom == 0 ? 16 : shortOnlyRoom * 2;
        ShortOnly *grown = (ShortOnly *)realloc(shortOnly, sizeof(ShortOnly) * (size_t)more);
        if (grown == NULL)
            return;
        shortOnly = grown;
        shortOnlyRoom = more;
    }
    ShortOnly &kept = shortOnly[shortOnlyCount];
    kept.slot = slot;
    if (copyText(kept.name, sizeof kept.name, name))
        return;
    consoleShortName(kept.console, sizeof kept.console, name, pc);
    // Only a name the console reads otherwise needs keeping.
    char plain[CARD_NAME_SIZE];
    consoleName(plain, sizeof plain, name);
    if (strcmp(plain, kept.console) != 0)
        shortOnlyCount++;
}

// The names of the folder in slot that have no long one, from a vfat mount's own listing of
// both names.
static void findShortOnlyNames(int slot, const PcMount &pc)
{
    const int folder = open(DirQueue.slots[slot], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    struct __fat_dirent both[2];
    for (;;) {
        memset(both, 0, sizeof both);
        if (ioctl(folder, VFAT_IOCTL_READDIR_BOTH, both) < 0 || both[0].d_reclen == 0)
            break;
        if (both[1].d_name[0] == '\0' && !isDotOrDotDot(both[0].d_name))
            keepShortOnly(slot, both[0].d_name, pc);
    }
    close(folder);
}

int keepIfFitsOnConsole(const char *dir, const char *file, int slot)
{
    if (consoleLength(file) >= ENTRY_FILE_SIZE || consoleLength(dir) >= ENTRY_DIR_SIZE
        || keptCount >= CATALOGUE_MAX_ENTRIES)
        return 0;
    CardEntry &kept = keptPrograms[keptCount];
    memset(&kept, 0, sizeof kept);
    if (copyText(kept.dir, sizeof kept.dir, dir) || copyText(kept.file, sizeof kept.file, file))
        return 0;
    kept.slot = slot;
    keptCount++;
    return 1;
}

void consoleFile(char *out, size_t size, int index)
{
    consoleNameIn(out, size, cardEntries[index].slot, cardEntries[index].file);
}

static int slotOf(const char *dir)
{
    for (int slot = 0; slot < DirQueue.queueCount; slot++) {
        if (strcmp(DirQueue.slots[slot], dir) == 0)
            return slot;
    }
    return -1;
}

// The programs the walk catalogued, and those kept for the console's names after them (past
// the 100th they are left out as the launcher leaves such programs out).
static void catalogueAll(void)
{
    for (int i = 0; i < entryCount; i++) {
        CardEntry &entry = cardEntries[i];
        memset(&entry, 0, sizeof entry);
        copyText(entry.dir, sizeof entry.dir, Catalogue[i].dir);
        copyText(entry.file, sizeof entry.file, Catalogue[i].file);
        entry.slot = slotOf(entry.dir);
    }
    for (int k = 0; k < keptCount; k++) {
        const CardEntry &kept = keptPrograms[k];
        if (entryCount >= CATALOGUE_MAX_ENTRIES) {
            addItem(findings.pastProgramLimit, kept.dir, kept.file, 0, 0, 0);
            continue;
        }
        // Where this PC's name does not fit the launcher's fields, the check reads the
        // program's files through cardEntries alone.
        ProgramEntry &entry = Catalogue[entryCount];
        memset(&entry, 0, sizeof entry);
        if (copyText(entry.dir, sizeof entry.dir, kept.dir)
            || copyText(entry.file, sizeof entry.file, kept.file)) {
            entry.dir[0] = '\0';
            entry.file[0] = '\0';
        }
        cardEntries[entryCount] = kept;
        entryCount++;
    }
    for (int i = 0; i < entryCount; i++) {
        char file[CARD_NAME_SIZE];
        consoleFile(file, sizeof file, i);
        const size_t length = strlen(file);
        if (length >= 4)
            file[length - 4] = '\0';
        copyText(Catalogue[i].name, sizeof Catalogue[i].name, file);
    }
}

static int parentOf[QUEUE_MAX_DIRS];
static int rankOf[QUEUE_MAX_DIRS];
static int slotOrder[QUEUE_MAX_DIRS];

// The last name of a slot's walk path, without its final "/", as the console gives it.
static void consoleLastName(char *out, size_t size, int slot)
{
    char name[QUEUE_PATH_SIZE];
    const char *path = DirQueue.slots[slot];
    size_t end = strlen(path);
    if (end > 0 && path[end - 1] == '/')
        end--;
    size_t start = end;
    while (start > 0 && path[start - 1] != '/')
        start--;
    memcpy(name, path + start, end - start);
    name[end - start] = '\0';
    consoleNameIn(out, size, parentOf[slot], name);
}

static int byConsoleName(const void *a, const void *b)
{
    const int x = *(const int *)a;
    const int y = *(const int *)b;
    char nameX[QUEUE_PATH_SIZE];
    char nameY[QUEUE_PATH_SIZE];
    consoleLastName(nameX, sizeof nameX, x);
    consoleLastName(nameY, sizeof nameY, y);
    const int order = strcmp(nameX, nameY);
    return order != 0 ? order : x - y;
}

// The walk is breadth-first and lists each folder in byte order of its names: with the
// console's names the folders come in another order, and so their programs.
static void rankFolders(void)
{
    const int count = DirQueue.queueCount;
    for (int slot = 0; slot < count; slot++) {
        parentOf[slot] = -1;
        rankOf[slot] = -1;
        const char *path = DirQueue.slots[slot];
        size_t end = strlen(path);
        if (slot == 0 || end < 2)
            continue;
        end--;
        while (end > 0 && path[end - 1] != '/')
            end--;
        // The walk queues a folder's subfolders while it lists it, so parents come in order.
        const int from = slot > 1 && parentOf[slot - 1] >= 0 ? parentOf[slot - 1] : 0;
        for (int above = from; above < slot; above++) {
            if (strncmp(DirQueue.slots[above], path, end) == 0
                && DirQueue.slots[above][end] == '\0') {
                parentOf[slot] = above;
                break;
            }
        }
    }
    int ranked = 0;
    if (count > 0)
        slotOrder[ranked++] = 0;
    for (int at = 0; at < ranked; at++) {
        const int first = ranked;
        for (int slot = 1; slot < count; slot++) {
            if (parentOf[slot] == slotOrder[at])
                slotOrder[ranked++] = slot;
        }
        qsort(slotOrder + first, (size_t)(ranked - first), sizeof slotOrder[0], byConsoleName);
    }
    for (int slot = 1; slot < count; slot++) {
        if (parentOf[slot] < 0)
            slotOrder[ranked++] = slot;
    }
    for (int at = 0; at < ranked; at++)
        rankOf[slotOrder[at]] = at;
}

static int byConsoleOrder(const void *a, const void *b)
{
    const int x = *(const int *)a;
    const int y = *(const int *)b;
    const int slotX = cardEntries[x].slot;
    const int slotY = cardEntries[y].slot;
    const int rankX = slotX >= 0 ? rankOf[slotX] : QUEUE_MAX_DIRS;
    const int rankY = slotY >= 0 ? rankOf[slotY] : QUEUE_MAX_DIRS;
    if (rankX != rankY)
        return rankX - rankY;
    char fileX[CARD_NAME_SIZE];
    char fileY[CARD_NAME_SIZE];
    consoleFile(fileX, sizeof fileX, x);
    consoleFile(fileY, sizeof fileY, y);
    const int order = strcmp(fileX, fileY);
    return order != 0 ? order : x - y;
}

static void putInConsoleOrder(void)
{
    static ProgramEntry programs[CATALOGUE_MAX_ENTRIES];
    static CardEntry entries[CATALOGUE_MAX_ENTRIES];
    int order[CATALOGUE_MAX_ENTRIES];
    for (int i = 0; i < entryCount; i++)
        order[i] = i;
    qsort(order, (size_t)entryCount, sizeof order[0], byConsoleOrder);
    for (int i = 0; i < entryCount; i++) {
        programs[i] = Catalogue[order[i]];
        entries[i] = cardEntries[order[i]];
    }
    for (int i = 0; i < entryCount; i++) {
        Catalogue[i] = programs[i];
        cardEntries[i] = entries[i];
    }
}

// An entry of a folder that the console opens by its name: a program or a folder.
struct Opened {
    char name[CARD_NAME_SIZE];
    char folded[CARD_NAME_SIZE];
    int folder;
    char shortName[SHORT_NAME_SIZE];
};

static int byFoldedName(const void *a, const void *b)
{
    const Opened *x = (const Opened *)a;
    const Opened *y = (const Opened *)b;
    const int order = strcmp(x->folded, y->folded);
    return order != 0 ? order : strcmp(x->name, y->name);
}

// The 8.3 names of the folder's entries from a vfat mount's own listing of both names.
static void findShortNames(const char *dir, Opened *opened, int count)
{
    const int folder = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    struct __fat_dirent both[2];
    for (;;) {
        memset(both, 0, sizeof both);
        if (ioctl(folder, VFAT_IOCTL_READDIR_BOTH, both) < 0 || both[0].d_reclen == 0)
            break;
        const char *longName = both[1].d_name[0] != '\0' ? both[1].d_name : both[0].d_name;
        for (int i = 0; i < count; i++) {
            if (strcmp(opened[i].name, longName) == 0)
                copyText(opened[i].shortName, sizeof opened[i].shortName, both[0].d_name);
        }
    }
    close(folder);
}

static int isVisibleFolder(const char *dir, const struct dirent *entry)
{
    if (entry->d_name[0] == '.')
        return 0;
#ifdef _DIRENT_HAVE_D_TYPE
    if (entry->d_type == DT_DIR)
        return 1;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return 0;
#endif
    return isFolder(dir, entry->d_name);
}

static void markCollision(int slot, const Opened &opened)
{
    for (int i = 0; i < entryCount; i++) {
        if (cardEntries[i].slot == slot && strcmp(cardEntries[i].file, opened.name) == 0) {
            cardEntries[i].collides = 1;
            copyText(cardEntries[i].shortName, sizeof cardEntries[i].shortName,
                     opened.shortName);
        }
    }
}

// Entries of one folder that the console's names make one: the console's driver opens the
// first of them by that name, so the launcher reaches each through its 8.3 name.
static void findCollisions(int slot, int readShortNames)
{
    const char *dir = DirQueue.slots[slot];
    struct dirent **entries = NULL;
    const int count = scandir(dir, &entries, NULL, byName);
    if (count < 0)
        return;
    Opened *opened = (Opened *)malloc(sizeof(Opened) * (size_t)(count > 0 ? count : 1));
    int kept = 0;
    for (int i = 0; opened != NULL && i < count; i++) {
        const char *name = entries[i]->d_name;
        const int folder = isVisibleFolder(dir, entries[i]);
        if ((folder || isProgramName(name)) && !isDotOrDotDot(name)
            && strlen(name) < CARD_NAME_SIZE) {
            Opened &entry = opened[kept++];
            copyText(entry.name, sizeof entry.name, name);
            consoleNameIn(entry.folded, sizeof entry.folded, slot, name);
            const size_t length = strlen(entry.folded);
            for (size_t at = 0; at < length; at++)
                entry.folded[at] = (char)consoleFold((unsigned char)entry.folded[at]);
            entry.folder = folder;
            entry.shortName[0] = '\0';
        }
    }
    for (int i = 0; i < count; i++)
        free(entries[i]);
    free(entries);
    if (opened == NULL)
        return;
    qsort(opened, (size_t)kept, sizeof opened[0], byFoldedName);
    int shortNamesRead = 0;
    for (int first = 0; first < kept;) {
        int end = first + 1;
        while (end < kept && strcmp(opened[end].folded, opened[first].folded) == 0)
            end++;
        // Names alike but for their case are two names on this copy only: the card holds one.
        int collide = 0;
        for (int i = first; end - first > 1 && i < end; i++)
            collide |= losesLetters(opened[i].name);
        if (collide && readShortNames && !shortNamesRead) {
            findShortNames(dir, opened, kept);
            shortNamesRead = 1;
        }
        for (int i = first; collide && i < end; i++) {
            const Opened &other = opened[i == first ? first + 1 : first];
            char otherPath[CHECK_PATH_SIZE];
            cardPath(otherPath, sizeof otherPath, dir, other.name, other.folder);
            char given[CARD_NAME_SIZE];
            consoleNameIn(given, sizeof given, slot, opened[i].name);
            addCollisionWarning(dir, opened[i].name, opened[i].folder, given, otherPath,
                                opened[i].shortName);
            markCollision(slot, opened[i]);
        }
        first = end;
    }
    free(opened);
}

void followConsoleNames(const char *cardType, const char *cardOptions)
{
    const int readShortNames = strcmp(cardType, "vfat") == 0;
    const PcMount pc = pcMountOf(cardOptions);
    for (int slot = 1; readShortNames && slot < DirQueue.queueCount; slot++)
        findShortOnlyNames(slot, pc);
    catalogueAll();
    for (int slot = 1; slot < DirQueue.queueCount; slot++)
        findCollisions(slot, readShortNames);
    rankFolders();
    putInConsoleOrder();
}
