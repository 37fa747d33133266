// The console's fixed places and their desktop overrides; the bounded text copy; what the
// system says of itself (its kernel, its mounts).
#include "platform.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

static const char CONSOLE_STORAGE[] = "/mnt/";
static const char CONSOLE_BATTERY[] = "/dev/batt";
static const char CONSOLE_MENU[] = "/usr/gp2x/gp2xmenu";

int copyText(char *dst, size_t size, const char *src)
{
    if (size == 0)
        return 1;
    size_t length = strlen(src);
    if (length >= size) {
        memcpy(dst, src, size - 1);
        dst[size - 1] = '\0';
        return 1;
    }
    memcpy(dst, src, length + 1);
    return 0;
}

int appendText(char *dst, size_t size, const char *src)
{
    size_t used = strlen(dst);
    if (used >= size)
        return 1;
    return copyText(dst + used, size - used, src);
}

// The directory the launcher was started in, against which a relative override is read: the
// launcher changes directory when it starts a program, and a relative path must keep naming the
// same file after that.
static const char *startDirectory(void)
{
    static char directory[PLATFORM_PATH_MAX];
    if (directory[0] == '\0' && getcwd(directory, sizeof directory) == NULL)
        directory[0] = '\0';
    return directory;
}

enum OverrideProblem {
    OVERRIDE_USABLE = 0,
    OVERRIDE_EMPTY,
    OVERRIDE_TOO_LONG,
    OVERRIDE_NO_START_DIRECTORY
};

struct Override {
    const char *variable;
    const char *consoleValue;
    // A directory's path ends in "/".
    int directory;
    char place[PLATFORM_PATH_MAX];
};

static Override overrides[] = {
    { "CAROUSEL_STORAGE", CONSOLE_STORAGE, 1, "" },
    { "CAROUSEL_BATTERY", CONSOLE_BATTERY, 0, "" },
    { "CAROUSEL_SYSTEM_MENU", CONSOLE_MENU, 0, "" }
};

enum { STORAGE, BATTERY, MENU, OVERRIDE_COUNT };

// Puts the override as an absolute path in its place (a final "/" added for a directory), or
// the console value when it is unset. One that cannot be used, an empty one included, leaves
// the place empty: a desktop run must never quietly fall back to the console's own places.
static OverrideProblem resolve(Override &override)
{
    char *place = override.place;
    const size_t size = sizeof override.place;
    const char *value = getenv(override.variable);
    place[0] = '\0';
    if (value == NULL) {
        copyText(place, size, override.consoleValue);
        return OVERRIDE_USABLE;
    }
    if (value[0] == '\0')
        return OVERRIDE_EMPTY;
    int cut = 0;
    if (value[0] != '/') {
        const char *start = startDirectory();
        if (start[0] == '\0')
            return OVERRIDE_NO_START_DIRECTORY;
        cut = copyText(place, size, start);
        if (strcmp(start, "/") != 0)
            cut |= appendText(place, size, "/");
    }
    cut |= appendText(place, size, value);
    if (override.directory && !cut && place[strlen(place) - 1] != '/')
        cut = appendText(place, size, "/");
    if (cut) {
        place[0] = '\0';
        return OVERRIDE_TOO_LONG;
    }
    return OVERRIDE_USABLE;
}

static const char *resolved(int which)
{
    resolve(overrides[which]);
    return overrides[which].place;
}

int readOverrides(void)
{
    for (int which = 0; which < OVERRIDE_COUNT; which++) {
        const Override &override = overrides[which];
        const OverrideProblem problem = resolve(overrides[which]);
        if (problem == OVERRIDE_EMPTY) {
            printf("Unable to use %s: set, but empty\n", override.variable);
            return 1;
        }
        if (problem == OVERRIDE_TOO_LONG) {
            printf("Unable to use %s: longer than %d bytes as an absolute path\n",
                   override.variable, PLATFORM_PATH_MAX - 1);
            return 1;
        }
        if (problem == OVERRIDE_NO_START_DIRECTORY) {
            printf("Unable to use %s: a relative path, and the current directory is unknown\n",
                   override.variable);
            return 1;
        }
    }
    return 0;
}

const char *storageRoot(void)
{
    return resolved(STORAGE);
}

const char *batteryDevice(void)
{
    return resolved(BATTERY);
}

const char *systemMenuPath(void)
{
    return resolved(MENU);
}

