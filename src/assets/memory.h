// Memory kept only for speed, let go when an allocation fails: each module that keeps such
// memory adds, once, how to let it go, and whoever finds an allocation refused asks for it
// before what it was making falls back.
#ifndef CAROUSEL_MEMORY_H
#define CAROUSEL_MEMORY_H

// Adds how to let go of what one module keeps only for speed; it returns whether anything was
// let go. Adding the same function again changes nothing; a handful can be added. From the
// first one on, large blocks are kept apart from the rest of the heap (see memory.cpp), so
// that what is let go comes back whole.
void addMemoryRelief(int (*relieve)(void));

// Lets go of what is kept only for speed, every added relief in the order added, so that an
// allocation just refused may be tried again. Returns whether anything was let go: if not,
// trying again is pointless.
int relieveMemory(void);

#endif
