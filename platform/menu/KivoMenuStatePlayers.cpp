// The players page and the own page: the global and followed-players lists filled page by page from
// the lobby's player queries, the search, the expansion of list items (shared with the shop's),
// follow, unfollow and block, and the own entry with its avatar.
#include "KivoMenuState.h"

#include <atomic>
#include <new>

#include "Expandable.h"
#include "ImageWidget.h"
#include "InfiniteList.h"
#include "KivoNetworkSession.h"
#include "KivoplayApplication.h"
#include "KolvarSurface.h"
#include "MenuExpand.h"
#include "MenuWidgets.h"
#include "PageView.h"
#include "TextWidget.h"
#include "ToggleButton.h"
#include "WebButton.h"
#include "Widget.h"
#include "WidgetType.h"

using namespace MenuWidgets;

namespace {

// OnPlayerListQuery picks between the first two paths by the query kind. UnloadPlayerLists resets
// the lists of all four.
const char* const kGlobalListPath = "//players_root//playerlist_global";
const char* const kFollowListPath = "//players_root//playerlist_follow";
const char* const kMeListPath = "//me_root//list_me";
const char* const kChatAvatarListPath = "//chat_avatars_root//avatar_list";
// Flags of a player record.
const int kFlagOnline = 0x1;
// Set and cleared locally too, by SendFollowRequest and UpdateFollowState, so an item can change
// without a new query.
const int kFlagFollowed = 0x10;
const int kFlagBlocked = 0x100;
// Query kinds: the followed-players list wherever these bits are set; the own entry.
const int kFollowKindBits = 0x40 | 0x80;
// Equal to 0x40, one of the two bits above, so answers to a query of this kind are routed to the
// followed-players list.
const int kFollowKind = 64;
// Shares no bit with the follow kinds. OnSelfPlayerQuery tests for it before it fills the own
// entry.
const int kSelfKind = 32;
// Language texts of the toasts.
const int kFollowedText = 38;
const int kUnfollowedText = 39;
const int kBlockedText = 40;
const int kUnblockedText = 41;

// Record copies alive, for the tests that look for leaks across reloads and rebuilds.
std::atomic<int> g_recordCopies{0};

// The record hangs on the item as its user data and belongs to the item. Null means that no answer
// has filled this item yet, so callers have to test for it.
PlayerListItem* RecordOf(const CWidget* item)
{
    return item ? static_cast<PlayerListItem*>(item->GetUserData()) : nullptr;
}

// The players page's two tabs, picked by the list on show; the page view keeps them so while its
// page shows, and this sets them at once for the frame the handler runs in.
void ShowPickedTab(CWidget* playersPage, bool follow)
{
    const struct {
        const char* name;
        bool picked;
    } tabs[] = {{"tab_global", !follow}, {"tab_follow", follow}};
    for (const auto& tab : tabs) {
        CWidget* widget = playersPage ? playersPage->FindChild(CKolvarString(tab.name), -1) : nullptr;
        if (CToggleButton* button = CToggleButton::Cast(widget))
            button->SetState(tab.picked ? 1 : 0);
    }
}

void FreeRecord(CWidget* item)
{
    PlayerListItem* record = RecordOf(item);
    if (!record)
        return;
    // Cleared before the delete, so a second call finds nothing. Both the forget handlers and the
    // item's shutdown come here, and the record is freed and counted down once.
    item->SetUserData(nullptr);
    delete record;
    --g_recordCopies;
}

// Gives FreeRecord the signature of a widget event; the menu pointer is not needed, since the
// record is reached through the item.
int FreeRecordOnShutdown(CWidget* item, void*)
{
    FreeRecord(item);
    return 1;
}

// The item's record, made on first use; null without memory. A rebuild destroys the items of the
// old tree without the lists' forget handlers, so the item frees its record itself as it goes.
PlayerListItem* EnsureRecord(CWidget* item)
{
    // An existing record is handed back to be overwritten, so filling an item again neither
    // allocates nor adds a second shutdown handler.
    PlayerListItem* record = RecordOf(item);
    if (record)
        return record;
    record = new (std::nothrow) PlayerListItem;
    if (!record)
        return nullptr;
    ++g_recordCopies;
    item->SetUserData(record);
    item->SetOnShutdown(WidgetEventHandler(&FreeRecordOnShutdown, nullptr));
    return record;
}

// 100 * value / sum with no decimals, 0 for no games at all.
void SetPercent(CWidget* parent, const char* name, int value, int sum)
{
    // Each share is rounded on its own, so the three need not add up to 100: one win, one tie and
    // one loss show 33 each. The test for 0 avoids a division by zero for a player without games.
    CKolvarString text;
    if (sum == 0)
        text.FromInt(0);
    else
        text.FromFloat(100.0f * float(value) / float(sum), 0);
    SetChildText(parent, name, text);
}

// Accepts the item itself as well as a widget inside it, and gives null when neither leads to an
// expandable.
CExpandable* ItemOf(CWidget* sender)
{
    if (CExpandable* item = CExpandable::Cast(sender))
        return item;
    return sender ? CExpandable::Cast(sender->FindAncestorOfType(CWidgetTypes::Expandable())) : nullptr;
}

// Empties a list so that it can be filled anew. With unload it is also marked as not loaded, which
// lasts until OnPlayerListQuery receives groups or a player for it.
void ResetList(CInfiniteList* list, bool unload)
{
    if (!list)
        return;
    list->RequestReload();
    list->SetItemCount(0);
    if (unload)
        list->SetLoaded(false);
}

}  // namespace

