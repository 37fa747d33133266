// The console's FAT driver's view of names: the translation of a long name into the bytes the
// launcher reads, its case folding, and the code pages of 8.3 names.
#include "check/names.h"

#include <stdlib.h>
#include <string.h>

#include "check/output.h"
#include "platform/platform.h"

// Keep this text, the starting value of consoleOptions and the starting consoleMount in agreement:
// together they are what the check assumes and reports until setConsoleMount succeeds.
const char DEFAULT_CONSOLE_OPTIONS[] = "codepage=850,iocharset=iso8859-1";

// setConsoleMount replaces this and consoleOptions together, and only after a whole option list
// has been understood.
ConsoleMount consoleMount = { CHARSET_LATIN1, 850 };
char consoleOptions[64] = "codepage=850,iocharset=iso8859-1";

// The Unicode character for each byte from 0x80 to 0xff, indexed by byte minus 0x80; lower bytes
// are ASCII and never looked up here.
static const unsigned short CODEPAGE_437[128] = {
    0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7,
    0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee, 0x00ec, 0x00c4, 0x00c5,
    0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9,
    0x00ff, 0x00d6, 0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192,
    0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa, 0x00ba,
    0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510,
    0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f,
    0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b,
    0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580,
    0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4,
    0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229,
    0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7, 0x2248,
    0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0,
};
// Laid out as CODEPAGE_437; codepageTable picks this one for 850 alone.
static const unsigned short CODEPAGE_850[128] = {
    0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7,
    0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee, 0x00ec, 0x00c4, 0x00c5,
    0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9,
    0x00ff, 0x00d6, 0x00dc, 0x00f8, 0x00a3, 0x00d8, 0x00d7, 0x0192,
    0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa, 0x00ba,
    0x00bf, 0x00ae, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00c1, 0x00c2, 0x00c0,
    0x00a9, 0x2563, 0x2551, 0x2557, 0x255d, 0x00a2, 0x00a5, 0x2510,
    0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x00e3, 0x00c3,
    0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x00a4,
    0x00f0, 0x00d0, 0x00ca, 0x00cb, 0x00c8, 0x0131, 0x00cd, 0x00ce,
    0x00cf, 0x2518, 0x250c, 0x2588, 0x2584, 0x00a6, 0x00cc, 0x2580,
    0x00d3, 0x00df, 0x00d4, 0x00d2, 0x00f5, 0x00d5, 0x00b5, 0x00fe,
    0x00de, 0x00da, 0x00db, 0x00d9, 0x00fd, 0x00dd, 0x00af, 0x00b4,
    0x00ad, 0x00b1, 0x2017, 0x00be, 0x00b6, 0x00a7, 0x00f7, 0x00b8,
    0x00b0, 0x00a8, 0x00b7, 0x00b9, 0x00b3, 0x00b2, 0x25a0, 0x00a0,
};

// One option of a vfat option list, its value after "=" (or NULL without one).
static int takeOption(const char *option, const char *value, ConsoleMount &mount)
{
    // Only 437 and 850 have tables here, so any other code page falls through to the final return
    // and is refused.
    if (strcmp(option, "codepage") == 0 && value != NULL
        && (strcmp(value, "437") == 0 || strcmp(value, "850") == 0)) {
        mount.codepage = atoi(value);
        return 0;
    }
    // An iocharset with an unknown value is refused here rather than left to the end.
    if (strcmp(option, "iocharset") == 0 && value != NULL) {
        if (strcmp(value, "iso8859-1") == 0 || strcmp(value, "latin1") == 0) {
            mount.charset = CHARSET_LATIN1;
            return 0;
        }
        if (strcmp(value, "utf8") == 0 || strcmp(value, "utf-8") == 0) {
            mount.charset = CHARSET_UTF8;
            return 0;
        }
        return 1;
    }
    // A bare "utf8", "utf8=1" or "utf8=yes" turns UTF-8 on; "utf8=0" or "utf8=no" is refused as
    // not understood.
    if (strcmp(option, "utf8") == 0 && (value == NULL || strcmp(value, "1") == 0
                                        || strcmp(value, "yes") == 0)) {
        mount.charset = CHARSET_UTF8;
        return 0;
    }
    return 1;
}

