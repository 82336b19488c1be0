// The rotating image: the negative turn, snapping to steps, wrapping, no spin without a speed, the
// untinted rotated draw (clipping off by default), a tinted one skipped on a software context, the
// copy, and the "rotating_image" element.
#include <gtest/gtest.h>

#include <cmath>

#include "KolvarSurface.h"
#include "RotatingImageWidget.h"
#include "UITestSupport.h"
#include "UIXMLLoader.h"

namespace {

// A spinner is turned with Update and observed from two sides: the widget's own angle, and the
// angle, size and clip that reach a recording context when it renders. The two differ on purpose,
// since steps affect what is drawn and not the angle that accumulates. The fixture's widget holds
// a 16 by 16 image in a rectangle 50 wide and 80 high. The element test works without the fixture
// and reads the settings back from widgets loaded from short XML documents.
const float kStep45 = 6.2831855f / 8;

// Each rotated draw appends one entry to both vectors, so equal indexes belong to the same draw.
// The clip is read during the call, which shows the one in force while drawing.
class CRotationLog : public CRecordingContext {
public:
    std::vector<float> angles;
    std::vector<std::string> calls;
    CRotationLog() : CRecordingContext(800, 480) {}
    int DrawImageRotated(int x, int y, IKolvarGraphicsContext*, float angle, int size, uint32_t) override
    {
        angles.push_back(angle);
        calls.push_back(std::to_string(x) + "," + std::to_string(y) + " size " + std::to_string(size) + " clip " +
                        Rect(GetClipRect()));
        return 1;
    }
};

class Spinner : public ::testing::Test {
protected:
    CFakeOwner owner;
    CRotatingImageWidget* w = nullptr;
    CKolvarSurface* image = nullptr;
    void SetUp() override
    {
        image = CKolvarSurface::New();
        CKolvarSurfaceDesc desc(16, 16, KE_PIXELFORMAT_ARGB8888);
        image->Create(nullptr, &desc);
        w = new CRotatingImageWidget();
        w->Init(&owner, &owner.provider, R(10, 20, 60, 100));
        w->SetImage(image);  // the widget's own
    }
    // The image is not freed here because it belongs to the widget. A test that takes it away has
    // to free it itself.
    void TearDown() override
    {
        w->Shutdown();
        delete w;
    }
};

}  // namespace

TEST_F(Spinner, EightStepsShowOnlyMultiplesOf45DegreesTurningNegative)
{
    EXPECT_FLOAT_EQ(3.14159274f, w->GetSpeed());
    EXPECT_TRUE(w->GetDrawFlags() & CImageWidget::SKIP_CLIPPING);
    w->SetSteps(8);
    EXPECT_EQ(8, w->GetSteps());
    CRotationLog context;
    float previous = 0.0f;
    int wraps = 0;
    // One update turns by 0.07 * pi, about 0.22. The 29th reaches -6.377 and wraps to about
    // -0.094; the 30th goes down again, so exactly one rise is seen.
    for (int i = 0; i < 30; ++i) {
        w->Update(0.07f);
        // The angle decreases; once past -2 pi it wraps up by a whole turn.
        if (w->GetAngle() > previous) {
            ++wraps;
            EXPECT_NEAR(previous - 0.07f * 3.14159274f + 6.2831855f, w->GetAngle(), 1e-4f);
        }
        previous = w->GetAngle();
        w->Render(&context);
    }
    EXPECT_EQ(1, wraps) << "2.1 s at pi per second pass -2 pi once";
    ASSERT_EQ(30u, context.angles.size());
    // Dividing by the 45 degree step must give a whole number, within float error. The wrap check
    // above used the unsnapped angle, so the snapping happens only on the way to the draw.
    for (float a : context.angles) {
        float steps = a / kStep45;
        EXPECT_NEAR(steps, roundf(steps), 1e-4f) << a;
    }
    EXPECT_EQ("10,20 size 50 clip 0,0,800,480", context.calls.back()) << "the smaller side; clipping off";
    w->SetSteps(0);
    EXPECT_EQ(0, w->GetSteps());
    // With eight steps -0.3 would lie between two multiples of 0.785. Zero steps turn the snapping
    // off, so it is drawn as it is.
    w->SetAngle(-0.3f);
    EXPECT_FLOAT_EQ(-0.3f, w->GetDrawnAngle()) << "continuous";
}

