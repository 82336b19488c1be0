// Partial frames: a frame drawn inside a limit over the kept previous frame, read back from GL and
// from what reached the X server's window.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <vector>

#include "../x11/KolvarTestApplication.h"
#include "GlesTestWindow.h"

namespace {

// A screen like a match's: a background, panels, a widget-style clip set and dropped, a cleared
// box, a blended glow and a bar of the given length in [kBarLeft, kBarLeft + 300).
const int kBarLeft = 200, kBarTop = 20, kBarBottom = 44;

void DrawScene(CKolvarGraphicsExt_GLES2& screen, int barLength, uint32_t background)
{
    screen.FillRect(background, nullptr);
    CKolvarRect band;
    band.Set(0, 0, 800, 64);
    screen.FillGradient(0xFF203040, 0xFF304050, 0xFF405060, 0xFF102030, &band);
    CKolvarRect clip;
    clip.Set(180, 10, 520, 54);
    screen.SetClipRect(&clip);
    CKolvarRect track;
    track.Set(150, kBarTop - 4, 560, kBarBottom + 4);  // wider than the clip
    screen.FillRect(0xFF101010, &track);
    screen.SetClipRect(&clip);  // the fill above dropped the scissor, as widgets expect
    CKolvarRect fill;
    fill.Set(kBarLeft, kBarTop, kBarLeft + barLength, kBarBottom);
    screen.FillGradient(0xFF20C040, 0xFFC0C020, 0xFFC0C020, 0xFF20C040, &fill);
    CKolvarRect shine;
    shine.Set(kBarLeft, kBarTop, kBarLeft + 300, kBarTop + 8);
    screen.BlendRect(0x40FFFFFF, &shine);
    screen.SetClipRect(nullptr);
    CKolvarRect board;
    board.Set(160, 80, 640, 470);
    screen.FillRect(0xFF302010, &board);
    for (int i = 0; i < 12; ++i)
        screen.DrawLine(160, 80 + i * 30, 640, 470 - i * 30, 0xFFFFFFFF, 0xFF00FFFF);
    CKolvarRect glow;
    glow.Set(100, 0, 700, 480);
    screen.BlendRect(0x30FF8000, &glow);
}

class GlesPartialFrameTest : public GlesScreenTest {
protected:
    // An X server of its own: on a shared one other tests' windows, mapped or raised over this
    // one, take what a present showed.
    void SetUp() override
    {
        KOLVAR_SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(m_server.Use());
        GlesScreenTest::SetUp();
    }

    CPrivateServer m_server;

    // The whole back buffer, RGB per pixel, rows from the top.
    std::vector<uint8_t> ReadBack()
    {
        std::vector<uint8_t> rgba(kWidth * kHeight * 4), rgb;
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        rgb.reserve(kWidth * kHeight * 3);
        for (int y = kHeight - 1; y >= 0; --y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb.push_back(rgba[(y * kWidth + x) * 4 + c]);
        return rgb;
    }

    // The window on top of other tests' windows on a shared display.
    void Raise()
    {
        XRaiseWindow(m_window.m_display, m_window.m_window);
        XSync(m_window.m_display, 0);
    }

    // What the X server holds for the window, in the same form.
    std::vector<uint8_t> Grab()
    {
        Raise();
        XImage* image = XGetImage(m_window.m_display, m_window.m_window, 0, 0, kWidth, kHeight,
                                  AllPlanes, ZPixmap);
        if (!image)
            return {};
        std::vector<uint8_t> rgb;
        rgb.reserve(kWidth * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                rgb.push_back((p >> 16) & 0xFF);
                rgb.push_back((p >> 8) & 0xFF);
                rgb.push_back(p & 0xFF);
            }
        XDestroyImage(image);
        return rgb;
    }

    static int CountDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                const CKolvarRect* outside)
    {
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (outside && x >= outside->left && x < outside->right && y >= outside->top &&
                    y < outside->bottom)
                    continue;
                const size_t i = (static_cast<size_t>(y) * kWidth + x) * 3;
                if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])
                    ++count;
            }
        return count;
    }
};

}  // namespace

