// The menu's match chat: received and own records as coloured lines, queued and moved into the
// backlog a line per frame, the typed line sent, new lines signalled while the page is not in
// view, the one-time hints, and the match's players as avatars that open into their details with
// follow, gift, block and report buttons.
#include "KivoMenuState.h"

#include <new>

#include "Bubble.h"
#include "Button.h"
#include "Expandable.h"
#include "ImageWidget.h"
#include "InfiniteList.h"
#include "KivoDezeZerad.h"
#include "KivoGameState.h"
#include "KivoNetworkSession.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarBitmapFont.h"
#include "MenuExpand.h"
#include "MenuWidgets.h"
#include "PageView.h"
#include "RaviZudaz.h"
#include "RunningList.h"
#include "TextWidget.h"
#include "ToggleButton.h"
#include "WebButton.h"
#include "Widget.h"

using namespace MenuWidgets;

namespace {

// The four fallback colours carry their alpha in the top byte, and FF there means fully opaque.
// ThemeColor hands one out when there is no theme or the theme has no entry of the requested name.
const uint32_t kDefaultColor = 0xFFFFFFFF;
const uint32_t kOwnColor = 0xFFFFC000;
const uint32_t kInfoColor = 0xFF2F9BCE;
const uint32_t kHighlightColor = 0xFFFF6600;
// A chat line is at most this many lines of its font high.
const int kMaxLineRows = 4;
// The player record's flag bits the details show.
const int kFlagStatus = 0x01;
// Chooses between the follow button and the gift button in the details, which are never offered
// together.
const int kFlagFollowed = 0x10;
// Sets the block switch when the details are filled. OnBlockChat flips the same bit, so record and
// switch are meant to move together.
const int kFlagBlocked = 0x100;

const char* const kBacklogPath = "//chat_root//chat_backlog";
const char* const kExpandItemPath = "//chat_root//chat_expand_item";
const char* const kAvatarsRootPath = "//chat_root//chat_avatars_root";
const char* const kSlideAreaPath = "//chat_root//chat_expand_slidearea";
const char* const kAvatarListPath = "//chat_root//chat_avatars_root//avatar_list";

// The theme's colour of that name, else the default.
uint32_t ThemeColor(CRaviZudaz* theme, const char* name, uint32_t fallback)
{
    uint32_t argb = fallback;
    if (theme && theme->LookupColor(CKolvarString(name), argb))
        return argb;
    // Returns the fallback itself rather than argb, so whatever a failed lookup may have written
    // there does not get out.
    return fallback;
}

// The cast is unchecked. Pass only widgets whose user data is a PlayerListItem or null, which here
// means avatar items and the details panel. A null widget and a widget without a record both give
// null.
PlayerListItem* RecordOf(CWidget* item)
{
    return item ? static_cast<PlayerListItem*>(item->GetUserData()) : nullptr;
}

}  // namespace

// ---- Lines ----

void CKivoMenuState::AddChatMessage(const CKivoChatRecord& record)
{
    // Treats the record as an own one. Kinds 0, 1 and 5 therefore add nothing through this
    // overload, and a kind 2 line gets the own colour. The news result is dropped, so no signal
    // follows.
    AddChatMessage(record, 0);
}

