// Links on the card followed as this PC's kernel and the console's would follow them, without
// ever reading past the card's edge.
#include "check/places.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

enum {
    // As Linux gives up on a path: ELOOP after this many links.
    LINKS_MAX = 40,
    // A path of CHECK_PATH_SIZE bytes holds at most this many names.
    LEVELS_MAX = CHECK_PATH_SIZE / 2 + 1,
    // What the card's folders were found to hold, kept for the whole check.
    KNOWN_SLOTS = 512,
    KNOWN_NAME_SIZE = 256,
    // A relative path handed to openat in one piece stays well inside the system's limit.
    OPEN_PIECE_MAX = 3072
};

static char cardRoot[CHECK_PATH_SIZE] = "/";

// The console's card, and the only folders beside it whose names the check knows there.
static const char CONSOLE_CARD_ROOT[] = "/mnt/sd";

// A folder on the card by device and inode.
struct FolderId {
    dev_t device;
    ino_t inode;
};

static int sameFolder(const FolderId &a, const FolderId &b)
{
    return a.device == b.device && a.inode == b.inode;
}

enum NameKind { NAME_NONE, NAME_FOLDER, NAME_LINK, NAME_OTHER };

// One name looked up in one folder: each is asked of the system once, however often a chain
// of links passes it ("d/../d/../" a thousand times).
struct KnownName {
    int used;
    FolderId folder;
    char name[KNOWN_NAME_SIZE];
    NameKind kind;
    FolderId found;  // NAME_FOLDER: the folder it is
};

static KnownName known[KNOWN_SLOTS];

void setCardRoot(const char *realCard)
{
    copyText(cardRoot, sizeof cardRoot, realCard);
    memset(known, 0, sizeof known);
}

int pathOnCard(char *out, size_t size, const char *path)
{
    return copyText(out, size, cardRoot)
           || (strcmp(cardRoot, "/") != 0 && appendText(out, size, "/"))
           || appendText(out, size, path);
}

static KnownName &knownSlot(const FolderId &folder, const char *name)
{
    unsigned long hash = (unsigned long)folder.inode * 31u + (unsigned long)folder.device;
    for (const unsigned char *c = (const unsigned char *)name; *c != '\0'; c++)
        hash = hash * 33u + *c;
    return known[hash % KNOWN_SLOTS];
}

// Where one walk along a path stands: the path so far as text, absolute, with where each of
// its names begins, and, for the part on the card, the folders it passes, as far as they are
// real folders (not links, not missing). One open folder serves the lookups, moved along.
struct Position {
    char at[CHECK_PATH_SIZE];
    size_t length;
    int names;
    size_t starts[LEVELS_MAX];
    // Names of root, the card as this PC or the console has it.
    int rootNames;
    // Of the names below the root, how many lead through real folders, and those folders,
    // the root's first.
    int real;
    FolderId folders[LEVELS_MAX];
    // The open folder: the real folder at that depth below the root, and how deep the path
    // still runs through the folders it was opened through.
    int matching;  // leading names that are the root's
    int open;
    int openDepth;
    int openAgrees;
    FolderId opened[LEVELS_MAX];
};

static Position position;

static int depthBelowRoot(const Position &p)
{
    return p.names - p.rootNames;
}

static const char *nameAt(const Position &p, int index)
{
    return p.at + p.starts[index] + 1;
}

static size_t nameLength(const Position &p, int index)
{
    const size_t end = index + 1 < p.names ? p.starts[index + 1] : p.length;
    return end - p.starts[index] - 1;
}

// Adds one name; returns 1 when the path no longer fits.
static int push(Position &p, const char *name, size_t length)
{
    if (p.length + 1 + length >= sizeof p.at || p.names >= LEVELS_MAX)
        return 1;
    p.starts[p.names++] = p.length;
    p.at[p.length++] = '/';
    memcpy(p.at + p.length, name, length);
    p.length += length;
    p.at[p.length] = '\0';
    return 0;
}

static void pop(Position &p)
{
    if (p.names == 0)
        return;
    p.length = p.starts[--p.names];
    p.at[p.length] = '\0';
    const int depth = depthBelowRoot(p);
    if (p.real > depth)
        p.real = depth;
    if (p.openAgrees > depth)
        p.openAgrees = depth;
}

static void closeOpen(Position &p)
{
    if (p.open >= 0)
        close(p.open);
    p.open = -1;
}

// Opens what lies the given path away from folder, taking the path in pieces the system takes
// whole. Closes folder.
static int openPieces(int folder, const char *path)
{
    while (folder >= 0 && *path != '\0') {
        size_t piece = strlen(path);
        if (piece > OPEN_PIECE_MAX) {
            piece = OPEN_PIECE_MAX;
            while (piece > 0 && path[piece] != '/')
                piece--;
        }
        char part[OPEN_PIECE_MAX + 1];
        memcpy(part, path, piece);
        part[piece] = '\0';
        const int next = piece == 0 ? -1
                                    : openat(folder, part, O_PATH | O_DIRECTORY | O_NOFOLLOW
                                                               | O_CLOEXEC);
        close(folder);
        folder = next;
        path += piece;
        while (*path == '/')
            path++;
    }
    return folder;
}

