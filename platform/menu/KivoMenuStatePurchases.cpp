// The menu's purchases: buying, refilling and giving shop items, and gifts chosen for one player.
// Each is a two-step exchange with the lobby: a request the server answers with the recipients to
// choose from (or with the confirmation at once), a confirmation dialog with the price, and the
// confirming request whose answer reloads the lists.
#include <cstdint>
#include <new>

#include "Button.h"
#include "Expandable.h"
#include "ImageWidget.h"
#include "InfiniteList.h"
#include "KivoMenuState.h"
#include "KivoNetworkSession.h"
#include "KivoplayApplication.h"
#include "MenuWidgets.h"
#include "PageView.h"
#include "TextWidget.h"
#include "Widget.h"

using namespace MenuWidgets;

namespace {

// Language texts of the purchase confirmation: its title and button for a purchase and for a
// gift, and the gift's question for one recipient (item, name) or several (item, count).
const int kTextPurchaseTitle = 169;
const int kTextGiftTitle = 170;
const int kTextPurchaseButton = 171;
const int kTextGiftButton = 172;
const int kTextGiftToOne = 173;
const int kTextGiftToMany = 174;

// The handlers receive the menu as a void pointer. This cast is valid only if the pointer handed
// over was a CKivoMenuState pointer, since no adjustment from another base class can happen here.
CKivoMenuState* Menu(void* menu)
{
    return static_cast<CKivoMenuState*>(menu);
}

// The list entries' select buttons carry their entry's index: the arrays behind them grow with
// every answer, so a pointer into them would not outlive the next one.
void* IndexData(int index)
{
    // One is added so that entry 0 does not look like an empty pointer: index 0 is stored as 1 and
    // index 4 as 5, which leaves null to mean that the button has no entry.
    return reinterpret_cast<void*>(static_cast<intptr_t>(index) + 1);
}

// Undoes IndexData. A missing button and one whose data is null both give -1, which the select
// handlers reject with their range check.
int IndexOf(const CWidget* button)
{
    return button ? static_cast<int>(reinterpret_cast<intptr_t>(button->GetUserData())) - 1 : -1;
}

// "selected" shows exactly when the entry is chosen, "unselected" exactly when it is not.
void MarkSelected(CWidget* button, int selected)
{
    CWidget* on = Child(button, "selected");
    CWidget* off = Child(button, "unselected");
    if (on)
        on->SetVisible(selected != 0);
    if (off)
        off->SetVisible(selected == 0);
}

// The image gets the cached picture of that name with its placeholder children hidden, or no
// picture with them shown.
void ShowCachedIcon(CKivoplayApplication* application, CWidget* widget, const CKolvarString& cacheName)
{
    CImageWidget* image = CImageWidget::Cast(widget);
    if (!image)
        return;
    // A surface that is found is held until SetImage has received it, and only then released. The
    // release is skipped when nothing was found.
    CKolvarSurface* surface = application ? application->FindSurface(cacheName, nullptr) : nullptr;
    // Null is passed on as well, so a widget that showed another picture before does not keep it
    // when the new name is not in the cache.
    image->SetImage(surface);
    if (surface)
        application->ReleaseSurface(surface);
    CKolvarArray<CWidget*>& children = image->GetChildren();
    for (int i = 0; i < children.count; ++i)
        children.data[i]->SetVisible(surface == nullptr);
}

// The infinite list of that name on that page, marked for reload; null when either is missing.
CInfiniteList* ReloadList(CPageView* pages, const char* page, const char* list)
{
    CWidget* owner = pages ? pages->FindChild(CKolvarString(page), -1) : nullptr;
    CInfiniteList* found = CInfiniteList::Cast(Child(owner, list));
    if (found)
        found->RequestReload();
    return found;
}

}  // namespace

