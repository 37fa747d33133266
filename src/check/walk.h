// What the walk saw: the card walked by the launcher's own walk from the check's scratch
// folder, and what it left out and why, what only looks like a program, and links that lead
// off the card.
#ifndef CAROUSEL_CHECK_WALK_H
#define CAROUSEL_CHECK_WALK_H

#include <dirent.h>
#include <stdio.h>

// Fills the catalogue as the console would from the current folder, the scratch folder, and
// notes in findings what the walk left out, the programs in folders it never walked, names
// that hold ".gpe" or ".gpu" without ending in it, folders behind links off the card (not
// walked), and whether the card looks like the folder that holds one. Progress goes to
// progress, when not NULL. Returns 0, or the errno for the card itself when it could not be
// listed.
int walkCard(FILE *progress);

// scandir's order for a folder's names: byte order, as the launcher's walk lists them.
int byName(const struct dirent **a, const struct dirent **b);

#endif
