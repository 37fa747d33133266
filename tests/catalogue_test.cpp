// The storage scan on small throwaway cards: what becomes a program, in which order, and the limits.
#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fatnames.h"

#include "support/card.h"

// Some file systems leave the type of every listed entry unknown; the suite can make the
// listing say so, to show that the walk then looks at each entry's status instead. With 64-bit
// file offsets the C library's listing is scandir64.
static bool forgetEntryTypes = false;

// Under the linker's symbol wrapping these tests rely on, the scan's calls to scandir64 land in
// __wrap_scandir64 below, and this name reaches the C library's own listing.
extern "C" int __real_scandir64(const char *, struct dirent ***, int (*)(const struct dirent *),
                              int (*)(const struct dirent **, const struct dirent **));

// A FAT driver that translates names, played on a PC's file system: in each folder named here,
// its entries in on-disk order, each with the name it has on the PC, its 8.3 name and its long
// name as the driver gives them. The listing gives the long name (or the 8.3 one), and the
// ioctl, unless switched off, gives both.
struct FatEntry {
    // disk is the name on the PC's file system, which is what the real listing returns. shortName
    // and longName are what the driver reports for that entry. An empty longName makes the listing
    // show shortName instead.
    std::string disk, shortName, longName;
};
// Entries in on-disk order, which is the order the ioctl hands them out in.
typedef std::vector<FatEntry> FatFolder;
// Keyed by folder path ending in "/". The listing wrapper looks folders up by the path the scan
// passes, and the ioctl by the descriptor's resolved path plus "/", so both must spell the same
// key.
static std::map<std::string, FatFolder> fatFolders;
// For each open descriptor, the index of the next entry the ioctl reports. It is erased once the
// folder runs out, so a later listing on a reused descriptor number starts again at zero.
static std::map<int, size_t> fatCursors;
// When false, the ioctl answers ENOTTY, as it would on a file system that lacks the request.
static bool fatIoctl = true;

// Maps a disk name to the name the listing shows in folder. Folders that are not described, and
// names they do not mention, pass through unchanged. In the games folder of makeTwins, for
// example, "X.GPE" has no long name, so it is listed as its short name "?.GPE".
static std::string listedAs(const std::string &folder, const std::string &name)
{
    const auto found = fatFolders.find(folder);
    if (found == fatFolders.end())
        return name;
    for (const FatEntry &entry : found->second)
        if (entry.disk == name)
            return entry.longName.empty() ? entry.shortName : entry.longName;
    return name;
}

// Lists without sorting, renames every record, and only then sorts. That way the order the scan
// sees is decided on the translated names, just as a listing from the driver itself would be.
extern "C" int __wrap_scandir64(const char *path, struct dirent ***listing,
                              int (*filter)(const struct dirent *),
                              int (*compare)(const struct dirent **, const struct dirent **))
{
    // A NULL compare leaves the records unsorted, because sorting now would order them by their
    // disk names.
    int count = __real_scandir64(path, listing, filter, NULL);
    for (int i = 0; i < count; i++) {
        const std::string listed = listedAs(path, (*listing)[i]->d_name);
        // Each record is rebuilt at full size, so the translated name has room even when it is
        // longer than the disk name the original record was sized for.
        struct dirent *whole = (struct dirent *)calloc(1, sizeof(struct dirent));
        // Copies every header field ahead of d_name (inode, offset, length, type) unchanged.
        memcpy(whole, (*listing)[i], offsetof(struct dirent, d_name));
        snprintf(whole->d_name, sizeof whole->d_name, "%s", listed.c_str());
        free((*listing)[i]);
        (*listing)[i] = whole;
        // The type is cleared after the copy, so the scan has to stat each entry to learn what it
        // is.
        if (forgetEntryTypes)
            whole->d_type = DT_UNKNOWN;
    }
    // The array holds pointers to records, so each qsort element is a struct dirent pointer, and
    // the scandir-style compare, which takes pointers to such pointers, fits qsort's callback.
    if (count > 0 && compare != NULL)
        qsort(*listing, (size_t)count, sizeof **listing,
              (int (*)(const void *, const void *))compare);
    return count;
}

// One record of the pair the read-both request fills: the first record carries the 8.3 name and
// the second the long name.
struct FatDirent {
    long d_ino;
    long d_off;
    unsigned short d_reclen;
    char d_name[256];
};

// Encoded the way Linux encodes a read ioctl: direction 2 in bits 30–31, argument size in bits
// 16–29, type 'r' in bits 8–15 and number 1. On a 64-bit build FatDirent is 274 bytes padded to
// 280, so two of them make 560 and the request is 0x82307201.
static const unsigned long READDIR_BOTH =
    (2ul << 30) | ((unsigned long)(sizeof(FatDirent) * 2) << 16) | ((unsigned long)'r' << 8) | 1ul;

extern "C" int __real_ioctl(int, unsigned long, void *);

