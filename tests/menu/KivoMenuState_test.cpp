// The menu state in the real application on the test X server, with a private home, a small
// "menu_root.xml" packed by the pack tool, a game state that records what reaches it and frames
// stepped with chosen deltas: the action registry, the build and its required widgets, input
// routing, the back key, the loading dialog, the overlay and a rebuild that fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../app/AppTestSupport.h"
#include "../app/FakeNetworkSession.h"
#include "Button.h"
#include "KivoHostedGame.h"
#include "KivoMenuState.h"
#include "KivoNetConnection.h"
#include "KivoSessionFactory.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarApplication.h"
#include "MenuTestSupport.h"
#include "PageView.h"
#include "TextWidget.h"
#include "UIActionMap.h"

namespace {

using namespace menutest;

// The back key test hands this value straight to OnKeyDown, so the case needs no real key press
// and does not depend on the X server's keyboard mapping.
const int kBackKeysym = 0x1008FF26;  // XF86Back

// The registry as the screens must find it, in registration order.
const CKivoMenuState::CAction kExpectedActions[] = {
    {"login_kivoplay", &CKivoMenuState::OnLoginKivoplay},
    {"validate_user", &CKivoMenuState::OnValidateUser},
    {"validate_email", &CKivoMenuState::OnValidateEmail},
    {"username_changed", &CKivoMenuState::OnUsernameChanged},
    {"login_show", &CKivoMenuState::OnLoginShow},
    {"playername_show", &CKivoMenuState::OnPlayernameShow},
    {"confirm_show", &CKivoMenuState::OnConfirmShow},
    {"autologin_toggled", &CKivoMenuState::OnAutologinToggled},
    {"about_gameinfoonshow", &CKivoMenuState::OnAboutGameinfoonshow},
    {"cancel_autorelogin", &CKivoMenuState::OnCancelAutorelogin},
    {"google_show", &CKivoMenuState::OnGoogleShow},
    {"google_cookie", &CKivoMenuState::OnGoogleCookie},
    {"google_loaded", &CKivoMenuState::OnGoogleLoaded},
    {"check_tos", &CKivoMenuState::OnCheckTos},
    {"tos_show", &CKivoMenuState::OnTosShow},
    {"init_registername", &CKivoMenuState::OnInitRegistername},
    {"init_loginname", &CKivoMenuState::OnInitLoginname},
    {"thank_you_close", &CKivoMenuState::OnThankYouClose},
    {"start_change_page_chat", &CKivoMenuState::OnStartChangePageChat},
    {"load_playerlist_item", &CKivoMenuState::OnLoadPlayerlistItem},
    {"load_playerlist_item_batch", &CKivoMenuState::OnLoadPlayerlistItemBatch},
    {"unload_playerlist_item", &CKivoMenuState::OnUnloadPlayerlistItem},
    {"load_playerlist_group", &CKivoMenuState::OnLoadPlayerlistGroup},
    {"load_follow_item", &CKivoMenuState::OnLoadFollowItem},
    {"load_follow_item_batch", &CKivoMenuState::OnLoadFollowItemBatch},
    {"unload_follow_item", &CKivoMenuState::OnUnloadFollowItem},
    {"load_follow_group", &CKivoMenuState::OnLoadFollowGroup},
    {"load_self", &CKivoMenuState::OnLoadSelf},
    {"unload_self", &CKivoMenuState::OnUnloadSelf},
    {"refresh_self", &CKivoMenuState::OnRefreshSelf},
    {"filter_players", &CKivoMenuState::OnFilterPlayers},
    {"show_players_root", &CKivoMenuState::OnShowPlayersRoot},
    {"show_playerlist_items", &CKivoMenuState::OnShowPlayerlistItems},
    {"show_follow_items", &CKivoMenuState::OnShowFollowItems},
    {"expand_list_item", &CKivoMenuState::OnExpandListItem},
    {"end_expand_list_item", &CKivoMenuState::OnEndExpandListItem},
    {"expand_nastybuttons", &CKivoMenuState::OnExpandNastybuttons},
    {"expand_chat_nastybuttons", &CKivoMenuState::OnExpandChatNastybuttons},
    {"player_details", &CKivoMenuState::OnPlayerDetails},
    {"send_challenge", &CKivoMenuState::OnSendChallenge},
    {"action_player_buddy", &CKivoMenuState::OnActionPlayerBuddy},
    {"action_player_rival", &CKivoMenuState::OnActionPlayerRival},
    {"follow", &CKivoMenuState::OnFollow},
    {"unfollow", &CKivoMenuState::OnUnfollow},
    {"block", &CKivoMenuState::OnBlock},
    {"block_chat", &CKivoMenuState::OnBlockChat},
    {"action_accept_buddy", &CKivoMenuState::OnActionAcceptBuddy},
    {"action_reject_buddy", &CKivoMenuState::OnActionRejectBuddy},
    {"toggle_kivo_menu", &CKivoMenuState::OnToggleKivoMenu},
    {"accept_challenge", &CKivoMenuState::OnAcceptChallenge},
    {"reject_challenge", &CKivoMenuState::OnRejectChallenge},
    {"toggle_sounds", &CKivoMenuState::OnToggleSounds},
    {"toggle_vibration", &CKivoMenuState::OnToggleVibration},
    {"init_sounds", &CKivoMenuState::OnInitSounds},
    {"init_vibration", &CKivoMenuState::OnInitVibration},
    {"dialog_button", &CKivoMenuState::OnDialogButton},
    {"dialog_close", &CKivoMenuState::OnDialogClose},
    {"init_sounds_slider", &CKivoMenuState::OnInitSoundsSlider},
    {"sounds_slider_changed", &CKivoMenuState::OnSoundsSliderChanged},
    {"init_music_slider", &CKivoMenuState::OnInitMusicSlider},
    {"music_slider_changed", &CKivoMenuState::OnMusicSliderChanged},
    {"init_sound_effects", &CKivoMenuState::OnInitSoundEffects},
    {"toggle_sound_effects", &CKivoMenuState::OnToggleSoundEffects},
    {"init_music", &CKivoMenuState::OnInitMusic},
    {"toggle_music", &CKivoMenuState::OnToggleMusic},
    {"toggle_notifications_all", &CKivoMenuState::OnToggleNotificationsAll},
    {"init_notification_filter_all", &CKivoMenuState::OnInitNotificationFilterAll},
    {"chat_textfield_changed", &CKivoMenuState::OnChatTextfieldChanged},
    {"chat_send", &CKivoMenuState::OnChatSend},
    {"chat_exit", &CKivoMenuState::OnChatExit},
    {"chat_rematch", &CKivoMenuState::OnChatRematch},
    {"expand_chat_item", &CKivoMenuState::OnExpandChatItem},
    {"chat_end_expand", &CKivoMenuState::OnChatEndExpand},
    {"load_chat_item", &CKivoMenuState::OnLoadChatItem},
    {"unload_chat_item", &CKivoMenuState::OnUnloadChatItem},
    {"show_chat_avatars", &CKivoMenuState::OnShowChatAvatars},
    {"show_shop", &CKivoMenuState::OnShowShop},
    {"show_shop_items", &CKivoMenuState::OnShowShopItems},
    {"show_my_items", &CKivoMenuState::OnShowMyItems},
    {"load_shop_item", &CKivoMenuState::OnLoadShopItem},
    {"load_shop_item_batch", &CKivoMenuState::OnLoadShopItemBatch},
    {"unload_shop_item", &CKivoMenuState::OnUnloadShopItem},
    {"load_my_item", &CKivoMenuState::OnLoadMyItem},
    {"load_my_item_batch", &CKivoMenuState::OnLoadMyItemBatch},
    {"unload_my_item", &CKivoMenuState::OnUnloadMyItem},
    {"load_shop_group", &CKivoMenuState::OnLoadShopGroup},
    {"buy_item", &CKivoMenuState::OnBuyItem},
    {"refill_item", &CKivoMenuState::OnRefillItem},
    {"buy_gift", &CKivoMenuState::OnBuyGift},
    {"show_confirm_buy_dialog", &CKivoMenuState::OnShowConfirmBuyDialog},
    {"show_confirm_buy_gift_dialog", &CKivoMenuState::OnShowConfirmBuyDialog},
    {"ok_buy_confirm", &CKivoMenuState::OnOkBuyConfirm},
    {"cancel_buy_confirm", &CKivoMenuState::OnCancelBuyConfirm},
    {"ok_buy_gift_confirm", &CKivoMenuState::OnOkBuyConfirm},
    {"cancel_buy_gift_confirm", &CKivoMenuState::OnCancelBuyConfirm},
    {"enable_item", &CKivoMenuState::OnEnableItem},
    {"expand_shop_item", &CKivoMenuState::OnExpandListItem},
    {"shop_item_end_expand", &CKivoMenuState::OnShopItemEndExpand},
    {"shop_item_hide_large_icon", &CKivoMenuState::OnShopItemHideLargeIcon},
    {"shop_item_show_large_icon", &CKivoMenuState::OnShopItemShowLargeIcon},
    {"buy_coins", &CKivoMenuState::OnBuyCoins},
    {"buy_player_gift", &CKivoMenuState::OnBuyPlayerGift},
    {"show_selection_list", &CKivoMenuState::OnShowSelectionList},
    {"load_selection_list_item", &CKivoMenuState::OnLoadSelectionListItem},
    {"unload_selection_list_item", &CKivoMenuState::OnUnloadSelectionListItem},
    {"ok_list_selection", &CKivoMenuState::OnOkListSelection},
    {"cancel_list_selection", &CKivoMenuState::OnCancelListSelection},
    {"select_list_item", &CKivoMenuState::OnSelectListItem},
    {"show_selection_gift_list", &CKivoMenuState::OnShowSelectionGiftList},
    {"load_selection_gift_list_item", &CKivoMenuState::OnLoadSelectionGiftListItem},
    {"unload_selection_gift_list_item", &CKivoMenuState::OnUnloadSelectionGiftListItem},
    {"ok_gift_list_selection", &CKivoMenuState::OnOkGiftListSelection},
    {"cancel_gift_list_selection", &CKivoMenuState::OnCancelGiftListSelection},
    {"select_gift_list_item", &CKivoMenuState::OnSelectGiftListItem},
    {"show_confirm_buy_player_gift_dialog", &CKivoMenuState::OnShowConfirmBuyPlayerGiftDialog},
    {"ok_buy_player_gift_confirm", &CKivoMenuState::OnOkBuyPlayerGiftConfirm},
    {"cancel_buy_player_gift_confirm", &CKivoMenuState::OnCancelBuyPlayerGiftConfirm},
    {"update_settings_language_label", &CKivoMenuState::OnUpdateSettingsLanguageLabel},
    {"show_language_chooser", &CKivoMenuState::OnShowLanguageChooser},
    {"select_language_item", &CKivoMenuState::OnSelectLanguageItem},
    {"choose_language", &CKivoMenuState::OnChooseLanguage},
    {"load_language_item", &CKivoMenuState::OnLoadLanguageItem},
    {"unload_language_item", &CKivoMenuState::OnUnloadLanguageItem},
    {"get_languages", &CKivoMenuState::OnGetLanguages},
    {"guest_login", &CKivoMenuState::OnGuestLogin},
    {"show_me", &CKivoMenuState::OnShowMe},
    {"exit_app", &CKivoMenuState::OnExitApp},
};

// The screen every case starts from; the variants change one piece of it.
const char* const kCompleteScreen = R"(<layout>
  <area width="800" height="480" name="landscape">
    <element type="page_layout" name="menu_root">
      <size w="1" h="1"/>
      <history max-size="10"/>
      <element name="startscreen_root">
        <size w="1" h="1"/>
        <element name="startscreen"><size w="1" h="1"/></element>
        <element name="startscreen_ingame"><size w="1" h="1"/><flags visible="0"/></element>
      </element>
      <element name="loginscreen_root"><size w="1" h="1"/>EXIT</element>
      <element name="loading_dialog">
        <size w="1" h="1"/>
        <element type="text" name="text_title"><size w="1" h="0.2"/><text value=""/></element>
        <element type="text" name="text_description">
          <position x="0" y="0.2"/><size w="1" h="0.2"/><text value=""/>
        </element>
      </element>
      <element name="settings_root"><size w="1" h="1"/></element>
      <element name="challenge_received"><size w="1" h="1"/></element>
      <element name="challenge_waiting"><size w="1" h="1"/></element>
      <element name="generic_error_dialog">
        <size w="1" h="1"/><element type="text" name="error-text"><size w="1" h="0.2"/><text value=""/></element>
      </element>
      <element name="generic_error_dialog_more_coins">
        <size w="1" h="1"/><element type="text" name="error-text"><size w="1" h="0.2"/><text value=""/></element>
      </element>
      <element name="shop_root">
        <size w="1" h="1"/>
        <element type="infinite_list" name="shop_page_list"><size w="1" h="0.5"/></element>
        MYITEMS
      </element>
    </element>
    <element name="kivo_button_root">
      <position x="0.9" y="0"/><size w="0.1" h="0.1"/>
      <element type="BUTTONTYPE" name="kivo_button">
        <size w="0.1" h="0.1"/><clickdelay value="0"/>
        <events><onclick action="toggle_kivo_menu"/></events>
      </element>
    </element>
    <element name="dialog_box">
      <position x="0" y="0.8"/><size w="0.2" h="0.2"/><flags visible="0"/>
    </element>
    <element name="confirm_box">
      <position x="0.2" y="0.8"/><size w="0.2" h="0.2"/><flags visible="0"/>
      <element type="text" name="dialog_head"><size w="1" h="0.5"/><text value=""/></element>
      <element type="text" name="dialog_text"><position x="0" y="0.5"/><size w="1" h="0.5"/><text value=""/></element>
    </element>
  </area>
</layout>
)";

