// The card check's parts on their own: lines escaped and broken for a terminal, file system
// types read from a mount table, the icon column's words for each outcome, and the notes
// worked out from a program's facts.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <unistd.h>
#include <string.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/icon.h"
#include "check/facts.h"
#include "check/findings.h"
#include "check/mounts.h"
#include "check/names.h"
#include "check/output.h"
#include "check/png_file.h"
#include "check/report.h"
#include "platform/platform.h"

#include "support/capture.h"
#include "support/fixtures.h"
#include "support/png.h"

namespace {

std::string printed(const OutputLine &line, int width, int indent)
{
    FILE *file = tmpfile();
    printLine(file, line, width, indent);
    return fixtures::readAndClose(file);
}

// The same bytes take two paths. addCardPath shows them as this PC shows a file name: valid UTF-8
// is kept and any other byte becomes a \xNN escape, so a lone 0xE9 prints as the four characters
// \xe9. addDrawnText takes every byte as a Latin-1 letter and writes it as UTF-8, so that one byte
// becomes two. Both escape C0 and C1 controls, DEL and a literal backslash, so no printed line can
// carry a terminal command.
TEST(CheckOutput, ShowsCardTextWithEveryByteThatCouldSteerATerminalEscaped)
{
    struct Case {
        const char *what;
        std::string bytes;
        std::string asPath;   // as this PC shows a file name
        std::string asDrawn;  // as the launcher draws it, Latin-1
    };
    const Case cases[] = {
        { "plain", "Tetris 2", "Tetris 2", "Tetris 2" },
        { "UTF-8 letters", "Caf\xc3\xa9", "Caf\xc3\xa9", "Caf\xc3\x83\xc2\xa9" },
        { "a Latin-1 letter", "b\xe9ta", "b\\xe9ta", "b\xc3\xa9ta" },
        { "escape and bell", "\x1b]0;t\x07", "\\x1b]0;t\\x07", "\\x1b]0;t\\x07" },
        { "return, newline, tab", "a\rb\nc\td", "a\\rb\\nc\\td", "a\\rb\\nc\\td" },
        { "DEL and a C1 byte", "\x7f\x9b", "\\x7f\\x9b", "\\x7f\\x9b" },
        { "a C1 control in UTF-8", "\xc2\x9b", "\\xc2\\x9b", "\xc3\x82\\x9b" },
        { "a direction override", "\xe2\x80\xae" "x", "\\xe2\\x80\\xaex", "\xc3\xa2\\x80\xc2\xaex" },
        { "a backslash", "a\\b", "a\\\\b", "a\\\\b" },
        { "an overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\xc3\x80\xc2\xaf" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OutputLine line;
        startLine(line);
        addCardPath(line, c.bytes.c_str());
        EXPECT_EQ(printed(line, 0, 0), c.asPath + "\n");
        // Calling startLine again empties the line, so the second print holds only the drawn form
        // and not the path as well.
        startLine(line);
        addDrawnText(line, c.bytes.c_str());
        EXPECT_EQ(printed(line, 0, 0), c.asDrawn + "\n");
    }
}

// Words are escaped by the same rule as card text. The newline inside the words comes out as \x0a,
// not \n, while the real newline that ends the printed line is still written once.
TEST(CheckOutput, EscapesWhatWasAddedAsWordsToo)
{
    OutputLine line;
    startLine(line);
    addWords(line, "left \x1b[2K\xc2\x85 over\n");
    EXPECT_EQ(printed(line, 0, 0), "left \\x1b[2K\\xc2\\x85 over\\x0a\n");
}

TEST(CheckOutput, BreaksLongLinesAtSpacesPastTheIndent)
{
    struct Case {
        const char *what;
        std::string text;
        int width;
        int indent;
        std::string shown;
    };
    // Traces of the breaking rule. With width 10 and indent 2, "one two" fits, and adding " three"
    // would make 13 columns, so the line breaks there. Each following line starts with two spaces.
    // With no space to break at, the text is cut where the line is full: ten letters, then three
    // spaces of indent and the rest. In the indent-6 case the only spaces lie within the first six
    // columns, so the line is cut hard at column 10.
    const Case cases[] = {
        { "fits", "one two three", 20, 4, "one two three\n" },
        { "exactly fits", "abcde fghij", 11, 2, "abcde fghij\n" },
        { "at a space", "one two three four", 10, 2, "one two\n  three\n  four\n" },
        { "no space: broken where full", "abcdefghijklmnop", 10, 3, "abcdefghij\n   klmnop\n" },
        { "a space at the indent is no place to break", "  12  abcdefghijkl", 10, 6,
          "  12  abcd\n      efgh\n      ijkl\n" },
        { "UTF-8 counts one column a letter", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 x", 4, 0,
          "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\nx\n" },
        { "no width: whole", "one two three four", 0, 2, "one two three four\n" },
        { "trailing spaces dropped", "pad   ", 0, 0, "pad\n" },
        { "empty", "", 80, 4, "\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OutputLine line;
        startLine(line);
        addWords(line, c.text.c_str());
        EXPECT_EQ(printed(line, c.width, c.indent), c.shown);
    }
}

TEST(CheckMounts, FindTheTypeOfTheMountThatHoldsAPath)
{
    // Lines in the kernel's mountinfo layout. The file system type comes after the lone "-" field,
    // so a varying count of optional fields such as "shared:1" or "master:2 unbindable" must not
    // shift it. A space in a mount point is written as \040.
    const std::string table =
        "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "40 27 8:17 / /media/you/GP2X rw,nosuid,nodev shared:5 - vfat /dev/sdb1 "
        "rw,fmask=0022,showexec\n"
        "41 27 8:33 / /media/you/My\\040Card rw - exfat /dev/sdc1 rw\n"
        "42 27 8:49 / /media/you/GP2X2 rw - ntfs3 /dev/sdd1 rw\n"
        "43 40 0:50 / /media/you/GP2X/inner rw - tmpfs tmpfs rw\n"
        "44 27 8:65 / /mnt/over rw - ext4 /dev/sde1 rw\n"
        "45 27 8:66 / /mnt/over rw master:2 unbindable - vfat /dev/sde2 rw\n";
    struct Case {
        const char *path;
        const char *type;
    };
    // The longest mount point that is a whole-component prefix of the path wins.
    // "/media/you/GP2Xtra" does not match the GP2X mount and falls back to the root's ext4. The
    // nested "inner" tmpfs beats its vfat parent. Of the two mounts on /mnt/over, the later line
    // wins.
    const Case cases[] = {
        { "/media/you/GP2X", "vfat" },
        { "/media/you/GP2X/games/Tetris.gpe", "vfat" },
        { "/media/you/GP2X2/x.gpe", "ntfs3" },
        { "/media/you/GP2Xtra/x.gpe", "ext4" },
        { "/media/you/My Card/x.gpe", "exfat" },
        { "/media/you/GP2X/inner/x.gpe", "tmpfs" },
        { "/mnt/over/x.gpe", "vfat" },
        { "/home/you/copy/x.gpe", "ext4" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char type[MOUNT_TYPE_SIZE];
        mountTypeIn(table.c_str(), c.path, type, sizeof type);
        EXPECT_STREQ(type, c.type);
    }
    // An empty table must still overwrite the buffer with an empty type, not leave what it held
    // before.
    char type[MOUNT_TYPE_SIZE] = "stale";
    mountTypeIn("", "/x", type, sizeof type);
    EXPECT_STREQ(type, "");
    char options[256];
    // The options returned are the super options after the source field, "rw,fmask=0022,showexec",
    // and not the per-mount "rw,nosuid,nodev". For /mnt/over they come from the later of its two
    // lines.
    mountOptionsIn(table.c_str(), "/media/you/GP2X/games", options, sizeof options);
    EXPECT_STREQ(options, "rw,fmask=0022,showexec");
    mountOptionsIn(table.c_str(), "/mnt/over", options, sizeof options);
    EXPECT_STREQ(options, "rw");
}

TEST(CheckMounts, OnlyFileSystemsKnownToKeepPermissionBitsKeepThem)
{
    // The answer has three values. Only the names listed first give KEPT, FAT-style names give
    // MADE_UP, and FUSE names, names not listed and the empty name all give UNKNOWN.
    for (const char *kept : { "ext4", "ext2", "btrfs", "xfs", "tmpfs", "overlay" })
        EXPECT_EQ(executeBitsOn(kept), EXECUTE_BITS_KEPT) << kept;
    for (const char *madeUp : { "vfat", "msdos", "exfat", "ntfs", "ntfs3" })
        EXPECT_EQ(executeBitsOn(madeUp), EXECUTE_BITS_MADE_UP) << madeUp;
    // A FUSE driver can put any file system behind any name.
    for (const char *unknown : { "fuseblk", "fuse", "fuse.fusefat", "fuse.sshfs", "hfsplus", "" })
        EXPECT_EQ(executeBitsOn(unknown), EXECUTE_BITS_UNKNOWN) << unknown;
}

// What the code writes to standard error while it runs, through the descriptor.
template <typename Action>
std::string standardErrorOf(Action action)
{
    // Flushing first keeps text buffered before the capture from landing in the capture file.
    fflush(stderr);
    FILE *file = tmpfile();
    // The duplicate keeps the real standard error open so it can be put back afterwards.
    const int saved = dup(STDERR_FILENO);
    // Redirecting descriptor 2 itself catches anything written to it, including writes that bypass
    // the stderr stream.
    dup2(fileno(file), STDERR_FILENO);
    action();
    // Flushing again before restoring sends anything still buffered in stderr into the file rather
    // than to the terminal.
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return fixtures::readAndClose(file);
}

TEST(CheckPng, AFullDiskIsAnErrnoAndNotALineOfLibpngs)
{
    // A 4 by 4 picture at three bytes a pixel, all zero; only the failing write matters here.
    const unsigned char rgb[4 * 4 * 3] = { 0 };
    int result = 0;
    const std::string said = standardErrorOf([&] {
        FILE *full = fopen("/dev/full", "wb");
        // A fatal assertion inside the lambda returns from the lambda only. result then stays 0
        // and the check below fails as well.
        ASSERT_NE(full, nullptr);
        // Unbuffered: the first write fails inside libpng, as a disk that fills does.
        setvbuf(full, NULL, _IONBF, 0);
        result = writePng(full, rgb, 4, 4);
    });
    // writePng must hand back the errno of the failed write and keep the error off standard error,
    // where the expected empty string is compared.
    EXPECT_EQ(result, ENOSPC);
    EXPECT_EQ(said, "");
}

TEST(CheckPng, OnlyPicturesTheCheckWroteCarryItsMark)
{
    const unsigned char rgb[2 * 2 * 3] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    fixtures::TempDir folder;
    ASSERT_EQ(writePngFile((folder / "ours.png").c_str(), rgb, 2, 2), 0);
    const std::string ours = fixtures::readFile(folder / "ours.png");
    const std::string theirs = fixtures::onePngColour(2, 2, 1, 2, 3);
    struct Case {
        const char *what;
        std::string bytes;
        bool marked;
    };
    // Changing the mark's first letter to a capital keeps the file's length and layout, so only
    // the text itself decides the answer.
    std::string otherText = ours;
    otherText[otherText.find("carousel-check")] = 'C';
    const Case cases[] = {
        { "written by the check", ours, true },
        { "cut after the mark", ours.substr(0, PNG_MARK_PREFIX_SIZE), true },
        { "cut inside the mark", ours.substr(0, PNG_MARK_PREFIX_SIZE - 1), false },
        { "another program's picture", theirs, false },
        { "another text in the mark's place", otherText, false },
        { "a photo", "photo", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hasPreviewMark((const unsigned char *)c.bytes.data(), c.bytes.size()) != 0,
                  c.marked);
    }
}

// Builds zeroed facts with the icon path marked as fitting, so the words depend only on the icon's
// outcome, size and limit. It returns the line's text before any printing, so no escaping or
// breaking applies.
std::string iconWords(IconOutcome outcome, int width, int height, IconLimit limit)
{
    ProgramFacts facts;
    memset(&facts, 0, sizeof facts);
    facts.iconFile.pathFits = 1;
    facts.icon.outcome = outcome;
    facts.icon.width = width;
    facts.icon.height = height;
    facts.icon.limit = limit;
    OutputLine line;
    startLine(line);
    addIconText(line, facts);
    return line.text;
}

// The largest square icon with alpha (8 bits a channel, not interlaced) within the loader's
// bound on decoding work, by the weights its header gives: the file's rows six times, ours once.
long largestSquareWithAlpha()
{
    long side = 0;
    // The cost of a side is pixels × 4 bytes × (ICON_WORK_FILE_WEIGHT + 1). For example, with a
    // weight of 6 and a bound of 2800, side 10 costs 2800 and is allowed, while side 11 costs
    // 3388, so the loop stops at 10. The long cast keeps the comparison in long arithmetic.
    while ((side + 1) * (side + 1) * 4 * (ICON_WORK_FILE_WEIGHT + 1) <= (long)ICON_MAX_WORK)
        side++;
    return side;
}

// The bounds' figures come from the loader's own constants, whatever they are set to.
// The check's near misses and the launcher's programs come from one rule.
TEST(CheckWalk, FindsAProgramsExtensionAsTheLauncherTakesIt)
{
    struct Case {
        const char *name;
        int at;
    };
    const Case cases[] = {
        { "Game.gpe", 4 },        { "GAME.GPU", 4 },      { "tetris.gpe.txt", 6 },
        { "a.gpe.gpu~", 5 },      { "snes.gpe~", 4 },     { "Doom.GpE.lnk", 4 },
        { ".gpe", 0 },            { "gpe", -1 },          { "Game.gp", -1 },
        { "Game.gpx", -1 },       { "Game.g\xd0\xe5", -1 }, { "", -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lastProgramExtension(c.name), c.at);
        const size_t length = strlen(c.name);
        // A name is a program only when its extension ends it: index plus four equals the length.
        // "snes.gpe~" has its extension at 4 but is not a program.
        EXPECT_EQ(isProgramName(c.name) != 0, c.at >= 0 && (size_t)c.at + 4 == length);
    }
}

TEST(CheckIcons, SayWhyTheBuiltInIconIsShown)
{
    const std::string square = std::to_string(largestSquareWithAlpha());
    struct Case {
        IconOutcome outcome;
        int width, height;
        IconLimit limit;
        std::string words;
    };
    // Each figure in the expected words is built from the same constants the code uses, so the
    // test keeps holding if a bound changes. For the file limit the 1x1 size is not shown at all.
    const Case cases[] = {
        { ICON_OWN, 64, 64, ICON_LIMIT_NONE, "own, 64x64" },
        { ICON_REDUCED, 640, 480, ICON_LIMIT_NONE,
          "own, reduced from 640x480, not square, so stretched to a square" },
        { ICON_MISSING, 0, 0, ICON_LIMIT_NONE, "built-in: missing" },
        { ICON_DAMAGED, 16, 16, ICON_LIMIT_NONE, "built-in: damaged or cut short" },
        { ICON_ZERO_SIZED, 0, 5, ICON_LIMIT_NONE, "built-in: zero-sized (0x5)" },
        { ICON_TOO_LARGE, 2000, 10, ICON_LIMIT_SIDE,
          "built-in: too large: 2000x10, more than " + std::to_string(ICON_MAX_SIDE_PIXELS)
          + " pixels on a side" },
        { ICON_TOO_LARGE, 1024, 600, ICON_LIMIT_WORK,
          "built-in: too large: 1024x600, more to decode than a " + square + "x" + square
          + " icon with alpha" },
        { ICON_TOO_LARGE, 1, 1, ICON_LIMIT_FILE,
          "built-in: too large: the file holds more than " + fixtures::byteAmount(ICON_MAX_FILE_BYTES)
          + " before its picture ends" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(iconWords(c.outcome, c.width, c.height, c.limit), c.words);
}

// The notes under a row and the summary's count of those that change the screen come from the
// facts alone, before anything is printed; a file off the card gets no fix to paste.
TEST(CheckNotes, AreWorkedOutAndCountedFromTheFacts)
{
    struct Case {
        const char *what;
        void (*set)(ProgramFacts &facts);
        const char *file;
        const char *name;
        std::vector<NoteKind> notes;
        int screenNotes;
    };
    // Each case's set is a lambda with no capture, which converts to the plain function pointer
    // the field holds. The note order is compared exactly.
    const Case cases[] = {
        { "plain", [](ProgramFacts &) {}, "game.gpe", "game", {}, 0 },
        { "icon too large, with its fix",
          [](ProgramFacts &f) { f.icon.outcome = ICON_TOO_LARGE; },
          "game.gpe", "game", { NOTE_FIX_ICON_SIZE }, 1 },
        { "icon damaged: counted, no fix",
          [](ProgramFacts &f) { f.icon.outcome = ICON_DAMAGED; },
          "game.gpe", "game", {}, 1 },
        { "carriage return at the end, fixed",
          [](ProgramFacts &f) { copyText(f.description, sizeof f.description, "Zap\r"); },
          "game.gpe", "game", { NOTE_DESCRIPTION_ENDS_IN_RETURN, NOTE_FIX_RETURNS }, 1 },
        { "UTF-8 description off the card: noted, counted, not fixed",
          [](ProgramFacts &f) {
              copyText(f.description, sizeof f.description, "caf\xc3\xa9\r!");
              f.descriptionUtf8 = 1;
              f.descriptionFile.offCard = 1;
          },
          "game.gpe", "game",
          { NOTE_DESCRIPTION_OFF_CARD, NOTE_DESCRIPTION_HOLDS_RETURN, NOTE_DESCRIPTION_UTF8 }, 2 },
        { "companions found by case: noted, not counted",
          [](ProgramFacts &f) {
              copyText(f.iconFile.foundAs, sizeof f.iconFile.foundAs, "GAME.PNG");
              copyText(f.descriptionFile.foundAs, sizeof f.descriptionFile.foundAs, "GAME.DES");
          },
          "game.gpe", "game", { NOTE_ICON_FOUND_AS, NOTE_DESCRIPTION_FOUND_AS }, 0 },
        { "empty name and unreadable program: noted, not counted",
          [](ProgramFacts &f) { f.programError = EIO; }, ".gpe", "",
          { NOTE_PROGRAM_UNREADABLE, NOTE_NAME_EMPTY }, 0 },
        { "UTF-8 name the driver translates: no note",
          [](ProgramFacts &f) { f.nameUtf8 = 1; }, "caf\xc3\xa9.gpe", "caf\xe9", {}, 0 },
        { "Latin-1 name: noted, not counted",
          [](ProgramFacts &) {}, "caf\xe9.gpe", "caf\xe9", { NOTE_NAME_LATIN1 }, 0 },
        { "letters lost and the name cut: both counted",
          [](ProgramFacts &f) {
              f.nameLosesLetters = 1;
              f.nameOffScreen = 1;
          },
          "\xea\xb2\x8c.gpe", "?", { NOTE_NAME_LOSES_LETTERS, NOTE_NAME_OFF_SCREEN }, 2 },
        { "description cut twice",
          [](ProgramFacts &f) {
              copyText(f.description, sizeof f.description, "long");
              f.descriptionCut = 1;
              f.descriptionOffScreen = 1;
          },
          "game.gpe", "game", { NOTE_DESCRIPTION_CUT, NOTE_DESCRIPTION_OFF_SCREEN }, 2 },
    };
    // The name notes depend on the console charset, and a Latin-1 name is noted only under a
    // Latin-1 console mount, so the test needs that state first.
    ASSERT_EQ(consoleMount.charset, CHARSET_LATIN1);
    // workOutNotes also adds each program's screen notes to the global findings count. That count
    // starts from zero here and is checked against the sum of every case.
    findings.screenNotes = 0;
    int total = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFacts facts;
        memset(&facts, 0, sizeof facts);
        facts.iconFile.pathFits = 1;
        // A missing icon shows the built-in one with no note. Starting every case from that, with
        // the description read and both paths fitting, means the plain case yields no notes.
        facts.icon.outcome = ICON_MISSING;
        facts.descriptionFile.pathFits = 1;
        facts.descriptionState = DESCRIPTION_READ;
        c.set(facts);
        workOutNotes(c.file, c.name, facts);
        EXPECT_EQ(std::vector<NoteKind>(facts.notes, facts.notes + facts.noteCount), c.notes);
        EXPECT_EQ(facts.screenNotes, c.screenNotes);
        total += c.screenNotes;
    }
    EXPECT_EQ(findings.screenNotes, total);
    // Zeroing the global count again leaves later tests a clean count.
    findings.screenNotes = 0;
}

// What the console's FAT driver gives for a long name, from its UTF-8 on this PC.
TEST(CheckNames, GivesEachNameAsTheConsolesDriverDoes)
{
    struct Case {
        const char *options;
        std::string pc;
        std::string console;
        bool loses;
    };
    const Case cases[] = {
        { "codepage=850,iocharset=iso8859-1", "Tetris", "Tetris", false },
        { "codepage=850,iocharset=iso8859-1", "Caf\xc3\xa9", "Caf\xe9", false },
        { "codepage=850,iocharset=iso8859-1", "\xc3\xbf\xc2\xa0", "\xff\xa0", false },
        // Each UTF-16 unit beyond Latin-1 a "?": Hangul one each, an emoji two.
        { "codepage=850,iocharset=iso8859-1", "\xea\xb2\x8c\xec\x9e\x84", "??", true },
        { "codepage=850,iocharset=iso8859-1", "Smile \xf0\x9f\x98\x80", "Smile ??", true },
        { "codepage=850,iocharset=iso8859-1", "a\xe2\x80\xa6z", "a?z", true },
        // As a PC's own mount gives it when its options keep no UTF-8.
        { "codepage=850,iocharset=iso8859-1", "??", "??", true },
        // A byte that is no UTF-8 is taken as the Latin-1 letter it is.
        { "codepage=850,iocharset=iso8859-1", "Caf\xe9", "Caf\xe9", false },
        { "iocharset=utf8", "Caf\xc3\xa9 \xf0\x9f\x98\x80", "Caf\xc3\xa9 \xf0\x9f\x98\x80",
          false },
        { "utf8", "\xea\xb2\x8c", "\xea\xb2\x8c", false },
    };
    const char *wrong = NULL;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pc);
        // The console mount is global state, so each case sets its own options before converting.
        ASSERT_EQ(setConsoleMount(c.options, &wrong), 0);
        char given[64];
        // consoleName returns the length of the whole converted name, and consoleLength must agree
        // with it.
        EXPECT_EQ(consoleName(given, sizeof given, c.pc.c_str()), c.console.size());
        EXPECT_EQ(std::string(given), c.console);
        EXPECT_EQ(consoleLength(c.pc.c_str()), c.console.size());
        EXPECT_EQ(losesLetters(c.pc.c_str()) != 0, c.loses);
    }
    // Cut to the room given, the whole length still told.
    ASSERT_EQ(setConsoleMount(DEFAULT_CONSOLE_OPTIONS, &wrong), 0);
    char small[4];
    // Only three bytes and the terminator fit in four bytes of room, yet the full Latin-1 length
    // of 10 is returned. The two-byte letter becomes one byte, so 11 PC bytes give 10.
    EXPECT_EQ(consoleName(small, sizeof small, "Caf\xc3\xa9 Racer"), 10u);
    EXPECT_STREQ(small, "Caf");
}

TEST(CheckNames, ComparesBlindToCaseAsTheConsolesDriverDoes)
{
    const char *wrong = NULL;
    ASSERT_EQ(setConsoleMount(DEFAULT_CONSOLE_OPTIONS, &wrong), 0);
    EXPECT_TRUE(sameOnConsole("caf\xe9.png", "CAF\xc9.PNG"));
    EXPECT_TRUE(sameOnConsole("\xc9lan", "\xe9LAN"));
    EXPECT_TRUE(sameOnConsole("??.png", "??.PNG"));
    // The multiplication and division signs, sharp s and y with diaeresis have no other case.
    EXPECT_FALSE(sameOnConsole("\xd7", "\xf7"));
    // Folding is one byte to one byte, so one byte never matches two letters.
    EXPECT_FALSE(sameOnConsole("\xdf", "SS"));
    EXPECT_FALSE(sameOnConsole("caf\xe9", "cafe"));
    // Names of different lengths never compare equal.
    EXPECT_FALSE(sameOnConsole("ab", "abc"));
    // Under UTF-8 only A to Z fold.
    ASSERT_EQ(setConsoleMount("iocharset=utf8", &wrong), 0);
    EXPECT_TRUE(sameOnConsole("Game.PNG", "game.png"));
    EXPECT_FALSE(sameOnConsole("caf\xc3\xa9", "CAF\xc3\x89"));
    // Restoring the default options keeps the utf8 setting from leaking into later tests.
    ASSERT_EQ(setConsoleMount(DEFAULT_CONSOLE_OPTIONS, &wrong), 0);
}

TEST(CheckNames, TakesTheOptionsOfAVfatMount)
{
    const char *wrong = NULL;
    struct Case {
        const char *options;
        const char *taken;  // NULL when refused
        const char *wrong;
    };
    // Accepted options are written back in one form with codepage first. A missing codepage
    // becomes 437, a missing iocharset becomes iso8859-1, and a bare "utf8" becomes
    // iocharset=utf8. On refusal, wrong points at the offending option's text.
    const Case cases[] = {
        { "codepage=850,iocharset=iso8859-1", "codepage=850,iocharset=iso8859-1", NULL },
        { "iocharset=utf8", "codepage=437,iocharset=utf8", NULL },
        { "utf8,codepage=850", "codepage=850,iocharset=utf8", NULL },
        { "", "codepage=437,iocharset=iso8859-1", NULL },
        { "codepage=932", NULL, "codepage=932" },
        { "codepage=850,iocharset=koi8-r", NULL, "iocharset=koi8-r" },
        { "shortname=mixed", NULL, "shortname=mixed" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        // Resetting before each case means every case starts from the same known options.
        ASSERT_EQ(setConsoleMount(DEFAULT_CONSOLE_OPTIONS, &wrong), 0);
        const int refused = setConsoleMount(c.options, &wrong);
        EXPECT_EQ(refused != 0, c.taken == NULL);
        if (c.taken != NULL)
            EXPECT_STREQ(consoleOptions, c.taken);
        else
            EXPECT_STREQ(wrong, c.wrong);
    }
    ASSERT_EQ(setConsoleMount(DEFAULT_CONSOLE_OPTIONS, &wrong), 0);
    EXPECT_STREQ(consoleOptions, DEFAULT_CONSOLE_OPTIONS);
}

// An 8.3 name with no long one holds code page bytes: this PC's mount shows them in its own
// code page, the console reads them in its own.
TEST(CheckNames, ReadsAnEightDotThreeNameInTheConsolesCodePage)
{
    const char *wrong = NULL;
    struct Case {
        const char *console;
        const char *pcOptions;
        std::string pc;
        std::string given;
    };
    const Case cases[] = {
        // Byte 0x9B: "¢" in code page 437, "ø" in 850.
        { "codepage=850,iocharset=iso8859-1", "rw,codepage=437,iocharset=utf8,shortname=mixed",
          "SP\xc2\xa2L", "SP\xf8L" },
        { "codepage=850,iocharset=iso8859-1", "rw,codepage=850,iocharset=utf8", "SP\xc3\xb8L",
          "SP\xf8L" },
        // Byte 0x81 is "ü" in both.
        { "codepage=850,iocharset=iso8859-1", "rw,iocharset=utf8", "\xc3\xbc" "BER",
          "\xfc" "BER" },
        // Byte 0xB0, a shade in both: no Latin-1 letter.
        { "codepage=850,iocharset=iso8859-1", "rw,iocharset=utf8", "\xe2\x96\x91.GPE", "?.GPE" },
        { "codepage=850,iocharset=utf8", "rw,codepage=437,utf8", "SP\xc2\xa2L", "SP\xc3\xb8L" },
        { "codepage=850,iocharset=iso8859-1", "rw,codepage=437", "GAME.GPE", "GAME.GPE" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pc);
        ASSERT_EQ(setConsoleMount(c.console, &wrong), 0);
        char given[64];
        // The PC's name is read back to bytes in the PC mount's code page, defaulting to 437 when
        // its options give none. Those bytes are then read in the console's code page and written
        // in the console's iocharset. A byte with no Latin-1 letter becomes "?", and under a utf8
        // console the result stays UTF-8.
        EXPECT_EQ(consoleShortName(given, sizeof given, c.pc.c_str(), pcMountOf(c.pcOptions)),
                  c.given.size());
        EXPECT_EQ(std::string(given), c.given);
    }
    ASSERT_EQ(setConsoleMount(DEFAULT_CONSOLE_OPTIONS, &wrong), 0);
}

}  // namespace
