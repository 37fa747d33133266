// Pixel kernels: the arithmetic of SDL's blits and SDL_gfx's zoom and turn, on plain buffers.
#include "view/pixels.h"

#include <math.h>
#include <string.h>

// zoomSurface's and rotozoomSurface's smallest factor.
static const double SMALLEST_ZOOM = 0.001;
static const double HALF_CIRCLE_DEGREES = 180.0;
static const double PI = 3.14159265358979323846;
static const double QUARTER_TURN_DEGREES = 90.0;
static const double FIXED_ONE = 65536.0;

PixelBox intersectBoxes(const PixelBox &a, const PixelBox &b)
{
    PixelBox box;
    box.left = a.left > b.left ? a.left : b.left;
    box.top = a.top > b.top ? a.top : b.top;
    box.right = a.right < b.right ? a.right : b.right;
    box.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    return box;
}

int boxIsEmpty(const PixelBox &box)
{
    return box.left >= box.right || box.top >= box.bottom;
}

static void sortInts(int *values, int count)
{
    for (int i = 1; i < count; i++) {
        const int value = values[i];
        int j = i;
        for (; j > 0 && values[j - 1] > value; j--)
            values[j] = values[j - 1];
        values[j] = value;
    }
}

// The columns a band of rows covers: the boxes' spans over it, sorted and joined where they
// overlap or touch.
static int bandSpans(const PixelBox *boxes, int count, int top, int bottom, PixelBox *spans)
{
    int spanCount = 0;
    for (int i = 0; i < count; i++) {
        if (boxes[i].top > top || boxes[i].bottom < bottom)
            continue;
        int j = spanCount++;
        for (; j > 0 && spans[j - 1].left > boxes[i].left; j--)
            spans[j] = spans[j - 1];
        spans[j] = boxes[i];
    }
    int joined = 0;
    for (int i = 0; i < spanCount; i++) {
        if (joined > 0 && spans[i].left <= spans[joined - 1].right) {
            if (spans[i].right > spans[joined - 1].right)
                spans[joined - 1].right = spans[i].right;
        } else {
            spans[joined++] = spans[i];
        }
    }
    for (int i = 0; i < joined; i++) {
        spans[i].top = top;
        spans[i].bottom = bottom;
    }
    return joined;
}

PixelBox boundsOf(const PixelBox *boxes, int count)
{
    PixelBox bounds = boxes[0];
    for (int i = 1; i < count; i++) {
        bounds.left = boxes[i].left < bounds.left ? boxes[i].left : bounds.left;
        bounds.top = boxes[i].top < bounds.top ? boxes[i].top : bounds.top;
        bounds.right = boxes[i].right > bounds.right ? boxes[i].right : bounds.right;
        bounds.bottom = boxes[i].bottom > bounds.bottom ? boxes[i].bottom : bounds.bottom;
    }
    return bounds;
}

// Rows are cut into bands wherever a box begins or ends, each band's columns joined, and a band
// over the same columns as the one above it lengthens that one's boxes.
int regionOf(const PixelBox *boxes, int count, PixelBox *region, int room)
{
    if (count == 0)
        return 0;
    if (count > REGION_MAX_BOXES || room < 1) {
        region[0] = boundsOf(boxes, count);
        return 1;
    }
    int edges[2 * REGION_MAX_BOXES];
    int edgeCount = 0;
    for (int i = 0; i < count; i++) {
        edges[edgeCount++] = boxes[i].top;
        edges[edgeCount++] = boxes[i].bottom;
    }
    sortInts(edges, edgeCount);
    int out = 0;
    int above = 0;
    int aboveCount = 0;
    for (int e = 0; e + 1 < edgeCount; e++) {
        if (edges[e] == edges[e + 1])
            continue;
        PixelBox spans[REGION_MAX_BOXES];
        const int spanCount = bandSpans(boxes, count, edges[e], edges[e + 1], spans);
        int same = spanCount == aboveCount && spanCount > 0
                   && region[above].bottom == edges[e];
        for (int i = 0; same && i < spanCount; i++)
            same = region[above + i].left == spans[i].left
                   && region[above + i].right == spans[i].right;
        if (same) {
            for (int i = 0; i < spanCount; i++)
                region[above + i].bottom = edges[e + 1];
            continue;
        }
        if (out + spanCount > room) {
            region[0] = boundsOf(boxes, count);
            return 1;
        }
        for (int i = 0; i < spanCount; i++)
            region[out + i] = spans[i];
        above = out;
        aboveCount = spanCount;
        out += spanCount;
    }
    return out;
}

