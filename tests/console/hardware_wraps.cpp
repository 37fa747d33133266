// The console's hardware, emulated for a console-build program under qemu-arm through the
// linker's --wrap of open, ioctl and mmap, so that SDL's own drivers run unchanged on it:
//
// - /dev/fb0 is the file "fb0" in the folder named by CAROUSEL_CONSOLE_DEVICES: a 320x240
//   RGB565 LCD that accepts only that mode, with two pages and panning. CAROUSEL_CONSOLE_SCREEN
//   "one-page" refuses a virtual screen taller than the display; "no-panning" accepts two pages
//   but refuses every pan; "first-page-only" accepts two pages but pans only to the first;
//   "one-page-memory" accepts two pages and pans to either, with memory for one; "every-mode"
//   applies every mode it is given, FB_ACTIVATE_TEST or not. Past the mapping nothing is
//   mapped: an access there ends the program.
// - /dev/mem is the file "mem" there, standing in for the memory at physical 0xC0000000 (the
//   system chip's registers) and nothing else.
// - The display refreshes every REFRESH_US, its vertical blank the first BLANK_US of each
//   refresh (a quarter of it), as bit 4 of the register at 0x1182 shows (set in the blank). A
//   pan is taken at the first blank that begins after it: until then the page panned from is
//   still shown. A page shown, or about to be, is mapped read-only except while the display is
//   in its blank: a write there ends the program with a line saying so (the hand-over's own
//   copies too; the kernel's text, and whatever the program started after it draws, are not
//   checked). The program's clock (gettimeofday), the time it has run, is the display's: the bit,
//   the pans taken and the pages' protection are brought up to date at each reading, each call on
//   the frame buffer and each hand-over. CAROUSEL_CONSOLE_BLANK names another display: "stuck",
//   whose bit never changes and which takes every pan at once, with nothing checked; "50hz" and
//   "75hz", which refresh at those rates; "one-line", whose blank is one line of 262, over before
//   any page is written, with the pages not checked; and three whose bit does not behave as a
//   blank, with the pages not checked (nothing can keep a program from writing a page shown there):
//   "inverted", set outside the blank, and "stops-low" and "stops-high", whose bit toggles for
//   STOP_REFRESHES refreshes after the program's last mapping of /dev/mem (the blank's own, which
//   the pad's precedes) and then stays so.
// - /dev/batt is the file "batt" there, the battery; with CAROUSEL_CONSOLE_STEPS each opening,
//   once a frame, is a step too (below).
// - With CAROUSEL_CONSOLE_TERMINAL set, /dev/tty0 and /dev/tty1 to /dev/tty4 are the files
//   "tty0" to "tty4" there: the kernel's virtual terminals, the program started on the first,
//   each in text mode with its keyboard in Unicode mode when found. A switch to another
//   terminal while switching is locked is ignored, and waiting for it ends the program, as it
//   would wait for ever. The terminal in front, set back to text mode, has its text drawn on
//   the first page, which is then shown. The program runs as root.
// - Every other /dev/ path is absent: no keyboard terminal, no mouse, no joystick device.
//
// At each hand-over (execve) a line says on which page the display is and in which state the
// terminal is, another which descriptors above 2 the started program would inherit, and the
// first page is kept in the file "handover-N" there (N from 1), for the test to compare with
// the frame presented last.
//
// Every call on these devices is a line in the file named by CAROUSEL_CONSOLE_LOG. With
// CAROUSEL_CONSOLE_STEPS naming a folder that holds two FIFOs, "shown" and "go", each
// accepted pan is written to "shown" as "shown YOFFSET", and the program then waits for a byte
// on "go"; each opening of /dev/batt is written as "pass" and waited on likewise: the test sees
// every frame presented, and every frame drawn (a frame equal to the one shown is not
// presented), and sets the pad between two of them.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <linux/fb.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <termios.h>

