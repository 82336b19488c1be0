// The menu's login pages: the login, registration, error and external-login pages, the login
// controller's screens as they show there, their input rules and their handlers, and the guest
// button that the server's "guestLogin" value switches.
#include "Bubble.h"
#include "Button.h"
#include "KivoMenuState.h"
#include "KivoNetworkSession.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoWebView.h"
#include "KivoplayApplication.h"
#include "PageButton.h"
#include "PageView.h"
#include "TextWidget.h"
#include "ToggleButton.h"
#include "WebButton.h"
#include "Widget.h"

namespace {

// OnlyFrom looks each unit up in these lists one by one, so their order does not matter and a
// repeated digit changes nothing. A space or an accented letter is in neither list and is refused.
const char* const kNameCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890-_";
const char* const kEmailCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890-_@.";
// Both name limits are inclusive: 4 and 15 units pass, 3 and 16 are refused. The email limits
// below work the same way.
const int kNameMinimum = 4;
const int kNameMaximum = 15;
const int kEmailMinimum = 6;
const int kEmailMaximum = 256;
// A new account's password is longer than this.
const int kPasswordMinimumExclusive = 3;
// What the login page shows in place of a saved digest.
const char* const kSavedPasswordMask = "*****";
const float kWelcomeToastSeconds = 6.0f;
const float kTermsLockSeconds = 0.1f;
// The session's status while logged in without a game connection.
const int kStatusLoggedInNoGame = 5;
// The item list asked for after a login.
const int kLoginItemList = 513;
// The lobby link's state once the server accepted the connection.
const int kLobbyAccepted = 3;

// Every unit of text is one of the allowed characters.
bool OnlyFrom(const CKolvarString& text, const char* allowed)
{
    // An empty text passes, because the loop never runs. The validators check the length first, so
    // an empty name or email is already refused before it gets here.
    const char16_t* units = text.GetBuffer();
    for (int i = 0; i < text.GetLength(); ++i) {
        bool found = false;
        // The allowed lists are plain ASCII, so widening each char gives the same code unit as the
        // UTF-16 text holds.
        for (const char* a = allowed; *a && !found; ++a)
            found = units[i] == static_cast<char16_t>(*a);
        if (!found)
            return false;
    }
    return true;
}

// The result is null when there is no start widget, and callers also treat it as null when the
// path leads to no text widget. They either test it or hand it to SetValue, which skips null.
CTextWidget* TextAt(CWidget* from, const char* path)
{
    return from ? CTextWidget::Cast(from->FindByPath(CKolvarString(path))) : nullptr;
}

void SetValue(CTextWidget* text, const CKolvarString& value)
{
    if (text)
        text->SetText(value);
}

// Tolerates null like SetValue, so a page layout that lacks an optional widget needs no check at
// the call.
void Show(CWidget* widget, bool visible)
{
    if (widget)
        widget->SetVisible(visible);
}

}  // namespace

// ---- Helpers ----

void CKivoMenuState::ClearExternalLogin()
{
    // Status, id and token belong to one external login attempt and are emptied together, so a
    // later attempt cannot pair a new status with an old id. Callers that still need the id or
    // token copy them first.
    m_externalLoginStatus = CKolvarString();
    m_externalId = CKolvarString();
    m_externalToken = CKolvarString();
}

void CKivoMenuState::ShowInputError(int text)
{
    // An input error takes the player to the error page: ShowLoginError navigates there. The empty
    // address selects the try-again button instead of the update button.
    ShowLoginError(Text(kTextLoginTitle), Text(text), kErrorTryAgainLabel, CKolvarString());
}

const CKolvarString& CKivoMenuState::GetExternalLoginUrl()
{
    // Built on first use and kept, since only an empty string triggers the building. A web host
    // that changes in the configuration afterwards is not picked up.
    if (m_externalLoginUrl.GetLength() == 0) {
        m_externalLoginUrl = CKolvarString("https://");
        if (m_application)
            m_externalLoginUrl.Append(m_application->GetConfig().GetWebHost());
        m_externalLoginUrl.Append(CKolvarString("/ext_auth/google"));
    }
    return m_externalLoginUrl;
}

// ---- Input rules ----

