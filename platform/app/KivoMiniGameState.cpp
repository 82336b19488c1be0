/*
 * Runs the shell around a two-player mini-game: it builds widget trees from XML layouts, sends
 * frames, pointer events and keys to the tree on top, and leaves the board itself to virtual hooks
 * such as StartMatch and UpdateGame. Init records the packs, Enter fetches the sounds and builds
 * the trees, and Leave and Deinit undo this in turn. m_inMatch, the game's animation and the
 * visibility of the result tree decide between start screen and board. A rebuild for a new size or
 * theme runs through SaveAndReleaseUI and BuildUI, which carry open screens, their remaining times
 * and the scores across. The turn logic calls back in for turn icons, sounds, notices and the end
 * of the game.
 */
#include "KivoMiniGameState.h"

#include <math.h>
#include <stdio.h>
#include <initializer_list>
#include <new>
#include <utility>

#include "EasingCurve.h"
#include "GameXMLLoader.h"
#include "ImageWidget.h"
#include "KivoDevice.h"
#include "KivoDezeZerad.h"
#include "KivoLanguage.h"
#include "KivoOverlay.h"
#include "KivoMiniGameTurnLogic.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarGraphicsContext.h"
#include "KolvarKeys.h"
#include "KolvarRect.h"
#include "KolvarSoundSource.h"
#include "KolvarSurface.h"
#include "ProgressBar.h"
#include "TextWidget.h"
#include "ToggleButton.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"
#include "Widget.h"

namespace {

// The match sounds by index, and the setting of the hints flag.
const char* const kSoundFiles[CKivoMiniGameState::SOUND_COUNT] = {"your-turn.ogg", "hurry-up.ogg", "times-up.ogg",
                                                                  "won.ogg",       "lost.ogg",     "tie.ogg"};
const char kHintsSetting[] = "__KivoMiniGame_Hints__";
const char kPlatformMusic[] = "gameplayloop.mp3";
const char kFirstTutorialSetting[] = "__KivoMGF_FirstTutorial";

// The packs every mini-game needs, then the bases of those chosen by the screen size.
const char* const kPacks[] = {"gamelayouts.kmp", "gamesounds.kmp"};
// These are bases, not file names: AddMediaPackForScreen gives back the path it chose, and that
// path is what Deinit removes later.
const char* const kScreenPacks[] = {"gamefonts", "gamedata", "gametitle", "gameresults"};

// A null tree gives null, so lookups can be chained: the notice texts are searched below
// m_notification, which a layout may lack.
template <class T>
T* FindAs(CWidget* tree, const char* name)
{
    return tree ? T::Cast(tree->FindChild(CKolvarString(name), -1)) : nullptr;
}

CWidget* Find(CWidget* tree, const char* name)
{
    return tree ? tree->FindChild(CKolvarString(name), -1) : nullptr;
}

// A missing tree counts as hidden, so callers can ask before the screens are built.
bool Shown(const CWidget* widget)
{
    return widget && widget->IsVisible();
}

void SetVisible(CWidget* widget, bool visible)
{
    if (widget)
        widget->SetVisible(visible);
}

// A white blend colour with the alpha of a fraction 0..1.
uint32_t WhiteWithAlpha(float fraction)
{
    // The fraction has to stay within 0..1. 0.5 gives 127 and so 0x7FFFFFFF, but 1.01 would give
    // 257, of which the shift keeps the low byte, 1: almost transparent instead of opaque.
    return ((uint32_t)(fraction * 255.0f) << 24) | 0x00FFFFFFu;
}

// The text keeps its red, green and blue, whichever colour it is drawn in.
void SetTextAlpha(CTextWidget* text, uint32_t alpha)
{
    if (!text)
        return;
    // Both colours get the alpha, so the fade shows whichever of them the widget draws with. The
    // alpha must fit in eight bits, which NoticeAlpha's 0..255 does.
    text->SetColor((text->GetColor() & 0x00FFFFFFu) | (alpha << 24));
    text->SetDisplayColor((text->GetDisplayColor() & 0x00FFFFFFu) | (alpha << 24));
}

// The name of the player who waits: a muted lavender grey that stays readable on the name plate
// (about 5:1), where the player's own colour at a quarter alpha sank into the plate.
const uint32_t kWaitingNameColor = 0xFF9A9CC0u;

void SetTextColor(CTextWidget* text, uint32_t color)
{
    if (!text)
        return;
    text->SetColor(color);
    text->SetDisplayColor(color);
}

// A stored setting's value as a flag.
int FlagValue(CKivoStat* stat)
{
    // A setting that is not stored as a flag is read as a number, and callers treat a non-zero one
    // as set.
    return stat->GetType() == CKivoStat::TYPE_FLAG ? stat->GetBool() : stat->GetInt();
}

// The notice line's texts by notice id: 154 + n for the first eleven, then the three results.
int NoticeTextNumber(int id)
{
    // Notice 9 is text 163 and notice 12 is text 215; OnGameOver takes 11, 12 and 13 for its
    // toast.
    return id <= 10 ? 154 + id : 214 + (id - 11);
}

// A notice's time on the line: it fades in over the first half and out over the second.
const float kNoticeSeconds = 3.0f;
// The age also rests here while nothing is queued, so the latest notice stays at full strength
// until another one pushes it out.
const float kNoticeHold = 1.5f;
// Without the info line a queued notice still gives way, after a second.
const float kNoticeRestartHidden = 2.0f;
// How long a search for a match may run before UpdateNoticeBoxTime closes the box and CloseNotice
// leaves the queue.
const float kWaitingSeconds = 30.0f;
const float kBoxSeconds = 10.0f;
const float kResultSeconds = 5.0f;
const float kToastSeconds = 6.0f;

// The result screen by result: its layout, notice and sound.
struct ResultKind {
    const char* layout;
    int notice;
    int sound;
};

// Any value other than 1 and -1 gets the tie layout, notice and sound.
ResultKind ResultKindOf(int result)
{
    if (result == 1)
        return {"minigameresults_win.xml", 6, CKivoMiniGameState::SOUND_WON};
    if (result == -1)
        return {"minigameresults_lose.xml", 9, CKivoMiniGameState::SOUND_LOST};
    return {"minigameresults_tie.xml", 10, CKivoMiniGameState::SOUND_TIE};
}

// The pointer is taken by reference and cleared, so a second call does nothing. Widget pointers
// looked up inside the tree are left dangling, and the caller has to reset them.
void DeleteTree(CWidget*& tree)
{
    if (!tree)
        return;
    tree->Shutdown();
    delete tree;
    tree = nullptr;
}

void DeleteMap(CUIActionMap*& map)
{
    delete map;
    map = nullptr;
}

}  // namespace

CKivoMiniGameState::CKivoMiniGameState() {}

CKivoMiniGameState::~CKivoMiniGameState()
{
    // The trees go first, because their release also drops the action maps and the sequence list
    // they use.
    ReleaseTrees();
    DeleteQueue();
    delete m_noticeCurve;
    m_noticeCurve = nullptr;
    // A picture still kept over a rebuild is the resource manager's, which may be gone by now;
    // Deinit gives it back while the manager exists.
    m_savedTutorialImage = nullptr;
}

// ---- IKivoState ----

int CKivoMiniGameState::Init(CKivoplayApplication* application)
{
    // The owner must be set before the hints flag is read, as the settings are reached through it.
    m_owner = application;
    SetApplication(application);
    m_hints = ReadOrCreateFlag(CKolvarString(kHintsSetting), 1);

    ReleaseTrees();
    m_barOrder = 0;
    // A negative time means that no countdown runs; UpdateNoticeBoxTime returns at once on it.
    m_noticeBoxTime = -1.0f;
    m_waiting = 0;
    m_inMatch = 0;
    m_turnLogic = nullptr;
    // Equal to kNoticeSeconds, the idle age of the notice line, so the first ShowNotice is
    // displayed at once instead of being queued.
    m_noticeAge = 3.0f;
    delete m_noticeCurve;
    m_noticeCurve = CEasingCurveOneMinusPow4::Create(0, nullptr);

    // The game loads before the packs below are added, so it cannot count on this Init for their
    // files. A failure returns with none of them added.
    int status = LoadGame();
    if (status != 1)
        return status;

    // m_packs records what Deinit has to remove again, so a pack added here must be entered in the
    // list too.
    m_packs.RemoveAll();
    for (const char* pack : kPacks)
        m_packs.SetAtGrow(m_packs.count, CKolvarString(pack));
    if (m_owner)
        for (int i = 0; i < m_packs.count; ++i)
            m_owner->AddMediaPack(m_packs.data[i], 0, 0);
    if (m_owner)
        for (const char* base : kScreenPacks) {
            CKolvarString path;
            // A screen pack that cannot be added does not fail Init; it is left out of the list so
            // that Deinit does not try to remove it.
            if (m_owner->AddMediaPackForScreen(CKolvarString(base), &path, nullptr) == 1)
                m_packs.SetAtGrow(m_packs.count, path);
        }

    for (IKolvarSoundSource*& sound : m_sounds)
        sound = nullptr;
    m_savedInfoText = CKolvarString();
    m_savedScores[0] = m_savedScores[1] = 0.0f;
    m_savedResultVisible = m_savedNoticeBoxVisible = m_savedTutorialVisible = 0;
    m_savedResultTime = m_savedNoticeBoxTime = 0.0f;
    DropSavedTutorialImage();
    return 1;
}

