// The image widget drawn into real software surfaces, its frame animation, its fade-in and the
// reference counts it keeps with the resource provider.
#include "ImageWidget.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"

namespace {

// Colours are packed as alpha, red, green, blue from the top byte down, the order Shade takes them
// apart in.
const uint32_t kBlack = 0xFF000000u;
const uint32_t kRed = 0xFFFF0000u;
const uint32_t kGreen = 0xFF00FF00u;

// The caller owns the result and gives it up through Free, unless a widget or the provider takes
// it over. Null comes back when the pixels cannot be created.
CKolvarSurface* NewSurface(int w, int h, uint32_t fill)
{
    CKolvarSurface* s = CKolvarSurface::New();
    CKolvarSurfaceDesc desc(w, h, KE_PIXELFORMAT_ARGB8888);
    if (s->Create(nullptr, &desc) != 1) {
        delete s;
        return nullptr;
    }
    s->FillRect(fill, nullptr);
    return s;
}

// The colour a pixel shows: 'R', 'G', 'K' (black) or '?'. The software blend by alpha may round
// a full channel to 254.
char Shade(CKolvarSurface* s, int x, int y)
{
    // Alpha is ignored. A channel counts as full above 240 and as empty below 16, so a 254 from
    // rounding still reads as full, while a half blend such as 128 gives '?'.
    uint32_t p = s->GetPixel(x, y);
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (r > 0xF0 && g < 0x10 && b < 0x10)
        return 'R';
    if (g > 0xF0 && r < 0x10 && b < 0x10)
        return 'G';
    if (r < 0x10 && g < 0x10 && b < 0x10)
        return 'K';
    return '?';
}

// Null is accepted because TearDown also runs after SetUp has failed to make the screen.
void Free(CKolvarSurface* s)
{
    if (!s)
        return;
    s->Release();
    delete s;
}

// A widget tree rooted in a plain widget the size of the screen, shut down at the end.
class ImageWidgetTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the provider, declared first, outlives the root
    // widget that was given a pointer to it.
    CFakeProvider provider;
    CWidget root;
    CKolvarSurface* screen = nullptr;

    void SetUp() override
    {
        root.Init(nullptr, &provider, R(0, 0, 40, 40));
        screen = NewSurface(40, 40, kBlack);
        ASSERT_NE(nullptr, screen);
    }
    void TearDown() override
    {
        // The tree is shut down while the provider still exists, so images held by widgets can be
        // handed back to it.
        root.Shutdown();
        Free(screen);
    }
    // The new widget is handed to the parent, and the tests never delete it themselves. They keep
    // the pointer only to set it up and query it.
    CImageWidget* Add(CWidget* parent, const CKolvarRect& rect)
    {
        CImageWidget* w = new CImageWidget();
        EXPECT_EQ(1, w->Init(nullptr, &provider, rect));
        parent->AddChild(w);
        return w;
    }
    // An image the provider holds (one reference, the test's), freed by the test.
    CKolvarSurface* Shared(const char* name, int w, int h, uint32_t fill)
    {
        // The surface starts at one reference in the provider, so a widget that takes it brings
        // the count to 2. The test must make the widgets let go before it calls Free.
        CKolvarSurface* s = NewSurface(w, h, fill);
        provider.AddSurface(name, s);
        return s;
    }
};

}  // namespace

