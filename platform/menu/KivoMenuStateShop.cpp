// CKivoMenuState: the shop and my-items lists. Both fill page by page from the lobby: the groups
// first (they size the list), then the items of each batch the list loads. Owned items are shown
// by their group's type, can be switched on and off, and show remaining times; shop items get a
// large icon a while after they were expanded. The coin balance and the coin web page live here.
#include "KivoMenuState.h"

#include <cstdint>

#include "Button.h"
#include "EasingCurve.h"
#include "Expandable.h"
#include "GridLayout.h"
#include "ImageWidget.h"
#include "InfiniteList.h"
#include "KivoGameState.h"
#include "KivoLanguage.h"
#include "KivoLanguageInfo.h"
#include "KivoNetworkSession.h"
#include "KivoplayApplication.h"
#include "MenuWidgets.h"
#include "PageView.h"
#include "TextWidget.h"
#include "ToggleButton.h"
#include "Widget.h"

using namespace MenuWidgets;

namespace {

// UpdateLargeIcon hands the seconds left straight to LargeIconBlend as its curve position, so the
// fade starts at the curve's end only while this is 1. Another duration would need a division
// there.
const float kLargeIconFadeSeconds = 1.0f;
// Alpha sits in the top byte, so this is white with zero opacity. OnShopItemHideLargeIcon reads
// that byte to tell an icon that has not begun to appear.
const uint32_t kTransparentWhite = 0x00FFFFFFu;

// Owned-item group types: how the my-items list shows an item.
enum {
    kGroupGiftOnly = 1,   // gift button only
    kGroupSwitch = 2,     // switch and gift
    kGroupTimed = 3,      // seconds left; buy and gift
    kGroupCounted = 4,    // count; switch, buy and gift
    kGroupRefilled = 5,   // count; switch, refill and gift
};

// The item id a list widget carries as its user data (a number, not a pointer).
int ItemIdOf(const CWidget* item)
{
    // A null widget and one whose user data was cleared both give 0, so 0 means "no item" and
    // callers test for an id above 0.
    return item ? static_cast<int>(reinterpret_cast<intptr_t>(item->GetUserData())) : 0;
}

// The first loaded widget of a list's map that carries the item id, or null.
CWidget* FirstWithId(const CKolvarMap<int, CWidget*>& items, int itemId)
{
    // The maps are keyed by list index, not by item id, so finding an id takes a walk over the
    // values.
    for (int i = 0; i < items.count; ++i)
        if (items.data[i].value && ItemIdOf(items.data[i].value) == itemId)
            return items.data[i].value;
    return nullptr;
}

bool HasImage(CWidget* widget)
{
    CImageWidget* image = CImageWidget::Cast(widget);
    return image && image->GetImage();
}

// Hides the direct children only. For an icon these are the placeholders, which UnloadListItem
// shows again when the row is given up.
void HideChildren(CWidget* widget)
{
    if (!widget)
        return;
    CKolvarArray<CWidget*>& children = widget->GetChildren();
    for (int i = 0; i < children.count; ++i)
        children.data[i]->SetVisible(false);
}

IKivoNetworkSession* SessionOf(CKivoplayApplication* application)
{
    return application ? application->GetNetworkSession() : nullptr;
}

// Sizes are 0 for the icon in the small and big forms and 1 for the large icon; OnShopItemImage
// sorts the answers by the same numbers.
void RequestIcon(IKivoNetworkSession* session, int itemId, int size)
{
    if (!session)
        return;
    CKolvarArray<int> ids;
    ids.SetAtGrow(0, itemId);
    session->RequestShopItemImages(ids, size);
}

}  // namespace

// ---- Texts ----

