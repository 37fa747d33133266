// The facts per listed program: its icon and description as the console finds and draws them,
// what the screen cuts of its name and description, what may keep it from starting, and the
// notes the report lays out under its row.
#ifndef CAROUSEL_CHECK_FACTS_H
#define CAROUSEL_CHECK_FACTS_H

#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "catalogue/icon.h"
#include "check/console_view.h"
#include "check/findings.h"

enum DescriptionState {
    DESCRIPTION_READ,
    DESCRIPTION_NO_FILE,
    DESCRIPTION_NOT_REGULAR,
    DESCRIPTION_UNREADABLE,
    DESCRIPTION_OFF_CARD   // behind a link off the card: what the console shows is unknown
};

// A companion file as the console finds it: by its own name, or, on a copy that tells letter
// cases apart, by a name that differs in case alone, as the console's FAT card finds it; and
// through a link, where the console's steps lead on its card.
struct Companion {
    int pathFits;
    // Where the console's file is read on this PC.
    char path[CHECK_PATH_SIZE];
    // The name found when it differs from the one Carousel looks for; else empty.
    char foundAs[CARD_NAME_SIZE];
    // A link off the card: path names the card's file the console reaches instead, unless
    // what the console finds cannot be known.
    int offCard;
    int unknown;
    // The console's name for it (a program's whose letters it cannot all give) finds another
    // program's file, or more than one: the console shows none of them.
    int ambiguous;
};

// What the report notes under a program's row, in the order it prints them: what the console
// makes of its companions, description and name where that is not plain, and after some of
// them the line that fixes the file on the card.
enum NoteKind {
    NOTE_ICON_FOUND_AS,
    NOTE_DESCRIPTION_FOUND_AS,
    NOTE_ICON_OFF_CARD,
    NOTE_DESCRIPTION_OFF_CARD,
    NOTE_FIX_ICON_SIZE,             // a fix: the icon converted to a PNG the loader takes
    NOTE_DESCRIPTION_ENDS_IN_RETURN,
    NOTE_DESCRIPTION_HOLDS_RETURN,
    NOTE_FIX_RETURNS,               // a fix: the carriage returns taken out
    NOTE_DESCRIPTION_UTF8,
    NOTE_FIX_LATIN1,                // a fix: the description written in Latin-1
    NOTE_DESCRIPTION_CUT,
    NOTE_DESCRIPTION_OFF_SCREEN,
    NOTE_PROGRAM_UNREADABLE,
    NOTE_NAME_EMPTY,
    NOTE_NAME_LOSES_LETTERS,
    NOTE_NAME_UTF8,
    NOTE_NAME_LATIN1,
    NOTE_NAME_OFF_SCREEN
};

enum { NOTES_MAX = 16 };

struct ProgramFacts {
    Companion iconFile;
    IconFacts icon;
    Companion descriptionFile;
    DescriptionState descriptionState;
    // The system's reason when the file opened but its bytes could not be read, else 0.
    int descriptionError;
    // The same for the icon file, and for the program's own bytes, read once through as
    // starting it reads them.
    int iconError;
    int programError;
    // As the launcher keeps it: up to the first NUL of the first 499 bytes of the first line.
    char description[ENTRY_DESCRIPTION_SIZE];
    int descriptionCut;      // the first line goes on past the 499 bytes read
    int descriptionBinary;   // the first line holds a NUL or another byte of no text
    int descriptionUtf8;     // it reads as UTF-8 with letters beyond ASCII
    // The screen cuts the description at its right edge and shows this much of it.
    int descriptionOffScreen;
    char descriptionShown[ENTRY_DESCRIPTION_SIZE];
    int nameUtf8;
    // The console's driver gives the name with a "?" for letters it cannot translate.
    int nameLosesLetters;
    // The screen cuts the turned name at its bottom edge and shows this end of it.
    int nameOffScreen;
    char nameShown[ENTRY_NAME_SIZE];
    NoteKind notes[NOTES_MAX];
    int noteCount;
    // Of them, those that change what the console shows, counted for the summary.
    int screenNotes;
};

extern ProgramFacts programFacts[CATALOGUE_MAX_ENTRIES];

// Opens the launcher's fonts for measuring text, if they are not open. Returns 0, or 1 when
// they cannot be opened: the facts then say nothing of what the screen cuts.
int startMeasuring(void);

// Gathers the facts of the catalogue's entry at index from the current folder, the check's
// scratch folder, works out its notes, and notes what to warn of in findings: a Mac's resource
// fork, a folder named like a program, a link that leads nowhere or off the card, a FIFO,
// device or socket named like a program, a program without execute permission on a file
// system known to keep it, a companion found only by ignoring letter case.
void gatherFacts(int index);

// Works out the notes of a program whose facts are gathered, from its file name on this PC
// and its name in the catalogue, and adds those that change the screen to findings.
void workOutNotes(const char *file, const char *name, ProgramFacts &facts);

// A note that is the line fixing the one before it.
int isFix(NoteKind note);

// Whether the system's reason for a failed read says the card may be damaged (not merely a
// permission this PC's user lacks).
int isDamage(int reason);

// How the check reads the bytes of a program and a description: read(2), unless a suite puts
// one that fails in its place (NULL puts read back), to show a damaged card's answers.
typedef long (*ByteReader)(int file, void *bytes, unsigned long size);
void setByteReader(ByteReader reader);

// Whether the text reads as UTF-8 and holds at least one letter beyond ASCII.
int looksLikeUtf8(const char *text);

#endif
