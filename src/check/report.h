// The card check's report: the programs in the launcher's order with their icons and
// descriptions as the console shows them, what is left out and why, warnings and a summary,
// laid out to read on an 80-column terminal.
#ifndef CAROUSEL_CHECK_REPORT_H
#define CAROUSEL_CHECK_REPORT_H

#include <stdio.h>

#include "check/facts.h"
#include "check/output.h"

// The report on the catalogue, programFacts and findings, for the card at card (as given,
// made absolute) on a file system of the given type (empty when unknown), ending with where
// the preview's pictures went when there is a preview folder (so many pictures written). Lines
// are broken to 80 columns when out is a terminal, and kept whole otherwise.
void printReport(FILE *out, const char *card, const char *cardType, const char *preview,
                 int pictures);

// What the icon column says of the program's icon: its own and its size, or the built-in one
// and why.
void addIconText(OutputLine &line, const ProgramFacts &facts);

#endif