extern "C" {
int __real_open(const char *path, int flags, ...);
int __real_ioctl(int fd, long request, ...);
// The offset as the C library's mmap takes it, a long: this file is built with a 64-bit off_t,
// SDL without, and a 64-bit offset would read a word of SDL's stack beyond the one it passed.
void *__real_mmap(void *address, size_t length, int protection, int flags, int fd, long offset);
int __wrap_open(const char *path, int flags, ...);
int __wrap_ioctl(int fd, long request, ...);
void *__wrap_mmap(void *address, size_t length, int protection, int flags, int fd, long offset);
int __real_execve(const char *path, char *const arguments[], char *const environment[]);
int __wrap_execve(const char *path, char *const arguments[], char *const environment[]);
uid_t __real_geteuid(void);
uid_t __wrap_geteuid(void);
int __real_gettimeofday(struct timeval *time, void *zone);
int __wrap_gettimeofday(struct timeval *time, void *zone);
void __real_SDL_FBCON_HandOver(void);
void __wrap_SDL_FBCON_HandOver(void);
}

namespace {

enum {
    WIDTH = 320,
    HEIGHT = 240,
    BYTES_PER_PIXEL = 2,
    PAGE_BYTES = WIDTH * HEIGHT * BYTES_PER_PIXEL
};

const unsigned long REGISTERS = 0xC0000000UL;
const unsigned long BLANK_REGISTER = 0x1182;
const unsigned BLANK_BIT = 0x10;
const unsigned long REGISTER_FILE = 0x2000;
// A 62.5 Hz display: within the refresh that SDL allows before it takes a pan as done.
const long long REFRESH_US = 16000;
// A long blank, so that a program slowed down by the emulation still sees it.
const long long BLANK_US = 4000;
// Long enough for the blank to be measured (at most 100 ms) before the bit stops.
const long long STOP_REFRESHES = 15;
const size_t SYSTEM_PAGE = 4096;

// The terminals: 0 is /dev/tty0, the one in front; the program starts on the first.
enum { TERMINALS = 5, STARTED_ON = 1 };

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
    int memoryPages;
    int everyMode;
    int log;
    int shown;
    int go;
    const char *steps;
    fb_var_screeninfo screen;
    const char *devices;
    int handOvers;
    // The terminals, when emulated.
    int terminal;
    char terminalPath[TERMINALS][512];
    int opened[TERMINALS];
    int active;
    int locked;
    int keyboardMode[TERMINALS];
    int displayMode[TERMINALS];
    termios settings[TERMINALS];
    termios foundSettings;
    int taken;  // the terminal the program opened for itself
    // The display: the page shown and the one a pan waits to show (-1: none), the refresh in
    // which that pan was made, whether the blank bit changes, the frame buffer's and the
    // registers' mappings, whether pages are checked and whether the blank was on at the last
    // reading.
    int shownPage;
    int pendingPage;
    long long panRefresh;
    int blanking;
    long long refreshUs;
    long long blankUs;
    int inverted;
    int stops;           // 0, or 1 when the bit stops, then staying at stopLevel
    int stopLevel;
    long long stopAt;    // the program's time at which it stops; -1 until /dev/mem is mapped
    int checksPages;
    unsigned char *frameBuffer;
    size_t frameBufferLength;
    volatile unsigned short *blankRegister;
    int checked;
    int handedOver;
    int inBlank;
    char battPath[512];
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
    emulation.devices = devices;
    snprintf(emulation.fbPath, sizeof emulation.fbPath, "%s/fb0", devices);
    snprintf(emulation.memPath, sizeof emulation.memPath, "%s/mem", devices);
    const char *screen = getenv("CAROUSEL_CONSOLE_SCREEN");
    emulation.pages = screen != NULL && strcmp(screen, "one-page") == 0 ? 1 : 2;
    emulation.panPages = screen == NULL ? 2
                         : strcmp(screen, "no-panning") == 0 ? 0
                         : strcmp(screen, "first-page-only") == 0 ? 1 : 2;
    emulation.memoryPages = screen != NULL && (strcmp(screen, "one-page") == 0
                                               || strcmp(screen, "one-page-memory") == 0)
                                ? 1 : 2;
    emulation.everyMode = screen != NULL && strcmp(screen, "every-mode") == 0;
    const char *blank = getenv("CAROUSEL_CONSOLE_BLANK");
    emulation.blanking = blank == NULL || strcmp(blank, "stuck") != 0;
    emulation.refreshUs = REFRESH_US;
    emulation.blankUs = BLANK_US;
    if (blank != NULL && strcmp(blank, "50hz") == 0) {
        emulation.refreshUs = 20000;
        emulation.blankUs = 5000;
    } else if (blank != NULL && strcmp(blank, "75hz") == 0) {
        emulation.refreshUs = 13333;
        emulation.blankUs = 3333;
    } else if (blank != NULL && strcmp(blank, "one-line") == 0) {
        emulation.blankUs = REFRESH_US / 262;
    }
    emulation.inverted = blank != NULL && strcmp(blank, "inverted") == 0;
    emulation.stops = blank != NULL && strncmp(blank, "stops-", 6) == 0;
    emulation.stopLevel = blank != NULL && strcmp(blank, "stops-high") == 0;
    emulation.stopAt = -1;
    // A one-line blank is over before any page is written: writes begin in it, but no check
    // by protection can tell that from one that does not.
    emulation.checksPages = emulation.blanking && !emulation.inverted && !emulation.stops
                            && !(blank != NULL && strcmp(blank, "one-line") == 0);
    emulation.pendingPage = -1;
    snprintf(emulation.battPath, sizeof emulation.battPath, "%s/batt", devices);
    if (emulation.blanking) {
        // The emulation's own view of the registers, where it sets the blank bit.
        const int registers = __real_open(emulation.memPath, O_RDWR, 0);
        void *mapped = registers < 0 ? MAP_FAILED
                                     : __real_mmap(NULL, REGISTER_FILE, PROT_READ | PROT_WRITE,
                                                   MAP_SHARED, registers, 0);
        if (registers >= 0)
            close(registers);
        if (mapped != MAP_FAILED)
            emulation.blankRegister =
                (volatile unsigned short *)((unsigned char *)mapped + BLANK_REGISTER);
    }
    emulation.terminal = getenv("CAROUSEL_CONSOLE_TERMINAL") != NULL;
    for (int n = 0; n < TERMINALS; n++) {
        snprintf(emulation.terminalPath[n], sizeof emulation.terminalPath[n], "%s/tty%d", devices,
                 n);
        // As the kernel hands a terminal to a shell: text, Unicode keys, whole lines echoed.
        emulation.keyboardMode[n] = K_UNICODE;
        emulation.displayMode[n] = KD_TEXT;
        termios &settings = emulation.settings[n];
        memset(&settings, 0, sizeof settings);
        settings.c_iflag = ICRNL | IXON;
        settings.c_oflag = OPOST | ONLCR;
        settings.c_cflag = CS8 | CREAD;
        settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK;
        settings.c_cc[VMIN] = 1;
    }
    emulation.foundSettings = emulation.settings[0];
    emulation.opened[STARTED_ON] = 1;
    emulation.active = STARTED_ON;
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
void waitForTest(unsigned yoffset, const char *what = "shown")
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
    const int length = strcmp(what, "shown") == 0
                           ? snprintf(line, sizeof line, "shown %u\n", yoffset)
                           : snprintf(line, sizeof line, "%s\n", what);
    char answer;
    if (write(emulation.shown, line, (size_t)length) != length
        || read(emulation.go, &answer, 1) != 1) {
        say("the test is gone: stopping");
        _exit(4);
    }
}

