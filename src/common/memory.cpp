// The one way of evicting the caches when memory runs short.
#include "common/memory.h"

#include <stddef.h>
#include <stdlib.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

enum {
    // The modules that keep caches: the drawing primitives and the icons.
    CACHE_EVICTIONS = 4,
    // Decoded icons, their scaled and prepared copies and rendered descriptions are this large
    // or larger; the heap's small blocks are smaller.
    LARGE_BLOCK = 64 * 1024
};

static int (*evictions[CACHE_EVICTIONS])(void);
static int evictionCount = 0;

// Memory evicted helps only if it can be had again: a large block cut from the heap leaves, once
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

void addCacheEviction(int (*evict)(void))
{
    for (int i = 0; i < evictionCount; i++)
        if (evictions[i] == evict)
            return;
    if (evictionCount == 0)
        keepLargeBlocksApart();
    if (evictionCount < CACHE_EVICTIONS)
        evictions[evictionCount++] = evict;
}

int evictCaches(void)
{
    int evicted = 0;
    for (int i = 0; i < evictionCount; i++)
        evicted |= evictions[i]();
    return evicted;
}
