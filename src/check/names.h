// Names as the console's FAT driver gives them: the names a PC holds (UTF-8 on a desktop's
// mount of the card, or on a copy of it) turned into the bytes the launcher reads from its
// card, under the mount options the console's card is assumed to have, and compared blind to
// letter case as that driver compares them.
#ifndef CAROUSEL_CHECK_NAMES_H
#define CAROUSEL_CHECK_NAMES_H

#include <stddef.h>

// What the console's driver makes of a long name's UTF-16 units.
enum ConsoleCharset {
    // Latin-1: a unit up to U+00FF is its byte, any other a "?" (an emoji, two units, gives
    // two); letter case is told apart by none of Latin-1's letters.
    CHARSET_LATIN1,
    // UTF-8: the bytes as the PC holds them; case is blind across A to Z only.
    CHARSET_UTF8
};

struct ConsoleMount {
    ConsoleCharset charset;
    // The code page an 8.3 name without a long one is read in: 437 or 850.
    int codepage;
};

// Those of the console's own card (vfat codepage=850,iocharset=iso8859-1), also what Linux
// 2.4 takes when no option says otherwise.
extern const char DEFAULT_CONSOLE_OPTIONS[];

// The options the check assumes, DEFAULT_CONSOLE_OPTIONS until setConsoleMount.
extern ConsoleMount consoleMount;
extern char consoleOptions[64];

// Takes a vfat option list ("codepage=850,iocharset=utf8", "utf8"): codepage 437 or 850,
// iocharset iso8859-1 or utf8, and utf8 itself. Returns 0, or 1 with the option not understood
// in *wrong (a pointer into a copy that lives until the next call).
int setConsoleMount(const char *options, const char **wrong);

// The bytes the console's driver gives for a long name the PC holds as name (UTF-8; a byte
// that is no part of UTF-8 is taken as the Latin-1 letter it would be). Returns the length,
// even where out (of size bytes) holds only the start of it.
size_t consoleName(char *out, size_t size, const char *name);

// The length of consoleName's result.
size_t consoleLength(const char *name);

// Whether the console's driver gives name with a "?" for a letter it cannot translate, or
// the name holds a "?" already: no FAT name does, so that is one a PC's own mount gave when
// its options do not give UTF-8.
int losesLetters(const char *name);

// A byte of a console name with its letter case folded as the console's driver folds it.
unsigned char consoleFold(unsigned char byte);

// Whether two console names are one name to the console's driver, which finds either by the
// other.
int sameOnConsole(const char *a, const char *b);

// How this PC's own vfat mount of the card shows an 8.3 name that has no long one: read in its
// code page, given in UTF-8 or else in Latin-1.
struct PcMount {
    int codepage;
    int utf8;
};

// From the mount's own options as the kernel's table lists them ("rw,codepage=437,
// iocharset=utf8"); a code page it does not list or the check does not know is 437.
PcMount pcMountOf(const char *options);

// The bytes the console's driver gives for an 8.3 name with no long one, which this PC's
// mount shows as name: the code page's bytes on the card read in the console's code page.
// Returns the length, as consoleName does.
size_t consoleShortName(char *out, size_t size, const char *name, const PcMount &pc);

// The Unicode character for a byte of an 8.3 name in the code page (437 or 850).
unsigned long codepageCharacter(int codepage, unsigned char byte);

// The byte of the code page for a Unicode character, or 0 when it has none.
unsigned char codepageByte(int codepage, unsigned long character);

#endif