// The program's time, and the display's: the time the program has run, so that it meets the
// display as it would alone on a console. Neither the test deciding a step nor other work on
// this machine (the tests run beside builds, and a program kept off the processor for a few
// milliseconds would miss a blank or take two refreshes for one) moves it; nor do the
// program's own sleeps, which only pace it.
long long microseconds(void)
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

// The whole system pages of a display page: the one they share is never protected.
void protectPage(int page, int writable)
{
    if (emulation.frameBuffer == NULL || (size_t)(page + 1) * PAGE_BYTES > emulation.frameBufferLength)
        return;
    const size_t start = ((size_t)page * PAGE_BYTES + SYSTEM_PAGE - 1) / SYSTEM_PAGE * SYSTEM_PAGE;
    const size_t end = (size_t)(page + 1) * PAGE_BYTES / SYSTEM_PAGE * SYSTEM_PAGE;
    mprotect(emulation.frameBuffer + start, end - start,
             writable ? PROT_READ | PROT_WRITE : PROT_READ);
}

// The display at this moment: its blank bit, the pan it took, the pages that may be written.
void advance(void)
{
    if (!emulation.blanking)
        return;
    const long long now = microseconds();
    emulation.inBlank = now % emulation.refreshUs < emulation.blankUs;
    if (emulation.blankRegister != NULL) {
        const int stopped = emulation.stops && emulation.stopAt >= 0 && now >= emulation.stopAt;
        const int bit = stopped ? emulation.stopLevel
                                : emulation.inverted ? !emulation.inBlank : emulation.inBlank;
        const unsigned short value = *emulation.blankRegister;
        *emulation.blankRegister = (unsigned short)(bit ? value | BLANK_BIT : value & ~BLANK_BIT);
    }
    if (emulation.pendingPage >= 0 && now / emulation.refreshUs > emulation.panRefresh) {
        emulation.shownPage = emulation.pendingPage;
        emulation.pendingPage = -1;
    }
    if (!emulation.checked)
        return;
    for (int page = 0; page < 2; page++)
        protectPage(page, emulation.inBlank
                              || (page != emulation.shownPage && page != emulation.pendingPage));
}

