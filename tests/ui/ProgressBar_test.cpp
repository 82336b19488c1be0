// The progress bar: the crop for each side, the low image below the limit, clamps, images shared
// through the provider (also by copies, so cloned list items keep their bars), and the
// "progressbar" element.
#include <gtest/gtest.h>

#include "KolvarSurface.h"
#include "ProgressBar.h"
#include "UITestSupport.h"
#include "UIXMLLoader.h"

namespace {

// Logs every stretched draw as "<image> <dest> from <source>".
class CDrawLog : public CRecordingContext {
public:
    std::map<const void*, std::string> names;
    CDrawLog() : CRecordingContext(800, 480) {}
    int DrawImageStretched(const CKolvarRect* dest, IKolvarGraphicsContext* source, const CKolvarRect* from,
                           uint32_t) override
    {
        log.push_back(names[source] + " " + Rect(*dest) + " from " + (from ? Rect(*from) : "all"));
        return 1;
    }
};

CKolvarSurface* NewSurface(int w, int h)
{
    CKolvarSurface* s = CKolvarSurface::New();
    CKolvarSurfaceDesc desc(w, h, KE_PIXELFORMAT_ARGB8888);
    s->Create(nullptr, &desc);
    return s;
}

class Bar : public ::testing::Test {
protected:
    CFakeOwner owner;
    CProgressBar* bar = nullptr;
    CKolvarSurface* progress = nullptr;
    CKolvarSurface* low = nullptr;
    CDrawLog context;

    void SetUp() override
    {
        progress = NewSurface(100, 10);
        low = NewSurface(50, 10);
        owner.provider.AddSurface(CKolvarString("progress.png"), progress);
        owner.provider.AddSurface(CKolvarString("low.png"), low);
        context.names[progress] = "progress";
        context.names[low] = "low";
        bar = new CProgressBar();
        bar->Init(&owner, &owner.provider, R(0, 0, 200, 20));
        bar->SetProgressImage(progress);
    }
    void TearDown() override
    {
        bar->Shutdown();
        delete bar;
        // The fake provider only counts: the fixture's images are freed here.
        for (CKolvarSurface* s : {progress, low}) {
            s->Release();
            delete s;
        }
    }
    std::string Draw()
    {
        context.log.clear();
        bar->Render(&context);
        return context.log.empty() ? "nothing" : context.log.back();
    }
};

}  // namespace

TEST_F(Bar, EachSideCropsTheBarImage)
{
    bar->SetValue(0.5f);
    struct Case {
        int side;
        const char* draw;
    } cases[] = {
        {0, "progress 0,0,100,20 from 0,0,50,10"},
        {1, "progress 0,0,200,10 from 0,0,100,5"},
        {2, "progress 100,0,200,20 from 50,0,100,10"},
        {3, "progress 0,10,200,20 from 0,5,100,10"},
        {7, "progress 0,10,200,20 from 0,5,100,10"},  // clamped to 3
    };
    for (const Case& c : cases) {
        bar->SetSide(c.side);
        EXPECT_EQ(c.draw, Draw()) << c.side;
    }
    bar->SetValue(-1.0f);
    EXPECT_EQ(0.0f, bar->GetValue());
    EXPECT_EQ("nothing", Draw());
}

TEST_F(Bar, BelowTheLowLimitTheLowImageStandsIn)
{
    bar->SetProgressLowImage(low);
    bar->SetLowLimit(0.2f);
    bar->SetValue(0.1f);
    EXPECT_EQ("low 0,0,20,20 from 0,0,5,10", Draw());
    bar->SetValue(0.2f);
    EXPECT_EQ("progress 0,0,40,20 from 0,0,20,10", Draw());
    bar->SetBlendColor(0x00FFFFFF);
    EXPECT_EQ("nothing", Draw()) << "a blend colour of alpha 0 draws no bar";
}

