// The console's hardware, emulated for a console-build program under qemu-arm through the
// linker's --wrap of open, ioctl and mmap, so that SDL's own drivers run unchanged on it:
//
// - /dev/fb0 is the file "fb0" in the folder named by CAROUSEL_CONSOLE_DEVICES: a 320x240
//   RGB565 LCD that accepts only that mode, with two pages and panning. CAROUSEL_CONSOLE_SCREEN
//   "one-page" refuses a virtual screen taller than the display; "no-panning" accepts two pages
//   but refuses every pan; "first-page-only" accepts two pages but pans only to the first.
// - /dev/mem is the file "mem" there, standing in for the memory at physical 0xC0000000 (the
//   system chip's registers) and nothing else.
// - Every other /dev/ path is absent: no keyboard terminal, no mouse, no joystick device.
//
// Every call on these devices is a line in the file named by CAROUSEL_CONSOLE_LOG. With
// CAROUSEL_CONSOLE_STEPS naming a folder that holds two FIFOs, "shown" and "go", each
// accepted pan is written to "shown" as "shown YOFFSET", and the program then waits for a byte
// on "go": the test sees every frame presented and sets the pad between two frames.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/fb.h>

extern "C" {
int __real_open(const char *path, int flags, ...);
int __real_ioctl(int fd, long request, ...);
// The offset as the C library's mmap takes it, a long: this file is built with a 64-bit off_t,
// SDL without, and a 64-bit offset would read a word of SDL's stack beyond the one it passed.
void *__real_mmap(void *address, size_t length, int protection, int flags, int fd, long offset);
int __wrap_open(const char *path, int flags, ...);
int __wrap_ioctl(int fd, long request, ...);
void *__wrap_mmap(void *address, size_t length, int protection, int flags, int fd, long offset);
}