void CKivoMenuState::FormatTimeSpan(int seconds, CKolvarString& out)
{
    struct Unit {
        int from;        // first second of this unit's range
        int length;      // seconds of one unit
        int one;         // the text for exactly one
        int oneTakesN;   // whether that text is given the number too
        int several;     // the text with the number
    };
    // The order matters: the longest unit comes first, because the loop stops at the first range
    // the time reaches. 2628000 is a twelfth of 365 days, so the longest time let through,
    // 31535999 seconds, gives 11 of that unit.
    static const Unit kUnits[] = {
        {2628000, 2628000, 190, 1, 197},
        {604800, 604800, 189, 0, 196},
        {86400, 86400, 188, 0, 195},
        {3600, 3600, 187, 0, 194},
        {60, 60, 186, 1, 193},
    };
    out.Clear();
    if (seconds < 1) {
        out = Text(184);
        return;
    }
    // 31535999 is one second less than 365 days, so a single text stands for everything from 365
    // days up.
    if (seconds > 31535999) {
        out = Text(191);
        return;
    }
    // For example, 7200 seconds skips the first three rows and gives n = 2 with text 194; 3700
    // gives n = 1 and text 187 without a number; 90 gives n = 1 and text 186, which is handed the
    // 1. The division drops the remainder, so the time shown is never longer than the real one.
    for (const Unit& unit : kUnits) {
        if (seconds < unit.from)
            continue;
        const int n = seconds / unit.length;
        if (n != 1)
            out.FormatUtf16(Text(unit.several).GetBuffer(), n);
        else if (unit.oneTakesN)
            out.FormatUtf16(Text(unit.one).GetBuffer(), n);
        else
            out.FormatUtf16(Text(unit.one).GetBuffer());
        return;
    }
    // Only 1 to 59 seconds get here, as the last row of the table starts at 60.
    out = Text(185);
}

// ---- Opening the lists ----

void CKivoMenuState::ShowListStatus(CInfiniteList* list, bool noResults, bool loading)
{
    // Both notices are looked up from the list's parent, so a page has to place them around the
    // list and not inside one of its rows.
    CWidget* parent = list ? list->GetParent() : nullptr;
    if (CWidget* widget = Child(parent, "no_results", 1))
        widget->SetVisible(noResults);
    if (CWidget* widget = Child(parent, "loading", 1))
        widget->SetVisible(loading);
}

// Asks for the coin balance only; the rows are started by OnShowShopItems.
int CKivoMenuState::OnShowShop(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (IKivoNetworkSession* session = SessionOf(self->m_application))
        session->RequestCoinBalance();
    return 1;
}

// Starts the shop list from nothing: the old rows and item records go, the loading notice shows,
// and the groups are asked for. ShowShopGroups then sizes the list, and FillShopItemsList fills it
// batch by batch.
int CKivoMenuState::OnShowShopItems(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    self->m_itemData.RemoveAll();
    // The list may reuse its row widgets after a reload, so no expanded row is remembered across
    // it.
    self->m_expandedListItem = nullptr;
    if (self->m_shopPageList) {
        self->m_shopPageList->RequestReload();
        self->ShowListStatus(self->m_shopPageList, false, true);
    }
    self->m_shopItems.RemoveAll();
    // List kind 0 is the shop and 1 the owned items. ShowShopGroups and RequestItemBatch use the
    // same numbers.
    if (IKivoNetworkSession* session = SessionOf(self->m_application))
        session->RequestItemList(0);
    return 1;
}

// Works like OnShowShopItems but leaves m_itemData alone; FillMyItemsList overwrites the records
// by item id as the batches come in.
int CKivoMenuState::OnShowMyItems(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    self->m_myItems.RemoveAll();
    self->m_expandedListItem = nullptr;
    if (self->m_myItemsPageList) {
        self->m_myItemsPageList->RequestReload();
        self->ShowListStatus(self->m_myItemsPageList, false, true);
    }
    if (IKivoNetworkSession* session = SessionOf(self->m_application))
        session->RequestItemList(1);
    return 1;
}

void CKivoMenuState::ShowShopGroups(int listKind, const CKolvarArray<ShopGroupData>& groups)
{
    // One array serves both lists, so it holds the groups of the answer that came last.
    // OnLoadShopGroup takes the headings from it and FillMyItemsList the group types.
    m_shopGroups.RemoveAll();
    CKolvarArray<int> sizes;
    for (int i = 0; i < groups.count; ++i) {
        m_shopGroups.SetAtGrow(m_shopGroups.count, groups.data[i]);
        sizes.SetAtGrow(sizes.count, groups.data[i].itemCount);
    }
    CInfiniteList* list = nullptr;
    // Only the low byte names the list: 0x101 would still mean the owned items. Any other low byte
    // leaves list null, and the groups are stored without being shown.
    if ((listKind & 0xFF) == 0)
        list = m_shopPageList;
    else if ((listKind & 0xFF) == 1)
        list = m_myItemsPageList;
    if (!list)
        return;
    list->SetGroupSizes(sizes);
    // The sizes alone give the list its rows but no contents; the Fill methods mark it loaded when
    // the first items arrive.
    list->SetLoaded(false);
    // No groups means nothing to wait for, so the no-results notice shows. Otherwise the loading
    // notice stays until a Fill method hides it.
    ShowListStatus(list, groups.count == 0, groups.count > 0);
}

