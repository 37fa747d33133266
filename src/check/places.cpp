// Links on the card followed as this PC's kernel and the console's would follow them, without
// ever reading past the card's edge.
#include "check/places.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

enum {
    // As Linux gives up on a path: ELOOP after this many links.
    LINKS_MAX = 40
};

static char cardRoot[CHECK_PATH_SIZE] = "/";

// The console's card, and the only folders beside it whose names the check knows there.
static const char CONSOLE_CARD_ROOT[] = "/mnt/sd";
static const char CONSOLE_MOUNTS[] = "/mnt";

void setCardRoot(const char *realCard)
{
    copyText(cardRoot, sizeof cardRoot, realCard);
}

int pathOnCard(char *out, size_t size, const char *path)
{
    return copyText(out, size, cardRoot)
           || (strcmp(cardRoot, "/") != 0 && appendText(out, size, "/"))
           || appendText(out, size, path);
}

// The part of an absolute path below root, or NULL when it is not at or below root.
static const char *below(const char *path, const char *root)
{
    if (strcmp(root, "/") == 0)
        return path + 1;
    const size_t length = strlen(root);
    if (strncmp(path, root, length) != 0)
        return NULL;
    if (path[length] == '\0')
        return path + length;
    return path[length] == '/' ? path + length + 1 : NULL;
}

static void up(char *path)
{
    char *slash = strrchr(path, '/');
    if (slash == path)
        slash[1] = '\0';
    else if (slash != NULL)
        *slash = '\0';
}

// What one walk along the path found.
enum Ending { ENDED_ON_CARD, ENDED_OFF_CARD, ENDED_IN_A_LOOP };

// Follows path from root (the card as this PC or the console has it), link by link, reading
// the links from the card itself. On the console, "/" and "/mnt" are known to be folders on
// the way back to the card. Stops at the first step off the card.
static Ending follow(const char *root, int console, const char *path, CardPlace &place,
                     char *reached)
{
    char at[CHECK_PATH_SIZE];
    char todo[CHECK_PATH_SIZE];
    copyText(at, sizeof at, root);
    copyText(todo, sizeof todo, path);
    int links = 0;
    while (todo[0] != '\0') {
        char part[CHECK_PATH_SIZE];
        const char *slash = strchr(todo, '/');
        const size_t length = slash != NULL ? (size_t)(slash - todo) : strlen(todo);
        memcpy(part, todo, length);
        part[length] = '\0';
        memmove(todo, slash != NULL ? slash + 1 : todo + length,
                strlen(slash != NULL ? slash + 1 : todo + length) + 1);
        if (part[0] == '\0' || strcmp(part, ".") == 0)
            continue;
        if (strcmp(part, "..") == 0)
            up(at);
        else if ((strcmp(at, "/") != 0 && appendText(at, sizeof at, "/"))
                 || appendText(at, sizeof at, part))
            return ENDED_OFF_CARD;
        const char *rest = below(at, root);
        if (rest == NULL) {
            if (console && (strcmp(at, "/") == 0 || strcmp(at, CONSOLE_MOUNTS) == 0))
                continue;
            return ENDED_OFF_CARD;
        }
        char file[CHECK_PATH_SIZE];
        struct stat status;
        if (pathOnCard(file, sizeof file, rest) || lstat(file, &status) != 0
            || !S_ISLNK(status.st_mode))
            continue;
        char target[CHECK_PATH_SIZE];
        const ssize_t got = readlink(file, target, sizeof target - 1);
        if (got <= 0 || ++links > LINKS_MAX)
            return ENDED_IN_A_LOOP;
        target[got] = '\0';
        if (place.link[0] == '\0') {
            copyText(place.link, sizeof place.link, rest);
            copyText(place.target, sizeof place.target, target);
        }
        char followed[CHECK_PATH_SIZE];
        if (copyText(followed, sizeof followed, target)
            || appendText(followed, sizeof followed, "/")
            || appendText(followed, sizeof followed, todo))
            return ENDED_OFF_CARD;
        copyText(todo, sizeof todo, followed);
        if (target[0] == '/')
            copyText(at, sizeof at, "/");
        else
            up(at);
    }
    const char *rest = below(at, root);
    if (rest == NULL)
        return ENDED_OFF_CARD;
    copyText(reached, CHECK_PATH_SIZE, rest);
    return ENDED_ON_CARD;
}

void followOnCard(const char *path, CardPlace &place)
{
    place.link[0] = '\0';
    place.target[0] = '\0';
    place.consolePath[0] = '\0';
    char reached[CHECK_PATH_SIZE];
    const Ending here = follow(cardRoot, 0, path, place, reached);
    const Ending there = follow(CONSOLE_CARD_ROOT, 1, path, place, place.consolePath);
    place.offCard = here == ENDED_OFF_CARD || there == ENDED_OFF_CARD;
    place.consoleKnown = there == ENDED_ON_CARD;
    if (!place.consoleKnown)
        place.consolePath[0] = '\0';
}

int leadsOffCard(const char *walkDir, const char *name, CardPlace &place)
{
    char walkPath[CHECK_PATH_SIZE];
    struct stat status;
    // The scratch folder's own link to the card is the one way in.
    if (strcmp(walkDir, WALK_ROOT) == 0)
        return 0;
    if (copyText(walkPath, sizeof walkPath, walkDir) || appendText(walkPath, sizeof walkPath, name)
        || lstat(walkPath, &status) != 0 || !S_ISLNK(status.st_mode))
        return 0;
    char path[CHECK_PATH_SIZE];
    cardPath(path, sizeof path, walkDir, name, 0);
    followOnCard(path, place);
    return place.offCard;
}
