// The shop and my-items lists on the test X server: groups and their empty state, the owned
// items shown by their group's type, icons and the large icon's fade, switching items and the
// switch answers, the coin balance and the coin web page. The session records what reaches it;
// the language texts are "T<n>", the time texts "T<n> %d".
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../app/AppTestSupport.h"
#include "../app/FakeNetworkSession.h"
#include "../dbus/PrivateBus.h"
#include "Button.h"
#include "Expandable.h"
#include "ImageWidget.h"
#include "InfiniteList.h"
#include "KivoDevice.h"
#include "KivoHostedGame.h"
#include "KivoMenuState.h"
#include "KivoNetConnection.h"
#include "KivoNetworkSession.h"
#include "KivoSessionFactory.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarApplication.h"
#include "MenuTestSupport.h"
#include "PageView.h"
#include "TextWidget.h"
#include "ToggleButton.h"

namespace {

using Log = std::vector<std::string>;

using menutest::Ids;
using menutest::kPng;

// The hosted game each run gives its setup: entering answers 1 and no match is ever active.
class CShopGame : public CKivoHostedGame {
public:
    int Enter() override { return 1; }
    int IsMatchActive() override { return 0; }
};

// The shop's requests, one line each; a token and check of its own for the coin page.
class CShopSession : public CFakeNetworkSession {
public:
    // The log is held by reference, so it has to outlive the session; CShopRun's base order sees
    // to that.
    explicit CShopSession(Log& log) : m_log(log) {}
    void RequestCoinBalance() override { m_log.push_back("coins"); }
    void RequestItemList(int kind) override { m_log.push_back("item list " + std::to_string(kind)); }
    void RequestShopItems(int kind, int count, int offset) override
    {
        m_log.push_back("items " + std::to_string(kind) + " " + std::to_string(count) + " " + std::to_string(offset));
    }
    // The size is 0 for the small icon and 1 for the large one, so a request for item 5's large
    // icon reads "images 5 1".
    void RequestShopItemImages(const CKolvarArray<int>& ids, int size) override
    {
        m_log.push_back("images " + Ids(ids) + " " + std::to_string(size));
    }
    void SetItemEnabled(int id, int flag) override
    {
        m_log.push_back("enable " + std::to_string(id) + " " + std::to_string(flag));
    }
    // Connecting does nothing and calls no observer, so a run on this session never gets a login
    // answer through it.
    void Connect(const CKolvarString&, int, LoginObserver*) override {}
    const CKolvarString& GetToken() override { return token; }
    const CKolvarString& GetLinkCheck() override { return check; }
    // Public, so that the coin page test can set both after the run has made its session; the
    // getters hand out references to them.
    CKolvarString token;
    CKolvarString check;

private:
    Log& m_log;
};

using CShopFactory = menutest::CSessionFactory<CShopSession>;

// The time texts take their number; 187 to 189 are shown without it.
const wchar_t* TextFormat(int number)
{
    // These are formats for the text number itself, so the doubled percent leaves a "%d" behind:
    // 193 becomes "T193 %d", which a span of 120 s then turns into "T193 2". 184, 185 and 191 take
    // no number and become plain "T184" and so on.
    return number >= 186 && number <= 197 && number != 191 ? L"T%d %%d" : L"T%d";
}

// One form of an item: the small one with its icon, name, price or pieces and switch; the big
// one with the texts and the grid of buttons, the large icon and the button that shows it.
const char* const kItemTemplate = R"(
          <element type="expand_layout" name="item_template">
            <size w="1" h="0.1"/>
            <height value="0.1"/><height value="0.4"/>
            <events><onendexpand action="shop_item_end_expand"/></events>
            <element name="list_item_small">
              <size w="1" h="0.1"/>
              <element type="image" name="icon-item"><size w="0.05" h="0.05"/>
                <element type="image" name="icon-placeholder"><size w="0.05" h="0.05"/></element>
              </element>
              <element type="text" name="item_name"><size w="0.2" h="0.05"/><text value=""/></element>
              <element type="text" name="price-value"><size w="0.1" h="0.05"/><text value=""/></element>
              <element type="text" name="value_pcs"><size w="0.1" h="0.05"/><text value=""/></element>
              <element type="toggle_button" name="enable-item"><size w="0.1" h="0.05"/>
                <events><onclick action="enable_item"/></events></element>
            </element>
            <element name="list_item_big">
              <size w="1" h="0.4"/>
              <element type="image" name="icon-item"><size w="0.1" h="0.1"/></element>
              <element type="button" name="show-large-icon"><size w="0.1" h="0.1"/></element>
              <element type="button" name="large-icon-item"><size w="0.2" h="0.2"/><flags visible="0"/></element>
              <element type="text" name="item_name"><size w="0.2" h="0.05"/><text value=""/></element>
              <element type="text" name="item_descshort"><size w="0.2" h="0.05"/><text value=""/></element>
              <element type="text" name="info_descfull"><size w="0.2" h="0.05"/><text value=""/></element>
              <element type="text" name="info_message"><size w="0.2" h="0.05"/><text value=""/></element>
              <element type="grid_layout" name="button-grid">
                <size w="1" h="0.1"/>
                <element type="toggle_button" name="enable-item"><size w="0.1" h="0.05"/></element>
                <element type="button" name="gift-button"><size w="0.1" h="0.05"/>
                  <element type="text" name="gift_price"><size w="0.1" h="0.05"/><text value=""/></element></element>
                <element type="button" name="buy-button"><size w="0.1" h="0.05"/>
                  <element type="text" name="item_price"><size w="0.1" h="0.05"/><text value=""/></element></element>
                <element type="button" name="refill-button"><size w="0.1" h="0.05"/>
                  <element type="text" name="refill_price"><size w="0.1" h="0.05"/><text value=""/></element></element>
              </element>
            </element>
          </element>)";