// Fakes only the read-both request and passes every other request to the real ioctl. For a
// described folder it reports one entry per call and returns 1, then returns 0 at the end;
// otherwise it fails with ENOTTY.
extern "C" int __wrap_ioctl(int fd, unsigned long request, void *argument)
{
    if (request != READDIR_BOTH)
        return __real_ioctl(fd, request, argument);
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink does not terminate its result, so only the returned length is used. One byte is
    // held back so the length can never equal the buffer size.
    const ssize_t length = readlink(link, target, sizeof target - 1);
    // A failed readlink yields an empty key here. The test just below rejects that case on length
    // anyway.
    const auto found = fatFolders.find(std::string(target, length > 0 ? (size_t)length : 0) + "/");
    if (length <= 0 || found == fatFolders.end() || !fatIoctl) {
        errno = ENOTTY;
        return -1;
    }
    // operator[] starts a cursor at zero on a descriptor's first call; the reference lets the
    // increment below persist.
    size_t &at = fatCursors[fd];
    if (at >= found->second.size()) {
        // Reaching the end forgets the descriptor, so the next listing on the same number starts
        // from the first entry.
        fatCursors.erase(fd);
        return 0;
    }
    // The caller's argument is taken as an array of two records.
    FatDirent *pair = (FatDirent *)argument;
    snprintf(pair[0].d_name, sizeof pair[0].d_name, "%s", found->second[at].shortName.c_str());
    snprintf(pair[1].d_name, sizeof pair[1].d_name, "%s", found->second[at].longName.c_str());
    at++;
    return 1;
}

namespace {

using fixtures::Card;

typedef std::vector<std::string> Names;

// An unprivileged user and group id, named for the conventional nobody account, that the child
// switches to.
const uid_t NOBODY = 65534;

// Catalogue, entryCount and DirQueue are globals of the catalogue, so every test starts and ends
// with a reset. Each test gets its own card.
class ScanTest : public ::testing::Test {
protected:
    void SetUp() override { resetCatalogue(); }
    void TearDown() override { resetCatalogue(); }

    // Scans the card and lists each entry as its path below the root.
    Names scan()
    {
        // scanStorage takes its root from CAROUSEL_STORAGE, so the variable is pointed at this
        // test's card before each scan.
        setenv("CAROUSEL_STORAGE", card.root().c_str(), 1);
        scanStorage();
        return found();
    }

    // Root lists every directory whatever its mode, so as root the scan runs in a child
    // process that has given up its privileges and sends back what it found.
    Names scanWithoutPrivileges()
    {
        // Without root privileges the permission bits already apply, so the ordinary scan is
        // enough.
        if (geteuid() != 0)
            return scan();
        int channel[2];
        if (pipe(channel) != 0) {
            ADD_FAILURE() << "pipe failed";
            return Names();
        }
        pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            // The group is dropped first, because once the user id is no longer root the process
            // may not change its group. Exit code 2 marks this failure.
            if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
                _exit(2);
            std::string report;
            for (const std::string &name : scan())
                report += name + "\n";
            // _exit skips the test framework's exit handlers in the child. Exit code 0 means the
            // whole report was written, and 3 means a short write.
            _exit(write(channel[1], report.data(), report.size()) == (ssize_t)report.size() ? 0 : 3);
        }
        // The parent closes its write end so that read sees end of file once the child exits.
        close(channel[1]);
        std::string report;
        char buffer[256];
        ssize_t got;
        while ((got = read(channel[0], buffer, sizeof buffer)) > 0)
            report.append(buffer, (size_t)got);
        close(channel[0]);
        int status = 0;
        // Waiting only after draining the pipe keeps a large report from blocking the child on a
        // full pipe.
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        Names names;
        // Every name was sent followed by "\n", so splitting on newlines yields exactly the names,
        // with no empty last item.
        for (size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1)
            names.push_back(report.substr(at, end - at));
        return names;
    }

    // Each program becomes its stored directory with the card's root cut off, followed by its file
    // name; for example, "tools.gpe/inner.gpe".
    Names found() const
    {
        Names names;
        for (int i = 0; i < entryCount; i++) {
            std::string dir = Catalogue[i].dir;
            // The cut is only meaningful if the directory really begins with the root; otherwise
            // the check reports that directory.
            EXPECT_EQ(dir.compare(0, card.root().size(), card.root()), 0) << dir;
            names.push_back(dir.substr(card.root().size()) + Catalogue[i].file);
        }
        return names;
    }

    // The root's own slot becomes "", and deeper slots keep their trailing "/".
    Names queued() const
    {
        Names slots;
        for (int i = 0; i < DirQueue.queueCount; i++)
            slots.push_back(std::string(DirQueue.slots[i]).substr(card.root().size()));
        return slots;
    }

    Card card;
};

int isTerminated(const char *field, size_t size)
{
    return memchr(field, '\0', size) != NULL;
}

