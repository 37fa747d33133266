// Exercises the console build's C library, helpers and libraries the way the launcher does,
// and prints what it computed, so that the console build's output can be compared with the
// same program built for this machine.
//
//     probe FONT DIRECTORY COMMAND...
//
// It decodes a PNG made in memory, renders a glyph of FONT, lists DIRECTORY, draws through
// SDL's dummy driver, does the arithmetic the processor lacks, checks memcpy and memset and
// SDL's conversion of 32-bit pixels to RGB565 against plain references, and then prints a line and
// replaces itself with COMMAND: the line must come out before the command's own output even
// when standard output is a pipe.
#include <dirent.h>
#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

static unsigned long checksum(const unsigned char *bytes, unsigned long size)
{
    unsigned long sum = 0;
    for (unsigned long i = 0; i < size; i++)
        sum = sum * 31 + bytes[i];
    return sum & 0xffffffffUL;
}

// Arithmetic the ARM920T has no instruction for: division, 64-bit division and shifts,
// floating point, and the maths library.
static void arithmetic(int seed)
{
    volatile int a = 1000003 * seed, b = 97;
    volatile long long big = 123456789012345LL * seed, divisor = 1000003;
    volatile double x = 2.5 * seed, y = 0.75;
    volatile float f = 1.25f * (float)seed;
    printf("division %d %d %u\n", a / b, a % b, (unsigned)a / (unsigned)b);
    printf("64-bit %lld %lld %lld %llu\n", big / divisor, big % divisor, big >> 7,
           (unsigned long long)big << 3);
    printf("double %.6f %.6f %.6f %d\n", x * y + 1.0 / 3.0, x / y, x - y, (int)(x * 1000.0));
    printf("float %.4f %d\n", (double)(f * 3.5f / 1.5f), (int)(f * 100.0f));
    printf("maths %.9f %.9f %.9f %.9f %.9f %.9f\n", pow(x, y), sin(x), cos(y), floor(x * 3.3),
           sqrt(x), exp(y) + log(x));
}

// A PNG written to memory and read back: zlib both ways, libpng's error jump included.
struct Memory {
    unsigned char bytes[4096];
    size_t size, read;
};

static void writeBytes(png_structp png, png_bytep data, png_size_t length)
{
    Memory *memory = (Memory *)png_get_io_ptr(png);
    if (memory->size + length > sizeof memory->bytes)
        png_error(png, "full");
    memcpy(memory->bytes + memory->size, data, length);
    memory->size += length;
}

static void readBytes(png_structp png, png_bytep data, png_size_t length)
{
    Memory *memory = (Memory *)png_get_io_ptr(png);
    if (memory->read + length > memory->size)
        png_error(png, "short");
    memcpy(data, memory->bytes + memory->read, length);
    memory->read += length;
}

static int pngRoundTrip(void)
{
    static Memory memory;
    enum { SIDE = 16 };
    static unsigned char pixels[SIDE][SIDE * 4];
    for (int y = 0; y < SIDE; y++)
        for (int x = 0; x < SIDE * 4; x++)
            pixels[y][x] = (unsigned char)(x * 7 + y * 13);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        puts("png: write failed");
        return 1;
    }
    png_set_write_fn(png, &memory, writeBytes, NULL);
    png_set_IHDR(png, info, SIDE, SIDE, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < SIDE; y++)
        png_write_row(png, pixels[y]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);

    static unsigned char back[SIDE][SIDE * 4];
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        puts("png: read failed");
        return 1;
    }
    png_set_read_fn(png, &memory, readBytes);
    png_read_info(png, info);
    for (int y = 0; y < SIDE; y++)
        png_read_row(png, back[y], NULL);
    png_destroy_read_struct(&png, &info, NULL);
    printf("png %lu bytes, pixels %s\n", (unsigned long)memory.size,
           memcmp(pixels, back, sizeof pixels) == 0 ? "equal" : "differ");

    // A damaged file must come back through libpng's jump, not crash.
    memory.bytes[20] ^= 0xff;
    memory.read = 0;
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, NULL);
        puts("png damaged: refused");
        return 0;
    }
    png_set_read_fn(png, &memory, readBytes);
    png_read_info(png, info);
    png_destroy_read_struct(&png, &info, NULL);
    puts("png damaged: accepted");
    return 1;
}

