// PNG files of every encoding, written by libpng, for the suites that decode icons.
#ifndef CAROUSEL_TEST_PNG_H
#define CAROUSEL_TEST_PNG_H

#include <png.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace fixtures {

// One palette entry; its alpha decides whether encodePng writes a tRNS entry for it.
struct PngColour {
    unsigned char red, green, blue, alpha;
};

// Defaults to a 4 by 4, 8-bit RGB, non-interlaced file with no tRNS and no ancillary chunks.
struct PngLayout {
    int width = 4;
    int height = 4;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // Paletted files: the palette; alpha below 255 becomes a tRNS entry.
    std::vector<PngColour> palette;
    // Grey and RGB files: one transparent colour (tRNS), in samples of the file's depth.
    bool transparentColour = false;
    uint16_t transparent[3] = {0, 0, 0};
    // Ancillary chunks before the image data, as a copy program writes them: cHRM, bKGD, pHYs,
    // sRGB, tIME and a tEXt.
    bool ancillary = false;
    // The sample of channel c at (x, y), in the file's depth (a palette index for paletted).
    std::function<unsigned(int x, int y, int c)> sample = [](int x, int y, int c) {
        // Mixes position and channel and keeps the low 8 bits; for example, (1, 0, 0) gives 37.
        // encodePng then masks the value again to the file's depth.
        return (unsigned)(x * 37 + y * 11 + c * 71) & 0xff;
    };
};

// Grey and paletted types fall to the default of one channel.
inline int pngChannels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// Builds the file in memory in this order: header, palette and tRNS, ancillary chunks, write_info,
// then packed rows and the end. libpng's default error handling is used because no error functions
// are given.
inline std::string encodePng(const PngLayout &layout)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            // A lambda without captures converts to the plain function pointer libpng needs; the
            // output string travels as the io pointer.
            static_cast<std::string *>(png_get_io_ptr(p))->append((const char *)data, length);
        },
        nullptr);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty()) {
        std::vector<png_color> colours;
        std::vector<png_byte> alphas;
        for (const PngColour &c : layout.palette) {
            colours.push_back({c.red, c.green, c.blue});
            alphas.push_back(c.alpha);
        }
        png_set_PLTE(png, info, colours.data(), (int)colours.size());
        // Trailing opaque entries are dropped, so tRNS is only as long as the last translucent
        // entry; an all-opaque palette gets no tRNS.
        while (!alphas.empty() && alphas.back() == 255)
            alphas.pop_back();
        if (!alphas.empty())
            png_set_tRNS(png, info, alphas.data(), (int)alphas.size(), nullptr);
    }
    if (layout.transparentColour) {
        png_color_16 colour = {};
        // Grey files read only gray, so the first sample serves as both grey and red.
        colour.gray = colour.red = layout.transparent[0];
        colour.green = layout.transparent[1];
        colour.blue = layout.transparent[2];
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    if (layout.ancillary) {
        png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
        png_color_16 background = {};
        png_set_bKGD(png, info, &background);
        png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        png_time when = {2026, 12, 14, 8, 0, 0};
        png_set_tIME(png, info, &when);
        png_text text = {};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = (png_charp) "Comment";
        text.text = (png_charp) "copied from a card";
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);

    const int channels = pngChannels(layout.colourType);
    // Rounds bits up to whole bytes; for example, width 4 RGB at depth 8 gives 12 bytes, and width
    // 5 grey at depth 1 gives 1 byte.
    const size_t rowBytes = ((size_t)layout.width * channels * layout.bitDepth + 7) / 8;
    // Rows start zeroed, which the |= packing below relies on.
    std::vector<std::vector<png_byte>> rows(layout.height, std::vector<png_byte>(rowBytes));
    for (int y = 0; y < layout.height; y++) {
        size_t bit = 0;
        for (int x = 0; x < layout.width; x++) {
            for (int c = 0; c < channels; c++, bit += layout.bitDepth) {
                // Masking keeps a sample within its depth; for example, 37 at depth 4 becomes 5.
                const unsigned value = layout.sample(x, y, c) & ((1u << layout.bitDepth) - 1);
                if (layout.bitDepth == 16) {
                    // Sixteen-bit samples are written most significant byte first, as PNG stores
                    // them.
                    rows[y][bit / 8] = (png_byte)(value >> 8);
                    rows[y][bit / 8 + 1] = (png_byte)value;
                } else {
                    // Packs from the high bits down; at depth 2, bit 2 of the row gives a shift of
                    // 4.
                    const int shift = 8 - layout.bitDepth - (int)(bit % 8);
                    rows[y][bit / 8] |= (png_byte)(value << shift);
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline uint32_t pngCrc(const unsigned char *bytes, size_t length)
{
    // A CRC-32 computed one bit at a time, reflected, with the usual initial and final inversion
    // that PNG chunks use.
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < length; i++) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// The file with its header's width and height replaced, its checksum made right again.
inline std::string withPngSize(std::string file, uint32_t width, uint32_t height)
{
    // The header chunk must be the first, at offset 8: its length sits at +0, its type at +4,
    // width at +8, height at +12, and its CRC at +21 after 13 data bytes.
    unsigned char *ihdr = (unsigned char *)&file[8];
    for (int i = 0; i < 4; i++) {
        ihdr[8 + i] = (unsigned char)(width >> (24 - 8 * i));
        ihdr[12 + i] = (unsigned char)(height >> (24 - 8 * i));
    }
    // The CRC covers the type and the 13 data bytes, 17 bytes in all.
    const uint32_t crc = pngCrc(ihdr + 4, 17);
    for (int i = 0; i < 4; i++)
        ihdr[21 + i] = (unsigned char)(crc >> (24 - 8 * i));
    return file;
}

// A width x height picture of one colour: 8-bit RGB.
inline std::string onePngColour(int width, int height, unsigned char red, unsigned char green,
                                unsigned char blue)
{
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    const unsigned char colour[3] = {red, green, blue};
    // Copies the colour by value and indexes it by channel, 0 to 2.
    layout.sample = [colour](int, int, int c) { return (unsigned)colour[c]; };
    return encodePng(layout);
}

// The offset just past the first chunk of the given type, or of the signature for "".
inline size_t pngChunkEnd(const std::string &file, const std::string &type)
{
    size_t at = 8;
    if (type.empty())
        return at;
    while (at + 8 <= file.size()) {
        const unsigned char *p = (const unsigned char *)file.data() + at;
        // Chunk lengths are big-endian, 4 bytes.
        const size_t length = ((size_t)p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        // Length, type and CRC add 12 bytes to the data; an IHDR at 8 with length 13 ends at 33.
        const size_t end = at + 12 + length;
        if (file.compare(at + 4, 4, type) == 0)
            return end;
        at = end;
    }
    // A chunk type that is not found gives npos.
    return std::string::npos;
}

}  // namespace fixtures

#endif
