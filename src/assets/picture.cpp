// The embedded pictures decoded from memory, on the one PNG decoding path through libpng.
#include "assets/picture.h"

#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include <png.h>

namespace {

// HEADER_END is 8 + 4 + 4 + 13 = 29 bytes. The fields readHeader reads (width at 16, height at 20,
// depth at 24, colour type at 25) all lie inside it.
enum {
    // The signature, then the header chunk's length, type and 13 bytes.
    HEADER_END = PNG_SIGNATURE_SIZE + 4 + 4 + 13,
    // SDL 1.2 keeps a surface's row length in 16 bits.
    PICTURE_MAX_SIDE = 16383
};

const unsigned char PNG_SIGNATURE[PNG_SIGNATURE_SIZE] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a,
                                                         '\n' };

// at is the offset of the next byte handed to libpng, and it never passes length.
struct MemoryFile {
    const unsigned char *bytes;
    size_t length;
    size_t at;
};

void readFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    MemoryFile *file = (MemoryFile *)png_get_io_ptr(png);
    // Because at never exceeds length, the subtraction cannot wrap. A request for more than
    // remains jumps back through png_error before any byte is copied.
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

// Only a first chunk of length 13 and type IHDR is accepted, with 8- or 16-bit RGB or RGBA. After
// 16 bits are stripped, a row is then exactly width times channels bytes: a 10-wide 16-bit RGB
// picture gives 30 bytes.
int readHeader(const unsigned char *bytes, int length, Header *header)
{
    if (length < HEADER_END || !pngSignatureStarts(bytes, PNG_SIGNATURE_SIZE)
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

// 8 bits a channel as the file holds them; a transparency chunk would not fit the rows.
void eightBitChannels(png_structp png, png_infop info, void *)
{
    png_set_strip_16(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_error(png, "header changed");
}

// SDL_FreeSurface and free both accept NULL, so either allocation may be missing. Returning NULL
// lets callers return the call directly.
SDL_Surface *failWith(SDL_Surface *surface, png_bytep *rows, const char *error)
{
    SDL_FreeSurface(surface);
    free(rows);
    SDL_SetError("%s", error);
    return NULL;
}

}  // namespace

// Only the first min(count, 8) bytes are compared, so a shorter prefix can be checked as well.
int pngSignatureStarts(const unsigned char *bytes, size_t count)
{
    return memcmp(bytes, PNG_SIGNATURE, count < (size_t)PNG_SIGNATURE_SIZE
                                            ? count
                                            : (size_t)PNG_SIGNATURE_SIZE) == 0;
}

// The four bytes are read most significant first, the order PNG stores its lengths and sizes in.
unsigned long bigEndian(const unsigned char *bytes)
{
    return ((unsigned long)bytes[0] << 24) | ((unsigned long)bytes[1] << 16)
           | ((unsigned long)bytes[2] << 8) | (unsigned long)bytes[3];
}

// The masks put the bytes in memory in the order R, G, B and then A, as libpng writes them. On
// big-endian without alpha they shift down 8, so a 24-bit pixel's red mask is 0xFF0000.
SDL_Surface *makePictureSurface(int width, int height, int channels)
{
    const int alpha = channels == 4;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    const Uint32 red = 0x000000FF, green = 0x0000FF00, blue = 0x00FF0000,
                 alphaMask = alpha ? 0xFF000000 : 0;
#else
    const int shift = alpha ? 0 : 8;
    const Uint32 red = 0xFF000000 >> shift, green = 0x00FF0000 >> shift,
                 blue = 0x0000FF00 >> shift, alphaMask = alpha ? 0x000000FF : 0;
#endif
    // A mask for alpha switches per-pixel alpha on.
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, channels * 8, red, green, blue,
                                alphaMask);
}

// The steps run in a fixed order: reader, info and setjmp come before any libpng call that may
// fail. The caller's transform runs after png_read_info and before png_read_update_info, so the
// checked geometry is the one after transforms.
PngOutcome decodePng(const PngDecoding &decoding)
{
    png_structp png =
        decoding.allocate != NULL
            ? png_create_read_struct_2(PNG_LIBPNG_VER_STRING, NULL, refuse, ignore,
                                       decoding.memory, decoding.allocate, decoding.release)
            : png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, refuse, ignore);
    if (png == NULL)
        return PNG_NO_READER;
    png_infop info = png_create_info_struct(png);
    if (info == NULL) {
        png_destroy_read_struct(&png, NULL, NULL);
        return PNG_NO_INFO;
    }
    // Every png_error after this point lands here. Only libpng's structures are freed; the rows
    // and their memory stay the caller's.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, NULL);
        return PNG_REFUSED;
    }
    png_set_read_fn(png, decoding.source, decoding.read);
    // A maxSide of 0 leaves libpng's own size limits in place.
    if (decoding.maxSide != 0)
        png_set_user_limits(png, decoding.maxSide, decoding.maxSide);
    png_read_info(png, info);
    decoding.transform(png, info, decoding.data);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The rows were sized from a header read before libpng ran, so any change after transforms
    // would overrun them; such a picture is refused instead.
    if (png_get_image_width(png, info) != decoding.width
        || png_get_image_height(png, info) != decoding.height
        || png_get_rowbytes(png, info) != decoding.rowBytes)
        png_error(png, "header changed");
    png_read_image(png, decoding.rows);
    if (decoding.finish != NULL)
        decoding.finish(png, info, decoding.data);
    png_destroy_read_struct(&png, &info, NULL);
    return PNG_DECODED;
}

// The surface and the row table are both allocated before decoding. Each row pointer addresses the
// surface's pixels at its own pitch, so libpng writes straight into the surface even when pitch
// exceeds the row's bytes.
SDL_Surface *decodePicture(const unsigned char *bytes, int length)
{
    Header header;
    if (bytes == NULL || readHeader(bytes, length, &header) != 0) {
        SDL_SetError("Not an RGB or RGBA PNG picture");
        return NULL;
    }
    SDL_Surface *surface = makePictureSurface(header.width, header.height, header.channels);
    png_bytep *rows = (png_bytep *)malloc((size_t)header.height * sizeof(png_bytep));
    if (surface == NULL || rows == NULL)
        return failWith(surface, rows, "Out of memory");
    for (int y = 0; y < header.height; y++)
        rows[y] = (png_bytep)surface->pixels + y * surface->pitch;
    MemoryFile file = { bytes, (size_t)length, 0 };
    PngDecoding decoding;
    memset(&decoding, 0, sizeof decoding);
    decoding.read = readFromMemory;
    decoding.source = &file;
    decoding.transform = eightBitChannels;
    decoding.width = (png_uint_32)header.width;
    decoding.height = (png_uint_32)header.height;
    decoding.rowBytes = (png_size_t)header.width * (png_size_t)header.channels;
    decoding.rows = rows;
    // Only on PNG_DECODED does the surface go to the caller, with the row table freed. Every other
    // outcome frees both and sets its own SDL error text.
    switch (decodePng(decoding)) {
    case PNG_DECODED:
        free(rows);
        return surface;
    case PNG_NO_READER:
        return failWith(surface, rows,
                        "Couldn't allocate memory for PNG file or incompatible PNG dll");
    case PNG_NO_INFO:
        return failWith(surface, rows, "Couldn't create image information for PNG file");
    default:
        return failWith(surface, rows, "Error reading the PNG file.");
    }
}