// Sounds, trees and the kept tutorial picture are given back before the packs are removed and
// while m_owner can still take them. Emptying the list keeps a second call from removing a pack
// twice.
void CKivoMiniGameState::Deinit()
{
    UnloadGame();
    ReleaseSounds();
    ReleaseTrees();
    DropSavedTutorialImage();
    if (m_owner)
        for (int i = 0; i < m_packs.count; ++i)
            m_owner->RemoveMediaPack(m_packs.data[i], 0);
    m_packs.RemoveAll();
    DeleteQueue();
    delete m_noticeCurve;
    m_noticeCurve = nullptr;
}

int CKivoMiniGameState::Enter()
{
    // A slot that already holds a sound is left alone, so entering again does not ask for a second
    // reference that ReleaseSounds would not give back.
    if (m_owner && m_owner->GetSoundEngine())
        for (int i = 0; i < SOUND_COUNT; ++i)
            if (!m_sounds[i])
                m_sounds[i] = m_owner->GetSound(CKolvarString(kSoundFiles[i]), 0, 0);
    int width = 0, height = 0;
    GetScreenSize(width, height);
    int result = BuildUI(width, height);
    if (result == 1)
        result = ResetGame();
    // Must come after BuildUI, whose restore step may reopen a box that was saved by Leave. If a
    // search was still marked as running, this also leaves the queue.
    CloseNotice();
    return result;
}

void CKivoMiniGameState::Leave()
{
    // The game lets go of its things while the widget trees still exist; the screens are then
    // saved, so the next Enter can bring them back.
    ReleaseGame();
    SaveAndReleaseUI();
    ReleaseSounds();
    if (m_owner)
        m_owner->StopMusic();
}

int CKivoMiniGameState::Update(float seconds)
{
    // Runs before UpdateNoticeBoxTime at the end of the frame, so the number shown belongs to the
    // time left at the start of the frame.
    if (m_waiting)
        UpdateWaitingTime();

    // Asked once and kept for the whole frame: UpdateResults may close the result screen in
    // between, and the board should still get its update in that frame. The call may also switch
    // the music.
    const int view = IsInGameView();
    if (!view && m_startTree) {
        m_startTree->Update(seconds);
        UpdateStartScreen(seconds);
    }

    if (Shown(m_tutorialTree))
        m_tutorialTree->Update(seconds);
    if (Shown(m_noticeTree))
        m_noticeTree->Update(seconds);

    // May delete the result tree, and the chat it opens may take down other screens, which is why
    // m_matchTree is tested after it and not before.
    UpdateResults(seconds);

    int result = 1;
    if (view) {
        if (m_matchTree) {
            m_matchTree->Update(seconds);
            if (m_turnLogic)
                UpdatePlayerBars(seconds);
        }
        // The game's own status becomes the result of the frame; outside the game view the frame
        // reports 1.
        result = UpdateGame(seconds);
    }

    UpdateNoticeLine(seconds);
    UpdateNoticeBoxTime(seconds);
    // Comes last because it judges whether the screen is at rest, which depends on the game clock,
    // the notice line and the notice box as this frame leaves them.
    if (view)
        RequestWaitingFrameWait();
    return result;
}

void CKivoMiniGameState::Render()
{
    // The request is cleared before it is carried out, so the music is started once and not again
    // on each frame.
    if (m_startMusicPending) {
        m_startMusicPending = 0;
        PlayProgramMusic(CKolvarString(kPlatformMusic));
    }
    IKolvarGraphicsContext* context = m_owner ? m_owner->GetGraphicsContext() : nullptr;
    if (!context)
        return;

    if (m_backgroundTree)
        m_backgroundTree->Render(context);

    // Outside a match an open tutorial takes the place of the start screen: the game is drawn
    // first, as the picture beneath it.
    if (!IsInGameView() && m_startTree) {
        if (Shown(m_tutorialTree)) {
            RenderGame();
            m_tutorialTree->Render(context);
        } else {
            m_startTree->Render(context);
            RenderStartScreen();
        }
    } else {
        if (m_matchTree) {
            // The match shows the background, title and board area whatever a layout left hidden.
            for (CWidget* widget : {static_cast<CWidget*>(m_background), m_title, m_area})
                if (widget)
                    widget->SetVisible(true);
            m_matchTree->Render(context);
        }
        RenderGame();
        if (Shown(m_tutorialTree))
            m_tutorialTree->Render(context);
    }

    // The result waits until the board has stopped moving, so the last move can be seen.
    // RoutePointer and OnKeyDown use the same test, so a screen that is not drawn yet takes no
    // input.
    if (Shown(m_resultTree) && !IsGameAnimating())
        m_resultTree->Render(context);
    // Drawn last so that the box lies over board, tutorial and result, matching the input routing,
    // which asks it first.
    if (m_noticeTree)
        m_noticeTree->Render(context);
}

int CKivoMiniGameState::OnResize(int width, int height)
{
    // The layouts are built for a fixed size, so the trees are thrown away and built anew. The
    // game hears of the new size after that, when the new widgets can be looked up, and not at all
    // when the build fails.
    SaveAndReleaseUI();
    if (BuildUI(width, height) != 1)
        return 0;
    return OnGameResize(width, height);
}

// The numbers 0, 1 and 2 stand for down, move and up in RoutePointer and RouteTree.
int CKivoMiniGameState::OnPointerDown(int button, int x, int y) { return RoutePointer(0, button, x, y); }
int CKivoMiniGameState::OnPointerMove(int button, int x, int y) { return RoutePointer(1, button, x, y); }
int CKivoMiniGameState::OnPointerUp(int button, int x, int y) { return RoutePointer(2, button, x, y); }

int CKivoMiniGameState::OnKeyDown(int keysym)
{
    // Back undoes one thing at a time: the tutorial, then the notice box, and outside a match the
    // mini-game itself. The key is not used up here but goes on through the routing below, so in a
    // match it can still reach OnGameKeyDown.
    if (KE_KeyFromKeysym((unsigned)keysym) == KE_KEY_BACK) {
        if (IsTutorialVisible())
            CloseTutorial();
        else if (IsNoticeBoxVisible())
            CloseNotice();
        else if (!m_inMatch && m_owner)
            m_owner->ReturnToMenu(1);
    }

    // The box is modal: the key counts as taken whether or not a widget in it wanted it.
    if (IsNoticeBoxVisible()) {
        m_noticeTree->RouteKeyDown(keysym);
        return 1;
    }
    if (IsResultVisible() && !IsGameAnimating()) {
        m_resultTree->RouteKeyDown(keysym);
        return 1;
    }
    // The match widgets are offered the key first, and the game gets what they leave.
    if (m_inMatch) {
        if (m_matchTree) {
            int taken = m_matchTree->RouteKeyDown(keysym);
            if (taken)
                return taken;
        }
        return OnGameKeyDown(keysym);
    }
    if (m_startTree)
        m_startTree->RouteKeyDown(keysym);
    return 1;
}

int CKivoMiniGameState::OnLanguageChanged(const CKolvarString& code)
{
    // The base class goes first, and any status but 1 stops the change before a text is touched.
    int status = IKivoGameState::OnLanguageChanged(code);
    if (status != 1)
        return status;
    // The notice texts are copies held by id, so they stay in the old language until they are read
    // again.
    LoadNoticeTexts();
    for (CWidget* tree : {m_startTree, m_noticeTree, m_matchTree})
        if (tree)
            tree->UpdateTexts();
    return OnGameLanguageChanged(code);
}

// ---- IKivoGameState ----

void CKivoMiniGameState::OnMenuOpened() {}

void CKivoMiniGameState::OnMenuClosed()
{
    // The mute state belongs to the application and may have been changed in the menu, so both
    // buttons are set from it again.
    RefreshSpeakerToggle();
    RefreshSettingsToggle();
}

