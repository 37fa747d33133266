// PNG files written from plain pixel rows, each marked as the check's own.
#ifndef CAROUSEL_PNG_FILE_H
#define CAROUSEL_PNG_FILE_H

#include <stddef.h>
#include <stdio.h>

// Writes width x height pixels of 8-bit RGB, three bytes each, rows top first without gaps, as
// a PNG file to file, and closes it. The file carries the check's mark right after its header.
// Returns 0, or the errno value of what failed (EIO when the library failed without one).
// Prints nothing: libpng's own complaints are kept off standard error.
int writePng(FILE *file, const unsigned char *rgb, int width, int height);

// The same into a new file at path. Returns 0, or 1 when the file could not be written whole.
int writePngFile(const char *path, const unsigned char *rgb, int width, int height);

// The bytes a file must begin with to carry the check's mark: the first this many of them.
enum { PNG_MARK_PREFIX_SIZE = 8 + 25 + 8 + 8 + 1 + 22 };

// Whether the first bytes of a file (count of them) begin a PNG file that the check wrote.
int hasPreviewMark(const unsigned char *bytes, size_t count);

#endif
