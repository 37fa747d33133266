// The frames on the display: noted, drawn only where they differ from what the display shows,
// and presented.
#include "view/frames.h"

#include "view/ahead.h"

// Between beginFrame and finishFrame the primitives only note what they draw on the frame's
// destination; finishFrame then draws it where it differs from the frame that the destination
// holds. A surface that is page-flipped holds the frame drawn two presentations ago, any other
// the last one.
enum { FRAME_BUFFERS = 2 };

static Frame drawing;
static Frame held[FRAME_BUFFERS];
static SDL_Surface *frameDestination = NULL;
static int frameOpen = 0;
static unsigned long presentations = 0;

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

// A noted command takes its own references.
int drawCommand(const DrawCommand &command, SDL_Surface *destination)
{
    if (notedAhead(command, destination))
        return 0;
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
    // The frame drawn ahead for this one is copied instead of drawn, and then let go.
    if (count > 0 && !drawnFromAhead(drawing, destination, region, count)) {
        for (int b = 0; b < count; b++)
            runCommands(drawing, destination, region[b]);
    }
    addChanges(&sinceShown, region, count);
    emptyFrame(&before);
    before = drawing;
    before.pixels = destination->pixels;
    before.width = destination->w;
    before.height = destination->h;
    before.pitch = destination->pitch;
    drawing.count = 0;
}