void CKivoMiniGameState::StopWaiting()
{
    // Other boxes, such as the one for a player who left, stay open; while searching, CloseNotice
    // also leaves the queue.
    if (m_waiting)
        CloseNotice();
}

void CKivoMiniGameState::OnMatchStarted(int first)
{
    // Must be set before CloseTutorial below. That method goes on to QuickPlay when the tutorial
    // was opened by quick play and no match is running, which would start another search during
    // this match.
    m_inMatch = 1;
    ClearNotices();
    CloseNotice();
    // The players are known now, so names and the order of the bars are worked out again.
    BuildPlayerBars();
    RefreshSettingsToggle();
    // Seat -1 puts both icons at rest until the turn logic names the first player.
    SetTurnIndicator(-1);
    SetScoreBar(0, 0.0f);
    SetScoreBar(1, 0.0f);
    CKolvarString music;
    if (GetMatchMusic(music)) {
        PlayProgramMusic(music);
        // Remembered so that IsInGameView can go back to the platform music once the match is
        // over.
        m_matchMusicPlaying = 1;
    }
    CloseTutorial();
    // Comes last, so the game finds the bars, scores and notice line already reset.
    StartMatch(first);
}

void CKivoMiniGameState::OnMatchClosed() {}

void CKivoMiniGameState::OnPlayerLeft(int playerId)
{
    // A player leaving after the end of the game needs no box, as the result is already known.
    if (m_turnLogic && !m_turnLogic->IsGameOver())
        ShowNoticeBox(0, BOX_LEFT_TITLE, BOX_LEFT_TEXT, BOX_LEFT_BUTTON);
    // Cleared before the turn logic is told, so an OnGameOver that arrives during the call below
    // submits the result but opens no result screen over the box.
    m_inMatch = 0;
    if (m_turnLogic)
        m_turnLogic->OnPlayerLeft(playerId);
}

float CKivoMiniGameState::GetTurnTimerFraction()
{
    if (!m_turnLogic)
        return 0.0f;
    return m_turnLogic->GetTimerFraction(m_turnLogic->FindPlayerIndex(GetOwnPlayerId()));
}

int CKivoMiniGameState::IsModalShown()
{
    return IsNoticeBoxVisible() || IsTutorialVisible() || IsResultVisible() ? 1 : 0;
}

int CKivoMiniGameState::IsMatchActive()
{
    // The match also counts as active while its result is still on screen, even if the turn logic
    // has gone by then.
    if (m_turnLogic && !m_turnLogic->IsGameOver())
        return 1;
    return IsResultVisible();
}

void CKivoMiniGameState::OnGameData(const void* data, int length)
{
    // Packets that arrive while no turn logic is set are dropped.
    if (m_turnLogic)
        m_turnLogic->OnPeerPacket(data, length);
}

void CKivoMiniGameState::OnGameConnectionClosed(int)
{
    // An open result screen is left as it is; it runs out on its own time, and IsInGameView keeps
    // the board up until then.
    if (m_inMatch && !IsResultVisible()) {
        RefreshSpeakerToggle();
        StopSound(SOUND_HURRY_UP);
    }
    m_inMatch = 0;
}

void CKivoMiniGameState::OnConnectionClosed(int) {}

int CKivoMiniGameState::RebuildUI()
{
    SaveAndReleaseUI();
    int width = 0, height = 0;
    GetScreenSize(width, height);
    return BuildUI(width, height) == 1 ? 1 : 0;
}

// ---- IKivoTurnLogicHost ----

void CKivoMiniGameState::SetTurnLogic(CKivoMiniGameTurnLogic* turnLogic) { m_turnLogic = turnLogic; }
// A seat maps to bar set (seat + m_barOrder) % 2, which puts the own player in set 0. With the own
// player in seat 1, m_barOrder is 1 and seat 1 gives (1 + 1) % 2 = 0.
void CKivoMiniGameState::SetTurnIndicator(int seat)
{
    // Both icons rest on their seat's picture; the seat whose turn it is shows whose turn that is.
    for (int s = 0; s < 2; ++s)
        if (CImageWidget* icon = m_bars[(s + m_barOrder) % 2].icon)
            icon->SetFrame((unsigned)(s + 2));
    if (seat < 0 || seat >= GetPlayerCount() || !m_turnLogic)
        return;
    // Frame 0 marks the own turn and frame 1 the other player's; frames 2 and 3 are the resting
    // pictures of seats 0 and 1.
    if (CImageWidget* icon = m_bars[(seat + m_barOrder) % 2].icon)
        icon->SetFrame(m_turnLogic->IsTurnOf(GetOwnPlayerId()) ? 0u : 1u);
}

void CKivoMiniGameState::PlaySound(int index, int loop)
{
    if (index < 0 || index >= SOUND_COUNT)
        return;
    // A sound that is not ready is skipped, not played later.
    IKolvarSoundSource* sound = m_sounds[index];
    // A sound still loading in the background has no voice yet.
    if (!sound || !sound->GetVoice(0))
        return;
    sound->Resume(loop, 0, 0);
}

void CKivoMiniGameState::StopSound(int index)
{
    if (index < 0 || index >= SOUND_COUNT)
        return;
    IKolvarSoundSource* sound = m_sounds[index];
    if (!sound || !sound->GetVoice(0))
        return;
    // The sound is rewound and kept, so PlaySound can start it again.
    sound->Rewind(0);
}

void CKivoMiniGameState::ShowNotice(int id, CKolvarString* text)
{
    // Takes over the text, which is deleted when it is displayed or when the queue is emptied;
    // null means the table text of the id. The notice is displayed at once only on an idle line.
    // While an earlier notice rests at age 1.5, the new one is queued, the old one fades for 1.5
    // seconds, and then the new one appears.
    if (m_noticeAge >= kNoticeSeconds && m_noticeQueue.count == 0) {
        m_noticeAge = 0.0f;
        DisplayNotice(id, text);
        // At age 0 the alpha is 0, so the new text does not flash at full strength before the
        // first update.
        ApplyNoticeAlpha(m_noticeAge);
        return;
    }
    CNoticeEntry entry;
    entry.id = id;
    entry.text = text;
    m_noticeQueue.SetAtGrow(m_noticeQueue.count, entry);
}

void CKivoMiniGameState::ClearNotices()
{
    DeleteQueue();
    // Marks the line idle, so the next ShowNotice is displayed at once; ShowResults relies on this
    // for the result notice.
    m_noticeAge = kNoticeSeconds;
    if (m_infoText)
        m_infoText->SetShownText(CKolvarString());
    ApplyNoticeAlpha(0.0f);
}

void CKivoMiniGameState::OnGameOver(int result, const CKolvarArray<int>& playerIds, const CKolvarArray<int>& outcomes,
                                    int leaving)
{
    // Stopped first, so no turn runs out while the result is shown.
    if (m_turnLogic)
        m_turnLogic->StopTimer();
    // When the other player has left, m_inMatch is already 0, and the result is announced by the
    // toast alone.
    if (m_inMatch)
        ShowResults(1, result);
    CKolvarString toast;
    if (result > 0)
        toast = GetNoticeText(11);
    else if (result == 0)
        toast = GetNoticeText(12);
    else if (result == -1)
        toast = GetNoticeText(13);
    if (m_owner)
        m_owner->ShowNotification(toast, kToastSeconds, -1);
    // Runs whether or not a result screen was shown.
    SubmitMatchResult(playerIds, outcomes, leaving);
}

void CKivoMiniGameState::ResetIdle()
{
    if (m_owner)
        m_owner->ResetIdle();
}

void CKivoMiniGameState::Vibrate()
{
    if (CKivoDevice* device = m_owner ? m_owner->GetDevice() : nullptr)
        device->Vibrate(0);
}

// ---- The game's operations: defaults ----

int CKivoMiniGameState::ResetGame() { return 1; }
void CKivoMiniGameState::ReleaseGame() {}
void CKivoMiniGameState::UpdateStartScreen(float) {}
void CKivoMiniGameState::RenderStartScreen() {}
int CKivoMiniGameState::OnGameLanguageChanged(const CKolvarString&) { return 1; }
void CKivoMiniGameState::ReservedNotify() {}
// With 0, QuickPlay goes straight to the search and does not use up the first-play flag.
int CKivoMiniGameState::ShowTutorialOnFirstPlay() { return 0; }
void CKivoMiniGameState::OnTutorialShown() {}
void CKivoMiniGameState::OnTutorialOk() {}
void CKivoMiniGameState::CloseTutorial()
{
    // Quick play opened it for the first play: closing it goes on to the match it asked for.
    if (m_tutorialByQuickPlay && !m_inMatch)
        QuickPlay();
    // Cleared after the check above. QuickPlay does not open the tutorial a second time from
    // there, because TakeFirstPlayFlag stored its flag when the tutorial was first opened.
    m_tutorialByQuickPlay = 0;
    SetVisible(m_tutorialTree, false);
    if (m_tutorialImage)
        m_tutorialImage->SetImage(nullptr);
}
void CKivoMiniGameState::ReservedNotify2() {}
// With 0 the current music goes on, and as m_matchMusicPlaying stays unset there is nothing to
// switch back after the match.
int CKivoMiniGameState::GetMatchMusic(CKolvarString&) { return 0; }

