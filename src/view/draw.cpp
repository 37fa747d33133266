// The drawing primitives: anchored and fitted pictures, upright and turned text, and the frames
// they are drawn in.
#include "view/draw.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL_rotozoom.h>
#include <SDL_ttf.h>

#include "assets/assets.h"
#include "platform/platform.h"
#include "view/pixels.h"

static const double QUARTER_TURN = 90.0;
static const double UNSCALED = 1.0;

static int anchored(int coordinate, int size, int anchor)
{
    if (anchor == ANCHOR_CENTRE)
        return coordinate - size / 2;
    if (anchor == ANCHOR_END)
        return coordinate - size;
    return coordinate;
}

// A zero-sized destination rectangle makes the blit copy the whole source and clip it, so
// positions off the destination are legal.
static int blitAt(SDL_Surface *source, SDL_Surface *destination, int x, int y)
{
    SDL_Rect place = { (Sint16)x, (Sint16)y, 0, 0 };
    return SDL_BlitSurface(source, NULL, destination, &place);
}

// The message names no file: SDL's error text is whatever an earlier call left there.
static void reportMissingPicture(void)
{
    printf("IMG_Load: cant load %s\n", SDL_GetError());
}

// Every frame is drawn with the same few pictures and texts, so the primitives keep what they
// make from them instead of making it again: a picture converted to the destination's format,
// a picture scaled to a box (for pictures that only SDL blends), a rendered text, and below, a
// picture or text made ready for the kernels. A kept copy is the very surface the call would
// otherwise have made, so nothing drawn, printed or left in SDL's error text changes; a copy
// is kept only when making it left that text alone. Each copy holds a reference to its
// picture, so a picture freed by its owner cannot pass its address on to another while a copy
// of it is kept. Pictures never change once drawn, and the fonts stay open for the whole run.
// The least recently used copy makes room for a new one.
enum {
    KEPT_CONVERSIONS = 2,
    // A slide draws four icons in each of its five steps; the last step's stay for the carousel
    // at rest, which then draws three of them on every pass.
    KEPT_SCALINGS = 8,
    // At rest: the light grey name, the description and the turned name; a slide renders the
    // incoming name once for its five steps and the carousel at rest after it.
    KEPT_TEXTS = 8,
    KEPT_TEXT_SIZE = 500,
    ERROR_TEXT_SIZE = 256
};

// In each kind of kept copy, a slot whose copy is NULL is free.
struct KeptConversion {
    SDL_Surface *copy;
    unsigned long lastUse;
    SDL_Surface *picture;
    Uint8 bitsPerPixel;
    Uint32 redMask, greenMask, blueMask;
};

struct KeptScaling {
    SDL_Surface *copy;
    unsigned long lastUse;
    SDL_Surface *picture;
    double width, height;
};

enum TextForm {
    TEXT_UPRIGHT,
    TEXT_TURNED
};

struct KeptText {
    SDL_Surface *copy;
    unsigned long lastUse;
    TTF_Font *font;
    SDL_Color colour;
    TextForm form;
    char text[KEPT_TEXT_SIZE];
};

static KeptConversion keptConversions[KEPT_CONVERSIONS];
static KeptScaling keptScalings[KEPT_SCALINGS];
static KeptText keptTexts[KEPT_TEXTS];
static unsigned long useCount = 0;

struct ErrorText {
    char text[ERROR_TEXT_SIZE];
};

static ErrorText currentError(void)
{
    ErrorText error;
    copyText(error.text, sizeof error.text, SDL_GetError());
    return error;
}

static int errorUnchanged(const ErrorText &before)
{
    return strcmp(before.text, SDL_GetError()) == 0;
}

// A free slot, else the one unused for longest.
template <typename Kept>
static Kept *slotToFill(Kept *table, int count)
{
    Kept *slot = &table[0];
    for (int i = 1; i < count && slot->copy != NULL; i++) {
        if (table[i].copy == NULL || table[i].lastUse < slot->lastUse)
            slot = &table[i];
    }
    return slot;
}

// Fills the slot with a copy of the picture, holding a reference to the picture; whatever the
// slot held before is freed and its picture released.
template <typename Kept>
static void keepPictureCopy(Kept *slot, SDL_Surface *picture, SDL_Surface *copy)
{
    picture->refcount++;
    if (slot->copy != NULL) {
        SDL_FreeSurface(slot->copy);
        SDL_FreeSurface(slot->picture);
    }
    slot->picture = picture;
    slot->copy = copy;
    slot->lastUse = ++useCount;
}

