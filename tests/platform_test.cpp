// The console's places, their overrides, and the bounded text copy.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

#include "support/capture.h"
#include "support/fixtures.h"

namespace {

// A null value unsets the variable, so a case can mean "not set", which the code treats
// differently from "set to nothing".
void setOrUnset(const char *name, const char *value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

TEST(Platform, PlacesWithAndWithoutOverrides)
{
    // Taken once, before any override is read; the relative cases expect their paths to be
    // resolved against this directory.
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        const char *storage, *battery, *menu;
        std::string root, device, menuPath, menuDir;
    };
    // The expectations show that the storage root always gains a trailing slash ("/tmp/card" gives
    // "/tmp/card/"), that the menu directory is the menu path minus its last part ("/menu" gives
    // "/"), and that "./" is kept as given rather than normalised.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "/mnt/", "/dev/batt", "/usr/gp2x/gp2xmenu", "/usr/gp2x"},
        {"/tmp/card", "/tmp/batt", "/tmp/sys/menu.sh", "/tmp/card/", "/tmp/batt",
         "/tmp/sys/menu.sh", "/tmp/sys"},
        {"/tmp/card/", nullptr, "/menu", "/tmp/card/", "/dev/batt", "/menu", "/"},
        {"/", nullptr, nullptr, "/", "/dev/batt", "/usr/gp2x/gp2xmenu", "/usr/gp2x"},
        // Relative overrides are taken against the directory the launcher started in.
        {"card", "batt", "sys/menu", here + "/card/", here + "/batt", here + "/sys/menu",
         here + "/sys"},
        {"./card/", nullptr, "menu", here + "/./card/", "/dev/batt", here + "/menu", here},
    };
    // Every case sets or unsets all three variables and calls readOverrides again, so nothing from
    // the previous case carries over.
    for (const Case &c : cases) {
        setOrUnset("CAROUSEL_STORAGE", c.storage);
        setOrUnset("CAROUSEL_BATTERY", c.battery);
        setOrUnset("CAROUSEL_SYSTEM_MENU", c.menu);
        SCOPED_TRACE(c.storage ? c.storage : "(unset)");
        EXPECT_EQ(readOverrides(), 0);
        EXPECT_EQ(storageRoot(), c.root);
        EXPECT_EQ(batteryDevice(), c.device);
        EXPECT_EQ(systemMenuPath(), c.menuPath);
        EXPECT_EQ(systemMenuDir(), c.menuDir);
    }
    // Later tests expect the console's own places, so the variables must not stay set.
    unsetenv("CAROUSEL_STORAGE");
    unsetenv("CAROUSEL_BATTERY");
    unsetenv("CAROUSEL_SYSTEM_MENU");
}

TEST(Platform, ARelativeOverrideKeepsNamingTheSamePlaceAfterAChangeOfDirectory)
{
    const std::string here = std::filesystem::current_path().string();
    setenv("CAROUSEL_SYSTEM_MENU", "sys/menu", 1);
    ASSERT_EQ(readOverrides(), 0);
    // After this change of directory, the result still starts with the old directory, so
    // readOverrides made the path absolute when it ran, not when the path is asked for.
    ASSERT_EQ(chdir("/tmp"), 0);
    EXPECT_EQ(systemMenuPath(), here + "/sys/menu");
    EXPECT_EQ(systemMenuDir(), here + "/sys");
    // Returning here matters because other tests build their expectations from current_path().
    ASSERT_EQ(chdir(here.c_str()), 0);
    unsetenv("CAROUSEL_SYSTEM_MENU");
}

// The card check points the battery at a file of its own after start-up, and relies on this.
TEST(Platform, AnOverrideChangedAfterStartUpCountsFromTheNextCall)
{
    setenv("CAROUSEL_BATTERY", "/tmp/first", 1);
    ASSERT_EQ(readOverrides(), 0);
    EXPECT_STREQ(batteryDevice(), "/tmp/first");
    // No new readOverrides call: batteryDevice reads the variable again at each call, and
    // unsetting it brings back "/dev/batt".
    setenv("CAROUSEL_BATTERY", "/tmp/second", 1);
    EXPECT_STREQ(batteryDevice(), "/tmp/second");
    unsetenv("CAROUSEL_BATTERY");
    EXPECT_STREQ(batteryDevice(), "/dev/batt");
}