void showAtOnce(unsigned yoffset)
{
    emulation.shownPage = (int)(yoffset / HEIGHT);
    emulation.pendingPage = -1;
    advance();
}

// A write to a page shown ends the program, saying so; any other fault ends it as it would.
void faulted(int, siginfo_t *information, void *)
{
    const unsigned char *address = (const unsigned char *)information->si_addr;
    if (emulation.frameBuffer != NULL && address >= emulation.frameBuffer
        && address < emulation.frameBuffer + emulation.frameBufferLength) {
        const int page = (int)((size_t)(address - emulation.frameBuffer) / PAGE_BYTES);
        say("page %d written while shown (the display on page %d%s), line %d", page,
            emulation.shownPage, emulation.pendingPage >= 0 ? ", a pan waiting for the blank" : "",
            (int)((size_t)(address - emulation.frameBuffer) % PAGE_BYTES) / (WIDTH * BYTES_PER_PIXEL));
        _exit(6);
    }
    signal(SIGSEGV, SIG_DFL);
}

// The pages are checked from the first mode set on a mapped frame buffer until the hand-over.
void startChecking(void)
{
    if (emulation.checked || emulation.handedOver || !emulation.checksPages
        || emulation.frameBuffer == NULL)
        return;
    emulation.checked = 1;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = faulted;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &action, NULL);
}

void stopChecking(void)
{
    emulation.checked = 0;
    for (int page = 0; page < 2; page++)
        protectPage(page, 1);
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
    const int accepted = emulation.everyMode
                         || (wanted->bits_per_pixel == 16 && wanted->xres == WIDTH
                             && wanted->yres == HEIGHT && wanted->xres_virtual == WIDTH
                             && (wanted->yres_virtual == HEIGHT
                                 || (wanted->yres_virtual == 2 * HEIGHT && emulation.pages == 2))
                             && wanted->xoffset == 0
                             && wanted->yoffset + wanted->yres <= wanted->yres_virtual);
    say("FBIOPUT_VSCREENINFO %ux%u virtual %ux%u %u bits, %s timings (%s): %s", wanted->xres,
        wanted->yres, wanted->xres_virtual, wanted->yres_virtual, wanted->bits_per_pixel,
        timingsKept(wanted) ? "own" : "other", test ? "test" : "now",
        !accepted ? "refused" : emulation.everyMode ? "applied" : "accepted");
    if (!accepted)
        return refuse(EINVAL);
    // The driver fills in its pixel layout, as a real one does.
    if (wanted->bits_per_pixel == 16)
        setColours(wanted);
    if (!test || emulation.everyMode) {
        emulation.screen = *wanted;
        startChecking();
        showAtOnce(wanted->yoffset);
    }
    return 0;
}

