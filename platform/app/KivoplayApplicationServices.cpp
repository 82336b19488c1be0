// The platform application's services: sound and music with their settings, vibration, the
// loading screen, the menu's pages, toasts and their filter, the theme, the after-match choice,
// the exit, and the identities the session and the toolkit ask for.
#include "KivoplayApplication.h"

#include <new>

#include "KivoChatRecord.h"
#include "KivoDevice.h"
#include "KivoGameState.h"
#include "KivoLanguage.h"
#include "KivoLoadingImage.h"
#include "KivoMenu.h"
#include "KivoOverlay.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KolvarGraphicsContext.h"
#include "KolvarPlatform.h"
#include "KolvarSoundEngine.h"
#include "KolvarSoundMusicPlayer.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"
#include "KolvarSurfaceDesc.h"
#include "RaviZudaz.h"

#include <GLES2/gl2.h>

namespace {

// The theme SetTheme falls back to when the requested one fails to load.
const char* const kDefaultTheme = "devudizu-rizad";

// Expects low not to exceed high. For the range 0 to 100, 140 becomes 100, -5 becomes 0 and 60
// stays 60.
int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// Returns null for missing statistics as well as for an unknown name, so callers need a single
// test before using the result.
CKivoStat* CKivoplayApplicationFind(CKivoStats* stats, const char* name)
{
    return stats ? stats->FindStat(CKolvarString(name)) : nullptr;
}

}  // namespace

// ---- Sound and music ----

int CKivoplayApplication::GetSoundsVolume()
{
    // Reads the engine alone and gives 0 without one, even if a volume is stored. GetMusicVolume
    // does fall back to its stored value.
    return m_soundEngine ? m_soundEngine->GetVolume() : 0;
}

// The clamped volume is stored even when no sound engine exists, so the choice is not lost with
// it. The engine and the stored value receive the same number.
void CKivoplayApplication::SetSoundsVolume(int volume)
{
    volume = Clamp(volume, 0, 100);
    if (CKivoStat* stat = CKivoplayApplicationFind(m_stats, "__Kivo_Sounds_Volume"))
        stat->SetInt(volume);
    if (m_soundEngine)
        m_soundEngine->SetVolume(volume);
}

// The stored flag is what IsSoundsMuted reads back; the engine is not asked for its state.
void CKivoplayApplication::SetSoundsMute(int muted)
{
    if (CKivoStat* stat = CKivoplayApplicationFind(m_stats, "__Kivo_Sounds_Mute"))
        stat->SetBool(muted);
    if (m_soundEngine)
        m_soundEngine->SetMuted(muted);
}

int CKivoplayApplication::IsSoundsMuted()
{
    CKivoStat* stat = CKivoplayApplicationFind(m_stats, "__Kivo_Sounds_Mute");
    return stat ? stat->GetBool() : 0;
}

// A running player is the authority on the volume. Without one the stored number is used after
// passing through ReadVolume, and 0 stands for no stored value.
int CKivoplayApplication::GetMusicVolume()
{
    if (m_musicPlayer)
        return m_musicPlayer->GetVolume();
    CKivoStat* stat = CKivoplayApplicationFind(m_stats, "__Kivo_Music_Volume");
    if (!stat)
        return 0;
    return ReadVolume(stat->GetInt());
}

void CKivoplayApplication::SetMusicVolume(int volume)
{
    volume = Clamp(volume, 0, 100);
    if (CKivoStat* stat = CKivoplayApplicationFind(m_stats, "__Kivo_Music_Volume"))
        stat->SetInt(volume);
    if (m_musicPlayer)
        m_musicPlayer->SetVolume(volume);
}

