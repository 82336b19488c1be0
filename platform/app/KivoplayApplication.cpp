/*
 * Brings the game client up and down and passes engine events on. Init creates the window, whose
 * set-up runs OnInit; that starts sound, loads the platform and pushes the intro and title states.
 * CreateSession is a second stage, which adds the connection, the session and the menu state to a
 * running application. Drawing, input and activation go to m_stack, which holds the states.
 * Failures of sound, toasts or achievements are tolerated, while those of language, packs or
 * device creation end the start. OnExit undoes everything in a fixed order, with the settings
 * store last.
 */
#include "KivoplayApplication.h"

#include <new>
#include <sys/random.h>

#include "KivoAchievementStation.h"
#include "KivoDevice.h"
#include "KivoGameState.h"
#include "KivoLanguage.h"
#include "KivoMenu.h"
#include "KivoNetConnection.h"
#include "KivoOverlay.h"
#include "KivoSessionFactory.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoTitleState.h"
#include "KivoToastNotification.h"
#include "KivoZaveDovedState.h"
#include "KolvarPlatform.h"
#include "KolvarRandom.h"
#include "KolvarSoundEngine.h"
#include "KolvarSoundMusicPlayer.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"
#include "KolvarVideoMode.h"
#include "RaviZudaz.h"

namespace {

const char* const kDefaultTheme = "devudizu-rizad";

// The settings the platform load applies, looked up together before any is applied.
enum {
    STAT_SOUNDS_MUTE,
    STAT_SOUNDS_VOLUME,
    STAT_MUSIC_MUTE,
    STAT_MUSIC_VOLUME,
    STAT_VIBRATIONS,
    STAT_TIMES_LAUNCHED,
    STAT_THEME_NAME,
    STAT_NOTIFICATION_FILTER,
    // Stays last: it sizes both kStatNames and the pointer array in ApplyStoredSettings.
    STAT_COUNT
};
// Indexed by the enum above, so both must keep the same order. These are the keys in the saved
// store: with a renamed key, the old value is no longer found and the default is written and
// applied instead.
const char* const kStatNames[STAT_COUNT] = {
    "__Kivo_Sounds_Mute", "__Kivo_Sounds_Volume", "__Kivo_Music_Mute",  "__Kivo_Music_Volume",
    "__Kivo_Vibrations",  "__Kivo_TimesLaunched", "__Kivo_ThemeName",   "__Kivo_NotificationFilter",
};

}  // namespace

// Both members receive the application while it is still under construction, before the members
// declared after them are initialised, so their constructors must not use it beyond keeping the
// pointer.
CKivoplayApplication::CKivoplayApplication() : m_stack(this, this), m_uiBridge(this) {}

CKivoplayApplication::~CKivoplayApplication()
{
    // Without a menu nothing else deletes the hosted game.
    if (m_ownsGameState)
        delete m_gameState;
}

// ---- Start-up ----

int CKivoplayApplication::Init(void* parent, int width, int height, IKivoGameState* gameState)
{
    (void)width;
    (void)height;
    KE_SeedRandomFromClock();
    m_gameState = gameState;
    if (!gameState)
        return KE_BAD_ARGUMENT;
    // The stack, the game state and the window title are all set before CreateWindow, because
    // OnInit runs from the window's set-up and pushes states that may need them.
    m_stack.SetGameState(gameState);
    gameState->SetApplication(this);
    SetTitle(gameState->GetGameTitle());
    CKolvarVideoMode mode;
    GetDefaultVideoMode(mode);
    return CreateWindow(parent, &mode);
}

int CKivoplayApplication::OnInit()
{
    SetFrameMode(KE_FRAME_MODE_IDLE, 3000);

    m_soundEngine = CKolvarSoundEngine::New();
    if (m_soundEngine) {
        if (m_soundEngine->Start(reinterpret_cast<void*>(GetNativeWindow()), 44100, 16, 2, 0, 0, 0) == KE_OK) {
            m_soundEngine->SetVolume(100);
        } else {
            // The game runs on without sound; the volume settings are still kept.
            m_soundEngine->Shutdown();
            delete m_soundEngine;
            m_soundEngine = nullptr;
        }
    }
    // The engine pointer is null here if sound could not be started, and the resource manager has
    // to work with that.
    CKivoResourceManager::Init(this, m_soundEngine);

    CKolvarString configPath;
    KE_ResolveAppPath(configPath, CKolvarString("kivoplay.xml"));
    // A missing or unreadable file leaves the defaults: a local server and no key.
    m_config.Load(configPath);

    // A failure here ends the start with its status, unlike a failure of the sound engine, the
    // configuration file or the toasts.
    int status = LoadPlatform();
    if (status != KE_OK)
        return status;

    CreateToasts();
    return PushStartStates();
}