// Drops both exchanges at whatever step they stand. The pointers are set to null after the delete,
// so a second call does nothing and the handlers that test them see that nothing is pending.
void CKivoMenuState::FreePurchases()
{
    delete m_pendingPurchase;
    m_pendingPurchase = nullptr;
    delete m_pendingGift;
    m_pendingGift = nullptr;
    m_recipients.RemoveAll();
    m_giftItems.RemoveAll();
}

// The expandable entry around the sender holds the item id itself in its user data, not an index
// plus one as the select buttons do. Without such an ancestor the result is 0, and callers treat
// ids of 0 or less as no item.
int CKivoMenuState::PurchaseItemId(CWidget* sender, CWidget** item)
{
    CWidget* found = CExpandable::FindAncestor(sender);
    if (item)
        *item = found;
    return found ? static_cast<int>(reinterpret_cast<intptr_t>(found->GetUserData())) : 0;
}

int CKivoMenuState::PurchasePrice(const PendingPurchase& purchase, const ShopItemData& item)
{
    // Only the low byte chooses the price; the 256 added for requests from the player's own items
    // is masked off. So 0 and 256 are purchases, 1 and 257 gifts, 2 and 258 refills. A gift at 40
    // for three recipients costs 120, and one without recipients costs 0. A refill price below 1
    // falls back to the full price.
    switch (purchase.kind & 0xFF) {
    case 0:
        return item.price;
    case 1:
        return purchase.recipientIds.count * item.giftPrice;
    case 2:
        return item.refillPrice < 1 ? item.price : item.refillPrice;
    default:
        return 0;
    }
}

// ---- Starting a purchase ----

int CKivoMenuState::OnBuyItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    CWidget* item = nullptr;
    const int itemId = PurchaseItemId(sender, &item);
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    if (itemId <= 0 || !session)
        return 1;
    CInfiniteList* list = CInfiniteList::FindAncestor(item);
    // An item outside a list counts as a shop purchase, because a missing list makes this false.
    const bool mine = list && list->GetName().Compare(CKolvarString("my_items_page_list")) == 0;
    // The kind sent here is 256 for the player's own items and 0 for the shop.
    // OnConfirmBuyItemResponse uses the same ranges to decide which list to reload.
    session->RequestBuyItem(itemId, mine ? 256 : 0);
    return 1;
}

int CKivoMenuState::OnRefillItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    const int itemId = PurchaseItemId(sender, nullptr);
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    // 258 is 256 plus 2: a refill is requested as coming from the player's own items, and its low
    // byte 2 makes PurchasePrice use the refill price.
    if (itemId > 0 && session)
        session->RequestBuyItem(itemId, 258);
    return 1;
}

int CKivoMenuState::OnBuyGift(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    CWidget* item = nullptr;
    const int itemId = PurchaseItemId(sender, &item);
    // Here the list must be the entry's direct parent and must exist; OnBuyItem accepts any list
    // further up, or none.
    CInfiniteList* list = item ? CInfiniteList::Cast(item->GetParent()) : nullptr;
    if (itemId <= 0 || !list)
        return 1;
    list->RequestReload();
    // The answer appends its players to this array, so it is emptied before the request. Otherwise
    // the recipients of an earlier gift would be listed again, with their old selection.
    self->m_recipients.RemoveAll();
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    if (session) {
        const bool mine = list->GetName().Compare(CKolvarString("my_items_page_list")) == 0;
        session->RequestBuyItem(itemId, mine ? 257 : 1);
    }
    return 1;
}