// Muting closes the player instead of pausing it. The stack keeps the file, the loop setting and
// the position, from which unmuting builds a new player.
void CKivoplayApplication::SetMusicMute(int muted)
{
    // Has to be stored before PlayMusic runs below. PlayMusic asks IsMusicMuted, and with the old
    // value still in place it would return without opening a player.
    if (CKivoStat* stat = CKivoplayApplicationFind(m_stats, "__Kivo_Music_Mute"))
        stat->SetBool(muted);
    if (muted) {
        // The position must be read while the player exists, because CloseMusicPlayer deletes it.
        if (m_musicPlayer)
            m_stack.SetMusicPosition(m_musicPlayer->GetPosition());
        CloseMusicPlayer();
        return;
    }
    if (m_stack.GetMusicFile().GetLength() > 0) {
        // File and position are copied out first, since PlayMusic calls RememberMusic on the same
        // stack and could overwrite them while they are still needed.
        CKolvarString file(m_stack.GetMusicFile());
        float position = m_stack.GetMusicPosition();
        PlayMusic(file, m_stack.GetMusicLoop());
        // PlayMusic can fail and leave no player, so its outcome is tested through the member
        // before seeking.
        if (m_musicPlayer)
            m_musicPlayer->Seek(position);
    }
}

int CKivoplayApplication::IsMusicMuted()
{
    CKivoStat* stat = CKivoplayApplicationFind(m_stats, "__Kivo_Music_Mute");
    return stat ? stat->GetBool() : 0;
}

void CKivoplayApplication::SetAllMuted(int muted)
{
    SetSoundsMute(muted);
    SetMusicMute(muted);
}

// Stores the player's volume before deleting it, which lets the next player opened by PlayMusic
// start at the same level. Calling it without a player has no effect.
void CKivoplayApplication::CloseMusicPlayer()
{
    if (!m_musicPlayer)
        return;
    if (CKivoStat* stat = CKivoplayApplicationFind(m_stats, "__Kivo_Music_Volume"))
        stat->SetInt(m_musicPlayer->GetVolume());
    CKolvarSoundMusicPlayer* player = m_musicPlayer;
    // The member is cleared before the player is closed, so code that runs during Close finds no
    // player rather than one being torn down.
    m_musicPlayer = nullptr;
    player->Close();
    delete player;
}

int CKivoplayApplication::PlayMusic(const CKolvarString& file, int loop)
{
    CloseMusicPlayer();
    // Remembered ahead of the mute test, so a file requested while muted starts once SetMusicMute
    // turns the sound back on.
    m_stack.RememberMusic(file, loop);
    // Being muted is not a failure: the request is kept and the caller gets KE_OK without a player
    // having been opened.
    if (IsMusicMuted())
        return KE_OK;
    CKolvarSoundMusicPlayer* player = CKolvarSoundMusicPlayer::New();
    if (!player)
        return KE_OUT_OF_MEMORY;
    // The player stays in a local variable until it has opened. On failure m_musicPlayer is still
    // null, as CloseMusicPlayer left it.
    int status = player->Open(this, file);
    if (status != KE_OK) {
        player->Close();
        delete player;
        return status;
    }
    // Assigned before the volume is set, because without a stored volume GetMusicVolume asks this
    // very player for its own level.
    m_musicPlayer = player;
    CKivoStat* stat = CKivoplayApplicationFind(m_stats, "__Kivo_Music_Volume");
    player->SetVolume(stat ? Clamp(ReadVolume(stat->GetInt()), 0, 100) : GetMusicVolume());
    player->Play(loop);
    return KE_OK;
}

// Goes further than muting, which keeps the remembered file so that the music can resume.
void CKivoplayApplication::StopMusic()
{
    CloseMusicPlayer();
    m_stack.ForgetMusic();
}

void CKivoplayApplication::PauseSound(int paused)
{
    if (m_soundEngine)
        m_soundEngine->SetPaused(paused);
}

void CKivoplayApplication::SeekMusic(float seconds)
{
    if (m_musicPlayer)
        m_musicPlayer->Seek(seconds);
}

// Returns 0 and leaves seconds unchanged unless a player is actually playing, so callers must
// check the result first.
int CKivoplayApplication::GetPlayingMusicPosition(float& seconds)
{
    if (!m_musicPlayer || m_musicPlayer->GetState() != CKolvarSoundMusicPlayer::STATE_PLAYING)
        return 0;
    seconds = m_musicPlayer->GetPosition();
    return 1;
}

// ---- Vibration and the device ----

