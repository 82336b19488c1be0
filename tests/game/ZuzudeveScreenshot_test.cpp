// The board scene drawn mid-cascade on the engine's GLES2 screen (a window of the test display)
// with the 480 pack's own pictures; the frame is written to build/screenshots for review.
#include "../graphics/FakePaletteProvider.h"
#include "../graphics/GlesTestWindow.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GameLogic.h"
#include "GameRenderer.h"
#include "GameSceneTestSupport.h"
#include "Quarnel.h"
#include "ZuzudeveGameHost.h"
#include "ZuzudeveRoot.h"

namespace {

class CScreenApp : public IKolvarGraphicsProvider {
public:
    // The screen pointer is borrowed, and both getters hand out that one object; the fixture's
    // screen must outlive this provider.
    explicit CScreenApp(CKolvarGraphicsExt_GLES2* screen) : m_screen(screen) {}
    IKolvarGraphicsContext* GetGraphicsContext() override { return m_screen; }
    CKolvarGraphicsExt_GLES2* GetGraphicsExt() const override { return m_screen; }

private:
    CKolvarGraphicsExt_GLES2* m_screen;
};

// Serves the generated pictures as textures; no sound engine, no match.
class CPictureHost : public IZuzudeveGameHost {
public:
    // The map owns the pictures, so they are released and deleted here whatever references remain.
    // The host is a local of the test body and therefore goes before TearDown shuts the screen
    // down, while the GL context still exists.
    ~CPictureHost() override
    {
        for (auto& entry : m_images) {
            entry.second->Release();
            delete entry.second;
        }
    }
    // Loads a picture on its first request and answers later ones from the map. Each successful
    // call adds a reference that the caller gives back through ReleaseSurface. A picture that
    // fails to load is reported, answered with null and not remembered, so the next request tries
    // the file again.
    CKolvarSurface* GetSurface(const CKolvarString& name) override
    {
        std::string bare;
        // Each character is narrowed to one byte, which keeps ASCII file names intact.
        for (int k = 0; k < name.GetLength(); ++k)
            bare += static_cast<char>(name.GetBuffer()[k]);
        auto it = m_images.find(bare);
        if (it == m_images.end()) {
            const std::string path =
                std::string(KOLVAR_BINARY_DIR) + "/assets/images/game_480/" + bare;
            CKolvarSurface* image = new CKolvarSurface;
            CFakePaletteProvider palette;
            CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888);
            // The order matters: the short circuit skips the texture when the file did not load.
            if (image->LoadImageFromFile(&palette, CKolvarString(path.c_str()), &options) != 1 ||
                image->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0) != 1) {
                ADD_FAILURE() << path;
                delete image;
                return nullptr;
            }
            // Registration happens once per picture, on insertion; the reference below is added on
            // every request, including the first.
            m_refs.Register(image);
            it = m_images.emplace(bare, image).first;
        }
        m_refs.AddRefSurface(it->second);
        return it->second;
    }
    int AddRefSurface(CKolvarSurface* surface) override { return m_refs.AddRefSurface(surface); }
    int ReleaseSurface(CKolvarSurface*& surface) override { return m_refs.ReleaseSurface(surface); }
    int HasSoundEngine() override { return 0; }
    IKolvarSoundSource* GetSound(const CKolvarString&, int) override { return nullptr; }
    int ReleaseSound(IKolvarSoundSource*& sound) override
    {
        sound = nullptr;
        return 1;
    }
    void StopTurnTimer() override {}
    void SendMoveData(const void*, int) override {}
    void ClearLocalTimeOuts() override {}
    void NextTurn(int) override {}
    void SetScoreBars(float, float) override {}
    void ShowNotice(int, int, int) override {}

private:
    std::map<std::string, CKolvarSurface*> m_images;
    CFakeSurfaceReferences m_refs;
};