static int glyph(const char *font)
{
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, font, 0, &face) != 0) {
        printf("freetype: cannot open %s\n", font);
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, 42);
    if (FT_Load_Char(face, 'g', FT_LOAD_RENDER) != 0) {
        puts("freetype: cannot render");
        return 1;
    }
    const FT_Bitmap &bitmap = face->glyph->bitmap;
    printf("glyph %ux%u at %d,%d advance %ld sum %lu\n", bitmap.width, bitmap.rows,
           face->glyph->bitmap_left, face->glyph->bitmap_top, face->glyph->advance.x,
           checksum(bitmap.buffer, (unsigned long)bitmap.pitch * bitmap.rows));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}

static int listing(const char *directory)
{
    struct dirent **names;
    const int count = scandir(directory, &names, NULL, alphasort);
    if (count < 0) {
        printf("scandir %s failed\n", directory);
        return 1;
    }
    for (int i = 0; i < count; i++) {
        char path[1024];
        snprintf(path, sizeof path, "%s/%s", directory, names[i]->d_name);
        struct stat status;
        if (names[i]->d_name[0] != '.' && stat(path, &status) == 0)
            printf("entry %s %s %ld\n", names[i]->d_name, S_ISDIR(status.st_mode) ? "dir" : "file",
                   S_ISDIR(status.st_mode) ? 0L : (long)status.st_size);
        free(names[i]);
    }
    free(names);
    return 0;
}

static int drawing(void)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        printf("SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface *screen = SDL_SetVideoMode(320, 240, 32, SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (screen == NULL) {
        printf("SDL_SetVideoMode: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface *box = SDL_CreateRGBSurface(SDL_SWSURFACE, 50, 40, 32, 0xff0000, 0xff00, 0xff,
                                            0xff000000);
    SDL_FillRect(box, NULL, SDL_MapRGBA(box->format, 200, 100, 50, 128));
    SDL_FillRect(screen, NULL, SDL_MapRGB(screen->format, 10, 20, 30));
    SDL_Rect where = { 100, 80, 0, 0 };
    SDL_BlitSurface(box, NULL, screen, &where);
    SDL_Flip(screen);
    const Uint32 before = SDL_GetTicks();
    SDL_Delay(20);
    const Uint32 waited = SDL_GetTicks() - before;
    printf("screen %dx%d %d bits, pixels sum %lu, waited %s\n", screen->w, screen->h,
           screen->format->BitsPerPixel,
           checksum((const unsigned char *)screen->pixels, (unsigned long)screen->pitch * screen->h),
           waited >= 20 ? "20 ms or more" : "less than 20 ms");
    SDL_FreeSurface(box);
    return 0;
}

// memcpy and memset against a byte at a time, through pointers the compiler cannot see
// through, for every alignment of source and destination and every length up to past the
// routines' boundaries (16 bytes, a 32-byte line, words and the last bytes), with guard bytes
// around the destination that must stay as they were.
static void *(*volatile copyBytes)(void *, const void *, size_t) = memcpy;
static void *(*volatile setBytes)(void *, int, size_t) = memset;

static int memoryRoutines(void)
{
    enum { GUARD = 40, MOST = 300, SIZE = MOST + 2 * GUARD + 8 };
    static unsigned char source[SIZE], target[SIZE], expected[SIZE];
    int cases = 0, wrong = 0;
    for (int from = 0; from < 4; from++)
        for (int to = 0; to < 4; to++)
            for (int length = 0; length <= MOST; length = length < 200 ? length + 1 : length + 7) {
                for (int i = 0; i < SIZE; i++) {
                    source[i] = (unsigned char)(i * 7 + 1);
                    target[i] = expected[i] = (unsigned char)(i * 13 + 5);
                }
                volatile unsigned char *reference = expected + GUARD + to;
                for (int i = 0; i < length; i++)
                    reference[i] = source[GUARD + from + i];
                void *result = copyBytes(target + GUARD + to, source + GUARD + from, length);
                cases++;
                if (result != target + GUARD + to || memcmp(target, expected, SIZE) != 0)
                    wrong++;
                if (from != 0)
                    continue;
                // memset once per destination alignment and length; the value's high bits
                // must not matter.
                const int value = 0x100 * to + 0xa5 - length;
                for (int i = 0; i < SIZE; i++)
                    target[i] = expected[i] = (unsigned char)(i * 13 + 5);
                for (int i = 0; i < length; i++)
                    reference[i] = (unsigned char)value;
                result = setBytes(target + GUARD + to, value, length);
                cases++;
                if (result != target + GUARD + to || memcmp(target, expected, SIZE) != 0)
                    wrong++;
            }
    printf("memcpy and memset: %d cases, %d differ from a byte at a time\n", cases, wrong);
    return wrong != 0;
}