TEST_F(ImageWidgetTest, FlagsAndBlendColourDrawIntoASoftwareSurface)
{
    struct Case {
        const char* what;
        uint32_t flags;
        uint32_t blend;
        int imageW, imageH;
        CKolvarRect rect;
        // Points inside the widget's rect that must be red, and points that must stay black.
        std::vector<std::pair<int, int>> red, black;
    };
    // For the 2:1 case a 20 by 10 image in a 20 by 20 rect already fills the width, so it keeps
    // its height of 10 and is centred on rows 15 to 24. That is why (10,16) and (27,24) are red
    // while (20,12) and (20,26) stay black.
    const Case cases[] = {
        {"0: unscaled at the top-left", 0, 0xFFFFFFFFu, 10, 10, R(10, 10, 30, 30),
         {{10, 10}, {19, 19}}, {{21, 21}, {25, 25}}},
        {"draw: stretched", CImageWidget::DRAW, 0xFFFFFFFFu, 10, 10, R(10, 10, 30, 30),
         {{10, 10}, {27, 27}}, {{9, 9}, {31, 31}}},
        {"keep_aspect alone draws nothing", CImageWidget::KEEP_ASPECT, 0xFFFFFFFFu, 10, 10,
         R(10, 10, 30, 30), {}, {{10, 10}, {20, 20}}},
        {"draw + keep_aspect: 2:1 centred", CImageWidget::DRAW | CImageWidget::KEEP_ASPECT, 0xFFFFFFFFu,
         20, 10, R(10, 10, 30, 30), {{10, 16}, {27, 24}}, {{20, 12}, {20, 26}}},
        {"blend with alpha 0 draws nothing", CImageWidget::DRAW, 0x00FFFFFFu, 10, 10, R(10, 10, 30, 30),
         {}, {{15, 15}}},
        {"skip_clipped_draw outside the screen", CImageWidget::DRAW | CImageWidget::SKIP_CLIPPED_DRAW,
         0xFFFFFFFFu, 10, 10, R(30, 30, 50, 50), {}, {{35, 35}}},
        {"skip_clipped_draw inside the screen", CImageWidget::DRAW | CImageWidget::SKIP_CLIPPED_DRAW,
         0xFFFFFFFFu, 10, 10, R(20, 20, 40, 40), {{35, 35}}, {{15, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen->FillRect(kBlack, nullptr);
        CImageWidget* w = Add(&root, c.rect);
        CKolvarSurface* image = NewSurface(c.imageW, c.imageH, kRed);
        w->SetImage(image);  // not the provider's: the widget owns it
        w->SetDrawFlags(c.flags);
        w->SetBlendColor(c.blend);
        // The green child covers offsets 18 and 19 of the widget in both directions. The red and
        // black points keep clear of it, which is why the stretched case stops at 27 and not at
        // 29.
        CImageWidget* child = Add(w, R(18, 18, 20, 20));
        child->SetImage(NewSurface(2, 2, kGreen));
        EXPECT_EQ(1, root.Render(screen));
        for (const auto& p : c.red)
            EXPECT_EQ('R', Shade(screen, p.first, p.second)) << p.first << "," << p.second;
        for (const auto& p : c.black)
            EXPECT_EQ('K', Shade(screen, p.first, p.second)) << p.first << "," << p.second;
        // For the rect that starts at 30 the child would lie at 48 and 49, off the 40-pixel
        // screen, so there is no pixel to look at.
        if (c.rect.right <= 40)
            EXPECT_EQ('G', Shade(screen, c.rect.left + 19, c.rect.top + 19)) << "the children are still drawn";
        EXPECT_EQ(0, screen->GetClipRect().left) << "the clip is given back";
        EXPECT_EQ(40, screen->GetClipRect().right);
        // The widget leaves the tree before the next case, or root.Render would draw it again
        // under the new one.
        root.DeleteChild(w);
    }
}

TEST_F(ImageWidgetTest, ZeroSizedImagesAndSourceRects)
{
    CImageWidget* w = Add(&root, R(0, 0, 20, 20));
    CKolvarRect out;
    EXPECT_EQ(0, w->GetSourceRect(out)) << "no image, no source";
    CKolvarSurface* image = NewSurface(20, 10, kRed);
    // The assignment yields out itself, so its address can be passed on: out serves here as a
    // scratch rectangle that turns the right half green and leaves the left half red.
    image->FillRect(kGreen, &(out = R(10, 0, 20, 10)));
    w->SetImage(image);
    ASSERT_EQ(1, w->GetSourceRect(out));
    EXPECT_EQ("0,0,20,10", Rect(out)) << "the whole image without a grid";
    // The 10 by 10 green half is stretched over the 20 by 20 widget, so even (2,2) is green. Drawn
    // from the whole image, that point would come from the red half.
    CKolvarRect right = R(10, 0, 20, 10);
    w->SetSourceRect(&right);
    root.Render(screen);
    EXPECT_EQ('G', Shade(screen, 2, 2)) << "only the source rect is drawn";
    EXPECT_EQ('G', Shade(screen, 19, 19));
    w->SetSourceRect(nullptr);
    ASSERT_EQ(1, w->GetSourceRect(out));
    EXPECT_EQ("0,0,20,10", Rect(out));

    CKolvarSurface* empty = CKolvarSurface::New();  // no pixels: width and height 0
    w->SetImage(empty);
    screen->FillRect(kBlack, nullptr);
    // An image without pixels must not make the render fail: it still returns 1 and leaves the
    // background as it was.
    EXPECT_EQ(1, root.Render(screen));
    EXPECT_EQ('K', Shade(screen, 5, 5));
}

TEST_F(ImageWidgetTest, FrameAnimationOfAFourByTwoGrid)
{
    CImageWidget* w = Add(&root, R(0, 0, 20, 20));
    CKolvarSurface* image = Shared("grid", 80, 20, kRed);
    // Cells of 20 by 10 divide the 80 by 20 image into 4 columns and 2 rows, 8 frames. At 0.1 s
    // each the cycle lasts 0.8 s.
    image->SetFrameSize(20, 10);
    w->SetImage(image);
    w->SetFrameDuration(0.1f);
    EXPECT_EQ(8, w->GetFrameCount());
    struct Step {
        float dt;
        float time;
        unsigned frame;
    } steps[] = {{0.25f, 0.25f, 2}, {0.6f, 0.05f, 0}, {2.0f, 0.0f, 0}, {0.75f, 0.75f, 7}};
    // The steps add up on one widget: 0.25 s is frame 2, and 0.6 s more makes 0.85 s, which wraps
    // to 0.05 s. Another 2.0 s overshoots by more than one cycle and restarts at 0 instead of the
    // remainder 0.45 s. From there 0.75 s gives frame 7.
    for (const Step& s : steps) {
        w->Update(s.dt);
        EXPECT_NEAR(s.time, w->GetAnimationTime(), 1e-5) << s.dt;
        EXPECT_EQ(s.frame, w->GetCurrentFrame()) << s.dt;
    }
    CKolvarRect cell;
    w->SetFrame(5);
    ASSERT_EQ(1, w->GetSourceRect(cell));
    EXPECT_EQ("20,10,40,20", Rect(cell)) << "frame 5 is column 1 of row 1";
    // Every frame set reads back as itself, for durations whose multiples round down in float.
    for (float duration : {0.1f, 0.3f, 0.7f, 1.0f / 30.0f}) {
        w->SetFrameDuration(duration);
        // n runs past the eight frames to check that SetFrame wraps as well: 13 reads back as 5.
        for (unsigned n = 0; n < 20; ++n) {
            w->SetFrame(n);
            EXPECT_EQ(n % 8, w->GetCurrentFrame()) << duration << " frame " << n;
        }
    }
    w->SetDrawFlags(CImageWidget::DRAW | CImageWidget::SKIP_ANIMATION);
    w->SetFrame(3);
    // The duration is still 1/30 s from the loop, so half a second is longer than the whole cycle
    // of 8/30 s. Only the flag keeps frame 3 in place.
    w->Update(0.5f);
    EXPECT_EQ(3u, w->GetCurrentFrame()) << "skip_animation holds the frame";
    // A duration of 0 means no animation, and the current frame then reads 0 whatever was set
    // before.
    w->SetFrameDuration(0.0f);
    EXPECT_EQ(0u, w->GetCurrentFrame());

    // A cell larger than the image leaves no whole cell: one frame, and nothing divides by zero.
    image->SetFrameSize(100, 100);
    w->SetFrameDuration(0.1f);
    EXPECT_EQ(1, w->GetFrameCount());
    w->SetFrame(4);
    EXPECT_EQ(0u, w->GetCurrentFrame());
    // With the skip flag gone Update moves the time again, and 0.15 s runs past a cycle that now
    // has a single frame of 0.1 s.
    w->SetDrawFlags(CImageWidget::DRAW);
    w->Update(0.15f);
    EXPECT_EQ(0u, w->GetCurrentFrame());
    // The widget gives up its reference first and only the test's is left. Freeing the image
    // earlier would leave the widget with a dangling pointer until TearDown.
    w->SetImage(nullptr);
    EXPECT_EQ(1, provider.RefsOf(image));
    Free(image);
}

TEST_F(ImageWidgetTest, FadeInStepsAndStops)
{
    CImageWidget* top = Add(&root, R(0, 0, 20, 20));
    // The tree is top, then a plain widget, then the two image widgets below and hidden, so the
    // fade has to pass through a widget that has no fade of its own.
    CWidget* plain = new CWidget();
    plain->Init(nullptr, &provider, R(0, 0, 10, 10));
    top->AddChild(plain);
    CImageWidget* below = Add(plain, R(0, 0, 5, 5));
    CImageWidget* hidden = Add(plain, R(0, 0, 5, 5));
    hidden->SetVisible(false);

    top->FadeIn();
    EXPECT_TRUE(top->GetDrawFlags() & CImageWidget::FADING);
    EXPECT_TRUE(below->GetDrawFlags() & CImageWidget::FADING) << "through a plain widget";
    EXPECT_FALSE(hidden->GetDrawFlags() & CImageWidget::FADING) << "not through a hidden one";
    // Updating the root is enough to advance the fade at both depths, top and below, by the same
    // time.
    root.Update(0.02f);
    EXPECT_EQ(5u, top->GetFadeTint() >> 24) << "floor(0.02 x 255 + 0.5)";
    EXPECT_EQ(0x00FFFFFFu, top->GetFadeTint() & 0x00FFFFFFu);
    EXPECT_EQ(5u, below->GetFadeTint() >> 24);
    // The two updates make 0.5 s together, and floor(0.5 x 255 + 0.5) is 128. The tint follows the
    // total time, not a sum of rounded steps.
    root.Update(0.48f);
    EXPECT_EQ(128u, top->GetFadeTint() >> 24);

    top->SetVisible(false);  // hiding mid-fade ends it below too
    for (CImageWidget* w : {top, below}) {
        EXPECT_FALSE(w->GetDrawFlags() & CImageWidget::FADING);
        // Opaque white is the tint of a widget that is not fading, so an ended fade leaves the
        // picture unchanged.
        EXPECT_EQ(0xFFFFFFFFu, w->GetFadeTint());
        EXPECT_EQ(0.0f, w->GetFadeTimeLeft());
    }
    top->FadeIn();
    EXPECT_EQ(0.0f, top->GetFadeTimeLeft()) << "a hidden widget does not fade";

    top->SetVisible(true);
    top->FadeIn();
    root.Update(0.5f);
    // 0.5 s and 0.6 s overshoot the one second. The fade must end there with full alpha and not
    // carry on past 255.
    root.Update(0.6f);
    EXPECT_FALSE(top->GetDrawFlags() & CImageWidget::FADING) << "the fade ends after one second";
    EXPECT_EQ(0xFFFFFFFFu, top->GetFadeTint());
}

TEST_F(ImageWidgetTest, FadingDrawsWithTheFadeTint)
{
    CImageWidget* w = Add(&root, R(0, 0, 20, 20));
    w->SetImage(NewSurface(4, 4, 0xFFFFFFFFu));
    w->FadeIn();
    w->Update(0.5f);  // alpha 128
    EXPECT_EQ(1, root.Render(screen));
    uint32_t p = screen->GetPixel(10, 10);
    // White scaled by 128/255 over black gives about 0x80 in each channel. The tolerance of 2
    // leaves room for the rounding of the software blend.
    EXPECT_NEAR(0x80, (int)((p >> 16) & 0xFF), 2) << "white over black at half alpha";
}

TEST_F(ImageWidgetTest, ReferenceCountsWithTheProvider)
{
    CKolvarSurface* a = Shared("a", 4, 4, kRed);
    CKolvarSurface* b = Shared("b", 4, 4, kRed);
    CImageWidget* w = Add(&root, R(0, 0, 4, 4));
    w->SetImage(a);
    EXPECT_EQ(2, provider.RefsOf(a));
    w->SetImage(a);
    EXPECT_EQ(2, provider.RefsOf(a)) << "the current image changes no count";
    // Changing the image gives back the old reference and takes a new one: a falls to the test's
    // single reference, b rises to 2.
    w->SetImage(b);
    EXPECT_EQ(1, provider.RefsOf(a));
    EXPECT_EQ(2, provider.RefsOf(b));

    CWidget* copy = w->Clone();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(b, CImageWidget::Cast(copy)->GetImage());
    EXPECT_EQ(3, provider.RefsOf(b)) << "the copy holds a reference of its own";
    // The shutdown returns the copy's reference, so the count falls from 3 to 2, the widget's and
    // the test's.
    copy->Shutdown();
    delete copy;
    EXPECT_EQ(2, provider.RefsOf(b));
    w->SetImage(nullptr);
    EXPECT_EQ(1, provider.RefsOf(b));
    Free(a);
    Free(b);
}

TEST_F(ImageWidgetTest, CopiesOfAnOwnImageShareItThroughTheProvider)
{
    CImageWidget* w = Add(&root, R(0, 0, 4, 4));
    CKolvarSurface* own = NewSurface(8, 4, kRed);
    // Two cells of 4 by 4 make two frames, so that frame 1 in the copy can be told from a default
    // of 0.
    own->SetFrameSize(4, 4);
    w->SetImage(own);
    w->SetFrameDuration(0.1f);
    w->SetFrame(1);
    w->SetDrawFlags(CImageWidget::DRAW | CImageWidget::KEEP_ASPECT);
    // The fake provider answers -1 for a surface it does not know, which differs from the 0 of a
    // known surface without holders seen further down.
    EXPECT_EQ(-1, provider.RefsOf(own)) << "an image of the widget's own";

    // Cloning is what moves the image from the widget to the provider. The count becomes 2, for
    // the widget and its copy; the test holds no reference here, unlike with Shared.
    CWidget* copy = w->Clone();
    ASSERT_NE(nullptr, copy);
    CImageWidget* image = CImageWidget::Cast(copy);
    EXPECT_EQ(own, image->GetImage());
    EXPECT_EQ(1u, image->GetCurrentFrame());
    EXPECT_EQ(w->GetDrawFlags(), image->GetDrawFlags());
    EXPECT_EQ(2, provider.RefsOf(own)) << "registered under a generated name, one reference each";
    EXPECT_EQ(1u, provider.surfaces.size());
    copy->Shutdown();
    delete copy;
    w->SetImage(nullptr);
    EXPECT_EQ(0, provider.RefsOf(own)) << "the last holder let it go";
    Free(own);  // the fake provider frees nothing itself

    // Without a provider the copy cannot share: it takes no image, and each frees only its own.
    CImageWidget lone;
    lone.Init(nullptr, nullptr, R(0, 0, 4, 4));
    lone.SetImage(NewSurface(2, 2, kRed));
    CWidget* loneCopy = lone.Clone();
    EXPECT_EQ(nullptr, CImageWidget::Cast(loneCopy)->GetImage());
    loneCopy->Shutdown();
    delete loneCopy;
    // lone is on the stack, so it is only shut down, while its heap-allocated copy is also
    // deleted.
    lone.Shutdown();
}

TEST_F(ImageWidgetTest, InitAndTypeRecord)
{
    CImageWidget w;
    EXPECT_EQ(CImageWidget::DRAW, w.GetDrawFlags());
    EXPECT_EQ(1, w.Init(nullptr, &provider, R(0, 0, 1, 1)));
    EXPECT_TRUE(w.IsTransparent()) << "pointer hits fall through an image";
    EXPECT_EQ("image", Narrow(w.GetType()->GetName().GetText()));
    EXPECT_EQ(&w, CImageWidget::Cast(&w));
    EXPECT_EQ(nullptr, CImageWidget::Cast(&root));
    // The new instance is never given an Init by the test, so it is deleted without a Shutdown.
    CWidget* made = w.CreateInstance();
    EXPECT_NE(nullptr, CImageWidget::Cast(made));
    delete made;
    w.Shutdown();
}

// The draw shows the rectangle GetSourceRect names, whatever set it: a source rect of its own, the
// frame of a grid the animation has reached, or the whole picture of one frame, animated or not.
// Each case's screen is compared pixel by pixel with that rectangle stretched straight onto it.
TEST_F(ImageWidgetTest, EachDrawShowsTheSourceRectOfItsState)
{
    CImageWidget* w = Add(&root, R(4, 6, 36, 30));
    CKolvarSurface* image = Shared("cells", 80, 20, kBlack);
    // Each cell gets its own colour: cell 0 has red 0 and green 255, cell 7 red 210 and green 45.
    // The white mark in the top-left corner would show a shifted or flipped cell that a flat
    // colour would hide.
    for (int k = 0; k < 8; ++k) {
        CKolvarRect cell = R(20 * (k % 4), 10 * (k / 4), 20 * (k % 4) + 20, 10 * (k / 4) + 10);
        image->FillRect(0xFF000000u | (uint32_t)(30 * k) << 16 | (uint32_t)(255 - 30 * k) << 8 | (uint32_t)(10 * k),
                        &cell);
        CKolvarRect mark = R(cell.left, cell.top, cell.left + 5, cell.top + 3);  // each cell's corner
        image->FillRect(0xFFFFFFFFu, &mark);
    }
    w->SetImage(image);
    w->SetDrawFlags(CImageWidget::DRAW);
    CKolvarSurface* expected = NewSurface(40, 40, kBlack);
    ASSERT_NE(nullptr, expected);
    // The source rect is read first, then the tree is rendered, with no update between, so both
    // see the same state. The reference is built from that rect on a surface of its own, which
    // keeps the two draws apart.
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        CKolvarRect source;
        ASSERT_EQ(1, w->GetSourceRect(source));
        screen->FillRect(kBlack, nullptr);
        EXPECT_EQ(1, root.Render(screen));
        expected->FillRect(kBlack, nullptr);
        const CKolvarRect rect = w->GetRect();
        EXPECT_EQ(1, expected->DrawImageStretched(&rect, image, &source, KE_BLT_ALPHA));
        // Differences are counted so that a mismatch gives one failure with a number, not up to
        // 1600 messages.
        int differ = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                differ += screen->GetPixel(x, y) != expected->GetPixel(x, y) ? 1 : 0;
        EXPECT_EQ(0, differ);
    };
    check("one frame, not animated: the whole picture");
    w->SetFrameDuration(0.1f);
    w->Update(0.35f);
    check("one frame, animated: the whole picture");
    // The grid is set on the image the widget already holds, and the widget must follow it without
    // another SetImage.
    image->SetFrameSize(20, 10);
    // These frames include both ends of each row, 0 and 3, then 4 and 7, where a wrong column or
    // row would show.
    for (unsigned n : {0u, 1u, 3u, 4u, 6u, 7u}) {
        w->SetFrame(n);
        check(("grid frame " + std::to_string(n)).c_str());
    }
    // From frame 7 another 0.25 s runs past the end of the 0.8 s cycle, so this checks a frame
    // reached by wrapping.
    w->Update(0.25f);
    check("grid frame the animation reached");
    w->SetFrameDuration(0.0f);
    check("grid, not animated: frame 0");
    w->SetFrameDuration(0.1f);
    // The rectangle cuts across cell borders, so it cannot be mistaken for one of the frames.
    CKolvarRect own = R(25, 2, 70, 18);
    w->SetSourceRect(&own);
    check("a source rect of its own over the animation");
    w->SetSourceRect(nullptr);
    image->SetFrameSize(100, 100);
    w->SetFrame(2);
    check("a cell larger than the picture: one frame");
    w->SetImage(nullptr);
    Free(expected);
    Free(image);
}
