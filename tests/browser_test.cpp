// The browser screen with solid-colour test icons: the static carousel, both slides step by
// step, the controls, the clamp and the hand-off. Waits, presented frames and launches are
// recorded by link-time wrappers instead of happening.
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "assets/assets.h"
#include "catalogue/catalogue.h"
#include "controls/controls.h"
#include "platform/platform.h"
#include "support/fixtures.h"
#include "view/battery.h"
#include "view/browser.h"
#include "view/draw.h"
#include "view/ahead.h"
#include "view/frames.h"

#include "support/capture.h"

namespace {

const int WIDTH = 320;
const int HEIGHT = 240;

typedef std::vector<Uint32> Frame;

// Everything drawFrame did besides drawing, in order: "delay N", "flip", "execl ...".
std::vector<std::string> events;
// A copy of the surface at each flip.
std::vector<Frame> flips;
// A surface flagged as a hardware double buffer flips between its pixels and these, as a
// console's page flip does; with forgetOnFlip every frame after a flip is drawn whole.
std::vector<Uint8> otherPage;
bool forgetOnFlip = false;
// The clock: it moves by each recorded wait, and by workTicks at each reading, as if that much
// work were done between two readings.
Uint32 ticks = 0;
Uint32 workTicks = 0;

Frame snapshot(SDL_Surface *s)
{
    Frame frame(WIDTH * HEIGHT);
    for (int y = 0; y < HEIGHT; y++)
        memcpy(&frame[y * WIDTH], (const Uint8 *)s->pixels + y * s->pitch, WIDTH * 4);
    return frame;
}

}  // namespace

extern "C" void __wrap_SDL_Delay(Uint32 ms)
{
    events.push_back("delay " + std::to_string(ms));
    ticks += ms;
}

extern "C" Uint32 __wrap_SDL_GetTicks(void)
{
    ticks += workTicks;
    return ticks;
}

// The console's two RGB565 pages, when a test asks for them: each flip converts only the
// rectangles the frames say may differ from the page written, into the page not shown, and
// shows it; with none, nothing is converted and the page shown stays. What each flip converted
// (in pixels, 0 when it flipped nothing), and how many pages shown differed from the frame
// converted whole.
struct ConsolePages {
    SDL_Surface *page[2];
    int shown;
    std::vector<long> converted;
    int wrong;
};
ConsolePages *consolePages = NULL;

SDL_Surface *makeRgb565(void)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, WIDTH, HEIGHT, 16, 0xF800, 0x07E0, 0x001F, 0);
}

void flipConsolePages(SDL_Surface *surface)
{
    ConsolePages &pages = *consolePages;
    SDL_Rect rects[256];
    const int count = pageDifferences(surface, rects, 256);
    long area = 0;
    if (count > 0) {
        SDL_Surface *written = pages.page[1 - pages.shown];
        for (int i = 0; i < count; i++) {
            SDL_Rect to = rects[i];
            SDL_BlitSurface(surface, &rects[i], written, &to);
            area += (long)rects[i].w * rects[i].h;
        }
        pages.shown = 1 - pages.shown;
    }
    pages.converted.push_back(area);
    SDL_Surface *whole = makeRgb565();
    SDL_BlitSurface(surface, NULL, whole, NULL);
    const SDL_Surface *shown = pages.page[pages.shown];
    for (int y = 0; y < HEIGHT; y++)
        if (memcmp((const Uint8 *)whole->pixels + y * whole->pitch,
                   (const Uint8 *)shown->pixels + y * shown->pitch, WIDTH * 2) != 0) {
            pages.wrong++;
            break;
        }
    SDL_FreeSurface(whole);
}

extern "C" int __wrap_SDL_Flip(SDL_Surface *surface)
{
    events.push_back("flip");
    flips.push_back(snapshot(surface));
    if (consolePages != NULL)
        flipConsolePages(surface);
    const Uint32 pageFlipped = SDL_HWSURFACE | SDL_DOUBLEBUF;
    if ((surface->flags & pageFlipped) == pageFlipped) {
        otherPage.resize((size_t)surface->pitch * surface->h);
        std::swap_ranges(otherPage.begin(), otherPage.end(), (Uint8 *)surface->pixels);
    }
    if (forgetOnFlip)
        forgetFrames();
    return 0;
}

