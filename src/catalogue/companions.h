// Each catalogued program's icon and description, read from the files beside it.
#ifndef CAROUSEL_COMPANIONS_H
#define CAROUSEL_COMPANIONS_H

#include <stddef.h>

#include "catalogue/catalogue.h"

// Large enough for any stored dir followed by any stored file, so no catalogued program loses
// its companions to a short buffer.
enum { COMPANION_PATH_SIZE = ENTRY_DIR_SIZE + ENTRY_FILE_SIZE };

// Composes dir + file with its last three bytes (the extension letters) replaced by extension
// ("png" or "des"). Returns 0, or 1 when file is shorter than three bytes or the result does not
// fit (path is then empty).
int companionPath(char *path, size_t size, const char *dir, const char *file,
                  const char *extension);

// Reads the first line of the description file at path into description: at most 499 bytes,
// without its final newline, a carriage return kept; empty when there is none. Prints nothing.
void readFirstLine(char *description, size_t size, const char *path);

// Leaves every catalogued entry's icon to be decoded when it is first asked for (entryIcon) or
// decoded ahead (decodeIconAhead): the first frame then waits only for the icons it shows.
// Each entry gets its own icon or a fresh copy of the fallback icon. When memory runs short,
// the caches are evicted (evictCaches) before an icon falls back; if not even the fallback can
// be decoded then, the entry shares one decoded here (NULL only if that could not be decoded
// either). An entry that fell back for want of memory is noted, to be tried again
// (retryFallenBackIcons). Prints nothing.
void deferIcons(void);

// The entry's icon, decoded now if it was deferred and not yet asked for.
SDL_Surface *entryIcon(int index);

// Decodes the entry's icon ahead of need if it is deferred; does nothing for an index outside
// the catalogue. Returns whether it decoded.
int decodeIconAhead(int index);

// The browser begins a pass: the icons that evictIconsAside keeps are those asked for, or
// decoded ahead, from now on.
void beginIconPass(void);

// Evicts the icons decoded from their files or the fallback, as memory runs short, but
// those asked for or decoded ahead since the pass began: each is
// decoded again when next asked for. A picture being drawn is held by the drawing, so letting
// its icon go cannot free it under the drawing. Returns whether any was evicted.
int evictIconsAside(void);

// The entries from first to last (clipped to the catalogue) whose icon fell back for want of
// memory are decoded again when next asked for.
void retryFallenBackIcons(int first, int last);

// Gives every catalogued entry the first line of its description file, at most 499 bytes and
// without its final newline, or an empty one. Prints nothing.
void loadDescriptions(void);

#endif