// Turns a record into a coloured line, stores it and queues its index; the backlog widget is not
// touched, as ShowQueuedChatLine fills it later. The result is 1 for a line worth signalling and 0
// for a quiet or rejected one, so 0 does not mean that nothing was added: kind 3 adds a line and
// still returns 0.
int CKivoMenuState::AddChatMessage(const CKivoChatRecord& record, int incoming)
{
    if (!m_pageView || !m_application)
        return 0;
    IKivoNetworkSession* session = m_application->GetNetworkSession();
    CDezeZerad* lobby = session ? session->GetLobby() : nullptr;
    // The sender must be in the lobby for every kind, even for kind 3, whose text does not use the
    // name. A line made by the menu itself therefore needs a valid player id too.
    CKivoPlayer* sender = lobby ? lobby->FindPlayer(record.playerId) : nullptr;
    if (!sender)
        return 0;
    const CKolvarString& name = sender->name;
    const bool named = name.GetLength() > 0;
    const bool texted = record.text.GetLength() > 0;

    // Looked up on every line: the theme may change during a match.
    CRaviZudaz* theme = m_application->GetTheme();
    const uint32_t defaultColor = ThemeColor(theme, "chat_message_default", kDefaultColor);
    const uint32_t ownColor = ThemeColor(theme, "chat_message_own", kOwnColor);
    const uint32_t infoColor = ThemeColor(theme, "chat_info", kInfoColor);
    const uint32_t highlightColor = ThemeColor(theme, "chat_highlight", kHighlightColor);

    CKivoChatLine line;
    int news = 0;
    // Kinds 0, 1 and 5 count only when incoming and named, kind 2 needs a name and a text, kind 3
    // just a text, and kind 4 works in both directions. A kind 2 record from P1 with the text "hi"
    // becomes "P1: hi".
    switch (record.kind) {
    case 0:
        if (!named || !incoming)
            return 0;
        line.text = Formatted(Text(180), name);
        line.color = infoColor;
        break;
    case 1:
        if (!named || !incoming)
            return 0;
        line.text = Formatted(Text(181), name);
        line.color = infoColor;
        news = 1;
        break;
    case 2:
        if (!named || !texted)
            return 0;
        m_chatOpened = 1;
        line.text.Format(L"%s: %s", name.GetBuffer(), record.text.GetBuffer());
        line.color = incoming ? defaultColor : ownColor;
        news = 1;
        break;
    case 3:
        if (!texted)
            return 0;
        line.text = record.text;
        line.color = infoColor;
        break;
    case 4:
        if (incoming) {
            if (!named)
                return 0;
            line.text = Formatted(Text(182), name);
            // Only an incoming request switches the button on. The button may be absent from the
            // loaded pages, and the line is added all the same.
            if (CToggleButton* rematch = CToggleButton::Cast(FindInPages("//chat_root//rematch-button")))
                rematch->SetState(1);
        } else {
            line.text = Text(183);
        }
        line.color = highlightColor;
        news = 1;
        break;
    case 5:
        if (!named || !incoming)
            return 0;
        // A player's departure is told once. A second kind 5 record with the same id leaves here,
        // before a line or a signal can come of it.
        for (int i = 0; i < m_departedPlayers.count; ++i)
            if (m_departedPlayers.data[i] == record.playerId)
                return 0;
        m_departedPlayers.SetAtGrow(m_departedPlayers.count, record.playerId);
        line.text = Formatted(Text(198), name);
        line.color = infoColor;
        news = 1;
        break;
    default:
        return 0;
    }
    if (line.text.GetLength() > 0) {
        // The index is taken before the line is appended, so with three lines stored the new one
        // is 3. It is queued only when the append succeeded, which keeps the queue from pointing
        // at a line that does not exist.
        const int index = m_chatLines.count;
        if (m_chatLines.SetAtGrow(index, line) == KE_OK)
            m_chatLineQueue.SetAtGrow(m_chatLineQueue.count, index);
    }
    return news;
}

