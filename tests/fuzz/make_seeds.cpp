// Writes the fuzzer's starting files into a folder: one small PNG of every encoding, files cut
// short inside their notes and their image data, outsized and zero-sized headers, and the
// foreign formats that a file named like an icon may really be.
#include <stdio.h>

#include <string>

#include "support/png.h"

using fixtures::PngLayout;
using fixtures::encodePng;

namespace {

// Set once by main from its argument before any seed is written; every seed's path is built on it.
std::string folder;

// Writes the bytes whole to folder/name; a file that cannot be opened is reported with perror and
// skipped, so the other seeds are still written and main still returns 0.
void seed(const std::string &name, const std::string &bytes)
{
    FILE *out = fopen((folder + "/" + name).c_str(), "wb");
    if (out == nullptr) {
        perror(name.c_str());
        return;
    }
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

}  // namespace

int main(int argc, char **argv)
{
    // Exactly one argument, the folder, is accepted; anything else prints usage and exits with 2.
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    folder = argv[1];
    struct Encoding {
        const char *name;
        int colourType, bitDepth;
    };
    const Encoding encodings[] = {
        {"rgb8", PNG_COLOR_TYPE_RGB, 8},           {"rgb16", PNG_COLOR_TYPE_RGB, 16},
        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8},    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"grey1", PNG_COLOR_TYPE_GRAY, 1},         {"grey8", PNG_COLOR_TYPE_GRAY, 8},
        {"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8}, {"palette1", PNG_COLOR_TYPE_PALETTE, 1},
        {"palette4", PNG_COLOR_TYPE_PALETTE, 4},   {"palette8", PNG_COLOR_TYPE_PALETTE, 8},
    };
    // Each encoding is written twice, plain and interlaced, giving twenty 7 by 5 files; "grey8",
    // for example, yields grey8.png and grey8-interlaced.png.
    for (const Encoding &e : encodings) {
        for (bool interlaced : {false, true}) {
            PngLayout layout;
            layout.width = 7;
            layout.height = 5;
            layout.colourType = e.colourType;
            layout.bitDepth = e.bitDepth;
            layout.interlaced = interlaced;
            layout.ancillary = interlaced;
            if (e.colourType == PNG_COLOR_TYPE_PALETTE) {
                layout.palette = {{0, 0, 0, 255}, {255, 0, 0, 0}};
                if (e.bitDepth > 1)
                    layout.palette.push_back({0, 255, 0, 128});
                // Samples alternate 0 and 1 in a checkerboard, so every index fits even the
                // two-entry palette used at depth 1.
                layout.sample = [](int x, int y, int) { return (unsigned)(x + y) % 2; };
            } else if ((e.colourType == PNG_COLOR_TYPE_RGB || e.colourType == PNG_COLOR_TYPE_GRAY)
                       && !interlaced) {
                // Only plain RGB and grey files get a transparent colour; the interlaced ones
                // carry ancillary chunks instead.
                layout.transparentColour = true;
            }
            seed(std::string(e.name) + (interlaced ? "-interlaced" : "") + ".png",
                 encodePng(layout));
        }
    }
    PngLayout noted;
    noted.ancillary = true;
    const std::string file = encodePng(noted);
    // Both cut files are taken from one encoded file: 20 bytes past the cHRM chunk's end, and 6
    // bytes short of the IDAT chunk's end.
    seed("cut-in-notes.png", file.substr(0, fixtures::pngChunkEnd(file, "cHRM") + 20));
    seed("cut-in-data.png", file.substr(0, fixtures::pngChunkEnd(file, "IDAT") - 6));
    seed("zero-sized.png", fixtures::withPngSize(file, 0, 3));
    seed("too-large.png", fixtures::withPngSize(file, 16383, 16383));
    PngLayout big;
    big.width = 130;
    big.height = 120;
    seed("big.png", encodePng(big));
    // The length is given because the literal holds zero bytes, at which a string built from a
    // bare pointer would stop.
    seed("gif.png", std::string("GIF89a\x02\0\x02\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x03\0\x02"
                                "\0\0\x02\x02\x44\x01\0;", 35));
    seed("xpm.png", "/* XPM */\nstatic char *x[] = {\n\"2 2 1 1\",\n\"a c #ff0000\",\n};\n");
    seed("bmp.png", std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0", 14));
    return 0;
}