static int zoomedSide(int side, double zoom)
{
    if (zoom < SMALLEST_ZOOM)
        zoom = SMALLEST_ZOOM;
    const int zoomed = (int)floor((double)side * zoom + 0.5);
    return zoomed < 1 ? 1 : zoomed;
}

void zoomedSize(int width, int height, double zoomX, double zoomY, int *zoomedWidth,
                int *zoomedHeight)
{
    *zoomedWidth = zoomedSide(width, zoomX);
    *zoomedHeight = zoomedSide(height, zoomY);
}

int zoomStep(int sourceSize, int zoomed)
{
    return (int)(FIXED_ONE * (double)sourceSize / (double)zoomed);
}

int zoomSample(int i, int step, int sourceSize)
{
    const int last = sourceSize * 65536 - 1;
    const int position = i * step;
    return (position > last ? last : position) >> 16;
}

void zoomWords(const PixelPlane &source, const PixelPlane &target)
{
    const int stepX = zoomStep(source.width, target.width);
    const int stepY = zoomStep(source.height, target.height);
    for (int y = 0; y < target.height; y++) {
        const int sample = zoomSample(y, stepY, source.height);
        const uint32_t *from = source.pixels + sample * source.pitch;
        uint32_t *to = target.pixels + y * target.pitch;
        for (int x = 0; x < target.width; x++)
            to[x] = from[zoomSample(x, stepX, source.width)];
    }
}

void convertRgb(const uint8_t *source, int width, int height, int sourcePitchBytes, long key,
                uint32_t *target, int targetPitch)
{
    for (int y = 0; y < height; y++) {
        const uint8_t *from = source + y * sourcePitchBytes;
        uint32_t *to = target + y * targetPitch;
        for (int x = 0; x < width; x++, from += 3) {
            const long value = (long)from[0] | (long)from[1] << 8 | (long)from[2] << 16;
            to[x] = value == key ? 0u
                                 : 0xFF000000u | (uint32_t)from[0] << 16
                                       | (uint32_t)from[1] << 8 | from[2];
        }
    }
}

void findOpaqueRuns(const uint32_t *pixels, int width, int height, int pitch,
                    int16_t *firstOpaque, int16_t *lastOpaque)
{
    for (int y = 0; y < height; y++) {
        const uint32_t *row = pixels + y * pitch;
        int first = 0;
        while (first < width && (row[first] >> 24) == 0)
            first++;
        int last = width - 1;
        while (last > first && (row[last] >> 24) == 0)
            last--;
        firstOpaque[y] = (int16_t)first;
        lastOpaque[y] = (int16_t)(first < width ? last : -1);
    }
}

// SDL's generic blend, d + floor(((s - d) * a + 255) / 256) per channel, is
// (d * (256 - a) + s * a + 255) >> 8 with nothing negative, so red and blue share one word and
// the source's part can be worked out beforehand: per pixel the red and blue part, then alpha
// over the green part.
// The top byte of the second word holds 256 - a, which for a clear pixel overflows to 0: a
// clear pixel is never blended.
void premultiplyPixels(const uint32_t *pixels, int count, uint32_t *terms)
{
    for (int i = 0; i < count; i++) {
        const uint32_t s = pixels[i];
        const uint32_t a = s >> 24;
        terms[2 * i] = (s & 0x00FF00FFu) * a + 0x00FF00FFu;
        terms[2 * i + 1] = (256 - a) << 24 | ((s & 0x0000FF00u) * a + 0x0000FF00u);
    }
}