// Every stored text ends within its field and agrees with the others; unused records stay zero.
void expectTidyCatalogue()
{
    // The bounds are asserted first so the loops below cannot index past the array.
    ASSERT_GE(entryCount, 0);
    ASSERT_LE(entryCount, CATALOGUE_MAX_ENTRIES);
    for (int i = 0; i < entryCount; i++) {
        const ProgramEntry &entry = Catalogue[i];
        ASSERT_TRUE(isTerminated(entry.name, sizeof entry.name)) << i;
        ASSERT_TRUE(isTerminated(entry.file, sizeof entry.file)) << i;
        ASSERT_TRUE(isTerminated(entry.dir, sizeof entry.dir)) << i;
        ASSERT_TRUE(isTerminated(entry.description, sizeof entry.description)) << i;
        std::string file = entry.file;
        std::string dir = entry.dir;
        // The stored name is the file name without its four-byte extension, so "Tool.GPE" is
        // stored as "Tool".
        EXPECT_TRUE(isProgramName(entry.file)) << file;
        // A name the driver gives a twin may differ from the one it is opened by.
        if (entry.unsureCompanions == 0)
            EXPECT_EQ(std::string(entry.name), file.substr(0, file.size() - 4));
        ASSERT_FALSE(dir.empty());
        EXPECT_EQ(dir.back(), '/');
        // A scan fills no icon pointer.
        EXPECT_EQ(entry.icon, nullptr);
    }
    // A value-initialised record is zero throughout, so each record past entryCount must match it
    // byte for byte.
    static const ProgramEntry empty = ProgramEntry();
    for (int i = entryCount; i < CATALOGUE_MAX_ENTRIES; i++)
        ASSERT_EQ(memcmp(&Catalogue[i], &empty, sizeof empty), 0) << "record " << i;
    // Every queued slot holds a terminated path ending in "/".
    for (int i = 0; i < DirQueue.queueCount; i++) {
        ASSERT_TRUE(isTerminated(DirQueue.slots[i], QUEUE_PATH_SIZE)) << i;
        std::string slot = DirQueue.slots[i];
        EXPECT_EQ(slot.back(), '/') << slot;
    }
}