namespace {

enum {
    WIDTH = 320,
    HEIGHT = 240,
    BYTES_PER_PIXEL = 2,
    PAGE_BYTES = WIDTH * HEIGHT * BYTES_PER_PIXEL
};

const unsigned long REGISTERS = 0xC0000000UL;

// The LCD's own timings, which a driver for a built-in screen would hold to.
const __u32 PIXCLOCK = 150000;
const __u32 LEFT_MARGIN = 20, RIGHT_MARGIN = 18, UPPER_MARGIN = 8, LOWER_MARGIN = 6;
const __u32 HSYNC_LEN = 10, VSYNC_LEN = 2;

struct Emulation {
    int ready;
    char fbPath[512];
    char memPath[512];
    int pages;      // the tallest virtual screen accepted, in pages
    int panPages;   // how many pages FBIOPAN_DISPLAY shows: 0 when it refuses every pan
    int log;
    int shown;
    int go;
    const char *steps;
    fb_var_screeninfo screen;
};

Emulation emulation;

void say(const char *format, ...)
{
    if (emulation.log < 0)
        return;
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    size_t length = strlen(line);
    if (length + 1 < sizeof line) {
        line[length++] = '\n';
        line[length] = '\0';
    }
    if (write(emulation.log, line, length) < 0) {
        // A lost log line shows as a failed check.
    }
}

void setColours(fb_var_screeninfo *screen)
{
    screen->red.offset = 11;
    screen->red.length = 5;
    screen->green.offset = 5;
    screen->green.length = 6;
    screen->blue.offset = 0;
    screen->blue.length = 5;
    screen->transp.offset = 0;
    screen->transp.length = 0;
    screen->red.msb_right = screen->green.msb_right = screen->blue.msb_right = 0;
    screen->transp.msb_right = 0;
}

int setUp(void)
{
    if (emulation.ready)
        return 1;
    const char *devices = getenv("CAROUSEL_CONSOLE_DEVICES");
    if (devices == NULL)
        return 0;
    emulation.ready = 1;
    snprintf(emulation.fbPath, sizeof emulation.fbPath, "%s/fb0", devices);
    snprintf(emulation.memPath, sizeof emulation.memPath, "%s/mem", devices);
    const char *screen = getenv("CAROUSEL_CONSOLE_SCREEN");
    emulation.pages = screen != NULL && strcmp(screen, "one-page") == 0 ? 1 : 2;
    emulation.panPages = screen == NULL ? 2
                         : strcmp(screen, "no-panning") == 0 ? 0
                         : strcmp(screen, "first-page-only") == 0 ? 1 : 2;
    emulation.log = -1;
    emulation.shown = -1;
    emulation.go = -1;
    emulation.steps = getenv("CAROUSEL_CONSOLE_STEPS");
    const char *log = getenv("CAROUSEL_CONSOLE_LOG");
    if (log != NULL) {
        emulation.log = __real_open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
        fcntl(emulation.log, F_SETFD, FD_CLOEXEC);
    }
    fb_var_screeninfo &var = emulation.screen;
    memset(&var, 0, sizeof var);
    var.xres = var.xres_virtual = WIDTH;
    var.yres = var.yres_virtual = HEIGHT;
    var.bits_per_pixel = 16;
    setColours(&var);
    var.pixclock = PIXCLOCK;
    var.left_margin = LEFT_MARGIN;
    var.right_margin = RIGHT_MARGIN;
    var.upper_margin = UPPER_MARGIN;
    var.lower_margin = LOWER_MARGIN;
    var.hsync_len = HSYNC_LEN;
    var.vsync_len = VSYNC_LEN;
    var.height = var.width = 0xFFFFFFFF;
    return 1;
}

// Whether the descriptor is open on the given file of the emulation.
int isFile(int fd, const char *path)
{
    struct stat opened, wanted;
    return fstat(fd, &opened) == 0 && stat(path, &wanted) == 0 && opened.st_dev == wanted.st_dev
           && opened.st_ino == wanted.st_ino;
}

const char *accessName(int flags)
{
    switch (flags & O_ACCMODE) {
    case O_RDONLY:
        return "read-only";
    case O_WRONLY:
        return "write-only";
    default:
        return "read-write";
    }
}

// The test answers each presented page before the program goes on.
void waitForTest(unsigned yoffset)
{
    if (emulation.steps == NULL)
        return;
    if (emulation.shown < 0) {
        char path[600];
        snprintf(path, sizeof path, "%s/shown", emulation.steps);
        emulation.shown = __real_open(path, O_WRONLY);
        snprintf(path, sizeof path, "%s/go", emulation.steps);
        emulation.go = __real_open(path, O_RDONLY);
        // The started program must not hold them: the test sees the hand-over as their end.
        fcntl(emulation.shown, F_SETFD, FD_CLOEXEC);
        fcntl(emulation.go, F_SETFD, FD_CLOEXEC);
    }
    char line[32];
    const int length = snprintf(line, sizeof line, "shown %u\n", yoffset);
    char answer;
    if (write(emulation.shown, line, (size_t)length) != length
        || read(emulation.go, &answer, 1) != 1) {
        say("the test is gone: stopping");
        _exit(4);
    }
}

int timingsKept(const fb_var_screeninfo *var)
{
    return var->pixclock == PIXCLOCK && var->left_margin == LEFT_MARGIN
           && var->right_margin == RIGHT_MARGIN && var->upper_margin == UPPER_MARGIN
           && var->lower_margin == LOWER_MARGIN && var->hsync_len == HSYNC_LEN
           && var->vsync_len == VSYNC_LEN && (var->vmode & FB_VMODE_MASK) == 0;
}

int refuse(int error)
{
    errno = error;
    return -1;
}

int putScreen(fb_var_screeninfo *wanted)
{
    const int test = (wanted->activate & FB_ACTIVATE_MASK) == FB_ACTIVATE_TEST;
    const int accepted = wanted->bits_per_pixel == 16 && wanted->xres == WIDTH
                         && wanted->yres == HEIGHT && wanted->xres_virtual == WIDTH
                         && (wanted->yres_virtual == HEIGHT
                             || (wanted->yres_virtual == 2 * HEIGHT && emulation.pages == 2))
                         && wanted->xoffset == 0
                         && wanted->yoffset + wanted->yres <= wanted->yres_virtual;
    say("FBIOPUT_VSCREENINFO %ux%u virtual %ux%u %u bits, %s timings (%s): %s", wanted->xres,
        wanted->yres, wanted->xres_virtual, wanted->yres_virtual, wanted->bits_per_pixel,
        timingsKept(wanted) ? "own" : "other", test ? "test" : "now",
        accepted ? "accepted" : "refused");
    if (!accepted)
        return refuse(EINVAL);
    // The driver fills in its pixel layout, as a real one does.
    setColours(wanted);
    if (!test)
        emulation.screen = *wanted;
    return 0;
}

int pan(const fb_var_screeninfo *wanted)
{
    const int accepted = wanted->xoffset == 0
                         && wanted->yoffset + HEIGHT <= emulation.screen.yres_virtual
                         && wanted->yoffset < (__u32)emulation.panPages * HEIGHT;
    say("FBIOPAN_DISPLAY yoffset %u: %s", wanted->yoffset, accepted ? "accepted" : "refused");
    if (!accepted)
        return refuse(EINVAL);
    emulation.screen.yoffset = wanted->yoffset;
    waitForTest(wanted->yoffset);
    return 0;
}

int frameBufferIoctl(long request, void *argument)
{
    switch (request) {
    case FBIOGET_VSCREENINFO:
        say("FBIOGET_VSCREENINFO");
        memcpy(argument, &emulation.screen, sizeof emulation.screen);
        return 0;
    case FBIOPUT_VSCREENINFO:
        return putScreen((fb_var_screeninfo *)argument);
    case FBIOGET_FSCREENINFO: {
        say("FBIOGET_FSCREENINFO");
        fb_fix_screeninfo fixed;
        memset(&fixed, 0, sizeof fixed);
        strncpy(fixed.id, "emulated LCD", sizeof fixed.id - 1);
        fixed.smem_len = emulation.pages * PAGE_BYTES;
        fixed.type = FB_TYPE_PACKED_PIXELS;
        fixed.visual = FB_VISUAL_TRUECOLOR;
        fixed.ypanstep = emulation.panPages > 1 ? 1 : 0;
        fixed.line_length = WIDTH * BYTES_PER_PIXEL;
        fixed.accel = FB_ACCEL_NONE;
        memcpy(argument, &fixed, sizeof fixed);
        return 0;
    }
    case FBIOPAN_DISPLAY:
        return pan((const fb_var_screeninfo *)argument);
    default:
        say("ioctl 0x%lx on the frame buffer: refused", (unsigned long)request);
        return refuse(EINVAL);
    }
}

// Says what the launcher asked of a device's mapping, then maps the file behind it or refuses.
void *mapDevice(const char *device, int fits, void *address, size_t length, int protection,
               int flags, int fd, long offset)
{
    const char *protectionName = protection == PROT_READ ? "PROT_READ"
                                 : protection == (PROT_READ | PROT_WRITE) ? "PROT_READ|PROT_WRITE"
                                                                          : "other protection";
    const char *sharing = (flags & MAP_SHARED) != 0 ? "MAP_SHARED" : "MAP_PRIVATE";
    say("mmap %s offset 0x%lx length %lu %s %s: %s", device, (unsigned long)offset,
        (unsigned long)length, protectionName, sharing, fits ? "mapped" : "refused");
    if (!fits) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    return __real_mmap(address, length, protection, flags, fd, 0);
}

} // namespace

