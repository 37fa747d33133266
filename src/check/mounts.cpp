// File system types from the kernel's mount table, and which of them keep execute bits.
#include "check/mounts.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"

enum {
    MOUNT_LINE_SIZE = 8192,
    MOUNT_FIELD_SIZE = 4096
};

// The field at text, up to a space, newline or end, with the table's octal escapes ("\040"
// for a space) undone. Returns where the next field starts.
static const char *readField(const char *text, char *field, size_t size)
{
    size_t used = 0;
    while (*text == ' ')
        text++;
    while (*text != '\0' && *text != ' ' && *text != '\n') {
        char byte = *text;
        if (byte == '\\' && text[1] >= '0' && text[1] <= '3' && text[2] >= '0' && text[2] <= '7'
            && text[3] >= '0' && text[3] <= '7') {
            byte = (char)((text[1] - '0') * 64 + (text[2] - '0') * 8 + (text[3] - '0'));
            text += 3;
        }
        if (used + 1 < size)
            field[used++] = byte;
        text++;
    }
    field[used] = '\0';
    return text;
}

// Whether the mount point is path itself or a folder above it.
static size_t mountPointOver(const char *mountPoint, const char *path)
{
    const size_t length = strlen(mountPoint);
    if (strcmp(mountPoint, "/") == 0)
        return 1;
    if (strncmp(mountPoint, path, length) != 0 || (path[length] != '\0' && path[length] != '/'))
        return 0;
    return length;
}

// The type, or the file system's own options, of the mount over path.
static void mountFieldIn(const char *mountinfo, const char *path, int options, char *out,
                         size_t size)
{
    static char field[MOUNT_FIELD_SIZE];
    size_t best = 0;
    copyText(out, size, "");
    const char *line = mountinfo;
    while (line != NULL && *line != '\0') {
        const char *end = strchr(line, '\n');
        // Mount id, parent id, device, root, then the mount point.
        const char *at = line;
        for (int i = 0; i < 5; i++)
            at = readField(at, field, sizeof field);
        const size_t over = mountPointOver(field, path);
        if (over > 0 && over >= best) {
            // Options, optional fields up to a lone "-", then the type.
            do {
                at = readField(at, field, sizeof field);
            } while (field[0] != '\0' && strcmp(field, "-") != 0 && (end == NULL || at < end));
            if (strcmp(field, "-") == 0) {
                // The type, the source, then the file system's own options.
                at = readField(at, field, sizeof field);
                if (options) {
                    at = readField(at, field, sizeof field);
                    readField(at, field, sizeof field);
                }
                best = over;
                copyText(out, size, field);
            }
        }
        line = end != NULL ? end + 1 : NULL;
    }
}

void mountTypeIn(const char *mountinfo, const char *path, char *type, size_t size)
{
    mountFieldIn(mountinfo, path, 0, type, size);
}

void mountOptionsIn(const char *mountinfo, const char *path, char *options, size_t size)
{
    mountFieldIn(mountinfo, path, 1, options, size);
}

static void mountFieldOf(const char *path, int options, char *out, size_t size)
{
    static char table[256 * 1024];
    copyText(out, size, "");
    FILE *file = fopen("/proc/self/mountinfo", "r");
    if (file == NULL)
        return;
    const size_t got = fread(table, 1, sizeof table - 1, file);
    fclose(file);
    table[got] = '\0';
    mountFieldIn(table, path, options, out, size);
}

void mountTypeOf(const char *path, char *type, size_t size)
{
    mountFieldOf(path, 0, type, size);
}

void mountOptionsOf(const char *path, char *options, size_t size)
{
    mountFieldOf(path, 1, options, size);
}

static int isOneOf(const char *type, const char *const *types, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (strcmp(type, types[i]) == 0)
            return 1;
    }
    return 0;
}

// A FUSE mount is named "fuse", "fuseblk" or "fuse.DRIVER", and the driver alone knows what
// its permissions mean: FAT behind fusefat shows them as a disk of its own would.
ExecuteBits executeBitsOn(const char *type)
{
    static const char *const KEPT[] = { "ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "jfs",
                                        "reiserfs", "zfs", "tmpfs", "ramfs", "overlay", "nfs",
                                        "nfs4", "9p", "virtiofs" };
    static const char *const MADE_UP[] = { "vfat", "msdos", "exfat", "ntfs", "ntfs3" };
    if (isOneOf(type, KEPT, sizeof KEPT / sizeof KEPT[0]))
        return EXECUTE_BITS_KEPT;
    if (isOneOf(type, MADE_UP, sizeof MADE_UP / sizeof MADE_UP[0]))
        return EXECUTE_BITS_MADE_UP;
    return EXECUTE_BITS_UNKNOWN;
}

static MountTypeLookup lookup = NULL;

void setMountTypeLookup(MountTypeLookup replacement)
{
    lookup = replacement;
}

void lookUpMountType(const char *path, char *type, size_t size)
{
    if (lookup != NULL)
        lookup(path, type, size);
    else
        mountTypeOf(path, type, size);
}
