// The card as the console's FAT driver names it: the catalogue the check's walk found on this
// PC, given the names the console reads, put in the order the console lists them, with the
// programs that only this PC's longer names kept out, and the entries of one folder that the
// console's names make one.
#ifndef CAROUSEL_CHECK_CONSOLE_VIEW_H
#define CAROUSEL_CHECK_CONSOLE_VIEW_H

#include <stddef.h>

#include "catalogue/catalogue.h"

enum {
    // A name on this PC: up to 255 bytes on Linux.
    CARD_NAME_SIZE = 256,
    // An 8.3 name: eight letters, a dot, three letters.
    SHORT_NAME_SIZE = 16
};

// A catalogued program as this PC holds it, beside the catalogue's entry of the same index,
// whose name is the console's.
struct CardEntry {
    char dir[QUEUE_PATH_SIZE];    // its folder's walk path on this PC
    char file[CARD_NAME_SIZE];    // its name on this PC
    int slot;                     // its folder's queue slot
    int collides;                 // another entry of its folder has its name on the console
    char shortName[SHORT_NAME_SIZE];  // its 8.3 name where this PC's mount tells it, else empty
};

extern CardEntry cardEntries[CATALOGUE_MAX_ENTRIES];

// Empties what the last check kept.
void forgetConsoleView(void);

// For the walk's observer: a program the walk left out because its name or its folder's path
// is too long as this PC holds them. Returns 1 when the console's shorter names fit and it is
// kept, to be catalogued after the walk; else 0.
int keepIfFitsOnConsole(const char *dir, const char *file, int slot);

// After the walk: every entry given the console's name, the kept ones catalogued, the
// catalogue put in the console's order, and the entries of a folder that the console's names
// make one warned of. On a vfat mount (the card's type and its options as this PC's mount
// table gives them) the 8.3 names are read, and those with no long name given as the
// console's code page reads them.
void followConsoleNames(const char *cardType, const char *cardOptions);

// The console's name for the entry name of the folder in queue slot.
void consoleNameIn(char *out, size_t size, int slot, const char *name);

// The console's file name of a catalogued entry (its program file as the launcher reads it).
void consoleFile(char *out, size_t size, int index);

#endif