bool CKivoMenuState::ValidatePlayerName(const CKolvarString& name)
{
    // The checks run from length to characters to the reserved guest name and stop at the first
    // failure, so the player sees one error at a time. "Ann" fails on length with text 16; "Ann
    // Lee" has 7 units but fails on the space with text 17.
    int length = name.GetLength();
    if (length < kNameMinimum || length > kNameMaximum) {
        ShowInputError(16);
        return false;
    }
    if (!OnlyFrom(name, kNameCharacters)) {
        ShowInputError(17);
        return false;
    }
    // The guest name is reserved: it marks guest logins in the saved data, and PrefillLoginFields
    // leaves the fields blank when it finds it there.
    if (name.Compare(CKolvarString(kGuestName)) == 0) {
        ShowInputError(18);
        return false;
    }
    return true;
}

bool CKivoMenuState::ValidateEmail(const CKolvarString& email)
{
    // Checks only the length, 6 to 256 units, and the characters. Like the name check it shows its
    // own error, so a caller just returns when this is false.
    int length = email.GetLength();
    if (length < kEmailMinimum || length > kEmailMaximum) {
        ShowInputError(19);
        return false;
    }
    if (!OnlyFrom(email, kEmailCharacters)) {
        ShowInputError(20);
        return false;
    }
    return true;
}

void CKivoMenuState::PrefillLoginFields()
{
    CTextWidget* name = TextAt(m_pageView, "//loginscreen_root//user_login");
    CTextWidget* password = TextAt(m_pageView, "//loginscreen_root//user_password");
    CToggleButton* toggle =
        CToggleButton::Cast(FindInPages("//loginscreen_root//user_autologin"));
    // All three widgets are needed; if one is missing, nothing is changed, not even the external
    // login values.
    if (!name || !password || !toggle)
        return;
    // The real texts stay empty and the saved name and mask go in only as shown text.
    // OnLoginKivoplay relies on that difference to tell an untouched form from one the player
    // typed into.
    name->SetText(CKolvarString());
    password->SetText(CKolvarString());
    if (CanAutoLogin()) {
        CKolvarString saved = GetSavedUserName();
        // A saved guest or external login has no name and password to offer here, so the fields
        // stay blank, yet the toggle below is still switched on because automatic login is
        // possible.
        if (saved.Compare(CKolvarString(kGuestName)) != 0 && GetLoginType() == kOwnLogin) {
            name->SetShownText(saved);
            // Only a mask: the saved digest never reaches the screen.
            password->SetShownText(GetSavedPassword().GetLength() > 0 ? CKolvarString(kSavedPasswordMask)
                                                                     : CKolvarString());
        } else {
            name->SetShownText(CKolvarString());
            password->SetShownText(CKolvarString());
        }
        toggle->SetState(1);
    } else {
        toggle->SetState(0);
    }
    ClearExternalLogin();
    // (the player lists are unloaded here)
}

// ---- The login controller's screens ----

void CKivoMenuState::OnLoginSucceeded(const CKolvarString& name, const CKolvarString&, int newAccount)
{
    // Runs after each successful login: it prepares the pages, greets the player, then asks the
    // session for the item list and the two linked images. Without a page view none of this
    // happens, the requests included.
    if (!m_pageView)
        return;
    UpdateChatButtons(0);
    ShowRootPage();
    bool opened = false;
    CKolvarString confirmed = GetConfirmedName();
    // Only an external login can conflict: a name was confirmed earlier, but the account came back
    // under another. With "Anna1" confirmed and "Anna2" returned, the conflict page opens. It
    // takes precedence over the thank-you page, so at most one of them is shown.
    if (GetLoginType() != kOwnLogin && confirmed.GetLength() > 0 && confirmed.Compare(name) != 0) {
        ShowPage(CKolvarString("loginscreen_nameconflict"), true);
        opened = true;
    } else if (newAccount) {
        ShowPage(CKolvarString("loginscreen_thank"), true);
        opened = true;
    }
    CKivoStats* stats = m_application ? m_application->GetStats() : nullptr;
    CKivoStat* mute = stats ? stats->FindStat(CKolvarString("__Kivo_Music_Mute")) : nullptr;
    // Music is switched on unless the saved stat exists and is true; a player without that stat
    // counts as not muted.
    if (m_application && !(mute && mute->GetBool()))
        m_application->SetMusicMute(0);
    if (m_application) {
        const CKolvarString& format = Text(36);
        CKolvarString welcome;
        // The language's text is the format for the greeting. Without one the welcome stays empty,
        // and an empty name is passed as an empty literal so that the argument is a valid string.
        if (format.GetLength() > 0)
            welcome.FormatUtf16(format.GetBuffer(), name.GetLength() > 0 ? name.GetBuffer() : u"");
        m_application->ShowNotification(welcome, kWelcomeToastSeconds, 0);
    }
    ShowLoadingDialog(Text(33), Text(34));
    // Remembers whether a page was opened above. UpdateGameDataDownload sets this back to 0 while
    // it waits for files.
    m_reopenMenu = opened ? 1 : 0;
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    if (session) {
        session->RequestItemList(kLoginItemList);
        session->RequestImageAndLink(CKolvarString("moregames"), CKolvarString());
        session->RequestImageAndLink(CKolvarString("tournaments"), CKolvarString());
    }
    m_rematchRequested = 0;
    m_gameDataReadyPending = 0;
}

