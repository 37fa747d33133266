// The battery gauge over a substitute device file: the level as read, and the one picture of
// its band.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "assets/assets.h"
#include "support/fixtures.h"
#include "view/battery.h"
#include "view/draw.h"

#include "support/capture.h"

namespace {

SDL_Surface *makeScreen()
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
}

bool sameSurface(SDL_Surface *a, SDL_Surface *b)
{
    for (int y = 0; y < a->h; y++)
        if (memcmp((const Uint8 *)a->pixels + y * a->pitch, (const Uint8 *)b->pixels + y * b->pitch,
                   (size_t)a->w * 4) != 0)
            return false;
    return true;
}

std::string nativeBytes(Uint16 level)
{
    return std::string((const char *)&level, sizeof level);
}

// What a read of a single byte leaves in a level that started at 0.
int oneByteLevel(unsigned char byte)
{
    Uint16 level = 0;
    memcpy(&level, &byte, 1);
    return level;
}

using fixtures::StdoutCapture;

const Uint32 BACKDROP = 0x406080;

class BatteryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO));
        ASSERT_EQ(0, loadPictures());
    }
    void SetUp() override
    {
        device = dir / "batt";
        setenv("CAROUSEL_BATTERY", device.c_str(), 1);
        canvas = makeScreen();
        expected = makeScreen();
    }
    void TearDown() override
    {
        unsetenv("CAROUSEL_BATTERY");
        SDL_FreeSurface(canvas);
        SDL_FreeSurface(expected);
    }
    void setLevel(Uint16 level) { fixtures::writeFile(device, nativeBytes(level)); }

    // The gauge drawn onto a fresh backdrop must equal the one picture drawn there alone.
    bool gaugeShows(SDL_Surface *picture)
    {
        SDL_FillRect(canvas, NULL, BACKDROP);
        drawBatteryGauge(canvas);
        SDL_FillRect(expected, NULL, BACKDROP);
        drawPicture(picture, expected, 40, 30, ANCHOR_CENTRE, ANCHOR_CENTRE);
        return sameSurface(canvas, expected);
    }

    fixtures::TempDir dir;
    std::string device;
    SDL_Surface *canvas;
    SDL_Surface *expected;
};

TEST_F(BatteryTest, ReadsTwoBytesInNativeOrderAndZeroForWhatIsMissing)
{
    struct Case {
        const char *what;
        std::string bytes;
        int level;
    };
    const Case cases[] = {
        {"two bytes", nativeBytes(900), 900},
        {"largest", nativeBytes(65535), 65535},
        {"one byte", std::string("\xC8", 1), oneByteLevel(0xC8)},
        {"empty", std::string(), 0},
        {"longer", nativeBytes(745) + "\x7F\x7F", 745},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::writeFile(device, c.bytes);
        EXPECT_EQ(c.level, readBatteryLevel());
    }

    unlink(device.c_str());
    EXPECT_EQ(0, readBatteryLevel());
    setenv("CAROUSEL_BATTERY", dir.path().c_str(), 1);  // opens, but cannot be read
    EXPECT_EQ(0, readBatteryLevel());
}

TEST_F(BatteryTest, EachLevelDrawsExactlyThePictureOfItsBand)
{
    SDL_Surface *const pictures[] = {batteryEmpty, batteryHalf, batteryFull, batteryExternal};
    // Otherwise a wrong picture could pass for the right one.
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++) {
            SDL_FillRect(canvas, NULL, BACKDROP);
            SDL_FillRect(expected, NULL, BACKDROP);
            drawPicture(pictures[i], canvas, 40, 30, ANCHOR_CENTRE, ANCHOR_CENTRE);
            drawPicture(pictures[j], expected, 40, 30, ANCHOR_CENTRE, ANCHOR_CENTRE);
            ASSERT_FALSE(sameSurface(canvas, expected)) << i << " looks like " << j;
        }

    struct Case {
        int level;
        SDL_Surface *picture;
    };
    const Case cases[] = {
        {0, batteryEmpty},      {677, batteryEmpty},       {678, batteryEmpty},
        {679, batteryHalf},     {744, batteryHalf},        {745, batteryHalf},
        {746, batteryFull},     {899, batteryFull},        {900, batteryFull},
        {901, batteryExternal}, {65535, batteryExternal},
    };
    StdoutCapture out;
    for (const Case &c : cases) {
        setLevel((Uint16)c.level);
        EXPECT_TRUE(gaugeShows(c.picture)) << "level " << c.level;
    }
    EXPECT_EQ("", out.finish());
}

TEST_F(BatteryTest, MissingDeviceShowsEmptyQuietly)
{
    unlink(device.c_str());
    StdoutCapture out;
    EXPECT_TRUE(gaugeShows(batteryEmpty));
    EXPECT_TRUE(gaugeShows(batteryEmpty));
    EXPECT_EQ("", out.finish());
}

// Nothing is remembered between drawings, and the device is closed after each reading.
TEST_F(BatteryTest, EveryDrawingReadsTheDeviceAfresh)
{
    const int freeBefore = dup(STDIN_FILENO);
    close(freeBefore);

    setLevel(950);
    EXPECT_TRUE(gaugeShows(batteryExternal));
    setLevel(700);
    EXPECT_TRUE(gaugeShows(batteryHalf));
    setLevel(950);
    EXPECT_TRUE(gaugeShows(batteryExternal));

    const int freeAfter = dup(STDIN_FILENO);
    close(freeAfter);
    EXPECT_EQ(freeBefore, freeAfter);
}


// The console's device is a character device; anything else that is not a plain file reads as
// level 0 at once, a FIFO without a writer included.
TEST_F(BatteryTest, ACharacterDeviceIsReadAndNothingElseHoldsTheFrame)
{
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    // The other side passes the bytes on as they are once it is raw.
    const int raw = open(side.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(raw, 0);
    struct termios modes;
    ASSERT_EQ(tcgetattr(raw, &modes), 0);
    cfmakeraw(&modes);
    ASSERT_EQ(tcsetattr(raw, TCSANOW, &modes), 0);
    const std::string level = nativeBytes(800);
    ASSERT_EQ(write(terminal, level.data(), level.size()), (ssize_t)level.size());
    setenv("CAROUSEL_BATTERY", side.c_str(), 1);
    EXPECT_EQ(readBatteryLevel(), 800);
    close(raw);
    close(terminal);

    ASSERT_EQ(mkfifo(device.c_str(), 0644), 0);
    setenv("CAROUSEL_BATTERY", device.c_str(), 1);
    EXPECT_EQ(readBatteryLevel(), 0);
    EXPECT_TRUE(gaugeShows(batteryEmpty));
}

}  // namespace
