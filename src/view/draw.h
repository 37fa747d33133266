// The drawing primitives through which everything reaches the display, and the frames that
// make drawing the display cheap.
//
// They draw exactly what SDL's blits of scaled copies, conversions and rendered texts made anew
// would draw, but keep what they make for the next call that asks for the same: such a copy
// holds a reference to its picture (SDL_FreeSurface by the owner then frees the picture only
// once the copy is gone). A picture must not change once it has been drawn, nor a font be
// closed.
#ifndef CAROUSEL_DRAW_H
#define CAROUSEL_DRAW_H

#include <SDL.h>

// Which point of the drawn picture the given coordinate names, per axis. Any other code
// behaves as ANCHOR_START.
enum Anchor {
    ANCHOR_START = 0,
    ANCHOR_CENTRE = 1,
    ANCHOR_END = 2
};

// Blits the whole picture placed by its anchors, clipped to the destination. Returns 1 after
// printing a line when the picture is missing, else the blit's result.
int drawPicture(SDL_Surface *picture, SDL_Surface *destination, int x, int y,
                int horizontal, int vertical);

// Stretches the picture to width x height (each axis on its own, no smoothing) and places the
// scaled copy by its anchors. Returns 1 after printing a line when the picture is missing,
// else the blit's result.
int drawPictureFitted(SDL_Surface *picture, SDL_Surface *destination, int x, int y,
                      double width, double height, int horizontal, int vertical);

// Latin-1 text blended over the destination with its top-left corner at (x, y); only the low
// 8 bits of each colour component count. An empty text draws nothing.
void drawTextLarge(const char *text, SDL_Surface *destination, int x, int y,
                   int red, int green, int blue);
void drawTextSmall(const char *text, SDL_Surface *destination, int x, int y,
                   int red, int green, int blue);

// Large text turned a quarter turn counter-clockwise, reading upwards, with the top-left corner
// of the turned box at (x, y).
void drawTextLargeRotated(const char *text, SDL_Surface *destination, int x, int y,
                          int red, int green, int blue);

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

// What the destination shows is no longer known: the next frame is drawn whole. What an open
// frame has noted is drawn at once, and the frame ends.
void forgetFrames(void);

#endif
