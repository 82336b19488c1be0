// The advert drawn by the application over a screen in both orientations, with the shipped
// platform packs and the offer card of our asset tools in three frames: the engine's software
// raster draws it into a pixel buffer, which is written to build/screenshots for review and read
// back for the dimmed backdrop, the dialog and the picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "FakeNetworkSession.h"
#include "KivoAdvertisement.h"
#include "KivoHostedGame.h"
#include "KivoplayApplication.h"
#include "KolvarSurface.h"
#include "RaviZudaz.h"
#include "KolvarSurfaceDesc.h"
#include "TextWidget.h"
#include "Widget.h"
#include "WidgetType.h"

namespace {

// The application drawing its overlays into a pixel buffer of the test's size.
class CBufferApplication : public CKivoplayApplication {
public:
    CBufferApplication(int width, int height) : pixels((size_t)width * height * 4, 0)
    {
        CKolvarSurfaceDesc desc(width, height, KE_PIXELFORMAT_RGBA8888);
        desc.pitch = width * 4;
        attached = screen.AttachPixels(nullptr, &desc, pixels.data());
    }
    ~CBufferApplication() override { screen.Release(); }
    IKolvarGraphicsContext* GetOverlayContext() override { return &screen; }
    int GetScreenWidth() override { return screen.GetWidth(); }
    int GetScreenHeight() override { return screen.GetHeight(); }
    // The packs the theme looks for in the user data folder are the built ones.
    int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName) override
    {
        out = CKolvarString((std::string(KOLVAR_BINARY_DIR) + "/bin/").c_str());
        out.Append(fileName);
        return 1;
    }
    // The English pack's texts, read from its source.
    const CKolvarString& GetText(int number) override
    {
        static CKolvarString found[2];
        const std::string key = std::to_string(number) + "=";
        std::ifstream in(std::string(KOLVAR_SOURCE_DIR) + "/assets/lang/en.txt");
        std::string line;
        CKolvarString& out = found[number == 1 ? 0 : 1];
        out = CKolvarString();
        while (std::getline(in, line))
            if (line.compare(0, key.size(), key) == 0)
                out = CKolvarString(line.substr(key.size()).c_str());
        return out;
    }

    std::vector<uint8_t> pixels;
    CKolvarSurface screen;
    int attached = 0;
};

class CFreeSession : public CFakeNetworkSession {
public:
    int IsInRoom() override { return 0; }
};

struct Rgb {
    int r, g, b;
};

class AdvertScreen : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    Rgb At(const CBufferApplication& app, int x, int y) const
    {
        const uint8_t* p = &app.pixels[((size_t)y * app.screen.GetWidth() + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // Writes the buffer as a PNG (through a PAM file that ImageMagick converts).
    void Save(const CBufferApplication& app, const std::string& path) const
    {
        const int w = app.screen.GetWidth(), h = app.screen.GetHeight();
        const std::string pam = path + ".pam";
        FILE* f = std::fopen(pam.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", w, h);
        std::fwrite(app.pixels.data(), 1, app.pixels.size(), f);
        std::fclose(f);
        EXPECT_EQ(0, std::system(("convert '" + pam + "' -alpha off '" + path + "'").c_str()));
        std::remove(pam.c_str());
    }
};

TEST_P(AdvertScreen, DrawnOverTheScreenWithBackdropDialogAndPicture)
{
    const int width = GetParam().first, height = GetParam().second;
    const std::string bin = std::string(KOLVAR_BINARY_DIR) + "/bin/";
    CScratchFolder scratch;
    // The offer card of our own asset tools, three frames the size the landscape dialog shows.
    const std::string png = scratch.Path("frames.png");
    ASSERT_EQ(0, RunPythonScript(std::string(KOLVAR_SOURCE_DIR) + "/tools/assets/images/mkofferpicture",
                                 {png, "--size", "320x192", "--frames", "3"}));
    const std::vector<uint8_t> picture = ReadBytes(png);
    ASSERT_FALSE(picture.empty());

    CBufferApplication app(width, height);
    ASSERT_EQ(1, app.attached);
    CKivoHostedGame game;
    app.SetGameStateForTesting(&game);
    app.SetSessionForTesting(new CFreeSession);
    ASSERT_EQ(1, app.GetResourceManager()->Init(&app, nullptr));
    for (const char* pack : {"zodozuvarav.kmp", "zuredorav_480.kmp"})
        ASSERT_EQ(1, app.GetResourceManager()->AddMediaPack(CKolvarString((bin + pack).c_str()), 1, 0)) << pack;
    app.SetTheme("devudizu-rizad");
    ASSERT_NE(nullptr, app.GetTheme());
    uint32_t moon = 0;
    ASSERT_TRUE(app.GetTheme()->LookupColor("moon", moon));

    // What lies under the advert: a plain light screen.
    for (size_t i = 0; i < app.pixels.size(); i += 4) {
        app.pixels[i] = 200;
        app.pixels[i + 1] = 190;
        app.pixels[i + 2] = 180;
        app.pixels[i + 3] = 255;
    }
    CKolvarArray<int> durations;
    for (int d : {100, 100, 400})
        durations.SetAtGrow(durations.count, d);
    app.OnAdvertisementInfo("text", "http://click.example", (int)picture.size(), (const char*)picture.data(), 60000,
                            3000, durations, "http://ok.example", 0, "Zuzudeve Capture full version", "");
    CKivoAdvertisement* advert = app.GetAdvertisement();
    ASSERT_NE(nullptr, advert);
    ASSERT_EQ(1, advert->IsShowing());
    for (int i = 0; i < 10; ++i)
        advert->Update(0.1f);
    ASSERT_NE(nullptr, advert->GetImageSurface());
    advert->Render();

    const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/screenshots";
    std::system(("mkdir -p '" + dir + "'").c_str());
    const std::string stem = dir + "/advert-" + std::to_string(width) + "x" + std::to_string(height);
    Save(app, stem + ".png");

    // The corner is the light screen dimmed by the backdrop.
    const Rgb corner = At(app, 2, 2);
    EXPECT_LT(corner.r, 120);
    EXPECT_GT(corner.r, 40);
    // The card's emerald at its widget's centre: green well above red and blue.
    CWidget* image = advert->GetRoot()->FindChild("ad_image_button", -1);
    ASSERT_NE(nullptr, image);
    const CKolvarRect r = image->GetRect();
    const Rgb centre = At(app, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_GT(centre.g, 150);
    EXPECT_GT(centre.g, centre.r + 50);
    EXPECT_GT(centre.g, centre.b + 30);

    // After the countdown: the close button and text 209.
    for (int i = 0; i < 25; ++i)
        advert->Update(0.1f);
    ASSERT_TRUE(advert->GetRoot()->FindChild("button_close", -1)->IsVisible());
    for (size_t i = 0; i < app.pixels.size(); i += 4) {
        app.pixels[i] = 200;
        app.pixels[i + 1] = 190;
        app.pixels[i + 2] = 180;
        app.pixels[i + 3] = 255;
    }
    advert->Render();
    Save(app, stem + "-closable.png");

    app.SetGameStateForTesting(nullptr);
    app.OnExit();
}

INSTANTIATE_TEST_SUITE_P(BothOrientations, AdvertScreen,
                         ::testing::Values(std::make_pair(800, 480), std::make_pair(480, 800)));

}  // namespace