// Builds one list page. The shop and the owned items share this tree and differ in the page and
// list names and in their load, unload and batch actions; groups load through the same action in
// both. "no_results" starts hidden and "loading" starts visible, so a test that sees them the
// other way round knows the menu changed them.
std::string ListPage(const char* page, const char* list, const char* load, const char* unload, const char* batch)
{
    return std::string("      <element name=\"") + page + "\">\n        <size w=\"1\" h=\"1\"/>\n" +
           "        <element type=\"text\" name=\"no_results\"><size w=\"1\" h=\"0.1\"/><text value=\"none\"/>"
           "<flags visible=\"0\"/></element>\n"
           "        <element type=\"text\" name=\"loading\"><size w=\"1\" h=\"0.1\"/><text value=\"...\"/></element>\n"
           "        <element type=\"infinite_list\" name=\"" + list + "\">\n"
           "          <position x=\"0\" y=\"0.1\"/><size w=\"1\" h=\"0.9\"/>\n"
           "          <events><onloaditem action=\"" + load + "\"/><onforgetitem action=\"" + unload +
           "\"/><onloaditembatch action=\"" + batch + "\"/><onloadgroup action=\"load_shop_group\"/></events>\n"
           "          <element name=\"group_template\"><size w=\"1\" h=\"0.05\"/>"
           "<element type=\"text\" name=\"label\"><size w=\"1\" h=\"0.05\"/><text value=\"\"/></element></element>" +
           kItemTemplate + "\n        </element>\n      </element>\n";
}

// The whole layout for one landscape area of 800 x 480, the size the resize test passes again.
// Besides the two list pages it has the pages the tests navigate to or read: the error pages and
// the four places where a coin amount is shown.
std::string Screen()
{
    return std::string(R"(<layout>
  <actions>
    <action name="shop_item_end_expand"><trigger action="shop_item_end_expand"/></action>
  </actions>
  <area width="800" height="480" name="landscape">
    <element type="page_layout" name="menu_root">
      <size w="1" h="1"/>
      <history max-size="10"/>
      <element name="startscreen_root"><size w="1" h="1"/></element>
      <element name="loading_dialog"><size w="1" h="1"/></element>
      <element name="shop_root">
        <size w="1" h="1"/>
        <element type="text" name="kivocoins_amount"><size w="0.2" h="0.1"/><text value=""/></element>
      </element>
      <element name="list_me">
        <size w="1" h="1"/>
        <element type="text" name="kivocoins_amount"><size w="0.2" h="0.1"/><text value=""/></element>
      </element>
      <element name="me_root">
        <size w="1" h="1"/>
        <element type="text" name="kivocoins_amount"><size w="0.2" h="0.1"/><text value=""/></element>
      </element>
      <element name="generic_error_dialog">
        <size w="1" h="1"/>
        <element type="text" name="error-text"><size w="1" h="0.2"/><text value=""/></element>
      </element>
      <element name="generic_error_dialog_more_coins">
        <size w="1" h="1"/>
        <element type="text" name="error-text"><size w="1" h="0.2"/><text value=""/></element>
        <element type="text" name="coins-value"><size w="1" h="0.2"/><text value=""/></element>
      </element>
)") + ListPage("shop_items", "shop_page_list", "load_shop_item", "unload_shop_item", "load_shop_item_batch") +
           ListPage("my_items", "my_items_page_list", "load_my_item", "unload_my_item", "load_my_item_batch") +
           R"(    </element>
    <element name="kivo_button_root">
      <position x="0.9" y="0"/><size w="0.1" h="0.1"/>
      <element type="button" name="kivo_button"><size w="0.1" h="0.1"/></element>
    </element>
  </area>
</layout>
)";
}

// The run's log and factory, made before the run that creates the session.
struct CShopParts {
    // Declared before the factory, whose initializer takes it. The lines the session writes are
    // the ones the tests compare through run.log.
    Log shopLog;
    CShopFactory factory{shopLog};
    menutest::CMenuRunSetup Setup(bool realSession)
    {
        // Has to be set before the run creates its session, since it decides between the real
        // session and CShopSession.
        factory.real = realSession;
        return menutest::OwnPartsSetup(&factory, shopLog, TextFormat, new CShopGame);
    }
};

