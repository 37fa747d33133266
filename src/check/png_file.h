// PNG files written from plain pixel rows.
#ifndef CAROUSEL_PNG_FILE_H
#define CAROUSEL_PNG_FILE_H

#include <stdio.h>

// Writes width x height pixels of 8-bit RGB, three bytes each, rows top first without gaps, as
// a PNG file to file, and closes it. Returns 0, or the errno value of what failed (EIO when
// the library failed without one).
int writePng(FILE *file, const unsigned char *rgb, int width, int height);

// The same into a new file at path. Returns 0, or 1 when the file could not be written whole.
int writePngFile(const char *path, const unsigned char *rgb, int width, int height);

#endif