void CKivoMenuState::ShowChatMessage(const CKivoChatRecord& record, int incoming)
{
    // Only kind 2 records are offered to the game state. A non-zero answer suppresses the signal
    // below, but an incoming line still goes into the backlog.
    int taken = 0;
    if (record.kind == 2 && m_gameState)
        taken = m_gameState->OfferChatRecord(record, incoming) != 0;
    // Own records stop here: they have been offered to the game state, but this method adds no
    // line for them and leaves the rematch state alone.
    if (!incoming)
        return;
    if (AddChatMessage(record, incoming) == 1 && !taken) {
        const bool shown = IsMenuShown();
        // With the menu open on the chat page nothing is signalled. With the menu open on another
        // page only the image fades in, and with the menu closed the notifier appears as well.
        if (!(shown && m_pageView && IsCurrentPage("chat_root"))) {
            if (!shown && m_chatNotifier) {
                m_chatNotifier->SetVisible(true);
                m_chatDotsTime = 0.0f;
            }
            if (CImageWidget* image = CImageWidget::Cast(Child(m_platformButtonRoot, "kivo-image")))
                image->FadeIn();
        }
    }
    // Runs whether or not a line was added, so a repeated kind 5 record still withdraws the offer.
    if (record.kind == 0) {
        m_rematchOffered = 1;
    } else if (record.kind == 1 || record.kind == 5) {
        // The buttons are updated while m_rematchOffered still has its old value. Keep this order
        // unless UpdateChatButtons is known not to read the flag.
        UpdateChatButtons(0);
        m_rematchOffered = 0;
    }
}

bool CKivoMenuState::IsChatBlocked(int playerId) const
{
    // The answer comes from this id list alone; the kFlagBlocked bit of a player's record is not
    // consulted.
    for (int i = 0; i < m_chatBlockedIds.count; ++i)
        if (m_chatBlockedIds.data[i] == playerId)
            return true;
    return false;
}

void CKivoMenuState::ShowQueuedChatLine()
{
    // Moves at most one line per call. While the match or the visible page is missing the queue
    // stays as it is, so lines wait instead of being lost.
    if (!m_inMatch || !m_pageView || !m_pageView->IsVisible() || m_chatLineQueue.count == 0)
        return;
    CRunningList* backlog = CRunningList::Cast(FindInPages(kBacklogPath));
    CTextWidget* pattern = backlog ? CTextWidget::Cast(backlog->GetItemTemplate()) : nullptr;
    if (!pattern)
        return;
    const int index = m_chatLineQueue.data[0];
    // An index without a line is discarded; left at the head, it would hold up every line behind
    // it.
    if (index < 0 || index >= m_chatLines.count) {
        m_chatLineQueue.RemoveAt(0);
        return;
    }
    // Each line is a copy of the list's template, which supplies font, position and available
    // width. If cloning fails the index stays queued and the next call tries again.
    CTextWidget* clone = CTextWidget::Cast(pattern->Clone());
    if (!clone)
        return;
    const CKivoChatLine& line = m_chatLines.data[index];
    CKolvarRect rect = clone->GetRect();
    if (CKolvarBitmapFont* font = clone->GetFont()) {
        // The product is cut to whole pixels: a line height of 21 at scale 1.5 gives 31, and so a
        // limit of 4 * 31 = 124. A text measured at 62 keeps 62, while one measured at 155 is held
        // to 124.
        const int rowHeight = int(font->GetLineHeight() * font->GetScale());
        CKolvarRect measured;
        measured.Set(0, 0, rect.Width(), kMaxLineRows * rowHeight);
        font->MeasureText(measured, line.text);
        int height = measured.Height();
        if (height > kMaxLineRows * rowHeight)
            height = kMaxLineRows * rowHeight;
        // The template's left and top stay, and the widget shrinks to the measured text. Without a
        // font the template's own size is used unchanged.
        rect.right = rect.left + measured.Width();
        rect.bottom = rect.top + height;
    }
    clone->SetRect(rect);
    clone->SetText(line.text);
    clone->SetDisplayColor(line.color);
    // A text with a value draws in its colour, the display colour being for shown-only texts.
    clone->SetColor(line.color);
    backlog->AddItem(clone);
    // Removed only after the widget is in the backlog, so none of the early returns above can drop
    // a valid line.
    m_chatLineQueue.RemoveAt(0);
    // The empty page's invitation goes with the first line.
    if (CWidget* hint = FindInPages("//chat_root//chat_hint"))
        hint->SetVisible(false);
}

