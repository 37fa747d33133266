// Which file system holds a path on this PC, and whether it keeps execute permissions: on a
// FAT card the PC's permission bits are made up by its mount, and the console starts every
// program there.
#ifndef CAROUSEL_CHECK_MOUNTS_H
#define CAROUSEL_CHECK_MOUNTS_H

#include <stddef.h>

enum { MOUNT_TYPE_SIZE = 64 };

// The type of the file system mounted where the absolute path lies (the mount with the
// longest mount point above it, the latest of equals), as a mountinfo text of the kernel's
// (/proc/self/mountinfo) names it: "vfat", "ext4". Empty when none matches.
void mountTypeIn(const char *mountinfo, const char *path, char *type, size_t size);

// The same from this process's own mount table; empty when it cannot be read.
void mountTypeOf(const char *path, char *type, size_t size);

// The file system's own options of that mount ("rw,codepage=437,iocharset=utf8"), from a
// mountinfo text, or this process's own table; empty when none matches.
void mountOptionsIn(const char *mountinfo, const char *path, char *options, size_t size);
void mountOptionsOf(const char *path, char *options, size_t size);

// What the execute permissions this PC shows on a file system of that type are worth.
enum ExecuteBits {
    EXECUTE_BITS_KEPT,     // the file system keeps them: ext4, xfs, btrfs, tmpfs...
    EXECUTE_BITS_MADE_UP,  // FAT, exFAT or NTFS: the PC's mount makes them up
    EXECUTE_BITS_UNKNOWN   // a FUSE mount (its driver could be anything), another type, or
                           // none found
};
ExecuteBits executeBitsOn(const char *type);

// What the check asks; mountTypeOf unless replaced (NULL puts it back), so that a suite can
// show a card on any file system.
typedef void (*MountTypeLookup)(const char *path, char *type, size_t size);
void setMountTypeLookup(MountTypeLookup lookup);
void lookUpMountType(const char *path, char *type, size_t size);

#endif