void CKivoplayApplication::SetVibrations(int on)
{
    if (CKivoStat* stat = CKivoplayApplicationFind(m_stats, "__Kivo_Vibrations"))
        stat->SetBool(on);
    // Saved at once, unlike the sound and music settings above, which only update their stored
    // values.
    if (m_stats)
        m_stats->Save();
    if (m_device)
        m_device->SetVibrationEnabled(on);
}

// Vibration counts as on when nothing is stored, whereas the two mute settings count as off.
int CKivoplayApplication::GetVibrations()
{
    CKivoStat* stat = CKivoplayApplicationFind(m_stats, "__Kivo_Vibrations");
    return stat ? stat->GetBool() : 1;
}

CKivoDeviceInfo* CKivoplayApplication::GetDeviceInfo()
{
    return m_device ? m_device->GetInfo() : nullptr;
}

// ---- Menu, return and pages ----

void CKivoplayApplication::ReturnToMenu(int logout)
{
    // Logging in or out may lead back to this method through the menu. The flag ends such a nested
    // call before it can start a second return.
    if (m_returningToMenu)
        return;
    // Silence the music without changing the player's choice.
    CKivoStat* mute = CKivoplayApplicationFind(m_stats, "__Kivo_Music_Mute");
    // SetMusicMute writes the stored flag as a side effect, so the old value is put back
    // afterwards. With a stored 0 the value goes 0, 1, 0: the player is closed and its position
    // kept, yet the music still counts as not muted.
    if (mute) {
        int kept = mute->GetBool();
        SetMusicMute(1);
        mute->SetBool(kept);
    } else {
        SetMusicMute(1);
    }
    // Stays raised while the menu logs in or out, so the connection observers can recognise a
    // closure as part of the return.
    m_returningToMenu = 1;
    if (m_menu) {
        if (logout)
            m_menu->Logout();
        else
            m_menu->Login();
    }
    // Lowered before the menu is activated, so anything that runs during activation no longer sees
    // a return in progress.
    m_returningToMenu = 0;
    if (m_menu)
        ActivateState(dynamic_cast<IKivoState*>(m_menu));
}

// Differs from ReturnToMenu in that the music keeps playing and the menu always logs in. Both
// share the same guard against nesting.
void CKivoplayApplication::ReturnToMenuAndLogin()
{
    if (m_returningToMenu)
        return;
    m_returningToMenu = 1;
    if (m_menu)
        m_menu->Login();
    m_returningToMenu = 0;
    if (m_menu)
        ActivateState(dynamic_cast<IKivoState*>(m_menu));
}

// Page 0, the chat, is open to guests; pages 1 to 4 need an account. For a guest, page 3 leaves
// the name empty, as does a number outside 0 to 4, and CKivoMenuState::ShowPage ignores an empty
// name.
void CKivoplayApplication::OpenMenuPage(int page)
{
    static const char* const kPages[] = {"chat_root", "shop_root", "me_root", "players_root", "settings_root"};
    CKolvarString name;
    if (page >= 0 && page <= 4 && (page == 0 || !IsGuest()))
        name = CKolvarString(kPages[page]);
    // Pages are opened this way only while the menu reports a match in progress.
    if (m_menu && m_menu->HasMatchInProgress())
        m_menu->ShowPage(name, 1);
}

int CKivoplayApplication::IsGuest()
{
    return m_menu ? m_menu->IsGuest() : 0;
}

CKolvarString CKivoplayApplication::GetPlayerName()
{
    return m_menu ? m_menu->GetPlayerName() : CKolvarString();
}

const CKolvarArray<CKivoOwnedGame>* CKivoplayApplication::GetOwnedGames()
{
    return m_menu ? m_menu->GetOwnedGames() : nullptr;
}

// The output is cleared when there is no menu, so the caller does not go on with an old path.
void CKivoplayApplication::GetGameDataPath(int itemId, CKolvarString& out)
{
    if (m_menu)
        m_menu->GetGameDataPath(itemId, out);
    else
        out = CKolvarString();
}

int CKivoplayApplication::SendValuePair(int value0, int value1)
{
    return m_menu ? m_menu->SendValuePair(value0, value1) : KE_NOT_READY;
}