// Only an opaque blit onto a destination without alpha is a plain format conversion of each
// pixel; blended pictures are left as they are, since a converted copy blends differently.
static int convertsOnBlit(const SDL_Surface *picture, const SDL_Surface *destination)
{
    const SDL_PixelFormat *from = picture->format;
    const SDL_PixelFormat *to = destination->format;
    if ((picture->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY)) != 0 || from->Amask != 0
        || from->BytesPerPixel < 2 || to->BytesPerPixel < 2 || to->Amask != 0)
        return 0;
    return from->BitsPerPixel != to->BitsPerPixel || from->Rmask != to->Rmask
           || from->Gmask != to->Gmask || from->Bmask != to->Bmask;
}

static int isConversionFor(const KeptConversion &kept, const SDL_Surface *picture,
                           const SDL_PixelFormat *format)
{
    return kept.copy != NULL && kept.picture == picture
           && kept.bitsPerPixel == format->BitsPerPixel && kept.redMask == format->Rmask
           && kept.greenMask == format->Gmask && kept.blueMask == format->Bmask;
}

// The picture as the blit would convert it for the destination, made once; the picture itself
// when no conversion is needed or it cannot be kept.
static SDL_Surface *inDestinationFormat(SDL_Surface *picture, SDL_Surface *destination)
{
    if (destination == NULL || !convertsOnBlit(picture, destination))
        return picture;
    const SDL_PixelFormat *format = destination->format;
    for (int i = 0; i < KEPT_CONVERSIONS; i++) {
        KeptConversion &kept = keptConversions[i];
        if (isConversionFor(kept, picture, format)) {
            kept.lastUse = ++useCount;
            return kept.copy;
        }
    }
    // The plain blit makes no conversion of its own, so one that fails must leave no trace.
    const ErrorText before = currentError();
    SDL_Surface *copy = SDL_ConvertSurface(picture, destination->format, SDL_SWSURFACE);
    if (copy == NULL || !errorUnchanged(before)) {
        SDL_FreeSurface(copy);
        SDL_SetError("%s", before.text);
        return picture;
    }
    KeptConversion *slot = slotToFill(keptConversions, KEPT_CONVERSIONS);
    keepPictureCopy(slot, picture, copy);
    slot->bitsPerPixel = format->BitsPerPixel;
    slot->redMask = format->Rmask;
    slot->greenMask = format->Gmask;
    slot->blueMask = format->Bmask;
    return copy;
}

// The display in the one layout the kernels draw on: 0xXXRRGGBB words.
static int kernelsDrawOn(const SDL_Surface *destination)
{
    const SDL_PixelFormat *format = destination->format;
    return format->BitsPerPixel == 32 && format->BytesPerPixel == 4
           && format->Rmask == 0x00FF0000 && format->Gmask == 0x0000FF00
           && format->Bmask == 0x000000FF && format->Amask == 0 && destination->pitch % 4 == 0
           && destination->w <= PIXELS_MAX_SIDE && destination->h <= PIXELS_MAX_SIDE;
}

static PixelPlane planeOf(const SDL_Surface *surface)
{
    PixelPlane plane;
    plane.pixels = (uint32_t *)surface->pixels;
    plane.width = surface->w;
    plane.height = surface->h;
    plane.pitch = surface->pitch / 4;
    return plane;
}

static PixelBox boxOf(const SDL_Rect &rect)
{
    PixelBox box = { rect.x, rect.y, rect.x + rect.w, rect.y + rect.h };
    return box;
}

// How SDL blends a picture: per pixel through its generic blit (SDL_image's RGBA, and 24-bit
// pictures, which zoomSurface turns into that RGBA first), or not through the kernels at all.
enum BlendKind {
    BLEND_BY_SDL,
    BLEND_RGBA,
    BLEND_RGB,
    // Rendered text, which is blended as it is and only needs its clear ends found, upright
    // or read turned.
    BLEND_TEXT,
    BLEND_TURNED_TEXT
};

static BlendKind blendKindOf(const SDL_Surface *picture)
{
    if (SDL_BYTEORDER != SDL_LIL_ENDIAN || picture->w < 1 || picture->h < 1
        || picture->w > PIXELS_MAX_SIDE || picture->h > PIXELS_MAX_SIDE)
        return BLEND_BY_SDL;
    const SDL_PixelFormat *format = picture->format;
    const int masksRgb = format->Rmask == 0x000000FF && format->Gmask == 0x0000FF00
                         && format->Bmask == 0x00FF0000;
    if (!masksRgb)
        return BLEND_BY_SDL;
    if (format->BytesPerPixel == 4 && format->Amask == 0xFF000000
        && (picture->flags & SDL_SRCCOLORKEY) == 0 && picture->pitch % 4 == 0)
        return BLEND_RGBA;
    if (format->BytesPerPixel == 3 && format->Amask == 0 && (picture->flags & SDL_SRCALPHA) == 0)
        return BLEND_RGB;
    return BLEND_BY_SDL;
}

