// PNG files written from plain pixel rows.
#ifndef CAROUSEL_PNG_FILE_H
#define CAROUSEL_PNG_FILE_H

// Writes width x height pixels of 8-bit RGB, three bytes each, rows top first without gaps, as
// a PNG file at path. Returns 0, or 1 when the file could not be written whole.
int writePngFile(const char *path, const unsigned char *rgb, int width, int height);

#endif
