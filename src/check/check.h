// carousel-check: a report of what the launcher will list from a card mounted on a PC, and why
// anything is left out, drawn from the launcher's own walk, icon and description code.
#ifndef CAROUSEL_CHECK_H
#define CAROUSEL_CHECK_H

#include <stdio.h>

enum CheckStatus {
    CHECK_CARD_READ = 0,
    CHECK_CARD_UNREADABLE = 1,
    CHECK_USAGE = 2
};

// Runs the check as the command line asks ("[--preview DIR] [--console-mount OPTIONS] CARD",
// "--help", "--version"): the report, help and version go to out, errors and usage errors
// (one line each, saying what is wrong) to err, and progress to err only when err is a
// terminal. Returns the exit status. Leaves the working directory, the environment and SDL's display as they were found
// (the display stays open once a preview has opened it).
int runCheck(int argc, char **argv, FILE *out, FILE *err);

#endif
