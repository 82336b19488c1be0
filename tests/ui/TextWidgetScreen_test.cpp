// The text widget on the real GLES2 screen: a label keeps its laid-out glyphs from one frame to the
// next, and after any change of its text, rectangle, font, the font's scale, its colour, alignment
// or masking, or a lost context, it draws exactly what the font draws for the same text afresh.
#include "../graphics/FontTestSupport.h"

#include <functional>
#include <string>
#include <vector>

#include "KolvarBitmapFont.h"
#include "KolvarStatus.h"
#include "TextWidget.h"
#include "UITestSupport.h"

namespace {

class TextScreen : public FontScreenTest {
protected:
    void SetUp() override
    {
        FontScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(m_font.LoadDefault(&m_provider), KE_OK);
        const std::string command = std::string(KOLVAR_PYTHON) + " " KOLVAR_SOURCE_DIR "/tools/assets/mkfont '" +
                                    m_folder.File("sans16.xml") +
                                    "' --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --size 16"
                                    " --page-size 256 --page-name '" +
                                    m_folder.File("sans16.png") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_EQ(m_other.LoadFromFile(&m_provider, CKolvarString(m_folder.File("sans16.xml").c_str()), 0), KE_OK);
        // Both fonts are the test's, lent to the widget through the provider.
        m_owner.provider.Hold(&m_font);
        m_owner.provider.Hold(&m_other);
        m_root = new CWidget();
        m_root->Init(&m_owner, &m_owner.provider, R(0, 0, kWidth, kHeight));
        m_label = new CTextWidget();
        m_label->InitWithFont(&m_owner, &m_owner.provider, R(40, 60, 300, 160), &m_font);
        m_root->AddChild(m_label);
    }
    void TearDown() override
    {
        if (m_root) {
            m_root->Shutdown();
            delete m_root;
        }
        m_font.Unload();
        m_other.Unload();
        FontScreenTest::TearDown();
    }

    std::vector<uint8_t> Shot()
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The frame as the widget tree draws it.
    std::vector<uint8_t> Frame()
    {
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(m_root->Render(&m_screen), 1);
        return Shot();
    }
    // The same label drawn by its font afresh, without a kept layout.
    std::vector<uint8_t> Fresh()
    {
        glClear(GL_COLOR_BUFFER_BIT);
        m_label->GetFont()->DrawText(m_label->GetRect(), &m_screen, m_label->GetShownText(), m_label->GetIdleColor(),
                                     m_label->GetAlignment() | KE_BLT_ALPHA, nullptr);
        return Shot();
    }

    CScratchFolder m_folder;
    CKolvarBitmapFont m_font;
    CKolvarBitmapFont m_other;
    CFakeOwner m_owner;
    CWidget* m_root = nullptr;
    CTextWidget* m_label = nullptr;
};

}  // namespace

TEST_F(TextScreen, ALabelDrawsItsNewLayoutAfterEachChange)
{
    m_label->SetAlignment(KE_TEXT_WRAP);
    m_label->SetText(CKolvarString("A label that wraps $COLOR=0xFF40FF40in green over lines"));
    struct CStep {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"first frame", [] {}},
        {"another text", [&] { m_label->SetText(CKolvarString("Another label that wraps over two lines")); }},
        {"narrower", [&] { m_label->SetRect(R(40, 60, 200, 160)); }},
        {"moved", [&] { m_label->SetRect(R(120, 200, 280, 300)); }},
        {"another font", [&] { m_label->SetFont(&m_other); }},
        {"the font's scale", [&] { m_other.SetScale(2.0f); }},
        {"another colour", [&] { m_label->SetColor(0xFFFFC000); }},
        {"centred", [&] { m_label->SetAlignment(KE_TEXT_WRAP | KE_BLT_CENTER_X | KE_BLT_CENTER_Y); }},
        {"masked", [&] { m_label->SetMasked(true); }},
        {"the first font again", [&] {
             m_label->SetMasked(false);
             m_label->SetFont(&m_font);
         }},
        {"the context lost and made again", [&] {
             m_font.ReleaseTextures();
             m_screen.DestroyContext();
             ASSERT_EQ(m_screen.RecreateContext(), 1);
             ASSERT_EQ(m_screen.Resize(kWidth, kHeight), 1);
             m_font.ReloadTextures();
             // A different picture from the step before, so a stale draw could not pass.
             m_label->SetText(CKolvarString("After the context came back"));
         }},
    };
    std::vector<uint8_t> before;
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<uint8_t> fresh = Fresh();
        EXPECT_TRUE(Frame() == fresh);
        // The next frame, from the kept layout, is the same picture.
        EXPECT_TRUE(Frame() == fresh);
        EXPECT_FALSE(fresh == before);
        before = fresh;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
