// The folders the check writes into, held open from the start and kept off the card: neither
// one of the card's folders nor inside one, by device and inode, whatever link or mount leads
// there.
#ifndef CAROUSEL_CHECK_OUTSIDE_H
#define CAROUSEL_CHECK_OUTSIDE_H

#include "check/findings.h"

// Notes the device and inode of every folder of the card at the real path card (links not
// followed, mounts inside it included). Returns 0, or an errno.
int gatherCardFolders(const char *card);
void forgetCardFolders(void);

// Whether the open folder, or any folder it lies in, is one of the card's.
int onTheCard(int folder);

enum FolderPlace {
    FOLDER_OFF_THE_CARD,
    FOLDER_IS_THE_CARD,
    FOLDER_INSIDE_THE_CARD,
    FOLDER_FAILED  // could not be made or opened
};

// What openOffCard made, so that it can go again if nothing is written into it.
struct MadeFolders {
    int above;                    // the nearest folder that was there, open, or -1
    char made[CHECK_PATH_SIZE];   // the folders made below it, "a/b", or empty
};

// Opens the folder at path (absolute), making it and any missing folders above it when it is
// missing, but only once the nearest one there is known to lie off the card. Fills *folder
// with it, or *reason with the errno and *what with the step ("make", "use") that failed.
FolderPlace openOffCard(const char *path, int *folder, int *reason, const char **what,
                        MadeFolders &made);

// Removes the folders openOffCard made, when they are still empty, and closes what it keeps.
void removeMadeFolders(MadeFolders &made, int keep);

#endif