// ---- Screens ----

int CKivoMiniGameState::BuildUI(int width, int height)
{
    if (m_sequences) {
        m_sequences->DeleteAll();
        delete m_sequences;
    }
    // Made before the action maps, since each of them is given this list when it is created.
    m_sequences = new (std::nothrow) CUIActionSequenceList();
    if (!m_sequences)
        return 7;
    m_sequences->Init();

    // The background is optional: a game may draw its own.
    LoadTree(CKolvarString("minigamebackground.xml"), nullptr, width, height, m_backgroundTree);
    m_background = FindAs<CImageWidget>(m_backgroundTree, "minigame_background");
    FitImage(m_backgroundTree, CKolvarString("minigame_background"), width, height);

    // The map must exist before its layout is loaded, because the loader is handed the map along
    // with the file.
    RegisterStartActions();
    int status = LoadTree(CKolvarString("minigamestartscreen.xml"), m_startActions, width, height, m_startTree);
    // From here on a failure leaves the trees built so far in place; ReleaseTrees, or the next
    // LoadTree on the same pointer, removes them.
    if (status != 1)
        return status;
    m_speaker = FindAs<CToggleButton>(m_startTree, "speaker");
    FitImage(m_startTree, CKolvarString("bg"), width, height);
    RefreshSpeakerToggle();

    RegisterNoticeActions();
    status = LoadTree(CKolvarString("minigamenotice.xml"), m_noticeActions, width, height, m_noticeTree);
    if (status != 1)
        return status;
    m_notification = Find(m_noticeTree, "notification");
    m_noticeTitleText = FindAs<CTextWidget>(m_notification, "notice-title-text");
    m_noticeBodyText = FindAs<CTextWidget>(m_notification, "notice-text");
    m_noticeButtonText = FindAs<CTextWidget>(m_notification, "notice-button-text");
    m_noticeLoading = Find(m_notification, "loading");
    m_waitingTimeText = FindAs<CTextWidget>(m_notification, "waiting-time");
    // A fresh box is closed until something shows it (the restore below may).
    m_noticeTree->SetVisible(false);
    if (m_notification)
        m_notification->SetVisible(false);

    RegisterMatchActions();
    status = LoadTree(CKolvarString("minigame.xml"), m_matchActions, width, height, m_matchTree);
    if (status != 1)
        return status;
    m_title = Find(m_matchTree, "minigame_title");
    m_area = Find(m_matchTree, "minigame_area");
    m_uiElements = Find(m_matchTree, "minigame_ui_elements");
    m_settingsToggle = FindAs<CToggleButton>(m_matchTree, "minigame-settingssounds-button");
    m_infoText = FindAs<CTextWidget>(m_matchTree, "minigame-info");
    if (m_infoText) {
        // The age outlives the rebuild, so the new line goes on from the same point of its fade.
        ApplyNoticeAlpha(m_noticeAge);
        if (m_savedInfoText.GetLength() > 0) {
            m_infoText->SetShownText(m_savedInfoText);
            m_savedInfoText = CKolvarString();
        }
    }
    // Sets both score bars to 0, so the saved scores can be put back only after it.
    BuildPlayerBars();
    RefreshSettingsToggle();
    for (int k = 0; k < 2; ++k)
        if (m_bars[k].scoreBar)
            m_bars[k].scoreBar->SetValue(m_savedScores[k]);

    RegisterTutorialActions();
    status = LoadTree(CKolvarString("minigame_tutorial.xml"), m_tutorialActions, width, height, m_tutorialTree);
    if (status != 1)
        return status;
    m_tutorialTree->SetVisible(false);
    m_tutorialImage = FindAs<CImageWidget>(m_tutorialTree, "tutorial_image");

    // The texts must be there before the restore, which may show a result notice from them.
    LoadNoticeTexts();
    // Comes last because it reopens boxes in trees that all have to be built by now.
    RestoreSavedUI();
    return 1;
}

void CKivoMiniGameState::SaveAndReleaseUI()
{
    // Everything is read from the widgets here, before ReleaseTrees deletes them. RestoreSavedUI
    // and BuildUI are the other half of this, so state added on one side needs its counterpart on
    // the other.
    m_savedResultVisible = IsResultVisible();
    m_savedResultTime = m_resultTime;
    m_savedNoticeBoxVisible = IsNoticeBoxVisible();
    m_savedNoticeBoxTime = m_noticeBoxTime;
    m_savedTutorialVisible = IsTutorialVisible();
    if (m_tutorialImage && m_tutorialImage->GetImage() && m_owner) {
        // Our own reference keeps the image while its widget goes with the tree.
        DropSavedTutorialImage();
        m_savedTutorialImage = m_tutorialImage->GetImage();
        m_owner->AddRefSurface(m_savedTutorialImage);
        m_tutorialImage->SetImage(nullptr);
    }
    if (m_infoText)
        m_savedInfoText = m_infoText->GetShownText();
    // Scores are kept by bar set, not by seat, and go back into the same set.
    for (int k = 0; k < 2; ++k)
        if (m_bars[k].scoreBar)
            m_savedScores[k] = m_bars[k].scoreBar->GetValue();
    ReleaseTrees();
}

int CKivoMiniGameState::IsInGameView()
{
    // Asking also has an effect: the first call after a match with its own music brings back the
    // platform music. The flag is cleared first so that this happens once.
    if (!m_inMatch && m_matchMusicPlaying) {
        m_matchMusicPlaying = 0;
        PlayProgramMusic(CKolvarString(kPlatformMusic));
    }
    if (IsResultVisible() || m_inMatch)
        return 1;
    // After the match the board stays in view until its animation ends, so the final move is not
    // cut off by the start screen.
    return IsGameAnimating() ? 1 : 0;
}

// Gives the widget its picture's proportions and centres it on the screen. A missing or empty
// picture leaves the rectangle of the layout untouched.
void CKivoMiniGameState::FitImage(CWidget* tree, const CKolvarString& name, int width, int height)
{
    CImageWidget* widget = tree ? CImageWidget::Cast(tree->FindChild(name, -1)) : nullptr;
    CKolvarSurface* image = widget ? widget->GetImage() : nullptr;
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return;
    const float aspect = (float)image->GetWidth() / (float)image->GetHeight();
    CKolvarRect rect = widget->GetRect();
    // Tall or square pictures keep the widget's height. A 768 by 1024 picture has aspect 0.75; at
    // height 800 it becomes 600 wide, and on a 1280 wide screen it runs from 340 to 940.
    if (aspect <= 1.0f) {
        const int w = (int)floorf((float)rect.Height() * aspect + 0.5f);
        const int h = rect.Height();
        rect.Set((width - w) / 2, 0, (width - w) / 2 + w, h);
    } else {
        // Wide pictures keep the widget's width. A 1024 by 512 picture has aspect 2; at width 1000
        // it becomes 500 high, and on an 800 high screen it runs from 150 to 650. A picture higher
        // than the screen sticks out at top and bottom.
        const int w = rect.Width();
        const int h = (int)floorf((float)rect.Width() / aspect + 0.5f);
        rect.Set(0, (height - h) / 2, w, (height - h) / 2 + h);
    }
    widget->SetRect(rect);
}

void CKivoMiniGameState::ShowNoticeBox(int waiting, int titleText, int text, int buttonText)
{
    SetVisible(m_noticeTree, true);
    if (!m_notification)
        return;
    m_notification->SetVisible(true);
    // The arguments are remembered as numbers, not texts, so RestoreSavedUI can open the same box
    // after a rebuild. CloseNotice also reads m_boxText.
    m_boxWaiting = waiting;
    m_boxTitle = titleText;
    m_boxText = text;
    m_boxButton = buttonText;
    CKivoLanguage* language = m_owner ? m_owner->GetLanguage() : nullptr;
    const std::pair<CTextWidget*, int> texts[] = {
        {m_noticeTitleText, titleText}, {m_noticeBodyText, text}, {m_noticeButtonText, buttonText}};
    for (const auto& t : texts)
        if (t.first)
            t.first->SetText(language ? language->GetString(t.second) : CKolvarString());
    SetVisible(m_noticeLoading, waiting != 0);
    // Either kind of box closes by itself, a search after 30 seconds and a message after 10.
    m_noticeBoxTime = waiting ? kWaitingSeconds : kBoxSeconds;
}

