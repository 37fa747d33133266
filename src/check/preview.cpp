// The launcher's screens for a card, drawn by its own start-up and browser code under SDL's
// dummy driver, saved one PNG file per program and one contact sheet.
#include "check/preview.h"

#include <errno.h>
#include <fcntl.h>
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
#include "check/png_file.h"
#include "platform/platform.h"
#include "view/browser.h"

enum {
    PREVIEW_PATH_SIZE = 4096,
    LABEL_POINTS = 13
};

static const Uint8 SHEET_GREY = 64;

// The launcher's start-up and drawing print their progress and missing-picture lines on
// standard output, where the check's report may be going: they are sent to /dev/null.
class QuietStandardOutput {
public:
    QuietStandardOutput() : saved_(-1)
    {
        fflush(stdout);
        const int nothing = open("/dev/null", O_WRONLY);
        if (nothing < 0)
            return;
        saved_ = dup(STDOUT_FILENO);
        dup2(nothing, STDOUT_FILENO);
        close(nothing);
    }
    ~QuietStandardOutput()
    {
        if (saved_ < 0)
            return;
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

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
        failed = initVideo() != 0 || initFonts() != 0 || loadPictures() != 0;
    }
    if (hadDriver)
        setenv("SDL_VIDEODRIVER", driver, 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    if (failed)
        fprintf(err, "carousel-check: cannot draw the screens: %s\n", SDL_GetError());
    return failed;
}

// Bytes other than ASCII letters, digits, "-", "_" and "." would make awkward file names.
static void previewName(char *path, size_t size, const char *dir, int number, const char *name)
{
    char head[16];
    snprintf(head, sizeof head, "/%03d", number);
    copyText(path, size, dir);
    appendText(path, size, head);
    char safe[ENTRY_NAME_SIZE + 1] = "-";
    size_t length = 1;
    for (const unsigned char *c = (const unsigned char *)name; *c != '\0'; c++) {
        const int plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')
                          || (*c >= '0' && *c <= '9') || *c == '-' || *c == '_' || *c == '.';
        safe[length++] = plain ? (char)*c : '_';
    }
    safe[length] = '\0';
    if (length > 1)
        appendText(path, size, safe);
    appendText(path, size, ".png");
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

static int writeSurface(SDL_Surface *surface, const char *path)
{
    unsigned char *rgb = (unsigned char *)malloc((size_t)surface->w * (size_t)surface->h * 3);
    if (rgb == NULL)
        return 1;
    toRgb(surface, rgb);
    const int result = writePngFile(path, rgb, surface->w, surface->h);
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

int writePreviews(const char *dir, FILE *progress, FILE *err)
{
    if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
        fprintf(err, "carousel-check: cannot make %s: %s\n", dir, strerror(errno));
        return 1;
    }
    if (startDrawing(err) != 0)
        return 1;
    // As the frame loop does: each icon is decoded when a screen first shows it.
    deferIcons();
    loadDescriptions();

    const int tiles = entryCount > 0 ? entryCount : 1;
    SDL_Surface *sheet = makeSheet(tiles);
    static unsigned char rgb[SCREEN_WIDTH * SCREEN_HEIGHT * 3];
    TextFont *labelFont = openFont(embeddedFont.bytes, embeddedFont.length, LABEL_POINTS);
    char path[PREVIEW_PATH_SIZE];
    int failed = sheet == NULL;
    for (int i = 0; i < tiles && !failed; i++) {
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
        previewName(path, sizeof path, dir, i + 1, Catalogue[i].name);
        if (writePngFile(path, rgb, SCREEN_WIDTH, SCREEN_HEIGHT) != 0) {
            fprintf(err, "carousel-check: cannot write %s\n", path);
            failed = 1;
        }
    }
    if (progress != NULL)
        fprintf(progress, "\r\033[K");
    if (!failed) {
        copyText(path, sizeof path, dir);
        appendText(path, sizeof path, "/all.png");
        if (writeSurface(sheet, path) != 0) {
            fprintf(err, "carousel-check: cannot write %s\n", path);
            failed = 1;
        }
    }
    closeFont(labelFont);
    SDL_FreeSurface(sheet);
    freeIcons();
    selected = 0;
    return failed;
}