TEST(Platform, AnUnusableOverrideIsReportedAndNeverReplacedByTheConsolePlace)
{
    const std::string tooLong = ": longer than 255 bytes as an absolute path\n";
    const std::string empty = ": set, but empty\n";
    const std::string here = std::filesystem::current_path().string();
    // The leading "/" makes it PLATFORM_PATH_MAX - 2 bytes long, and the storage root's trailing
    // slash adds one more. That leaves exactly room for the terminator, so exact + "d" is one byte
    // too many. For the battery, which gains no slash, two extra bytes are needed to overflow.
    const std::string exact = "/" + std::string(PLATFORM_PATH_MAX - 3, 'd');  // "/" added: fits
    struct Case {
        const char *variable;
        std::string value;
        const char *(*place)(void);
        std::string problem;  // after the variable's name; "" for a usable one
    };
    const Case cases[] = {
        {"CAROUSEL_STORAGE", exact, storageRoot, ""},
        {"CAROUSEL_STORAGE", exact + "d", storageRoot, tooLong},
        {"CAROUSEL_STORAGE", "/" + std::string(PLATFORM_PATH_MAX, 'd'), storageRoot, tooLong},
        {"CAROUSEL_BATTERY", exact + "dd", batteryDevice, tooLong},
        // Short as given, too long once the start directory is put in front of it.
        {"CAROUSEL_SYSTEM_MENU", std::string(PLATFORM_PATH_MAX - here.size() - 1, 'm'),
         systemMenuPath, tooLong},
        {"CAROUSEL_SYSTEM_MENU", std::string(PLATFORM_PATH_MAX - here.size() - 2, 'm'),
         systemMenuPath, ""},
        // Set to nothing: never the console's place, which on a PC is not the card meant.
        {"CAROUSEL_STORAGE", "", storageRoot, empty},
        {"CAROUSEL_BATTERY", "", batteryDevice, empty},
        {"CAROUSEL_SYSTEM_MENU", "", systemMenuPath, empty},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " of " + std::to_string(c.value.size()));
        setenv(c.variable, c.value.c_str(), 1);
        // The capture starts before readOverrides so that its message is collected; finish() puts
        // standard output back before any assertion prints.
        fixtures::StdoutCapture output;
        const int result = readOverrides();
        const std::string printed = output.finish();
        if (c.problem.empty()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(printed, "");
            EXPECT_NE(std::string(c.place()), "");
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(printed, "Unable to use " + std::string(c.variable) + c.problem);
            EXPECT_STREQ(c.place(), "");
        }
        // Without this, the next case's readOverrides would report this variable again.
        unsetenv(c.variable);
    }
}