// SDL blits the picture itself by the same generic blend only when its alpha is per pixel.
static int blitBlends(const SDL_Surface *picture)
{
    return blendKindOf(picture) == BLEND_RGBA && (picture->flags & SDL_SRCALPHA) != 0
           && picture->format->alpha == SDL_ALPHA_OPAQUE;
}

// A picture made ready for the blending kernel, shared by reference between the kept table
// and the frames that draw it; it holds a reference to its picture.
struct Prepared {
    int references;
    unsigned long lastUse;
    SDL_Surface *picture;
    BlendSource source;  // pictures
    TextSource text;     // texts; turned ones have their runs by column
    int turned;
    QuarterTurn turn;
};

enum {
    // At most four icons, the gauge and three texts in a frame, and the frame before it.
    KEPT_PREPARED = 16
};

static Prepared *keptPrepared[KEPT_PREPARED];

static void releasePrepared(Prepared *prepared)
{
    if (prepared != NULL && --prepared->references == 0) {
        SDL_FreeSurface(prepared->picture);
        free(prepared);
    }
}

static Prepared *makePreparedText(SDL_Surface *text, int turned)
{
    const int runs = turned ? text->w : text->h;
    Prepared *prepared =
        (Prepared *)malloc(sizeof(Prepared) + 2 * (size_t)runs * sizeof(int16_t));
    if (prepared == NULL)
        return NULL;
    int16_t *first = (int16_t *)(prepared + 1);
    int16_t *last = first + runs;
    const PixelPlane plane = planeOf(text);
    prepared->text.plane = plane;
    prepared->text.firstOpaque = first;
    prepared->text.lastOpaque = last;
    prepared->turned = turned;
    prepared->turn = quarterTurnOf(text->w, text->h);
    if (turned)
        findOpaqueColumnRuns(plane.pixels, plane.width, plane.height, plane.pitch, first, last);
    else
        findOpaqueRuns(plane.pixels, plane.width, plane.height, plane.pitch, first, last);
    memset(&prepared->source, 0, sizeof prepared->source);
    text->refcount++;
    prepared->references = 1;
    prepared->picture = text;
    prepared->lastUse = ++useCount;
    return prepared;
}

static Prepared *makePrepared(SDL_Surface *picture, BlendKind kind)
{
    if (kind == BLEND_TEXT || kind == BLEND_TURNED_TEXT)
        return makePreparedText(picture, kind == BLEND_TURNED_TEXT);
    const int w = picture->w;
    const int h = picture->h;
    const size_t runs = (size_t)h * sizeof(int16_t);
    const size_t count = (size_t)w * h;
    const size_t size = sizeof(Prepared) + 2 * count * sizeof(uint32_t) + 2 * runs;
    Prepared *prepared = (Prepared *)malloc(size);
    if (prepared == NULL)
        return NULL;
    // The picture in the display's order goes in the second half, then becomes the terms.
    uint32_t *terms = (uint32_t *)(prepared + 1);
    uint32_t *pixels = terms + count;
    int16_t *first = (int16_t *)(terms + 2 * count);
    int16_t *last = first + h;
    if (SDL_MUSTLOCK(picture) && SDL_LockSurface(picture) != 0) {
        free(prepared);
        return NULL;
    }
    if (kind == BLEND_RGBA) {
        prepareRgba((const uint32_t *)picture->pixels, w, h, picture->pitch / 4, terms, first,
                    last);
    } else {
        // SDL compares the key with the pixel's colour bits only.
        const Uint32 colorkey = picture->format->colorkey;
        const long key = (picture->flags & SDL_SRCCOLORKEY) != 0 && colorkey <= 0x00FFFFFFu
                             ? (long)colorkey
                             : -1L;
        convertRgb((const Uint8 *)picture->pixels, w, h, picture->pitch, key, pixels, w);
        findOpaqueRuns(pixels, w, h, w, first, last);
        premultiplyPixels(pixels, (int)count, terms);
    }
    if (SDL_MUSTLOCK(picture))
        SDL_UnlockSurface(picture);
    picture->refcount++;
    prepared->references = 1;
    prepared->picture = picture;
    prepared->lastUse = ++useCount;
    prepared->source.terms = terms;
    prepared->source.width = w;
    prepared->source.height = h;
    prepared->source.pitch = w;
    prepared->source.firstOpaque = first;
    prepared->source.lastOpaque = last;
    memset(&prepared->text, 0, sizeof prepared->text);
    memset(&prepared->turn, 0, sizeof prepared->turn);
    prepared->turned = 0;
    return prepared;
}