void CKivoMenuState::RequeueChatLines()
{
    // Queues every stored line again from the start, so three lines give 0, 1, 2. Clearing first
    // keeps lines that were still waiting from appearing twice. The backlog is not emptied here,
    // so this suits a freshly built one; a filled one would show its lines again.
    m_chatLineQueue.RemoveAll();
    for (int i = 0; i < m_chatLines.count; ++i)
        m_chatLineQueue.SetAtGrow(i, i);
}

// ---- Sending and hints ----

int CKivoMenuState::OnChatSend(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (self->m_chatSubmitBubble)
        self->m_chatSubmitBubble->SetVisible(false);
    CKivoStats* stats = self->m_application ? self->m_application->GetStats() : nullptr;
    const CKolvarString key("__Kivo_ChatMessageSent");
    // The presence of the stat, not its value, ends the send hint in OnChatTextfieldChanged. It is
    // created and saved on the first press of send, before the field is looked at.
    if (stats && !stats->FindStat(key)) {
        if (CKivoStat* created = stats->AddStat(key))
            created->SetBool(1);
        stats->Save();
    }
    CTextWidget* field = CTextWidget::Cast(self->FindInPages("//chat_root//chat_textfield"));
    if (!field || field->GetText().GetLength() == 0)
        return 1;
    // Copied out of the field first, since the field is cleared once the text has been sent.
    const CKolvarString text(field->GetText());
    if (self->m_application)
        self->m_application->SendChatMessage(text, 2);
    field->SetText(CKolvarString());
    return 1;
}

int CKivoMenuState::OnChatTextfieldChanged(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CKivoStats* stats = self->m_application ? self->m_application->GetStats() : nullptr;
    // Shown on each change of the text until the stat of a first send exists. Without a stats
    // object the hint keeps appearing, as nothing can tell that it has served its purpose.
    if (self->m_chatSubmitBubble && !(stats && stats->FindStat(CKolvarString("__Kivo_ChatMessageSent"))))
        self->m_chatSubmitBubble->SetVisible(true);
    return 1;
}

int CKivoMenuState::OnStartChangePageChat(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    // The hint belongs to a running match whose result has not been submitted yet. Leaving here
    // does not use it up, because the stat is not created.
    if (!self->m_inMatch || !self->m_application || self->m_application->IsResultSubmitted())
        return 1;
    CKivoStats* stats = self->m_application->GetStats();
    const CKolvarString key("__Kivo_StartChangePageChat");
    if (!stats || stats->FindStat(key))
        return 1;
    // Saved before the bubble is shown, so the hint appears at most once as long as the stat is
    // kept.
    if (CKivoStat* created = stats->AddStat(key))
        created->SetBool(1);
    stats->Save();
    if (self->m_returnGameBubble)
        self->m_returnGameBubble->SetVisible(true);
    return 1;
}

// ---- The players' avatars ----

int CKivoMenuState::OnShowChatAvatars(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    // The answers come back through OnChatAvatarsQuery with this menu as their context, so the
    // menu has to outlive the query.
    if (session)
        session->QueryGamePlayers(&CKivoMenuState::OnChatAvatarsQuery, self);
    return 1;
}

int CKivoMenuState::OnLoadChatItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CInfiniteList* list = CInfiniteList::FindAncestor(sender);
    const int index = list ? list->GetItemIndex(sender) : -1;
    if (!self->m_pageView || index < 0)
        return 1;
    // Remembers which widget shows which list index, so that OnChatAvatarsQuery can attach a
    // record by index. Loading an index again replaces the earlier widget.
    if (CWidget** slot = self->m_chatAvatarItems.GetOrAdd(index))
        *slot = sender;
    return 1;
}

int CKivoMenuState::OnUnloadChatItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (!sender)
        return 1;
    // A list that shuts down forgets its items without their indices.
    for (int i = self->m_chatAvatarItems.count - 1; i >= 0; --i)
        if (self->m_chatAvatarItems.data[i].value == sender)
            self->m_chatAvatarItems.RemoveAt(i);
    // The avatar item owns its record. Clearing the pointer afterwards makes a second unload
    // harmless, as deleting null does nothing.
    delete RecordOf(sender);
    sender->SetUserData(nullptr);
    return 1;
}