// The page at a y offset, as the file holds it; short past the memory. Read from the start:
// the C library passes a 64-bit file offset wrongly on this ABI.
int readPage(unsigned yoffset, unsigned char *page)
{
    static unsigned char file[2 * PAGE_BYTES];
    const int fd = __real_open(emulation.fbPath, O_RDONLY, 0);
    if (fd < 0)
        return 0;
    size_t length = 0;
    ssize_t got = 1;
    while (length < sizeof file && got > 0) {
        got = read(fd, file + length, sizeof file - length);
        if (got > 0)
            length += (size_t)got;
    }
    close(fd);
    const size_t start = (size_t)yoffset * WIDTH * BYTES_PER_PIXEL;
    if (start + PAGE_BYTES > length)
        return 0;
    memcpy(page, file + start, PAGE_BYTES);
    return 1;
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
    if (emulation.blanking) {
        // Taken at the next blank.
        emulation.pendingPage = (int)(wanted->yoffset / HEIGHT);
        emulation.panRefresh = microseconds() / emulation.refreshUs;
        if (emulation.pendingPage == emulation.shownPage)
            emulation.pendingPage = -1;
        advance();
    } else {
        showAtOnce(wanted->yoffset);
    }
    waitForTest(wanted->yoffset);
    return 0;
}

int frameBufferIoctl(long request, void *argument)
{
    advance();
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
        fixed.smem_len = emulation.memoryPages * PAGE_BYTES;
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
    // Nothing mapped after the device: an access past its end faults, as past a real one.
    const size_t guard = 256 * 1024;
    void *area = __real_mmap(address, length + guard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                             0);
    if (area == MAP_FAILED)
        return area;
    return __real_mmap(area, length, protection, flags | MAP_FIXED, fd, 0);
}

int whichTerminal(int fd)
{
    if (!emulation.terminal)
        return -1;
    for (int n = 0; n < TERMINALS; n++)
        if (isFile(fd, emulation.terminalPath[n]))
            return n;
    return -1;
}

const char *switching(void)
{
    return emulation.locked ? "locked" : "unlocked";
}

// A terminal in front back in text mode: the kernel draws its text from the start of the frame
// buffer (grey here) and shows it there.
void drawText(void)
{
    static unsigned char text[PAGE_BYTES];
    memset(text, 0x5A, sizeof text);
    const int fd = __real_open(emulation.fbPath, O_WRONLY, 0);
    if (fd >= 0) {
        if (write(fd, text, sizeof text) != (ssize_t)sizeof text) {
            // A page not drawn shows as the frame left there.
        }
        close(fd);
    }
    emulation.screen.yoffset = 0;
    showAtOnce(0);
}

