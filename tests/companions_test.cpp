// Icons and descriptions found beside the programs of small throwaway cards.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include <SDL.h>

#include "assets/assets.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"

#include "support/card.h"
#include "support/png.h"

namespace {

// Every icon decoded at once, as the frames would decode them one by one.
void decodeEveryIcon()
{
    // Deferring comes first, then each index from 0 to entryCount-1 is decoded in catalogue order,
    // so Catalogue[i].icon can be read directly afterwards; TearDown frees those surfaces.
    deferIcons();
    for (int i = 0; i < entryCount; i++)
        decodeIconAhead(i);
}

using fixtures::Card;

// The tests tell pictures apart by their width and height through isPicture, not by the colour
// passed here.
std::string png(int width, int height, unsigned char red, unsigned char green,
                unsigned char blue)
{
    return fixtures::onePngColour(width, height, red, green, blue);
}

// Same size, depth and pixels as a fresh decode of the fallback icon.
bool isDefaultIcon(SDL_Surface *icon)
{
    // A fresh reference is decoded on each call and freed on every return path. SDL_FreeSurface
    // does nothing with NULL, so one NULL surface just gives false.
    SDL_Surface *reference = decodeDefaultIcon();
    if (reference == NULL || icon == NULL) {
        SDL_FreeSurface(reference);
        return false;
    }
    // Width, height, depth and pitch must all match before any row is compared.
    bool same = icon->w == reference->w && icon->h == reference->h
        && icon->format->BitsPerPixel == reference->format->BitsPerPixel
        && icon->pitch == reference->pitch;
    for (int y = 0; same && y < icon->h; y++) {
        // Only width times bytes per pixel is compared on each row, so padding after the pixels is
        // ignored: 3 pixels at 4 bytes compare 12 bytes of each row, whatever the pitch.
        const size_t row = (size_t)icon->w * icon->format->BytesPerPixel;
        same = memcmp((const char *)icon->pixels + y * icon->pitch,
                      (const char *)reference->pixels + y * reference->pitch, row) == 0;
    }
    SDL_FreeSurface(reference);
    return same;
}

bool isPicture(SDL_Surface *icon, int width, int height)
{
    return icon != NULL && icon->w == width && icon->h == height;
}

// The count includes ".", ".." and the descriptor opendir holds, but these are the same on every
// call, so only a difference between two calls means something. It returns -1 when /proc is not
// mounted.
int openFileCount()
{
    int count = 0;
    DIR *fds = opendir("/proc/self/fd");
    if (fds == NULL)
        return -1;
    while (readdir(fds) != NULL)
        count++;
    closedir(fds);
    return count;
}

class CompanionsTest : public ::testing::Test {
protected:
    // Resetting here means each test starts from an empty catalogue, whatever an earlier test
    // left.
    void SetUp() override { resetCatalogue(); }
    // Every icon surface is freed before the reset. This relies on each entry holding its own
    // surface, which EachEntryWithoutAnIconHoldsItsOwnDefault checks.
    void TearDown() override
    {
        for (int i = 0; i < entryCount; i++)
            SDL_FreeSurface(Catalogue[i].icon);
        resetCatalogue();
    }

    // The storage variable must be set before scanning. Icons are decoded before descriptions are
    // loaded, the same order the other tests use.
    void scanAndLoad()
    {
        setenv("CAROUSEL_STORAGE", card.root().c_str(), 1);
        scanStorage();
        decodeEveryIcon();
        loadDescriptions();
    }

