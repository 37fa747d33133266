// Memory kept only for speed, let go when an allocation fails: whoever keeps such memory
// registers how to let it go, and whoever finds an allocation refused asks for it before what
// it was making falls back.
#ifndef CAROUSEL_MEMORY_H
#define CAROUSEL_MEMORY_H

// How to let go of what is kept only for speed; returns whether anything was let go. NULL (the
// start value) for nothing to let go.
void setMemoryRelief(int (*relieve)(void));

// Lets go of what is kept only for speed, so that an allocation just refused may be tried
// again. Returns whether anything was let go: if not, trying again is pointless.
int relieveMemory(void);

#endif
