// The menu's purchases on the test X server: the kinds BuyItem carries from each list, the prices
// the confirmation shows, the error dialogs, the two forms of the confirmation, the lists the
// answers reload, the recipients and gift-item choices. The session records what reaches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "../net/DevServerFixture.h"
#include "../net/NetTestSupport.h"
#include "ImageWidget.h"
#include "InfiniteList.h"
#include "KolvarSurface.h"
#include "MenuTestSupport.h"

namespace {

using menutest::CMenuRun;
using menutest::HaveDisplay;
using menutest::Ids;
using menutest::kPng;
using menutest::Log;

// The purchase requests as "net ..." lines.
class CPurchaseSession : public CFakeNetworkSession {
public:
    // The session writes into a log it does not own, so the log has to outlive it.
    explicit CPurchaseSession(Log& log) : m_log(log) {}
    void RequestBuyItem(int itemId, int kind) override
    {
        m_log.push_back("net buy " + std::to_string(itemId) + " " + std::to_string(kind));
    }
    void ConfirmBuyItem(int itemId, int kind, const CKolvarArray<int>* ids) override
    {
        // A null id list and an empty one are different calls, so they log differently: null ends
        // the line with "short", while an empty list would end it with "[]". The tests rely on
        // this to tell the two forms of the confirmation apart.
        m_log.push_back("net confirm " + std::to_string(itemId) + " " + std::to_string(kind) +
                        (ids ? " [" + Ids(*ids) + "]" : " short"));
    }
    void ConfirmBuyPlayerItems(int playerId, int value1, const CKolvarArray<int>& ids) override
    {
        // The second number is logged as received, so a test pins it too: a gift to player 42 with
        // items 11 and 13 reads "net gifts 42 0 [11,13]".
        m_log.push_back("net gifts " + std::to_string(playerId) + " " + std::to_string(value1) + " [" + Ids(ids) +
                        "]");
    }
    void RequestPlayerGiftItems(int playerId) override { m_log.push_back("net gift items " + std::to_string(playerId)); }
    void RequestItemList(int kind) override { m_log.push_back("net items " + std::to_string(kind)); }
    void RequestCoinBalance() override { m_log.push_back("net coins"); }

private:
    Log& m_log;
};

using CPurchaseFactory = menutest::CSessionFactory<CPurchaseSession>;

// One shop list with a single row template. Screen() replaces LIST and the quoted "Y"; the quotes
// belong to the searched text, so a capital Y elsewhere could not be hit.
const char* const kItemList = R"(
        <element type="infinite_list" name="LIST" layout_mode="uniform_list">
          <position x="0" y="Y"/><size w="1" h="0.5"/><page-size value="3"/>
          <element type="expand_layout" name="item_template">
            <size w="1" h="0.1"/>
            <element type="button" name="buy"><size w="0.2" h="1"/></element>
            <element type="button" name="gift"><position x="0.2" y="0"/><size w="0.2" h="1"/></element>
            <element type="button" name="refill"><position x="0.4" y="0"/><size w="0.2" h="1"/></element>
          </element>
        </element>)";

// A selection dialog with the capitals PAGE, LIST, SHOW, LOAD and UNLOAD as placeholders. One test
// reads sixty rows as children of the list at once, so recheck it after changing the row height or
// the page size. The two children of the button are the marks the menu swaps when an entry is
// toggled.
const char* const kSelection = R"(
      <element name="PAGE">
        <size w="1" h="1"/>
        <element type="infinite_list" name="LIST" layout_mode="uniform_list">
          <size w="1" h="0.8"/><page-size value="20"/>
          <events><onshow action="SHOW"/><onloaditem action="LOAD"/><onforgetitem action="UNLOAD"/></events>
          <element name="item_template">
            <size w="1" h="0.01"/>
            <element type="text" name="item-name"><size w="0.6" h="1"/><text value=""/></element>
            <element type="text" name="price-value"><position x="0.6" y="0"/><size w="0.2" h="1"/><text value=""/></element>
            <element type="button" name="select-button">
              <position x="0.8" y="0"/><size w="0.2" h="1"/>
              <element name="selected"><size w="1" h="1"/></element>
              <element name="unselected"><size w="1" h="1"/></element>
            </element>
          </element>
        </element>
      </element>)";

// Serves both confirmations; PAGE, ICON and NAME are filled in by Screen(). The words "Confirm
// purchase" and "Buy" are the ones a test expects back when a purchase follows a gift, so they
// have to match the cases there.
const char* const kConfirm = R"(
      <element name="PAGE">
        <size w="1" h="1"/>
        <element type="image" name="ICON">
          <size w="0.2" h="0.2"/>
          <element name="placeholder"><size w="1" h="1"/></element>
        </element>
        <element type="text" name="NAME"><position x="0.3" y="0"/><size w="0.4" h="0.1"/><text value=""/></element>
        <element type="text" name="value_price"><position x="0.3" y="0.1"/><size w="0.4" h="0.1"/><text value=""/></element>
        <element type="text" name="title"><position x="0.3" y="0.2"/><size w="0.4" h="0.1"/><text value="Confirm purchase"/></element>
        <element type="text" name="gift-question"><position x="0.3" y="0.3"/><size w="0.4" h="0.1"/><text value=""/></element>
        <element type="button" name="confirm_buy_ok">
          <position x="0.3" y="0.4"/><size w="0.2" h="0.1"/>
          <element type="text" name="confirm_buy_ok_label"><size w="0.2" h="0.1"/><text value="Buy"/></element>
        </element>
      </element>)";

const char* const kError = R"(
      <element name="PAGE">
        <size w="1" h="1"/>
        <element type="text" name="error-text"><size w="1" h="0.2"/><text value=""/></element>
      </element>)";

