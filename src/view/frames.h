// Frames: what the drawing primitives draw, noted as commands (view/commands.h) and drawn on
// the display only where a frame differs from the one the display shows, and presented.
// view/ahead.h has the frames drawn ahead, view/prepared.h the pictures and texts made ready
// for the pixel kernels.
#ifndef CAROUSEL_FRAMES_H
#define CAROUSEL_FRAMES_H

#include <SDL.h>

#include "view/commands.h"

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

// Draws the command now, or notes it in the frame open on the destination or in the frame
// being noted ahead of it; the command's references stay the caller's. Returns what the blit returns (0 when noted).
int drawCommand(const DrawCommand &command, SDL_Surface *destination);

#endif
