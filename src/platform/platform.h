// The console's fixed places, and the environment overrides that let Carousel run off the console.
#ifndef CAROUSEL_PLATFORM_H
#define CAROUSEL_PLATFORM_H

#include <stddef.h>

// Longest storage root we accept; a longer override falls back to the console value.
enum { PLATFORM_PATH_MAX = 256 };

// "/mnt/" on the console, or CAROUSEL_STORAGE with a final "/" added when missing.
const char *storageRoot(void);

// "/dev/batt" on the console, or CAROUSEL_BATTERY.
const char *batteryDevice(void);

// "/usr/gp2x/gp2xmenu" on the console, or CAROUSEL_SYSTEM_MENU.
const char *systemMenuPath(void);

// The directory the system menu is started in: "/usr/gp2x", or that of CAROUSEL_SYSTEM_MENU.
const char *systemMenuDir(void);

// The one bounded copy for fixed text fields: copies src into dst of the given size and
// always terminates it. Returns 0 when all of src fitted, 1 when it had to be cut.
int copyText(char *dst, size_t size, const char *src);

// Appends src to the zero-terminated text in dst; same result as copyText.
int appendText(char *dst, size_t size, const char *src);

#endif
