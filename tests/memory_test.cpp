// The launcher short of memory: it lets go of what it keeps only for speed before anything it
// shows falls back, a field falls back only when what it needs cannot be had at all, and what
// fell back comes back once memory allows, however often memory was let go on the way. Each
// browse runs in a fresh run of this program, its heap counted and limited by support/heap.cpp
// or its address space by the kernel, and its presented frames are compared with those of a
// browse that had all the memory it wanted.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/app.h"
#include "assets/assets.h"
#include "common/memory.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "controls/controls.h"
#include "view/browser.h"
#include "view/draw.h"
#include "view/frames.h"

#include "support/card.h"
#include "support/fixtures.h"
#include "support/heap.h"
#include "support/png.h"

namespace {

const int WIDTH = 320;
const int HEIGHT = 240;
const size_t FRAME_BYTES = (size_t)WIDTH * HEIGHT * 4;
const int PROGRAMS = 4;
// What the hostile card held: a 93-byte name, a 404-byte description, a 512x512 RGBA icon.
const size_t NAME_BYTES = 93;
const size_t DESCRIPTION_BYTES = 404;
const int ICON_SIDE = 512;

int framesFile = -1;
// What a fresh run of the suite's program is to browse, instead of running the suite.
const char *const BROWSE_VARIABLE = "CAROUSEL_MEMORY_BROWSE";

}  // namespace

extern "C" void __wrap_SDL_Delay(Uint32) {}

// Every presented frame goes to the child's frame file; write() allocates nothing.
extern "C" int __wrap_SDL_Flip(SDL_Surface *surface)
{
    for (int y = 0; y < surface->h; y++) {
        const char *row = (const char *)surface->pixels + y * surface->pitch;
        if (write(framesFile, row, (size_t)surface->w * 4) != (ssize_t)surface->w * 4)
            _exit(3);
    }
    return 0;
}

namespace {

using Frames = std::vector<std::string>;

// What a browse's limits are, in bytes over what start-up leaves in use.
struct Limits {
    size_t budget = 0;      // 0: none
    size_t largest = 0;     // the largest block any allocation may have; 0: any
    bool liftBeforeLeft = false;  // all limits go before sliding back
    // Address space the process may map over what start-up left mapped; 0: any. Unlike the
    // budget, this limit sees the allocator's own layout: a heap full of holes, none large
    // enough, refuses as a real machine's would.
    size_t addressSpace = 0;
};

struct Browse {
    Frames frames;
    // Where the slides back to the first program begin.
    size_t leftFrom = 0;
    std::string lines;
    size_t started = 0, peak = 0;
    unsigned long refusals = 0;
};

std::string words(size_t bytes, int seed)
{
    static const char *const WORDS[] = {"Quartz", "Jumping", "Wizard", "Galaxy", "Vortex",
                                        "Knight", "Fjord",   "Whisky", "Mystic", "Plasma"};
    std::string text = std::to_string(seed);
    for (int i = seed; text.size() < bytes; i += 3)
        text += WORDS[i % 10];
    return text.substr(0, bytes);
}

// Programs with long names and descriptions, each with a large icon unless withoutIcons.
void makeCard(const fixtures::Card &card, bool withIcons)
{
    for (int i = 0; i < PROGRAMS; i++) {
        const std::string dir = "p" + std::to_string(i);
        card.dir(dir);
        const std::string stem = dir + "/" + words(NAME_BYTES, i);
        card.file(stem + ".gpe", "#!/bin/sh\n");
        card.file(stem + ".des", words(DESCRIPTION_BYTES, 7 * i + 1) + "\nnever shown\n");
        if (withIcons) {
            fixtures::PngLayout icon;
            icon.width = icon.height = ICON_SIDE;
            icon.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
            icon.sample = [i](int x, int y, int c) {
                return (unsigned)(c == 3 ? 160 + (x / 64) * 12 : (x / 32) * 16 + y / 2 + i * 60 + c * 80);
            };
            card.file(stem + ".png", fixtures::encodePng(icon));
        }
    }
}

// Limits the address space to what the process maps now, plus over; false if it cannot (the
// emulator of the ARM suite, for one, takes the limit and keeps none).
bool limitAddressSpace(size_t over)
{
    unsigned long pages = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr || fscanf(statm, "%lu", &pages) != 1)
        return false;
    fclose(statm);
    const rlim_t bytes = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + over;
    const struct rlimit limit = {bytes, bytes};
    struct rlimit kept = {0, 0};
    return setrlimit(RLIMIT_AS, &limit) == 0 && getrlimit(RLIMIT_AS, &kept) == 0
           && kept.rlim_cur == bytes;
}

