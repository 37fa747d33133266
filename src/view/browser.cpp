// The browser screen: static carousel, slide animation and control handling.
#include "view/browser.h"

#include "assets/assets.h"
#include "catalogue/catalogue.h"
#include "catalogue/companions.h"
#include "controls/controls.h"
#include "session/session.h"
#include "view/battery.h"
#include "view/draw.h"
#include "view/ahead.h"
#include "view/frames.h"

int selected = 0;
SlideDirection slideDirection = SLIDE_NONE;

// One icon of a slide: which entry, relative to the selection before the slide, and where
// its box stands and how big it is at step f: x + xStep * f, side + sideStep * f.
struct SlideIcon {
    int offset;
    int x;
    int xStep;
    double side;
    double sideStep;
};

enum { SLIDE_ICON_ROWS = 4 };

// Drawn top row first; a row whose entry lies outside the catalogue is left out.
static const SlideIcon NEXT_SLIDE[SLIDE_ICON_ROWS] = {
    { -1, SLOT_PREVIOUS_X, -SLIDE_STEP_SHIFT, SIDE_ICON_SIDE, -SLIDE_STEP_GROWTH },
    { 0, SLOT_SELECTED_X, -SLIDE_STEP_SHIFT, SELECTED_ICON_SIDE, -SLIDE_STEP_GROWTH },
    { 1, SLOT_NEXT_X, -SLIDE_STEP_SHIFT, SIDE_ICON_SIDE, SLIDE_STEP_GROWTH },
    { 2, SLOT_BEYOND_RIGHT_X, -SLIDE_STEP_SHIFT, 0.0, SLIDE_STEP_GROWTH }
};

static const SlideIcon PREVIOUS_SLIDE[SLIDE_ICON_ROWS] = {
    { -2, SLOT_BEYOND_LEFT_X, SLIDE_STEP_SHIFT, 0.0, SLIDE_STEP_GROWTH },
    { -1, SLOT_PREVIOUS_X, SLIDE_STEP_SHIFT, SIDE_ICON_SIDE, SLIDE_STEP_GROWTH },
    { 0, SLOT_SELECTED_X, SLIDE_STEP_SHIFT, SELECTED_ICON_SIDE, -SLIDE_STEP_GROWTH },
    { 1, SLOT_NEXT_X, SLIDE_STEP_SHIFT, SIDE_ICON_SIDE, -SLIDE_STEP_GROWTH }
};

static int inCatalogue(int index)
{
    return index >= 0 && index < entryCount;
}

static void drawIcon(SDL_Surface *destination, int index, int x, double side)
{
    drawPictureFitted(entryIcon(index), destination, x, ICON_BASELINE_Y, side, side,
                      ANCHOR_CENTRE, ANCHOR_END);
}

static void drawBackdrop(SDL_Surface *destination)
{
    drawPicture(browserBackground, destination, 0, 0, ANCHOR_START, ANCHOR_START);
    drawBatteryGauge(destination);
}

// The carousel at rest with the given entry in the centre.
static void drawStaticCarousel(SDL_Surface *destination, int shown)
{
    const ProgramEntry *entry = &Catalogue[shown];
    if (shown > 0)
        drawIcon(destination, shown - 1, SLOT_PREVIOUS_X, SIDE_ICON_SIDE);
    drawIcon(destination, shown, SLOT_SELECTED_X, SELECTED_ICON_SIDE);
    if (shown < entryCount - 1)
        drawIcon(destination, shown + 1, SLOT_NEXT_X, SIDE_ICON_SIDE);
    if (entry->description[0] != '\0')
        drawTextLarge(entry->name, destination, NAME_X, NAME_Y, NAME_GREY, NAME_GREY, NAME_GREY);
    drawTextSmall(entry->description, destination, DESCRIPTION_X, DESCRIPTION_Y, 0, 0, 0);
    drawTextLargeRotated(entry->name, destination, ROTATED_NAME_X, ROTATED_NAME_Y, 0, 0, 0);
}

// The slide that the pending direction makes from the selection, and the entry it brings to
// the centre; NULL when the selection cannot move that way.
static const SlideIcon *pendingSlide(int *incoming)
{
    if (slideDirection == SLIDE_NEXT && selected < entryCount - 1) {
        *incoming = selected + 1;
        return NEXT_SLIDE;
    }
    if (slideDirection == SLIDE_PREVIOUS && selected > 0) {
        *incoming = selected - 1;
        return PREVIOUS_SLIDE;
    }
    return NULL;
}