// The prepared copy of the picture, made once and kept; NULL when it cannot be made.
static Prepared *preparedFor(SDL_Surface *picture, BlendKind kind)
{
    int slot = 0;
    for (int i = 0; i < KEPT_PREPARED; i++) {
        Prepared *kept = keptPrepared[i];
        if (kept != NULL && kept->picture == picture) {
            kept->lastUse = ++useCount;
            return kept;
        }
        if (keptPrepared[slot] != NULL
            && (kept == NULL || kept->lastUse < keptPrepared[slot]->lastUse))
            slot = i;
    }
    Prepared *prepared = makePrepared(picture, kind);
    if (prepared == NULL)
        return NULL;
    releasePrepared(keptPrepared[slot]);
    keptPrepared[slot] = prepared;
    return prepared;
}

// What a primitive draws, noted so that a frame can be drawn where it differs from the frame
// that the display holds. Each command holds a reference to what it draws, so that a surface
// noted in a kept frame cannot be freed and its address given to another.
enum CommandKind {
    COMMAND_COPY,   // a picture in the display's format, copied
    COMMAND_BLEND,  // a prepared picture, scaled and blended
    COMMAND_TEXT,   // a rendered text, prepared and blended
    COMMAND_SDL     // any other surface, blitted by SDL
};

struct DrawCommand {
    CommandKind kind;
    SDL_Surface *surface;
    Prepared *prepared;
    // Where the drawn picture stands and its drawn size, as the blit would place it.
    int x, y, width, height;
    // The destination's clip rectangle when the primitive was called.
    PixelBox clip;
};

static PixelBox commandBounds(const DrawCommand &command)
{
    const PixelBox place = { command.x, command.y, command.x + command.width,
                             command.y + command.height };
    return intersectBoxes(place, command.clip);
}

static int sameCommand(const DrawCommand &a, const DrawCommand &b)
{
    return a.kind == b.kind && a.surface == b.surface && a.prepared == b.prepared && a.x == b.x
           && a.y == b.y && a.width == b.width && a.height == b.height
           && a.clip.left == b.clip.left && a.clip.top == b.clip.top
           && a.clip.right == b.clip.right && a.clip.bottom == b.clip.bottom;
}

static void holdCommand(const DrawCommand &command)
{
    if (command.surface != NULL)
        command.surface->refcount++;
    if (command.prepared != NULL)
        command.prepared->references++;
}

static void releaseCommand(const DrawCommand &command)
{
    SDL_FreeSurface(command.surface);
    releasePrepared(command.prepared);
}

// Draws what the command draws, limited to the box. Returns the blit's result.
static int runCommand(const DrawCommand &command, SDL_Surface *destination, const PixelBox &box)
{
    const PixelBox limit = intersectBoxes(command.clip, box);
    if (command.kind == COMMAND_SDL) {
        if (boxIsEmpty(limit))
            return 0;
        SDL_Rect saved;
        SDL_GetClipRect(destination, &saved);
        SDL_Rect clip = { (Sint16)limit.left, (Sint16)limit.top,
                          (Uint16)(limit.right - limit.left), (Uint16)(limit.bottom - limit.top) };
        SDL_SetClipRect(destination, &clip);
        const int result = blitAt(command.surface, destination, command.x, command.y);
        SDL_SetClipRect(destination, &saved);
        return result;
    }
    if (boxIsEmpty(intersectBoxes(commandBounds(command), limit)))
        return 0;
    if (SDL_MUSTLOCK(destination) && SDL_LockSurface(destination) != 0)
        return -1;
    const PixelPlane display = planeOf(destination);
    if (command.kind == COMMAND_COPY)
        copyPixels(planeOf(command.surface), display, command.x, command.y, limit);
    else if (command.kind == COMMAND_TEXT)
        if (command.prepared->turned)
            blendTurnedText(command.prepared->text, command.prepared->turn, display, command.x,
                            command.y, limit);
        else
            blendText(command.prepared->text, display, command.x, command.y, limit);
    else
        scaleAndBlend(command.prepared->source, command.width, command.height, display,
                      command.x, command.y, limit);
    if (SDL_MUSTLOCK(destination))
        SDL_UnlockSurface(destination);
    return 0;
}

// Frames. Between beginFrame and finishFrame the primitives only note what they draw on the
// frame's destination; finishFrame then draws it where it differs from the frame that the
// destination holds. A surface that is page-flipped holds the frame drawn two presentations
// ago, any other the last one.
enum {
    FRAME_COMMANDS = 32,
    FRAME_BUFFERS = 2,
    // Dirty boxes merged into at most this many; more become one.
    DIRTY_BOXES = 2 * FRAME_COMMANDS
};

