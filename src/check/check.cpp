// carousel-check's command line: what it asks for, and the run from the walk to the report
// from inside the scratch folder (check/scratch.cpp).
#include "check/check.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/catalogue.h"
#include "check/console_view.h"
#include "check/facts.h"
#include "check/findings.h"
#include "check/mounts.h"
#include "check/names.h"
#include "check/output.h"
#include "check/outside.h"
#include "check/places.h"
#include "check/preview.h"
#include "check/report.h"
#include "check/scratch.h"
#include "check/walk.h"
#include "platform/platform.h"

// Set by the build; a compile of the sources alone has none.
#ifndef CAROUSEL_VERSION
#define CAROUSEL_VERSION "unknown"
#endif

// What the preview's battery gauge shows when no battery device is given: a full battery.
static const unsigned short PREVIEW_BATTERY_LEVEL = 800;

static const char USAGE[] =
    "usage: carousel-check [--preview DIR] [--console-mount OPTIONS] CARD";

// NULL-terminated: printHelp prints lines until it meets the NULL, each after USAGE.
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
    "                 pictures replaced or, when this run has no such picture,",
    "                 removed",
    "  --console-mount OPTIONS",
    "                 the vfat options the console's card is mounted with, which",
    "                 decide the names it gives: codepage=437 or 850, iocharset=",
    "                 iso8859-1 or utf8 (default: codepage=850,iocharset=iso8859-1,",
    "                 also Linux 2.4's own)",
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
    const char *mount;
    int help;
    int version;
    // What is wrong with the command line, or NULL; names given there go in problemDetail.
    const char *problem;
    const char *problemDetail;
};

// Records the problem and the optional name that follows it, then returns 1, so that
// parseArguments can fail with a single "return refuse(...)". runCheck passes both on to
// usageError.
static int refuse(Arguments &arguments, const char *problem, const char *detail)
{
    arguments.problem = problem;
    arguments.problemDetail = detail;
    return 1;
}

// Resets every field, then reads argv left to right. Help and version return before CARD is
// required or the mount options are checked, so "carousel-check --help" needs no CARD. The
// pointers kept point into argv and are not copies.
static int parseArguments(int argc, char **argv, Arguments &arguments)
{
    arguments.card = NULL;
    arguments.preview = NULL;
    arguments.mount = NULL;
    arguments.help = 0;
    arguments.version = 0;
    arguments.problem = NULL;
    arguments.problemDetail = NULL;
    int options = 1;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        // After "--", every word is taken as CARD, even one that begins with '-'.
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
        } else if (options && (strcmp(argument, "--console-mount") == 0
                               || strncmp(argument, "--console-mount=", 16) == 0)) {
            if (arguments.mount != NULL)
                return refuse(arguments, "--console-mount is given twice", NULL);
            // 15 is the length of "--console-mount". Only the "=" form has '=' there; the bare
            // form, matched exactly, has its terminating '\0' there instead.
            if (argument[15] == '=') {
                arguments.mount = argument + 16;
            } else {
                if (i + 1 >= argc)
                    return refuse(arguments, "--console-mount needs OPTIONS after it", NULL);
                arguments.mount = argv[++i];
            }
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
    const char *wrong = NULL;
    // The options, given or default, are checked here, so a bad value is a usage error before the
    // card is touched. wrong receives the rejected text, which is shown after "not ".
    if (setConsoleMount(arguments.mount != NULL ? arguments.mount : DEFAULT_CONSOLE_OPTIONS,
                        &wrong) != 0)
        return refuse(arguments, "--console-mount takes codepage=437 or 850 and iocharset="
                                 "iso8859-1 or utf8, not ", wrong);
    // "--preview=" with nothing after it leaves an empty DIR rather than NULL.
    if (arguments.preview != NULL && arguments.preview[0] == '\0')
        return refuse(arguments, "--preview names no folder: its DIR is empty", NULL);
    return 0;
}

// Prints one line on err, with the detail added as a card path, and returns CHECK_USAGE (2).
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