// The search resumes behind the inserted text, so a replacement that contains the searched word is
// not replaced again. The searched text must not be empty: find would match at each position and
// the loop would not end.
std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string Screen()
{
    // The two lists are each half as high as their parent, at 0 and 0.5, so they lie one below the
    // other without overlapping.
    std::string lists = Replace(Replace(kItemList, "LIST", "shop_page_list"), "\"Y\"", "\"0\"") +
                        Replace(Replace(kItemList, "LIST", "my_items_page_list"), "\"Y\"", "\"0.5\"");
    // UNLOAD has to be replaced before LOAD, because it contains it: the other way round "UNLOAD"
    // would turn into "UNload_selection_list_item" and the event would name no such action. The
    // inserted names are lower case, so later replacements leave them alone.
    std::string dialogs =
        Replace(Replace(Replace(Replace(Replace(kSelection, "PAGE", "dialog_list_selection"), "LIST", "selection_list_content"),
                        "UNLOAD", "unload_selection_list_item"), "LOAD", "load_selection_list_item"),
                "SHOW", "show_selection_list") +
        Replace(Replace(Replace(Replace(Replace(kSelection, "PAGE", "dialog_gift_list_selection"), "LIST",
                                "selection_gift_list_content"),
                        "UNLOAD", "unload_selection_gift_list_item"), "LOAD", "load_selection_gift_list_item"),
                "SHOW", "show_selection_gift_list") +
        Replace(Replace(Replace(kConfirm, "PAGE", "confirm_buy_dialog"), "ICON", "item-icon"), "NAME", "item-name") +
        Replace(Replace(Replace(kConfirm, "PAGE", "confirm_buy_player_gift_dialog"), "ICON", "player-icon"), "NAME",
                "player-name") +
        Replace(kError, "PAGE", "generic_error_dialog") + Replace(kError, "PAGE", "generic_error_dialog_more_coins");
    // The dialogs are siblings of the root screens under menu_root, which makes them pages that
    // run.Page() can name. kivo_button stands outside menu_root on purpose of the tests: it has no
    // shop item, player or selection row above it, so it serves as the button that belongs to
    // nothing.
    return std::string(R"(<layout>
  <area width="800" height="480" name="landscape">
    <element type="page_layout" name="menu_root">
      <size w="1" h="1"/>
      <history max-size="10"/>
      <element name="startscreen_root"><size w="1" h="1"/></element>
      <element name="loginscreen_root"><size w="1" h="1"/></element>
      <element name="loading_dialog"><size w="1" h="1"/></element>
      <element name="players_root">
        <size w="1" h="1"/>
        <element type="expand_layout" name="player_a">
          <size w="1" h="0.2"/>
          <element type="button" name="gift_a"><size w="0.2" h="1"/></element>
        </element>
      </element>
      <element name="shop_root">
        <size w="1" h="1"/>)") +
           lists + R"(
      </element>)" + dialogs + R"(
    </element>
    <element name="kivo_button_root">
      <position x="0.9" y="0"/><size w="0.1" h="0.1"/>
      <element type="button" name="kivo_button"><size w="0.1" h="0.1"/></element>
    </element>
  </area>
</layout>
)";
}

void* IdData(int id)
{
    // The id itself becomes the pointer's value, not an address, so it must not be dereferenced.
    // Going through intptr_t widens the int with its sign, which lets -4 arrive as -4.
    return reinterpret_cast<void*>(static_cast<intptr_t>(id));
}

// The session's lines, made before the run whose application asks the factory for its session.
struct CPurchaseLog {
    // The flag is set in this constructor's body, which still runs before CMenuRun is constructed,
    // so the factory already knows which session to make when it is asked.
    explicit CPurchaseLog(bool real) { factory.real = real; }
    Log sent;
    // Declared after the log because it is initialised with it. Swapping the two members would
    // bind the factory to a log not yet constructed.
    CPurchaseFactory factory{sent};
};

// A run over the test screen; sent holds what reached the session.
class PurchaseRun : private CPurchaseLog, public CMenuRun {
public:
    // withTexts: the English texts of the build are loaded.
    explicit PurchaseRun(bool realSession = false, bool withTexts = false)
        : CPurchaseLog(realSession), CMenuRun(Screen(), &factory, withTexts)
    {
    }
    using CPurchaseLog::sent;

    // The first item of the list, filled as the shop fills it: its user data is the item id.
    CWidget* Item(const char* list, int itemId)
    {
        // The cast gives null when the name finds no infinite list, and the callers assert on the
        // returned item instead of crashing here.
        CInfiniteList* found = CInfiniteList::Cast(Find(list));
        if (!found)
            return nullptr;
        found->SetItemCount(1);
        // The row does not come from setting the count alone: the list is stepped twice, with no
        // time passing, before its children are read.
        found->Update(0.0f);
        found->Update(0.0f);
        if (found->GetChildren().count == 0)
            return nullptr;
        CWidget* item = found->GetChildren().data[0];
        // The id sits on the row, not on its buttons. The handlers are given a button and have to
        // find the row above it, which is why the tests press buttons that are children of this
        // item.
        item->SetUserData(IdData(itemId));
        return item;
    }
    CWidget* Button(CWidget* item, const char* name) { return item->FindChild(CKolvarString(name), -1); }
    // The list's rows after it has taken the count.
    CInfiniteList* Rows(const char* name, int (*show)(CWidget*, void*))
    {
        CInfiniteList* list = CInfiniteList::Cast(Find(name));
        if (!list)
            return nullptr;
        // The show handler is called directly, as the layout's onshow event would call it, so the
        // list takes the current number of entries even when the dialog is not the page shown.
        EXPECT_EQ(1, show(list, menu));
        // Same two steps as in Item(): the rows are read only after the list has worked through
        // its new count.
        list->Update(0.0f);
        list->Update(0.0f);
        return list;
    }
    void Answer(int itemId, int kind, const std::vector<std::pair<int, std::string>>& players,
                const char* error = "")
    {
        // The answer is handed straight to the menu, without a session or a server. The players
        // are added to the recipients already offered, so a test that needs a fresh list has to
        // empty it first, for example with OnCancelListSelection.
        CKolvarArray<BuyItemPlayerInfo> list;
        for (const auto& p : players) {
            BuyItemPlayerInfo info;
            info.playerId = p.first;
            info.name = CKolvarString(p.second.c_str());
            list.SetAtGrow(list.count, info);
        }
        // What follows depends on the arguments: with an error text an error dialog opens, with
        // players the recipients dialog, and with neither the confirmation.
        menu->OnBuyItemResponse(itemId, kind, CKolvarString(error), list);
    }
    void AddItem(int id, int price, int gift, int refill, const char* name, const char* display = "")
    {
        ShopItemData item;
        item.itemId = id;
        item.price = price;
        item.giftPrice = gift;
        item.refillPrice = refill;
        item.name = CKolvarString(name);
        item.displayName = CKolvarString(display);
        CKolvarArray<ShopItemData> items;
        items.SetAtGrow(0, item);
        // The menu looks up names and prices among the items it was sent, so this has to happen
        // before a confirmation is shown. A further call adds to what is known: item 11 is still
        // found after item 31 was added.
        menu->FillShopItemsList(0, items);
    }
    // The path starts at the dialog because the names inside it, such as item-name and
    // value_price, occur in other pages of the same layout.
    std::string ConfirmText(const char* name) { return Text((std::string("//confirm_buy_dialog//") + name).c_str()); }
    bool Shown(const char* path)
    {
        CWidget* w = menu->GetPageView()->FindByPath(CKolvarString(path));
        // A path that finds no widget counts as not shown, so a false result alone does not prove
        // that the widget exists and is hidden.
        return w && w->IsVisible();
    }
};