// Whether a process here can limit its address space.
bool addressSpaceCanBeLimited()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(limitAddressSpace(64 * 1024 * 1024) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void pass()
{
    drawFrame(screen, STATE_BROWSER);
    presentFrame(screen);
}

void slide(int *control)
{
    *control = 1;
    pass();
    *control = 0;
    pass();
}

// The child: start-up on the card, the limits, the first frame, every slide to the last program
// and back, and the carousel at rest. Its frames, lines and figures go to OUT.frames, .lines
// and .figures.
[[noreturn]] void browseInChild(const std::string &card, const std::string &battery,
                                const Limits &limits, const std::string &out)
{
    framesFile = open((out + ".frames").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int lines = open((out + ".lines").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    setenv("CAROUSEL_STORAGE", card.c_str(), 1);
    setenv("CAROUSEL_BATTERY", battery.c_str(), 1);
    if (initVideo() != 0 || initFonts() != 0 || loadPictures() != 0)
        _exit(2);
    // What the browse prints, the start-up lines left out.
    fflush(stdout);
    if (framesFile < 0 || lines < 0 || dup2(lines, 1) < 0)
        _exit(2);
    scanStorage();
    deferIcons();
    loadDescriptions();
    const size_t started = heapInUse();
    if (limits.addressSpace != 0 && !limitAddressSpace(limits.addressSpace))
        _exit(2);
    resetHeapPeak();
    setHeapLimit(limits.budget ? started + limits.budget : 0, limits.largest);
    pass();
    for (int i = 1; i < entryCount; i++)
        slide(&Controls.next);
    const off_t leftFrom = lseek(framesFile, 0, SEEK_CUR);
    if (limits.liftBeforeLeft)
        setHeapLimit(0, 0);
    for (int i = 1; i < entryCount; i++)
        slide(&Controls.previous);
    // A slide ends on its last step: the carousel at rest comes with the next pass.
    pass();
    fflush(stdout);
    const unsigned long refusals = heapRefusals();
    setHeapLimit(0, 0);
    char figures[200];
    const int length = snprintf(figures, sizeof figures, "%zu %zu %lu %ld\n", started,
                                heapPeak(), refusals, (long)(leftFrom / FRAME_BYTES));
    const int file = open((out + ".figures").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || write(file, figures, (size_t)length) != length)
        _exit(2);
    _exit(0);
}

Browse browse(const fixtures::Card &card, const Limits &limits)
{
    fixtures::TempDir scratch;
    const std::string battery = scratch / "battery";
    fixtures::writeFile(battery, std::string("\xa0\x03", 2));
    const std::string out = scratch / "browse";
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
#if defined(__arm__)
        // Under the emulator that runs the ARM suite, a program cannot start another ARM
        // program: the browse runs in the forked child, its heap the suite's.
        browseInChild(card.root(), battery, limits, out);
#else
        // A fresh run of this program, its heap as the launcher's is at start-up: not the
        // suite's, with the holes that its earlier browses left.
        const std::string asked = card.root() + "\n" + battery + "\n" + out + "\n"
                                  + std::to_string(limits.budget) + " "
                                  + std::to_string(limits.largest) + " "
                                  + std::to_string(limits.liftBeforeLeft) + " "
                                  + std::to_string(limits.addressSpace);
        setenv(BROWSE_VARIABLE, asked.c_str(), 1);
        execl("/proc/self/exe", "test_memory", (char *)nullptr);
        _exit(4);
#endif
    }
    int status = 0;
    waitpid(child, &status, 0);
    Browse result;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::string frames = fixtures::readFile(out + ".frames");
    for (size_t at = 0; at + FRAME_BYTES <= frames.size(); at += FRAME_BYTES)
        result.frames.push_back(frames.substr(at, FRAME_BYTES));
    result.lines = fixtures::readFile(out + ".lines");
    sscanf(fixtures::readFile(out + ".figures").c_str(), "%zu %zu %lu %zu", &result.started,
           &result.peak, &result.refusals, &result.leftFrom);
    return result;
}

// The browse that browse() asks of a fresh run of this program, run before the suite would be.
bool browseIfAsked()
{
    const char *asked = getenv(BROWSE_VARIABLE);
    if (asked == nullptr)
        return false;
    std::string fields[4];
    int field = 0;
    for (const char *c = asked; *c != '\0' && field < 4; c++) {
        if (*c == '\n')
            field++;
        else
            fields[field] += *c;
    }
    Limits limits;
    int lift = 0;
    if (sscanf(fields[3].c_str(), "%zu %zu %d %zu", &limits.budget, &limits.largest, &lift,
               &limits.addressSpace) != 4)
        _exit(5);
    limits.liftBeforeLeft = lift != 0;
    unsetenv(BROWSE_VARIABLE);
    browseInChild(fields[0], fields[1], limits, fields[2]);
}

const bool browsing = browseIfAsked();

// Whether frames a[from, to) equal b's, and if not, where they first differ.
::testing::AssertionResult sameFrames(const Frames &a, const Frames &b, size_t from, size_t to)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " frames against " << b.size();
    for (size_t i = from; i < to; i++) {
        if (a[i] == b[i])
            continue;
        int differing = 0;
        size_t first = 0;
        for (size_t p = 0; p < FRAME_BYTES; p += 4)
            if (a[i].compare(p, 4, b[i], p, 4) != 0 && differing++ == 0)
                first = p / 4;
        return ::testing::AssertionFailure()
               << "frame " << i << " of " << a.size() << " differs in " << differing
               << " pixels, the first at (" << first % WIDTH << ", " << first / WIDTH << ")";
    }
    return ::testing::AssertionSuccess();
}

class MemoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        withIcons = new fixtures::Card();
        makeCard(*withIcons, true);
        ample = new Browse(browse(*withIcons, Limits()));
    }
    static void TearDownTestSuite()
    {
        delete ample;
        delete withIcons;
    }
    static fixtures::Card *withIcons;
    // The browse with all the memory it wanted.
    static Browse *ample;
};

