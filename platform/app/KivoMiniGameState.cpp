#include "KivoMiniGameState.h"

CKivoMiniGameState::CKivoMiniGameState() {}
CKivoMiniGameState::~CKivoMiniGameState() {}

int CKivoMiniGameState::Init(CKivoplayApplication* application)
{
    m_owner = application;
    return LoadGame();
}
void CKivoMiniGameState::Deinit() { UnloadGame(); }
int CKivoMiniGameState::Enter() { return ResetGame(); }
void CKivoMiniGameState::Leave() { ReleaseGame(); }
int CKivoMiniGameState::Update(float seconds) { return IsInGameView() ? UpdateGame(seconds) : 1; }
void CKivoMiniGameState::Render() {}
int CKivoMiniGameState::OnResize(int width, int height) { return OnGameResize(width, height); }
int CKivoMiniGameState::OnPointerDown(int button, int x, int y) { return RoutePointer(0, button, x, y); }
int CKivoMiniGameState::OnPointerMove(int button, int x, int y) { return RoutePointer(1, button, x, y); }
int CKivoMiniGameState::OnPointerUp(int button, int x, int y) { return RoutePointer(2, button, x, y); }
int CKivoMiniGameState::OnKeyDown(int keysym) { return m_inMatch ? OnGameKeyDown(keysym) : 1; }
int CKivoMiniGameState::OnLanguageChanged(const CKolvarString& code) { return IKivoGameState::OnLanguageChanged(code); }
void CKivoMiniGameState::OnMenuOpened() {}
void CKivoMiniGameState::OnMenuClosed() {}
void CKivoMiniGameState::StopWaiting() {}
void CKivoMiniGameState::OnMatchStarted(int first)
{
    m_inMatch = 1;
    StartMatch(first);
}
void CKivoMiniGameState::OnMatchClosed() {}
void CKivoMiniGameState::OnPlayerLeft(int) { m_inMatch = 0; }
float CKivoMiniGameState::GetTurnTimerFraction() { return 0.0f; }
int CKivoMiniGameState::IsMatchActive() { return 0; }
void CKivoMiniGameState::OnGameData(const void*, int) {}
void CKivoMiniGameState::OnGameConnectionClosed(int) { m_inMatch = 0; }
void CKivoMiniGameState::OnConnectionClosed(int) {}
int CKivoMiniGameState::RebuildUI() { return 1; }

void CKivoMiniGameState::SetTurnLogic(CKivoMiniGameTurnLogic* turnLogic) { m_turnLogic = turnLogic; }
void CKivoMiniGameState::SetTurnIndicator(int) {}
void CKivoMiniGameState::PlaySound(int, int) {}
void CKivoMiniGameState::StopSound(int) {}
void CKivoMiniGameState::ShowNotice(int, CKolvarString* text) { delete text; }
void CKivoMiniGameState::ClearNotices() {}
void CKivoMiniGameState::OnGameOver(int, const CKolvarArray<int>&, const CKolvarArray<int>&, int) {}
void CKivoMiniGameState::ResetIdle() {}
void CKivoMiniGameState::Vibrate() {}

int CKivoMiniGameState::ResetGame() { return 1; }
void CKivoMiniGameState::ReleaseGame() {}
void CKivoMiniGameState::UpdateStartScreen(float) {}
void CKivoMiniGameState::RenderStartScreen() {}
int CKivoMiniGameState::OnGameLanguageChanged(const CKolvarString&) { return 1; }
void CKivoMiniGameState::ReservedNotify() {}
int CKivoMiniGameState::ShowTutorialOnFirstPlay() { return 0; }
void CKivoMiniGameState::OnTutorialShown() {}
void CKivoMiniGameState::OnTutorialOk() {}
void CKivoMiniGameState::CloseTutorial() {}
void CKivoMiniGameState::ReservedNotify2() {}
int CKivoMiniGameState::GetMatchMusic(CKolvarString&) { return 0; }

int CKivoMiniGameState::BuildUI(int, int) { return 1; }
void CKivoMiniGameState::SaveAndReleaseUI() {}
int CKivoMiniGameState::IsInGameView() { return m_inMatch; }
void CKivoMiniGameState::FitImage(CWidget*, const CKolvarString&, int, int) {}

