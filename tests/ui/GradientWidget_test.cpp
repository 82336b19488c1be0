// The gradient widget: the vertical and horizontal fills with opaque colours, the fade mix, an
// unknown mode drawing nothing, the radial surface cached once per colour pair through the
// provider, and the "gradient" element.
#include <gtest/gtest.h>

#include "GradientWidget.h"
#include "KolvarSurface.h"
#include "UITestSupport.h"
#include "UIXMLLoader.h"

namespace {

// Renders gradient widgets into a context that logs each fill or stretched image as a line of
// text, so that the tests compare strings instead of pixels. The fixture makes all its widgets
// with one rect and one provider, which lets radial widgets share a cached surface, and keeps them
// until teardown. The radial test also reads the pixels of that surface. The last test draws
// nothing: it loads elements from XML and checks the settings they arrive with.
class CGradientLog : public CRecordingContext {
public:
    CGradientLog() : CRecordingContext(800, 480) {}
    int FillGradient(uint32_t tl, uint32_t tr, uint32_t br, uint32_t bl, const CKolvarRect* rect) override
    {
        char text[96];
        std::snprintf(text, sizeof text, "gradient %08x %08x %08x %08x", tl, tr, br, bl);
        // The clip is read during the call, so the log shows what the widget had set for this
        // draw, not what it leaves behind.
        log.push_back(std::string(text) + " at " + Rect(*rect) + " clip " + Rect(GetClipRect()));
        return 1;
    }
    int DrawImageStretched(const CKolvarRect* dest, IKolvarGraphicsContext*, const CKolvarRect*, uint32_t) override
    {
        // A null dest stands for the whole screen; the source image, its rect and the last
        // argument are left out of the log.
        log.push_back(std::string("stretched to ") + (dest ? Rect(*dest) : "the screen") + " clip " +
                      Rect(GetClipRect()));
        return 1;
    }
};

class Gradient : public ::testing::Test {
protected:
    CFakeOwner owner;
    std::vector<CGradientWidget*> made;
    CGradientWidget* Make(uint32_t c1, uint32_t c2, uint32_t mode)
    {
        CGradientWidget* g = new CGradientWidget();
        g->Init(&owner, &owner.provider, R(10, 20, 110, 70));
        g->SetColor1(c1);
        g->SetColor2(c2);
        g->SetMode(mode);
        made.push_back(g);
        return g;
    }
    // Widgets go first, since they may still hold a cached surface as their image; only then are
    // the surfaces freed.
    void TearDown() override
    {
        for (CGradientWidget* g : made) {
            g->Shutdown();
            delete g;
        }
        // The fake provider only counts: the cached surfaces are freed here.
        for (auto& s : owner.provider.surfaces) {
            s.second->Release();
            delete s.second;
        }
    }
    int RadialEntries() const
    {
        int n = 0;
        // rfind with position 0 can match only at the start of the key, so this is a prefix test
        // that adds 0 or 1.
        for (const auto& s : owner.provider.surfaces)
            n += s.first.rfind("radial_gradient_", 0) == 0;
        return n;
    }
};

}  // namespace

TEST_F(Gradient, LinearModesDrawOpaqueColours)
{
    CGradientLog context;
    // Alpha 00 and 80 go in, and both colours must come out with ff.
    Make(0x00112233, 0x80445566, CGradientWidget::VERTICAL)->Render(&context);
    Make(0xFF112233, 0xFF445566, CGradientWidget::HORIZONTAL)->Render(&context);
    Make(0xFF112233, 0xFF445566, 0x30000000)->Render(&context);  // no mode: nothing
    // The corners run top-left, top-right, bottom-right, bottom-left: vertical puts colour 1 on
    // the first two, horizontal on the first and last.
    EXPECT_EQ((std::vector<std::string>{
                  "gradient ff112233 ff112233 ff445566 ff445566 at 10,20,110,70 clip 10,20,110,70",
                  "gradient ff112233 ff445566 ff445566 ff112233 at 10,20,110,70 clip 10,20,110,70"}),
              context.log);
    // Each draw must put the clip back to the full context.
    EXPECT_EQ("0,0,800,480", Rect(context.GetClipRect()));
    EXPECT_TRUE(made[0]->IsTransparent());
}

