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

// Companions that the card's names cannot tell apart from another program's: the entry shows
// the built-in icon, or no description, rather than another program's.
enum {
    UNSURE_ICON = 1,
    UNSURE_DESCRIPTION = 2
};

// name is the name drawn, as the listing gives it; file the name the program is opened by,
// which differs only where the listing's name leads to another entry of the folder.
struct ProgramEntry {
    char name[ENTRY_NAME_SIZE];
    char file[ENTRY_FILE_SIZE];
    char dir[ENTRY_DIR_SIZE];
    SDL_Surface *icon;
    char description[ENTRY_DESCRIPTION_SIZE];
    unsigned char unsureCompanions;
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

// Why the walk left something out, for a caller that wants to tell a card's owner.
enum WalkOmission {
    WALK_PROGRAM_PAST_LIMIT,  // a program past the 100th
    WALK_NAME_TOO_LONG,       // a program whose file name does not fit ENTRY_FILE_SIZE
    WALK_DIR_TOO_LONG,        // a program whose folder's path does not fit ENTRY_DIR_SIZE
    WALK_PATH_TOO_LONG,       // an entry whose path does not fit a queue slot, so it is not
                              // looked at: the walk cannot tell whether it is a folder
    WALK_HIDDEN_FOLDER,       // a folder whose name begins with "."
    WALK_FOLDER_PAST_LIMIT,   // a folder past the 1000th
    WALK_FOLDER_WALKED,       // another way (a link) into a folder already queued
    WALK_FOLDER_UNREADABLE    // a queued folder that could not be listed
};

// Told what the walk does; either function may be NULL.
struct WalkObserver {
    // dir is the folder being listed (a queue slot), name the entry's name (empty for
    // WALK_FOLDER_UNREADABLE). detail is the queue slot of the folder reached again for
    // WALK_FOLDER_WALKED, the listing's errno for WALK_FOLDER_UNREADABLE, else 0.
    void (*leftOut)(void *context, WalkOmission reason, const char *dir, const char *name,
                    int detail);
    // Called before queue slot scanIndex is listed, with the number of slots in use.
    void (*listing)(void *context, int scanIndex, int queueCount);
    void *context;
    // Whether the walk may go on with dir + name, which it has found to be a directory (hidden
    // or not, queued before or not): when 0, the walk passes over it without a word. NULL lets
    // every directory through.
    int (*mayEnter)(void *context, const char *dir, const char *name);
};

// The observer of the walks that follow, or NULL (the start value) for none. Without one the
// walk does only what finding programs needs; with one it also reads the status of entries it
// would not queue anyway (hidden ones, those past the 1000th folder) to tell which are folders.
// The catalogue and the queue come out the same either way.
void setWalkObserver(const WalkObserver *observer);

// Walks the storage root breadth-first and fills the catalogue in scan order. An entry whose
// name, file or dir would not fit its field is skipped whole; programs past the 100th are
// ignored and directories past the 1000th are not queued; no directory (device and inode) is
// queued twice through links, the root included. A folder's status is read only once a link
// or an entry of unknown type has led to a folder: until then the listings' types say which
// entries are folders, each in one listing only.
// Where a FAT driver gives two entries of a folder names it cannot tell apart (fatnames.h), each
// is opened, walked and started by a name that leads back to it, its 8.3 name if need be, and
// its companions are left unsure where their names are shared. An entry that no name leads
// back to is left out with one line on standard error; nothing else is printed.
void scanStorage(void);

// The same walk from another root (which ends in "/"), taken as given, relative or not.
void scanTree(const char *root);

// Appends the programs directly in path (which ends in "/") to the catalogue and its visible
// subdirectories, not queued before, to the queue. Examines every entry of the listing.
void scanDirectory(const char *path);

// True when the name ends in ".gpe" or ".gpu", extension letters in any case.
int isProgramName(const char *name);

// True for the "." and ".." entries that every listing holds.
int isDotOrDotDot(const char *name);

// The byte with A to Z made small and nothing else changed: the launcher runs in the "C"
// locale, and a byte of 0x80 or more must not depend on the sign of plain char.
unsigned char foldAscii(unsigned char byte);

// Where the name holds a program's extension (as isProgramName takes it) for the last time,
// or -1: for the card check, which points out names that hold one without ending in it.
int lastProgramExtension(const char *name);

// Empties the catalogue, the queue and the record of queued directories, as at program start,
// so that scanStorage can run again. Icons are not freed.
void resetCatalogue(void);

#endif