// The common end of a box, whether by its button, the Back key, the time running out or a match
// starting.
void CKivoMiniGameState::CloseNotice()
{
    // Closing the box is what cancels a search: the queue is left here, and other callers need not
    // do it.
    if (m_waiting) {
        LeaveQueue();
        m_waiting = 0;
    }
    if (m_waitingTimeText)
        m_waitingTimeText->SetText(CKolvarString());
    // Stops the countdown, so UpdateNoticeBoxTime does not close the box again on the next frame.
    m_noticeBoxTime = -1.0f;
    SetVisible(m_notification, false);
    SetVisible(m_noticeTree, false);
    if (m_boxText == BOX_LEFT_TEXT) {
        // The opponent left: the player may talk it over with them.
        m_boxText = 0;
        // m_boxText was cleared before this call, so a further CloseNotice, even one made from
        // within it, does not open the chat again.
        if (m_owner)
            m_owner->OpenMatchChat(0);
    }
}

void CKivoMiniGameState::QuickPlay()
{
    // The order of the tests matters: TakeFirstPlayFlag uses the flag up, so it may be asked only
    // once it is certain that there is a tutorial and that the game wants it shown.
    if (m_tutorialTree && ShowTutorialOnFirstPlay() && TakeFirstPlayFlag()) {
        m_tutorialByQuickPlay = 1;
        ShowTutorial();
        return;
    }
    FindMatch();
    // From now on Update shows the remaining time, and CloseNotice leaves the queue.
    m_waiting = 1;
    ShowNoticeBox(1, BOX_WAITING_TITLE, BOX_WAITING_TEXT, BOX_WAITING_BUTTON);
}

void CKivoMiniGameState::ShowTutorial()
{
    SetVisible(m_tutorialTree, true);
    if (m_tutorialImage)
        m_tutorialImage->SetImage(nullptr);
    // The old picture is cleared before the hook runs, so that a game can set its first page
    // there.
    OnTutorialShown();
}

// Answers 1 once for each settings store and records that in the same step; later calls give 0.
int CKivoMiniGameState::TakeFirstPlayFlag()
{
    // Without a settings store there is no first play to remember.
    CKivoStats* stats = m_owner ? m_owner->GetStats() : nullptr;
    if (!stats)
        return 0;
    const CKolvarString name(kFirstTutorialSetting);
    CKivoStat* stat = stats->FindStat(name);
    if (stat && FlagValue(stat))
        return 0;
    if (!stat)
        stat = stats->AddStat(name);
    if (!stat)
        return 0;
    stat->SetBool(1);
    // Saved at once, so the first play is remembered even if the program ends during the tutorial.
    stats->Save();
    return 1;
}

void CKivoMiniGameState::BuildPlayerBars()
{
    SetVisible(m_uiElements, true);
    // With fewer than two players the names and the order cannot be set; OnMatchStarted calls this
    // again when there are opponents.
    if (GetPlayerCount() < 2)
        return;
    CKivoPlayer* first = GetPlayer(0);
    // 0 when the own player sits in seat 0, else 1, so bar set 0 shows the own player. m_barOrder
    // is therefore also the number of the own seat.
    m_barOrder = first && first->playerId == GetOwnPlayerId() ? 0 : 1;
    for (int k = 0; k < 2; ++k) {
        // Bar set k is named with k + 1.
        auto find = [this, k](const char* format) {
            char name[48];
            snprintf(name, sizeof name, format, k + 1);
            return Find(m_matchTree, name);
        };
        // A layout may leave out any of these widgets, so each one is tested before use; a layout
        // with a single timer bar is handled in UpdatePlayerBars.
        CBarSet& bars = m_bars[k];
        bars.timerBar = CProgressBar::Cast(find("minigame-timerbar%d"));
        bars.name = CTextWidget::Cast(find("minigame-name%d"));
        bars.scoreBar = CProgressBar::Cast(find("minigame-scorebar%d"));
        bars.icon = CImageWidget::Cast(find("minigame-icon%d"));
        bars.timerHighlight = find("minigame-timerbar%d-highlight");
        bars.scoreHighlight = find("minigame-scorebar%d-highlight");

        if (bars.timerBar)
            bars.timerBar->SetValue(0.0f);
        for (CWidget* highlight : {bars.timerHighlight, bars.scoreHighlight})
            if (highlight)
                highlight->SetBlendColor(0x00FFFFFFu);
        if (bars.name) {
            // Kept because UpdatePlayerBars paints the name grey while its player waits and needs
            // this colour when the turn comes back.
            bars.nameColor = bars.name->GetColor() | 0xFF000000u;
            // The way back from bar set to seat uses the same sum: with m_barOrder 1, set 0 shows
            // seat 1.
            CKivoPlayer* player = GetPlayer((k + m_barOrder) % 2);
            bars.name->SetText(player ? player->name : CKolvarString());
        }
        if (bars.scoreBar)
            bars.scoreBar->SetValue(0.0f);
        if (bars.icon)
            bars.icon->SetFrame((unsigned)(k + 2));
    }
    // After a rebuild in the middle of a match the icons have to show the running turn again.
    if (m_turnLogic)
        SetTurnIndicator(m_turnLogic->GetCurrentTurn());
}

void CKivoMiniGameState::SetScoreBar(int seat, float fraction)
{
    if (seat < 0 || seat >= GetPlayerCount())
        return;
    // Same mapping from seat to bar set as in SetTurnIndicator; the fraction is limited to 0..1.
    CProgressBar* bar = m_bars[(seat + m_barOrder) % 2].scoreBar;
    if (bar)
        bar->SetValue(fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction));
}

void CKivoMiniGameState::ShowResults(int show, int result)
{
    // Hiding changes visibility alone. UpdateResults finds the hidden tree and deletes it, so this
    // branch can run while the tree is in use.
    if (!show) {
        SetVisible(m_resultTree, false);
        SetVisible(m_uiElements, true);
        SetVisible(m_infoText, true);
        return;
    }
    // Kept so that RestoreSavedUI can build the layout for the same result.
    m_result = result;
    // Empties the line first, so the result notice below appears at once and not behind older
    // ones.
    ClearNotices();
    const ResultKind kind = ResultKindOf(result);
    ShowNotice(kind.notice, nullptr);
    m_resultTime = kResultSeconds;
    if (!m_resultTree) {
        int width = 0, height = 0;
        GetScreenSize(width, height);
        if (BuildResultTree(result, width, height) != 1) {
            // Nothing to show: an empty stand-in ends the screen at the next frame.
            ReleaseResultTree();
            m_resultTree = new (std::nothrow) CWidget();
            m_resultTime = 0.0f;
        }
    }
    SetVisible(m_resultTree, true);
    // A layout that says the result beside its banner takes the words from the notice line, which
    // keeps its text (and its queue) but is not drawn twice.
    if (m_resultTitle)
        SetVisible(m_infoText, false);
    // The parts start hidden, and UpdateResults brings them in as time passes.
    SetVisible(m_resultChest, false);
    SetVisible(m_resultFlash, false);
    SetVisible(m_resultBanner, false);
    PlaySound(kind.sound, 0);
}

void CKivoMiniGameState::LoadNoticeTexts()
{
    CKivoLanguage* language = m_owner ? m_owner->GetLanguage() : nullptr;
    for (int id = 0; id < NOTICE_TEXT_COUNT; ++id)
        m_noticeTexts[id] = language ? language->GetString(NoticeTextNumber(id)) : CKolvarString();
}

// ---- Sound toggles and help ----

void CKivoMiniGameState::RefreshSpeakerToggle()
{
    // The button shows muted only when sounds and music are both off.
    if (m_speaker && m_owner)
        m_speaker->SetState(m_owner->IsSoundsMuted() && m_owner->IsMusicMuted() ? 1 : 0);
}

void CKivoMiniGameState::RefreshSettingsToggle()
{
    if (m_settingsToggle && m_owner)
        m_settingsToggle->SetState(m_owner->IsSoundsMuted() && m_owner->IsMusicMuted() ? 1 : 0);
}