void CKivoMenuState::OnBuyItemResponse(int itemId, int code, const CKolvarString& text,
                                       const CKolvarArray<BuyItemPlayerInfo>& players)
{
    // A non-empty text means the request failed, and the code then goes to the error dialog. On
    // success the same code is stored as the kind of the purchase. A failure leaves an earlier
    // pending purchase as it was.
    if (text.GetLength() > 0) {
        ShowErrorDialog(code, text);
        return;
    }
    if (!m_pendingPurchase) {
        m_pendingPurchase = new (std::nothrow) PendingPurchase;
        if (!m_pendingPurchase)
            return;
    }
    // The pending purchase may be reused from a cancelled one. Recipients left in it would be
    // multiplied into a gift's price and sent along with the confirmation.
    m_pendingPurchase->recipientIds.RemoveAll();
    m_pendingPurchase->itemId = itemId;
    m_pendingPurchase->kind = code;
    for (int i = 0; i < players.count; ++i) {
        PurchaseRecipient entry;
        entry.playerId = players.data[i].playerId;
        entry.name = players.data[i].name;
        m_recipients.SetAtGrow(m_recipients.count, entry);
    }
    // Players in the answer mean that the user must first choose among them. With none, the
    // confirmation opens at once.
    if (m_pageView)
        m_pageView->NavigateTo(CKolvarString(players.count > 0 ? "dialog_list_selection" : "confirm_buy_dialog"));
}

// ---- Recipients ----

int CKivoMenuState::OnShowSelectionList(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    CInfiniteList* list = CInfiniteList::Cast(sender);
    if (!list)
        return 1;
    list->RequestReload();
    // Only the count is set here. OnLoadSelectionListItem fills each entry from m_recipients by
    // its index in the list.
    list->SetItemCount(self->m_recipients.count);
    return 1;
}

int CKivoMenuState::OnLoadSelectionListItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    CInfiniteList* list = CInfiniteList::FindAncestor(sender);
    if (!self->m_pageView || !list || !self->m_application || !self->m_application->GetNetworkSession())
        return 1;
    const int index = list->GetItemIndex(sender);
    // The array can be emptied by a cancel or a confirmation while the list still holds its old
    // count, so the index is checked against the array and not against the list.
    if (index < 0 || index >= self->m_recipients.count)
        return 1;
    const PurchaseRecipient& entry = self->m_recipients.data[index];
    SetText(Child(sender, "item-name"), entry.name);
    CWidget* button = Child(sender, "select-button");
    if (button) {
        // The choice lives in the array and the button only carries the index, so an entry that is
        // loaded again shows the selection made earlier.
        button->SetUserData(IndexData(index));
        MarkSelected(button, entry.selected);
    }
    return 1;
}

int CKivoMenuState::OnUnloadSelectionListItem(CWidget* sender, void*)
{
    if (sender)
        sender->SetUserData(nullptr);
    CWidget* button = Child(sender, "select-button");
    // With its data cleared the button reads as index -1, so a press on an unloaded entry selects
    // nothing.
    if (button)
        button->SetUserData(nullptr);
    return 1;
}

int CKivoMenuState::OnSelectListItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    const int index = IndexOf(sender);
    if (index < 0 || index >= self->m_recipients.count)
        return 1;
    PurchaseRecipient& entry = self->m_recipients.data[index];
    entry.selected = entry.selected ? 0 : 1;
    MarkSelected(sender, entry.selected);
    return 1;
}

// Copies the chosen players' ids into the pending purchase, where the price, the question and the
// confirming request read them. Of players 7, 8 and 9 with the first and last selected, the ids
// become 7 and 9. Emptying the ids first keeps a second press from doubling the recipients and the
// price.
int CKivoMenuState::OnOkListSelection(CWidget*, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    if (!self->m_pendingPurchase)
        return 1;
    CKolvarArray<int>& ids = self->m_pendingPurchase->recipientIds;
    ids.RemoveAll();
    for (int i = 0; i < self->m_recipients.count; ++i)
        if (self->m_recipients.data[i].selected)
            ids.SetAtGrow(ids.count, self->m_recipients.data[i].playerId);
    return 1;
}

int CKivoMenuState::OnCancelListSelection(CWidget*, void* menu)
{
    // Only the recipients are dropped; the pending purchase stays for the next answer to
    // overwrite.
    Menu(menu)->m_recipients.RemoveAll();
    return 1;
}