// ---- Lists ----

int CKivoMenuState::GetPlayerRecordCopies()
{
    // For each record, EnsureRecord counts up once and FreeRecord down once, so the value is the
    // number of records now attached to items.
    return g_recordCopies.load();
}

void CKivoMenuState::UnloadPlayerLists()
{
    // The expanded item goes with its list.
    m_expandedListItem = nullptr;
    ResetList(CInfiniteList::Cast(FindInPages(kGlobalListPath)), true);
    ResetList(CInfiniteList::Cast(FindInPages(kFollowListPath)), true);
    // The own list and the chat avatars are emptied without being marked as not loaded; that mark
    // is set again by player answers, which go to the two lists above.
    ResetList(CInfiniteList::Cast(FindInPages(kMeListPath)), false);
    ResetList(CInfiniteList::Cast(FindInPages(kChatAvatarListPath)), false);
}

// Drops the lookups from index to widget and the group names. The widgets and their records are
// left alone; the records go with their items.
void CKivoMenuState::ClearPlayerListCaches()
{
    m_globalItems.RemoveAll();
    m_followItems.RemoveAll();
    m_globalGroupLabels.RemoveAll();
    m_followGroupLabels.RemoveAll();
}

void CKivoMenuState::ClearPlayerSearch()
{
    CTextWidget* search = m_pageView ? CTextWidget::Cast(m_pageView->FindChild(CKolvarString("search_text"), -1))
                                     : nullptr;
    if (!search)
        return;
    // The widget has to be emptied along with the remembered text: OnFilterPlayers reads the text
    // from the widget again, and the old search would return.
    search->SetText(CKolvarString());
    search->UpdateTexts();
    m_playerSearchText = CKolvarString();
}

