// What the card check found, each path as the card's owner knows it: what the launcher leaves
// out and why, names that only look like programs, and warnings; shared by the walk, the facts
// per program and the report.
#ifndef CAROUSEL_CHECK_FINDINGS_H
#define CAROUSEL_CHECK_FINDINGS_H

#include <stddef.h>

#include "catalogue/catalogue.h"

enum {
    CHECK_PATH_SIZE = 4096,
    // Each group names this many and counts the rest.
    LIST_KEPT = 100,
    WARNINGS_KEPT = 1000
};

// The console walks "/mnt/" and finds the card at "/mnt/sd/". The check lays out the same in a
// scratch folder: "sd" there links to the card, and the walk starts at ".////", five bytes like
// "/mnt/", so that every path the walk measures against its limits is as long as on the
// console, and the card is the second folder walked, as there.
extern const char CONSOLE_ROOT[];
extern const char CONSOLE_CARD[];
extern const char WALK_ROOT[];
extern const char WALK_CARD[];
extern const char CARD_LINK[];

enum TooLongKind {
    TOO_LONG_NAME,
    TOO_LONG_DIR,
    TOO_LONG_FOLDER
};

// Why the walk never reached a folder, and so the programs in it.
enum NotWalkedKind {
    NOT_WALKED_HIDDEN,
    NOT_WALKED_PAST_LIMIT,
    NOT_WALKED_TOO_LONG
};

struct Item {
    char *path;   // below the card, a folder's with its final "/"
    int kind;     // TooLongKind or NotWalkedKind in those groups
    long number;  // a length, a queue slot or an errno, as the group says
};

// Every item counted, the first LIST_KEPT kept, in room grown as they come: most cards have
// none or a few.
struct ItemList {
    int count;
    int keptCount;
    int room;
    Item *kept;
};

enum WarningKind {
    WARN_RESOURCE_FORK,
    WARN_FOLDER_PROGRAM,
    WARN_BROKEN_LINK,
    WARN_NOT_EXECUTABLE,
    WARN_COMPANION_CASE,
    WARN_OFF_CARD,
    WARN_NOT_A_FILE,
    WARN_NAME_COLLISION
};

struct Warning {
    WarningKind kind;
    char *path;
    int folder;
    // The name the launcher looks for (WARN_COMPANION_CASE), the link's target
    // (WARN_OFF_CARD), what the program is instead of a file (WARN_NOT_A_FILE), or the name
    // the console gives it (WARN_NAME_COLLISION).
    char *detail;
    // WARN_OFF_CARD: where the console's steps lead, below its card, when they stay on it.
    // WARN_NAME_COLLISION: the other entry given the same name.
    int consoleKnown;
    char *consolePath;
    // WARN_NAME_COLLISION: its 8.3 name, where this PC's mount tells it; else empty.
    char *shortName;
};

// Why CARD may be the folder that holds the card rather than the card.
enum CardHolderHint {
    HINT_NONE,
    HINT_MOUNT_INSIDE,  // a folder in it is a file system of its own
    HINT_SD_INSIDE      // a folder in it is named "sd", as the console's card in /mnt/
};

struct Findings {
    ItemList pastProgramLimit;
    ItemList tooLong;           // number: the length that does not fit
    int foldersTooLong;         // of them, folders (TOO_LONG_FOLDER)
    ItemList programsNotWalked; // programs in the folders below, kind: why
    ItemList hiddenFolders;
    ItemList pastFolderLimit;
    ItemList walkedAgain;       // number: the queue slot it leads to
    ItemList unreadable;        // number: errno
    ItemList programsUnreadable;  // programs whose bytes could not be read; number: errno
    int readFailed;             // some folder or file on the card could not be read
    ItemList nearMisses;        // number: the bytes after ".gpe" or ".gpu" in the name
    int cardError;              // errno when the card itself could not be listed
    int screenNotes;            // notes on what the console shows, over every program
    int warningCount;           // all of them; the first WARNINGS_KEPT kept, as items are
    int warningsKept;
    int warningRoom;
    Warning *warnings;
    CardHolderHint hint;
    char hintFolder[CHECK_PATH_SIZE];  // its name
};

extern Findings findings;

// Empties every list, as before a check, and gives back the room they took.
void clearFindings(void);

// A walk path below the card as its owner knows it; anything outside it as on the console. A
// folder's path ends in "/".
void cardPath(char *out, size_t size, const char *walkDir, const char *name, int folder);

// Counts the entry dir + name in the list and keeps it while there is room.
void addItem(ItemList &list, const char *walkDir, const char *name, int folder, int kind,
             long number);

void addWarning(WarningKind kind, const char *walkDir, const char *name, int folder,
                const char *detail);

struct CardPlace;

// A link whose path leaves the card, with where it leads on the console.
void addOffCardWarning(const char *walkDir, const char *name, int folder,
                       const CardPlace &place);

// Two or more entries of the folder walkDir that the console's driver gives one name to.
void addCollisionWarning(const char *walkDir, const char *name, int folder,
                         const char *consoleName, const char *otherPath, const char *shortName);

// Whether a warning of that kind was given for the path (as addWarning keeps it).
int hasWarning(WarningKind kind, const char *path);

// What the summary counts as left out: programs, and folders (with second ways into one).
int programsLeftOut(void);
int foldersLeftOut(void);

#endif