// ---- Confirmation ----

int CKivoMenuState::OnShowConfirmBuyDialog(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    const PendingPurchase* purchase = self->m_pendingPurchase;
    // The purchase holds only the item's id, so name, icon and prices come from the menu's item
    // data. An item that is not found there leaves the dialog as it is.
    const int at = purchase ? self->m_itemData.Find(purchase->itemId) : -1;
    if (!sender || at < 0)
        return 1;
    const ShopItemData& item = self->m_itemData.data[at].value;
    CKolvarString icon;
    // The name must match the one the picture was cached under; item 12 gives "shop:icon:12:0".
    icon.Format(L"shop:icon:%d:%d", item.itemId, 0);
    ShowCachedIcon(self->m_application, Child(sender, "item-icon"), icon);
    const CKolvarString& name = item.displayName.GetLength() == 0 ? item.name : item.displayName;
    SetText(Child(sender, "item-name"), name);
    // This amount is for display only: the confirming request carries the item, kind and
    // recipients, but no price.
    SetNumber(Child(sender, "value_price"), PurchasePrice(*purchase, item));
    // A gift's confirmation says so and asks whom it goes to, where a purchase shows the item.
    const bool gift = (purchase->kind & 0xFF) == 1 && purchase->recipientIds.count > 0;
    CKolvarString question;
    if (gift && purchase->recipientIds.count == 1) {
        const CKolvarString& format = self->Text(kTextGiftToOne);
        // The pending purchase knows only the id, so the name is looked up in m_recipients, which
        // must therefore survive until the purchase is confirmed.
        for (int i = 0; i < self->m_recipients.count; ++i)
            if (self->m_recipients.data[i].playerId == purchase->recipientIds.data[0])
                question.FormatUtf16(format.GetBuffer(), name.GetBuffer(), self->m_recipients.data[i].name.GetBuffer());
    }
    // This covers several recipients, and also a single one whose question came out empty because
    // the name was not found or the text is missing.
    if (gift && question.GetLength() == 0)
        question.FormatUtf16(self->Text(kTextGiftToMany).GetBuffer(), name.GetBuffer(),
                             purchase->recipientIds.count);
    SetText(Child(sender, "gift-question"), question);
    SetChildVisible(sender, "gift-question", gift);
    SetChildVisible(sender, "item-name", !gift);
    // Without a language loaded the texts are empty: the page keeps its own words.
    const struct {
        const char* widget;
        int text;
    } words[] = {{"title", gift ? kTextGiftTitle : kTextPurchaseTitle},
                 {"confirm_buy_ok_label", gift ? kTextGiftButton : kTextPurchaseButton}};
    for (const auto& word : words)
        if (self->Text(word.text).GetLength() > 0)
            SetText(Child(sender, word.widget), self->Text(word.text));
    return 1;
}

int CKivoMenuState::OnOkBuyConfirm(CWidget*, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    if (self->m_pendingPurchase) {
        IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
        // This refers into the pending purchase, and the session is given the address of its
        // recipients, so the delete has to come after the call.
        const PendingPurchase& purchase = *self->m_pendingPurchase;
        if (session)
            session->ConfirmBuyItem(purchase.itemId, purchase.kind,
                                    purchase.recipientIds.count > 0 ? &purchase.recipientIds : nullptr);
        // The purchase is dropped even when there is no session to send it, and a second press of
        // the button finds nothing left to confirm.
        delete self->m_pendingPurchase;
        self->m_pendingPurchase = nullptr;
    }
    self->m_recipients.RemoveAll();
    return 1;
}

// The pending purchase stays until it is replaced, confirmed or freed.
int CKivoMenuState::OnCancelBuyConfirm(CWidget*, void*)
{
    return 1;
}

