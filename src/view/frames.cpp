// Frames of noted commands, drawn where they differ; prepared pictures and texts.
#include "view/frames.h"

#include <stdlib.h>
#include <string.h>

#include "assets/errortext.h"
#include "assets/memory.h"
#include "platform/platform.h"

// Uses of prepared copies, counted so that the least recently used one makes room.
static unsigned long useCount = 0;

int blitAt(SDL_Surface *source, SDL_Surface *destination, int x, int y)
{
    // A zero-sized destination rectangle makes the blit copy the whole source and clip it, so
    // positions off the destination are legal.
    SDL_Rect place = { (Sint16)x, (Sint16)y, 0, 0 };
    return SDL_BlitSurface(source, NULL, destination, &place);
}

int kernelsDrawOn(const SDL_Surface *destination)
{
    const SDL_PixelFormat *format = destination->format;
    return format->BitsPerPixel == 32 && format->BytesPerPixel == 4
           && format->Rmask == 0x00FF0000 && format->Gmask == 0x0000FF00
           && format->Bmask == 0x000000FF && format->Amask == 0 && destination->pitch % 4 == 0
           && destination->w <= PIXELS_MAX_SIDE && destination->h <= PIXELS_MAX_SIDE;
}

PixelPlane planeOf(const SDL_Surface *surface)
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

// Prepared copies are kept, and shared by reference with the frames that draw them.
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

// Memory for a prepared copy; when it is refused, what is kept only for speed is let go and it
// is asked for again.
static Prepared *allocatePrepared(size_t size)
{
    Prepared *prepared = (Prepared *)malloc(size);
    if (prepared == NULL && relieveMemory())
        prepared = (Prepared *)malloc(size);
    return prepared;
}

// The box around a text's runs, from where it is drawn: run i is row i of an upright text and
// the upright text's column i of a turned one, which shows as turned row firstColumn - i.
static PixelBox inkedBox(const TextSource &text, int runs, int turned, const QuarterTurn &turn)
{
    PixelBox inked = { 0, 0, 0, 0 };
    int found = 0;
    for (int i = 0; i < runs; i++) {
        if (text.lastOpaque[i] < text.firstOpaque[i])
            continue;
        const int row = turned ? turn.firstColumn - i : i;
        const int shift = turned ? -turn.firstRow : 0;
        const PixelBox run = { text.firstOpaque[i] + shift, row, text.lastOpaque[i] + 1 + shift,
                               row + 1 };
        const PixelBox both[2] = { found ? inked : run, run };
        inked = boundsOf(both, 2);
        found = 1;
    }
    return inked;
}

// A turned text is read from the upright one only where the turn is a plain transposition.
static Prepared *makePreparedText(SDL_Surface *text, int turned)
{
    const QuarterTurn turn = quarterTurnOf(text->w, text->h);
    if (turned && !turn.exact)
        return NULL;
    const int runs = turned ? text->w : text->h;
    Prepared *prepared =
        allocatePrepared(sizeof(Prepared) + 2 * (size_t)runs * sizeof(int16_t));
    if (prepared == NULL)
        return NULL;
    int16_t *first = (int16_t *)(prepared + 1);
    int16_t *last = first + runs;
    const PixelPlane plane = planeOf(text);
    prepared->text.plane = plane;
    prepared->text.firstOpaque = first;
    prepared->text.lastOpaque = last;
    prepared->turned = turned;
    prepared->turn = turn;
    if (turned)
        findOpaqueColumnRuns(plane.pixels, plane.width, plane.height, plane.pitch, first, last);
    else
        findOpaqueRuns(plane.pixels, plane.width, plane.height, plane.pitch, first, last);
    prepared->inked = inkedBox(prepared->text, runs, turned, turn);
    memset(&prepared->source, 0, sizeof prepared->source);
    prepared->references = 1;
    prepared->picture = text;
    prepared->lastUse = ++useCount;
    return prepared;
}