void CKivoMenuState::ShowLoginError(const CKolvarString& title, const CKolvarString& message, int flags,
                                    const CKolvarString& url)
{
    Show(m_joinBubble, false);
    CWidget* page = m_pageView ? m_pageView->FindChild(CKolvarString("loginscreen_error"), -1) : nullptr;
    if (!page)
        return;
    // The page is filled in completely before the navigation below, so it never appears with the
    // texts or buttons of an earlier error.
    SetValue(CTextWidget::Cast(page->FindChild(CKolvarString("loginerror_title"), -1)), title);
    SetValue(CTextWidget::Cast(page->FindChild(CKolvarString("loginerror_message"), -1)), message);
    Show(page->FindChild(CKolvarString("button_recover"), -1), (flags & kErrorOfferRecovery) != 0);
    CWidget* update = page->FindChild(CKolvarString("button_update"), -1);
    CWidget* tryAgain = page->FindChild(CKolvarString("button_tryagain"), -1);
    // An address means the player has to update, so the update button replaces try again. Exactly
    // one of the two is meant to be visible, and both are set each time because the page is
    // reused.
    if (url.GetLength() > 0) {
        Show(update, true);
        // The web button opens only an http or https address.
        if (CWebButton* web = CWebButton::Cast(update))
            web->SetUrl(url);
        Show(tryAgain, false);
    } else {
        Show(update, false);
        Show(tryAgain, true);
        CTextWidget* label =
            tryAgain ? CTextWidget::Cast(tryAgain->FindChild(CKolvarString("label_tryagain"), -1)) : nullptr;
        // Without a language loaded the text is empty: the button keeps its own word.
        const CKolvarString word = Text((flags & kErrorTryAgainLabel) ? kTextTryAgain : kTextRetry);
        if (word.GetLength() > 0)
            SetValue(label, word);
    }
    HideLoadingDialog();
    if (m_pageView)
        m_pageView->NavigateTo(CKolvarString("loginscreen_error"));
    ShowMenu(true);
}

void CKivoMenuState::ShowUpdateRequired(const CKolvarString& url)
{
    // No flags are set, so the recovery button stays hidden, and the address brings up the update
    // button.
    ShowLoginError(Text(kTextLoginTitle), Text(kTextUpdate), 0, url);
}

void CKivoMenuState::ShowLoginScreen()
{
    // Changes only the page; the fields keep what they hold. ResetLoginScreen is the one that
    // refills them.
    HideLoadingDialog();
    if (m_pageView)
        m_pageView->NavigateTo(CKolvarString("loginscreen_root"));
}

void CKivoMenuState::ResetLoginScreen()
{
    // Returns the menu to a state before any login or match. The fields are refilled before the
    // navigation, so the page opens with the saved name and mask already in place.
    m_downloading = 0;
    PrefillLoginFields();
    if (m_pageView)
        m_pageView->NavigateTo(CKolvarString("loginscreen_root"));
    Show(m_platformButtonRoot, false);
    ShowMenu(true);
    m_inMatch = 0;
    Show(m_joinBubble, false);
    m_joinHintDone = 1;
}

