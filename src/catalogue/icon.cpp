// Icon files from the card, decoded by libpng alone and kept no larger than they are drawn.
#include "catalogue/icon.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>
#include <png.h>

#include "assets/errortext.h"
#include "platform/platform.h"

namespace {

enum {
    SIGNATURE_SIZE = 8,
    // Length, type, the 13 bytes of IHDR and its CRC.
    HEADER_CHUNK_SIZE = 4 + 4 + 13 + 4,
    // The most libpng may allocate at once: colour profiles and texts beside the picture.
    CHUNK_MEMORY_MAX = 1024 * 1024
};

const unsigned char PNG_SIGNATURE[SIGNATURE_SIZE] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

// What the file's first chunk says, read by us before libpng sees a byte of the file.
struct Header {
    unsigned long width;
    unsigned long height;
    int bitDepth;
    int colourType;
    int interlaced;
};

unsigned long bigEndian(const unsigned char *bytes)
{
    return ((unsigned long)bytes[0] << 24) | ((unsigned long)bytes[1] << 16)
           | ((unsigned long)bytes[2] << 8) | (unsigned long)bytes[3];
}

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
    unsigned char bytes[SIGNATURE_SIZE + HEADER_CHUNK_SIZE];
    const size_t got = fread(bytes, 1, sizeof bytes, file);
    if (ferror(file))
        return ICON_UNREADABLE;
    const size_t compared = got < (size_t)SIGNATURE_SIZE ? got : (size_t)SIGNATURE_SIZE;
    if (memcmp(bytes, PNG_SIGNATURE, compared) != 0)
        return ICON_UNKNOWN_FORMAT;
    // A PNG's beginning, ended too early: what an interrupted copy leaves.
    if (got < sizeof bytes)
        return ICON_DAMAGED;
    const unsigned char *chunk = bytes + SIGNATURE_SIZE;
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

// A damaged file is the card owner's business, not the console's standard error.
void refuse(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignore(png_structp, png_const_charp) {}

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
// or a grey picture's black is a colour like any other.
SDL_Surface *makeSurface(int width, int height, int channels)
{
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    const Uint32 red = 0x000000ff, green = 0x0000ff00, blue = 0x00ff0000, alpha = 0xff000000;
#else
    const int shift = channels == 4 ? 0 : 8;
    const Uint32 red = 0xff000000 >> shift, green = 0x00ff0000 >> shift,
                 blue = 0x0000ff00 >> shift, alpha = 0x000000ff;
#endif
    // A failed allocation sets SDL's error text, which the missing-picture line prints.
    const KeptErrorText error = keepErrorText();
    SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, channels * 8, red,
                                                green, blue, channels == 4 ? alpha : 0);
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

struct Decoding {
    png_structp png;
    png_infop info;
    SDL_Surface *surface;
    // The whole picture before it is reduced; unused when it is kept at its size.
    png_bytep pixels;
    png_bytep *rows;
};

void release(Decoding *decoding, int keepSurface)
{
    png_destroy_read_struct(&decoding->png, &decoding->info, NULL);
    free(decoding->pixels);
    free(decoding->rows);
    if (!keepSurface)
        SDL_FreeSurface(decoding->surface);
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

IconOutcome decode(FILE *file, const Header &header, SDL_Surface **picture, IconLimit *limit)
{
    const int channels = header.colourType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    const int kept = header.width <= (unsigned long)ICON_MAX_SIDE
                     && header.height <= (unsigned long)ICON_MAX_SIDE;
    const int width = reducedSide(header.width);
    const int height = reducedSide(header.height);

    // Everything is allocated before libpng may jump back, so nothing here changes after it.
    Decoding decoding;
    memset(&decoding, 0, sizeof decoding);
    decoding.surface = makeSurface(width, height, channels);
    decoding.rows = (png_bytep *)malloc(header.height * sizeof(png_bytep));
    if (!kept)
        decoding.pixels = (png_bytep)malloc(header.width * header.height * (size_t)channels);
    // Read after libpng jumps back, so kept in memory.
    static volatile int shortOfMemory;
    shortOfMemory = 0;
    decoding.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, NULL, refuse, ignore,
                                            (png_voidp)&shortOfMemory, allocateBounded,
                                            freeBounded);
    if (decoding.png != NULL)
        decoding.info = png_create_info_struct(decoding.png);
    if (decoding.surface == NULL || decoding.rows == NULL || (!kept && decoding.pixels == NULL)
        || decoding.info == NULL) {
        release(&decoding, 0);
        return ICON_NO_MEMORY;
    }
    for (unsigned long y = 0; y < header.height; y++) {
        decoding.rows[y] = kept ? (png_bytep)decoding.surface->pixels
                                      + y * decoding.surface->pitch
                                : decoding.pixels + y * header.width * channels;
    }

    Reading reading;
    memset(&reading, 0, sizeof reading);
    reading.file = file;
    reading.nextChunk = SIGNATURE_SIZE;
    if (setjmp(png_jmpbuf(decoding.png))) {
        release(&decoding, 0);
        if (reading.tooLong) {
            *limit = ICON_LIMIT_FILE;
            return ICON_TOO_LARGE;
        }
        return shortOfMemory ? ICON_NO_MEMORY : ICON_DAMAGED;
    }
    png_set_read_fn(decoding.png, &reading, readFromFile);
    png_set_user_limits(decoding.png, ICON_MAX_SIDE_PIXELS, ICON_MAX_SIDE_PIXELS);
    png_read_info(decoding.png, decoding.info);
    askForChannels(decoding.png, decoding.info, header);
    if (header.interlaced)
        png_set_interlace_handling(decoding.png);
    png_read_update_info(decoding.png, decoding.info);
    // libpng must agree with the header we read, or the rows would not fit what it writes.
    if (png_get_image_width(decoding.png, decoding.info) != header.width
        || png_get_image_height(decoding.png, decoding.info) != header.height
        || png_get_rowbytes(decoding.png, decoding.info) != header.width * channels)
        png_error(decoding.png, "header changed");
    png_read_image(decoding.png, decoding.rows);
    if (channels == 3)
        keyTransparentColour(decoding.png, decoding.info, header, decoding.surface);
    if (!kept)
        reduce(decoding.rows, header, decoding.surface, channels);
    release(&decoding, 1);
    *picture = decoding.surface;
    return kept ? ICON_OWN : ICON_REDUCED;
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
