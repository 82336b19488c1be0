// The menu's login pages in the real application on the test X server, with the English texts and a
// small "menu_root.xml" of the login pages: the input rules, the error page, the prefilled login
// page and its button, the registration pages, the external login through a recording web view,
// and the guest button from the development server's "guestLogin" value.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../net/DevServerFixture.h"
#include "Bubble.h"
#include "Button.h"
#include "KivoMenuFactory.h"
#include "KivoMenuState.h"
#include "KivoOverlay.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoWebView.h"
#include "KivoplayApplication.h"
#include "MenuTestSupport.h"
#include "PageButton.h"

#include "../x11/PinnedGlDriver.h"
#include "PageView.h"
#include "TextWidget.h"
#include "ToggleButton.h"
#include "WebButton.h"

namespace {

using namespace menutest;

const char* const kDigest = "0123456789abcdef0123456789abcdef";

const char* const kLoginScreen = R"(<layout>
  <area width="800" height="480" name="landscape">
    <element type="page_layout" name="menu_root">
      <size w="1" h="1"/>
      <history max-size="10"/>
      <element name="startscreen_root">
        <size w="1" h="1"/>
        <element name="startscreen"><size w="1" h="1"/></element>
        <element name="startscreen_ingame"><size w="1" h="1"/><flags visible="0"/></element>
      </element>
      <element name="loginscreen_root">
        <size w="1" h="1"/>
        <element type="text" name="user_login"><size w="0.5" h="0.1"/><text value="" type="input"/></element>
        <element type="text" name="user_password">
          <position x="0" y="0.1"/><size w="0.5" h="0.1"/><text value="" type="password"/>
        </element>
        <element type="toggle_button" name="user_autologin">
          <position x="0" y="0.2"/><size w="0.1" h="0.1"/><events><onclick action="autologin_toggled"/></events>
        </element>
        <element type="button" name="login_button">
          <position x="0" y="0.3"/><size w="0.2" h="0.1"/><clickdelay value="0"/>
          <events><onclick action="login_kivoplay"/></events>
        </element>
        <element name="loginscreen_choices">
          <position x="0" y="0.4"/><size w="0.2" h="0.1"/>
          <element type="button" name="guest_login_button">
            <size w="1" h="1"/><clickdelay value="0"/><events><onclick action="guest_login"/></events>
          </element>
        </element>
        <element type="button" name="exit-button">
          <position x="0.8" y="0"/><size w="0.2" h="0.1"/><events><onclick action="exit_app"/></events>
        </element>
        <element type="page_button" name="register_button">
          <position x="0" y="0.5"/><size w="0.2" h="0.1"/><clickdelay value="0"/>
          <target name="<menu_root" page="loginscreen_playername"/><events><onclick action="login_show"/></events>
        </element>
        <element type="text" name="login_name">
          <position x="0" y="0.6"/><size w="0.5" h="0.1"/><text value=""/><events><onshow action="init_loginname"/></events>
        </element>
      </element>
      <element name="loginscreen_playername">
        <size w="1" h="1"/><events><onshow action="playername_show"/></events>
        <element name="page_root">
          <size w="1" h="1"/>
          <element type="text" name="input_playername">
            <size w="0.5" h="0.1"/><text value="" type="input"/><events><onchanged action="username_changed"/></events>
          </element>
          <element name="tos_elements">
            <position x="0" y="0.1"/><size w="0.5" h="0.1"/>
            <element type="toggle_button" name="button_agree"><size w="0.2" h="1"/></element>
          </element>
          <element name="username_loading"><position x="0" y="0.2"/><size w="0.1" h="0.1"/></element>
          <element type="text" name="text_usernametaken"><position x="0" y="0.3"/><size w="0.5" h="0.1"/><text value=""/></element>
          <element type="button" name="button_next">
            <position x="0" y="0.4"/><size w="0.2" h="0.1"/><events><onclick action="validate_user"/></events>
          </element>
        </element>
      </element>
      <element name="loginscreen_confirm">
        <size w="1" h="1"/><events><onshow action="confirm_show"/></events>
        <element name="page_root">
          <size w="1" h="1"/>
          <element type="toggle_button" name="button_agree"><size w="0.2" h="0.1"/></element>
          <element type="page_button" name="button_on">
            <position x="0" y="0.2"/><size w="0.2" h="0.1"/><clickdelay value="0"/>
            <target name="<menu_root" page="loginscreen_email"/><events><onclick action="check_tos"/></events>
          </element>
        </element>
      </element>
      <element name="loginscreen_email">
        <size w="1" h="1"/>
        <element type="text" name="input_email"><size w="0.5" h="0.1"/><text value="" type="input"/></element>
        <element type="text" name="input_password">
          <position x="0" y="0.1"/><size w="0.5" h="0.1"/><text value="" type="password"/>
        </element>
        <element type="text" name="register_name">
          <position x="0" y="0.2"/><size w="0.5" h="0.1"/><text value=""/><events><onshow action="init_registername"/></events>
        </element>
        <element type="button" name="button_create">
          <position x="0" y="0.3"/><size w="0.2" h="0.1"/><events><onclick action="validate_email"/></events>
        </element>
      </element>
      <element name="loginscreen_thank">
        <size w="1" h="1"/>
        <element type="button" name="button_close"><size w="0.2" h="0.1"/><events><onclick action="thank_you_close"/></events></element>
      </element>
      <element name="loginscreen_nameconflict"><size w="1" h="1"/></element>
      <element name="loginscreen_google"><size w="1" h="1"/></element>
      <element name="loginscreen_error">
        <size w="1" h="1"/>
        <element type="text" name="loginerror_title"><size w="1" h="0.1"/><text value=""/></element>
        <element type="text" name="loginerror_message"><position x="0" y="0.1"/><size w="1" h="0.1"/><text value=""/></element>
        <element type="web_button" name="button_recover">
          <position x="0" y="0.2"/><size w="0.2" h="0.1"/><target url="http://127.0.0.1/recover"/>
        </element>
        <element type="web_button" name="button_update"><position x="0.2" y="0.2"/><size w="0.2" h="0.1"/></element>
        <element type="page_button" name="button_tryagain">
          <position x="0.4" y="0.2"/><size w="0.2" h="0.1"/><target name="<menu_root" page=":back:loginscreen_root"/>
          <element type="text" name="label_tryagain"><size w="1" h="1"/><text value=""/></element>
        </element>
      </element>
      <element name="loading_dialog">
        <size w="1" h="1"/>
        <element type="text" name="text_title"><size w="1" h="0.2"/><text value=""/></element>
        <element type="text" name="text_description"><position x="0" y="0.2"/><size w="1" h="0.2"/><text value=""/></element>
        <element type="button" name="button_cancel">
          <position x="0" y="0.4"/><size w="0.2" h="0.1"/><events><onclick action="cancel_autorelogin"/></events>
        </element>
      </element>
      <element name="titled_page">
        <size w="1" h="1"/>
        <element type="text" name="title"><position x="0.5" y="0"/><size w="0.5" h="0.1"/><text value="Title"/></element>
      </element>
      <element name="challenge_received"><size w="1" h="1"/></element>
      <element name="shop_root">
        <size w="1" h="1"/>
        <element type="infinite_list" name="shop_page_list"><size w="1" h="0.5"/></element>
        <element type="infinite_list" name="my_items_page_list"><position x="0" y="0.5"/><size w="1" h="0.5"/></element>
      </element>
    </element>
    <element name="kivo_button_root">
      <position x="0.9" y="0"/><size w="0.1" h="0.1"/>
      <element type="button" name="kivo_button"><size w="0.1" h="0.1"/><clickdelay value="0"/></element>
      <element type="bubble" name="bubble_join"><size w="0.1" h="0.1"/></element>
    </element>
  </area>
</layout>
)";

