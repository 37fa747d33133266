// The one cache type of the drawing code: a fixed number of entries, each found by its key, the
// least recently used one evicted to make room for a new one. The drawing primitives keep their
// converted, scaled and rendered copies in caches of this type, and the frames their prepared
// copies.
#ifndef CAROUSEL_CACHE_H
#define CAROUSEL_CACHE_H

// Entry is plain data; the cache marks which entries are filled and when each was last used.
// A cache with static storage starts empty.
template <typename Entry, int SIZE>
struct Cache {
    Entry entries[SIZE];
    int filled[SIZE];
    unsigned long lastUse[SIZE];
    unsigned long uses;
};

// The filled entry that matches the key, marked as used: a hit; NULL on a miss.
template <typename Entry, int SIZE, typename Key>
Entry *cacheHit(Cache<Entry, SIZE> &cache, int (*matches)(const Entry &, const Key &),
                const Key &key)
{
    for (int i = 0; i < SIZE; i++) {
        if (cache.filled[i] && matches(cache.entries[i], key)) {
            cache.lastUse[i] = ++cache.uses;
            return &cache.entries[i];
        }
    }
    return NULL;
}

// The entry to fill with a new copy, marked as filled and used: the first empty one, else the
// least recently used one, evicted first. Asked for once the copy is made, since making it may
// have evicted the whole cache.
template <typename Entry, int SIZE>
Entry *cacheSlot(Cache<Entry, SIZE> &cache, void (*evict)(Entry &))
{
    int slot = 0;
    for (int i = 0; i < SIZE && cache.filled[slot]; i++)
        if (!cache.filled[i] || cache.lastUse[i] < cache.lastUse[slot])
            slot = i;
    if (cache.filled[slot])
        evict(cache.entries[slot]);
    cache.filled[slot] = 1;
    cache.lastUse[slot] = ++cache.uses;
    return &cache.entries[slot];
}

// Evicts every entry. Returns whether any was filled.
template <typename Entry, int SIZE>
int cacheEvictAll(Cache<Entry, SIZE> &cache, void (*evict)(Entry &))
{
    int evicted = 0;
    for (int i = 0; i < SIZE; i++) {
        if (cache.filled[i]) {
            evict(cache.entries[i]);
            cache.filled[i] = 0;
            evicted = 1;
        }
    }
    return evicted;
}

#endif