TEST_F(Spinner, WrapsAndStandsStillWithoutSpeed)
{
    w->SetAngle(-6.2f);
    w->Update(0.1f);  // -6.514: past -2 pi
    // -6.514 plus a whole turn is about -0.231.
    EXPECT_NEAR(-6.2f - 0.314159f + 6.2831855f, w->GetAngle(), 1e-5f);
    w->SetSpeed(0.0f);
    float before = w->GetAngle();
    // At the default speed five seconds would turn it by more than two rounds; at speed 0 the
    // angle must stay exactly equal.
    w->Update(5.0f);
    EXPECT_EQ(before, w->GetAngle());
}

TEST_F(Spinner, ATintedSpinnerIsSkippedOnASoftwareContextAndCopiesKeepTheirSteps)
{
    w->SetBlendColor(0x80FFFFFF);
    CRotationLog context;
    // Skipping the draw still counts as success: Render returns 1 and the log stays empty.
    EXPECT_EQ(1, w->Render(&context));
    EXPECT_TRUE(context.angles.empty());
    // None of these three values is a default, so a copy that merely started afresh would fail the
    // checks.
    w->SetSteps(6);
    w->SetSpeed(2.0f);
    w->SetAngle(1.0f);
    CWidget* copy = w->Clone();
    CRotatingImageWidget* c = CRotatingImageWidget::Cast(copy);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(6, c->GetSteps());
    EXPECT_FLOAT_EQ(2.0f, c->GetSpeed());
    EXPECT_FLOAT_EQ(1.0f, c->GetAngle());
    copy->Shutdown();
    delete copy;
    // The copy registered the image with the provider, which only counts here: freed by hand.
    w->SetImage(nullptr);
    // The widget has let go of the image by now, so TearDown will not touch it after it is
    // deleted.
    image->Release();
    delete image;
}

TEST(RotatingImageElement, RotationSettings)
{
    CFakeOwner owner;
    struct Case {
        const char* body;
        float speed, angle;
        int steps;
    } cases[] = {
        {"", 3.14159274f, 0.0f, 0},
        {"<rotation angle=\"1.5\" steps=\"12\"/>", 0.0f, 1.5f, 12},  // no speed given: no spin
        {"<rotation speed=\"-2\"/>", -2.0f, 0.0f, 0},
    };
    // The first and third rows differ from the second in where the speed comes from: without a
    // rotation element the default of pi stays, while an element that leaves out the speed sets it
    // to 0. Each round overwrites the same t.xml and loads it into a new tree.
    for (const Case& c : cases) {
        owner.provider.files["t.xml"] =
            std::string("<screen><element name=\"r\" type=\"rotating_image\">") + c.body + "</element></screen>";
        CWidget* top = new CWidget();
        top->Init(&owner, nullptr, R(0, 0, 800, 480));
        CUIXMLLoader loader;
        loader.Init(&owner, nullptr, nullptr, top, nullptr, nullptr);
        EXPECT_EQ(1, loader.LoadFileDocument("t.xml"));
        loader.Release();
        CRotatingImageWidget* r = CRotatingImageWidget::Cast(top->FindChild(CKolvarString("r"), 0));
        ASSERT_NE(nullptr, r) << c.body;
        EXPECT_FLOAT_EQ(c.speed, r->GetSpeed()) << c.body;
        EXPECT_FLOAT_EQ(c.angle, r->GetAngle()) << c.body;
        EXPECT_EQ(c.steps, r->GetSteps()) << c.body;
        top->Shutdown();
        delete top;
    }
}
