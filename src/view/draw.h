// The drawing primitives through which everything reaches the display; view/frames.h has
// the frames that make drawing the display cheap.
//
// They draw exactly what SDL's blits of scaled copies, conversions and rendered texts made anew
// would draw, but cache what they make for the next call that asks for the same: such a copy
// holds a reference to its picture (SDL_FreeSurface by the owner then frees the picture only
// once the copy is evicted). A picture must not change once it has been drawn, nor a font be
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

// Stretches the picture to width x height (each axis on its own, no smoothing, a negative side
// taken as its size) and places the scaled copy by its anchors. The picture has 16 to 32 bits
// a pixel, as every picture the launcher decodes has (24 or 32). Returns 1 after printing a line when the picture is missing,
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

// Evicts every cache of the primitives, the prepared copies and the frames drawn ahead, as when
// memory runs short: what is drawn next is made again, exactly as it was. Returns whether
// anything was evicted.
int evictDrawCaches(void);

// The width and height in pixels of the box that drawTextLarge or drawTextSmall fills with the
// text, rendered as they render it; drawTextLargeRotated's box is the large one turned, height
// wide and width tall. 0 x 0 for an empty text or one that cannot be rendered. Draws nothing,
// caches nothing and leaves SDL's error text as it was.
void measureTextLarge(const char *text, int *width, int *height);
void measureTextSmall(const char *text, int *width, int *height);

#endif