// The web view of the external login page, recording what the menu asks of it; its page's values
// are the test's, and each request is answered at once through the value event.
class CRecordingWebView : public CKivoWebView {
public:
    CRecordingWebView(Log& log, CKivoMenuState* menu) : m_log(log)
    {
        SetName(CKolvarString("login_google"));
        SetOnValue(WidgetEventHandler(&CKivoMenuState::OnGoogleCookie, menu));
    }
    void LoadUrl(const CKolvarString& url) override { m_log.push_back("web load " + Narrow(url)); }
    void ReplaceUrl(const CKolvarString& url) override { m_log.push_back("web replace '" + Narrow(url) + "'"); }
    void RequestValue(const CKolvarString& name) override
    {
        m_log.push_back("web value " + Narrow(name));
        auto found = values.find(Narrow(name));
        FireValue(name, CKolvarString(found == values.end() ? "" : found->second.c_str()));
    }
    void Start() override { m_log.push_back("web start"); }
    std::map<std::string, std::string> values;

private:
    Log& m_log;
};

// The toasts as "toast <kind> <seconds> <text>".
std::string ToastLine(const CKolvarString& text, int kind, float seconds)
{
    char line[64];
    std::snprintf(line, sizeof line, "toast %d %.1f ", kind, seconds);
    return line + Narrow(text);
}

// A run over the login screen with the English texts; the overlay shows the login page.
class CLoginRun : public CMenuRun {
public:
    explicit CLoginRun(IKivoSessionFactory* factory = nullptr) : CMenuRun(kLoginScreen, factory, true) {}

    CKivoStats* Stats() { return app->GetStats(); }
    void SetStat(const char* name, const char* value)
    {
        CKivoStat* stat = Stats()->FindStat(CKolvarString(name));
        if (!stat)
            stat = Stats()->AddStat(CKolvarString(name));
        stat->SetString(CKolvarString(value));
    }
    CTextWidget* TextAt(const char* path) { return CTextWidget::Cast(menu->GetPageView()->FindByPath(CKolvarString(path))); }
    CToggleButton* ToggleAt(const char* path)
    {
        return CToggleButton::Cast(menu->GetPageView()->FindByPath(CKolvarString(path)));
    }
    CWidget* At(const char* path) { return menu->GetPageView()->FindByPath(CKolvarString(path)); }
    std::string ErrorMessage() { return Text("//loginscreen_error//loginerror_message"); }
    std::string ErrorTitle() { return Text("//loginscreen_error//loginerror_title"); }
    std::string Lang(int number) { return Narrow(app->GetText(number)); }
    std::vector<std::string> Net()
    {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.compare(0, 4, "net ") == 0 || line.compare(0, 8, "connect ") == 0)
                out.push_back(line);
        return out;
    }
    // The lobby accepted the connection that the last step opened: the queued step runs.
    void Accept() { menu->OnConnectionStateChanged(app->GetNetworkSession(), 3); }
    // The login page shown over the game, the loading dialog of Enter closed.
    void ToLoginPage()
    {
        menu->HideLoadingDialog();
        menu->ShowMenu(true);
        Go("loginscreen_root");
        log.clear();
    }
    void Type(const char* path, const char* value) { TextAt(path)->SetText(CKolvarString(value)); }
};

TEST(KivoMenuStateLogin, InputRules)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CLoginRun run;
    ASSERT_NE(nullptr, run.menu);
    ASSERT_EQ("Login failed", run.Lang(12)) << "the English pack is built into " KOLVAR_BINARY_DIR "/bin";
    struct Case {
        const char* what;
        bool email;
        std::string text;
        int error;  // 0: accepted
    };
    const std::vector<Case> cases = {
        {"name of 3", false, "abc", 16},
        {"name of 4", false, "abcd", 0},
        {"name of 15", false, std::string(15, 'x'), 0},
        {"name of 16", false, std::string(16, 'x'), 16},
        {"every allowed character", false, "aZ09-_", 0},
        {"a space", false, "ab cd", 17},
        {"an accented letter", false, "caf\xc3\xa9", 17},
        {"guest", false, "guest", 18},
        {"Guest", false, "Guest", 0},
        {"address of 5", true, "a@b.c", 19},
        {"address of 6", true, "ab@c.d", 0},
        {"address of 256", true, std::string(250, 'a') + "@b.org", 0},
        {"address of 257", true, std::string(251, 'a') + "@b.org", 19},
        {"a ! in an address", true, "a!@b.c", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run.ToLoginPage();
        CKolvarString text(c.text.c_str());
        bool ok = c.email ? run.menu->ValidateEmail(text) : run.menu->ValidatePlayerName(text);
        EXPECT_EQ(c.error == 0, ok);
        if (c.error) {
            EXPECT_EQ("loginscreen_error", run.Page());
            EXPECT_EQ(run.Lang(12), run.ErrorTitle());
            EXPECT_EQ(run.Lang(c.error), run.ErrorMessage());
            // Flags 2: the try-again label of an input error.
            EXPECT_EQ(run.Lang(10), run.Text("//loginscreen_error//label_tryagain"));
        } else {
            EXPECT_EQ("loginscreen_root", run.Page());
        }
    }
}

