// A counting, limiting front of the C library's allocator; see heap.h.
#include "support/heap.h"

#include <errno.h>
#include <string.h>

namespace {

// Bytes counted as handed out and not yet freed; the wrapped build counts requested sizes, the
// other build the sizes the allocator reports for its blocks.
size_t inUse = 0;
size_t peak = 0;
// Zero here, and in largestBlock, means no limit; both are set only through setHeapLimit.
size_t limit = 0;
size_t largestBlock = 0;
unsigned long refusals = 0;

// A block of size that adds grown bytes to what is in use.
bool refused(size_t size, size_t grown)
{
    // Block size is checked against largestBlock and the growth against limit. The test is written
    // as inUse > limit - grown, after grown > limit has ruled out a wrapping subtraction, so no
    // sum can overflow. For example, limit 100, inUse 90 and grown 20 give 90 > 80, so the block
    // is refused. errno is set to ENOMEM, as a real allocator's failure would leave it.
    if ((largestBlock != 0 && size > largestBlock)
        || (limit != 0 && (grown > limit || inUse > limit - grown))) {
        refusals++;
        errno = ENOMEM;
        return true;
    }
    return false;
}

// A new block grows the heap by its whole size.
bool refused(size_t size)
{
    return refused(size, size);
}

// The peak only moves up here; only resetHeapPeak lowers it.
void counted(size_t size)
{
    inUse += size;
    if (inUse > peak)
        peak = inUse;
}

}  // namespace

size_t heapInUse(void)
{
    return inUse;
}

size_t heapPeak(void)
{
    return peak;
}

void resetHeapPeak(void)
{
    // The peak restarts at the current use, not at zero, so a later heapPeak measures from this
    // point.
    peak = inUse;
}

void setHeapLimit(size_t bytes, size_t largest)
{
    // Nothing already allocated is released; if use is above the new limit, every later allocation
    // that adds bytes is refused.
    limit = bytes;
    largestBlock = largest;
}

unsigned long heapRefusals(void)
{
    return refusals;
}

#if defined(CAROUSEL_HEAP_WRAPPED)

// Each block carries its size in a header of its own, kept 8-byte aligned.
extern "C" {
void *__real_malloc(size_t size);
void __real_free(void *block);
void *__real_realloc(void *block, size_t size);

// The caller's bytes start HEADER bytes into the real block; the stored size_t occupies its first
// bytes and the rest is padding.
enum { HEADER = 16 };

void *__wrap_malloc(size_t size)
{
    // The second test stops size + HEADER from wrapping around.
    if (refused(size) || size > (size_t)-1 - HEADER)
        return NULL;
    unsigned char *block = (unsigned char *)__real_malloc(size + HEADER);
    if (block == NULL)
        return NULL;
    // The requested size is recorded so that free and realloc can take the same figure off inUse.
    memcpy(block, &size, sizeof size);
    counted(size);
    return block + HEADER;
}

void __wrap_free(void *block)
{
    if (block == NULL)
        return;
    // The block must come from these wrappers, since its size is read back from the header in
    // front of it.
    unsigned char *start = (unsigned char *)block - HEADER;
    size_t size = 0;
    memcpy(&size, start, sizeof size);
    inUse -= size;
    __real_free(start);
}

void *__wrap_calloc(size_t count, size_t size)
{
    // Products that would wrap are rejected before the multiplication.
    if (size != 0 && count > (size_t)-1 / size)
        return NULL;
    // Going through __wrap_malloc applies the header, the limit and the counting; only the
    // caller's part is then zeroed.
    void *block = __wrap_malloc(count * size);
    if (block != NULL)
        memset(block, 0, count * size);
    return block;
}

void *__wrap_realloc(void *block, size_t size)
{
    if (block == NULL)
        return __wrap_malloc(size);
    if (size == 0) {
        __wrap_free(block);
        return NULL;
    }
    unsigned char *start = (unsigned char *)block - HEADER;
    size_t old = 0;
    memcpy(&old, start, sizeof old);
    // Shrinking counts as zero growth, so only largestBlock can refuse it; for example, old 100
    // and size 150 give a growth of 50.
    if (refused(size, size > old ? size - old : 0) || size > (size_t)-1 - HEADER)
        return NULL;
    // The header moves with the data. On failure the old block and the counts are left as they
    // were.
    unsigned char *moved = (unsigned char *)__real_realloc(start, size + HEADER);
    if (moved == NULL)
        return NULL;
    memcpy(moved, &size, sizeof size);
    // Counts change only after the move has succeeded.
    inUse -= old;
    counted(size);
    return moved + HEADER;
}
}

