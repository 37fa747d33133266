// carousel-check's command line: what it asks for, the scratch folder the card is walked from
// as the console walks it, and the run from the walk to the report.
#include "check/check.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/catalogue.h"
#include "check/facts.h"
#include "check/findings.h"
#include "check/mounts.h"
#include "check/output.h"
#include "check/places.h"
#include "check/preview.h"
#include "check/report.h"
#include "check/walk.h"
#include "platform/platform.h"

// Set by the build; a compile of the sources alone has none.
#ifndef CAROUSEL_VERSION
#define CAROUSEL_VERSION "unknown"
#endif

static const char BATTERY_FILE[] = "battery";
// What the preview's battery gauge shows when no battery device is given: a full battery.
static const unsigned short PREVIEW_BATTERY_LEVEL = 800;

static const char USAGE[] = "usage: carousel-check [--preview DIR] CARD";

static const char *const HELP[] = {
    "",
    "Reports what Carousel, the GP2X program launcher, will list from a card: each",
    "program in the order Carousel shows it, with its icon and description as the",
    "console shows them, what is left out and why, and what to fix.",
    "",
    "  CARD           the folder where the card is mounted on this PC, such as",
    "                 /media/sd or /media/you/GP2X; on the console it is /mnt/sd/",
    "  --preview DIR  also draw the screen Carousel shows for each program into the",
    "                 folder DIR (made if missing, off the card) as DIR/001-Name.png",
    "                 and so on, and all of them on one sheet, DIR/all.png; only new",
    "                 files of its own are written there, and only its own earlier",
    "                 pictures replaced",
    "  --help         show this help",
    "  --version      show the version",
    "",
    "Exit status: 0 when the card was read, 1 when it could not be or a picture",
    "could not be written, 2 for a wrong command line, 130 after Ctrl-C.",
    NULL
};

struct Arguments {
    const char *card;
    const char *preview;
    int help;
    int version;
    // What is wrong with the command line, or NULL; names given there go in problemDetail.
    const char *problem;
    const char *problemDetail;
};

static int refuse(Arguments &arguments, const char *problem, const char *detail)
{
    arguments.problem = problem;
    arguments.problemDetail = detail;
    return 1;
}

static int parseArguments(int argc, char **argv, Arguments &arguments)
{
    arguments.card = NULL;
    arguments.preview = NULL;
    arguments.help = 0;
    arguments.version = 0;
    arguments.problem = NULL;
    arguments.problemDetail = NULL;
    int options = 1;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        if (options && strcmp(argument, "--") == 0) {
            options = 0;
        } else if (options && (strcmp(argument, "-h") == 0 || strcmp(argument, "--help") == 0)) {
            arguments.help = 1;
        } else if (options && strcmp(argument, "--version") == 0) {
            arguments.version = 1;
        } else if (options && strncmp(argument, "--preview=", 10) == 0) {
            if (arguments.preview != NULL)
                return refuse(arguments, "--preview is given twice", NULL);
            arguments.preview = argument + 10;
        } else if (options && strcmp(argument, "--preview") == 0) {
            if (arguments.preview != NULL)
                return refuse(arguments, "--preview is given twice", NULL);
            if (i + 1 >= argc)
                return refuse(arguments, "--preview needs a folder, DIR, after it", NULL);
            arguments.preview = argv[++i];
        } else if (options && argument[0] == '-' && argument[1] != '\0') {
            return refuse(arguments, "there is no option ", argument);
        } else {
            if (arguments.card != NULL)
                return refuse(arguments, "one CARD only, and this is a second: ", argument);
            arguments.card = argument;
        }
    }
    if (arguments.help || arguments.version)
        return 0;
    if (arguments.card == NULL)
        return refuse(arguments, "no CARD given: the folder where the card is mounted", NULL);
    if (arguments.preview != NULL && arguments.preview[0] == '\0')
        return refuse(arguments, "--preview names no folder: its DIR is empty", NULL);
    return 0;
}

