// Icon files from the card, decoded by libpng alone and kept no larger than they are drawn.
#include "catalogue/icon.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>
#include <png.h>

#include "common/errortext.h"
#include "assets/picture.h"
#include "platform/platform.h"

namespace {

enum {
    // The most libpng may allocate at once: colour profiles and texts beside the picture.
    CHUNK_MEMORY_MAX = 1024 * 1024
};

// What the file's first chunk says, read by us before libpng sees a byte of the file.
struct Header {
    unsigned long width;
    unsigned long height;
    int bitDepth;
    int colourType;
    int interlaced;
};

// Samples a pixel for each colour type, 0 for a type no PNG has.
int samplesPerPixel(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    }
    return 0;
}

int validDepth(int colourType, int bitDepth)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case PNG_COLOR_TYPE_PALETTE:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    }
    return bitDepth == 8 || bitDepth == 16;
}

// The work of decoding, in weighted bytes (see ICON_MAX_WORK). Called only once each side is
// within ICON_MAX_SIDE_PIXELS, so nothing overflows.
unsigned long decodingWork(const Header &header)
{
    const unsigned long fileRow =
        (header.width * (unsigned long)(header.bitDepth * samplesPerPixel(header.colourType)) + 7)
        / 8;
    const unsigned long channels = header.colourType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    const unsigned long ourRow = header.width * channels;
    const unsigned long fileWeight =
        header.bitDepth == 16 ? ICON_WORK_FILE_WEIGHT_16 : ICON_WORK_FILE_WEIGHT;
    const unsigned long ourWeight = header.interlaced ? ICON_WORK_INTERLACED_WEIGHT : 1;
    return header.height * (fileWeight * fileRow + ourWeight * ourRow);
}

IconOutcome readHeader(FILE *file, Header *header, IconFacts *facts)
{
    unsigned char bytes[PNG_SIGNATURE_SIZE + PNG_HEADER_CHUNK_SIZE];
    const size_t got = fread(bytes, 1, sizeof bytes, file);
    if (ferror(file))
        return ICON_UNREADABLE;
    if (!pngSignatureStarts(bytes, got))
        return ICON_UNKNOWN_FORMAT;
    // A PNG's beginning, ended too early: what an interrupted copy leaves.
    if (got < sizeof bytes)
        return ICON_DAMAGED;
    const unsigned char *chunk = bytes + PNG_SIGNATURE_SIZE;
    if (bigEndian(chunk) != 13 || memcmp(chunk + 4, "IHDR", 4) != 0)
        return ICON_DAMAGED;
    header->width = bigEndian(chunk + 8);
    header->height = bigEndian(chunk + 12);
    header->bitDepth = chunk[16];
    header->colourType = chunk[17];
    header->interlaced = chunk[20] != 0;
    if (header->width > 0x7fffffffUL || header->height > 0x7fffffffUL)
        return ICON_DAMAGED;
    facts->width = (int)header->width;
    facts->height = (int)header->height;
    if (header->width == 0 || header->height == 0)
        return ICON_ZERO_SIZED;
    if (samplesPerPixel(header->colourType) == 0
        || !validDepth(header->colourType, header->bitDepth))
        return ICON_DAMAGED;
    if (header->width > (unsigned long)ICON_MAX_SIDE_PIXELS
        || header->height > (unsigned long)ICON_MAX_SIDE_PIXELS)
        facts->limit = ICON_LIMIT_SIDE;
    else if (decodingWork(*header) > (unsigned long)ICON_MAX_WORK)
        facts->limit = ICON_LIMIT_WORK;
    return facts->limit == ICON_LIMIT_NONE ? ICON_OWN : ICON_TOO_LARGE;
}

// The file as libpng reads it: every byte counted against the budget, and each chunk's length
// seen as its header goes by, so that a chunk running past the budget ends the decoding before
// a byte of it is read, however long the file claims to be.
struct Reading {
    FILE *file;
    unsigned long position;
    // Where the next chunk's length field begins; its four bytes are gathered in length.
    unsigned long nextChunk;
    unsigned long length;
    // Read after libpng jumps back, so kept in memory.
    volatile int tooLong;
};

