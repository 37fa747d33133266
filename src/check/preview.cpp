// The launcher's screens for a card, drawn by its own start-up and browser code under SDL's
// dummy driver, saved one PNG file per program and one contact sheet.
#include "check/preview.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include "app/app.h"
#include "assets/assets.h"
#include "assets/embedded.h"
#include "assets/font.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "catalogue/icon.h"
#include "check/console_view.h"
#include "check/facts.h"
#include "check/output.h"
#include "check/png_file.h"
#include "check/scratch.h"
#include "platform/platform.h"
#include "view/browser.h"

enum {
    LABEL_POINTS = 13
};

static const Uint8 SHEET_GREY = 64;

static int startDrawing(FILE *err)
{
    if (screen != NULL)
        return 0;
    // No window, whatever display the PC has; SDL reads the variable only while starting.
    char driver[PREVIEW_PATH_SIZE] = "";
    const char *given = getenv("SDL_VIDEODRIVER");
    const int hadDriver = given != NULL;
    if (hadDriver)
        copyText(driver, sizeof driver, given);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    int failed;
    {
        QuietStandardOutput quiet;
        failed = initVideo() != 0 || (largeFont == NULL && initFonts() != 0)
                 || loadPictures() != 0;
    }
    if (hadDriver)
        setenv("SDL_VIDEODRIVER", driver, 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    if (failed) {
        OutputLine line;
        startLine(line);
        addWords(line, "carousel-check: cannot draw the screens: ");
        addCardPath(line, SDL_GetError());
        printLine(err, line, 0, 0);
    }
    return failed;
}

// Bytes other than ASCII letters, digits, "-", "_" and "." would make awkward file names; a
// name is never "." or "..", nor holds a "/", so the picture stays inside its folder.
static void previewName(char *name, size_t size, int number, const char *programName)
{
    snprintf(name, size, "%03d", number);
    char safe[ENTRY_NAME_SIZE + 1] = "-";
    size_t length = 1;
    for (const unsigned char *c = (const unsigned char *)programName; *c != '\0'; c++) {
        const int plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')
                          || (*c >= '0' && *c <= '9') || *c == '-' || *c == '_' || *c == '.';
        safe[length++] = plain ? (char)*c : '_';
    }
    safe[length] = '\0';
    if (length > 1)
        appendText(name, size, safe);
    appendText(name, size, ".png");
}

// The picture being written, for a signal's handler to remove.
static volatile sig_atomic_t pictureFolder = -1;
static char pictureInProgress[PREVIEW_FILE_NAME_MAX + 1];
static volatile sig_atomic_t pictureWriting = 0;

void removePictureInProgress(void)
{
    if (pictureWriting && pictureFolder >= 0)
        unlinkat(pictureFolder, pictureInProgress, 0);
}

// Why a picture was not written: an errno value, or one of these.
enum {
    PICTURE_LINK_IN_PLACE = -1,
    PICTURE_OTHER_IN_PLACE = -2
};

// Whether the file in the picture's place is one the check wrote: a regular file of this
// user's that begins with the check's mark. Read without following a link and without
// waiting, then compared with what is there by device and inode.
static int isEarlierPicture(int folder, const char *name, const struct stat &there)
{
    if (!S_ISREG(there.st_mode) || there.st_uid != geteuid())
        return 0;
    const int descriptor =
        openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    struct stat opened;
    unsigned char head[PNG_MARK_PREFIX_SIZE];
    size_t got = 0;
    if (fstat(descriptor, &opened) == 0 && opened.st_dev == there.st_dev
        && opened.st_ino == there.st_ino) {
        ssize_t part;
        while (got < sizeof head
               && (part = read(descriptor, head + got, sizeof head - got)) > 0)
            got += (size_t)part;
    }
    close(descriptor);
    return hasPreviewMark(head, got);
}

// A new file for the picture, made where none is: never opened through a link, never an
// existing file written over. A picture an earlier preview left (it carries the check's mark)
// is removed first, so that re-running into the same folder keeps it current; a hard link of
// it elsewhere keeps its bytes. Anything else there is left alone. Returns the open file, or
// NULL with the reason in *reason.
static FILE *newPicture(int folder, const char *name, int *reason)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int descriptor = openat(folder, name, flags, 0644);
    if (descriptor < 0 && errno == EEXIST) {
        struct stat status;
        if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            *reason = errno;
            return NULL;
        }
        if (S_ISLNK(status.st_mode)) {
            *reason = PICTURE_LINK_IN_PLACE;
            return NULL;
        }
        if (!isEarlierPicture(folder, name, status)) {
            *reason = PICTURE_OTHER_IN_PLACE;
            return NULL;
        }
        if (unlinkat(folder, name, 0) != 0) {
            *reason = errno;
            return NULL;
        }
        descriptor = openat(folder, name, flags, 0644);
    }
    if (descriptor < 0) {
        *reason = errno == EEXIST ? PICTURE_OTHER_IN_PLACE : errno == ELOOP ? PICTURE_LINK_IN_PLACE
                                                                         : errno;
        return NULL;
    }
    FILE *file = fdopen(descriptor, "wb");
    if (file == NULL) {
        *reason = errno;
        close(descriptor);
        unlinkat(folder, name, 0);
    }
    return file;
}