// Without a menu the rectangle is left as the caller passed it.
void CKivoplayApplication::GetMenuButtonRect(CKolvarRect& out)
{
    if (m_menu)
        m_menu->GetMenuButtonRect(out);
}

void CKivoplayApplication::OpenMatchChat(int value)
{
    if (m_menu)
        m_menu->OpenMatchChat(value);
}

void CKivoplayApplication::LeaveMatch()
{
    if (m_menu)
        m_menu->LeaveMatch();
}

void CKivoplayApplication::ShowChatMessage(const CKivoChatRecord& record, int incoming)
{
    if (m_menu)
        m_menu->ShowChatMessage(record, incoming);
}

void CKivoplayApplication::RedirectLogin(const CKolvarString& host, int port)
{
    if (m_menu)
        m_menu->Redirect(host, port);
}

// The same record goes to the session and then into the local chat, marked with the own player id.
// Without a session neither happens, so the player does not see a line that was not sent.
void CKivoplayApplication::SendChatMessage(const CKolvarString& text, int kind)
{
    if (!m_session)
        return;
    CKivoChatRecord record;
    record.kind = kind;
    record.text = text;
    record.playerId = m_session->GetOwnPlayerId();
    m_session->SendChatMessage(&record);
    if (m_menu)
        m_menu->AddChatMessage(record);
}

void CKivoplayApplication::SendChatStatus(int kind)
{
    SendChatMessage(CKolvarString(), kind);
}

// ---- After the match ----

void CKivoplayApplication::SubmitMatchResult(const CKolvarArray<int>& playerIds, const CKolvarArray<int>& outcomes,
                                             int leaving)
{
    // Has to be set before ChooseAfterMatch is called below, which would otherwise only store the
    // choice and wait for a result.
    m_resultSubmitted = 1;
    if (m_session)
        m_session->SendGameResult(playerIds, outcomes, leaving);
    if (m_menu)
        m_menu->UpdateChatButtons(1);
    // Leaving during the match is treated as a choice not to stay, with the flag set, so the
    // others receive chat status 5.
    if (leaving) {
        ChooseAfterMatch(0, 1);
        if (m_menu)
            m_menu->OnMatchEnded();
        return;
    }
    // No choice was made in advance. The result stays marked as submitted until the player's later
    // call to ChooseAfterMatch.
    if (m_afterMatchChoice < 0)
        return;
    // ChooseAfterMatch ends the match in the menu itself when the choice is to leave.
    int choice = m_afterMatchChoice;
    // Unpacks the stored bits: bit 0 is stay and bit 1 is the flag. A stored 2 becomes stay 0 and
    // flag 1; a stored 3 sets both.
    ChooseAfterMatch(choice & 1, (choice >> 1) & 1);
    m_afterMatchChoice = -1;
}

// Works in two phases. Before the result is sent the choice is only noted, and SubmitMatchResult
// replays it; afterwards it is carried out at once.
void CKivoplayApplication::ChooseAfterMatch(int stay, int flag)
{
    if (!m_resultSubmitted) {
        // The first early choice counts and later ones are ignored. Stay without the flag is
        // stored as 1, the flag without stay as 2 and neither as 0, which still differs from the
        // -1 for no choice.
        if (m_afterMatchChoice < 0)
            m_afterMatchChoice = (stay ? 1 : 0) | (flag ? 2 : 0);
        return;
    }
    if (m_menu)
        m_menu->UpdateChatButtons(0);
    if (stay) {
        SendChatStatus(4);
        if (m_session)
            m_session->LeaveGame(stay);
    } else {
        // The status goes out before LeaveGame, while the player is still in the game.
        SendChatStatus(flag ? 5 : 1);
        if (m_session)
            m_session->LeaveGame(0);
        if (m_menu)
            m_menu->OnMatchEnded();
    }
    // Lowered after LeaveGame, so a game connection that closes during that call is still reported
    // to the game as expected. The next match then starts without a submitted result.
    m_resultSubmitted = 0;
}

// ---- Toasts, theme, exit ----