// Takes the place of MYITEMS inside shop_root, filling the lower half of the page under
// shop_page_list. The build requires this list: a screen without it leaves the menu inactive and
// quits the application.
const char* const kMyItems = R"(<element type="infinite_list" name="my_items_page_list">
          <position x="0" y="0.5"/><size w="1" h="0.5"/>
        </element>)";
// Takes the place of EXIT on the login page. Its presence alone decides what the back key does
// there: with the button the application quits, without it the key changes nothing.
const char* const kExitButton = R"(<element type="button" name="exit-button"><size w="0.2" h="0.2"/></element>)";

// Replaces the first occurrence only and returns the text unchanged when there is none, so a
// marker must stand exactly once in kCompleteScreen. The text comes in by value, which leaves the
// caller's string as it was.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The defaults describe a screen that builds: the item list is there, the platform button is a
// real button and the login page has no exit button. A case changes just the field it is about.
struct CScreenVariant {
    bool myItems = true;
    bool exitButton = false;
    const char* buttonType = "button";
};

// Fills in all three markers each time, an unwanted piece becoming an empty string, since a marker
// left behind would end up as stray text or as an unknown element type. The order of the
// replacements does not matter, because no inserted piece contains another marker.
std::string Screen(const CScreenVariant& v = CScreenVariant())
{
    std::string s = Replace(kCompleteScreen, "MYITEMS", v.myItems ? kMyItems : "");
    s = Replace(s, "EXIT", v.exitButton ? kExitButton : "");
    return Replace(s, "BUTTONTYPE", v.buttonType);
}


