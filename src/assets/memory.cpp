// The one way of letting go of memory kept only for speed.
#include "assets/memory.h"

#include <stddef.h>
#include <stdlib.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

enum {
    // The modules that keep memory only for speed: the drawing primitives and the icons.
    MEMORY_RELIEFS = 4,
    // Decoded icons, their scaled and prepared copies and rendered descriptions are this large
    // or larger; the heap's small blocks are smaller.
    LARGE_BLOCK = 64 * 1024
};

static int (*reliefs[MEMORY_RELIEFS])(void);
static int reliefCount = 0;

// Memory let go helps only if it can be had again: a large block cut from the heap leaves, once
// freed, a hole that the small blocks kept around it split, and the next picture no longer
// fits under a fixed limit although the heap holds more than enough free. Each large block is
// therefore mapped on its own and unmapped when freed. glibc's allocator maps blocks from 128 KB
// only until one is freed, then raises that bound to the freed size: it is fixed here. The
// console's C library (dietlibc) maps every block over half a page on its own already.
static void keepLargeBlocksApart(void)
{
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD)
    mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK);
#endif
}

void addMemoryRelief(int (*relieve)(void))
{
    for (int i = 0; i < reliefCount; i++)
        if (reliefs[i] == relieve)
            return;
    if (reliefCount == 0)
        keepLargeBlocksApart();
    if (reliefCount < MEMORY_RELIEFS)
        reliefs[reliefCount++] = relieve;
}

int relieveMemory(void)
{
    int relieved = 0;
    for (int i = 0; i < reliefCount; i++)
        relieved |= reliefs[i]();
    return relieved;
}
