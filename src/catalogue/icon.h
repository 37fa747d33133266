// Icon files from the card: decoded only by a decoder made for hostile input, kept no larger
// than they are ever drawn.
#ifndef CAROUSEL_ICON_H
#define CAROUSEL_ICON_H

struct SDL_Surface;

enum {
    // The largest box an icon is ever drawn into; a larger icon is reduced to it when loaded.
    ICON_MAX_SIDE = 100,
    // Pictures beyond any of these bounds are refused, so that no icon holds the console for
    // long: 1024 pixels on a side covers every icon size in use.
    ICON_MAX_SIDE_PIXELS = 1024,
    // The decoding work, in bytes weighted by what each costs the console: the rows as the file
    // holds them count six times (inflating and unfiltering), eight with 16-bit samples (cut to
    // 8 bits on the way); ours (8 bits a channel) once, or five times when the file is
    // interlaced (each pixel gathered from seven passes). A 512x512 RGBA icon is just within
    // it, and the slowest picture within it decodes in about half a second on the console.
    ICON_WORK_FILE_WEIGHT = 6,
    ICON_WORK_FILE_WEIGHT_16 = 8,
    ICON_WORK_INTERLACED_WEIGHT = 5,
    ICON_MAX_WORK = 7 * 1024 * 1024,
    // The bytes read from an icon file, chunks skipped on the way included: room for the
    // largest accepted picture stored without any compression, and for notes beside it.
    ICON_MAX_FILE_BYTES = 1280 * 1024
};

// Which bound refused a picture.
enum IconLimit {
    ICON_LIMIT_NONE = 0,
    ICON_LIMIT_SIDE,   // a side over ICON_MAX_SIDE_PIXELS
    ICON_LIMIT_WORK,   // more decoding work than ICON_MAX_WORK
    ICON_LIMIT_FILE    // the file holds more than ICON_MAX_FILE_BYTES before its picture ends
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
    ICON_TOO_LARGE,      // a PNG beyond one of the bounds above, named in facts->limit
    ICON_NO_MEMORY       // the picture could not be allocated
};

struct IconFacts {
    IconOutcome outcome;
    // The size the file's header claims, 0 x 0 when no header could be read.
    int width;
    int height;
    // The bound that refused it when the outcome is ICON_TOO_LARGE, else ICON_LIMIT_NONE.
    IconLimit limit;
};

// Decodes the icon file at path. Returns the picture (the caller's), or NULL with the reason in
// facts->outcome; facts may be NULL. Prints nothing, blocks on nothing, leaves SDL's error text
// alone.
SDL_Surface *loadIconFile(const char *path, IconFacts *facts);

#endif
