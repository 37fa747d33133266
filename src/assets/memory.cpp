// The one way of letting go of memory kept only for speed.
#include "assets/memory.h"

#include <stddef.h>

static int (*memoryRelief)(void) = NULL;

void setMemoryRelief(int (*relieve)(void))
{
    memoryRelief = relieve;
}

int relieveMemory(void)
{
    return memoryRelief != NULL ? memoryRelief() : 0;
}