// Step f of the slide; the incoming name drops from above the display to its place.
static void drawSlideStep(SDL_Surface *destination, const SlideIcon *icons, int incoming, int f)
{
    drawBackdrop(destination);
    for (int row = 0; row < SLIDE_ICON_ROWS; row++) {
        const SlideIcon *icon = &icons[row];
        const int index = selected + icon->offset;
        if (inCatalogue(index))
            drawIcon(destination, index, icon->x + icon->xStep * f,
                     icon->side + icon->sideStep * (double)f);
    }
    drawTextLargeRotated(Catalogue[incoming].name, destination, ROTATED_NAME_X,
                         ROTATED_NAME_Y + SLIDE_STEP_SHIFT * (f - SLIDE_STEPS), 0, 0, 0);
}

// Presents each step itself.
static void animateSlide(SDL_Surface *destination, const SlideIcon *icons, int incoming)
{
    for (int f = 1; f <= SLIDE_STEPS; f++) {
        drawSlideStep(destination, icons, incoming, f);
        finishFrame();
        SDL_Delay(SLIDE_STEP_MS);
        presentFrame(destination);
        if (f < SLIDE_STEPS)
            beginFrame(destination);
    }
}

// The frames of the coming slide and of the pass at rest after it, drawn ahead: each step then
// copies what differs from the frame before instead of drawing it, and whatever they need is
// made ready now (the arriving icon, the incoming name turned, the name and description the
// carousel shows at rest) rather than in their first step.
static void drawSlideAhead(SDL_Surface *destination)
{
    forgetFramesAhead();
    int incoming = 0;
    const SlideIcon *slide = pendingSlide(&incoming);
    if (slide == NULL)
        return;
    for (int f = 1; f <= SLIDE_STEPS; f++) {
        if (!beginFrameAhead(destination))
            return;
        drawSlideStep(destination, slide, incoming, f);
        finishFrameAhead();
    }
    if (!beginFrameAhead(destination))
        return;
    drawBackdrop(destination);
    drawStaticCarousel(destination, incoming);
    finishFrameAhead();
}

// The work that the coming slide would do once is done within the wait that precedes every
// slide: the icon it brings in decoded, its frames drawn ahead. No step of the slide waits for
// a decoder, and the wait as a whole keeps its length.
static void waitPreparingSlide(SDL_Surface *destination, int arriving)
{
    const Uint32 start = SDL_GetTicks();
    // An icon that fell back for want of memory is tried again as each slide comes.
    retryFallenBackIcons(selected - 2, selected + 2);
    decodeIconAhead(arriving);
    drawSlideAhead(destination);
    const Uint32 spent = SDL_GetTicks() - start;
    if (spent < (Uint32)DIRECTION_WAIT_MS)
        SDL_Delay(DIRECTION_WAIT_MS - spent);
}

// The flags are as they stood when the pass began; a slide asked for here runs next pass.
static void handleControls(SDL_Surface *destination)
{
    if (Controls.next) {
        slideDirection = SLIDE_NEXT;
        waitPreparingSlide(destination, selected + 2);
    } else {
        slideDirection = SLIDE_NONE;
    }
    if (Controls.previous) {
        slideDirection = SLIDE_PREVIOUS;
        waitPreparingSlide(destination, selected - 2);
    }
    if (Controls.launch)
        launchProgram(selected);
    if (selected >= entryCount - 1)
        selected = entryCount - 1;
    if (selected <= 0)
        selected = 0;
}

// A pass is one frame, or five when it slides; the first step covers the backdrop drawn before
// it, which is therefore never drawn.
static void drawBrowser(SDL_Surface *destination)
{
    beginFrame(destination);
    drawBackdrop(destination);
    int incoming = 0;
    const SlideIcon *slide = pendingSlide(&incoming);
    if (slide != NULL) {
        animateSlide(destination, slide, incoming);
        selected = incoming;
        // An icon that fell back for want of memory while four were shown is tried again for
        // the three shown at rest.
        retryFallenBackIcons(selected - 1, selected + 1);
    } else {
        drawStaticCarousel(destination, selected);
    }
    finishFrame();
    handleControls(destination);
}

// Short of memory, only the icons that this pass shows or draws ahead stay.
int drawFrame(SDL_Surface *destination, ScreenState state)
{
    beginIconPass();
    if (state == STATE_BROWSER)
        drawBrowser(destination);
    else if (state == STATE_TITLE)
        drawPicture(titleCard, destination, 0, 0, ANCHOR_START, ANCHOR_START);
    return 0;
}