// These are plain statements without an enclosing block, so that run stays in the test's scope;
// the use supplies the last semicolon. A failed ASSERT returns from the test itself. Clearing the
// log at the end drops what starting the menu sent, so later comparisons begin with an empty log.
#define START_PURCHASES(run)              \
    MENU_SKIP_WITHOUT_DISPLAY();          \
    PurchaseRun run;                      \
    ASSERT_TRUE(run.started);             \
    ASSERT_EQ(1, run.sessionStatus);      \
    ASSERT_NE(nullptr, run.menu);         \
    run.sent.clear()

// The kind is made of two parts: the action in the low byte (0 buy, 1 gift, 2 refill) and 256 for
// the player's own items. A gift from that list is thus 256 + 1 = 257. Refill is the exception: it
// sends 256 + 2 = 258 from either list.
TEST(KivoMenuStatePurchases, EachListAndButtonSendsItsKindAndItemsWithoutAnIdSendNothing)
{
    START_PURCHASES(run);
    CWidget* shop = run.Item("shop_page_list", 11);
    CWidget* mine = run.Item("my_items_page_list", 31);
    ASSERT_NE(nullptr, shop);
    ASSERT_NE(nullptr, mine);
    struct Case {
        int (*action)(CWidget*, void*);
        CWidget* item;
        const char* button;
        const char* sent;
    } cases[] = {
        {&CKivoMenuState::OnBuyItem, shop, "buy", "net buy 11 0"},
        {&CKivoMenuState::OnBuyItem, mine, "buy", "net buy 31 256"},
        {&CKivoMenuState::OnRefillItem, mine, "refill", "net buy 31 258"},
        {&CKivoMenuState::OnRefillItem, shop, "refill", "net buy 11 258"},
        {&CKivoMenuState::OnBuyGift, shop, "gift", "net buy 11 1"},
        {&CKivoMenuState::OnBuyGift, mine, "gift", "net buy 31 257"},
    };
    for (const Case& c : cases) {
        // Without this the comparison of the whole log below would also see the previous case's
        // line.
        run.sent.clear();
        EXPECT_EQ(1, c.action(run.Button(c.item, c.button), run.menu));
        EXPECT_EQ((Log{c.sent}), run.sent) << c.sent;
    }
    // A gift empties the recipients an earlier answer left.
    run.Answer(11, 1, {{7, "Ann"}});
    // Checks the starting point, since the zero expected after the gift would prove nothing if the
    // answer had left no recipient.
    ASSERT_EQ(1, run.menu->GetRecipients().count);
    EXPECT_EQ(1, CKivoMenuState::OnBuyGift(run.Button(shop, "gift"), run.menu));
    EXPECT_EQ(0, run.menu->GetRecipients().count);

    // An item whose id has not arrived yet (or is not one) asks for nothing.
    run.sent.clear();
    // Zero stands for an id not set and -4 for a value outside the valid range; both have to stop
    // all three handlers before the session is reached. The handlers still return 1.
    for (int id : {0, -4}) {
        shop->SetUserData(IdData(id));
        EXPECT_EQ(1, CKivoMenuState::OnBuyItem(run.Button(shop, "buy"), run.menu));
        EXPECT_EQ(1, CKivoMenuState::OnRefillItem(run.Button(shop, "refill"), run.menu));
        EXPECT_EQ(1, CKivoMenuState::OnBuyGift(run.Button(shop, "gift"), run.menu));
    }
    // This button has no item above it, so the handler has to cope with finding no id at all.
    EXPECT_EQ(1, CKivoMenuState::OnBuyItem(run.Find("kivo_button"), run.menu));
    // The message is evaluated only when the check fails, that is when the log has an entry, so
    // front() is not called on an empty log.
    EXPECT_TRUE(run.sent.empty()) << run.sent.front();
}

// The price follows the kind. A plain purchase takes the price, a gift the gift price times the
// chosen recipients (40 * 3 = 120, and 0 with none), a refill the refill price. Item 11 has refill
// price 0 and shows its normal price 50 instead. Low bytes that name no known action, as in 3 and
// 0x1FF, show 0.
TEST(KivoMenuStatePurchases, TheConfirmationShowsThePriceOfTheKindAndTheCachedIconOrItsPlaceholders)
{
    START_PURCHASES(run);
    run.AddItem(11, 50, 40, 0, "sea", "Sea gems");
    // No display name is given, so the confirmation has to fall back to the plain name "Hint".
    run.AddItem(31, 10, 8, 5, "Hint");
    struct Case {
        int itemId;
        int kind;
        int recipients;  // chosen in the recipients dialog
        const char* name;
        const char* price;
    } cases[] = {
        {11, 0, 0, "Sea gems", "50"},   {11, 256, 0, "Sea gems", "50"}, {11, 1, 3, "Sea gems", "120"},
        {11, 257, 2, "Sea gems", "80"}, {11, 1, 0, "Sea gems", "0"},    {11, 258, 0, "Sea gems", "50"},
        {31, 258, 0, "Hint", "5"},      {31, 3, 0, "Hint", "0"},        {31, 0x1FF, 0, "Hint", "0"},
    };
    CWidget* dialog = run.Find("confirm_buy_dialog");
    ASSERT_NE(nullptr, dialog);
    for (const Case& c : cases) {
        // Empties the recipients of the previous case. Answers add to the list, so without this
        // the rows chosen below would belong to players offered earlier.
        EXPECT_EQ(1, CKivoMenuState::OnCancelListSelection(nullptr, run.menu));
        std::vector<std::pair<int, std::string>> players;
        // One player more than will be chosen is offered, so the price has to count chosen and not
        // offered players: for three recipients four are offered, and 40 * 4 = 160 would be wrong.
        // With no recipients the loop adds nobody, and the answer goes straight to the
        // confirmation.
        for (int i = 0; i < c.recipients + 1 && c.recipients > 0; ++i)
            players.push_back({100 + i, "P" + std::to_string(i)});
        run.Answer(c.itemId, c.kind, players);
        if (c.recipients > 0) {
            EXPECT_EQ("dialog_list_selection", run.Page());
            CInfiniteList* list = run.Rows("selection_list_content", &CKivoMenuState::OnShowSelectionList);
            ASSERT_NE(nullptr, list);
            // All but the first offered player chosen.
            for (int i = 1; i <= c.recipients; ++i)
                EXPECT_EQ(1, CKivoMenuState::OnSelectListItem(
                                 list->GetChildren().data[i]->FindChild(CKolvarString("select-button"), -1),
                                 run.menu));
            // Accepting the choice copies the selected ids into the pending purchase. The gift
            // price is multiplied by their number, so this has to come before the confirmation is
            // filled.
            EXPECT_EQ(1, CKivoMenuState::OnOkListSelection(nullptr, run.menu));
        } else {
            EXPECT_EQ("confirm_buy_dialog", run.Page());
        }
        // The handler is called with the dialog itself, so its texts are filled here whether or
        // not the page change has already run it.
        EXPECT_EQ(1, CKivoMenuState::OnShowConfirmBuyDialog(dialog, run.menu));
        EXPECT_EQ(c.name, run.ConfirmText("item-name")) << c.kind;
        EXPECT_EQ(c.price, run.ConfirmText("value_price")) << c.itemId << " kind " << c.kind;
        EXPECT_EQ(1, CKivoMenuState::OnCancelBuyConfirm(nullptr, run.menu));
        EXPECT_NE(nullptr, run.menu->GetPendingPurchase());  // cancelling keeps it
    }
    // No icon cached: the placeholder shows; with one, it is the image and the placeholder hides.
    CImageWidget* icon = CImageWidget::Cast(dialog->FindChild(CKolvarString("item-icon"), -1));
    ASSERT_NE(nullptr, icon);
    // The pending purchase is still the last case's item 31, and the icon name used below carries
    // that id. Changing the last case means changing the name too.
    EXPECT_EQ(nullptr, icon->GetImage());
    EXPECT_TRUE(run.Shown("//confirm_buy_dialog//placeholder"));
    // The image is delivered to a widget of the other dialog. That puts it into the cache under
    // its name without touching the icon tested here, so the confirmation has to find it by name.
    ASSERT_EQ(1, run.menu->ShowReceivedImage(run.Find("player-icon"), CKolvarString("shop:icon:31:0"),
                                             reinterpret_cast<const char*>(kPng), int(sizeof kPng)));
    CKolvarSurface* surface = run.app->FindSurface(CKolvarString("shop:icon:31:0"), nullptr);
    ASSERT_NE(nullptr, surface);
    // Gives back the reference taken by FindSurface. The pointer is kept just to compare it with
    // the icon's image.
    run.app->ReleaseSurface(surface);
    EXPECT_EQ(1, CKivoMenuState::OnShowConfirmBuyDialog(dialog, run.menu));
    EXPECT_EQ(surface, icon->GetImage());
    EXPECT_FALSE(run.Shown("//confirm_buy_dialog//placeholder"));
    // An item the lists never sent fills nothing.
    run.Answer(77, 0, {});
    EXPECT_EQ(1, CKivoMenuState::OnShowConfirmBuyDialog(dialog, run.menu));
    // The name of the previous item is still there, which shows that an unknown id leaves the
    // dialog's texts as they were.
    EXPECT_EQ("Hint", run.ConfirmText("item-name"));
}