// Both orientations; the portrait window reaches past an 800 x 480 test display, and the back
// buffer that is read holds it whole.
class ZuzudeveScreenshotTest : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    void SetUp() override
    {
        KOLVAR_SKIP_WITHOUT_DISPLAY();
        // Set before the window opens, because Open, Resize and the read-backs all take their size
        // from these members. Despite their names they change with the test parameter.
        kWidth = GetParam().first;
        kHeight = GetParam().second;
        ASSERT_TRUE(m_window.Open(kWidth, kHeight));
        ASSERT_EQ(1, m_screen.Init(&m_window));
        // Must follow Init: PinGlDriver finds only libraries that are already mapped, and
        // initialising the screen is what brings the driver in.
        PinGlDriver();
        ASSERT_EQ(1, m_screen.Resize(kWidth, kHeight));
    }
    // googletest calls this even after SetUp skipped or failed, so it can meet a window that never
    // opened; Close accepts that.
    void TearDown() override
    {
        m_screen.Shutdown();
        m_window.Close();
    }
    // Takes y from the top, while GL counts rows from the bottom: on a 480 high screen, y = 0
    // reads GL row 479.
    CRGB Read(int x, int y)
    {
        uint8_t p[4] = {0, 0, 0, 0};
        glReadPixels(x, m_screen.GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return CRGB{p[0], p[1], p[2]};
    }
    int kWidth = 0, kHeight = 0;
    CTestWindow m_window;
    CKolvarGraphicsExt_GLES2 m_screen;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Sizes, ZuzudeveScreenshotTest,
                         ::testing::Values(std::make_pair(800, 480), std::make_pair(480, 800)));

TEST_P(ZuzudeveScreenshotTest, MidCascade)
{
    // One picture stands for the whole pack here; if others are absent, GetSurface reports them as
    // failures.
    if (!std::filesystem::exists(std::string(KOLVAR_BINARY_DIR) + "/assets/images/game_480/board.jpg"))
        GTEST_SKIP() << "the game pictures are not generated (target packs)";
    const int landscape = kWidth > kHeight;
    CScreenApp app(&m_screen);
    CPictureHost host;
    CGameLogic logic;
    ASSERT_EQ(1, logic.Init(nullptr, 10));
    // The seed goes in before the fill so that every run gets the same board, on which the move
    // below depends.
    logic.SetSeed(0);
    logic.FillBoard();
    {
        CZuzudeveRoot root;
        ASSERT_EQ(1, root.Init(&app, &host, &logic));
        // The shorter side is 480 in both orientations, so the scale is 480 / 640 = 0.75; the
        // image scale of 4/3 multiplies with it to 1.
        root.SetScale((landscape ? kHeight : kWidth) / 640.0f);
        root.SetImageScale(640.0f / 480);
        root.SetScreenSize(480);
        ASSERT_EQ(1, root.BuildScene());
        root.PlayIntro();
        // 300 steps of 1/60 s give the intro five seconds.
        for (int k = 0; k < 300; ++k)
            root.Update(1.0f / 60);
        // The three-step move of seed 0, stopped while the first fall runs.
        CQuarnel* mover = root.GetQuarnel(6, 6);
        mover->StartSwap(CQuarnel::DIR_RIGHT, 1);
        // One counter bounds both waits, at 600 and then 1200, so a stone that never starts or
        // never stops falling cannot hang the test.
        int frames = 0;
        while (!mover->IsFalling() && frames++ < 600)
            root.Update(1.0f / 60);
        while (mover->IsFalling() && frames++ < 1200)
            root.Update(1.0f / 60);
        for (int k = 0; k < 8; ++k)
            root.Update(1.0f / 60);

        // glClear honours the scissor box, so clipping is lifted before the whole window is
        // cleared.
        m_screen.SetClipRect(nullptr);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        root.GetRenderer()->ResetState();
        root.Render();
        // Four bytes per pixel make every row a multiple of four, so GL's default pack alignment
        // adds no padding and the index arithmetic below holds.
        std::vector<uint8_t> pixels(kWidth * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/screenshots";
        // An ofstream does not create missing folders, so the folder has to exist before the file
        // is opened.
        std::filesystem::create_directories(dir);
        std::ofstream out(dir + "/board-" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                              "-cascade.ppm",
                          std::ios::binary);
        out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        // GL returns the bottom row first and PPM wants the top row first, hence the downward
        // count; writing three of each four bytes drops the alpha.
        for (int y = kHeight - 1; y >= 0; --y)
            for (int x = 0; x < kWidth; ++x)
                out.write(reinterpret_cast<const char*>(&pixels[(y * kWidth + x) * 4]), 3);
        out.close();
        // The board reaches the right (landscape) or bottom (portrait) edge; the opposite side
        // of the screen stays clear.
        const CRGB edge = landscape ? Read(kWidth - 1, kHeight / 2) : Read(kWidth / 2, kHeight - 1);
        EXPECT_GT(edge.r + edge.g + edge.b, 30);
        // Exactly zero is expected because the clear colour is black and nothing should have drawn
        // here.
        const CRGB clear = landscape ? Read(5, kHeight / 2) : Read(kWidth / 2, 5);
        EXPECT_EQ(0, clear.r + clear.g + clear.b);
        // The scene gives up its resources while the host and the logic it was initialised with
        // are still alive; the inner block ends the root's life before theirs.
        root.ReleaseResources();
        root.Release();
    }
    logic.Free();
}