struct Frame {
    int count;
    DrawCommand commands[FRAME_COMMANDS];
    // Where the frame was drawn: a flip may move the pixels, a new video mode resize them.
    void *pixels;
    int width, height, pitch;
};

static Frame drawing;
static Frame held[FRAME_BUFFERS];
static SDL_Surface *frameDestination = NULL;
static int frameOpen = 0;
static unsigned long presentations = 0;

static void emptyFrame(Frame *frame)
{
    for (int i = 0; i < frame->count; i++)
        releaseCommand(frame->commands[i]);
    frame->count = 0;
    frame->pixels = NULL;
}

static int pageFlipped(const SDL_Surface *destination)
{
    const Uint32 both = SDL_HWSURFACE | SDL_DOUBLEBUF;
    return (destination->flags & both) == both;
}

// The video surface is never freed by SDL_FreeSurface, so no reference is needed to keep it.
static void holdDestination(SDL_Surface *destination)
{
    if (destination != SDL_GetVideoSurface())
        destination->refcount++;
}

static void runCommands(const Frame &frame, SDL_Surface *destination, const PixelBox &box)
{
    for (int i = 0; i < frame.count; i++)
        runCommand(frame.commands[i], destination, box);
}

void forgetFrames(void)
{
    // What an open frame has noted is drawn as it would have been drawn at once.
    if (frameOpen) {
        const PixelBox whole = { 0, 0, frameDestination->w, frameDestination->h };
        runCommands(drawing, frameDestination, whole);
    }
    for (int i = 0; i < FRAME_BUFFERS; i++)
        emptyFrame(&held[i]);
    emptyFrame(&drawing);
    frameOpen = 0;
    if (frameDestination != NULL && frameDestination != SDL_GetVideoSurface())
        SDL_FreeSurface(frameDestination);
    frameDestination = NULL;
}

void beginFrame(SDL_Surface *destination)
{
    finishFrame();
    if (destination != frameDestination)
        forgetFrames();
    emptyFrame(&drawing);
    frameOpen = 0;
    if (destination == NULL || destination->locked || !kernelsDrawOn(destination))
        return;
    if (frameDestination == NULL) {
        holdDestination(destination);
        frameDestination = destination;
    }
    frameOpen = 1;
}

void framePresented(void)
{
    presentations++;
}

static void drawNow(const DrawCommand &command, SDL_Surface *destination)
{
    const PixelBox whole = { 0, 0, destination->w, destination->h };
    runCommand(command, destination, whole);
}

static int coversDestination(const DrawCommand &command, const SDL_Surface *destination)
{
    const PixelBox bounds = commandBounds(command);
    return command.kind == COMMAND_COPY && bounds.left <= 0 && bounds.top <= 0
           && bounds.right >= destination->w && bounds.bottom >= destination->h;
}

// Draws the command now, or notes it in the open frame. The command's references are the
// caller's; the frame takes its own. Returns what the blit returns.
static int draw(const DrawCommand &command, SDL_Surface *destination)
{
    if (destination == NULL || !frameOpen || destination != frameDestination) {
        if (destination == frameDestination)
            forgetFrames();
        if (command.kind == COMMAND_SDL)
            return blitAt(command.surface, destination, command.x, command.y);
        drawNow(command, destination);
        return 0;
    }
    // What an opaque picture covers whole is never seen.
    if (coversDestination(command, destination))
        emptyFrame(&drawing);
    if (drawing.count == FRAME_COMMANDS) {
        // Too much for one frame: what is noted is drawn in full, the rest as it comes.
        forgetFrames();
        return draw(command, destination);
    }
    holdCommand(command);
    drawing.commands[drawing.count++] = command;
    return 0;
}

static int unionIfTouching(PixelBox *a, const PixelBox &b)
{
    if (a->left > b.right || b.left > a->right || a->top > b.bottom || b.top > a->bottom)
        return 0;
    a->left = a->left < b.left ? a->left : b.left;
    a->top = a->top < b.top ? a->top : b.top;
    a->right = a->right > b.right ? a->right : b.right;
    a->bottom = a->bottom > b.bottom ? a->bottom : b.bottom;
    return 1;
}

// Adds a box to a set of boxes that do not touch each other, merging where they would.
static void addDirty(PixelBox *boxes, int *count, PixelBox box)
{
    if (boxIsEmpty(box))
        return;
    int merged = 1;
    while (merged) {
        merged = 0;
        for (int i = 0; i < *count; i++) {
            if (unionIfTouching(&box, boxes[i])) {
                boxes[i] = boxes[--*count];
                merged = 1;
                break;
            }
        }
    }
    boxes[(*count)++] = box;
}

