// Each program's notes, worked out from its facts before the report lays them out: what the
// screen makes of its companions, name and description where that is not plain, the fixes
// that go with some, and how many of them change what the console shows.
#include <string.h>

#include "check/facts.h"
#include "check/findings.h"
#include "check/names.h"

static void addNote(ProgramFacts &facts, NoteKind note)
{
    const int at = facts.noteCount < NOTES_MAX - 1 ? facts.noteCount++ : NOTES_MAX - 1;
    facts.notes[at] = note;
}

int isFix(NoteKind note)
{
    return note == NOTE_FIX_ICON_SIZE || note == NOTE_FIX_RETURNS || note == NOTE_FIX_LATIN1;
}

// Whether the icon file is there but the console shows the built-in icon in its place.
static int iconFallsBack(const ProgramFacts &facts)
{
    if (!facts.iconFile.pathFits)
        return 1;
    if (facts.iconFile.unknown)
        return 0;
    return facts.icon.outcome != ICON_OWN && facts.icon.outcome != ICON_REDUCED
           && facts.icon.outcome != ICON_MISSING;
}

static int drawnAsItIsStored(const char *text)
{
    for (const unsigned char *c = (const unsigned char *)text; *c != '\0'; c++) {
        if (*c < 0x20 || *c >= 0x7f)
            return 0;
    }
    return 1;
}

// A file off the card is not the owner's to filter: its notes go without a fix.
void workOutNotes(const char *file, const char *name, ProgramFacts &facts)
{
    if (facts.iconFile.foundAs[0] != '\0')
        addNote(facts, NOTE_ICON_FOUND_AS);
    if (facts.descriptionFile.foundAs[0] != '\0')
        addNote(facts, NOTE_DESCRIPTION_FOUND_AS);
    if (facts.iconFile.offCard)
        addNote(facts, NOTE_ICON_OFF_CARD);
    if (facts.descriptionFile.offCard)
        addNote(facts, NOTE_DESCRIPTION_OFF_CARD);
    if (iconFallsBack(facts)) {
        facts.screenNotes++;
        const IconOutcome outcome = facts.icon.outcome;
        if (facts.iconFile.pathFits
            && (outcome == ICON_TOO_LARGE || outcome == ICON_UNKNOWN_FORMAT))
            addNote(facts, NOTE_FIX_ICON_SIZE);
    }
    const char *description = facts.description;
    const size_t length = strlen(description);
    if (facts.descriptionState == DESCRIPTION_READ && !facts.descriptionBinary) {
        const int returns = strchr(description, '\r') != NULL;
        if (length > 0 && description[length - 1] == '\r')
            addNote(facts, NOTE_DESCRIPTION_ENDS_IN_RETURN);
        else if (returns)
            addNote(facts, NOTE_DESCRIPTION_HOLDS_RETURN);
        if (returns) {
            facts.screenNotes++;
            if (!facts.descriptionFile.offCard)
                addNote(facts, NOTE_FIX_RETURNS);
        }
        if (facts.descriptionUtf8) {
            addNote(facts, NOTE_DESCRIPTION_UTF8);
            facts.screenNotes++;
            if (!facts.descriptionFile.offCard)
                addNote(facts, NOTE_FIX_LATIN1);
        }
    }
    if (facts.descriptionCut) {
        addNote(facts, NOTE_DESCRIPTION_CUT);
        facts.screenNotes++;
    }
    if (facts.descriptionOffScreen) {
        addNote(facts, NOTE_DESCRIPTION_OFF_SCREEN);
        facts.screenNotes++;
    }
    // A name in UTF-8 on this PC is translated by the console's driver, unless its options
    // keep the bytes as they are.
    const int translated = consoleMount.charset == CHARSET_LATIN1 && looksLikeUtf8(file);
    if (facts.programError != 0)
        addNote(facts, NOTE_PROGRAM_UNREADABLE);
    if (name[0] == '\0') {
        addNote(facts, NOTE_NAME_EMPTY);
    } else if (facts.nameLosesLetters) {
        addNote(facts, NOTE_NAME_LOSES_LETTERS);
        facts.screenNotes++;
    } else if (!translated && !drawnAsItIsStored(name)) {
        addNote(facts, facts.nameUtf8 ? NOTE_NAME_UTF8 : NOTE_NAME_LATIN1);
        facts.screenNotes += facts.nameUtf8;
    }
    if (facts.nameOffScreen) {
        addNote(facts, NOTE_NAME_OFF_SCREEN);
        facts.screenNotes++;
    }
    findings.screenNotes += facts.screenNotes;
}