TEST(Platform, OnlyRegularFilesFromTheCardAreOpenedAndNoneWaits)
{
    fixtures::TempDir dir;
    fixtures::writeFile(dir / "file", "bytes");
    fixtures::makeDirs(dir / "folder");
    // A FIFO with no writer would block an ordinary open for reading; the test finishing at all
    // shows openCardFile decides without waiting.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    // The relative target is resolved beside the link, so "link" reaches "file"; "broken" points
    // at nothing and is counted as missing, not as not regular.
    ASSERT_EQ(symlink("file", (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink("gone", (dir / "broken").c_str()), 0);
    struct Case {
        const char *name;
        CardFileOpening expected;
    };
    // "file/below" passes through a regular file, and the expectation is that this counts as
    // missing, not as an error of its own.
    const Case cases[] = {
        {"file", CARD_FILE_OPEN},          {"link", CARD_FILE_OPEN},
        {"missing", CARD_FILE_MISSING},    {"broken", CARD_FILE_MISSING},
        {"file/below", CARD_FILE_MISSING}, {"folder", CARD_FILE_NOT_REGULAR},
        {"fifo", CARD_FILE_NOT_REGULAR},   {"/dev/null", CARD_FILE_NOT_REGULAR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.name[0] == '/' ? c.name : dir / c.name;
        FILE *file = nullptr;
        EXPECT_EQ(openCardFile(path.c_str(), &file), c.expected);
        EXPECT_EQ(file != nullptr, c.expected == CARD_FILE_OPEN);
        if (file != nullptr) {
            char bytes[8] = {};
            // All five bytes of "bytes" come back, so the stream opened through the link reads the
            // target's content.
            EXPECT_EQ(fread(bytes, 1, sizeof bytes, file), 5u);
            fclose(file);
        }
    }
}

TEST(Platform, CopyTextNeverOverrunsAndSaysWhenItCut)
{
    // Six bytes hold five characters and the terminator, so "abcdef" is cut to "abcde" and the
    // return value of 1 reports the cut.
    char field[6];
    memset(field, 'x', sizeof field);
    EXPECT_EQ(copyText(field, sizeof field, "abcde"), 0);
    EXPECT_STREQ(field, "abcde");
    EXPECT_EQ(copyText(field, sizeof field, "abcdef"), 1);
    EXPECT_STREQ(field, "abcde");
    EXPECT_EQ(copyText(field, sizeof field, ""), 0);
    EXPECT_STREQ(field, "");

    char guarded[8];
    // The buffer is 8 bytes, but only 4 are given as the field's size; the '#' at index 4 must
    // survive the appends. "abc" plus its terminator fills indexes 0 to 3, and a refused "d"
    // leaves "abc" whole rather than partly appended.
    memset(guarded, '#', sizeof guarded);
    copyText(guarded, 4, "ab");
    EXPECT_EQ(appendText(guarded, 4, "c"), 0);
    EXPECT_STREQ(guarded, "abc");
    EXPECT_EQ(appendText(guarded, 4, "d"), 1);
    EXPECT_STREQ(guarded, "abc");
    EXPECT_EQ(guarded[4], '#') << "wrote past the field";
}

// The start-up report's mounts of the card: those under the storage root, else the one holding
// it; kernel escapes undone; lines that do not fit passed over.
TEST(Platform, MountsUnderTheStorageRootOrTheOneHoldingIt)
{
    // Its options are 300 bytes long, so the "/mnt/long" line never fits and is absent from every
    // expected list.
    const std::string tooLong(300, 'o');
    const std::string console =
        "rootfs / rootfs rw 0 0\n"
        "/dev/mtdblock3 / cramfs ro 0 0\n"
        "/dev/mmcsd/disc0/part1 /mnt/sd vfat rw,noatime,codepage=437,iocharset=iso8859-1 0 0\n"
        "/dev/mtdblock2 /mnt/nand vfat rw 0 0\n"
        "none /mnt/sdcard tmpfs rw 0 0\n"
        "/dev/x /mnt/long ext2 " + tooLong + " 0 0\n";
    struct Case {
        std::string text;
        const char *root;
        std::vector<std::string> expected;  // "point type options"
    };
    // Matching goes by whole path parts. "/mnt/sdcard" is not under "/mnt/sd/", and "/media/card"
    // does not hold "/media/cardboard/". For "/tmp/" nothing lies under it, so the holder is "/",
    // and of its two lines the later cramfs one wins.
    const Case cases[] = {
        {console, "/mnt/",
         {"/mnt/sd vfat rw,noatime,codepage=437,iocharset=iso8859-1", "/mnt/nand vfat rw",
          "/mnt/sdcard tmpfs rw"}},
        {console, "/mnt/sd/", {"/mnt/sd vfat rw,noatime,codepage=437,iocharset=iso8859-1"}},
        // A folder on the card: the card holds it; "/mnt/sdcard" is not above "/mnt/sd/games".
        {console, "/mnt/sd/games/", {"/mnt/sd vfat rw,noatime,codepage=437,iocharset=iso8859-1"}},
        // The latest of equal mount points holds the path.
        {console, "/tmp/", {"/ cramfs ro"}},
        {"/dev/sdb1 /media/my\\040card vfat rw,utf8 0 0\n", "/media/my card/",
         {"/media/my card vfat rw,utf8"}},
        {"/dev/sdb1 /media/card vfat rw 0 0", "/media/cardboard/", {}},
        {"half a line\n\n", "/mnt/", {}},
    };
    for (const Case &c : cases) {
        MountLine mounts[MOUNTS_REPORTED];
        const int count = mountsIn(c.text.c_str(), c.root, mounts, MOUNTS_REPORTED);
        std::vector<std::string> found;
        for (int i = 0; i < count; i++)
            found.push_back(std::string(mounts[i].point) + " " + mounts[i].type + " "
                            + mounts[i].options);
        EXPECT_EQ(found, c.expected) << c.root;
    }
    // With room for one entry, only the first mount under "/mnt/" in file order is returned.
    MountLine one[1];
    EXPECT_EQ(mountsIn(console.c_str(), "/mnt/", one, 1), 1);
    EXPECT_STREQ(one[0].point, "/mnt/sd");
}

}  // namespace
