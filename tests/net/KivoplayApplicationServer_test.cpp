// The application as the observer of a real session logged in at the development server: a
// server notification [45] becomes a toast, an advert [80] is shown and its close button sends
// AdvertisementClosed [112], and a kept advert that runs out (fixed frame times) sends it once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KivoAdvertisement.h"
#include "KivoHostedGame.h"
#include "KivoOverlay.h"
#include "KivoplayApplication.h"
#include "KolvarSurface.h"
#include "SessionServerFixture.h"
#include "Widget.h"

namespace {

// Nothing but the size is overridden. With it fixed at 800 x 480, the tests need no window or real
// display.
class CScreen : public CKolvarSurface {
public:
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 480; }
};

// Hands out its own member as the overlay context, so the surface lives exactly as long as the
// application object.
class CServedApplication : public CKivoplayApplication {
public:
    IKolvarGraphicsContext* GetOverlayContext() override { return &screen; }
    CScreen screen;
};

// Records toasts instead of drawing them. It reports itself as neither showing nor finished, and
// the pointer handlers return 0.
class CToastLog : public IKivoToastOverlay {
public:
    void Update(float) override {}
    void Render() override {}
    int IsFinished() override { return 0; }
    int IsShowing() override { return 0; }
    void Release() override {}
    void OnResize(int, int) override {}
    int OnPointerDown(int, int, int) override { return 0; }
    int OnPointerMove(int, int, int) override { return 0; }
    int OnPointerUp(int, int, int) override { return 0; }
    int GetShownKind() override { return 0; }
    // Stores one line per toast, the text, a space and the kind, so "Hi" of kind 0 becomes "Hi 0".
    // Each character is narrowed to a char, which keeps ASCII text intact; the float argument is
    // not recorded.
    void AddToast(const CKolvarString& text, int kind, float) override
    {
        std::string line;
        for (int i = 0; i < text.GetLength(); ++i)
            line += (char)text.GetBuffer()[i];
        toasts->push_back(line + " " + std::to_string(kind));
    }
    // Not owned, and dereferenced without a check, so it must be set before the first toast
    // arrives.
    std::vector<std::string>* toasts = nullptr;
};