static void reportNotWritten(FILE *err, const char *dir, const char *name, int reason)
{
    OutputLine line;
    startLine(line);
    addWords(line, "carousel-check: cannot write ");
    addCardPath(line, dir);
    addWords(line, "/");
    addCardPath(line, name);
    addWords(line, ": ");
    if (reason == PICTURE_LINK_IN_PLACE)
        addWords(line, "a link is in its place, and the check writes through none");
    else if (reason == PICTURE_OTHER_IN_PLACE)
        addWords(line, "something the check did not write is in its place, and is left alone");
    else
        addWords(line, strerror(reason));
    printLine(err, line, 0, 0);
}

// Writes one picture of width x height RGB pixels into the folder. Returns 0, or after a line
// on err the reason it was not written: an errno value, which the next picture would meet as
// well, or one that concerns this picture's name alone.
static int writePicture(int folder, const char *dir, const char *name, const unsigned char *rgb,
                        int width, int height, FILE *err)
{
    int reason = 0;
    copyText(pictureInProgress, sizeof pictureInProgress, name);
    pictureFolder = folder;
    sigset_t before;
    holdSignals(&before);
    FILE *file = newPicture(folder, name, &reason);
    pictureWriting = file != NULL;
    letSignalsIn(&before);
    if (file != NULL) {
        reason = writePng(file, rgb, width, height);
        holdSignals(&before);
        pictureWriting = 0;
        // A picture cut short is worse than none.
        if (reason != 0)
            unlinkat(folder, name, 0);
        letSignalsIn(&before);
    }
    pictureFolder = -1;
    if (reason != 0)
        reportNotWritten(err, dir, name, reason);
    return reason;
}

// Pixels are copied out and in whole, never read through a cast pointer: the console's ARM
// would rotate a misaligned word instead of failing.
static void toRgb(SDL_Surface *surface, unsigned char *rgb)
{
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; y++) {
        const Uint8 *row = (const Uint8 *)surface->pixels + y * surface->pitch;
        for (int x = 0; x < surface->w; x++) {
            Uint32 pixel;
            memcpy(&pixel, row + x * 4, sizeof pixel);
            Uint8 r, g, b;
            SDL_GetRGB(pixel, surface->format, &r, &g, &b);
            unsigned char *out = rgb + ((size_t)y * (size_t)surface->w + (size_t)x) * 3;
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
    }
    SDL_UnlockSurface(surface);
}

// Each tile pixel is the mean of a 2 x 2 block of the screen.
static void putTile(SDL_Surface *sheet, const unsigned char *rgb, int left, int top)
{
    SDL_LockSurface(sheet);
    for (int y = 0; y < SHEET_TILE_HEIGHT; y++) {
        Uint8 *row = (Uint8 *)sheet->pixels + (top + y) * sheet->pitch + left * 4;
        for (int x = 0; x < SHEET_TILE_WIDTH; x++) {
            int sum[3] = { 0, 0, 0 };
            for (int dy = 0; dy < 2; dy++) {
                for (int dx = 0; dx < 2; dx++) {
                    const unsigned char *in =
                        rgb + ((size_t)(2 * y + dy) * SCREEN_WIDTH + (size_t)(2 * x + dx)) * 3;
                    for (int c = 0; c < 3; c++)
                        sum[c] += in[c];
                }
            }
            const Uint32 pixel = SDL_MapRGB(sheet->format, (Uint8)((sum[0] + 2) / 4),
                                            (Uint8)((sum[1] + 2) / 4), (Uint8)((sum[2] + 2) / 4));
            memcpy(row + x * 4, &pixel, sizeof pixel);
        }
    }
    SDL_UnlockSurface(sheet);
}