TEST(KivoMenuStateLogin, TheLoginButtonValidatesATypedNameAsANameOrAnAddress)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CLoginRun run;
    ASSERT_NE(nullptr, run.menu);
    struct Case {
        const char* name;
        int result;
        int error;
    };
    // "@" makes the name an address: five characters are too short as one (19), not badly
    // formed as a name (17).
    for (const Case& c : std::vector<Case>{{"a@b.c", 0, 19}, {"ab@c.d", 1, 0}, {"ab", 0, 16}, {"guest", 0, 18}}) {
        SCOPED_TRACE(c.name);
        run.ToLoginPage();
        run.Type("//loginscreen_root//user_login", c.name);
        run.Type("//loginscreen_root//user_password", "secret");
        EXPECT_EQ(c.result, CKivoMenuState::OnLoginKivoplay(nullptr, run.menu));
        if (c.error) {
            EXPECT_EQ(run.Lang(c.error), run.ErrorMessage());
        } else {
            EXPECT_EQ("loading_dialog", run.Page());
        }
    }
}

TEST(KivoMenuStateLogin, RegistrationPages)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CLoginRun run;
    ASSERT_NE(nullptr, run.menu);
    run.ToLoginPage();
    run.log.clear();

    // A guest that starts a registration is counted.
    run.menu->LoginAsGuest();
    run.Accept();
    run.menu->OnLoggedIn(run.app->GetNetworkSession(), 9, CKolvarString("guest_9"), CKolvarString("t"),
                         CKolvarString(), CKolvarString(), 0);
    ASSERT_EQ(1, run.menu->IsGuest());
    run.Type("//loginscreen_playername//input_playername", "old");
    for (int times = 1; times <= 2; ++times) {
        EXPECT_EQ(1, CKivoMenuState::OnLoginShow(nullptr, run.menu));
        CKivoStat* stat = run.Stats()->FindStat(CKolvarString("__Kivo_TimesNewPlayer"));
        ASSERT_NE(nullptr, stat);
        EXPECT_EQ(times, stat->GetInt());
    }
    EXPECT_EQ("", run.Text("//loginscreen_playername//input_playername"));

    // The name page: the terms show only for an external account that needs a name.
    CWidget* page = run.At("//loginscreen_playername");
    CWidget* terms = run.At("//loginscreen_playername//tos_elements");
    CWidget* loading = run.At("//loginscreen_playername//username_loading");
    CWidget* taken = run.At("//loginscreen_playername//text_usernametaken");
    CWidget* next = run.At("//loginscreen_playername//button_next");
    ASSERT_TRUE(page && terms && loading && taken && next);
    run.Go("loginscreen_playername");
    EXPECT_EQ(1, CKivoMenuState::OnPlayernameShow(page, run.menu));
    EXPECT_FALSE(terms->IsVisible());
    EXPECT_FALSE(loading->IsVisible());
    EXPECT_FALSE(taken->IsVisible());

    // A bad name is refused here; a good one is checked by the server.
    run.Type("//loginscreen_playername//input_playername", "no");
    EXPECT_EQ(0, CKivoMenuState::OnValidateUser(next, run.menu));
    EXPECT_EQ(run.Lang(16), run.ErrorMessage());
    run.Go("loginscreen_playername");
    run.Type("//loginscreen_playername//input_playername", "newbie");
    run.log.clear();
    EXPECT_EQ(1, CKivoMenuState::OnValidateUser(next, run.menu));
    EXPECT_TRUE(loading->IsVisible());
    EXPECT_FALSE(taken->IsVisible());
    run.Accept();
    ASSERT_FALSE(run.Net().empty());
    EXPECT_EQ("net check newbie", run.Net().back());

    // Taken: the server's text under the name.
    run.menu->OnConfirmUserNameResult(run.app->GetNetworkSession(), -1, CKolvarString());
    EXPECT_FALSE(loading->IsVisible());
    EXPECT_TRUE(taken->IsVisible());
    EXPECT_EQ(run.Lang(57), run.Text("//loginscreen_playername//text_usernametaken"));
    // Free: on to the terms, whose toggle starts off.
    EXPECT_EQ(1, CKivoMenuState::OnValidateUser(next, run.menu));
    run.menu->OnConfirmUserNameResult(run.app->GetNetworkSession(), 0, CKolvarString("salt"));
    EXPECT_EQ("loginscreen_confirm", run.Page());
    CToggleButton* agree = run.ToggleAt("//loginscreen_confirm//button_agree");
    ASSERT_NE(nullptr, agree);
    agree->SetState(1);
    EXPECT_EQ(1, CKivoMenuState::OnConfirmShow(run.At("//loginscreen_confirm"), run.menu));
    EXPECT_EQ(0, agree->GetState());

    // The e-mail page: the password must be longer than 3.
    CTextWidget* registerName = run.TextAt("//loginscreen_email//register_name");
    ASSERT_NE(nullptr, registerName);
    EXPECT_EQ(1, CKivoMenuState::OnInitRegistername(registerName, run.menu));
    EXPECT_EQ("newbie", Narrow(registerName->GetText()));
    run.Type("//loginscreen_email//input_email", "n@example.org");
    run.Type("//loginscreen_email//input_password", "abc");
    EXPECT_EQ(0, CKivoMenuState::OnValidateEmail(nullptr, run.menu));
    EXPECT_EQ(run.Lang(27), run.ErrorMessage());
    run.Type("//loginscreen_email//input_email", "n@b.c");
    run.Type("//loginscreen_email//input_password", "abcd");
    EXPECT_EQ(0, CKivoMenuState::OnValidateEmail(nullptr, run.menu));
    EXPECT_EQ(run.Lang(19), run.ErrorMessage());
    run.Type("//loginscreen_email//input_email", "n@example.org");
    run.log.clear();
    EXPECT_EQ(1, CKivoMenuState::OnValidateEmail(nullptr, run.menu));
    ASSERT_EQ(1u, run.Net().size());
    EXPECT_EQ(0u, run.Net()[0].find("net account newbie n@example.org "));
    // The password never goes out as typed.
    EXPECT_EQ(std::string::npos, run.Net()[0].find("abcd"));
    // A changed name empties the password.
    EXPECT_EQ(1, CKivoMenuState::OnUsernameChanged(nullptr, run.menu));
    EXPECT_EQ("", run.Text("//loginscreen_email//input_password"));
}

