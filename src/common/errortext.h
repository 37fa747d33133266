// SDL's error text kept across calls that must leave it as they found it: the missing-picture
// line prints whatever text an earlier call left there.
#ifndef CAROUSEL_ERRORTEXT_H
#define CAROUSEL_ERRORTEXT_H

enum { ERROR_TEXT_SIZE = 256 };

struct KeptErrorText {
    char text[ERROR_TEXT_SIZE];
};

// SDL's error text as it stands now.
KeptErrorText keepErrorText(void);

// Whether SDL's error text is still the kept one.
int errorTextKept(const KeptErrorText &kept);

// Puts the kept text back as SDL's error text, where it changed.
void restoreErrorText(const KeptErrorText &kept);

#endif
