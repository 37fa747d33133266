// The check's scratch folder and the signals that end the check.
#include "check/scratch.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "check/findings.h"
#include "check/outside.h"
#include "check/preview.h"
#include "platform/platform.h"

static const char BATTERY_FILE[] = "battery";

// Each path is complete before the stage that lets a signal's handler remove it is set; the
// handler reads them and nothing else.
static char folderPath[CHECK_PATH_SIZE];
static char linkPath[CHECK_PATH_SIZE];
static char batteryPath[CHECK_PATH_SIZE];

enum ScratchStage {
    SCRATCH_NONE,
    SCRATCH_FOLDER,  // the folder is made
    SCRATCH_FILLED   // and the paths of what goes in it are composed
};

static volatile sig_atomic_t stage = SCRATCH_NONE;

// Ctrl-C, a polite kill, a closed terminal, and a reader that went away (| head).
static const int ENDING_SIGNALS[] = { SIGINT, SIGTERM, SIGHUP, SIGPIPE };
enum { ENDING_SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0] };
static struct sigaction savedActions[ENDING_SIGNAL_COUNT];

int absolutePath(char *out, size_t size, const char *path)
{
    if (path[0] == '/')
        return copyText(out, size, path);
    if (getcwd(out, size) == NULL)
        return 1;
    return appendText(out, size, "/") || appendText(out, size, path);
}

// Whether the folder at an absolute path lies off the card; one that cannot be opened is
// left for making the scratch folder in it to say why.
static int offTheCard(const char *path)
{
    const int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 1;
    const int on = onTheCard(folder);
    close(folder);
    return !on;
}

// The template is absolute: the check changes into the folder, and the battery file's path is
// read after that. The launcher takes at most PLATFORM_PATH_MAX - 1 bytes for the battery's
// path, so a longer TMPDIR gives way to /tmp; so does one on the card, which the check never
// writes into.
int chooseScratchFolder(void)
{
    static const char NAME[] = "/carousel-check-XXXXXX";
    const char *temporary = getenv("TMPDIR");
    if (temporary != NULL && temporary[0] != '\0'
        && absolutePath(folderPath, sizeof folderPath, temporary) == 0
        && offTheCard(folderPath) && appendText(folderPath, sizeof folderPath, NAME) == 0
        && strlen(folderPath) + 1 + strlen(BATTERY_FILE) < PLATFORM_PATH_MAX)
        return 0;
    copyText(folderPath, sizeof folderPath, "/tmp");
    const int off = offTheCard(folderPath);
    appendText(folderPath, sizeof folderPath, NAME);
    return !off;
}

static int scratchPart(char *out, const char *name)
{
    return copyText(out, CHECK_PATH_SIZE, folderPath) || appendText(out, CHECK_PATH_SIZE, "/")
           || appendText(out, CHECK_PATH_SIZE, name);
}

int makeScratchFolder(void)
{
    sigset_t before;
    holdSignals(&before);
    if (mkdtemp(folderPath) == NULL) {
        const int reason = errno;
        letSignalsIn(&before);
        return reason;
    }
    stage = SCRATCH_FOLDER;
    scratchPart(linkPath, CARD_LINK);
    scratchPart(batteryPath, BATTERY_FILE);
    stage = SCRATCH_FILLED;
    letSignalsIn(&before);
    return 0;
}

// Safe in a signal's handler.
static void removeScratch(void)
{
    if (stage == SCRATCH_FILLED) {
        unlink(linkPath);
        unlink(batteryPath);
    }
    if (stage != SCRATCH_NONE)
        rmdir(folderPath);
}

void removeScratchFolder(void)
{
    sigset_t before;
    holdSignals(&before);
    removeScratch();
    stage = SCRATCH_NONE;
    letSignalsIn(&before);
}

const char *scratchFolder(void)
{
    return folderPath;
}

const char *scratchLink(void)
{
    return linkPath;
}

const char *scratchBattery(void)
{
    return batteryPath;
}

// What the check made goes, then the signal ends it as it would have.
static void onEndingSignal(int signalNumber)
{
    const int saved = errno;
    removeScratch();
    removePictureInProgress();
    raise(signalNumber);
    errno = saved;
}

void catchEndingSignals(void)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < ENDING_SIGNAL_COUNT; i++)
        sigaddset(&action.sa_mask, ENDING_SIGNALS[i]);
    // The handler's first act is to give the signal back its own action.
    action.sa_flags = SA_RESETHAND;
    for (int i = 0; i < ENDING_SIGNAL_COUNT; i++)
        sigaction(ENDING_SIGNALS[i], &action, &savedActions[i]);
}

void releaseEndingSignals(void)
{
    for (int i = 0; i < ENDING_SIGNAL_COUNT; i++)
        sigaction(ENDING_SIGNALS[i], &savedActions[i], NULL);
}

void holdSignals(sigset_t *before)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, before);
}

void letSignalsIn(const sigset_t *before)
{
    sigprocmask(SIG_SETMASK, before, NULL);
}