// Records the program, its arguments and the directory it would start in, then fails the
// way a program that cannot be executed does.
extern "C" int __wrap_execl(const char *path, const char *arg, ...)
{
    std::string record = std::string("execl ") + path + " [" + arg;
    va_list more;
    va_start(more, arg);
    for (const char *next = va_arg(more, const char *); next != NULL;
         next = va_arg(more, const char *))
        record += std::string(", ") + next;
    va_end(more);
    char cwd[PATH_MAX];
    record += std::string("] in ") + (getcwd(cwd, sizeof cwd) ? cwd : "?");
    events.push_back(record);
    errno = ENOEXEC;
    return -1;
}

namespace {

Uint32 rgb(int r, int g, int b)
{
    return (Uint32)(r << 16 | g << 8 | b);
}

SDL_Surface *makeSurface(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
}

const int ICON_COUNT = 5;
const Uint32 ICON_COLOURS[ICON_COUNT] = {
    rgb(250, 20, 140), rgb(20, 250, 140), rgb(140, 20, 250), rgb(250, 250, 20), rgb(20, 250, 250),
};

std::vector<std::string> repeat(const std::vector<std::string> &part, int times)
{
    std::vector<std::string> all;
    for (int i = 0; i < times; i++)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<std::string> SLIDE_EVENTS = repeat({"delay 50", "flip"}, 5);

using fixtures::StdoutCapture;

// An icon box as the test expects it: top-left corner and side, before clipping.
struct Box {
    int entry, left, top, side;
};

// The entry's colour must fill exactly the visible part of its box; an entry without a box
// must not show at all.
::testing::AssertionResult showsBoxes(const Frame &frame, int entries, std::vector<Box> boxes)
{
    for (int entry = 0; entry < entries; entry++) {
        int left = 0, top = 0, right = -1, bottom = -1;
        for (const Box &b : boxes)
            if (b.entry == entry) {
                left = std::max(b.left, 0);
                top = std::max(b.top, 0);
                right = std::min(b.left + b.side, WIDTH) - 1;
                bottom = std::min(b.top + b.side, HEIGHT) - 1;
            }
        const int wanted = right < left || bottom < top ? 0 : (right - left + 1) * (bottom - top + 1);
        int count = 0, inside = 0;
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++)
                if (frame[y * WIDTH + x] == ICON_COLOURS[entry]) {
                    count++;
                    inside += x >= left && x <= right && y >= top && y <= bottom;
                }
        if (count != wanted || inside != wanted)
            return ::testing::AssertionFailure()
                   << "entry " << entry << ": " << count << " pixels, " << inside
                   << " inside the expected box of " << wanted;
    }
    return ::testing::AssertionSuccess();
}

bool sameRegion(const Frame &a, const Frame &b, int left, int top, int right, int bottom)
{
    for (int y = top; y <= bottom; y++)
        for (int x = left; x <= right; x++)
            if (a[y * WIDTH + x] != b[y * WIDTH + x])
                return false;
    return true;
}

int countWhere(const Frame &frame, const Frame &backdrop, Uint32 colour, int top, int bottom)
{
    int count = 0;
    for (int y = top; y <= bottom; y++)
        for (int x = 0; x < 255; x++)
            count += frame[y * WIDTH + x] == colour && backdrop[y * WIDTH + x] != colour;
    return count;
}

class BrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO));
        ASSERT_EQ(0, initFonts());
        ASSERT_EQ(0, loadPictures());
        for (int i = 0; i < ICON_COUNT; i++) {
            icons[i] = makeSurface(100, 100);
            SDL_FillRect(icons[i], NULL, ICON_COLOURS[i]);
        }
    }
    static void TearDownTestSuite()
    {
        for (int i = 0; i < ICON_COUNT; i++)
            SDL_FreeSurface(icons[i]);
    }

    void SetUp() override
    {
        ASSERT_TRUE(getcwd(startDir, sizeof startDir) != NULL);
        setenv("CAROUSEL_BATTERY", (programs / "no-battery").c_str(), 1);
        memset(Catalogue, 0, sizeof Catalogue);
        entryCount = 0;
        selected = 0;
        slideDirection = SLIDE_NONE;
        memset(&Controls, 0, sizeof Controls);
        screenState = STATE_BROWSER;
        events.clear();
        flips.clear();
        workTicks = 0;
        canvas = makeSurface(WIDTH, HEIGHT);

        SDL_Surface *plain = makeSurface(WIDTH, HEIGHT);
        drawPicture(browserBackground, plain, 0, 0, ANCHOR_START, ANCHOR_START);
        drawBatteryGauge(plain);
        backdrop = snapshot(plain);
        SDL_FreeSurface(plain);
        // The icons are found by colour, so the screen must not already hold any of them.
        for (int i = 0; i < ICON_COUNT; i++)
            for (Uint32 pixel : backdrop)
                ASSERT_NE(ICON_COLOURS[i], pixel);
    }
    void TearDown() override
    {
        ASSERT_EQ(0, chdir(startDir));
        unsetenv("CAROUSEL_BATTERY");
        SDL_FreeSurface(canvas);
    }

    void fillCatalogue(int count)
    {
        for (int i = 0; i < count; i++) {
            ProgramEntry &entry = Catalogue[i];
            const std::string letter(1, (char)('A' + i));
            copyText(entry.name, sizeof entry.name, (letter + "b").c_str());
            copyText(entry.file, sizeof entry.file, (letter + "b.gpe").c_str());
            copyText(entry.dir, sizeof entry.dir, programs.path().c_str());
            copyText(entry.description, sizeof entry.description, ("About " + letter).c_str());
            entry.icon = icons[i];
        }
        entryCount = count;
    }

    Frame pass(ScreenState state = STATE_BROWSER)
    {
        drawFrame(canvas, state);
        return snapshot(canvas);
    }

    // What the rotated name looks like alone on the backdrop at the given height.
    Frame backdropWithRotatedName(const char *name, int y)
    {
        SDL_Surface *s = makeSurface(WIDTH, HEIGHT);
        memcpy(s->pixels, &backdrop[0], backdrop.size() * 4);
        drawTextLargeRotated(name, s, 260, y, 0, 0, 0);
        Frame frame = snapshot(s);
        SDL_FreeSurface(s);
        return frame;
    }

    // The incoming name drops 20 pixels a step to its resting place; checked where no icon
    // ever passes, right of the icons and above the tallest box there.
    void expectIncomingNameSlidesDown(const char *name)
    {
        ASSERT_EQ(5u, flips.size());
        ASSERT_FALSE(sameRegion(backdropWithRotatedName(name, -60), backdrop, 265, 0, 319, 139))
            << "the name is too short to show at the first step";
        for (int f = 1; f <= 5; f++)
            EXPECT_TRUE(sameRegion(flips[f - 1], backdropWithRotatedName(name, 20 * f - 80), 265,
                                   0, 319, 139))
                << "step " << f;
    }

    static SDL_Surface *icons[ICON_COUNT];
    fixtures::TempDir programs;
    char startDir[PATH_MAX];
    SDL_Surface *canvas;
    Frame backdrop;
};

