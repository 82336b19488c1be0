// The advert overlay over the shipped "ad-root.xml", driven with fixed frame times: the full
// version, the validity and its run-out, the exit advert, a match holding the advert back, the
// countdown, the frame animation of a real PNG, the four buttons, taps outside them, a rebuild and
// the decoded picture's references.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AdvertTestSupport.h"
#include "ImageWidget.h"
#include "KivoAdvertisement.h"
#include "TextWidget.h"
#include "Widget.h"

namespace {

// An unreadable path gives an empty string rather than an error, so callers check for emptiness.
// Binary mode keeps PNG bytes unchanged.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pattern PNG of the graphics tests' writer, w x h.
std::string MakePng(const std::string& path, int w, int h)
{
    const std::string command = std::string(KOLVAR_PYTHON) + " '" + KOLVAR_SOURCE_DIR +
                                "/tests/graphics/pngwriter.py' '" + path + "' --size " + std::to_string(w) + "x" +
                                std::to_string(h) + " --channels 4 --pattern";
    // EXPECT is used because ASSERT can't be used in a function that returns a value. After a
    // failed run the test goes on with whatever the file holds, possibly nothing.
    EXPECT_EQ(0, std::system(command.c_str()));
    return ReadFile(path);
}

// Each test gets a fresh host and advert. Simulated time passes only through Update, so no test
// waits on a real clock.
class Advert : public ::testing::Test {
protected:
    // The host is declared before the advert so that it is destroyed after it; the advert holds a
    // pointer to it from Init on.
    CFakeAdvertHost host;
    CKivoAdvertisement advert;