void CKivoMiniGameState::ToggleSounds(CWidget* from)
{
    if (!m_owner)
        return;
    CToggleButton* toggle = from ? CToggleButton::Cast(from) : nullptr;
    int muteAll;
    // A toggle button states the wish by its own state. Any other widget makes this a plain
    // switch: if sounds or music are muted, both come back on, and both go off only when neither
    // is muted.
    if (toggle)
        muteAll = toggle->GetState() != 0 ? 1 : 0;
    else
        muteAll = m_owner->IsSoundsMuted() || m_owner->IsMusicMuted() ? 0 : 1;
    m_owner->SetAllMuted(muteAll);
    RefreshSettingsToggle();
}

CKolvarString CKivoMiniGameState::GetHelpUrl()
{
    CKolvarString url("http://");
    if (m_owner)
        url.Append(m_owner->GetConfig().GetWebHost());
    url.Append(CKolvarString("/api/forward.php?link=help"));
    url.Append(GetUrlSuffix());
    return url;
}

void CKivoMiniGameState::OpenHelp()
{
    if (m_owner)
        m_owner->GetUIBridge()->OpenUrl(GetHelpUrl());
}

// ---- Views ----

int CKivoMiniGameState::IsNoticeBoxVisible() const { return Shown(m_noticeTree) ? 1 : 0; }
int CKivoMiniGameState::IsTutorialVisible() const { return Shown(m_tutorialTree) ? 1 : 0; }
int CKivoMiniGameState::IsResultVisible() const { return Shown(m_resultTree) ? 1 : 0; }

// The reference points into the table, whose texts LoadNoticeTexts replaces when the language
// changes. An id outside the table gives an empty text.
const CKolvarString& CKivoMiniGameState::GetNoticeText(int id) const
{
    static const CKolvarString empty;
    return id >= 0 && id < NOTICE_TEXT_COUNT ? m_noticeTexts[id] : empty;
}

void CKivoMiniGameState::UpdateWaitingTime()
{
    // A player waiting for an opponent touches nothing, so the idle time is reset on every frame
    // of the search.
    ResetIdle();
    if (!m_waitingTimeText)
        return;
    CKolvarString text;
    // Counts down in ten steps of three seconds, not in seconds: with 15 seconds left this is 5 +
    // 1 = 6, and the last step shows 1.
    text.Format(L"%d", (int)(m_noticeBoxTime * 10.0f / kWaitingSeconds) + 1);
    m_waitingTimeText->SetText(text);
}

void CKivoMiniGameState::UpdateResults(float seconds)
{
    if (!m_resultTree)
        return;
    m_resultTime -= seconds;
    // Reached when the time is up, and also after the close button, which sets the time to 0.
    if (m_resultTime <= 0.0f) {
        ShowResults(0, 0);
        if (m_owner)
            m_owner->OpenMatchChat(0);
        // What the chat's opening does may have taken the screens down already.
        if (!m_resultTree)
            return;
    }
    // True right after the hiding above, so the tree is deleted in the same frame, outside any
    // input call of its own widgets.
    if (!m_resultTree->IsVisible()) {
        ReleaseResultTree();
        ClearNotices();
        RefreshSpeakerToggle();
        return;
    }
    m_resultTree->Update(seconds);

    // Seconds since the result appeared, which drive all the steps below: the chest fades in until
    // 1 and grows until 1.5, then the banner replaces it while the flash fades until 2.5. A
    // restored screen goes on from its saved time.
    float e = kResultSeconds - m_resultTime;
    if (e < 0.0f)
        e = 0.0f;
    if (e <= 1.0f && m_resultChest) {
        m_resultChest->SetVisible(true);
        m_resultChest->SetBlendColor(WhiteWithAlpha(e));
    }
    if (e <= 1.5f && m_resultChest && m_resultBanner) {
        // The chest grows from four fifths of the banner's size to all of it.
        m_resultChest->SetVisible(true);
        // Runs from -0.1 at the start to 0 at 1.5 seconds. For a banner 200 wide, dx is first -20,
        // which moves each side in by 20 and leaves 160; at 0.75 seconds it is -10, which leaves
        // 180.
        const float s = (0.2f - e / 7.5f) * -0.5f;
        CKolvarRect rect = m_resultBanner->GetRect();
        const int dx = (int)floorf(0.5f + (float)rect.Width() * s);
        const int dy = (int)floorf(0.5f + (float)rect.Height() * s);
        rect.Set(rect.left - dx, rect.top - dy, rect.right + dx, rect.bottom + dy);
        m_resultChest->SetRect(rect);
    }
    if (e > 1.5f) {
        SetVisible(m_resultChest, false);
        // The player bars make room for the banner; ShowResults makes them visible again when it
        // closes the screen.
        SetVisible(m_uiElements, false);
        if (m_resultFlash) {
            m_resultFlash->SetVisible(e <= 2.5f);
            if (e <= 2.5f)
                m_resultFlash->SetBlendColor(WhiteWithAlpha(2.5f - e));
        }
        SetVisible(m_resultBanner, true);
    }
}

void CKivoMiniGameState::UpdatePlayerBars(float)
{
    // Everything is worked out from the turn logic's clock and nothing is added up here, so a
    // second call in the same frame, as RequestWaitingFrameWait makes, does no harm.
    if (!m_turnLogic)
        return;
    const int localTurn = m_turnLogic->IsTurnOf(GetOwnPlayerId());
    CBarSet& local = m_bars[0];
    CBarSet& other = m_bars[1];

    if (local.timerBar) {
        // m_barOrder is the own player's seat, so this is the own timer.
        const float fraction = m_turnLogic->GetTimerFraction(m_barOrder);
        local.timerBar->SetValue(fraction);
        float h = 0.0f;
        if (fraction > 0.0f) {
            const float t = m_turnLogic->GetTimeLeft();
            if (t < m_turnLogic->GetTurnTime() * local.timerBar->GetLowLimit())
                h = t - floorf(t);  // one flash a second
            else
                h = (sinf((float)M_PI * t) + 1.0f) * 0.25f;  // a slow pulse
        }
        for (CWidget* highlight : {local.timerHighlight, local.scoreHighlight})
            if (highlight) {
                highlight->SetVisible(h > 0.0f);
                if (h > 0.0f)
                    highlight->SetBlendColor(WhiteWithAlpha(h));
            }
        // The score highlight joins in only when time is short; above the low limit it is switched
        // off again after the loop above.
        if (local.scoreHighlight && local.timerBar->GetValue() > local.timerBar->GetLowLimit())
            local.scoreHighlight->SetVisible(false);
    }

    // With a single timer bar in the layout, both players share it: during the opponent's turn
    // their time replaces the own value set above. On the own turn it is left alone.
    CProgressBar* opponentBar = other.timerBar ? other.timerBar : (!localTurn ? local.timerBar : nullptr);
    if (opponentBar) {
        opponentBar->SetValue(m_turnLogic->GetTimerFraction((m_barOrder + 1) % 2));
        // The highlights are a warning for the own player, so they are hidden on the opponent's
        // bar, and on a shared one while the opponent plays.
        for (CWidget* CBarSet::*highlight : {&CBarSet::timerHighlight, &CBarSet::scoreHighlight}) {
            CWidget* widget = other.*highlight ? other.*highlight : (!localTurn ? local.*highlight : nullptr);
            SetVisible(widget, false);
        }
    }

    CBarSet& active = localTurn ? local : other;
    CBarSet& waiting = localTurn ? other : local;
    SetTextColor(active.name, active.nameColor);
    if (active.scoreBar)
        active.scoreBar->SetBlendColor(0xFFFFFFFFu);
    SetTextColor(waiting.name, kWaitingNameColor);
    // The waiting player's score bar is drawn at about a quarter of its strength.
    if (waiting.scoreBar)
        waiting.scoreBar->SetBlendColor(0x3FFFFFFFu);
}