class ApplicationAtTheServer : public SessionServerTest {
protected:
    // The application is wired up as observer before the server starts, so nothing sent during
    // connect or login can arrive unobserved. A failed assertion returns early, yet TearDown still
    // runs.
    void SetUp() override
    {
        SessionServerTest::SetUp();
        ASSERT_EQ(1, m_app.GetResourceManager()->Init(nullptr, nullptr));
        const std::string pack = std::string(KOLVAR_BINARY_DIR) + "/bin/zodozuvarav.kmp";
        ASSERT_EQ(1, m_app.GetResourceManager()->AddMediaPack(CKolvarString(pack.c_str()), 1, 0));
        CToastLog* toasts = new CToastLog;
        toasts->toasts = &m_toasts;
        m_app.GetStateStack().SetToasts(toasts);
        m_app.SetGameStateForTesting(&m_game);
        m_app.SetSessionForTesting(&m_session);
        m_session.AddStatusObserver(&m_app);
        m_session.AddAdvertisementObserver(&m_app);
        ASSERT_TRUE(StartServer());
        ASSERT_TRUE(ConnectAccepted());
        ASSERT_TRUE(LoginAsGuest());
    }
    void TearDown() override
    {
        // Observers are removed while both the session and the application still exist; the base
        // TearDown comes last.
        m_session.RemoveStatusObserver(&m_app);
        m_session.RemoveAdvertisementObserver(&m_app);
        // The session is the fixture's.
        m_app.SetSessionForTesting(nullptr);
        m_app.SetGameStateForTesting(nullptr);
        m_app.OnExit();
        SessionServerTest::TearDown();
    }
    // Addresses the current link: with m_link 3, "notification Hi" is sent as "push 3 notification
    // Hi". The control reply is returned, "ok" on success.
    std::string Push(const std::string& what)
    {
        return m_server.Control("push " + std::to_string(m_link) + " " + what);
    }
    // Presses and releases at the centre of the named widget, so edges 700 and 740 give x 720. A
    // failed assertion leaves only this helper, and the calling test runs on.
    void Tap(CKivoAdvertisement* advert, const char* name)
    {
        CWidget* button = advert->GetRoot()->FindChild(name, -1);
        ASSERT_NE(nullptr, button);
        ASSERT_TRUE(button->IsVisible());
        const CKolvarRect r = button->GetRect();
        advert->OnPointerDown(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        advert->OnPointerUp(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    // Members are destroyed in reverse order, so the application goes before the game and the
    // toast list it was given pointers to.
    std::vector<std::string> m_toasts;
    CKivoHostedGame m_game;
    CServedApplication m_app;
};

TEST_F(ApplicationAtTheServer, ANotificationBecomesAToast)
{
    ASSERT_EQ("ok", Push("notification The server restarts soon"));
    ASSERT_TRUE(Pump([&] { return !m_toasts.empty(); }));
    // Comparing the whole list also catches a duplicate toast.
    EXPECT_EQ(std::vector<std::string>{"The server restarts soon 0"}, m_toasts);
}

TEST_F(ApplicationAtTheServer, AnAdvertShowsAndItsCloseButtonTellsTheServer)
{
    ASSERT_EQ("ok", Push("advert http://127.0.0.1/click"));
    ASSERT_TRUE(Pump([&] { return m_app.GetAdvertisement() != nullptr; }));
    CKivoAdvertisement* advert = m_app.GetAdvertisement();
    EXPECT_EQ(1, advert->IsShowing());
    advert->Update(0.1f);  // no delay: the close button shows
    ASSERT_NE(nullptr, advert->GetImageSurface()) << "the server's 160 x 96 offer picture";
    EXPECT_EQ(160, advert->GetImageSurface()->GetWidth());
    EXPECT_EQ(96, advert->GetImageSurface()->GetHeight());
    Tap(advert, "button_close");
    EXPECT_EQ(0, advert->IsShowing());
    Settle();
    // compare gives 0 when the reply starts with "ok ".
    EXPECT_EQ(0, Wait(112).compare(0, 3, "ok ")) << "AdvertisementClosed";
}

TEST_F(ApplicationAtTheServer, AKeptAdvertRunsOutAfterFiveMinutesOnce)
{
    // Store only (flags 2), 60 s asked: kept for the minimum of 300 s.
    ASSERT_EQ(0, SendToClient("M(80, [S(0, 'kept'), S(1, ''), B(2, b''), I(3, 60000), I(4, 0), FL(5, []), "
                              "S(6, ''), I(7, 2), S(8, 'Kept'), S(9, '')])")
                     .compare(0, 2, "ok"));
    ASSERT_TRUE(Pump([&] { return m_app.GetAdvertisement() != nullptr; }));
    CKivoAdvertisement* advert = m_app.GetAdvertisement();
    EXPECT_EQ(0, advert->IsShowing());
    EXPECT_FLOAT_EQ(300.0f, advert->GetValidity());
    // Whole seconds add up exactly in a float, so 299 steps leave exactly one second of the 300.
    for (int i = 0; i < 299; ++i)
        advert->Update(1.0f);
    Settle();
    // Absence can only be shown by waiting, here half a second.
    EXPECT_EQ("timeout", Wait(112, 0.5)) << "still valid at 299 s";
    advert->Update(1.0f);
    Settle();
    EXPECT_EQ(0, Wait(112).compare(0, 3, "ok ")) << "run out at 300 s";
    // Goes on to 320 s in all, where a repeated expiry would send a second message.
    for (int i = 0; i < 20; ++i)
        advert->Update(1.0f);
    Settle();
    EXPECT_EQ("timeout", Wait(112, 0.5)) << "told once";
}

}  // namespace
