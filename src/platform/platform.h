// The console's fixed places, and the environment overrides that let Carousel run off the console.
#ifndef CAROUSEL_PLATFORM_H
#define CAROUSEL_PLATFORM_H

#include <stddef.h>
#include <stdio.h>

// Longest path an override may give, made absolute and, for the storage root, with its "/".
enum { PLATFORM_PATH_MAX = 256 };

// Checks the three overrides at start-up. Returns 0, or 1 after printing one line naming an
// override that cannot be used. Its first reading also keeps the directory the launcher starts
// in, against which a relative override is taken, so that it still names the same place after
// the launcher has changed directory.
int readOverrides(void);

// Each of these reads its variable again at every call, so that a change to the environment
// counts from the next call on: the card check points CAROUSEL_BATTERY at a full battery of its
// own before it draws. Each is empty when its override cannot be used (readOverrides has said
// so at start-up).
// "/mnt/" on the console, or CAROUSEL_STORAGE, absolute and with a final "/".
const char *storageRoot(void);

// "/dev/batt" on the console, or CAROUSEL_BATTERY, absolute.
const char *batteryDevice(void);

// "/usr/gp2x/gp2xmenu" on the console, or CAROUSEL_SYSTEM_MENU, absolute.
const char *systemMenuPath(void);

// The directory the system menu is started in: that of systemMenuPath().
const char *systemMenuDir(void);

enum CardFileOpening {
    CARD_FILE_OPEN = 0,
    CARD_FILE_MISSING,
    CARD_FILE_NOT_REGULAR,
    CARD_FILE_UNREADABLE
};

// Opens a file from the card for reading in binary mode, only when it is a regular file: a
// FIFO, device or folder named like a companion file is never read, and the open itself never
// waits. *file is set only when CARD_FILE_OPEN is returned.
CardFileOpening openCardFile(const char *path, FILE **file);

// The one bounded copy for fixed text fields: copies src into dst of the given size and
// always terminates it. Returns 0 when all of src fitted, 1 when it had to be cut.
int copyText(char *dst, size_t size, const char *src);

// Appends src to the zero-terminated text in dst; same result as copyText.
int appendText(char *dst, size_t size, const char *src);

// What the system says of itself, for the start-up report.
enum {
    MOUNT_POINT_SIZE = 128,
    MOUNT_TYPE_NAME_SIZE = 32,
    MOUNT_OPTIONS_SIZE = 256,
    MOUNTS_REPORTED = 4
};

struct MountLine {
    char point[MOUNT_POINT_SIZE];
    char type[MOUNT_TYPE_NAME_SIZE];
    char options[MOUNT_OPTIONS_SIZE];
};

// The mounts of a /proc/mounts text that lie under root (the card's, as "/mnt/sd" lies under
// "/mnt/"), in the text's order; when none does, the one holding root (the longest mount point
// above it, the latest of equals). Mount points are unescaped ("\040" is a space); a line
// whose fields do not fit is passed over. Returns how many were put in mounts, at most room.
int mountsIn(const char *text, const char *root, MountLine *mounts, int room);

// The same from /proc/mounts; 0 when it cannot be read.
int mountsOf(const char *root, MountLine *mounts, int room);

// The kernel's release (uname -r); "unknown" when uname fails.
void kernelRelease(char *release, size_t size);

#endif