// CShopParts comes first because bases are built in the order they are listed: Setup() is called
// while CMenuRun is being initialized and needs the log and factory ready. Destruction runs the
// other way, so both are still there while CMenuRun tears down.
class CShopRun : private CShopParts, public menutest::CMenuRun {
public:
    explicit CShopRun(bool realSession = false) : CMenuRun(Screen(), Setup(realSession))
    {
        // After a failed start nothing of the app or menu is touched; each test asserts "started"
        // before it goes on.
        if (!started)
            return;
        // The static cast holds only because the factory made a CShopSession. With the real
        // session the member stays null, and a test has to fetch the session from the app instead.
        if (!realSession)
            session = static_cast<CShopSession*>(app->GetNetworkSession());
        // Each test begins without the loading dialog and with an empty log, so requests made
        // during the start do not count in its expectations.
        menu->HideLoadingDialog();
        log.clear();
    }
    CWidget* Find(const char* path) { return menu->GetPageView()->FindByPath(CKolvarString(path)); }
    std::string Text(CWidget* parent, const char* name)
    {
        CTextWidget* text = parent ? CTextWidget::Cast(parent->FindChild(CKolvarString(name), -1)) : nullptr;
        return text ? Narrow(text->GetText()) : "<none>";
    }
    // The list's groups answered and its first batches loaded by the list's own updates.
    void Open(const char* page, CInfiniteList* list, int kind, const std::vector<ShopGroupData>& groups)
    {
        // The page is shown and its transitions finished before the list is used, so the updates
        // below work on a settled page. Kind 0 is the shop and kind 1 the owned items; page, list
        // and kind have to belong together.
        menu->ShowMenu(true);
        menu->GetPageView()->NavigateTo(CKolvarString(page));
        menu->GetPageView()->FinishTransitions();
        if (kind == 0)
            CKivoMenuState::OnShowShopItems(nullptr, menu);
        else
            CKivoMenuState::OnShowMyItems(nullptr, menu);
        // One update goes before the groups arrive and two after them. By the end the item widgets
        // are loaded and their data has been asked for, but no item data is there yet: each test
        // sends that itself with OnShopItems.
        list->Update(0.0f);
        CKolvarArray<ShopGroupData> received;
        // Setting at the index "count" writes one past the last element, which appends.
        for (const ShopGroupData& g : groups)
            received.SetAtGrow(received.count, g);
        menu->OnItemList(kind, received);
        list->Update(0.0f);
        list->Update(0.0f);
    }

    CShopSession* session = nullptr;
};

ShopGroupData Group(int id, int type, int count, const char* name = "group")
{
    // The count is the number of items below the group's header; the header row itself is not in
    // it.
    ShopGroupData g;
    g.groupId = id;
    g.groupType = type;
    g.itemCount = count;
    g.name = CKolvarString(name);
    return g;
}

// Names and prices come from the id, so a text found in a widget tells which item and which field
// it came from: item 11 costs 110, 111 as a gift and 112 to refill. The display name stays empty,
// so the plain name is shown unless a test sets one.
ShopItemData Item(int id, int group, int count = 3, int enabled = 1)
{
    ShopItemData item;
    item.itemId = id;
    item.groupId = group;
    item.name.Format(L"item %d", id);
    item.shortDescription.Format(L"short %d", id);
    item.fullDescription.Format(L"full %d", id);
    item.price = id * 10;
    item.giftPrice = id * 10 + 1;
    item.refillPrice = id * 10 + 2;
    item.count = count;
    item.enabled = enabled;
    return item;
}

CKolvarArray<ShopItemData> Items(const std::vector<ShopItemData>& items)
{
    CKolvarArray<ShopItemData> out;
    for (const ShopItemData& item : items)
        out.SetAtGrow(out.count, item);
    return out;
}

CWidget* Form(CWidget* item, const char* form)
{
    return item ? item->FindChild(CKolvarString(form), -1) : nullptr;
}

CWidget* ChildOf(CWidget* parent, const char* name, int depth = -1)
{
    return parent ? parent->FindChild(CKolvarString(name), depth) : nullptr;
}

// The maps are keyed by the item's index over all groups, with headers left out: with groups of 2
// and 1 items, the second group's item has index 2 although it is row 4 of the list. Find gives a
// position in the map's data, negative when the index is not loaded.
CWidget* LoadedAt(const CKolvarMap<int, CWidget*>& items, int index)
{
    const int at = items.Find(index);
    return at >= 0 ? items.data[at].value : nullptr;
}

TEST(KivoMenuStateShop, TimeSpansTruncateIntoTheirUnitsText)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CShopRun run;
    ASSERT_TRUE(run.started);
    // Each pair sits at the edge of a unit: 60 s, 3600 s, 86400 s, 604800 s, 2628000 s (a twelfth
    // of 365 days) and 31536000 s. One unit has a text of its own (186 to 190) and two or more use
    // 193 to 197. Division drops the rest: 7199 s is still one hour, and 2627999 / 604800 gives 4
    // weeks. "T187 " keeps the space that stood before the number.
    const std::vector<std::pair<int, std::string>> cases = {
        {-5, "T184"},         {0, "T184"},          {1, "T185"},          {59, "T185"},
        {60, "T186 1"},       {119, "T186 1"},      {120, "T193 2"},      {3599, "T193 59"},
        {3600, "T187 "},      {7199, "T187 "},      {86399, "T194 23"},   {86400, "T188 "},
        {604799, "T195 6"},   {604800, "T189 "},    {2627999, "T196 4"},  {2628000, "T190 1"},
        {5256000, "T197 2"},  {31535999, "T197 11"}, {31536000, "T191"},  {2147483647, "T191"},
    };
    for (const auto& c : cases) {
        CKolvarString out;
        run.menu->FormatTimeSpan(c.first, out);
        EXPECT_EQ(c.second, Narrow(out)) << c.first;
    }
}

