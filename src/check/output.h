// The one way a line of the card check reaches a terminal: its own words as they are, text
// from the card escaped, long lines wrapped.
#ifndef CAROUSEL_CHECK_OUTPUT_H
#define CAROUSEL_CHECK_OUTPUT_H

#include <stddef.h>
#include <stdio.h>

enum {
    // Room for the longest line the check composes: a path of a few thousand bytes and a
    // description, every byte of both escaped.
    OUTPUT_LINE_SIZE = 24576,
    // What a terminal shows without wrapping lines of its own.
    OUTPUT_WIDTH = 80
};

// A line being composed. Nothing in it has been escaped for the terminal yet but what the
// card gave; printLine escapes whatever is left.
struct OutputLine {
    char text[OUTPUT_LINE_SIZE];
    size_t length;
};

void startLine(OutputLine &line);

// The check's own words, and numbers.
void addWords(OutputLine &line, const char *words);
void addNumber(OutputLine &line, long number);

// A path or file name from the card as this PC shows it: UTF-8 letters kept, every byte that
// could steer a terminal (below 0x20, 0x7F, 0x80 to 0x9F however encoded, a stray byte that is
// not UTF-8, a character that turns the direction of text) and the backslash escaped as
// "\r", "\t", "\n", "\\" or "\xNN".
void addCardPath(OutputLine &line, const char *bytes);

// Text as the launcher draws it, each byte a Latin-1 character, shown in UTF-8; a byte with no
// letter in Latin-1 (below 0x20, 0x7F, 0x80 to 0x9F) and the backslash escaped as above.
void addDrawnText(OutputLine &line, const char *bytes);

// Another composed line's text.
void addLine(OutputLine &line, const OutputLine &part);

// The columns the line takes on a terminal, as printLine shows it.
int lineColumns(const OutputLine &line);

// Spaces up to the column, or at least the given number of them.
void padToColumn(OutputLine &line, int column, int atLeast);

// The length of the UTF-8 sequence at text, with its character in *character; 0 when the
// bytes there are not one (a stray continuation byte, an overlong or cut-short sequence, a
// surrogate, a character past U+10FFFF). A zero byte is a sequence of its own.
size_t utf8Sequence(const unsigned char *text, unsigned long *character);

// Writes the line and a newline, first escaping any byte still able to steer a terminal.
// With a width, a line longer than that many columns goes on over continuation lines that
// begin with indent spaces, broken at a space where one allows; width 0 writes it whole.
void printLine(FILE *out, const OutputLine &line, int width, int indent);

// Sends standard output to /dev/null while it lives: the launcher's start-up and drawing print
// progress and missing-picture lines there, where the check's report may be going.
class QuietStandardOutput {
public:
    QuietStandardOutput();
    ~QuietStandardOutput();

private:
    int saved_;
};

#endif