// Runs without a display, as registering needs only a menu object and a map. Each table entry must
// give two names, the plain one and one with "app:" in front, so 127 actions make 254 map entries.
// Adding an action means changing both counts and kExpectedActions at the matching position.
TEST(KivoMenuStateActions, EveryActionAndItsAppTwinReachTheMenusHandler)
{
    ASSERT_EQ(127, CKivoMenuState::kActionCount);
    // Both sizes are asserted, not just expected, because the order check further down indexes the
    // two tables with the same counter and would run past the end of the shorter one.
    ASSERT_EQ(127, int(sizeof kExpectedActions / sizeof kExpectedActions[0]));
    CKivoMenuState menu;
    CUIActionMap map;
    ASSERT_EQ(1, menu.RegisterActions(map));
    EXPECT_EQ(254, map.GetCount());
    for (const CKivoMenuState::CAction& a : kExpectedActions) {
        SCOPED_TRACE(a.name);
        // For the first entry this looks up "login_kivoplay" and "app:login_kivoplay". Both must
        // lead to the same function and carry this menu as the user pointer, as that is how a
        // handler finds the menu it works on.
        for (const std::string& name : {std::string(a.name), "app:" + std::string(a.name)}) {
            WidgetEventHandler h = map.Lookup(CKolvarString(name.c_str()));
            EXPECT_TRUE(h.callback == a.handler) << name;
            EXPECT_EQ(static_cast<void*>(&menu), h.user) << name;
        }
    }
    // Registration order is the table's: the four shared handlers sit where the table puts them.
    for (int i = 0; i < CKivoMenuState::kActionCount; ++i) {
        // Lookups by name cannot show the order, so the tables are compared index by index. Names
        // matter as well as handlers here: "expand_list_item" and "expand_shop_item", for example,
        // share OnExpandListItem, and swapping the two would go unnoticed if only the handlers
        // were compared.
        EXPECT_STREQ(kExpectedActions[i].name, CKivoMenuState::kActions[i].name);
        EXPECT_TRUE(kExpectedActions[i].handler == CKivoMenuState::kActions[i].handler) << i;
    }
    // These handlers are called with no widget on a menu that has never built its screen. They
    // must still answer 1, so none of them may come to rely on the sender or on the widget tree
    // without a check.
    for (const char* name : {"tos_show", "action_player_buddy", "action_player_rival", "action_accept_buddy",
                             "action_reject_buddy", "cancel_buy_confirm", "cancel_buy_gift_confirm",
                             "cancel_buy_player_gift_confirm", "unload_language_item"}) {
        WidgetEventHandler h = map.Lookup(CKolvarString(name));
        ASSERT_FALSE(h.IsEmpty()) << name;
        EXPECT_EQ(1, h.callback(nullptr, h.user)) << name;
    }
}

