// Where a path on the card leads once its links are followed, step by step: on this PC, where
// a link may lead anywhere, and on the console, whose card is /mnt/sd/.
#ifndef CAROUSEL_CHECK_PLACES_H
#define CAROUSEL_CHECK_PLACES_H

#include "check/findings.h"

struct CardPlace {
    // Some step of the path leaves the card, on this PC or on the console: nothing there is
    // the card's, and nothing read there may be shown.
    int offCard;
    // The first link on the way (a path below the card) and its target as the link holds it.
    char link[CHECK_PATH_SIZE];
    char target[CHECK_PATH_SIZE];
    // The console's steps stay on its card (/mnt/ and / on the way allowed) and reach this
    // path below it, which may not exist; else what the console finds cannot be known.
    int consoleKnown;
    char consolePath[CHECK_PATH_SIZE];
};

// The card's real path on this PC, absolute, without links; set before anything is followed.
void setCardRoot(const char *realCard);

// Follows path, below the card ("games/Tetris.des"), link by link. Reads nothing but the
// card's own links on the way.
void followOnCard(const char *path, CardPlace &place);

// The card's own file at a path below it, on this PC: the card's real path, "/", path.
// Returns 0, or 1 when it does not fit.
int pathOnCard(char *out, size_t size, const char *path);

// Whether walkDir + name is a folder, links followed.
int isFolder(const char *walkDir, const char *name);

// Whether walkDir + name is a link whose path leaves the card; fills place when it is.
int leadsOffCard(const char *walkDir, const char *name, CardPlace &place);

#endif