void CKivoMenuState::OnUserNameChecked(int ok, const CKolvarString& text)
{
    // The status "new" tells the two registrations apart. Name free, own account: on to the
    // confirm page. Name free, external: the account is registered at once with the stored id and
    // token. Name refused: the player stays on the page and sees the reason.
    bool external = m_externalLoginStatus.Compare(CKolvarString("new")) == 0;
    if (ok && !external) {
        if (m_pageView)
            m_pageView->NavigateTo(CKolvarString("loginscreen_confirm"));
    } else if (ok) {
        CTextWidget* input = TextAt(m_pageView, "//loginscreen_playername//input_playername");
        if (input) {
            // The values are cleared only after the registration call, which takes them straight
            // from the members.
            RegisterExternal(input->GetText(), m_externalId, m_externalToken);
            ClearExternalLogin();
        } else {
            ShowLoginError(Text(kTextConnectTitle), Text(15), kErrorTryAgainLabel, CKolvarString());
        }
    } else if (m_pageView) {
        // Undoes what OnValidateUser showed: the busy sign goes, and the text for a refused name
        // comes up with the server's wording.
        Show(m_pageView->FindChild(CKolvarString("username_loading"), -1), false);
        CWidget* taken = m_pageView->FindChild(CKolvarString("text_usernametaken"), -1);
        SetValue(CTextWidget::Cast(taken), text);
        Show(taken, true);
    }
}

void CKivoMenuState::OnLoggedOut()
{
    m_inMatch = 0;
    // With this at 0, UpdateGameDataDownload returns at once, so a file list from the ended login
    // is not worked on until a new list arrives.
    m_dataListReceived = 0;
    RefreshStartScreen();
    HideLoadingDialog();
    ShowLoadingDialog(Text(35), Text(34));
}

void CKivoMenuState::OnUserNameRequired()
{
    // Marks the name page as part of an external registration: OnPlayernameShow then shows the
    // terms there, and OnUserNameChecked registers externally. It must be set before the
    // navigation, because the page reads it when shown.
    m_externalLoginStatus = CKolvarString("new");
    if (m_pageView)
        m_pageView->NavigateTo(CKolvarString("loginscreen_playername"));
}

void CKivoMenuState::OnUserNameRequired(IKivoNetworkSession*)
{
    OnUserNameRequired();
}

void CKivoMenuState::ShowExternalLoginPage()
{
    ShowPage(CKolvarString("loginscreen_google"), true);
}

// ---- The guest button ----

void CKivoMenuState::OnLobbyConnectionChanged(int state)
{
    // The value is asked for only while the menu is active, a game state exists and the lobby has
    // accepted the link. The flag is cleared before the request, so a further state change does
    // not ask again.
    if (!m_gameState || state != kLobbyAccepted || !m_active || !m_guestValueNotAsked)
        return;
    m_guestValueNotAsked = 0;
    RequestServerValue(CKolvarString("guestLogin"));
}

void CKivoMenuState::RestoreGuestButton()
{
    // A negative value means the server has not answered yet; the button then stays as the page
    // defines it. 1 shows it and 0 hides it.
    if (m_guestButtonShown >= 0)
        Show(FindInPages("loginscreen_choices//guest_login_button"), m_guestButtonShown == 1);
}

int CKivoMenuState::OnGuestLoginValue(const CKolvarString&, const CKolvarString& value, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (!self)
        return 0;
    // The answer "null" leaves the button as it was. Otherwise only the number 1 shows it: "1"
    // gives 1, while "0", "2" and a text that is no number all give 0.
    if (value.Compare(CKolvarString("null")) != 0) {
        int number = 0;
        if (value.Scan(L"%d", &number) != 1)
            number = 0;
        self->m_guestButtonShown = number == 1 ? 1 : 0;
        self->RestoreGuestButton();
    }
    // A player who can be logged in automatically skips this part, as the login goes on without
    // the login page.
    if (!self->CanAutoLogin()) {
        self->HideLoadingDialog();
        self->m_joinHintDone = 0;
        // The first launch's chooser connected once its language was chosen: with the value in,
        // the login page takes its place, or the player would be left on the chooser.
        if (self->IsCurrentPage("startup_language_chooser"))
            self->ShowLoginScreen();
    }
    // The connection was opened only to read the value: it closes a second later.
    if (self->GetLoginState() == kIdle)
        self->StartReloginTimer(1.0f, kActionDisconnect);
    return 1;
}

// ---- Handlers ----