// Starts a fresh query for the current mode and search text. The expanded item and the selection
// belong to the old result and are dropped first. The tab handlers set the mode and clear the
// search, then end here, so both are read as they stand at this moment.
int CKivoMenuState::OnFilterPlayers(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (!self->m_pageView)
        return 1;
    self->m_expandedListItem = nullptr;
    self->m_selectedPlayers.RemoveAll();
    if (CTextWidget* search = CTextWidget::Cast(self->m_pageView->FindChild(CKolvarString("search_text"), -1)))
        self->m_playerSearchText = search->GetText();
    self->UnloadPlayerLists();
    // Bit 0x40 of the mode picks the page, so the loading sign shows on the one whose list is
    // about to be filled.
    CWidget* page = self->FindInPages((self->m_playerQueryMode & 0x40) ? "//players_root//follow_page"
                                                                        : "//players_root//global_page");
    SetChildVisible(page, "no_results", false);
    SetChildVisible(page, "loading", true);
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    if (!session)
        return 1;
    // The new answers use the same indexes as the old ones, so an entry left here would let them
    // fill a widget of the previous result.
    self->m_globalItems.RemoveAll();
    self->m_followItems.RemoveAll();
    // Cancelled before the new query goes out, or late answers to the old search could land in the
    // new list.
    session->CancelPlayerQueries();
    // First -1 and count 0 name no batch. QueryBatch later asks for the players themselves with
    // the list's own numbers.
    session->QueryPlayers(self->m_playerQueryMode, self->m_playerSearchText, 0, 0, -1, 0,
                          &CKivoMenuState::OnPlayerListQuery, self);
    return 1;
}

// Turns the inner view to the global page, then goes the same way as a click on the global tab.
int CKivoMenuState::OnShowPlayersRoot(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (CPageView* content = CPageView::Cast(self->FindInPages("//players_root//players_content_root")))
        content->NavigateTo(CKolvarString("global_page"));
    return OnShowPlayerlistItems(sender, menu);
}

// Clears the search and sets the mode before OnFilterPlayers runs, because that method takes both
// from the menu and has no arguments for them.
int CKivoMenuState::OnShowPlayerlistItems(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (!self->m_pageView)
        return 1;
    self->ClearPlayerSearch();
    self->m_playerQueryMode = 0;
    ShowPickedTab(self->FindInPages("//players_root"), false);
    return OnFilterPlayers(sender, menu);
}

// Differs from the global tab's handler in the mode, 64, which sends the query and its answers to
// the followed-players list.
int CKivoMenuState::OnShowFollowItems(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (!self->m_pageView)
        return 1;
    self->ClearPlayerSearch();
    self->m_playerQueryMode = kFollowKind;
    ShowPickedTab(self->FindInPages("//players_root"), true);
    return OnFilterPlayers(sender, menu);
}

// Asks for the stretch of items the list wants next. Kind and search have to be those of the query
// that sized the list, or the indexes in the answers would mean other players.
static int QueryBatch(CKivoMenuState* self, CWidget* sender, IKivoNetworkSession* session, int kind,
                      const CKolvarString& search)
{
    CInfiniteList* list = CInfiniteList::Cast(sender);
    if (!session || !list)
        return 1;
    int count = 0, first = 0;
    list->GetBatchInfo(&count, &first);
    session->QueryPlayers(kind, search, 0, 0, first, count, &CKivoMenuState::OnPlayerListQuery, self);
    return 1;
}

int CKivoMenuState::OnLoadPlayerlistItemBatch(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    return QueryBatch(self, sender, session, self->m_playerQueryMode, self->m_playerSearchText);
}

int CKivoMenuState::OnLoadFollowItemBatch(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (!self->m_pageView)
        return 1;
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    return QueryBatch(self, sender, session, self->m_playerQueryMode, self->m_playerSearchText);
}

// Keeps the item's widget under its index in the list, because a player answer carries only that
// index. A sender that is no expandable, or that does not lie in a list, is not kept.
void CKivoMenuState::RememberListItem(CWidget* sender, CKolvarMap<int, CWidget*>& items)
{
    CExpandable* item = CExpandable::Cast(sender);
    if (!m_pageView || !item)
        return;
    item->SetPreset(0);
    item->SetPreset(1);
    // The last of the three calls decides the state: the item starts at preset 0, for which
    // OnEndExpandListItem shows the small form.
    item->SetPreset(0);
    CInfiniteList* list = CInfiniteList::Cast(item->GetParent());
    const int index = list ? list->GetItemIndex(item) : -1;
    if (index >= 0)
        *items.GetOrAdd(index) = item;
}

