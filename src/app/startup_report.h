// The block of lines the launcher writes to standard error once its first frame is shown on a
// frame buffer: what it found of the machine, for an owner to send us.
#ifndef CAROUSEL_STARTUP_REPORT_H
#define CAROUSEL_STARTUP_REPORT_H

// The moment the process started, taken first thing in main.
void noteStart(void);

// The walk: the folders it listed, the programs it found and how long it took.
void noteWalk(int folders, int programs, long milliseconds);

// Milliseconds since the given moment of gettimeofday's clock.
long millisecondsSince(long seconds, long microseconds);

// After the first frame is presented: writes the block, in one write, to standard error when
// SDL drives a frame buffer (the console's display), nothing otherwise. Standard output is left
// alone. Later calls do nothing.
void reportStartUp(void);

#endif