// The wording depends on chosen recipients as well as on the kind. One recipient is named, several
// are counted, and a gift kind with nobody chosen is worded like a purchase. The cases alternate
// between the two, because the same dialog is reused and has to be restored each time.
TEST(KivoMenuStatePurchases, AGiftsConfirmationNamesItsRecipientsWhereAPurchaseKeepsItsWords)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    // Written out instead of using START_PURCHASES, because the expected sentences need the
    // English texts loaded, which the macro's default run does not do.
    PurchaseRun run(false, true);
    ASSERT_TRUE(run.started);
    ASSERT_NE(nullptr, run.menu);
    // Checked first, so a build without its text pack stops here with a hint where to look, not
    // with a row of wrong titles.
    ASSERT_EQ("Confirm gift", Narrow(run.app->GetText(170))) << "the English pack is built into " KOLVAR_BINARY_DIR
                                                                "/bin";
    run.AddItem(11, 50, 40, 0, "sea", "Sea gems");
    struct Case {
        int kind;
        std::vector<std::pair<int, std::string>> offered;
        std::vector<int> chosen;  // rows of the recipients dialog
        const char* title;
        const char* button;
        const char* question;  // empty: the item's name shows instead
    } cases[] = {
        {1, {{5, "anna"}, {6, "bob"}}, {0}, "Confirm gift", "Send", "Send Sea gems to anna?"},
        // A purchase after a gift has its own words back.
        {0, {}, {}, "Confirm purchase", "Buy", ""},
        {257, {{5, "anna"}, {6, "bob"}, {7, "cy"}}, {2}, "Confirm gift", "Send", "Send Sea gems to cy?"},
        {1, {{5, "anna"}, {6, "bob"}}, {0, 1}, "Confirm gift", "Send", "Send Sea gems to 2 players?"},
        // A gift without a chosen recipient is not confirmed as one.
        {1, {}, {}, "Confirm purchase", "Buy", ""},
        {1, {{5, "anna"}}, {}, "Confirm purchase", "Buy", ""},
        {258, {}, {}, "Confirm purchase", "Buy", ""},
    };
    CWidget* dialog = run.Find("confirm_buy_dialog");
    ASSERT_NE(nullptr, dialog);
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + ", " + std::to_string(c.chosen.size()) + " chosen");
        // Drops the recipients left by the case before, since the row numbers in chosen count from
        // the first entry of the list.
        EXPECT_EQ(1, CKivoMenuState::OnCancelListSelection(nullptr, run.menu));
        run.Answer(11, c.kind, c.offered);
        // With nobody offered there is no recipients dialog to go through, and the answer leads
        // directly to the confirmation.
        if (!c.offered.empty()) {
            CInfiniteList* list = run.Rows("selection_list_content", &CKivoMenuState::OnShowSelectionList);
            ASSERT_NE(nullptr, list);
            for (int row : c.chosen)
                EXPECT_EQ(1, CKivoMenuState::OnSelectListItem(
                                 list->GetChildren().data[row]->FindChild(CKolvarString("select-button"), -1),
                                 run.menu));
            // Pressed even when no row was chosen: the purchase then has an empty recipient list,
            // which is the case of a gift that must read like a purchase.
            EXPECT_EQ(1, CKivoMenuState::OnOkListSelection(nullptr, run.menu));
        }
        EXPECT_EQ(1, CKivoMenuState::OnShowConfirmBuyDialog(dialog, run.menu));
        EXPECT_EQ(c.title, run.ConfirmText("title"));
        EXPECT_EQ(c.button, run.ConfirmText("confirm_buy_ok_label"));
        // The expected question doubles as the flag: an empty string means that the purchase form
        // is expected.
        const bool gift = *c.question != 0;
        EXPECT_EQ(c.question, run.ConfirmText("gift-question"));
        // The question and the item's name replace each other, so exactly one of the two is
        // visible.
        EXPECT_EQ(gift, run.Shown("//confirm_buy_dialog//gift-question"));
        EXPECT_EQ(!gift, run.Shown("//confirm_buy_dialog//item-name"));
    }
}