void CKivoMenuState::OnChatAvatarsQuery(void* menu, int, int index, int total, const CKolvarArray<GroupListItem>*,
                                        const PlayerListItem* player, const char* image, int imageLength)
{
    // Serves two kinds of answer, and index changes its meaning between them: with image data it
    // is a player id, otherwise the position of a player in the list.
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (!self)
        return;
    if (image && imageLength > 0) {
        // The image of the player with id index, for the first loaded avatar of that player.
        for (int i = 0; i < self->m_chatAvatarItems.count; ++i) {
            CWidget* item = self->m_chatAvatarItems.data[i].value;
            const PlayerListItem* record = RecordOf(item);
            // Matching goes through the record, so an image can only reach an avatar whose record
            // has already been attached.
            if (record && record->playerId == index) {
                CKolvarString cacheName;
                // The name depends on the player id alone: id 42 gives "player_avatar_icon_42",
                // whichever list position the player has.
                cacheName.Format(L"player_avatar_icon_%d", index);
                CWidget* avatar = Child(item, "player_avatar");
                self->ShowReceivedImage(avatar, cacheName, image, imageLength);
                break;
            }
        }
        return;
    }
    if (CInfiniteList* list = CInfiniteList::Cast(self->FindInPages(kAvatarListPath))) {
        // Must come before the lookup by index further down: loading the items runs
        // OnLoadChatItem, which fills m_chatAvatarItems.
        list->SetItemCount(total);
        // Twice, so that the items load at once.
        list->Update(0.0f);
        list->Update(0.0f);
    }
    if (!player)
        return;
    // The players line names every player of the match, so it waits for the last of their records.
    if (total > 0 && !self->m_playersLineShown && index >= 0 && index < total) {
        // Keyed by index, so a record that arrives twice overwrites its name instead of counting
        // as another player. With a total of 2, the line is built once indices 0 and 1 have both
        // been seen.
        if (CKolvarString* name = self->m_chatPlayerNames.GetOrAdd(index))
            *name = player->name;
        if (self->m_chatPlayerNames.count >= total) {
            CKivoChatRecord line;
            line.kind = 3;
            line.text = self->Text(199);
            for (int i = 0; i < self->m_chatPlayerNames.count; ++i) {
                // A space follows the opening text and commas separate the names, giving "Text P1,
                // P2". If the opening text is empty, the first name gets no separator in front.
                if (line.text.GetLength() > 0)
                    line.text.Append(CKolvarString(i == 0 ? " " : ", "));
                line.text.Append(self->m_chatPlayerNames.data[i].value);
            }
            IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
            // AddChatMessage rejects a sender who is not in the lobby, so the line goes under the
            // own player's id.
            line.playerId = session ? session->GetOwnPlayerId() : 0;
            self->AddChatMessage(line, 0);
            // Later queries deliver the same records again; this flag keeps them from collecting
            // names and adding a second line.
            self->m_playersLineShown = 1;
            self->m_chatPlayerNames.RemoveAll();
        }
    }
    const int at = self->m_chatAvatarItems.Find(index);
    CWidget* item = at >= 0 ? self->m_chatAvatarItems.data[at].value : nullptr;
    // An item that already has a record keeps it, so a repeated query neither leaks the old copy
    // nor replaces it. The new copy belongs to the item until OnUnloadChatItem or ForgetChatTree
    // frees it. If the allocation fails, the item simply stays without a record.
    if (item && !item->GetUserData()) {
        if (PlayerListItem* copy = new (std::nothrow) PlayerListItem(*player))
            item->SetUserData(copy);
    }
}

// ---- The details ----

