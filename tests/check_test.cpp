// carousel-check on small cards made here: the report's lines for each situation, the summary,
// the exit statuses, progress only on a terminal, and preview screens equal to the launcher's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>

#include "app/app.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "check/check.h"
#include "check/png_file.h"
#include "check/preview.h"
#include "view/browser.h"

#include "support/card.h"
#include "support/fixtures.h"

namespace {

using fixtures::Card;
typedef std::vector<std::string> Lines;

const uid_t NOBODY = 65534;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string readAll(FILE *file)
{
    std::string text;
    rewind(file);
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    fclose(file);
    return text;
}

Outcome check(std::vector<std::string> arguments, FILE *err = NULL)
{
    arguments.insert(arguments.begin(), "carousel-check");
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(NULL);
    FILE *out = tmpfile();
    FILE *errFile = err != NULL ? err : tmpfile();
    Outcome run;
    run.status = runCheck((int)arguments.size(), argv.data(), out, errFile);
    run.out = readAll(out);
    run.err = err != NULL ? "" : readAll(errFile);
    return run;
}

// Root reads every folder whatever its mode, so as root the check runs in a child that has
// given up its privileges, and sends back its report.
Outcome checkWithoutPrivileges(const std::string &card)
{
    if (geteuid() != 0)
        return check({ card });
    fixtures::TempDir scratch;
    chmod(scratch.path().c_str(), 0777);
    const std::string report = scratch / "report";
    pid_t child = fork();
    if (child == 0) {
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            _exit(100);
        Outcome run = check({ card });
        FILE *file = fopen(report.c_str(), "w");
        if (file == NULL)
            _exit(101);
        fputs(run.out.c_str(), file);
        fclose(file);
        _exit(run.status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = fixtures::readFile(report);
    return run;
}

// A report line with its runs of spaces (the table's padding) made single, ends trimmed.
std::string normalised(const std::string &line)
{
    std::string result;
    for (char c : line) {
        if (c != ' ' || (!result.empty() && result.back() != ' '))
            result += c;
    }
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    return result;
}

Lines reportLines(const std::string &report)
{
    Lines lines;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(normalised(line));
    return lines;
}

// The expected lines appear in the report in this order, others between them allowed.
void expectInOrder(const std::string &report, const Lines &expected)
{
    const Lines lines = reportLines(report);
    size_t at = 0;
    for (const std::string &want : expected) {
        while (at < lines.size() && lines[at] != want)
            at++;
        ASSERT_LT(at, lines.size()) << "missing, or out of order: " << want << "\nreport:\n"
                                    << report;
        at++;
    }
}

void program(const Card &card, const std::string &name)
{
    card.file(name, "\x7f" "ELF");
    ASSERT_EQ(chmod(card.path(name).c_str(), 0755), 0);
}

void picture(const Card &card, const std::string &name, int width, int height)
{
    std::vector<unsigned char> rgb((size_t)width * height * 3);
    for (size_t i = 0; i < rgb.size(); i++)
        rgb[i] = (unsigned char)(i * 7);
    ASSERT_EQ(writePngFile(card.path(name).c_str(), rgb.data(), width, height), 0);
}

// The CRC of a PNG chunk (ISO 3309), bit by bit.
uint32_t chunkCrc(const std::string &bytes)
{
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; bit++)
            crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xffffffffu;
}

// Only a PNG's signature and header: what the size checks read before any decoding.
void pngHeader(const Card &card, const std::string &name, unsigned width, unsigned height)
{
    std::string chunk = "IHDR";
    for (unsigned value : { width, height })
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += (char)((value >> shift) & 0xff);
    chunk += std::string("\x08\x06\x00\x00\x00", 5);
    const uint32_t crc = chunkCrc(chunk);
    std::string bytes = "\x89PNG\r\n\x1a\n";
    bytes += std::string("\x00\x00\x00\x0d", 4) + chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += (char)((crc >> shift) & 0xff);
    card.file(name, bytes);
}

struct Situation {
    const char *what;
    std::function<void(const Card &)> make;
    Lines lines;
};

TEST(CheckReport, SaysWhatTheLauncherListsLeavesOutAndWhy)
{
    const std::string longName(96, 'n');
    const std::string longDir(191, 'g');
    const std::string level(250, 'd');
    const std::string deep = level + "/" + level + "/" + level + "/";
    const std::string cutLine(600, 'x');
    const Situation situations[] = {
        { "own square icon, plain description",
          [](const Card &c) { program(c, "a.gpe"); picture(c, "a.png", 16, 16);
                              c.file("a.des", "Hello\nsecond line"); },
          { "1 a.gpe a own, 16x16 \"Hello\"" } },
        { "icons reduced or stretched",
          [](const Card &c) { program(c, "big.gpe"); picture(c, "big.png", 200, 200);
                              program(c, "wide.gpe"); picture(c, "wide.png", 40, 20);
                              program(c, "wider.gpe"); picture(c, "wider.png", 300, 150); },
          { "1 big.gpe big own, reduced from 200x200 (no description file)",
            "2 wide.gpe wide own, 40x20, not square, so stretched to a square (no description file)",
            "3 wider.gpe wider own, reduced from 300x150, not square, so stretched to a square "
            "(no description file)" } },
        { "built-in icon, each reason",
          [](const Card &c) {
              program(c, "a.gpe");
              program(c, "b.gpe"); c.dir("b.png");
              program(c, "c.gpe"); c.file("c.png", "GIF89a and some more bytes");
              program(c, "d.gpe"); picture(c, "d.png", 16, 16);
              std::string whole = fixtures::readFile(c.path("d.png"));
              c.file("d.png", whole.substr(0, whole.size() / 2));
              program(c, "e.gpe"); pngHeader(c, "e.png", 0, 16);
              program(c, "f.gpe"); pngHeader(c, "f.png", 2000, 2000); },
          { "1 a.gpe a built-in: missing (no description file)",
            "2 b.gpe b built-in: not a regular file (no description file)",
            "3 c.gpe c built-in: not a PNG, the one format Carousel decodes (no description file)",
            "4 d.gpe d built-in: damaged or cut short (no description file)",
            "5 e.gpe e built-in: zero-sized (0x16) (no description file)",
            "6 f.gpe f built-in: too large (2000x2000, more than 1024x1024 pixels) "
            "(no description file)" } },
        { "descriptions as drawn",
          [cutLine](const Card &c) {
              program(c, "a.gpe"); c.file("a.des", "Windows line\r\nnext");
              program(c, "b.gpe"); c.file("b.des", cutLine + "\n");
              program(c, "c.gpe"); c.file("c.des", "\nsecond");
              program(c, "d.gpe"); c.file("d.des", "caf\xc3\xa9 \xe9t\xe9");
              program(c, "e.gpe"); ASSERT_EQ(mkfifo(c.path("e.des").c_str(), 0644), 0);
              program(c, "f.gpe"); c.dir("f.des"); },
          { "1 a.gpe a built-in: missing \"Windows line\\r\", ends in a carriage return, drawn "
            "as a character",
            "2 b.gpe b built-in: missing \"" + std::string(499, 'x') + "\", cut at 499 bytes",
            "3 c.gpe c built-in: missing (empty first line)",
            "4 d.gpe d built-in: missing \"caf\xc3\x83\xc2\xa9 \xc3\xa9t\xc3\xa9\"",
            "5 e.gpe e built-in: missing (none: the description file is not a regular file)",
            "6 f.gpe f built-in: missing (none: the description file is not a regular file)" } },
        { "programs past the 100th",
          [](const Card &c) {
              for (int i = 0; i <= 101; i++) {
                  char name[16];
                  snprintf(name, sizeof name, "p%03d.gpe", i);
                  program(c, name);
              } },
          { "100 p099.gpe p099 built-in: missing (no description file)",
            "programs past the 100th (2):", "p100.gpe", "p101.gpe",
            "Summary: 100 programs listed, 2 left out, 0 warnings" } },
        { "names and paths too long",
          [=](const Card &c) {
              program(c, longName + ".gpe");
              c.dir(longDir);
              program(c, longDir + "/p.gpe");
              c.dir(level); c.dir(level + "/" + level); c.dir(deep);
              c.dir(deep + std::string(238, 'a'));
              c.dir(deep + std::string(240, 'b'));
              c.file(deep + std::string(240, 'c')); },
          { "names or paths too long (4):",
            longName + ".gpe: its file name is 100 bytes, at most 99 fit",
            longDir + "/p.gpe: its folder's path on the console is 200 bytes, at most 199 fit",
            deep + std::string(238, 'a') + "/: its path on the console is 1000 bytes, at most "
            "999 fit",
            deep + std::string(240, 'b') + "/: its path on the console is 1002 bytes, at most "
            "999 fit" } },
        { "hidden folders",
          [](const Card &c) { c.dir(".cache"); c.dir(".cache/x"); program(c, ".cache/x/h.gpe");
                              c.dir(".Trashes"); program(c, ".x.gpe"); },
          { "1 .x.gpe .x built-in: missing (no description file)",
            "hidden folders, their names begin with \".\" (2), of them these hold programs:",
            ".cache/ (1 program)" } },
        { "hidden folders without programs",
          [](const Card &c) { c.dir(".Trashes"); c.dir(".fseventsd"); },
          { "hidden folders, their names begin with \".\" (2), none holds a program" } },
        { "folders past the 1000th",
          [](const Card &c) {
              for (int i = 0; i < 1000; i++) {
                  char name[16];
                  snprintf(name, sizeof name, "d%04d", i);
                  c.dir(name);
              }
              program(c, "d0997/last.gpe");
              program(c, "d0998/over.gpe"); },
          { "1 d0997/last.gpe last built-in: missing (no description file)",
            "folders past the 1000th, not walked (2):", "d0998/", "d0999/" } },
        { "second ways into a folder",
          [](const Card &c) { c.dir("a"); c.dir("b"); c.link("c", "b"); c.link("a/up", ".."); },
          { "second ways into a folder already walked (2):", "c/ leads to b/",
            "a/up/ leads to the card itself" } },
        { "warnings",
          [](const Card &c) {
              program(c, "._Tetris.gpe");
              c.dir("tools.gpe");
              c.link("gone.gpe", "nowhere");
              c.file("plain.gpe");
              program(c, "Game.gpe"); picture(c, "Game.PNG", 8, 8); c.file("Game.DES", "x"); },
          { "1 ._Tetris.gpe ._Tetris built-in: missing (no description file)",
            "2 Game.gpe Game built-in: missing (no description file)",
            "Warnings:",
            "._Tetris.gpe: a Mac's copy of a resource fork, listed as a program; it cannot start",
            "Game.PNG: Carousel looks for Game.png; on the console's FAT card the name matches "
            "anyway, on a case-sensitive file system it does not",
            "Game.DES: Carousel looks for Game.des; on the console's FAT card the name matches "
            "anyway, on a case-sensitive file system it does not",
            "gone.gpe: a broken link: listed, but cannot start",
            "plain.gpe: not executable: listed, but cannot start",
            "tools.gpe/: a folder named like a program: listed as a program, and walked",
            "Summary: 5 programs listed, 0 left out, 6 warnings" } },
        { "an empty card",
          [](const Card &) {},
          { "Programs, in the order Carousel shows them:", "none", "Left out, and why:",
            "nothing", "Warnings:", "none",
            "Summary: 0 programs listed, 0 left out, 0 warnings" } },
    };
    for (const Situation &situation : situations) {
        SCOPED_TRACE(situation.what);
        Card card;
        situation.make(card);
        const Outcome run = check({ card.root() });
        EXPECT_EQ(run.status, CHECK_CARD_READ);
        EXPECT_EQ(run.err, "");
        expectInOrder(run.out, situation.lines);
        const Lines lines = reportLines(run.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().compare(0, 9, "Summary: "), 0) << lines.back();
    }
}

TEST(CheckReport, NamesWhatCouldNotBeRead)
{
    Card card;
    card.dir("locked");
    program(card, "locked/l.gpe");
    card.dir("open");
    program(card, "open/o.gpe");
    picture(card, "open/o.png", 8, 8);
    card.file("open/o.des", "Secret");
    ASSERT_EQ(chmod(card.root().c_str(), 0755), 0);
    for (const char *closed : { "locked", "open/o.png", "open/o.des" })
        ASSERT_EQ(chmod(card.path(closed).c_str(), 0), 0);

    const Outcome run = checkWithoutPrivileges(card.root());
    chmod(card.path("locked").c_str(), 0755);
    EXPECT_EQ(run.status, CHECK_CARD_READ);
    expectInOrder(run.out, { "1 open/o.gpe o built-in: cannot be read (none: the description "
                             "file cannot be read)",
                             "folders that could not be read (1):",
                             "locked/: Permission denied",
                             "Summary: 1 program listed, 1 left out, 0 warnings" });
}

TEST(CheckReport, WarnsOfLinksToAbsolutePaths)
{
    Card card;
    card.dir("real");
    program(card, "real/r.gpe");
    card.link("shortcut", card.path("real"));
    card.link("relative", "real");
    card.link("start.gpe", card.path("real/r.gpe"));

    const Outcome run = check({ card.root() });
    EXPECT_EQ(run.status, CHECK_CARD_READ);
    expectInOrder(run.out, {
        "1 start.gpe start built-in: missing (no description file)",
        "2 real/r.gpe r built-in: missing (no description file)",
        "second ways into a folder already walked (2):",
        "relative/ leads to real/",
        "shortcut/ leads to real/",
        "start.gpe: a link to " + card.path("real/r.gpe") + ", a place on this PC: on the "
        "console that path leads elsewhere or nowhere",
        "Summary: 2 programs listed, 2 left out, 1 warning" });

    Card other;
    card.link("elsewhere", other.root());
    expectInOrder(check({ card.root() }).out, {
        "elsewhere/: a link to " + other.root() + ", a place on this PC: on the console that "
        "path leads elsewhere or nowhere" });
}

TEST(CheckReport, ExitStatuses)
{
    Card card;
    program(card, "a.gpe");
    card.file("plain");
    const std::string usage = "usage: carousel-check [--preview DIR] CARD\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const Case cases[] = {
        { { card.root() }, CHECK_CARD_READ, "" },
        { { "--", card.root() }, CHECK_CARD_READ, "" },
        { { card.path("missing") }, CHECK_CARD_UNREADABLE,
          "carousel-check: cannot read the card at " + card.path("missing")
          + ": No such file or directory\n" },
        { { card.path("plain") }, CHECK_CARD_UNREADABLE,
          "carousel-check: cannot read the card at " + card.path("plain")
          + ": Not a directory\n" },
        { {}, CHECK_USAGE, usage },
        { { "--verbose", card.root() }, CHECK_USAGE, usage },
        { { card.root(), "--preview" }, CHECK_USAGE, usage },
        { { card.root(), card.root() }, CHECK_USAGE, usage },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments[0]);
        const Outcome run = check(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        if (c.status == CHECK_CARD_READ)
            EXPECT_EQ(reportLines(run.out).back(),
                      "Summary: 1 program listed, 0 left out, 0 warnings");
        else
            EXPECT_EQ(run.out, "");
    }
    const Outcome help = check({ "--help" });
    EXPECT_EQ(help.status, CHECK_CARD_READ);
    EXPECT_EQ(help.out.compare(0, usage.size(), usage), 0);
}

TEST(CheckReport, LeavesTheWorkingFolderAndEnvironmentAsTheyWere)
{
    Card card;
    program(card, "a.gpe");
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    setenv("CAROUSEL_STORAGE", "/somewhere/", 1);
    unsetenv("CAROUSEL_BATTERY");

    check({ card.root() });
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, before);
    EXPECT_STREQ(getenv("CAROUSEL_STORAGE"), "/somewhere/");
    EXPECT_EQ(getenv("CAROUSEL_BATTERY"), nullptr);
    EXPECT_EQ(entryCount, 0);
    unsetenv("CAROUSEL_STORAGE");
}

