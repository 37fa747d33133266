// The scratch folder the check walks the card from, as the console walks it (a link to the
// card and a battery file of its own inside), and the signals that end the check: whatever
// ends it, what it made in the scratch folder and the picture being written go.
#ifndef CAROUSEL_SCRATCH_H
#define CAROUSEL_SCRATCH_H

#include <signal.h>
#include <stddef.h>

// An absolute path for a folder that may not exist yet, from the working folder; the check
// works elsewhere later. Returns 0, or 1 when it does not fit.
int absolutePath(char *out, size_t size, const char *path);

// Chooses where the scratch folder goes: in TMPDIR when it is set, off the card and short
// enough for the battery file's path to fit the launcher's, else in /tmp. Returns 0, or 1
// when even /tmp lies on the card (scratchFolder then names where it would go). The card's
// folders must be gathered.
int chooseScratchFolder(void);

// Makes the scratch folder where chooseScratchFolder said, with its inner paths set for the
// signals' handler. Returns 0, or the reason it could not be made.
int makeScratchFolder(void);

// Removes the scratch folder and what the check put in it.
void removeScratchFolder(void);

// The scratch folder's path, and those of its link to the card and of its battery file.
const char *scratchFolder(void);
const char *scratchLink(void);
const char *scratchBattery(void);

// From catchEndingSignals to releaseEndingSignals, Ctrl-C, a polite kill, a closed terminal
// and a reader that went away remove the scratch folder and the picture being written, then
// end the check as they would have.
void catchEndingSignals(void);
void releaseEndingSignals(void);

// Signals held back, and let in again, while a file and the note a signal's handler reads of
// it change together: a signal between the two would find a file the handler does not know
// of, or take for its own a name that is not.
void holdSignals(sigset_t *before);
void letSignalsIn(const sigset_t *before);

#endif