static Uint16 rgb565(Uint32 pixel)
{
    return (Uint16)(((pixel >> 8) & 0xf800) | ((pixel >> 5) & 0x07e0) | ((pixel >> 3) & 0x001f));
}

// SDL's blit from a 32-bit surface to an RGB565 one (what a flip to the console's screen does)
// against the formula, for every value of red, green and blue with the unused top byte set,
// and for every column alignment and every row length up to 40 pixels (the console's rounds
// of sixteen twice, then each of their remainders), with the pixels around each copied
// rectangle left as they were.
static int conversion(void)
{
    SDL_Surface *colours = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 256, 32, 0xff0000, 0xff00,
                                                0xff, 0);
    SDL_Surface *screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 256, 16, 0xf800, 0x07e0,
                                               0x001f, 0);
    if (colours == NULL || screen == NULL) {
        printf("conversion surfaces: %s\n", SDL_GetError());
        return 1;
    }
    long wrong = 0;
    for (Uint32 red = 0; red < 256; red++) {
        for (int y = 0; y < 256; y++) {
            Uint32 *row = (Uint32 *)((Uint8 *)colours->pixels + y * colours->pitch);
            for (int x = 0; x < 256; x++)
                row[x] = ((red ^ (Uint32)x) << 24) | red << 16 | (Uint32)y << 8 | (Uint32)x;
        }
        SDL_BlitSurface(colours, NULL, screen, NULL);
        for (int y = 0; y < 256; y++) {
            const Uint32 *row = (const Uint32 *)((Uint8 *)colours->pixels + y * colours->pitch);
            const Uint16 *out = (const Uint16 *)((Uint8 *)screen->pixels + y * screen->pitch);
            for (int x = 0; x < 256; x++)
                wrong += out[x] != rgb565(row[x]);
        }
    }
    int rectangles = 0;
    for (int column = 0; column < 4; column++)
        for (int width = 1; width <= 40; width++) {
            SDL_FillRect(screen, NULL, 0x1234);
            SDL_Rect part = { (Sint16)column, 3, (Uint16)width, 2 };
            SDL_Rect where = part;
            SDL_BlitSurface(colours, &part, screen, &where);
            rectangles++;
            for (int y = 0; y < 8; y++) {
                const Uint32 *row = (const Uint32 *)((Uint8 *)colours->pixels + y * colours->pitch);
                const Uint16 *out = (const Uint16 *)((Uint8 *)screen->pixels + y * screen->pitch);
                for (int x = 0; x < 50; x++) {
                    const int inside = y >= 3 && y < 5 && x >= column && x < column + width;
                    wrong += out[x] != (inside ? rgb565(row[x]) : 0x1234);
                }
            }
        }
    printf("RGB565 conversion: 16777216 colours and %d rectangles, %ld pixels differ\n",
           rectangles, wrong);
    SDL_FreeSurface(colours);
    SDL_FreeSurface(screen);
    return wrong != 0;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fputs("usage: probe FONT DIRECTORY COMMAND...\n", stderr);
        return 2;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    arithmetic(argc - 2);
    const int failures = pngRoundTrip() + glyph(argv[1]) + listing(argv[2]) + drawing()
                         + memoryRoutines() + conversion();
    printf("failures %d, now %s\n", failures, argv[3]);
    execv(argv[3], argv + 3);
    printf("execv %s failed\n", argv[3]);
    return 1;
}