TEST(KivoMenuStateShop, GroupsSizeTheListAndAnEmptyListSaysSo)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CShopRun run;
    ASSERT_TRUE(run.started);
    CInfiniteList* shop = run.menu->GetShopPageList();
    CInfiniteList* mine = run.menu->GetMyItemsPageList();
    ASSERT_NE(nullptr, shop);
    ASSERT_NE(nullptr, mine);

    // Kind 1 without groups: the finished empty state.
    run.Open("my_items", mine, 1, {});
    // Without groups the list asks for no items: the request for the groups is the only line.
    EXPECT_EQ((Log{"item list 1"}), run.log);
    EXPECT_TRUE(run.Find("//my_items//no_results")->IsVisible());
    EXPECT_FALSE(run.Find("//my_items//loading")->IsVisible());
    EXPECT_EQ(0, mine->GetItemCount());

    // The shop's groups: a header each, their items below, "loading" until the items come.
    run.log.clear();
    run.Open("shop_items", shop, 0, {Group(1, 1, 2, "Gem sets"), Group(2, 2, 1, "Boards")});
    // Two headers and 2 + 1 items make five rows.
    EXPECT_EQ(5, shop->GetItemCount());
    EXPECT_FALSE(shop->IsLoaded());
    EXPECT_FALSE(run.Find("//shop_items//no_results")->IsVisible());
    EXPECT_TRUE(run.Find("//shop_items//loading")->IsVisible());
    // One batch covers both groups: kind 0, three items, offset 0. Headers take no part in the
    // count or the offset.
    EXPECT_EQ((Log{"item list 0", "items 0 3 0"}), run.log);
    ASSERT_EQ(3, run.menu->GetShopItems().count);
    std::vector<std::string> labels;
    // The first group fills rows 0 to 2 with its header and two items, so the second header is row
    // 3.
    for (CWidget* child : {shop->GetChildren().data[0], shop->GetChildren().data[3]})
        labels.push_back(run.Text(child, "label"));
    EXPECT_EQ((std::vector<std::string>{"Gem sets", "Boards"}), labels);

    // The items: names (display name first), prices, small icons asked for once each.
    run.log.clear();
    // Only this item gets a display name, which has to win over "item 11" in both forms.
    ShopItemData shown = Item(11, 1);
    shown.displayName = CKolvarString("Sea gems");
    // The arguments are the kind, the index of the first item and the items; the offset matches
    // the one in the request.
    run.menu->OnShopItems(0, 0, Items({shown, Item(12, 1), Item(21, 2)}));
    EXPECT_TRUE(shop->IsLoaded());
    EXPECT_FALSE(run.Find("//shop_items//loading")->IsVisible());
    // Both forms of an item show its icon, yet the picture is requested once for each item.
    EXPECT_EQ((Log{"images 11 0", "images 12 0", "images 21 0"}), run.log);
    CWidget* first = LoadedAt(run.menu->GetShopItems(), 0);
    EXPECT_EQ("Sea gems", run.Text(Form(first, "list_item_small"), "item_name"));
    EXPECT_EQ("110", run.Text(Form(first, "list_item_small"), "price-value"));
    EXPECT_EQ("Sea gems", run.Text(Form(first, "list_item_big"), "item_name"));
    EXPECT_EQ("full 11", run.Text(Form(first, "list_item_big"), "info_descfull"));
    EXPECT_EQ("111", run.Text(Form(first, "list_item_big"), "gift_price"));
    // The data is kept by item id beside the widgets, one entry for each of the three ids.
    EXPECT_EQ(3, run.menu->GetItemData().count);

    // A group label beyond the groups is left alone; other kinds touch no list.
    run.menu->OnItemList(2, CKolvarArray<ShopGroupData>());
    EXPECT_EQ(5, shop->GetItemCount());
    EXPECT_EQ(0, run.menu->GetShopGroups().count);
}