int CKivoMenuState::OnLoginKivoplay(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CTextWidget* nameInput = TextAt(self->m_pageView, "//loginscreen_root//user_login");
    CTextWidget* passwordInput = TextAt(self->m_pageView, "//loginscreen_root//user_password");
    CToggleButton* toggle = CToggleButton::Cast(self->FindInPages("//loginscreen_root//user_autologin"));
    if (!nameInput || !passwordInput || !toggle)
        return 0;
    CKolvarString name = nameInput->GetText();
    CKolvarString password = passwordInput->GetText();
    int autoLogin = toggle->GetState() ? 1 : 0;
    // True only for the untouched form that PrefillLoginFields left: both real texts empty, both
    // shown texts filled, and a saved name and password behind them. For example, "Anna7" and the
    // mask are shown while GetText returns nothing. The stored login is then used, so the mask
    // itself is never sent as a password.
    bool saved = self->CanAutoLogin() && self->GetSavedUserName().GetLength() > 0 &&
                 self->GetSavedPassword().GetLength() > 0 && name.GetLength() == 0 &&
                 password.GetLength() == 0 && nameInput->GetShownText().GetLength() > 0 &&
                 passwordInput->GetShownText().GetLength() > 0;
    if (saved) {
        self->SetAutoLogin(autoLogin != 0);
        self->SetLoginType(kOwnLogin);
        self->CLoginController::Login();
    } else {
        // A player who typed only a password still means the name shown in the field.
        if (name.GetLength() == 0)
            name = nameInput->GetShownText();
        // An '@' cannot occur in a player name, so it decides which rule applies: "anna@mail" is
        // checked as an email, "Anna7" as a name. The validator shows the error itself.
        bool valid = name.FindChar(u'@') >= 0 ? self->ValidateEmail(name) : self->ValidatePlayerName(name);
        if (!valid)
            return 0;
        self->LoginWithCredentials(name, password, autoLogin);
    }
    self->ShowLoadingDialog(self->Text(35), self->Text(34));
    return 1;
}

int CKivoMenuState::OnGuestLogin(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    // Already logged in, only without a game: closing the menu is enough, and a second login is
    // not started.
    if (session && session->GetStatus() == kStatusLoggedInNoGame) {
        self->ShowMenu(false);
        return 1;
    }
    self->ShowLoadingDialog(self->Text(33), self->Text(34));
    self->LoginAsGuest();
    return 1;
}

int CKivoMenuState::OnAutologinToggled(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    // The handler may be called by a widget other than the toggle, so the toggle is then looked up
    // on the login page. If it is not found either, automatic login is turned off.
    CToggleButton* toggle = CToggleButton::Cast(sender);
    if (!toggle)
        toggle = CToggleButton::Cast(self->FindInPages("//loginscreen_root//user_autologin"));
    bool on = toggle && toggle->GetState() != 0;
    self->SetAutoLogin(on);
    if (!on)
        SetValue(TextAt(self->m_pageView, "//loginscreen_root//user_password"), CKolvarString());
    return 1;
}

int CKivoMenuState::OnCancelAutorelogin(CWidget*, void* menu)
{
    // The login remains the timer's action, with a wait of 0 seconds.
    static_cast<CKivoMenuState*>(menu)->StartReloginTimer(0.0f, kActionLogin);
    return 1;
}

int CKivoMenuState::OnLoginShow(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    self->ClearInput();
    SetValue(TextAt(self->m_pageView, "//loginscreen_playername//input_playername"), CKolvarString());
    CKivoStats* stats = self->m_application ? self->m_application->GetStats() : nullptr;
    // Counts how often a guest sees this page. The first time the stat is created with 1, later it
    // goes to 2, 3 and so on, and it is saved each time.
    if (stats && self->CLoginController::IsGuest()) {
        const CKolvarString key("__Kivo_TimesNewPlayer");
        if (CKivoStat* times = stats->FindStat(key))
            times->SetInt(times->GetInt() + 1);
        else if (CKivoStat* created = stats->AddStat(key))
            created->SetInt(1);
        stats->Save();
    }
    return 1;
}

int CKivoMenuState::OnPlayernameShow(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CWidget* terms = sender ? sender->FindChild(CKolvarString("tos_elements"), -1) : nullptr;
    if (!terms)
        return 1;
    // The name page serves both registrations. Only an external one accepts the terms here; an own
    // account goes on to the confirm page, whose toggle OnConfirmShow resets. OnValidateUser
    // demands agreement only while this group is visible, so its visibility decides the rule.
    terms->SetVisible(self->m_externalLoginStatus.Compare(CKolvarString("new")) == 0);
    Show(terms->FindByPath(CKolvarString("<page_root//username_loading")), false);
    Show(terms->FindByPath(CKolvarString("<page_root//text_usernametaken")), false);
    return 1;
}

