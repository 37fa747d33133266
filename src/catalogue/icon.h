// Icon files from the card: decoded only by a decoder made for hostile input, kept no larger
// than they are ever drawn.
#ifndef CAROUSEL_ICON_H
#define CAROUSEL_ICON_H

struct SDL_Surface;

enum {
    // The largest box an icon is ever drawn into; a larger icon is reduced to it when loaded.
    ICON_MAX_SIDE = 100,
    // Pictures claiming more pixels are refused before decoding: 1024x1024 covers every icon
    // size in use, and its decoding buffer (4 MB) is freed as soon as it is reduced.
    ICON_MAX_PIXELS = 1024 * 1024
};

// What became of an icon file, for whoever wants to tell a card's owner.
enum IconOutcome {
    ICON_OWN,            // the file's picture, 24 or 32 bits a pixel (paletted and grey ones
                         // turned into 32 bits with alpha)
    ICON_REDUCED,        // the same, larger than ICON_MAX_SIDE on a side and reduced to fit
    ICON_MISSING,        // no such file
    ICON_NOT_REGULAR,    // a folder, FIFO, device or socket: never opened for reading
    ICON_UNREADABLE,     // exists but cannot be opened or read
    ICON_UNKNOWN_FORMAT, // not a PNG file
    ICON_DAMAGED,        // a PNG that is damaged or cut short
    ICON_ZERO_SIZED,     // a PNG whose header claims a width or height of 0
    ICON_TOO_LARGE,      // a PNG whose header claims more than ICON_MAX_PIXELS
    ICON_NO_MEMORY       // the picture could not be allocated
};

struct IconFacts {
    IconOutcome outcome;
    // The size the file's header claims, 0 x 0 when no header could be read.
    int width;
    int height;
};

// Decodes the icon file at path. Returns the picture (the caller's), or NULL with the reason in
// facts->outcome; facts may be NULL. Prints nothing, blocks on nothing, leaves SDL's error text
// alone.
SDL_Surface *loadIconFile(const char *path, IconFacts *facts);

#endif