int setConsoleMount(const char *options, const char **wrong)
{
    // Static so that *wrong can still point into it after returning.
    static char copy[256];
    // When copyText gives nonzero, the whole list is refused and *wrong points at the caller's
    // text, not the copy.
    if (copyText(copy, sizeof copy, options)) {
        *wrong = options;
        return 1;
    }
    // Unspecified options are Linux 2.4's defaults, as on the console.
    ConsoleMount mount = { CHARSET_LATIN1, 437 };
    // The list is split in place, each comma becoming a NUL: "codepage=850,utf8" gives "codepage"
    // with "850", then "utf8" with no value; empty items, as in "a,,b", are skipped.
    char *next = copy;
    while (next != NULL) {
        char *option = next;
        next = strchr(option, ',');
        if (next != NULL)
            *next++ = '\0';
        if (option[0] == '\0')
            continue;
        char *value = strchr(option, '=');
        if (value != NULL)
            *value++ = '\0';
        // Putting the "=" back makes *wrong show the whole item, such as "iocharset=koi8-r", not
        // just its name.
        if (takeOption(option, value, mount) != 0) {
            if (value != NULL)
                value[-1] = '=';
            *wrong = option;
            return 1;
        }
    }
    // consoleOptions is rebuilt in one fixed form whatever was given: "utf8" alone leaves
    // "codepage=437,iocharset=utf8".
    consoleMount = mount;
    copyText(consoleOptions, sizeof consoleOptions, "codepage=");
    appendText(consoleOptions, sizeof consoleOptions, mount.codepage == 850 ? "850" : "437");
    appendText(consoleOptions, sizeof consoleOptions,
               mount.charset == CHARSET_UTF8 ? ",iocharset=utf8" : ",iocharset=iso8859-1");
    return 0;
}

size_t consoleName(char *out, size_t size, const char *name)
{
    size_t length = 0;
    const unsigned char *at = (const unsigned char *)name;
    while (*at != '\0') {
        unsigned long character;
        size_t bytes = consoleMount.charset == CHARSET_UTF8 ? 0 : utf8Sequence(at, &character);
        unsigned char given[2];
        size_t count = 1;
        if (bytes == 0) {
            given[0] = *at;
            bytes = 1;
        } else if (character <= 0xff) {
            given[0] = (unsigned char)character;
        } else {
            // A character past U+FFFF is two UTF-16 units on the card, each a "?".
            given[0] = given[1] = '?';
            count = character > 0xffff ? 2 : 1;
        }
        // length counts every byte even without room; out is written only while a byte is left for
        // the terminator.
        for (size_t i = 0; i < count; i++, length++) {
            if (length + 1 < size)
                out[length] = (char)given[i];
        }
        at += bytes;
    }
    // The terminator goes at the end or at the last byte of out; with size 0 nothing is written,
    // which consoleLength relies on.
    if (size > 0)
        out[length < size ? length : size - 1] = '\0';
    return length;
}

size_t consoleLength(const char *name)
{
    // Never written, since consoleName is given size 0.
    char none[1];
    return consoleName(none, 0, name);
}

int losesLetters(const char *name)
{
    // No FAT name holds "?", so one here is a letter this PC's own mount already lost.
    if (strchr(name, '?') != NULL)
        return 1;
    if (consoleMount.charset == CHARSET_UTF8)
        return 0;
    const unsigned char *at = (const unsigned char *)name;
    while (*at != '\0') {
        unsigned long character;
        const size_t bytes = utf8Sequence(at, &character);
        // In Latin-1 mode any character past U+00FF becomes "?"; a byte that is no UTF-8 is
        // stepped over alone.
        if (bytes > 0 && character > 0xff)
            return 1;
        at += bytes > 0 ? bytes : 1;
    }
    return 0;
}

// In Latin-1 mode 0xc9 folds to 0xe9; in UTF-8 mode only A to Z fold, and the bytes of longer
// characters stay as they are.
unsigned char consoleFold(unsigned char byte)
{
    if (byte >= 'A' && byte <= 'Z')
        return (unsigned char)(byte - 'A' + 'a');
    // Latin-1's capitals, but the multiplication sign among them.
    if (consoleMount.charset == CHARSET_LATIN1 && byte >= 0xc0 && byte <= 0xde && byte != 0xd7)
        return (unsigned char)(byte + 0x20);
    return byte;
}