// ---- Loaded and unloaded items ----

int CKivoMenuState::LoadListItem(CWidget* sender, CKolvarMap<int, CWidget*>& items)
{
    if (!m_pageView || !sender)
        return 1;
    if (CExpandable* item = CExpandable::Cast(sender)) {
        // Through the big form and back, so both forms take their sizes before the first draw.
        item->SetPreset(0);
        item->SetPreset(1);
        item->SetPreset(0);
    }
    CInfiniteList* list = CInfiniteList::FindAncestor(sender);
    const int index = list ? list->GetItemIndex(sender) : -1;
    // This "item-name" with a hyphen is not the "item_name" that the Fill methods write; it shows
    // the widget's name and index.
    if (CTextWidget* name = CTextWidget::Cast(Child(sender, "item-name"))) {
        CKolvarString text;
        text.Format(L"%s %d", sender->GetName().GetBuffer(), index);
        name->SetText(text);
    }
    // A row without a list around it has index -1 and is not registered, so no item data will
    // reach it. A widget loaded later at the same index replaces the earlier one.
    if (index >= 0)
        if (CWidget** slot = items.GetOrAdd(index))
            *slot = sender;
    return 1;
}

// Undoes LoadListItem and everything the item left on the widget: remembered pointers, map
// entries, the item id and the pictures. Whatever a Fill method or an icon adds to a row and does
// not overwrite each time has to be reset here.
int CKivoMenuState::UnloadListItem(CWidget* sender, CKolvarMap<int, CWidget*>& items)
{
    if (!sender)
        return 1;
    // UpdateLargeIcon works through m_largeIconItem on later frames, so neither pointer may go on
    // naming a row that is being given up.
    if (m_expandedListItem == sender)
        m_expandedListItem = nullptr;
    if (m_largeIconItem == sender)
        m_largeIconItem = nullptr;
    CInfiniteList* list = CInfiniteList::FindAncestor(sender);
    const int index = list ? list->GetItemIndex(sender) : -1;
    const int at = index >= 0 ? items.Find(index) : -1;
    // The slot may already belong to another widget loaded at the same index, and that entry must
    // stay.
    if (at >= 0 && items.data[at].value == sender)
        items.RemoveAt(at, 1);
    // A widget recycled under another index must not stay behind under its old one.
    for (int i = items.count - 1; i >= 0; --i)
        if (items.data[i].value == sender)
            items.RemoveAt(i, 1);
    // With the id back at 0, an icon answer that comes late for the old item no longer matches
    // this row in FirstWithId.
    sender->SetUserData(nullptr);
    // The list gives this widget to another item next: without its pictures, the next item's
    // icons are asked for instead of the old ones showing under the new name.
    for (const char* form : {"list_item_small", "list_item_big"}) {
        CImageWidget* icon = CImageWidget::Cast(Child(Child(sender, form), "icon-item"));
        if (!icon)
            continue;
        icon->SetImage(nullptr);
        // OnShopItemImage hid these when the old icon arrived; with the picture gone they fill its
        // place again.
        CKolvarArray<CWidget*>& placeholders = icon->GetChildren();
        for (int i = 0; i < placeholders.count; ++i)
            placeholders.data[i]->SetVisible(true);
    }
    if (CImageWidget* large = CImageWidget::Cast(Child(sender, "large-icon-item"))) {
        large->SetImage(nullptr);
        large->SetVisible(false);
    }
    return 1;
}

int CKivoMenuState::RequestItemBatch(CWidget* sender, int listKind)
{
    CInfiniteList* list = CInfiniteList::Cast(sender);
    IKivoNetworkSession* session = SessionOf(m_application);
    if (!m_pageView || !session || !list)
        return 1;
    int count = 0, first = 0;
    // Both values are filled in by the list. The order here is count first, then the index of the
    // first item, and RequestShopItems takes them in the same order.
    list->GetBatchInfo(&count, &first);
    session->RequestShopItems(listKind, count, first);
    return 1;
}