TEST(KivoMenuStateLogin, TheTermsButtonRefusesWithTheToggleOffAndKeepsItsPage)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CLoginRun run;
    ASSERT_NE(nullptr, run.menu);
    run.ToLoginPage();
    run.Go("loginscreen_confirm");
    CPageButton* button = CPageButton::Cast(run.At("//loginscreen_confirm//button_on"));
    ASSERT_NE(nullptr, button);
    // The button finds its page view at its updates.
    run.menu->Update(0.01f);
    ASSERT_NE(nullptr, button->GetPageView());
    ASSERT_EQ(0, run.ToggleAt("//loginscreen_confirm//button_agree")->GetState());
    button->Click();
    EXPECT_EQ("loginscreen_error", run.Page());
    EXPECT_EQ(run.Lang(26), run.ErrorMessage());
    EXPECT_FLOAT_EQ(0.1f, button->GetLockTime());
    EXPECT_EQ(nullptr, button->GetPageView());
    // Back on the terms page the button has its page view again, and with the toggle on it leads on.
    run.menu->GetPageView()->NavigateTo(CKolvarString(":back"));
    EXPECT_EQ("loginscreen_confirm", run.Page());
    run.menu->Update(0.2f);
    ASSERT_NE(nullptr, button->GetPageView());
    run.ToggleAt("//loginscreen_confirm//button_agree")->SetState(1);
    button->Click();
    EXPECT_EQ("loginscreen_email", run.Page());
    // Only a page button is a terms button.
    EXPECT_EQ(1, CKivoMenuState::OnCheckTos(run.At("//loginscreen_root//login_button"), run.menu));
    EXPECT_EQ("loginscreen_email", run.Page());
    // A page button with no terms toggle on its page has nothing to refuse.
    CPageButton* plain = CPageButton::Cast(run.At("//loginscreen_root//register_button"));
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(1, CKivoMenuState::OnCheckTos(plain, run.menu));
    EXPECT_EQ("loginscreen_email", run.Page());
    EXPECT_FLOAT_EQ(0.0f, plain->GetLockTime());
}

TEST(KivoMenuStateLogin, ErrorPage)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CLoginRun run;
    ASSERT_NE(nullptr, run.menu);
    struct Case {
        const char* what;
        int flags;
        const char* url;
        bool recover, update, tryAgain;
        int label;  // language text of the try-again label, 0 when it is not shown
    };
    const std::vector<Case> cases = {
        {"plain", 0, "", false, false, true, 11},
        {"recovery offered", 1, "", true, false, true, 11},
        {"try-again label", 2, "", false, false, true, 10},
        {"both bits", 3, "", true, false, true, 10},
        {"an update address", 0, "https://127.0.0.1/update", false, true, false, 0},
        {"an address with bit 1", 2, "http://127.0.0.1/update", false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run.ToLoginPage();
        run.menu->GetJoinBubble()->SetVisible(true);
        run.menu->ShowLoadingDialog(CKolvarString("t"), CKolvarString("d"));
        run.menu->ShowLoginError(CKolvarString("Title"), CKolvarString("Message"), c.flags, CKolvarString(c.url));
        EXPECT_EQ(0, run.menu->IsLoadingDialogShown());
        EXPECT_FALSE(run.menu->GetJoinBubble()->IsVisible());
        EXPECT_EQ("loginscreen_error", run.Page());
        EXPECT_TRUE(run.menu->IsMenuShown());
        EXPECT_EQ("Title", run.ErrorTitle());
        EXPECT_EQ("Message", run.ErrorMessage());
        EXPECT_EQ(c.recover, run.At("//loginscreen_error//button_recover")->IsVisible());
        EXPECT_EQ(c.update, run.At("//loginscreen_error//button_update")->IsVisible());
        EXPECT_EQ(c.tryAgain, run.At("//loginscreen_error//button_tryagain")->IsVisible());
        if (c.label) {
            EXPECT_EQ(run.Lang(c.label), run.Text("//loginscreen_error//label_tryagain"));
        }
        if (c.update) {
            EXPECT_EQ(c.url, Narrow(CWebButton::Cast(run.At("//loginscreen_error//button_update"))->GetUrl()));
        }
        // The dialog's history is gone: back leads to the page before it.
        run.menu->GetPageView()->NavigateTo(CKolvarString(":back"));
        EXPECT_EQ("loginscreen_root", run.Page());
    }
    // An update the server requires: title 12, text 13 and its address.
    run.ToLoginPage();
    run.menu->ShowUpdateRequired(CKolvarString("https://127.0.0.1/get"));
    EXPECT_EQ(run.Lang(12), run.ErrorTitle());
    EXPECT_EQ(run.Lang(13), run.ErrorMessage());
    EXPECT_TRUE(run.At("//loginscreen_error//button_update")->IsVisible());
    EXPECT_FALSE(run.At("//loginscreen_error//button_tryagain")->IsVisible());
    // The update button opens only web addresses, whatever the server sent.
    CWebButton* update = CWebButton::Cast(run.At("//loginscreen_error//button_update"));
    ASSERT_NE(nullptr, update);
    EXPECT_EQ("https://127.0.0.1/get", Narrow(update->ExpandUrl()));
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm"}) {
        SCOPED_TRACE(address);
        run.menu->ShowUpdateRequired(CKolvarString(address));
        EXPECT_EQ("", Narrow(update->ExpandUrl()));
    }
}