// Folding keeps one byte for one byte, so names of different lengths never match: the loop stops
// at the first end and both must end there.
int sameOnConsole(const char *a, const char *b)
{
    const unsigned char *x = (const unsigned char *)a;
    const unsigned char *y = (const unsigned char *)b;
    for (; *x != '\0' && *y != '\0'; x++, y++) {
        if (consoleFold(*x) != consoleFold(*y))
            return 0;
    }
    return *x == *y;
}

// Any code page other than 850 reads as 437.
static const unsigned short *codepageTable(int codepage)
{
    return codepage == 850 ? CODEPAGE_850 : CODEPAGE_437;
}

unsigned long codepageCharacter(int codepage, unsigned char byte)
{
    return byte < 0x80 ? byte : codepageTable(codepage)[byte - 0x80];
}

// A linear search of the 128 entries; 0 means none, which never clashes with a real result since
// characters below 0x80 return first.
unsigned char codepageByte(int codepage, unsigned long character)
{
    if (character < 0x80)
        return (unsigned char)character;
    const unsigned short *table = codepageTable(codepage);
    for (int i = 0; i < 128; i++) {
        if (table[i] == character)
            return (unsigned char)(0x80 + i);
    }
    return 0;
}

// Starts at 437 and not UTF-8; only an exact "codepage=850" or one of the three UTF-8 spellings
// change it. strtok writes into what it splits, hence the copy.
PcMount pcMountOf(const char *options)
{
    PcMount pc = { 437, 0 };
    char copy[1024];
    copyText(copy, sizeof copy, options);
    for (char *option = strtok(copy, ","); option != NULL; option = strtok(NULL, ",")) {
        if (strcmp(option, "codepage=850") == 0)
            pc.codepage = 850;
        else if (strcmp(option, "iocharset=utf8") == 0 || strcmp(option, "utf8") == 0
                 || strcmp(option, "utf8=1") == 0)
            pc.utf8 = 1;
    }
    return pc;
}

// Appends the bytes of one character to out, counting them in *length whatever the room.
static void addCharacter(char *out, size_t size, size_t *length, unsigned long character)
{
    // Three bytes suffice: every character given here comes from a code page table, below U+10000,
    // or is "?". U+2591 gives e2 96 91.
    unsigned char bytes[3];
    size_t count = 1;
    if (consoleMount.charset == CHARSET_LATIN1 || character < 0x80) {
        bytes[0] = character <= 0xff ? (unsigned char)character : '?';
    } else if (character < 0x800) {
        bytes[0] = (unsigned char)(0xc0 | (character >> 6));
        bytes[1] = (unsigned char)(0x80 | (character & 0x3f));
        count = 2;
    } else {
        bytes[0] = (unsigned char)(0xe0 | (character >> 12));
        bytes[1] = (unsigned char)(0x80 | ((character >> 6) & 0x3f));
        bytes[2] = (unsigned char)(0x80 | (character & 0x3f));
        count = 3;
    }
    for (size_t i = 0; i < count; i++, (*length)++) {
        if (*length + 1 < size)
            out[*length] = (char)bytes[i];
    }
}

// Each character this PC shows is taken back to its byte on the card in the PC's code page, that
// byte is read in the console's code page, then written in the console's charset; a byte the two
// code pages read differently comes out as another letter.
size_t consoleShortName(char *out, size_t size, const char *name, const PcMount &pc)
{
    size_t length = 0;
    const unsigned char *at = (const unsigned char *)name;
    while (*at != '\0') {
        unsigned long character = *at;
        // Without UTF-8 the PC's mount shows each byte as its own Latin-1 character.
        size_t bytes = pc.utf8 ? utf8Sequence(at, &character) : 1;
        if (bytes == 0) {
            character = *at;
            bytes = 1;
        }
        // A character with no byte in the PC's code page gives "?".
        const unsigned char onCard = codepageByte(pc.codepage, character);
        addCharacter(out, size, &length,
                     onCard != 0 ? codepageCharacter(consoleMount.codepage, onCard) : '?');
        at += bytes;
    }
    if (size > 0)
        out[length < size ? length : size - 1] = '\0';
    return length;
}
