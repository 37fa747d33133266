/* A program for the real-kernel test's card: reports how it was started and what the display
 * shows, then does what the test answers. Built for the console (old ABI, static), it stands in
 * for a card's programs and for the system menu, under whatever names the card gives it.
 *
 * The report is one line on the second serial port, fields split by tabs:
 *   report: started  argc=N  argv0=...  cwd=...  fds=LIST  mark=M  fb=XxY/VXxVY/BPP  line=L
 *           yoffset=Y  shown=SUM  page0=SUM  page1=SUM  vt=N  kd=text|graphics  kb=MODE
 * where LIST names the descriptors it was started with ("0,1,2", or more, each above 2 with
 * what it is open on), each SUM is the FNV-1a hash of a page's visible pixels, line by line; every other page is
 * then filled with a pattern (see hideOtherPages). Then it reads one line back: "end" restarts
 * the machine, "relaunch" starts Carousel again from its folder, as programs do with their
 * launcher. */
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#define REPORT_PORT "/dev/ttyAMA1"
#define LAUNCHER_DIR "/mnt/sd/carousel"
#define LAUNCHER_FILE "carousel.gpe"
/* How long after starting Carousel again the launcher's state is reported, for a test that
 * saw no frame: long enough for a working launcher to be showing its first. */
#define WATCH_SECONDS 20

static char line[4096];

static void add(const char *text)
{
    size_t used = strlen(line);
    if (used + 1 < sizeof line)
        snprintf(line + used, sizeof line - used, "%s", text);
}

static void addField(const char *name, const char *value)
{
    add("\t");
    add(name);
    add("=");
    add(value);
}

static void addNumber(const char *name, long value)
{
    char text[24];
    snprintf(text, sizeof text, "%ld", value);
    addField(name, text);
}

/* FNV-1a over a page's visible pixels: height lines of width bytes, line_length apart. */
static unsigned long pageSum(int fb, unsigned long offset, unsigned long width,
                             unsigned long height, unsigned long lineLength)
{
    static unsigned char row[8192];
    unsigned long hash = 2166136261UL;
    unsigned long y, x;
    if (width > sizeof row)
        return 0;
    for (y = 0; y < height; y++) {
        if (lseek(fb, (off_t)(offset + y * lineLength), SEEK_SET) < 0 ||
            read(fb, row, width) != (ssize_t)width)
            return 0;
        for (x = 0; x < width; x++)
            hash = ((hash ^ row[x]) * 16777619UL) & 0xffffffffUL;
    }
    return hash;
}

static void addSum(const char *name, unsigned long sum)
{
    char text[12];
    snprintf(text, sizeof text, "%08lx", sum);
    addField(name, text);
}

/* Fills every page but the one at the y offset with a pattern no frame has, so that the screen
 * shows the frame only if the display is really where the offset says: a driver whose idea of
 * the offset drifted from the display's would show the pattern. */
static void hideOtherPages(const struct fb_var_screeninfo *var,
                           const struct fb_fix_screeninfo *fix)
{
    static unsigned char pattern[8192];
    unsigned long y, pages = var->yres ? var->yres_virtual / var->yres : 0;
    int fb = open("/dev/fb0", O_WRONLY);
    if (fb < 0)
        return;
    memset(pattern, 0x5a, sizeof pattern);
    for (y = 0; y < pages * var->yres; y++) {
        if (y >= var->yoffset && y < var->yoffset + var->yres)
            continue;
        if (fix->line_length > sizeof pattern ||
            lseek(fb, (off_t)(y * fix->line_length), SEEK_SET) < 0 ||
            write(fb, pattern, fix->line_length) != (ssize_t)fix->line_length)
            break;
    }
    close(fb);
}

static void addDisplay(void)
{
    struct fb_var_screeninfo var;
    struct fb_fix_screeninfo fix;
    char text[64];
    unsigned long width, page;
    int fb = open("/dev/fb0", O_RDONLY);
    if (fb < 0 || ioctl(fb, FBIOGET_VSCREENINFO, &var) < 0 ||
        ioctl(fb, FBIOGET_FSCREENINFO, &fix) < 0) {
        addField("fb", "none");
        if (fb >= 0)
            close(fb);
        return;
    }
    snprintf(text, sizeof text, "%ux%u/%ux%u/%u", var.xres, var.yres, var.xres_virtual,
             var.yres_virtual, var.bits_per_pixel);
    addField("fb", text);
    addNumber("line", (long)fix.line_length);
    addNumber("yoffset", (long)var.yoffset);
    width = var.xres * (var.bits_per_pixel / 8);
    page = (unsigned long)var.yres * fix.line_length;
    addSum("shown", pageSum(fb, var.yoffset * fix.line_length, width, var.yres,
                            fix.line_length));
    addSum("page0", pageSum(fb, 0, width, var.yres, fix.line_length));
    if (var.yres_virtual >= 2 * var.yres)
        addSum("page1", pageSum(fb, page, width, var.yres, fix.line_length));
    close(fb);
    hideOtherPages(&var, &fix);
}

static void addTerminal(void)
{
    struct vt_stat state;
    char path[16];
    int mode = -1, keyboard = -1, active;
    int tty0 = open("/dev/tty0", O_RDONLY | O_NOCTTY);
    if (tty0 < 0 || ioctl(tty0, VT_GETSTATE, &state) < 0) {
        addField("vt", "none");
        if (tty0 >= 0)
            close(tty0);
        return;
    }
    close(tty0);
    addNumber("vt", state.v_active);
    snprintf(path, sizeof path, "/dev/tty%d", state.v_active);
    active = open(path, O_RDONLY | O_NOCTTY);
    if (active >= 0) {
        ioctl(active, KDGETMODE, &mode);
        ioctl(active, KDGKBMODE, &keyboard);
        close(active);
    }
    addField("kd", mode == KD_TEXT ? "text" : mode == KD_GRAPHICS ? "graphics" : "unknown");
    addField("kb", keyboard == K_RAW ? "raw" : keyboard == K_XLATE ? "xlate" :
             keyboard == K_MEDIUMRAW ? "mediumraw" : keyboard == K_UNICODE ? "unicode" : "unknown");
}