namespace {

// The state stack takes its toasts as an overlay; this hands its calls to the toast screen, which
// it owns (the stack releases and deletes it).
class CKivoplayToastOverlay final : public IKivoToastOverlay {
public:
    // Not part of the overlay interface: CreateToasts calls it on the concrete type before the
    // stack gets the object.
    int Init(IKivoToastHost* host) { return m_toasts.Init(host); }
    void Update(float seconds) override { m_toasts.Update(seconds); }
    void Render() override { m_toasts.Render(); }
    int IsFinished() override { return m_toasts.IsFinished(); }
    int IsShowing() override { return m_toasts.IsShowing(); }
    void Release() override { m_toasts.Release(); }
    void OnResize(int width, int height) override { m_toasts.OnResize(width, height); }
    int OnPointerDown(int button, int x, int y) override { return m_toasts.OnPointerDown(button, x, y); }
    int OnPointerMove(int button, int x, int y) override { return m_toasts.OnPointerMove(button, x, y); }
    int OnPointerUp(int button, int x, int y) override { return m_toasts.OnPointerUp(button, x, y); }
    int GetShownKind() override { return m_toasts.GetKind(); }
    void AddToast(const CKolvarString& text, int kind, float seconds) override
    {
        m_toasts.AddToast(text, kind, seconds);
    }

private:
    CKivoToastNotification m_toasts;
};

}  // namespace

void CKivoplayApplication::CreateToasts()
{
    CKivoplayToastOverlay* toasts = new (std::nothrow) CKivoplayToastOverlay;
    if (!toasts)
        return;
    if (toasts->Init(this) != KE_OK) {
        // A screen that did not load shows nothing; the program goes on without toasts.
        toasts->Release();
        // The stack has not taken the overlay yet, so it is released and deleted here, in the same
        // order the stack would use.
        delete toasts;
        return;
    }
    m_stack.SetToasts(toasts);
}

IKivoUIOwner* CKivoplayApplication::GetOverlayOwner()
{
    return &m_uiBridge;
}

int CKivoplayApplication::PushStartStates()
{
    // The intro first, so that it is entered at once; the title waits behind it.
    IKivoState* intro = new (std::nothrow) CZaveDovedState(this);
    if (!intro)
        return KE_OUT_OF_MEMORY;
    // PushState takes the state over even when it fails, in which case the stack has deleted it;
    // deleting it here as well would free it twice.
    int status = PushState(intro);
    if (status != KE_OK)
        return status;
    IKivoState* title = new (std::nothrow) CKivoTitleState(this);
    if (!title)
        return KE_OUT_OF_MEMORY;
    return PushState(title);
}

int CKivoplayApplication::LoadPlatform()
{
    // The store comes first because the settings and the user id further down are read from it and
    // written to it.
    m_stats = new (std::nothrow) CKivoStats;
    if (!m_stats)
        return KE_OUT_OF_MEMORY;
    m_stats->Init(this);

    m_language = new (std::nothrow) CKivoLanguage;
    if (!m_language)
        return KE_OUT_OF_MEMORY;
    int status = m_language->Init(this, CKolvarString("kivolanguage"));
    if (status != KE_OK)
        return status;

    // These calls report failure with zero rather than with a KE_ status, hence the negation. All
    // four packs are required, and the first that cannot be added ends the load.
    if (!AddMediaPack(CKolvarString("ruvuvovavo.kmp"), 0, 0))
        return KE_NOT_FOUND;
    if (!AddMediaPack(CKolvarString("zodozuvarav.kmp"), 0, 0))
        return KE_NOT_FOUND;
    if (!AddMediaPackForScreen(CKolvarString("zuredorav"), nullptr, nullptr))
        return KE_NOT_FOUND;
    if (!AddMediaPackForScreen(CKolvarString("dezezerad"), nullptr, nullptr))
        return KE_NOT_FOUND;

    // Must exist before ApplyStoredSettings, which passes the vibration setting to it, and before
    // the device id is read below.
    m_device = new (std::nothrow) CKivoDevice;
    if (!m_device)
        return KE_OUT_OF_MEMORY;
    m_device->Init(this);

    m_achievements = new (std::nothrow) CKivoAchievementStation;
    if (m_achievements) {
        CKolvarString packPath;
        KE_ResolveAppPath(packPath, CKolvarString("achievements.kmp"));
        // Achievements are optional. After a failed Init the pointer goes back to null and the
        // load continues, so callers of GetAchievementStation must expect null.
        if (m_achievements->Init(this, GetGameId(), packPath) != KE_OK) {
            m_achievements->Clear();
            delete m_achievements;
            m_achievements = nullptr;
        }
    }

    ApplyStoredSettings();

    // A reference into the device's own record, so the assignments below change what the device
    // reports. An id the device already has is left alone.
    CKolvarString& deviceId = m_device->GetInfo()->deviceId;
    if (deviceId.GetLength() == 0) {
        const CKolvarString uidName("__Kivo_UID");
        CKivoStat* uid = m_stats->FindStat(uidName);
        if (uid && uid->GetType() == CKivoStat::TYPE_STRING && uid->GetString().GetLength() > 0) {
            deviceId = uid->GetString();
        } else {
            CKolvarString id;
            if (MakeUserId(id) == KE_OK) {
                // An existing stat that is empty or not a string is reused and overwritten; a new
                // one is added only if none was found. If no id can be made, the device id stays
                // empty and the load still succeeds.
                if (!uid)
                    uid = m_stats->AddStat(uidName);
                if (uid)
                    uid->SetString(id);
                deviceId = id;
            }
        }
    }

    // One write covers the defaults, the launch count and a new user id.
    m_stats->Save();
    return KE_OK;
}

