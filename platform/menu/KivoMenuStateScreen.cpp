// The menu's screen: the registry of its named actions, the build from "menu_root.xml" and the
// widgets it looks up.
#include <new>

#include "Bubble.h"
#include "Button.h"
#include "GameXMLLoader.h"
#include "InfiniteList.h"
#include "KivoGameState.h"
#include "KivoMenuState.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarGraphicsContext.h"
#include "PageView.h"
#include "TextWidget.h"
#include "UIActionMap.h"
#include "Widget.h"

namespace {

// In seconds. OnShopItemEndExpand loads this value into m_largeIconDelay afresh for each event, so
// an item that finishes expanding always starts from the full 5 seconds, however much was left for
// an earlier one.
const float kLargeIconDelaySeconds = 5.0f;

}  // namespace

// Pairs each action name with the handler that serves it; RegisterActions walks the rows in order
// and hands them to the action map. Several names may share one handler: "expand_shop_item" runs
// OnExpandListItem just as "expand_list_item" does, and the gift forms of the confirm, ok and
// cancel actions run the same code as the plain purchase. A change to such a handler therefore
// affects both names.
const CKivoMenuState::CAction CKivoMenuState::kActions[] = {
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
// The whole table's size divided by one row's size gives the number of rows, so a new row is
// registered without a second edit. This has to stand below the table, because the array gets its
// length from its initialiser.
const int CKivoMenuState::kActionCount = int(sizeof kActions / sizeof kActions[0]);

// Fills the map from kActions and returns 1, or the first other status that Register gives. A
// failure stops the loop and leaves the earlier rows registered; BuildMenuUI then skips the
// loading and clears the map with whatever it holds.
int CKivoMenuState::RegisterActions(CUIActionMap& map)
{
    for (int i = 0; i < kActionCount; ++i) {
        // The menu itself goes in beside the function, and comes back to the handler as its void*
        // argument. It must be a CKivoMenuState pointer, since OnShopItemEndExpand casts it
        // straight back to that type.
        int status = map.Register(CKolvarString(kActions[i].name), WidgetEventHandler(kActions[i].handler, this), 1);
        if (status != 1)
            return status;
    }
    return 1;
}

// Builds the widget tree once: with m_uiRoot already set it skips the build, ignores oldRoot and
// only resets the search fields. To rebuild, for instance for another screen size, m_uiRoot must
// be null and the previous tree passed as oldRoot. Returns 1 on success and 8 for every failed
// build; the statuses of the single steps stay inside.
int CKivoMenuState::BuildMenuUI(CWidget* oldRoot)
{
    // The map and the loader exist only within this block. Each step runs only while status is 1,
    // so the first failure falls through to the shared cleanup instead of returning early and
    // leaking them.
    if (!m_uiRoot) {
        CUIActionMap* map = new (std::nothrow) CUIActionMap();
        CGameXMLLoader* loader = new (std::nothrow) CGameXMLLoader();
        // The allocations return null instead of throwing. One may succeed while the other fails,
        // so 7 blocks every use of either pointer, and the cleanup below tests each on its own.
        int status = map && loader ? 1 : 7;
        if (status == 1) {
            map->SetSequenceList(m_actionSequences);
            status = RegisterActions(*map);
        }
        // Dropped before CreateUI can destroy the item it points to. This also happens when the
        // build fails, so a menu that keeps its old screen no longer remembers an expanded item.
        m_expandedListItem = nullptr;
        if (status == 1)
            status = loader->SetContext(m_application ? m_application->GetOverlayOwner() : nullptr, map, nullptr);
        if (status == 1)
            status = loader->Load(CKolvarString("menu_root.xml"));
        // Stays null if an allocation, the registration, the context or the load failed, because
        // CreateUI is then not reached. The single null test after the cleanup thus covers all
        // those cases as well as a CreateUI that yields no tree.
        CWidget* root = nullptr;
        if (status == 1) {
            // Without an application or a graphics context the tree is requested for a size of 0
            // by 0; there is no separate error for it, and the returned root decides.
            IKolvarGraphicsContext* screen = m_application ? m_application->GetGraphicsContext() : nullptr;
            int width = screen ? screen->GetWidth() : 0;
            int height = screen ? screen->GetHeight() : 0;
            // A new tree has taken the old one's kept widgets over and destroyed the rest; without
            // one (no area fits) the old tree is untouched.
            root = loader->CreateUI(width, height, oldRoot);
        }
        // The loader goes before the map: SetContext gave it the map's address, so in this order
        // it never outlives what it points to.
        if (loader) {
            loader->Release();
            delete loader;
        }
        if (map) {
            map->Clear();
            delete map;
        }
        if (!root) {
            // Nothing replaced the old tree: the menu keeps its screen.
            m_uiRoot = oldRoot;
            // LookUpWidgets reads m_uiRoot without a null test, hence the guard for a first build
            // with no old tree. Its result is not needed, as the caller gets 8 either way. A later
            // call differs, though: with the old tree kept it skips the build and returns 1, while
            // with none m_uiRoot is still null and the build is tried again.
            if (oldRoot)
                LookUpWidgets();
            return 8;
        }
        // The tree stays the menu's even when it lacks a required widget, so Leave deletes it.
        m_uiRoot = root;
        if (!LookUpWidgets())
            return 8;
        // The backlog is optional: a screen that lacks it still counts as built, unlike one that
        // lacks a widget LookUpWidgets requires.
        CWidget* backlog = FindInPages("//chat_root//chat_backlog");
        if (backlog)
            backlog->Update(0.0f);
    }
    // Reached by a call that built the tree and by one that found it already there, so both start
    // with an empty search text. The returns with 8 leave the two fields as they were.
    m_playerSearchText = CKolvarString();
    m_playerIdPlaceholder = CKolvarString("PLAYER_ID");
    return 1;
}

// Caches pointers into the tree at m_uiRoot, which must not be null. They own nothing and hold
// only for that tree, so this has to run again whenever m_uiRoot changes, even when the old tree
// is put back. Returns false if a required widget was not found, but still fills in the others.
bool CKivoMenuState::LookUpWidgets()
{
    ForgetTree();
    CWidget* root = m_uiRoot;
    m_pageView = CPageView::Cast(root->FindChild(CKolvarString("menu_root"), -1));
    m_platformButtonRoot = root->FindChild(CKolvarString("kivo_button_root"), -1);
    m_chatNotifier = root->FindChild(CKolvarString("chat-notifier"), -1);
    m_platformButton = CButton::Cast(root->FindChild(CKolvarString("kivo_button"), -1));
    m_shopPageList = CInfiniteList::Cast(root->FindChild(CKolvarString("shop_page_list"), -1));
    m_myItemsPageList = CInfiniteList::Cast(root->FindChild(CKolvarString("my_items_page_list"), -1));
    // The three bubbles, like the chat notifier, do not count in the result below, so code using
    // these pointers must allow for null even after a successful build.
    m_joinBubble = CBubble::Cast(root->FindByPath(CKolvarString("//kivo_button_root//bubble_join")));
    m_returnGameBubble = CBubble::Cast(root->FindByPath(CKolvarString("//kivo_button_root//bubble_return_game")));
    m_chatSubmitBubble = CBubble::Cast(root->FindByPath(CKolvarString("//chat_root//bubble_chat_submit")));
    if (m_platformButtonRoot) {
        // In a match the root moves so that its button lands on the spot; without one it stays.
        m_platformButtonHome = m_platformButtonMatch = m_platformButtonRoot->GetRect();
        CWidget* spot = m_platformButtonRoot->FindChild(CKolvarString("kivo_button_match_spot"), -1);
        // The root shifts by the distance from button to spot, which carries the button along.
        // With the button at left 20, top 10 and the spot at 120, 60, the shift is 100 and 50, so
        // a root at 300, 200 gets a match position of 400, 250. If either widget is absent both
        // rectangles stay equal and switching between them moves nothing.
        if (spot && m_platformButton)
            m_platformButtonMatch.Translate(spot->GetRect().left - m_platformButton->GetRect().left,
                                            spot->GetRect().top - m_platformButton->GetRect().top);
    }
    // These five are the required widgets; a null among them makes BuildMenuUI return 8 although
    // the tree stays in place.
    return m_pageView && m_platformButtonRoot && m_shopPageList && m_myItemsPageList && m_platformButton;
}

// ---- Handlers that do nothing but succeed ----

int CKivoMenuState::OnTosShow(CWidget*, void*)
{
    // The name still has a row in kActions, and a row needs a function to point to. Both arguments
    // are ignored and no state changes.
    return 1;
}

int CKivoMenuState::OnActionPlayerBuddy(CWidget*, void*)
{
    return 1;
}

int CKivoMenuState::OnActionPlayerRival(CWidget*, void*)
{
    return 1;
}

int CKivoMenuState::OnActionAcceptBuddy(CWidget*, void*)
{
    return 1;
}

int CKivoMenuState::OnActionRejectBuddy(CWidget*, void*)
{
    return 1;
}

// Unlike the handlers above, this one changes state: it notes the shop item that has finished
// expanding and starts its delay. It does not touch the icon itself.
int CKivoMenuState::OnShopItemEndExpand(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    // There is one slot for the item and one for the delay, so a second item finishing within the
    // 5 seconds replaces the first and restarts the count. The pointer is not owned and must not
    // be used once the item is destroyed.
    self->m_largeIconItem = sender;
    self->m_largeIconDelay = kLargeIconDelaySeconds;
    return 1;
}

// ---- Handlers that the player, challenge, chat, shop and purchase pages fill
// in; until then they accept the event ----