// Removes each trace of an item the list is letting go. The loop runs from the end because
// RemoveAt moves later entries down, and a forward loop would skip one.
void CKivoMenuState::ForgetListItem(CWidget* sender, CKolvarMap<int, CWidget*>& items)
{
    if (!sender)
        return;
    // CollapseExpandedItem works on this pointer at the next click, so it must not outlive the
    // widget.
    if (m_expandedListItem == sender)
        m_expandedListItem = nullptr;
    // By the widget, not the index: the list's shutdown forgets its items without one.
    for (int i = items.count - 1; i >= 0; --i)
        if (items.data[i].value == sender)
            items.RemoveAt(i, 1);
    // Comes last and frees the player data; the shutdown handler that EnsureRecord attached finds
    // nothing left to do.
    FreeRecord(sender);
}

// This handler and the three after it differ only in the map they pass. Each list needs its own,
// since index 0 exists in both.
int CKivoMenuState::OnLoadPlayerlistItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    self->RememberListItem(sender, self->m_globalItems);
    return 1;
}

int CKivoMenuState::OnLoadFollowItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    self->RememberListItem(sender, self->m_followItems);
    return 1;
}

int CKivoMenuState::OnUnloadPlayerlistItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    self->ForgetListItem(sender, self->m_globalItems);
    return 1;
}

int CKivoMenuState::OnUnloadFollowItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    self->ForgetListItem(sender, self->m_followItems);
    return 1;
}

// The label's place in the array is the header's index in its list. With no list, or an index
// beyond the labels received, the text stays as it is.
static void LabelGroup(CWidget* sender, const CKolvarArray<CKolvarString>& labels)
{
    CInfiniteList* list = sender ? CInfiniteList::Cast(sender->GetParent()) : nullptr;
    const int index = list ? list->GetItemIndex(sender) : -1;
    if (index >= 0 && index < labels.count)
        SetChildText(sender, "label", labels.data[index]);
}

int CKivoMenuState::OnLoadPlayerlistGroup(CWidget* sender, void* menu)
{
    LabelGroup(sender, static_cast<CKivoMenuState*>(menu)->m_globalGroupLabels);
    return 1;
}

int CKivoMenuState::OnLoadFollowGroup(CWidget* sender, void* menu)
{
    LabelGroup(sender, static_cast<CKivoMenuState*>(menu)->m_followGroupLabels);
    return 1;
}

// ---- Answers ----