void CKivoMiniGameState::RequestWaitingFrameWait()
{
    // While the opponent thinks, their timer bar is the one thing left moving, so the application
    // can sleep until the bar changes. Any doubt returns early and leaves the normal frame rate.
    if (!m_owner || !m_turnLogic || !m_matchTree || m_waiting || IsGameAnimating())
        return;
    if (Shown(m_noticeTree) || Shown(m_tutorialTree) || Shown(m_resultTree))
        return;
    // The notice line fades in, and out before the next one: it must be settled.
    if (m_noticeQueue.count > 0 || m_noticeAge < kNoticeHold)
        return;
    // On the own turn the highlights pulse on every frame, so no wait is possible.
    if (m_turnLogic->IsTurnOf(GetOwnPlayerId()))
        return;
    // The bars were set before the game's update moved the turn clock on: set them again, so that
    // this frame draws the time the wait is counted from.
    UpdatePlayerBars(0.0f);
    // The opponent's bar, or the shared one when the layout has just one.
    CProgressBar* bar = m_bars[1].timerBar ? m_bars[1].timerBar : m_bars[0].timerBar;
    const float next = bar ? bar->SecondsToNextStep(m_turnLogic->GetTurnTime()) : -1.0f;
    // No wait is asked for when there is no bar or it reports no next step.
    if (next < 0.0f)
        return;
    // A millisecond past the step, so that the frame after the wait draws it.
    m_owner->SetFrameWait((int)ceilf(next * 1000.0f) + 1);
    // Only the bar changes then: that frame may redraw the bar alone, unless something of the
    // application's own lies over the match (an advert, a popup, a toast), which may move.
    CKivoStateStack& stack = m_owner->GetStateStack();
    IKivoToastOverlay* toasts = stack.GetToasts();
    // The wait stays in force; only the limit on the redrawn area is left out, so the next frame
    // draws everything.
    if (stack.GetAdvertisement() || stack.GetPopupCount() > 0 || (toasts && toasts->IsShowing()))
        return;
    CKolvarRect drawn = bar->GetRect();
    // A widget's rectangle is relative to its parent, so the corner of every ancestor is added to
    // reach screen coordinates.
    for (const CWidget* w = bar->GetParent(); w; w = w->GetParent())
        drawn.Translate(w->GetRect().left, w->GetRect().top);
    m_owner->SetFrameDamage(&drawn);
}

void CKivoMiniGameState::UpdateNoticeLine(float seconds)
{
    if (m_noticeAge >= kNoticeSeconds)
        return;
    m_noticeAge += seconds;
    // Without a successor the age is held at the middle of the fade. As soon as a notice is
    // queued, it runs on to 3 and the old text fades out.
    if (m_noticeQueue.count == 0 && m_noticeAge > kNoticeHold)
        m_noticeAge = kNoticeHold;
    if (m_noticeAge >= kNoticeSeconds) {
        if (m_noticeQueue.count > 0) {
            // Copied before the entry is removed, because the text it points to is still needed;
            // DisplayNotice deletes that text afterwards.
            const CNoticeEntry entry = m_noticeQueue.data[0];
            m_noticeQueue.RemoveAt(0, 1);
            m_noticeAge = m_infoText ? 0.0f : kNoticeRestartHidden;
            DisplayNotice(entry.id, entry.text);
        } else if (m_infoText) {
            m_infoText->SetShownText(CKolvarString());
        }
    }
    ApplyNoticeAlpha(m_noticeAge);
}

void CKivoMiniGameState::UpdateNoticeBoxTime(float seconds)
{
    if (m_noticeBoxTime < 0.0f)
        return;
    m_noticeBoxTime -= seconds;
    // The closing sets the time back to -1, and a search that reaches this point leaves the queue.
    if (m_noticeBoxTime <= 0.0f)
        CloseNotice();
}

void CKivoMiniGameState::DisplayNotice(int id, CKolvarString* text)
{
    if (m_infoText) {
        if (text)
            m_infoText->SetShownText(*text);
        else
            m_infoText->SetShownText(id >= 0 && id < NOTICE_TEXT_COUNT ? m_noticeTexts[id] : CKolvarString());
    }
    // The text belongs to the notice, so it is deleted even when the layout has no info line to
    // show it. Nobody may use it after this call.
    delete text;
}

void CKivoMiniGameState::ApplyNoticeAlpha(float age)
{
    SetTextAlpha(m_infoText, NoticeAlpha(age, m_noticeCurve));
}

unsigned CKivoMiniGameState::NoticeAlpha(float age, IEasingCurve* curve)
{
    // Over the notice's three seconds t runs from -1 to 1: 1 - t^4 rises to 1 at the middle.
    const float phase = age / kNoticeSeconds;
    // Age 0 gives t = -1 and alpha 0; 0.75 gives -0.5, so 1 - 0.0625 = 0.9375 and alpha 239; 1.5
    // gives 255. Ages outside the three seconds are held at the ends, which are both 0.
    const float t = phase < 0.0f ? -1.0f : 2.0f * (phase < 1.0f ? phase : 1.0f) - 1.0f;
    const float level = curve ? curve->Evaluate(t) : 1.0f - t * t * t * t;
    return (unsigned)(255.0f * level);
}

// ---- Building ----

int CKivoMiniGameState::LoadTree(const CKolvarString& file, CUIActionMap* actions, int width, int height,
                                 CWidget*& tree)
{
    // The old tree goes before anything can fail, so after any status but 1 the pointer is null.
    // Callers have to look up their widgets again after a success.
    DeleteTree(tree);
    if (!m_owner)
        return 2;
    CGameXMLLoader* loader = new (std::nothrow) CGameXMLLoader();
    if (!loader)
        return 7;
    int status = loader->SetContext(m_owner->GetOverlayOwner(), actions, nullptr);
    if (status == 1)
        status = loader->Load(file);
    if (status == 1) {
        // The finished tree outlives the loader, which is deleted below on success and failure
        // alike.
        tree = loader->CreateUI(width, height, nullptr);
        if (!tree)
            status = 8;
    }
    loader->Release();
    delete loader;
    return status;
}

namespace {

// A new map on the shell's sequence list with each named action (also under "app:").
CUIActionMap* MakeActions(CUIActionSequenceList* sequences, void* shell,
                          std::initializer_list<std::pair<const char*, WidgetEventCallback>> actions)
{
    // The shell pointer comes back to the handlers as a void pointer and is cast straight to
    // CKivoMiniGameState, so it must be passed as exactly that type and not as one of its base
    // classes. Without memory the result is null.
    CUIActionMap* map = new (std::nothrow) CUIActionMap();
    if (!map)
        return nullptr;
    map->SetSequenceList(sequences);
    for (const auto& action : actions)
        map->Register(CKolvarString(action.first), WidgetEventHandler(action.second, shell), 1);
    return map;
}

}  // namespace

void CKivoMiniGameState::RegisterStartActions()
{
    DeleteMap(m_startActions);
    m_startActions = MakeActions(m_sequences, this,
                                 {{"quickplay", OnActionQuickPlay},
                                  {"mute-sounds", OnActionMuteSounds},
                                  {"help", OnActionHelp},
                                  {"logout", OnActionLogout},
                                  {"notice-close", OnActionNoticeClose},
                                  {"tutorial", OnActionTutorial}});
}

void CKivoMiniGameState::RegisterNoticeActions()
{
    DeleteMap(m_noticeActions);
    m_noticeActions = MakeActions(m_sequences, this, {{"notice-close", OnActionNoticeClose}});
}

void CKivoMiniGameState::RegisterMatchActions()
{
    DeleteMap(m_matchActions);
    m_matchActions = MakeActions(m_sequences, this, {{"minigame-settingssounds", OnActionSettingsSounds}});
}

void CKivoMiniGameState::RegisterTutorialActions()
{
    DeleteMap(m_tutorialActions);
    m_tutorialActions =
        MakeActions(m_sequences, this, {{"tutorialexit", OnActionTutorialExit}, {"tutorialok", OnActionTutorialOk}});
}

void CKivoMiniGameState::RegisterResultActions()
{
    DeleteMap(m_resultActions);
    m_resultActions = MakeActions(m_sequences, this, {{"close-game-result", OnActionCloseGameResult}});
}

int CKivoMiniGameState::BuildResultTree(int result, int width, int height)
{
    // Built when a result is shown and not in BuildUI, because the layout depends on the result.
    RegisterResultActions();
    const int status =
        LoadTree(CKolvarString(ResultKindOf(result).layout), m_resultActions, width, height, m_resultTree);
    if (status != 1)
        return status;
    m_resultChest = FindAs<CImageWidget>(m_resultTree, "chest");
    m_resultFlash = FindAs<CImageWidget>(m_resultTree, "flash");
    m_resultBanner = FindAs<CImageWidget>(m_resultTree, "result");
    m_resultTitle = FindAs<CTextWidget>(m_resultTree, "result-title");
    return 1;
}

void CKivoMiniGameState::ReleaseResultTree()
{
    // The tree goes before the action map it was loaded with.
    DeleteTree(m_resultTree);
    DeleteMap(m_resultActions);
    m_resultChest = m_resultFlash = m_resultBanner = nullptr;
    m_resultTitle = nullptr;
}

