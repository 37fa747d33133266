// PNG pictures decoded by libpng: the one decoding path, and the embedded pictures' decoder on
// it (catalogue/icon.h has the icon files', with bounds and fall-backs of their own).
#ifndef CAROUSEL_PICTURE_H
#define CAROUSEL_PICTURE_H

#include <SDL.h>
#include <png.h>

// Decodes a non-paletted RGB or RGBA PNG file (8 or 16 bits a channel, 16 cut to 8, no
// transparency chunk) held in bytes into a new software surface, the channels in the file's
// byte order: RGB as 24 bits without alpha, RGBA as 32 bits with per-pixel alpha switched on,
// no colour key. The caller frees it. Returns NULL with SDL's error text set when the bytes
// hold no such picture or memory runs out. Prints nothing.
SDL_Surface *decodePicture(const unsigned char *bytes, int length);

enum {
    PNG_SIGNATURE_SIZE = 8,
    // The signature, then the header chunk's length, type, 13 bytes and checksum.
    PNG_HEADER_CHUNK_SIZE = 4 + 4 + 13 + 4
};

// Whether the first count bytes (at most PNG_SIGNATURE_SIZE) are those of a PNG file.
int pngSignatureStarts(const unsigned char *bytes, size_t count);

// A chunk's length and the header's sides are stored most significant byte first.
unsigned long bigEndian(const unsigned char *bytes);

// A surface for a decoded picture, in libpng's byte order: 3 channels as 24-bit RGB, 4 as
// 32-bit RGBA with per-pixel alpha. NULL, with SDL's error text set, when it cannot be had.
SDL_Surface *makePictureSurface(int width, int height, int channels);

// One decoding by libpng into rows allocated beforehand, so that nothing is allocated after
// libpng may jump back. Its messages go nowhere: the caller reports the failure.
struct PngDecoding {
    // How the bytes are read: read(png, data, count) from libpng's io pointer source, which
    // calls png_error when it cannot.
    png_rw_ptr read;
    void *source;
    // libpng's own allocator when allocate is NULL; memory is its pointer.
    png_malloc_ptr allocate;
    png_free_ptr release;
    void *memory;
    // Sides libpng refuses beyond (0: its own bounds).
    png_uint_32 maxSide;
    // Asks libpng for the rows' layout once the header is read; may call png_error.
    void (*transform)(png_structp png, png_infop info, void *data);
    // What it does once the rows are read, before libpng lets go (NULL: nothing).
    void (*finish)(png_structp png, png_infop info, void *data);
    void *data;
    // What the header said; libpng must agree, or the rows would not fit what it writes.
    png_uint_32 width, height;
    png_size_t rowBytes;
    png_bytep *rows;
};

enum PngOutcome {
    PNG_DECODED,
    PNG_NO_READER,     // libpng's reading structure could not be allocated
    PNG_NO_INFO,       // nor its information structure
    PNG_REFUSED        // libpng or a callback stopped: damaged, cut short, or refused
};

PngOutcome decodePng(const PngDecoding &decoding);

#endif