void CKivoMenuState::FreeChatDetailsRecord()
{
    // Detaches the record from the panel before deleting it, so no dangling pointer stays in the
    // widget. User data that is no longer this record is left alone. Calling this with nothing
    // held has no effect.
    if (m_chatDetailsItem && m_chatDetailsItem->GetUserData() == m_chatDetailsRecord)
        m_chatDetailsItem->SetUserData(nullptr);
    delete m_chatDetailsRecord;
    m_chatDetailsRecord = nullptr;
    m_chatDetailsItem = nullptr;
}

int CKivoMenuState::OnExpandChatItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CExpandable* expand = CExpandable::Cast(self->FindInPages(kExpandItemPath));
    CWidget* avatars = self->FindInPages(kAvatarsRootPath);
    CWidget* slide = self->FindInPages(kSlideAreaPath);
    // All three widgets are required before anything changes, so a partly loaded page is not left
    // half open.
    if (!expand || !avatars || !slide)
        return 1;
    SetChildVisible(expand, "chat_nastybuttons", false);
    SetChildToggle(expand, "arrow", 0);
    // One handler both opens and closes. Preset 0 or below is closed and leads to 1; from 1 or 2,
    // where 2 has the second button row open, it goes back to 0.
    if (expand->GetPresetIndex() <= 0) {
        // The pressed widget lies inside the avatar item, and it is the parent that carries the
        // record.
        CWidget* item = sender ? sender->GetParent() : nullptr;
        if (const PlayerListItem* record = RecordOf(item)) {
            CImageWidget* from = CImageWidget::Cast(Child(sender, "player_avatar"));
            CImageWidget* to = CImageWidget::Cast(Child(expand, "player_avatar"));
            if (from && to)
                to->SetImage(from->GetImage());
            // The details keep their own copy: the avatar item frees its record when it unloads.
            PlayerListItem* copy = new (std::nothrow) PlayerListItem(*record);
            if (copy) {
                // Called only once the new copy exists, so a failed allocation leaves the current
                // details intact. It must precede the assignments below, because it deletes the
                // held record and clears both members.
                self->FreeChatDetailsRecord();
                self->m_chatDetailsRecord = copy;
                self->m_chatDetailsItem = expand;
                expand->SetUserData(copy);
                self->FillPlayerDetails(expand);
            }
        }
        slide->SetTransparent(false);
        expand->AnimateToPreset(1);
    } else {
        slide->SetTransparent(true);
        expand->AnimateToPreset(0);
        // From here on the panel has no record, so OnBlockChat finds none and does nothing while
        // the panel is still closing.
        self->FreeChatDetailsRecord();
    }
    return 1;
}

int CKivoMenuState::OnChatEndExpand(CWidget* sender, void*)
{
    CExpandable* expand = CExpandable::Cast(sender);
    // Preset 2 is the one with the second row open, so the row is hidden at any smaller one and
    // kept at 2.
    if (expand && expand->GetPresetIndex() < 2)
        SetChildVisible(expand, "chat_nastybuttons", false);
    return 1;
}

int CKivoMenuState::OnExpandChatNastybuttons(CWidget* sender, void*)
{
    CExpandable* expand = CExpandable::FindAncestor(sender);
    // Result 1 has to imply a panel that was found, because expand is used below on the strength
    // of that result alone.
    const int result = ToggleNastyButtons(expand, "chat_nastybuttons");
    // The more switch shows whether the second row is open, however the row was opened.
    if (result == 1 && expand->GetPresetIndex() > 0)
        SetChildToggle(expand, "arrow", expand->GetPresetIndex() == 2 ? 1 : 0);
    return result;
}

void CKivoMenuState::ResetChatExpand()
{
    CExpandable* expand = CExpandable::Cast(FindInPages(kExpandItemPath));
    CWidget* avatars = FindInPages(kAvatarsRootPath);
    CWidget* slide = FindInPages(kSlideAreaPath);
    if (expand && avatars && slide) {
        SetChildVisible(expand, "chat_nastybuttons", false);
        SetChildToggle(expand, "arrow", 0);
        slide->SetTransparent(true);
        // Jumps to the closed preset, unlike OnExpandChatItem, which animates there.
        expand->SetPreset(0);
    }
    // Outside the condition, so the record is freed even when the page's widgets can no longer be
    // found.
    FreeChatDetailsRecord();
}