TEST(KivoMenuStateShop, OwnedItemsShowTheButtonsOfTheirGroupsType)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CShopRun run;
    ASSERT_TRUE(run.started);
    CInfiniteList* mine = run.menu->GetMyItemsPageList();
    // Groups 1 to 5 have the type equal to their id. Group 6 has type 0 and two items, which makes
    // seven slots, so the last one can take an item whose group 99 is in no list.
    run.Open("my_items", mine, 1,
             {Group(1, 1, 1), Group(2, 2, 1), Group(3, 3, 1), Group(4, 4, 1), Group(5, 5, 1), Group(6, 0, 2)});
    ASSERT_EQ(7, run.menu->GetMyItems().count);
    struct Case {
        ShopItemData item;
        bool smallSwitch;        // the small form keeps its switch
        std::string grid;        // the children left in "button-grid", in order
        bool gift;               // the gift button shows
        std::string pieces;      // "value_pcs"
        std::string message;     // "info_message"
    };
    // Buttons that do not fit the type are taken out of the grid, not hidden, so the names left in
    // it tell the result. Type 3 reads the count as seconds, 7200 s being "T194 2", while types 4
    // and 5 show pieces as "x5". Type 0 and an unknown group leave all four buttons in place and
    // hide the gift button.
    const std::vector<Case> cases = {
        {Item(1, 1), false, "gift-button", true, "", ""},
        {Item(2, 2), true, "enable-item gift-button", true, "", ""},
        {Item(3, 3, 7200), false, "gift-button buy-button", true, "", "T194 2"},
        {Item(4, 4, 5), true, "enable-item gift-button buy-button", true, "x5", "x5"},
        {Item(5, 5, 9, 0), true, "enable-item gift-button refill-button", true, "x9", "x9"},
        {Item(6, 6), true, "enable-item gift-button buy-button refill-button", false, "", ""},
        {Item(7, 99), true, "enable-item gift-button buy-button refill-button", false, "", ""},
    };
    std::vector<ShopItemData> items;
    for (const Case& c : cases)
        items.push_back(c.item);
    // Items are matched to the loaded widgets by position from offset 0, so case i belongs to
    // index i in the checks below.
    run.menu->OnShopItems(1, 0, Items(items));
    EXPECT_TRUE(mine->IsLoaded());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.item.itemId);
        CWidget* item = LoadedAt(run.menu->GetMyItems(), int(i));
        ASSERT_NE(nullptr, item);
        CWidget* small = Form(item, "list_item_small");
        CWidget* big = Form(item, "list_item_big");
        // The widget's user data is the item id itself, stored as a pointer-sized number; it
        // points to nothing and must not be dereferenced.
        EXPECT_EQ(c.item.itemId, int(reinterpret_cast<intptr_t>(item->GetUserData())));
        EXPECT_EQ(Narrow(c.item.name), run.Text(small, "item_name"));
        EXPECT_EQ(c.pieces, run.Text(small, "value_pcs"));
        EXPECT_EQ(c.message, run.Text(big, "info_message"));
        // The cast gives null once the switch has been removed from the small form, as for types 1
        // and 3.
        CToggleButton* smallToggle = CToggleButton::Cast(ChildOf(small, "enable-item"));
        EXPECT_EQ(c.smallSwitch, smallToggle != nullptr);
        if (smallToggle) {
            // Item 5 arrives switched off and the others on, so a toggle left at one fixed state
            // would fail here.
            EXPECT_EQ(c.item.enabled, smallToggle->GetState());
        }
        CWidget* grid = ChildOf(big, "button-grid");
        ASSERT_NE(nullptr, grid);
        std::string left;
        for (int k = 0; k < grid->GetChildren().count; ++k)
            left += (k ? " " : "") + Narrow(grid->GetChildren().data[k]->GetName());
        EXPECT_EQ(c.grid, left);
        // Depth 1 looks at the grid's own children. The gift button stays in the grid for every
        // case, even when it is hidden, so its result is used without a null check.
        EXPECT_EQ(c.gift, ChildOf(grid, "gift-button", 1)->IsVisible());
        EXPECT_EQ(std::to_string(c.item.giftPrice), run.Text(ChildOf(grid, "gift-button", 1), "gift_price"));
        // Price texts are compared only where the type keeps the button; whether it should be
        // there at all is settled by the list of names above.
        if (CWidget* buy = ChildOf(grid, "buy-button", 1)) {
            EXPECT_EQ(std::to_string(c.item.price), run.Text(buy, "item_price"));
        }
        if (CWidget* refill = ChildOf(grid, "refill-button", 1)) {
            EXPECT_EQ(std::to_string(c.item.refillPrice), run.Text(refill, "refill_price"));
        }
        if (CToggleButton* toggle = CToggleButton::Cast(ChildOf(grid, "enable-item", 1))) {
            EXPECT_EQ(c.item.enabled, toggle->GetState());
        }
    }
}