static Prepared *makePreparedPicture(SDL_Surface *picture, PreparedKind kind)
{
    const int w = picture->w;
    const int h = picture->h;
    const size_t runs = (size_t)h * sizeof(int16_t);
    const size_t count = (size_t)w * h;
    const size_t size = sizeof(Prepared) + 2 * count * sizeof(uint32_t) + 2 * runs;
    Prepared *prepared = allocatePrepared(size);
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
    if (kind == PREPARED_RGBA) {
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
    prepared->references = 1;
    prepared->picture = picture;
    prepared->kind = kind;
    prepared->lastUse = ++useCount;
    prepared->source.terms = terms;
    prepared->source.width = w;
    prepared->source.height = h;
    prepared->source.pitch = w;
    prepared->source.firstOpaque = first;
    prepared->source.lastOpaque = last;
    memset(&prepared->text, 0, sizeof prepared->text);
    memset(&prepared->turn, 0, sizeof prepared->turn);
    memset(&prepared->inked, 0, sizeof prepared->inked);
    prepared->turned = 0;
    return prepared;
}

// The picture is held from the start: letting go of memory on the way may drop every other
// reference to it before its pixels are read. The hold becomes the prepared copy's own.
static Prepared *makePrepared(SDL_Surface *picture, PreparedKind kind)
{
    picture->refcount++;
    Prepared *prepared = NULL;
    if (kind == PREPARED_TEXT || kind == PREPARED_TURNED_TEXT) {
        prepared = makePreparedText(picture, kind == PREPARED_TURNED_TEXT);
        if (prepared != NULL)
            prepared->kind = kind;
    } else {
        prepared = makePreparedPicture(picture, kind);
    }
    if (prepared == NULL)
        SDL_FreeSurface(picture);
    return prepared;
}

// The prepared copy of the picture, made once and kept; NULL when it cannot be made.
Prepared *preparedFor(SDL_Surface *picture, PreparedKind kind)
{
    int slot = 0;
    for (int i = 0; i < KEPT_PREPARED; i++) {
        Prepared *kept = keptPrepared[i];
        if (kept != NULL && kept->picture == picture && kept->kind == kind) {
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
    // Memory may have been let go on the way, the kept copies with it.
    if (keptPrepared[slot] != NULL) {
        for (int i = 0; i < KEPT_PREPARED; i++)
            if (keptPrepared[i] == NULL)
                slot = i;
    }
    releasePrepared(keptPrepared[slot]);
    keptPrepared[slot] = prepared;
    return prepared;
}

// Where the command may change the display: a text only where it is inked.
static PixelBox commandBounds(const DrawCommand &command)
{
    const PixelBox place = { command.x, command.y, command.x + command.width,
                             command.y + command.height };
    PixelBox bounds = intersectBoxes(place, command.clip);
    if (command.kind == COMMAND_TEXT) {
        const PixelBox &inked = command.prepared->inked;
        const PixelBox at = { command.x + inked.left, command.y + inked.top,
                              command.x + inked.right, command.y + inked.bottom };
        bounds = intersectBoxes(bounds, at);
    }
    return bounds;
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
    // Each command of two frames may differ.
    DIRTY_BOXES = 2 * FRAME_COMMANDS,
    // Boxes that do not overlap, for the union of those; more become one.
    REGION_BOXES = 4 * DIRTY_BOXES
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

// The frame being noted ahead, whether it held more than a frame can, and SDL's error text as
// it stood when it was begun.
static Frame ahead;
static SDL_Surface *aheadDestination = NULL;
static int aheadOverflowed = 0;
static KeptErrorText errorBeforeAhead;

// Frames drawn ahead, in the order drawn, each with the picture of what it shows. A frame that
// notes the same commands shows the same picture on any destination of that size, since it
// begins with an opaque picture over the whole of it. The pictures are kept for the next frames
// drawn ahead once made.
enum {
    // A slide's five steps and the frame at rest after it.
    FRAMES_AHEAD = 6
};

struct FrameAhead {
    Frame frame;
    SDL_Surface *shown;
};

static FrameAhead framesAhead[FRAMES_AHEAD];
static int framesAheadCount = 0;

// What changed on the frames' destination since the frame shown, and between the frame shown
// before it and that one, as boxes that may overlap; both are the whole destination until
// known.
enum { CHANGE_BOXES = REGION_MAX_BOXES / 2 };

struct Changes {
    int whole;
    int count;
    PixelBox boxes[CHANGE_BOXES];
};

static Changes sinceShown = { 1, 0, {} };
static Changes shownBefore = { 1, 0, {} };

static void changeWhole(Changes *changes)
{
    changes->whole = 1;
    changes->count = 0;
}

// Boxes past the room become the one box around all.
static void addChanges(Changes *changes, const PixelBox *boxes, int count)
{
    if (changes->whole)
        return;
    for (int i = 0; i < count; i++) {
        if (boxIsEmpty(boxes[i]))
            continue;
        if (changes->count == CHANGE_BOXES) {
            const PixelBox both[2] = { boundsOf(changes->boxes, changes->count), boxes[i] };
            changes->boxes[0] = boundsOf(both, 2);
            changes->count = 1;
            continue;
        }
        changes->boxes[changes->count++] = boxes[i];
    }
}

// The frames' destination was drawn on outside a frame: what it holds is not known.
static void drawnOutsideFrames(const SDL_Surface *destination)
{
    if (destination == frameDestination)
        changeWhole(&sinceShown);
}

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
    if (frameDestination != NULL)
        drawnOutsideFrames(frameDestination);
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

int pageDifferences(const SDL_Surface *display, SDL_Rect *rects, int room)
{
    if (display != frameDestination)
        changeWhole(&sinceShown);
    if (!sinceShown.whole && sinceShown.count == 0)
        return 0;
    if (sinceShown.whole || shownBefore.whole || room < 1) {
        if (room < 1)
            return 0;
        const SDL_Rect whole = { 0, 0, (Uint16)display->w, (Uint16)display->h };
        rects[0] = whole;
        return 1;
    }
    PixelBox boxes[2 * CHANGE_BOXES];
    int count = 0;
    for (int i = 0; i < sinceShown.count; i++)
        boxes[count++] = sinceShown.boxes[i];
    for (int i = 0; i < shownBefore.count; i++)
        boxes[count++] = shownBefore.boxes[i];
    const PixelBox surface = { 0, 0, display->w, display->h };
    for (int i = 0; i < count; i++)
        boxes[i] = intersectBoxes(boxes[i], surface);
    PixelBox region[REGION_BOXES];
    const int regionCount = regionOf(boxes, count, region, REGION_BOXES < room ? REGION_BOXES
                                                                                : room);
    for (int i = 0; i < regionCount; i++) {
        const SDL_Rect rect = { (Sint16)region[i].left, (Sint16)region[i].top,
                                (Uint16)(region[i].right - region[i].left),
                                (Uint16)(region[i].bottom - region[i].top) };
        rects[i] = rect;
    }
    return regionCount;
}

#ifdef CAROUSEL_SDL_FBCON
// In the console build's own SDL: 1 when it presented nothing, with no rectangle on its frame
// buffer; under another driver it flips the whole display.
#include <SDL_fbcon.h>
#endif

int presentFrame(SDL_Surface *display)
{
    SDL_Rect rects[REGION_BOXES];
    const int count = pageDifferences(display, rects, REGION_BOXES);
#ifdef CAROUSEL_SDL_FBCON
    const int presented = SDL_FBCON_FlipRects(display, count, rects);
    const int flipped = presented != 1;
    const int result = flipped ? presented : 0;
#else
    const int flipped = 1;
    const int result = SDL_Flip(display);
#endif
    // A frame equal to the one shown is not shown again: the page behind keeps the frame before
    // it, and what that one lacks stays for the next flip.
    if (count > 0) {
        shownBefore = sinceShown;
        sinceShown.whole = 0;
        sinceShown.count = 0;
    }
    if (flipped)
        framePresented();
    return result;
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

// What an opaque picture covers whole is never seen; a frame holds as many commands as it can.
static void noteAhead(const DrawCommand &command, SDL_Surface *destination)
{
    if (coversDestination(command, destination)) {
        emptyFrame(&ahead);
        aheadOverflowed = 0;
    }
    if (ahead.count == FRAME_COMMANDS) {
        aheadOverflowed = 1;
        return;
    }
    holdCommand(command);
    ahead.commands[ahead.count++] = command;
}

int drawingAhead(void)
{
    return aheadDestination != NULL;
}

// A noted command takes its own references.
int drawCommand(const DrawCommand &command, SDL_Surface *destination)
{
    if (aheadDestination != NULL && destination == aheadDestination) {
        noteAhead(command, destination);
        return 0;
    }
    if (destination == NULL || !frameOpen || destination != frameDestination) {
        if (destination == frameDestination)
            forgetFrames();
        drawnOutsideFrames(destination);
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
        return drawCommand(command, destination);
    }
    holdCommand(command);
    drawing.commands[drawing.count++] = command;
    return 0;
}

static void addDirty(PixelBox *boxes, int *count, const PixelBox &box)
{
    if (!boxIsEmpty(box))
        boxes[(*count)++] = box;
}

// The boxes around everything in which the new frame differs from the held one: every command
// that one of them has and the other has not, in the same order. They may overlap.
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

int beginFrameAhead(SDL_Surface *destination)
{
    finishFrame();
    finishFrameAhead();
    if (destination == NULL || destination->locked || !kernelsDrawOn(destination)
        || framesAheadCount == FRAMES_AHEAD)
        return 0;
    errorBeforeAhead = keepErrorText();
    aheadDestination = destination;
    aheadOverflowed = 0;
    return 1;
}

// The picture for a frame ahead of the destination's size and layout, kept from before if it
// has them.
static SDL_Surface *pictureAhead(SDL_Surface *kept, const SDL_Surface *destination)
{
    const SDL_PixelFormat *format = destination->format;
    if (kept != NULL && kept->w == destination->w && kept->h == destination->h)
        return kept;
    SDL_FreeSurface(kept);
    SDL_Surface *picture = SDL_CreateRGBSurface(SDL_SWSURFACE, destination->w, destination->h,
                                                32, format->Rmask, format->Gmask, format->Bmask,
                                                0);
    if (picture != NULL && (!kernelsDrawOn(picture) || SDL_MUSTLOCK(picture))) {
        SDL_FreeSurface(picture);
        picture = NULL;
    }
    return picture;
}

// Draws the frame noted ahead whole in a picture aside and keeps it; a frame drawn ahead just
// before over the same backdrop is copied first, and only what differs from it drawn.
void finishFrameAhead(void)
{
    if (aheadDestination == NULL)
        return;
    SDL_Surface *destination = aheadDestination;
    aheadDestination = NULL;
    FrameAhead &kept = framesAhead[framesAheadCount];
    if (!aheadOverflowed && ahead.count > 0 && coversDestination(ahead.commands[0], destination)
        && (kept.shown = pictureAhead(kept.shown, destination)) != NULL) {
        const PixelBox whole = { 0, 0, destination->w, destination->h };
        PixelBox region[REGION_BOXES];
        int count = 1;
        region[0] = whole;
        const FrameAhead *before = framesAheadCount > 0 ? &framesAhead[framesAheadCount - 1]
                                                        : NULL;
        if (before != NULL && before->frame.count > 0 && before->shown->w == destination->w
            && before->shown->h == destination->h
            && sameCommand(before->frame.commands[0], ahead.commands[0])) {
            copyPixels(planeOf(before->shown), planeOf(kept.shown), 0, 0, whole);
            PixelBox boxes[DIRTY_BOXES];
            count = regionOf(boxes, differences(before->frame, ahead, boxes), region,
                             REGION_BOXES);
        }
        for (int b = 0; b < count; b++)
            runCommands(ahead, kept.shown, region[b]);
        kept.frame = ahead;
        kept.frame.width = destination->w;
        kept.frame.height = destination->h;
        ahead.count = 0;
        framesAheadCount++;
    }
    emptyFrame(&ahead);
    restoreErrorText(errorBeforeAhead);
}

void forgetFramesAhead(void)
{
    for (int i = 0; i < framesAheadCount; i++)
        emptyFrame(&framesAhead[i].frame);
    framesAheadCount = 0;
}

int releaseKeptFrames(void)
{
    int released = framesAheadCount > 0;
    forgetFramesAhead();
    // A frame ahead being noted keeps its commands; only the pictures are let go.
    for (int i = 0; i < FRAMES_AHEAD; i++) {
        released |= framesAhead[i].shown != NULL;
        SDL_FreeSurface(framesAhead[i].shown);
        framesAhead[i].shown = NULL;
    }
    for (int i = 0; i < KEPT_PREPARED; i++) {
        released |= keptPrepared[i] != NULL;
        releasePrepared(keptPrepared[i]);
        keptPrepared[i] = NULL;
    }
    return released;
}

static long areaOf(const PixelBox *boxes, int count)
{
    long area = 0;
    for (int i = 0; i < count; i++)
        area += (long)(boxes[i].right - boxes[i].left) * (boxes[i].bottom - boxes[i].top);
    return area;
}

// The frame drawn ahead, for a destination of its size and over the same backdrop, that
// differs least from the frame, and the region where it differs (none when it notes the same
// commands); NULL when none is worth copying into the region to be drawn, of the given area:
// where they differ is drawn as well.
static FrameAhead *closestFrameAhead(const Frame &frame, const SDL_Surface *destination,
                                     long drawnArea, PixelBox *differing, int *differingCount)
{
    *differingCount = 0;
    for (int i = 0; i < framesAheadCount; i++) {
        FrameAhead &candidate = framesAhead[i];
        int same = candidate.frame.count == frame.count && frame.count > 0
                   && candidate.frame.width == destination->w
                   && candidate.frame.height == destination->h;
        for (int c = 0; same && c < frame.count; c++)
            same = sameCommand(candidate.frame.commands[c], frame.commands[c]);
        if (same)
            return &candidate;
    }
    FrameAhead *closest = NULL;
    long closestArea = drawnArea;
    PixelBox closestBoxes[DIRTY_BOXES];
    int closestCount = 0;
    for (int i = 0; i < framesAheadCount && frame.count > 0; i++) {
        FrameAhead &candidate = framesAhead[i];
        if (candidate.frame.count == 0 || candidate.frame.width != destination->w
            || candidate.frame.height != destination->h
            || !sameCommand(candidate.frame.commands[0], frame.commands[0]))
            continue;
        PixelBox boxes[DIRTY_BOXES];
        const int count = differences(candidate.frame, frame, boxes);
        const long area = areaOf(boxes, count);
        if (area < closestArea) {
            closest = &candidate;
            closestArea = area;
            closestCount = count;
            memcpy(closestBoxes, boxes, (size_t)count * sizeof boxes[0]);
        }
    }
    *differingCount = regionOf(closestBoxes, closestCount, differing, REGION_BOXES);
    return closest;
}

static void copyFromAhead(const FrameAhead &source, SDL_Surface *destination,
                          const PixelBox &box)
{
    if (SDL_MUSTLOCK(destination) && SDL_LockSurface(destination) != 0)
        return;
    copyPixels(planeOf(source.shown), planeOf(destination), 0, 0, box);
    if (SDL_MUSTLOCK(destination))
        SDL_UnlockSurface(destination);
}

void finishFrame(void)
{
    if (!frameOpen)
        return;
    frameOpen = 0;
    SDL_Surface *destination = frameDestination;
    Frame &before = held[pageFlipped(destination) ? presentations % FRAME_BUFFERS : 0];
    const PixelBox whole = { 0, 0, destination->w, destination->h };
    PixelBox region[REGION_BOXES];
    int count = 1;
    region[0] = whole;
    // Only a frame over the same opaque picture as the held one can be drawn in part.
    if (before.count > 0 && drawing.count > 0 && before.pixels == destination->pixels
        && before.width == destination->w && before.height == destination->h
        && before.pitch == destination->pitch
        && coversDestination(drawing.commands[0], destination)
        && sameCommand(before.commands[0], drawing.commands[0])) {
        PixelBox boxes[DIRTY_BOXES];
        count = regionOf(boxes, differences(before, drawing, boxes), region, REGION_BOXES);
    }
    // The frame drawn ahead for this one is copied instead of drawn, and then let go; where it
    // differs (a gauge whose picture changed since, say) this frame is drawn over the copy.
    PixelBox differing[REGION_BOXES];
    int differingCount = 0;
    FrameAhead *drawn = count == 0 ? NULL
                                   : closestFrameAhead(drawing, destination,
                                                       areaOf(region, count), differing,
                                                       &differingCount);
    for (int b = 0; b < count; b++) {
        if (drawn == NULL) {
            runCommands(drawing, destination, region[b]);
            continue;
        }
        copyFromAhead(*drawn, destination, region[b]);
        for (int d = 0; d < differingCount; d++) {
            const PixelBox part = intersectBoxes(region[b], differing[d]);
            if (!boxIsEmpty(part))
                runCommands(drawing, destination, part);
        }
    }
    if (drawn != NULL)
        emptyFrame(&drawn->frame);
    addChanges(&sinceShown, region, count);
    emptyFrame(&before);
    before = drawing;
    before.pixels = destination->pixels;
    before.width = destination->w;
    before.height = destination->h;
    before.pitch = destination->pitch;
    drawing.count = 0;
}

DrawCommand commandFor(CommandKind kind, SDL_Surface *surface, Prepared *prepared,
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