// The error text decides that an answer has failed, and the code then picks the dialog: negative
// codes open the one for too few coins and ask for the balance, while zero and above open the
// general one. Code 0 with a text is therefore still an error, although as a kind it would be a
// plain purchase.
TEST(KivoMenuStatePurchases, ErrorTextsOpenTheirDialogAndTooFewCoinsAsksForTheBalance)
{
    START_PURCHASES(run);
    struct Case {
        int code;
        const char* page;
        Log sent;
    } cases[] = {
        {-1, "generic_error_dialog_more_coins", {"net coins"}},
        {-2, "generic_error_dialog_more_coins", {"net coins"}},
        {0, "generic_error_dialog", {}},
        {7, "generic_error_dialog", {}},
    };
    for (const Case& c : cases) {
        run.sent.clear();
        // Leaves the dialog of the previous case. Two neighbouring cases expect the same page, so
        // otherwise the second could pass without opening anything.
        run.Go("shop_root");
        // The code travels in the argument that carries the kind when the answer succeeds. The
        // player is offered on purpose, to see that a failed answer does not keep him.
        run.Answer(11, c.code, {{5, "Ann"}}, "Not enough coins");
        EXPECT_EQ(c.page, run.Page()) << c.code;
        EXPECT_EQ("Not enough coins", run.Text((std::string("//") + c.page + "//error-text").c_str()));
        EXPECT_EQ(c.sent, run.sent) << c.code;
        // The failed answer left no purchase and no recipients behind.
        EXPECT_EQ(nullptr, run.menu->GetPendingPurchase());
        EXPECT_EQ(0, run.menu->GetRecipients().count);
    }
    // The confirmations' answers and the gift list's go the same way.
    run.sent.clear();
    run.menu->OnConfirmBuyItemResponse(0, -1, CKolvarString("Not enough coins"));
    EXPECT_EQ("generic_error_dialog_more_coins", run.Page());
    run.menu->OnConfirmBuyPlayerItemsResponse(0, 4, CKolvarString("Gone"));
    EXPECT_EQ("generic_error_dialog", run.Page());
    // The first argument holds the error code here. In an answer without a text it is the player's
    // id, as in the gift test below.
    run.menu->OnPlayerGiftItems(-1, CKolvarString("Poor"), CKolvarArray<ShopItemData>());
    EXPECT_EQ("generic_error_dialog_more_coins", run.Page());
    run.menu->OnPlayerGiftItems(12, CKolvarString("No gifts"), CKolvarArray<ShopItemData>());
    EXPECT_EQ("generic_error_dialog", run.Page());
    // Four answers failed, but just the two with code -1 asked for the balance.
    EXPECT_EQ((Log{"net coins", "net coins"}), run.sent);
    EXPECT_EQ(nullptr, run.menu->GetPendingPlayerGift());
}

// Accepting sends the pending purchase and then frees it together with the recipients. The form
// depends on the ids chosen, not on the kind: a gift with nobody chosen passes a null list just
// like an ordinary purchase.
TEST(KivoMenuStatePurchases, TheConfirmationIsShortWithoutRecipientsLongWithThemAndFreesThePurchase)
{
    START_PURCHASES(run);
    // Without a purchase nothing goes.
    EXPECT_EQ(1, CKivoMenuState::OnOkBuyConfirm(nullptr, run.menu));
    EXPECT_TRUE(run.sent.empty());
    run.Answer(11, 0, {});
    EXPECT_EQ(1, CKivoMenuState::OnOkBuyConfirm(nullptr, run.menu));
    // Freed on sending, so a second press of the button would find no purchase and send nothing.
    EXPECT_EQ(nullptr, run.menu->GetPendingPurchase());
    // A gift whose recipients were offered but none chosen: the short form too.
    run.Answer(12, 1, {{5, "Ann"}, {6, "Bob"}, {7, "Cid"}});
    EXPECT_EQ(1, CKivoMenuState::OnOkListSelection(nullptr, run.menu));
    EXPECT_EQ(1, CKivoMenuState::OnOkBuyConfirm(nullptr, run.menu));
    EXPECT_EQ(0, run.menu->GetRecipients().count);
    // Two chosen, in list order.
    run.Answer(21, 257, {{5, "Ann"}, {6, "Bob"}, {7, "Cid"}});
    CInfiniteList* list = run.Rows("selection_list_content", &CKivoMenuState::OnShowSelectionList);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(3, list->GetChildren().count);
    EXPECT_EQ("Bob", run.Text("//selection_list_content//1//item-name"));
    // The rows are pressed in reverse, 2 before 0, yet the ids below come out as "5,7": they are
    // gathered by walking the recipients in list order, not in the order of the presses.
    for (int row : {2, 0})
        EXPECT_EQ(1, CKivoMenuState::OnSelectListItem(
                         list->GetChildren().data[row]->FindChild(CKolvarString("select-button"), -1), run.menu));
    // The two marks of a button are complementary. Row 2 was pressed and row 1 was not, so both
    // directions are checked.
    EXPECT_TRUE(run.Shown("//selection_list_content//2//selected"));
    EXPECT_FALSE(run.Shown("//selection_list_content//2//unselected"));
    EXPECT_FALSE(run.Shown("//selection_list_content//1//selected"));
    EXPECT_TRUE(run.Shown("//selection_list_content//1//unselected"));
    EXPECT_EQ(1, CKivoMenuState::OnOkListSelection(nullptr, run.menu));
    // Has to be read before the confirmation is accepted, because that frees the purchase.
    EXPECT_EQ("5,7", Ids(run.menu->GetPendingPurchase()->recipientIds));
    EXPECT_EQ(1, CKivoMenuState::OnOkBuyConfirm(nullptr, run.menu));
    // The log was not cleared between the three purchases, so this one comparison also proves that
    // none of them was sent twice.
    EXPECT_EQ((Log{"net confirm 11 0 short", "net confirm 12 1 short", "net confirm 21 257 [5,7]"}), run.sent);
    // A cancelled choice drops the recipients; the purchase stays for the next answer to reset.
    run.Answer(21, 1, {{5, "Ann"}});
    EXPECT_EQ(1, CKivoMenuState::OnCancelListSelection(nullptr, run.menu));
    EXPECT_EQ(0, run.menu->GetRecipients().count);
    // The pending purchase is replaced by the next answer, so a leftover one does no harm to the
    // next item bought.
    EXPECT_NE(nullptr, run.menu->GetPendingPurchase());
}