void CKivoMiniGameState::RestoreSavedUI()
{
    if (m_savedResultVisible && m_savedResultTime > 0.0f) {
        ShowResults(1, m_result);
        // ShowResults starts the full five seconds, so the saved rest has to be written after it;
        // the box below is handled the same way.
        m_resultTime = m_savedResultTime;
    }
    if (m_savedNoticeBoxVisible && m_savedNoticeBoxTime > 0.0f) {
        ShowNoticeBox(m_boxWaiting, m_boxTitle, m_boxText, m_boxButton);
        m_noticeBoxTime = m_savedNoticeBoxTime;
    } else {
        // A fresh tree has no open box; this brings the rest of the box state in line with that
        // and ends a search that has no box any more.
        CloseNotice();
    }
    if (m_savedTutorialVisible && m_tutorialTree) {
        m_tutorialTree->SetVisible(true);
        if (m_tutorialImage)
            m_tutorialImage->SetImage(m_savedTutorialImage);
    }
    // The widget took its own reference, or the tutorial stays closed: ours goes back either way.
    DropSavedTutorialImage();
    // Cleared so that a later build does not bring the same screens back again.
    m_savedResultVisible = m_savedNoticeBoxVisible = m_savedTutorialVisible = 0;
    m_savedResultTime = m_savedNoticeBoxTime = 0.0f;
}

void CKivoMiniGameState::DropSavedTutorialImage()
{
    // Gives back the reference that SaveAndReleaseUI took; without an owner the pointer is merely
    // forgotten.
    if (m_savedTutorialImage && m_owner)
        m_owner->ReleaseSurface(m_savedTutorialImage);
    m_savedTutorialImage = nullptr;
}

void CKivoMiniGameState::ReleaseTrees()
{
    // The order is trees, then the maps they were loaded with, then the sequence list those maps
    // hold. After that, every pointer into a tree is reset; one added to the class has to be reset
    // here as well, or it dangles after a rebuild.
    DeleteTree(m_backgroundTree);
    DeleteTree(m_startTree);
    DeleteTree(m_noticeTree);
    DeleteTree(m_matchTree);
    DeleteTree(m_tutorialTree);
    ReleaseResultTree();
    for (CUIActionMap** map : {&m_startActions, &m_noticeActions, &m_matchActions, &m_tutorialActions})
        DeleteMap(*map);
    if (m_sequences) {
        m_sequences->DeleteAll();
        delete m_sequences;
        m_sequences = nullptr;
    }
    m_speaker = nullptr;
    m_background = nullptr;
    m_title = m_area = m_uiElements = nullptr;
    m_settingsToggle = nullptr;
    m_infoText = nullptr;
    m_bars[0] = m_bars[1] = CBarSet();
    m_notification = nullptr;
    m_noticeTitleText = m_noticeBodyText = m_noticeButtonText = m_waitingTimeText = nullptr;
    m_noticeLoading = nullptr;
    m_tutorialImage = nullptr;
}

void CKivoMiniGameState::ReleaseSounds()
{
    for (IKolvarSoundSource*& sound : m_sounds)
        if (sound) {
            if (m_owner)
                m_owner->ReleaseSound(sound);
            // An empty slot is what makes Enter fetch the sound again.
            sound = nullptr;
        }
}

void CKivoMiniGameState::DeleteQueue()
{
    // The queue owns the texts of notices that were never displayed.
    for (int i = 0; i < m_noticeQueue.count; ++i)
        delete m_noticeQueue.data[i].text;
    m_noticeQueue.RemoveAll();
}

int CKivoMiniGameState::ReadOrCreateFlag(const CKolvarString& name, int defaultValue)
{
    CKivoStats* stats = m_owner ? m_owner->GetStats() : nullptr;
    if (!stats)
        return defaultValue;
    if (CKivoStat* stat = stats->FindStat(name))
        return FlagValue(stat);
    // A missing setting is created with the default and saved, so later starts find it; without a
    // settings store the default is used and nothing is kept.
    CKivoStat* stat = stats->AddStat(name);
    if (!stat)
        return defaultValue;
    stat->SetBool(defaultValue);
    stats->Save();
    return defaultValue;
}

void CKivoMiniGameState::GetScreenSize(int& width, int& height)
{
    IKolvarGraphicsContext* context = m_owner ? m_owner->GetGraphicsContext() : nullptr;
    width = context ? context->GetWidth() : 0;
    height = context ? context->GetHeight() : 0;
}

void CKivoMiniGameState::PlayProgramMusic(const CKolvarString& file)
{
    if (!m_owner)
        return;
    CKolvarString path;
    m_owner->ResolveAppPath(path, file);
    m_owner->PlayMusic(path, 1);
}

int CKivoMiniGameState::RoutePointer(int kind, int button, int x, int y)
{
    // The order follows what lies on top. An open box takes every pointer event, even one that
    // hits none of its widgets.
    if (IsNoticeBoxVisible()) {
        RouteTree(m_noticeTree, kind, button, x, y);
        return 1;
    }
    int handled = 0;
    if (IsResultVisible() && !IsGameAnimating())
        handled = RouteTree(m_resultTree, kind, button, x, y);
    // An open tutorial has the last word: its answer is returned, and neither the match nor the
    // start screen sees the event.
    if (IsTutorialVisible())
        return RouteTree(m_tutorialTree, kind, button, x, y);
    if (handled)
        return handled;
    if (m_inMatch) {
        // Buttons of the match layout come before the board, so a press on one is not also a move.
        if (m_matchTree) {
            int taken = RouteTree(m_matchTree, kind, button, x, y);
            if (taken)
                return taken;
        }
        switch (kind) {
        case 0:
            return OnGamePointerDown(button, x, y);
        case 1:
            return OnGamePointerMove(button, x, y);
        default:
            return OnGamePointerUp(button, x, y);
        }
    }
    return m_startTree ? RouteTree(m_startTree, kind, button, x, y) : 0;
}

int CKivoMiniGameState::RouteTree(CWidget* tree, int kind, int button, int x, int y)
{
    if (!tree)
        return 0;
    // x and y are this method's own copies, so the caller can offer the same point to another tree
    // afterwards.
    tree->ParentToLocal(x, y);
    switch (kind) {
    case 0:
        return tree->RoutePointerDown(button, x, y);
    case 1:
        return tree->RoutePointerMove(button, x, y);
    default:
        return tree->RoutePointerUp(button, x, y);
    }
}

// ---- Action handlers ----

int CKivoMiniGameState::OnActionQuickPlay(CWidget*, void* user)
{
    static_cast<CKivoMiniGameState*>(user)->QuickPlay();
    return 1;
}

int CKivoMiniGameState::OnActionMuteSounds(CWidget* widget, void* user)
{
    static_cast<CKivoMiniGameState*>(user)->ToggleSounds(widget);
    return 1;
}

int CKivoMiniGameState::OnActionHelp(CWidget*, void* user)
{
    static_cast<CKivoMiniGameState*>(user)->OpenHelp();
    return 1;
}

int CKivoMiniGameState::OnActionLogout(CWidget*, void* user)
{
    CKivoMiniGameState* self = static_cast<CKivoMiniGameState*>(user);
    if (self->m_owner)
        self->m_owner->ReturnToMenu(1);
    return 1;
}

int CKivoMiniGameState::OnActionNoticeClose(CWidget*, void* user)
{
    static_cast<CKivoMiniGameState*>(user)->CloseNotice();
    return 1;
}

int CKivoMiniGameState::OnActionTutorial(CWidget*, void* user)
{
    CKivoMiniGameState* self = static_cast<CKivoMiniGameState*>(user);
    if (self->m_tutorialTree) {
        // Opening the tutorial by hand uses up the first-play flag as well, so quick play does not
        // show it again. As m_tutorialByQuickPlay is not set here, closing it starts no search.
        self->TakeFirstPlayFlag();
        self->ShowTutorial();
    }
    return 1;
}

int CKivoMiniGameState::OnActionSettingsSounds(CWidget* widget, void* user)
{
    static_cast<CKivoMiniGameState*>(user)->ToggleSounds(widget);
    return 1;
}

int CKivoMiniGameState::OnActionTutorialExit(CWidget*, void* user)
{
    static_cast<CKivoMiniGameState*>(user)->CloseTutorial();
    return 1;
}

int CKivoMiniGameState::OnActionTutorialOk(CWidget*, void* user)
{
    // The tutorial is not closed here; what happens next is up to the game's hook.
    static_cast<CKivoMiniGameState*>(user)->OnTutorialOk();
    return 1;
}

int CKivoMiniGameState::OnActionCloseGameResult(CWidget*, void* user)
{
    // Only ends the time: the tree is still routing this very event, so deleting it is left to
    // UpdateResults in the next frame.
    static_cast<CKivoMiniGameState*>(user)->m_resultTime = 0.0f;
    return 1;
}