void prepareRgba(const uint32_t *source, int width, int height, int sourcePitch,
                 uint32_t *terms, int16_t *firstOpaque, int16_t *lastOpaque)
{
    for (int y = 0; y < height; y++) {
        const uint32_t *from = source + y * sourcePitch;
        uint32_t *to = terms + 2 * y * width;
        for (int x = 0; x < width; x++) {
            const uint32_t p = from[x];
            const uint32_t a = p >> 24;
            // Red and blue sit the other way round in the display: the halves change places.
            const uint32_t redBlue = (p & 0x00FF00FFu) * a + 0x00FF00FFu;
            to[2 * x] = redBlue << 16 | redBlue >> 16;
            to[2 * x + 1] = (256 - a) << 24 | ((p & 0x0000FF00u) * a + 0x0000FF00u);
        }
        // The keep factor in the top byte is zero exactly where alpha is.
        int first = 0;
        while (first < width && (to[2 * first + 1] >> 24) == 0)
            first++;
        int last = width - 1;
        while (last > first && (to[2 * last + 1] >> 24) == 0)
            last--;
        firstOpaque[y] = (int16_t)first;
        lastOpaque[y] = (int16_t)(first < width ? last : -1);
    }
}

// One pixel of the blend from the source's terms; keep is 256 - a. The green term's top byte
// lands above the green result and is masked off. SDL's unsigned arithmetic carries into bit
// 24 when the new blue is below the old.
static inline uint32_t blendPixel(uint32_t redBlueTerm, uint32_t keepGreenTerm, uint32_t keep,
                                  uint32_t d)
{
    const uint32_t redBlue = (((d & 0x00FF00FFu) * keep + redBlueTerm) >> 8) & 0x00FF00FFu;
    const uint32_t green = (((d & 0x0000FF00u) * keep + keepGreenTerm) >> 8) & 0x0000FF00u;
    const uint32_t colour = redBlue | green;
    return (redBlue & 0xFFu) < (d & 0xFFu) ? colour | 0x01000000u : colour;
}

// The first destination column i >= 0 whose sample is at least column, and the last whose
// sample is at most column: where a row's clear ends begin and end once scaled.
static int firstColumnSampling(int column, int step)
{
    if (column <= 0)
        return 0;
    return (column * 65536 + step - 1) / step;
}

static int lastColumnSampling(int column, int step, int sourceSize)
{
    if (column >= sourceSize - 1)
        return 0x7FFFFFFF;
    return ((column + 1) * 65536 - 1) / step;
}

void scaleAndBlend(const BlendSource &source, int zoomedWidth, int zoomedHeight,
                   const PixelPlane &destination, int x, int y, const PixelBox &clip)
{
    PixelBox place = { x, y, x + zoomedWidth, y + zoomedHeight };
    const PixelBox whole = { 0, 0, destination.width, destination.height };
    const PixelBox box = intersectBoxes(intersectBoxes(place, clip), whole);
    if (boxIsEmpty(box))
        return;
    const int stepX = zoomStep(source.width, zoomedWidth);
    const int stepY = zoomStep(source.height, zoomedHeight);
    // Where in a row of terms each destination column of the box samples, once for every row;
    // inside the zoomed width zoomSurface's limit is never reached.
    int columns[PIXELS_MAX_SIDE];
    for (int column = box.left; column < box.right; column++)
        columns[column - box.left] = 2 * (((column - x) * stepX) >> 16);
    for (int row = box.top; row < box.bottom; row++) {
        const int sourceRow = zoomSample(row - y, stepY, source.height);
        const int first = source.firstOpaque[sourceRow];
        const int last = source.lastOpaque[sourceRow];
        if (first > last)
            continue;
        int left = x + firstColumnSampling(first, stepX);
        const int lastColumn = lastColumnSampling(last, stepX, source.width);
        int right = lastColumn >= zoomedWidth ? x + zoomedWidth : x + lastColumn + 1;
        if (left < box.left)
            left = box.left;
        if (right > box.right)
            right = box.right;
        if (left >= right)
            continue;
        const uint32_t *from = source.terms + 2 * sourceRow * source.pitch;
        uint32_t *to = destination.pixels + row * destination.pitch + left;
        const int *offset = columns + (left - box.left);
        const int count = right - left;
        // Two pixels a turn: the loop's own work is a good part of a pixel's.
        int i = 0;
        for (; i + 1 < count; i += 2) {
            const uint32_t *first = from + offset[i];
            const uint32_t *second = from + offset[i + 1];
            const uint32_t firstKeep = first[1] >> 24;
            const uint32_t secondKeep = second[1] >> 24;
            if (firstKeep != 0)
                to[i] = blendPixel(first[0], first[1], firstKeep, to[i]);
            if (secondKeep != 0)
                to[i + 1] = blendPixel(second[0], second[1], secondKeep, to[i + 1]);
        }
        if (i < count) {
            const uint32_t *last = from + offset[i];
            const uint32_t keep = last[1] >> 24;
            if (keep != 0)
                to[i] = blendPixel(last[0], last[1], keep, to[i]);
        }
    }
}