    Card card;
};

// The base name keeps its own case and only the extension is replaced, as "TOOL.GPU" becoming
// "TOOL.des" shows. "/m/ab.png" is 9 characters plus the terminator, so size 10 fits and size 9
// fails with an empty path. A name with no dot fails too.
TEST(CompanionPath, ReplacesTheExtensionLettersWithSmallOnes)
{
    struct Case {
        const char *dir;
        const char *file;
        const char *extension;
        size_t size;
        int result;
        const char *path;
    };
    const Case cases[] = {
        { "/mnt/", "Game.gpe", "png", COMPANION_PATH_SIZE, 0, "/mnt/Game.png" },
        { "/mnt/games/", "TOOL.GPU", "des", COMPANION_PATH_SIZE, 0, "/mnt/games/TOOL.des" },
        { "/mnt/", ".gpe", "png", COMPANION_PATH_SIZE, 0, "/mnt/.png" },
        { "/mnt/", "a.gpu", "des", COMPANION_PATH_SIZE, 0, "/mnt/a.des" },
        { "/m/", "ab.gpe", "png", 10, 0, "/m/ab.png" },
        { "/m/", "ab.gpe", "png", 9, 1, "" },
        { "/m/", "ab", "png", COMPANION_PATH_SIZE, 1, "" },
    };
    for (const Case &c : cases) {
        char path[COMPANION_PATH_SIZE];
        // Filling the buffer with 'x' makes any result left without a terminator fail
        // EXPECT_STREQ.
        memset(path, 'x', sizeof path);
        EXPECT_EQ(companionPath(path, c.size, c.dir, c.file, c.extension), c.result) << c.file;
        EXPECT_STREQ(path, c.path);
    }
}

TEST(CompanionPath, FitsTheLongestStoredDirAndFile)
{
    // The directory holds ENTRY_DIR_SIZE-3 letters plus two slashes and the file holds
    // ENTRY_FILE_SIZE-5 letters plus ".GPE", so each takes its full size less the terminator. The
    // 298 checked below therefore puts the two sizes together at 300.
    const std::string dir = "/" + std::string(ENTRY_DIR_SIZE - 3, 'd') + "/";
    const std::string file = std::string(ENTRY_FILE_SIZE - 5, 'f') + ".GPE";
    char path[COMPANION_PATH_SIZE];
    EXPECT_EQ(companionPath(path, sizeof path, dir.c_str(), file.c_str(), "des"), 0);
    EXPECT_EQ(std::string(path), dir + file.substr(0, file.size() - 3) + "des");
    EXPECT_EQ(strlen(path), 298u);
}

TEST_F(CompanionsTest, UpperCaseProgramFindsSmallLetterCompanions)
{
    // Only the program's extension is in capitals; the companions must still be found under small
    // letters.
    card.file("Game.GPE");
    card.file("Game.png", png(3, 2, 200, 40, 40));
    card.file("Game.des", "A game\nmore\n");

    scanAndLoad();
    ASSERT_EQ(entryCount, 1);
    EXPECT_TRUE(isPicture(Catalogue[0].icon, 3, 2));
    EXPECT_STREQ(Catalogue[0].description, "A game");
}

TEST_F(CompanionsTest, CapitalIconExtensionIsNotFound)
{
    card.file("Game.gpe");
    card.file("Game.PNG", png(3, 2, 200, 40, 40));

    scanAndLoad();
    ASSERT_EQ(entryCount, 1);
    EXPECT_TRUE(isDefaultIcon(Catalogue[0].icon));
}

// There are three damaged forms: plain text, a PNG cut to its first 40 bytes, and a file created
// without content.
TEST_F(CompanionsTest, DamagedIconsGiveTheDefault)
{
    card.file("a.gpe");
    card.file("a.png", "not a picture at all");
    card.file("b.gpe");
    card.file("b.png", png(3, 2, 1, 2, 3).substr(0, 40));
    card.file("c.gpe");
    card.file("c.png");

    scanAndLoad();
    ASSERT_EQ(entryCount, 3);
    for (int i = 0; i < entryCount; i++)
        EXPECT_TRUE(isDefaultIcon(Catalogue[i].icon)) << Catalogue[i].file;
}

// The set holding 10 pointers proves that no two entries share one default surface.
TEST_F(CompanionsTest, EachEntryWithoutAnIconHoldsItsOwnDefault)
{
    for (int i = 0; i < 10; i++)
        card.file("p" + std::to_string(i) + ".gpe");

    scanAndLoad();
    ASSERT_EQ(entryCount, 10);
    std::set<SDL_Surface *> icons;
    for (int i = 0; i < entryCount; i++) {
        EXPECT_TRUE(isDefaultIcon(Catalogue[i].icon));
        icons.insert(Catalogue[i].icon);
    }
    EXPECT_EQ(icons.size(), 10u);
}

// The two programs share the base name "a", so both get the same picture and text. Their surfaces
// must still differ, so that TearDown never frees one twice.
TEST_F(CompanionsTest, ProgramsOfOneBaseNameShareTheirCompanions)
{
    card.file("a.gpe");
    card.file("a.gpu");
    card.file("a.png", png(5, 4, 10, 200, 10));
    card.file("a.des", "Shared\n");

    scanAndLoad();
    ASSERT_EQ(entryCount, 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(isPicture(Catalogue[i].icon, 5, 4));
        EXPECT_STREQ(Catalogue[i].description, "Shared");
    }
    EXPECT_NE(Catalogue[0].icon, Catalogue[1].icon);
}

// Where the card's names cannot tell a program's companions from another's, it shows the
// built-in icon and no description, with either or both, deferred or not.
TEST_F(CompanionsTest, UnsureCompanionsGiveTheBuiltInIconAndNoDescription)
{
    card.file("a.gpe");
    card.file("a.png", png(5, 4, 10, 200, 10));
    card.file("a.des", "Maybe another's\n");
    // Each of the four flag combinations runs once deferred and once decoded, eight runs in all.
    // Every run rescans and ends with resetCatalogue.
    const unsigned char cases[] = { 0, UNSURE_ICON, UNSURE_DESCRIPTION,
                                    UNSURE_ICON | UNSURE_DESCRIPTION };
    for (unsigned char unsure : cases) {
        for (int deferred = 0; deferred < 2; deferred++) {
            setenv("CAROUSEL_STORAGE", card.root().c_str(), 1);
            scanStorage();
            ASSERT_EQ(entryCount, 1);
            // The flags are set after scanning and before any icon or description is loaded, which
            // overrides whatever the scan recorded.
            Catalogue[0].unsureCompanions = unsure;
            if (deferred)
                deferIcons();
            else
                decodeEveryIcon();
            loadDescriptions();
            // In both paths the icon is read through entryIcon(0) and freed here, before the
            // reset.
            SDL_Surface *icon = entryIcon(0);
            EXPECT_EQ(isDefaultIcon(icon), (unsure & UNSURE_ICON) != 0) << (int)unsure;
            EXPECT_EQ(isPicture(icon, 5, 4), (unsure & UNSURE_ICON) == 0) << (int)unsure;
            EXPECT_STREQ(Catalogue[0].description,
                         unsure & UNSURE_DESCRIPTION ? "" : "Maybe another's") << (int)unsure;
            SDL_FreeSurface(icon);
            resetCatalogue();
        }
    }
}

// The program's base name is empty, so its companions are ".png" and ".des".
TEST_F(CompanionsTest, EmptyNameUsesDotCompanions)
{
    card.file(".gpe");
    card.file(".png", png(2, 7, 0, 0, 255));
    card.file(".des", "Nameless\n");

    scanAndLoad();
    ASSERT_EQ(entryCount, 1);
    EXPECT_TRUE(isPicture(Catalogue[0].icon, 2, 7));
    EXPECT_STREQ(Catalogue[0].description, "Nameless");
}

TEST_F(CompanionsTest, CompanionsOfTheLongestStoredPathAreFound)
{
    // The root, a slash and this name fill ENTRY_DIR_SIZE-2 characters. For the 298 check to hold,
    // the stored dir must be one character longer, its trailing slash.
    const std::string dir(ENTRY_DIR_SIZE - 1 - card.root().size() - 1, 'd');
    const std::string base(ENTRY_FILE_SIZE - 5, 'b');
    card.dir(dir);
    card.file(dir + "/" + base + ".gpe");
    card.file(dir + "/" + base + ".png", png(4, 4, 9, 9, 9));
    card.file(dir + "/" + base + ".des", "Far away\n");

    scanAndLoad();
    ASSERT_EQ(entryCount, 1);
    ASSERT_EQ(strlen(Catalogue[0].dir) + strlen(Catalogue[0].file), 298u);
    EXPECT_TRUE(isPicture(Catalogue[0].icon, 4, 4));
    EXPECT_STREQ(Catalogue[0].description, "Far away");
}

TEST_F(CompanionsTest, DescriptionIsTheFirstLineAsStored)
{
    struct Case {
        const char *what;
        bool present;
        std::string content;
        std::string description;
    };
    // The first line is stored byte for byte: CR is kept and encodings are not converted. It is
    // cut to 499 bytes, so a 600-byte line keeps 499 and a 499-byte line keeps them all.
    const Case cases[] = {
        { "missing file", false, "", "" },
        { "empty file", true, "", "" },
        { "empty first line", true, "\nsecond\n", "" },
        { "no newline", true, "Hello", "Hello" },
        { "two lines", true, "Hello\nworld\n", "Hello" },
        { "CR LF", true, "Hello\r\nworld\r\n", "Hello\r" },
        { "600-byte line", true, std::string(600, 'x') + "\n", std::string(499, 'x') },
        { "499-byte line", true, std::string(499, 'y') + "\nnext", std::string(499, 'y') },
        { "498-byte line", true, std::string(498, 'z') + "\nnext", std::string(498, 'z') },
        { "Latin-1", true, "Caf\xe9 \xe0 la carte\n", "Caf\xe9 \xe0 la carte" },
        { "UTF-8", true, "Caf\xc3\xa9\n", "Caf\xc3\xa9" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Card and a reset for each case keep files and entries from an earlier case out.
        // Only descriptions are loaded here, so no icon needs freeing.
        Card one;
        one.file("p.gpe");
        if (c.present)
            one.file("p.des", c.content);
        resetCatalogue();
        setenv("CAROUSEL_STORAGE", one.root().c_str(), 1);
        scanStorage();
        loadDescriptions();
        ASSERT_EQ(entryCount, 1);
        // This checks that a terminator lies within ENTRY_DESCRIPTION_SIZE bytes, before the text
        // is read as a C string.
        ASSERT_NE(memchr(Catalogue[0].description, '\0', ENTRY_DESCRIPTION_SIZE), nullptr);
        EXPECT_EQ(std::string(Catalogue[0].description), c.description);
    }
}

// The directory "d.gpe" still counts as a program, giving four entries. Its companions are
// directories, and they give the default icon and no text.
TEST_F(CompanionsTest, LoadingPrintsNothingAndClosesEveryFile)
{
    card.file("a.gpe");
    card.file("a.png", "damaged");
    card.file("a.des", "Alpha\n");
    card.file("b.gpe");
    card.file("c.gpe");
    card.file("c.png", png(3, 3, 1, 1, 1));
    card.dir("d.gpe");
    card.dir("d.png");
    card.dir("d.des");
    setenv("CAROUSEL_STORAGE", card.root().c_str(), 1);
    scanStorage();
    ASSERT_EQ(entryCount, 4);

    // The count is taken after scanning, so only decoding and description loading must leave the
    // descriptor count unchanged.
    const int before = openFileCount();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    decodeEveryIcon();
    loadDescriptions();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(openFileCount(), before);

    EXPECT_TRUE(isDefaultIcon(Catalogue[0].icon));
    EXPECT_TRUE(isDefaultIcon(Catalogue[1].icon));
    EXPECT_TRUE(isPicture(Catalogue[2].icon, 3, 3));
    EXPECT_TRUE(isDefaultIcon(Catalogue[3].icon));
    EXPECT_STREQ(Catalogue[0].description, "Alpha");
    EXPECT_STREQ(Catalogue[1].description, "");
    EXPECT_STREQ(Catalogue[3].description, "");
}

// Only icons are decoded here, so any output could come from the PNG decoder alone.
TEST_F(CompanionsTest, TruncatedPictureFallsBackSilently)
{
    card.file("t.gpe");
    card.file("t.png", png(3, 2, 1, 2, 3).substr(0, 40));
    setenv("CAROUSEL_STORAGE", card.root().c_str(), 1);
    scanStorage();

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    decodeEveryIcon();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(isDefaultIcon(Catalogue[0].icon));
}

// Opening a FIFO for reading would wait for a writer that never comes.
TEST_F(CompanionsTest, CompanionsThatAreNotFilesAreAbsent)
{
    card.file("f.gpe");
    // Links to /dev/zero, a character device that never ends, must also read as absent rather than
    // as an endless stream of zero bytes.
    ASSERT_EQ(mkfifo(card.path("f.png").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(card.path("f.des").c_str(), 0644), 0);
    card.file("d.gpe");
    card.link("d.png", "/dev/zero");
    card.link("d.des", "/dev/zero");

    scanAndLoad();
    ASSERT_EQ(entryCount, 2);
    for (int i = 0; i < entryCount; i++) {
        EXPECT_TRUE(isDefaultIcon(Catalogue[i].icon)) << Catalogue[i].file;
        EXPECT_STREQ(Catalogue[i].description, "") << Catalogue[i].file;
    }
}

}  // namespace
