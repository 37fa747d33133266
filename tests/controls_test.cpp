// Pushed SDL events against the four control flags.
#include <SDL.h>
#include <gtest/gtest.h>

#include "controls/controls.h"

namespace {

class ControlsTest : public ::testing::Test {
protected:
    // Runs once for the whole suite: SDL video is opened before any event is pushed, and a 320x240
    // mode is set so SDL has a display to take events for.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(320, 240, 32, SDL_SWSURFACE), nullptr);
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        // Drains whatever SDL queued on its own, so the first pollControls call in each test takes
        // the event that test pushed.
        SDL_Event drop;
        while (SDL_PollEvent(&drop)) {
        }
        // Controls is the global that pollControls writes; zeroing it gives every test a start
        // with no flag held.
        Controls = ControlFlags{0, 0, 0, 0};
    }

    static void pushKey(Uint8 type, SDLKey key)
    {
        // Zero-initialised, so the modifiers and other fields left unset are zero; the ASSERT
        // inside this helper returns only from the helper, not from the test.
        SDL_Event event = {};
        event.type = type;
        event.key.type = type;
        event.key.keysym.sym = key;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }
    static void pushButton(Uint8 type, Uint8 button, Uint8 joystick = 0)
    {
        SDL_Event event = {};
        event.type = type;
        event.jbutton.type = type;
        event.jbutton.which = joystick;
        event.jbutton.button = button;
        event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }
    static ControlFlags flags() { return Controls; }
};

// Compares all four flags one by one; show() prints the same four so that a failure names the flag
// that differs.
bool same(const ControlFlags &a, const ControlFlags &b)
{
    return a.next == b.next && a.previous == b.previous && a.launch == b.launch &&
           a.quit == b.quit;
}

std::string show(const ControlFlags &f)
{
    return "next=" + std::to_string(f.next) + " previous=" + std::to_string(f.previous) +
           " launch=" + std::to_string(f.launch) + " quit=" + std::to_string(f.quit);
}

TEST_F(ControlsTest, EachPressSetsItsFlagAndReleaseClearsIt)
{
    struct Case {
        const char *what;
        bool key;
        int code;
        ControlFlags pressed;
    };
    // Each row is one input and the flags expected while it is held. For example, "pad B" is
    // button 13 and sets only launch; after its release every flag must be back to zero.
    const Case cases[] = {
        {"Right arrow", true, SDLK_RIGHT, {1, 0, 0, 0}},
        {"Left arrow", true, SDLK_LEFT, {0, 1, 0, 0}},
        {"Return", true, SDLK_RETURN, {0, 0, 1, 0}},
        {"Escape", true, SDLK_ESCAPE, {0, 0, 0, 1}},
        {"pad Right", false, 6, {1, 0, 0, 0}},
        {"pad Left", false, 2, {0, 1, 0, 0}},
        {"pad B", false, 13, {0, 0, 1, 0}},
        {"pad Start", false, 8, {0, 0, 0, 1}},
    };
    const ControlFlags none = {0, 0, 0, 0};
    for (const Case &c : cases) {
        if (c.key)
            pushKey(SDL_KEYDOWN, (SDLKey)c.code);
        else
            pushButton(SDL_JOYBUTTONDOWN, (Uint8)c.code);
        pollControls();
        EXPECT_TRUE(same(flags(), c.pressed)) << c.what << " pressed: " << show(flags());
        if (c.key)
            pushKey(SDL_KEYUP, (SDLKey)c.code);
        else
            pushButton(SDL_JOYBUTTONUP, (Uint8)c.code);
        pollControls();
        EXPECT_TRUE(same(flags(), none)) << c.what << " released: " << show(flags());
    }
}

TEST_F(ControlsTest, OtherInputsChangeNothing)
{
    // Start from every flag held, so that a stray clear shows as well as a stray set.
    Controls = ControlFlags{1, 1, 1, 1};
    const ControlFlags all = {1, 1, 1, 1};

    // Buttons 0 to 18 except 2, 6, 8 and 13, the ones mapped above. Releases are pushed because,
    // with every flag set, a release that was mapped would show as a cleared flag.
    const int ignoredButtons[] = {0, 1, 3, 4, 5, 7, 9, 10, 11, 12, 14, 15, 16, 17, 18};
    for (int button : ignoredButtons) {
        pushButton(SDL_JOYBUTTONUP, (Uint8)button);
        pollControls();
        EXPECT_TRUE(same(flags(), all)) << "pad button " << button;
    }
    const SDLKey ignoredKeys[] = {SDLK_UP, SDLK_DOWN, SDLK_PAGEUP, SDLK_PAGEDOWN,
                                  SDLK_BACKSPACE, SDLK_SPACE, SDLK_b, SDLK_KP_ENTER};
    for (SDLKey key : ignoredKeys) {
        pushKey(SDL_KEYUP, key);
        pollControls();
        EXPECT_TRUE(same(flags(), all)) << "key " << key;
    }

    // Three events that are neither keys nor buttons: a quit request, mouse motion, and an axis
    // pushed fully to one side, each taken by its own poll below.
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 0);
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    ASSERT_EQ(SDL_PushEvent(&motion), 0);
    SDL_Event axis = {};
    axis.type = SDL_JOYAXISMOTION;
    axis.jaxis.value = -32768;
    ASSERT_EQ(SDL_PushEvent(&axis), 0);
    for (int i = 0; i < 3; i++) {
        pollControls();
        EXPECT_TRUE(same(flags(), all)) << "event " << i;
    }

    // With nothing pending a poll neither waits nor changes a flag.
    pollControls();
    EXPECT_TRUE(same(flags(), all));
}

TEST_F(ControlsTest, TakesOneEventPerCallSoAQuickTapIsSeenForOneFrame)
{
    // Both the press and the release are queued before the first poll, so the first poll sees only
    // the press and the second sees the release.
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    pushKey(SDL_KEYUP, SDLK_RIGHT);
    pollControls();
    EXPECT_EQ(Controls.next, 1);
    pollControls();
    EXPECT_EQ(Controls.next, 0);
}

TEST_F(ControlsTest, TheLastEventOfEitherInputDecides)
{
    // A press on one input followed by a press and release on the other for the same flag. Three
    // polls take all three events, and the flag follows the last of them.
    pushButton(SDL_JOYBUTTONDOWN, 6);
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    pushKey(SDL_KEYUP, SDLK_RIGHT);
    for (int i = 0; i < 3; i++)
        pollControls();
    EXPECT_EQ(Controls.next, 0) << "key release clears the flag while the pad button is held";

    pushKey(SDL_KEYDOWN, SDLK_LEFT);
    pushButton(SDL_JOYBUTTONDOWN, 2);
    pushButton(SDL_JOYBUTTONUP, 2);
    for (int i = 0; i < 3; i++)
        pollControls();
    EXPECT_EQ(Controls.previous, 0) << "button release clears the flag while the key is held";
}

TEST_F(ControlsTest, MatchesButtonsOfAnyJoystickAndKeysWhateverTheirModifiers)
{
    // Joystick index 3 still counts, and a key with Shift and Caps Lock held still maps to its
    // flag.
    pushButton(SDL_JOYBUTTONDOWN, 13, 3);
    pollControls();
    EXPECT_EQ(Controls.launch, 1);

    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_ESCAPE;
    event.key.keysym.mod = (SDLMod)(KMOD_LSHIFT | KMOD_CAPS);
    event.key.state = SDL_RELEASED;  // the state byte is not looked at
    ASSERT_EQ(SDL_PushEvent(&event), 0);
    pollControls();
    EXPECT_EQ(Controls.quit, 1);
}

}  // namespace