TEST(KivoMenuStateShop, IconsReachTheFirstMatchOfEachListAndTheLargeIconFadesIn)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CShopRun run;
    ASSERT_TRUE(run.started);
    CInfiniteList* shop = run.menu->GetShopPageList();
    CInfiniteList* mine = run.menu->GetMyItemsPageList();
    // Both lists hold item 5 twice, which makes four widgets for one id, so the test can tell the
    // first match of a list from the second.
    run.Open("my_items", mine, 1, {Group(1, 2, 2)});
    run.menu->OnShopItems(1, 0, Items({Item(5, 1), Item(5, 1)}));
    run.Open("shop_items", shop, 0, {Group(1, 2, 2)});
    run.menu->OnShopItems(0, 0, Items({Item(5, 1), Item(5, 1)}));
    run.log.clear();
    const char* png = reinterpret_cast<const char*>(kPng);

    // Bytes that are no picture change nothing.
    run.menu->OnShopItemImage(5, 0, "not a picture", 13);
    // The loop goes over pointers to the menu's own maps, so it looks at the live widgets and not
    // at copies of the maps.
    for (const auto* items : {&run.menu->GetShopItems(), &run.menu->GetMyItems()})
        EXPECT_EQ(nullptr, CImageWidget::Cast(ChildOf(Form(LoadedAt(*items, 0), "list_item_small"), "icon-item"))
                               ->GetImage());

    // One answer serves both lists and both forms, but in each list only the widget at index 0
    // gets the picture.
    run.menu->OnShopItemImage(5, 0, png, int(sizeof kPng));
    for (const auto* items : {&run.menu->GetShopItems(), &run.menu->GetMyItems()}) {
        for (int index : {0, 1}) {
            SCOPED_TRACE(index);
            for (const char* form : {"list_item_small", "list_item_big"}) {
                CImageWidget* icon = CImageWidget::Cast(ChildOf(Form(LoadedAt(*items, index), form), "icon-item"));
                ASSERT_NE(nullptr, icon);
                EXPECT_EQ(index == 0, icon->GetImage() != nullptr) << form;
                // The icon's children are its placeholder and must be visible exactly while there
                // is no picture. The big form's icon has no children in this layout, so the loop
                // checks nothing there.
                for (int k = 0; k < icon->GetChildren().count; ++k)
                    EXPECT_EQ(index != 0, icon->GetChildren().data[k]->IsVisible()) << "placeholder of " << form;
            }
        }
    }

    // The large icon: asked for 5 s after the item's expansion ended, then faded in over 1 s.
    CWidget* item = LoadedAt(run.menu->GetShopItems(), 0);
    // Starts the wait. 4.9 s must bring no request, and 0.2 s more makes 5.1 s, past the 5 s
    // limit, where the request goes out once.
    CKivoMenuState::OnShopItemEndExpand(item, run.menu);
    run.menu->Update(4.9f);
    EXPECT_EQ(Log{}, run.log);
    run.menu->Update(0.2f);
    EXPECT_EQ((Log{"images 5 1"}), run.log);
    run.menu->OnShopItemImage(5, 1, png, int(sizeof kPng));
    CButton* large = CButton::Cast(ChildOf(item, "large-icon-item"));
    ASSERT_NE(nullptr, large);
    EXPECT_TRUE(large->IsVisible());
    // The top byte is the opacity: the icon is already visible as a widget but starts fully
    // transparent.
    EXPECT_EQ(0x00FFFFFFu, large->GetBlendColor());
    // The fade value runs down from 1 at the start to 0 at the end, so 1 means transparent.
    EXPECT_EQ(0x00FFFFFFu, run.menu->LargeIconBlend(1.0f));
    run.menu->Update(0.5f);
    EXPECT_EQ(0xF0FFFFFFu, large->GetBlendColor()) << "(1 - 0.5^4) x 256 = 240";
    // This goes 0.25 s past the end of the fade. The value has to stop at 0, and the opacity at
    // 255, although the formula gives 256 there, which would not fit the byte.
    run.menu->Update(0.75f);
    EXPECT_EQ(0xFFFFFFFFu, large->GetBlendColor());
    EXPECT_FLOAT_EQ(0.0f, run.menu->GetLargeIconFade());
    // The owned list's copy shows at once, with no fade.
    CButton* ownedLarge = CButton::Cast(ChildOf(LoadedAt(run.menu->GetMyItems(), 0), "large-icon-item"));
    EXPECT_TRUE(ownedLarge->IsVisible());

    // Hidden by a tap; shown again from its image, fading in again.
    run.log.clear();
    CKivoMenuState::OnShopItemHideLargeIcon(large, run.menu);
    EXPECT_FALSE(large->IsVisible());
    CWidget* show = ChildOf(Form(item, "list_item_big"), "show-large-icon");
    // The handler gets the button that was tapped and has to find the large icon of the same item.
    // The picture was kept while hidden, so the fade restarts at 1 and nothing is requested.
    CKivoMenuState::OnShopItemShowLargeIcon(show, run.menu);
    EXPECT_TRUE(large->IsVisible());
    EXPECT_FLOAT_EQ(1.0f, run.menu->GetLargeIconFade());
    EXPECT_EQ(Log{}, run.log);
    // Without an image it is asked for.
    CWidget* second = LoadedAt(run.menu->GetShopItems(), 1);
    // This widget has the same id 5, but the earlier answer went to the first match only. It
    // therefore has no picture and needs a request.
    CKivoMenuState::OnShopItemShowLargeIcon(ChildOf(Form(second, "list_item_big"), "show-large-icon"), run.menu);
    EXPECT_EQ((Log{"images 5 1"}), run.log);

    // An unloaded widget goes to the next item without the old pictures, so its own are asked for.
    EXPECT_EQ(1, CKivoMenuState::OnUnloadShopItem(item, run.menu));
    EXPECT_EQ(nullptr, run.menu->GetLargeIconItem());
    EXPECT_EQ(nullptr, LoadedAt(run.menu->GetShopItems(), 0));
    EXPECT_EQ(nullptr, item->GetUserData());
    EXPECT_FALSE(large->IsVisible());
    EXPECT_EQ(nullptr, large->GetImage());
    for (const char* form : {"list_item_small", "list_item_big"}) {
        CImageWidget* icon = CImageWidget::Cast(ChildOf(Form(item, form), "icon-item"));
        EXPECT_EQ(nullptr, icon->GetImage()) << form;
        for (int k = 0; k < icon->GetChildren().count; ++k)
            EXPECT_TRUE(icon->GetChildren().data[k]->IsVisible()) << form;
    }
}

