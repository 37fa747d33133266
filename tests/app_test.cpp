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
#include "catalogue/companions.h"
#include "controls/controls.h"
#include "view/browser.h"
#include "view/frames.h"

#include "support/card.h"
#include "support/png.h"

namespace {

// Every icon decoded at once, as the frames would decode them one by one.
void decodeEveryIcon()
{
    deferIcons();
    for (int i = 0; i < entryCount; i++)
        decodeIconAhead(i);
}

// What stands in the centre of each presented frame, where the selected icon stands: 'r' for
// the red icon, 'b' for the blue one, '.' for anything else; and each whole frame.
std::string presentedCentres;
std::vector<std::string> presentedFrames;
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
    std::string frame;
    for (int y = 0; y < surface->h; y++)
        frame.append((const char *)surface->pixels + y * surface->pitch, surface->w * 4);
    presentedFrames.push_back(frame);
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
        presentedFrames.clear();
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

// A browse through six programs, from the first to the last and back, every frame presented.
std::vector<std::string> browse()
{
    presentedFrames.clear();
    selected = 0;
    const SlideDirection moves[] = {SLIDE_NONE, SLIDE_NEXT, SLIDE_NEXT, SLIDE_NEXT, SLIDE_NEXT,
                                    SLIDE_NEXT, SLIDE_NEXT, SLIDE_PREVIOUS, SLIDE_PREVIOUS};
    for (SlideDirection move : moves) {
        slideDirection = move;
        Controls.next = move == SLIDE_NEXT;
        Controls.previous = move == SLIDE_PREVIOUS;
        drawFrame(screen, STATE_BROWSER);
        presentFrame(screen);
    }
    Controls = ControlFlags();
    return presentedFrames;
}

TEST_F(FrameLoopTest, IconsDecodedWhenFirstNeededDrawTheSameFramesAsIconsDecodedAtStart)
{
    const unsigned char shades[] = {40, 80, 120, 160, 200};
    for (unsigned char shade : shades) {
        const std::string name = "p" + std::to_string(shade);
        card.file(name + ".gpe");
        card.file(name + ".png", fixtures::onePngColour(12, 9, shade, 255 - shade, shade / 2));
    }
    card.file("q.gpe");  // no icon: a fresh copy of the built-in one when first needed
    scanStorage();
    ASSERT_EQ(entryCount, 8);

    decodeEveryIcon();
    const std::vector<std::string> decodedAtStart = browse();
    for (int i = 0; i < entryCount; i++)
        SDL_FreeSurface(Catalogue[i].icon);

    deferIcons();
    slideDirection = SLIDE_NONE;
    drawFrame(screen, STATE_BROWSER);
    // The first frame decoded the two icons it shows, and nothing else.
    EXPECT_EQ(decodeIconAhead(2), 1);
    deferIcons();
    const std::vector<std::string> decodedWhenNeeded = browse();
    EXPECT_TRUE(decodedWhenNeeded == decodedAtStart);
    EXPECT_EQ(decodedWhenNeeded.size(), decodedAtStart.size());
}

// The wait before a slide decodes the icon the slide brings in, so no step of it decodes.
TEST_F(FrameLoopTest, TheWaitBeforeASlideDecodesTheIconItBringsIn)
{
    for (int i = 0; i < 5; i++)
        card.file("p" + std::to_string(i) + ".gpe");
    scanStorage();
    deferIcons();
    selected = 1;
    slideDirection = SLIDE_NONE;
    Controls.next = 1;
    drawFrame(screen, STATE_BROWSER);
    EXPECT_EQ(slideDirection, SLIDE_NEXT);
    EXPECT_EQ(decodeIconAhead(3), 0) << "the arriving icon was left for the slide";
    EXPECT_EQ(decodeIconAhead(4), 1);
    Controls.next = 0;
    Controls.previous = 1;
    selected = 3;
    slideDirection = SLIDE_NONE;
    drawFrame(screen, STATE_BROWSER);
    EXPECT_EQ(decodeIconAhead(1), 0) << "the arriving icon was left for the slide";
    Controls = ControlFlags();
}

}  // namespace