// The open folder moved to the real folder at the position's depth: up to where its path and
// the position's part, then down by the position's names. The way is as long as the names
// passed since it was last moved.
static int openHere(Position &p)
{
    const int depth = depthBelowRoot(p);
    if (p.open >= 0 && p.openAgrees == depth && p.openDepth == depth)
        return p.open;
    char way[CHECK_PATH_SIZE * 2];
    size_t length = 0;
    int from = p.openAgrees;
    int folder = -1;
    // A long way up is taken from the card's root instead.
    if (p.open >= 0 && p.openDepth - from > LEVELS_MAX / 4)
        closeOpen(p);
    if (p.open >= 0) {
        folder = p.open;
        p.open = -1;
        for (int up = p.openDepth; up > from; up--) {
            memcpy(way + length, "../", 3);
            length += 3;
        }
    } else {
        from = 0;
        folder = open(cardRoot, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    for (int level = from; level < depth; level++) {
        const int index = p.rootNames + level;
        const size_t size = nameLength(p, index);
        if (length + size + 2 >= sizeof way) {
            close(folder);
            return -1;
        }
        memcpy(way + length, nameAt(p, index), size);
        length += size;
        way[length++] = '/';
    }
    way[length] = '\0';
    folder = openPieces(folder, way);
    if (folder < 0)
        return -1;
    p.open = folder;
    p.openDepth = depth;
    p.openAgrees = depth;
    for (int level = from; level <= depth; level++)
        p.opened[level] = p.folders[level];
    return folder;
}

// The name in the real folder at the position's depth: a folder, a link or anything else.
static NameKind lookUp(Position &p, const char *name, FolderId &found)
{
    const int depth = depthBelowRoot(p);
    if (strlen(name) >= KNOWN_NAME_SIZE)
        return NAME_NONE;
    KnownName &slot = knownSlot(p.folders[depth], name);
    if (slot.used && sameFolder(slot.folder, p.folders[depth]) && strcmp(slot.name, name) == 0) {
        found = slot.found;
        return slot.kind;
    }
    const int folder = openHere(p);
    struct stat status;
    NameKind kind = NAME_NONE;
    if (folder >= 0 && fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        kind = S_ISLNK(status.st_mode) ? NAME_LINK : S_ISDIR(status.st_mode) ? NAME_FOLDER
                                                                             : NAME_OTHER;
        found.device = status.st_dev;
        found.inode = status.st_ino;
    }
    slot.used = 1;
    slot.folder = p.folders[depth];
    copyText(slot.name, sizeof slot.name, name);
    slot.kind = kind;
    slot.found = found;
    return kind;
}

static ssize_t readLinkHere(Position &p, const char *name, char *target, size_t size)
{
    const int folder = openHere(p);
    return folder < 0 ? -1 : readlinkat(folder, name, target, size);
}

// What one walk along the path found.
enum Ending { ENDED_ON_CARD, ENDED_OFF_CARD, ENDED_IN_A_LOOP };

// The path's text still to follow: the path itself, then one piece for each link being
// followed, as the kernel keeps them, so that a chain of links may name more than one path
// holds.
static char pending[LINKS_MAX + 1][CHECK_PATH_SIZE];
static const char *cursor[LINKS_MAX + 1];

// The root's names, which a walk back from above must meet to come onto the card again.
static char rootNames[CHECK_PATH_SIZE];
static size_t rootStarts[LEVELS_MAX];
static size_t rootLengths[LEVELS_MAX];

static void setRoot(Position &p, const char *root)
{
    p.length = 0;
    p.at[0] = '\0';
    p.names = 0;
    p.matching = 0;
    copyText(rootNames, sizeof rootNames, root);
    int names = 0;
    for (size_t at = 0; rootNames[at] != '\0';) {
        while (rootNames[at] == '/')
            at++;
        size_t length = 0;
        while (rootNames[at + length] != '\0' && rootNames[at + length] != '/')
            length++;
        if (length > 0 && names < LEVELS_MAX) {
            rootStarts[names] = at;
            rootLengths[names] = length;
            names++;
        }
        at += length;
    }
    p.rootNames = names;
}

static int belowRoot(const Position &p)
{
    return p.matching == p.rootNames;
}

// The position's path below the root, without a leading "/" ("" at the root itself).
static const char *belowRootText(const Position &p)
{
    const size_t skip = p.rootNames == 0 ? 1 : p.starts[p.rootNames - 1] + 1
                                                   + nameLength(p, p.rootNames - 1) + 1;
    return p.length > skip ? p.at + skip : "";
}

// Adds a name that is no link, keeping what is known of the folders it passes.
static int enter(Position &p, const char *name, size_t length, NameKind kind,
                 const FolderId &found)
{
    const int wasBelow = belowRoot(p);
    const int depth = depthBelowRoot(p);
    const int index = p.names;
    if (push(p, name, length))
        return 1;
    if (!wasBelow) {
        if (p.matching == index && index < p.rootNames && rootLengths[index] == length
            && memcmp(rootNames + rootStarts[index], name, length) == 0)
            p.matching++;
        if (belowRoot(p)) {
            p.real = 0;
            p.openAgrees = 0;
        }
        return 0;
    }
    if (kind == NAME_FOLDER && p.real == depth) {
        p.folders[depth + 1] = found;
        p.real = depth + 1;
        if (p.open >= 0 && p.openAgrees == depth && p.openDepth > depth
            && sameFolder(p.opened[depth + 1], found))
            p.openAgrees = depth + 1;
    }
    return 0;
}

static void leave(Position &p)
{
    pop(p);
    if (p.matching > p.names)
        p.matching = p.names;
}

// Where the position may be: on the card, or, on the console, on the way back to it.
static int allowed(const Position &p, int console)
{
    return belowRoot(p) || (console && p.matching == p.names);
}

// Follows path from root (the card as this PC or the console has it), link by link, reading
// the links from the card itself. On the console, "/" and "/mnt" are known to be folders on
// the way back to the card. Stops at the first step off the card. Each name costs the same
// few steps however deep its folder and however long the chain, as in the kernel's own walk.
static Ending follow(const char *root, int console, const char *path, CardPlace &place,
                     char *reached)
{
    Position &p = position;
    setRoot(p, root);
    p.open = -1;
    p.openDepth = 0;
    p.openAgrees = 0;
    struct stat rootStatus;
    if (stat(cardRoot, &rootStatus) != 0)
        return ENDED_OFF_CARD;
    p.folders[0].device = rootStatus.st_dev;
    p.folders[0].inode = rootStatus.st_ino;
    const FolderId none = { 0, 0 };
    for (int i = 0; i < p.rootNames; i++)
        enter(p, rootNames + rootStarts[i], rootLengths[i], NAME_NONE, none);
    p.real = 0;

    int top = 0;
    copyText(pending[0], sizeof pending[0], path);
    cursor[0] = pending[0];
    int links = 0;
    Ending ending = ENDED_ON_CARD;
    while (top >= 0 && ending == ENDED_ON_CARD) {
        const char *part = cursor[top];
        if (*part == '\0') {
            top--;
            continue;
        }
        size_t length = 0;
        while (part[length] != '\0' && part[length] != '/')
            length++;
        cursor[top] = part[length] == '/' ? part + length + 1 : part + length;
        if (length == 0 || (length == 1 && part[0] == '.'))
            continue;
        if (length == 2 && part[0] == '.' && part[1] == '.') {
            leave(p);
            if (!allowed(p, console))
                ending = ENDED_OFF_CARD;
            continue;
        }
        char name[CHECK_PATH_SIZE];
        memcpy(name, part, length);
        name[length] = '\0';
        FolderId found = none;
        const NameKind kind =
            belowRoot(p) && p.real == depthBelowRoot(p) ? lookUp(p, name, found) : NAME_NONE;
        if (kind != NAME_LINK) {
            if (enter(p, name, length, kind, found) || !allowed(p, console))
                ending = ENDED_OFF_CARD;
            continue;
        }
        if (++links > LINKS_MAX || top + 1 > LINKS_MAX) {
            ending = ENDED_IN_A_LOOP;
            continue;
        }
        char *target = pending[top + 1];
        const ssize_t got = readLinkHere(p, name, target, CHECK_PATH_SIZE - 1);
        if (got <= 0) {
            ending = ENDED_IN_A_LOOP;
            continue;
        }
        target[got] = '\0';
        if (place.link[0] == '\0') {
            copyText(place.link, sizeof place.link, belowRootText(p));
            if (place.link[0] != '\0')
                appendText(place.link, sizeof place.link, "/");
            appendText(place.link, sizeof place.link, name);
            copyText(place.target, sizeof place.target, target);
        }
        cursor[++top] = target;
        if (target[0] == '/') {
            while (p.names > 0)
                leave(p);
        }
    }
    closeOpen(p);
    if (ending != ENDED_ON_CARD)
        return ending;
    if (!belowRoot(p))
        return ENDED_OFF_CARD;
    copyText(reached, CHECK_PATH_SIZE, belowRootText(p));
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

int isFolder(const char *walkDir, const char *name)
{
    char path[CHECK_PATH_SIZE];
    struct stat status;
    return !copyText(path, sizeof path, walkDir) && !appendText(path, sizeof path, name)
           && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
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