int CKivoMenuState::OnLoadShopItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    return self->LoadListItem(sender, self->m_shopItems);
}

int CKivoMenuState::OnLoadMyItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    return self->LoadListItem(sender, self->m_myItems);
}

int CKivoMenuState::OnUnloadShopItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    return self->UnloadListItem(sender, self->m_shopItems);
}

int CKivoMenuState::OnUnloadMyItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    return self->UnloadListItem(sender, self->m_myItems);
}

int CKivoMenuState::OnLoadShopItemBatch(CWidget* sender, void* menu)
{
    return static_cast<CKivoMenuState*>(menu)->RequestItemBatch(sender, 0);
}

int CKivoMenuState::OnLoadMyItemBatch(CWidget* sender, void* menu)
{
    return static_cast<CKivoMenuState*>(menu)->RequestItemBatch(sender, 1);
}

int CKivoMenuState::OnLoadShopGroup(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CInfiniteList* list = CInfiniteList::FindAncestor(sender);
    // For a group heading the index counts groups, so it can be used on m_shopGroups directly. The
    // range check leaves the label as it is when the groups have been replaced by a shorter set.
    const int index = list ? list->GetItemIndex(sender) : -1;
    if (index >= 0 && index < self->m_shopGroups.count)
        SetChildText(sender, "label", self->m_shopGroups.data[index].name);
    return 1;
}

// ---- Items ----

void CKivoMenuState::RequestSmallIcon(CWidget* item, int itemId)
{
    // Only the small form is checked, because a size 0 answer puts its picture into both forms.
    if (!HasImage(Child(Child(item, "list_item_small"), "icon-item")))
        RequestIcon(SessionOf(m_application), itemId, 0);
}

// Items arrive in list order from offset on. Each one is recorded by id, and its row is filled
// only if a widget is loaded at that index.
void CKivoMenuState::FillShopItemsList(int offset, const CKolvarArray<ShopItemData>& items)
{
    if (m_shopPageList) {
        m_shopPageList->SetLoaded(true);
        ShowListStatus(m_shopPageList, false, false);
    }
    for (int i = 0; i < items.count; ++i) {
        const ShopItemData& item = items.data[i];
        // The record is kept even when no row is loaded for the item; OnEnableItem refuses an item
        // that has none.
        if (ShopItemData* kept = m_itemData.GetOrAdd(item.itemId))
            *kept = item;
        // With offset 20, the item at i = 3 belongs to the row at list index 23.
        const int at = m_shopItems.Find(offset + i);
        CWidget* widget = at >= 0 ? m_shopItems.data[at].value : nullptr;
        if (!widget)
            continue;
        // The id goes on the widget before the icon is asked for, since OnShopItemImage finds the
        // row by that id.
        widget->SetUserData(reinterpret_cast<void*>(static_cast<intptr_t>(item.itemId)));
        // The plain name stands in when an item has no display name.
        const CKolvarString& name = item.displayName.GetLength() > 0 ? item.displayName : item.name;
        CWidget* small = Child(widget, "list_item_small");
        if (small) {
            RequestSmallIcon(widget, item.itemId);
            SetChildText(small, "item_name", name);
            SetChildNumber(small, "price-value", item.price);
        }
        if (CWidget* big = Child(widget, "list_item_big")) {
            SetChildText(big, "item_name", name);
            SetChildText(big, "item_descshort", item.shortDescription);
            SetChildText(big, "info_descfull", item.fullDescription);
            SetChildNumber(big, "item_price", item.price);
            SetChildNumber(big, "gift_price", item.giftPrice);
        }
    }
}