// The boxes in which the new frame differs from the held one: around every command that one
// of them has and the other has not, in the same order.
static int differences(const Frame &before, const Frame &after, PixelBox *boxes)
{
    int count = 0;
    char matched[FRAME_COMMANDS];
    memset(matched, 0, sizeof matched);
    int from = 1;
    for (int i = 1; i < after.count; i++) {
        int found = -1;
        for (int j = from; j < before.count && found < 0; j++)
            if (sameCommand(before.commands[j], after.commands[i]))
                found = j;
        if (found < 0) {
            addDirty(boxes, &count, commandBounds(after.commands[i]));
        } else {
            matched[found] = 1;
            from = found + 1;
        }
    }
    for (int j = 1; j < before.count; j++)
        if (!matched[j])
            addDirty(boxes, &count, commandBounds(before.commands[j]));
    return count;
}

void finishFrame(void)
{
    if (!frameOpen)
        return;
    frameOpen = 0;
    SDL_Surface *destination = frameDestination;
    Frame &before = held[pageFlipped(destination) ? presentations % FRAME_BUFFERS : 0];
    const PixelBox whole = { 0, 0, destination->w, destination->h };
    PixelBox boxes[DIRTY_BOXES];
    int count = 1;
    boxes[0] = whole;
    // Only a frame over the same opaque picture as the held one can be drawn in part.
    if (before.count > 0 && drawing.count > 0 && before.pixels == destination->pixels
        && before.width == destination->w && before.height == destination->h
        && before.pitch == destination->pitch
        && coversDestination(drawing.commands[0], destination)
        && sameCommand(before.commands[0], drawing.commands[0]))
        count = differences(before, drawing, boxes);
    for (int b = 0; b < count; b++)
        runCommands(drawing, destination, boxes[b]);
    emptyFrame(&before);
    before = drawing;
    before.pixels = destination->pixels;
    before.width = destination->w;
    before.height = destination->h;
    before.pitch = destination->pitch;
    drawing.count = 0;
}

static DrawCommand commandFor(CommandKind kind, SDL_Surface *surface, Prepared *prepared,
                              SDL_Surface *destination, int x, int y, int width, int height)
{
    DrawCommand command;
    command.kind = kind;
    command.surface = surface;
    command.prepared = prepared;
    command.x = (Sint16)x;
    command.y = (Sint16)y;
    command.width = width;
    command.height = height;
    const PixelBox none = { 0, 0, 0, 0 };
    command.clip = destination != NULL ? boxOf(destination->clip_rect) : none;
    return command;
}

// A picture copied by SDL as it is: opaque and already in the display's format.
static int copiedAsIs(const SDL_Surface *picture, const SDL_Surface *destination)
{
    const SDL_PixelFormat *from = picture->format;
    const SDL_PixelFormat *to = destination->format;
    return (picture->flags & (SDL_SRCALPHA | SDL_SRCCOLORKEY)) == 0 && from->Amask == 0
           && from->BytesPerPixel == 4 && from->Rmask == to->Rmask && from->Gmask == to->Gmask
           && from->Bmask == to->Bmask && picture->pitch % 4 == 0;
}

static int kernelsCanDrawOn(const SDL_Surface *destination)
{
    return destination != NULL && destination->locked == 0 && kernelsDrawOn(destination);
}

int drawPicture(SDL_Surface *picture, SDL_Surface *destination, int x, int y,
                int horizontal, int vertical)
{
    if (picture == NULL) {
        reportMissingPicture();
        return 1;
    }
    const int left = anchored(x, picture->w, horizontal);
    const int top = anchored(y, picture->h, vertical);
    if (kernelsCanDrawOn(destination) && blitBlends(picture)) {
        Prepared *prepared = preparedFor(picture, BLEND_RGBA);
        if (prepared != NULL)
            return draw(commandFor(COMMAND_BLEND, NULL, prepared, destination, left, top,
                                   picture->w, picture->h),
                        destination);
    }
    SDL_Surface *source = inDestinationFormat(picture, destination);
    const CommandKind kind = kernelsCanDrawOn(destination) && copiedAsIs(source, destination)
                                 ? COMMAND_COPY
                                 : COMMAND_SDL;
    return draw(commandFor(kind, source, NULL, destination, left, top, source->w, source->h),
                destination);
}