void CKivoMiniGameState::ShowNoticeBox(int, int, int, int) {}
void CKivoMiniGameState::CloseNotice() {}
void CKivoMiniGameState::QuickPlay() {}
void CKivoMiniGameState::ShowTutorial() {}
int CKivoMiniGameState::TakeFirstPlayFlag() { return 0; }
void CKivoMiniGameState::BuildPlayerBars() {}
void CKivoMiniGameState::SetScoreBar(int, float) {}
void CKivoMiniGameState::ShowResults(int, int) {}
void CKivoMiniGameState::LoadNoticeTexts() {}

void CKivoMiniGameState::RefreshSpeakerToggle() {}
void CKivoMiniGameState::RefreshSettingsToggle() {}
void CKivoMiniGameState::ToggleSounds(CWidget*) {}
CKolvarString CKivoMiniGameState::GetHelpUrl() { return CKolvarString(); }
void CKivoMiniGameState::OpenHelp() {}

int CKivoMiniGameState::IsNoticeBoxVisible() const { return 0; }
int CKivoMiniGameState::IsTutorialVisible() const { return 0; }
int CKivoMiniGameState::IsResultVisible() const { return 0; }
const CKolvarString& CKivoMiniGameState::GetNoticeText(int id) const
{
    static const CKolvarString empty;
    return id >= 0 && id < NOTICE_TEXT_COUNT ? m_noticeTexts[id] : empty;
}

void CKivoMiniGameState::UpdateWaitingTime() {}
void CKivoMiniGameState::UpdateResults(float) {}
void CKivoMiniGameState::UpdatePlayerBars(float) {}
void CKivoMiniGameState::UpdateNoticeLine(float) {}
void CKivoMiniGameState::UpdateNoticeBoxTime(float) {}
void CKivoMiniGameState::DisplayNotice(int, CKolvarString* text) { delete text; }
void CKivoMiniGameState::ApplyNoticeAlpha(float) {}
unsigned CKivoMiniGameState::NoticeAlpha(float) { return 0; }

int CKivoMiniGameState::LoadTree(const CKolvarString&, CUIActionMap*, int, int, CWidget*& tree)
{
    tree = nullptr;
    return 8;
}
void CKivoMiniGameState::RegisterStartActions() {}
void CKivoMiniGameState::RegisterNoticeActions() {}
void CKivoMiniGameState::RegisterMatchActions() {}
void CKivoMiniGameState::RegisterTutorialActions() {}
void CKivoMiniGameState::RegisterResultActions() {}
int CKivoMiniGameState::BuildResultTree(int, int, int) { return 8; }
void CKivoMiniGameState::ReleaseResultTree() {}
void CKivoMiniGameState::RestoreSavedUI() {}
void CKivoMiniGameState::ReleaseTrees() {}
void CKivoMiniGameState::ReleaseSounds() {}
void CKivoMiniGameState::DeleteQueue() {}
int CKivoMiniGameState::ReadOrCreateFlag(const CKolvarString&, int defaultValue) { return defaultValue; }
void CKivoMiniGameState::GetScreenSize(int& width, int& height) { width = height = 0; }
void CKivoMiniGameState::PlayProgramMusic(const CKolvarString&) {}
int CKivoMiniGameState::RoutePointer(int, int, int, int) { return 0; }
int CKivoMiniGameState::RouteTree(CWidget*, int, int, int, int) { return 0; }

int CKivoMiniGameState::OnActionQuickPlay(CWidget*, void*) { return 1; }
int CKivoMiniGameState::OnActionMuteSounds(CWidget*, void*) { return 1; }
int CKivoMiniGameState::OnActionHelp(CWidget*, void*) { return 1; }
int CKivoMiniGameState::OnActionLogout(CWidget*, void*) { return 1; }
int CKivoMiniGameState::OnActionNoticeClose(CWidget*, void*) { return 1; }
int CKivoMiniGameState::OnActionTutorial(CWidget*, void*) { return 1; }
int CKivoMiniGameState::OnActionSettingsSounds(CWidget*, void*) { return 1; }
int CKivoMiniGameState::OnActionTutorialExit(CWidget*, void*) { return 1; }
int CKivoMiniGameState::OnActionTutorialOk(CWidget*, void*) { return 1; }
int CKivoMiniGameState::OnActionCloseGameResult(CWidget*, void*) { return 1; }