// Follows FillShopItemsList, but the group's type also decides which texts and buttons a row has.
// The groups must therefore have arrived through ShowShopGroups before the items.
void CKivoMenuState::FillMyItemsList(int offset, const CKolvarArray<ShopItemData>& items)
{
    if (m_myItemsPageList) {
        m_myItemsPageList->SetLoaded(true);
        ShowListStatus(m_myItemsPageList, false, false);
    }
    for (int i = 0; i < items.count; ++i) {
        const ShopItemData& item = items.data[i];
        if (ShopItemData* kept = m_itemData.GetOrAdd(item.itemId))
            *kept = item;
        const int at = m_myItems.Find(offset + i);
        CWidget* widget = at >= 0 ? m_myItems.data[at].value : nullptr;
        if (!widget)
            continue;
        // Stays 0 when no group has the item's group id. Such a row keeps its switch, buy and
        // refill buttons, while its gift button is hidden.
        int type = 0;
        for (int g = 0; g < m_shopGroups.count; ++g)
            if (m_shopGroups.data[g].groupId == item.groupId) {
                type = m_shopGroups.data[g].groupType;
                break;
            }
        const bool counted = type == kGroupCounted || type == kGroupRefilled;
        CKolvarString pieces;
        // A count of 3 reads "x3". For the other types the text stays empty, which also clears
        // what a reused widget showed before.
        if (counted)
            pieces.Format(L"x%d", item.count);
        widget->SetUserData(reinterpret_cast<void*>(static_cast<intptr_t>(item.itemId)));

        if (CWidget* small = Child(widget, "list_item_small")) {
            RequestSmallIcon(widget, item.itemId);
            SetChildText(small, "item_name", item.name);
            SetChildText(small, "value_pcs", pieces);
            CWidget* toggle = Child(small, "enable-item");
            if (toggle && (type == kGroupGiftOnly || type == kGroupTimed)) {
                if (CWidget* parent = toggle->GetParent())
                    parent->DeleteChild(toggle);
            } else {
                SetToggle(toggle, item.enabled);
            }
        }
        CWidget* big = Child(widget, "list_item_big");
        if (!big)
            continue;
        SetChildText(big, "item_name", item.name);
        SetChildText(big, "item_descshort", item.shortDescription);
        SetChildText(big, "info_descfull", item.fullDescription);
        // For the timed type, count holds the seconds left: 7200 goes through FormatTimeSpan as
        // two units of 3600. Counted types repeat the pieces text, and the others clear the line.
        CKolvarString message;
        if (type == kGroupTimed)
            FormatTimeSpan(item.count, message);
        else if (counted)
            message = pieces;
        SetChildText(big, "info_message", message);

        CWidget* grid = Child(big, "button-grid");
        if (!grid)
            continue;
        CWidget* toggle = Child(grid, "enable-item", 1);
        CWidget* gift = Child(grid, "gift-button", 1);
        CWidget* buy = Child(grid, "buy-button", 1);
        CWidget* refill = Child(grid, "refill-button", 1);
        // Each flag starts true, and the type below clears those whose button its rows do not
        // have. A new group type needs a case here and a wider range in known, or its gift button
        // stays hidden.
        bool keepSwitch = true, keepBuy = true, keepRefill = true;
        switch (type) {
        case kGroupGiftOnly: keepSwitch = keepBuy = keepRefill = false; break;
        case kGroupSwitch: keepBuy = keepRefill = false; break;
        case kGroupTimed: keepSwitch = keepRefill = false; break;
        case kGroupCounted: keepRefill = false; break;
        case kGroupRefilled: keepBuy = false; break;
        default: break;
        }
        const bool known = type >= kGroupGiftOnly && type <= kGroupRefilled;
        if (toggle && !keepSwitch) {
            grid->DeleteChild(toggle);
            // The pointer is cleared with the deletion because the toggle is used again below; buy
            // and refill follow the same rule.
            toggle = nullptr;
        }
        if (buy && !keepBuy) {
            grid->DeleteChild(buy);
            buy = nullptr;
        }
        if (refill && !keepRefill) {
            grid->DeleteChild(refill);
            refill = nullptr;
        }
        // The other types have no gift; a widget recycled from one of them gets it back.
        if (gift)
            gift->SetVisible(known);
        SetToggle(toggle, item.enabled);
        if (buy)
            SetChildNumber(buy, "item_price", item.price);
        if (gift)
            SetChildNumber(gift, "gift_price", item.giftPrice);
        if (refill)
            SetChildNumber(refill, "refill_price", item.refillPrice);
    }
}

// ---- Icons ----

