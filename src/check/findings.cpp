// The card check's findings, kept as paths on the card for the report.
#include "check/findings.h"

#include <string.h>

#include "check/places.h"
#include "platform/platform.h"

const char CONSOLE_ROOT[] = "/mnt/";
const char CONSOLE_CARD[] = "/mnt/sd/";
const char WALK_ROOT[] = ".////";
const char WALK_CARD[] = ".////sd/";
const char CARD_LINK[] = "sd";

Findings findings;

void clearFindings(void)
{
    memset(&findings, 0, sizeof findings);
}

static int startsWith(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

void cardPath(char *out, size_t size, const char *walkDir, const char *name, int folder)
{
    if (startsWith(walkDir, WALK_CARD)) {
        copyText(out, size, walkDir + strlen(WALK_CARD));
    } else {
        copyText(out, size, CONSOLE_ROOT);
        if (startsWith(walkDir, WALK_ROOT))
            appendText(out, size, walkDir + strlen(WALK_ROOT));
    }
    appendText(out, size, name);
    if (folder && name[0] != '\0')
        appendText(out, size, "/");
}

void addItem(ItemList &list, const char *walkDir, const char *name, int folder, int kind,
             long number)
{
    if (list.count < LIST_KEPT) {
        Item &item = list.kept[list.count];
        cardPath(item.path, sizeof item.path, walkDir, name, folder);
        item.kind = kind;
        item.number = number;
    }
    list.count++;
}

void addWarning(WarningKind kind, const char *walkDir, const char *name, int folder,
                const char *detail)
{
    if (findings.warningCount < WARNINGS_KEPT) {
        Warning &warning = findings.warnings[findings.warningCount];
        warning.kind = kind;
        cardPath(warning.path, sizeof warning.path, walkDir, name, folder);
        warning.folder = folder;
        copyText(warning.detail, sizeof warning.detail, detail != NULL ? detail : "");
        warning.consoleKnown = 0;
        warning.consolePath[0] = '\0';
    }
    findings.warningCount++;
}

void addOffCardWarning(const char *walkDir, const char *name, int folder,
                       const CardPlace &place)
{
    addWarning(WARN_OFF_CARD, walkDir, name, folder, place.target);
    if (findings.warningCount <= WARNINGS_KEPT) {
        Warning &warning = findings.warnings[findings.warningCount - 1];
        warning.consoleKnown = place.consoleKnown;
        copyText(warning.consolePath, sizeof warning.consolePath, place.consolePath);
    }
}

int hasWarning(WarningKind kind, const char *path)
{
    for (int i = 0; i < findings.warningCount && i < WARNINGS_KEPT; i++) {
        if (findings.warnings[i].kind == kind && strcmp(findings.warnings[i].path, path) == 0)
            return 1;
    }
    return 0;
}

int programsLeftOut(void)
{
    return findings.pastProgramLimit.count + findings.tooLong.count - findings.foldersTooLong
           + findings.programsNotWalked.count;
}

int foldersLeftOut(void)
{
    return findings.foldersTooLong + findings.hiddenFolders.count
           + findings.pastFolderLimit.count + findings.walkedAgain.count
           + findings.unreadable.count;
}
