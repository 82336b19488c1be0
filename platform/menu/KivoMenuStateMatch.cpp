// The menu's side of a match's life: challenging players or asking the lobby for a room, the
// waiting page and its time-out, received challenges and the answers, the match's start, end and
// leaving, the match chat page's buttons, the owned items of the game that ready a match, and the
// images the server sends.
#include "KivoMenuState.h"

#include <GLES2/gl2.h>
#include <new>

#include "Bubble.h"
#include "ImageWidget.h"
#include "InfiniteList.h"
#include "KivoDezeZerad.h"
#include "KivoGameState.h"
#include "KivoNetworkSession.h"
#include "KivoplayApplication.h"
#include "KolvarSurface.h"
#include "MenuWidgets.h"
#include "PageView.h"
#include "RunningList.h"
#include "TextWidget.h"
#include "ToggleButton.h"
#include "Widget.h"
#include "WidgetType.h"

using namespace MenuWidgets;

namespace {

// StepChallengeTimeout counts these waits down with the seconds it is handed, so they run only as
// fast as that method is called.
const float kChallengeWaitSeconds = 20.0f;
const float kRoomWaitSeconds = 30.0f;
const float kChallengeToastSeconds = 20.0f;
const int kChallengeToastKind = 3;
// Owned items are asked for in pages of this many.
const int kOwnedItemsPage = 100;

// The key under which a player's picture is registered with the application. OnPlayerListQuery
// builds the same text for its list avatars, so a picture fetched for the players page is found
// again here; the two formats have to stay equal.
CKolvarString AvatarCacheName(int playerId)
{
    CKolvarString name;
    name.Format(L"player_avatar_icon_%d", playerId);
    return name;
}

// The owned items of the hosted game come in these list kinds.
bool IsOwnedKind(int kind)
{
    // Both ranges include their ends. Kind 1025, which OnSessionFlags asks for, lies in the
    // second; ContinueOwnedItems later tells the two ranges apart by testing for 1024 and up.
    return (kind >= 512 && kind <= 767) || (kind >= 1024 && kind <= 1279);
}

}  // namespace

// ---- Challenges ----

void CKivoMenuState::CollectSelectedPlayers(CWidget* sender)
{
    // The sender may be any widget inside a list item. The item has a record only once a player
    // answer has filled it, so a click before that selects nobody.
    CWidget* item = sender ? sender->FindAncestorOfType(CWidgetTypes::Expandable()) : nullptr;
    const PlayerListItem* record = item ? static_cast<const PlayerListItem*>(item->GetUserData()) : nullptr;
    if (!record)
        return;
    // Keyed by player id, so a player picked twice is challenged once. The value repeats the key
    // because SendChallengeToSelected reads the values.
    if (m_selectedPlayers.Find(record->playerId) < 0)
        m_selectedPlayers.Add(record->playerId, record->playerId);
}

// With a selection this challenges those players and opens the waiting page; with none it asks the
// lobby for a room and shows only a toast. Both ways start the countdown that StepChallengeTimeout
// ends.
void CKivoMenuState::SendChallengeToSelected()
{
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    if (!session)
        return;
    if (m_selectedPlayers.count > 0) {
        CKolvarArray<int> ids;
        for (int i = 0; i < m_selectedPlayers.count; ++i)
            ids.SetAtGrow(i, m_selectedPlayers.data[i].value);
        session->SendChallenge(ids, CKolvarString());
        // The own id as the pending one marks a challenge this player sent. StepChallengeTimeout
        // compares against it to decide whether there is a challenge to withdraw.
        m_pendingChallengeId = session->GetOwnPlayerId();
        m_challengeTimeout = kChallengeWaitSeconds;
        if (m_pageView)
            m_pageView->NavigateTo(CKolvarString("challenge_waiting"));
        return;
    }
    session->SendEnterRoom(0, m_gameState ? m_gameState->GetMaxPlayers() : 0);
    m_challengeTimeout = kRoomWaitSeconds;
    ShowToast(Text(3));
}