// The program's number in white, in the strip above its screen.
static void putLabel(SDL_Surface *sheet, TextFont *font, int number, int left, int top)
{
    if (font == NULL)
        return;
    char text[16];
    snprintf(text, sizeof text, "%d", number);
    SDL_Color white = { 255, 255, 255, 0 };
    SDL_Surface *label = renderText(font, text, white);
    if (label == NULL)
        return;
    SDL_Rect at = { (Sint16)left, (Sint16)(top - SHEET_LABEL_HEIGHT), 0, 0 };
    SDL_Rect strip = { 0, 0, (Uint16)label->w, (Uint16)SHEET_LABEL_HEIGHT };
    SDL_BlitSurface(label, &strip, sheet, &at);
    SDL_FreeSurface(label);
}

static int writeSurface(SDL_Surface *surface, int folder, const char *dir, const char *name,
                        FILE *err)
{
    unsigned char *rgb = (unsigned char *)malloc((size_t)surface->w * (size_t)surface->h * 3);
    if (rgb == NULL) {
        reportNotWritten(err, dir, name, ENOMEM);
        return ENOMEM;
    }
    toRgb(surface, rgb);
    const int result = writePicture(folder, dir, name, rgb, surface->w, surface->h, err);
    free(rgb);
    return result;
}

static SDL_Surface *makeSheet(int tiles)
{
    const int columns = tiles < SHEET_COLUMNS ? tiles : SHEET_COLUMNS;
    const int rows = (tiles + SHEET_COLUMNS - 1) / SHEET_COLUMNS;
    SDL_Surface *sheet = SDL_CreateRGBSurface(SDL_SWSURFACE, SHEET_GAP + columns * SHEET_CELL_WIDTH,
                                              SHEET_GAP + rows * SHEET_CELL_HEIGHT, 32, 0xff0000,
                                              0xff00, 0xff, 0);
    if (sheet != NULL)
        SDL_FillRect(sheet, NULL, SDL_MapRGB(sheet->format, SHEET_GREY, SHEET_GREY, SHEET_GREY));
    return sheet;
}

// Settles a deferred icon without the launcher's loader reading the file beside the program:
// with no file name to compose a path from, it decodes the built-in icon.
static void settleIconUnread(int index)
{
    ProgramEntry &entry = Catalogue[index];
    char file[ENTRY_FILE_SIZE];
    copyText(file, sizeof file, entry.file);
    entry.file[0] = '\0';
    decodeIconAhead(index);
    copyText(entry.file, sizeof entry.file, file);
}

// Companions as the console shows them, which the launcher's own loading would not find: one
// that only a FAT card finds, by ignoring letter case or by the name its driver gives; none
// where that name finds another program's; one behind a link off the card, read where the
// console's steps lead on the card, or left out when they leave it. The descriptions are
// those the facts read, as the launcher reads them.
static void showCompanionsAsFound(void)
{
    for (int i = 0; i < entryCount; i++) {
        const ProgramFacts &facts = programFacts[i];
        ProgramEntry &entry = Catalogue[i];
        const Companion &icon = facts.iconFile;
        char given[CARD_NAME_SIZE];
        consoleFile(given, sizeof given, i);
        const int renamed = strcmp(given, cardEntries[i].file) != 0 || entry.file[0] == '\0';
        if (icon.foundAs[0] != '\0' || icon.offCard || icon.ambiguous || renamed) {
            settleIconUnread(i);
            if (!icon.unknown && !icon.ambiguous && icon.pathFits) {
                SDL_FreeSurface(entry.icon);
                entry.icon = loadIconFile(icon.path, NULL);
                if (entry.icon == NULL)
                    entry.icon = decodeDefaultIcon();
            }
        }
        copyText(entry.description, sizeof entry.description,
                 facts.descriptionState == DESCRIPTION_READ ? facts.description : "");
    }
}

static void freeIcons(void)
{
    for (int i = 0; i < entryCount; i++) {
        SDL_FreeSurface(Catalogue[i].icon);
        Catalogue[i].icon = NULL;
    }
}