TEST(KivoMenuStateLogin, PrefillAndTheLoginButton)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CLoginRun run;
    ASSERT_NE(nullptr, run.menu);
    struct Case {
        const char* what;
        bool autoLogin;
        const char* savedName;
        int loginType;
        const char* shownName;
        const char* shownPassword;
        int toggle;
    };
    const std::vector<Case> cases = {
        {"auto-login with an own saved name", true, "ann", 0, "ann", "*****", 1},
        {"a saved guest", true, "guest", 0, "", "", 1},
        {"an external login", true, "ann", 1, "", "", 1},
        {"no auto-login", false, "ann", 0, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run.ToLoginPage();
        run.Type("//loginscreen_root//user_login", "typed");
        run.Type("//loginscreen_root//user_password", "typed");
        run.menu->SetAutoLogin(c.autoLogin);
        run.SetStat("__Kivo_UserName", c.savedName);
        run.SetStat("__Kivo_Password", kDigest);
        run.menu->SetLoginType(c.loginType);
        run.menu->PrefillLoginFields();
        CTextWidget* name = run.TextAt("//loginscreen_root//user_login");
        CTextWidget* password = run.TextAt("//loginscreen_root//user_password");
        EXPECT_EQ("", Narrow(name->GetText()));
        EXPECT_EQ("", Narrow(password->GetText()));
        EXPECT_EQ(c.shownName, Narrow(name->GetShownText()));
        EXPECT_EQ(c.shownPassword, Narrow(password->GetShownText()));
        EXPECT_EQ(c.toggle, run.ToggleAt("//loginscreen_root//user_autologin")->GetState());
        EXPECT_EQ("", Narrow(run.menu->GetExternalLoginStatus()));
    }

    // A login typed with auto-login on keeps the name and the digest of the password with the
    // server's nonce; the logout shows them prefilled.
    run.ToLoginPage();
    run.Type("//loginscreen_root//user_login", "anna");
    run.Type("//loginscreen_root//user_password", "secret");
    run.ToggleAt("//loginscreen_root//user_autologin")->SetState(1);
    EXPECT_EQ(1, CKivoMenuState::OnLoginKivoplay(nullptr, run.menu));
    run.Accept();
    EXPECT_EQ("net nonce anna", run.Net().back());
    run.menu->OnLoginNonce(run.app->GetNetworkSession(), CKolvarString("salt"));
    run.menu->OnLoggedIn(run.app->GetNetworkSession(), 7, CKolvarString("anna"), CKolvarString("t"), CKolvarString(),
                         CKolvarString(), 0);
    const std::string digest = Narrow(run.Stats()->FindStat(CKolvarString("__Kivo_Password"))->GetString());
    // md5sum of "secretsalt".
    EXPECT_EQ("99cd2e5a95d555ee7be3b038a4a84625", digest);
    std::vector<std::string> sent = run.Net();
    EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(), "net login anna " + digest));
    run.menu->Logout();
    EXPECT_EQ("loginscreen_root", run.Page());
    EXPECT_EQ("anna", Narrow(run.TextAt("//loginscreen_root//user_login")->GetShownText()));
    EXPECT_EQ("*****", Narrow(run.TextAt("//loginscreen_root//user_password")->GetShownText()));

    // The prefilled page logs in with the saved digest: no nonce.
    run.log.clear();
    EXPECT_EQ(1, CKivoMenuState::OnLoginKivoplay(nullptr, run.menu));
    EXPECT_EQ("loading_dialog", run.Page());
    run.Accept();
    std::vector<std::string> net = run.Net();
    ASSERT_EQ(2u, net.size());
    EXPECT_EQ(0u, net[0].find("connect "));
    EXPECT_EQ(std::string("net login anna ") + digest, net[1]);

    // A new name typed over the prefilled one, with no password typed, takes the nonce.
    run.menu->Logout();
    run.Type("//loginscreen_root//user_login", "bob1");
    run.log.clear();
    EXPECT_EQ(1, CKivoMenuState::OnLoginKivoplay(nullptr, run.menu));
    run.Accept();
    net = run.Net();
    ASSERT_EQ(2u, net.size());
    EXPECT_EQ("net nonce bob1", net[1]);

    // Switching auto-login off empties the password's value.
    run.ToLoginPage();
    run.Type("//loginscreen_root//user_password", "pw");
    CToggleButton* toggle = run.ToggleAt("//loginscreen_root//user_autologin");
    toggle->SetState(0);
    EXPECT_EQ(1, CKivoMenuState::OnAutologinToggled(toggle, run.menu));
    EXPECT_EQ("", run.Text("//loginscreen_root//user_password"));
    EXPECT_FALSE(run.menu->CanAutoLogin());
}

TEST(KivoMenuStateLogin, OutcomePages)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CLoginRun run;
    ASSERT_NE(nullptr, run.menu);
    Log toasts;
    if (IKivoToastOverlay* old = run.app->GetStateStack().GetToasts()) {
        old->Release();
        delete old;
    }
    run.app->GetStateStack().SetToasts(new CRecordingToasts(toasts, ToastLine));
    run.ToLoginPage();
    // A new own account: the thank-you page reopens the overlay once the loading dialog closes.
    run.menu->OnLoginSucceeded(CKolvarString("ann"), CKolvarString("t"), 1);
    EXPECT_EQ("loading_dialog", run.Page());
    EXPECT_EQ(1, run.menu->GetReopenMenu());
    EXPECT_EQ((Log{"toast 0 6.0 Welcome, ann!"}), toasts);
    std::vector<std::string> net = run.Net();
    EXPECT_EQ((std::vector<std::string>{"net items 513", "net image moregames ''", "net image tournaments ''"}), net);
    run.menu->HideLoadingDialog();
    EXPECT_EQ("loginscreen_thank", run.Page());
    EXPECT_TRUE(run.menu->IsMenuShown());
    EXPECT_EQ(1, CKivoMenuState::OnThankYouClose(nullptr, run.menu));
    EXPECT_FALSE(run.menu->IsMenuShown());
    EXPECT_EQ("startscreen_root", run.Page());

    // A known account: the overlay closes with the loading dialog.
    run.ToLoginPage();
    run.menu->OnLoginSucceeded(CKolvarString("ann"), CKolvarString("t"), 0);
    EXPECT_EQ(0, run.menu->GetReopenMenu());

    // An external account whose server name differs from the name chosen: the conflict page,
    // also for a new account; the same name shows nothing.
    run.ToLoginPage();
    run.menu->CheckNewUserName(CKolvarString("zedname"));
    run.Accept();
    run.menu->OnConfirmUserNameResult(run.app->GetNetworkSession(), 0, CKolvarString("salt"));
    run.menu->SetLoginType(CLoginController::kExternalPageLogin);
    run.menu->OnLoginSucceeded(CKolvarString("zed_2"), CKolvarString("t"), 1);
    EXPECT_EQ(1, run.menu->GetReopenMenu());
    run.menu->HideLoadingDialog();
    EXPECT_EQ("loginscreen_nameconflict", run.Page());
    run.ToLoginPage();
    run.menu->OnLoginSucceeded(CKolvarString("zedname"), CKolvarString("t"), 0);
    EXPECT_EQ(0, run.menu->GetReopenMenu());
    run.menu->SetLoginType(CLoginController::kOwnLogin);

    // The login screen and the logout's reset.
    run.menu->ShowLoadingDialog(CKolvarString("t"), CKolvarString("d"));
    run.menu->ShowLoginScreen();
    EXPECT_EQ(0, run.menu->IsLoadingDialogShown());
    EXPECT_EQ("loginscreen_root", run.Page());
    run.menu->ShowMenu(false);
    run.menu->GetPlatformButtonRoot()->SetVisible(true);
    run.menu->SetInMatch(1);
    run.menu->ResetLoginScreen();
    EXPECT_EQ("loginscreen_root", run.Page());
    EXPECT_TRUE(run.menu->IsMenuShown());
    EXPECT_FALSE(run.menu->GetPlatformButtonRoot()->IsVisible());
    EXPECT_EQ(0, run.menu->IsInMatch());
    EXPECT_EQ(1, run.menu->IsJoinHintDone());

    // Logged out by the relogin timer: the connecting dialog.
    run.menu->SetInMatch(1);
    run.menu->OnLoggedOut();
    EXPECT_EQ(0, run.menu->IsInMatch());
    EXPECT_EQ("loading_dialog", run.Page());
    EXPECT_EQ(run.Lang(35), run.Text("//loading_dialog//text_title"));

    // The server needs a name for the external account.
    run.menu->OnUserNameRequired(run.app->GetNetworkSession());
    EXPECT_EQ("new", Narrow(run.menu->GetExternalLoginStatus()));
    EXPECT_EQ("loginscreen_playername", run.Page());

    // The guest button: logged in without a game the overlay closes, else a guest login starts.
    run.ToLoginPage();
    static_cast<CFakeNetworkSession*>(run.app->GetNetworkSession())->status = 5;
    EXPECT_EQ(1, CKivoMenuState::OnGuestLogin(nullptr, run.menu));
    EXPECT_FALSE(run.menu->IsMenuShown());
    EXPECT_TRUE(run.Net().empty());
    run.ToLoginPage();
    run.menu->Logout();
    static_cast<CFakeNetworkSession*>(run.app->GetNetworkSession())->status = 0;
    EXPECT_EQ(1, CKivoMenuState::OnGuestLogin(nullptr, run.menu));
    EXPECT_EQ("loading_dialog", run.Page());
    run.Accept();
    net = run.Net();
    ASSERT_FALSE(net.empty());
    EXPECT_EQ(0u, net.back().find("net login guest "));

    // The cancel button of the loading dialog stops the relogin timer.
    run.menu->StartReloginTimer(5.0f, CLoginController::kActionLogin);
    ASSERT_TRUE(run.menu->GetReloginTimer()->IsRunning());
    EXPECT_EQ(1, CKivoMenuState::OnCancelAutorelogin(nullptr, run.menu));
    EXPECT_FALSE(run.menu->GetReloginTimer()->IsRunning());
}