// A timeout of 0 means that nobody is waiting, and the call does nothing. With 20 seconds set and
// steps of 0.5, the 40th call brings the value to 0 and gives up the wait.
void CKivoMenuState::StepChallengeTimeout(float seconds)
{
    if (m_challengeTimeout <= 0.0f)
        return;
    m_challengeTimeout -= seconds;
    if (m_challengeTimeout > 0.0f)
        return;
    // Set to exactly 0 so that the next call stops at the first test and the wait is given up
    // once, not on each later step.
    m_challengeTimeout = 0.0f;
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    if (session) {
        // Leaving the room ends either kind of wait. The answer 0 goes out only if the pending
        // challenge is the player's own; a challenge received meanwhile has put the challenger's
        // id there.
        session->SendLeaveRoom();
        if (m_pendingChallengeId == session->GetOwnPlayerId())
            session->AnswerChallenge(m_pendingChallengeId, 0, CKolvarString());
    }
    // The player may have moved to another page while the time ran, and going back from there
    // would close the wrong one.
    if (m_pageView && IsCurrentPage("challenge_waiting"))
        m_pageView->NavigateTo(CKolvarString(":back"));
}

// The sender's own item joins the selection before sending, so a challenge button inside an item
// challenges that player together with those already picked. From a button outside the items just
// the selection counts.
int CKivoMenuState::OnSendChallenge(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    self->CollectSelectedPlayers(sender);
    self->SendChallengeToSelected();
    return 1;
}

// Fills the page for a received challenge but does not open it: the player learns of the challenge
// from the notification. Without that page in the layout the challenge is dropped and no id is
// kept.
void CKivoMenuState::OnChallengeReceived(IKivoNetworkSession*, int challengerId, const CKolvarString& name,
                                         const CKolvarString&, int rank, int score)
{
    CWidget* page = m_pageView ? m_pageView->FindChild(CKolvarString("challenge_received"), -1) : nullptr;
    if (!page)
        return;
    CImageWidget* avatar = CImageWidget::Cast(page->FindChild(CKolvarString("player_avatar"), -1));
    if (avatar && m_application) {
        // The challenger's own picture may already be there from an earlier challenge.
        CKolvarSurface* own = m_application->FindSurface(AvatarCacheName(challengerId), nullptr);
        // Compares pointers only, so the reference from FindSurface can go back at once. Without
        // the fallback the picture of an earlier challenger would stand beside the new name.
        bool hasOwn = own && avatar->GetImage() == own;
        m_application->ReleaseSurface(own);
        if (!hasOwn) {
            CKolvarSurface* fallback = m_application->GetSurface(CKolvarString("avatar-icon.png"), nullptr);
            avatar->SetImage(fallback);
            m_application->ReleaseSurface(fallback);
        }
    }
    SetFittedText(page->FindChild(CKolvarString("player_name"), -1), name);
    SetNumber(page->FindChild(CKolvarString("player_rank"), -1), rank);
    SetNumber(page->FindChild(CKolvarString("player_score"), -1), score);
    // Replaces the own id that a sent challenge left here, so a time-out from now on leaves the
    // room without answering a challenge.
    m_pendingChallengeId = challengerId;
    if (m_application)
        m_application->ShowNotification(Formatted(Text(37), name), kChallengeToastSeconds, kChallengeToastKind);
}

// The picture comes apart from the challenge itself, so OnChallengeReceived shows the fallback
// first and this call replaces it when the bytes make a picture.
void CKivoMenuState::OnChallengerImage(IKivoNetworkSession*, int playerId, const char* image, int length)
{
    if (!image || length <= 0)
        return;
    CWidget* page = m_pageView ? m_pageView->FindChild(CKolvarString("challenge_received"), -1) : nullptr;
    CWidget* avatar = page ? page->FindChild(CKolvarString("player_avatar"), -1) : nullptr;
    if (avatar)
        ShowReceivedImage(avatar, AvatarCacheName(playerId), image, length);
}