// Maps a negative stored value linearly onto 0 to 100, with integer division: -10000 gives 0,
// -2000 gives 80 and -50 gives 99. Values from 0 up are returned unchanged.
int CKivoplayApplication::ReadVolume(int stored)
{
    // Older stores kept volumes as attenuations from -10000 to 0.
    return stored < 0 ? (stored + 10000) / 100 : stored;
}

// Each setting is either applied from the store or created there with its default. Expects m_stats
// to be set; saving is left to the caller.
void CKivoplayApplication::ApplyStoredSettings()
{
    // These pointers are used after later AddStat calls, so the store must not move existing stats
    // when it adds one.
    CKivoStat* stats[STAT_COUNT];
    for (int i = 0; i < STAT_COUNT; ++i)
        stats[i] = m_stats->FindStat(CKolvarString(kStatNames[i]));
    // Also records the new stat in the array, so that later steps such as the theme lookup see it.
    // The result can be null, which each caller checks.
    auto make = [this, &stats](int which) -> CKivoStat* {
        stats[which] = m_stats->AddStat(CKolvarString(kStatNames[which]));
        return stats[which];
    };

    if (stats[STAT_SOUNDS_MUTE]) {
        SetSoundsMute(stats[STAT_SOUNDS_MUTE]->GetBool());
    } else {
        if (CKivoStat* stat = make(STAT_SOUNDS_MUTE))
            stat->SetBool(0);
        // Applied even if the stat could not be added, so the default holds for this run. The
        // volumes and the music mute follow the same pattern.
        SetSoundsMute(0);
    }
    if (stats[STAT_SOUNDS_VOLUME]) {
        SetSoundsVolume(ReadVolume(stats[STAT_SOUNDS_VOLUME]->GetInt()));
    } else {
        if (CKivoStat* stat = make(STAT_SOUNDS_VOLUME))
            stat->SetInt(80);
        SetSoundsVolume(80);
    }
    if (stats[STAT_MUSIC_MUTE]) {
        SetMusicMute(stats[STAT_MUSIC_MUTE]->GetBool());
    } else {
        if (CKivoStat* stat = make(STAT_MUSIC_MUTE))
            stat->SetBool(0);
        SetMusicMute(0);
    }
    if (stats[STAT_MUSIC_VOLUME]) {
        SetMusicVolume(ReadVolume(stats[STAT_MUSIC_VOLUME]->GetInt()));
    } else {
        if (CKivoStat* stat = make(STAT_MUSIC_VOLUME))
            stat->SetInt(80);
        SetMusicVolume(80);
    }
    // The device only: SetVibrations would write the store now, and the platform load writes it
    // once when it is done.
    int vibrations = 1;
    if (stats[STAT_VIBRATIONS])
        vibrations = stats[STAT_VIBRATIONS]->GetBool();
    else if (CKivoStat* stat = make(STAT_VIBRATIONS))
        stat->SetBool(vibrations);
    if (m_device)
        m_device->SetVibrationEnabled(vibrations);
    if (stats[STAT_TIMES_LAUNCHED]) {
        int launched = stats[STAT_TIMES_LAUNCHED]->GetInt();
        // The count stops at the largest int, since adding one more would overflow.
        stats[STAT_TIMES_LAUNCHED]->SetInt(launched < 0x7FFFFFFF ? launched + 1 : launched);
    } else if (CKivoStat* stat = make(STAT_TIMES_LAUNCHED)) {
        stat->SetInt(1);
    }
    if (!stats[STAT_THEME_NAME]) {
        if (CKivoStat* stat = make(STAT_THEME_NAME))
            stat->SetString(CKolvarString(kDefaultTheme));
    }
    if (stats[STAT_NOTIFICATION_FILTER]) {
        SetNotificationFilter(stats[STAT_NOTIFICATION_FILTER]->GetInt());
    } else if (CKivoStat* stat = make(STAT_NOTIFICATION_FILTER)) {
        // Only the store needs the value: the member already holds the default, so there is
        // nothing to apply.
        stat->SetInt(m_notificationFilter);
    }

    // The built-in name is the fallback when the stat was neither found nor created.
    CKolvarString theme = stats[STAT_THEME_NAME] ? stats[STAT_THEME_NAME]->GetString() : CKolvarString(kDefaultTheme);
    SetTheme(theme);
}

