// PNG files written from plain pixel rows, through libpng.
#include "check/png_file.h"

#include <errno.h>

#include <png.h>

// libpng reports a failure by jumping back here; nothing on this frame needs destroying. The
// errno of a failed write is taken before anything else can change it.
int writePng(FILE *file, const unsigned char *rgb, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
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
