// What the drawing primitives draw, as commands, and frames of them compared: the commands a
// frame notes, and the boxes in which two frames differ. view/frames.h draws frames on the
// display, view/ahead.h ahead of time.
#ifndef CAROUSEL_COMMANDS_H
#define CAROUSEL_COMMANDS_H

#include <SDL.h>

#include "view/pixels.h"
#include "view/prepared.h"

// SDL's blit of the whole source with its top-left corner at (x, y) narrowed to 16 bits,
// clipped to the destination; returns what SDL_UpperBlit returns.
int blitAt(SDL_Surface *source, SDL_Surface *destination, int x, int y);

enum CommandKind {
    COMMAND_COPY,   // a picture in the display's format, copied
    COMMAND_BLEND,  // a prepared picture, scaled and blended
    COMMAND_TEXT,   // a prepared text, blended
    COMMAND_SDL     // any other surface, blitted by SDL
};

// What a primitive draws. A command noted in a frame holds a reference to what it draws, so
// that a surface noted in a frame kept for later cannot be freed and its address given to
// another.
struct DrawCommand {
    CommandKind kind;
    SDL_Surface *surface;
    Prepared *prepared;
    // Where the drawn picture stands and its drawn size, as the blit would place it.
    int x, y, width, height;
    // The destination's clip rectangle when the primitive was called.
    PixelBox clip;
};

// The command for the destination as it stands; x and y are narrowed to 16 bits as SDL_Rect's
// are.
DrawCommand commandFor(CommandKind kind, SDL_Surface *surface, Prepared *prepared,
                       SDL_Surface *destination, int x, int y, int width, int height);

enum {
    FRAME_COMMANDS = 32,
    // Each command of two frames may differ.
    DIRTY_BOXES = 2 * FRAME_COMMANDS,
    // Boxes that do not overlap, for the union of those; more become one.
    REGION_BOXES = 4 * DIRTY_BOXES
};

// The commands of one frame, in the order drawn; each holds its own references.
struct Frame {
    int count;
    DrawCommand commands[FRAME_COMMANDS];
    // Where the frame was drawn: a flip may move the pixels, a new video mode resize them.
    void *pixels;
    int width, height, pitch;
};

// Where the command may change the display: a text only where it is inked.
PixelBox commandBounds(const DrawCommand &command);

int sameCommand(const DrawCommand &a, const DrawCommand &b);

// A command's references to what it draws, taken and given back.
void holdCommand(const DrawCommand &command);
void releaseCommand(const DrawCommand &command);

// Whether the command copies an opaque picture over the whole destination.
int coversDestination(const DrawCommand &command, const SDL_Surface *destination);

// Draws what the command draws, limited to the box. Returns the blit's result.
int runCommand(const DrawCommand &command, SDL_Surface *destination, const PixelBox &box);

// Draws the frame's commands, each limited to the box.
void runCommands(const Frame &frame, SDL_Surface *destination, const PixelBox &box);

// Gives back every command's references; the frame is then empty.
void emptyFrame(Frame *frame);

// The boxes (at most DIRTY_BOXES) around everything in which the frame after differs from the
// frame before, both over the same first command: every command that one of them has and the
// other has not, in the same order. They may overlap. Returns how many.
int differences(const Frame &before, const Frame &after, PixelBox *boxes);

// The boxes' areas added up.
long areaOf(const PixelBox *boxes, int count);

#endif