// Draws 15 bytes from the system rather than from the generator seeded in Init, and writes each as
// two hex digits, high half first. A first byte of 0xA7 becomes "a7" at positions 2 and 3; the
// last byte fills positions 30 and 31. With the two-character prefix and suffix that makes 34
// characters plus the terminator.
int CKivoplayApplication::MakeUserId(CKolvarString& out)
{
    static const char kHex[] = "0123456789abcdef";
    unsigned char bytes[15];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may deliver fewer bytes than asked for, so the loop continues from where the
        // last call stopped.
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) {
            out = CKolvarString();
            return KE_SYSTEM_FAILED;
        }
        got += (size_t)n;
    }
    char id[35];
    id[0] = 'f';
    id[1] = '0';
    for (int i = 0; i < 15; ++i) {
        id[2 + 2 * i] = kHex[bytes[i] >> 4];
        id[3 + 2 * i] = kHex[bytes[i] & 15];
    }
    id[32] = '0';
    id[33] = 'f';
    id[34] = 0;
    out = CKolvarString(id);
    return KE_OK;
}

// ---- The second start stage ----

int CKivoplayApplication::CreateSession()
{
    // Without an installed factory the result is the same status as for an object that could not
    // be made.
    IKivoSessionFactory* factory = IKivoSessionFactory::Installed();
    if (!factory)
        return KE_OUT_OF_MEMORY;
    // A connection or session that already exists is kept, so a repeated call does not replace it.
    if (!m_netConnection) {
        m_netConnection = factory->CreateNetConnection();
        if (!m_netConnection)
            return KE_OUT_OF_MEMORY;
    }
    // A failed connection does not stop the set-up; the result is kept and reported at the end,
    // once the menu state is on the list.
    int connected = m_netConnection->Connect();

    if (!m_session) {
        m_session = factory->CreateNetworkSession();
        if (!m_session)
            return KE_OUT_OF_MEMORY;
    }
    int status = m_session->Init(this, this);
    if (status != KE_OK)
        return status;
    RegisterObservers();

    // The menu layer's state is both a state on the list and the menu the application calls.
    IKivoMenu* menu = factory->CreateMenuState();
    // A cross-cast between the object's two interfaces. It gives null both for a null menu and for
    // one that is not a state, so the one test covers both, and deleting a null menu does nothing.
    IKivoState* menuState = dynamic_cast<IKivoState*>(menu);
    if (!menuState) {
        delete menu;
        return KE_OUT_OF_MEMORY;
    }
    // Set before the push, so that the menu can already be reached while its state is being
    // pushed. From then on the state list owns it and m_menu only refers to it.
    m_menu = menu;
    m_stack.SetMenu(menu);
    status = PushState(menuState);
    if (status != KE_OK) {
        // The stack deleted it.
        m_menu = nullptr;
        m_stack.SetMenu(nullptr);
        return status;
    }
    if (connected != KE_OK)
        OnNotification(m_session, 0, 0, GetText(3));
    return status;
}

// Replaces the session but keeps the network connection and the menu. The new session starts
// without observers, so they are registered again. On failure the application quits; a session
// whose Init failed stays in m_session until OnExit releases it.
int CKivoplayApplication::RecreateSession()
{
    if (m_netConnection)
        m_netConnection->EnsureConnected();
    ReleaseSession();
    IKivoSessionFactory* factory = IKivoSessionFactory::Installed();
    m_session = factory ? factory->CreateNetworkSession() : nullptr;
    int status = m_session ? m_session->Init(this, this) : KE_OUT_OF_MEMORY;
    if (status != KE_OK) {
        Quit();
        return status;
    }
    RegisterObservers();
    return status;
}