// The list to fetch is derived from the code by its 256 range: 0 to 255 ask for list 0 and 256 to
// 511 for list 1. Both edges, 255/256 and 511/512, are among the cases. Codes outside these
// ranges, 512 and -3, are passed on unchanged.
TEST(KivoMenuStatePurchases, TheConfirmationAnswerReloadsTheListOfItsKindAndAsksForIt)
{
    START_PURCHASES(run);
    struct Case {
        int code;
        Log sent;
    } cases[] = {
        {0, {"net items 0"}},   {1, {"net items 0"}},   {255, {"net items 0"}},
        {256, {"net items 1"}}, {257, {"net items 1"}}, {511, {"net items 1"}},
        {512, {"net items 512"}}, {-3, {"net items -3"}},
    };
    for (const Case& c : cases) {
        run.sent.clear();
        // The empty text marks the answer as a success; with a text the same code would open an
        // error dialog and fetch no list.
        run.menu->OnConfirmBuyItemResponse(480, c.code, CKolvarString());
        EXPECT_EQ(c.sent, run.sent) << c.code;
    }
}

TEST(KivoMenuStatePurchases, GiftsToOnePlayerTotalTheChosenPricesFromZeroEachTime)
{
    START_PURCHASES(run);
    // The player comes from the item's record.
    PlayerListItem player;
    player.playerId = 42;
    player.name = CKolvarString("Bea");
    // For a player's row the user data is the address of its record, unlike the shop rows, where
    // it is the id itself. The record has to live as long as its button may be pressed.
    run.Find("player_a")->SetUserData(&player);
    EXPECT_EQ(1, CKivoMenuState::OnBuyPlayerGift(run.Find("gift_a"), run.menu));
    EXPECT_EQ((Log{"net gift items 42"}), run.sent);
    // The name is remembered when the gift button is pressed, since the later answer carries just
    // the player's id. The confirmation takes it from there.
    EXPECT_EQ("Bea", Narrow(run.menu->GetGiftPlayerName()));
    // An empty list makes the record but shows nothing.
    run.Go("players_root");
    run.menu->OnPlayerGiftItems(42, CKolvarString(), CKolvarArray<ShopItemData>());
    EXPECT_EQ("players_root", run.Page());
    ASSERT_NE(nullptr, run.menu->GetPendingPlayerGift());

    CKolvarArray<ShopItemData> gifts;
    // Rows 0 and 2 are chosen later, so the total is 30 + 45 = 75; the unchosen 12 would make it
    // 87.
    const int prices[] = {30, 12, 45};
    for (int i = 0; i < 3; ++i) {
        ShopItemData item;
        item.itemId = 11 + i;
        item.giftPrice = prices[i];
        item.name = CKolvarString("name");
        // The middle gift has no display name, so its row has to show the plain name.
        item.displayName = CKolvarString(i == 1 ? "" : "Shown");
        gifts.SetAtGrow(i, item);
    }
    run.menu->OnPlayerGiftItems(42, CKolvarString(), gifts);
    EXPECT_EQ("dialog_gift_list_selection", run.Page());
    CInfiniteList* list = run.Rows("selection_gift_list_content", &CKivoMenuState::OnShowSelectionGiftList);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(3, list->GetChildren().count);
    EXPECT_EQ("name", run.Text("//selection_gift_list_content//1//item-name"));
    EXPECT_EQ("Shown", run.Text("//selection_gift_list_content//2//item-name"));
    EXPECT_EQ("45", run.Text("//selection_gift_list_content//2//price-value"));
    for (int row : {0, 2})
        EXPECT_EQ(1, CKivoMenuState::OnSelectGiftListItem(
                         list->GetChildren().data[row]->FindChild(CKolvarString("select-button"), -1), run.menu));
    // Accepting twice gives the same result, because the total and the ids are built anew each
    // time. If they were added to the old ones, the second round would give 150 and "11,13,11,13".
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(1, CKivoMenuState::OnOkGiftListSelection(nullptr, run.menu));
        EXPECT_EQ(75, run.menu->GetPendingPlayerGift()->total) << round;
        EXPECT_EQ("11,13", Ids(run.menu->GetPendingPlayerGift()->itemIds));
    }
    CWidget* dialog = run.Find("confirm_buy_player_gift_dialog");
    EXPECT_EQ(1, CKivoMenuState::OnShowConfirmBuyPlayerGiftDialog(dialog, run.menu));
    EXPECT_EQ("Bea", run.Text("//confirm_buy_player_gift_dialog//player-name"));
    EXPECT_EQ("75", run.Text("//confirm_buy_player_gift_dialog//value_price"));
    EXPECT_TRUE(run.Shown("//confirm_buy_player_gift_dialog//placeholder"));
    EXPECT_EQ(1, CKivoMenuState::OnCancelBuyPlayerGiftConfirm(nullptr, run.menu));
    // Cancelling the confirmation keeps the record, and the next press below needs it.
    ASSERT_NE(nullptr, run.menu->GetPendingPlayerGift());
    run.sent.clear();
    EXPECT_EQ(1, CKivoMenuState::OnOkBuyPlayerGiftConfirm(nullptr, run.menu));
    // Items are sent by id, without the total of 75 shown to the player.
    EXPECT_EQ((Log{"net gifts 42 0 [11,13]"}), run.sent);
    EXPECT_EQ(nullptr, run.menu->GetPendingPlayerGift());
    EXPECT_EQ(0, run.menu->GetGiftItems().count);
    // Without a pending gift nothing more goes.
    EXPECT_EQ(1, CKivoMenuState::OnOkBuyPlayerGiftConfirm(nullptr, run.menu));
    // Both handlers have to manage without a record, because sending has just freed it. The log
    // stays at the one line from before.
    EXPECT_EQ(1, CKivoMenuState::OnOkGiftListSelection(nullptr, run.menu));
    EXPECT_EQ(1u, run.sent.size());
    // A player item without its record asks for nothing.
    run.Find("player_a")->SetUserData(nullptr);
    // The row is there but holds no record, so the handler has to check the pointer before reading
    // an id from it.
    EXPECT_EQ(1, CKivoMenuState::OnBuyPlayerGift(run.Find("gift_a"), run.menu));
    EXPECT_EQ(1u, run.sent.size());
    // Gifts for another player start from an empty list, though the last ones were left unanswered.
    run.Find("player_a")->SetUserData(&player);
    run.menu->OnPlayerGiftItems(42, CKolvarString(), gifts);
    EXPECT_EQ(1, CKivoMenuState::OnBuyPlayerGift(run.Find("gift_a"), run.menu));
    run.menu->OnPlayerGiftItems(42, CKolvarString(), gifts);
    // The press on the gift button emptied the list between the two answers. Without that the
    // second answer would add its three gifts to the first three and make six.
    EXPECT_EQ(3, run.menu->GetGiftItems().count);
    // A match's start and its end each empty the offered gifts.
    for (int end = 0; end < 2; ++end) {
        // Empties the list left by the step before, so each round starts with exactly the three
        // gifts just offered.
        EXPECT_EQ(1, CKivoMenuState::OnCancelGiftListSelection(nullptr, run.menu));
        run.menu->OnPlayerGiftItems(42, CKolvarString(), gifts);
        ASSERT_EQ(3, run.menu->GetGiftItems().count);
        if (end)
            run.menu->OnMatchEnded();
        else
            run.menu->OnMatchStarted();
        EXPECT_EQ(0, run.menu->GetGiftItems().count) << end;
    }
}