TEST(CheckReport, ShowsProgressOnlyOnATerminal)
{
    Card card;
    program(card, "a.gpe");

    FILE *file = tmpfile();
    check({ card.root() }, file);
    EXPECT_EQ(readAll(file), "");

    int controller, terminal;
    ASSERT_EQ(openpty(&controller, &terminal, NULL, NULL, NULL), 0);
    FILE *err = fdopen(terminal, "w");
    const Outcome run = check({ card.root() }, err);
    fclose(err);
    EXPECT_EQ(run.status, CHECK_CARD_READ);
    std::string shown;
    char buffer[4096];
    ssize_t got;
    fcntl(controller, F_SETFL, O_NONBLOCK);
    while ((got = read(controller, buffer, sizeof buffer)) > 0)
        shown.append(buffer, (size_t)got);
    close(controller);
    EXPECT_NE(shown.find("walking the card"), std::string::npos) << shown;
    EXPECT_NE(shown.find("reading icons and descriptions: 1 of 1"), std::string::npos) << shown;
}

// The launcher's own screens for the card: its walk, icons and descriptions as its frame loop
// loads them, then a pass at rest on each program.
std::vector<std::vector<Uint32>> launcherScreens(const Card &card)
{
    setenv("CAROUSEL_STORAGE", card.root().c_str(), 1);
    resetCatalogue();
    scanStorage();
    deferIcons();
    loadDescriptions();
    std::vector<std::vector<Uint32>> screens;
    for (int i = 0; i < entryCount; i++) {
        selected = i;
        slideDirection = SLIDE_NONE;
        drawFrame(screen, STATE_BROWSER);
        std::vector<Uint32> pixels;
        for (int y = 0; y < screen->h; y++)
            for (int x = 0; x < screen->w; x++) {
                Uint8 r, g, b;
                SDL_GetRGB(((Uint32 *)((Uint8 *)screen->pixels + y * screen->pitch))[x],
                           screen->format, &r, &g, &b);
                pixels.push_back((Uint32)r << 16 | (Uint32)g << 8 | b);
            }
        screens.push_back(pixels);
    }
    for (int i = 0; i < entryCount; i++)
        SDL_FreeSurface(Catalogue[i].icon);
    resetCatalogue();
    selected = 0;
    unsetenv("CAROUSEL_STORAGE");
    return screens;
}