int __wrap_open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int mode = va_arg(arguments, int);
    va_end(arguments);
    if (!setUp() || strncmp(path, "/dev/", 5) != 0)
        return __real_open(path, flags, mode);
    if (strcmp(path, "/dev/fb0") == 0 || strcmp(path, "/dev/mem") == 0) {
        const int frameBuffer = path[5] == 'f';
        const int fd = __real_open(frameBuffer ? emulation.fbPath : emulation.memPath, flags, mode);
        say("open %s %s: %s", path, accessName(flags),
            fd < 0 ? "failed" : frameBuffer ? "the frame buffer" : "the registers");
        return fd;
    }
    say("open %s: absent", path);
    return refuse(ENOENT);
}

int __wrap_ioctl(int fd, long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    if (setUp() && isFile(fd, emulation.fbPath))
        return frameBufferIoctl(request, argument);
    if (setUp() && isFile(fd, emulation.memPath)) {
        say("ioctl 0x%lx on /dev/mem: refused", (unsigned long)request);
        return refuse(ENOTTY);
    }
    return __real_ioctl(fd, request, argument);
}

void *__wrap_mmap(void *address, size_t length, int protection, int flags, int fd, long offset)
{
    if (fd < 0 || !setUp())
        return __real_mmap(address, length, protection, flags, fd, offset);
    if (isFile(fd, emulation.fbPath)) {
        const int fits = offset == 0 && length <= (size_t)emulation.pages * PAGE_BYTES;
        return mapDevice("/dev/fb0", fits, address, length, protection, flags, fd, offset);
    }
    if (isFile(fd, emulation.memPath)) {
        struct stat file;
        const int fits = (unsigned long)offset == REGISTERS && fstat(fd, &file) == 0
                         && length <= (size_t)file.st_size;
        return mapDevice("/dev/mem", fits, address, length, protection, flags, fd, offset);
    }
    return __real_mmap(address, length, protection, flags, fd, offset);
}