// Rows refer to entries of an array that moves when it grows, so a row tied to an address would be
// left behind. The test lets the array grow while rows are loaded, then checks that a press still
// reaches the entry of its own row.
TEST(KivoMenuStatePurchases, RecipientsAnsweredWhileTheDialogShowsKeepEveryButtonOnItsOwnEntry)
{
    START_PURCHASES(run);
    // Three answers of twenty: the array behind the rows grows twice while they are loaded.
    std::vector<std::pair<int, std::string>> players;
    for (int i = 0; i < 20; ++i)
        players.push_back({1000 + i, "P" + std::to_string(i)});
    run.Go("shop_root");
    run.Answer(11, 1, players);
    // The dialog's list takes the count as it shows.
    EXPECT_EQ("dialog_list_selection", run.Page());
    // One second of frames through the menu, so here the dialog's own show and load events run,
    // where the other tests call the handlers directly.
    for (int frame = 0; frame < 30; ++frame)
        run.menu->Update(1.0f / 30);
    // Proves that the count arrived by the events alone, before Rows() sets it again below.
    EXPECT_EQ(20, CInfiniteList::Cast(run.Find("selection_list_content"))->GetItemCount());
    CInfiniteList* list = run.Rows("selection_list_content", &CKivoMenuState::OnShowSelectionList);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(20, list->GetChildren().count);
    // Two more answers with the ids moved on by 20 each time, giving 1000 to 1059 altogether. The
    // twenty rows loaded before are neither reloaded nor updated in between.
    for (int answer = 1; answer < 3; ++answer) {
        for (auto& p : players)
            p.first += 20;
        run.Answer(11, 1, players);
    }
    ASSERT_EQ(60, run.menu->GetRecipients().count);
    // Presses the buttons of the rows that are loaded, not of all recipients. It holds list by
    // reference, so it follows the new pointer assigned further down.
    auto pressAll = [&] {
        for (int i = 0; i < list->GetChildren().count; ++i)
            EXPECT_EQ(1, CKivoMenuState::OnSelectListItem(
                             list->GetChildren().data[i]->FindChild(CKolvarString("select-button"), -1), run.menu));
    };
    // Twenty rows are loaded while sixty entries exist, so this selects entries 0 to 19 and leaves
    // 20 to 59 alone.
    pressAll();
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(i < 20 ? 1 : 0, run.menu->GetRecipients().data[i].selected) << i;
    // Shown again with all sixty: every button flips its own entry once more.
    list = run.Rows("selection_list_content", &CKivoMenuState::OnShowSelectionList);
    ASSERT_EQ(60, list->GetChildren().count);
    // Rows loaded again have to show the state kept in their entries: 5 was selected in the first
    // round and 45 was not.
    EXPECT_TRUE(run.Shown("//selection_list_content//5//selected"));
    EXPECT_FALSE(run.Shown("//selection_list_content//45//selected"));
    // Now all sixty rows exist, and each press flips its entry: 0 to 19 go off and 20 to 59 go on,
    // the reverse of the first round.
    pressAll();
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(i < 20 ? 0 : 1, run.menu->GetRecipients().data[i].selected) << i;
    EXPECT_EQ(1, CKivoMenuState::OnOkListSelection(nullptr, run.menu));
    std::string expected;
    // Builds "1020,1021,...,1059", the ids of the forty entries still selected, in list order.
    for (int i = 20; i < 60; ++i)
        expected += (i > 20 ? "," : "") + std::to_string(1000 + i);
    EXPECT_EQ(expected, Ids(run.menu->GetPendingPurchase()->recipientIds));
    // A button whose row was forgotten, or that never had a row, toggles nothing.
    CWidget* button = list->GetChildren().data[0]->FindChild(CKolvarString("select-button"), -1);
    // The unload handler cuts the tie between the row and its entry, while the row widget itself
    // stays in the list and its button can still be pressed.
    EXPECT_EQ(1, CKivoMenuState::OnUnloadSelectionListItem(list->GetChildren().data[0], run.menu));
    EXPECT_EQ(1, CKivoMenuState::OnSelectListItem(button, run.menu));
    EXPECT_EQ(1, CKivoMenuState::OnSelectListItem(run.Find("kivo_button"), run.menu));
    // Entry 0 was off after the second round, so a press that still reached it would show as 1.
    EXPECT_EQ(0, run.menu->GetRecipients().data[0].selected);
    // Emptied while rows still point at entries: their buttons then reach nothing.
    EXPECT_EQ(1, CKivoMenuState::OnCancelListSelection(nullptr, run.menu));
    // Row 3 was not unloaded and still refers to the fourth entry, but the list is empty now. The
    // handler has to compare with the present count before it touches an entry.
    EXPECT_EQ(1, CKivoMenuState::OnSelectListItem(
                     list->GetChildren().data[3]->FindChild(CKolvarString("select-button"), -1), run.menu));
    EXPECT_EQ(0, run.menu->GetRecipients().count);
}

// ---- Against the development server, with the real session ----

// The elements and the octets of the messages of that type the server received, from its log.
std::vector<std::pair<std::string, std::string>> Received(const DevServerFixture& server, int type)
{
    std::vector<std::pair<std::string, std::string>> out;
    // The whole log is read again on each call, so the function can be polled while the server is
    // still writing.
    std::ifstream log(server.LogPath());
    // The comma after the number is part of the search, so looking for type 9 would not match type
    // 92.
    const std::string kind = "\"type\": " + std::to_string(type) + ", ";
    for (std::string line; std::getline(log, line);) {
        // The log holds both directions; lines for messages the server sent itself are skipped.
        if (line.find("\"direction\": \"in\"") == std::string::npos || line.find(kind) == std::string::npos)
            continue;
        const size_t at = line.find("\"elements\": ");
        const size_t end = line.find(", \"hex\": \"");
        // A line lacking one of the two markers is left out, so one that is not completely written
        // yet is not counted up to that point.
        if (at == std::string::npos || end == std::string::npos)
            continue;
        const size_t hexEnd = line.find('"', end + 10);
        // 12 is the length of the text before the elements and 10 that of the text before the
        // octets, quotes and blanks included. They have to change with the search strings above.
        out.push_back({line.substr(at + 12, end - at - 12), line.substr(end + 10, hexEnd - end - 10)});
    }
    return out;
}