static int usageError(FILE *err, const char *problem, const char *detail)
{
    OutputLine line;
    startLine(line);
    addWords(line, "carousel-check: ");
    addWords(line, problem);
    if (detail != NULL)
        addCardPath(line, detail);
    addWords(line, " (carousel-check --help tells more)");
    printLine(err, line, 0, 0);
    return CHECK_USAGE;
}

// An environment variable's value kept aside, to be put back as it was.
struct SavedVariable {
    const char *name;
    int present;
    char value[CHECK_PATH_SIZE];
};

static void saveVariable(SavedVariable &saved, const char *name)
{
    saved.name = name;
    const char *value = getenv(name);
    saved.present = value != NULL;
    copyText(saved.value, sizeof saved.value, value != NULL ? value : "");
}

static void restoreVariable(const SavedVariable &saved)
{
    if (saved.present)
        setenv(saved.name, saved.value, 1);
    else
        unsetenv(saved.name);
}

// An absolute path for a folder that may not exist yet, since the check works elsewhere.
static int absolutePath(char *out, size_t size, const char *path)
{
    if (path[0] == '/')
        return copyText(out, size, path);
    if (getcwd(out, size) == NULL)
        return 1;
    return appendText(out, size, "/") || appendText(out, size, path);
}

// Where a folder (an absolute path) would be: the folder itself, or, while it is still to be
// made, the nearest folder above it that is there, as a real path. Returns 0, or 1 when none
// can be found.
static int nearestFolder(const char *path, char *real)
{
    char existing[CHECK_PATH_SIZE];
    copyText(existing, sizeof existing, path);
    for (;;) {
        struct stat status;
        if (stat(existing, &status) == 0)
            return realpath(existing, real) == NULL;
        char *slash = strrchr(existing, '/');
        if (slash == NULL || strcmp(existing, "/") == 0)
            return 1;
        slash[slash == existing ? 1 : 0] = '\0';
    }
}

enum CardOverlap { OFF_THE_CARD, THE_CARD_ITSELF, INSIDE_THE_CARD };

// Whether a folder the check would write into (an absolute path) is the card or lies inside
// it, by real path and by device and inode, so that neither a link nor a second mount of the
// card hides it.
static CardOverlap overlapWithCard(const char *folder, const char *card,
                                   const struct stat &cardStatus)
{
    char real[CHECK_PATH_SIZE];
    if (nearestFolder(folder, real) != 0)
        return OFF_THE_CARD;
    struct stat folderStatus;
    const int folderThere = stat(folder, &folderStatus) == 0;
    for (int first = 1;; first = 0) {
        struct stat status;
        const int same = strcmp(real, card) == 0
                         || (stat(real, &status) == 0 && status.st_dev == cardStatus.st_dev
                             && status.st_ino == cardStatus.st_ino);
        if (same)
            return first && folderThere ? THE_CARD_ITSELF : INSIDE_THE_CARD;
        char *slash = strrchr(real, '/');
        if (slash == NULL || strcmp(real, "/") == 0)
            return OFF_THE_CARD;
        if (slash == real)
            slash[1] = '\0';
        else
            *slash = '\0';
    }
}

static int writeBattery(const char *path)
{
    FILE *file = fopen(path, "wb");
    if (file == NULL)
        return 1;
    const unsigned short level = PREVIEW_BATTERY_LEVEL;
    const size_t written = fwrite(&level, sizeof level, 1, file);
    return (fclose(file) != 0 || written != 1);
}

static void printError(FILE *err, const char *what, const char *path, int reason)
{
    OutputLine line;
    startLine(line);
    addWords(line, "carousel-check: ");
    addWords(line, what);
    if (path != NULL)
        addCardPath(line, path);
    if (reason != 0) {
        addWords(line, ": ");
        addWords(line, strerror(reason));
    }
    printLine(err, line, 0, 0);
}

// The scratch folder and what the check puts in it, each path complete before the stage that
// lets a signal's handler remove it is set; the handler reads them and nothing else.
static char scratchFolder[CHECK_PATH_SIZE];
static char scratchLink[CHECK_PATH_SIZE];
static char scratchBattery[CHECK_PATH_SIZE];