    void SetUp() override
    {
        const std::string layout = ReadFile(std::string(KOLVAR_SOURCE_DIR) + "/assets/platform/ad-root.xml");
        ASSERT_FALSE(layout.empty());
        // The layout is served from memory under the name the advert asks for, and has to be in
        // place before Init builds the screen from it.
        host.owner.counting.files["ad-root.xml"] = layout;
        ASSERT_EQ(1, advert.Init(&host));
        ASSERT_NE(nullptr, advert.GetRoot());
    }
    // Sends an advert and returns SetAd's result. Flags as the tests use them: 0 shows at once, 2
    // keeps the advert until Trigger, 8 shows at once and quits on close, even in the full
    // version. The default validity of 60000 ms lies below the advert's floor, so it counts as 300
    // s.
    int Set(int flags, int delayMs = 5000, int validityMs = 60000, const std::string& image = std::string(),
            std::vector<int> durations = {}, const char* titleLink = "")
    {
        CKolvarArray<int> d;
        for (int v : durations)
            d.SetAtGrow(d.count, v);
        // Without a picture the advert gets size 0 and a null pointer, not a pointer to an empty
        // string's terminator.
        return advert.SetAd("text", "http://click.example/a", (int)image.size(), image.empty() ? nullptr : image.data(),
                            validityMs, delayMs, d, "http://ok.example/b", flags, "Title", titleLink);
    }
    // Looks the widget up anew on each call, because a resize, a Release or a second Init replaces
    // the widget tree and would leave a stored pointer dangling.
    CWidget* Find(const char* name) const { return advert.GetRoot()->FindChild(name, -1); }
    // An empty result means that the text is missing or hidden. The cast relies on the layout
    // declaring "text_closing" as a text widget.
    std::string ClosingText() const
    {
        CWidget* w = Find("text_closing");
        return w && w->IsVisible() ? Narrow(((CTextWidget*)w)->GetText()) : "";
    }
    int CloseVisible() const { return Find("button_close")->IsVisible() ? 1 : 0; }
    // Presses and releases at the widget's centre, and expects the advert to take both events. The
    // update of zero length then gives the advert a frame to act in without moving the countdown
    // or the validity.
    void Tap(const char* name)
    {
        CKolvarRect r = Find(name)->GetRect();
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        EXPECT_EQ(1, advert.OnPointerDown(0, x, y));
        EXPECT_EQ(1, advert.OnPointerUp(0, x, y));
        advert.Update(0.0f);
    }
    void Run(float seconds, float step)
    {
        // The half step of margin keeps rounding in the summed floats from adding or losing a
        // step. Run(299.5f, 0.5f) stops once t reaches 299.5, after exactly 599 updates.
        for (float t = 0.0f; t < seconds - step * 0.5f; t += step)
            advert.Update(step);
    }
};

TEST_F(Advert, TheFullVersionTakesOnlyExitAdverts)
{
    host.full = 1;
    // SetAd reports success even though the advert is dropped, so only the state checked below
    // tells the two apart.
    EXPECT_EQ(1, Set(0));
    EXPECT_EQ(0, advert.IsShowing());
    EXPECT_EQ(0.0f, advert.GetValidity());
    EXPECT_EQ("", Narrow(advert.GetTitle())) << "nothing stored";
    EXPECT_EQ(1, Set(8));
    EXPECT_EQ(1, advert.IsShowing()) << "an exit advert still shows";
    EXPECT_NE(0, advert.IsQuitOnClose());
}

TEST_F(Advert, ValidityHasAFloorOfFiveMinutes)
{
    // 60000 ms is raised to 300 s, while 900000 ms is above the floor and stays 900 s. Flag 2
    // keeps the advert off the screen, so only the stored values matter here.
    ASSERT_EQ(1, Set(2, 5000, 60000));
    EXPECT_FLOAT_EQ(300.0f, advert.GetValidity());
    ASSERT_EQ(1, Set(2, 5000, 900000));
    EXPECT_FLOAT_EQ(900.0f, advert.GetValidity());
    EXPECT_FLOAT_EQ(5.0f, advert.GetClosingDelay());
}

TEST_F(Advert, AKeptAdvertRunsOutOnceAndThenTheExitQuitsAtOnce)
{
    ASSERT_EQ(1, Set(2));
    EXPECT_EQ(0, advert.IsShowing());
    Run(299.5f, 0.5f);
    EXPECT_EQ(0, host.session.closedSent) << "still valid at 299.5 s";
    advert.Update(0.5f);
    EXPECT_EQ(1, host.session.closedSent) << "run out at 300 s";
    Run(10.0f, 0.5f);
    EXPECT_EQ(1, host.session.closedSent) << "told once";
    // Trigger finds no valid advert left to show, so it quits straight away instead of waiting for
    // a close.
    advert.Trigger();
    EXPECT_EQ(1, host.quits);
    EXPECT_EQ(0, advert.IsShowing());
}

TEST_F(Advert, AnExitAdvertClosedByAnyButtonQuitsAndTellsNoOne)
{
    // With no title link given, the title button falls back to the link for buying the full
    // version. The close button opens nothing.
    struct Case {
        const char* button;
        const char* url;  // opened, or empty
    } cases[] = {{"ad_title_button", "http://web.example/api/forward.php?link=buyfull&u=abc"},
                 {"ad_image_button", "http://click.example/a"},
                 {"button_ok", "http://ok.example/b"},
                 {"button_close", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The same advert and host serve all four cases, so the counters that a case changes start
        // again here. The closed notices are not reset, so the zero expected below covers the
        // earlier cases too.
        host.quits = 0;
        host.urls.clear();
        ASSERT_EQ(1, Set(2, 0));
        advert.Trigger();
        ASSERT_EQ(1, advert.IsShowing());
        EXPECT_EQ(0, host.quits);
        advert.Update(0.1f);  // the close button shows at once
        Tap(c.button);
        EXPECT_EQ(1, host.quits);
        EXPECT_EQ(0, advert.IsShowing());
        EXPECT_EQ(c.url[0] ? std::vector<std::string>{c.url} : std::vector<std::string>{}, host.urls);
        EXPECT_EQ(0, host.session.closedSent);
    }
}

// A title link sent with the advert replaces the built-in one. Closing an advert that isn't an
// exit advert sends the closed notice once and leaves the program running.
TEST_F(Advert, AShownAdvertClosedTellsTheServerAndATitleLinkIsOpened)
{
    ASSERT_EQ(1, Set(0, 0, 60000, std::string(), {}, "http://title.example/t"));
    advert.Update(0.1f);
    Tap("ad_title_button");
    EXPECT_EQ(std::vector<std::string>{"http://title.example/t"}, host.urls);
    EXPECT_EQ(1, host.session.closedSent);
    EXPECT_EQ(0, host.quits);
    EXPECT_EQ(0, advert.IsShowing());
}

TEST_F(Advert, DuringAMatchItWaitsAndShowsInTheFirstFrameAfter)
{
    host.blocked = 1;
    ASSERT_EQ(1, Set(0));
    EXPECT_EQ(1, advert.IsPending());
    EXPECT_EQ(0, advert.IsShowing());
    Run(2.0f, 0.5f);
    EXPECT_EQ(0, advert.IsShowing());
    host.blocked = 0;
    // The advert looks at the host's blocked state in its updates, so lifting the block needs no
    // further call to show it.
    advert.Update(0.5f);
    EXPECT_EQ(1, advert.IsShowing());
    EXPECT_EQ(0, advert.IsPending());
}

// Unlike a match, a room doesn't make the advert pending, so it won't appear by itself on that
// account. The validity of 300 s shows that it was stored all the same.
TEST_F(Advert, InARoomItIsKeptUnshown)
{
    host.session.inRoom = 1;
    ASSERT_EQ(1, Set(0));
    EXPECT_EQ(0, advert.IsShowing());
    EXPECT_EQ(0, advert.IsPending());
    EXPECT_FLOAT_EQ(300.0f, advert.GetValidity());
}

TEST_F(Advert, CountdownOfFiveSecondsThenTheCloseButton)
{
    ASSERT_EQ(1, Set(0, 5000));
    ASSERT_EQ(1, advert.IsShowing());
    EXPECT_EQ(0, CloseVisible());
    std::vector<std::string> seen;
    // Nineteen steps of 0.25 s reach 4.75 s, and the twentieth reaches 5 s. A quarter is exact in
    // binary, so the sum has no rounding error. Only changes of text are recorded.
    for (int i = 0; i < 19; ++i) {
        advert.Update(0.25f);
        if (seen.empty() || seen.back() != ClosingText())
            seen.push_back(ClosingText());
    }
    EXPECT_EQ(0, CloseVisible()) << "4.75 s";
    advert.Update(0.25f);
    EXPECT_EQ(1, CloseVisible()) << "5 s";
    seen.push_back(ClosingText());
    // A part of a second counts as a whole one: with 4.75 s left the text says 5 s, and with 0.25
    // s left it still says 1 s.
    EXPECT_EQ((std::vector<std::string>{"You can close this in 5 s", "You can close this in 4 s",
                                        "You can close this in 3 s", "You can close this in 2 s",
                                        "You can close this in 1 s", "Tap to close"}),
              seen);
    // A value of -1 marks the countdown as finished, as distinct from 0 at its start.
    EXPECT_FLOAT_EQ(-1.0f, advert.GetClosingElapsed());
}

TEST_F(Advert, NoDelayShowsTheCloseButtonAtTheFirstUpdate)
{
    ASSERT_EQ(1, Set(0, 0));
    // Even with a delay of 0 the button stays hidden after SetAd, because it is Update that ends
    // the countdown. Tests that tap it must therefore update first.
    EXPECT_EQ(0, CloseVisible());
    advert.Update(0.016f);
    EXPECT_EQ(1, CloseVisible());
    EXPECT_EQ("Tap to close", ClosingText());
}

TEST_F(Advert, ThreeFramesOfASixtyFourByOneNinetyTwoPictureLoop)
{
    const std::string png = MakePng(testing::TempDir() + "advert-frames.png", 64, 192);
    ASSERT_FALSE(png.empty());
    {
        // The message's bytes are gone once SetAd returns: the advert keeps its own copy.
        std::string message = png;
        ASSERT_EQ(1, Set(0, 0, 60000, message, {100, 100, 400}));
    }
    EXPECT_EQ((int)png.size(), advert.GetImageSize());
    EXPECT_EQ(nullptr, advert.GetImageSurface()) << "decoded only when first shown";
    // A step of zero decodes the picture without using up any of the first frame's 100 ms.
    advert.Update(0.0f);
    CKolvarSurface* surface = advert.GetImageSurface();
    ASSERT_NE(nullptr, surface);
    // The encoded bytes are dropped once the surface exists.
    EXPECT_EQ(0, advert.GetImageSize());
    EXPECT_EQ(64, surface->GetWidth());
    EXPECT_EQ(192, surface->GetHeight());
    CKolvarRect cell;
    // Three durations split the height of 192 into cells of 64 rows, so frame 1 covers rows 64 up
    // to 128.
    surface->GetFrameRect(1, &cell);
    EXPECT_EQ(0, cell.left);
    EXPECT_EQ(64, cell.top);
    EXPECT_EQ(64, cell.right);
    EXPECT_EQ(128, cell.bottom);
    CImageWidget* picture = (CImageWidget*)Find("adimage");
    ASSERT_EQ(surface, picture->GetImage());
    EXPECT_EQ(1, host.owner.counting.registered);
    EXPECT_EQ(2, host.owner.counting.RefsOf(surface)) << "the advert's and the widget's";

    // Frame changes, in steps of 10 ms: 0.1 s, 0.1 s, 0.4 s, then again.
    std::vector<float> changes;
    // Starts with frame 0, which is already on show, so the first change recorded is the one to
    // frame 1.
    std::vector<int> frames{0};
    float t = 0.0f;
    for (int i = 0; i < 130; ++i) {
        advert.Update(0.01f);
        t += 0.01f;
        const int shown = (int)picture->GetCurrentFrame();
        EXPECT_EQ(advert.GetFrameIndex(), shown);
        if (shown != frames.back()) {
            frames.push_back(shown);
            changes.push_back(t);
        }
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 1, 2, 0}), frames);
    // Running sums of the durations: 0.1, 0.2 and 0.6 s end the first loop, and the same plus 0.6
    // s gives 0.7, 0.8 and 1.2 s. The tolerance of about one and a half steps lets a change fall
    // one step of 10 ms late.
    const float expected[] = {0.1f, 0.2f, 0.6f, 0.7f, 0.8f, 1.2f};
    ASSERT_EQ(6u, changes.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(expected[i], changes[i], 0.0151f) << i;
}

TEST_F(Advert, APictureThatDoesNotDecodeLeavesTheRestWorking)
{
    // The 15 bytes begin like a PNG but hold no image. The length is given explicitly and equals
    // the literal's without its terminator.
    ASSERT_EQ(1, Set(0, 1000, 60000, std::string("\x89PNG not really", 15), {100}));
    advert.Update(0.5f);
    EXPECT_EQ(nullptr, advert.GetImageSurface());
    EXPECT_EQ(0, advert.GetImageSize()) << "tried once";
    EXPECT_EQ("You can close this in 1 s", ClosingText());
    advert.Update(0.5f);
    EXPECT_EQ(1, CloseVisible());
    EXPECT_EQ(0, host.owner.counting.Live());
}

TEST_F(Advert, AtMostTwoHundredFiftySixFrameDurationsAreKept)
{
    std::vector<int> many(1000, 50);
    // One byte is enough to count as a picture here, since decoding waits for an update and none
    // follows.
    ASSERT_EQ(1, Set(0, 0, 60000, std::string("x"), many));
    EXPECT_EQ(CKivoAdvertisement::MAX_FRAMES, advert.GetFrameCount());
    ASSERT_EQ(1, Set(0, 0, 60000, std::string(), many));
    EXPECT_EQ(0, advert.GetFrameCount()) << "durations come only with a picture";
}

TEST_F(Advert, ATapOutsideEveryButtonIsTaken)
{
    ASSERT_EQ(1, Set(0, 0));
    advert.Update(0.1f);
    // A result of 1 means that the event was taken, though no button lies under it and the advert
    // stays open.
    EXPECT_EQ(1, advert.OnPointerDown(0, 5, 5));
    EXPECT_EQ(1, advert.OnPointerUp(0, 5, 5));
    EXPECT_EQ(1, advert.OnPointerMove(0, 6, 6));
    EXPECT_EQ(1, advert.IsShowing());
    EXPECT_TRUE(host.urls.empty());
}

TEST_F(Advert, AResizeRebuildsTheScreenAndDropsTheAdvertQuietly)
{
    const std::string png = MakePng(testing::TempDir() + "advert-resize.png", 32, 32);
    ASSERT_EQ(1, Set(0, 0, 60000, png, {100}));
    advert.Update(0.1f);
    ASSERT_NE(nullptr, advert.GetImageSurface());
    EXPECT_EQ(1, advert.OnResize(480, 800));
    EXPECT_EQ(0, advert.IsShowing());
    EXPECT_EQ(0, host.session.closedSent);
    EXPECT_EQ("Title", Narrow(advert.GetTitle())) << "texts and links stay";
    ASSERT_NE(nullptr, advert.GetRoot());
    EXPECT_EQ(480, advert.GetRoot()->GetWidth());
    EXPECT_NE(nullptr, Find("button_close")) << "the portrait area has every widget";
    // The advert and its image widget each held a reference, so a count of one freed surface shows
    // that the rebuild let go of both.
    EXPECT_EQ(1, host.owner.counting.freed) << "the picture went with its last holder";
    EXPECT_EQ(0, host.owner.counting.Live());
}

TEST_F(Advert, ReleasedTwiceEverySurfaceFreedOnce)
{
    const std::string png = MakePng(testing::TempDir() + "advert-release.png", 16, 48);
    ASSERT_EQ(1, Set(0, 0, 60000, png, {100, 100, 100}));
    advert.Update(0.1f);
    ASSERT_NE(nullptr, advert.GetImageSurface());
    // The second advert arrives while the image widget still holds the first picture. That surface
    // is freed only when the next update decodes the second one and hands it to the widget.
    ASSERT_EQ(1, Set(0, 0, 60000, png, {100, 100, 100}));
    advert.Update(0.1f);
    EXPECT_EQ(2, host.owner.counting.registered);
    EXPECT_EQ(1, host.owner.counting.freed) << "the first picture went when the widget took the second";
    advert.Release();
    // A repeated Release must change nothing: two surfaces were registered, so the freed count has
    // to stay at 2.
    advert.Release();
    EXPECT_EQ(2, host.owner.counting.freed);
    EXPECT_EQ(0, host.owner.counting.Live());
    EXPECT_EQ(nullptr, advert.GetRoot());
    EXPECT_EQ(1, Set(0)) << "a released advert builds its screen again";
    EXPECT_NE(nullptr, advert.GetRoot());
}

TEST_F(Advert, ASecondInitBuildsTheScreenAgainWithoutLeakingTheFirst)
{
    const std::string png = MakePng(testing::TempDir() + "advert-init.png", 8, 8);
    ASSERT_EQ(1, Set(0, 0, 60000, png, {100}));
    advert.Update(0.1f);
    ASSERT_NE(nullptr, advert.GetImageSurface());
    // Init on an advert in use must first give up the old tree and its picture, or the live count
    // below would not be 0.
    ASSERT_EQ(1, advert.Init(&host));
    EXPECT_NE(nullptr, advert.GetRoot());
    EXPECT_EQ(0, advert.IsShowing());
    EXPECT_EQ(0, host.owner.counting.Live());
}

// Uses no fixture, because the fixture's SetUp calls Init. Without a host SetAd returns 0, and
// Update and Trigger must return without touching one.
TEST(AdvertWithoutHost, SetAdNeedsTheApplication)
{
    CKivoAdvertisement advert;
    CKolvarArray<int> none;
    EXPECT_EQ(0, advert.SetAd("", "", 0, nullptr, 0, 0, none, "", 0, "", ""));
    advert.Update(0.1f);
    advert.Trigger();  // no application to quit: nothing happens
    EXPECT_EQ(0, advert.IsShowing());
}

}  // namespace