static inline uint32_t blendTextPixel(uint32_t s, uint32_t alpha, uint32_t d)
{
    if (alpha == 0xFF)
        return (s & 0x00FFFFFFu) | (d & 0xFF000000u);
    // Red and blue side by side in one word, green alone, as SDL does it.
    const uint32_t s1 = s & 0x00FF00FFu;
    uint32_t d1 = d & 0x00FF00FFu;
    d1 = (d1 + ((s1 - d1) * alpha >> 8)) & 0x00FF00FFu;
    const uint32_t sg = s & 0x0000FF00u;
    uint32_t dg = d & 0x0000FF00u;
    dg = (dg + ((sg - dg) * alpha >> 8)) & 0x0000FF00u;
    return d1 | dg | (d & 0xFF000000u);
}

void blendText(const TextSource &source, const PixelPlane &destination, int x, int y,
               const PixelBox &clip)
{
    const PixelPlane &text = source.plane;
    PixelBox place = { x, y, x + text.width, y + text.height };
    const PixelBox whole = { 0, 0, destination.width, destination.height };
    const PixelBox box = intersectBoxes(intersectBoxes(place, clip), whole);
    if (boxIsEmpty(box))
        return;
    for (int row = box.top; row < box.bottom; row++) {
        const int first = x + source.firstOpaque[row - y];
        const int last = x + source.lastOpaque[row - y];
        const int left = first > box.left ? first : box.left;
        const int right = last + 1 < box.right ? last + 1 : box.right;
        if (left >= right)
            continue;
        const uint32_t *from = text.pixels + (row - y) * text.pitch + (left - x);
        uint32_t *to = destination.pixels + row * destination.pitch + left;
        const int count = right - left;
        int i = 0;
        for (; i + 1 < count; i += 2) {
            const uint32_t first = from[i];
            const uint32_t second = from[i + 1];
            if ((first >> 24) != 0)
                to[i] = blendTextPixel(first, first >> 24, to[i]);
            if ((second >> 24) != 0)
                to[i + 1] = blendTextPixel(second, second >> 24, to[i + 1]);
        }
        if (i < count && (from[i] >> 24) != 0)
            to[i] = blendTextPixel(from[i], from[i] >> 24, to[i]);
    }
}

static double largest(double a, double b)
{
    return a > b ? a : b;
}

// rotozoomSurface's size and its sine and cosine of the angle, times 65536, as it takes them.
static void quarterTurnGeometry(int width, int height, int *turnedWidth, int *turnedHeight,
                                int *sine, int *cosine)
{
    const double radians = QUARTER_TURN_DEGREES * (PI / HALF_CIRCLE_DEGREES);
    const double sineZoom = sin(radians);
    const double cosineZoom = cos(radians);
    const double x = (double)(width / 2);
    const double y = (double)(height / 2);
    const double cx = cosineZoom * x;
    const double cy = cosineZoom * y;
    const double sx = sineZoom * x;
    const double sy = sineZoom * y;
    const double halfWidth = ceil(largest(largest(fabs(cx + sy), fabs(cx - sy)),
                                          largest(fabs(-cx + sy), fabs(-cx - sy))));
    const double halfHeight = ceil(largest(largest(fabs(sx + cy), fabs(sx - cy)),
                                           largest(fabs(-sx + cy), fabs(-sx - cy))));
    const int halfW = (int)halfWidth < 1 ? 1 : (int)halfWidth;
    const int halfH = (int)halfHeight < 1 ? 1 : (int)halfHeight;
    *turnedWidth = 2 * halfW;
    *turnedHeight = 2 * halfH;
    *sine = (int)(sineZoom * FIXED_ONE);
    *cosine = (int)(cosineZoom * FIXED_ONE);
}

QuarterTurn quarterTurnOf(int width, int height)
{
    QuarterTurn turn;
    int sine;
    int cosine;
    quarterTurnGeometry(width, height, &turn.width, &turn.height, &sine, &cosine);
    // rotozoomSurface's transform with a sine of 65536 and a cosine of 0, shifts written as
    // products: along a turned row its source column stays and its source row grows by one.
    turn.exact = sine == 65536 && cosine == 0;
    const int cx = turn.width / 2;
    const int cy = turn.height / 2;
    turn.firstColumn = cx + cy + (((width - turn.width) * 32768) >> 16);
    turn.firstRow = cy - cx + (((height - turn.height) * 32768) >> 16);
    return turn;
}