TEST_F(GlesPartialFrameTest, APartialFrameNeedsAKeptFrame)
{
    if (!m_screen.PreservesFrames())
        GTEST_SKIP() << "this display's surfaces do not keep their back buffer";
    CKolvarRect bar, limit;
    bar.Set(kBarLeft, kBarTop, kBarLeft + 300, kBarBottom);
    EXPECT_FALSE(m_screen.CanDrawPartialFrame()) << "nothing was presented yet";
    EXPECT_FALSE(m_screen.BeginPartialFrame(bar));
    EXPECT_FALSE(m_screen.GetFrameLimit(limit));
    DrawScene(m_screen, 300, 0xFF183050);
    m_screen.Present();
    EXPECT_TRUE(m_screen.CanDrawPartialFrame());
    ASSERT_TRUE(m_screen.BeginPartialFrame(bar));
    EXPECT_FALSE(m_screen.CanDrawPartialFrame()) << "one limit at a time";
    ASSERT_TRUE(m_screen.GetFrameLimit(limit));
    EXPECT_EQ(limit.left, kBarLeft);
    EXPECT_EQ(limit.right, kBarLeft + 300);
    m_screen.Present();
    EXPECT_FALSE(m_screen.GetFrameLimit(limit)) << "the limit ends with its frame";
    ASSERT_EQ(m_screen.Resize(kWidth, kHeight), KE_OK);
    EXPECT_FALSE(m_screen.CanDrawPartialFrame()) << "a new size leaves the kept buffer undefined";
    CKolvarRect outside;
    outside.Set(-50, 400, 2000, 9000);
    m_screen.Present();
    ASSERT_TRUE(m_screen.BeginPartialFrame(outside));
    ASSERT_TRUE(m_screen.GetFrameLimit(limit));
    EXPECT_EQ(limit.left, 0);
    EXPECT_EQ(limit.right, kWidth);
    EXPECT_EQ(limit.bottom, kHeight) << "the limit is cut to the screen";
    m_screen.Present();
}

// Every draw of a partial frame stays inside its limit, whatever clips and clears the drawing sets;
// a partial frame that redraws the whole scene with only the bar changed shows exactly the whole
// frame of that scene, in GL's back buffer and in the window.
TEST_F(GlesPartialFrameTest, APartialFrameShowsWhatAWholeFrameWould)
{
    if (!m_screen.PreservesFrames())
        GTEST_SKIP() << "this display's surfaces do not keep their back buffer";
    CKolvarRect bar;
    bar.Set(kBarLeft, kBarTop, kBarLeft + 300, kBarBottom);

    DrawScene(m_screen, 300, 0xFF183050);
    m_screen.Present();
    const std::vector<uint8_t> first = ReadBack();

    // A scene unlike the first everywhere: outside the limit the first frame stays.
    ASSERT_TRUE(m_screen.BeginPartialFrame(bar));
    DrawScene(m_screen, 120, 0xFF80FF80);
    m_screen.Present();
    const std::vector<uint8_t> mixed = ReadBack();
    EXPECT_EQ(CountDifferences(first, mixed, &bar), 0) << "a draw left the limit";
    EXPECT_GT(CountDifferences(first, mixed, nullptr), 1000) << "the limit was drawn";

    // Back to the first scene whole, then only its bar shorter, partly and whole. Another test's
    // window may be mapped over this one and take what a present showed (a window raised later
    // shows its background there): the window is raised before each present, and the frames are
    // drawn and grabbed again until the window shows the whole frame's pixels.
    std::vector<uint8_t> partial, whole, partialShown, wholeShown;
    for (int attempt = 0; attempt < 10; ++attempt) {
        DrawScene(m_screen, 300, 0xFF183050);
        m_screen.Present();
        ASSERT_TRUE(m_screen.BeginPartialFrame(bar));
        DrawScene(m_screen, 150, 0xFF183050);
        Raise();
        m_screen.Present();
        partial = ReadBack();
        partialShown = Grab();
        DrawScene(m_screen, 150, 0xFF183050);
        Raise();
        m_screen.Present();
        whole = ReadBack();
        wholeShown = Grab();
        if (wholeShown == whole && partialShown == whole)
            break;
        usleep(200000);
    }

    EXPECT_GT(CountDifferences(first, whole, nullptr), 1000) << "the bar's change shows";
    EXPECT_EQ(CountDifferences(partial, whole, nullptr), 0);
    ASSERT_EQ(partialShown.size(), whole.size());
    ASSERT_EQ(wholeShown.size(), whole.size());
    EXPECT_EQ(CountDifferences(wholeShown, whole, nullptr), 0) << "the window shows the back buffer";
    EXPECT_EQ(CountDifferences(partialShown, wholeShown, nullptr), 0)
        << "the window after the partial frame shows what the whole frame showed";
}
