// carousel-check: what Carousel will list from a card mounted on a PC, and why something is not.
#include <stdio.h>

#include "check/check.h"

int main(int argc, char *argv[])
{
    return runCheck(argc, argv, stdout, stderr);
}