namespace {

// The shipped platform pack (built with the program) holds the layout and the pictures it names,
// and both areas have every widget the advert uses.
TEST(AdvertLayout, ShippedPlatformPackServesTheAdvert)
{
    const std::string pack = std::string(KOLVAR_BINARY_DIR) + "/bin/zodozuvarav.kmp";
    CFakeAdvertHost host;
    ASSERT_EQ(1, host.owner.counting.AddMediaPack(pack.c_str(), 1, 0)) << pack;
    for (const char* name : {"ad-root.xml", "dim.png", "ad-dialog-landscape.png", "ad-dialog-portrait.png",
                             "button-normal.png", "button-secondary.png"}) {
        // LoadFile allocates the buffer and the caller frees it with delete[]. Starting from null
        // keeps that harmless if nothing was loaded.
        uint8_t* buffer = nullptr;
        int size = host.owner.counting.LoadFile(name, buffer);
        delete[] buffer;
        EXPECT_GT(size, 8) << name;
    }
    CKivoAdvertisement advert;
    ASSERT_EQ(1, advert.Init(&host));
    // The first pass checks the tree that Init built, the second the one rebuilt for 480x800. A
    // widget missing from just one area is reported with its orientation.
    for (int portrait = 0; portrait < 2; ++portrait) {
        if (portrait)
            ASSERT_EQ(1, advert.OnResize(480, 800));
        for (const char* name : {"adimage", "text_title", "text_closing", "button_close", "button_ok",
                                 "ad_title_button", "ad_image_button", "ad_backdrop"})
            EXPECT_NE(nullptr, advert.GetRoot()->FindChild(name, -1)) << name << (portrait ? " portrait" : "");
    }
}

}  // namespace
