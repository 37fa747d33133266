// The catalogue of programs found on the card, and the breadth-first walk that fills it.
#ifndef CAROUSEL_CATALOGUE_H
#define CAROUSEL_CATALOGUE_H

// The catalogue itself needs no SDL; only the icon's type is named.
struct SDL_Surface;

enum {
    CATALOGUE_MAX_ENTRIES = 100,
    ENTRY_NAME_SIZE = 100,
    ENTRY_FILE_SIZE = 100,
    ENTRY_DIR_SIZE = 200,
    ENTRY_DESCRIPTION_SIZE = 500,
    QUEUE_MAX_DIRS = 1000,
    QUEUE_PATH_SIZE = 1000
};

struct ProgramEntry {
    char name[ENTRY_NAME_SIZE];
    char file[ENTRY_FILE_SIZE];
    char dir[ENTRY_DIR_SIZE];
    SDL_Surface *icon;
    char description[ENTRY_DESCRIPTION_SIZE];
};

extern ProgramEntry Catalogue[CATALOGUE_MAX_ENTRIES];
extern int entryCount;

struct DirectoryQueue {
    char slots[QUEUE_MAX_DIRS][QUEUE_PATH_SIZE];
    int queueCount;
    int scanIndex;
};

// All zero until scanStorage puts the storage root in slot 0 (an initialised megabyte would
// sit in the executable).
extern DirectoryQueue DirQueue;

// Walks the storage root breadth-first and fills the catalogue in scan order. An entry whose
// name, file or dir would not fit its field is skipped whole; programs past the 100th are
// ignored and directories past the 1000th are not queued; no directory (device and inode) is
// queued twice, the root included. Prints nothing.
void scanStorage(void);

// Appends the programs directly in path (which ends in "/") to the catalogue and its visible
// subdirectories, not queued before, to the queue. Examines every entry of the listing.
void scanDirectory(const char *path);

// True when the name ends in ".gpe" or ".gpu", extension letters in any case.
int isProgramName(const char *name);

// Empties the catalogue, the queue and the record of queued directories, as at program start,
// so that scanStorage can run again. Icons are not freed.
void resetCatalogue(void);

#endif