#else

#include <malloc.h>

extern "C" {
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator under the names of its own entry points, which this program's
// come ahead of; its blocks keep their guards, and are sized by it.
void *__interceptor_malloc(size_t size);
void __interceptor_free(void *block);
void *__interceptor_calloc(size_t count, size_t size);
void *__interceptor_realloc(void *block, size_t size);
void *__interceptor_memalign(size_t alignment, size_t size);
// The code below calls the __libc_ names; these macros send them to the sanitizer's entry points
// instead.
#define __libc_malloc __interceptor_malloc
#define __libc_free __interceptor_free
#define __libc_calloc __interceptor_calloc
#define __libc_realloc __interceptor_realloc
#define __libc_memalign __interceptor_memalign
int __sanitizer_get_ownership(const volatile void *block);
size_t __sanitizer_get_allocated_size(const volatile void *block);
}

// Blocks that the sanitizer hands out while it starts are not its allocator's, nor counted.
static size_t blockSize(void *block)
{
    return __sanitizer_get_ownership(block) ? __sanitizer_get_allocated_size(block) : 0;
}

extern "C" {
#else
// glibc's allocator under its other names; the blocks are glibc's, sized by it.
void *__libc_malloc(size_t size);
void __libc_free(void *block);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
}

static size_t blockSize(void *block)
{
    // The usable size can exceed the request. free subtracts the same figure, so the counts
    // balance.
    return malloc_usable_size(block);
}

extern "C" {
#endif

void *malloc(size_t size)
{
    // The limit is tested against the request, but the block's reported size is what gets counted.
    if (refused(size))
        return NULL;
    void *block = __libc_malloc(size);
    if (block != NULL)
        counted(blockSize(block));
    return block;
}

void free(void *block)
{
    if (block == NULL)
        return;
    inUse -= blockSize(block);
    __libc_free(block);
}

void *calloc(size_t count, size_t size)
{
    if (size != 0 && count > (size_t)-1 / size)
        return NULL;
    // The overflow check above ensures that this product is the true size.
    if (refused(count * size))
        return NULL;
    void *block = __libc_calloc(count, size);
    if (block != NULL)
        counted(blockSize(block));
    return block;
}

void *realloc(void *block, size_t size)
{
    if (block == NULL)
        return malloc(size);
    if (size == 0) {
        free(block);
        return NULL;
    }
    // The old size is read before the call, because afterwards the block may already have been
    // freed.
    const size_t old = blockSize(block);
    if (refused(size, size > old ? size - old : 0))
        return NULL;
    void *moved = __libc_realloc(block, size);
    if (moved == NULL)
        return NULL;
    inUse -= old;
    counted(blockSize(moved));
    return moved;
}

void *memalign(size_t alignment, size_t size)
{
    if (refused(size))
        return NULL;
    void *block = __libc_memalign(alignment, size);
    if (block != NULL)
        counted(blockSize(block));
    return block;
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **result, size_t alignment, size_t size)
{
    // On failure *result is left untouched and ENOMEM is returned, whatever the cause.
    void *block = memalign(alignment, size);
    if (block == NULL)
        return ENOMEM;
    *result = block;
    return 0;
}

void *valloc(size_t size)
{
    // This goes through memalign, so it is limited and counted like the other allocators.
    return memalign(4096, size);
}
}

#endif