// The picture scaled to width x height, kept for the next call that asks for the same; NULL if
// it cannot be made. *kept tells whether the copy is kept or the caller's to free.
static SDL_Surface *scaledTo(SDL_Surface *picture, double width, double height, int *kept)
{
    for (int i = 0; i < KEPT_SCALINGS; i++) {
        KeptScaling &scaling = keptScalings[i];
        if (scaling.copy != NULL && scaling.picture == picture && scaling.width == width
            && scaling.height == height) {
            scaling.lastUse = ++useCount;
            *kept = 1;
            return scaling.copy;
        }
    }
    const ErrorText before = currentError();
    const double horizontalFactor = width / (double)picture->w;
    const double verticalFactor = height / (double)picture->h;
    SDL_Surface *copy = zoomSurface(picture, horizontalFactor, verticalFactor, SMOOTHING_OFF);
    *kept = copy != NULL && errorUnchanged(before);
    if (!*kept)
        return copy;
    KeptScaling *slot = slotToFill(keptScalings, KEPT_SCALINGS);
    keepPictureCopy(slot, picture, copy);
    slot->width = width;
    slot->height = height;
    return copy;
}

// The size zoomSurface gives the picture for the box, when the kernels can draw it so.
static int zoomedByKernels(const SDL_Surface *picture, double width, double height,
                           int *zoomedWidth, int *zoomedHeight)
{
    const double horizontalFactor = width / (double)picture->w;
    const double verticalFactor = height / (double)picture->h;
    // Negative factors mirror, and huge or undefined ones are SDL's business.
    if (!(horizontalFactor >= 0.0 && verticalFactor >= 0.0
          && horizontalFactor < (double)PIXELS_MAX_SIDE
          && verticalFactor < (double)PIXELS_MAX_SIDE))
        return 0;
    zoomedSize(picture->w, picture->h, horizontalFactor, verticalFactor, zoomedWidth,
               zoomedHeight);
    return *zoomedWidth <= PIXELS_MAX_SIDE && *zoomedHeight <= PIXELS_MAX_SIDE;
}

int drawPictureFitted(SDL_Surface *picture, SDL_Surface *destination, int x, int y,
                      double width, double height, int horizontal, int vertical)
{
    if (picture == NULL) {
        reportMissingPicture();
        return 1;
    }
    const BlendKind kind = blendKindOf(picture);
    int zoomedWidth = 0;
    int zoomedHeight = 0;
    if (kind != BLEND_BY_SDL && kernelsCanDrawOn(destination)
        && zoomedByKernels(picture, width, height, &zoomedWidth, &zoomedHeight)) {
        Prepared *prepared = preparedFor(picture, kind);
        if (prepared != NULL)
            return draw(commandFor(COMMAND_BLEND, NULL, prepared, destination,
                                   anchored(x, zoomedWidth, horizontal),
                                   anchored(y, zoomedHeight, vertical), zoomedWidth,
                                   zoomedHeight),
                        destination);
    }
    int kept = 0;
    SDL_Surface *scaled = scaledTo(picture, width, height, &kept);
    if (scaled == NULL)
        return 1;
    const int result = draw(commandFor(COMMAND_SDL, scaled, NULL, destination,
                                       anchored(x, scaled->w, horizontal),
                                       anchored(y, scaled->h, vertical), scaled->w, scaled->h),
                            destination);
    if (!kept)
        SDL_FreeSurface(scaled);
    return result;
}

static SDL_Color packColour(int red, int green, int blue)
{
    SDL_Color colour;
    colour.r = (Uint8)(red & 0xFF);
    colour.g = (Uint8)(green & 0xFF);
    colour.b = (Uint8)(blue & 0xFF);
    colour.unused = 0;
    return colour;
}

static int isTextFor(const KeptText &kept, TTF_Font *font, const char *text, SDL_Color colour,
                     TextForm form)
{
    return kept.copy != NULL && kept.font == font && kept.form == form
           && kept.colour.r == colour.r && kept.colour.g == colour.g && kept.colour.b == colour.b
           && strcmp(kept.text, text) == 0;
}

// The rendered text kept from an earlier call; NULL if none is.
static SDL_Surface *keptText(TTF_Font *font, const char *text, SDL_Color colour, TextForm form)
{
    for (int i = 0; i < KEPT_TEXTS; i++) {
        KeptText &kept = keptTexts[i];
        if (isTextFor(kept, font, text, colour, form)) {
            kept.lastUse = ++useCount;
            return kept.copy;
        }
    }
    return NULL;
}

// Returns whether the copy is kept; one that is not stays the caller's to free.
static int keepText(TTF_Font *font, const char *text, SDL_Color colour, TextForm form,
                    SDL_Surface *copy)
{
    KeptText *slot = slotToFill(keptTexts, KEPT_TEXTS);
    if (copy == NULL || strlen(text) >= sizeof slot->text)
        return 0;
    SDL_FreeSurface(slot->copy);
    copyText(slot->text, sizeof slot->text, text);
    slot->copy = copy;
    slot->font = font;
    slot->colour = colour;
    slot->form = form;
    slot->lastUse = ++useCount;
    return 1;
}

