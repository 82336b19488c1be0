// The frame widget: the 3 x 3 slices and their triangles, the references it keeps of its images,
// its plain-image draw into a software surface, GL read-backs on the real GLES2 screen (corners
// keep their pixel size at two sizes, a clear mask shows what lies below, a frame without a mask is
// a plain image, two frames share one program), and the "frame" element.
#include "../graphics/GlesTestWindow.h"

#include <cmath>

#include "FrameWidget.h"
#include "Kolvar3DProgram.h"
#include "KolvarSurface.h"
#include "UITestSupport.h"
#include "UIXMLLoader.h"

namespace {

const uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kGrey = 0xFF808080u;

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

// 30 x 30 in cells of 10: red corners, green edges, a clear centre.
CKolvarSurface* NewBorder()
{
    CKolvarSurface* s = NewSurface(30, 30, 0x00000000u);
    CKolvarRect r;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row == 1 && column == 1)
                continue;
            const bool corner = row != 1 && column != 1;
            s->FillRect(corner ? kRed : kGreen, &(r = R(column * 10, row * 10, column * 10 + 10, row * 10 + 10)));
        }
    }
    s->SetFrameSize(10, 10);
    return s;
}

// An opaque mask whose top-left corner cell is clear.
CKolvarSurface* NewMask()
{
    CKolvarSurface* s = NewSurface(30, 30, 0xFFFFFFFFu);
    CKolvarRect r;
    s->FillRect(0x00000000u, &(r = R(0, 0, 10, 10)));
    return s;
}

class Frame : public ::testing::Test {
protected:
    CFakeOwner owner;
    CFrameWidget* frame = nullptr;
    void SetUp() override
    {
        frame = new CFrameWidget();
        ASSERT_EQ(1, frame->Init(&owner, &owner.provider, R(100, 100, 300, 200)));
    }
    void TearDown() override
    {
        frame->Shutdown();
        delete frame;
        for (auto& s : owner.provider.surfaces) {
            s.second->Release();
            delete s.second;
        }
    }
    CKolvarSurface* Held(const std::string& name, CKolvarSurface* s)
    {
        owner.provider.AddSurface(CKolvarString(name.c_str()), s);
        return s;
    }
};

class FrameScreen : public GlesScreenTest {
protected:
    CFakeOwner owner;
    std::vector<CFrameWidget*> made;
    CFrameWidget* Make(const CKolvarRect& rect, bool withMask)
    {
        CFrameWidget* f = new CFrameWidget();
        f->Init(&owner, &owner.provider, rect);
        CKolvarSurface* background = NewSurface(40, 40, kBlue);
        CKolvarSurface* border = NewBorder();
        background->CreateDefaultTexture(0);
        border->CreateDefaultTexture(0);
        f->SetImage(background);  // unknown to the provider: the widget's own
        f->SetBorderImage(border);
        if (withMask) {
            CKolvarSurface* mask = NewMask();
            mask->CreateDefaultTexture(0);
            f->SetMaskImage(mask);
        }
        made.push_back(f);
        return f;
    }
    void TearDown() override
    {
        for (CFrameWidget* f : made) {
            f->Shutdown();
            delete f;
        }
        // The fake provider only counts: the shared program goes while GL is still there.
        for (auto& p : owner.provider.programs) {
            p.second->Release();
            delete p.second;
        }
        GlesScreenTest::TearDown();
    }
};

}  // namespace

TEST_F(Frame, SlicesKeepTheCornerSizeAndStretchTheRest)
{
    CRecordingContext context(800, 480);
    frame->SetImage(NewSurface(40, 40, kBlue));
    frame->SetBorderImage(NewBorder());
    ASSERT_TRUE(frame->ComputeSlices(R(100, 100, 300, 200), &context));
    const float* p = frame->GetPositions();
    const float columns[4] = {100, 110, 290, 300}, rows[4] = {100, 110, 190, 200};
    for (int k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(columns[k % 4] / 400.0f - 1.0f, p[2 * k]) << k;
        EXPECT_FLOAT_EQ(1.0f - rows[k / 4] / 240.0f, p[2 * k + 1]) << k;
    }
    // The background's inner rect is the corners' share of it: 10 of 200 of 40 is 2, 10 of 100
    // of 40 is 4. The border's cells are thirds.
    const float* t = frame->GetTexCoords();
    const float bu[4] = {0, 2 / 40.0f, 38 / 40.0f, 1}, bv[4] = {0, 4 / 40.0f, 36 / 40.0f, 1};
    const float ou[4] = {0, 1 / 3.0f, 2 / 3.0f, 1};
    for (int k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(bu[k % 4], t[4 * k]) << k;
        EXPECT_FLOAT_EQ(bv[k / 4], t[4 * k + 1]) << k;
        EXPECT_NEAR(ou[k % 4], t[4 * k + 2], 1e-6f) << k;
        EXPECT_NEAR(ou[k / 4], t[4 * k + 3], 1e-6f) << k;
    }
    // Without a frame grid the whole border lies over the rect as the centre cell.
    CKolvarSurface* plain = NewSurface(30, 30, kGreen);
    ASSERT_EQ(30, plain->GetFrameWidth()) << "one cell, the whole image";
    frame->SetBorderImage(plain);
    ASSERT_TRUE(frame->ComputeSlices(R(100, 100, 300, 200), &context));
    EXPECT_FLOAT_EQ(p[0], p[2]);
    EXPECT_FLOAT_EQ(p[4], p[6]);
    EXPECT_FLOAT_EQ(0.0f, t[4 * 5 + 2]);
    EXPECT_FLOAT_EQ(1.0f, t[4 * 10 + 3]);
    // An empty rect, or no border, gives no slices.
    EXPECT_FALSE(frame->ComputeSlices(R(100, 100, 100, 200), &context));
    frame->SetBorderImage(nullptr);
    EXPECT_FALSE(frame->ComputeSlices(R(100, 100, 300, 200), &context));
}

