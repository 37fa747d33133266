// Pixel kernels on plain buffers: scaling with blending, scaled copies, text blending, the
// quarter turn and rectangle copies. No SDL here; each kernel gives, pixel for pixel, what
// SDL 1.2's blits and SDL_gfx 2.0.25's zoomSurface and rotozoomSurface give, the libraries
// the drawing primitives stand in for.
//
// Display pixels are 0xXXRRGGBB words; the top byte is not a colour but is kept exactly as
// SDL leaves it, since whole words are compared.
#ifndef CAROUSEL_PIXELS_H
#define CAROUSEL_PIXELS_H

#include <stdint.h>

// Pixel (x, y) of a plane is pixels[y * pitch + x]; pitch counts pixels.
struct PixelPlane {
    uint32_t *pixels;
    int width;
    int height;
    int pitch;
};

// A half-open rectangle: left <= x < right, top <= y < bottom.
struct PixelBox {
    int left;
    int top;
    int right;
    int bottom;
};

PixelBox intersectBoxes(const PixelBox &a, const PixelBox &b);
int boxIsEmpty(const PixelBox &box);
// The one box around count (at least one) boxes.
PixelBox boundsOf(const PixelBox *boxes, int count);

// The union of count non-empty boxes as boxes that do not overlap, written to region (room of
// them at most): each pixel of the union lies in exactly one, and no other pixel in any.
// Returns how many; when they would not fit, or there are more than REGION_MAX_BOXES boxes,
// the one box that holds them all (1).
enum { REGION_MAX_BOXES = 64 };
int regionOf(const PixelBox *boxes, int count, PixelBox *region, int room);

// The largest picture side the kernels take; larger ones are left to SDL.
enum { PIXELS_MAX_SIDE = 8192 };

// A picture made ready for blending: two words a pixel from premultiplyPixels, and for each row
// the first and last column whose alpha is not zero (first > last when the row is clear).
struct BlendSource {
    const uint32_t *terms;
    int width;
    int height;
    int pitch;
    const int16_t *firstOpaque;
    const int16_t *lastOpaque;
};

// The size that zoomSurface gives a width x height picture for the two factors.
void zoomedSize(int width, int height, double zoomX, double zoomY, int *zoomedWidth,
                int *zoomedHeight);

// zoomSurface's nearest-neighbour step, 16.16 fixed point, and the source index it samples for
// destination index i: min(i * step, (sourceSize << 16) - 1) >> 16.
int zoomStep(int sourceSize, int zoomedSize);
int zoomSample(int i, int step, int sourceSize);

// zoomSurface's copy of a 32-bit picture without smoothing, for pictures that are not blended
// straight into the display: target pixel (x, y) is source pixel (zoomSample(x),
// zoomSample(y)) of the target's size.
void zoomWords(const PixelPlane &source, const PixelPlane &target);

// Bytes R, G, B per pixel to opaque 0xFFRRGGBB words, except pixels whose 24-bit value
// (R | G << 8 | B << 16) equals key, which become 0 (clear); key < 0 for none.
void convertRgb(const uint8_t *source, int width, int height, int sourcePitchBytes, long key,
                uint32_t *target, int targetPitch);

// Turns count 0xAARRGGBB words into the two words a pixel that scaleAndBlend takes: the
// source's share of the blend, which never changes, worked out once. The words may lie in the
// second half of terms itself.
void premultiplyPixels(const uint32_t *pixels, int count, uint32_t *terms);

// The decoders' RGBA (0xAABBGGRR words) made ready for blending in one pass: the terms of
// premultiplyPixels, width pixels a row, and the clear ends of findOpaqueRuns.
void prepareRgba(const uint32_t *source, int width, int height, int sourcePitch,
                 uint32_t *terms, int16_t *firstOpaque, int16_t *lastOpaque);

// Fills firstOpaque and lastOpaque of a plane of 0xAARRGGBB words.
void findOpaqueRuns(const uint32_t *pixels, int width, int height, int pitch,
                    int16_t *firstOpaque, int16_t *lastOpaque);

// Scales the source to zoomedWidth x zoomedHeight placed at (x, y), as zoomSurface samples it,
// and blends it into the destination inside clip, as SDL's generic per-pixel-alpha blit does:
// per channel d + floor(((s - d) * a + 255) / 256), the top byte cleared except bit 24, which
// SDL's unsigned arithmetic sets when the new blue is below the old.
void scaleAndBlend(const BlendSource &source, int zoomedWidth, int zoomedHeight,
                   const PixelPlane &destination, int x, int y, const PixelBox &clip);

// Rendered text: 0xAARRGGBB words and, per row, the first and last column whose alpha is not
// zero (findOpaqueRuns).
struct TextSource {
    PixelPlane plane;
    const int16_t *firstOpaque;
    const int16_t *lastOpaque;
};

// Blends the text at (x, y) inside clip, as SDL's blit for pictures whose colour masks match
// the display's does: alpha 255 copies the colour, others blend each channel by
// (s - d) * a >> 8; the destination's top byte stays.
void blendText(const TextSource &source, const PixelPlane &destination, int x, int y,
               const PixelBox &clip);

// A width x height picture turned a quarter turn counter-clockwise as
// rotozoomSurface(picture, 90, 1, 0) turns it: its size (even sides, a clear margin where they
// grow), and whether the turn is a plain transposition, as it is wherever the sine of a
// quarter turn comes out as exactly one: turned row r then shows source column
// firstColumn - r, source row firstRow + c at turned column c.
struct QuarterTurn {
    int width;
    int height;
    int exact;
    int firstColumn;
    int firstRow;
};

QuarterTurn quarterTurnOf(int width, int height);

// Turns the source into target (quarterTurnOf's size, zeroed beforehand) pixel for pixel as
// that call does where the turn is exact, as it is on every machine Carousel is built for.
void quarterTurn(const PixelPlane &source, const PixelPlane &target);

// Fills firstOpaque and lastOpaque with the first and last row of each column whose alpha is
// not zero (first > last when the column is clear).
void findOpaqueColumnRuns(const uint32_t *pixels, int width, int height, int pitch,
                          int16_t *firstOpaque, int16_t *lastOpaque);

// blendText of the text turned by an exact quarter turn, read from the upright text, whose
// runs are by column (findOpaqueColumnRuns).
void blendTurnedText(const TextSource &upright, const QuarterTurn &turn,
                     const PixelPlane &destination, int x, int y, const PixelBox &clip);

// Copies the source's pixels inside clip to the same place of the destination, the source's
// top-left corner at (x, y).
void copyPixels(const PixelPlane &source, const PixelPlane &destination, int x, int y,
                const PixelBox &clip);

#endif