TEST(KivoMenuStateShop, SwitchesAreSentForKnownItemsAndTheAnswerSetsTheToggles)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CShopRun run;
    ASSERT_TRUE(run.started);
    CInfiniteList* mine = run.menu->GetMyItemsPageList();
    // Type 2 keeps the switch in both forms, which the checks on the small and the big toggle
    // below rely on.
    run.Open("my_items", mine, 1, {Group(1, 2, 3)});
    run.menu->OnShopItems(1, 0, Items({Item(31, 1, 1, 0), Item(32, 1, 1, 1), Item(33, 1, 1, 0)}));
    run.log.clear();
    CWidget* first = LoadedAt(run.menu->GetMyItems(), 0);
    CToggleButton* toggle = CToggleButton::Cast(ChildOf(ChildOf(first, "list_item_small"), "enable-item"));
    ASSERT_NE(nullptr, toggle);
    // The state is set first because the handler sends the state the toggle already has; it does
    // not flip it.
    toggle->SetState(1);
    EXPECT_EQ(1, CKivoMenuState::OnEnableItem(toggle, run.menu));
    EXPECT_EQ((Log{"enable 31 1"}), run.log);
    // The kept data changes as soon as the request is sent, before any answer arrives.
    EXPECT_EQ(1, run.menu->GetItemData().data[run.menu->GetItemData().Find(31)].value.enabled);
    // An item without data, or without an id, is not switched.
    run.log.clear();
    // The id is on the item widget, not on the toggle, so changing it here changes what the
    // handler finds for the same toggle. No data was received for 77.
    first->SetUserData(reinterpret_cast<void*>(intptr_t(77)));
    CKivoMenuState::OnEnableItem(toggle, run.menu);
    first->SetUserData(nullptr);
    CKivoMenuState::OnEnableItem(toggle, run.menu);
    CKivoMenuState::OnEnableItem(nullptr, run.menu);
    EXPECT_EQ(Log{}, run.log);
    // The id goes back, so that the widget stands for item 31 again in the rest of the test.
    first->SetUserData(reinterpret_cast<void*>(intptr_t(31)));

    // The answer: 31 on, 32 off (the second id), 33 untouched; no text readies the game's data.
    auto state = [&](int index, const char* form) {
        return CToggleButton::Cast(ChildOf(ChildOf(LoadedAt(run.menu->GetMyItems(), index), form), "enable-item"))
            ->GetState();
    };
    // The toggle is put back to off, so the "on" expected below can only come from the answer.
    toggle->SetState(0);
    // The arguments are the item, its new state, an error text and a second item to switch off.
    // Item 32 came in switched on, so its 0 shows that the second id was handled.
    run.menu->OnUpdateItemStateResponse(31, 1, CKolvarString(), 32);
    for (const char* form : {"list_item_small", "list_item_big"}) {
        EXPECT_EQ(1, state(0, form)) << form;
        EXPECT_EQ(0, state(1, form)) << form;
        EXPECT_EQ(0, state(2, form)) << form;
    }
    EXPECT_EQ(1, run.menu->IsGameDataReadyPending());
    EXPECT_EQ("my_items", run.Page());

    // An error text still sets the toggles, then shows the error page.
    run.menu->SetGameDataReadyPending(0);
    // A second id of 0 names no other item.
    run.menu->OnUpdateItemStateResponse(33, 1, CKolvarString("Only one board at a time"), 0);
    EXPECT_EQ(1, state(2, "list_item_small"));
    EXPECT_EQ(1, state(2, "list_item_big"));
    EXPECT_EQ(0, run.menu->IsGameDataReadyPending());
    EXPECT_EQ("generic_error_dialog", run.Page());
    EXPECT_EQ("Only one board at a time", run.Text(run.Find("generic_error_dialog"), "error-text"));
}

TEST(KivoMenuStateShop, AResizeDropsTheLoadedItemsBeforeTheirTreeGoes)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CShopRun run;
    ASSERT_TRUE(run.started);
    CInfiniteList* shop = run.menu->GetShopPageList();
    run.Open("shop_items", shop, 0, {Group(1, 2, 3)});
    ASSERT_EQ(3, run.menu->GetShopItems().count);
    // Makes the first item the one waiting for its large icon, so the resize has a second pointer
    // into the old tree to drop besides the map of loaded items.
    CKivoMenuState::OnShopItemEndExpand(LoadedAt(run.menu->GetShopItems(), 0), run.menu);
    // The list pointer taken above belongs to the old tree and is not used after this call.
    ASSERT_EQ(1, run.menu->OnResize(800, 480));
    EXPECT_EQ(0, run.menu->GetShopItems().count);
    EXPECT_EQ(nullptr, run.menu->GetLargeIconItem());
    // The answer for the old tree's indexes only reaches the item data; icons and frames find nothing.
    run.log.clear();
    run.menu->OnShopItems(0, 0, Items({Item(1, 1), Item(2, 1), Item(3, 1)}));
    run.menu->OnShopItemImage(1, 0, reinterpret_cast<const char*>(kPng), int(sizeof kPng));
    run.menu->OnUpdateItemStateResponse(1, 1, CKolvarString(), 2);
    // 6 s is longer than the 5 s wait for a large icon: an item kept across the resize would log
    // "images 1 1" here.
    run.menu->Update(6.0f);
    EXPECT_EQ(Log{}, run.log);
    // The data is kept by id and not by widget, so all three items are stored although no widget
    // is loaded for them.
    EXPECT_EQ(3, run.menu->GetItemData().count);
}