// Checks the state right after start-up, before the test steps any frame or sends any input. The
// other display tests begin from this same state, so a change here shifts their starting point
// too.
TEST(KivoMenuStateBuild, CreateSessionMakesTheMenuWhichBuildsItsScreenAndShowsTheLoadingDialog)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    // Constructing the run starts the application and goes through CreateSession, which enters the
    // menu. By the next line the screen is built or has failed to build.
    CMenuRun run(Screen());
    ASSERT_TRUE(run.started);
    EXPECT_EQ(1, run.sessionStatus);
    ASSERT_NE(nullptr, run.menu);
    // The menu itself is the state at the bottom of the stack. The recording game is not looked
    // for there; it is reached through the menu's GetGameState.
    EXPECT_EQ(static_cast<IKivoState*>(run.menu), run.app->GetStateStack().GetState(0));
    EXPECT_EQ(1, run.menu->IsActive());
    EXPECT_EQ(static_cast<IKivoGameState*>(run.game), run.menu->GetGameState());
    ASSERT_NE(nullptr, run.menu->GetUIRoot());
    // The root takes the size of the area in kCompleteScreen, 800 by 480. The pixel positions used
    // for taps in the other tests are worked out from these two numbers.
    EXPECT_EQ(800, run.menu->GetUIRoot()->GetWidth());
    EXPECT_EQ(480, run.menu->GetUIRoot()->GetHeight());
    EXPECT_EQ("loading_dialog", run.Page());
    EXPECT_TRUE(run.menu->IsMenuShown());
    EXPECT_EQ(1, run.menu->IsLoadingDialogShown());
    // The full time-out. Update takes its frame time off this value, as the loading test shows, so
    // any other number here would mean that the start had already used some of it up.
    EXPECT_FLOAT_EQ(30.0f, run.menu->GetLoadingTimeout());
    EXPECT_EQ(1, run.menu->GetReopenMenu());
    // The build leaves the platform button hidden. Tests that tap it or need the match layout have
    // to make its root visible themselves.
    EXPECT_FALSE(run.menu->GetPlatformButtonRoot()->IsVisible());
    EXPECT_EQ("PLAYER_ID", Narrow(run.menu->GetPlayerIdPlaceholder()));
    // The overlay is open from the build on, so the dialog opens nothing.
    EXPECT_EQ((Log{"enter"}), run.log);
    CKolvarRect rect;
    run.menu->GetMenuButtonRect(rect);
    const CKolvarRect& button = run.menu->GetPlatformButton()->GetRect();
    EXPECT_EQ((std::vector<int>{button.left, button.top, button.right, button.bottom}),
              (std::vector<int>{rect.left, rect.top, rect.right, rect.bottom}));
    // The button's w and h of 0.1 count against the whole area: 0.1 of 800 is 80 and 0.1 of 480 is
    // 48. Its parent is already that small, so fractions of the parent would have given about 8 by
    // 5.
    EXPECT_EQ(80, rect.right - rect.left);
    EXPECT_EQ(48, rect.bottom - rect.top);
    EXPECT_EQ(0, run.app->quits);
}

// Each case starts an application of its own, so the quit count and the active flag belong to that
// screen alone. The menu object exists even when its build fails, which is why it can be asked for
// its state in every case.
TEST(KivoMenuStateBuild, RequiredWidgetsAndAreas)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* what;
        std::string screen;
        // The loop uses this only to tell 1, a complete build, from everything else.
        int status;
    };
    CScreenVariant noMyItems, imageButton;
    noMyItems.myItems = false;
    imageButton.buttonType = "image";
    // The image case keeps an element named kivo_button but gives it another type, so finding the
    // name is not enough for the build: the widget must also be a button. The last two cases fail
    // earlier, with no area to build from and with a description that cannot be read.
    const std::vector<Case> cases = {
        {"complete", Screen(), 1},
        {"no my_items_page_list", Screen(noMyItems), 8},
        {"kivo_button an image", Screen(imageButton), 8},
        {"no area", "<layout>\n</layout>\n", 8},
        {"not XML", "<layout><area width=\"800\"", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMenuRun run(c.screen);
        ASSERT_TRUE(run.started);
        ASSERT_NE(nullptr, run.menu);
        // Enter ran inside CreateSession: a failed build quits the application at once.
        EXPECT_EQ(c.status == 1 ? 0 : 1, run.app->quits);
        EXPECT_EQ(c.status == 1 ? 1 : 0, run.menu->IsActive());
        if (c.status == 1) {
            EXPECT_NE(nullptr, run.menu->GetPageView());
            EXPECT_NE(nullptr, run.menu->GetPlatformButton());
            EXPECT_NE(nullptr, run.menu->GetShopPageList());
            EXPECT_NE(nullptr, run.menu->GetMyItemsPageList());
        }
        // A second build over the tree builds nothing and answers as the first did for a complete
        // screen; it resets only the search text and the placeholder.
        if (c.status == 1) {
            CWidget* root = run.menu->GetUIRoot();
            // Both strings are set to something the build would not choose. Otherwise a reset
            // could not be told from a build that left them alone.
            run.menu->SetPlayerSearchText(CKolvarString("ann"));
            run.menu->SetPlayerIdPlaceholder(CKolvarString("x"));
            EXPECT_EQ(1, run.menu->BuildMenuUI(nullptr));
            EXPECT_EQ(root, run.menu->GetUIRoot());
            EXPECT_EQ("", Narrow(run.menu->GetPlayerSearchText()));
            EXPECT_EQ("PLAYER_ID", Narrow(run.menu->GetPlayerIdPlaceholder()));
            EXPECT_EQ("loading_dialog", run.Page());
        }
    }
}