void CKivoMenuState::OnPlayerListQuery(void* menu, int kind, int index, int total,
                                       const CKolvarArray<GroupListItem>* groups, const PlayerListItem* player,
                                       const char* image, int imageLength)
{
    // One callback takes four kinds of answer, tested in this order: a picture, one player, the
    // group sizes, a total count. The index means the player's id for a picture but the place in
    // the list for a player.
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    // An image call carries kind 0: the list shown is the one it belongs to.
    const bool follow = ((image ? self->m_playerQueryMode : kind) & kFollowKindBits) != 0;
    CKolvarMap<int, CWidget*>& items = follow ? self->m_followItems : self->m_globalItems;
    if (image && imageLength > 0) {
        // The map is keyed by list place and a picture comes with a player id, so the items are
        // searched by their records. If no item with that player is left, the picture is dropped.
        for (int i = 0; i < items.count; ++i) {
            CWidget* item = items.data[i].value;
            const PlayerListItem* record = RecordOf(item);
            if (!record || record->playerId != index)
                continue;
            CKolvarString cacheName;
            cacheName.Format(L"player_avatar_icon_%d", index);
            CImageWidget* avatar = CImageWidget::Cast(Child(item, "player_avatar"));
            // Result 1 also proves that avatar is not null, since ShowReceivedImage returns 2 for
            // a missing target. The small form then shares the picture instead of decoding the
            // bytes again.
            if (self->ShowReceivedImage(avatar, cacheName, image, imageLength) == 1) {
                CWidget* expandable = avatar->FindAncestorOfType(CWidgetTypes::Expandable());
                CImageWidget* small = CImageWidget::Cast(
                    expandable ? expandable->FindByPath(CKolvarString("//list_item_small//player_avatar_small"))
                               : nullptr);
                if (small)
                    small->SetImage(avatar->GetImage());
            }
            return;
        }
        return;
    }
    CInfiniteList* list = CInfiniteList::Cast(self->FindInPages(follow ? kFollowListPath : kGlobalListPath));
    CWidget* page = list ? list->GetParent() : nullptr;
    // The first player to arrive ends the loading state for the page, even if his own item has
    // been unloaded by then.
    if (player) {
        if (!list)
            return;
        SetChildVisible(page, "no_results", false);
        SetChildVisible(page, "loading", false);
        list->SetLoaded(true);
        // Scrolling may have unloaded the item between request and answer. Its index is then
        // missing from the map and the data is dropped.
        const int at = items.Find(index);
        CWidget* item = at >= 0 ? items.data[at].value : nullptr;
        PlayerListItem* record = item ? EnsureRecord(item) : nullptr;
        if (!record)
            return;
        *record = *player;
        self->FillPlayerListItem(item);
        item->SetEnabled(true);
        // The selection lives in the menu, not in the widget, so an item that was scrolled away
        // and loaded again shows its invite button pressed as before.
        if (self->m_selectedPlayers.Find(record->playerId) >= 0)
            SetChildToggle(item, "player_invite_button", true);
        if (CWebButton* report = CWebButton::Cast(Child(item, "button-report"))) {
            CKolvarString url = report->GetUrl();
            CKolvarString id;
            id.FromInt(record->playerId);
            url.ReplaceFirst(self->m_playerIdPlaceholder, id);
            report->SetUrl(url);
        }
        return;
    }
    if (!list)
        return;
    CKolvarArray<CKolvarString>& labels = follow ? self->m_followGroupLabels : self->m_globalGroupLabels;
    // Names and sizes share one index. The labels are replaced before the sizes are set, because
    // the headers the list then loads read them through LabelGroup.
    if (groups && groups->count > 0) {
        labels.RemoveAll();
        CKolvarArray<int> sizes;
        int sum = 0;
        for (int i = 0; i < groups->count; ++i) {
            labels.SetAtGrow(i, groups->data[i].name);
            sizes.SetAtGrow(i, groups->data[i].value);
            sum += groups->data[i].value;
        }
        list->SetGroupSizes(sizes);
        list->SetLoaded(true);
        // With no players in the groups, no player answer will follow to hide the loading sign, so
        // it is hidden here. Sizes 3 and 0 add up to 3, and the sign stays until the first player.
        if (sum == 0)
            SetChildVisible(page, "loading", false);
        return;
    }
    // A total of 0 shows the message for no results; a negative one empties the list without it.
    if (total < 1) {
        list->SetItemCount(0);
        SetChildVisible(page, "no_results", total == 0);
        SetChildVisible(page, "loading", false);
        return;
    }
    // The loading sign stays on here and goes when the first player arrives.
    list->SetItemCount(total);
}