void CKivoplayApplication::SetNotificationFilter(int bits)
{
    m_notificationFilter = bits;
    if (!m_stats)
        return;
    // The stored value is created on first use and written only when its type or number differs.
    CKolvarString name("__Kivo_NotificationFilter");
    CKivoStat* stat = m_stats->FindStat(name);
    if (!stat)
        stat = m_stats->AddStat(name);
    if (stat && (stat->GetType() != CKivoStat::TYPE_INT || stat->GetInt() != bits))
        stat->SetInt(bits);
}

void CKivoplayApplication::ShowNotification(const CKolvarString& text, float seconds, int kind)
{
    // Bit 0 of the filter suppresses the toast and its vibration together. A filter of 2 lets the
    // toast through, a filter of 3 does not.
    if ((m_notificationFilter & 1) || !m_stack.GetToasts())
        return;
    m_stack.GetToasts()->AddToast(text, kind, seconds);
    if (m_device)
        m_device->Vibrate(0);
}

// Replaces the current theme and stores the name once it has loaded. On failure it calls itself
// with the default theme; because the default is not retried when it fails itself, the recursion
// ends after one step.
void CKivoplayApplication::SetTheme(const CKolvarString& name)
{
    if (m_theme) {
        m_theme->ClearColors();
        delete m_theme;
        m_theme = nullptr;
    }
    m_theme = new (std::nothrow) CRaviZudaz;
    if (!m_theme)
        return;
    if (m_theme->Init(&m_uiBridge, name) == KE_OK) {
        if (m_stats) {
            CKolvarString statName("__Kivo_ThemeName");
            CKivoStat* stat = m_stats->FindStat(statName);
            if (!stat)
                stat = m_stats->AddStat(statName);
            if (stat && (stat->GetType() != CKivoStat::TYPE_STRING || stat->GetString().Compare(name) != 0))
                stat->SetString(name);
        }
        // Announced after the new theme is in place, since the menu rebuilds its whole interface
        // in response.
        OnThemeChanged();
        return;
    }
    // The failed theme stays current (empty) unless the default loads in its place.
    if (name.Compare(CKolvarString(kDefaultTheme)) != 0)
        SetTheme(CKolvarString(kDefaultTheme));
}

void CKivoplayApplication::OnThemeChanged()
{
    if (m_menu)
        m_menu->RebuildUI();
}

int CKivoplayApplication::GetThemeName(CKolvarString& name)
{
    if (!m_theme) {
        name = CKolvarString();
        return 0;
    }
    name = m_theme->GetName();
    return 1;
}

// With an advertisement present, quitting is left to it: now triggers it, otherwise it is merely
// shown. Without one, now quits directly and a value of 0 has no effect.
void CKivoplayApplication::QuitWithExitAdvert(int now)
{
    if (IKivoAdvertOverlay* advertisement = m_stack.GetAdvertisement()) {
        if (now)
            advertisement->Trigger();
        else
            advertisement->SetShowing(1);
        return;
    }
    if (now)
        Quit();
}

// A game connection blocks advertisements by itself. Without one the hosted game decides, so a
// match that needs no connection can block them too.
int CKivoplayApplication::IsAdvertBlocked()
{
    if (m_gameConnected)
        return 1;
    return m_gameState ? m_gameState->IsMatchActive() : 0;
}

// ---- Loading screen ----

int CKivoplayApplication::CreateLoadingSurface()
{
    // A surface from an earlier call is released first, so a failure below leaves no old image
    // behind.
    if (m_loadingSurface) {
        m_loadingSurface->Release();
        delete m_loadingSurface;
        m_loadingSurface = nullptr;
    }
    CKolvarSurface* surface = new (std::nothrow) CKolvarSurface;
    if (!surface)
        return KE_OUT_OF_MEMORY;
    CKolvarSurfaceDesc options;
    int status = surface->LoadImageFromMemory(this, kKivoLoadingImage, kKivoLoadingImageSize, &options);
    if (status == KE_OK)
        status = surface->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
    // A surface that failed to decode or to become a texture is not kept, and m_loadingSurface
    // stays null.
    if (status != KE_OK) {
        surface->Release();
        delete surface;
        return status;
    }
    m_loadingSurface = surface;
    return KE_OK;
}