void CKivoplayApplication::ReleaseSession()
{
    if (!m_session)
        return;
    IKivoNetworkSession* session = m_session;
    // Cleared before Shutdown, so that a call arriving during the shutdown finds no session
    // instead of one being torn down.
    m_session = nullptr;
    session->Shutdown();
    delete session;
}

// Sets the flag and tells the stack, but does not close the window; that is done by
// CloseApplication.
void CKivoplayApplication::Quit()
{
    m_quit = 1;
    m_stack.Quit();
}

void CKivoplayApplication::CloseApplication()
{
    if (m_closing)
        return;
    // Set before Close, so that a nested call returns at once and SetActive no longer reaches the
    // states.
    m_closing = 1;
    Close();
}

// Each pointer is checked and then cleared, so this also works after a start that stopped halfway,
// and a second call finds nothing left to delete.
void CKivoplayApplication::OnExit()
{
    if (m_loadingSurface) {
        m_loadingSurface->Release();
        delete m_loadingSurface;
        m_loadingSurface = nullptr;
    }
    if (m_theme) {
        m_theme->ClearColors();
        delete m_theme;
        m_theme = nullptr;
    }
    ReleaseSession();
    if (m_netConnection) {
        m_netConnection->Disconnect();
        delete m_netConnection;
        m_netConnection = nullptr;
    }
    // The advertisement, the popups and the toasts, then the states.
    m_stack.ReleaseOverlays();
    // The menu is owned through the state list, so both references to it are dropped before
    // ReleaseStates deletes it.
    m_menu = nullptr;
    m_stack.SetMenu(nullptr);
    m_stack.ReleaseStates();
    if (m_achievements) {
        m_achievements->SaveUnlocked();
        m_achievements->Clear();
        delete m_achievements;
        m_achievements = nullptr;
    }
    if (m_device) {
        m_device->Release();
        delete m_device;
        m_device = nullptr;
    }
    // Runs while the sound engine still exists, because the resource manager was given a pointer
    // to it in OnInit.
    CKivoResourceManager::Clear();
    if (m_language) {
        m_language->SaveChoice();
        m_language->Clear();
        delete m_language;
        m_language = nullptr;
    }
    if (m_soundEngine) {
        m_soundEngine->Shutdown();
        delete m_soundEngine;
        m_soundEngine = nullptr;
    }
    if (m_musicPlayer) {
        m_musicPlayer->Close();
        delete m_musicPlayer;
        m_musicPlayer = nullptr;
    }
    // The stack keeps its own memory of the music, which must not outlast the player deleted
    // above.
    m_stack.ForgetMusic();
    // The store goes last, so that a setting changed by an earlier step is still written.
    if (m_stats) {
        m_stats->Save();
        m_stats->Clear();
        delete m_stats;
        m_stats = nullptr;
    }
}

// ---- Engine callbacks ----

void CKivoplayApplication::Render()
{
    m_stack.Render();
}

void CKivoplayApplication::OnResize(int width, int height)
{
    IKolvarApplication::OnResize(width, height);
    m_stack.OnResize(width, height);
}

void CKivoplayApplication::OnPointerDown(int button, int x, int y)
{
    m_stack.OnPointerDown(button, x, y);
}

void CKivoplayApplication::OnPointerMove(int button, int x, int y)
{
    m_stack.OnPointerMove(button, x, y);
}

void CKivoplayApplication::OnPointerUp(int button, int x, int y)
{
    m_stack.OnPointerUp(button, x, y);
}

void CKivoplayApplication::OnKeyDown(unsigned keysym)
{
    m_stack.OnKeyDown(keysym);
}

void CKivoplayApplication::OnChar(unsigned char ch)
{
    m_stack.OnChar(ch);
}

void CKivoplayApplication::SetActive(bool active)
{
    IKolvarApplication::SetActive(active);
    // While closing, the base class still learns of the change but the states do not.
    if (m_closing)
        return;
    m_stack.SetActive(active ? 1 : 0);
}

int CKivoplayApplication::RecreateGraphics(int arg)
{
    int status = IKolvarApplication::RecreateGraphics(arg);
    // The stack is told the outcome even when it is a failure, and the same status goes back to
    // the engine.
    m_stack.OnGraphicsRecreated(status);
    return status;
}

void CKivoplayApplication::UpdateSession(float seconds)
{
    // There is no session before CreateSession, nor while ReleaseSession is shutting one down.
    if (m_session)
        m_session->Update(seconds);
}