// Draws the whole item from its record, so code that changes the record calls this afterwards. It
// needs no session and does nothing for an item without a record.
void CKivoMenuState::FillPlayerListItem(CWidget* item)
{
    const PlayerListItem* record = RecordOf(item);
    if (!record)
        return;
    const bool online = (record->flags & kFlagOnline) != 0;
    const bool followed = (record->flags & kFlagFollowed) != 0;
    if (CWidget* small = Child(item, "list_item_small")) {
        SetChildFittedText(small, "player_name", record->name);
        SetChildVisible(small, "player_status", online);
        SetChildVisible(small, "challenge_button", online);
    }
    // An item without a separate big form, which the own entry may be, takes the full set of
    // fields itself.
    CWidget* big = Child(item, "list_item_big");
    if (!big)
        big = item;
    SetChildFittedText(big, "player_name", record->name);
    CKolvarString followers;
    followers.Format(L"%d/%d", record->followers, record->followers2);
    SetChildText(big, "player_followers", followers);
    SetChildText(big, "player_location", record->location);
    SetChildText(big, "player_comment", record->comment);
    static const char* const kOnlineOnly[] = {"player_status", "player_invite_button", "button_challenge",
                                              "text_challenge"};
    for (const char* name : kOnlineOnly)
        SetChildVisible(big, name, online);
    SetChildVisible(big, "button_follow", !followed);
    SetChildVisible(big, "text_follow", !followed);
    SetChildVisible(big, "button_gift", followed);
    SetChildVisible(big, "text_gift", followed);
    // The unfollow and block buttons are looked up from the whole expandable rather than the big
    // form. An entry that neither is an expandable nor lies in one skips them.
    if (CWidget* expandable = ItemOf(big)) {
        SetChildVisible(expandable, "button_unfollow", followed);
        SetChildVisible(expandable, "text_unfollow", followed);
        SetChildToggle(expandable, "button_block", (record->flags & kFlagBlocked) != 0);
    }
    SetChildNumber(big, "player_score", record->score);
    SetChildNumber(big, "player_wins", record->wins);
    SetChildNumber(big, "my_ties", record->ties);
    SetChildNumber(big, "my_losses", record->losses);
    // Ties count as games: 6 wins, 2 ties and 2 losses make 10 and show as 60, 20 and 20 percent.
    const int sum = record->wins + record->ties + record->losses;
    SetPercent(big, "player_wins_percent", record->wins, sum);
    SetPercent(big, "my_ties_percent", record->ties, sum);
    SetPercent(big, "my_losses_percent", record->losses, sum);
}

// ---- Expansion ----

int CKivoMenuState::CollapseExpandedItem(CWidget* item)
{
    // Closes the item that was open before and returns how far the clicked one will move because
    // of it. That is 0 when nothing else was open or when the clicked item is the open one.
    CExpandable* other = CExpandable::Cast(m_expandedListItem);
    if (!other || other == item)
        return 0;
    // Read before the animation starts, because the correction is the difference between this
    // height and that of preset 0.
    const int before = other->GetPresetHeight();
    other->AnimateToPreset(0);
    SetChildVisible(other, "playerlist-item-nasty-buttons", false);
    SetChildToggle(other, "arrow", false);
    // Only an item above the clicked one shifts it. Shrinking from 200 to 60 up there returns
    // -140, which the scrolling adds to its target; closing one below returns 0.
    if (item && other->GetRect().top < item->GetRect().top)
        return other->GetPresetHeightAt(0) - before;
    return 0;
}

void CKivoMenuState::ScrollItemIntoView(CWidget* item, int preset, int correction, bool details)
{
    MenuWidgets::ScrollIntoView(CExpandable::Cast(item), preset, correction, details);
}

// Switches an item between small and big. The previously open item is collapsed first, because the
// scrolling needs its correction. The index is read before the animation starts and so tells the
// old state.
int CKivoMenuState::OnExpandListItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CExpandable* item = CExpandable::Cast(sender);
    if (!item)
        return 1;
    const int correction = self->CollapseExpandedItem(item);
    self->m_expandedListItem = item;
    const int index = item->GetPresetIndex();
    CWidget* small = Child(item, "list_item_small");
    CWidget* big = Child(item, "list_item_big");
    // Hides the form being left for the time of the animation; OnEndExpandListItem settles which
    // one is visible at its end.
    if (small && big) {
        if (index != 0)
            big->SetVisible(false);
        else
            small->SetVisible(false);
    }
    // Presets below 1 open to 1, and 1 and 2 both close to 0, so an item showing its details
    // closes in one click.
    const int target = index < 1 ? 1 : 0;
    item->AnimateToPreset(target);
    SetChildToggle(item, "arrow", index > 0);
    self->ScrollItemIntoView(item, target, correction, false);
    return 1;
}

// Sets the final visibility from the preset reached, so it also puts right the item that
// CollapseExpandedItem closed, for which no form was hidden beforehand.
int CKivoMenuState::OnEndExpandListItem(CWidget* sender, void*)
{
    CExpandable* item = CExpandable::Cast(sender);
    if (!item)
        return 1;
    const int index = item->GetPresetIndex();
    SetChildVisible(item, "list_item_small", index == 0);
    SetChildVisible(item, "list_item_big", index != 0);
    // The extra buttons may stay open only at preset 2, the details.
    if (index < 2)
        SetChildVisible(item, "playerlist-item-nasty-buttons", false);
    return 1;
}

