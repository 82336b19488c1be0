// The exit advert in the application's own window on an X server of the test's own: drawn by the
// GLES2 screen over a state, read back from the server as a screenshot (build/screenshots), and
// closed by a real click (xdotool) on "button_close", which ends the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../x11/KolvarTestApplication.h"
#include "AppTestSupport.h"
#include "FakeNetworkSession.h"
#include "KivoAdvertisement.h"
#include "KivoHostedGame.h"
#include "KivoState.h"
#include "LeakCheckPause.h"
#include "KivoplayApplication.h"
#include "KolvarGraphicsContext.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "Widget.h"

namespace {

const std::string kBin = std::string(KOLVAR_BINARY_DIR) + "/bin/";

// What the driver saw; it goes with the state list before the test reads this.
struct {
    int advertShown = 0;
    int closeVisible = 0;
    int frames = 0;
} g_seen;

// A plain screen under the advert; on its frames it sends the advert, takes the screenshot and
// clicks the close button, and gives up after a while.
class CAdvertDriver : public IKivoState {
public:
    CAdvertDriver(CKivoplayApplication* app, const std::string& shot, const std::vector<uint8_t>& picture)
        : m_app(app), m_shot(shot), m_picture(picture)
    {
    }
    int Init(CKivoplayApplication*) override { return 1; }
    void Deinit() override {}
    int Enter() override { return 1; }
    void Leave() override {}
    int Update(float) override
    {
        ++m_frames;
        if (m_frames == 30) {
            // A stored exit advert (flags 2 and 8), shown as the player leaves.
            CKolvarArray<int> durations;
            for (int d : {300, 300, 300})
                durations.SetAtGrow(durations.count, d);
            m_app->OnAdvertisementInfo("text", "", (int)m_picture.size(), (const char*)m_picture.data(), 60000, 0,
                                       durations, "", 10, "Before you go", "");
            m_app->QuitWithExitAdvert(1);
            g_seen.advertShown = m_app->GetAdvertisement() && m_app->GetAdvertisement()->IsShowing();
        }
        g_seen.frames = m_frames;
        if (m_frames == 60 && g_seen.advertShown) {
            std::system(("import -window root '" + m_shot + "'").c_str());
            CWidget* close = m_app->GetAdvertisement()->GetRoot()->FindChild("button_close", -1);
            g_seen.closeVisible = close && close->IsVisible();
            if (g_seen.closeVisible) {
                const CKolvarRect r = close->GetRect();
                m_clicker = KT_Spawn("xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " +
                                     std::to_string((r.top + r.bottom) / 2) + " click 1");
            }
        }
        if (m_frames > 900)
            RequestFinish();  // no click arrived: the list empties and the program ends
        return 1;
    }
    void Render() override
    {
        if (IKolvarGraphicsContext* screen = m_app->GetGraphicsContext())
            screen->FillRect(0xFFC8BEB4u, nullptr);
    }
    ~CAdvertDriver() override { KT_Wait(m_clicker); }

private:
    int m_frames = 0;
    CKivoplayApplication* m_app;
    std::string m_shot;
    std::vector<uint8_t> m_picture;
    pid_t m_clicker = 0;
};

// The application with the built packs, the default theme and the English texts of the source.
class CWindowApplication : public CKivoplayApplication {
public:
    CWindowApplication(const std::string& shot, const std::vector<uint8_t>& picture) : m_shot(shot), m_picture(picture)
    {
    }
    int OnInit() override
    {
        SetFrameMode(KE_FRAME_MODE_IDLE, 3000);
        CKivoResourceManager::Init(this, nullptr);
        for (const char* pack : {"zodozuvarav.kmp", "zuredorav_480.kmp"})
            if (AddMediaPack(CKolvarString((kBin + pack).c_str()), 1, 0) != 1)
                return KE_NOT_FOUND;
        SetTheme("devudizu-rizad");
        // A session, so that the free version keeps its exit advert.
        SetSessionForTesting(new CFakeNetworkSession);
        driver = new CAdvertDriver(this, m_shot, m_picture);
        return PushState(driver);
    }
    int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName) override
    {
        out = CKolvarString(kBin.c_str());
        out.Append(fileName);
        return 1;
    }
    const CKolvarString& GetText(int number) override
    {
        static CKolvarString text;
        const std::string key = std::to_string(number) + "=";
        std::ifstream in(std::string(KOLVAR_SOURCE_DIR) + "/assets/lang/en.txt");
        std::string line;
        text = CKolvarString();
        while (std::getline(in, line))
            if (line.compare(0, key.size(), key) == 0)
                text = CKolvarString(line.substr(key.size()).c_str());
        return text;
    }
    void Quit() override
    {
        quitAsked = 1;
        CKivoplayApplication::Quit();
    }

    CAdvertDriver* driver = nullptr;
    int quitAsked = 0;

private:
    std::string m_shot;
    std::vector<uint8_t> m_picture;
};

TEST(AdvertWindow, ExitAdvertDrawnAndClosedByAClickOnItsCloseButton)
{
    if (!std::getenv("DISPLAY")) {
        if (std::getenv("KOLVAR_REQUIRE_DISPLAY"))
            FAIL() << "no X display, though this run requires one";
        GTEST_SKIP() << "no X display";
    }
    KT_SKIP_IF_TOOLKIT_STARTED();
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/screenshots";
    std::system(("mkdir -p '" + dir + "'").c_str());
    const std::string shot = dir + "/advert-window-800x480.png";
    std::remove(shot.c_str());

    CScratchFolder scratch;
    // The offer card of our own asset tools, in the advert's three frames, as the development
    // server sends it.
    ASSERT_EQ(0, RunPythonScript(std::string(KOLVAR_SOURCE_DIR) + "/tools/assets/images/mkofferpicture",
                                 {scratch.Path("frames.png"), "--size", "320x192", "--frames", "3"}));
    CWindowApplication app(shot, ReadBytes(scratch.Path("frames.png")));
    CKivoHostedGame game;
    ASSERT_EQ(KE_OK, app.Init(nullptr, 800, 480, &game));
    {
        CLeakCheckPause pause;
        EXPECT_EQ(0, app.Run());
    }
    EXPECT_EQ(1, g_seen.advertShown);
    EXPECT_EQ(1, g_seen.closeVisible) << "no closing delay";
    EXPECT_EQ(1, app.quitAsked) << "closing the exit advert quits";
    EXPECT_LT(g_seen.frames, 900) << "the click arrived";
    std::ifstream png(shot, std::ios::binary);
    EXPECT_TRUE(png.good()) << shot;
}

}  // namespace