// The kernel's virtual terminals, as far as SDL's frame-buffer driver uses them.
int terminalIoctl(int n, long request, void *argument)
{
    const long value = (long)argument;
    switch (request) {
    case VT_OPENQRY: {
        int unused = -1;
        for (int k = 1; k < TERMINALS && unused < 0; k++)
            if (!emulation.opened[k])
                unused = k;
        *(int *)argument = unused;
        say("VT_OPENQRY: %d", unused);
        return 0;
    }
    case VT_GETSTATE: {
        vt_stat *state = (vt_stat *)argument;
        state->v_active = (unsigned short)emulation.active;
        state->v_signal = 0;
        state->v_state = 0;
        for (int k = 1; k < TERMINALS; k++)
            if (emulation.opened[k])
                state->v_state = (unsigned short)(state->v_state | (1 << k));
        say("VT_GETSTATE: %d active", emulation.active);
        return 0;
    }
    case VT_ACTIVATE:
        if (value < 1 || value >= TERMINALS)
            return refuse(ENXIO);
        if (emulation.locked) {
            say("VT_ACTIVATE %ld: ignored, switching locked", value);
            return 0;
        }
        emulation.active = (int)value;
        say("VT_ACTIVATE %ld", value);
        return 0;
    case VT_WAITACTIVE:
        if (value != emulation.active) {
            say("VT_WAITACTIVE %ld: waits for ever, %d active", value, emulation.active);
            _exit(5);
        }
        say("VT_WAITACTIVE %ld", value);
        return 0;
    case VT_LOCKSWITCH:
    case VT_UNLOCKSWITCH:
        emulation.locked = request == VT_LOCKSWITCH;
        say("VT_%sSWITCH", emulation.locked ? "LOCK" : "UNLOCK");
        return 0;
    case KDGKBMODE:
        *(int *)argument = emulation.keyboardMode[n];
        say("KDGKBMODE on %d: %d", n, emulation.keyboardMode[n]);
        return 0;
    case KDSKBMODE:
        emulation.keyboardMode[n] = (int)value;
        say("KDSKBMODE on %d: %ld", n, value);
        return 0;
    case KDGETMODE:
        *(int *)argument = emulation.displayMode[n];
        say("KDGETMODE on %d: %d", n, emulation.displayMode[n]);
        return 0;
    case KDSETMODE:
        if (value == KD_TEXT && emulation.displayMode[n] != KD_TEXT && n == emulation.active) {
            drawText();
            say("KDSETMODE on %d: text, drawn by the kernel on the first page, shown", n);
        } else {
            say("KDSETMODE on %d: %s", n, value == KD_TEXT ? "text" : "graphics");
        }
        emulation.displayMode[n] = (int)value;
        return 0;
    case TCGETS:
        memcpy(argument, &emulation.settings[n], sizeof(termios));
        say("TCGETS on %d", n);
        return 0;
    case TCSETS:
    case TCSETSW:
    case TCSETSF:
        memcpy(&emulation.settings[n], argument, sizeof(termios));
        say("TCSETS on %d: settings %s", n,
            memcmp(argument, &emulation.foundSettings, sizeof(termios)) == 0 ? "as found"
                                                                             : "changed");
        return 0;
    case KDGKBENT:
        // The keymap, entry by entry: none here, and too many calls to log.
        return refuse(EINVAL);
    default:
        say("ioctl 0x%lx on terminal %d: refused", (unsigned long)request, n);
        return refuse(EINVAL);
    }
}