// The rule looks at the last four bytes only: a dot followed by gpe or gpu in any letter case. A
// name that is nothing but ".gpe" still counts, while "x.gpe~" and "x.gpee" do not.
TEST(IsProgramName, FollowsTheExtensionRule)
{
    struct Case {
        const char *name;
        int program;
    };
    const Case cases[] = {
        { "Tool.GPE", 1 }, { "x.Gpu", 1 }, { "x.gPe", 1 }, { "a.gpe", 1 }, { "a.gpu", 1 },
        { ".gpe", 1 }, { ".x.gpe", 1 }, { "tools.gpe", 1 }, { "\xe9t\xe9.gpe", 1 },
        { "x.gp", 0 }, { "xgpe", 0 }, { "x.gpe~", 0 }, { "x.png", 0 }, { "gpe", 0 }, { "", 0 },
        { "x_gpe", 0 }, { "x.gpa", 0 }, { "x.gpee", 0 },
        // Bytes of 0x80 and above are no letters, whatever the sign of char.
        { "x.gp\xc5", 0 }, { "x.\xc7pe", 0 }, { "x.gp\xe5", 0 }, { "x\xae" "gpe", 0 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(isProgramName(c.name), c.program) << '"' << c.name << '"';
}

// "tools.gpe" is a folder, yet it is listed as a program because only its name is checked; it is
// also walked, which is how inner.gpe is found.
TEST_F(ScanTest, RecognisesProgramsByNameAlone)
{
    for (const char *name : { "Tool.GPE", "x.Gpu", "x.gPe", "x.gp", "xgpe", "x.gpe~", "x.png",
                              ".gpe", ".x.gpe" })
        card.file(name);
    card.dir("tools.gpe");
    card.file("tools.gpe/inner.gpe");

    // In byte order, "." (0x2E) sorts before "T", and "T" before "t" and "x". The name ".gpe" is
    // stored as "" and ".x.gpe" as ".x", as the names array then checks.
    EXPECT_EQ(scan(), Names({ ".gpe", ".x.gpe", "Tool.GPE", "tools.gpe", "x.Gpu", "x.gPe",
                              "tools.gpe/inner.gpe" }));
    const char *names[] = { "", ".x", "Tool", "tools", "x", "x", "inner" };
    for (int i = 0; i < entryCount; i++)
        EXPECT_STREQ(Catalogue[i].name, names[i]);
    EXPECT_EQ(std::string(Catalogue[6].dir), card.path("tools.gpe/"));
    expectTidyCatalogue();
}

// All of the root's programs come before those of left/ and right/, and those come before the
// programs of left/inner/, so the walk is breadth first.
TEST_F(ScanTest, WalksLevelByLevelEachDirectoryInByteOrder)
{
    for (const char *name : { "Zeta.gpe", "alpha.gpe", "Game.gpe", "Game2.gpe", "a.gpu", "a.gpe",
                              "\xe9t\xe9.gpe", "b.gpe" })
        card.file(name);
    card.dir("left");
    card.dir("right");
    card.dir("left/inner");
    card.file("left/l.gpe");
    card.file("right/r.gpe");
    card.file("left/inner/i.gpe");

    // Upper case sorts before lower case. "Game.gpe" comes before "Game2.gpe" and "a.gpe" before
    // "alpha.gpe" because "." (0x2E) is below "2" and "l". Bytes of 0x80 and above sort after "b".
    EXPECT_EQ(scan(), Names({ "Game.gpe", "Game2.gpe", "Zeta.gpe", "a.gpe", "a.gpu", "alpha.gpe",
                              "b.gpe", "\xe9t\xe9.gpe", "left/l.gpe", "right/r.gpe",
                              "left/inner/i.gpe" }));
    // The queue order mirrors the walk: root, then both folders of the first level, then
    // left/inner/.
    EXPECT_EQ(queued(), Names({ "", "left/", "right/", "left/inner/" }));
    EXPECT_STREQ(Catalogue[3].name, "a");
    EXPECT_STREQ(Catalogue[4].name, "a");
    EXPECT_EQ(std::string(Catalogue[0].dir), card.root());
    EXPECT_EQ(std::string(Catalogue[10].dir), card.path("left/inner/"));
    expectTidyCatalogue();
}

// A hidden folder is neither queued nor entered, but a hidden program at the top is still
// catalogued.
TEST_F(ScanTest, SkipsHiddenDirectoriesButNotHiddenPrograms)
{
    card.dir(".cache");
    card.file(".cache/h.gpe");
    card.file(".x.gpe");
    card.dir("visible");
    card.file("visible/v.gpe");

    EXPECT_EQ(scan(), Names({ ".x.gpe", "visible/v.gpe" }));
    EXPECT_STREQ(Catalogue[0].name, ".x");
    EXPECT_EQ(queued(), Names({ "", "visible/" }));
}

// Each case is built in a folder of its own on the card, which is then scanned as the root.
TEST_F(ScanTest, LinksLeadIntoEachDirectoryOnceAndABrokenOneIsNoDirectory)
{
    // A separate tree outside the card, reached only through the absolute link built in the first
    // case.
    Card elsewhere;
    elsewhere.file("o.gpe");
    struct Case {
        const char *what;
        std::function<void(const std::string &)> build;  // given the case's folder
        Names programs, queued;
    };
    const Case cases[] = {
        {"a link to a directory is followed",
         [&](const std::string &at) { card.link(at + "shortcut", elsewhere.root()); },
         {"shortcut/o.gpe"}, {"", "shortcut/"}},
        {"a link cycle adds no duplicates",
         [&](const std::string &at) {
             card.file(at + "q.gpe");
             card.dir(at + "a");
             card.file(at + "a/p.gpe");
             // "a/loop" leads back to the case folder and "self" to the case folder itself;
             // neither one adds a slot or a program.
             card.link(at + "a/loop", "..");
             card.link(at + "self", ".");
         },
         {"q.gpe", "a/p.gpe"}, {"", "a/"}},
        {"a second link to a directory adds no duplicates",
         [&](const std::string &at) {
             card.dir(at + "a");
             card.dir(at + "b");
             card.file(at + "b/b.gpe");
             card.link(at + "c", "b");
             // Both "c" and "a/alias" lead to b, which is queued once, under the name by which it
             // is first reached.
             card.link(at + "a/alias", "../b");
         },
         {"b/b.gpe"}, {"", "a/", "b/"}},
        // The program test looks at the name alone, so the dangling "gone.gpe" is still listed.
        {"a broken link is no directory",
         [&](const std::string &at) {
             card.link(at + "gone", "nowhere");
             card.link(at + "gone.gpe", "nowhere");
             card.dir(at + "real");
             card.file(at + "real/r.gpe");
         },
         {"gone.gpe", "real/r.gpe"}, {"", "real/"}},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own numbered folder on the same card, and that folder is scanned as
        // the root, so earlier cases stay out of view.
        const std::string at = "case" + std::to_string(++number) + "/";
        card.dir(at);
        c.build(at);
        // The catalogue globals would otherwise still hold the previous case's results.
        resetCatalogue();
        setenv("CAROUSEL_STORAGE", card.path(at).c_str(), 1);
        scanStorage();
        // Paths below the case's folder, each program's made of its stored directory.
        Names programs = found(), slots = queued();
        // Cuts the "caseN/" prefix from both lists; for example, "case2/a/p.gpe" becomes
        // "a/p.gpe".
        for (Names *names : {&programs, &slots})
            for (std::string &name : *names)
                name.erase(0, at.size());
        EXPECT_EQ(programs, c.programs);
        EXPECT_EQ(slots, c.queued);
    }
}

// The walk reads folders' identities only once a link leads to a folder; whichever comes first,
// the link or the folder it leads to, and however deep, the folder is queued once.
TEST_F(ScanTest, LinkedFolderQueuedOnceWhicheverComesFirst)
{
    struct Case {
        const char *what;
        const char *link;
        const char *target;
        Names queued;
    };
    // The folder is queued under whichever path reaches it first in byte order and level order. In
    // the last case, "a" reaches b/deep before b is listed, so b/deep is not queued a second time.
    // Every case finds d.gpe exactly once.
    const Case cases[] = {
        { "link listed before its folder", "a", "b", { "", "a/", "a/deep/" } },
        { "link listed after its folder", "c", "b", { "", "b/", "b/deep/" } },
        { "link in a later folder", "b/deep/up", "../../b", { "", "b/", "b/deep/" } },
        { "link to a folder deeper down", "a", "b/deep", { "", "a/", "b/" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds a fresh tree, so links from earlier cases are not present.
        Card tree;
        tree.dir("b");
        tree.dir("b/deep");
        tree.file("b/deep/d.gpe");
        tree.link(c.link, c.target);
        resetCatalogue();
        setenv("CAROUSEL_STORAGE", tree.root().c_str(), 1);
        scanStorage();
        Names slots;
        for (int i = 0; i < DirQueue.queueCount; i++)
            slots.push_back(std::string(DirQueue.slots[i]).substr(tree.root().size()));
        EXPECT_EQ(slots, c.queued);
        EXPECT_EQ(entryCount, 1);
    }
}

TEST_F(ScanTest, FindsTheSameWhetherOrNotTheListingTellsTypes)
{
    card.file("top.gpe");
    card.dir("a");
    card.dir("b");
    card.file("b/b.gpe");
    card.file("b/plain");
    card.link("b/up", "..");
    card.link("c", "b");
    card.link("a/alias", "../b");
    card.link("a/file.gpe", "../top.gpe");
    card.link("gone", "nowhere");
    Card elsewhere;
    elsewhere.file("o.gpe");
    card.link("shortcut", elsewhere.root());

    // Running the scan with types reported and with them cleared must give the same programs and
    // the same queue.
    for (bool unknown : { false, true }) {
        SCOPED_TRACE(unknown ? "types unknown" : "types known");
        resetCatalogue();
        // The flag is cleared right after the scan so that later scans in other tests receive real
        // types.
        forgetEntryTypes = unknown;
        const Names programs = scan();
        forgetEntryTypes = false;
        // "a/file.gpe" is a link to a file and still counts as a program. "b/up", "c" and
        // "a/alias" add nothing new, and "gone" is ignored.
        EXPECT_EQ(programs, Names({ "top.gpe", "a/file.gpe", "b/b.gpe", "shortcut/o.gpe" }));
        EXPECT_EQ(queued(), Names({ "", "a/", "b/", "shortcut/" }));
    }
}

TEST_F(ScanTest, UnreadableDirectoryAddsNothing)
{
    card.dir("locked");
    card.file("locked/l.gpe");
    card.dir("open");
    card.file("open/o.gpe");
    // The unprivileged child must be able to enter the root in order to list "open".
    ASSERT_EQ(chmod(card.root().c_str(), 0755), 0);
    // Mode 0 makes "locked" impossible to read, which is only enforced against a user without
    // privileges.
    ASSERT_EQ(chmod(card.path("locked").c_str(), 0), 0);

    Names names = scanWithoutPrivileges();
    // Access is given back before the expectation is checked.
    chmod(card.path("locked").c_str(), 0755);
    EXPECT_EQ(names, Names({ "open/o.gpe" }));
}

TEST_F(ScanTest, UnlistablePathsAddNothing)
{
    card.file("plain");
    // Neither a missing path nor a plain file can be listed: nothing is added and nothing is
    // queued.
    scanDirectory(card.path("missing/").c_str());
    scanDirectory(card.path("plain/").c_str());
    EXPECT_EQ(entryCount, 0);
    EXPECT_EQ(DirQueue.queueCount, 0);

    setenv("CAROUSEL_STORAGE", card.path("missing").c_str(), 1);
    scanStorage();
    EXPECT_EQ(entryCount, 0);
    // scanStorage queues the root before listing it, so even a missing root occupies one slot.
    EXPECT_EQ(DirQueue.queueCount, 1);
    expectTidyCatalogue();
}

TEST_F(ScanTest, TreeWithoutProgramsGivesAnEmptyCatalogue)
{
    card.file("readme.txt");
    card.dir("games");
    card.file("games/game.png");

    EXPECT_EQ(scan(), Names());
    expectTidyCatalogue();
}

TEST_F(ScanTest, IgnoresProgramsPastTheHundredth)
{
    Names expected;
    // Creates 101 programs, p000 to p100. p100 and more/m.gpe come after the hundredth, so neither
    // is catalogued.
    for (int i = 0; i <= 100; i++) {
        char name[16];
        snprintf(name, sizeof name, "p%03d.gpe", i);
        card.file(name);
        if (i < 100)
            expected.push_back(name);
    }
    card.dir("more");
    card.file("more/m.gpe");

    EXPECT_EQ(scan(), expected);
    EXPECT_EQ(entryCount, 100);
    expectTidyCatalogue();
}

TEST_F(ScanTest, SkipsFileNamesThatDoNotFitWhole)
{
    // 95 + 4 = 99 bytes are kept. A name of 100 bytes is skipped whole rather than cut short.
    const std::string fits = std::string(95, 'k') + ".gpe";
    const std::string tooLong = std::string(96, 's') + ".gpe";
    ASSERT_EQ(fits.size(), 99u);
    card.file(fits);
    card.file(tooLong);

    EXPECT_EQ(scan(), Names({ fits }));
    EXPECT_EQ(strlen(Catalogue[0].name), 95u);
    expectTidyCatalogue();
}

TEST_F(ScanTest, SkipsProgramsWhoseDirectoryDoesNotFitDir)
{
    // dir holds 199 bytes, its final "/" included.
    const size_t room = ENTRY_DIR_SIZE - 1 - card.root().size() - 1;
    const std::string fits(room, 'f');
    const std::string tooLong(room + 1, 'g');
    card.dir(fits);
    card.dir(tooLong);
    card.file(fits + "/p.gpe");
    card.file(tooLong + "/p.gpe");

    EXPECT_EQ(scan(), Names({ fits + "/p.gpe" }));
    EXPECT_EQ(strlen(Catalogue[0].dir), 199u);
    // The long directory is still walked; it only cannot hold a catalogued program.
    EXPECT_EQ(queued(), Names({ "", fits + "/", tooLong + "/" }));
    expectTidyCatalogue();
}

TEST_F(ScanTest, QueuesOnlyPathsThatFitASlot)
{
    // Deep enough that the last level's names decide: a slot holds 999 bytes with its "/".
    std::string prefix;
    Names expected = { "" };
    // Adds 251-byte levels while the remaining room exceeds 254. That keeps both last names, room
    // and room + 1 bytes long, within the usual 255-byte limit on a single name.
    while (QUEUE_PATH_SIZE - 2 - (card.root().size() + prefix.size()) > 254) {
        prefix += std::string(250, 'd') + "/";
        card.dir(prefix);
        expected.push_back(prefix);
    }
    // Again the terminator and the final "/" are taken off, so a directory of room bytes produces
    // a slot of exactly 999 bytes.
    const size_t room = QUEUE_PATH_SIZE - 2 - (card.root().size() + prefix.size());
    card.dir(prefix + std::string(room, 'a'));
    card.dir(prefix + std::string(room + 1, 'a'));
    expected.push_back(prefix + std::string(room, 'a') + "/");

    scan();
    EXPECT_EQ(queued(), expected);
    EXPECT_EQ(strlen(DirQueue.slots[DirQueue.queueCount - 1]), 999u);
    expectTidyCatalogue();
}

TEST_F(ScanTest, QueuesAtMostAThousandDirectories)
{
    // The root takes slot 0 and d0000 to d0998 take slots 1 to 999. From d0999 on, folders are not
    // queued, so over.gpe is never found.
    for (int i = 0; i < 1005; i++) {
        char name[16];
        snprintf(name, sizeof name, "d%04d", i);
        card.dir(name);
    }
    card.file("d0998/last.gpe");   // slot 999, the last one
    card.file("d0999/over.gpe");

    EXPECT_EQ(scan(), Names({ "d0998/last.gpe" }));
    EXPECT_EQ(DirQueue.queueCount, QUEUE_MAX_DIRS);
    expectTidyCatalogue();
}

TEST_F(ScanTest, ExaminesEveryEntryOfALargeDirectory)
{
    card.file("a.gpe");
    // 3000 other files lie between the first and the last programs, so every entry of the listing
    // must be examined, not only the first ones.
    for (int i = 0; i < 3000; i++) {
        char name[16];
        snprintf(name, sizeof name, "f%04d", i);
        card.file(name);
    }
    card.file("zz.gpe");
    card.dir("zzdir");
    card.file("zzdir/z.gpe");

    EXPECT_EQ(scan(), Names({ "a.gpe", "zz.gpe", "zzdir/z.gpe" }));
    expectTidyCatalogue();
}

TEST_F(ScanTest, RunsAgainAfterReset)
{
    card.file("q.gpe");
    card.dir("a");
    card.file("a/p.gpe");
    // The loop and the alias make the second run depend on nothing left behind by the first, such
    // as folders already seen.
    card.link("a/loop", "..");
    card.link("b", "a");

    const Names first = scan();
    const Names firstQueue = queued();
    resetCatalogue();
    EXPECT_EQ(entryCount, 0);
    EXPECT_EQ(DirQueue.queueCount, 0);
    EXPECT_EQ(scan(), first);
    EXPECT_EQ(queued(), firstQueue);
    EXPECT_EQ(first, Names({ "q.gpe", "a/p.gpe" }));
}

// What an observer is told, one line per call, paths below the card.
struct ObserverLog {
    std::string root;
    Names calls;
    int listings = 0;
};

void logLeftOut(void *context, WalkOmission reason, const char *dir, const char *name, int detail)
{
    ObserverLog &log = *(ObserverLog *)context;
    const std::string below = std::string(dir).substr(log.root.size());
    // Each line is the reason number, the path below the card, and the detail number; for example,
    // "N .cache 0".
    log.calls.push_back(std::to_string(reason) + " " + below + name + " " + std::to_string(detail));
}

void logListing(void *context, int scanIndex, int queueCount)
{
    ObserverLog &log = *(ObserverLog *)context;
    // Folders are reported in queue order, one listing per slot, so each index must equal the
    // count seen so far.
    EXPECT_EQ(scanIndex, log.listings);
    EXPECT_LT(scanIndex, queueCount);
    log.listings++;
}

TEST_F(ScanTest, ObserverIsToldWhatIsLeftOutAndChangesNothing)
{
    card.dir("many");
    for (int i = 0; i <= 100; i++) {
        char name[16];
        snprintf(name, sizeof name, "many/p%03d.gpe", i);
        card.file(name);
    }
    // 96 + 4 = 100 bytes, which is one byte over the name limit.
    card.file(std::string(96, 'n') + ".gpe");
    // root + longDir + "/" comes to 200 bytes, one more than dir can hold.
    const std::string longDir(ENTRY_DIR_SIZE - 1 - card.root().size(), 'g');
    card.dir(longDir);
    card.file(longDir + "/p.gpe");
    card.dir(".cache");
    card.file(".hidden-file");
    card.dir("b");
    card.link("c", "b");
    card.link("b/up", "..");

    const Names plain = scan();
    const Names plainQueue = queued();
    resetCatalogue();
    ObserverLog log;
    log.root = card.root();
    WalkObserver observer = { logLeftOut, logListing, &log };
    setWalkObserver(&observer);
    const Names observed = scan();
    setWalkObserver(NULL);

    EXPECT_EQ(observed, plain);
    EXPECT_EQ(queued(), plainQueue);
    EXPECT_EQ(entryCount, 100);
    // Every queued slot is listed exactly once.
    EXPECT_EQ(log.listings, DirQueue.queueCount);
    // The root's omissions come in byte order (.cache, then c, then the long name), followed by
    // the next level's folders in queue order: b, the long folder, then many. ".hidden-file" is
    // neither a folder nor a program and is not reported.
    EXPECT_EQ(log.calls, Names({
        std::to_string(WALK_HIDDEN_FOLDER) + " .cache 0",
        std::to_string(WALK_FOLDER_WALKED) + " c 1",
        std::to_string(WALK_NAME_TOO_LONG) + " " + std::string(96, 'n') + ".gpe 0",
        std::to_string(WALK_FOLDER_WALKED) + " b/up 0",
        std::to_string(WALK_DIR_TOO_LONG) + " " + longDir + "/p.gpe 0",
        std::to_string(WALK_PROGRAM_PAST_LIMIT) + " many/p100.gpe 0",
    }));
}

// A broken link, an over-long name and a missing path all pass without any output on stdout or
// stderr.
TEST_F(ScanTest, PrintsNothing)
{
    card.link("gone", "nowhere");
    card.file(std::string(120, 'n') + ".gpe");
    card.dir("d");
    card.file("d/p.gpe");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    scan();
    scanDirectory(card.path("missing/").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// How the driver opens a name: the first entry on disk with that long or 8.3 name, letter case
// folded as Latin-1 folds it, final dots dropped; and how many entries a name could be.
TEST(FatNames, OpenTheFirstEntryOnDiskThatBearsTheName)
{
    // Names are added in on-disk order, then indexed, and only then queried; freeFolderNames
    // releases the set at the end.
    FolderNames names;
    initFolderNames(&names);
    const char *const entries[][2] = {
        { "??.gpe", "__.GPE" },          // 0: 게임.gpe
        { "??.GPE", "__~1.GPE" },        // 1: 日本.GPE
        { "Caf\xe9.gpe", "CAF\x90.GPE" },  // 2
        { "?.GPE", "?.GPE" },            // 3: an 8.3 name with a byte Latin-1 lacks
        { "?.GPE", "?.GPE" },            // 4: another
        { "\xd7x.gpe", "X~1.GPE" },       // 5: the multiplication sign has no small letter
        { "Dots.", "DOTS" },             // 6: a long name ending in a dot
    };
    for (const auto &entry : entries)
        ASSERT_EQ(addFolderName(&names, entry[0], entry[1]), 0);
    ASSERT_EQ(indexFolderNames(&names), 0);
    const struct {
        const char *name;
        int opened;
        int entries;
    } cases[] = {
        { "??.gpe", 0, 2 },   { "??.Gpe", 0, 2 },  { "__~1.gpe", 1, 1 }, { "__.gpe", 0, 1 },
        { "CAF\xc9.GPE", 2, 1 }, { "caf\x90.gpe", 2, 1 }, { "?.gpe", 3, 2 },
        { "\xf7x.gpe", -1, 0 }, { "\xd7X.GPE", 5, 1 }, { "Dots", 6, 1 }, { "Dots..", 6, 1 },
        { "Dots.", 6, 1 },    { "nothing", -1, 0 },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(entryOpenedBy(&names, c.name), c.opened) << c.name;
        EXPECT_EQ(entriesNamed(&names, c.name), c.entries) << c.name;
    }
    freeFolderNames(&names);
}

// Which listings are read a second time: those with names the driver takes for one (exactly,
// by letter case, Latin-1's too) or a name it cannot open as given; small and large listings.
TEST(FatNames, ListingsWithTwinsAreTold)
{
    // Builds real dirent records and hands over an array of pointers to them, the same shape a
    // scandir listing has.
    auto hasTwins = [](const Names &names) {
        std::vector<struct dirent> entries(names.size());
        std::vector<struct dirent *> listing;
        for (size_t i = 0; i < names.size(); i++) {
            snprintf(entries[i].d_name, sizeof entries[i].d_name, "%s", names[i].c_str());
            listing.push_back(&entries[i]);
        }
        return listingHasTwins(listing.data(), (int)listing.size());
    };
    // 300 distinct names test a large listing; manyTwins adds one case twin at the very end.
    Names many;
    for (int i = 0; i < 300; i++)
        many.push_back("p" + std::to_string(i) + ".gpe");
    Names manyTwins = many;
    manyTwins.push_back("P299.GPE");
    const struct {
        Names names;
        int twins;
    } cases[] = {
        { { ".", "..", "a.gpe", "b.gpe", "Caf\xe9.gpe", "caf\xc9.des" }, 0 },
        { { "??.gpe", "??.gpe" }, 1 },
        { { "GAME.GPE", "x", "game.gpe" }, 1 },
        { { "Caf\xe9.gpe", "CAF\xc9.GPE" }, 1 },
        { { "\xd7.gpe", "\xf7.gpe" }, 0 },
        { { "folder." }, 1 },
        { many, 0 },
        { manyTwins, 1 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(hasTwins(c.names), c.twins) << c.names.size() << " " << c.names.back();
    // A clean listing checked after one with twins must report none, so nothing from the earlier
    // check is left over.
    EXPECT_EQ(hasTwins(Names({ "a.gpe", "b.gpe" })), 0) << "the table is left clear";
}

class FatScanTest : public ScanTest {
protected:
    // The fake driver's folders and switch are global, so they are reset before the catalogue.
    void TearDown() override
    {
        fatFolders.clear();
        fatIoctl = true;
        ScanTest::TearDown();
    }

    // Two folders and two programs the driver names alike, their companions alike, two 8.3
    // names it gives one name, and a name of its own.
    void makeTwins()
    {
        // "F2" is listed under the same long name as this folder, and in games/ two programs and
        // their companion images share a long name, two programs with no long name share an 8.3
        // name, and a pair carries a byte that letter-case folding affects.
        card.dir("????");
        card.dir("F2");
        card.dir("games");
        card.file("???\?/Inner.gpe");
        card.file("F2/Other.gpe");
        for (const char *name : { "??.gpe", "B2.GPE", "A1.PNG", "B2.PNG", "?.GPE", "X.GPE",
                                  "Caf\xe9.gpe", "Caf\xe9.png" })
            card.file(std::string("games/") + name);
        // Keyed with the trailing "/", the form both fakes look folders up by.
        fatFolders[card.root()] = {
            { "????", "____", "????" }, { "F2", "F2", "????" }, { "games", "GAMES", "games" } };
        fatFolders[card.path("games/")] = {
            { "??.gpe", "A1.GPE", "??.gpe" }, { "A1.PNG", "A1.PNG", "??.png" },
            { "B2.GPE", "B2.GPE", "??.gpe" }, { "B2.PNG", "B2.PNG", "??.png" },
            { "?.GPE", "?.GPE", "" },         { "X.GPE", "?.GPE", "" },
            { "Caf\xe9.gpe", "CAF\x90.GPE", "Caf\xe9.gpe" },
            { "Caf\xe9.png", "CAF\x90.PNG", "Caf\xe9.png" } };
    }

    // Each entry as its stored name followed by its unsureCompanions flags.
    Names drawn() const
    {
        Names names;
        for (int i = 0; i < entryCount; i++)
            names.push_back(std::string(Catalogue[i].name) + " "
                            + std::to_string(Catalogue[i].unsureCompanions));
        return names;
    }
};

TEST_F(FatScanTest, TwinsAreOpenedByNamesThatLeadBackToThemAndDrawnAsListed)
{
    makeTwins();
    testing::internal::CaptureStderr();
    const Names files = scan();
    const std::string errors = testing::internal::GetCapturedStderr();

    // The twin folder and the twin program "B2.GPE" are reached by their 8.3 names. Of the two
    // programs listed as "?.GPE", only the first on disk can be opened, so the second is left out.
    EXPECT_EQ(files, Names({ "???\?/Inner.gpe", "F2/Other.gpe", "games/?.GPE", "games/??.gpe",
                             "games/B2.GPE", "games/Caf\xe9.gpe" }));
    const std::string unsure = std::to_string(UNSURE_ICON | UNSURE_DESCRIPTION);
    // The twins' companion images are twins too, so their icon and description are marked unsure.
    EXPECT_EQ(drawn(), Names({ "Inner 0", "Other 0", "? " + unsure, "?? " + unsure, "?? " + unsure,
                               "Caf\xe9 0" }));
    EXPECT_EQ(queued(), Names({ "", "???\?/", "F2/", "games/" }));
    // The left-out program is the one case that writes to stderr, in exactly this one line.
    EXPECT_EQ(errors, "Left out " + card.root() + "games/?.GPE: its name opens another entry of "
                      "the folder, and it has no other\n");
    expectTidyCatalogue();
}

TEST_F(FatScanTest, WithoutTheDriversShortNamesTheListingIsTakenAsItIs)
{
    makeTwins();
    fatIoctl = false;
    testing::internal::CaptureStderr();
    const Names files = scan();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Taken as listed, each name shared by two entries comes out twice, and nothing is written to
    // stderr.
    EXPECT_EQ(files, Names({ "???\?/Inner.gpe", "???\?/Inner.gpe", "games/?.GPE", "games/?.GPE",
                             "games/??.gpe", "games/??.gpe", "games/Caf\xe9.gpe" }));
}

TEST_F(FatScanTest, WithAnObserverOrWithoutTheWalkComesOutTheSame)
{
    makeTwins();
    for (bool ioctlThere : { true, false }) {
        fatIoctl = ioctlThere;
        resetCatalogue();
        // Captures the left-out message, so only the walk's results are compared.
        testing::internal::CaptureStderr();
        const Names plain = scan();
        const Names plainQueue = queued();
        resetCatalogue();
        ObserverLog log;
        log.root = card.root();
        WalkObserver observer = { logLeftOut, logListing, &log, NULL };
        setWalkObserver(&observer);
        const Names observed = scan();
        setWalkObserver(NULL);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(observed, plain) << ioctlThere;
        EXPECT_EQ(queued(), plainQueue) << ioctlThere;
    }
}

}  // namespace