void CKivoMenuState::OnShopItemImage(int itemId, int size, const char* image, int length)
{
    if (!image || length <= 0)
        return;
    CKolvarString cacheName;
    // The size is part of the name, so item 12 has "shop:icon:12:0" and "shop:icon:12:1" and its
    // two pictures do not replace each other.
    cacheName.Format(L"shop:icon:%d:%d", itemId, size);
    // The order counts: index 0 is the shop's row, and the fade below is started for that one
    // alone.
    CWidget* matches[2] = {FirstWithId(m_shopItems, itemId), FirstWithId(m_myItems, itemId)};
    for (int list = 0; list < 2; ++list) {
        CWidget* item = matches[list];
        if (!item)
            continue;
        if (size == 0) {
            for (const char* form : {"list_item_small", "list_item_big"}) {
                CWidget* icon = Child(Child(item, form), "icon-item");
                if (!icon)
                    continue;
                // Bytes that do not decode end the call: nothing else would show them.
                if (ShowReceivedImage(icon, cacheName, image, length) == 8)
                    return;
                // The placeholders go only after the picture was accepted, so a failed one leaves
                // them in view.
                HideChildren(icon);
            }
            continue;
        }
        if (size != 1)
            continue;
        CButton* large = CButton::Cast(Child(item, "large-icon-item"));
        if (!large)
            continue;
        if (ShowReceivedImage(large, cacheName, image, length) == 8)
            return;
        large->SetVisible(true);
        if (list == 0) {
            // Made transparent at once, so the icon is not drawn at full strength before
            // UpdateLargeIcon sets its first blend.
            large->SetBlendColor(kTransparentWhite);
            m_largeIconFade = kLargeIconFadeSeconds;
            // The fade acts on the large-icon item: this icon's, or it would stay transparent.
            m_largeIconItem = item;
        }
    }
}

uint32_t CKivoMenuState::LargeIconBlend(float t)
{
    const float eased = m_fadeCurve ? m_fadeCurve->Evaluate(t) : 1.0f - t * t * t * t;
    const int alpha = static_cast<int>(eased * 256.0f);
    // 256 does not fit in the alpha byte: shifted by 24 bits it would drop out and leave the icon
    // transparent, so the end of the fade is returned as opaque white.
    if (alpha >= 256)
        return 0xFFFFFFFFu;
    // A curve may dip below zero; unclamped, a negative alpha would turn into a large one.
    return (static_cast<uint32_t>(alpha < 0 ? 0 : alpha) << 24) | 0x00FFFFFFu;
}

// Runs two independent clocks: the delay before the large icon is requested, and the fade once it
// is shown.
void CKivoMenuState::UpdateLargeIcon(float seconds)
{
    if (m_largeIconDelay > 0.0f) {
        m_largeIconDelay -= seconds;
        if (m_largeIconDelay <= 0.0f) {
            // Exactly 0 stops this clock, so the request goes out once for each delay.
            m_largeIconDelay = 0.0f;
            if (m_largeIconItem) {
                const int itemId = ItemIdOf(m_largeIconItem);
                // A row still waiting for its data has id 0, and one that already has its large
                // icon needs no second request.
                if (itemId > 0 && !HasImage(Child(m_largeIconItem, "large-icon-item")))
                    RequestIcon(SessionOf(m_application), itemId, 1);
            }
        }
    }
    if (m_largeIconFade > 0.0f) {
        m_largeIconFade -= seconds;
        // The clamp makes the last step land on t = 0, where the built-in formula is fully opaque,
        // however long the frame was.
        if (m_largeIconFade < 0.0f)
            m_largeIconFade = 0.0f;
        if (CWidget* large = Child(m_largeIconItem, "large-icon-item"))
            large->SetBlendColor(LargeIconBlend(m_largeIconFade));
    }
}

// Shows the large icon at once if the row already has it. Otherwise it is requested, and
// OnShopItemImage shows it when the bytes arrive.
int CKivoMenuState::OnShopItemShowLargeIcon(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (!sender)
        return 1;
    CWidget* large = Child(sender->GetParent(), "large-icon-item");
    CExpandable* item = CExpandable::FindAncestor(sender);
    if (HasImage(large)) {
        large->SetVisible(true);
        self->m_largeIconFade = kLargeIconFadeSeconds;
        sender->SetBlendColor(kTransparentWhite);
        // The fade started above acts on m_largeIconItem, so that has to be this row and not the
        // one opened before.
        if (item)
            self->m_largeIconItem = item;
    } else if (item) {
        RequestIcon(SessionOf(self->m_application), ItemIdOf(item), 1);
    }
    return 1;
}