const char *systemMenuDir(void)
{
    static char dir[PLATFORM_PATH_MAX];
    const char *menu = systemMenuPath();
    const char *slash = strrchr(menu, '/');
    dir[0] = '\0';
    if (slash == menu)
        copyText(dir, sizeof dir, "/");
    else if (slash != NULL)
        copyText(dir, (size_t)(slash - menu) + 1, menu);
    return dir;
}

CardFileOpening openCardFile(const char *path, FILE **file)
{
    struct stat status;
    if (stat(path, &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? CARD_FILE_MISSING : CARD_FILE_UNREADABLE;
    if (!S_ISREG(status.st_mode))
        return CARD_FILE_NOT_REGULAR;
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return CARD_FILE_UNREADABLE;
    fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    // It may have been replaced by something else between the two looks.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return CARD_FILE_NOT_REGULAR;
    }
    *file = fdopen(descriptor, "rb");
    if (*file == NULL) {
        close(descriptor);
        return CARD_FILE_UNREADABLE;
    }
    return CARD_FILE_OPEN;
}

// Copies a field of a /proc/mounts line up to the next space, turning the kernel's octal escapes
// (a space in a mount point is "\040") back into bytes. Returns the text after the field, or NULL
// when the field is empty or does not fit.
static const char *mountField(const char *at, char *field, size_t size)
{
    size_t used = 0;
    while (*at == ' ' || *at == '\t')
        at++;
    while (*at != '\0' && *at != ' ' && *at != '\t' && *at != '\n') {
        unsigned char byte = (unsigned char)*at;
        if (byte == '\\' && at[1] >= '0' && at[1] <= '3' && at[2] >= '0' && at[2] <= '7'
            && at[3] >= '0' && at[3] <= '7') {
            byte = (unsigned char)((at[1] - '0') * 64 + (at[2] - '0') * 8 + (at[3] - '0'));
            at += 3;
        }
        if (used + 1 >= size)
            return NULL;
        field[used++] = (char)byte;
        at++;
    }
    field[used] = '\0';
    return used > 0 ? at : NULL;
}

// Whether path lies at or under the folder named by point ("/" holds everything).
static int pathUnder(const char *path, const char *point)
{
    const size_t length = strlen(point);
    if (length == 1 && point[0] == '/')
        return path[0] == '/';
    return strncmp(path, point, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

int mountsIn(const char *text, const char *root, MountLine *mounts, int room)
{
    char under[PLATFORM_PATH_MAX];
    copyText(under, sizeof under, root);
    // "/mnt/" and "/mnt" name the same folder.
    size_t length = strlen(under);
    while (length > 1 && under[length - 1] == '/')
        under[--length] = '\0';
    int count = 0;
    int holderFound = 0;
    size_t holderLength = 0;
    MountLine holder;
    memset(&holder, 0, sizeof holder);
    const char *line = text;
    while (line != NULL && *line != '\0') {
        const char *next = strchr(line, '\n');
        MountLine mount;
        char device[MOUNT_POINT_SIZE];
        const char *at = mountField(line, device, sizeof device);
        if (at != NULL)
            at = mountField(at, mount.point, sizeof mount.point);
        if (at != NULL)
            at = mountField(at, mount.type, sizeof mount.type);
        if (at != NULL)
            at = mountField(at, mount.options, sizeof mount.options);
        // A field that runs past the line's end belongs to the next line: none here does.
        if (at != NULL && (next == NULL || at <= next)) {
            if (pathUnder(mount.point, under) && strcmp(mount.point, under) != 0) {
                if (count < room)
                    mounts[count++] = mount;
            } else if (pathUnder(under, mount.point) && strlen(mount.point) >= holderLength) {
                holder = mount;
                holderLength = strlen(mount.point);
                holderFound = 1;
            }
        }
        line = next != NULL ? next + 1 : NULL;
    }
    if (count == 0 && holderFound && room > 0)
        mounts[count++] = holder;
    return count;
}

int mountsOf(const char *root, MountLine *mounts, int room)
{
    // A console's table is a few hundred bytes; a longer one is read as far as this holds.
    static char text[8192];
    const int file = open("/proc/mounts", O_RDONLY);
    if (file < 0)
        return 0;
    size_t used = 0;
    ssize_t got;
    while (used + 1 < sizeof text
           && (got = read(file, text + used, sizeof text - 1 - used)) > 0)
        used += (size_t)got;
    close(file);
    text[used] = '\0';
    return mountsIn(text, root, mounts, room);
}

void kernelRelease(char *release, size_t size)
{
    struct utsname system;
    copyText(release, size, uname(&system) == 0 ? system.release : "unknown");
}