void CKivoMenuState::OnConfirmBuyItemResponse(int, int code, const CKolvarString& text)
{
    if (text.GetLength() > 0) {
        ShowErrorDialog(code, text);
        return;
    }
    ReloadList(m_pageView, "dialog_list_selection", "selection_list_content");
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    // The kind comes back as the code and tells where the purchase began. Codes 0 to 255 belong to
    // the shop: masking off the low byte turns 1 into 0, so list 0 is requested. Codes 256 to 511,
    // such as a refill's 258, reload the player's own items and request list 1.
    if (code >= 0 && code <= 255) {
        if (m_shopPageList)
            m_shopPageList->RequestReload();
        if (session)
            session->RequestItemList(code & ~0xFF);
    } else if (code >= 256 && code <= 511) {
        if (m_myItemsPageList)
            m_myItemsPageList->RequestReload();
        if (session)
            session->RequestItemList(1);
    } else if (session) {
        // Other codes, negative ones included, are passed on unchanged as the list to request.
        session->RequestItemList(code);
    }
}

// ---- Gifts to one player ----

int CKivoMenuState::OnBuyPlayerGift(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    // In this list the entry's user data is a pointer to the player's record, where PurchaseItemId
    // expects a number.
    CWidget* item = CExpandable::FindAncestor(sender);
    const PlayerListItem* player = item ? static_cast<const PlayerListItem*>(item->GetUserData()) : nullptr;
    if (!player)
        return 1;
    // Each answer appends its items: those offered for an earlier player (left by the back key
    // rather than cancelled) would otherwise be offered again, for this one.
    self->m_giftItems.RemoveAll();
    // The answer brings only the player's id, so the name is kept here for the confirmation
    // dialog.
    self->m_giftPlayerName = player->name;
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    if (session)
        session->RequestPlayerGiftItems(player->playerId);
    return 1;
}

void CKivoMenuState::OnPlayerGiftItems(int playerId, const CKolvarString& text, const CKolvarArray<ShopItemData>& gifts)
{
    if (text.GetLength() > 0) {
        // On failure a negative player id serves as the error code: -3 is shown as -3, while an
        // ordinary id such as 5 is shown as 0.
        ShowErrorDialog(playerId < 0 ? playerId : 0, text);
        return;
    }
    if (!m_pendingGift) {
        m_pendingGift = new (std::nothrow) PendingPlayerGift;
        if (!m_pendingGift)
            return;
    }
    // A pending gift left by a cancel is reused, so the ids chosen for the earlier player are
    // removed before the new player is set.
    m_pendingGift->itemIds.RemoveAll();
    m_pendingGift->playerId = playerId;
    // With nothing to offer no page opens, although the pending gift already names this player.
    if (gifts.count == 0)
        return;
    for (int i = 0; i < gifts.count; ++i) {
        const ShopItemData& gift = gifts.data[i];
        GiftItemEntry entry;
        entry.itemId = gift.itemId;
        entry.giftPrice = gift.giftPrice;
        entry.name = gift.displayName.GetLength() == 0 ? gift.name : gift.displayName;
        m_giftItems.SetAtGrow(m_giftItems.count, entry);
    }
    if (m_pageView)
        m_pageView->NavigateTo(CKolvarString("dialog_gift_list_selection"));
}

int CKivoMenuState::OnShowSelectionGiftList(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    CInfiniteList* list = CInfiniteList::Cast(sender);
    if (!list)
        return 1;
    list->RequestReload();
    // As with the recipients, the entries are filled later by index, in
    // OnLoadSelectionGiftListItem.
    list->SetItemCount(self->m_giftItems.count);
    return 1;
}

int CKivoMenuState::OnLoadSelectionGiftListItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    CInfiniteList* list = CInfiniteList::FindAncestor(sender);
    if (!self->m_pageView || !list || !self->m_application || !self->m_application->GetNetworkSession())
        return 1;
    const int index = list->GetItemIndex(sender);
    if (index < 0 || index >= self->m_giftItems.count)
        return 1;
    const GiftItemEntry& entry = self->m_giftItems.data[index];
    SetText(Child(sender, "item-name"), entry.name);
    SetNumber(Child(sender, "price-value"), entry.giftPrice);
    CWidget* button = Child(sender, "select-button");
    if (button) {
        button->SetUserData(IndexData(index));
        MarkSelected(button, entry.selected);
    }
    return 1;
}