int CKivoMenuState::OnValidateUser(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    if (!sender)
        return 0;
    CWidget* terms = sender->FindByPath(CKolvarString("<page_root//tos_elements"));
    // Hidden terms are not asked for, since they then belong to another page. The terms come
    // before the name, so a bad name is reported only once they are accepted.
    if (terms && terms->IsVisible()) {
        CToggleButton* agree = CToggleButton::Cast(terms->FindChild(CKolvarString("button_agree"), -1));
        if (!agree || !agree->GetState()) {
            self->ShowInputError(26);
            return 0;
        }
    }
    CTextWidget* input = TextAt(self->m_pageView, "//loginscreen_playername//input_playername");
    if (!input)
        return 0;
    CKolvarString name = input->GetText();
    if (!self->ValidatePlayerName(name))
        return 0;
    // The page is set to busy before the check starts, because OnUserNameChecked takes the busy
    // sign down again; in the other order a quick refusal could leave it showing.
    Show(sender->FindByPath(CKolvarString("<page_root//text_usernametaken")), false);
    Show(sender->FindByPath(CKolvarString("<page_root//username_loading")), true);
    self->CheckNewUserName(name);
    return 1;
}

int CKivoMenuState::OnConfirmShow(CWidget* sender, void*)
{
    CToggleButton* agree =
        sender ? CToggleButton::Cast(sender->FindChild(CKolvarString("button_agree"), -1)) : nullptr;
    // Agreement does not carry over: the toggle is off whenever the page is shown, so each
    // registration needs its own.
    if (agree)
        agree->SetState(0);
    return 1;
}

int CKivoMenuState::OnInitRegistername(CWidget* sender, void* menu)
{
    SetValue(CTextWidget::Cast(sender), static_cast<CKivoMenuState*>(menu)->GetAccountName());
    return 1;
}

int CKivoMenuState::OnInitLoginname(CWidget* sender, void* menu)
{
    const CKolvarString name = static_cast<CKivoMenuState*>(menu)->CLoginController::GetPlayerName();
    SetValue(CTextWidget::Cast(sender), name);
    // The name's caption, where the page has one, goes with the name.
    if (CWidget* parent = sender ? sender->GetParent() : nullptr)
        Show(parent->FindChild(CKolvarString("login_name_caption"), -1), name.GetLength() > 0);
    return 1;
}

int CKivoMenuState::OnUsernameChanged(CWidget*, void* menu)
{
    // A changed name empties the password on the email page, so one typed for the former name is
    // not used for the new one.
    SetValue(TextAt(static_cast<CKivoMenuState*>(menu)->m_pageView, "//loginscreen_email//input_password"),
             CKolvarString());
    return 1;
}

int CKivoMenuState::OnValidateEmail(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CTextWidget* name = TextAt(self->m_pageView, "//loginscreen_playername//input_playername");
    CTextWidget* email = TextAt(self->m_pageView, "//loginscreen_email//input_email");
    CTextWidget* password = TextAt(self->m_pageView, "//loginscreen_email//input_password");
    if (!name || !email || !password || !self->ValidateEmail(email->GetText()))
        return 0;
    // Three characters are refused and four are accepted. The name comes from the earlier page,
    // where OnValidateUser checked it, and is not checked again here.
    if (password->GetText().GetLength() <= kPasswordMinimumExclusive) {
        self->ShowInputError(27);
        return 0;
    }
    self->CreateAccount(name->GetText(), password->GetText(), email->GetText());
    return 1;
}

int CKivoMenuState::OnThankYouClose(CWidget*, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    self->ShowMenu(false);
    // The thank-you page follows a new account's login: the overlay opens next on the start
    // page, not on the thank-you page once more.
    if (self->IsCurrentPage("loginscreen_thank")) {
        self->m_pageView->ClearHistory();
        self->m_pageView->NavigateTo(CKolvarString("startscreen_root"));
    }
    return 1;
}

// ---- External login ----

int CKivoMenuState::OnGoogleShow(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CKivoWebView* view = CKivoWebView::Cast(sender);
    if (!self->IsCurrentPage("loginscreen_google") || !view)
        return 1;
    // Cleared before the page loads, so that answers left from an earlier attempt are not taken
    // for this one.
    self->ClearExternalLogin();
    view->LoadUrl(self->GetExternalLoginUrl());
    return 1;
}

