// Lines of the card check: composed from its own words and escaped card text, then escaped
// once more and wrapped on the way out, so that no byte from a card can steer the terminal.
#include "check/output.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

enum {
    // An escape takes at most four columns for one byte.
    SHOWN_SIZE = 4 * OUTPUT_LINE_SIZE + 1
};

static void addBytes(OutputLine &line, const char *bytes, size_t count)
{
    if (line.length + count >= sizeof line.text)
        return;
    memcpy(line.text + line.length, bytes, count);
    line.length += count;
    line.text[line.length] = '\0';
}

void startLine(OutputLine &line)
{
    line.length = 0;
    line.text[0] = '\0';
}

void addWords(OutputLine &line, const char *words)
{
    addBytes(line, words, strlen(words));
}

void addNumber(OutputLine &line, long number)
{
    char digits[32];
    snprintf(digits, sizeof digits, "%ld", number);
    addWords(line, digits);
}

void addLine(OutputLine &line, const OutputLine &part)
{
    addBytes(line, part.text, part.length);
}

size_t utf8Sequence(const unsigned char *text, unsigned long *character)
{
    const unsigned char first = text[0];
    if (first < 0x80) {
        *character = first;
        return 1;
    }
    size_t length;
    unsigned long value;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (first >= 0xc2 && first <= 0xdf) {
        length = 2;
        value = first & 0x1f;
    } else if (first >= 0xe0 && first <= 0xef) {
        length = 3;
        value = first & 0x0f;
        if (first == 0xe0)
            low = 0xa0;
        else if (first == 0xed)
            high = 0x9f;
    } else if (first >= 0xf0 && first <= 0xf4) {
        length = 4;
        value = first & 0x07;
        if (first == 0xf0)
            low = 0x90;
        else if (first == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; i++) {
        const unsigned char next = text[i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf))
            return 0;
        value = (value << 6) | (next & 0x3f);
    }
    *character = value;
    return length;
}

// Characters a terminal acts on instead of showing: C0 and C1 controls, DEL, and those that
// turn or isolate the direction of the text after them or start a new line.
static int steersTerminal(unsigned long character)
{
    return character < 0x20 || (character >= 0x7f && character < 0xa0) || character == 0x061c
           || character == 0x200e || character == 0x200f
           || (character >= 0x2028 && character <= 0x202e)
           || (character >= 0x2066 && character <= 0x2069);
}

static void addEscaped(OutputLine &line, unsigned char byte)
{
    char escape[8];
    if (byte == '\r')
        addWords(line, "\\r");
    else if (byte == '\n')
        addWords(line, "\\n");
    else if (byte == '\t')
        addWords(line, "\\t");
    else if (byte == '\\')
        addWords(line, "\\\\");
    else {
        snprintf(escape, sizeof escape, "\\x%02x", byte);
        addWords(line, escape);
    }
}

void addCardPath(OutputLine &line, const char *bytes)
{
    const unsigned char *at = (const unsigned char *)bytes;
    while (*at != '\0') {
        unsigned long character;
        const size_t length = utf8Sequence(at, &character);
        if (length == 0) {
            addEscaped(line, *at);
            at++;
        } else if (*at == '\\' || steersTerminal(character)) {
            for (size_t i = 0; i < length; i++)
                addEscaped(line, at[i]);
            at += length;
        } else {
            addBytes(line, (const char *)at, length);
            at += length;
        }
    }
}

void addDrawnText(OutputLine &line, const char *bytes)
{
    for (const unsigned char *at = (const unsigned char *)bytes; *at != '\0'; at++) {
        if (*at == '\\' || steersTerminal(*at)) {
            addEscaped(line, *at);
        } else if (*at < 0x80) {
            addBytes(line, (const char *)at, 1);
        } else {
            const char pair[2] = { (char)(0xc0 | (*at >> 6)), (char)(0x80 | (*at & 0x3f)) };
            addBytes(line, pair, 2);
        }
    }
}

