// Frames drawn ahead, where there is time to spare, of frames that are to come.
//
// Between beginFrameAhead and finishFrameAhead the primitives only note what they would draw
// on the destination: nothing reaches it, nothing is printed, the battery device is not read
// (the gauge shows the level read last) and SDL's error text is left as it was; every picture
// and text the frame needs is made ready on the way. finishFrameAhead then draws the frame
// whole in a picture aside (only a frame that begins with an opaque picture over the whole
// destination) and keeps it. A frame later drawn over the same picture on a destination of
// that size, where it differs from what the destination shows, is copied from the frame ahead
// closest to it (the one that notes the same commands, or the fewest others) and drawn only
// where the two differ; that frame ahead is then let go. Up to six are kept (a slide's five
// steps and the frame at rest after it), with their pictures. beginFrameAhead returns 0, and
// nothing is noted, where frames cannot be drawn or six are kept (the primitives would then
// draw at once: draw nothing). An open frame is finished first.
#ifndef CAROUSEL_AHEAD_H
#define CAROUSEL_AHEAD_H

#include <SDL.h>

#include "view/commands.h"

int beginFrameAhead(SDL_Surface *destination);
void finishFrameAhead(void);
// Lets every frame drawn ahead go; their pictures stay for the next.
void forgetFramesAhead(void);
// Evicts the frames drawn ahead with their pictures. Returns whether anything was evicted.
int evictFramesAhead(void);
// Whether the primitives are noting a frame ahead.
int drawingAhead(void);

// For the frames (view/frames.cpp): notes the command in the frame ahead when one is being
// noted on that destination, taking its own references; returns whether it did.
int notedAhead(const DrawCommand &command, SDL_Surface *destination);

// For the frames: draws the frame into the region of the destination (count boxes, at least
// one) by copying the frame drawn ahead closest to it, and drawing the frame itself over the
// copy where the two differ; that frame ahead is then let go. Returns 0, having drawn nothing,
// when no frame drawn ahead is worth copying.
int drawnFromAhead(const Frame &frame, SDL_Surface *destination, const PixelBox *region,
                   int count);

#endif