TEST(KivoMenuStateLogin, ExternalLoginThroughTheWebView)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CLoginRun run;
    ASSERT_NE(nullptr, run.menu);
    CWidget* page = run.At("//loginscreen_google");
    ASSERT_NE(nullptr, page);
    CRecordingWebView* view = new CRecordingWebView(run.log, run.menu);
    page->AddChild(view);
    EXPECT_EQ(static_cast<CWidget*>(view), run.At("loginscreen_google//login_google"));
    EXPECT_EQ("https://127.0.0.1/ext_auth/google", Narrow(run.menu->GetExternalLoginUrl()));

    struct Case {
        const char* what;
        std::map<std::string, std::string> values;
        int result;
        std::vector<std::string> web;  // after the three value requests
        std::string page;
        int error;         // language text of the error page, 0 for none (-1: the status itself)
        std::string sent;  // the login message once the lobby accepted
    };
    const std::vector<std::string> asked = {"web value auth_status", "web value auth_id", "web value auth_token"};
    const std::vector<Case> cases = {
        {"ok", {{"auth_status", "ok"}, {"auth_id", "77"}, {"auth_token", "tok"}}, 1, {"web replace ''"},
         "loading_dialog", 0, "net external"},
        {"ok without a token", {{"auth_status", "ok"}, {"auth_id", "77"}}, 0, {"web replace ''"},
         "loginscreen_error", 28, ""},
        {"new without a confirmed name", {{"auth_status", "new"}, {"auth_id", "77"}, {"auth_token", "tok"}}, 1,
         {"web replace ''"}, "loginscreen_playername", 0, ""},
        {"another status", {{"auth_status", "The provider refused"}}, 1, {"web replace ''"}, "loginscreen_error", -1,
         ""},
        {"nothing yet", {}, 1, {}, "loginscreen_google", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run.menu->Logout();
        run.ToLoginPage();
        run.menu->ShowExternalLoginPage();
        EXPECT_EQ("loginscreen_google", run.Page());
        EXPECT_EQ(1, CKivoMenuState::OnGoogleShow(view, run.menu));
        EXPECT_EQ((Log{"web load https://127.0.0.1/ext_auth/google"}), run.log);
        run.log.clear();
        view->values = c.values;
        EXPECT_EQ(c.result, CKivoMenuState::OnGoogleLoaded(view, run.menu));
        std::vector<std::string> web;
        for (const std::string& line : run.log)
            if (line.compare(0, 4, "web ") == 0)
                web.push_back(line);
        std::vector<std::string> expected = asked;
        expected.insert(expected.end(), c.web.begin(), c.web.end());
        EXPECT_EQ(expected, web);
        EXPECT_EQ(c.page, run.Page());
        if (c.error > 0) {
            EXPECT_EQ(run.Lang(c.error), run.ErrorMessage());
        }
        if (c.error < 0) {
            EXPECT_EQ(c.values.at("auth_status"), run.ErrorMessage());
        }
        if (c.error) {
            // The error page leads back to the login page.
            run.menu->GetPageView()->NavigateTo(CKolvarString(":back"));
            EXPECT_EQ("loginscreen_root", run.Page());
        }
        if (!c.sent.empty()) {
            run.Accept();
            std::vector<std::string> net = run.Net();
            ASSERT_FALSE(net.empty());
            EXPECT_EQ(0u, net.back().find(c.sent));
            EXPECT_NE(std::string::npos, net.back().find("77"));
            EXPECT_NE(std::string::npos, net.back().find("tok"));
        }
        if (c.values.count("auth_status") && c.what != std::string("new without a confirmed name")) {
            EXPECT_EQ("", Narrow(run.menu->GetExternalLoginStatus()));
        }
    }

    // "new" with a name confirmed before: the account is registered under it.
    run.menu->Logout();
    run.ToLoginPage();
    run.menu->CheckNewUserName(CKolvarString("zedname"));
    run.Accept();
    run.menu->OnConfirmUserNameResult(run.app->GetNetworkSession(), 0, CKolvarString("salt"));
    ASSERT_EQ("zedname", Narrow(run.menu->GetConfirmedName()));
    run.menu->ShowExternalLoginPage();
    CKivoMenuState::OnGoogleShow(view, run.menu);
    view->values = {{"auth_status", "new"}, {"auth_id", "88"}, {"auth_token", "tik"}};
    run.log.clear();
    EXPECT_EQ(1, CKivoMenuState::OnGoogleLoaded(view, run.menu));
    run.Accept();
    bool registered = false;
    for (const std::string& line : run.Net())
        registered |= line.find("zedname") != std::string::npos && line.find("88") != std::string::npos;
    EXPECT_TRUE(registered) << ::testing::PrintToString(run.Net());
    EXPECT_EQ("", Narrow(run.menu->GetExternalToken()));

    // The show event of another page, or from a widget that is no web view, loads nothing.
    run.ToLoginPage();
    EXPECT_EQ(1, CKivoMenuState::OnGoogleShow(view, run.menu));
    run.menu->ShowExternalLoginPage();
    EXPECT_EQ(1, CKivoMenuState::OnGoogleShow(page, run.menu));
    EXPECT_TRUE(run.log.empty());
    // Values of other names are ignored.
    view->values = {{"other", "x"}};
    view->RequestValue(CKolvarString("other"));
    EXPECT_EQ("", Narrow(run.menu->GetExternalLoginStatus()));
    // The terms accepted on the external page start the web view.
    CPageButton* terms = CPageButton::Cast(run.At("//loginscreen_confirm//button_on"));
    run.ToggleAt("//loginscreen_confirm//button_agree")->SetState(1);
    terms->SetPageName(CKolvarString("loginscreen_google"));
    run.log.clear();
    EXPECT_EQ(1, CKivoMenuState::OnCheckTos(terms, run.menu));
    EXPECT_EQ((Log{"web start"}), run.log);
}

}  // namespace