// The columns a terminal gives a character: two for the wide letters of East Asia (Hangul,
// kana, CJK ideographs, fullwidth forms) and pictographs such as emoji, else one.
static int characterColumns(unsigned long character)
{
    static const unsigned long WIDE[][2] = {
        { 0x1100, 0x115f }, { 0x2e80, 0x303e }, { 0x3041, 0x33ff }, { 0x3400, 0x4dbf },
        { 0x4e00, 0x9fff }, { 0xa000, 0xa4cf }, { 0xa960, 0xa97f }, { 0xac00, 0xd7a3 },
        { 0xf900, 0xfaff }, { 0xfe30, 0xfe4f }, { 0xff00, 0xff60 }, { 0xffe0, 0xffe6 },
        { 0x1f300, 0x1f320 }, { 0x1f32d, 0x1f335 }, { 0x1f337, 0x1f37c }, { 0x1f37e, 0x1f393 },
        { 0x1f3a0, 0x1f3ca }, { 0x1f3cf, 0x1f3d3 }, { 0x1f3e0, 0x1f3f0 }, { 0x1f3f4, 0x1f3f4 },
        { 0x1f3f8, 0x1f43e }, { 0x1f440, 0x1f440 }, { 0x1f442, 0x1f4fc }, { 0x1f4ff, 0x1f53d },
        { 0x1f54b, 0x1f54e }, { 0x1f550, 0x1f567 }, { 0x1f57a, 0x1f57a }, { 0x1f595, 0x1f596 },
        { 0x1f5a4, 0x1f5a4 }, { 0x1f5fb, 0x1f64f }, { 0x1f680, 0x1f6c5 }, { 0x1f90c, 0x1f9ff },
        { 0x20000, 0x3fffd }
    };
    for (size_t i = 0; i < sizeof WIDE / sizeof WIDE[0]; i++) {
        if (character >= WIDE[i][0] && character <= WIDE[i][1])
            return 2;
    }
    return 1;
}

// The columns of the UTF-8 character at text, whose bytes are in *length; a byte that is no
// UTF-8 counts as one column of its own.
static int columnsAt(const unsigned char *text, size_t *length)
{
    unsigned long character;
    *length = utf8Sequence(text, &character);
    if (*length == 0) {
        *length = 1;
        return 1;
    }
    return characterColumns(character);
}

int lineColumns(const OutputLine &line)
{
    int columns = 0;
    size_t length = 0;
    for (size_t i = 0; i < line.length; i += length)
        columns += columnsAt((const unsigned char *)line.text + i, &length);
    return columns;
}

void padToColumn(OutputLine &line, int column, int atLeast)
{
    const int used = lineColumns(line);
    for (int i = 0; i < atLeast || used + i < column; i++)
        addWords(line, " ");
}

// The line with whatever could still steer a terminal escaped: what the composing functions
// gave is left as it is.
static size_t shownText(const OutputLine &line, char *shown)
{
    size_t used = 0;
    const unsigned char *at = (const unsigned char *)line.text;
    while (*at != '\0') {
        unsigned long character;
        const size_t length = utf8Sequence(at, &character);
        if (length > 0 && !steersTerminal(character)) {
            memcpy(shown + used, at, length);
            used += length;
            at += length;
            continue;
        }
        const size_t escaped = length > 0 ? length : 1;
        for (size_t i = 0; i < escaped; i++) {
            snprintf(shown + used, 5, "\\x%02x", at[i]);
            used += 4;
        }
        at += escaped;
    }
    shown[used] = '\0';
    return used;
}

static void writeIndent(FILE *out, int indent)
{
    for (int i = 0; i < indent; i++)
        fputc(' ', out);
}

// Writes shown[start, end) without the spaces it ends in, and a newline.
static void writeBroken(FILE *out, const char *shown, size_t start, size_t end)
{
    while (end > start && shown[end - 1] == ' ')
        end--;
    fwrite(shown + start, 1, end - start, out);
    fputc('\n', out);
}

void printLine(FILE *out, const OutputLine &line, int width, int indent)
{
    static char shown[SHOWN_SIZE];
    const size_t length = shownText(line, shown);
    if (width <= 0 || width <= indent) {
        writeBroken(out, shown, 0, length);
        return;
    }
    size_t start = 0;
    int lineIndent = 0;
    do {
        // A break no further right than the indent would gain nothing: the words after it
        // would start at the same column on the next line.
        size_t at = start;
        size_t lastSpace = 0;
        int column = lineIndent;
        while (at < length) {
            size_t bytes = 0;
            const int columns = columnsAt((const unsigned char *)shown + at, &bytes);
            if (column + columns > width && at > start)
                break;
            if (shown[at] == ' ' && column > indent)
                lastSpace = at;
            at += bytes;
            column += columns;
        }
        size_t end = at;
        if (at < length && shown[at] != ' ' && lastSpace > 0)
            end = lastSpace;
        size_t next = end;
        while (next < length && shown[next] == ' ')
            next++;
        writeBroken(out, shown, start, end);
        if (next < length)
            writeIndent(out, indent);
        start = next;
        lineIndent = indent;
    } while (start < length);
}

QuietStandardOutput::QuietStandardOutput() : saved_(-1)
{
    fflush(stdout);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing < 0)
        return;
    saved_ = dup(STDOUT_FILENO);
    dup2(nothing, STDOUT_FILENO);
    close(nothing);
}

QuietStandardOutput::~QuietStandardOutput()
{
    if (saved_ < 0)
        return;
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
}
