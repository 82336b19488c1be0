// The software draws keep a surface's GL texture copy current: each one that changes pixels leaves
// the lock mode at 0 and uploads, and an image draw uploads its source's copy as well.
#include <gtest/gtest.h>

#include "DisplayRequirement.h"

#include <cstdlib>
#include <functional>
#include <vector>

#include "EglTestContext.h"
#include "GlTextureRecorder.h"
#include "SurfaceTestHelpers.h"

namespace {

// Gives each test its own GL context and an empty recorder of texture calls.
class SurfaceDrawTexture : public ::testing::Test {
protected:
    void SetUp() override
    {
        KOLVAR_SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(m_gl.Open());
        // Assigned after the context is open, so calls recorded earlier do not count in the test.
        g_glTextures = CGlTextureRecorder();
    }

    // GoogleTest calls this even when SetUp skipped or failed, so Close also runs when Open was
    // not reached.
    void TearDown() override { m_gl.Close(); }

    CEglTestContext m_gl;
};

} // namespace

TEST_F(SurfaceDrawTexture, EveryDrawThatChangesPixelsUploads)
{
    // The first matches the 2 × 2 source in size; the second lies wholly off the 4 × 4 surface.
    const CKolvarRect inside = MakeRect(0, 0, 2, 2), outside = MakeRect(-9, -9, -1, -1);
    struct Case {
        const char* name;
        // Takes the target, the source and the area. DrawLine uses the area's corners as end
        // points, and DrawImage uses its top left corner as the position.
        std::function<int(CKolvarSurface&, CKolvarSurface&, const CKolvarRect*)> draw;
    } cases[] = {
        {"FillRect", [](CKolvarSurface& s, CKolvarSurface&, const CKolvarRect* r) {
             return s.FillRect(0xFF102030, r);
         }},
        {"FillGradient", [](CKolvarSurface& s, CKolvarSurface&, const CKolvarRect* r) {
             return s.FillGradient(0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF, r);
         }},
        {"BlendRect", [](CKolvarSurface& s, CKolvarSurface&, const CKolvarRect* r) {
             return s.BlendRect(0x80FF8040, r);
         }},
        {"DarkenRect", [](CKolvarSurface& s, CKolvarSurface&, const CKolvarRect* r) {
             return s.DarkenRect(r, 0.5f);
         }},
        {"DrawLine", [](CKolvarSurface& s, CKolvarSurface&, const CKolvarRect* r) {
             return s.DrawLine(r->left, r->top, r->right, r->bottom, 0xFFFFFFFF, 0xFF000000);
         }},
        {"FillRadialGradient", [](CKolvarSurface& s, CKolvarSurface&, const CKolvarRect* r) {
             return s.FillRadialGradient(0xFF000000, 0xFFFFFFFF, 1.0f, r);
         }},
        {"DrawImage", [](CKolvarSurface& s, CKolvarSurface& source, const CKolvarRect* r) {
             return s.DrawImage(r->left, r->top, &source, nullptr, KE_BLT_ALPHA);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKolvarSurface s, source;
        MakeSurface(s, KE_PIXELFORMAT_RGBA8888, 4, 4, 0xC0);
        MakeSurface(source, KE_PIXELFORMAT_RGBA8888, 2, 2, 0x80);
        ASSERT_EQ(s.CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), KE_OK);
        ASSERT_EQ(source.CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), KE_OK);

        // Nothing drawn: nothing goes up.
        g_glTextures.Clear();
        // Set to a nonzero mode first, so the 0 read afterwards is the draw's doing. A draw that
        // changes nothing still resets the mode but uploads nothing.
        s.SetLockMode(KE_LOCK_READ_ONLY);
        EXPECT_EQ(c.draw(s, source, &outside), KE_OK);
        EXPECT_EQ(s.GetLockMode(), 0);
        EXPECT_TRUE(g_glTextures.Of(CGlTextureCall::kSubImage).empty());

        s.SetLockMode(KE_LOCK_READ_ONLY);
        source.SetLockMode(KE_LOCK_READ_ONLY);
        EXPECT_EQ(c.draw(s, source, &inside), KE_OK);
        EXPECT_EQ(s.GetLockMode(), 0);
        // The recorder was found empty just before, so these uploads belong to the second draw.
        const std::vector<CGlTextureCall> uploads = g_glTextures.Of(CGlTextureCall::kSubImage);
        ASSERT_FALSE(uploads.empty());
        // Reads the texture back from GL, which shows that the upload carried the new pixels and
        // not just that a call was made.
        EXPECT_EQ(ReadTextureLevel(s.GetTexture(), 0, 4, 4), Buffer(s));
        if (std::string(c.name) == "DrawImage") {
            EXPECT_EQ(source.GetLockMode(), 0);
            // One upload for the destination and one for the source.
            EXPECT_EQ(uploads.size(), 2u);
        }
        s.Release();
        source.Release();
    }
}
