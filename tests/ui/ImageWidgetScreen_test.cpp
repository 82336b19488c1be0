// The image widget on the real GLES2 screen: a stretched picture is drawn exactly as under a clip of
// its own rectangle, inside the clip it was given or reaching out of it, and the clip comes back.
#include "../graphics/GlesTestWindow.h"

#include <vector>

#include "ImageWidget.h"
#include "KolvarSurface.h"
#include "UITestSupport.h"

namespace {

// A picture whose every pixel differs from its neighbours, so any change of the stretch shows.
CKolvarSurface* NewPattern(int w, int h)
{
    CKolvarSurface* s = CKolvarSurface::New();
    CKolvarSurfaceDesc desc(w, h, KE_PIXELFORMAT_ARGB8888);
    if (s->Create(nullptr, &desc) != 1) {
        delete s;
        return nullptr;
    }
    // A step in x moves red by 37 and a step in y moves green by 53, both modulo 256, so adjacent
    // pixels differ: red is 222 at x = 6 and wraps to 3 at x = 7.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s->SetPixel(x, y, 0xFF000000u | uint32_t(x * 37 % 256) << 16 | uint32_t(y * 53 % 256) << 8 |
                                  uint32_t((x + y) * 11 % 256));
    s->CreateDefaultTexture(0);
    return s;
}

class ImageScreen : public GlesScreenTest {
protected:
    std::vector<uint8_t> Shot()
    {
        // Four bytes a pixel, the RGBA layout glReadPixels is asked for. GL returns the bottom row
        // first, which does no harm because two shots are only compared with each other.
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

}  // namespace

TEST_F(ImageScreen, AStretchedPictureDrawsAsUnderAClipOfItsOwnRect)
{
    CFakeOwner owner;
    CKolvarSurface* pattern = NewPattern(23, 17);
    ASSERT_NE(pattern, nullptr);
    // kept is the clip set on the screen before the draw, rect the widget's own rectangle. A flags
    // value of 0 stands for the unscaled draw.
    struct CCase {
        const char* what;
        uint32_t flags;
        uint32_t blend;
        CKolvarRect kept;
        CKolvarRect rect;
    } cases[] = {
        {"inside the whole screen", CImageWidget::DRAW, 0xFFFFFFFFu, R(0, 0, kWidth, kHeight), R(13, 17, 211, 129)},
        {"inside a smaller clip", CImageWidget::DRAW, 0xFFFFFFFFu, R(10, 10, 300, 200), R(13, 17, 211, 129)},
        {"reaching out of the clip", CImageWidget::DRAW, 0xFFFFFFFFu, R(50, 40, 150, 100), R(13, 17, 211, 129)},
        {"tinted", CImageWidget::DRAW, 0x80FFC040u, R(0, 0, kWidth, kHeight), R(101, 57, 377, 301)},
        {"tinted out of the clip", CImageWidget::DRAW, 0x80FFC040u, R(120, 60, 300, 200), R(101, 57, 377, 301)},
        {"clipping off", CImageWidget::DRAW | CImageWidget::SKIP_CLIPPING, 0xFFFFFFFFu, R(0, 0, 400, 300),
         R(5, 7, 333, 222)},
        {"unscaled at the corner, larger than its rect", 0, 0xFFFFFFFFu, R(0, 0, kWidth, kHeight),
         R(40, 40, 50, 50)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CImageWidget* image = new CImageWidget();
        ASSERT_EQ(image->Init(&owner, &owner.provider, c.rect), 1);
        owner.provider.Hold(pattern);  // the test's, lent through the provider
        image->SetImage(pattern);
        image->SetDrawFlags(c.flags);
        image->SetBlendColor(c.blend);

        glClear(GL_COLOR_BUFFER_BIT);
        m_screen.SetClipRect(&c.kept);
        EXPECT_EQ(image->DrawSelf(&m_screen, c.rect), 1);
        EXPECT_EQ(m_screen.GetClipRect().left, c.kept.left) << "the clip comes back";
        EXPECT_EQ(m_screen.GetClipRect().bottom, c.kept.bottom);
        // The widget's frame must be read back before the clear below, since the reference is
        // drawn into the same framebuffer.
        const std::vector<uint8_t> drawn = Shot();

        // The same picture under a clip of its own rectangle, as the screen draws it.
        glClear(GL_COLOR_BUFFER_BIT);
        CKolvarRect own = c.rect;
        // The overlap of the two rectangles: the larger left and top, the smaller right and
        // bottom. With kept 10,10,300,200 and rect 13,17,211,129 it is the rect itself; with kept
        // 50,40,150,100 it is kept.
        own.Set(c.kept.left > own.left ? c.kept.left : own.left, c.kept.top > own.top ? c.kept.top : own.top,
                c.kept.right < own.right ? c.kept.right : own.right,
                c.kept.bottom < own.bottom ? c.kept.bottom : own.bottom);
        m_screen.SetClipRect((c.flags & CImageWidget::SKIP_CLIPPING) ? nullptr : &own);
        // The reference call has to match the case: unscaled for flags 0, plain stretch for an
        // opaque white blend, tinted stretch for the rest.
        if (c.flags == 0)
            m_screen.DrawImage(c.rect.left, c.rect.top, pattern, nullptr, KE_BLT_ALPHA);
        else if (c.blend == 0xFFFFFFFFu)
            m_screen.DrawImageStretched(&c.rect, pattern, nullptr, KE_BLT_ALPHA);
        else
            m_screen.DrawImageStretchedTinted(&c.rect, pattern, nullptr, c.blend, KE_BLT_ALPHA);
        EXPECT_TRUE(Shot() == drawn);
        // Two blank frames would also compare equal, so the pixels with some colour are counted,
        // alpha left out. The smallest case covers 10 by 10 pixels, 100 in all, well above the 50
        // asked for.
        int inked = 0;
        for (size_t i = 0; i < drawn.size(); i += 4)
            inked += drawn[i] + drawn[i + 1] + drawn[i + 2] > 0;
        EXPECT_GT(inked, 50);

        image->Shutdown();
        delete image;
    }
    m_screen.SetClipRect(nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The pattern is shared by the cases and goes only after the last widget has been shut down.
    pattern->Release();
    delete pattern;
}
