// Decoding the embedded pictures from memory through libpng.
#include "assets/picture.h"

#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include <png.h>

namespace {

enum {
    SIGNATURE_SIZE = 8,
    // The signature, then the header chunk's length, type and 13 bytes.
    HEADER_END = SIGNATURE_SIZE + 4 + 4 + 13,
    // SDL 1.2 keeps a surface's row length in 16 bits.
    PICTURE_MAX_SIDE = 16383
};

const unsigned char PNG_SIGNATURE[SIGNATURE_SIZE] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

struct MemoryFile {
    const unsigned char *bytes;
    size_t length;
    size_t at;
};

unsigned long bigEndian(const unsigned char *bytes)
{
    return ((unsigned long)bytes[0] << 24) | ((unsigned long)bytes[1] << 16)
           | ((unsigned long)bytes[2] << 8) | (unsigned long)bytes[3];
}

void readFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    MemoryFile *file = (MemoryFile *)png_get_io_ptr(png);
    if (length > file->length - file->at)
        png_error(png, "Read Error");
    memcpy(data, file->bytes + file->at, length);
    file->at += length;
}

// libpng's complaints stay off standard error; the caller reports the failure.
void refuse(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignore(png_structp, png_const_charp) {}

// What the header chunk says, read before libpng sees the bytes, so that everything the
// decoding needs can be allocated before libpng may jump back.
struct Header {
    int width;
    int height;
    int channels;
};

int readHeader(const unsigned char *bytes, int length, Header *header)
{
    if (length < HEADER_END || memcmp(bytes, PNG_SIGNATURE, SIGNATURE_SIZE) != 0
        || bigEndian(bytes + 8) != 13 || memcmp(bytes + 12, "IHDR", 4) != 0)
        return 1;
    const unsigned long width = bigEndian(bytes + 16);
    const unsigned long height = bigEndian(bytes + 20);
    const int depth = bytes[24];
    const int colourType = bytes[25];
    if (width < 1 || height < 1 || width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE
        || (depth != 8 && depth != 16)
        || (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA))
        return 1;
    header->width = (int)width;
    header->height = (int)height;
    header->channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    return 0;
}

SDL_Surface *makeSurface(const Header &header)
{
    const int alpha = header.channels == 4;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    const Uint32 red = 0x000000FF, green = 0x0000FF00, blue = 0x00FF0000,
                 alphaMask = alpha ? 0xFF000000 : 0;
#else
    const int shift = alpha ? 0 : 8;
    const Uint32 red = 0xFF000000 >> shift, green = 0x00FF0000 >> shift,
                 blue = 0x0000FF00 >> shift, alphaMask = alpha ? 0x000000FF : 0;
#endif
    // A mask for alpha switches per-pixel alpha on.
    return SDL_CreateRGBSurface(SDL_SWSURFACE, header.width, header.height,
                                header.channels * 8, red, green, blue, alphaMask);
}

struct Decoding {
    png_structp png;
    png_infop info;
    SDL_Surface *surface;
    png_bytep *rows;
};

void release(Decoding *decoding, int keepSurface)
{
    if (decoding->png != NULL)
        png_destroy_read_struct(&decoding->png, decoding->info != NULL ? &decoding->info : NULL,
                                NULL);
    free(decoding->rows);
    if (!keepSurface)
        SDL_FreeSurface(decoding->surface);
}

SDL_Surface *failWith(Decoding *decoding, const char *error)
{
    release(decoding, 0);
    SDL_SetError("%s", error);
    return NULL;
}

}  // namespace

SDL_Surface *decodePicture(const unsigned char *bytes, int length)
{
    Header header;
    if (bytes == NULL || readHeader(bytes, length, &header) != 0) {
        SDL_SetError("Not an RGB or RGBA PNG picture");
        return NULL;
    }
    Decoding decoding;
    memset(&decoding, 0, sizeof decoding);
    decoding.surface = makeSurface(header);
    decoding.rows = (png_bytep *)malloc((size_t)header.height * sizeof(png_bytep));
    if (decoding.surface == NULL || decoding.rows == NULL)
        return failWith(&decoding, "Out of memory");
    for (int y = 0; y < header.height; y++)
        decoding.rows[y] = (png_bytep)decoding.surface->pixels + y * decoding.surface->pitch;
    decoding.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, refuse, ignore);
    if (decoding.png == NULL)
        return failWith(&decoding,
                        "Couldn't allocate memory for PNG file or incompatible PNG dll");
    decoding.info = png_create_info_struct(decoding.png);
    if (decoding.info == NULL)
        return failWith(&decoding, "Couldn't create image information for PNG file");

    MemoryFile file = { bytes, (size_t)length, 0 };
    if (setjmp(png_jmpbuf(decoding.png)))
        return failWith(&decoding, "Error reading the PNG file.");
    png_set_read_fn(decoding.png, &file, readFromMemory);
    png_read_info(decoding.png, decoding.info);
    png_set_strip_16(decoding.png);
    if (png_get_interlace_type(decoding.png, decoding.info) != PNG_INTERLACE_NONE)
        png_set_interlace_handling(decoding.png);
    png_read_update_info(decoding.png, decoding.info);
    // A transparency chunk or any header other than the one read above would not fit the rows.
    if (png_get_valid(decoding.png, decoding.info, PNG_INFO_tRNS)
        || png_get_image_width(decoding.png, decoding.info) != (png_uint_32)header.width
        || png_get_image_height(decoding.png, decoding.info) != (png_uint_32)header.height
        || png_get_rowbytes(decoding.png, decoding.info)
               != (png_size_t)header.width * (png_size_t)header.channels)
        png_error(decoding.png, "header changed");
    png_read_image(decoding.png, decoding.rows);
    release(&decoding, 1);
    return decoding.surface;
}