// Switches between the big form and its details, where OnExpandListItem switches between small and
// big. The sender is a widget inside the item, not the item itself.
int CKivoMenuState::OnPlayerDetails(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CExpandable* item = sender ? CExpandable::Cast(sender->FindAncestorOfType(CWidgetTypes::Expandable())) : nullptr;
    if (!item)
        return 1;
    const int correction = self->CollapseExpandedItem(item);
    self->m_expandedListItem = item;
    int index = item->GetPresetIndex();
    if (index < 0)
        index = 0;
    // Gives 1 for 0, 2 for 1 and 1 for 2. A negative index is raised to 0 beforehand, because -1 %
    // 2 is -1 and the target would be 0, the small form.
    const int target = index % 2 + 1;
    item->AnimateToPreset(target);
    self->ScrollItemIntoView(item, target, correction, true);
    return 1;
}

// Works on the item that is expanded, not on the one the sender lies in.
int CKivoMenuState::OnExpandNastybuttons(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    return ToggleNastyButtons(CExpandable::Cast(self->m_expandedListItem), "playerlist-item-nasty-buttons");
}

// ---- Follow and block ----

void CKivoMenuState::SendFollowRequest(CWidget* sender, int kind, int value)
{
    // The value 0 follows and 1 unfollows. The record, the item and the toast change at once,
    // without waiting for the server's answer. Requests about the player himself are dropped
    // without a toast.
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    CExpandable* item = sender ? CExpandable::Cast(sender->FindAncestorOfType(CWidgetTypes::Expandable())) : nullptr;
    PlayerListItem* record = RecordOf(item);
    if (!session || !record || record->playerId == session->GetOwnPlayerId())
        return;
    session->SendFollowRequest(record->playerId, kind, value, CKolvarString());
    if (value == 0)
        record->flags |= kFlagFollowed;
    else
        record->flags &= ~kFlagFollowed;
    FillPlayerListItem(item);
    ShowToast(Formatted(Text(value == 0 ? kFollowedText : kUnfollowedText), record->name));
}

// Kind 1 is the request to follow; the last argument tells following, 0, from unfollowing, 1, as
// in the next handler.
int CKivoMenuState::OnFollow(CWidget* sender, void* menu)
{
    static_cast<CKivoMenuState*>(menu)->SendFollowRequest(sender, 1, 0);
    return 1;
}

int CKivoMenuState::OnUnfollow(CWidget* sender, void* menu)
{
    static_cast<CKivoMenuState*>(menu)->SendFollowRequest(sender, 1, 1);
    return 1;
}

// The form the session calls; it passes on the three values that the other overload needs.
void CKivoMenuState::UpdateFollowState(IKivoNetworkSession*, int playerId, int kind, int value,
                                       const CKolvarString&, const CKolvarString&)
{
    UpdateFollowState(playerId, kind, value);
}

// Only kind 3 changes a follow state. The player is found by the id in the records, so an item
// that has not been filled yet is passed over.
void CKivoMenuState::UpdateFollowState(int playerId, int kind, int value)
{
    if (kind != 3)
        return;
    for (int i = 0; i < m_globalItems.count; ++i) {
        CWidget* item = m_globalItems.data[i].value;
        PlayerListItem* record = RecordOf(item);
        if (!record || record->playerId != playerId)
            continue;
        // Values other than 0 and 1 leave the flag as it was, and the item is only drawn again.
        if (value == 0)
            record->flags |= kFlagFollowed;
        else if (value == 1)
            record->flags &= ~kFlagFollowed;
        FillPlayerListItem(item);
        return;
    }
}