TEST_F(Frame, EighteenTrianglesCoverTheNineCells)
{
    const uint8_t* i = CFrameWidget::GetIndices();
    const uint8_t first[6] = {0, 4, 5, 5, 1, 0}, last[6] = {10, 14, 15, 15, 11, 10};
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(first[n], i[n]);
        EXPECT_EQ(last[n], i[48 + n]);
    }
    // Every vertex but none outside the grid is used.
    int used[16] = {};
    for (int n = 0; n < CFrameWidget::INDEX_COUNT; ++n) {
        ASSERT_LT(i[n], 16);
        ++used[i[n]];
    }
    for (int v = 0; v < 16; ++v)
        EXPECT_GT(used[v], 0) << v;
}

TEST_F(Frame, ImagesKeepOneReferenceEach)
{
    CKolvarSurface* border = Held("border", NewBorder());
    CKolvarSurface* mask = Held("mask", NewMask());
    frame->SetBorderImage(border);
    frame->SetBorderImage(border);
    EXPECT_EQ(2, owner.provider.RefsOf(border)) << "the same border again changes nothing";
    frame->SetMaskImage(mask);
    EXPECT_EQ(2, owner.provider.RefsOf(mask));

    // A copy shares what the provider holds; an image only this frame holds stays its own.
    frame->SetImage(NewSurface(4, 4, kBlue));
    CWidget* copy = frame->Clone();
    CFrameWidget* c = CFrameWidget::Cast(copy);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(border, c->GetBorderImage());
    EXPECT_EQ(mask, c->GetMaskImage());
    EXPECT_EQ(3, owner.provider.RefsOf(border));
    copy->Shutdown();
    delete copy;
    EXPECT_EQ(2, owner.provider.RefsOf(border));
    frame->SetMaskImage(nullptr);
    EXPECT_EQ(1, owner.provider.RefsOf(mask));
    EXPECT_EQ(nullptr, frame->GetMaskImage());
    EXPECT_EQ(0, CFrameWidget().Init(nullptr, &owner.provider, R(0, 0, 1, 1))) << "no owner";
}

TEST_F(Frame, ASoftwareSurfaceGetsThePlainImage)
{
    CKolvarSurface* target = NewSurface(400, 300, 0xFF000000u);
    frame->SetImage(NewSurface(40, 40, kBlue));
    frame->SetBorderImage(NewBorder());
    frame->SetMaskImage(NewMask());
    frame->Update(0.1f);
    EXPECT_EQ(nullptr, frame->GetProgram()) << "no GLES2 screen to build the program on";
    EXPECT_EQ(1, frame->Render(target));
    // The software blend by alpha may round a full channel to 254.
    EXPECT_GE(target->GetPixel(105, 105) & 0xFFFFFFu, 0xFEu) << "the background, no border";
    EXPECT_GE(target->GetPixel(295, 195) & 0xFFFFFFu, 0xFEu);
    EXPECT_EQ(0u, target->GetPixel(305, 150) & 0xFFFFFFu);
    target->Release();
    delete target;
}