// pyasn1's encoding of one value of the reference's notation, in hex.
std::string Reference(const std::string& expression)
{
    std::string output;
    // Quoting keeps the expression, with its brackets and blanks, one argument for the script.
    const std::string command = std::string(KOLVAR_PYTHON) + " " + KOLVAR_SOURCE_DIR + "/tests/net/ber_reference.py " +
                                ShellQuote(expression);
    // This text is not hex, so a comparison with a message's octets fails visibly instead of
    // matching by accident.
    if (RunCommand(command, &output) != 0)
        return "<failed>";
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

TEST(KivoMenuStatePurchasesServer, ConfirmationsReachTheServerInBothFormsAndItsAnswersRefetchTheLists)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    // Declared before the run, so the run with its connection is destroyed first and the server
    // last.
    DevServerFixture server;
    ASSERT_TRUE(server.Start({})) << server.ErrorText();
    PurchaseRun run(true);
    ASSERT_TRUE(run.started);
    // The exchanges are what counts here: the frames are stepped without drawing, so the software
    // GL driver's own compiled code (which the leak checker cannot trace) is not built.
    run.app->drawing = false;
    run.menu->SetDefaultServer(CKolvarString("127.0.0.1"), server.Port("lobby"));
    run.menu->LoginAsGuest();
    // The login takes several exchanges, so frames are run until the state is reached. The
    // purchases below need the session to be logged in.
    ASSERT_TRUE(run.Pump([&] { return run.menu->GetLoginState() == 2; }));

    // A shop item bought: the server answers with the confirmation at once.
    CWidget* shop = run.Item("shop_page_list", 11);
    ASSERT_NE(nullptr, shop);
    EXPECT_EQ(1, CKivoMenuState::OnBuyItem(shop->FindChild(CKolvarString("buy"), -1), run.menu));
    ASSERT_TRUE(run.Pump([&] { return run.Page() == "confirm_buy_dialog"; }));
    ASSERT_NE(nullptr, run.menu->GetPendingPurchase());
    EXPECT_EQ(11, run.menu->GetPendingPurchase()->itemId);
    EXPECT_EQ(0, run.menu->GetPendingPurchase()->kind);
    // Lists may already have been requested before the purchase, so the later checks count from
    // this number and not from zero.
    const size_t listsBefore = Received(server, 92).size();
    EXPECT_EQ(1, CKivoMenuState::OnOkBuyConfirm(nullptr, run.menu));
    // The answer (kind 0) refetches the shop's groups.
    ASSERT_TRUE(run.Pump([&] { return Received(server, 92).size() == listsBefore + 1; }));
    EXPECT_EQ("{\"0\": 0}", Received(server, 92).back().first);
    // Without recipients the short form: octet for octet the message of two integers.
    ASSERT_EQ(1u, Received(server, 104).size());
    const std::string shortForm = Received(server, 104)[0].second;
    // The octets are compared with those of an independent encoder, so an error shared by the
    // client and the server's decoder would still show.
    EXPECT_EQ(Reference("M(104, [I(0, 11), I(1, 0)])"), shortForm);
    std::string structure;
    EXPECT_EQ(0, OpensslStructure(FromHex(shortForm), &structure));
    // Each of the two integers takes three octets, for tag, length and one value, which gives the
    // 6 octets of content in the outer element.
    EXPECT_EQ("0:c104:6 1:p0:1 1:p1:1", structure);

    // A gift to one chosen recipient: the long form with the id list.
    run.Answer(12, 257, {{901, "Amber"}, {902, "Basil"}});
    // The two recipients were given to the menu locally, not offered by the server. From here on
    // the choice and the confirmation go through the real session.
    CInfiniteList* list = run.Rows("selection_list_content", &CKivoMenuState::OnShowSelectionList);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(2, list->GetChildren().count);
    EXPECT_EQ(1, CKivoMenuState::OnSelectListItem(
                     list->GetChildren().data[1]->FindChild(CKolvarString("select-button"), -1), run.menu));
    EXPECT_EQ(1, CKivoMenuState::OnOkListSelection(nullptr, run.menu));
    EXPECT_EQ(1, CKivoMenuState::OnOkBuyConfirm(nullptr, run.menu));
    ASSERT_TRUE(run.Pump([&] { return Received(server, 92).size() == listsBefore + 2; }));
    // Kind 257 lies in the range of the player's own items, so list 1 is fetched this time.
    EXPECT_EQ("{\"0\": 1}", Received(server, 92).back().first);
    ASSERT_EQ(2u, Received(server, 104).size());
    // The first two integers are encoded as in the short form, followed by the id list, which
    // holds just the second player, the one pressed.
    EXPECT_EQ(Reference("M(104, [I(0, 12), I(1, 257), FL(2, [902])])"), Received(server, 104)[1].second);

    // With the coins gone, the purchase answer opens the more-coins dialog and asks for the balance.
    std::string answer = server.Control("list"), link;
    // Each match overwrites the link, so the last lobby entry wins. The link is the word between
    // the preceding blank and ":lobby:". In "ok 7:lobby:" the match is at 4 and the blank at 2, so
    // one character from position 3 is taken: "7".
    for (size_t at = answer.find(":lobby:"); at != std::string::npos; at = answer.find(":lobby:", at + 1))
        link = answer.substr(answer.rfind(' ', at) + 1, at - answer.rfind(' ', at) - 1);
    // The balance is changed on the server alone; the menu learns of it through the failed
    // purchase that follows.
    ASSERT_EQ("ok 0", server.Control("coins " + link + " 0"));
    // Taken before the purchase, so that the request the error dialog causes can be told from
    // earlier ones.
    const size_t balances = Received(server, 90).size();
    // The shop's list was built again by the answers: its first item anew.
    shop = run.Item("shop_page_list", 11);
    ASSERT_NE(nullptr, shop);
    EXPECT_EQ(1, CKivoMenuState::OnBuyItem(shop->FindChild(CKolvarString("buy"), -1), run.menu));
    ASSERT_TRUE(run.Pump([&] { return run.Page() == "generic_error_dialog_more_coins"; }));
    EXPECT_EQ("Not enough coins", run.Text("//generic_error_dialog_more_coins//error-text"));
    // The dialog can appear before the server has logged the balance request, so this waits for it
    // too.
    ASSERT_TRUE(run.Pump([&] { return Received(server, 90).size() == balances + 1; }));
}

}  // namespace
