// The frames drawn ahead: noted, drawn in pictures aside, and copied when their frame comes.
#include "view/ahead.h"

#include <string.h>

#include "common/errortext.h"
#include "view/frames.h"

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

// What an opaque picture covers whole is never seen; a frame holds as many commands as it can.
int notedAhead(const DrawCommand &command, SDL_Surface *destination)
{
    if (aheadDestination == NULL || destination != aheadDestination)
        return 0;
    if (coversDestination(command, destination)) {
        emptyFrame(&ahead);
        aheadOverflowed = 0;
    }
    if (ahead.count == FRAME_COMMANDS) {
        aheadOverflowed = 1;
        return 1;
    }
    holdCommand(command);
    ahead.commands[ahead.count++] = command;
    return 1;
}

int drawingAhead(void)
{
    return aheadDestination != NULL;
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

int evictFramesAhead(void)
{
    int evicted = framesAheadCount > 0;
    forgetFramesAhead();
    // A frame ahead being noted keeps its commands; only the pictures are evicted.
    for (int i = 0; i < FRAMES_AHEAD; i++) {
        evicted |= framesAhead[i].shown != NULL;
        SDL_FreeSurface(framesAhead[i].shown);
        framesAhead[i].shown = NULL;
    }
    return evicted;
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

// Where the frame drawn ahead differs (a gauge whose picture changed since, say) the frame is
// drawn over the copy.
int drawnFromAhead(const Frame &frame, SDL_Surface *destination, const PixelBox *region,
                   int count)
{
    PixelBox differing[REGION_BOXES];
    int differingCount = 0;
    FrameAhead *drawn = closestFrameAhead(frame, destination, areaOf(region, count), differing,
                                          &differingCount);
    if (drawn == NULL)
        return 0;
    for (int b = 0; b < count; b++) {
        copyFromAhead(*drawn, destination, region[b]);
        for (int d = 0; d < differingCount; d++) {
            const PixelBox part = intersectBoxes(region[b], differing[d]);
            if (!boxIsEmpty(part))
                runCommands(frame, destination, part);
        }
    }
    emptyFrame(&drawn->frame);
    return 1;
}