TEST(KivoMenuStateShop, TheCoinBalanceShowsWhereverItIsAndShowingTheShopAsksForIt)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CShopRun run;
    ASSERT_TRUE(run.started);
    EXPECT_EQ(1, CKivoMenuState::OnShowShop(nullptr, run.menu));
    EXPECT_EQ((Log{"coins"}), run.log);
    // The balance arrives once and is written to all four texts, three of them outside the page
    // being shown.
    run.menu->OnCoinBalance(1234);
    EXPECT_EQ(1234, run.menu->GetCoinAmount());
    for (const char* path : {"//shop_root//kivocoins_amount", "//list_me//kivocoins_amount",
                             "//me_root//kivocoins_amount", "//generic_error_dialog_more_coins//coins-value"})
        EXPECT_EQ("1234", Narrow(CTextWidget::Cast(run.Find(path))->GetText())) << path;
}

// The browser mock's address: the forward page, the token, the check Python computes from the
// same text, the game, release, reseller and language; the token is in no output.
TEST(KivoMenuStateShop, BuyCoinsOpensTheCoinPageWithItsCheckAndNeverPrintsTheToken)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CScratchFolder busFolder;
    CPrivateBus bus;
    // The bus has to run before a device is initialized, since the number given here is the one
    // that the check below must contain.
    ASSERT_TRUE(bus.Start(busFolder.Path(), {"--imei", "356938035643809"}));
    {
        // The real session's check.
        CShopRun run(true);
        ASSERT_TRUE(run.started);
        CKivoNetworkSession* session = dynamic_cast<CKivoNetworkSession*>(run.app->GetNetworkSession());
        ASSERT_NE(nullptr, session);
        // The device is initialized before the app gets it; the test does not delete it
        // afterwards.
        CKivoDevice* device = new CKivoDevice;
        device->Init(nullptr);
        run.app->SetDeviceForTesting(device);
        // Calls made while starting are already in the list, so the test counts from here and
        // expects exactly one more.
        const size_t before = bus.Calls().size();
        CKivoMenuState::OnBuyCoins(nullptr, run.menu);
        const auto calls = bus.Calls();
        ASSERT_EQ(before + 1, calls.size());
        // The parts are joined with no separators, and their order matters: player id, application
        // key, token, device number, release. Any other order gives a different digest.
        const std::string text = std::to_string(session->GetOwnPlayerId()) +
                                 Narrow(run.app->GetApplicationKey()) + Narrow(session->GetToken()) +
                                 "356938035643809" + std::to_string(session->GetReleaseNumber());
        const std::string script = busFolder.Path("md5.py");
        // Latin-1 turns each character up to 255 into a single byte, so the hash is taken over
        // bytes and not over UTF-8 sequences.
        const std::string source =
            "import hashlib, sys\nprint(hashlib.md5(sys.argv[1].encode('latin-1')).hexdigest())\n";
        WriteBytes(script, std::vector<uint8_t>(source.begin(), source.end()));
        std::string digest;
        ASSERT_EQ(0, RunPythonScript(script, {text}, &digest));
        // An MD5 digest is 32 hex digits; the cut drops the line end that print adds.
        digest = digest.substr(0, 32);
        const std::string expected = "https://" + Narrow(run.app->GetForwardPage()) + "?link=add_coins&token=" +
                                     Narrow(session->GetToken()) + "&check=" + digest + "&game=" +
                                     std::to_string(run.app->GetGameId()) + "&release=" +
                                     std::to_string(session->GetReleaseNumber()) + "&rid=" +
                                     Narrow(run.app->GetResellerId()) + "&lang=";
        // The whole address is compared, so it has to end right after "&lang=": the language is
        // empty in this run.
        EXPECT_EQ(expected, calls.back().at(4));
    }
    CShopRun run;
    ASSERT_TRUE(run.started);
    CKivoDevice* device = new CKivoDevice;
    device->Init(nullptr);
    run.app->SetDeviceForTesting(device);
    // A token with a text found nowhere else, so that a match in the output can only be the token.
    run.session->token = CKolvarString("secret-token-5150");
    run.session->check = CKolvarString("0123456789abcdef0123456789abcdef");
    // Capturing starts after the run is set up, so just the output of opening the coin page is
    // searched.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const size_t before = bus.Calls().size();
    CKivoMenuState::OnBuyCoins(nullptr, run.menu);
    // Fetching the text also ends the capture, so both streams are back to normal before the
    // checks print anything.
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    const auto calls = bus.Calls();
    ASSERT_EQ(before + 1, calls.size());
    EXPECT_EQ("load_url", calls.back().at(3));
    // Position 0 means the address starts with this text. The part after "&game=" is left open, as
    // the first run has compared it in full.
    EXPECT_EQ(0u, calls.back().at(4).find("https://" + Narrow(run.app->GetForwardPage()) +
                                          "?link=add_coins&token=secret-token-5150&check="
                                          "0123456789abcdef0123456789abcdef&game="));
    EXPECT_EQ(std::string::npos, out.find("secret-token-5150"));
}

}  // namespace
