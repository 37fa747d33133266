// The screens the launcher shows for a card's programs, drawn by its own code without a
// display and saved as PNG files.
#ifndef CAROUSEL_PREVIEW_H
#define CAROUSEL_PREVIEW_H

#include <stdio.h>

#include "catalogue/catalogue.h"

enum {
    // The longest name of a picture in the preview folder: "NNN-", a program's name, ".png".
    PREVIEW_FILE_NAME_MAX = 4 + (ENTRY_NAME_SIZE - 1) + 4,
    // A picture's whole path, its final zero included, fits a path of the system's.
    PREVIEW_PATH_SIZE = 4096,

    // The contact sheet: screens at half size, this many to a row, each under a strip that
    // holds its number, so that the number hides nothing of the screen.
    SHEET_COLUMNS = 5,
    SHEET_TILE_WIDTH = 160,
    SHEET_TILE_HEIGHT = 120,
    SHEET_LABEL_HEIGHT = 18,
    SHEET_GAP = 6,
    SHEET_CELL_WIDTH = SHEET_TILE_WIDTH + SHEET_GAP,
    SHEET_CELL_HEIGHT = SHEET_LABEL_HEIGHT + SHEET_TILE_HEIGHT + SHEET_GAP
};

// Draws the browser at rest on every catalogued program into the open folder (dir names it in
// messages) as NNN-name.png (NNN counted from 001, the name's unsafe bytes as "_"), and all of
// them reduced and numbered on one sheet, dir/all.png. The catalogue must be filled; icons and descriptions
// are loaded here, as the launcher's frame loop loads them, and freed again. Brings up the
// display under SDL's dummy driver the first time, without a line on standard output.
//
// Only new files are written, each created where none is, inside dir and nowhere else: a
// file an earlier preview left is replaced, as a new file, when it is a regular file of this
// user's; a link or anything else in a picture's place is left alone and the picture not
// written. Then the check's own pictures of earlier runs that this one did not write are
// removed (files named as its pictures that carry its mark; nothing else), so that the folder
// holds this run's pictures. Returns 0, or 1 after a line on err for each picture not written;
// *written counts those written. Progress goes to progress, when not NULL.
int writePreviews(int folder, const char *dir, FILE *progress, FILE *err, int *written);

// Removes the picture being written, if any: for a signal that ends the check, so safe to
// call from its handler.
void removePictureInProgress(void);

#endif
