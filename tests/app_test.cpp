// Start-up and the frame loop on a small card: what is queued, what is drawn and presented
// around a quit. Presented frames and waits are recorded by link-time wrappers.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "assets/assets.h"
#include "catalogue/catalogue.h"
#include "controls/controls.h"
#include "view/browser.h"

#include "support/card.h"
#include "support/png.h"

namespace {

// What stands in the centre of each presented frame, where the selected icon stands: 'r' for
// the red icon, 'b' for the blue one, '.' for anything else.
std::string presentedCentres;
int waits = 0;

}  // namespace

extern "C" void __wrap_SDL_Delay(Uint32)
{
    waits++;
}

extern "C" int __wrap_SDL_Flip(SDL_Surface *surface)
{
    Uint32 centre;
    memcpy(&centre, (const Uint8 *)surface->pixels + 130 * surface->pitch + 140 * 4, 4);
    Uint8 red, green, blue;
    SDL_GetRGB(centre, surface->format, &red, &green, &blue);
    presentedCentres += red > 200 && blue < 40 ? 'r' : blue > 200 && red < 40 ? 'b' : '.';
    return 0;
}

extern "C" int __wrap_execl(const char *, const char *, ...)
{
    errno = ENOEXEC;
    return -1;
}

namespace {

class FrameLoopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(initVideo(), 0);
        ASSERT_EQ(initFonts(), 0);
        ASSERT_EQ(loadPictures(), 0);
    }
    void SetUp() override
    {
        resetCatalogue();
        presentedCentres.clear();
        waits = 0;
        screenState = STATE_BROWSER;
        selected = 0;
        Controls = ControlFlags();
        SDL_Event drained;
        while (SDL_PollEvent(&drained)) {
        }
        card.file("a.gpe");
        card.file("a.png", fixtures::onePngColour(8, 8, 250, 20, 20));
        card.file("b.gpe");
        card.file("b.png", fixtures::onePngColour(8, 8, 20, 20, 250));
        setenv("CAROUSEL_STORAGE", card.root().c_str(), 1);
    }
    void TearDown() override { unsetenv("CAROUSEL_STORAGE"); }

    static void push(Uint8 type, SDLKey key)
    {
        SDL_Event event = {};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }

    fixtures::Card card;
};

TEST_F(FrameLoopTest, OnlyTheEventsTheLauncherReadsAreQueued)
{
    const Uint8 read[] = {SDL_KEYDOWN, SDL_KEYUP, SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP};
    const Uint8 ignored[] = {SDL_ACTIVEEVENT,     SDL_MOUSEMOTION,  SDL_MOUSEBUTTONDOWN,
                             SDL_MOUSEBUTTONUP,   SDL_JOYAXISMOTION, SDL_JOYBALLMOTION,
                             SDL_JOYHATMOTION,    SDL_QUIT,          SDL_SYSWMEVENT,
                             SDL_VIDEORESIZE,     SDL_VIDEOEXPOSE,   SDL_USEREVENT};
    for (Uint8 type : read)
        EXPECT_EQ(SDL_EventState(type, SDL_QUERY), SDL_ENABLE) << (int)type;
    for (Uint8 type : ignored)
        EXPECT_EQ(SDL_EventState(type, SDL_QUERY), SDL_IGNORE) << (int)type;
}

TEST_F(FrameLoopTest, AQuitAsTheFirstEventStillBuildsTheCatalogueAndPresentsOneFrame)
{
    push(SDL_KEYDOWN, SDLK_ESCAPE);
    runFrameLoop();
    EXPECT_EQ(screenState, STATE_QUIT);
    EXPECT_EQ(entryCount, 2);
    EXPECT_EQ(presentedCentres, "r");
}

TEST_F(FrameLoopTest, TheFrameInWhichQuitIsSeenIsDrawnAndPresented)
{
    push(SDL_KEYDOWN, SDLK_RIGHT);
    push(SDL_KEYUP, SDLK_RIGHT);
    push(SDL_KEYDOWN, SDLK_ESCAPE);
    runFrameLoop();
    // The pass that saw Right, the five steps of the slide and the pass that ran it, then the
    // pass that saw Escape, with the second program at rest in the centre.
    ASSERT_EQ(presentedCentres.size(), 8u);
    EXPECT_EQ(presentedCentres.front(), 'r');
    EXPECT_EQ(presentedCentres.back(), 'b');
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(waits, 1 + 5);
}

}  // namespace