TEST_F(Bar, ImagesAreCountedAndCopiesKeepTheirBars)
{
    EXPECT_EQ(2, owner.provider.RefsOf(progress));
    bar->SetProgressLowImage(low);
    bar->SetValue(0.75f);
    bar->SetSide(2);
    bar->SetName("bar");
    CWidget* copy = bar->Clone();
    CProgressBar* c = CProgressBar::Cast(copy);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(progress, c->GetProgressImage());
    EXPECT_EQ(low, c->GetProgressLowImage());
    EXPECT_EQ(3, owner.provider.RefsOf(progress));
    EXPECT_FLOAT_EQ(0.75f, c->GetValue());
    EXPECT_EQ(2, c->GetSide());
    EXPECT_EQ("bar", Narrow(c->GetName()));
    copy->Shutdown();
    delete copy;
    EXPECT_EQ(2, owner.provider.RefsOf(progress));
    bar->SetProgressImage(progress);
    EXPECT_EQ(2, owner.provider.RefsOf(progress)) << "the held image changes nothing";

    // An image only this bar holds is its own: not shared with a copy, deleted at shutdown.
    bar->SetProgressImage(NewSurface(8, 8));
    copy = bar->Clone();
    EXPECT_EQ(nullptr, CProgressBar::Cast(copy)->GetProgressImage());
    copy->Shutdown();
    delete copy;
}

TEST_F(Bar, ProgressBarElement)
{
    owner.provider.files["t.xml"] =
        "<screen><element name=\"b\" type=\"progressbar\"><progress path=\"progress.png\"/>"
        "<progresslow path=\"low.png\"/><progresslowlimit value=\"0.25\"/><side value=\"9\"/>"
        "</element></screen>";
    CWidget* top = new CWidget();
    top->Init(&owner, nullptr, R(0, 0, 800, 480));
    CUIXMLLoader loader;
    loader.Init(&owner, nullptr, nullptr, top, nullptr, nullptr);
    EXPECT_EQ(1, loader.LoadFileDocument("t.xml"));
    loader.Release();
    CProgressBar* b = CProgressBar::Cast(top->FindChild(CKolvarString("b"), 0));
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(progress, b->GetProgressImage());
    EXPECT_EQ(low, b->GetProgressLowImage());
    EXPECT_FLOAT_EQ(0.25f, b->GetLowLimit());
    EXPECT_EQ(3, b->GetSide());
    EXPECT_TRUE(b->IsTransparent());
    EXPECT_EQ(nullptr, b->GetImage());
    EXPECT_EQ(3, owner.provider.RefsOf(progress)) << "the loader's reference went back";
    top->Shutdown();
    delete top;
}

TEST_F(Bar, NextStepIsWhenTheDrawnBarNextChanges)
{
    // A 30 s turn runs down a 200-pixel bar, with the low image below a quarter: every change of
    // the image or the rectangle drawn comes where the step said, and none before it.
    bar->SetProgressLowImage(low);
    bar->SetLowLimit(0.25f);
    const double turn = 30.0, tick = 0.0005;
    for (int side : {0, 1}) {
        bar->SetSide(side);
        bar->SetValue(1.0f);
        std::string shown = Draw();
        shown = shown.substr(0, shown.find(" from "));
        double changeAt = bar->SecondsToNextStep((float)turn);
        int changes = 0;
        for (double t = tick; t < turn; t += tick) {
            bar->SetValue((float)(1.0 - t / turn));
            const std::string drawn = Draw();
            const std::string now = drawn.substr(0, drawn.find(" from "));
            if (now == shown)
                continue;
            ++changes;
            ASSERT_GE(changeAt, 0.0) << side << ": " << now << " changed with no step left";
            EXPECT_NEAR(changeAt, t, 2 * tick) << side << ": " << shown << " -> " << now;
            shown = now;
            changeAt = t + bar->SecondsToNextStep((float)turn);
        }
        // Every pixel of the 200 (or, from the top, 20) and the switch.
        EXPECT_GE(changes, side == 0 ? 200 : 20) << side;
    }
}

TEST(BarStep, EmptyBarsAndZeroTimesHaveNoStep)
{
    struct Case {
        float value, low;
        int length;
        float turn, expected;
    } cases[] = {
        {0.0f, 0.0f, 90, 30.0f, -1.0f},     // empty
        {0.5f, 0.0f, 90, 0.0f, -1.0f},      // no turn time
        {0.5f, 0.0f, 0, 30.0f, -1.0f},      // no extent
        {0.004f, 0.0f, 90, 30.0f, -1.0f},   // drawn as nothing, stays nothing
        {0.5f, 0.0f, 90, 30.0f, 1.0f / 6},  // 45 px drops at 44.5 px: half a pixel of 1/3 s
        {0.26f, 0.255f, 90, 30.0f, 0.15f},  // the low image before the next pixel
        {0.004f, 0.003f, 90, 30.0f, 0.03f}, // no pixel left, the low image still to come
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, CProgressBar::SecondsToNextStep(c.value, c.low, c.length, c.turn), 1e-4)
            << c.value << " " << c.length;
}