void readFromFile(png_structp png, png_bytep data, png_size_t count)
{
    Reading *reading = (Reading *)png_get_io_ptr(png);
    if (count > (png_size_t)ICON_MAX_FILE_BYTES - reading->position) {
        reading->tooLong = 1;
        png_error(png, "the file holds too much");
    }
    // A short read is an error, never a second look at stale bytes.
    if (fread(data, 1, count, reading->file) != count)
        png_error(png, "file ends early");
    const unsigned long end = reading->position + count;
    unsigned long at = reading->position > reading->nextChunk ? reading->position
                                                              : reading->nextChunk;
    while (at < end) {
        reading->length = (reading->length << 8) | data[at - reading->position];
        if (at != reading->nextChunk + 3) {
            at++;
            continue;
        }
        // Length, type, data and checksum; a length over 2^31 is libpng's to refuse.
        if (reading->nextChunk + 12 > (unsigned long)ICON_MAX_FILE_BYTES
            || reading->length > ICON_MAX_FILE_BYTES - (reading->nextChunk + 12)) {
            reading->tooLong = 1;
            png_error(png, "a chunk runs past what an icon may hold");
        }
        reading->nextChunk += 12 + reading->length;
        reading->length = 0;
        at = reading->nextChunk;
    }
    reading->position += count;
}

// A chunk's length field may claim up to 2 GB; libpng would ask for that much before finding
// the file shorter. Nothing a sound icon needs from libpng comes near the bound.
png_voidp allocateBounded(png_structp png, png_alloc_size_t size)
{
    if (size > (png_alloc_size_t)CHUNK_MEMORY_MAX)
        return NULL;
    png_voidp memory = malloc(size);
    // A sound request refused is the machine's want of memory, not the file's fault.
    if (memory == NULL)
        *(volatile int *)png_get_mem_ptr(png) = 1;
    return memory;
}

void freeBounded(png_structp, png_voidp memory)
{
    free(memory);
}

// The picture the decoder fills: 24 bits for RGB without alpha, which stays exactly as it
// always was drawn; every other kind becomes 32 bits with alpha, so that a palette's colour 0
// or a grey picture's black is a colour like any other. A failed allocation would set SDL's
// error text, which the missing-picture line prints: it is left as it was.
SDL_Surface *makeSurface(int width, int height, int channels)
{
    const KeptErrorText error = keepErrorText();
    SDL_Surface *surface = makePictureSurface(width, height, channels);
    if (surface == NULL)
        restoreErrorText(error);
    return surface;
}

int reducedSide(unsigned long side)
{
    return side > (unsigned long)ICON_MAX_SIDE ? ICON_MAX_SIDE : (int)side;
}

// Nearest neighbour, sampled as the carousel's own fitting samples, so that a reduced icon
// fills the centre box exactly as the full picture would.
int sampleStep(unsigned long from, int to)
{
    return (int)(65536.0 * (double)from / (double)to);
}

// Positions are 16.16 fixed point in 32 bits, exact for every side up to 65535 pixels.
typedef char SidesFitSampling[ICON_MAX_SIDE_PIXELS < 65536 ? 1 : -1];

int sampled(int at, int step, unsigned long from)
{
    const unsigned long last = (from << 16) - 1;
    const unsigned long position = (unsigned long)at * (unsigned long)step;
    return (int)((position < last ? position : last) >> 16);
}

void reduce(const png_bytep *rows, const Header &header, SDL_Surface *surface, int channels)
{
    const int stepX = sampleStep(header.width, surface->w);
    const int stepY = sampleStep(header.height, surface->h);
    for (int y = 0; y < surface->h; y++) {
        const png_bytep from = rows[sampled(y, stepY, header.height)];
        Uint8 *to = (Uint8 *)surface->pixels + y * surface->pitch;
        for (int x = 0; x < surface->w; x++)
            memcpy(to + x * channels, from + sampled(x, stepX, header.width) * channels,
                   (size_t)channels);
    }
}