// The log of the recording game decides each case: what the menu keeps for its own widgets leaves
// no line there. The same state is then tried with a character and a key.
TEST(KivoMenuStateInput, TapsAndCharactersGoToTheTreeOrTheGame)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMenuRun run(Screen());
    ASSERT_NE(nullptr, run.menu);
    run.CloseOverlay();
    // Hidden since the build. The root covers x from 720 to 800 and y from 0 to 48, so the tap at
    // 760, 24 lands in the middle of the button.
    run.menu->GetPlatformButtonRoot()->SetVisible(true);
    CWidget* dialog = run.Find("dialog_box");
    CWidget* confirm = run.Find("confirm_box");
    struct Case {
        const char* what;
        bool overlay, dialog, confirm;
        int x, y;
        Log expected;
    };
    // The tap at 400, 240 lies outside both boxes, which sit at the bottom left between y 384 and
    // 480. A shown box therefore holds back input over the whole screen, not just inside its own
    // rectangle.
    const std::vector<Case> cases = {
        {"empty screen", false, false, false, 400, 240, {"down 400 240", "move 400 240", "up 400 240"}},
        // The button takes its press and release; a move is no button's, so the game has it.
        {"platform button", false, false, false, 760, 24, {"move 760 24"}},
        {"overlay open", true, false, false, 400, 240, {}},
        {"dialog box shown", false, true, false, 400, 240, {}},
        {"confirm box shown", false, false, true, 400, 240, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three are set anew for every case, so nothing carries over from the one before, such
        // as the overlay that the platform button's click has opened.
        run.menu->ShowMenu(c.overlay);
        dialog->SetVisible(c.dialog);
        confirm->SetVisible(c.confirm);
        // Cleared after the set-up, because opening or closing the overlay writes lines of its
        // own.
        run.log.clear();
        run.Tap(c.x, c.y);
        const Log& expected = c.expected;
        Log got;
        // Only pointer lines are kept for the comparison. A click on the platform button also
        // opens the overlay, and the lines from that are not what this check is about.
        for (const std::string& line : run.log)
            if (line.compare(0, 4, "down") == 0 || line.compare(0, 2, "up") == 0 || line.compare(0, 4, "move") == 0)
                got.push_back(line);
        EXPECT_EQ(expected, got);

        run.log.clear();
        // The answer is 1 whether the widgets or the game took the character, so only the log
        // tells the two apart. It holds the code as a number: 97 for 'a', and 98 for the 'b' sent
        // as a key below.
        EXPECT_EQ(1, run.menu->OnChar('a'));
        // The platform button's click opens the overlay, which then takes the keys.
        const bool opened = std::string(c.what) == "platform button";
        if (opened)
            EXPECT_TRUE(run.menu->IsMenuShown());
        bool shown = c.overlay || c.dialog || c.confirm || opened;
        EXPECT_EQ(shown ? Log{} : Log{"char 97"}, run.log);
        run.log.clear();
        EXPECT_EQ(1, run.menu->OnKeyDown('b'));
        EXPECT_EQ(shown ? Log{} : Log{"key 98"}, run.log);
    }
}

// Outside a match the key works through the pages; in the match layout it can also close the
// overlay or answer a challenge. Each case gets a new application, since one of them quits and all
// of them depend on a known page history.
TEST(KivoMenuStateInput, BackKey)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* what;
        bool exitButton, inMatchLayout;
        std::vector<const char*> pages;  // navigated to in order; the last is current
        std::string page;                // current page after the key
        int quits;
        Log sent;
        int overlayAfter;  // 0: the key closed the overlay; -1: it stays shown
    };
    // The key does nothing on the loading dialog. From settings_root it goes back one page to
    // startscreen_root. In the match layout settings_root stays current and the overlay closes
    // instead, while the two challenge pages send an answer, go back and leave the overlay open.
    const std::vector<Case> cases = {
        {"loading dialog", false, false, {}, "loading_dialog", 0, {}, -1},
        {"login page without exit", false, false, {"loginscreen_root"}, "loginscreen_root", 0, {}, -1},
        {"login page with exit", true, false, {"loginscreen_root"}, "loginscreen_root", 1, {}, -1},
        {"another page", false, false, {"startscreen_root", "settings_root"}, "startscreen_root", 0, {}, -1},
        {"match: challenge", false, true, {"startscreen_root", "challenge_received"}, "startscreen_root", 0,
         {"answer 7 0 ''"}, -1},
        {"match: waiting", false, true, {"startscreen_root", "challenge_waiting"}, "startscreen_root", 0,
         {"answer 7 0 ''"}, -1},
        {"match: other page", false, true, {"startscreen_root", "settings_root"}, "settings_root", 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScreenVariant variant;
        variant.exitButton = c.exitButton;
        CMenuRun run(Screen(variant));
        ASSERT_NE(nullptr, run.menu);
        if (c.inMatchLayout) {
            // A login (the toggle acts only once logged in; its loading dialog opens over the
            // start page) and the match layout's platform button.
            run.menu->OnLoggedIn(run.app->GetNetworkSession(), 7, CKolvarString("ann"), CKolvarString(), CKolvarString(),
                                 CKolvarString(), 0);
            run.menu->GetPlatformButtonRoot()->SetVisible(true);
            // This is the 7 in the expected "answer 7 0 ''". It is set for the settings page too,
            // where no answer may go out: a pending challenge is not enough, one of the two
            // challenge pages must be showing.
            run.menu->SetPendingChallengeId(7);
        }
        if (!c.pages.empty()) {
            // The dialog has to go before the case's pages are opened, because hiding it changes
            // the current page by itself. The overlay is then opened explicitly, so every case
            // with pages starts with it shown.
            run.menu->HideLoadingDialog();
            run.menu->ShowMenu(true);
            for (const char* page : c.pages)
                run.Go(page);
        }
        // Drops the lines from the login and the navigation, leaving only what the key itself
        // causes.
        run.log.clear();
        EXPECT_EQ(1, run.menu->OnKeyDown(kBackKeysym));
        EXPECT_EQ(c.page, run.Page());
        EXPECT_EQ(c.quits, run.app->quits);
        Log sent;
        for (const std::string& line : run.log)
            if (line.compare(0, 6, "answer") == 0)
                sent.push_back(line);
        EXPECT_EQ(c.sent, sent);
        EXPECT_EQ(c.overlayAfter != 0, run.menu->IsMenuShown());
    }
}

