// Frames: what the drawing primitives draw, noted as commands and drawn on the display only
// where a frame differs from the one the display shows, and the pictures and texts made ready
// once for the pixel kernels that draw them.
#ifndef CAROUSEL_FRAMES_H
#define CAROUSEL_FRAMES_H

#include <SDL.h>

#include "view/pixels.h"

// Frames. Between beginFrame and finishFrame the primitives only note what they draw on that
// destination, and finishFrame draws it there, only where it differs from what the destination
// already shows: nothing else may draw on the destination meanwhile, or forgetFrames must be
// called after it did. Outside a frame, and on any other surface, the primitives draw at once.
// Frames need a 32-bit display (0xRRGGBB); on any other everything is drawn at once. A frame
// begun while one is open finishes that one first.
void beginFrame(SDL_Surface *destination);
void finishFrame(void);

// The frame's destination has been presented. A page-flipped display (hardware surface,
// double buffer) is then drawn on in the buffer presented before, which holds the frame
// before last; any other keeps the frame last drawn.
void framePresented(void);

// Presents what was drawn on the display since the last presentation, then calls
// framePresented: every presentation goes through here, so that the flip and what the frames
// know of the buffers stay paired. With the console's own SDL only the rectangles of
// pageDifferences are converted into the page shown next, and nothing is written or shown
// when nothing changed since the frame shown; elsewhere the display is flipped whole. Returns
// what the flip returns (0 when nothing is flipped).
int presentFrame(SDL_Surface *display);

// The rectangles of the display in which the page that the next presentation writes may
// differ from what is drawn now: what changed since the frame shown, and between the frame
// shown before it and that one (a flip writes the page that holds the frame presented two
// flips earlier). Whatever was drawn on it outside a frame, and any display other than the
// frames' destination, counts as the whole display. Returns how many (at most room, the whole
// display if more would be needed); 0 when nothing changed since the frame shown.
int pageDifferences(const SDL_Surface *display, SDL_Rect *rects, int room);

// What the destination shows is no longer known: the next frame is drawn whole. What an open
// frame has noted is drawn at once, and the frame ends.
void forgetFrames(void);

// Frames drawn ahead, where there is time to spare, of frames that are to come. Between
// beginFrameAhead and finishFrameAhead the primitives only note what they would draw on the
// destination: nothing reaches it, nothing is printed, the battery device is not read (the
// gauge shows the level read last) and SDL's error text is left as it was; every picture and
// text the frame needs is made ready on the way. finishFrameAhead then draws the frame whole in
// a picture aside (only a frame that begins with an opaque picture over the whole destination)
// and keeps it. A frame later drawn over the same picture on a destination of that size, where
// it differs from what the destination shows, is copied from the frame ahead closest to it
// (the one that notes the same commands, or the fewest others) and drawn only where the two
// differ; that frame ahead is then let go. Up to six are kept (a slide's five steps and the
// frame at rest after it), with their pictures. beginFrameAhead returns 0, and nothing is
// noted, where frames cannot be drawn or six are kept (the primitives would then draw at once:
// draw nothing). An open frame is finished first.
int beginFrameAhead(SDL_Surface *destination);
void finishFrameAhead(void);
// Lets every frame drawn ahead go; their pictures stay for the next.
void forgetFramesAhead(void);
// Lets go of what is kept only for speed: the frames drawn ahead with their pictures, and the
// prepared copies of pictures and texts (those that frames still draw stay until those frames
// go). Returns whether anything was let go.
int releaseKeptFrames(void);
// Whether the primitives are noting a frame ahead.
int drawingAhead(void);

// The one display layout the kernels draw on: 32 bits, 0xXXRRGGBB.
int kernelsDrawOn(const SDL_Surface *destination);

PixelPlane planeOf(const SDL_Surface *surface);

// SDL's blit of the whole source with its top-left corner at (x, y) narrowed to 16 bits,
// clipped to the destination; returns what SDL_UpperBlit returns.
int blitAt(SDL_Surface *source, SDL_Surface *destination, int x, int y);

// What a picture is made ready as: the decoders' RGBA, 24-bit RGB (SDL's colour key honoured),
// rendered text blended upright, or rendered text read turned a quarter turn.
enum PreparedKind {
    PREPARED_RGBA,
    PREPARED_RGB,
    PREPARED_TEXT,
    PREPARED_TURNED_TEXT
};

// A picture made ready for its kernel, shared by reference between the kept table and the
// frames that draw it; it holds a reference to its picture.
struct Prepared {
    int references;
    unsigned long lastUse;
    SDL_Surface *picture;
    PreparedKind kind;
    BlendSource source;  // pictures
    TextSource text;     // texts; turned ones have their runs by column
    int turned;
    QuarterTurn turn;
    // Texts: the box of their inked pixels, from where the text is drawn; the rest of a text
    // leaves the display as it was.
    PixelBox inked;
};

// The prepared copy of the picture, made once and kept (the sixteen used last); NULL when it
// cannot be made. The picture must not change once prepared.
Prepared *preparedFor(SDL_Surface *picture, PreparedKind kind);

enum CommandKind {
    COMMAND_COPY,   // a picture in the display's format, copied
    COMMAND_BLEND,  // a prepared picture, scaled and blended
    COMMAND_TEXT,   // a prepared text, blended
    COMMAND_SDL     // any other surface, blitted by SDL
};

// What a primitive draws. A command noted in a frame holds a reference to what it draws, so
// that a surface noted in a kept frame cannot be freed and its address given to another.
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

// Draws the command now, or notes it in the frame open on the destination; the command's
// references stay the caller's. Returns what the blit returns (0 when noted).
int drawCommand(const DrawCommand &command, SDL_Surface *destination);

#endif