int CKivoMenuState::OnGoogleCookie(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CKivoWebView* view = CKivoWebView::Cast(sender);
    if (!view)
        return 1;
    // Each answer arrives by itself and is stored under its name; other names are ignored. Nothing
    // is decided here: OnGoogleLoaded acts on the values once a status is there.
    const CKolvarString& name = view->GetAnswerName();
    if (name.Compare(CKolvarString("auth_status")) == 0)
        self->m_externalLoginStatus = view->GetAnswerText();
    else if (name.Compare(CKolvarString("auth_id")) == 0)
        self->m_externalId = view->GetAnswerText();
    else if (name.Compare(CKolvarString("auth_token")) == 0)
        self->m_externalToken = view->GetAnswerText();
    return 1;
}

int CKivoMenuState::OnGoogleLoaded(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CKivoWebView* view = CKivoWebView::Cast(sender);
    if (view) {
        view->RequestValue(CKolvarString("auth_status"));
        view->RequestValue(CKolvarString("auth_id"));
        view->RequestValue(CKolvarString("auth_token"));
    }
    // This is a reference to the member, so it turns empty when ClearExternalLogin runs. The
    // branches below therefore copy what they need beforehand.
    const CKolvarString& status = self->m_externalLoginStatus;
    // No status yet means the player is still on the way through the provider's pages; the next
    // loaded page asks again.
    if (status.GetLength() == 0)
        return 1;
    if (view)
        view->ReplaceUrl(CKolvarString());
    if (status.Compare(CKolvarString("ok")) == 0) {
        // A status of "ok" is worth nothing without both id and token. The page view goes back to
        // the login page first, then the error page opens.
        if (self->m_externalId.GetLength() == 0 || self->m_externalToken.GetLength() == 0) {
            if (self->m_pageView)
                self->m_pageView->NavigateTo(CKolvarString(":back:loginscreen_root"));
            self->ClearExternalLogin();
            self->ShowInputError(28);
            return 0;
        }
        self->ShowLoadingDialog(self->Text(33), self->Text(33));
        CKolvarString id = self->m_externalId;
        CKolvarString token = self->m_externalToken;
        self->ClearExternalLogin();
        self->LoginExternal(id, token, kExternalPageLogin);
    } else if (status.Compare(CKolvarString("new")) == 0) {
        if (!self->m_pageView)
            return 1;
        CKolvarString confirmed = self->GetConfirmedName();
        // With a name confirmed earlier, the account is registered without asking. Otherwise the
        // name page opens and id and token are kept, because OnUserNameChecked needs them.
        if (confirmed.GetLength() > 0) {
            CKolvarString id = self->m_externalId;
            CKolvarString token = self->m_externalToken;
            self->ClearExternalLogin();
            self->RegisterExternal(confirmed, id, token);
        } else {
            self->m_pageView->NavigateTo(CKolvarString("loginscreen_playername"));
        }
    } else {
        // A status other than "ok" or "new" is itself the message for the player. It is copied
        // because the clearing below empties the member it refers to.
        CKolvarString message = status;
        if (self->m_pageView)
            self->m_pageView->NavigateTo(CKolvarString(":back:loginscreen_root"));
        self->ClearExternalLogin();
        self->ShowLoginError(self->Text(kTextLoginTitle), message, kErrorTryAgainLabel, CKolvarString());
    }
    return 1;
}

int CKivoMenuState::OnCheckTos(CWidget* sender, void* menu)
{
    CKivoMenuState* self = static_cast<CKivoMenuState*>(menu);
    CPageButton* button = CPageButton::Cast(sender);
    if (!button)
        return 1;
    // A page without the terms toggle has no terms to accept.
    CToggleButton* agree = CToggleButton::Cast(button->FindByPath(CKolvarString("<page_root//button_agree")));
    if (!agree)
        return 1;
    if (!agree->GetState()) {
        // The handler cannot stop the click through its return value here, which is 1 on each
        // path. It holds the button back with a short lock and by taking its page view away.
        button->SetLockTime(kTermsLockSeconds);
        // Without its page view this click switches no page; the button finds it again by itself.
        button->SetPageView(nullptr);
        self->ShowInputError(26);
        return 1;
    }
    // Only the way to the external login page needs the web view started, and only after the terms
    // are accepted; other targets switch pages as usual.
    if (button->GetPageName().Compare(CKolvarString("loginscreen_google")) == 0) {
        if (CKivoWebView* view = CKivoWebView::Cast(self->FindInPages("loginscreen_google//login_google")))
            view->Start();
    }
    return 1;
}
