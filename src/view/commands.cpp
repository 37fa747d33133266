// Commands and frames of them: their references, drawing them, and comparing two frames.
#include "view/commands.h"

#include <string.h>

// Returns SDL_BlitSurface's result: 0 when the blit worked, negative when it failed; the position
// is narrowed to Sint16, as SDL_Rect holds it.
int blitAt(SDL_Surface *source, SDL_Surface *destination, int x, int y)
{
    // A zero-sized destination rectangle makes the blit copy the whole source and clip it, so
    // positions off the destination are legal.
    SDL_Rect place = { (Sint16)x, (Sint16)y, 0, 0 };
    return SDL_BlitSurface(source, NULL, destination, &place);
}

// Turns SDL's corner and size into edges, the right and bottom ones exclusive: { 10, 20, 30, 40 }
// becomes { 10, 20, 40, 60 }.
static PixelBox boxOf(const SDL_Rect &rect)
{
    PixelBox box = { rect.x, rect.y, rect.x + rect.w, rect.y + rect.h };
    return box;
}

// The destination's clip as it stands now is kept in the command, so that a frame run later, on
// any surface, clips each command as it was clipped when noted.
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

// For text, only the inked part counts, offset by the position: text at x = 100 inked from 2 to 50
// spans 102 to 150, so its blank margins never make a region dirty.
PixelBox commandBounds(const DrawCommand &command)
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

// Surfaces and prepared copies are compared by identity, not by their pixels: the same picture
// held in two surfaces makes two different commands.
int sameCommand(const DrawCommand &a, const DrawCommand &b)
{
    return a.kind == b.kind && a.surface == b.surface && a.prepared == b.prepared && a.x == b.x
           && a.y == b.y && a.width == b.width && a.height == b.height
           && a.clip.left == b.clip.left && a.clip.top == b.clip.top
           && a.clip.right == b.clip.right && a.clip.bottom == b.clip.bottom;
}

// Each hold must be matched by one releaseCommand; the extra reference means that SDL_FreeSurface
// there drops only this one.
void holdCommand(const DrawCommand &command)
{
    if (command.surface != NULL)
        command.surface->refcount++;
    holdPrepared(command.prepared);
}

void releaseCommand(const DrawCommand &command)
{
    SDL_FreeSurface(command.surface);
    releasePrepared(command.prepared);
}

// Draws only inside both the kept clip and the given box. SDL blits go through SDL with the clip
// set for the call; every other kind writes into the locked pixels. Returns -1 when the lock
// fails.
int runCommand(const DrawCommand &command, SDL_Surface *destination, const PixelBox &box)
{
    const PixelBox limit = intersectBoxes(command.clip, box);
    if (command.kind == COMMAND_SDL) {
        if (boxIsEmpty(limit))
            return 0;
        // The destination's own clip is put back after the blit, so later drawing on it is not
        // narrowed.
        SDL_Rect saved;
        SDL_GetClipRect(destination, &saved);
        SDL_Rect clip = { (Sint16)limit.left, (Sint16)limit.top,
                          (Uint16)(limit.right - limit.left), (Uint16)(limit.bottom - limit.top) };
        SDL_SetClipRect(destination, &clip);
        const int result = blitAt(command.surface, destination, command.x, command.y);
        SDL_SetClipRect(destination, &saved);
        return result;
    }
    // A command with nothing inside the limit returns before the surface is locked.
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

// Only an opaque copy covers; its clipped bounds must reach all four edges of the destination.
int coversDestination(const DrawCommand &command, const SDL_Surface *destination)
{
    const PixelBox bounds = commandBounds(command);
    return command.kind == COMMAND_COPY && bounds.left <= 0 && bounds.top <= 0
           && bounds.right >= destination->w && bounds.bottom >= destination->h;
}

// Releases the references the commands hold; the pixels pointer is only cleared here, not freed.
void emptyFrame(Frame *frame)
{
    for (int i = 0; i < frame->count; i++)
        releaseCommand(frame->commands[i]);
    frame->count = 0;
    frame->pixels = NULL;
}

void runCommands(const Frame &frame, SDL_Surface *destination, const PixelBox &box)
{
    for (int i = 0; i < frame.count; i++)
        runCommand(frame.commands[i], destination, box);
}

// An empty box is dropped, so each command adds at most one box.
static void addDirty(PixelBox *boxes, int *count, const PixelBox &box)
{
    if (!boxIsEmpty(box))
        boxes[(*count)++] = box;
}

// The first commands are the same backdrop, and not compared.
int differences(const Frame &before, const Frame &after, PixelBox *boxes)
{
    int count = 0;
    char matched[FRAME_COMMANDS];
    memset(matched, 0, sizeof matched);
    // Matching moves forward only, so a reordering counts as a change: before [backdrop, A, B] and
    // after [backdrop, B, A] match B, leave A unmatched in both, and mark A's bounds twice.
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
    // A command of the frame before that found no match has gone or moved, so its old bounds are
    // drawn again.
    for (int j = 1; j < before.count; j++)
        if (!matched[j])
            addDirty(boxes, &count, commandBounds(before.commands[j]));
    return count;
}

// Overlapping boxes are counted once each, so the sum can exceed the area they cover; it is
// compared against the area of the region to be drawn.
long areaOf(const PixelBox *boxes, int count)
{
    long area = 0;
    for (int i = 0; i < count; i++)
        area += (long)(boxes[i].right - boxes[i].left) * (boxes[i].bottom - boxes[i].top);
    return area;
}