SDL_Surface *BrowserTest::icons[ICON_COUNT];

TEST_F(BrowserTest, StaticCarouselShowsTheNeighboursThatExist)
{
    struct Case {
        int count, selected;
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        {3, 1, {{0, 15, 130, 50}, {1, 90, 80, 100}, {2, 215, 130, 50}}},
        {3, 0, {{0, 90, 80, 100}, {1, 215, 130, 50}}},
        {3, 2, {{1, 15, 130, 50}, {2, 90, 80, 100}}},
        {1, 0, {{0, 90, 80, 100}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " entries, selected " << c.selected);
        memset(Catalogue, 0, sizeof Catalogue);
        fillCatalogue(c.count);
        selected = c.selected;
        StdoutCapture out;
        const Frame frame = pass();
        EXPECT_EQ("", out.finish());  // no entry outside the catalogue was asked for its icon
        EXPECT_TRUE(showsBoxes(frame, c.count, c.boxes));
        EXPECT_EQ(c.selected, selected);
        EXPECT_TRUE(events.empty());
    }
}

// The grey name and the description appear only with a description; the rotated name always.
TEST_F(BrowserTest, NameAndDescriptionUnderTheIconsNeedADescription)
{
    fillCatalogue(1);
    const Frame described = pass();
    EXPECT_GT(countWhere(described, backdrop, rgb(200, 200, 200), 180, 199), 20);
    EXPECT_GT(countWhere(described, backdrop, rgb(0, 0, 0), 200, 239), 20);

    Catalogue[0].description[0] = '\0';
    const Frame bare = pass();
    EXPECT_TRUE(sameRegion(bare, backdrop, 0, 180, 254, 239));
    EXPECT_FALSE(sameRegion(bare, backdrop, 255, 0, 319, 179));
}

TEST_F(BrowserTest, EmptyCatalogueShowsBackdropOnlyAndComplainsOncePerPass)
{
    selected = 0;
    Controls.next = 1;
    StdoutCapture out;
    const Frame first = pass();
    Controls.next = 0;
    const Frame second = pass();
    const std::string printed = out.finish();

    EXPECT_TRUE(first == backdrop);
    EXPECT_TRUE(second == backdrop);
    EXPECT_EQ(std::vector<std::string>{"delay 500"}, events);  // the wait, but no slide
    EXPECT_EQ(0, selected);
    size_t lines = 0;
    for (size_t at = 0; (at = printed.find("IMG_Load: cant load ", at)) != std::string::npos;
         at++)
        lines++;
    EXPECT_EQ(2u, lines);
    EXPECT_EQ(2, std::count(printed.begin(), printed.end(), '\n'));
}

// Next moves every icon left, previous every icon right, each in five presented steps.
TEST_F(BrowserTest, ASlideMovesEveryIconInFivePresentedSteps)
{
    struct Case {
        SlideDirection direction;
        int from, to;
        std::vector<Box> first, middle, last;  // steps 1, 3 and 5
    };
    const Case cases[] = {
        {SLIDE_NEXT, 1, 2,
         {{0, 0, 140, 40}, {1, 75, 90, 90}, {2, 190, 120, 60}, {3, 315, 170, 10}},
         {{0, -30, 160, 20}, {1, 45, 110, 70}, {2, 140, 100, 80}, {3, 265, 150, 30}},
         {{0, -60, 179, 1}, {1, 15, 130, 50}, {2, 90, 80, 100}, {3, 215, 130, 50}}},
        {SLIDE_PREVIOUS, 2, 1,
         {{0, -45, 170, 10}, {1, 30, 120, 60}, {2, 115, 90, 90}, {3, 240, 140, 40}},
         {{0, -15, 150, 30}, {1, 60, 100, 80}, {2, 165, 110, 70}, {3, 290, 160, 20}},
         {{0, 15, 130, 50}, {1, 90, 80, 100}, {2, 215, 130, 50}, {3, 340, 179, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "direction " << c.direction);
        fillCatalogue(4);
        selected = c.from;
        slideDirection = c.direction;
        events.clear();
        flips.clear();

        pass();

        EXPECT_EQ(SLIDE_EVENTS, events);
        ASSERT_EQ(5u, flips.size());
        EXPECT_TRUE(showsBoxes(flips[0], 4, c.first));
        EXPECT_TRUE(showsBoxes(flips[2], 4, c.middle));
        EXPECT_TRUE(showsBoxes(flips[4], 4, c.last));
        EXPECT_EQ(c.to, selected);
        EXPECT_EQ(SLIDE_NONE, slideDirection);

        // The last step already shows the new selection's carousel, down to the rotated name.
        events.clear();
        const Frame settled = pass();
        EXPECT_TRUE(events.empty());
        EXPECT_TRUE(sameRegion(flips[4], settled, 0, 0, 319, 179));
    }
}

// A long name, so that part of it shows from the first step on.
TEST_F(BrowserTest, IncomingNameDropsToItsPlace)
{
    struct Case {
        SlideDirection direction;
        int from, incoming;
    };
    const Case cases[] = {{SLIDE_NEXT, 1, 2}, {SLIDE_PREVIOUS, 2, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "direction " << c.direction);
        fillCatalogue(4);
        copyText(Catalogue[c.incoming].name, sizeof Catalogue[c.incoming].name, "Incoming");
        selected = c.from;
        slideDirection = c.direction;
        flips.clear();
        pass();
        expectIncomingNameSlidesDown("Incoming");
    }
}

// Near either end the slide leaves out the icons that would come from beyond the catalogue,
// and still ends on the new selection's carousel.
TEST_F(BrowserTest, SlidesNearTheEndsReadOnlyEntriesThatExist)
{
    struct Case {
        SlideDirection direction;
        int count, from, to;
    };
    const Case cases[] = {
        {SLIDE_NEXT, 3, 1, 2},     {SLIDE_NEXT, 2, 0, 1},     {SLIDE_PREVIOUS, 3, 1, 0},
        {SLIDE_PREVIOUS, 3, 2, 1}, {SLIDE_PREVIOUS, 2, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "direction " << c.direction << ", " << c.count
                                          << " entries, from " << c.from);
        memset(Catalogue, 0, sizeof Catalogue);
        fillCatalogue(c.count);
        selected = c.from;
        slideDirection = c.direction;
        events.clear();
        flips.clear();
        StdoutCapture out;
        pass();
        const Frame settled = pass();
        EXPECT_EQ("", out.finish());
        EXPECT_EQ(SLIDE_EVENTS, events);
        EXPECT_EQ(c.to, selected);
        ASSERT_EQ(5u, flips.size());
        EXPECT_TRUE(sameRegion(flips[4], settled, 0, 0, 319, 179));
    }
}

TEST_F(BrowserTest, PendingSlideAtTheEndDrawsTheStaticCarousel)
{
    struct Case {
        SlideDirection direction;
        int count, selected;
    };
    const Case cases[] = {
        {SLIDE_NEXT, 3, 2}, {SLIDE_PREVIOUS, 3, 0}, {SLIDE_NEXT, 1, 0}, {SLIDE_PREVIOUS, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "direction " << c.direction << ", " << c.count
                                          << " entries, at " << c.selected);
        memset(Catalogue, 0, sizeof Catalogue);
        fillCatalogue(c.count);
        selected = c.selected;
        slideDirection = SLIDE_NONE;
        const Frame still = pass();
        slideDirection = c.direction;
        const Frame pending = pass();
        EXPECT_TRUE(events.empty());
        EXPECT_TRUE(still == pending);
        EXPECT_EQ(c.selected, selected);
        EXPECT_EQ(SLIDE_NONE, slideDirection);
    }
}

TEST_F(BrowserTest, DirectionControlsScheduleASlideAfterHalfASecond)
{
    struct Case {
        int next, previous;
        SlideDirection direction;
        int waits;
    };
    const Case cases[] = {
        {0, 0, SLIDE_NONE, 0},
        {1, 0, SLIDE_NEXT, 1},
        {0, 1, SLIDE_PREVIOUS, 1},
        {1, 1, SLIDE_PREVIOUS, 2},  // previous wins, after both waits
    };
    fillCatalogue(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "next " << c.next << ", previous " << c.previous);
        selected = 1;
        slideDirection = SLIDE_NONE;
        Controls.next = c.next;
        Controls.previous = c.previous;
        events.clear();
        pass();
        EXPECT_EQ(repeat({"delay 500"}, c.waits), events);
        EXPECT_EQ(c.direction, slideDirection);
        EXPECT_EQ(1, selected);
    }
}

// What the wait before a slide does for it is taken out of its half second, never added to it.
TEST_F(BrowserTest, TheWaitBeforeASlideKeepsItsLengthWhateverIsDoneWithinIt)
{
    struct Case {
        Uint32 work;
        std::vector<std::string> waits;
    };
    const Case cases[] = {{0, {"delay 500"}}, {120, {"delay 380"}}, {499, {"delay 1"}},
                          {500, {}}, {1300, {}}};
    fillCatalogue(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.work << " ms of work");
        selected = 1;
        slideDirection = SLIDE_NONE;
        Controls.next = 1;
        workTicks = c.work;
        events.clear();
        pass();
        EXPECT_EQ(c.waits, events);
        EXPECT_EQ(SLIDE_NEXT, slideDirection);
    }
}

// A held direction slides on every pass and asks for the next slide once the steps are shown.
TEST_F(BrowserTest, HeldDirectionSlidesThenWaitsAgain)
{
    fillCatalogue(3);
    slideDirection = SLIDE_NEXT;
    Controls.next = 1;
    pass();
    std::vector<std::string> expected = SLIDE_EVENTS;
    expected.push_back("delay 500");
    EXPECT_EQ(expected, events);
    EXPECT_EQ(1, selected);
    EXPECT_EQ(SLIDE_NEXT, slideDirection);
}

TEST_F(BrowserTest, ClampKeepsTheSelectionInTheCatalogue)
{
    struct Case {
        int count, before, after;
    };
    const Case cases[] = {{3, 10, 2}, {3, 2, 2}, {3, 0, 0}, {0, 0, 0}, {0, 7, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " entries, selected " << c.before);
        memset(Catalogue, 0, sizeof Catalogue);
        fillCatalogue(c.count);
        selected = c.before;
        StdoutCapture out;
        pass();
        EXPECT_EQ(c.after, selected);
    }
}

// The wait comes first, then the program selected now starts from its own directory; the
// scheduled slide never runs.
TEST_F(BrowserTest, DirectionWithLaunchWaitsThenStartsTheCurrentSelection)
{
    fillCatalogue(3);
    fixtures::TempDir elsewhere;
    copyText(Catalogue[1].dir, sizeof Catalogue[1].dir, elsewhere.path().c_str());
    char real[PATH_MAX];
    ASSERT_TRUE(realpath(elsewhere.path().c_str(), real) != NULL);
    selected = 1;
    Controls.next = 1;
    Controls.launch = 1;

    pass();

    const std::vector<std::string> expected = {"delay 500",
                                               std::string("execl ./Bb.gpe [Bb.gpe] in ") + real};
    EXPECT_EQ(expected, events);
    EXPECT_EQ(1, selected);
    EXPECT_EQ(STATE_QUIT, screenState);  // the recording execl does not start anything
}

TEST_F(BrowserTest, LaunchThatCannotReachTheDirectoryQuitsWithoutStarting)
{
    struct Case {
        const char *what;
        int count;
        const char *dir;
    };
    const Case cases[] = {
        {"directory gone", 2, "/nonexistent/carousel/games"},
        {"empty catalogue", 0, NULL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        memset(Catalogue, 0, sizeof Catalogue);
        fillCatalogue(c.count);
        if (c.dir != NULL)
            copyText(Catalogue[0].dir, sizeof Catalogue[0].dir, c.dir);
        selected = 0;
        screenState = STATE_BROWSER;
        Controls.launch = 1;
        events.clear();
        SDL_FillRect(canvas, NULL, rgb(1, 2, 3));
        const Frame blank = snapshot(canvas);
        StdoutCapture out;
        const Frame frame = pass();
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(STATE_QUIT, screenState);
        EXPECT_EQ(0, selected);
        EXPECT_FALSE(frame == blank);  // the frame was drawn all the same
    }
}

TEST_F(BrowserTest, TitleStateDrawsOnlyTheTitleCardAndIgnoresControls)
{
    fillCatalogue(3);
    selected = 1;
    Controls.next = 1;
    Controls.launch = 1;
    SDL_Surface *card = makeSurface(WIDTH, HEIGHT);
    drawPicture(titleCard, card, 0, 0, ANCHOR_START, ANCHOR_START);

    EXPECT_TRUE(pass(STATE_TITLE) == snapshot(card));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(SLIDE_NONE, slideDirection);
    EXPECT_EQ(STATE_BROWSER, screenState);
    SDL_FreeSurface(card);
}

TEST_F(BrowserTest, OtherStatesDrawNothing)
{
    fillCatalogue(3);
    Controls.next = 1;
    SDL_FillRect(canvas, NULL, rgb(1, 2, 3));
    const Frame untouched = snapshot(canvas);
    EXPECT_EQ(0, drawFrame(canvas, STATE_QUIT));
    EXPECT_TRUE(snapshot(canvas) == untouched);
    EXPECT_TRUE(events.empty());
}

// On a page-flipped display, where the surface drawn on holds the frame before last, the
// browser presents what it presents when every frame is drawn whole: passes at rest, slides
// both ways and at the ends, each pass presented by the frame loop, the battery changing.
TEST_F(BrowserTest, PageFlippedDisplayShowsWhatWholeFramesShow)
{
    fillCatalogue(5);
    const std::string battery = programs / "battery";
    setenv("CAROUSEL_BATTERY", battery.c_str(), 1);
    struct Pass {
        SlideDirection move;
        Uint16 level;
    };
    const Pass passes[] = {{SLIDE_NONE, 800}, {SLIDE_NONE, 800}, {SLIDE_NEXT, 800},
                           {SLIDE_NONE, 800}, {SLIDE_NONE, 950}, {SLIDE_NEXT, 950},
                           {SLIDE_NEXT, 700}, {SLIDE_NEXT, 700}, {SLIDE_NONE, 700},
                           {SLIDE_PREVIOUS, 600}, {SLIDE_NONE, 600}, {SLIDE_PREVIOUS, 600},
                           {SLIDE_PREVIOUS, 800}, {SLIDE_PREVIOUS, 800}, {SLIDE_NONE, 800}};
    auto browse = [&](bool whole) {
        SDL_Surface *display = SDL_CreateRGBSurface(SDL_SWSURFACE, WIDTH, HEIGHT, 32, 0xFF0000,
                                                    0x00FF00, 0x0000FF, 0);
        display->flags |= SDL_HWSURFACE | SDL_DOUBLEBUF;
        otherPage.assign((size_t)display->pitch * HEIGHT, 0);
        forgetFrames();
        forgetOnFlip = whole;
        selected = 1;
        flips.clear();
        for (const Pass &pass : passes) {
            FILE *device = fopen(battery.c_str(), "wb");
            fwrite(&pass.level, sizeof pass.level, 1, device);
            fclose(device);
            slideDirection = pass.move;
            drawFrame(display, STATE_BROWSER);
            presentFrame(display);  // as the frame loop does after every pass
        }
        forgetOnFlip = false;
        forgetFrames();
        display->flags &= ~(SDL_HWSURFACE | SDL_DOUBLEBUF);
        SDL_FreeSurface(display);
        return flips;
    };
    const std::vector<Frame> framed = browse(false);
    const std::vector<Frame> whole = browse(true);
    ASSERT_EQ(whole.size(), framed.size());
    EXPECT_EQ(15u + 7 * 5, framed.size());
    for (size_t i = 0; i < framed.size(); i++)
        EXPECT_TRUE(framed[i] == whole[i]) << "presentation " << i + 1;
}

// On the console a flip converts only where the page it writes, which holds the frame two
// flips before, may differ from the new frame, and flips nothing when the frame equals the one
// shown. Through slides both ways, held, battery changes and passes at rest, each page shown
// must be the frame converted whole; a pass at rest converts nothing, nor does the rest of a
// slide's pass after its last step, and a battery change after a battery change only the gauge.
TEST_F(BrowserTest, ConsoleFlipsConvertOnlyWhatThePageWrittenLacks)
{
    fillCatalogue(5);
    const std::string battery = programs / "battery";
    setenv("CAROUSEL_BATTERY", battery.c_str(), 1);
    // What each pass converts: the whole screen, nothing, part of it, only around the gauge; a
    // slide's steps each part of it, and nothing at the end of its pass.
    enum Converts { WHOLE, NOTHING, PART, GAUGE, SLIDE };
    struct Pass {
        int next, previous;
        Uint16 level;
        Converts converts;
    };
    const Pass passes[] = {
        {0, 0, 800, WHOLE},  // the first frame
        {0, 0, 950, WHOLE},  // the other page, never written before
        {0, 0, 950, NOTHING}, {1, 0, 950, NOTHING},  // Right taken: its wait, frames drawn ahead
        {0, 0, 950, SLIDE},   {0, 0, 950, PART},     // the settled frame after it
        {0, 0, 700, PART},                           // the page written holds the last step
        {0, 0, 600, GAUGE},   {0, 0, 600, NOTHING}, {0, 1, 600, NOTHING},
        {0, 1, 600, SLIDE},                          // held: slides again at the next pass
        {1, 0, 600, SLIDE},   {0, 0, 600, SLIDE},   {0, 0, 600, PART}, {0, 0, 600, NOTHING}};
    ConsolePages pages = {{makeRgb565(), makeRgb565()}, 0, {}, 0};
    selected = 2;
    forgetFrames();
    forgetFramesAhead();
    consolePages = &pages;
    const long screenArea = (long)WIDTH * HEIGHT;
    for (const Pass &pass : passes) {
        FILE *device = fopen(battery.c_str(), "wb");
        fwrite(&pass.level, sizeof pass.level, 1, device);
        fclose(device);
        Controls.next = pass.next;
        Controls.previous = pass.previous;
        const size_t before = pages.converted.size();
        drawFrame(canvas, STATE_BROWSER);
        presentFrame(canvas);
        const std::vector<long> made(pages.converted.begin() + before, pages.converted.end());
        SCOPED_TRACE(::testing::Message() << "pass " << &pass - passes);
        ASSERT_EQ(pass.converts == SLIDE ? 6u : 1u, made.size());
        const long last = made.back();
        switch (pass.converts) {
        case WHOLE:
            EXPECT_EQ(screenArea, last);
            break;
        case NOTHING:
        case SLIDE:
            EXPECT_EQ(0, last);
            break;
        case PART:
            EXPECT_TRUE(last > 0 && last < screenArea) << last;
            break;
        case GAUGE:
            EXPECT_TRUE(last > 0 && last < screenArea / 20) << last;
            break;
        }
        for (size_t step = 0; step + 1 < made.size(); step++)
            EXPECT_TRUE(made[step] > 0 && made[step] < screenArea) << made[step];
    }
    consolePages = NULL;
    Controls = ControlFlags();
    EXPECT_EQ(0, pages.wrong) << "pages shown that are not the frame presented";
    forgetFrames();
    SDL_FreeSurface(pages.page[0]);
    SDL_FreeSurface(pages.page[1]);
}

// The wait before a slide draws its frames ahead; what the display then shows, and what is
// printed, is what drawing each frame shows and prints. Slides made by held controls are set
// against the same slides asked for directly (no wait, nothing drawn ahead), on a plain and a
// page-flipped display, with an entry without icon (a line per frame that shows it), the
// battery picture changing between a wait and its slide, and icons in the decoder's layout,
// which the frames ahead copy, or in another, which SDL draws and the steps draw anew.
TEST_F(BrowserTest, FramesDrawnAheadShowWhatDrawingShows)
{
    fillCatalogue(5);
    Catalogue[3].icon = NULL;
    SDL_Surface *decoded[5];
    for (int i = 0; i < 5; i++) {
        decoded[i] = SDL_CreateRGBSurface(SDL_SWSURFACE, 40 + 10 * i, 60, 32, 0x000000FF,
                                          0x0000FF00, 0x00FF0000, 0xFF000000);
        ASSERT_TRUE(decoded[i] != NULL);
        SDL_SetAlpha(decoded[i], SDL_SRCALPHA, SDL_ALPHA_OPAQUE);
        for (int y = 0; y < decoded[i]->h; y++)
            for (int x = 0; x < decoded[i]->w; x++)
                ((Uint32 *)decoded[i]->pixels)[y * decoded[i]->pitch / 4 + x] =
                    (Uint32)((x * 7 + y * 3 + i * 50) % 256) << 24 | (Uint32)(x * 5) << 16
                    | (Uint32)(y * 4) << 8 | (Uint32)(i * 60);
    }
    const std::string battery = programs / "battery";
    setenv("CAROUSEL_BATTERY", battery.c_str(), 1);
    struct Pass {
        int next, previous;
        Uint16 level;
    };
    const Pass passes[] = {{0, 0, 800}, {1, 0, 800}, {1, 0, 800}, {0, 0, 950}, {0, 1, 950},
                           {0, 1, 950}, {1, 1, 700}, {0, 0, 700}, {0, 0, 700}, {1, 0, 700},
                           {0, 0, 700}, {0, 0, 700}};
    struct Browse {
        std::vector<Frame> flips;
        std::string printed;
        std::string error;
    };
    auto browse = [&](bool held, bool pageFlipped) {
        SDL_Surface *display = makeSurface(WIDTH, HEIGHT);
        if (pageFlipped)
            display->flags |= SDL_HWSURFACE | SDL_DOUBLEBUF;
        otherPage.assign((size_t)display->pitch * HEIGHT, 0);
        forgetFrames();
        forgetFramesAhead();
        selected = 1;
        slideDirection = SLIDE_NONE;
        flips.clear();
        SDL_SetError("an earlier error");
        StdoutCapture out;
        SlideDirection asked = SLIDE_NONE;
        for (const Pass &pass : passes) {
            FILE *device = fopen(battery.c_str(), "wb");
            fwrite(&pass.level, sizeof pass.level, 1, device);
            fclose(device);
            if (held) {
                Controls.next = pass.next;
                Controls.previous = pass.previous;
            } else {
                // The slide the controls of the pass before asked for, without its wait.
                forgetFramesAhead();
                slideDirection = asked;
            }
            drawFrame(display, STATE_BROWSER);
            presentFrame(display);
            asked = pass.previous ? SLIDE_PREVIOUS : pass.next ? SLIDE_NEXT : SLIDE_NONE;
        }
        Controls = ControlFlags();
        Browse result = {flips, out.finish(), SDL_GetError()};
        forgetFrames();
        display->flags &= ~(SDL_HWSURFACE | SDL_DOUBLEBUF);
        SDL_FreeSurface(display);
        return result;
    };
    for (bool decoderLayout : {false, true}) {
        for (int i = 0; i < 5; i++)
            if (i != 3)
                Catalogue[i].icon = decoderLayout ? decoded[i] : icons[i];
        for (bool pageFlipped : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (pageFlipped ? "page-flipped" : "plain")
                                              << (decoderLayout ? ", decoder's icons" : ""));
            const Browse drawn = browse(false, pageFlipped);
            const Browse ahead = browse(true, pageFlipped);
            EXPECT_EQ(12u + 6 * 5, ahead.flips.size());
            ASSERT_EQ(drawn.flips.size(), ahead.flips.size());
            for (size_t i = 0; i < drawn.flips.size(); i++)
                EXPECT_TRUE(drawn.flips[i] == ahead.flips[i]) << "presentation " << i + 1;
            EXPECT_EQ(drawn.printed, ahead.printed);
            EXPECT_NE(std::string::npos,
                      ahead.printed.find("IMG_Load: cant load an earlier error"));
            EXPECT_EQ(drawn.error, ahead.error);
        }
    }
    forgetFramesAhead();
    for (int i = 0; i < 5; i++)
        SDL_FreeSurface(decoded[i]);
}

}  // namespace
