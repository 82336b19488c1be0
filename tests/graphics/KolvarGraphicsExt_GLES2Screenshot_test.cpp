#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GlesTestWindow.h"

namespace {

// The colour ImageMagick reads at (x, y) of an image file, as "RRGGBB".
std::string PixelOf(const std::string& file, int x, int y)
{
    const std::string command = "convert '" + file + "' -format '%[hex:p{" + std::to_string(x) +
                                "," + std::to_string(y) + "}]' info: 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[64];
        while (fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        pclose(pipe);
    }
    return out.substr(0, 6);
}

// Within a few steps per channel: gradients are interpolated at pixel centres.
bool Matches(const std::string& rgb, const char* expected)
{
    if (rgb.size() != 6)
        return false;
    const long got = std::stol(rgb, nullptr, 16), want = std::stol(expected, nullptr, 16);
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(((got >> shift) & 0xFF) - ((want >> shift) & 0xFF)) > 4)
            return false;
    return true;
}

void DrawScene(CKolvarGraphicsExt_GLES2& screen)
{
    screen.FillRect(0xFF183050, nullptr);
    CKolvarRect band;
    band.Set(40, 40, 360, 200);
    screen.FillGradient(0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF0000FF, &band);
    CKolvarRect panel;
    panel.Set(440, 40, 760, 200);
    screen.FillRect(0xFF808080, &panel);
    CKolvarRect darker;
    darker.Set(600, 40, 760, 200);
    screen.DarkenRect(&darker, 0.5f);
    CKolvarRect glow;
    glow.Set(440, 260, 760, 440);
    screen.BlendRect(0x80FF8000, &glow);
    for (int i = 0; i < 10; ++i)
        screen.DrawLine(40, 260 + i * 18, 360, 440 - i * 18, 0xFFFFFFFF, 0xFF00FFFF);
}

}  // namespace

// What reaches the X server after Present, grabbed by ImageMagick from the root window. Other test
// processes may map windows over this one for a moment, so a grab that shows them is taken again.
TEST_F(GlesScreenTest, PresentedFrameReachesTheWindow)
{
    const std::string file = std::string(KOLVAR_BINARY_DIR) + "/tests/graphics/gles_screenshot.png";
    struct Probe {
        int x, y;
        const char* rgb;
    } probes[] = {
        {20, 20, "183050"},    // clear colour
        {40, 40, "FF0000"},    // gradient's top-left corner
        {500, 100, "808080"},  // grey panel
        {700, 100, "404040"},  // its darkened half
        {600, 350, "987050"},  // 0x183050 + (0x80, 0x40, 0) from the blended orange
    };
    bool shown = false;
    for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
        XRaiseWindow(m_window.m_display, m_window.m_window);
        XSync(m_window.m_display, 0);
        DrawScene(m_screen);
        glFinish();
        m_screen.Present();
        ASSERT_EQ(0, std::system(("import -window root '" + file + "'").c_str()));
        shown = true;
        for (const Probe& p : probes)
            shown = shown && Matches(PixelOf(file, p.x, p.y), p.rgb);
        if (!shown)
            usleep(100000);
    }
    for (const Probe& p : probes)
        EXPECT_TRUE(Matches(PixelOf(file, p.x, p.y), p.rgb))
            << p.x << ", " << p.y << ": " << PixelOf(file, p.x, p.y) << " for " << p.rgb;
}
