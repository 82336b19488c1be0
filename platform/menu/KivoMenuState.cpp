/*
 * Runs the platform menu as an application state that also hosts the game, dividing frames,
 * drawing and input between its widget tree and the game. Init prepares the login, the buffers and
 * the game; Enter builds the tree and starts connecting; Leave drops the tree and Deinit releases
 * the rest. Whether a page or dialog box is visible decides if the game draws and receives input.
 * Many members point into the widget tree without owning anything, so they are cleared before the
 * tree is deleted. The loading dialog, the join hint and the platform button depend on shared
 * flags that Update settles frame by frame.
 */
#include "KivoMenuState.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "Bubble.h"
#include "Button.h"
#include "EasingCurve.h"
#include "InfiniteList.h"
#include "KivoGameState.h"
#include "KivoNetworkSession.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarGraphicsContext.h"
#include "KolvarKeys.h"
#include "MenuWidgets.h"
#include "PageView.h"
#include "TextWidget.h"
#include "UIActionSequence.h"
#include "Widget.h"

using namespace MenuWidgets;

namespace {

// Update closes the loading dialog by itself after this time if nothing else has done so.
const float kLoadingTimeoutSeconds = 30.0f;
// Logins after which the join hint no longer shows when the loading dialog closes.
const int kJoinHintLogins = 5;

// A widget's rect on the screen: its own rect moved by the offsets of all its ancestors.
CKolvarRect ScreenRect(const CWidget* widget)
{
    // A copy, because the parents' offsets are added to it. A widget at 10, 20 inside a parent at
    // 100, 200 ends up at 110, 220 with its size unchanged.
    CKolvarRect rect = widget->GetRect();
    for (const CWidget* up = widget->GetParent(); up; up = up->GetParent()) {
        const CKolvarRect& offset = up->GetRect();
        rect.Set(rect.left + offset.left, rect.top + offset.top, rect.right + offset.left,
                 rect.bottom + offset.top);
    }
    return rect;
}

// The join hint stays off a page whose title it would hide (in portrait it stands in the title's
// row) and off the challenge page, where its advice on joining is out of place beside a
// challenger. The game's own screen (no page shown) always takes it.
bool JoinHintCrowdsPage(const CWidget* bubble, CWidget* page)
{
    if (!bubble || !page)
        return false;
    if (page->GetName().Compare(CKolvarString("challenge_received")) == 0)
        return true;
    // A page without a visible title has nothing the hint could cover, so the hint may stay.
    CWidget* title = page->FindChild(CKolvarString("title"), 0);
    if (!title || !title->IsVisible())
        return false;
    const CKolvarRect a = ScreenRect(bubble);
    const CKolvarRect b = ScreenRect(title);
    // The comparisons are strict, so rectangles that merely touch do not overlap: a right edge at
    // 50 and a left edge at 50 leave the hint visible.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

CKivoMenuState::CKivoMenuState() : m_reopenMenu(0)
{
    m_buttonHomeRect.Set(0, 0, 0, 0);
}

CKivoMenuState::~CKivoMenuState()
{
    // The application deletes a state whose Init failed without a Deinit: what Init made goes here.
    DeleteTree();
    delete m_actionSequences;
    delete m_fadeCurve;
    std::free(m_transferBuffer);
    FreePurchases();
}

// Returns a reference, so the fallback is a static string that outlives the call.
const CKolvarString& CKivoMenuState::Text(int number)
{
    static const CKolvarString empty;
    return m_application ? m_application->GetText(number) : empty;
}

CWidget* CKivoMenuState::FindInPages(const char* path)
{
    return m_pageView ? m_pageView->FindByPath(CKolvarString(path)) : nullptr;
}

// False when there is no page view or no current page, so callers can use it without testing
// either.
bool CKivoMenuState::IsCurrentPage(const char* name)
{
    CWidget* page = m_pageView ? m_pageView->GetCurrentPage() : nullptr;
    return page && page->GetName().Compare(CKolvarString(name)) == 0;
}

// ---- Lifecycle ----

int CKivoMenuState::Init(CKivoplayApplication* application)
{
    m_application = application;
    m_externalLoginStatus = CKolvarString();
    m_externalId = CKolvarString();
    m_externalToken = CKolvarString();

    // Success is 1 here and in the calls below; any other status is passed on to the caller.
    int status = CLoginController::Init(application);
    if (status != 1) {
        std::fprintf(stderr, "ERROR: %d\n", status);
        return status;
    }

    // Whatever an earlier Init left is deleted first, so a repeated Init does not leak it. The
    // curve and the transfer buffer are handled the same way below.
    delete m_actionSequences;
    m_actionSequences = new (std::nothrow) CUIActionSequenceList();
    if (!m_actionSequences || m_actionSequences->Init() != 1)
        return 7;

    m_uiRoot = nullptr;
    m_pageView = nullptr;
    m_dataListReceived = 0;
    IKivoGameState* game = application ? application->GetGameState() : nullptr;
    if (game) {
        status = game->Init(application);
        if (status != 1)
            return status;
        // From here on the menu deletes the game; before, the application still would.
        m_gameState = game;
        // Ends the application's ownership. Without this step both sides would delete the same
        // game.
        application->TakeGameState();
        game->SetApplication(application);
    }

    FreePurchases();
    m_largeIconFade = 0.0f;
    m_filterDelay = 0.0f;
    m_largeIconDelay = -1.0f;
    delete m_fadeCurve;
    m_fadeCurve = new (std::nothrow) CEasingCurveOneMinusPow4();
    std::free(m_transferBuffer);
    // Allocated with malloc, so it has to be returned with free, as Deinit and the destructor do.
    m_transferBuffer = static_cast<unsigned char*>(std::malloc(kTransferBufferSize));
    if (!m_fadeCurve || !m_transferBuffer)
        return 7;
    m_rematchOffered = 0;
    m_chatOpened = 0;
    m_chatUnread = 0;
    m_downloading = 0;
    return 1;
}

void CKivoMenuState::Deinit()
{
    CLoginController::Deinit();
    if (m_gameState) {
        IKivoGameState* game = m_gameState;
        // The member is cleared before the game shuts down, so calls that reach the menu in the
        // meantime find no game instead of one half closed.
        m_gameState = nullptr;
        game->Deinit();
        delete game;
    }
    delete m_actionSequences;
    m_actionSequences = nullptr;
    DeleteTree();
    FreePurchases();
    delete m_fadeCurve;
    m_fadeCurve = nullptr;
    std::free(m_transferBuffer);
    m_transferBuffer = nullptr;
}

int CKivoMenuState::Enter()
{
    // Without its interface the menu cannot run, so a failed build quits the application and
    // reports the status.
    int status = BuildMenuUI(nullptr);
    if (status != 1) {
        if (m_application)
            m_application->Quit();
        return status;
    }
    if (m_gameState)
        m_gameState->Enter();
    ShowLoadingDialog(Text(33), Text(34));
    // Ends the page transition at once, so the loading dialog is in place rather than still moving
    // in.
    if (m_pageView)
        m_pageView->FinishTransitions();
    // Set after ShowLoadingDialog, which may have recorded another value. Closing this first
    // dialog therefore leaves the menu open.
    m_reopenMenu = 1;
    PrefillLoginFields();
    m_active = 1;

    CKivoStats* stats = m_application ? m_application->GetStats() : nullptr;
    CKivoStat* launched = stats ? stats->FindStat(CKolvarString("__Kivo_TimesLaunched")) : nullptr;
    // The launch counter chooses how the session begins. If the value is missing, neither a login
    // nor a connection is started here.
    if (launched) {
        if (launched->GetInt() == 1) {
            // The login waits for the first launch's language choice.
            ShowStartupLanguageChooser();
        } else if (CanAutoLogin()) {
            CLoginController::Login();
        } else {
            // Connected without a login, so that the server value "guestLogin" can be read.
            CLoginController::Connect();
        }
    }
    return status;
}

void CKivoMenuState::Leave()
{
    if (m_gameState)
        m_gameState->Leave();
    DeleteTree();
    m_active = 0;
}

// Clears the cached pointers into the widget tree without deleting a widget. A new member that
// points into the tree has to be cleared here too, or it would dangle after DeleteTree.
void CKivoMenuState::ForgetTree()
{
    m_pageView = nullptr;
    m_platformButtonRoot = nullptr;
    m_chatNotifier = nullptr;
    m_ownEntry = nullptr;
    m_platformButton = nullptr;
    m_shopPageList = nullptr;
    m_myItemsPageList = nullptr;
    m_largeIconItem = nullptr;
    m_expandedListItem = nullptr;
    m_shopItems.RemoveAll();
    m_myItems.RemoveAll();
    ClearPlayerListCaches();
    m_joinBubble = nullptr;
    m_returnGameBubble = nullptr;
    m_chatSubmitBubble = nullptr;
    ForgetChatTree();
}

void CKivoMenuState::DeleteTree()
{
    // The caches go first and the root member next, so code that runs while the widgets shut down
    // cannot reach them through the menu.
    ForgetTree();
    CWidget* root = m_uiRoot;
    m_uiRoot = nullptr;
    if (root) {
        root->Shutdown();
        delete root;
    }
}

// ---- Frame ----

int CKivoMenuState::Update(float seconds)
{
    if (!m_active)
        return 1;

    // 1. The join hint waits for a frame without a match and without a box of the game over the
    // screen; a box that comes up over the shown hint takes it away until the box is gone. A page
    // it would crowd does the same while it shows.
    const int modal = (m_gameState && m_gameState->IsModalShown()) ||
                      (m_joinBubble && IsMenuShown() && m_pageView &&
                       JoinHintCrowdsPage(m_joinBubble, m_pageView->GetCurrentPage()));
    // Shows a waiting hint once no match, data list or modal box stands in the way. The pending
    // flag is then cleared, so the step is not repeated every frame.
    if (m_joinHintPending && !m_dataListReceived && m_gameState && !m_gameState->IsMatchActive() && !modal) {
        if (m_joinBubble)
            m_joinBubble->SetVisible(true);
        m_joinHintPending = 0;
    } else if (modal && !m_joinHintDone && m_joinBubble && m_joinBubble->IsVisible()) {
        // Hides the hint but marks it as pending again, which lets the branch above bring it back
        // when the obstacle has gone.
        m_joinBubble->SetVisible(false);
        m_joinHintPending = 1;
    }
    // 2. The loop keeps its full frame rate while the loading dialog animates.
    if (m_loadingDialogShown && m_application)
        m_application->ResetIdle();
    // 3.
    if (m_loadingTimeout > 0.0f) {
        // A value of 0 means no timer is running. With 0.02 seconds left and a frame of 0.03 the
        // timer falls below 0 and the dialog closes once, since HideLoadingDialog resets the value
        // to 0.
        m_loadingTimeout -= seconds;
        if (m_loadingTimeout <= 0.0f)
            HideLoadingDialog();
    }
    // 4.
    UpdateGameDataDownload(seconds);
    // 5.
    UpdatePlatformButton(seconds);
    // 6.
    UpdateLargeIcon(seconds);
    // 7. A challenge that times out is withdrawn.
    StepChallengeTimeout(seconds);
    // 8.
    if (m_filterDelay > 0.0f)
        m_filterDelay -= seconds;
    // 9.
    if (m_actionSequences)
        m_actionSequences->UpdateAll(seconds);
    if (m_gameState)
        m_gameState->Update(seconds);
    // The tree is updated after the action sequences and the game, so changes they make to widgets
    // are taken up in the same frame.
    if (m_uiRoot)
        m_uiRoot->Update(seconds);
    // 10.
    ShowQueuedChatLine();
    // 11.
    ShakeKivoButton(seconds);
    // 12. The states below the menu are not updated.
    return 1;
}

void CKivoMenuState::Render()
{
    if (!m_active)
        return;
    // The game is drawn first and therefore lies beneath the widgets. While the menu is shown it
    // is not drawn at all.
    if (!IsMenuShown() && m_gameState)
        m_gameState->Render();
    IKolvarGraphicsContext* context = m_application ? m_application->GetGraphicsContext() : nullptr;
    if (!context || !m_uiRoot)
        return;
    // Removes any clipping still set on the context, which would otherwise cut off parts of the
    // menu.
    context->SetClipRect(nullptr);
    m_uiRoot->Render(context);
}

// ---- Input ----

int CKivoMenuState::OnPointerDown(int button, int x, int y)
{
    // The widgets get the event first. The game receives it only if no widget took it and the menu
    // is hidden, so buttons above the running game still work.
    if (m_uiRoot && !m_uiRoot->RoutePointerDown(button, x, y) && m_gameState && !IsMenuShown())
        m_gameState->OnPointerDown(button, x, y);
    return 1;
}

int CKivoMenuState::OnPointerMove(int button, int x, int y)
{
    if (m_uiRoot && !m_uiRoot->RoutePointerMove(button, x, y) && m_gameState && !IsMenuShown())
        m_gameState->OnPointerMove(button, x, y);
    return 1;
}

int CKivoMenuState::OnPointerUp(int button, int x, int y)
{
    if (m_uiRoot && !m_uiRoot->RoutePointerUp(button, x, y) && m_gameState && !IsMenuShown())
        m_gameState->OnPointerUp(button, x, y);
    return 1;
}

int CKivoMenuState::OnChar(int character)
{
    // IsMenuShown is false without a tree, so the root can be used here without a further test.
    if (IsMenuShown())
        m_uiRoot->RouteCharInput(character);
    else if (m_gameState)
        m_gameState->OnChar(character);
    return 1;
}

int CKivoMenuState::OnKeyDown(int keysym)
{
    // With the menu hidden the game receives every key, including the back key.
    if (!IsMenuShown()) {
        if (m_gameState)
            m_gameState->OnKeyDown(keysym);
        return 1;
    }
    m_uiRoot->RouteKeyDown(keysym);
    // Keys other than back have done their work in the tree. What follows decides where back
    // leads.
    if (KE_KeyFromKeysym((unsigned)keysym) != kBackKey)
        return 1;
    // The tree's key handler may have replaced or dropped the pages.
    CWidget* page = m_pageView ? m_pageView->GetCurrentPage() : nullptr;
    if (!page)
        return 1;

    if (m_platformButtonRoot && m_platformButtonRoot->IsVisible()) {
        // The in-match layout: back answers a challenge page, elsewhere it is the platform button.
        if (IsCurrentPage("challenge_received") || IsCurrentPage("challenge_waiting")) {
            // The challenge is answered before the page is left, so going back counts as a refusal
            // or a withdrawal.
            OnRejectChallenge(nullptr, this);
            if (m_pageView)
                m_pageView->NavigateTo(CKolvarString(":back"));
        } else {
            ActivateKivoButton(m_platformButton);
        }
        return 1;
    }
    if (IsCurrentPage("loginscreen_root") || IsCurrentPage("startup_language_chooser")) {
        // Back leaves the application from these first pages, but only where the page offers an
        // exit button itself.
        if (page->FindChild(CKolvarString("exit-button"), -1))
            OnExitApp(nullptr, this);
        return 1;
    }
    // The loading dialog cannot be dismissed with the back key; it ends through HideLoadingDialog.
    if (IsCurrentPage("loading_dialog"))
        return 1;
    m_pageView->NavigateTo(CKolvarString(":back"));
    return 1;
}

// Returns 3 when no tree has been built, in which case the game is not told of the change either.
int CKivoMenuState::OnLanguageChanged(const CKolvarString& code)
{
    if (!m_uiRoot)
        return 3;
    m_uiRoot->UpdateTexts();
    if (m_gameState)
        m_gameState->OnLanguageChanged(code);
    return 1;
}

// ---- Overlay and pages ----

bool CKivoMenuState::IsMenuShown()
{
    if (!m_uiRoot)
        return false;
    if (m_pageView && m_pageView->IsVisible())
        return true;
    // These two boxes hang in the tree outside the page view, so they can cover the game while the
    // pages are hidden. They count as the menu, which keeps input away from the game beneath.
    for (const char* name : {"dialog_box", "confirm_box"}) {
        CWidget* box = m_uiRoot->FindChild(CKolvarString(name), -1);
        if (box && box->IsVisible())
            return true;
    }
    return false;
}

// Does nothing if the pages already have the requested visibility, so the game does not hear the
// same change twice. The closing Update passes 0 seconds and thus moves no timer forward, which
// keeps it from expiring the loading timeout.
void CKivoMenuState::ShowMenu(bool open)
{
    if (!m_pageView || m_pageView->IsVisible() == open)
        return;
    m_pageView->FinishTransitions();
    m_pageView->SetVisible(open);
    // Has to follow SetVisible, because the button's place depends on whether the pages are
    // visible.
    PlacePlatformButton();
    if (m_gameState) {
        if (open) {
            m_gameState->OnMenuOpened();
        } else {
            // Game data that became ready behind the menu is reported now, before OnMenuClosed.
            // The flag is cleared first so that the report is made once.
            if (m_gameDataReadyPending) {
                m_gameDataReadyPending = 0;
                m_gameState->OnGameDataReady();
            }
            m_gameState->OnMenuClosed();
        }
    }
    // The change shows at once, not one frame late.
    Update(0.0f);
    Render();
}

void CKivoMenuState::ShowPage(const CKolvarString& name, bool open)
{
    if (name.GetLength() == 0 || !m_pageView)
        return;
    // The page is chosen before the view opens, so the previous page does not appear for a moment.
    m_pageView->NavigateTo(name);
    ShowMenu(open);
}

void CKivoMenuState::ShowRootPage()
{
    if (!m_pageView)
        return;
    // With the history cleared, back cannot lead from the root page to pages of an earlier login.
    m_pageView->ClearHistory();
    // Guests land on the login screen even in login state 2; the start screen is for players with
    // an account.
    bool login = CLoginController::IsGuest() || GetLoginState() != 2;
    m_pageView->NavigateTo(CKolvarString(login ? "loginscreen_root" : "startscreen_root"));
}

void CKivoMenuState::RefreshStartScreen()
{
    CWidget* plain = FindInPages("//startscreen_root//startscreen");
    CWidget* inMatch = FindInPages("//startscreen_root//startscreen_ingame");
    if (!plain || !inMatch)
        return;
    // The two faces exclude each other: one is shown during a match, the other outside it.
    plain->SetVisible(!m_inMatch);
    inMatch->SetVisible(m_inMatch != 0);
    // The in-match face says whether the match still runs or its result is in; a screen without
    // the second wording keeps the first.
    const bool over = m_matchOver != 0;
    const char* const lines[2][2] = {{"ingame_text", "ingame_text_over"}, {"resume_label", "resume_label_over"}};
    for (const auto& pair : lines) {
        CWidget* running = inMatch->FindChild(CKolvarString(pair[0]), -1);
        CWidget* ended = inMatch->FindChild(CKolvarString(pair[1]), -1);
        // The wording is switched only when both widgets exist, so hiding one always leaves the
        // other visible.
        if (running && ended) {
            running->SetVisible(!over);
            ended->SetVisible(over);
        }
    }
}

void CKivoMenuState::PlacePlatformButton()
{
    if (!m_platformButtonRoot)
        return;
    // The match position applies only while a match is on and the pages are hidden. Opening the
    // menu during a match moves the button back to its home position.
    const bool match = m_inMatch && m_pageView && !m_pageView->IsVisible();
    const CKolvarRect& rect = match ? m_platformButtonMatch : m_platformButtonHome;
    const CKolvarRect& now = m_platformButtonRoot->GetRect();
    if (now.left != rect.left || now.top != rect.top)
        m_platformButtonRoot->SetPosition(rect.left, rect.top);
}

void CKivoMenuState::GetMenuButtonRect(CKolvarRect& out)
{
    // Without a button the caller gets an empty rectangle at 0, 0. Otherwise it is the button's
    // own rectangle, without its parents' offsets.
    out.Set(0, 0, 0, 0);
    CWidget* button =
        m_platformButtonRoot ? m_platformButtonRoot->FindChild(CKolvarString("kivo_button"), -1) : nullptr;
    if (button)
        out = button->GetRect();
}

int CKivoMenuState::IsLoggedIn()
{
    return GetLoginState() == 2;
}

void CKivoMenuState::ShowToast(const CKolvarString& text)
{
    if (m_application)
        m_application->ShowNotification(text, 0.0f, 0);
}

void CKivoMenuState::RequestServerValue(const CKolvarString& key)
{
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    // The answer goes to OnGuestLoginValue whatever key was requested, with this menu as its
    // context pointer.
    if (session)
        session->RequestKeyValue(key, OnGuestLoginValue, this);
}

void CKivoMenuState::ShowConfirmBox(const CKolvarString& head, const CKolvarString& text)
{
    CWidget* box = m_uiRoot ? m_uiRoot->FindChild(CKolvarString("confirm_box"), -1) : nullptr;
    if (!box)
        return;
    SetText(box->FindChild(CKolvarString("dialog_head"), -1), head);
    SetText(box->FindChild(CKolvarString("dialog_text"), -1), text);
    box->SetVisible(true);
}

void CKivoMenuState::ShowErrorDialog(int code, const CKolvarString& text)
{
    if (!m_pageView)
        return;
    // A negative code selects the dialog variant that offers more coins; 0 and positive codes use
    // the plain one.
    const char* name = code < 0 ? "generic_error_dialog_more_coins" : "generic_error_dialog";
    CWidget* page = m_pageView->NavigateTo(CKolvarString(name));
    // The text is filled in only if the navigation really ended on the wanted page, since that
    // page holds the text field.
    bool reached = page && page->GetName().Compare(CKolvarString(name)) == 0;
    if (!reached)
        return;
    SetText(page->FindChild(CKolvarString("error-text"), -1), text);
    // For the coin variant a fresh balance is requested along with the dialog.
    if (code < 0) {
        IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
        if (session)
            session->RequestCoinBalance();
    }
}

// ---- Loading dialog ----

void CKivoMenuState::ShowLoadingDialog(const CKolvarString& title, const CKolvarString& description)
{
    m_loadingDialogShown = 1;
    m_loadingTimeout = kLoadingTimeoutSeconds;
    CWidget* page = m_pageView ? m_pageView->GetCurrentPage() : nullptr;
    // Skipped when the dialog is already up. A second call would otherwise record the dialog
    // itself as an open menu, and closing it would leave the menu showing over the game.
    if (page && !IsCurrentPage("loading_dialog")) {
        m_reopenMenu = IsMenuShown() ? 1 : 0;
        // Without a language loaded the texts are empty: the screen's own words stay.
        if (title.GetLength() > 0)
            SetText(FindInPages("//loading_dialog//text_title"), title);
        if (description.GetLength() > 0)
            SetText(FindInPages("//loading_dialog//text_description"), description);
    }
    ShowMenu(true);
    // The platform button is hidden while loading, so the player cannot leave the dialog through
    // it.
    if (m_platformButtonRoot)
        m_platformButtonRoot->SetVisible(false);
    if (m_pageView)
        m_pageView->NavigateTo(CKolvarString("loading_dialog"));
}

void CKivoMenuState::HideLoadingDialog()
{
    m_loadingDialogShown = 0;
    m_loadingTimeout = 0.0f;
    if (IsCurrentPage("loading_dialog")) {
        // The old page is restored before ShowMenu applies the visibility recorded when the dialog
        // opened.
        m_pageView->NavigateTo(CKolvarString(":back"));
        if (GetLoginState() == 2 && m_platformButtonRoot)
            m_platformButtonRoot->SetVisible(true);
        ShowMenu(m_reopenMenu != 0);
    }
    // The hint is scheduled once: not again after it is done, nor while it is still waiting.
    if (m_joinHintDone || m_joinHintPending)
        return;
    CKivoStats* stats = m_application ? m_application->GetStats() : nullptr;
    CKivoStat* logins = stats ? stats->FindStat(CKolvarString("__Kivo_TimesLoggedIn")) : nullptr;
    // Five logins still bring the hint and the sixth no longer does. Without a stored count it is
    // not scheduled.
    if (!logins || logins->GetInt() > kJoinHintLogins)
        return;
    // The hint's text: 78 asks a guest to join, 219 a player with an account.
    if (m_joinBubble)
        SetText(m_joinBubble->FindChild(CKolvarString("bubble-text"), -1),
                      Text(CLoginController::IsGuest() ? 78 : 219));
    // Only marks the hint as due. Update makes it visible in a frame where nothing stands in its
    // way.
    m_joinHintPending = 1;
}

// ---- The platform button and the small dialogs ----

int CKivoMenuState::CloseDialogBox()
{
    // Both the button and the close handler of the dialog box end here, so either way leaves the
    // room and withdraws an own challenge.
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    if (session) {
        session->SendLeaveRoom();
        // An own challenge that still waits is withdrawn with the dialog.
        if (m_pendingChallengeId == session->GetOwnPlayerId())
            session->AnswerChallenge(m_pendingChallengeId, 0, CKolvarString());
    }
    CWidget* box = m_uiRoot ? m_uiRoot->FindChild(CKolvarString("dialog_box"), -1) : nullptr;
    if (box)
        box->SetVisible(false);
    return 1;
}

int CKivoMenuState::OnDialogButton(CWidget*, void* menu)
{
    return static_cast<CKivoMenuState*>(menu)->CloseDialogBox();
}

int CKivoMenuState::OnDialogClose(CWidget*, void* menu)
{
    return static_cast<CKivoMenuState*>(menu)->CloseDialogBox();
}

// A full version quits directly. Otherwise QuitWithExitAdvert triggers the advertisement, and
// quits itself if there is none.
int CKivoMenuState::OnExitApp(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (!self->m_application)
        return 1;
    if (self->m_gameState && self->m_gameState->IsFullVersion())
        self->m_application->Quit();
    else
        self->m_application->QuitWithExitAdvert(1);
    return 1;
}

// Also called from OnKeyDown with no widget, which is why the widget argument is ignored. The
// answer 0 refuses the pending challenge.
int CKivoMenuState::OnRejectChallenge(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    if (session)
        session->AnswerChallenge(self->m_pendingChallengeId, 0, CKolvarString());
    return 1;
}

// The counterpart of OnRejectChallenge: the same pending id is answered with 1, which accepts.
int CKivoMenuState::OnAcceptChallenge(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    if (session)
        session->AnswerChallenge(self->m_pendingChallengeId, 1, CKolvarString());
    return 1;
}