// One screen: the browser at rest on the given selection, as the launcher's frame loop draws
// it with no control held.
static void drawScreen(int index, unsigned char *rgb)
{
    QuietStandardOutput quiet;
    selected = index;
    slideDirection = SLIDE_NONE;
    drawFrame(screen, STATE_BROWSER);
    toRgb(screen, rgb);
}

// The number of a program's picture named as the check names them ("NNN-name.png", or
// "NNN.png" for an empty name), or -1.
static int pictureNumber(const char *name)
{
    int number = 0;
    for (int i = 0; i < 3; i++) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        number = number * 10 + (name[i] - '0');
    }
    const size_t length = strlen(name);
    const int named = name[3] == '-' && length > 8 && strcmp(name + length - 4, ".png") == 0;
    return named || strcmp(name + 3, ".png") == 0 ? number : -1;
}

// Whether name is what this run calls one of its pictures: the sheet, or a program's screen
// by its number.
static int isThisRunsName(const char *name)
{
    if (strcmp(name, "all.png") == 0)
        return 1;
    const int number = pictureNumber(name);
    if (number < 1 || number > entryCount)
        return 0;
    char ours[PREVIEW_FILE_NAME_MAX + 1];
    previewName(ours, sizeof ours, number, Catalogue[number - 1].name);
    return strcmp(name, ours) == 0;
}

// Pictures an earlier run left that this one did not write (numbers shift when programs come
// and go) go, so that the folder shows this card and nothing else; only files that carry the
// check's mark and are named as its pictures are, anything else stays.
static void removeEarlierPictures(int folder)
{
    const int listing = dup(folder);
    DIR *entries = listing >= 0 ? fdopendir(listing) : NULL;
    if (entries == NULL) {
        if (listing >= 0)
            close(listing);
        return;
    }
    while (const struct dirent *entry = readdir(entries)) {
        const char *name = entry->d_name;
        struct stat status;
        if (pictureNumber(name) < 0 || isThisRunsName(name))
            continue;
        if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0
            && isEarlierPicture(folder, name, status))
            unlinkat(folder, name, 0);
    }
    closedir(entries);
}

int writePreviews(int folder, const char *dir, FILE *progress, FILE *err, int *written)
{
    *written = 0;
    if (startDrawing(err) != 0)
        return 1;
    // As the frame loop does: each icon is decoded when a screen first shows it.
    deferIcons();
    showCompanionsAsFound();

    const int tiles = entryCount > 0 ? entryCount : 1;
    SDL_Surface *sheet = makeSheet(tiles);
    static unsigned char rgb[SCREEN_WIDTH * SCREEN_HEIGHT * 3];
    TextFont *labelFont = openFont(embeddedFont.bytes, embeddedFont.length, LABEL_POINTS);
    char name[PREVIEW_FILE_NAME_MAX + 1];
    int failed = sheet == NULL;
    // A reason that is no picture's own (a full disk, a folder not writable) ends the writing.
    int stopped = sheet == NULL;
    if (sheet == NULL)
        reportNotWritten(err, dir, "all.png", ENOMEM);
    for (int i = 0; i < tiles && !stopped; i++) {
        if (progress != NULL)
            fprintf(progress, "\rdrawing screens: %d of %d", i + 1, entryCount);
        drawScreen(i, rgb);
        const int left = SHEET_GAP + (i % SHEET_COLUMNS) * SHEET_CELL_WIDTH;
        const int top = SHEET_GAP + (i / SHEET_COLUMNS) * SHEET_CELL_HEIGHT + SHEET_LABEL_HEIGHT;
        putTile(sheet, rgb, left, top);
        // An empty card has no program screens; its sheet shows the empty carousel unnumbered.
        if (entryCount == 0)
            break;
        putLabel(sheet, labelFont, i + 1, left, top);
        previewName(name, sizeof name, i + 1, Catalogue[i].name);
        const int reason = writePicture(folder, dir, name, rgb, SCREEN_WIDTH, SCREEN_HEIGHT, err);
        *written += reason == 0;
        failed |= reason != 0;
        stopped = reason > 0;
    }
    if (progress != NULL)
        fprintf(progress, "\r\033[K");
    if (!stopped && writeSurface(sheet, folder, dir, "all.png", err) != 0)
        failed = 1;
    else if (!stopped)
        (*written)++;
    // Only a folder this run could write into whole is tidied.
    if (!stopped)
        removeEarlierPictures(folder);
    closeFont(labelFont);
    SDL_FreeSurface(sheet);
    freeIcons();
    selected = 0;
    return failed;
}