TEST_F(FrameScreen, CornersKeepTheirPixelSizeAndTheMaskCutsThePanel)
{
    const CKolvarRect rects[] = {R(100, 100, 250, 200), R(300, 40, 760, 440)};
    m_screen.FillRect(kGrey, nullptr);
    for (const CKolvarRect& r : rects) {
        CFrameWidget* f = Make(r, true);
        ASSERT_EQ(1, f->Render(&m_screen));
        ASSERT_NE(nullptr, f->GetProgram()) << "built on the first draw";
    }
    // Corners are drawn texel for texel; edges and centre are stretched, so the filter blends
    // their first pixels with the cell before: each is probed where its own texels alone show.
    for (const CKolvarRect& r : rects) {
        SCOPED_TRACE(Rect(r));
        const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
        EXPECT_EQ((CRGB{128, 128, 128}), Read(r.left + 5, r.top + 5)) << "the clear mask shows the backdrop";
        EXPECT_EQ((CRGB{255, 0, 0}), Read(r.right - 10, r.top + 3)) << "top-right corner, its left column";
        EXPECT_LT(Read(r.right - 11, r.top + 3).r, 200) << "the top edge begins 10 px in";
        EXPECT_EQ((CRGB{255, 0, 0}), Read(r.right - 3, r.bottom - 10)) << "bottom-right corner, its top row";
        EXPECT_LT(Read(r.right - 3, r.bottom - 11).r, 200) << "the right edge ends 10 px in";
        EXPECT_EQ((CRGB{255, 0, 0}), Read(r.left + 9, r.bottom - 1)) << "bottom-left corner";
        EXPECT_EQ((CRGB{0, 255, 0}), Read(mx, r.top + 4)) << "top edge";
        EXPECT_EQ((CRGB{0, 255, 0}), Read(r.left + 9, my)) << "left edge";
        EXPECT_EQ((CRGB{0, 0, 255}), Read(mx, my)) << "centre";
        EXPECT_EQ((CRGB{128, 128, 128}), Read(r.right + 3, r.top + 5)) << "outside";
    }
    // Both frames hold the one shared program.
    ASSERT_EQ(1u, owner.provider.programs.size());
    CKolvar3DProgram* shared = owner.provider.programs.begin()->second;
    EXPECT_EQ("framewidget_shader", owner.provider.programs.begin()->first);
    EXPECT_EQ(shared, made[0]->GetProgram());
    EXPECT_EQ(shared, made[1]->GetProgram());
    EXPECT_EQ(2, owner.provider.RefsOf(shared));
    // The GL state the screen's own draws rely on is back.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(0, program);
    CKolvarRect r;
    m_screen.FillRect(0xFFFFFF00u, &(r = R(0, 0, 20, 20)));
    EXPECT_EQ((CRGB{255, 255, 0}), Read(10, 10)) << "the screen draws as before";
}

TEST_F(FrameScreen, WithoutAMaskTheBackgroundIsAPlainImage)
{
    m_screen.FillRect(kGrey, nullptr);
    CFrameWidget* f = Make(R(100, 100, 250, 200), false);
    ASSERT_EQ(1, f->Render(&m_screen));
    EXPECT_EQ((CRGB{0, 0, 255}), Read(103, 103)) << "no border drawn";
    EXPECT_EQ((CRGB{0, 0, 255}), Read(247, 197));
    EXPECT_EQ((CRGB{128, 128, 128}), Read(253, 150));
}

TEST_F(Frame, FrameElement)
{
    CKolvarSurface* background = Held("bg.png", NewSurface(40, 40, kBlue));
    CKolvarSurface* border = Held("border.png", NewSurface(30, 30, kGreen));
    CKolvarSurface* mask = Held("mask.png", NewMask());
    owner.provider.files["t.xml"] =
        "<screen><element name=\"f\" type=\"frame\"><background_image path=\"bg.png\"/>"
        "<border_image path=\"border.png\" frames_x=\"3\" frames_y=\"3\"/><mask_image path=\"mask.png\"/>"
        "</element><element name=\"g\" type=\"frame\"/></screen>";
    CWidget* top = new CWidget();
    top->Init(&owner, nullptr, R(0, 0, 800, 480));
    CUIXMLLoader loader;
    loader.Init(&owner, nullptr, nullptr, top, nullptr, nullptr);
    EXPECT_EQ(1, loader.LoadFileDocument("t.xml"));
    loader.Release();
    CFrameWidget* f = CFrameWidget::Cast(top->FindChild(CKolvarString("f"), 0));
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(background, f->GetImage());
    EXPECT_EQ(border, f->GetBorderImage());
    EXPECT_EQ(mask, f->GetMaskImage());
    EXPECT_EQ(10, border->GetFrameWidth()) << "a third of the border";
    EXPECT_EQ(2, owner.provider.RefsOf(border)) << "the loader's reference went back";
    EXPECT_TRUE(f->IsTransparent());
    CFrameWidget* g = CFrameWidget::Cast(top->FindChild(CKolvarString("g"), 0));
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(nullptr, g->GetMaskImage());
    top->Shutdown();
    delete top;
}