fixtures::Card *MemoryTest::withIcons = nullptr;
Browse *MemoryTest::ample = nullptr;

TEST_F(MemoryTest, TheBrowseWithAmpleMemoryShowsEveryProgramAndPrintsNothing)
{
    // Two frames a press, six a slide, each way, and the first and last at rest.
    ASSERT_EQ(ample->frames.size(), (size_t)(2 + 2 * (PROGRAMS - 1) * 7));
    EXPECT_EQ(ample->frames.back(), ample->frames[0]);
    EXPECT_EQ(ample->refusals, 0u);
    EXPECT_EQ(ample->lines, "");
    EXPECT_GT(ample->peak, ample->started);
}

// Half of what the browse grew by with memory to spare: what it keeps for speed must go for the
// texts and icons to fit, and then every frame is what it was.
TEST_F(MemoryTest, ShortOfMemoryKeptCopiesGoBeforeAnyFieldFallsBack)
{
    Limits limits;
    limits.budget = (ample->peak - ample->started) / 2;
    const Browse tight = browse(*withIcons, limits);
    EXPECT_GT(tight.refusals, 0u) << "the limit never bit";
    EXPECT_TRUE(sameFrames(tight.frames, ample->frames, 0, ample->frames.size()))
        << "names, descriptions or icons went missing";
    EXPECT_EQ(tight.lines, "");
}

// No block as large as a large icon's decoding: every program shows the fallback icon, its
// texts stay, nothing is printed; once memory is there again, the icons come back with the
// next slide's wait.
TEST_F(MemoryTest, AnIconThatCannotBeDecodedFallsBackAndComesBackLater)
{
    fixtures::Card withoutIcons;
    makeCard(withoutIcons, false);
    const Browse gears = browse(withoutIcons, Limits());
    Limits limits;
    limits.largest = (size_t)ICON_SIDE * ICON_SIDE * 4 - 1;
    limits.liftBeforeLeft = true;
    const Browse fallen = browse(*withIcons, limits);
    EXPECT_GT(fallen.refusals, 0u);
    ASSERT_EQ(fallen.leftFrom, gears.leftFrom);
    EXPECT_TRUE(sameFrames(fallen.frames, gears.frames, 0, fallen.leftFrom))
        << "going right, with the fallback icon";
    // The first frame going left is drawn before the wait in which the icons come back.
    EXPECT_TRUE(sameFrames(fallen.frames, ample->frames, fallen.leftFrom + 1,
                           ample->frames.size()))
        << "going left, with the icons back";
    EXPECT_EQ(fallen.lines, "");
}

// Not a byte to spare: nothing can be rendered, scaled or decoded, but every entry keeps a
// picture, so the missing-picture line is not printed on every frame.
TEST_F(MemoryTest, WithNoMemoryAtAllNothingIsPrintedFrameAfterFrame)
{
    Limits limits;
    limits.budget = 1;
    const Browse starved = browse(*withIcons, limits);
    EXPECT_GT(starved.refusals, 0u);
    EXPECT_EQ(starved.frames.size(), ample->frames.size());
    EXPECT_EQ(starved.lines, "");
}