namespace {

// The value "guestLogin" arrives through the callback the request gave the session.
struct CValueAnswer {
    IKivoNetworkSession::KeyValueCallback callback = nullptr;
    void* user = nullptr;
    void operator()(const char* value) const
    {
        ASSERT_NE(nullptr, callback);
        callback(CKolvarString("guestLogin"), CKolvarString(value), user);
    }
};

TEST(KivoMenuStateLogin, TheGuestButtonFollowsTheServersValue)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CLoginRun run;
    ASSERT_NE(nullptr, run.menu);
    CWidget* button = run.At("loginscreen_choices//guest_login_button");
    ASSERT_NE(nullptr, button);

    // Asked once in the menu state's life: at the first accepted lobby connection while active.
    run.log.clear();
    run.menu->OnLobbyConnectionChanged(1);
    EXPECT_TRUE(run.log.empty());
    EXPECT_EQ(1, run.menu->IsGuestValueNotAsked());
    run.menu->OnLobbyConnectionChanged(3);
    run.menu->OnLobbyConnectionChanged(3);
    EXPECT_EQ((Log{"value guestLogin"}), run.log);
    EXPECT_EQ(0, run.menu->IsGuestValueNotAsked());
    auto* session = static_cast<CRecordingSession*>(run.app->GetNetworkSession());
    CValueAnswer answer{session->lastCallback, session->lastUser};
    EXPECT_EQ(static_cast<void*>(run.menu), answer.user);

    struct Case {
        const char* value;
        bool before, after;
    };
    const std::vector<Case> cases = {
        {"1", false, true}, {"0", true, false}, {"x", true, false}, {"2", true, false},
        {"null", true, true}, {"null", false, false}, {"", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.value + "' over " + (c.before ? "shown" : "hidden"));
        button->SetVisible(c.before);
        answer(c.value);
        EXPECT_EQ(c.after, button->IsVisible());
    }

    // Without saved credentials the loading dialog closes and the join hint is armed; the link,
    // opened only for the value, closes a second later.
    run.menu->SetAutoLogin(false);
    run.menu->ShowLoadingDialog(CKolvarString("t"), CKolvarString("d"));
    answer("1");
    EXPECT_EQ(0, run.menu->IsLoadingDialogShown());
    EXPECT_EQ(0, run.menu->IsJoinHintDone());
    ASSERT_TRUE(run.menu->GetReloginTimer()->IsRunning());
    EXPECT_FLOAT_EQ(1.0f, run.menu->GetReloginTimer()->GetCountdown());
    EXPECT_EQ(CLoginController::kActionDisconnect, run.menu->GetReloginTimer()->GetAction());

    // While a login runs the link stays, and saved credentials keep the loading dialog.
    run.menu->StartReloginTimer(0.0f, CLoginController::kActionLogin);
    run.SetStat("__Kivo_UserName", "anna");
    run.SetStat("__Kivo_Password", kDigest);
    run.menu->SetAutoLogin(true);
    run.menu->Login();
    run.menu->ShowLoadingDialog(CKolvarString("t"), CKolvarString("d"));
    answer("1");
    EXPECT_EQ(1, run.menu->IsLoadingDialogShown());
    EXPECT_FALSE(run.menu->GetReloginTimer()->IsRunning());
}

// The real session and menu; the connectivity watcher stays quiet, as the test's link is local.
class CLocalMenuFactory : public CKivoMenuFactory {
public:
    IKivoNetConnection* CreateNetConnection() override { return new CQuietConnection; }
};