// The end of a check that gathered the card's folders: the preview folder closed, and the
// folders made for it removed again unless a preview was drawn there.
static void letGoOfPreviewFolder(MadeFolders &made, int previewFolder, int drawn)
{
    removeMadeFolders(made, drawn);
    if (previewFolder >= 0)
        close(previewFolder);
    forgetCardFolders();
}

// Writes one unsigned short in this machine's byte order. It returns nonzero if the open, the
// write or the close fails; fclose is checked because buffered write errors can first show there.
static int writeBattery(const char *path)
{
    FILE *file = fopen(path, "wb");
    if (file == NULL)
        return 1;
    const unsigned short level = PREVIEW_BATTERY_LEVEL;
    const size_t written = fwrite(&level, sizeof level, 1, file);
    return (fclose(file) != 0 || written != 1);
}

// reason is an errno value. Its strerror text follows ": " only when it is nonzero.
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

// Walks the card, gathers what the report says and draws the preview, from inside the scratch
// folder. Returns the exit status.
static int checkFromScratch(const char *card, int previewFolder, const char *preview,
                            FILE *progress, FILE *out, FILE *err, int *drawn)
{
    // walkCard's nonzero result is an errno value for printError. "\r\033[K" returns to the line
    // start and erases the progress text before the error is printed.
    const int cardError = walkCard(progress);
    if (cardError != 0) {
        if (progress != NULL)
            fputs("\r\033[K", progress);
        printError(err, "cannot read the card at ", card, cardError);
        return CHECK_CARD_UNREADABLE;
    }
    char type[MOUNT_TYPE_SIZE];
    // The PC's mount type and options of the card decide how followConsoleNames reads names: short
    // names are read only from a vfat mount.
    lookUpMountType(card, type, sizeof type);
    static char options[CHECK_PATH_SIZE];
    mountOptionsOf(card, options, sizeof options);
    followConsoleNames(type, options);
    startMeasuring();
    for (int i = 0; i < entryCount; i++) {
        if (progress != NULL)
            fprintf(progress, "\rreading icons and descriptions: %d of %d", i + 1, entryCount);
        gatherFacts(i);
    }
    if (progress != NULL)
        fputs("\r\033[K", progress);
    // Starts as failed when a preview was asked for but its folder could not be opened. The report
    // is still printed, but the exit status becomes 1.
    int previewFailed = preview != NULL && previewFolder < 0;
    int pictures = 0;
    if (previewFolder >= 0) {
        // Only when CAROUSEL_BATTERY is unset or empty is a scratch file with a full level written
        // and the variable pointed at it. runCheck puts the variable back afterwards.
        const char *given = getenv("CAROUSEL_BATTERY");
        if ((given == NULL || given[0] == '\0') && writeBattery(scratchBattery()) == 0)
            setenv("CAROUSEL_BATTERY", scratchBattery(), 1);
        // The report is worth having even when a picture could not be written.
        previewFailed = writePreviews(previewFolder, preview, progress, err, &pictures) != 0;
        *drawn = 1;
    }
    // The report names the preview folder only when that folder was actually opened.
    printReport(out, card, type, previewFolder >= 0 ? preview : NULL, pictures);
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
        // One byte goes to the terminator and one to the '/' before a picture's name. With a path
        // size of 4096 and a 20-byte longest name, for instance, 4074 bytes would fit.
        const size_t longest = PREVIEW_PATH_SIZE - 1 - 1 - PREVIEW_FILE_NAME_MAX;
        if (cut || strlen(preview) > longest) {
            char problem[160];
            snprintf(problem, sizeof problem, "the preview folder's path is too long for its "
                     "pictures' names: at most %ld bytes fit", (long)longest);
            return usageError(err, problem, NULL);
        }
    }
    clearFindings();
    // Progress counters go to err only when err is a terminal, so redirected output carries no
    // carriage-return noise.
    FILE *progress = isatty(fileno(err)) ? err : NULL;

    char card[CHECK_PATH_SIZE];
    struct stat status;
    int cardError = 0;
    // stat follows symlinks. A CARD that exists but is no folder is reported as ENOTDIR. realpath
    // gives the absolute path that the scratch link later points at.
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

    gatherCardFolders(card);
    // Made and opened now, from where the check was started, and written into through this
    // one descriptor whatever happens to its path later: the pictures would land on the
    // card as an icon's replacement, or as files the launcher's walk would meet.
    int previewFolder = -1;
    MadeFolders made;
    made.above = -1;
    if (arguments.preview != NULL) {
        int reason = 0;
        const char *what = NULL;
        const FolderPlace place = openOffCard(preview, &previewFolder, &reason, &what, made);
        // A preview folder on the card is a usage error. No descriptor was kept, so only the
        // gathered card folders need forgetting.
        if (place == FOLDER_IS_THE_CARD || place == FOLDER_INSIDE_THE_CARD) {
            forgetCardFolders();
            return usageError(err, place == FOLDER_IS_THE_CARD
                                       ? "the preview folder must lie outside the card, and "
                                         "this is the card: "
                                       : "the preview folder must lie outside the card, and "
                                         "this is inside it: ",
                              arguments.preview);
        }
        // A failure is only reported here and the check goes on. previewFolder stays -1, which
        // checkFromScratch turns into exit status 1.
        if (place == FOLDER_FAILED) {
            char words[32];
            snprintf(words, sizeof words, "cannot %s ", what);
            printError(err, words, preview, reason);
        }
    }
    // Every return after gatherCardFolders goes through letGoOfPreviewFolder, with drawn 0 when
    // nothing was drawn.
    if (chooseScratchFolder() != 0) {
        letGoOfPreviewFolder(made, previewFolder, 0);
        return usageError(err, "the scratch folder would lie on the card; set TMPDIR to a "
                          "folder off it: ", scratchFolder());
    }

    setCardRoot(card);
    // The descriptor brings the check back with fchdir after it has moved into the scratch folder,
    // even if the starting folder's path has changed meanwhile.
    const int home = open(".", O_RDONLY | O_CLOEXEC);
    if (home < 0) {
        printError(err, "cannot return to the working folder later", NULL, errno);
        letGoOfPreviewFolder(made, previewFolder, 0);
        return CHECK_CARD_UNREADABLE;
    }
    // From here on, each return first calls releaseEndingSignals.
    catchEndingSignals();
    int result = CHECK_CARD_UNREADABLE;
    const int madeScratch = makeScratchFolder();
    if (madeScratch != 0) {
        printError(err, "cannot make a scratch folder at ", scratchFolder(), madeScratch);
        releaseEndingSignals();
        close(home);
        letGoOfPreviewFolder(made, previewFolder, 0);
        return CHECK_CARD_UNREADABLE;
    }

    SavedVariable battery;
    saveVariable(battery, "CAROUSEL_BATTERY");
    // A relative battery path names a file from here, not from the scratch folder.
    char batteryPath[CHECK_PATH_SIZE];
    // Made absolute before the chdir into the scratch folder: "bat" given from /home/x becomes
    // /home/x/bat. If absolutePath fails, the value stays relative.
    if (battery.present && battery.value[0] != '\0' && battery.value[0] != '/'
        && absolutePath(batteryPath, sizeof batteryPath, battery.value) == 0)
        setenv("CAROUSEL_BATTERY", batteryPath, 1);
    int drawn = 0;
    // The scratch link points at the card's resolved path, and the walk runs from inside the
    // scratch folder. errno belongs to whichever of the two calls failed.
    if (symlink(card, scratchLink()) != 0 || chdir(scratchFolder()) != 0)
        printError(err, "cannot set up ", scratchFolder(), errno);
    else
        result = checkFromScratch(card, previewFolder, arguments.preview != NULL ? preview : NULL,
                                  progress, out, err, &drawn);
    // The environment is restored before the return to the working folder, then the scratch folder
    // and signals are released. The catalogue is reset, and the preview folder's made folders are
    // handled according to drawn.
    restoreVariable(battery);
    if (fchdir(home) != 0)
        printError(err, "cannot return to the working folder", NULL, errno);
    close(home);
    removeScratchFolder();
    releaseEndingSignals();
    resetCatalogue();
    letGoOfPreviewFolder(made, previewFolder, drawn);
    return result;
}
