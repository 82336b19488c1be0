// The screen's own bindings: with SetBindingsOwned the screen trusts the program and textures it
// bound itself and asks GL nothing, draws exactly what it draws when it asks, and binds again after
// ForgetBindings, texture uploads and RecreateContext.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GlCallCounter.h"
#include "GlesTestWindow.h"
#include "KolvarSurface.h"

namespace {

class GlesBindingsTest : public GlesScreenTest {
protected:
    void SetUp() override
    {
        GlesScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int i = 0; i < 3; ++i) {
            CKolvarSurfaceDesc desc(24 + 8 * i, 16 + 4 * i, KE_PIXELFORMAT_RGBA8888, KE_SURFACE_CREATE_TEXTURE);
            ASSERT_EQ(m_images[i].Create(nullptr, &desc), KE_OK);
            uint8_t* p = m_images[i].GetPixels();
            for (int k = 0; k < m_images[i].GetBufferSize(); ++k)
                p[k] = static_cast<uint8_t>(k * (7 + 2 * i) + 40 * i);
            ASSERT_EQ(m_images[i].UpdateTexture(), KE_OK);
        }
    }
    void TearDown() override
    {
        for (CKolvarSurface& image : m_images)
            image.Release();
        GlesScreenTest::TearDown();
    }

    // A frame of every kind of quad, programs and textures changing between them, with a texture
    // update in the middle; the frame as read back.
    std::vector<uint8_t> DrawScene()
    {
        m_screen.FillRect(0xFF000000, nullptr);
        for (int i = 0; i < 30; ++i) {
            CKolvarSurface* image = &m_images[i % 3];
            const int x = (i * 37) % 700, y = (i * 53) % 400;
            switch (i % 5) {
            case 0: m_screen.DrawImage(x, y, image, nullptr, 0); break;
            case 1: m_screen.DrawImage(x, y, image, nullptr, KE_BLT_ALPHA); break;
            case 2: m_screen.DrawImageTinted(x, y, image, nullptr, 0xC0FF8040, 0); break;
            case 3: m_screen.DrawImageTinted(x, y, image, nullptr, 0xFF40FF80, KE_BLT_COLORIZE); break;
            default: {
                CKolvarRect r;
                r.Set(x, y, x + 30, y + 20);
                m_screen.FillGradient(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, &r);
                break;
            }
            }
            if (i == 14) {
                m_images[1].SetPixel(3, 3, 0xFF00FFFF);   // an upload between two draws
                m_screen.DrawLine(0, 0, 799, 479, 0xFFFFFFFF, 0xFF00FFFF);
            }
        }
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    CKolvarSurface m_images[3];
};

} // namespace

TEST_F(GlesBindingsTest, OwnedBindingsDrawTheSameAndAskGlNothing)
{
    // Both frames start from the same images: the pixel the frame changes is set back first.
    m_images[1].SetPixel(3, 3, 0);
    ResetGlCallCounts();
    const std::vector<uint8_t> asking = DrawScene();
    const int askingUses = g_glCalls.useProgram;
    EXPECT_GT(g_glCalls.getIntegerv, 0);

    m_images[1].SetPixel(3, 3, 0);
    m_screen.SetBindingsOwned(true);
    ResetGlCallCounts();
    const std::vector<uint8_t> owned = DrawScene();
    EXPECT_EQ(0, g_glCalls.getIntegerv);
    EXPECT_LE(g_glCalls.useProgram, askingUses + 1);   // the first bind after the change
    EXPECT_TRUE(owned == asking);

    // Consecutive draws of one image bind nothing again.
    ResetGlCallCounts();
    for (int i = 0; i < 5; ++i)
        m_screen.DrawImage(10 * i, 10, &m_images[0], nullptr, 0);
    EXPECT_LE(g_glCalls.useProgram, 1);
    EXPECT_LE(g_glCalls.bindTexture, 1);
    EXPECT_EQ(0, g_glCalls.getIntegerv);
    m_screen.SetBindingsOwned(false);
}

TEST_F(GlesBindingsTest, RawGlCallersSayForgetBindings)
{
    m_screen.SetBindingsOwned(true);
    m_screen.FillRect(0xFF000000, nullptr);
    m_screen.DrawImage(0, 0, &m_images[0], nullptr, 0);
    const CRGB first = Read(2, 2);

    // Another part's program and texture, said.
    glUseProgram(m_screen.GetGlyphProgram()->GetProgram());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_images[2].GetTexture());
    CKolvarGraphicsExt_GLES2::ForgetBindings();
    ResetGlCallCounts();
    m_screen.DrawImage(100, 100, &m_images[0], nullptr, 0);
    EXPECT_EQ(1, g_glCalls.useProgram);
    EXPECT_EQ(1, g_glCalls.bindTexture);
    EXPECT_EQ(0, g_glCalls.getIntegerv);
    const CRGB again = Read(102, 102);
    EXPECT_EQ(first.r, again.r);
    EXPECT_EQ(first.g, again.g);
    EXPECT_EQ(first.b, again.b);

    // A lost context: the new one starts with nothing bound that the screen remembers.
    for (CKolvarSurface& image : m_images)
        image.DeleteTexture();
    ASSERT_EQ(KE_OK, m_screen.RecreateContext());
    ASSERT_EQ(KE_OK, m_screen.Resize(kWidth, kHeight));
    for (CKolvarSurface& image : m_images)
        ASSERT_EQ(KE_OK, image.ReloadTexture());
    EXPECT_TRUE(m_screen.GetBindingsOwned());
    m_screen.FillRect(0xFF000000, nullptr);
    m_screen.DrawImage(0, 0, &m_images[0], nullptr, 0);
    const CRGB recreated = Read(2, 2);
    EXPECT_EQ(first.r, recreated.r);
    EXPECT_EQ(first.g, recreated.g);
    EXPECT_EQ(first.b, recreated.b);
    m_screen.SetBindingsOwned(false);
}

TEST_F(GlesBindingsTest, OwnedBindingsOnAnUntrackedUnitLeaveTheTrackedOnesRight)
{
    m_screen.SetBindingsOwned(true);
    m_screen.BindTexture(GL_TEXTURE0, m_images[0].GetTexture());
    // A unit beyond the tracked ones, then unit 0 again with another texture.
    m_screen.BindTexture(GL_TEXTURE0 + 6, m_images[1].GetTexture());
    EXPECT_TRUE(m_screen.BindTexture(GL_TEXTURE0, m_images[2].GetTexture()));
    GLint active = 0, onZero = 0, onSix = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(GL_TEXTURE0, active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &onZero);
    EXPECT_EQ(m_images[2].GetTexture(), static_cast<unsigned int>(onZero));
    glActiveTexture(GL_TEXTURE0 + 6);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &onSix);
    EXPECT_EQ(m_images[1].GetTexture(), static_cast<unsigned int>(onSix));
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    CKolvarGraphicsExt_GLES2::ForgetBindings();
    m_screen.SetBindingsOwned(false);
}