// Handles answers of both sides, told apart by the player id. The challenge pages close whatever
// the answer is, and even when there is no session left.
void CKivoMenuState::OnChallengeAnswer(IKivoNetworkSession*, int playerId, const CKolvarString& name,
                                       const CKolvarString&, int answer)
{
    CloseChallengePages();
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    if (!session)
        return;
    // Under the own id, answer 1 needs nothing more. Any other answer stops the game's waiting,
    // and 2 also tells the player with a toast.
    if (playerId == session->GetOwnPlayerId()) {
        if (answer == 1)
            return;
        if (m_gameState)
            m_gameState->StopWaiting();
        if (answer == 2)
            ShowToast(Text(4));
        return;
    }
    switch (answer) {
    case 0:
        ShowToast(Formatted(Text(5), name));
        break;
    case 1:
        break;  // the match start follows
    case 2:
        ShowToast(Text(6));
        break;
    case 3:
        ShowToast(Text(7));
        break;
    // For another player's answer, 0, 2 and 3 only show a toast; a value outside 0 to 3 stops the
    // game's waiting without a word.
    default:
        if (m_gameState)
            m_gameState->StopWaiting();
        break;
    }
}

void CKivoMenuState::CloseChallengePages()
{
    if (!m_uiRoot)
        return;
    // The received page goes first: if it was opened over the waiting page, going back can bring
    // that one up, and the second call then closes it too.
    LeaveChallengeReceived();
    LeaveChallengeWaiting();
}

void CKivoMenuState::LeaveChallengeWaiting()
{
    if (m_pageView && IsCurrentPage("challenge_waiting"))
        m_pageView->NavigateTo(CKolvarString(":back"));
}

void CKivoMenuState::LeaveChallengeReceived()
{
    if (m_pageView && IsCurrentPage("challenge_received"))
        m_pageView->NavigateTo(CKolvarString(":back"));
}

// ---- The match ----

void CKivoMenuState::OnMatchStarted()
{
    // The match flags are set before RefreshStartScreen runs, since the start page shows whether a
    // match is on and whether it is over.
    m_inMatch = 1;
    m_matchOver = 0;
    m_playersLineShown = 0;
    m_chatPlayerNames.RemoveAll();
    m_departedPlayers.RemoveAll();
    ShowMenu(false);
    CloseChallengePages();
    RefreshStartScreen();
    m_giftItems.RemoveAll();
    m_leftMatch = 0;
    m_rematchRequested = 0;
    // Asks for a reload and drops the count to 0, so no avatars of the previous match's players
    // stay in the list.
    if (CInfiniteList* avatars = CInfiniteList::Cast(FindInPages("//chat_avatars_root//avatar_list"))) {
        avatars->RequestReload();
        avatars->SetItemCount(0);
    }
    if (CToggleButton* rematch = CToggleButton::Cast(FindInPages("//chat_root//rematch-button")))
        rematch->SetState(0);
    if (m_joinBubble)
        m_joinBubble->SetVisible(false);
    m_joinHintDone = 1;
    // Has to follow CloseChallengePages, which steps back through this history. Once it is
    // cleared, going back cannot lead to pages from before the match.
    if (m_pageView)
        m_pageView->ClearHistory();
    ShowPage(CKolvarString("startscreen_root"), false);
    ShowPage(CKolvarString("chat_root"), false);
    PlacePlatformButton();
    if (m_application)
        m_application->SendChatStatus(0);
    // Lets UpdateChatButtons show the rematch button once it is called with 1. ClearMatchChat
    // takes the offer back.
    m_rematchOffered = 1;
}

