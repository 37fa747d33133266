// PNG files written from plain pixel rows, through libpng, with a mark that tells the check's
// own pictures from anybody else's.
#include "check/png_file.h"

#include <errno.h>
#include <string.h>

#include <png.h>

#include "assets/picture.h"

// A text chunk right after the header: the preview replaces only files that begin so, which
// no picture of its user's does by chance.
static const char MARK_KEYWORD[] = "Software";
static const char MARK_TEXT[] = "carousel-check preview";

enum {
    MARK_AT = PNG_SIGNATURE_SIZE + PNG_HEADER_CHUNK_SIZE,
    MARK_DATA_SIZE = sizeof MARK_KEYWORD + sizeof MARK_TEXT - 1
};

// libpng would print its complaint on standard error before jumping back: the check says
// itself, in one line, what failed.
static void quietError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

static void quietWarning(png_structp, png_const_charp)
{
}

// libpng reports a failure by jumping back here; nothing on this frame needs destroying. The
// errno of a failed write is taken before anything else can change it.
int writePng(FILE *file, const unsigned char *rgb, int width, int height)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, quietError, quietWarning);
    png_infop info = png != NULL ? png_create_info_struct(png) : NULL;
    if (info == NULL) {
        png_destroy_write_struct(&png, NULL);
        fclose(file);
        return ENOMEM;
    }
    errno = 0;
    if (setjmp(png_jmpbuf(png))) {
        const int failure = errno != 0 ? errno : EIO;
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return failure;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    char keyword[sizeof MARK_KEYWORD];
    char text[sizeof MARK_TEXT];
    memcpy(keyword, MARK_KEYWORD, sizeof keyword);
    memcpy(text, MARK_TEXT, sizeof text);
    png_text mark;
    memset(&mark, 0, sizeof mark);
    mark.compression = PNG_TEXT_COMPRESSION_NONE;
    mark.key = keyword;
    mark.text = text;
    png_set_text(png, info, &mark, 1);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, (png_const_bytep)(rgb + (size_t)y * (size_t)width * 3));
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    if (fflush(file) != 0 || ferror(file)) {
        const int failure = errno != 0 ? errno : EIO;
        fclose(file);
        return failure;
    }
    return fclose(file) == 0 ? 0 : errno != 0 ? errno : EIO;
}

int writePngFile(const char *path, const unsigned char *rgb, int width, int height)
{
    FILE *file = fopen(path, "wb");
    if (file == NULL)
        return 1;
    return writePng(file, rgb, width, height) != 0;
}

int hasPreviewMark(const unsigned char *bytes, size_t count)
{
    if (count < PNG_MARK_PREFIX_SIZE || !pngSignatureStarts(bytes, PNG_SIGNATURE_SIZE)
        || bigEndian(bytes + 8) != 13 || memcmp(bytes + 12, "IHDR", 4) != 0)
        return 0;
    const unsigned char *mark = bytes + MARK_AT;
    return bigEndian(mark) == MARK_DATA_SIZE && memcmp(mark + 4, "tEXt", 4) == 0
           && memcmp(mark + 8, MARK_KEYWORD, sizeof MARK_KEYWORD) == 0
           && memcmp(mark + 8 + sizeof MARK_KEYWORD, MARK_TEXT, sizeof MARK_TEXT - 1) == 0;
}