// The transformations that give 8 bits a channel: RGB as it is, with a colour key when the file
// names a transparent colour; everything else as RGBA, each palette entry or grey value opaque
// unless the file gives it an alpha.
void askForChannels(png_structp png, png_infop info, const Header &header)
{
    png_set_strip_16(png);
    png_set_packing(png);
    if (header.colourType == PNG_COLOR_TYPE_RGB)
        return;
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    if (!png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
}

// For an RGB file with a transparent colour: that colour becomes the picture's colour key.
void keyTransparentColour(png_structp png, png_infop info, const Header &header,
                          SDL_Surface *surface)
{
    png_color_16p colour = NULL;
    if (!png_get_valid(png, info, PNG_INFO_tRNS)
        || png_get_tRNS(png, info, NULL, NULL, &colour) == 0 || colour == NULL)
        return;
    // Sixteen-bit samples are cut to their high byte, and so is the key.
    const int shift = header.bitDepth == 16 ? 8 : 0;
    SDL_SetColorKey(surface, SDL_SRCCOLORKEY,
                    SDL_MapRGB(surface->format, (Uint8)(colour->red >> shift),
                               (Uint8)(colour->green >> shift), (Uint8)(colour->blue >> shift)));
}

// What the decoding's callbacks need: the file's header and the picture it fills.
struct Keying {
    const Header *header;
    SDL_Surface *surface;
};

// The file's transformations, then, once read, its transparent colour keyed (RGB only).
void askForIconChannels(png_structp png, png_infop info, void *data)
{
    askForChannels(png, info, *((const Keying *)data)->header);
}

void keyIfRgb(png_structp png, png_infop info, void *data)
{
    const Keying *keying = (const Keying *)data;
    if (keying->header->colourType == PNG_COLOR_TYPE_RGB)
        keyTransparentColour(png, info, *keying->header, keying->surface);
}

IconOutcome decode(FILE *file, const Header &header, SDL_Surface **picture, IconLimit *limit)
{
    const int channels = header.colourType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    const int kept = header.width <= (unsigned long)ICON_MAX_SIDE
                     && header.height <= (unsigned long)ICON_MAX_SIDE;
    const int width = reducedSide(header.width);
    const int height = reducedSide(header.height);

    // Everything is allocated before libpng may jump back.
    SDL_Surface *surface = makeSurface(width, height, channels);
    png_bytep *rows = (png_bytep *)malloc(header.height * sizeof(png_bytep));
    // The whole picture before it is reduced; none when it is kept at its size.
    png_bytep pixels =
        kept ? NULL : (png_bytep)malloc(header.width * header.height * (size_t)channels);
    IconOutcome outcome = ICON_NO_MEMORY;
    if (surface != NULL && rows != NULL && (kept || pixels != NULL)) {
        for (unsigned long y = 0; y < header.height; y++)
            rows[y] = kept ? (png_bytep)surface->pixels + y * surface->pitch
                           : pixels + y * header.width * channels;
        Reading reading;
        memset(&reading, 0, sizeof reading);
        reading.file = file;
        reading.nextChunk = PNG_SIGNATURE_SIZE;
        // Set by the allocator when a sound request is refused.
        int shortOfMemory = 0;
        Keying keying = { &header, surface };
        PngDecoding decoding;
        memset(&decoding, 0, sizeof decoding);
        decoding.read = readFromFile;
        decoding.source = &reading;
        decoding.allocate = allocateBounded;
        decoding.release = freeBounded;
        decoding.memory = &shortOfMemory;
        decoding.maxSide = ICON_MAX_SIDE_PIXELS;
        decoding.transform = askForIconChannels;
        decoding.finish = keyIfRgb;
        decoding.data = &keying;
        decoding.width = (png_uint_32)header.width;
        decoding.height = (png_uint_32)header.height;
        decoding.rowBytes = (png_size_t)(header.width * channels);
        decoding.rows = rows;
        const PngOutcome decoded = decodePng(decoding);
        if (decoded == PNG_DECODED)
            outcome = kept ? ICON_OWN : ICON_REDUCED;
        else if (decoded == PNG_REFUSED && reading.tooLong)
            outcome = ICON_TOO_LARGE;
        else if (decoded == PNG_REFUSED && !shortOfMemory)
            outcome = ICON_DAMAGED;
    }
    if (outcome == ICON_REDUCED)
        reduce(rows, header, surface, channels);
    free(pixels);
    free(rows);
    if (outcome != ICON_OWN && outcome != ICON_REDUCED) {
        SDL_FreeSurface(surface);
        if (outcome == ICON_TOO_LARGE)
            *limit = ICON_LIMIT_FILE;
        return outcome;
    }
    *picture = surface;
    return outcome;
}

}  // namespace

SDL_Surface *loadIconFile(const char *path, IconFacts *facts)
{
    static const IconOutcome NOT_OPENED[] = { ICON_OWN, ICON_MISSING, ICON_NOT_REGULAR,
                                              ICON_UNREADABLE };
    IconFacts ignored;
    if (facts == NULL)
        facts = &ignored;
    facts->width = 0;
    facts->height = 0;
    facts->limit = ICON_LIMIT_NONE;
    FILE *file = NULL;
    const CardFileOpening opening = openCardFile(path, &file);
    if (opening != CARD_FILE_OPEN) {
        facts->outcome = NOT_OPENED[opening];
        return NULL;
    }
    Header header;
    SDL_Surface *picture = NULL;
    facts->outcome = readHeader(file, &header, facts);
    if (facts->outcome == ICON_OWN && fseek(file, 0, SEEK_SET) != 0)
        facts->outcome = ICON_UNREADABLE;
    if (facts->outcome == ICON_OWN)
        facts->outcome = decode(file, header, &picture, &facts->limit);
    fclose(file);
    return picture;
}