void CKivoMenuState::OnMatchEnded()
{
    // Undoes what OnMatchStarted set up and brings the player back to the start page, or to the
    // login page for a guest. The game state is told last, when the menu already stands as it does
    // outside a match.
    m_inMatch = 0;
    m_matchOver = 0;
    m_playersLineShown = 0;
    m_chatPlayerNames.RemoveAll();
    RefreshStartScreen();
    ResetChatExpand();
    m_giftItems.RemoveAll();
    if (CInfiniteList* avatars = CInfiniteList::Cast(FindInPages("//chat_avatars_root//avatar_list"))) {
        avatars->RequestReload();
        avatars->SetItemCount(0);
    }
    if (m_returnGameBubble)
        m_returnGameBubble->SetVisible(false);
    if (m_chatNotifier)
        m_chatNotifier->SetVisible(false);
    ShowMenu(false);
    if (m_pageView)
        m_pageView->NavigateTo(CKolvarString(CLoginController::IsGuest() ? "loginscreen_root" : "startscreen_root"));
    PlacePlatformButton();
    if (m_gameState)
        m_gameState->OnMatchClosed();
}

void CKivoMenuState::OnSessionFlags(int flags)
{
    // The owned games are dropped whatever the flags say; the rest needs bit 0. Flags 3 go on,
    // flags 2 stop here.
    m_ownedGames.RemoveAll();
    if (!(flags & 1))
        return;
    OnMatchEnded();
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    // Starts the chain that readies the game: OnItemList stores the groups and asks for the first
    // page, OnShopItems collects the items, and ContinueOwnedItems sends the ready message after
    // the last page.
    if (session)
        session->RequestItemList(1025);
}

void CKivoMenuState::OnGameConnectionChanged(int state)
{
    if (!m_gameState)
        return;
    // State 0 closes the match without leaving the current page, unlike OnMatchEnded. State 256
    // only empties the chat, and other values change nothing.
    if (state == 0) {
        m_gameState->OnMatchClosed();
        m_inMatch = 0;
        m_matchOver = 0;
        RefreshStartScreen();
        PlacePlatformButton();
    } else if (state == 256) {
        ClearMatchChat();
    }
}

void CKivoMenuState::ClearMatchChat()
{
    m_rematchOffered = 0;
    m_chatOpened = 0;
    m_chatLineQueue.RemoveAll();
    m_chatLines.RemoveAll();
    if (CRunningList* backlog = CRunningList::Cast(FindInPages("//chat_root//chat_backlog")))
        backlog->Clear();
    if (CWidget* hint = FindInPages("//chat_root//chat_hint"))
        hint->SetVisible(true);
    // Runs after m_rematchOffered is cleared, and with 0, so the rematch button is hidden and the
    // match is not marked as over.
    UpdateChatButtons(0);
}

void CKivoMenuState::LeaveMatch()
{
    if (!m_inMatch) {
        ShowRootPage();
        return;
    }
    // Keeps OpenMatchChat from bringing the chat back after the player has left; OnMatchStarted
    // clears it. m_inMatch stays set here until OnMatchEnded or connection state 0 resets it.
    m_leftMatch = 1;
    m_rematchRequested = 0;
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    CDezeZerad* lobby = session ? session->GetLobby() : nullptr;
    // A match whose result went out is over: leaving it gives up nothing, so no second result
    // (a loss) replaces the real one, and the others hear that the player left the match rather
    // than the chat.
    if (lobby && m_application && !m_application->IsResultSubmitted()) {
        // The two arrays run in parallel, one entry per lobby player. With players 5, 7 and 9 and
        // own id 7, the outcomes are 1, 3, 1.
        CKolvarArray<int> ids, outcomes;
        const int own = session->GetOwnPlayerId();
        const int players = lobby->GetPlayerCount();
        for (int i = 0; i < players; ++i) {
            const int id = lobby->GetPlayer(i)->playerId;
            ids.SetAtGrow(i, id);
            // Leaving loses: the own place is the last of the lobby's.
            outcomes.SetAtGrow(i, id == own ? players : 1);
        }
        m_application->SubmitMatchResult(ids, outcomes, 1);
    }
    // Comes after the result is submitted and is also done when there was none to submit. The
    // first argument 0 stands for leaving, where OnChatRematch passes 1.
    if (m_application)
        m_application->ChooseAfterMatch(0, 0);
    if (!m_pageView)
        return;
    const char* root = CLoginController::IsGuest() ? "loginscreen_root" : "startscreen_root";
    CKolvarString back;
    back.Format(L":back:%s", CKolvarString(root).GetBuffer());
    m_pageView->NavigateTo(back);
    // If going back did not end on the root page, the history is dropped and the page opened
    // directly, so leaving ends there whatever path led into the match.
    if (!IsCurrentPage(root)) {
        m_pageView->ClearHistory();
        m_pageView->NavigateTo(CKolvarString(root));
    }
}