// The state a program started now would find.
void reportHandOver(void)
{
    static unsigned char first[PAGE_BYTES];
    const int number = ++emulation.handOvers;
    if (!readPage(0, first))
        memset(first, 0, sizeof first);
    char path[600];
    snprintf(path, sizeof path, "%s/handover-%d", emulation.devices, number);
    const int fd = __real_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        if (write(fd, first, PAGE_BYTES) != PAGE_BYTES) {
            // A short copy shows as a failed comparison.
        }
        close(fd);
    }
    char terminal[200] = "none";
    const int t = emulation.taken;
    if (emulation.terminal && t > 0)
        snprintf(terminal, sizeof terminal,
                 "%d active (started on %d, took %d), switching %s, keyboard mode %d (found %d), "
                 "display mode %d (found %d), settings %s",
                 emulation.active, STARTED_ON, t, switching(), emulation.keyboardMode[t], K_UNICODE,
                 emulation.displayMode[t], KD_TEXT,
                 memcmp(&emulation.settings[t], &emulation.foundSettings, sizeof(termios)) == 0
                     ? "as found" : "changed");
    say("hand-over %d: display at yoffset %u; terminal %s", number, emulation.screen.yoffset,
        terminal);
    // Every descriptor above 2 that the started program would inherit, with what it is open on.
    char passedOn[600] = "";
    for (int fd = 3; fd < 1024; fd++) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags < 0 || (flags & FD_CLOEXEC))
            continue;
        char link[40], target[256];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(link, target, sizeof target - 1);
        target[length < 0 ? 0 : length] = '\0';
        const size_t used = strlen(passedOn);
        snprintf(passedOn + used, sizeof passedOn - used, " %d (%s)", fd, target);
    }
    say("hand-over %d: passed on%s", number, passedOn[0] != '\0' ? passedOn : " nothing");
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
    if (emulation.terminal && strncmp(path, "/dev/tty", 8) == 0 && path[8] >= '0'
        && path[8] < '0' + TERMINALS && path[9] == '\0') {
        const int n = path[8] - '0';
        const int fd = __real_open(emulation.terminalPath[n], flags, mode);
        say("open %s: %s", path, fd < 0 ? "failed" : "a terminal");
        if (fd >= 0 && n > 0) {
            emulation.opened[n] = 1;
            emulation.taken = n;
        }
        return fd;
    }
    if (strcmp(path, "/dev/batt") == 0) {
        const int fd = __real_open(emulation.battPath, flags, mode);
        say("open /dev/batt: %s", fd < 0 ? "failed" : "the battery");
        advance();
        waitForTest(0, "pass");
        return fd;
    }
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
    const int n = setUp() ? whichTerminal(fd) : -1;
    if (n >= 0)
        return terminalIoctl(n, request, argument);
    return __real_ioctl(fd, request, argument);
}

int __wrap_execve(const char *path, char *const arguments[], char *const environment[])
{
    if (setUp())
        reportHandOver();
    return __real_execve(path, arguments, environment);
}

// SDL takes a terminal of its own only as root, as programs run on the console.
uid_t __wrap_geteuid(void)
{
    if (setUp() && emulation.terminal)
        return 0;
    return __real_geteuid();
}

void *__wrap_mmap(void *address, size_t length, int protection, int flags, int fd, long offset)
{
    if (fd < 0 || !setUp())
        return __real_mmap(address, length, protection, flags, fd, offset);
    if (isFile(fd, emulation.fbPath)) {
        const int fits = offset == 0 && length <= (size_t)emulation.memoryPages * PAGE_BYTES;
        void *mapped = mapDevice("/dev/fb0", fits, address, length, protection, flags, fd, offset);
        if (mapped != MAP_FAILED) {
            emulation.frameBuffer = (unsigned char *)mapped;
            emulation.frameBufferLength = length;
        }
        return mapped;
    }
    if (isFile(fd, emulation.memPath)) {
        struct stat file;
        const int fits = (unsigned long)offset == REGISTERS && fstat(fd, &file) == 0
                         && length <= (size_t)file.st_size;
        if (fits)
            emulation.stopAt = microseconds() + STOP_REFRESHES * emulation.refreshUs;
        return mapDevice("/dev/mem", fits, address, length, protection, flags, fd, offset);
    }
    return __real_mmap(address, length, protection, flags, fd, offset);
}

// The program's clock is the display's.
int __wrap_gettimeofday(struct timeval *time, void *zone)
{
    const int result = __real_gettimeofday(time, zone);
    if (result == 0 && time != NULL && setUp()) {
        const long long now = microseconds();
        time->tv_sec = (time_t)(now / 1000000);
        time->tv_usec = (suseconds_t)(now % 1000000);
        advance();
    }
    return result;
}

// The hand-over puts the last frame on the first page, where the kernel's text comes and goes,
// and pans there: its own copies are checked like any write, the kernel's text (written through
// the device, not the mapping) is not, and nothing after it, which belongs to the program
// started next.
void __wrap_SDL_FBCON_HandOver(void)
{
    if (setUp())
        advance();
    __real_SDL_FBCON_HandOver();
    if (setUp()) {
        if (emulation.checked)
            say("hand-over: pages no longer checked");
        stopChecking();
        emulation.handedOver = 1;
    }
}
