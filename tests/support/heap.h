// The heap as a test or a benchmark sees it: every block that malloc, calloc, realloc and the
// aligned allocators hand out, to the launcher and to the libraries under it, counted; and a
// limit past which they refuse, as a machine short of memory would.
//
// heap.cpp replaces the C library's allocator entry points in the program it is linked into
// (over glibc's own, or AddressSanitizer's in a sanitized build, whose guards stay), or, built
// with CAROUSEL_HEAP_WRAPPED, stands behind them as
// -Wl,--wrap=malloc,--wrap=free,--wrap=calloc,--wrap=realloc in a static link (the console's
// C library has no allocator of its own to call by another name).
#ifndef CAROUSEL_TEST_HEAP_H
#define CAROUSEL_TEST_HEAP_H

#include <stddef.h>

// Bytes in blocks handed out and not yet freed.
size_t heapInUse(void);
// The most heapInUse has been since the last resetHeapPeak (or the start).
size_t heapPeak(void);
void resetHeapPeak(void);
// Allocations that would take heapInUse past bytes are refused (0: no limit), and so is any
// single block larger than largest (0: no limit).
void setHeapLimit(size_t bytes, size_t largest);
// Allocations refused so far.
unsigned long heapRefusals(void);

#endif