void CKivoMenuState::FillPlayerDetails(CWidget* item)
{
    const PlayerListItem* record = RecordOf(item);
    if (!record)
        return;
    SetChildFittedText(item, "player_name", record->name);
    SetChildNumber(item, "player_score", record->score);
    SetChildNumber(item, "player_rank", record->rank);
    CKolvarString followers;
    // Both counts share one text: 12 and 30 appear as "12/30".
    followers.Format(L"%d/%d", record->followers, record->followers2);
    SetChildText(item, "player_followers", followers);
    SetChildText(item, "player_location", record->location);
    SetChildText(item, "player_comment", record->comment);
    if (CWebButton* report = CWebButton::Cast(Child(item, "button-report"))) {
        CKolvarString id;
        id.FromInt(record->playerId);
        CKolvarString url(report->GetUrl());
        // The URL is rewritten in place, so the id just inserted becomes the text to look for next
        // time. If the placeholder is "ID", player 42 turns "u=ID" into "u=42", and player 7 then
        // replaces "42" to give "u=7". URL and placeholder change together, and only when the
        // replacement succeeded; otherwise the next one would find nothing.
        if (m_playerIdPlaceholder.GetLength() > 0 && url.ReplaceFirst(m_playerIdPlaceholder, id)) {
            report->SetUrl(url);
            m_playerIdPlaceholder = id;
        }
    }
    const bool status = (record->flags & kFlagStatus) != 0;
    const bool followed = (record->flags & kFlagFollowed) != 0;
    SetChildVisible(item, "player_status", status);
    SetChildVisible(item, "player_invite_button", status);
    // Follow and gift take turns: a player not yet followed gets the follow button, a followed one
    // the gift button, with unfollow in the second row.
    SetChildVisible(item, "button_follow", !followed);
    SetChildVisible(item, "text_follow", !followed);
    SetChildVisible(item, "button_gift", followed);
    SetChildVisible(item, "text_gift", followed);
    if (CWidget* buttons = item->FindByPath(CKolvarString("//chat_nastybuttons"))) {
        SetChildVisible(buttons, "button_unfollow", followed);
        SetChildVisible(buttons, "text_unfollow", followed);
        SetChildToggle(buttons, "button_block", (record->flags & kFlagBlocked) ? 1 : 0);
    }
}

int CKivoMenuState::OnBlockChat(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CToggleButton* toggle = CToggleButton::Cast(sender);
    // The record is the panel's own copy, found through the enclosing expandable. It is gone once
    // the details are closed, and the press then returns 0.
    PlayerListItem* record = toggle ? RecordOf(CExpandable::FindAncestor(toggle)) : nullptr;
    if (!record)
        return 0;
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    if (session) {
        // The switch's state decides the direction: non-zero blocks and shows text 40, zero
        // unblocks and shows text 41.
        const int on = toggle->GetState() != 0;
        session->BlockUser(record->playerId, on);
        self->ShowToast(Formatted(self->Text(on ? 40 : 41), record->name));
    }
    // Flips just this bit and keeps the others: flags 0x11 become 0x111, and the next press brings
    // back 0x11.
    record->flags ^= kFlagBlocked;
    return 1;
}

// ---- The tree ----

void CKivoMenuState::ForgetChatTree()
{
    // The loader destroys a kept list's items without their unload events: their records go here.
    for (int i = 0; i < m_chatAvatarItems.count; ++i) {
        // The widgets are still written to here, so this method has to run before the tree is
        // destroyed.
        CWidget* item = m_chatAvatarItems.data[i].value;
        delete RecordOf(item);
        item->SetUserData(nullptr);
    }
    // Drops the widget pointers, which would dangle once the tree is gone.
    m_chatAvatarItems.RemoveAll();
    FreeChatDetailsRecord();
}