// Time is driven by the deltas passed to Update, so the thirty seconds pass without any waiting.
// The test follows one dialog from its first show through a second show to the time-out, then a
// new one shown over an open overlay.
TEST(KivoMenuStateLoading, SecondShowKeepsTheTextsAndThirtySecondsCloseIt)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMenuRun run(Screen());
    ASSERT_NE(nullptr, run.menu);
    // Leaves the start page under a closed overlay with an empty log. The exact log comparison
    // below depends on that, as does the page expected once the dialog has closed.
    run.CloseOverlay();
    EXPECT_FALSE(run.menu->IsMenuShown());
    EXPECT_EQ("startscreen_root", run.Page());

    run.menu->ShowLoadingDialog(CKolvarString("first title"), CKolvarString("first text"));
    EXPECT_EQ("loading_dialog", run.Page());
    EXPECT_EQ(0, run.menu->GetReopenMenu()) << "the overlay was closed before";
    EXPECT_EQ((Log{"opened"}), run.log);
    run.menu->Update(12.0f);
    // 30 seconds less the 12 of the frame just stepped.
    EXPECT_FLOAT_EQ(18.0f, run.menu->GetLoadingTimeout());
    run.menu->ShowLoadingDialog(CKolvarString("second title"), CKolvarString("second text"));
    EXPECT_EQ("first title", run.Text("//loading_dialog//text_title"));
    EXPECT_EQ("first text", run.Text("//loading_dialog//text_description"));
    EXPECT_FLOAT_EQ(30.0f, run.menu->GetLoadingTimeout()) << "the time-out restarts";
    // At this point the overlay is open only because the dialog opened it. If the second show
    // looked at the overlay again it would record 1, and the overlay would stay open after the
    // dialog.
    EXPECT_EQ(0, run.menu->GetReopenMenu()) << "kept from the first show";

    // Every frame while it shows holds the loop at its full rate.
    int resets = run.app->idleResets;
    // The second show put the time-out back to 30, so 29 steps of one second leave 1 and the
    // dialog must still be up. The single step after the log is cleared brings it to exactly 0,
    // and that already closes it.
    for (int i = 0; i < 29; ++i)
        run.menu->Update(1.0f);
    EXPECT_GE(run.app->idleResets - resets, 29);
    EXPECT_EQ("loading_dialog", run.Page());
    EXPECT_EQ(1, run.menu->IsLoadingDialogShown());
    run.log.clear();
    run.menu->Update(1.0f);
    EXPECT_EQ(0, run.menu->IsLoadingDialogShown());
    EXPECT_EQ("startscreen_root", run.Page());
    EXPECT_FALSE(run.menu->IsMenuShown()) << "the overlay is closed again, as before the dialog";
    Log calls;
    for (const std::string& line : run.log)
        if (line == "opened" || line == "closed")
            calls.push_back(line);
    EXPECT_EQ((Log{"closed"}), calls);
    resets = run.app->idleResets;
    run.menu->Update(1.0f);
    EXPECT_EQ(resets, run.app->idleResets) << "idle frames may come back";

    // Shown over an open overlay, the overlay stays open when it closes.
    run.menu->ShowMenu(true);
    run.menu->ShowLoadingDialog(CKolvarString("t"), CKolvarString("d"));
    EXPECT_EQ(1, run.menu->GetReopenMenu());
    // With the earlier dialog gone, a show sets its texts again. They are kept only while a dialog
    // is already up.
    EXPECT_EQ("t", run.Text("//loading_dialog//text_title"));
    run.menu->HideLoadingDialog();
    EXPECT_TRUE(run.menu->IsMenuShown());
    EXPECT_FLOAT_EQ(0.0f, run.menu->GetLoadingTimeout());
}

// Repeated calls with the same value must not reach the game: six calls to ShowMenu, two of them
// without a change, give two "opened" and two "closed" lines.
TEST(KivoMenuStateOverlay, OpenAndCloseCallTheGameInOrder)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMenuRun run(Screen());
    ASSERT_NE(nullptr, run.menu);
    run.CloseOverlay();
    run.menu->ShowMenu(false);
    EXPECT_EQ(Log{}, run.log) << "already closed: nothing";
    // The pending notice is delivered by the next opening, right after "opened", and is used up by
    // it. The second opening below therefore logs no "data ready".
    run.menu->SetGameDataReadyPending(1);
    run.menu->ShowMenu(true);
    run.menu->ShowMenu(true);
    run.menu->ShowMenu(false);
    run.menu->ShowMenu(true);
    run.menu->ShowMenu(false);
    // Each change is drawn at once; the game draws only under a closed overlay.
    EXPECT_EQ((Log{"opened", "data ready", "closed", "render", "opened", "closed", "render"}), run.log);
    EXPECT_EQ(0, run.menu->IsGameDataReadyPending());
    run.log.clear();
    // Of the two Render calls only this one reaches the game, since the dialog box is shown before
    // the other. That is why a single "render" is expected.
    run.menu->Render();
    run.Find("dialog_box")->SetVisible(true);
    run.menu->Render();
    EXPECT_EQ(Log{"render"}, run.log) << "a dialog box covers the game as the overlay does";
}