// Frames of the application until done, for at most the given seconds.
template <typename Done>
bool RunFrames(CMenuTestApplication& app, Done done, double seconds = 10.0)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        app.Frame();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The join hint never shows under a box of the game (waiting, opponent left, result): it waits
// for the box to go, and a box that comes up over the shown hint takes it away until it goes.
TEST(KivoMenuStateLogin, TheJoinHintKeepsOutFromUnderTheGamesBoxes)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CLoginRun run;
    ASSERT_NE(nullptr, run.menu);
    ASSERT_NE(nullptr, run.game);
    CBubble* bubble = run.menu->GetJoinBubble();
    ASSERT_NE(nullptr, bubble);
    run.SetStat("__Kivo_TimesLoggedIn", "1");
    run.menu->SetAutoLogin(false);
    run.menu->OnLobbyConnectionChanged(3);
    auto* session = static_cast<CRecordingSession*>(run.app->GetNetworkSession());
    CValueAnswer answer{session->lastCallback, session->lastUser};
    run.menu->ShowLoadingDialog(CKolvarString("t"), CKolvarString("d"));
    answer("1");
    ASSERT_EQ(0, run.menu->IsJoinHintDone());
    // The value closed the loading dialog before the hint was armed: the next close arms it.
    run.menu->ShowLoadingDialog(CKolvarString("t"), CKolvarString("d"));
    run.menu->HideLoadingDialog();
    ASSERT_EQ(1, run.menu->IsJoinHintPending());
    bubble->SetVisible(false);

    // Armed while a box shows: it waits, however many frames the box stays.
    run.game->modal = 1;
    for (int frame = 0; frame < 3; ++frame)
        run.menu->Update(0.02f);
    EXPECT_FALSE(bubble->IsVisible());
    EXPECT_EQ(1, run.menu->IsJoinHintPending());
    // The box goes: the hint shows at the next frame.
    run.game->modal = 0;
    run.menu->Update(0.02f);
    EXPECT_TRUE(bubble->IsVisible());
    EXPECT_EQ(0, run.menu->IsJoinHintPending());

    // A box over the shown hint (quick play's waiting box) takes it away, and it comes back after.
    run.game->modal = 1;
    run.menu->Update(0.02f);
    EXPECT_FALSE(bubble->IsVisible());
    EXPECT_EQ(1, run.menu->IsJoinHintPending());
    EXPECT_EQ(0, run.menu->IsJoinHintDone());
    run.game->modal = 0;
    run.menu->Update(0.02f);
    EXPECT_TRUE(bubble->IsVisible());
    // Also when a loading dialog closed meanwhile and armed the shown hint once more.
    run.menu->ShowLoadingDialog(CKolvarString("t"), CKolvarString("d"));
    run.menu->HideLoadingDialog();
    ASSERT_EQ(1, run.menu->IsJoinHintPending());
    run.game->modal = 1;
    run.menu->Update(0.02f);
    EXPECT_FALSE(bubble->IsVisible());
    run.game->modal = 0;
    run.menu->Update(0.02f);
    EXPECT_TRUE(bubble->IsVisible());

    // A hint the player tapped away stays away when a box comes and goes.
    bubble->Click();
    EXPECT_FALSE(bubble->IsVisible());
    run.game->modal = 1;
    run.menu->Update(0.02f);
    run.game->modal = 0;
    run.menu->Update(0.02f);
    EXPECT_FALSE(bubble->IsVisible());
    EXPECT_EQ(0, run.menu->IsJoinHintPending());
}

// The shown join hint keeps off a page whose title it would cover and off the challenge page
// while they show, and comes back with the game's own screen or a page it leaves free.
TEST(KivoMenuStateLogin, TheJoinHintKeepsOffTitlesAndTheChallengePage)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CLoginRun run;
    ASSERT_NE(nullptr, run.menu);
    ASSERT_NE(nullptr, run.game);
    CBubble* bubble = run.menu->GetJoinBubble();
    CPageView* pages = run.menu->GetPageView();
    ASSERT_NE(nullptr, bubble);
    ASSERT_NE(nullptr, pages);
    run.SetStat("__Kivo_TimesLoggedIn", "1");
    run.menu->SetAutoLogin(false);
    run.menu->OnLobbyConnectionChanged(3);
    auto* session = static_cast<CRecordingSession*>(run.app->GetNetworkSession());
    CValueAnswer answer{session->lastCallback, session->lastUser};
    run.menu->ShowLoadingDialog(CKolvarString("t"), CKolvarString("d"));
    answer("1");
    run.menu->ShowLoadingDialog(CKolvarString("t"), CKolvarString("d"));
    run.menu->HideLoadingDialog();
    ASSERT_EQ(1, run.menu->IsJoinHintPending());
    bubble->SetVisible(false);
    run.game->modal = 0;

    auto showing = [&](const char* page, bool menuShown) {
        pages->NavigateTo(CKolvarString(page));
        run.menu->ShowMenu(menuShown);
        for (int frame = 0; frame < 2; ++frame)
            run.menu->Update(0.02f);
        return bubble->IsVisible();
    };
    // The title's row runs under the bubble (the top right corner).
    EXPECT_FALSE(showing("titled_page", true));
    EXPECT_EQ(1, run.menu->IsJoinHintPending());
    EXPECT_TRUE(showing("startscreen_root", true));
    EXPECT_FALSE(showing("challenge_received", true));
    // The game's own screen: no page shows, whichever was the last.
    EXPECT_TRUE(showing("challenge_received", false));
    EXPECT_FALSE(showing("titled_page", true));
    // A title clear of the bubble leaves it be.
    CWidget* title = pages->FindChild(CKolvarString("titled_page"), 0)->FindChild(CKolvarString("title"), 0);
    ASSERT_NE(nullptr, title);
    CKolvarRect left;
    left.Set(0, 0, 400, 48);
    title->SetRect(left);
    EXPECT_TRUE(showing("titled_page", true));
    EXPECT_EQ(0, run.menu->IsJoinHintDone());
}

TEST(KivoMenuStateLogin, TheDevelopmentServersGuestValueIsAskedOncePerMenuState)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* mode;
        bool before, after;
    };
    int menus = 0;
    for (const Case& c : std::vector<Case>{{"1", false, true}, {"0", true, false}, {"null", true, true}}) {
        SCOPED_TRACE(c.mode);
        DevServerFixture server;
        ASSERT_TRUE(server.Start({"--guest-login", c.mode})) << server.ErrorText();
        CLocalMenuFactory factory;
        CLoginRun run(&factory);
        ASSERT_NE(nullptr, run.menu);
        ++menus;
        run.app->drawing = false;
        run.menu->SetDefaultServer(CKolvarString("127.0.0.1"), server.Port("lobby"));
        CWidget* button = run.At("loginscreen_choices//guest_login_button");
        button->SetVisible(c.before);
        auto connected = [&] { return (run.app->GetNetworkSession()->GetStatus() & 0xFF) == 3; };
        auto closed = [&] {
            IKivoNetworkSession* session = run.app->GetNetworkSession();
            return !session || (session->GetStatus() & 0xFF) == 0;
        };
        // The first connection asks and, opened only for the value, closes a second later.
        run.menu->Connect();
        ASSERT_TRUE(RunFrames(*run.app, connected));
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(RunFrames(*run.app, closed, 5.0));
        double open = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(open, 0.9);
        EXPECT_LE(open, 3.0);
        EXPECT_EQ(c.after, button->IsVisible());
        EXPECT_EQ("ok 1", server.Control("key-requests guestLogin"));
        // The second asks nothing, so nothing closes it.
        button->SetVisible(!c.after);
        run.menu->Connect();
        ASSERT_TRUE(RunFrames(*run.app, connected));
        EXPECT_FALSE(RunFrames(*run.app, closed, 1.5));
        EXPECT_EQ(!c.after, button->IsVisible());
        EXPECT_EQ("ok 1", server.Control("key-requests guestLogin"));
        run.menu->Disconnect();
    }
    EXPECT_EQ(3, menus);
}

}  // namespace