Uint32 pixelAt(SDL_Surface *picture, int x, int y)
{
    const Uint8 *p = (const Uint8 *)picture->pixels + y * picture->pitch
                     + x * picture->format->BytesPerPixel;
    Uint32 value = 0;
    memcpy(&value, p, picture->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(value, picture->format, &r, &g, &b);
    return (Uint32)r << 16 | (Uint32)g << 8 | b;
}

TEST(CheckPreview, DrawsTheLaunchersOwnScreens)
{
    Card card;
    program(card, "Alpha.gpe");
    picture(card, "Alpha.png", 64, 64);
    card.file("Alpha.des", "First of three\r\n");
    program(card, "b\xe9ta.gpe");
    card.file("b\xe9ta.des", "No icon here");
    program(card, "Gamma.GPE");
    picture(card, "Gamma.png", 120, 60);
    fixtures::TempDir out;
    const std::string battery = out / "battery";
    fixtures::writeFile(battery, std::string("\xbc\x02", 2));  // 700: half full
    setenv("CAROUSEL_BATTERY", battery.c_str(), 1);
    const std::string previews = out / "screens";

    const Outcome run = check({ "--preview", previews, card.root() });
    ASSERT_EQ(run.status, CHECK_CARD_READ) << run.err;
    const std::vector<std::vector<Uint32>> expected = launcherScreens(card);
    unsetenv("CAROUSEL_BATTERY");
    ASSERT_EQ(expected.size(), 3u);

    const char *names[] = { "001-Alpha.png", "002-Gamma.png", "003-b_ta.png" };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(names[i]);
        SDL_Surface *shown = IMG_Load((previews + "/" + names[i]).c_str());
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->w, SCREEN_WIDTH);
        ASSERT_EQ(shown->h, SCREEN_HEIGHT);
        int differing = 0;
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            for (int x = 0; x < SCREEN_WIDTH; x++)
                differing += pixelAt(shown, x, y) != expected[i][(size_t)y * SCREEN_WIDTH + x];
        EXPECT_EQ(differing, 0);
        SDL_FreeSurface(shown);
    }

    // The sheet: three screens at half size in a row under their numbers, each pixel the mean
    // of a 2 x 2 block of the screen.
    SDL_Surface *sheet = IMG_Load((previews + "/all.png").c_str());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->w, SHEET_GAP + 3 * SHEET_CELL_WIDTH);
    EXPECT_EQ(sheet->h, SHEET_GAP + SHEET_CELL_HEIGHT);
    int differing = 0;
    for (int i = 0; i < 3; i++)
        for (int y = 0; y < SHEET_TILE_HEIGHT; y++)
            for (int x = 0; x < SHEET_TILE_WIDTH; x++) {
                Uint32 sum[3] = { 0, 0, 0 };
                for (int d = 0; d < 4; d++) {
                    const Uint32 p = expected[i][(size_t)(2 * y + d / 2) * SCREEN_WIDTH
                                                 + 2 * x + d % 2];
                    for (int c = 0; c < 3; c++)
                        sum[c] += (p >> (16 - 8 * c)) & 0xff;
                }
                const Uint32 mean = (sum[0] + 2) / 4 << 16 | (sum[1] + 2) / 4 << 8
                                    | (sum[2] + 2) / 4;
                differing += pixelAt(sheet, SHEET_GAP + i * SHEET_CELL_WIDTH + x,
                                     SHEET_GAP + SHEET_LABEL_HEIGHT + y) != mean;
            }
    EXPECT_EQ(differing, 0);
    SDL_FreeSurface(sheet);
    expectInOrder(run.out, { "Summary: 3 programs listed, 0 left out, 0 warnings" });
}

TEST(CheckPreview, UnwritableFolderStillGivesTheReport)
{
    Card card;
    program(card, "a.gpe");
    card.file("taken");

    const Outcome run = check({ "--preview", card.path("taken"), card.root() });
    EXPECT_EQ(run.status, CHECK_CARD_UNREADABLE);
    EXPECT_NE(run.err.find("carousel-check: cannot "), std::string::npos) << run.err;
    expectInOrder(run.out, { "Summary: 1 program listed, 0 left out, 0 warnings" });
}

}  // namespace