// One run is used for all the steps, so each step starts from what the earlier ones left behind.
// The login in the middle stays in force to the end, and moving a step can change the page or
// overlay that the next one expects.
TEST(KivoMenuStateOverlay, PagesDialogsAndTheLanguage)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMenuRun run(Screen());
    ASSERT_NE(nullptr, run.menu);
    run.CloseOverlay();
    run.menu->ShowPage(CKolvarString(""), true);
    EXPECT_FALSE(run.menu->IsMenuShown()) << "an empty name is ignored";
    run.menu->ShowPage(CKolvarString("settings_root"), true);
    EXPECT_EQ("settings_root", run.Page());
    EXPECT_TRUE(run.menu->IsMenuShown());
    // The root page depends on the login: loginscreen_root before it, startscreen_root after it.
    // The same call is made again once OnLoggedIn has run.
    run.menu->ShowRootPage();
    EXPECT_EQ("loginscreen_root", run.Page()) << "not logged in";
    EXPECT_EQ(0, run.menu->IsLoggedIn());
    // Called directly, as the session would on a successful login, so no server is needed.
    run.menu->OnLoggedIn(run.app->GetNetworkSession(), 3, CKolvarString("ann"), CKolvarString(), CKolvarString(),
                         CKolvarString(), 0);
    EXPECT_EQ(1, run.menu->IsLoggedIn());
    run.menu->ShowRootPage();
    EXPECT_EQ("startscreen_root", run.Page());
    EXPECT_LE(run.menu->GetPageView()->GetHistoryCount(), 1) << "the history starts again";

    // The start page shows the in-match variant only during a match.
    for (int inMatch : {1, 0}) {
        run.menu->SetInMatch(inMatch);
        run.menu->RefreshStartScreen();
        EXPECT_EQ(inMatch == 0, run.Find("startscreen")->IsVisible());
        EXPECT_EQ(inMatch == 1, run.Find("startscreen_ingame")->IsVisible());
    }

    // Closed first, so that the confirm box can be seen to open the overlay by itself.
    run.menu->ShowMenu(false);
    run.menu->ShowConfirmBox(CKolvarString("Head"), CKolvarString("Body"));
    EXPECT_TRUE(run.menu->IsMenuShown());
    EXPECT_EQ("Head", Narrow(CTextWidget::Cast(run.Find("dialog_head"))->GetText()));
    EXPECT_EQ("Body", Narrow(CTextWidget::Cast(run.Find("dialog_text"))->GetText()));
    run.Find("confirm_box")->SetVisible(false);

    // The dialog's buttons leave the room, withdraw an own waiting challenge and hide the box.
    CRecordingSession* session = static_cast<CRecordingSession*>(run.app->GetNetworkSession());
    ASSERT_NE(nullptr, session);
    session->ownPlayerId = 12;
    // With 12 the pending challenge carries the player's own id, so it is withdrawn, after the
    // room has been left. With 30 it belongs to someone else, and only the room is left.
    for (int pending : {12, 30}) {
        run.Find("dialog_box")->SetVisible(true);
        run.menu->SetPendingChallengeId(pending);
        run.log.clear();
        EXPECT_EQ(1, CKivoMenuState::OnDialogClose(nullptr, run.menu));
        EXPECT_EQ(pending == 12 ? (Log{"leave room", "answer 12 0 ''"}) : Log{"leave room"}, run.log);
        EXPECT_FALSE(run.Find("dialog_box")->IsVisible());
    }
    run.log.clear();
    run.Find("dialog_box")->SetVisible(true);
    // The pending id was last set to 30, not the player's own, so leaving the room is the only
    // line expected.
    EXPECT_EQ(1, CKivoMenuState::OnDialogButton(nullptr, run.menu));
    EXPECT_EQ(Log{"leave room"}, run.log);

    // Error pages: a negative code offers coins and asks for the balance.
    for (int code : {4, -2}) {
        run.log.clear();
        run.menu->ShowErrorDialog(code, CKolvarString("went wrong"));
        const std::string page = code < 0 ? "generic_error_dialog_more_coins" : "generic_error_dialog";
        EXPECT_EQ(page, run.Page());
        // Both error pages name their text widget "error-text", so the path has to go through the
        // page. The name alone would not say which of the two is meant.
        EXPECT_EQ("went wrong", run.Text(("//" + page + "//error-text").c_str()));
        EXPECT_EQ(code < 0 ? Log{"coin balance"} : Log{}, run.log);
    }

    // The shop's expanded item asks for its large icon five seconds later.
    CWidget* item = run.Find("shop_page_list");
    EXPECT_EQ(1, CKivoMenuState::OnShopItemEndExpand(item, run.menu));
    EXPECT_EQ(item, run.menu->GetLargeIconItem());
    EXPECT_FLOAT_EQ(5.0f, run.menu->GetLargeIconDelay());

    // A server value is asked for with the menu as the answer's user.
    run.log.clear();
    run.menu->RequestServerValue(CKolvarString("guestLogin"));
    EXPECT_EQ(Log{"value guestLogin"}, run.log);
    // The session records the callback and user pointer it was given. The user must be the menu,
    // so that the answer can find its way back to it.
    EXPECT_TRUE(session->lastCallback == &CKivoMenuState::OnGuestLoginValue);
    EXPECT_EQ(static_cast<void*>(run.menu), session->lastUser);

    // With a built screen the answer is 1. After Leave the same call answers 3, as the test with
    // the hundred cycles shows.
    EXPECT_EQ(1, run.menu->OnLanguageChanged(CKolvarString("en")));
    run.game->full = 1;
    EXPECT_EQ(1, CKivoMenuState::OnExitApp(nullptr, run.menu));
    // The count covers the whole test, so no step before the exit action may quit the application.
    EXPECT_EQ(1, run.app->quits);
}