// Returns 0 when the sender is no toggle inside a filled item, and 1 otherwise, also when there is
// no session to send to.
int CKivoMenuState::OnBlock(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CToggleButton* toggle = CToggleButton::Cast(sender);
    CWidget* item = toggle ? toggle->FindAncestorOfType(CWidgetTypes::Expandable()) : nullptr;
    const PlayerListItem* record = RecordOf(item);
    if (!record)
        return 0;
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    if (!session)
        return 1;
    // The toggle's current state is the wish itself: on blocks the player, off lifts the block.
    const int on = toggle->GetState() ? 1 : 0;
    session->BlockUser(record->playerId, on);
    self->ShowToast(Formatted(self->Text(on ? kBlockedText : kUnblockedText), record->name));
    return 1;
}

// ---- The own page ----

int CKivoMenuState::OnShowMe(CWidget* sender, void*)
{
    // The own page is a list with a single item, so it is reloaded like the others but with a
    // fixed count of 1.
    if (CInfiniteList* list = CInfiniteList::Cast(sender)) {
        list->RequestReload();
        list->SetItemCount(1);
    }
    return 1;
}

// The own entry a handler works on: the list's item the sender is or lies in, else the one kept (a
// refresh button outside the list).
CWidget* CKivoMenuState::OwnEntryOf(CWidget* sender)
{
    // Climbs from the sender until the parent is a list; that widget is the entry. A button deep
    // inside the entry leads to it, and a null sender goes straight to the one kept.
    for (CWidget* w = sender; w; w = w->GetParent())
        if (CInfiniteList::Cast(w->GetParent()))
            return w;
    return m_ownEntry;
}

int CKivoMenuState::OnLoadSelf(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    CWidget* entry = self->OwnEntryOf(sender);
    if (!session || !entry)
        return 1;
    // Kept before the queries go out, because OnSelfPlayerQuery has only the menu to find the
    // entry by.
    self->m_ownEntry = entry;
    // The same kind is asked for twice: first without a batch, as OnFilterPlayers does, then for
    // the one item at place 0.
    session->QueryPlayers(kSelfKind, CKolvarString(), 0, 0, -1, 0, &CKivoMenuState::OnSelfPlayerQuery, self);
    session->QueryPlayers(kSelfKind, CKolvarString(), 0, 0, 0, 1, &CKivoMenuState::OnSelfPlayerQuery, self);
    session->RequestRecentResults(6, -1);
    session->RequestCoinBalance();
    session->RequestAchievementList(0, 5, 0, self->m_application->GetGameId());
    return 1;
}

// Frees the entry's record and forgets the entry, after which late answers find no place to go.
int CKivoMenuState::OnUnloadSelf(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CWidget* entry = self->OwnEntryOf(sender);
    FreeRecord(entry);
    // The pointer is cleared only for the entry it names, so unloading an older entry does not
    // drop a newer one.
    if (entry == self->m_ownEntry)
        self->m_ownEntry = nullptr;
    return 1;
}

int CKivoMenuState::OnRefreshSelf(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    // The entry is kept across the unload: the refresh button need not lie inside it.
    CWidget* entry = self->OwnEntryOf(sender);
    // Unloading clears m_ownEntry. With a sender outside the list, OnLoadSelf would then find no
    // entry, so the one found above is passed to both calls.
    OnUnloadSelf(entry, menu);
    return OnLoadSelf(entry, menu);
}

// Answers both queries of OnLoadSelf. The entry comes from the menu rather than from the index,
// since there is only one.
void CKivoMenuState::OnSelfPlayerQuery(void* menu, int kind, int, int, const CKolvarArray<GroupListItem>*,
                                       const PlayerListItem* player, const char* image, int imageLength)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CWidget* entry = self->m_ownEntry;
    // An answer can arrive after the entry was unloaded and is then ignored.
    if (!entry)
        return;
    if (image && imageLength > 0) {
        self->ShowReceivedImage(Child(entry, "player_avatar"), CKolvarString("self_avatar"), image, imageLength);
        return;
    }
    // Other answers to these queries, such as a total, carry no player and need nothing here,
    // because OnShowMe has already set the list's count.
    if (player && (kind & kSelfKind)) {
        PlayerListItem* record = EnsureRecord(entry);
        if (!record)
            return;
        *record = *player;
        self->FillPlayerListItem(entry);
    }
}