// A limit on the address space that lets the start screen be drawn: after browsing to the last
// program and back, that screen is shown again. What the browse decoded, rendered and let go
// on the way must not have left the memory in pieces too small for it.
TEST_F(MemoryTest, UnderALimitThatDrawsTheStartScreenBrowsingBackShowsItAgain)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator maps memory of its own";
#endif
    if (!addressSpaceCanBeLimited())
        GTEST_SKIP() << "the address space cannot be limited here";
    const std::string &start = ample->frames[0];
    // The smallest limit, to a step, that draws the start screen whole.
    const size_t STEP = 256 * 1024;
    size_t enough = 64 * 1024 * 1024, tooShort = 0;
    Limits limits;
    limits.addressSpace = enough;
    ASSERT_EQ(browse(*withIcons, limits).frames.at(0), start) << "not even with 64 MB";
    while (enough - tooShort > STEP) {
        limits.addressSpace = tooShort + (enough - tooShort) / 2;
        const Browse tried = browse(*withIcons, limits);
        (!tried.frames.empty() && tried.frames[0] == start ? enough : tooShort) =
            limits.addressSpace;
    }
    // A step over it: at the very edge, a glyph or another small block made while browsing
    // may settle in a hole that start-up left and the first frame used.
    for (size_t over = STEP; over <= 4 * STEP; over += STEP) {
        limits.addressSpace = enough + over;
        const Browse browsed = browse(*withIcons, limits);
        ASSERT_FALSE(browsed.frames.empty());
        EXPECT_TRUE(browsed.frames.back() == start)
            << "limit " << limits.addressSpace << " over start-up, the start screen "
            << (browsed.frames[0] == start ? "whole" : "not whole") << " at first";
    }
}

// A picture whose owner lets it go as memory is relieved, while the picture is being drawn and
// made ready for the kernels: the drawing holds a reference of its own, so the picture is read
// whole, then goes with the prepared copy that holds it. (The sanitized build tells a picture
// read after it was freed.)
SDL_Surface *ownedPicture = nullptr;

int dropOwnedPicture()
{
    if (ownedPicture == nullptr)
        return 0;
    SDL_FreeSurface(ownedPicture);
    ownedPicture = nullptr;
    setHeapLimit(0, 0);
    return 1;
}

SDL_Surface *displayLike(int side)
{
    SDL_Surface *surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, side, side, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    Uint32 *pixels = (Uint32 *)surface->pixels;
    for (int i = 0; i < side * side; i++)
        pixels[i] = 0x00102030u + (Uint32)i * 2654435761u % 0x00FFFFFFu;
    return surface;
}

TEST_F(MemoryTest, APictureItsOwnerLetsGoWhileItIsDrawnIsReadWhole)
{
    const int SIDE = 64;
    SDL_Surface *picture = SDL_CreateRGBSurface(SDL_SWSURFACE, SIDE, SIDE, 32, 0x000000FF,
                                                0x0000FF00, 0x00FF0000, 0xFF000000);
    Uint32 *pixels = (Uint32 *)picture->pixels;
    for (int i = 0; i < SIDE * SIDE; i++)
        pixels[i] = (Uint32)i * 2246822519u;
    SDL_Surface *same = SDL_ConvertSurface(picture, picture->format, SDL_SWSURFACE);
    SDL_Surface *expected = displayLike(100);
    SDL_Surface *drawn = displayLike(100);
    SDL_Rect at = {10, 20, 0, 0};
    SDL_BlitSurface(same, NULL, expected, &at);

    addCacheEviction(dropOwnedPicture);
    ownedPicture = picture;
    // No block as large as the prepared copy, twice the picture, until the owner lets go.
    setHeapLimit(0, (size_t)SIDE * SIDE * 4);
    drawPicture(picture, drawn, 10, 20, ANCHOR_START, ANCHOR_START);
    setHeapLimit(0, 0);
    EXPECT_EQ(ownedPicture, nullptr) << "memory was never relieved";
    EXPECT_EQ(0, memcmp(drawn->pixels, expected->pixels, (size_t)drawn->pitch * drawn->h));
    evictDrawCaches();
    for (SDL_Surface *surface : {same, expected, drawn})
        SDL_FreeSurface(surface);
}

}  // namespace