// The picture turned as rotozoomSurface(picture, 90, 1, 0) turns it, by the kernel when the
// picture has 32 bits a pixel, which rendered text has.
static SDL_Surface *turnedQuarter(SDL_Surface *picture)
{
    const SDL_PixelFormat *format = picture->format;
    if (format->BytesPerPixel != 4 || picture->pitch % 4 != 0 || picture->w > PIXELS_MAX_SIDE
        || picture->h > PIXELS_MAX_SIDE || SDL_MUSTLOCK(picture))
        return rotozoomSurface(picture, QUARTER_TURN, UNSCALED, SMOOTHING_OFF);
    const QuarterTurn turn = quarterTurnOf(picture->w, picture->h);
    SDL_Surface *turned = SDL_CreateRGBSurface(SDL_SWSURFACE, turn.width, turn.height, 32,
                                               format->Rmask, format->Gmask, format->Bmask,
                                               format->Amask);
    if (turned == NULL)
        return NULL;
    SDL_SetAlpha(turned, SDL_SRCALPHA, SDL_ALPHA_OPAQUE);
    quarterTurn(planeOf(picture), planeOf(turned));
    return turned;
}

// The text as the renderer makes it; a turned text is turned as it is drawn.
static SDL_Surface *renderText(TTF_Font *font, const char *text, SDL_Color colour)
{
    return TTF_RenderText_Blended(font, text, colour);
}

// Rendered text in the display's colour layout with alpha, which SDL blends by the blit that
// blendText follows.
static int textBlendable(const SDL_Surface *text)
{
    const SDL_PixelFormat *format = text->format;
    return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000
           && format->Gmask == 0x0000FF00 && format->Bmask == 0x000000FF
           && format->Amask == 0xFF000000 && (text->flags & SDL_SRCALPHA) != 0
           && (text->flags & SDL_SRCCOLORKEY) == 0 && format->alpha == SDL_ALPHA_OPAQUE
           && text->pitch % 4 == 0 && text->w <= PIXELS_MAX_SIDE && text->h <= PIXELS_MAX_SIDE
           && !SDL_MUSTLOCK(text);
}

// An empty text renders no surface; the blit then refuses it and nothing is drawn. Neither is
// kept, so both leave their error text as they always do.
static void drawText(TTF_Font *font, TextForm form, const char *text, SDL_Surface *destination,
                     int x, int y, int red, int green, int blue)
{
    const SDL_Color colour = packColour(red, green, blue);
    SDL_Surface *surface = keptText(font, text, colour, form);
    int kept = surface != NULL;
    if (!kept) {
        const ErrorText before = currentError();
        surface = renderText(font, text, colour);
        kept = errorUnchanged(before) && keepText(font, text, colour, form, surface);
    }
    if (surface == NULL) {
        blitAt(surface, destination, x, y);
        return;
    }
    // The kernels read a turned text from the upright one; SDL is given a turned copy.
    const int turned = form == TEXT_TURNED;
    Prepared *prepared = NULL;
    if (kernelsCanDrawOn(destination) && textBlendable(surface)
        && (!turned || quarterTurnOf(surface->w, surface->h).exact))
        prepared = preparedFor(surface, turned ? BLEND_TURNED_TEXT : BLEND_TEXT);
    if (prepared != NULL) {
        const int width = turned ? prepared->turn.width : surface->w;
        const int height = turned ? prepared->turn.height : surface->h;
        draw(commandFor(COMMAND_TEXT, NULL, prepared, destination, x, y, width, height),
             destination);
    } else {
        SDL_Surface *shown = turned ? turnedQuarter(surface) : surface;
        if (shown == NULL)
            blitAt(shown, destination, x, y);
        else
            draw(commandFor(COMMAND_SDL, shown, NULL, destination, x, y, shown->w, shown->h),
                 destination);
        if (turned)
            SDL_FreeSurface(shown);
    }
    if (!kept)
        SDL_FreeSurface(surface);
}

void drawTextLarge(const char *text, SDL_Surface *destination, int x, int y,
                   int red, int green, int blue)
{
    drawText(largeFont, TEXT_UPRIGHT, text, destination, x, y, red, green, blue);
}

void drawTextSmall(const char *text, SDL_Surface *destination, int x, int y,
                   int red, int green, int blue)
{
    drawText(smallFont, TEXT_UPRIGHT, text, destination, x, y, red, green, blue);
}

void drawTextLargeRotated(const char *text, SDL_Surface *destination, int x, int y,
                          int red, int green, int blue)
{
    drawText(largeFont, TEXT_TURNED, text, destination, x, y, red, green, blue);
}