TEST_F(Gradient, TheRadialSurfaceIsCachedOncePerColourPair)
{
    CGradientLog context;
    Make(0xFFFFFFFF, 0xFF000000, CGradientWidget::RADIAL)->Render(&context);
    Make(0xFFFFFFFF, 0xFF000000, CGradientWidget::RADIAL)->Render(&context);
    EXPECT_EQ(1, RadialEntries());
    // The key names colour 2 before colour 1, which is why swapping the colours makes a second
    // entry.
    EXPECT_EQ(1u, owner.provider.surfaces.count("radial_gradient_ff000000_ffffffff"));
    Make(0xFF000000, 0xFFFFFFFF, CGradientWidget::RADIAL)->Render(&context);
    EXPECT_EQ(2, RadialEntries()) << "swapped colours are another pair";
    // The image is stretched over the screen and only the clip confines it to the widget's rect.
    EXPECT_EQ("stretched to the screen clip 10,20,110,70", context.log.back());
    EXPECT_EQ(made[0]->GetImage(), made[1]->GetImage());
    // The centre of the 64 x 64 surface is colour 1, its corner colour 2.
    CKolvarSurface* s = owner.provider.surfaces["radial_gradient_ff000000_ffffffff"];
    const uint8_t* p = s->GetPixels();
    // Dividing the buffer size by the 64 rows gives the bytes per row, so 32 * pitch + 32 * 4 is
    // the first byte of pixel (32, 32) at four bytes a pixel.
    const int pitch = s->GetBufferSize() / 64;
    EXPECT_GT(p[32 * pitch + 32 * 4], 200) << "centre bright";
    EXPECT_LT(p[0], 30) << "corner dark";
}

TEST_F(Gradient, GradientElement)
{
    // "g" gives one colour without alpha and one with 80; "h" gives an unknown direction and a
    // zero radius, which must end as vertical and 1.
    owner.provider.files["t.xml"] =
        "<screen><element name=\"g\" type=\"gradient\"><dir value=\"horizontal\"/><radius value=\"0.5\"/>"
        "<colors color1=\"123456\" color2=\"80ABCDEF\"/></element>"
        "<element name=\"h\" type=\"gradient\"><dir value=\"sideways\"/><radius value=\"0\"/></element></screen>";
    CWidget* top = new CWidget();
    top->Init(&owner, nullptr, R(0, 0, 800, 480));
    CUIXMLLoader loader;
    loader.Init(&owner, nullptr, nullptr, top, nullptr, nullptr);
    EXPECT_EQ(1, loader.LoadFileDocument("t.xml"));
    loader.Release();
    CGradientWidget* g = CGradientWidget::Cast(top->FindChild(CKolvarString("g"), 0));
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(CGradientWidget::HORIZONTAL, g->GetMode());
    // The mask removes the top four bits, so a change of mode there cannot hide a loss in the
    // lower flags.
    EXPECT_EQ(1u, g->GetDrawFlags() & 0x0FFFFFFFu) << "the other flag bits are kept";
    EXPECT_FLOAT_EQ(0.5f, g->GetRadius());
    EXPECT_EQ(0xFF123456u, g->GetColor1()) << "drawn opaque";
    EXPECT_EQ(0xFFABCDEFu, g->GetColor2());
    CGradientWidget* h = CGradientWidget::Cast(top->FindChild(CKolvarString("h"), 0));
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(CGradientWidget::VERTICAL, h->GetMode());
    EXPECT_FLOAT_EQ(1.0f, h->GetRadius());
    top->Shutdown();
    delete top;
}