// The notifier is hidden even when the chat stays closed. The value matters only until the chat
// has been opened once: a nonzero one then leaves the match instead. ClearMatchChat makes the next
// opening a first one again.
void CKivoMenuState::OpenMatchChat(int value)
{
    if (m_chatNotifier)
        m_chatNotifier->SetVisible(false);
    if (m_leftMatch)
        return;
    if (!m_chatOpened) {
        if (value != 0) {
            OnChatExit(nullptr, this);
            return;
        }
        m_chatOpened = 1;
    }
    ShowPage(CKolvarString("chat_root"), true);
}

int CKivoMenuState::OnChatExit(CWidget*, void* menu)
{
    static_cast<CKivoMenuState*>(menu)->LeaveMatch();
    return 1;
}

int CKivoMenuState::OnChatRematch(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (self->m_application)
        self->m_application->ChooseAfterMatch(1, 0);
    self->m_rematchRequested = 1;
    return 1;
}

// The over flag is raised once per match, so repeated calls with 1 do not refresh the start page
// again. A call with 0 never lowers it.
void CKivoMenuState::UpdateChatButtons(int show)
{
    // Called with 1 once the match's result is in: the in-match start page says so from then on.
    if (show && m_inMatch && !m_matchOver) {
        m_matchOver = 1;
        RefreshStartScreen();
    }
    CWidget* chat = m_pageView ? m_pageView->FindChild(CKolvarString("chat_root"), -1) : nullptr;
    if (!chat)
        return;
    // Both conditions are needed: a result alone does not bring the button back after
    // ClearMatchChat has withdrawn the offer.
    if (CWidget* rematch = chat->FindChild(CKolvarString("rematch-button"), -1))
        rematch->SetVisible(show != 0 && m_rematchOffered != 0);
    if (CWidget* back = chat->FindChild(CKolvarString("button_back"), -1))
        back->SetVisible(!CLoginController::IsGuest());
}

// Returns 1 when the pair was handed to the session and 2 when there is none.
int CKivoMenuState::SendValuePair(int value0, int value1)
{
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    if (!session)
        return 2;
    session->SendValuePair(value0, value1);
    return 1;
}

// Only the two failure values count here. Both stop the game's waiting; -1 then logs in again,
// while -2 logs out.
void CKivoMenuState::OnLobbyPlayers(IKivoNetworkSession*, int, int, int status)
{
    if (status != -1 && status != -2)
        return;
    if (m_gameState)
        m_gameState->StopWaiting();
    if (status == -2) {
        ShowToast(Text(9));
        CLoginController::Logout();
    } else {
        ShowToast(Text(8));
        CLoginController::Login();
    }
}

// ---- The owned items of the game ----

void CKivoMenuState::OnItemList(int listKind, const CKolvarArray<ShopGroupData>& groups)
{
    if (!IsOwnedKind(listKind)) {
        ShowShopGroups(listKind, groups);
        return;
    }
    // The sum decides how many pages are fetched: groups of 60 and 90 items give 150, which takes
    // two pages of 100.
    int expected = 0;
    for (int i = 0; i < groups.count; ++i) {
        // A group announced again replaces what an earlier fetch said of it.
        if (ShopGroupData* kept = m_ownedGroups.GetOrAdd(groups.data[i].groupId))
            *kept = groups.data[i];
        expected += groups.data[i].itemCount;
    }
    m_ownedItemsExpected = expected;
    // Emptied before the first page is asked for, because OnShopItems only appends.
    m_ownedGames.RemoveAll();
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    if (session)
        session->RequestShopItems(listKind, kOwnedItemsPage, 0);
}

