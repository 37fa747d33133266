// Caches, evicted when an allocation fails: each module that keeps a cache adds, once, how to
// evict it, and whoever finds an allocation refused asks for that before what it was making
// falls back.
#ifndef CAROUSEL_MEMORY_H
#define CAROUSEL_MEMORY_H

// Adds how to evict one module's caches; it returns whether anything was evicted. Adding the
// same function again changes nothing; a handful can be added. From the first one on, large
// blocks are kept apart from the rest of the heap (see memory.cpp), so that what is evicted
// comes back whole.
void addCacheEviction(int (*evict)(void));

// Evicts every cache, in the order their evictions were added, so that an allocation just
// refused may be tried again. Returns whether anything was evicted: if not, trying again is
// pointless.
int evictCaches(void);

#endif
