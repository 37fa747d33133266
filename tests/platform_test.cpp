// The console's places, their overrides, and the bounded text copy.
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

void setOrUnset(const char *name, const char *value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

TEST(Platform, PlacesWithAndWithoutOverrides)
{
    struct Case {
        const char *storage, *battery, *menu;
        const char *root, *device, *menuPath, *menuDir;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "/mnt/", "/dev/batt", "/usr/gp2x/gp2xmenu", "/usr/gp2x"},
        {"", "", "", "/mnt/", "/dev/batt", "/usr/gp2x/gp2xmenu", "/usr/gp2x"},
        {"/tmp/card", "/tmp/batt", "/tmp/sys/menu.sh", "/tmp/card/", "/tmp/batt",
         "/tmp/sys/menu.sh", "/tmp/sys"},
        {"/tmp/card/", nullptr, "/menu", "/tmp/card/", "/dev/batt", "/menu", "/"},
        {"/", nullptr, nullptr, "/", "/dev/batt", "/usr/gp2x/gp2xmenu", "/usr/gp2x"},
    };
    for (const Case &c : cases) {
        setOrUnset("CAROUSEL_STORAGE", c.storage);
        setOrUnset("CAROUSEL_BATTERY", c.battery);
        setOrUnset("CAROUSEL_SYSTEM_MENU", c.menu);
        SCOPED_TRACE(c.storage ? c.storage : "(unset)");
        EXPECT_STREQ(storageRoot(), c.root);
        EXPECT_STREQ(batteryDevice(), c.device);
        EXPECT_STREQ(systemMenuPath(), c.menuPath);
        EXPECT_STREQ(systemMenuDir(), c.menuDir);
    }
    unsetenv("CAROUSEL_STORAGE");
    unsetenv("CAROUSEL_BATTERY");
    unsetenv("CAROUSEL_SYSTEM_MENU");
}

TEST(Platform, AStorageOverrideTooLongForItsBufferFallsBackToTheConsoleRoot)
{
    // A cut root would make every catalogued directory point somewhere else.
    std::string longRoot = "/" + std::string(PLATFORM_PATH_MAX, 'd');
    setenv("CAROUSEL_STORAGE", longRoot.c_str(), 1);
    EXPECT_STREQ(storageRoot(), "/mnt/");
    std::string exact = "/" + std::string(PLATFORM_PATH_MAX - 3, 'd');  // "/" added: fits
    setenv("CAROUSEL_STORAGE", exact.c_str(), 1);
    EXPECT_EQ(std::string(storageRoot()), exact + "/");
    std::string oneTooMany = exact + "d";
    setenv("CAROUSEL_STORAGE", oneTooMany.c_str(), 1);
    EXPECT_STREQ(storageRoot(), "/mnt/");
    unsetenv("CAROUSEL_STORAGE");
}

TEST(Platform, CopyTextNeverOverrunsAndSaysWhenItCut)
{
    char field[6];
    memset(field, 'x', sizeof field);
    EXPECT_EQ(copyText(field, sizeof field, "abcde"), 0);
    EXPECT_STREQ(field, "abcde");
    EXPECT_EQ(copyText(field, sizeof field, "abcdef"), 1);
    EXPECT_STREQ(field, "abcde");
    EXPECT_EQ(copyText(field, sizeof field, ""), 0);
    EXPECT_STREQ(field, "");

    char guarded[8];
    memset(guarded, '#', sizeof guarded);
    copyText(guarded, 4, "ab");
    EXPECT_EQ(appendText(guarded, 4, "c"), 0);
    EXPECT_STREQ(guarded, "abc");
    EXPECT_EQ(appendText(guarded, 4, "d"), 1);
    EXPECT_STREQ(guarded, "abc");
    EXPECT_EQ(guarded[4], '#') << "wrote past the field";
}

}  // namespace