// Lists other than the owned ones are told apart by the low byte of the kind: 0 fills the shop's
// list and 1 the player's own, so 256 goes to the first and 257 to the second. Other low bytes are
// ignored.
void CKivoMenuState::OnShopItems(int listKind, int offset, const CKolvarArray<ShopItemData>& items)
{
    if (!IsOwnedKind(listKind)) {
        if ((listKind & 0xFF) == 0)
            FillShopItemsList(offset, items);
        else if ((listKind & 0xFF) == 1)
            FillMyItemsList(offset, items);
        return;
    }
    for (int i = 0; i < items.count; ++i) {
        const ShopItemData& item = items.data[i];
        // The groups come from OnItemList, which has to run first. An item of an unknown group is
        // still kept, with group value -1 and type 0.
        const int at = m_ownedGroups.Find(item.groupId);
        const ShopGroupData* group = at >= 0 ? &m_ownedGroups.data[at].value : nullptr;
        CKivoOwnedGame entry;
        entry.enabled = item.enabled != 0 ? 1 : 0;
        entry.itemId = item.itemId;
        entry.count = item.count;
        entry.dataFileId = item.dataFileId;
        entry.groupValue = group ? group->value4 : -1;
        entry.itemValue = item.value14;
        entry.groupType = group ? group->groupType : 0;
        m_ownedGames.SetAtGrow(m_ownedGames.count, entry);
    }
    ContinueOwnedItems(listKind, offset, items.count);
}

// The next page is asked for only after the previous one has been added, which keeps the owned
// games in order. With 150 expected, 100 received at offset 0 lead to a request at 100; the 50
// received there reach 150 and end the fetch.
void CKivoMenuState::ContinueOwnedItems(int listKind, int offset, int received)
{
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    // A page without items ends the fetch too: asking for the same offset again would never end.
    if (received > 0 && offset + received < m_ownedItemsExpected) {
        if (session)
            session->RequestShopItems(listKind, kOwnedItemsPage, offset + received);
        return;
    }
    m_ownedItemsExpected = 0;
    if (!session)
        return;
    // The kind decides what the finished fetch means: from 1024 up the game is reported ready,
    // while the kinds from 512 to 767 report the items as loaded and remember it.
    if (listKind >= 1024) {
        session->SendGameReady();
    } else {
        session->SendItemsLoaded();
        m_itemsLoaded = 1;
    }
}

// ---- Received images ----

int CKivoMenuState::ShowReceivedImage(CWidget* image, const CKolvarString& cacheName, const char* bytes, int length)
{
    // Returns 1 when the picture is shown, 2 without an application or an image widget, and 8 when
    // no surface could be made. A surface already registered under the name is used as it is, and
    // the bytes are then not looked at.
    CImageWidget* target = CImageWidget::Cast(image);
    if (!m_application || !target)
        return 2;
    CKolvarSurface* surface = m_application->GetSurface(cacheName, nullptr);
    if (!surface) {
        if (!bytes || length <= 0)
            return 8;
        surface = new (std::nothrow) CKolvarSurface;
        if (!surface)
            return 8;
        // Nothing is registered for bytes that do not make a picture: the widget keeps its own.
        if (surface->LoadImageFromMemory(nullptr, bytes, length, nullptr) != 1 ||
            surface->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 1) != 1) {
            // Until AddSurface takes it, the surface belongs to this method, so a failed load or
            // texture has to release its contents and delete it here.
            surface->Release();
            delete surface;
            return 8;
        }
        m_application->AddSurface(cacheName, surface);
        if (m_application->GetReferences(surface) < 0) {
            // Not registered (no memory for the entry): nobody would ever free it.
            surface->Release();
            delete surface;
            return 8;
        }
    }
    // The widget gets the surface before this method gives up its own reference; the other way
    // round the surface could be gone before it is shown.
    target->SetImage(surface);
    m_application->ReleaseSurface(surface);
    return 1;
}
