// What the report's parts share: their indents, the width its lines are broken to, and the
// table of programs the whole report is laid out around.
#ifndef CAROUSEL_CHECK_REPORT_LAYOUT_H
#define CAROUSEL_CHECK_REPORT_LAYOUT_H

#include <stdio.h>

enum {
    NUMBER_COLUMNS = 7,      // "  123  "
    DETAIL_INDENT = 9,       // a row's detail lines, under its path
    CONTINUED_INDENT = 11,   // a detail line that goes on
    ITEM_INDENT = 4,
    ITEM_CONTINUED = 6,
    // Longer paths and icon texts push the rest of their line along.
    PATH_COLUMN_MAX = 32,
    ICON_COLUMN_MAX = 20
};

// On a terminal lines are broken to fit its 80 columns; elsewhere (a file, a pipe into grep)
// each stays whole (0), so that a search finds any name in one piece. The table is laid out
// for 80 columns either way.
extern int reportWidth;

void printWords(FILE *out, const char *words);

// The table of programs with their notes, whose fix lines name files under card.
void printPrograms(FILE *out, const char *card);

#endif