enum ScratchStage {
    SCRATCH_NONE,
    SCRATCH_FOLDER,  // the folder is made
    SCRATCH_FILLED   // and the paths of what goes in it are composed
};

static volatile sig_atomic_t scratchStage = SCRATCH_NONE;

// Ctrl-C, a polite kill, a closed terminal, and a reader that went away (| head).
static const int ENDING_SIGNALS[] = { SIGINT, SIGTERM, SIGHUP, SIGPIPE };
enum { ENDING_SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0] };
static struct sigaction savedActions[ENDING_SIGNAL_COUNT];

static void removeScratch(void)
{
    if (scratchStage == SCRATCH_FILLED) {
        unlink(scratchLink);
        unlink(scratchBattery);
    }
    if (scratchStage != SCRATCH_NONE)
        rmdir(scratchFolder);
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

static void catchEndingSignals(void)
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

static void releaseEndingSignals(void)
{
    for (int i = 0; i < ENDING_SIGNAL_COUNT; i++)
        sigaction(ENDING_SIGNALS[i], &savedActions[i], NULL);
}

static int scratchPart(char *out, const char *name)
{
    return copyText(out, CHECK_PATH_SIZE, scratchFolder) || appendText(out, CHECK_PATH_SIZE, "/")
           || appendText(out, CHECK_PATH_SIZE, name);
}

// The scratch folder's template, absolute: the check changes into it, and the battery file's
// path is read after that. The launcher takes at most PLATFORM_PATH_MAX - 1 bytes for the
// battery's path, so a longer TMPDIR gives way to /tmp; so does one on the card, which the
// check never writes into.
static void scratchTemplate(const char *card, const struct stat &cardStatus)
{
    static const char NAME[] = "/carousel-check-XXXXXX";
    const char *temporary = getenv("TMPDIR");
    if (temporary != NULL && temporary[0] != '\0'
        && absolutePath(scratchFolder, sizeof scratchFolder, temporary) == 0
        && overlapWithCard(scratchFolder, card, cardStatus) == OFF_THE_CARD
        && appendText(scratchFolder, sizeof scratchFolder, NAME) == 0
        && strlen(scratchFolder) + 1 + strlen(BATTERY_FILE) < PLATFORM_PATH_MAX)
        return;
    copyText(scratchFolder, sizeof scratchFolder, "/tmp");
    appendText(scratchFolder, sizeof scratchFolder, NAME);
}

// Walks the card, gathers what the report says and draws the preview, from inside the scratch
// folder. Returns the exit status.
static int checkFromScratch(const char *card, const char *preview, FILE *progress, FILE *out,
                            FILE *err)
{
    const int cardError = walkCard(progress);
    if (cardError != 0) {
        if (progress != NULL)
            fputs("\r\033[K", progress);
        printError(err, "cannot read the card at ", card, cardError);
        return CHECK_CARD_UNREADABLE;
    }
    startMeasuring();
    for (int i = 0; i < entryCount; i++) {
        if (progress != NULL)
            fprintf(progress, "\rreading icons and descriptions: %d of %d", i + 1, entryCount);
        gatherFacts(i);
    }
    if (progress != NULL)
        fputs("\r\033[K", progress);
    int previewFailed = 0;
    if (preview != NULL) {
        const char *given = getenv("CAROUSEL_BATTERY");
        if ((given == NULL || given[0] == '\0') && writeBattery(scratchBattery) == 0)
            setenv("CAROUSEL_BATTERY", scratchBattery, 1);
        // The report is worth having even when a picture could not be written.
        previewFailed = writePreviews(preview, progress, err) != 0;
    }
    char type[MOUNT_TYPE_SIZE];
    lookUpMountType(card, type, sizeof type);
    printReport(out, card, type);
    return previewFailed ? CHECK_CARD_UNREADABLE : CHECK_CARD_READ;
}

static void printHelp(FILE *out)
{
    OutputLine line;
    startLine(line);
    addWords(line, USAGE);
    printLine(out, line, 0, 0);
    for (int i = 0; HELP[i] != NULL; i++) {
        startLine(line);
        addWords(line, HELP[i]);
        printLine(out, line, 0, 0);
    }
}

int runCheck(int argc, char **argv, FILE *out, FILE *err)
{
    Arguments arguments;
    if (parseArguments(argc, argv, arguments) != 0)
        return usageError(err, arguments.problem, arguments.problemDetail);
    if (arguments.help) {
        printHelp(out);
        return CHECK_CARD_READ;
    }
    if (arguments.version) {
        fputs("carousel-check (Carousel) " CAROUSEL_VERSION "\n", out);
        return CHECK_CARD_READ;
    }
    char preview[CHECK_PATH_SIZE];
    if (arguments.preview != NULL) {
        // Every picture's path must fit the system's, its longest name included.
        const int cut = absolutePath(preview, sizeof preview, arguments.preview);
        const size_t longest = PREVIEW_PATH_SIZE - 1 - 1 - PREVIEW_FILE_NAME_MAX;
        if (cut || strlen(preview) > longest) {
            char problem[160];
            snprintf(problem, sizeof problem, "the preview folder's path is too long for its "
                     "pictures' names: at most %ld bytes fit", (long)longest);
            return usageError(err, problem, NULL);
        }
    }
    clearFindings();
    FILE *progress = isatty(fileno(err)) ? err : NULL;

    char card[CHECK_PATH_SIZE];
    struct stat status;
    int cardError = 0;
    if (stat(arguments.card, &status) != 0)
        cardError = errno;
    else if (!S_ISDIR(status.st_mode))
        cardError = ENOTDIR;
    else if (realpath(arguments.card, card) == NULL)
        cardError = errno;
    if (cardError != 0) {
        printError(err, "cannot read the card at ", arguments.card, cardError);
        return CHECK_CARD_UNREADABLE;
    }

    if (arguments.preview != NULL) {
        // The pictures would land on the card: as an icon's replacement, or as files the
        // launcher's walk would meet.
        const CardOverlap place = overlapWithCard(preview, card, status);
        if (place == THE_CARD_ITSELF)
            return usageError(err, "the preview folder must lie outside the card, and this "
                              "is the card: ", arguments.preview);
        if (place == INSIDE_THE_CARD)
            return usageError(err, "the preview folder must lie outside the card, and this "
                              "is inside it: ", arguments.preview);
    }

    setCardRoot(card);
    const int home = open(".", O_RDONLY | O_CLOEXEC);
    if (home < 0) {
        printError(err, "cannot return to the working folder later", NULL, errno);
        return CHECK_CARD_UNREADABLE;
    }
    catchEndingSignals();
    int result = CHECK_CARD_UNREADABLE;
    scratchTemplate(card, status);
    sigset_t signalsBefore;
    holdSignals(&signalsBefore);
    if (mkdtemp(scratchFolder) == NULL) {
        const int made = errno;
        letSignalsIn(&signalsBefore);
        printError(err, "cannot make a scratch folder at ", scratchFolder, made);
        releaseEndingSignals();
        close(home);
        return CHECK_CARD_UNREADABLE;
    }
    scratchStage = SCRATCH_FOLDER;
    scratchPart(scratchLink, CARD_LINK);
    scratchPart(scratchBattery, BATTERY_FILE);
    scratchStage = SCRATCH_FILLED;
    letSignalsIn(&signalsBefore);

    SavedVariable battery;
    saveVariable(battery, "CAROUSEL_BATTERY");
    if (symlink(card, scratchLink) != 0 || chdir(scratchFolder) != 0)
        printError(err, "cannot set up ", scratchFolder, errno);
    else
        result = checkFromScratch(card, arguments.preview != NULL ? preview : NULL, progress, out,
                                  err);
    restoreVariable(battery);
    if (fchdir(home) != 0)
        printError(err, "cannot return to the working folder", NULL, errno);
    close(home);
    holdSignals(&signalsBefore);
    removeScratch();
    scratchStage = SCRATCH_NONE;
    letSignalsIn(&signalsBefore);
    releaseEndingSignals();
    resetCatalogue();
    return result;
}
