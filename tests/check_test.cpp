// carousel-check on small cards made here: the report's lines for each situation, what the
// screen cuts, hostile names escaped, 80 columns on a terminal, the exit statuses and usage
// errors, the scratch folder gone whatever ends the check, and preview screens equal to the
// launcher's, written only as new files of the check's own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <wchar.h>
#include <signal.h>
#include <pty.h>
#include <termios.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include "app/app.h"
#include "assets/assets.h"
#include "assets/embedded.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "catalogue/icon.h"
#include "check/check.h"
#include "check/console_view.h"
#include "check/facts.h"
#include "check/findings.h"
#include "check/mounts.h"
#include "check/names.h"
#include "check/outside.h"
#include "check/places.h"
#include "check/walk.h"
#include "check/png_file.h"
#include "check/preview.h"
#include "view/browser.h"

#include "support/capture.h"
#include "support/card.h"
#include "support/fixtures.h"
#include "support/png.h"

namespace {

using fixtures::Card;
// The report split at its newlines, each line with its padding collapsed by normalised, so
// expected lines can be written with single spaces whatever widths the report pads its columns to.
typedef std::vector<std::string> Lines;

// The numeric user and group id that root-run children switch to, and the owner given to preview
// files that must belong to someone other than the test.
const uid_t NOBODY = 65534;

// One run of the check: runCheck's return value, then everything written to the report stream and
// to the error stream; err is left empty when the caller gave check() its own error stream.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Hands the stream to fixtures::readAndClose, which closes it, so each stream passed here is read
// once and must not be used again.
std::string readAll(FILE *file)
{
    return fixtures::readAndClose(file);
}

// Runs the check in this process as main would, with argv[0] put in front and a NULL after the
// last argument. For example check({"--help"}) passes argc 2 and argv {"carousel-check", "--help",
// NULL}. The report goes to a fresh tmpfile, and so do errors unless err is given; then the caller
// reads and closes that stream, and run.err stays empty.
Outcome check(std::vector<std::string> arguments, FILE *err = NULL)
{
    arguments.insert(arguments.begin(), "carousel-check");
    std::vector<char *> argv;
    // The pointers lead into the strings of the by-value copy arguments, so they stay valid until
    // this function returns. Nothing may be added to arguments after this loop, or a reallocation
    // would leave them dangling.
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

// Root reads every folder and writes every file whatever its mode, so as root the check runs
// in a child that has given up its privileges, and sends back its report and its errors.
Outcome checkWithoutPrivileges(std::vector<std::string> arguments)
{
    // A user other than root already lacks the permissions these tests take away, so the check
    // simply runs in this process.
    if (geteuid() != 0)
        return check(arguments);
    fixtures::TempDir scratch;
    // The scratch folder is made by root; opening it to everyone lets the child, once it runs as
    // NOBODY, create the report and errors files inside it.
    chmod(scratch.path().c_str(), 0777);
    const std::string report = scratch / "report";
    const std::string errors = scratch / "errors";
    // Forking keeps the change of ids to the child, so the test process stays root for later tests
    // and for removing what they made.
    pid_t child = fork();
    if (child == 0) {
        // The group is given up first, because once the user id is no longer 0 the process may not
        // change its group any more. On failure the child exits at once with 100 and writes no
        // report.
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            _exit(100);
        // check() runs in the child's own copy of memory, so its Outcome reaches the parent only
        // through the two files.
        Outcome run = check(arguments);
        fixtures::writeFile(report, run.out);
        fixtures::writeFile(errors, run.err);
        // _exit leaves without unwinding or flushing. So the child's copy of scratch is not
        // removed under the parent, and stdio buffers copied at the fork are not written a second
        // time. The parent receives runCheck's value kept to its low 8 bits.
        _exit(run.status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome run;
    // A child ended by a signal rather than by exiting is given status -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = fixtures::readFile(report);
    run.err = fixtures::readFile(errors);
    return run;
}

// A report line with its runs of spaces (the table's padding) made single, ends trimmed.
std::string normalised(const std::string &line)
{
    // A space is kept only when the last kept character is not one, so leading spaces go and each
    // run becomes one space. For example "  1  a.gpe    own " becomes "1 a.gpe own " here, and the
    // loop below removes its last space.
    std::string result;
    for (char c : line) {
        if (c != ' ' || (!result.empty() && result.back() != ' '))
            result += c;
    }
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    return result;
}

// std::getline drops each newline and still yields a last line that has none. A blank line becomes
// an empty string, which an expected list may contain, as the damaged-card test's does.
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
    // Each expected line is searched for from just after the previous match, so two equal expected
    // lines need two report lines. For example {"A", "B"} against the lines B, A, C finds A at
    // index 1, then searches for B from index 2 and fails. ASSERT_LT returns from this helper
    // only, and the calling test goes on.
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

// A program as the check sees one: four bytes that begin like an executable, and mode 0755, so
// file systems that keep permissions count it executable. A file made with card.file and left at
// its mode draws the "not executable" warning instead, as plain.gpe does.
void program(const Card &card, const std::string &name)
{
    card.file(name, "\x7f" "ELF");
    ASSERT_EQ(chmod(card.path(name).c_str(), 0755), 0);
}

// Writes a real PNG through the check's own writePngFile: width x height RGB pixels whose bytes
// step by 7, wrapping at 256. The same size therefore always gives the same picture, which the
// preview tests rely on when they build a second card to compare with. The size is widened to
// size_t before multiplying.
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
    // The reflected CRC-32: it starts at all ones, folds in each byte lowest bit first, and
    // inverts the result at the end. The caller passes the chunk's type and data but not its
    // length, as PNG chunk CRCs require.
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
    // The header chunk holds the width and the height, each as four bytes with the most
    // significant first, then five fixed bytes; 4 + 4 + 5 = 13 is the length written before it
    // below. For example width 0 and height 16 give e.png in the report test, which the check
    // calls zero-sized.
    std::string chunk = "IHDR";
    for (unsigned value : { width, height })
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += (char)((value >> shift) & 0xff);
    chunk += std::string("\x08\x06\x00\x00\x00", 5);
    const uint32_t crc = chunkCrc(chunk);
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // The length field counts only the data, not the type or the CRC that follows it.
    bytes += std::string("\x00\x00\x00\x0d", 4) + chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += (char)((crc >> shift) & 0xff);
    card.file(name, bytes);
}

// One case of the report test: a label for SCOPED_TRACE, the files made on an empty card, and the
// lines that must appear in that order once spacing is collapsed.
struct Situation {
    const char *what;
    std::function<void(const Card &)> make;
    Lines lines;
};

TEST(CheckReport, SaysWhatTheLauncherListsLeavesOutAndWhy)
{
    // 96 letters plus ".gpe" make a 100-byte name, one past the 99 the report allows.
    const std::string longName(96, 'n');
    // With an 8-byte prefix like the console's /mnt/sd/ and a slash, 191 letters give the expected
    // folder path: 8 + 191 + 1 = 200 bytes, one past 199.
    const std::string longDir(191, 'g');
    // Three levels of 250 bytes, each within a 255-byte file name, make deep 753 bytes with its
    // slashes. A 238-byte folder beneath gives 8 + 753 + 238 + 1 = 1000 bytes with the console's
    // prefix, one past 999, and a 240-byte one gives 1002.
    const std::string level(250, 'd');
    const std::string deep = level + "/" + level + "/" + level + "/";
    // A 600-byte description line, of which the report quotes 499 bytes.
    const std::string cutLine(600, 'x');
    // Each situation gets a fresh Card in the loop below, so no case sees another case's files.
    const Situation situations[] = {
        { "own square icon, plain description",
          [](const Card &c) { program(c, "a.gpe"); picture(c, "a.png", 16, 16);
                              // Only the description's first line reaches the row, in quotes.
                              c.file("a.des", "Hello\nsecond line"); },
          { "1 a.gpe own, 16x16 \"Hello\"" } },
        { "icons reduced or stretched",
          [](const Card &c) { program(c, "big.gpe"); picture(c, "big.png", 200, 200);
                              // 40x20 fits but is not square. 300x150 is both too large and not
                              // square, and the expected lines show its row split into separate
                              // icon and description lines once it carries two notes.
                              program(c, "wide.gpe"); picture(c, "wide.png", 40, 20);
                              program(c, "wider.gpe"); picture(c, "wider.png", 300, 150); },
          { "1 big.gpe own, reduced from 200x200 (no description file)",
            "2 wide.gpe own, 40x20, not square, so stretched to a square",
            "description: (no description file)",
            "3 wider.gpe",
            "icon: own, reduced from 300x150, not square, so stretched to a square",
            "description: (no description file)" } },
        { "built-in icon, each reason",
          [](const Card &c) {
              // One program for each reason the built-in icon is used: no icon file, a folder in
              // its place, another format's bytes, a PNG cut to half its length, and a header that
              // declares a width of zero.
              program(c, "a.gpe");
              program(c, "b.gpe"); c.dir("b.png");
              program(c, "c.gpe"); c.file("c.png", "GIF89a and some more bytes");
              program(c, "d.gpe"); picture(c, "d.png", 16, 16);
              // The whole PNG just written is read back, so that exactly its first half can
              // replace it.
              std::string whole = fixtures::readFile(c.path("d.png"));
              c.file("d.png", whole.substr(0, whole.size() / 2));
              program(c, "e.gpe"); pngHeader(c, "e.png", 0, 16); },
          { "1 a.gpe built-in: missing (no description file)",
            "2 b.gpe built-in: not a regular file (no description file)",
            "3 c.gpe built-in: not a PNG, the one format Carousel decodes",
            "description: (no description file)",
            "4 d.gpe built-in: damaged or cut short (no description file)",
            "5 e.gpe built-in: zero-sized (0x16) (no description file)" } },
        { "descriptions as drawn",
          [cutLine](const Card &c) {
              // The \r before the newline stays in the first line, and the report shows it escaped
              // inside the quotes.
              program(c, "a.gpe"); c.file("a.des", "Windows line\r\nnext");
              // 600 bytes and a newline; the row shows 499 of them.
              program(c, "b.gpe"); c.file("b.des", cutLine + "\n");
              // An empty first line leaves nothing to show, though the file has text after it.
              program(c, "c.gpe"); c.file("c.des", "\nsecond");
              // UTF-8 bytes mixed with single Latin-1 bytes. The report writes each byte as the
              // Latin-1 character it is drawn as, so é's two bytes show as two characters.
              program(c, "d.gpe"); c.file("d.des", "caf\xc3\xa9 \xe9t\xe9");
              // A named pipe in the description's place; the report calls it no regular file, like
              // the folder f.des below.
              program(c, "e.gpe"); ASSERT_EQ(mkfifo(c.path("e.des").c_str(), 0644), 0);
              program(c, "f.gpe"); c.dir("f.des");
              // Twelve bytes starting with a zero byte. The explicit length keeps the bytes after
              // it, which the literal alone would lose, and nothing is shown.
              program(c, "g.gpe"); c.file("g.des", std::string("\0\5\26\7Mac OS X", 12));
              // Eight bytes with a zero byte in the middle; only "abc", the part before it, is
              // shown.
              program(c, "h.gpe"); c.file("h.des", std::string("abc\0def\n", 8));
              // Valid UTF-8 with no lone Latin-1 byte draws the note that it looks like UTF-8.
              program(c, "i.gpe"); c.file("i.des", "caf\xc3\xa9 au lait"); },
          { "1 a.gpe built-in: missing \"Windows line\\r\"",
            "description ends in a carriage return, drawn as a character",
            "2 b.gpe built-in: missing",
            "description: \"" + std::string(499, 'x') + "\"",
            "description cut at 499 bytes, where Carousel stops reading",
            "3 c.gpe built-in: missing (empty first line)",
            "4 d.gpe built-in: missing \"caf\xc3\x83\xc2\xa9 \xc3\xa9t\xc3\xa9\"",
            "5 e.gpe built-in: missing",
            "description: (none: the description file is not a regular file)",
            "6 f.gpe built-in: missing",
            "description: (none: the description file is not a regular file)",
            "7 g.gpe built-in: missing (binary, shows nothing)",
            "8 h.gpe built-in: missing (binary, shows \"abc\")",
            "9 i.gpe built-in: missing \"caf\xc3\x83\xc2\xa9 au lait\"",
            "description looks like UTF-8, drawn as Latin-1" } },
        { "programs past the 100th",
          [](const Card &c) {
              // i runs to 101 inclusive, making 102 programs, p000 to p101. The zero padding keeps
              // byte order equal to number order, so p099 is the 100th row and p100 and p101 are
              // the two left out.
              for (int i = 0; i <= 101; i++) {
                  char name[16];
                  snprintf(name, sizeof name, "p%03d.gpe", i);
                  program(c, name);
              } },
          { "100 p099.gpe built-in: missing (no description file)",
            "programs past the 100th (2):", "p100.gpe", "p101.gpe",
            "Summary: 100 programs listed, 2 programs and 0 folders left out, 0 warnings" } },
        { "names and paths too long",
          [=](const Card &c) {
              // Three programs are left out (this one, longDir/p.gpe and lost.gpe) and two folders
              // (the a and b ones). The heading's 4 counts the two long names and the two long
              // folders.
              program(c, longName + ".gpe");
              c.dir(longDir);
              program(c, longDir + "/p.gpe");
              // The three 250-byte levels themselves are walked: with the prefix and slashes their
              // path is 8 + 753 = 761 bytes, well under 999.
              c.dir(level); c.dir(level + "/" + level); c.dir(deep);
              c.dir(deep + std::string(238, 'a'));
              c.dir(deep + std::string(240, 'b'));
              program(c, deep + std::string(240, 'b') + "/lost.gpe");
              // A file with a long name is neither a program nor a folder, and is not counted
              // among the names that are too long.
              c.file(deep + std::string(240, 'c')); },
          { "names or paths too long (4):",
            longName + ".gpe: its file name is 100 bytes, at most 99 fit",
            longDir + "/p.gpe: its folder's path on the console is 200 bytes, at most 199 fit",
            deep + std::string(238, 'a') + "/: its path on the console is 1000 bytes, at most "
            "999 fit",
            deep + std::string(240, 'b') + "/: its path on the console is 1002 bytes, at most "
            "999 fit",
            "programs in folders Carousel does not walk (1):",
            deep + std::string(240, 'b') + "/lost.gpe: in a folder whose path is too long",
            "Summary: 0 programs listed, 3 programs and 2 folders left out, 0 warnings" } },
        { "hidden folders",
          [](const Card &c) { c.dir(".cache"); c.dir(".cache/x"); program(c, ".cache/x/h.gpe");
                              // Nothing under .cache is walked: its subfolder x, its hidden
                              // subfolder .deeper, and a .gpu program beside them. The expected
                              // count of two hidden folders shows that .deeper, lying inside
                              // .cache, is not counted as well.
                              c.dir(".cache/.deeper"); program(c, ".cache/.deeper/y.gpe");
                              program(c, ".cache/z.gpu");
                              // .x.gpe is a hidden file, not a folder, and is still listed as row
                              // 1. The empty .Trashes counts as a hidden folder.
                              c.dir(".Trashes"); program(c, ".x.gpe"); },
          { "1 .x.gpe built-in: missing (no description file)",
            "programs in folders Carousel does not walk (3):",
            ".cache/z.gpu: in a hidden folder",
            ".cache/.deeper/y.gpe: in a hidden folder",
            ".cache/x/h.gpe: in a hidden folder",
            "hidden folders, whose names begin with \".\" (2):", ".Trashes/", ".cache/",
            "Summary: 1 program listed, 3 programs and 2 folders left out, 0 warnings" } },
        { "hidden folders without programs",
          [](const Card &c) { c.dir(".Trashes"); c.dir(".fseventsd"); },
          { "hidden folders, whose names begin with \".\" (2):", ".Trashes/", ".fseventsd/",
            "Summary: 0 programs listed, 0 programs and 2 folders left out, 0 warnings" } },
        { "folders past the 1000th",
          [](const Card &c) {
              // Folders d0000 to d0999 are made. The expected lines show d0997 still walked and
              // d0998 and d0999 left out, so a program in the last walked folder and one in the
              // first left-out folder show both sides of the bound.
              for (int i = 0; i < 1000; i++) {
                  char name[16];
                  snprintf(name, sizeof name, "d%04d", i);
                  c.dir(name);
              }
              program(c, "d0997/last.gpe");
              program(c, "d0998/over.gpe"); },
          { "1 d0997/last.gpe built-in: missing (no description file)",
            "programs in folders Carousel does not walk (1):",
            "d0998/over.gpe: in a folder past the 1000th",
            "folders past the 1000th, not walked (2):", "d0998/", "d0999/" } },
        { "second ways into a folder",
          [](const Card &c) { c.dir("a"); c.dir("b"); c.link("c", "b"); c.link("a/up", ".."); },
          { "second ways into a folder already walked (2):", "c/ leads to b/",
            "a/up/ leads to the card itself",
            "Summary: 0 programs listed, 0 programs and 2 folders left out, 0 warnings" } },
        { "near misses",
          [](const Card &c) {
              // Three files and a dangling link, each holding the extension with more after it,
              // are counted as near misses; the folder old.gpe.d is not among the four. The
              // expected order puts top-level names first, in byte order with capitals first, then
              // sub/.
              c.file("tetris.gpe.txt"); program(c, "snes.gpe~"); c.file("Doom.GPE.lnk");
              c.dir("old.gpe.d"); c.dir("sub"); c.link("sub/x.gpu.bak", "nowhere"); },
          { "near misses, names that hold \".gpe\" or \".gpu\" but end otherwise (4):",
            "Doom.GPE.lnk: looks like a program, but \".lnk\" follows \".GPE\"",
            "snes.gpe~: looks like a program, but \"~\" follows \".gpe\"",
            "tetris.gpe.txt: looks like a program, but \".txt\" follows \".gpe\"",
            "sub/x.gpu.bak: looks like a program, but \".bak\" follows \".gpu\"",
            "Summary: 0 programs listed, 0 programs and 0 folders left out,",
            "4 near misses, 0 warnings" } },
        { "warnings",
          [](const Card &c) {
              // Five programs are listed with warnings, and Game gets two letter-case notes
              // besides. They are the Mac leftover, the folder named like a program, the dangling
              // link, the file without execute permission and the upper-case companions: 5 listed
              // programs, 6 warnings.
              program(c, "._Tetris.gpe");
              c.dir("tools.gpe");
              c.link("gone.gpe", "nowhere");
              c.file("plain.gpe");
              program(c, "Game.gpe"); picture(c, "Game.PNG", 8, 8); c.file("Game.DES", "x"); },
          { "1 ._Tetris.gpe built-in: missing (no description file)",
            "2 Game.gpe own, 8x8 \"x\"",
            "icon found as Game.PNG, as the console's FAT card finds it; this copy differs",
            "description found as Game.DES, as the console's FAT card finds it; this copy "
            "differs",
            "Warnings:",
            "._Tetris.gpe: a Mac's copy of a resource fork, listed as a program; it cannot start",
            "Game.PNG: Carousel looks for Game.png; the console's FAT card finds this file all "
            "the same, but this copy tells letter cases apart and does not",
            "Game.DES: Carousel looks for Game.des; the console's FAT card finds this file all "
            "the same, but this copy tells letter cases apart and does not",
            "gone.gpe: looks like a program, but is a link that leads nowhere: listed, and "
            "cannot start",
            "plain.gpe: not executable: listed, but cannot start",
            "tools.gpe/: a folder named like a program: listed as a program, and walked",
            "Summary: 5 programs listed, 0 programs and 0 folders left out, 6 warnings" } },
        { "an empty card",
          [](const Card &) {},
          { "Programs, in the order Carousel shows them:", "none", "Left out, and why:",
            "nothing", "Warnings:", "none",
            "Summary: 0 programs listed, 0 programs and 0 folders left out, 0 warnings" } },
    };
    // Every situation must give the ordinary status and an empty error stream, since none of these
    // cards is unreadable.
    for (const Situation &situation : situations) {
        SCOPED_TRACE(situation.what);
        Card card;
        situation.make(card);
        const Outcome run = check({ card.root() });
        EXPECT_EQ(run.status, CHECK_CARD_READ);
        EXPECT_EQ(run.err, "");
        expectInOrder(run.out, situation.lines);
    }
}

// Where the text would make a terminal act instead of show: a byte that is not UTF-8, a control
// character other than the newline, a C1 control however encoded, a direction override.
// Returns an empty text when there is none.
std::string steeringAt(const std::string &text)
{
    // Decodes UTF-8 by hand. The lead byte gives the length, and 0x80 to 0xc1 and 0xf5 upward give
    // 0, an invalid byte. The lead's own bits are kept by masking with 0x7f shifted right by the
    // length, and each continuation byte adds six bits. For example C2 9B: 0xc2 & 0x1f = 2, then 2
    // << 6 | 0x1b = 0x9b, a C1 control, which steers.
    for (size_t at = 0; at < text.size();) {
        const unsigned char first = (unsigned char)text[at];
        size_t length = first < 0x80 ? 1 : first >= 0xc2 && first <= 0xdf ? 2
                        : first >= 0xe0 && first <= 0xef ? 3 : first >= 0xf0 && first <= 0xf4 ? 4
                        : 0;
        unsigned long character = length == 1 ? first : first & (0x7f >> length);
        // A missing or malformed continuation byte sets length to 0, which both marks the sequence
        // invalid and ends this loop.
        for (size_t i = 1; i < length; i++) {
            if (at + i >= text.size() || ((unsigned char)text[at + i] & 0xc0) != 0x80)
                length = 0;
            else
                character = character << 6 | ((unsigned char)text[at + i] & 0x3f);
        }
        // Steering characters: any invalid byte, the C0 controls except the newline (so a tab
        // counts), DEL and the C1 range, and the bidirectional embedding, override and isolate
        // characters U+202A to U+202E and U+2066 to U+2069.
        const bool steers = length == 0 || (character < 0x20 && character != '\n')
                            || (character >= 0x7f && character < 0xa0)
                            || (character >= 0x202a && character <= 0x202e)
                            || (character >= 0x2066 && character <= 0x2069);
        if (steers)
            return "byte " + std::to_string(at) + " in: " + text.substr(at > 40 ? at - 40 : 0, 80);
        at += length;
    }
    return "";
}

// The search restarts one byte after each match, so overlapping matches each count: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

TEST(CheckReport, PrintsNoByteFromTheCardThatCouldSteerTheTerminal)
{
    // Each case holds a label, the bytes put into every name on the card, and how the report must
    // print them.
    struct Hostile {
        const char *what;
        std::string bytes;
        // As the report shows it in a path.
        std::string shown;
    };
    // The shown forms write each steering byte as \xNN, a carriage return as \r and a backslash
    // doubled, so a literal "\x1b" in a name cannot pass for an escape. The direction override is
    // escaped byte by byte, although it is valid UTF-8.
    const Hostile hostiles[] = {
        { "OSC 0 sets the window title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07" },
        { "OSC 52 fills the clipboard", "\x1b]52;c;b3duZWQ=\x07", "\\x1b]52;c;b3duZWQ=\\x07" },
        { "cursor up, erase line", "\x1b[2A\x1b[2K", "\\x1b[2A\\x1b[2K" },
        { "carriage return", "\rfake row", "\\rfake row" },
        { "C1 CSI, one byte", "\x9b" "2J", "\\x9b2J" },
        { "C1 CSI in UTF-8", "\xc2\x9b" "2J", "\\xc2\\x9b2J" },
        { "NEL, DEL, backspace", "\x85\x7f\x08", "\\x85\\x7f\\x08" },
        { "right-to-left override", "\xe2\x80\xae" "gpj", "\\xe2\\x80\\xaegpj" },
        { "a backslash like an escape", "a\\x1b", "a\\\\x1b" },
    };
    for (const Hostile &hostile : hostiles) {
        SCOPED_TRACE(hostile.what);
        const std::string &h = hostile.bytes;
        const std::string &shown = hostile.shown;
        Card card;
        // The card's own folder, a program, a folder, a hidden folder and what it holds, a
        // link's target, a second way into a folder, a description, a companion's letter case
        // and a name too long, each named with the hostile bytes.
        card.dir(h);
        // The hostile folder, under which everything else is made; it is also the card the check
        // is given.
        const std::string in = h + "/";
        card.file(in + h + ".gpe");
        card.file(in + h + ".PNG");
        card.dir(in + h);
        program(card, in + h + "/p.gpe");
        card.dir(in + "." + h);
        program(card, in + "." + h + "/x.gpe");
        // An absolute link off the card, so its target is printed in a warning.
        card.link(in + "abs.gpe", "/tmp/" + h);
        // One level deeper than the folder it leads to, so walked after it.
        card.dir(in + "z");
        card.link(in + "z/again", "../" + h);
        program(card, in + "d.gpe");
        card.file(in + "d.des", h + "\n");
        // Padded with 'n' to 100 bytes before ".gpe", so the name is too long and is printed in
        // the too-long list. h is under 100 bytes in every case, so the padding count stays
        // positive.
        program(card, in + h + std::string(100 - h.size(), 'n') + ".gpe");
        // The preview folder's name carries the hostile bytes too, and its all.png is a link, so
        // the error stream also prints a path built from them.
        fixtures::TempDir out;
        const std::string previews = out / h;
        fixtures::makeDirs(previews);
        ASSERT_EQ(symlink((out / "elsewhere").c_str(), (previews + "/all.png").c_str()), 0);

        // The card given is the hostile folder itself, so the report's heading line prints the
        // bytes as well.
        const Outcome run = check({ "--preview", previews, card.path(h) });
        // Neither stream may hold a steering byte, and each place where the bytes are printed must
        // show the escaped form at least once.
        EXPECT_EQ(steeringAt(run.out), "");
        EXPECT_EQ(steeringAt(run.err), "");
        for (const std::string &place :
             { "check of " + card.root() + shown, shown + ".gpe", shown + "/p.gpe",
               "." + shown + "/", "/tmp/" + shown, "z/again/ leads to " + shown + "/",
               shown + ".PNG", "looks for " + shown + ".png", shown + "nnnnnnnn" })
            EXPECT_GE(occurrences(run.out, place), 1u) << place << "\n" << run.out;
        // The link standing in all.png's place is refused once, with the folder's name escaped.
        EXPECT_EQ(occurrences(run.err, shown + "/all.png: a link is in its place"), 1u) << run.err;

        // A card that cannot be read fails before any report is written, and its error message
        // must escape the path too.
        const Outcome missing = check({ card.path(h + "/gone") });
        EXPECT_EQ(steeringAt(missing.err), "");
        EXPECT_EQ(occurrences(missing.err, shown + "/gone"), 1u) << missing.err;
    }
}

// The card as the owner of a well-used console keeps it: programs at the top and in folders,
// icons of every kind, descriptions written on three systems, a Mac's and a desktop's
// leftovers, names longer than the screen, downloads that kept a second extension.
void makeMessyCard(const Card &c)
{
    // The totals for this card (14 listed, 1 program and 3 folders left out, 3 near misses, 12
    // notes, 5 warnings) are expected by the 80-column test, so each line added here changes them.
    program(c, "Tetris.gpe"); picture(c, "Tetris.png", 64, 64);
    c.file("Tetris.des", "Falling blocks\n");
    program(c, "Super Mario War.gpe"); picture(c, "Super Mario War.png", 128, 128);
    // A description that ends in \r\n and is wider than the screen.
    c.file("Super Mario War.des",
           "Up to four players stomp each other in this fan-made platform game\r\n");
    // A UTF-8 name and description under the console's default Latin-1 options.
    program(c, "Caf\xc3\xa9 Racer.gpe");
    c.file("Caf\xc3\xa9 Racer.des", "Rennen im Caf\xc3\xa9, schnell und gr\xc3\xbcn\n");
    // Upper-case companions, which FAT finds but this case-sensitive copy does not.
    program(c, "Game.gpe"); picture(c, "Game.PNG", 32, 32); c.file("Game.DES", "Mixed case\n");
    program(c, "._Game.gpe");
    // 24 bytes starting with zero bytes; the explicit length keeps every one of them.
    c.file("._Game.des", std::string("\0\5\26\7\0\2\0\0Mac OS X        ", 24));
    // A script without execute permission, one of the warnings.
    c.file("Notes.gpe", "#!/bin/sh\n");
    c.link("Broken.gpe", "nowhere.gpe");
    // 95 letters and ".gpe" make 99 bytes, the longest name that fits, and wider than a terminal
    // line; in the file it must stay whole.
    program(c, std::string(95, 'x') + ".gpe");
    program(c, "Long.gpe"); c.file("Long.des", std::string(600, 'y') + "\n");
    program(c, "Gif.gpe"); c.file("Gif.png", "GIF89a, not a PNG");
    c.file("Doom.GPE.lnk", "[InternetShortcut]\n");
    c.dir("emulators");
    c.dir("emulators/snes");
    program(c, "emulators/snes/PocketSNES.gpe");
    // 640x480: reduced, and not square either.
    picture(c, "emulators/snes/PocketSNES.png", 640, 480);
    c.file("emulators/snes/PocketSNES.des",
           "Super Nintendo emulator; put your ROMs in the roms folder beside it\n");
    // Near misses inside subfolders count as well as those at the top.
    program(c, "emulators/snes/snes.gpe~");
    c.file("emulators/tetris.gpe.txt", "readme");
    c.dir("emulators/gba");
    // A .gpu program is listed as a .gpe one is.
    program(c, "emulators/gba/gpSP.gpu"); picture(c, "emulators/gba/gpSP.png", 100, 100);
    c.file("emulators/gba/gpSP.des", "Game Boy Advance\n");
    c.dir("tools");
    program(c, "tools/Wide.gpe"); picture(c, "tools/Wide.png", 120, 40);
    program(c, "tools/Calc.gpe"); picture(c, "tools/Calc.png", 48, 48);
    c.file("tools/Calc.des", "Adds up\n");
    // A hidden folder holding a program, which is left out with it; .Spotlight-V100 and .fseventsd
    // make the other two of the three hidden folders.
    c.dir(".Trash-1000");
    c.dir(".Trash-1000/files");
    program(c, ".Trash-1000/files/Old Game.gpe");
    c.dir(".Spotlight-V100");
    c.dir(".fseventsd");
}

// The report as a terminal of 80 columns shows it: the check writes to a terminal of its own,
// read here while it runs.
std::string reportOnATerminal(const std::string &card)
{
    // openpty is given no window size, so the line width comes from the check itself; the callers
    // expect no line to pass 80 columns.
    int controller, terminal;
    if (openpty(&controller, &terminal, NULL, NULL, NULL) != 0)
        return "";
    // Raw mode turns off output processing and echo, so a "\n" arrives as written rather than as
    // "\r\n", and the text compares with the report written to a file.
    struct termios settings;
    tcgetattr(terminal, &settings);
    cfmakeraw(&settings);
    tcsetattr(terminal, TCSANOW, &settings);
    // The check runs in a child, so the parent can read the controller side while the report is
    // written; a report larger than the terminal's buffer would otherwise stall the writer.
    const pid_t child = fork();
    if (child == 0) {
        // The child keeps only the terminal side. The parent closes its copy too below, so once
        // the child exits no terminal end is open and the parent's read stops.
        close(controller);
        FILE *out = fdopen(terminal, "w");
        // Errors are thrown away; only the report is measured.
        FILE *err = fopen("/dev/null", "w");
        std::vector<std::string> arguments = { "carousel-check", card };
        char *argv[] = { &arguments[0][0], &arguments[1][0], NULL };
        const int status = runCheck(2, argv, out, err);
        fclose(out);
        _exit(status);
    }
    close(terminal);
    std::string shown;
    char buffer[4096];
    ssize_t got;
    // Reads until read returns 0 or fails, which on Linux happens once every terminal-side
    // descriptor has been closed.
    while ((got = read(controller, buffer, sizeof buffer)) > 0)
        shown.append(buffer, (size_t)got);
    close(controller);
    // The child's status is not needed; the same run written to a file checks it.
    waitpid(child, NULL, 0);
    return shown;
}

// The columns a terminal gives the line, by the C library's own measure of each character.
size_t columnsOf(const std::string &line)
{
    // A UTF-8 locale for this thread alone, so mbrtowc and wcwidth measure in UTF-8 without
    // touching the process's global locale; the previous locale is put back and this one freed
    // below.
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    locale_t before = uselocale(utf8);
    size_t columns = 0;
    mbstate_t state;
    memset(&state, 0, sizeof state);
    for (size_t at = 0; at < line.size();) {
        wchar_t character;
        const size_t length = mbrtowc(&character, line.data() + at, line.size() - at, &state);
        // A zero return (a NUL byte), or an invalid or incomplete sequence ((size_t)-1 or -2, both
        // larger than the bytes left), counts as one column for one byte, and the state is cleared
        // before going on.
        if (length == 0 || length > line.size() - at) {
            columns++;
            at++;
            memset(&state, 0, sizeof state);
            continue;
        }
        // wcwidth gives 2 for Hangul and ideographs, 1 for Latin letters, and -1 for characters
        // that cannot be printed, counted here as 0. For example the three bytes of one Hangul
        // syllable take two columns.
        const int width = wcwidth(character);
        columns += width > 0 ? (size_t)width : 0;
        at += length;
    }
    uselocale(before);
    freelocale(utf8);
    return columns;
}

// Drops spaces and newlines, so a report wrapped for a terminal and the same report in a file
// compare equal when they differ only in breaks and padding.
std::string withoutSpaces(const std::string &text)
{
    std::string kept;
    for (char c : text)
        if (c != ' ' && c != '\n')
            kept += c;
    return kept;
}

TEST(CheckReport, ReadsOnAnEightyColumnTerminalAndStaysWholeInAFile)
{
    Card card;
    makeMessyCard(card);
    // The same card is checked twice, once to a terminal and once to a file, so the two outputs
    // can be compared word for word.
    const std::string shown = reportOnATerminal(card.root());
    const Outcome toFile = check({ card.root() });
    ASSERT_EQ(toFile.status, CHECK_CARD_READ);

    std::istringstream lines(shown);
    std::string line;
    int count = 0;
    // Each terminal line must fit in 80 columns by the C library's measure.
    while (std::getline(lines, line)) {
        EXPECT_LE(columnsOf(line), 80u) << line;
        count++;
    }
    // More than 40 lines shows the messy card produced its full report, not a short error.
    EXPECT_GT(count, 40);
    EXPECT_EQ(steeringAt(shown), "");
    // Broken, not cut: the same words in the same order. A fix line is broken as a shell
    // line goes on, after " \".
    std::string unbroken = shown;
    // Each " \" before a newline is a shell continuation that the terminal output adds. Erasing
    // its space and backslash leaves the newline, which withoutSpaces drops anyway.
    for (size_t at; (at = unbroken.find(" \\\n")) != std::string::npos;)
        unbroken.erase(at, 2);
    // At least one suggested command was long enough to be broken this way.
    EXPECT_NE(unbroken, shown);
    EXPECT_EQ(withoutSpaces(unbroken), withoutSpaces(toFile.out));
    // In a file, a search finds every name in one piece.
    EXPECT_NE(toFile.out.find(std::string(95, 'x') + ".gpe"), std::string::npos);
    expectInOrder(toFile.out, {
        "programs in folders Carousel does not walk (1):",
        ".Trash-1000/files/Old Game.gpe: in a hidden folder",
        "hidden folders, whose names begin with \".\" (3):",
        "near misses, names that hold \".gpe\" or \".gpu\" but end otherwise (3):",
        "Summary: 14 programs listed, 1 program and 3 folders left out,",
        "3 near misses, 12 notes on what the console shows, 5 warnings" });
}

// The file-system type that fakeMountLookup reports, set by each test before it installs the
// lookup.
const char *fakeMountType = "";

// Takes the place of the check's mount-type lookup. It ignores the path and copies fakeMountType,
// which snprintf cuts to size and always ends with a zero byte.
void fakeMountLookup(const char *, char *type, size_t size)
{
    snprintf(type, size, "%s", fakeMountType);
}

TEST(CheckReport, WarnsOfExecutePermissionOnlyWhereTheFileSystemKeepsIt)
{
    Card card;
    program(card, "runs.gpe");
    card.file("plain.gpe");
    struct Case {
        const char *type;
        const char *heading;
        bool warned;
    };
    // Of these types only ext4 keeps execute permissions, so only there is plain.gpe warned about;
    // runs.gpe, with mode 0755, never is.
    const Case cases[] = {
        { "vfat", "Its file system: vfat, which keeps no execute permissions; the console starts "
                  "every program on it.", false },
        { "exfat", "Its file system: exfat, which keeps no execute permissions; the console "
                   "starts every program on it.", false },
        { "ntfs3", "Its file system: ntfs3, which keeps no execute permissions; the console "
                   "starts every program on it.", false },
        { "ext4", "Its file system: ext4, which keeps execute permissions.", true },
        { "fuse.fusefat", "Its file system: fuse.fusefat, unknown to the check; execute "
                          "permissions are not checked.", false },
        { "fuseblk", "Its file system: fuseblk, unknown to the check; execute permissions are "
                     "not checked.", false },
        { "", "Its file system is unknown; execute permissions are not checked.", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        fakeMountType = c.type;
        // The fake lookup is installed for one run and removed straight after, so later checks, in
        // this test and others, use the real one.
        setMountTypeLookup(fakeMountLookup);
        const Outcome run = check({ card.root() });
        setMountTypeLookup(NULL);
        expectInOrder(run.out, { c.heading });
        const bool warned = run.out.find("plain.gpe: not executable") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << run.out;
        EXPECT_EQ(run.out.find("runs.gpe: not executable"), std::string::npos);
    }
}

// The longest end of the text that a line of the given room holds, by SDL_ttf's own measure,
// which the launcher's rendered texts have.
std::string endThatFits(TTF_Font *font, const std::string &text, int room)
{
    // Drops one byte at a time from the front until the rest measures within room, so the first
    // fit is the longest end. Cutting by bytes suits the ASCII names given here. It returns ""
    // when not even the last byte fits.
    for (size_t cut = 0; cut < text.size(); cut++) {
        int width = 0, height = 0;
        TTF_SizeText(font, text.c_str() + cut, &width, &height);
        if (width <= room)
            return text.substr(cut);
    }
    return "";
}

std::string startThatFits(TTF_Font *font, const std::string &text, int room)
{
    // Shortens from the end in the same way, for the description, which the screen cuts at its
    // right edge.
    for (size_t length = text.size(); length > 0; length--) {
        int width = 0, height = 0;
        TTF_SizeText(font, text.substr(0, length).c_str(), &width, &height);
        if (width <= room)
            return text.substr(0, length);
    }
    return "";
}

TEST(CheckReport, SaysWhatTheScreenCutsOfNamesAndDescriptions)
{
    // Another test may already have started SDL_ttf.
    if (TTF_WasInit() == 0)
        ASSERT_EQ(TTF_Init(), 0);
    // The embedded font at the launcher's two sizes; the 1 lets SDL_ttf close the memory stream
    // along with the font.
    TTF_Font *large = TTF_OpenFontRW(
        SDL_RWFromConstMem(embeddedFont.bytes, embeddedFont.length), 1, LARGE_FONT_POINTS);
    TTF_Font *small = TTF_OpenFontRW(
        SDL_RWFromConstMem(embeddedFont.bytes, embeddedFont.length), 1, SMALL_FONT_POINTS);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    // The name is drawn from ROTATED_NAME_Y down to the screen's bottom edge, and the description
    // from DESCRIPTION_X to the right edge, so these are the pixels each one has.
    const int nameRoom = SCREEN_HEIGHT - ROTATED_NAME_Y;
    const int descriptionRoom = SCREEN_WIDTH - DESCRIPTION_X;
    const std::string longName = "Super Mario War";
    const std::string longestName(95, 'x');
    const std::string description = "Up to four players stomp each other in this fan-made "
                                    "platform game";
    Card card;
    program(card, "Tetris.gpe");
    card.file("Tetris.des", "Falling blocks");
    program(card, longName + ".gpe");
    card.file(longName + ".des", description);
    program(card, longestName + ".gpe");
    // A UTF-8 name, which the console's default Latin-1 options turn into a single byte for é.
    program(card, "Caf\xc3\xa9.gpe");

    // The console's FAT driver gives the name in Latin-1, as the launcher draws it; under
    // options that keep UTF-8 its bytes are drawn as Latin-1 letters.
    const Outcome utf8 = check({ "--console-mount", "iocharset=utf8", card.root() });
    // é's two UTF-8 bytes read as two Latin-1 letters, written here in UTF-8 as the report writes
    // them.
    const std::string latin1Name = "Caf\xc3\x83\xc2\xa9";
    expectInOrder(utf8.out, {
        "1 Caf\xc3\xa9.gpe built-in: missing (no description file)",
        "name looks like UTF-8, drawn as Latin-1: \"" + latin1Name + "\"" });
    // Under the default options the note is absent. The expected cut texts are worked out with the
    // same font and room that the screen uses.
    const Outcome run = check({ card.root() });
    EXPECT_EQ(run.out.find("name looks like UTF-8"), std::string::npos) << run.out;
    expectInOrder(run.out, {
        "1 Caf\xc3\xa9.gpe built-in: missing (no description file)",
        "2 " + longName + ".gpe built-in: missing",
        "description: \"" + description + "\"",
        "description cut at the screen's right edge: shows \""
        + startThatFits(small, description, descriptionRoom) + "\"",
        "name cut at the screen's bottom edge: shows only \""
        + endThatFits(large, longName, nameRoom) + "\"",
        "3 Tetris.gpe built-in: missing \"Falling blocks\"",
        "4 " + longestName + ".gpe",
        "name cut at the screen's bottom edge: shows only \""
        + endThatFits(large, longestName, nameRoom) + "\"" });
    // Exactly three cut notes: two names and one description. Tetris and Café fit whole.
    EXPECT_EQ(occurrences(run.out, "cut at the screen's"), 3u) << run.out;
    TTF_CloseFont(large);
    TTF_CloseFont(small);
}

TEST(CheckReport, TheReadmesReportOfTheDemoCardIsTheCheckOwn)
{
    const char *source = getenv("CAROUSEL_TEST_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string readme = fixtures::readFile(std::string(source) + "/README.md");
    // The README shows the demo card's report in a fenced block after this line; the excerpt runs
    // up to the closing fence.
    const std::string opening = "On the demo card (`build/carousel-check demo/card`):\n\n```\n";
    const size_t start = readme.find(opening);
    ASSERT_NE(start, std::string::npos);
    const size_t from = start + opening.size();
    std::string excerpt = readme.substr(from, readme.find("```\n", from) - from);
    // The README prints the card at a fixed example path, which is replaced by the card's real
    // canonical path, as the check prints it.
    const std::string shownCard = "/home/you/carousel/demo/card";
    const std::string card =
        std::filesystem::canonical(std::string(source) + "/demo/card").string();
    excerpt.replace(excerpt.find(shownCard), shownCard.size(), card);
    // The file-system line then does not depend on the file system the source tree lies on.
    fakeMountType = "ext4";
    setMountTypeLookup(fakeMountLookup);
    const Outcome run = check({ card });
    setMountTypeLookup(NULL);
    EXPECT_EQ(run.out, excerpt);
}

// A small tmpfs of its own at the folder, while it lives; where mounting is not allowed (no
// root, a container without the right) mounted() is false.
class TinyMount {
public:
    // Mounting needs the right to mount; without it mounted_ is false, and the tests skip rather
    // than fail.
    TinyMount(const std::string &folder, const char *size) : folder_(folder)
    {
        const std::string options = std::string("size=") + size;
        mounted_ = mount("none", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    // MNT_DETACH unmounts even while something below the folder is still open.
    ~TinyMount()
    {
        if (mounted_)
            umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_;
};

TEST(CheckOnMounts, HintsAtAFileSystemInsideTheCardAndSaysAFullDiskInOneLine)
{
    Card above;
    above.dir("GP2X");
    // A 1 MB tmpfs at GP2X makes that folder a file system of its own inside above.
    TinyMount card(above.path("GP2X"), "1m");
    if (!card.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    program(above, "GP2X/Zap.gpe");
    // root() ends in "/"; the hint names the folder without it.
    const std::string folder = above.root().substr(0, above.root().size() - 1);
    expectInOrder(check({ folder }).out, {
        "Hint: GP2X/ in it is a file system of its own; if that is the card, check " + folder
        + "/GP2X instead." });

    fixtures::TempDir out;
    fixtures::makeDirs(out / "full");
    // 4 KB, too little for a preview picture, so writing one fails for lack of space.
    TinyMount full(out / "full", "4k");
    // Mounting worked a moment ago, so it must work again here.
    ASSERT_TRUE(full.mounted());
    // Whatever the libraries would say goes to the process's own standard error.
    fflush(stderr);
    // Standard error's descriptor points at a tmpfile during the run and is put back after, so
    // anything a library prints there directly is caught, and it must be nothing.
    FILE *libraries = tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(libraries), STDERR_FILENO);
    const Outcome run = check({ "--preview", out / "full", above.path("GP2X") });
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(readAll(libraries), "");
    // A picture that cannot be written also gives the unreadable status, with one line naming the
    // first picture and the system's reason.
    EXPECT_EQ(run.status, CHECK_CARD_UNREADABLE);
    EXPECT_EQ(run.err, "carousel-check: cannot write " + (out / "full") + "/001-Zap.png: No space "
                       "left on device\n");
    // Checked at GP2X itself, the report gives no hint about a file system inside.
    EXPECT_EQ(run.out.find("Hint"), std::string::npos);
}

TEST(CheckReport, HelpSaysWhatCardAndDirAreAndVersionWhichCheckThisIs)
{
    const Outcome help = check({ "--help" });
    EXPECT_EQ(help.status, CHECK_CARD_READ);
    expectInOrder(help.out, {
        "usage: carousel-check [--preview DIR] [--console-mount OPTIONS] CARD",
        "CARD the folder where the card is mounted on this PC, such as",
        "/media/sd or /media/you/GP2X; on the console it is /mnt/sd/",
        "--preview DIR also draw the screen Carousel shows for each program into the",
        "--console-mount OPTIONS",
        "--version show the version" });
    std::istringstream lines(help.out);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_LE(columnsOf(line), 80u) << line;

    const Outcome version = check({ "--version" });
    EXPECT_EQ(version.status, CHECK_CARD_READ);
    // The first 27 bytes are the program's name, "(Carousel)" and the version's first character;
    // the whole output is one line.
    EXPECT_EQ(version.out.compare(0, 27, "carousel-check (Carousel) 1"), 0) << version.out;
    EXPECT_EQ(occurrences(version.out, "\n"), 1u);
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
    // The card's root is opened to others so the unprivileged child can enter it; only the three
    // entries below are closed.
    ASSERT_EQ(chmod(card.root().c_str(), 0755), 0);
    for (const char *closed : { "locked", "open/o.png", "open/o.des" })
        ASSERT_EQ(chmod(card.path(closed).c_str(), 0), 0);

    const Outcome run = checkWithoutPrivileges({ card.root() });
    // locked is opened again so the card can be removed. The two closed files need no change,
    // since removing a file needs permission only on its folder.
    chmod(card.path("locked").c_str(), 0755);
    EXPECT_EQ(run.status, CHECK_CARD_READ);
    expectInOrder(run.out, { "1 open/o.gpe built-in: cannot be read",
                             "description: (none: the description file cannot be read)",
                             "folders that could not be read (1):",
                             "locked/: Permission denied",
                             "Summary: 1 program listed, 0 programs and 1 folder left out,",
                             "1 note on what the console shows, 0 warnings" });
    // A permission this PC's user lacks is no damage of the card's.
    EXPECT_EQ(run.out.find("fsck.fat"), std::string::npos) << run.out;
}

// A folder whose status cannot be read is no folder to the walk, which passes it over; the
// check names it with the system's reason. On a damaged card the reason is an input/output
// error; here, a folder whose listing may be read but not its entries' status.
TEST(CheckReport, NamesAFolderWhoseStatusCannotBeRead)
{
    Card card;
    card.dir("half");
    card.dir("half/inner");
    program(card, "half/inner/In.gpe");
    program(card, "Top.gpe");
    ASSERT_EQ(chmod(card.root().c_str(), 0755), 0);
    // 0444 lets half's listing be read but not the status of its entries, because the search bit
    // is gone. half/inner is then reported with Permission denied, while Top.gpe is still listed.
    ASSERT_EQ(chmod(card.path("half").c_str(), 0444), 0);
    const Outcome run = checkWithoutPrivileges({ card.root() });
    // Opened again so the card can be removed.
    chmod(card.path("half").c_str(), 0755);
    EXPECT_EQ(run.status, CHECK_CARD_READ);
    expectInOrder(run.out, { "1 Top.gpe built-in: missing (no description file)",
                             "folders that could not be read (1):",
                             "half/inner/: Permission denied",
                             "Summary: 1 program listed, 0 programs and 1 folder left out, "
                             "0 warnings" });
    EXPECT_EQ(run.out.find("fsck.fat"), std::string::npos) << run.out;
}

// The reasons of a damaged card, given for the files whose paths end so, by a reader that
// stands for the card's driver.
const char *const DAMAGED_ENDINGS[] = { "/Damaged.gpe", "/Story.des" };

// Replaces the check's byte reader. It finds the file's path through /proc/self/fd, fails with EIO
// for paths ending as in DAMAGED_ENDINGS, and reads normally for every other file.
long failingWhereDamaged(int file, void *bytes, unsigned long size)
{
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", file);
    // readlink does not end the path with a zero byte, so one is added at length; one byte of path
    // is kept free for it.
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        for (const char *ending : DAMAGED_ENDINGS) {
            const size_t size = strlen(ending);
            if ((size_t)length >= size && strcmp(path + length - size, ending) == 0) {
                // errno is set before -1 is returned, as read itself does, so the check can report
                // the reason's text.
                errno = EIO;
                return -1;
            }
        }
    }
    return (long)read(file, bytes, size);
}

TEST(CheckReport, SaysWhatADamagedCardCouldNotReadAndHowToMendIt)
{
    Card card;
    program(card, "Damaged.gpe");
    program(card, "Fine.gpe");
    card.file("Fine.des", "Reads well");
    program(card, "Story.gpe");
    card.file("Story.des", "Once upon a time");
    const std::string repair =
        "Parts of the card could not be read: it may be damaged, as a card is when the console "
        "is switched off while a program saves. Repair it: on Linux, unmount it and run "
        "fsck.fat -a on its device; on Windows, run the disk check (chkdsk with /f). Until then "
        "Linux sets a damaged card read-only, and no program can save on it.";

    // With the normal reader the card reads well and no repair text appears.
    const Outcome sound = check({ card.root() });
    EXPECT_EQ(sound.out.find("could not be read"), std::string::npos) << sound.out;

    // The failing reader is installed for this one run only.
    setByteReader(failingWhereDamaged);
    const Outcome damaged = check({ card.root() });
    setByteReader(NULL);
    EXPECT_EQ(damaged.status, CHECK_CARD_READ);
    expectInOrder(damaged.out, {
        "1 Damaged.gpe built-in: missing (no description file)",
        "cannot start: its bytes cannot be read: Input/output error",
        "2 Fine.gpe built-in: missing \"Reads well\"",
        "3 Story.gpe built-in: missing",
        "description: (none: the description file cannot be read: Input/output error)",
        "programs whose bytes could not be read, listed but unable to start (1):",
        "Damaged.gpe: Input/output error",
        "Summary: 3 programs listed, 1 program and 0 folders left out, 0 warnings",
        "",
        repair });
    // The repair text is the report's last line.
    EXPECT_EQ(reportLines(damaged.out).back(), repair);
}

// The names of a Korean console's homebrew, on a copy in a Linux folder, as a desktop
// shows them in UTF-8.
const std::string HANGUL_38 = [] {
    // 38 syllables of three bytes each make 114 bytes, 118 with ".gpe", too long under UTF-8
    // options. On the default console each syllable becomes one "?", 42 bytes in all, and the name
    // fits.
    std::string name;
    for (int i = 0; i < 38; i++)
        name += "\xed\x95\x9c";  // 한
    return name;
}();
// 111 bytes with ".gpe", as a test asserts. That is too long in UTF-8, but each two-byte letter is
// one Latin-1 byte on the default console, so the name fits there.
const std::string LONG_LATIN = "Les Mis\xc3\xa9rables - \xc3\x89" "dition sp\xc3\xa9" "ciale "
                               "\xe2\x80\xa6 tr\xc3\xa8s r\xc3\xa9ussi \xe2\x80\x94 \xc3\xa9t"
                               "\xc3\xa9 \xc3\xa0 No\xc3\xabl, \xc3\xa9l\xc3\xa8ve \xc3\xa9m"
                               "\xc3\xa9rite, d\xc3\xa9j\xc3\xa0 vueeee";

void makeNamesCard(const Card &card)
{
    for (const char *folder : { "games", "\xd0\xb8\xd0\xb3\xd1\x80\xd1\x8b",
                                "\xea\xb2\x8c\xec\x9e\x84\xed\x8f\xb4\xeb\x8d\x94" })
        card.dir(folder);
    program(card, "Apple.gpe");
    program(card, "Smile \xf0\x9f\x98\x80.gpe");
    program(card, "\xd0\xb8\xd0\xb3\xd1\x80\xd1\x8b/Inner.gpe");                // игры
    program(card, "\xea\xb2\x8c\xec\x9e\x84\xed\x8f\xb4\xeb\x8d\x94/Other.gpe");  // 게임폴더
    program(card, "games/\xea\xb2\x8c\xec\x9e\x84.gpe");  // 게임
    picture(card, "games/\xea\xb2\x8c\xec\x9e\x84.png", 8, 8);
    card.file("games/\xea\xb2\x8c\xec\x9e\x84.des", "Korean game");
    program(card, "games/\xe6\x97\xa5\xe6\x9c\xac.gpe");  // 日本
    picture(card, "games/\xe6\x97\xa5\xe6\x9c\xac.png", 16, 16);
    card.file("games/\xe6\x97\xa5\xe6\x9c\xac.des", "Japanese game");
    program(card, "games/caf\xc3\xa9.gpe");
    picture(card, "games/CAF\xc3\x89.png", 12, 12);
    card.file("games/CAF\xc3\x89.des", "Coffee");
    program(card, "games/\xc3\x89lan.gpe");
    picture(card, "games/\xc3\xa9lan.png", 10, 10);
    program(card, "games/" + HANGUL_38 + ".gpe");
    program(card, "games/" + LONG_LATIN + ".gpe");
}

// Two programs the console names alike are shown with neither's companions, as the launcher
// shows them, even where only one of them has any.
TEST(CheckNames, TwinsShowNeithersCompanions)
{
    Card card;
    program(card, "\xea\xb2\x8c\xec\x9e\x84.gpe");  // 게임, with nothing beside it
    program(card, "\xe6\x97\xa5\xe6\x9c\xac.gpe");  // 日本
    picture(card, "\xe6\x97\xa5\xe6\x9c\xac.png", 16, 16);
    card.file("\xe6\x97\xa5\xe6\x9c\xac.des", "Japanese game");
    const Outcome run = check({ card.root() });
    const std::string apart = "built-in: its own cannot be told apart from another's";
    expectInOrder(run.out, { "1 \xe6\x97\xa5\xe6\x9c\xac.gpe " + apart,
                             "2 \xea\xb2\x8c\xec\x9e\x84.gpe " + apart });
    EXPECT_EQ(run.out.find("Japanese game"), std::string::npos) << run.out;
}

TEST(CheckNames, ShowsTheNamesTheConsolesFatDriverGives)
{
    Card card;
    makeNamesCard(card);
    // The utf8 run below expects 111 bytes in its too-long line.
    ASSERT_EQ((LONG_LATIN + ".gpe").size(), 111u);
    const std::string korean = "games/\xea\xb2\x8c\xec\x9e\x84.gpe";
    const std::string japanese = "games/\xe6\x97\xa5\xe6\x9c\xac.gpe";
    const std::string russianFolder = "\xd0\xb8\xd0\xb3\xd1\x80\xd1\x8b/";
    const std::string koreanFolder = "\xea\xb2\x8c\xec\x9e\x84\xed\x8f\xb4\xeb\x8d\x94/";
    const std::string apart = "built-in: its own cannot be told apart from another's";
    const std::string loses = "name has letters beyond Latin-1, each a \"?\" on the console: ";
    const std::string foundAs = ", as the console's FAT card finds it; this copy differs";

    // A "?" sorts before any letter; é is one byte there, so the long name fits; Latin-1's
    // capitals find their small letters; two names that both become "??" find neither's
    // companions.
    const Outcome run = check({ card.root() });
    expectInOrder(run.out, {
        "Names as the console gives them from its card, mounted vfat "
        "codepage=850,iocharset=iso8859-1 (Linux 2.4's own; --console-mount sets others).",
        "1 Apple.gpe built-in: missing (no description file)",
        "2 Smile \xf0\x9f\x98\x80.gpe built-in: missing (no description file)",
        loses + "\"Smile ??\"",
        "3 " + russianFolder + "Inner.gpe built-in: missing (no description file)",
        "4 " + koreanFolder + "Other.gpe built-in: missing (no description file)",
        "5 " + japanese + " " + apart,
        "description: (none: its own cannot be told apart from another's)",
        loses + "\"??\"",
        "6 " + korean + " " + apart,
        "7 games/" + HANGUL_38 + ".gpe",
        "icon: built-in: missing",
        loses + "\"" + std::string(38, '?') + "\"",
        "8 games/" + LONG_LATIN + ".gpe",
        "9 games/caf\xc3\xa9.gpe own, 12x12 \"Coffee\"",
        "icon found as CAF\xc3\x89.png" + foundAs,
        "description found as CAF\xc3\x89.des" + foundAs,
        "10 games/\xc3\x89lan.gpe own, 10x10 (no description file)",
        "icon found as \xc3\xa9lan.png" + foundAs,
        "Left out, and why:",
        "nothing",
        russianFolder + ": the console names it \"????\", as it names " + koreanFolder
        + "; Carousel walks it through its 8.3 name, which this PC cannot tell; rename one "
          "of them in Latin-1 letters",
        koreanFolder + ": the console names it \"????\", as it names " + russianFolder
        + "; Carousel walks it through its 8.3 name, which this PC cannot tell; rename one "
          "of them in Latin-1 letters",
        japanese + ": the console names it \"??.gpe\", as it names " + korean
        + "; Carousel starts it through its 8.3 name, which this PC cannot tell, with the "
          "built-in icon and no description where its own cannot be told apart; rename it "
          "in Latin-1 letters to show its name, icon and description",
        korean + ": the console names it \"??.gpe\", as it names " + japanese + "; Carousel "
        "starts it through its 8.3 name, which this PC cannot tell, with the built-in icon "
        "and no description where its own cannot be told apart; rename it in Latin-1 "
        "letters to show its name, icon and description",
        "Summary: 10 programs listed, 0 programs and 0 folders left out," });
    EXPECT_EQ(run.out.find("looks like UTF-8"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Café"), std::string::npos) << run.out;
    // On a terminal of 80 columns, with Hangul and ideographs two columns wide.
    const std::string shown = reportOnATerminal(card.root());
    std::istringstream lines(shown);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_LE(columnsOf(line), 80u) << line;
    EXPECT_EQ(withoutSpaces(shown), withoutSpaces(run.out));

    // Names alike but for their letter case are two on a copy only, not made one by the
    // console's names.
    Card cases;
    program(cases, "Game.gpe");
    program(cases, "game.gpe");
    program(cases, "Caf\xc3\xa9.gpe");
    program(cases, "caf\xc3\xa9.gpe");
    const Outcome copy = check({ cases.root() });
    EXPECT_EQ(copy.out.find("the console names it"), std::string::npos) << copy.out;
    // A PC's own mount whose options keep no UTF-8 gives a "?" as the console's does.
    Card given;
    // Names that already hold "?" on this PC collide as the console's names do, one line for each
    // of the two.
    program(given, "??.gpe");
    program(given, "??.GPE");
    const Outcome mounted = check({ given.root() });
    EXPECT_EQ(occurrences(mounted.out, "the console names it"), 2u) << mounted.out;

    // Where the console's card keeps UTF-8, this PC's bytes are its names: in their order,
    // too long where they are here, each its own.
    const Outcome utf8 = check({ "--console-mount", "utf8", card.root() });
    expectInOrder(utf8.out, {
        "Names as the console gives them from its card, mounted vfat "
        "codepage=437,iocharset=utf8 (--console-mount).",
        "1 Apple.gpe built-in: missing (no description file)",
        "2 Smile \xf0\x9f\x98\x80.gpe built-in: missing (no description file)",
        "name looks like UTF-8, drawn as Latin-1: \"Smile \xc3\xb0\\x9f\\x98\\x80\"",
        "3 games/caf\xc3\xa9.gpe built-in: missing (no description file)",
        "4 games/\xc3\x89lan.gpe built-in: missing (no description file)",
        "5 " + japanese + " own, 16x16 \"Japanese game\"",
        "6 " + korean + " own, 8x8 \"Korean game\"",
        "7 " + russianFolder + "Inner.gpe built-in: missing (no description file)",
        "8 " + koreanFolder + "Other.gpe built-in: missing (no description file)",
        "names or paths too long (2):",
        "games/" + LONG_LATIN + ".gpe: its file name is 111 bytes, at most 99 fit",
        "games/" + HANGUL_38 + ".gpe: its file name is 118 bytes, at most 99 fit",
        "Warnings:",
        "none" });
}

// A relative link from the card's top to a place beside the card on this PC.
std::string besideTheCard(const Card &card, const std::string &place)
{
    // The card's root ends in "/": its parent path is the card, and that one's the folder above.
    const std::filesystem::path above =
        std::filesystem::path(card.root()).parent_path().parent_path();
    // For example, with root /t/c1/ and place /t/o1: above is /t, relative gives o1, and the link
    // read from the card's root is ../o1.
    return "../" + std::filesystem::relative(place, above).string();
}

TEST(CheckReport, ShowsNothingFromBeyondTheCardsLinksAndSaysWhatTheConsoleFinds)
{
    // This PC's files, which links on the card lead to.
    fixtures::TempDir outside;
    // SECRET and Hidden are markers that must never reach the report.
    fixtures::writeFile(outside / "secret.des", "SECRET first line\n");
    fixtures::makeDirs(outside / "games");
    fixtures::writeFile(outside / "games/Hidden.gpe", "");
    Card card;
    // The relative path from the card's root to the outside folder.
    const std::string out = besideTheCard(card, outside.path());
    program(card, "Game.gpe");
    // Links off the card of each kind follow: relative and absolute links to files, links to
    // folders (one of them hidden), a link to a program, and one from a subfolder climbing out.
    card.link("Game.des", out + "/secret.des");
    card.link("Game.png", outside / "secret.des");
    card.link("rel", out + "/games");
    card.link("abs", outside / "games");
    card.link(".hid", out + "/games");
    fixtures::writeFile(outside / "tool", "");
    card.link("Run.gpe", outside / "tool");
    card.dir("real");
    card.link("real/up", "../" + out + "/games");
    // Where the console's steps stay on its card, at /mnt/sd/, it shows what it finds there.
    program(card, "Back.gpe");
    card.file("docs.des", "From the card\n");
    // An absolute /mnt/sd/ path and ../sd/ from the card's root both land on the card on the
    // console, so the description is shown.
    card.link("Back.des", "/mnt/sd/docs.des");
    program(card, "Round.gpe");
    card.link("Round.des", "../sd/./docs.des");
    // A link that stays on the card is the card's own.
    program(card, "Fine.gpe");
    card.link("Fine.des", "real/../docs.des");

    const Outcome run = check({ card.root() });
    EXPECT_EQ(run.status, CHECK_CARD_READ);
    EXPECT_EQ(run.out.find("SECRET"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Hidden"), std::string::npos) << run.out;
    const std::string pc = ", a place on this PC, not followed; on the console it leads ";
    const std::string unknown = pc + "off the card, and what it finds there cannot be known";
    // The 9 warnings are the five in this list and the four folder links checked below.
    expectInOrder(run.out, {
        "1 Back.gpe built-in: missing \"From the card\"",
        "description is a link off the card: shown as the console finds it on the card",
        "2 Fine.gpe built-in: missing \"From the card\"",
        "3 Game.gpe unknown: off the card (unknown: off the card)",
        "icon is a link off the card: what the console shows cannot be known; nothing from this "
        "PC is shown",
        "description is a link off the card: what the console shows cannot be known; nothing "
        "from this PC is shown",
        "4 Round.gpe built-in: missing \"From the card\"",
        "5 Run.gpe built-in: missing (no description file)",
        "Warnings:",
        "Back.des: a link to /mnt/sd/docs.des" + pc + "to docs.des on the card",
        "Game.png: a link to " + (outside / "secret.des") + unknown,
        "Game.des: a link to " + out + "/secret.des" + unknown,
        "Round.des: a link to ../sd/./docs.des" + pc + "to docs.des on the card",
        "Run.gpe: a link to " + (outside / "tool") + unknown,
        "Summary: 5 programs listed, 0 programs and 0 folders left out, 9 warnings" });
    // Each folder link's warning must come after the Warnings heading; their order among
    // themselves is left open.
    for (const std::string &folder : { "abs/: a link to " + (outside / "games") + unknown,
                                       ".hid/: a link to " + out + "/games" + unknown,
                                       "rel/: a link to " + out + "/games" + unknown,
                                       "real/up/: a link to ../" + out + "/games" + unknown })
        expectInOrder(run.out, { "Warnings:", folder });
}

std::string repeated(const std::string &piece, int times)
{
    std::string text;
    for (int i = 0; i < times; i++)
        text += piece;
    return text;
}

TEST(CheckReport, FollowsChainsOfLinksOnTheCardAsTheKernelDoes)
{
    Card card;
    card.dir("sub");
    card.file("real.des", "From the card\n");
    // Two links, each well within a link's 4,095 bytes, whose pieces together name a path
    // longer than 4,096 bytes, all of it on the card.
    program(card, "Long.gpe");
    // 580 steps of sub/../ and a dot make 7 * 580 + 1 = 4061 bytes, within 4095, leading back to
    // the card's root.
    card.link("A", repeated("sub/../", 580) + ".");
    // 2 + 7 * 570 + 8 = 4000 bytes; together with A's 4061 the path named is over 8000 bytes, yet
    // it ends at real.des on the card.
    card.link("Long.des", "A/" + repeated("sub/../", 570) + "real.des");
    // The PC's root, which the walk meets as a folder.
    program(card, "Root.gpe");
    // "//" is an absolute link to this PC's root.
    card.link("Root.des", "//");

    const Outcome run = check({ card.root() });
    EXPECT_EQ(run.status, CHECK_CARD_READ);
    expectInOrder(run.out, {
        "1 Long.gpe built-in: missing \"From the card\"",
        "2 Root.gpe built-in: missing (unknown: off the card)",
        "A/ leads to the card itself",
        "Root.des/: a link to //, a place on this PC, not followed; on the console it leads off "
        "the card, and what it finds there cannot be known",
        "Summary: 2 programs listed, 0 programs and 1 folder left out, 1 warning" });
    // Long.des resolves, so it is never named; Root.des is named once, in its warning.
    EXPECT_EQ(occurrences(run.out, "Long.des"), 0u) << run.out;
    EXPECT_EQ(occurrences(run.out, "Root.des"), 1u) << run.out;
}

// Chains of links through a folder 900 deep, each link's target thousands of bytes of
// "d/../": the kernel resolves each at once, and so does the check, with the findings of a
// plain link. (Followed name by name from the card's root, twice per link, such a card took
// minutes.)
TEST(CheckReport, ChecksACardOfHostileLinkChainsAsItChecksPlainLinks)
{
    Card card;
    const int depth = 900;
    // 900 levels of d with the last slash dropped: 1,799 bytes.
    std::string deep = repeated("d/", depth);
    deep.pop_back();
    // One level more than deep, so each d/../ step inside a link has a folder to enter.
    fixtures::makeDirs(card.path(deep + "/d"));
    picture(card, "shown.png", 8, 8);
    // The 37 links of the chain plus the program's own icon link make 38 followed in one lookup,
    // under the 40 that Linux allows.
    const int chain = 37;
    for (int i = 1; i <= chain; i++) {
        const std::string next = i < chain ? "L" + std::to_string(i + 1)
                                           : repeated("../", depth) + "shown.png";
        // Each link gets as many d/../ pairs as fit beside next within 4,095 bytes. For next =
        // "L2" that is (4095 - 2) / 5 = 818 pairs, 4,092 bytes. For the last link, next is 2,700
        // bytes of ../ plus shown.png, 2,709 bytes, so 277 pairs and 4,094 bytes.
        const int pairs = (4095 - (int)next.size()) / 5;
        card.link(deep + "/L" + std::to_string(i), repeated("d/../", pairs) + next);
    }
    const int programs = 25;
    for (int i = 0; i < programs; i++) {
        const std::string name = "P" + std::to_string(10 + i);
        program(card, name + ".gpe");
        // 25 icons go through the same chain, so any slow resolving would be repeated 25 times.
        card.link(name + ".png", deep + "/L1");
    }

    const Outcome run = check({ card.root() });
    EXPECT_EQ(run.status, CHECK_CARD_READ);
    for (int i = 0; i < programs; i++)
        expectInOrder(run.out, { std::to_string(i + 1) + " P" + std::to_string(10 + i)
                                 + ".gpe own, 8x8 (no description file)" });
    expectInOrder(run.out, { "Warnings:", "none",
                             "Summary: 25 programs listed, 0 programs and 1 folder left out, 0 "
                             "warnings" });
}

// However many a card holds: each list names its first hundred and counts the rest, the
// warnings their first thousand.
TEST(CheckReport, NamesTheFirstOfALongListAndCountsTheRest)
{
    Card card;
    program(card, "Game.gpe");
    // 103 hidden folders: 100 are named, then "and 3 more"; .h1100 would be the 101st and must not
    // appear.
    for (int i = 0; i < 103; i++)
        card.dir(".h" + std::to_string(1000 + i));
    fixtures::TempDir outside;
    // 1002 links to one outside folder, each a warning. The first thousand, w10000 to w10999 in
    // byte order, are named, then "and 2 more".
    for (int i = 0; i < 1002; i++)
        card.link("w" + std::to_string(10000 + i), outside.path());

    const Outcome run = check({ card.root() });
    EXPECT_EQ(run.status, CHECK_CARD_READ);
    const std::string unknown = ", a place on this PC, not followed; on the console it leads "
                                "off the card, and what it finds there cannot be known";
    expectInOrder(run.out, { "hidden folders, whose names begin with \".\" (103):",
                             ".h1000/", ".h1099/", "and 3 more", "Warnings:",
                             "w10000/: a link to " + outside.path() + unknown,
                             "w10999/: a link to " + outside.path() + unknown, "and 2 more",
                             "Summary: 1 program listed, 0 programs and 103 folders left out, "
                             "1002 warnings" });
    EXPECT_EQ(occurrences(run.out, "/: a link to "), 1000u);
    EXPECT_EQ(run.out.find(".h1100/"), std::string::npos);
}

TEST(CheckReport, WarnsOfProgramsThatAreNoFiles)
{
    Card card;
    ASSERT_EQ(mkfifo(card.path("Pipe.gpe").c_str(), 0755), 0);
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", card.path("Sock.gpe").c_str());
    ASSERT_EQ(bind(listening, (struct sockaddr *)&address, sizeof address), 0);
    // Making a device needs privilege, so the device case is checked only where mknod worked.
    const bool device = mknod(card.path("Tty.gpe").c_str(), S_IFCHR | 0755, makedev(5, 0)) == 0;

    const Outcome run = check({ card.root() });
    // The socket is closed after the check; its file stays until the card is removed.
    close(listening);
    EXPECT_EQ(run.status, CHECK_CARD_READ);
    expectInOrder(run.out, {
        "Warnings:",
        "Pipe.gpe: named like a program, but a named pipe (FIFO): listed, and cannot start",
        "Sock.gpe: named like a program, but a socket: listed, and cannot start" });
    if (device)
        expectInOrder(run.out, {
            "Warnings:", "Tty.gpe: named like a program, but a device: listed, and cannot start" });
}

TEST(CheckReport, HintsWhenTheCardLooksLikeTheFolderThatHoldsOne)
{
    // The card as a folder named "sd", and as a link named "sd", as a folder made to run the
    // launcher on a PC holds it.
    Card elsewhere;
    program(elsewhere, "Game.gpe");
    struct Case {
        const char *what;
        std::function<void(const Card &)> make;
        std::string firstRow;
        std::string summary;
    };
    // A folder named sd holding the program, and a link named sd to another card. The link leads
    // off this card, so it is only warned about.
    const Case cases[] = {
        { "a folder", [](const Card &above) { above.dir("sd"); program(above, "sd/Game.gpe"); },
          "1 sd/Game.gpe built-in: missing (no description file)",
          "Summary: 1 program listed, 0 programs and 0 folders left out, 0 warnings" },
        { "a link", [&](const Card &above) { above.link("sd", elsewhere.root()); },
          "Programs, in the order Carousel shows them:",
          "Summary: 0 programs listed, 0 programs and 0 folders left out, 1 warning" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Card above;
        c.make(above);
        // The card's path without its trailing slash, as the hint prints it.
        const std::string card = above.root().substr(0, above.root().size() - 1);
        const Outcome run = check({ card });
        const std::string hint = "Hint: sd/ in it is named as the console names its card in "
                                 "/mnt/; if that is the card, check " + card + "/sd instead.";
        // Under the heading, and again after the summary, where the report ends.
        expectInOrder(run.out, { hint, c.firstRow, "Warnings:", c.summary, hint });
        EXPECT_EQ(reportLines(run.out).back(), hint);
        EXPECT_EQ(occurrences(run.out, hint), 2u);
        // Checking the sd folder itself gives no hint.
        EXPECT_EQ(check({ card + "/sd" }).out.find("Hint"), std::string::npos);
    }
}

// Declared here because tests above their definitions use them.
std::string treeOf(const std::string &folder);
std::vector<std::string> entriesOf(const std::string &folder);

// Every line of the report that begins with "fix:", as a shell would run it.
std::string fixLines(const std::string &report)
{
    // The lines are already normalised; each suggested line goes into the script with its 5-byte
    // prefix cut off.
    std::string script;
    for (const std::string &line : reportLines(report))
        if (line.compare(0, 5, "fix: ") == 0)
            script += line.substr(5) + "\n";
    return script;
}

TEST(CheckReport, CountsWhatTheScreenShowsOtherwiseAndSaysHowToFixIt)
{
    Card card;
    program(card, "Big.gpe");
    // 1100 pixels wide, past the 1024 a side may have.
    picture(card, "Big.png", 1100, 10);
    program(card, "Crlf.gpe");
    card.file("Crlf.des", "Ends in a return\r\n");
    program(card, "Dash.gpe");
    card.file("Dash.des", "Caf\xc3\xa9 \xe2\x80\x93 menu\n");
    program(card, "It's.gpe");
    card.file("It's.des", "na\xc3\xafve\n");
    // Another format under a PNG's name.
    program(card, "Pnm.gpe");
    // 14 bytes ending in zero bytes, which the explicit length keeps.
    card.file("Pnm.png", std::string("P6\n1 1\n255\n\0\0\0", 14));
    // What needs no fixing: no icon, a Latin-1 description.
    program(card, "Plain.gpe");
    // The lone byte 0xE9 is Latin-1 already, so no command is suggested; the report shows it as a
    // UTF-8 é.
    card.file("Plain.des", "Caf\xe9\n");
    const std::string at = card.root();
    const std::string before = treeOf(card.root());

    const Outcome run = check({ card.root() });
    EXPECT_EQ(run.status, CHECK_CARD_READ);
    // The > in 100x100> only shrinks, and the aspect is kept: 1100x10 becomes 100x1, as the second
    // run expects.
    const std::string convert = "convert '" + at + "Big.png' -resize '100x100>' png:'" + at
                                + "Big.png'";
    // Paths are put in single quotes for the shell, and the apostrophe in It's is written '\'' so
    // it closes the quote, adds a quoted apostrophe and opens a new quote.
    expectInOrder(run.out, {
        "1 Big.gpe built-in: too large: 1100x10, more than 1024 pixels on a side",
        "fix: " + convert,
        "2 Crlf.gpe built-in: missing \"Ends in a return\\r\"",
        "description ends in a carriage return, drawn as a character",
        "fix: tr -d '\\r' < '" + at + "Crlf.des' > '" + at + "Crlf.des.new' && mv '" + at
        + "Crlf.des.new' '" + at + "Crlf.des'",
        "3 Dash.gpe built-in: missing \"Caf\xc3\x83\xc2\xa9 \xc3\xa2\\x80\\x93 menu\"",
        "description looks like UTF-8, drawn as Latin-1",
        "fix: iconv -f UTF-8 -t LATIN1//TRANSLIT < '" + at + "Dash.des' > '" + at
        + "Dash.des.new' && mv '" + at + "Dash.des.new' '" + at + "Dash.des'",
        "4 It's.gpe built-in: missing \"na\xc3\x83\xc2\xafve\"",
        "fix: iconv -f UTF-8 -t LATIN1//TRANSLIT < '" + at + "It'\\''s.des' > '" + at
        + "It'\\''s.des.new' && mv '" + at + "It'\\''s.des.new' '" + at + "It'\\''s.des'",
        "5 Plain.gpe built-in: missing \"Caf\xc3\xa9\"",
        "6 Pnm.gpe built-in: not a PNG, the one format Carousel decodes",
        "fix: convert '" + at + "Pnm.png' -resize '100x100>' png:'" + at + "Pnm.png'",
        "Summary: 6 programs listed, 0 programs and 0 folders left out,",
        "5 notes on what the console shows, 0 warnings" });
    // Five suggestions in all: Plain.gpe needs none.
    EXPECT_EQ(occurrences(run.out, "fix: "), 5u) << run.out;
    // The check only suggests.
    EXPECT_EQ(treeOf(card.root()), before);

    // And what it suggests works.
    if (system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    fixtures::TempDir scripts;
    fixtures::writeFile(scripts / "fix.sh", fixLines(run.out));
    // sh -e stops at the first command that fails, so one broken suggestion fails the test.
    ASSERT_EQ(system(("sh -e " + (scripts / "fix.sh") + " 2>&1").c_str()), 0);
    const Outcome fixed = check({ card.root() });
    // Plain.gpe, left as it was, is not among the expected lines, and the transliteration has
    // turned the dash into "-".
    expectInOrder(fixed.out, {
        "1 Big.gpe own, 100x1, not square, so stretched to a square",
        "2 Crlf.gpe built-in: missing \"Ends in a return\"",
        "3 Dash.gpe built-in: missing \"Caf\xc3\xa9 - menu\"",
        "4 It's.gpe built-in: missing \"na\xc3\xafve\"",
        "6 Pnm.gpe own, 1x1 (no description file)",
        "Summary: 6 programs listed, 0 programs and 0 folders left out, 0 warnings" });
}

TEST(CheckReport, ExitStatuses)
{
    Card card;
    program(card, "a.gpe");
    card.file("plain");
    const std::string usage =
        "usage: carousel-check [--preview DIR] [--console-mount OPTIONS] CARD\n";
    const std::string pointer = " (carousel-check --help tells more)\n";
    // The folder's path, a "/" and the longest picture name fit a path of the system's.
    const int longestPreview = PREVIEW_PATH_SIZE - 2 - PREVIEW_FILE_NAME_MAX;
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
        { {}, CHECK_USAGE,
          "carousel-check: no CARD given: the folder where the card is mounted" + pointer },
        { { "--verbose", card.root() }, CHECK_USAGE,
          "carousel-check: there is no option --verbose" + pointer },
        { { card.root(), "--preview" }, CHECK_USAGE,
          "carousel-check: --preview needs a folder, DIR, after it" + pointer },
        { { "--preview", "a", "--preview", "b", card.root() }, CHECK_USAGE,
          "carousel-check: --preview is given twice" + pointer },
        { { card.root(), card.root() }, CHECK_USAGE,
          "carousel-check: one CARD only, and this is a second: " + card.root() + pointer },
        { { "--preview", "", card.root() }, CHECK_USAGE,
          "carousel-check: --preview names no folder: its DIR is empty" + pointer },
        { { "--preview=", card.root() }, CHECK_USAGE,
          "carousel-check: --preview names no folder: its DIR is empty" + pointer },
        { { "--console-mount", "iocharset=koi8-r", card.root() }, CHECK_USAGE,
          "carousel-check: --console-mount takes codepage=437 or 850 and iocharset=iso8859-1 "
          "or utf8, not iocharset=koi8-r" + pointer },
        { { "--console-mount=utf8", "--console-mount", "utf8", card.root() }, CHECK_USAGE,
          "carousel-check: --console-mount is given twice" + pointer },
        { { card.root(), "--console-mount" }, CHECK_USAGE,
          "carousel-check: --console-mount needs OPTIONS after it" + pointer },
        { { "--console-mount=codepage=437,utf8", card.root() }, CHECK_CARD_READ, "" },
        { { "--preview", "/" + std::string(longestPreview, 'd'), card.root() }, CHECK_USAGE,
          "carousel-check: the preview folder's path is too long for its pictures' names: at "
          "most " + std::to_string(longestPreview) + " bytes fit" + pointer },
    };
    // Each case sets the exit status and the whole error text. Runs that read the card must end
    // with the one-program summary, and every failure must print no report at all.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments[0]);
        const Outcome run = check(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        if (c.status == CHECK_CARD_READ)
            EXPECT_EQ(reportLines(run.out).back(),
                      "Summary: 1 program listed, 0 programs and 0 folders left out, 0 warnings");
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
    // A storage path set and a battery variable unset before the run must be found the same after
    // it, as must the working folder and the launcher's empty catalogue.
    setenv("CAROUSEL_STORAGE", "/somewhere/", 1);
    unsetenv("CAROUSEL_BATTERY");

    check({ card.root() });
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, before);
    EXPECT_STREQ(getenv("CAROUSEL_STORAGE"), "/somewhere/");
    EXPECT_EQ(getenv("CAROUSEL_BATTERY"), nullptr);
    EXPECT_EQ(entryCount, 0);
    // Removed so later tests start without it.
    unsetenv("CAROUSEL_STORAGE");
}

TEST(CheckReport, ShowsProgressOnlyOnATerminal)
{
    Card card;
    program(card, "a.gpe");

    // Written to a file, the error stream stays empty: progress goes only to a terminal.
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
    // Non-blocking, so the loop stops once what the run wrote has been drained instead of waiting
    // for more.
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
    // The launcher takes its storage folder from CAROUSEL_STORAGE. The catalogue is emptied first,
    // so nothing from an earlier scan remains.
    setenv("CAROUSEL_STORAGE", card.root().c_str(), 1);
    resetCatalogue();
    scanStorage();
    deferIcons();
    loadDescriptions();
    std::vector<std::vector<Uint32>> screens;
    // Each program is selected in turn with no slide under way, so the frame is the one the
    // launcher shows at rest on it.
    for (int i = 0; i < entryCount; i++) {
        selected = i;
        slideDirection = SLIDE_NONE;
        drawFrame(screen, STATE_BROWSER);
        std::vector<Uint32> pixels;
        // Pixels are read as 32-bit values row by row through the pitch and packed as 0xRRGGBB,
        // the same packing pixelAt gives, so the two compare directly.
        for (int y = 0; y < screen->h; y++)
            for (int x = 0; x < screen->w; x++) {
                Uint8 r, g, b;
                SDL_GetRGB(((Uint32 *)((Uint8 *)screen->pixels + y * screen->pitch))[x],
                           screen->format, &r, &g, &b);
                pixels.push_back((Uint32)r << 16 | (Uint32)g << 8 | b);
            }
        screens.push_back(pixels);
    }
    // The icons and the catalogue are released and the selection reset, so the next test starts
    // with an empty launcher.
    for (int i = 0; i < entryCount; i++)
        SDL_FreeSurface(Catalogue[i].icon);
    resetCatalogue();
    selected = 0;
    unsetenv("CAROUSEL_STORAGE");
    return screens;
}

Uint32 pixelAt(SDL_Surface *picture, int x, int y)
{
    // Works for any pixel size: the pixel's BytesPerPixel bytes are copied into a zeroed 32-bit
    // value before SDL maps it to colours.
    const Uint8 *p = (const Uint8 *)picture->pixels + y * picture->pitch
                     + x * picture->format->BytesPerPixel;
    Uint32 value = 0;
    memcpy(&value, p, picture->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(value, picture->format, &r, &g, &b);
    return (Uint32)r << 16 | (Uint32)g << 8 | b;
}

// A preview picture shows the launcher's screen pixel for pixel; a picture that is
// missing or not the screen's size fails the test.
void expectTheScreen(const std::string &file, const std::vector<Uint32> &screen)
{
    SDL_Surface *shown = IMG_Load(file.c_str());
    ASSERT_NE(shown, nullptr) << file;
    // The sizes are asserted before the loop, which indexes the screen by SCREEN_WIDTH.
    ASSERT_EQ(shown->w, SCREEN_WIDTH);
    ASSERT_EQ(shown->h, SCREEN_HEIGHT);
    // Differences are counted and then expected once, rather than reported pixel by pixel.
    int differing = 0;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            differing += pixelAt(shown, x, y) != screen[(size_t)y * SCREEN_WIDTH + x];
    EXPECT_EQ(differing, 0);
    SDL_FreeSurface(shown);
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
    // Set before both the check and launcherScreens, and unset only after both, so the two draw
    // the same battery.
    setenv("CAROUSEL_BATTERY", battery.c_str(), 1);
    const std::string previews = out / "screens";

    const Outcome run = check({ "--preview", previews, card.root() });
    ASSERT_EQ(run.status, CHECK_CARD_READ) << run.err;
    const std::vector<std::vector<Uint32>> expected = launcherScreens(card);
    unsetenv("CAROUSEL_BATTERY");
    ASSERT_EQ(expected.size(), 3u);

    // Byte order puts Alpha and Gamma before b\xe9ta, since capitals sort before small letters,
    // and the byte beyond ASCII becomes "_" in the picture's name.
    const char *names[] = { "001-Alpha.png", "002-Gamma.png", "003-b_ta.png" };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(names[i]);
        expectTheScreen(previews + "/" + names[i], expected[i]);
    }

    // The sheet: three screens at half size in a row under their numbers, each pixel the mean
    // of a 2 x 2 block of the screen.
    SDL_Surface *sheet = IMG_Load((previews + "/all.png").c_str());
    ASSERT_NE(sheet, nullptr);
    // Three cells side by side, each after a gap, with a gap above them.
    EXPECT_EQ(sheet->w, SHEET_GAP + 3 * SHEET_CELL_WIDTH);
    EXPECT_EQ(sheet->h, SHEET_GAP + SHEET_CELL_HEIGHT);
    int differing = 0;
    for (int i = 0; i < 3; i++)
        for (int y = 0; y < SHEET_TILE_HEIGHT; y++)
            for (int x = 0; x < SHEET_TILE_WIDTH; x++) {
                Uint32 sum[3] = { 0, 0, 0 };
                // d / 2 picks the row and d % 2 the column within the 2 x 2 block.
                for (int d = 0; d < 4; d++) {
                    const Uint32 p = expected[i][(size_t)(2 * y + d / 2) * SCREEN_WIDTH
                                                 + 2 * x + d % 2];
                    for (int c = 0; c < 3; c++)
                        sum[c] += (p >> (16 - 8 * c)) & 0xff;
                }
                // Adding 2 before dividing by 4 rounds to the nearest value: channel values 10,
                // 11, 11, 11 sum to 43, and 45 / 4 = 11.
                const Uint32 mean = (sum[0] + 2) / 4 << 16 | (sum[1] + 2) / 4 << 8
                                    | (sum[2] + 2) / 4;
                // Tile pixel x, y lies right of the gap and its cell's start, and below the gap
                // and the label.
                differing += pixelAt(sheet, SHEET_GAP + i * SHEET_CELL_WIDTH + x,
                                     SHEET_GAP + SHEET_LABEL_HEIGHT + y) != mean;
            }
    EXPECT_EQ(differing, 0);
    SDL_FreeSurface(sheet);
    // 4 pictures: three screens and the sheet.
    expectInOrder(run.out, { "Summary: 3 programs listed, 0 programs and 0 folders left out,",
                             "1 note on what the console shows, 0 warnings",
                             "Preview: 4 pictures in " + previews + ", all of them on all.png" });
}

TEST(CheckPreview, KeepsOnlyThisRunsPicturesAndSaysWhereTheyAre)
{
    Card card;
    for (const char *name : { "Alpha.gpe", "Beta.gpe", "Gamma.gpe" })
        program(card, name);
    fixtures::TempDir out;
    const std::string previews = out / "shots";
    // The first run writes 001-Alpha, 002-Beta, 003-Gamma and all.png.
    ASSERT_EQ(check({ "--preview", previews, card.root() }).status, CHECK_CARD_READ);
    // A user's own picture and file beside the pictures, and one of the check's pictures that
    // is another user's.
    fixtures::writeFile(previews + "/004-Mine.png", fixtures::onePngColour(4, 4, 200, 0, 0));
    // A picture of the user's own with a numbered name, and a text file; as root, also a copy of a
    // preview owned by another user.
    fixtures::writeFile(previews + "/notes.txt", "mine");
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        std::filesystem::copy_file(previews + "/001-Alpha.png", previews + "/009-Theirs.png");
        ASSERT_EQ(chown((previews + "/009-Theirs.png").c_str(), NOBODY, NOBODY), 0);
    }
    // Removing Alpha renumbers the rest: Beta becomes 001 and Gamma 002. The old 001-Alpha and
    // 003-Gamma must go, while the user's files stay.
    std::filesystem::remove(card.path("Alpha.gpe"));

    const Outcome run = check({ "--preview", previews, card.root() });
    EXPECT_EQ(run.status, CHECK_CARD_READ) << run.err;
    std::vector<std::string> expected = { "001-Beta.png", "002-Gamma.png", "004-Mine.png",
                                          "all.png", "notes.txt" };
    if (asRoot)
        expected.push_back("009-Theirs.png");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> there = entriesOf(previews);
    std::sort(there.begin(), there.end());
    EXPECT_EQ(there, expected);
    // 3 pictures: two screens and the sheet.
    EXPECT_EQ(reportLines(run.out).back(),
              "Preview: 3 pictures in " + previews + ", all of them on all.png");
}

TEST(CheckPreview, UnwritableFolderStillGivesTheReport)
{
    Card card;
    program(card, "a.gpe");
    fixtures::TempDir out;
    fixtures::writeFile(out / "taken", "a file");

    const Outcome run = check({ "--preview", out / "taken", card.root() });
    EXPECT_EQ(run.status, CHECK_CARD_UNREADABLE);
    EXPECT_NE(run.err.find("carousel-check: cannot "), std::string::npos) << run.err;
    expectInOrder(run.out, { "Summary: 1 program listed, 0 programs and 0 folders left out, 0 warnings" });
}

// A file's bytes and whether it is still the link it was made as.
struct Kept {
    std::string bytes;
    bool link;
};

Kept keptAt(const std::string &path)
{
    struct stat status;
    // lstat does not follow the path, so a link is seen as a link.
    const bool link = lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    return { fixtures::readFile(path), link };
}

bool isPngFile(const std::string &path)
{
    struct stat status;
    // A regular file, not a link, whose first eight bytes are the PNG signature.
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
           && fixtures::readFile(path).compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

TEST(CheckPreview, ReplacesOnlyPicturesItWroteAndWritesOnlyInsideTheFolder)
{
    Card card;
    for (const char *name : { "Alpha.gpe", "Beta.gpe", "Yak.gpe", "Zap.gpe", "Zed.gpe" })
        program(card, name);
    fixtures::TempDir out;
    const std::string previews = out / "shots";
    const Outcome first = check({ "--preview", previews, card.root() });
    ASSERT_EQ(first.status, CHECK_CARD_READ) << first.err;
    const std::string earlier = fixtures::readFile(previews + "/001-Alpha.png");

    // An earlier picture with a second name elsewhere, which must keep its bytes; a folder, a
    // link, the user's own files (a photo, a picture of their own) in the others' places.
    ASSERT_EQ(link((previews + "/001-Alpha.png").c_str(), (out / "hard").c_str()), 0);
    std::filesystem::remove(previews + "/002-Beta.png");
    fixtures::makeDirs(previews + "/002-Beta.png");
    const std::string ownPicture = fixtures::onePngColour(4, 4, 200, 0, 0);
    fixtures::writeFile(previews + "/003-Yak.png", ownPicture);
    fixtures::writeFile(out / "other", "and me");
    std::filesystem::remove(previews + "/004-Zap.png");
    ASSERT_EQ(symlink((out / "other").c_str(), (previews + "/004-Zap.png").c_str()), 0);
    fixtures::writeFile(previews + "/all.png", "photo");
    const bool asRoot = geteuid() == 0;
    if (asRoot)
        ASSERT_EQ(chown((previews + "/005-Zed.png").c_str(), NOBODY, NOBODY), 0);

    const Outcome run = check({ "--preview", previews, card.root() });
    // Any picture that could not be written makes the status unreadable, yet the report is still
    // written in full.
    EXPECT_EQ(run.status, CHECK_CARD_UNREADABLE);
    expectInOrder(run.out,
                  { "Summary: 5 programs listed, 0 programs and 0 folders left out, 0 warnings" });
    EXPECT_TRUE(isPngFile(previews + "/001-Alpha.png"));
    EXPECT_EQ(fixtures::readFile(out / "hard"), earlier);
    EXPECT_EQ(fixtures::readFile(previews + "/003-Yak.png"), ownPicture);
    EXPECT_EQ(fixtures::readFile(previews + "/all.png"), "photo");
    const Kept other = keptAt(previews + "/004-Zap.png");
    EXPECT_TRUE(other.link);
    EXPECT_EQ(other.bytes, "and me");
    const std::string leftAlone = ": something the check did not write is in its place, and is "
                                  "left alone\n";
    // One error per blocked picture, in name order; the link has a reason of its own.
    std::string expected =
        "carousel-check: cannot write " + previews + "/002-Beta.png" + leftAlone +
        "carousel-check: cannot write " + previews + "/003-Yak.png" + leftAlone +
        "carousel-check: cannot write " + previews + "/004-Zap.png: a link is in its place, and "
        "the check writes through none\n";
    if (asRoot)
        expected += "carousel-check: cannot write " + previews + "/005-Zed.png" + leftAlone;
    expected += "carousel-check: cannot write " + previews + "/all.png" + leftAlone;
    EXPECT_EQ(run.err, expected);

    // Run again once the way is clear: every picture is there, each a file of its own.
    for (const char *name : { "002-Beta.png", "003-Yak.png", "004-Zap.png", "005-Zed.png",
                              "all.png" })
        std::filesystem::remove(previews + "/" + name);
    const Outcome again = check({ "--preview", previews, card.root() });
    EXPECT_EQ(again.status, CHECK_CARD_READ) << again.err;
    EXPECT_EQ(again.err, "");
    for (const char *name : { "001-Alpha.png", "002-Beta.png", "003-Yak.png", "004-Zap.png",
                              "005-Zed.png", "all.png" })
        EXPECT_TRUE(isPngFile(previews + "/" + name)) << name;
}

// Every path below the folder, each with its bytes, to see that nothing in it changed.
std::string treeOf(const std::string &folder)
{
    // recursive_directory_iterator does not follow links into folders by default. is_regular_file
    // follows links, so !is_symlink keeps a link target's bytes out and only files on the card are
    // compared.
    std::string tree;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        tree += entry.path().string() + "\n";
        if (entry.is_regular_file() && !entry.is_symlink())
            tree += fixtures::readFile(entry.path().string()) + "\n";
    }
    return tree;
}

TEST(CheckPreview, RefusesAFolderThatIsTheCardOrInsideIt)
{
    Card card;
    program(card, "all.gpe");
    picture(card, "all.png", 8, 8);
    card.dir("shots");
    fixtures::TempDir out;
    // A link from outside into the card's shots folder, and one to the card's root.
    ASSERT_EQ(symlink(card.path("shots").c_str(), (out / "link").c_str()), 0);
    ASSERT_EQ(symlink(card.root().c_str(), (out / "card").c_str()), 0);
    const std::string pointer = " (carousel-check --help tells more)\n";
    const std::string refused = "carousel-check: the preview folder must lie outside the card, "
                                "and this is ";
    struct Case {
        std::string dir;
        std::string card;
        std::string err;
    };
    // The cases: the card itself; the same card as root + "." given through a link; a real
    // subfolder; a folder not yet made, written with ..; the outside link into shots; and a folder
    // not yet made beneath the link to the card. All are refused with the usage status.
    const Case cases[] = {
        { card.root(), card.root(), refused + "the card: " + card.root() + pointer },
        { card.root() + ".", out / "card", refused + "the card: " + card.root() + "." + pointer },
        { card.path("shots"), card.root(), refused + "inside it: " + card.path("shots") + pointer },
        { card.path("new/../new"), card.root(),
          refused + "inside it: " + card.path("new/../new") + pointer },
        { out / "link", card.root(), refused + "inside it: " + (out / "link") + pointer },
        { out / "card/later", card.root(), refused + "inside it: " + (out / "card/later") + pointer },
    };
    const std::string before = treeOf(card.root());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dir);
        const Outcome run = check({ "--preview", c.dir, c.card });
        EXPECT_EQ(run.status, CHECK_USAGE);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        // A refusal creates nothing on the card, not even the folders it names.
        EXPECT_EQ(treeOf(card.root()), before);
    }
    // Beside the card is elsewhere.
    const std::string beside = card.root().substr(0, card.root().size() - 1) + "-shots";
    const Outcome run = check({ "--preview", beside, card.root() });
    EXPECT_EQ(run.status, CHECK_CARD_READ) << run.err;
    // Not a TempDir, so it is removed here.
    std::filesystem::remove_all(beside);
}

TEST(CheckPreview, SaysWhyAPictureCannotBeWritten)
{
    Card card;
    program(card, "Zap.gpe");
    // The card is opened to others and the out folder entered by others, so the unprivileged child
    // reaches both; only previews lacks write permission.
    ASSERT_EQ(chmod(card.root().c_str(), 0755), 0);
    fixtures::TempDir out;
    chmod(out.path().c_str(), 0755);
    const std::string previews = out / "locked";
    fixtures::makeDirs(previews);
    ASSERT_EQ(chmod(previews.c_str(), 0555), 0);

    const Outcome run = checkWithoutPrivileges({ "--preview", previews, card.root() });
    EXPECT_EQ(run.status, CHECK_CARD_UNREADABLE);
    // The first picture says why; the others would say the same, and are not tried.
    EXPECT_EQ(run.err, "carousel-check: cannot write " + previews + "/001-Zap.png: Permission "
                       "denied\n");
    expectInOrder(run.out, { "Summary: 1 program listed, 0 programs and 0 folders left out, 0 warnings" });
}

// The entries of a folder, "." and ".." aside.
std::vector<std::string> entriesOf(const std::string &folder)
{
    // A folder that cannot be opened gives an empty list, so a caller comparing with an empty list
    // also accepts a folder that is gone.
    std::vector<std::string> names;
    DIR *listing = opendir(folder.c_str());
    if (listing == NULL)
        return names;
    while (const struct dirent *entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(listing);
    return names;
}

// An environment variable set for a test's length, then put back.
class ScopedVariable {
public:
    // A NULL value unsets the variable for the scope.
    ScopedVariable(const char *name, const char *value) : name_(name)
    {
        const char *before = getenv(name);
        had_ = before != NULL;
        if (had_)
            before_ = before;
        if (value != NULL)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back the old value, or unsets the variable if it had not been set.
    ~ScopedVariable()
    {
        if (had_)
            setenv(name_, before_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Kept as given; every caller here passes a string literal, which outlives the object.
    const char *name_;
    bool had_;
    std::string before_;
};

// Runs body in a child with a mount namespace of its own, where it may bind-mount folders;
// returns false where that is not allowed (no root, a container without the right). What the
// body checks comes back as its outcomes, one per run of the check.
bool inMountNamespace(const std::function<std::vector<Outcome>()> &body,
                      std::vector<Outcome> &outcomes)
{
    // The child writes its outcomes into the parent's scratch folder, which the parent reads and
    // then removes.
    fixtures::TempDir scratch;
    const std::string results = scratch / "results";
    const pid_t child = fork();
    if (child == 0) {
        // A new mount namespace with every mount in it made private, so the child's bind mounts
        // reach neither the test process nor the system. Exit status 77 means this is not allowed;
        // the body exits with 77 too when binding fails.
        if (unshare(CLONE_NEWNS) != 0 || mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0)
            _exit(77);
        std::string all;
        // Each outcome is written as its status on a line, then the report's length on a line
        // followed by its bytes, then the same for the errors; the lengths let the texts hold
        // newlines. For example status 0, report "ab\n" and no errors give "0\n3\nab\n0\n".
        for (const Outcome &run : body())
            all += std::to_string(run.status) + "\n" + std::to_string(run.out.size()) + "\n"
                   + run.out + std::to_string(run.err.size()) + "\n" + run.err;
        fixtures::writeFile(results, all);
        // _exit skips the destructor of the child's copy of scratch, which would remove the
        // results before the parent reads them.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that was killed or that exited with 77 means the body could not run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 77)
        return false;
    std::istringstream in(fixtures::readFile(results));
    std::string line;
    while (std::getline(in, line)) {
        Outcome run;
        run.status = std::stoi(line);
        // After each length line exactly that many bytes are read, so the next getline starts at
        // the next outcome's status.
        for (std::string *text : { &run.out, &run.err }) {
            std::getline(in, line);
            text->resize(std::stoul(line));
            in.read(&(*text)[0], (std::streamsize)text->size());
        }
        outcomes.push_back(run);
    }
    return true;
}

bool bindMount(const std::string &from, const std::string &to)
{
    // A bind mount makes from's folder appear at to as well; no type or options are needed.
    return mount(from.c_str(), to.c_str(), NULL, MS_BIND, NULL) == 0;
}

TEST(CheckPreview, RefusesAFolderOfTheCardWhateverMountLeadsThere)
{
    Card card;
    card.dir("apps");
    program(card, "apps/Zap.gpe");
    fixtures::TempDir out;
    for (const char *folder : { "b", "t", "whole" })
        fixtures::makeDirs(out / folder);
    const std::string before = treeOf(card.root());
    const std::string pointer = " (carousel-check --help tells more)\n";
    std::vector<Outcome> runs;
    const bool mounted = inMountNamespace([&] {
        std::vector<Outcome> outcomes;
        // b and t both show the card's apps folder from outside the card, and whole shows the
        // card's root.
        if (!bindMount(card.path("apps"), out / "b") || !bindMount(card.path("apps"), out / "t")
            || !bindMount(card.root(), out / "whole"))
            _exit(77);
        // Previews into b and into b/new, both on the card by way of the mount, and into whole,
        // which is the card itself; then a plain check whose TMPDIR is the card's apps folder.
        outcomes.push_back(check({ "--preview", out / "b", card.root() }));
        outcomes.push_back(check({ "--preview", out / "b/new", card.root() }));
        outcomes.push_back(check({ "--preview", out / "whole", card.root() }));
        ScopedVariable tmpdir("TMPDIR", (out / "t").c_str());
        outcomes.push_back(check({ card.root() }));
        return outcomes;
    }, runs);
    if (!mounted)
        GTEST_SKIP() << "bind mounts are not allowed here";
    ASSERT_EQ(runs.size(), 4u);
    const std::string refused = "carousel-check: the preview folder must lie outside the card, "
                                "and this is ";
    EXPECT_EQ(runs[0].status, CHECK_USAGE);
    EXPECT_EQ(runs[0].err, refused + "inside it: " + (out / "b") + pointer);
    EXPECT_EQ(runs[1].status, CHECK_USAGE);
    EXPECT_EQ(runs[1].err, refused + "inside it: " + (out / "b/new") + pointer);
    EXPECT_EQ(runs[2].status, CHECK_USAGE);
    EXPECT_EQ(runs[2].err, refused + "the card: " + (out / "whole") + pointer);
    // A TMPDIR on the card gives way to /tmp, and the walk meets nothing of the check's.
    EXPECT_EQ(runs[3].status, CHECK_CARD_READ) << runs[3].err;
    // No scratch folder of the check's appears in the walk's report.
    EXPECT_EQ(runs[3].out.find("carousel-check-"), std::string::npos) << runs[3].out;
    expectInOrder(runs[3].out,
                  { "Summary: 1 program listed, 0 programs and 0 folders left out, 0 warnings" });
    // The card's tree is compared from the test process, outside the child's namespace.
    EXPECT_EQ(treeOf(card.root()), before);
}

// A DIR is where it leads from where the check was started, however the check moves about.
TEST(CheckPreview, WritesWhereItsFolderLedWhenTheCheckStarted)
{
    Card card;
    program(card, "Zap.gpe");
    fixtures::TempDir out;
    fixtures::TempDir temporary;
    ScopedVariable tmpdir("TMPDIR", temporary.path().c_str());
    const std::string before = treeOf(card.root());
    char home[4096];
    ASSERT_NE(getcwd(home, sizeof home), nullptr);
    ASSERT_EQ(chdir(out.path().c_str()), 0);
    // /proc/self/cwd names the working folder of whichever process reads it. The pictures expected
    // in out/sd and out show that the check took it as it stood when the check started.
    const Outcome below = check({ "--preview", "/proc/self/cwd/sd", card.root() });
    const Outcome here = check({ "--preview", "/proc/self/cwd", card.root() });
    ASSERT_EQ(chdir(home), 0);
    EXPECT_EQ(below.status, CHECK_CARD_READ) << below.err;
    EXPECT_EQ(here.status, CHECK_CARD_READ) << here.err;
    EXPECT_TRUE(isPngFile(out / "sd/001-Zap.png"));
    EXPECT_TRUE(isPngFile(out / "001-Zap.png"));
    EXPECT_EQ(treeOf(card.root()), before);
    // The check's scratch folder under TMPDIR is gone after both runs.
    EXPECT_EQ(entriesOf(temporary.path()), std::vector<std::string>());
}

// A folder made for pictures that were never drawn goes again.
TEST(CheckPreview, LeavesNoFolderBehindWhenTheCardCannotBeRead)
{
    Card card;
    program(card, "Zap.gpe");
    // The card's root is closed to everyone, so the unprivileged child cannot read it.
    ASSERT_EQ(chmod(card.root().c_str(), 0), 0);
    fixtures::TempDir out;
    // out is opened to everyone, so the child could have made new/shots there.
    chmod(out.path().c_str(), 0777);
    const Outcome run = checkWithoutPrivileges({ "--preview", out / "new/shots", card.root() });
    chmod(card.root().c_str(), 0755);
    EXPECT_EQ(run.status, CHECK_CARD_UNREADABLE);
    // The path is printed without its trailing slash.
    EXPECT_EQ(run.err, "carousel-check: cannot read the card at " + card.root().substr(0, card.root().size() - 1) + ": Permission denied\n");
    // Neither new nor shots is left behind.
    EXPECT_EQ(entriesOf(out.path()), std::vector<std::string>());
}

TEST(CheckReport, RemovesItsScratchFolderWhenInterruptedTerminatedOrItsReaderGoes)
{
    // A report longer than the pipe and the stream's buffer together: the check stops in its
    // middle, its scratch folder in place, until the signal comes.
    Card card;
    // 100 programs with 200-byte descriptions make a report longer than the 4096-byte pipe and the
    // stream's buffer together, so the child blocks in a write while its scratch folder is still
    // there.
    for (int i = 0; i < 100; i++) {
        const std::string name = "p" + std::to_string(i);
        program(card, name + ".gpe");
        card.file(name + ".des", std::string(200, 'd'));
    }
    // SIGPIPE: the report's reader goes away, as "| head" does.
    for (int signalNumber : { SIGINT, SIGTERM, SIGPIPE }) {
        SCOPED_TRACE(strsignal(signalNumber));
        fixtures::TempDir temporary;
        ScopedVariable tmpdir("TMPDIR", temporary.path().c_str());
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // Shrinks the pipe to 4096 bytes so the child fills it soon.
        fcntl(ends[1], F_SETPIPE_SZ, 4096);
        const pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            FILE *out = fdopen(ends[1], "w");
            FILE *err = fopen("/dev/null", "w");
            std::vector<std::string> arguments = { "carousel-check", card.root() };
            char *argv[] = { &arguments[0][0], &arguments[1][0], NULL };
            _exit(runCheck(2, argv, out, err));
        }
        close(ends[1]);
        // Polls every 10 ms, for up to ten seconds, until the scratch folder appears.
        for (int wait = 0; wait < 1000 && entriesOf(temporary.path()).empty(); wait++)
            usleep(10000);
        ASSERT_EQ(entriesOf(temporary.path()).size(), 1u);
        EXPECT_EQ(entriesOf(temporary.path())[0].compare(0, 15, "carousel-check-"), 0);
        // Closing the only read end makes the child's next write raise SIGPIPE. For the other
        // signals the read end stays open until the child is dead, so no SIGPIPE comes first.
        if (signalNumber == SIGPIPE)
            close(ends[0]);
        else
            kill(child, signalNumber);
        int status = 0;
        waitpid(child, &status, 0);
        if (signalNumber != SIGPIPE)
            close(ends[0]);
        // The child must end by that very signal, and its scratch folder must be gone.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(entriesOf(temporary.path()), std::vector<std::string>());
    }
}

TEST(CheckPreview, KeepsItsScratchFolderOffTheCardWhateverTmpdirSays)
{
    Card card;
    program(card, "Zap.gpe");
    card.dir("tmp");
    fixtures::TempDir shots;
    Outcome run;
    {
        // TMPDIR points into the card only while the check runs.
        ScopedVariable tmpdir("TMPDIR", card.path("tmp").c_str());
        run = check({ "--preview", shots / "out", card.root() });
    }
    EXPECT_EQ(run.status, CHECK_CARD_READ) << run.err;
    // A scratch folder on the card would be met by the walk and show up in the report.
    EXPECT_EQ(run.out.find("carousel-check-"), std::string::npos) << run.out;
    expectInOrder(run.out,
                  { "Summary: 1 program listed, 0 programs and 0 folders left out, 0 warnings" });
}

// Relative paths are taken from where the check started, as the launcher takes them from where
// it started, though the check draws from its scratch folder: a relative TMPDIR still gives the
// previews the check's own full battery, and a relative CAROUSEL_BATTERY names its file.
TEST(CheckPreview, TakesRelativePathsFromWhereTheCheckStarted)
{
    struct Case {
        const char *what;
        const char *tmpdir;
        const char *battery;      // CAROUSEL_BATTERY for the check, or NULL
        const char *levelBytes;   // the battery file the launcher's screens are drawn with
    };
    const Case cases[] = {
        { "relative TMPDIR, no battery given", "tmp", NULL, "\x20\x03" },  // 800: full
        { "relative battery", NULL, "batt", "\xb6\x03" },                  // 950: the plug
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Card card;
        program(card, "Zap.gpe");
        fixtures::TempDir out;
        fixtures::makeDirs(out / "tmp");
        // The battery file is written in out, where the check is started, so the relative name
        // batt reaches it.
        fixtures::writeFile(out / "batt", std::string(c.levelBytes, 2));
        char home[4096];
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        ASSERT_EQ(chdir(out.path().c_str()), 0);
        Outcome run;
        {
            ScopedVariable tmpdir("TMPDIR", c.tmpdir);
            ScopedVariable battery("CAROUSEL_BATTERY", c.battery);
            run = check({ "--preview", "shots", card.root() });
            // The check leaves the variable as the user gave it, still relative.
            if (c.battery != NULL)
                EXPECT_STREQ(getenv("CAROUSEL_BATTERY"), c.battery);
        }
        ASSERT_EQ(chdir(home), 0);
        ASSERT_EQ(run.status, CHECK_CARD_READ) << run.err;
        // Nothing is left in the relative TMPDIR.
        EXPECT_EQ(entriesOf(out / "tmp"), std::vector<std::string>());

        // The launcher's screens are drawn with the absolute path to the same file.
        ScopedVariable battery("CAROUSEL_BATTERY", (out / "batt").c_str());
        const std::vector<std::vector<Uint32>> expected = launcherScreens(card);
        ASSERT_EQ(expected.size(), 1u);
        expectTheScreen(out / "shots/001-Zap.png", expected[0]);
    }
}

// Started in a folder it may pass through but not read, the check cannot come back to it: it
// says so before anything else, and the folders it made for the preview go again.
TEST(CheckPreview, LeavesNoFolderBehindWhenItCannotReturnToTheWorkingFolder)
{
    Card card;
    program(card, "Zap.gpe");
    fixtures::TempDir out;
    // out is opened to everyone so the unprivileged child may create NEW below it.
    chmod(out.path().c_str(), 0777);
    fixtures::makeDirs(out / "closed");
    // 0111 lets a process pass into closed and stay there, but not read it.
    chmod((out / "closed").c_str(), 0111);
    char home[4096];
    ASSERT_NE(getcwd(home, sizeof home), nullptr);
    ASSERT_EQ(chdir((out / "closed").c_str()), 0);
    const Outcome run = checkWithoutPrivileges({ "--preview", out / "NEW/sub", card.root() });
    ASSERT_EQ(chdir(home), 0);
    EXPECT_EQ(run.status, CHECK_CARD_UNREADABLE);
    EXPECT_EQ(run.err, "carousel-check: cannot return to the working folder later: Permission "
                       "denied\n");
    // Only closed remains: NEW and sub were removed again.
    EXPECT_EQ(entriesOf(out.path()), std::vector<std::string>({ "closed" }));
}

// The suites' folders follow TMPDIR, as the check's scratch folder does.
TEST(Fixtures, CardsAndFoldersLieUnderTmpdir)
{
    fixtures::TempDir temporary;
    ScopedVariable tmpdir("TMPDIR", temporary.path().c_str());
    const Card card;
    const fixtures::TempDir folder;
    // Both paths begin with TMPDIR followed by a slash.
    EXPECT_EQ(card.root().compare(0, temporary.path().size() + 1, temporary.path() + "/"), 0)
        << card.root();
    EXPECT_EQ(folder.path().compare(0, temporary.path().size() + 1, temporary.path() + "/"), 0)
        << folder.path();
}

TEST(CheckPreview, ShowsCompanionsAsTheConsolesFatCardFindsThem)
{
    // A copy that tells letter cases apart, and the same card as the console's FAT card
    // shows it.
    Card copy;
    program(copy, "Game.gpe");
    picture(copy, "Game.PNG", 64, 64);
    copy.file("Game.DES", "Mixed case");
    Card asOnFat;
    // The card as FAT gives it, with lower-case companions, which the launcher finds.
    program(asOnFat, "Game.gpe");
    picture(asOnFat, "Game.png", 64, 64);
    asOnFat.file("Game.des", "Mixed case");
    fixtures::TempDir out;
    const std::string previews = out / "shots";
    fixtures::writeFile(out / "battery", std::string("\x20\x03", 2));
    ScopedVariable battery("CAROUSEL_BATTERY", (out / "battery").c_str());

    // The "--preview=DIR" form of the option.
    const Outcome run = check({ "--preview=" + previews, copy.root() });
    ASSERT_EQ(run.status, CHECK_CARD_READ) << run.err;
    expectInOrder(run.out, { "1 Game.gpe own, 64x64 \"Mixed case\"" });
    const std::vector<std::vector<Uint32>> expected = launcherScreens(asOnFat);
    ASSERT_EQ(expected.size(), 1u);
    expectTheScreen(previews + "/001-Game.png", expected[0]);
}

TEST(CheckPreview, DrawsTheNamesAndCompanionsTheConsolesFatDriverGives)
{
    // A desktop's copy in UTF-8, and the same card as the console's driver gives it, in
    // Latin-1 with a "?" for each letter beyond it.
    Card copy;
    program(copy, "caf\xc3\xa9.gpe");
    picture(copy, "CAF\xc3\x89.png", 64, 64);
    copy.file("CAF\xc3\x89.des", "Coffee");
    program(copy, "\xc3\x89lan.gpe");
    picture(copy, "\xc3\xa9lan.png", 32, 32);
    program(copy, "\xea\xb2\x8c\xec\x9e\x84.gpe");
    picture(copy, "\xea\xb2\x8c\xec\x9e\x84.png", 48, 48);
    program(copy, "Smile \xf0\x9f\x98\x80.gpe");
    program(copy, LONG_LATIN + ".gpe");
    Card asOnFat;
    program(asOnFat, "caf\xe9.gpe");
    picture(asOnFat, "caf\xe9.png", 64, 64);
    asOnFat.file("caf\xe9.des", "Coffee");
    program(asOnFat, "\xc9lan.gpe");
    picture(asOnFat, "\xc9lan.png", 32, 32);
    program(asOnFat, "??.gpe");
    picture(asOnFat, "??.png", 48, 48);
    program(asOnFat, "Smile ??.gpe");
    char given[256];
    const char *wrong = NULL;
    // consoleName then converts under the default console options, the same ones the check's run
    // below uses.
    ASSERT_EQ(setConsoleMount(DEFAULT_CONSOLE_OPTIONS, &wrong), 0);
    // The long name as the console gives it.
    consoleName(given, sizeof given, LONG_LATIN.c_str());
    program(asOnFat, std::string(given) + ".gpe");
    fixtures::TempDir out;
    const std::string previews = out / "shots";
    fixtures::writeFile(out / "battery", std::string("\x20\x03", 2));
    ScopedVariable battery("CAROUSEL_BATTERY", (out / "battery").c_str());

    const Outcome run = check({ "--preview=" + previews, copy.root() });
    ASSERT_EQ(run.status, CHECK_CARD_READ) << run.err;
    const std::vector<std::vector<Uint32>> expected = launcherScreens(asOnFat);
    ASSERT_EQ(expected.size(), 5u);
    // The pictures' names hold "_" for each byte beyond ASCII.
    std::string safe;
    for (unsigned char byte : std::string(given))
        safe += isalnum(byte) || byte == '-' || byte == '_' || byte == '.' ? (char)byte : '_';
    std::vector<std::string> names = { "001-__.png", "003-Smile___.png", "004-caf_.png",
                                       "005-_lan.png" };
    names.insert(names.begin() + 1, "002-" + safe + ".png");
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(names[i]);
        expectTheScreen(previews + "/" + names[i], expected[i]);
    }
}

TEST(CheckPreview, DrawsNothingFromBeyondTheCardsLinks)
{
    fixtures::TempDir outside;
    fixtures::writeFile(outside / "secret.des", "SECRET first line\n");
    Card card;
    // The card's own picture, copied outside as a valid PNG, so following the link would find an
    // icon to draw.
    picture(card, "shown.png", 64, 64);
    {
        const std::string whole = fixtures::readFile(card.path("shown.png"));
        fixtures::writeFile(outside / "secret.png", whole);
    }
    program(card, "Game.gpe");
    card.link("Game.des", besideTheCard(card, outside.path()) + "/secret.des");
    card.link("Game.png", outside / "secret.png");
    program(card, "Back.gpe");
    // On the console /mnt/sd/shown.png lies on the card, so Back shows this picture.
    card.link("Back.png", "/mnt/sd/shown.png");
    // The same card as the console shows it.
    Card asOnConsole;
    // As the console shows the card: Back with the same picture, made the same way, and Game with
    // neither icon nor description.
    program(asOnConsole, "Back.gpe");
    picture(asOnConsole, "Back.png", 64, 64);
    program(asOnConsole, "Game.gpe");
    fixtures::TempDir shots;
    fixtures::writeFile(shots / "battery", std::string("\x20\x03", 2));
    ScopedVariable battery("CAROUSEL_BATTERY", (shots / "battery").c_str());

    const Outcome run = check({ "--preview", shots / "out", card.root() });
    ASSERT_EQ(run.status, CHECK_CARD_READ) << run.err;
    const std::vector<std::vector<Uint32>> expected = launcherScreens(asOnConsole);
    ASSERT_EQ(expected.size(), 2u);
    expectTheScreen(shots / "out/001-Back.png", expected[0]);
    expectTheScreen(shots / "out/002-Game.png", expected[1]);
}

// The picture with a chunk of the given type and length, all zeros, after its header: what a
// copy program's notes or a hostile card put there.
std::string withChunkAfterHeader(const std::string &picture, const std::string &type,
                                 size_t length)
{
    // The length as four bytes, most significant first, then the type, the zeros and a CRC over
    // type and data; the chunk goes in right after IHDR.
    std::string chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += (char)((length >> shift) & 0xff);
    std::string typed = type + std::string(length, '\0');
    const uint32_t crc = fixtures::pngCrc((const unsigned char *)typed.data(), typed.size());
    chunk += typed;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += (char)((crc >> shift) & 0xff);
    const size_t at = fixtures::pngChunkEnd(picture, "IHDR");
    return picture.substr(0, at) + chunk + picture.substr(at);
}

// The largest square icon with alpha (8 bits a channel, not interlaced) within the loader's
// bound on decoding work, by the weights its header gives: the file's rows six times, ours once.
int largestSquareWithAlpha()
{
    // side grows while one more pixel on a side still fits: (side + 1)² pixels of 4 bytes,
    // weighted by the file weight plus one. The loop stops at the largest side within
    // ICON_MAX_WORK, so side + 1 is the first side refused.
    long side = 0;
    while ((side + 1) * (side + 1) * 4 * (ICON_WORK_FILE_WEIGHT + 1) <= (long)ICON_MAX_WORK)
        side++;
    return (int)side;
}

// What the icon loader's bounds on a side, on the decoding work and on the bytes read make of
// pictures just past them, and of the largest square one the report names as within them; the
// fixtures are made from those bounds.
TEST(CheckIcons, NamesTheBoundThatRefusedAnIcon)
{
    struct Refused {
        const char *what;
        std::string file;
        std::string shown;
    };
    const int square = largestSquareWithAlpha();
    const std::string squareSize = std::to_string(square) + "x" + std::to_string(square);
    std::vector<Refused> refused;
    {
        fixtures::PngLayout layout;
        // One pixel past the bound on a side, and one pixel high.
        layout.width = ICON_MAX_SIDE_PIXELS + 1;
        layout.height = 1;
        refused.push_back({ "a side", fixtures::encodePng(layout),
                            "built-in: too large: " + std::to_string(layout.width) + "x1, more "
                            "than " + std::to_string(ICON_MAX_SIDE_PIXELS) + " pixels on a side" });
    }
    fixtures::PngLayout withAlpha;
    withAlpha.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    withAlpha.width = withAlpha.height = square;
    // The largest square within the work bound is accepted and reduced.
    refused.push_back({ "the largest square with alpha", fixtures::encodePng(withAlpha),
                        "own, reduced from " + squareSize });
    // One pixel more on each side passes the work bound.
    withAlpha.width = withAlpha.height = square + 1;
    const std::string past = std::to_string(square + 1) + "x" + std::to_string(square + 1);
    refused.push_back({ "the decoding work", fixtures::encodePng(withAlpha),
                        "built-in: too large: " + past + ", more to decode than a " + squareSize
                        + " icon with alpha" });
    // A 1x1 picture with a chunk of ICON_MAX_FILE_BYTES zeros before its image data, so the file
    // passes the byte bound before its picture ends. By PNG's naming rule the small first letter
    // of "caRo" makes it an ancillary chunk, which decoders may skip.
    refused.push_back({ "the bytes read",
                        withChunkAfterHeader(fixtures::onePngColour(1, 1, 200, 0, 0), "caRo",
                                             ICON_MAX_FILE_BYTES),
                        "built-in: too large: the file holds more than "
                        + fixtures::byteAmount(ICON_MAX_FILE_BYTES) + " before its picture ends" });
    for (const Refused &icon : refused) {
        SCOPED_TRACE(icon.what);
        Card card;
        program(card, "Big.gpe");
        card.file("Big.png", icon.file);
        const Outcome run = check({ card.root() });
        EXPECT_NE(run.out.find(icon.shown), std::string::npos) << icon.shown << "\n" << run.out;
    }
}

// The catalogue, below its root: each program's folder, file and name, the folder as the
// check holds it when asked.
std::vector<std::string> catalogueBelow(const std::string &root, bool check)
{
    std::vector<std::string> listed;
    for (int i = 0; i < entryCount; i++) {
        // Only the folder's source differs between the two; file and name are read from Catalogue
        // in both cases.
        const std::string dir = check ? cardEntries[i].dir : Catalogue[i].dir;
        // Every folder must begin with root, which is cut off so the two lists compare.
        EXPECT_EQ(dir.compare(0, root.size(), root), 0) << dir;
        listed.push_back(dir.substr(root.size()) + " | " + Catalogue[i].file + " | "
                         + Catalogue[i].name);
    }
    return listed;
}

void makeLinkedCard(const Card &card)
{
    for (const char *folder : { "a", "a/b", "z", ".hidden" })
        card.dir(folder);
    program(card, "a/A.gpe");
    program(card, "a/b/B.gpe");
    // again is a second way into a, a/b/up leads back to the root, z/deep is a second way into
    // a/b, Z2.gpe is a link to a program, and gone leads nowhere.
    card.link("again", "a");
    card.link("a/b/up", "../..");
    card.link("z/deep", "../a/b");
    program(card, "z/Z.gpe");
    card.link("Z2.gpe", "z/Z.gpe");
    card.link("gone", "nowhere");
    program(card, ".hidden/H.gpe");
}

// Under options that keep this PC's names as they are, the check's walk and the launcher's
// own give one catalogue, on cards with links back up, second ways into a folder, links to
// programs and hidden folders.
TEST(CheckWalk, ListsWhatTheLaunchersOwnWalkLists)
{
    const std::function<void(const Card &)> cards[] = { makeMessyCard, makeNamesCard,
                                                         makeLinkedCard };
    for (const auto &make : cards) {
        Card card;
        make(card);
        fixtures::TempDir scratch;
        // scratch/sd links to the card, so the launcher, with its storage at scratch, walks the
        // card as sd.
        ASSERT_EQ(symlink(card.root().c_str(), (scratch / "sd").c_str()), 0);

        ScopedVariable storage("CAROUSEL_STORAGE", scratch.path().c_str());
        resetCatalogue();
        scanStorage();
        // Folders below scratch + "/" are listed without that prefix.
        const std::vector<std::string> launcher = catalogueBelow(scratch.path() + "/", false);

        // The check is given the card's real path, with no links in it.
        char real[PATH_MAX];
        ASSERT_NE(realpath(card.root().c_str(), real), nullptr);
        const char *wrong = NULL;
        // utf8 keeps names as their bytes, so the console's naming changes nothing and the two
        // catalogues can match.
        ASSERT_EQ(setConsoleMount("iocharset=utf8", &wrong), 0);
        clearFindings();
        gatherCardFolders(real);
        setCardRoot(real);
        // The working folder is kept as an open descriptor while the walk runs from scratch, then
        // restored with fchdir.
        const int home = open(".", O_RDONLY);
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
        ASSERT_EQ(walkCard(NULL), 0);
        followConsoleNames("ext4", "rw");
        const std::vector<std::string> check = catalogueBelow(WALK_ROOT, true);
        ASSERT_EQ(fchdir(home), 0);
        close(home);
        // Everything the check's walk set up is undone, and the default console options are
        // restored, before the next card.
        forgetCardFolders();
        clearFindings();
        resetCatalogue();
        setConsoleMount(DEFAULT_CONSOLE_OPTIONS, &wrong);

        // A non-empty launcher list keeps the comparison from passing on two empty lists.
        EXPECT_FALSE(launcher.empty());
        EXPECT_EQ(check, launcher);
    }
}

}  // namespace