int CKivoMenuState::OnUnloadSelectionGiftListItem(CWidget* sender, void* menu)
{
    // Both lists name their button "select-button" and store its index in the same way, so the
    // same clearing serves both.
    return OnUnloadSelectionListItem(sender, menu);
}

int CKivoMenuState::OnSelectGiftListItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    const int index = IndexOf(sender);
    if (index < 0 || index >= self->m_giftItems.count)
        return 1;
    GiftItemEntry& entry = self->m_giftItems.data[index];
    entry.selected = entry.selected ? 0 : 1;
    MarkSelected(sender, entry.selected);
    return 1;
}

int CKivoMenuState::OnOkGiftListSelection(CWidget*, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    PendingPlayerGift* gift = self->m_pendingGift;
    if (!gift)
        return 1;
    // The sum and the ids are rebuilt from nothing at each press, so returning to the list and
    // confirming again does not add the prices twice. With gifts at 30, 20 and 50 and the first
    // and last selected, the total is 80.
    gift->total = 0;
    gift->itemIds.RemoveAll();
    for (int i = 0; i < self->m_giftItems.count; ++i) {
        const GiftItemEntry& entry = self->m_giftItems.data[i];
        if (!entry.selected)
            continue;
        gift->itemIds.SetAtGrow(gift->itemIds.count, entry.itemId);
        gift->total += entry.giftPrice;
    }
    return 1;
}

int CKivoMenuState::OnCancelGiftListSelection(CWidget*, void* menu)
{
    // The pending gift itself stays; OnBuyPlayerGift empties this array as well, for the case
    // where the page is left without this handler running.
    Menu(menu)->m_giftItems.RemoveAll();
    return 1;
}

int CKivoMenuState::OnShowConfirmBuyPlayerGiftDialog(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    const PendingPlayerGift* gift = self->m_pendingGift;
    if (!gift || !sender)
        return 1;
    CKolvarString avatar;
    // The picture is found by the player's id: player 42 gives "player_avatar_icon_42".
    avatar.Format(L"player_avatar_icon_%d", gift->playerId);
    ShowCachedIcon(self->m_application, Child(sender, "player-icon"), avatar);
    SetText(Child(sender, "player-name"), self->m_giftPlayerName);
    // The sum was worked out by OnOkGiftListSelection, which has to run before this dialog is
    // shown.
    SetNumber(Child(sender, "value_price"), gift->total);
    return 1;
}

int CKivoMenuState::OnOkBuyPlayerGiftConfirm(CWidget*, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    if (self->m_pendingGift) {
        IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
        if (session)
            session->ConfirmBuyPlayerItems(self->m_pendingGift->playerId, 0, self->m_pendingGift->itemIds);
        // The session is handed the ids held inside the pending gift, so it is deleted only after
        // the call, and also when there is no session.
        delete self->m_pendingGift;
        self->m_pendingGift = nullptr;
    }
    self->m_giftItems.RemoveAll();
    return 1;
}

// The pending gift stays until it is replaced, confirmed or freed.
int CKivoMenuState::OnCancelBuyPlayerGiftConfirm(CWidget*, void*)
{
    return 1;
}

void CKivoMenuState::OnConfirmBuyPlayerItemsResponse(int, int code, const CKolvarString& text)
{
    if (text.GetLength() > 0) {
        ShowErrorDialog(code, text);
        return;
    }
    // Unlike the answer to an item purchase, this one requests no item list; only the gift
    // selection is marked for reload.
    ReloadList(m_pageView, "dialog_gift_list_selection", "selection_gift_list_content");
}
