// A program the console checks must refuse, one fault per check: a constructor that dietlibc's
// start code would never run, an ARMv5 instruction (clz) and a system call whose 64-bit
// argument this ABI passes wrongly (pread64).
#include <stdio.h>
#include <unistd.h>

struct Greeting {
    Greeting() { puts("constructed"); }
};
static Greeting greeting;

int main(void)
{
    char byte;
    asm volatile(".inst 0xe16f0f11" ::: "r0");
    return (int)pread(0, &byte, 1, 0);
}