int CKivoplayApplication::DrawLoadingScreen()
{
    IKolvarGraphicsContext* screen = GetGraphicsContext();
    if (!screen)
        return KE_NOT_READY;
    // The black fill is drawn even if the image then fails to load, so the screen is cleared
    // either way.
    screen->FillRect(0xFF000000u, nullptr);
    if (!m_loadingSurface) {
        int status = CreateLoadingSurface();
        if (status != KE_OK)
            return status;
    }
    // Places the image in the bottom right corner. On a 1280 by 720 screen, an image of 200 by 100
    // is drawn at x 1080 and y 620.
    int x = screen->GetWidth() - m_loadingSurface->GetWidth();
    int y = screen->GetHeight() - m_loadingSurface->GetHeight();
    screen->DrawImage(x, y, m_loadingSurface, nullptr, KE_BLT_ALPHA);
    // Decoded again for the next call: the image is small and rarely shown.
    m_loadingSurface->Release();
    delete m_loadingSurface;
    m_loadingSurface = nullptr;
    return KE_OK;
}

// ---- Identities ----

int CKivoplayApplication::GetScreenWidth()
{
    IKolvarGraphicsContext* screen = GetGraphicsContext();
    return screen ? screen->GetWidth() : 0;
}

int CKivoplayApplication::GetScreenHeight()
{
    IKolvarGraphicsContext* screen = GetGraphicsContext();
    return screen ? screen->GetHeight() : 0;
}

int CKivoplayApplication::GetGameId()
{
    return m_gameState ? m_gameState->GetGameId() : 0;
}

CKolvarString CKivoplayApplication::GetGameVersion()
{
    return m_gameState ? m_gameState->GetGameVersion() : CKolvarString();
}

int CKivoplayApplication::IsFullVersion()
{
    return m_gameState ? m_gameState->IsFullVersion() : 0;
}

int CKivoplayApplication::IsFreeVersion()
{
    return IsFullVersion() == 0 ? 1 : 0;
}

int CKivoplayApplication::GetMinPlayers()
{
    return m_gameState ? m_gameState->GetMinPlayers() : 0;
}

int CKivoplayApplication::GetMaxPlayers()
{
    return m_gameState ? m_gameState->GetMaxPlayers() : 0;
}

// An empty id from the game is treated like a missing game: both give the built-in default.
CKolvarString CKivoplayApplication::GetResellerId()
{
    CKolvarString id = m_gameState ? m_gameState->GetResellerId() : CKolvarString();
    return id.GetLength() > 0 ? id : CKolvarString("Ravu");
}

int CKivoplayApplication::GetReleaseId()
{
    // The release number arrives with the session's answers; none is known before a session.
    return 0;
}

CKolvarString CKivoplayApplication::GetLinkCheck()
{
    return m_session ? m_session->GetLinkCheck() : CKolvarString();
}

CKolvarString CKivoplayApplication::GetSessionToken()
{
    return m_session ? m_session->GetToken() : CKolvarString();
}

const CKolvarString& CKivoplayApplication::GetText(int number)
{
    // The method returns a reference, so the empty string has to outlive the call.
    static const CKolvarString empty;
    if (!m_language || number < 0 || number >= m_language->GetStringCount())
        return empty;
    return m_language->GetString(number);
}

int CKivoplayApplication::GetUserDataPath(CKolvarString& out, const CKolvarString& fileName)
{
    return IKolvarApplication::GetUserDataPath(out, fileName);
}

void CKivoplayApplication::ResolveAppPath(CKolvarString& out, const CKolvarString& name)
{
    KE_ResolveAppPath(out, name);
}

// The texts are loaded before the stack is notified, so states that refresh themselves on the
// notification read the new language. Needs both a session and a language; otherwise nothing
// changes.
void CKivoplayApplication::SetLanguage(const CKolvarString& code)
{
    if (!m_session || !m_language)
        return;
    m_language->Load(code);
    m_session->ChangeLanguage(code);
    m_stack.NotifyLanguageChanged(code);
}
