// The start-up report: the kernel, the frame buffer and its blank, the pad, the battery, the
// card's mounts, the walk and the time to the first frame, as one block on standard error.
#include "app/startup_report.h"

#include <SDL.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "view/battery.h"

#ifdef CAROUSEL_SDL_FBCON
#include <SDL_fbcon.h>
#endif

static struct timeval started;
static int walkFolders = -1;
static int walkPrograms = 0;
static long walkMilliseconds = 0;
static int reported = 0;

void noteStart(void)
{
    gettimeofday(&started, NULL);
}

void noteWalk(int folders, int programs, long milliseconds)
{
    walkFolders = folders;
    walkPrograms = programs;
    walkMilliseconds = milliseconds;
}

long millisecondsSince(long seconds, long microseconds)
{
    struct timeval now;
    gettimeofday(&now, NULL);
    return ((long)now.tv_sec - seconds) * 1000 + ((long)now.tv_usec - microseconds) / 1000;
}

enum { REPORT_SIZE = 2048, REPORT_LINE_SIZE = 400 };

static char block[REPORT_SIZE];

// Each line of the block begins with the same word, so that it can be picked out of a console's
// log whatever else is written there.
static void line(const char *format, ...)
{
    char text[REPORT_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    appendText(block, sizeof block, "carousel: ");
    appendText(block, sizeof block, text);
    appendText(block, sizeof block, "\n");
}

static void reportFrameBuffer(void)
{
#ifdef CAROUSEL_SDL_FBCON
    SDL_FBCON_Facts facts;
    if (SDL_FBCON_GetFacts(&facts) != 0) {
        line("frame buffer: no facts from SDL");
        return;
    }
    line("frame buffer: %dx%d at %d bits, virtual height %d, %d %s; %d of %d pans followed "
         "by a blank", facts.width, facts.height, facts.bits, facts.virtual_height, facts.pages,
         facts.pages == 1 ? "page" : "pages", facts.pans_at_blank, facts.pans);
    if (facts.blank_used) {
        const unsigned long period = (unsigned long)facts.blank_period_us;
        line("blank: every %lu us (%lu.%lu Hz), %lu us long, measured in %lu ms", period,
             period > 0 ? 1000000UL / period : 0UL,
             period > 0 ? 10000000UL / period % 10 : 0UL,
             (unsigned long)facts.blank_length_us,
             (unsigned long)facts.blank_measure_us / 1000UL);
    } else {
        line("blank: not used: %s", facts.blank_unused);
    }
#else
    const SDL_Surface *display = SDL_GetVideoSurface();
    line("frame buffer: %dx%d at %d bits, SDL without the console's extensions",
         display != NULL ? display->w : 0, display != NULL ? display->h : 0,
         display != NULL ? display->format->BitsPerPixel : 0);
    line("blank: not used: SDL without the console's extensions");
#endif
}

static void reportPad(void)
{
    if (SDL_NumJoysticks() < 1) {
        line("pad: none, the keys only");
        return;
    }
    const char *name = SDL_JoystickName(0);
    line("pad: joystick 0, \"%s\"%s", name != NULL ? name : "",
         name != NULL && strcmp(name, "GP2X pad") == 0
             ? ", read from the registers at 0xC0001184 through /dev/mem" : "");
}

static void reportCard(void)
{
    MountLine mounts[MOUNTS_REPORTED];
    const int count = mountsOf(storageRoot(), mounts, MOUNTS_REPORTED);
    if (count == 0)
        line("card: %s under no mount /proc/mounts lists", storageRoot());
    for (int i = 0; i < count; i++)
        line("card: %s %s %s", mounts[i].point, mounts[i].type, mounts[i].options);
}

void reportStartUp(void)
{
    char driver[32];
    if (reported || SDL_VideoDriverName(driver, sizeof driver) == NULL
        || strcmp(driver, "fbcon") != 0)
        return;
    reported = 1;
    const long firstFrame = millisecondsSince((long)started.tv_sec, (long)started.tv_usec);
    block[0] = '\0';
    char release[80];
    kernelRelease(release, sizeof release);
    line("start-up report");
    line("kernel: %s", release);
    reportFrameBuffer();
    reportPad();
    line("battery: %d (raw)", batteryLevelShown());
    reportCard();
    line("walk: %d folders, %d programs, %ld ms", walkFolders, walkPrograms, walkMilliseconds);
    line("first frame: %ld ms after start", firstFrame);
    // One write, so that the block stays whole among the other lines of a console's log.
    if (write(STDERR_FILENO, block, strlen(block)) < 0) {
        // Nothing more can be said.
    }
}