static void sendText(int port, const char *text)
{
    size_t length = strlen(text), done = 0;
    while (done < length) {
        ssize_t written = write(port, text + done, length - done);
        if (written <= 0)
            return;
        done += (size_t)written;
    }
}

/* Raw, so that the answer is read as sent and the report goes out as written. */
static int openPort(void)
{
    struct termios settings;
    int port = open(REPORT_PORT, O_RDWR | O_NOCTTY);
    if (port < 0)
        return -1;
    if (tcgetattr(port, &settings) == 0) {
        settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        settings.c_oflag &= ~OPOST;
        settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        tcsetattr(port, TCSANOW, &settings);
    }
    return port;
}

static void readAnswer(int port, char *answer, size_t size)
{
    size_t used = 0;
    char c;
    while (read(port, &c, 1) == 1 && c != '\n') {
        if (c != '\r' && used + 1 < size)
            answer[used++] = c;
    }
    answer[used] = '\0';
}

/* The start of a file as text; empty when it cannot be read. */
static void readFile(const char *path, char *text, size_t size)
{
    ssize_t got = -1;
    int file = open(path, O_RDONLY);
    if (file >= 0) {
        got = read(file, text, size - 1);
        close(file);
    }
    text[got > 0 ? got : 0] = '\0';
}

/* A child that reports, later, where the process that became the launcher is. */
static void watch(int port)
{
    char path[32], wchan[64], status[256], text[512];
    const pid_t launcher = getpid();
    if (fork() != 0)
        return;
    sleep(WATCH_SECONDS);
    snprintf(path, sizeof path, "/proc/%d/wchan", (int)launcher);
    readFile(path, wchan, sizeof wchan);
    snprintf(path, sizeof path, "/proc/%d/stat", (int)launcher);
    readFile(path, status, sizeof status);
    status[strcspn(status, "\n")] = '\0';
    snprintf(text, sizeof text, "report: watch\tafter=%d\twchan=%s\tstat=%s\n", WATCH_SECONDS,
             wchan, status);
    sendText(port, text);
    _exit(0);
}

/* The descriptors this program was started with, before it opens any: "0,1,2" when its
 * starter passed on nothing of its own, else each further one with what it is open on. */
static void listInherited(char *text, size_t size)
{
    char path[32], target[128];
    size_t used;
    int fd;
    text[0] = '\0';
    for (fd = 0; fd < 1024; fd++) {
        ssize_t length;
        if (fcntl(fd, F_GETFD) < 0)
            continue;
        used = strlen(text);
        if (fd <= 2) {
            snprintf(text + used, size - used, "%s%d", used ? "," : "", fd);
            continue;
        }
        snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        length = readlink(path, target, sizeof target - 1);
        target[length > 0 ? length : 0] = '\0';
        snprintf(text + used, size - used, "%s%d:%s", used ? "," : "", fd, target);
    }
}

/* The mark a copy of the probe carries at its end ("carousel-mark:NAME" and a newline, see
 * tests/kernel/names_card.py), read from the file the kernel started: which of the card's
 * copies actually runs, whatever name it was started by. Empty for a copy without one. */
static void addMark(void)
{
    static const char prefix[] = "carousel-mark:";
    char tail[96], mark[64];
    const char *found = NULL;
    ssize_t got = 0;
    int i, exe = open("/proc/self/exe", O_RDONLY);
    mark[0] = '\0';
    if (exe >= 0 && lseek(exe, -(off_t)(sizeof tail - 1), SEEK_END) >= 0)
        got = read(exe, tail, sizeof tail - 1);
    if (exe >= 0)
        close(exe);
    for (i = 0; got > 0 && i + (int)sizeof prefix - 1 <= got; i++)
        if (memcmp(tail + i, prefix, sizeof prefix - 1) == 0)
            found = tail + i + sizeof prefix - 1;
    if (found != NULL) {
        for (i = 0; found + i < tail + got && found[i] != '\n' && i + 1 < (int)sizeof mark; i++)
            mark[i] = found[i];
        mark[i] = '\0';
    }
    addField("mark", mark);
}

int main(int argc, char **argv)
{
    char cwd[1024], answer[64], inherited[1024];
    int i, port;
    listInherited(inherited, sizeof inherited);
    port = openPort();
    if (port < 0)
        return 1;
    line[0] = '\0';
    add("report: started");
    addNumber("argc", argc);
    for (i = 0; i < argc; i++) {
        char name[16];
        snprintf(name, sizeof name, "argv%d", i);
        addField(name, argv[i]);
    }
    addField("cwd", getcwd(cwd, sizeof cwd) != NULL ? cwd : "(unknown)");
    addField("fds", inherited);
    addMark();
    addDisplay();
    addTerminal();
    add("\n");
    sendText(port, line);

    readAnswer(port, answer, sizeof answer);
    if (strcmp(answer, "relaunch") == 0) {
        watch(port);
        close(port);
        if (chdir(LAUNCHER_DIR) == 0)
            execl("./" LAUNCHER_FILE, LAUNCHER_FILE, (char *)NULL);
        port = openPort();
        sendText(port, "report: failed\tto start Carousel again\n");
        return 1;
    }
    close(port);
    sync();
    execl("/bin/busybox", "reboot", "-f", (char *)NULL);
    return 1;
}
