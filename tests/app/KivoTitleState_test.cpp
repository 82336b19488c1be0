// The title state drawn into a software surface with fixed frame times: the cover and fit
// rectangles, the background of each orientation and its reload on a resize, the ".jpg" before the
// ".png", the title picture centred or scaled down with its alpha, the fades, and CreateSession
// called exactly once however the title ends.
#include <gtest/gtest.h>

#include "KivoTitleState.h"
#include "StateTestSupport.h"

using namespace statetest;

namespace {

// The colours lie far apart, so a single pixel tells which picture was drawn. JPEG is lossy, which
// is why the tests compare by nearness and not by equality.
const uint32_t kHorizontal = Rgb(200, 40, 40);
const uint32_t kVertical = Rgb(40, 40, 200);
const uint32_t kPngColour = Rgb(230, 200, 20);
const uint32_t kTitle = Rgb(30, 220, 60);
const float kStep = 0.125f;  // a binary fraction: the time reaches each checked instant exactly

struct Picture {
    std::string name;  // the entry's name, e.g. "title.png"
    int width, height;
    uint32_t colour;
    int alpha;         // PNG only; 255 opaque
};

// "title.kmp" in the folder with the pictures, JPEGs or PNGs by their names.
void BuildTitlePack(const CScratchFolder& folder, const std::vector<Picture>& pictures)
{
    // Each pair holds the name inside the pack and the path of the file to take the content from.
    std::vector<std::pair<std::string, std::string>> entries;
    for (const Picture& p : pictures) {
        const std::string file = folder.Path(p.name);
        // The last four characters choose the format, so a name must have at least four; a shorter
        // one makes compare throw. The alpha is passed on for PNGs only.
        if (p.name.compare(p.name.size() - 4, 4, ".jpg") == 0)
            restest::MakeJpeg(file, p.width, p.height, FillOf(p.colour));
        else
            restest::MakePng(file, p.width, p.height, FillOf(p.colour, p.alpha));
        entries.push_back({p.name, file});
    }
    BuildPack(folder.Path("title.kmp"), entries);
}

// Rectangles are compared as text so that a failed check prints all four edges.
std::string Text(const CKolvarRect& r)
{
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + "}";
}

class TitleStateTest : public ::testing::Test {
protected:
    void Updates(CKivoTitleState& state, int count)
    {
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(state.Update(kStep), 1);
    }
    // Init, Enter and time 1.0 s, past the fade in.
    void Start(CKivoTitleState& state)
    {
        ASSERT_EQ(state.Init(nullptr), 1);
        ASSERT_EQ(state.Enter(), 1);
        // Eight steps of 0.125 s give 1.0 s. That lies between the end of the fade in at 0.5 s and
        // the start of the fade out at 2.5 s, so pictures are drawn at full brightness.
        Updates(state, 8);
        ASSERT_EQ(state.GetTime(), 1.0f);
    }
    CScratchFolder folder;
};

TEST(TitleStateRectTest, CoverFillsTheScreenAndFitStaysInsideItBothCentred)
{
    struct Case {
        int imageWidth, imageHeight, screenWidth, screenHeight;
        bool cover;
        CKolvarRect expected;
    };
    auto R = [](int l, int t, int r, int b) {
        CKolvarRect rect;
        rect.Set(l, t, r, b);
        return rect;
    };
    // A ratio is picture size over screen size. For 800x480 covering 480x800 the ratios are 1.67
    // and 0.6; dividing by 0.6 gives 1333x800, the left edge falls at -426.5 and is expected at
    // -426, and the right edge is -426 + 1333 = 907. For 1000x300 fitted into 800x480 they are
    // 1.25 and 0.625; dividing by 1.25 gives 800x240, which leaves 120 rows above and below. Half
    // pixels go upward in these rows: -9.5 becomes -9 and 0.5 becomes 1.
    const Case cases[] = {
        // Cover: the smaller of the two ratios decides; the rest runs over the edges, centred.
        {800, 480, 800, 480, true, R(0, 0, 800, 480)},
        {1024, 600, 800, 480, true, R(-9, 0, 810, 480)},      // 0.8: 819.2 -> 819 wide
        {400, 300, 800, 480, true, R(0, -60, 800, 540)},      // 2: 600 high, -59.5 -> -60
        {800, 480, 480, 800, true, R(-426, 0, 907, 800)},     // the landscape picture on a portrait screen
        {100, 100, 800, 480, true, R(0, -160, 800, 640)},
        {480, 800, 480, 800, true, R(0, 0, 480, 800)},
        // Fit: the larger of the two ratios decides; the picture stays inside, centred.
        {1000, 300, 800, 480, false, R(0, 120, 800, 360)},
        {600, 960, 800, 480, false, R(250, 0, 550, 480)},
        {801, 481, 800, 480, false, R(1, 0, 800, 480)},       // 480/481: 799.3 -> 799 wide
        {333, 1001, 480, 800, false, R(107, 0, 373, 800)},
        {1600, 960, 800, 480, false, R(0, 0, 800, 480)},
        // No area: nothing to draw.
        {0, 300, 800, 480, true, R(0, 0, 0, 0)},
        {300, 300, 800, 0, false, R(0, 0, 0, 0)},
        {-5, 300, 800, 480, false, R(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        // Both functions are called on the class itself, so the arithmetic is checked without a
        // host, a pack or a screen.
        const CKolvarRect got = c.cover ? CKivoTitleState::CoverRect(c.imageWidth, c.imageHeight, c.screenWidth, c.screenHeight)
                                        : CKivoTitleState::FitRect(c.imageWidth, c.imageHeight, c.screenWidth, c.screenHeight);
        EXPECT_EQ(Text(got), Text(c.expected)) << (c.cover ? "cover " : "fit ") << c.imageWidth << "x" << c.imageHeight
                                               << " on " << c.screenWidth << "x" << c.screenHeight;
    }
}

TEST_F(TitleStateTest, TakesTheBackgroundOfTheOrientationAndAnotherOnEachResize)
{
    // Each picture is half the size of its screen, so a scale of 2 covers it exactly: 400x240
    // becomes 800x480 and 240x400 becomes 480x800.
    BuildTitlePack(folder, {{"background-horizontal.jpg", 400, 240, kHorizontal, 255},
                            {"background-vertical.jpg", 240, 400, kVertical, 255}});
    CStateTestHost host(folder.Path(), 800, 480);
    CKivoTitleState state(&host);
    Start(state);
    // The steps below keep pointers to these two strings, so they must outlive the table.
    const CKolvarString horizontal("background-horizontal.jpg"), vertical("background-vertical.jpg");

    struct Step {
        int width, height;
        uint32_t colour;
        const CKolvarString* loaded;
        const CKolvarString* released;
    };
    // The sizes go back and forth, so each background is also loaded again after it was released
    // once.
    const Step steps[] = {
        {800, 480, kHorizontal, &horizontal, &vertical},  // as entered
        {480, 800, kVertical, &vertical, &horizontal},
        {800, 480, kHorizontal, &horizontal, &vertical},
        {480, 800, kVertical, &vertical, &horizontal},
    };
    bool first = true;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        // The first step checks what Enter loaded, without a resize before it.
        if (!first) {
            // The host's screen gets its new size before the state is told, so the Render below
            // draws onto a surface that matches.
            host.Resize(s.width, s.height);
            EXPECT_EQ(state.OnResize(s.width, s.height), 1);
        }
        first = false;
        state.Render();
        // Covered: the corners and the centre all show the picture.
        for (int x : {0, s.width / 2, s.width - 1})
            for (int y : {0, s.height / 2, s.height - 1})
                EXPECT_TRUE(NearColour(host.screen.GetPixel(x, y), s.colour)) << x << "," << y;
        // Exactly one background is held: the previous one went back to the manager.
        CKolvarSurface* held = host.resources.FindSurface(*s.loaded, nullptr);
        EXPECT_EQ(held, state.GetBackground());
        if (held)
            host.resources.ReleaseSurface(held);
        EXPECT_EQ(host.resources.FindSurface(*s.released, nullptr), nullptr);
    }
    state.Leave();
    state.Deinit();
}

TEST_F(TitleStateTest, TakesTheJpegAndElseThePng)
{
    struct Case {
        const char* what;
        std::vector<Picture> pictures;
        uint32_t background;  // 0: none
        uint32_t title;       // 0: none
    };
    // Where a JPEG and a PNG share a name they differ in colour, so the pixel shows which one was
    // taken. A pack with only the vertical background gives a landscape screen none at all: the
    // other orientation is not used in its place, and the title is drawn over black.
    const Case cases[] = {
        {"both forms", {{"background-horizontal.jpg", 80, 48, kHorizontal, 255},
                        {"background-horizontal.png", 80, 48, kPngColour, 255},
                        {"title.jpg", 40, 20, kTitle, 255},
                        {"title.png", 40, 20, kPngColour, 255}}, kHorizontal, kTitle},
        {"PNGs only", {{"background-horizontal.png", 80, 48, kPngColour, 255},
                       {"title.png", 40, 20, kTitle, 255}}, kPngColour, kTitle},
        {"only the other orientation", {{"background-vertical.jpg", 48, 80, kVertical, 255},
                                        {"title.png", 40, 20, kTitle, 255}}, 0, kTitle},
        {"no title", {{"background-horizontal.jpg", 80, 48, kHorizontal, 255}}, kHorizontal, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own because the pack has the same file name every time.
        CScratchFolder own;
        BuildTitlePack(own, c.pictures);
        CStateTestHost host(own.Path(), 800, 480);
        CKivoTitleState state(&host);
        Start(state);
        EXPECT_EQ(state.GetBackground() != nullptr, c.background != 0);
        EXPECT_EQ(state.GetTitle() != nullptr, c.title != 0);
        state.Render();
        // The 40x20 title is centred on 800x480 and covers x 380 to 420 and y 230 to 250. The
        // point (5, 5) therefore shows the background alone.
        EXPECT_TRUE(NearColour(host.screen.GetPixel(5, 5), c.background ? c.background : Rgb(0, 0, 0)));
        // Without a title picture the background shows through at the centre too.
        EXPECT_TRUE(NearColour(host.screen.GetPixel(400, 240), c.title ? c.title : c.background)) << "centre";
        state.Leave();
        state.Deinit();
    }
}

TEST_F(TitleStateTest, DrawsTheTitleCentredAndOnlyEverScalesItDown)
{
    struct Case {
        int width, height;         // of the title picture
        int screenWidth, screenHeight;
        CKolvarRect drawn;         // where the picture must show
    };
    auto R = [](int l, int t, int r, int b) {
        CKolvarRect rect;
        rect.Set(l, t, r, b);
        return rect;
    };
    // The expected places follow from centring and from the fit ratio. 200x100 is left as it is,
    // at (800 - 200) / 2 = 300 and (480 - 100) / 2 = 190. 400x960 is halved to 200x480, which
    // starts at x = 300. 600x300 on a screen 480 wide shrinks by 0.8 to 480x240, with its top at
    // (800 - 240) / 2 = 280.
    const Case cases[] = {
        {200, 100, 800, 480, R(300, 190, 500, 290)},    // smaller: unscaled, centred
        {800, 480, 800, 480, R(0, 0, 800, 480)},        // the screen's size: unscaled
        {1000, 300, 800, 480, R(0, 120, 800, 360)},     // wider: scaled down to the width
        {400, 960, 800, 480, R(300, 0, 500, 480)},      // higher: scaled down to the height
        {600, 300, 480, 800, R(0, 280, 480, 520)},      // portrait screen, wider picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " +
                     std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight));
        CScratchFolder own;
        // The pack holds no background, so whatever the title leaves free stays black and its
        // edges can be found to the pixel.
        BuildTitlePack(own, {{"title.png", c.width, c.height, kTitle, 255}});
        CStateTestHost host(own.Path(), c.screenWidth, c.screenHeight);
        CKivoTitleState state(&host);
        Start(state);
        state.Render();
        const CKolvarRect& d = c.drawn;
        // Inside each edge the picture, just outside it the black of the empty background.
        const int midX = (d.left + d.right) / 2, midY = (d.top + d.bottom) / 2;
        EXPECT_TRUE(NearColour(host.screen.GetPixel(d.left, midY), kTitle)) << "left edge";
        // The right and bottom edges are exclusive: the last column of the picture is right - 1,
        // and right itself is the first column beside it.
        EXPECT_TRUE(NearColour(host.screen.GetPixel(d.right - 1, midY), kTitle)) << "right edge";
        EXPECT_TRUE(NearColour(host.screen.GetPixel(midX, d.top), kTitle)) << "top edge";
        EXPECT_TRUE(NearColour(host.screen.GetPixel(midX, d.bottom - 1), kTitle)) << "bottom edge";
        // An edge that lies on the border of the screen has no pixel beyond it, so that check is
        // left out. The mask drops the top byte and compares the colour alone.
        if (d.left > 0)
            EXPECT_EQ(host.screen.GetPixel(d.left - 1, midY) & 0xFFFFFF, 0u) << "left of it";
        if (d.right < c.screenWidth)
            EXPECT_EQ(host.screen.GetPixel(d.right, midY) & 0xFFFFFF, 0u) << "right of it";
        if (d.top > 0)
            EXPECT_EQ(host.screen.GetPixel(midX, d.top - 1) & 0xFFFFFF, 0u) << "above it";
        if (d.bottom < c.screenHeight)
            EXPECT_EQ(host.screen.GetPixel(midX, d.bottom) & 0xFFFFFF, 0u) << "below it";
        state.Leave();
        state.Deinit();
    }
}

TEST_F(TitleStateTest, BlendsTheTitleOverTheBackgroundByItsAlpha)
{
    // Small and large: the unscaled and the scaled draw both blend.
    for (int width : {200, 1200}) {
        SCOPED_TRACE(width);
        CScratchFolder own;
        BuildTitlePack(own, {{"background-horizontal.jpg", 400, 240, kHorizontal, 255},
                             {"title.png", width, 100, kTitle, 128}});
        CStateTestHost host(own.Path(), 800, 480);
        CKivoTitleState state(&host);
        Start(state);
        state.Render();
        // Shifting by 16, 8 and 0 picks red, green and blue. An alpha of 128 weighs the title by
        // 128 and the background by 127 out of 255, so red becomes (30 * 128 + 200 * 127) / 255 =
        // 114, green 130 and blue 50.
        const auto mix = [](uint32_t over, uint32_t under, int shift) {
            return ((over >> shift & 0xFF) * 128 + (under >> shift & 0xFF) * 127) / 255;
        };
        const uint32_t expected = Rgb(mix(kTitle, kHorizontal, 16), mix(kTitle, kHorizontal, 8), mix(kTitle, kHorizontal, 0));
        EXPECT_TRUE(NearColour(host.screen.GetPixel(400, 240), expected));
        // Even the scaled title, as wide as the screen, covers only about 67 rows around the
        // middle, so this corner shows the plain background.
        EXPECT_TRUE(NearColour(host.screen.GetPixel(5, 5), kHorizontal));
        state.Leave();
        state.Deinit();
    }
}

TEST_F(TitleStateTest, FadesInAndOutAndHandsOverAsTheFadeOutStarts)
{
    BuildTitlePack(folder, {{"background-horizontal.jpg", 400, 240, kHorizontal, 255}});
    CStateTestHost host(folder.Path(), 800, 480);
    CKivoTitleState state(&host);
    ASSERT_EQ(state.Init(nullptr), 1);
    ASSERT_EQ(state.Enter(), 1);
    struct Case {
        float time;
        float factor;
        int handedOver;
    };
    // Brightness rises as t / 0.5 and falls as (3 - t) / 0.5, so 0.375 s gives 0.75 and 2.875 s
    // gives 0.25. The session is created at 2.5 s, when the picture is still at full brightness,
    // and not yet at 2.375 s.
    const Case cases[] = {
        {0.0f, 0.0f, 0},   {0.25f, 0.5f, 0},   {0.375f, 0.75f, 0}, {0.5f, 1.0f, 0},
        {1.5f, 1.0f, 0},   {2.375f, 1.0f, 0},  {2.5f, 1.0f, 1},    {2.75f, 0.5f, 1},
        {2.875f, 0.25f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("t = " + std::to_string(c.time));
        // Every frame on the way is rendered as well, as in a running program. For the case at 0 s
        // the loop does not run, and the Render below draws the state as entered.
        while (state.GetTime() < c.time) {
            Updates(state, 1);
            state.Render();
        }
        ASSERT_EQ(state.GetTime(), c.time);
        state.Render();
        EXPECT_TRUE(NearColour(host.screen.GetPixel(400, 240), Darkened(kHorizontal, c.factor), 5));
        EXPECT_EQ(host.sessionsCreated, c.handedOver);
        EXPECT_EQ(state.IsFinished(), 0);
    }
    // The 24th step takes the time from 2.875 s to 3.0 s, where the title finishes and draws
    // black.
    Updates(state, 1);
    EXPECT_EQ(state.GetTime(), 3.0f);
    EXPECT_EQ(state.IsFinished(), 1);
    state.Render();
    EXPECT_EQ(host.screen.GetPixel(400, 240) & 0xFFFFFF, 0u);
    // One reset for each of the 24 updates. The state was rendered more often than that, so the
    // count follows Update and not Render.
    EXPECT_EQ(host.idleResets, 24);
    state.Leave();
    state.Deinit();
    // Leaving after the hand-over at 2.5 s must not create a second session.
    EXPECT_EQ(host.sessionsCreated, 1);
}

TEST_F(TitleStateTest, CreatesTheSessionExactlyOnceHoweverItEnds)
{
    enum Pictures { BOTH, TITLE_ONLY, NONE, NO_PACK };
    struct Case {
        const char* what;
        Pictures pictures;
        int updates;       // frames of 0.125 s, each rendered, before the title is left
        int leaves;        // Leave calls
        int loadingScreens;
    };
    // At 0.125 s a frame, 24 updates reach the end at 3.0 s, 8 stop at 1.0 s and 4 at 0.5 s. The
    // loading screen is expected only where there is no picture to show.
    const Case cases[] = {
        {"runs to its end", BOTH, 24, 1, 0},
        {"left at 1.0 s", BOTH, 8, 1, 0},
        {"left at once", BOTH, 0, 1, 0},
        {"left twice", BOTH, 4, 2, 0},
        {"title picture only, to its end", TITLE_ONLY, 24, 1, 0},
        {"no pictures: finished on its first update", NONE, 1, 1, 1},
        {"no pack", NO_PACK, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScratchFolder own;
        // NO_PACK builds nothing and leaves the folder empty. NONE builds a pack whose only entry
        // has a name the title does not use, so a missing pack and missing pictures are tested
        // apart.
        if (c.pictures == BOTH)
            BuildTitlePack(own, {{"background-horizontal.jpg", 80, 48, kHorizontal, 255},
                                 {"title.png", 40, 20, kTitle, 200}});
        else if (c.pictures == TITLE_ONLY)
            BuildTitlePack(own, {{"title.png", 40, 20, kTitle, 200}});
        else if (c.pictures == NONE)
            BuildTitlePack(own, {{"unrelated.png", 4, 4, kTitle, 255}});
        CStateTestHost host(own.Path(), 800, 480);
        CKivoTitleState state(&host);
        ASSERT_EQ(state.Init(nullptr), 1);
        ASSERT_EQ(state.Enter(), 1);
        // The loop also stops once the state is finished, so no case updates it past its end.
        for (int i = 0; i < c.updates && !state.IsFinished(); ++i) {
            state.Update(kStep);
            state.Render();
        }
        // With nothing to show, the state finishes on its first update and leaves the loading
        // screen up. The session then has to wait for Leave, unlike a title that runs through its
        // fade out.
        if (c.pictures == NONE || c.pictures == NO_PACK) {
            EXPECT_EQ(state.IsFinished(), 1) << "with nothing to show it ends at once";
            EXPECT_EQ(host.screen.GetPixel(400, 240), CStateTestHost::kLoadingColour);
            EXPECT_EQ(host.sessionsCreated, 0) << "before its Leave";
        }
        // The hand-over comes at 2.5 s, which is update 20. Only the rows with 24 updates get that
        // far; the others still have no session here.
        EXPECT_EQ(host.sessionsCreated, c.updates >= 20 ? 1 : 0);
        // The "left twice" row calls Leave again, and the total below must still be 1.
        for (int i = 0; i < c.leaves; ++i)
            state.Leave();
        state.Deinit();
        EXPECT_EQ(host.sessionsCreated, 1);
        EXPECT_EQ(host.loadingScreens, c.loadingScreens);
    }
}

TEST_F(TitleStateTest, HoldsItsPackFromInitToDeinitAndGivesThePicturesBack)
{
    BuildTitlePack(folder, {{"background-horizontal.jpg", 80, 48, kHorizontal, 255},
                            {"title.png", 40, 20, kTitle, 255}});
    CStateTestHost host(folder.Path(), 800, 480);
    CKivoTitleState state(&host);
    ASSERT_EQ(state.Init(nullptr), 1);
    // Fatal, because the lines after it index the first entry.
    ASSERT_EQ(host.resources.adds.size(), 1u);
    EXPECT_EQ(host.resources.adds[0].path, "title.kmp");
    EXPECT_EQ(host.resources.adds[0].plain, 0);
    EXPECT_EQ(host.resources.adds[0].scope, 0);
    ASSERT_EQ(state.Enter(), 1);
    state.Leave();
    // The pictures stay through Leave, until Deinit.
    EXPECT_NE(state.GetBackground(), nullptr);
    EXPECT_EQ(host.resources.HasPack("title.kmp"), 1);
    state.Deinit();
    EXPECT_EQ(host.resources.HasPack("title.kmp"), 0);
    // The pack is removed once, under the same path and with the same plain value it was added
    // with.
    ASSERT_EQ(host.resources.removals.size(), 1u);
    EXPECT_EQ(host.resources.removals[0].path, "title.kmp");
    EXPECT_EQ(host.resources.removals[0].plain, 0);
    EXPECT_EQ(state.GetBackground(), nullptr);
    EXPECT_EQ(state.GetTitle(), nullptr);
    EXPECT_EQ(host.resources.FindSurface(CKolvarString("background-horizontal.jpg"), nullptr), nullptr);
    EXPECT_EQ(host.resources.FindSurface(CKolvarString("title.png"), nullptr), nullptr);
}

// Shipped art: both orientations have a background and the title picture comes as a PNG with alpha.
TEST_F(TitleStateTest, TheShippedPackHoldsBothBackgroundsAndTheTitlePicture)
{
    for (int portrait = 0; portrait < 2; ++portrait) {
        SCOPED_TRACE(portrait ? "480x800" : "800x480");
        const int width = portrait ? 480 : 800, height = portrait ? 800 : 480;
        // The host reads from the bin folder of the build, so this test needs the title pack to be
        // built before it runs.
        CStateTestHost host(std::string(KOLVAR_BINARY_DIR) + "/bin", width, height);
        CKivoTitleState state(&host);
        Start(state);
        const CKolvarString background(portrait ? "background-vertical.jpg" : "background-horizontal.jpg");
        CKolvarSurface* held = host.resources.FindSurface(background, nullptr);
        // Fatal, so that a picture that is not there never reaches ReleaseSurface as null.
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held, state.GetBackground());
        host.resources.ReleaseSurface(held);
        held = host.resources.FindSurface(CKolvarString("title.png"), nullptr);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held, state.GetTitle());
        host.resources.ReleaseSurface(held);
        state.Render();
        // Some of the title's pixels are see-through: the background shows in the corners.
        EXPECT_NE(host.screen.GetPixel(2, 2) & 0xFFFFFF, 0u);
        state.Leave();
        state.Deinit();
    }
}

}  // namespace