int CKivoMenuState::OnShopItemHideLargeIcon(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    // While its alpha is still 0 the icon cannot be seen yet, and hiding it then would cancel a
    // fade that has just been set up.
    if (sender && (sender->GetBlendColor() >> 24) != 0) {
        sender->SetVisible(false);
        // Ends the fade, so UpdateLargeIcon stops changing the colour of an icon that is hidden.
        self->m_largeIconFade = 0.0f;
    }
    return 1;
}

// ---- Switching owned items ----

int CKivoMenuState::OnEnableItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CToggleButton* toggle = CToggleButton::Cast(sender);
    const int itemId = ItemIdOf(CExpandable::FindAncestor(sender));
    // Without an id or a record, as in a row whose data has not come, the tap is not passed on.
    const int at = itemId > 0 ? self->m_itemData.Find(itemId) : -1;
    if (!toggle || at < 0)
        return 1;
    const int state = toggle->GetState() ? 1 : 0;
    self->m_itemData.data[at].value.enabled = state;
    if (IKivoNetworkSession* session = SessionOf(self->m_application))
        session->SetItemEnabled(itemId, state);
    return 1;
}

// Brings the switches of the loaded rows in line with the answer. With itemId 7, state 1 and
// secondId 9, item 7 goes on and item 9 goes off.
void CKivoMenuState::OnUpdateItemStateResponse(int itemId, int state, const CKolvarString& text, int secondId)
{
    for (int i = 0; i < m_myItems.count; ++i) {
        CWidget* item = m_myItems.data[i].value;
        const int id = ItemIdOf(item);
        // -1 marks a row the answer does not concern, whose switches are left alone. The test for
        // a nonzero secondId below matters because rows without data also have id 0.
        int on = -1;
        if (id == itemId)
            on = state ? 1 : 0;
        else if (secondId != 0 && id == secondId)
            on = 0;
        if (on < 0)
            continue;
        // Both forms carry their own switch, so both are set, or expanding the row would show a
        // different state.
        for (const char* form : {"list_item_big", "list_item_small"})
            SetToggle(Child(Child(item, form), "enable-item"), on);
    }
    if (text.GetLength() == 0)
        m_gameDataReadyPending = 1;
    else
        ShowErrorDialog(0, text);
}

// ---- Coins ----

void CKivoMenuState::OnCoinBalance(int amount)
{
    // Stored before the check for a screen, so the amount is known even when there is no page to
    // show it on.
    m_coinAmount = amount;
    if (!m_pageView)
        return;
    CKolvarString text;
    text.Format(L"%d", amount);
    // The profile page shows the balance beside its own entry, not inside it.
    for (const char* path : {"//shop_root//kivocoins_amount", "//list_me//kivocoins_amount",
                             "//me_root//kivocoins_amount", "//generic_error_dialog_more_coins//coins-value"})
        if (CTextWidget* widget = CTextWidget::Cast(FindInPages(path)))
            widget->SetText(text);
}

int CKivoMenuState::OnBuyCoins(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CKivoplayApplication* application = self->m_application;
    if (!application)
        return 1;
    IKivoNetworkSession* session = application->GetNetworkSession();
    // The cast gives null for a null session as well as for one of another class; either way the
    // release number comes from the application.
    CKivoNetworkSession* real = dynamic_cast<CKivoNetworkSession*>(session);
    const int release = real ? real->GetReleaseNumber() : application->GetReleaseId();
    const CKolvarString forward = application->GetForwardPage();
    const CKolvarString token = application->GetSessionToken();
    const CKolvarString check = application->GetLinkCheck();
    const CKolvarString reseller = application->GetResellerId();
    CKivoLanguage* language = application->GetLanguage();
    const CKivoLanguageInfo* current = language ? language->GetCurrent() : nullptr;
    // Without a current language the address still has its lang field, only with nothing in it.
    const CKolvarString code = current ? current->code : CKolvarString();
    // The address carries the token and its check: it goes to the browser only, never to a log.
    CKolvarString url;
    // The arguments follow the placeholders in order and type. The strings are held in named
    // locals so that the buffers passed here stay valid during the call.
    url.Format(L"https://%s?link=add_coins&token=%s&check=%s&game=%d&release=%d&rid=%s&lang=%s",
               forward.GetBuffer(), token.GetBuffer(), check.GetBuffer(), application->GetGameId(), release,
               reseller.GetBuffer(), code.GetBuffer());
    application->OpenUrl(url);
    return 1;
}