// A rebuild has to be complete before the old tree is given up. Two screens that fail in different
// ways are tried first, then a good one, all on the same running menu.
TEST(KivoMenuStateRebuild, AFailingLoadKeepsTheOldTreeAndAGoodOneReplacesIt)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMenuRun run(Screen());
    ASSERT_NE(nullptr, run.menu);
    run.CloseOverlay();
    CWidget* root = run.menu->GetUIRoot();
    CPageView* pages = run.menu->GetPageView();
    // Elements nested deeper than the reader allows: the description does not parse.
    std::string deep = "<layout><area width=\"800\" height=\"480\">";
    for (int i = 0; i < 300; ++i)
        deep += "<element>";
    run.SwapScreen(deep, "broken.kmp");
    EXPECT_EQ(0, run.menu->RebuildMenu());
    // After a failure the menu must still hold the very same widgets, so the pointers are compared
    // and not just checked for null.
    EXPECT_EQ(root, run.menu->GetUIRoot());
    EXPECT_EQ(pages, run.menu->GetPageView());
    EXPECT_NE(nullptr, run.menu->GetPlatformButton());
    EXPECT_FALSE(run.menu->IsMenuShown());
    // Shows that the kept tree still works: with the overlay closed a tap passes through to the
    // game. The press must be the first line in the log, so the failed rebuild may not have left
    // one before it.
    run.Tap(400, 240);
    EXPECT_EQ("down 400 240", run.log.front());

    run.SwapScreen("<layout>\n</layout>\n", "empty.kmp");
    EXPECT_EQ(0, run.menu->RebuildMenu()) << "no area";
    EXPECT_EQ(root, run.menu->GetUIRoot());

    run.SwapScreen(Screen(), "again.kmp");
    // Opened before the rebuild, because the new tree has to take over the overlay's state. A
    // rebuild that always came up closed would fail here.
    run.menu->ShowMenu(true);
    EXPECT_EQ(1, run.menu->RebuildMenu());
    // From here on the root and pages pointers saved above belong to the replaced tree and must
    // not be used any more.
    ASSERT_NE(nullptr, run.menu->GetUIRoot());
    EXPECT_NE(nullptr, run.menu->GetPageView());
    EXPECT_TRUE(run.menu->IsMenuShown()) << "the open overlay stays open";
    EXPECT_NE(nullptr, run.menu->GetMyItemsPageList());
}

// The menu is left and entered again for each case within one application. Everything Enter goes
// by, namely the launch count, the automatic login and the credentials, is therefore set between
// Leave and Enter.
TEST(KivoMenuStateLifecycle, EnterStartsTheLoginByTheLaunchCount)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMenuRun run(Screen());
    ASSERT_NE(nullptr, run.menu);
    CKivoStats* stats = run.app->GetStats();
    ASSERT_NE(nullptr, stats);
    struct Case {
        const char* what;
        int launches;  // 0: no setting
        bool autoLogin;
        bool connects;
        int loginState;
    };
    // A first launch makes no connection even with automatic login on. From the second launch on
    // there is a connection in both cases, and the automatic login decides whether the login state
    // moves to 1.
    const std::vector<Case> cases = {
        {"no launch count", 0, false, false, 0},
        {"first launch: the language chooser, no connection", 1, true, false, 0},
        {"later launch: connected only, to read the server's values", 2, false, true, 0},
        {"later launch with saved credentials: logged in", 7, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run.menu->Leave();
        // Takes back the login of an earlier case, so that the state read at the end comes from
        // this Enter.
        run.menu->Logout();
        // Removed each time, so that the case without a launch count really has no such setting,
        // which is different from one holding 0.
        stats->RemoveByName(CKolvarString("__Kivo_TimesLaunched"));
        if (c.launches)
            stats->AddStat(CKolvarString("__Kivo_TimesLaunched"))->SetInt(c.launches);
        run.menu->SetAutoLogin(c.autoLogin);
        // The credentials are present in every case, so they cannot explain the differences in the
        // results. Both settings must already exist, as the pointers returned by FindStat are used
        // directly; only the launch count is added by the test.
        stats->FindStat(CKolvarString("__Kivo_UserName"))->SetString(CKolvarString("ann"));
        stats->FindStat(CKolvarString("__Kivo_Password"))->SetString(CKolvarString("0123456789abcdef0123456789abcdef"));
        run.log.clear();
        ASSERT_EQ(1, run.menu->Enter());
        int connects = 0;
        for (const std::string& line : run.log)
            connects += line.compare(0, 8, "connect ") == 0;
        EXPECT_EQ(c.connects ? 1 : 0, connects);
        EXPECT_EQ(c.loginState, run.menu->GetLoginState());
    }
}

// The overlay and the log are left untouched before the loop, because the totals at the end
// include the "enter" line from start-up.
TEST(KivoMenuStateLifecycle, HundredEnterLeaveCycles)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMenuRun run(Screen());
    ASSERT_NE(nullptr, run.menu);
    for (int i = 0; i < 100; ++i) {
        run.menu->Leave();
        ASSERT_EQ(nullptr, run.menu->GetUIRoot());
        ASSERT_EQ(nullptr, run.menu->GetPageView());
        ASSERT_EQ(0, run.menu->IsActive());
        // Between Leave and Enter there is no widget tree and no page view. A frame, a draw and a
        // press must get through that without touching either, so these calls have to cope with
        // their absence.
        run.menu->Update(0.1f);
        run.menu->Render();
        run.menu->OnPointerDown(0, 10, 10);
        EXPECT_EQ(3, run.menu->OnLanguageChanged(CKolvarString("en")));
        // Enter has to build the screen anew each time, since Leave gave up the tree. The frame
        // and the draw that follow run on the new one.
        ASSERT_EQ(1, run.menu->Enter());
        ASSERT_NE(nullptr, run.menu->GetPageView());
        run.menu->Update(0.1f);
        run.menu->Render();
    }
    int enters = 0, leaves = 0;
    for (const std::string& line : run.log) {
        enters += line == "enter";
        leaves += line == "leave";
    }
    // One "enter" from start-up and one from each of the hundred rounds make 101, while "leave"
    // comes only from the rounds. A doubled or skipped call in any round would change one of the
    // totals.
    EXPECT_EQ(101, enters);
    EXPECT_EQ(100, leaves);
}

}  // namespace
