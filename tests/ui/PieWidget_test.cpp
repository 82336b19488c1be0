// The pie widget: clamps, the fan's geometry, a GL read-back on the real GLES2 screen (a half pie
// fills the left half, opaque whatever the colour's alpha), nothing drawn into a software context,
// and the "pie" element.
#include "../graphics/GlesTestWindow.h"

#include <cmath>

#include "PieWidget.h"
#include "UITestSupport.h"
#include "UIXMLLoader.h"

namespace {

const float kPi = 3.14159265f;

class Pie : public ::testing::Test {
protected:
    CFakeOwner owner;
    CPieWidget* pie = nullptr;
    void SetUp() override
    {
        pie = new CPieWidget();
        pie->Init(&owner, &owner.provider, R(100, 100, 300, 300));
    }
    void TearDown() override
    {
        pie->Shutdown();
        delete pie;
    }
};

class PieScreen : public GlesScreenTest {};

}  // namespace

TEST_F(Pie, ClampsAndDefaults)
{
    EXPECT_EQ(0xFF00FF00u, pie->GetColor());
    EXPECT_EQ(12, pie->GetSegments());
    EXPECT_FLOAT_EQ(2 * kPi, pie->GetAngle());
    struct Case {
        int segments, expected;
    } segments[] = {{3, 6}, {6, 6}, {100, 100}, {256, 256}, {1000, 256}, {-4, 6}};
    for (const Case& c : segments) {
        pie->SetSegments(c.segments);
        EXPECT_EQ(c.expected, pie->GetSegments()) << c.segments;
    }
    struct Angle {
        float angle, expected;
    } angles[] = {{-1.0f, 0.0f}, {1.5f, 1.5f}, {7.0f, 6.2831855f}, {std::nanf(""), 0.0f}};
    for (const Angle& a : angles) {
        pie->SetAngle(a.angle);
        EXPECT_FLOAT_EQ(a.expected, pie->GetAngle()) << a.angle;
    }
}

TEST_F(Pie, AHalfPieRepeatsItsLastRimPoint)
{
    pie->SetSegments(12);
    pie->SetAngle(kPi);
    pie->SetColor(0x80FF0000);
    pie->BuildFan(-1.0f, 1.0f, 1.0f, -1.0f);
    const float* v = pie->GetVertices();
    ASSERT_NE(nullptr, v);
    EXPECT_FLOAT_EQ(0.0f, v[0]);  // the centre
    EXPECT_FLOAT_EQ(0.0f, v[1]);
    EXPECT_FLOAT_EQ(1.0f, v[3]);
    EXPECT_NEAR(0.502f, v[6], 0.001f) << "alpha 0x80";
    EXPECT_NEAR(0.0f, v[7], 1e-6f);  // the rim starts at the top
    EXPECT_NEAR(1.0f, v[8], 1e-6f);
    // 2 pi / 11 apart, turning left: the second rim point lies left of the top.
    EXPECT_LT(v[14], 0.0f);
    // From pi on (rim points 6.. of 0..11) every vertex is the bottom point.
    for (int i = 7; i <= 12; ++i) {
        EXPECT_NEAR(0.0f, v[i * 7], 1e-5f) << i;
        EXPECT_NEAR(-1.0f, v[i * 7 + 1], 1e-5f) << i;
    }
}

TEST_F(Pie, NothingIsDrawnIntoASoftwareContext)
{
    CRecordingContext context(800, 480);
    EXPECT_EQ(1, pie->Render(&context));
    EXPECT_TRUE(context.log.empty());
    EXPECT_EQ(0, context.clipChanges);
}

TEST_F(PieScreen, AHalfPieFillsTheLeftHalfOpaque)
{
    CFakeOwner owner;
    CPieWidget pie;
    pie.Init(&owner, &owner.provider, R(100, 100, 300, 300));
    pie.SetAngle(kPi);
    pie.SetColor(0x40FF0000);  // mostly transparent: drawn opaque all the same
    m_screen.FillRect(0xFF000000, nullptr);
    ASSERT_EQ(1, pie.Render(&m_screen));
    EXPECT_EQ((CRGB{255, 0, 0}), Read(130, 200)) << "left half";
    EXPECT_EQ((CRGB{255, 0, 0}), Read(199, 120)) << "just left of the top";
    EXPECT_EQ((CRGB{0, 0, 0}), Read(270, 200)) << "right half";
    EXPECT_EQ((CRGB{0, 0, 0}), Read(105, 105)) << "outside the ellipse";
    EXPECT_EQ((CRGB{0, 0, 0}), Read(50, 200)) << "outside the rect";
    // The full pie covers both halves, and the clip is restored.
    pie.SetAngle(7.0f);
    ASSERT_EQ(1, pie.Render(&m_screen));
    EXPECT_EQ((CRGB{255, 0, 0}), Read(270, 200));
    EXPECT_EQ("0,0,800,480", Rect(m_screen.GetClipRect()));
    pie.Shutdown();
}

TEST_F(Pie, PieElement)
{
    owner.provider.files["t.xml"] =
        "<screen><element name=\"p\" type=\"pie\"><color value=\"FF0000\"/><segments value=\"3\"/>"
        "<angle value=\"1.5\"/></element><element name=\"q\" type=\"pie\"/></screen>";
    CWidget* top = new CWidget();
    top->Init(&owner, nullptr, R(0, 0, 800, 480));
    CUIXMLLoader loader;
    loader.Init(&owner, nullptr, nullptr, top, nullptr, nullptr);
    EXPECT_EQ(1, loader.LoadFileDocument("t.xml"));
    loader.Release();
    CPieWidget* p = CPieWidget::Cast(top->FindChild(CKolvarString("p"), 0));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0xFFFF0000u, p->GetColor());
    EXPECT_EQ(6, p->GetSegments());
    EXPECT_FLOAT_EQ(1.5f, p->GetAngle());
    EXPECT_TRUE(p->IsTransparent());
    CPieWidget* q = CPieWidget::Cast(top->FindChild(CKolvarString("q"), 0));
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(12, q->GetSegments());
    EXPECT_EQ(0xFF00FF00u, q->GetColor());
    top->Shutdown();
    delete top;
}