// The plain transposition, which is rotozoomSurface's turn wherever the sine of a quarter turn
// comes out as exactly one: with glibc's and dietlibc's sin alike (turn.exact, which the
// kernels' suite checks against rotozoomSurface itself).
void quarterTurn(const PixelPlane &source, const PixelPlane &target)
{
    const QuarterTurn turn = quarterTurnOf(source.width, source.height);
    // Every target row reads the same span of source rows.
    const int start = turn.firstRow;
    const int first = start < 0 ? -start : 0;
    const int end = source.height - start < target.width ? source.height - start : target.width;
    for (int y = 0; y < target.height; y++) {
        const int column = turn.firstColumn - y;
        if (column < 0 || column >= source.width)
            continue;
        uint32_t *to = target.pixels + y * target.pitch;
        const uint32_t *from = source.pixels + (start + first) * source.pitch + column;
        for (int x = first; x < end; x++, from += source.pitch)
            to[x] = *from;
    }
}

void findOpaqueColumnRuns(const uint32_t *pixels, int width, int height, int pitch,
                          int16_t *firstOpaque, int16_t *lastOpaque)
{
    for (int x = 0; x < width; x++) {
        const uint32_t *column = pixels + x;
        int first = 0;
        while (first < height && (column[first * pitch] >> 24) == 0)
            first++;
        int last = height - 1;
        while (last > first && (column[last * pitch] >> 24) == 0)
            last--;
        firstOpaque[x] = (int16_t)first;
        lastOpaque[x] = (int16_t)(first < height ? last : -1);
    }
}

void blendTurnedText(const TextSource &upright, const QuarterTurn &turn,
                     const PixelPlane &destination, int x, int y, const PixelBox &clip)
{
    const PixelPlane &text = upright.plane;
    // Held apart, so that the stores below are not taken to change it.
    const int pitch = text.pitch;
    PixelBox place = { x, y, x + turn.width, y + turn.height };
    const PixelBox whole = { 0, 0, destination.width, destination.height };
    const PixelBox box = intersectBoxes(intersectBoxes(place, clip), whole);
    if (boxIsEmpty(box))
        return;
    for (int row = box.top; row < box.bottom; row++) {
        const int column = turn.firstColumn - (row - y);
        if (column < 0 || column >= text.width)
            continue;
        // Turned column c shows source row firstRow + c.
        const int first = x + upright.firstOpaque[column] - turn.firstRow;
        const int last = x + upright.lastOpaque[column] - turn.firstRow;
        const int left = first > box.left ? first : box.left;
        const int right = last + 1 < box.right ? last + 1 : box.right;
        if (left >= right)
            continue;
        const uint32_t *from = text.pixels + (turn.firstRow + left - x) * pitch + column;
        uint32_t *to = destination.pixels + row * destination.pitch;
        int c = left;
        for (; c + 1 < right; c += 2, from += 2 * pitch) {
            const uint32_t first = from[0];
            const uint32_t second = from[pitch];
            if ((first >> 24) != 0)
                to[c] = blendTextPixel(first, first >> 24, to[c]);
            if ((second >> 24) != 0)
                to[c + 1] = blendTextPixel(second, second >> 24, to[c + 1]);
        }
        if (c < right && (*from >> 24) != 0)
            to[c] = blendTextPixel(*from, *from >> 24, to[c]);
    }
}

void copyPixels(const PixelPlane &source, const PixelPlane &destination, int x, int y,
                const PixelBox &clip)
{
    PixelBox place = { x, y, x + source.width, y + source.height };
    const PixelBox whole = { 0, 0, destination.width, destination.height };
    const PixelBox box = intersectBoxes(intersectBoxes(place, clip), whole);
    if (boxIsEmpty(box))
        return;
    const size_t bytes = (size_t)(box.right - box.left) * sizeof(uint32_t);
    for (int row = box.top; row < box.bottom; row++)
        memcpy(destination.pixels + row * destination.pitch + box.left,
               source.pixels + (row - y) * source.pitch + (box.left - x), bytes);
}
