// The menu's settings page, language choosers and platform button in the real application on the
// test X server: a private home with language packs built by the language tool, a small
// "menu_root.xml" packed by the pack tool, a game that reports a chosen turn fraction, frames
// stepped with chosen deltas and a private D-Bus whose browser mock records the opened address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../app/AppTestSupport.h"
#include "../app/FakeNetworkSession.h"
#include "../dbus/PrivateBus.h"
#include "Bubble.h"
#include "Button.h"
#include "InfiniteList.h"
#include "KivoDevice.h"
#include "KivoHostedGame.h"
#include "KivoLanguage.h"
#include "KivoLanguageInfo.h"
#include "KivoMenuState.h"
#include "KivoNetConnection.h"
#include "KivoNetworkSession.h"
#include "KivoSessionFactory.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarApplication.h"
#include "MenuTestSupport.h"
#include "PageView.h"
#include "PieWidget.h"
#include "Slider.h"
#include "TextWidget.h"
#include "ToggleButton.h"

namespace {

using Log = std::vector<std::string>;

class CSettingsGame : public CKivoHostedGame {
public:
    explicit CSettingsGame(Log& log) : m_log(log) {}
    CKolvarString GetGameTitle() override { return CKolvarString("Gem Duel"); }
    CKolvarString GetGameVersion() override { return CKolvarString("1.2.3"); }
    float GetTurnTimerFraction() override { return fraction; }
    int OnLanguageChanged(const CKolvarString& code) override
    {
        m_log.push_back("game language " + Narrow(code));
        return 1;
    }
    int OnResize(int width, int height) override
    {
        m_log.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
        return 1;
    }
    int RebuildUI() override
    {
        m_log.push_back("rebuild");
        return 1;
    }
    // Written directly by the turn clock test before it updates the button; zero and negative
    // values stand for no running turn.
    float fraction = 0.0f;

private:
    Log& m_log;
};

// Session that records requests as log lines instead of sending them. Connect writes "connect
// <host> <port>", which the tests recognise by its prefix, so they don't depend on the host or
// port.
class CSettingsSession : public CFakeNetworkSession {
public:
    explicit CSettingsSession(Log& log) : m_log(log) {}
    // The observer is dropped, so no login reply comes back by itself. A test that needs one calls
    // the menu's handler directly, as the first-launch test does with OnGuestLoginValue.
    void Connect(const CKolvarString& host, int port, LoginObserver*) override
    {
        m_log.push_back("connect " + Narrow(host) + " " + std::to_string(port));
    }
    void RequestAvailableLanguages() override { m_log.push_back("languages"); }
    void ChangeLanguage(const CKolvarString& code) override { m_log.push_back("language " + Narrow(code)); }
    // Returns the public field below by reference, so a test sets the token simply by assigning to
    // it before the menu asks.
    const CKolvarString& GetToken() override { return token; }
    const CKolvarString& GetLinkCheck() override { return check; }
    CKolvarString token;
    CKolvarString check;

private:
    Log& m_log;
};

using CSettingsFactory = menutest::CSessionFactory<CSettingsSession>;

// Input for one language pack. The about text must hold two %s, which the menu fills with the
// game's title and then its version.
struct CLanguageSource {
    const char* code;
    const char* name;
    const char* about;  // text 2
};

// The application with the test's pack, a settings store and the language packs in its home.
class CSettingsApplication : public CKivoplayApplication {
public:
    // Only stores the parameters. The packs and settings are made in OnInit, because they need the
    // application's user data path and media packs.
    CSettingsApplication(const std::string& pack, const std::vector<CLanguageSource>& languages, int firstLaunch)
        : m_pack(pack), m_languages(languages), m_firstLaunch(firstLaunch)
    {
    }
    // Sets up resources, settings and languages in that order and returns 8 as soon as the pack or
    // a language can't be made ready. CSettingsRun takes any result of Init other than KE_OK as a
    // failed start.
    int OnInit() override
    {
        SetFrameMode(KE_FRAME_MODE_IDLE, 3000);
        CKivoResourceManager::Init(this, nullptr);
        if (AddMediaPack(CKolvarString(m_pack.c_str()), 1, 0) != 1)
            return 8;
        CKivoStats* stats = new CKivoStats;
        stats->Init(this);
        // Init may already have provided these settings, so each is looked up first and added only
        // when missing. That avoids duplicates and keeps any value already there.
        for (const char* name : {"__Kivo_Sounds_Volume", "__Kivo_Music_Volume"})
            if (!stats->FindStat(CKolvarString(name)))
                stats->AddStat(CKolvarString(name))->SetInt(0);
        for (const char* name : {"__Kivo_Sounds_Mute", "__Kivo_Music_Mute"})
            if (!stats->FindStat(CKolvarString(name)))
                stats->AddStat(CKolvarString(name))->SetBool(0);
        // A launch count of 1 is what makes the menu open the startup language chooser instead of
        // going on to the login.
        if (m_firstLaunch)
            stats->AddStat(CKolvarString("__Kivo_TimesLaunched"))->SetInt(1);
        SetStatsForTesting(stats);
        // The packs must be on disk before CKivoLanguage is initialised below, as it is given only
        // the common name prefix "kivolanguage" and no list of files.
        for (const CLanguageSource& l : m_languages)
            if (!BuildLanguage(l))
                return 8;
        // With an empty list no language object is made at all, so the application runs without
        // one.
        if (!m_languages.empty()) {
            CKivoLanguage* language = new CKivoLanguage;
            if (language->Init(this, CKolvarString("kivolanguage")) != 1) {
                // The object has not been handed to the application yet, so it is freed here;
                // after SetLanguageForTesting this function no longer deals with it.
                delete language;
                return 8;
            }
            SetLanguageForTesting(language);
        }
        return KE_OK;
    }
    // Quit and ResetIdle only count their calls and don't pass them on to the base class. The
    // shake test reads idleResets to see that a starting shake resets the idle time once.
    void Quit() override { ++quits; }
    void ResetIdle() override { ++idleResets; }
    int quits = 0;
    int idleResets = 0;

private:
    // Writes the language's source text beside the target pack and has the language tool build the
    // pack from it. For "fi" the pack is kivolanguage_fi.kmp, its source is
    // kivolanguage_fi.kmp.src, and text 2 is "%s versio %s". Returns true only when the tool exits
    // with 0.
    bool BuildLanguage(const CLanguageSource& l)
    {
        CKolvarString out;
        std::string file = std::string("kivolanguage_") + l.code + ".kmp";
        if (GetUserDataPath(out, CKolvarString(file.c_str())) != KE_OK)
            return false;
        std::string pack = Narrow(out);
        std::string source = pack + ".src";
        std::string text = std::string("NAME=") + l.name + "\nCODE=" + l.code + "\n0=zero\n1=one\n2=" + l.about + "\n";
        WriteBytes(source, std::vector<uint8_t>(text.begin(), text.end()));
        std::string output;
        return RunPythonScript(std::string(KOLVAR_SOURCE_DIR) + "/tools/assets/mklang", {"build", source, pack},
                               &output) == 0;
    }
    std::string m_pack;
    std::vector<CLanguageSource> m_languages;
    int m_firstLaunch;
};

// Smallest screen the handlers under test can work on. The widget names are the contract: the menu
// and the tests find widgets by them, so renaming one breaks lookups rather than the build. The
// platform button and the chat notifier stand beside menu_root, not inside it, so they don't
// belong to any page. The button has a click delay of 0, and the turn timer, the return bubble and
// the notifier start hidden.
const char* const kScreen = R"(<layout>
  <area width="400" height="400" name="any">
    <element type="page_layout" name="menu_root" uniquename="menu_root">
      <size w="1" h="1"/>
      <history max-size="10"/>
      <element name="startscreen_root"><size w="1" h="1"/></element>
      <element name="loginscreen_root"><size w="1" h="1"/></element>
      <element name="loading_dialog"><size w="1" h="1"/></element>
      <element name="chat_root"><size w="1" h="1"/></element>
      <element name="players_root"><size w="1" h="1"/></element>
      <element name="settings_root">
        <size w="1" h="1"/>
        <element type="toggle_button" name="setting_mute"><size w="0.1" h="0.1"/></element>
        <element type="toggle_button" name="setting_effects"><position x="0.1" y="0"/><size w="0.1" h="0.1"/></element>
        <element type="toggle_button" name="setting_notify"><position x="0.2" y="0"/><size w="0.1" h="0.1"/></element>
        <element type="slider" name="sound_slider"><position x="0" y="0.2"/><size w="0.5" h="0.1"/></element>
        <element type="text" name="language_label"><position x="0" y="0.4"/><size w="1" h="0.1"/><text value=""/></element>
        <element type="text" name="about_text"><position x="0" y="0.5"/><size w="1" h="0.1"/><text value=""/></element>
      </element>
      <element name="startup_language_chooser">
        <size w="1" h="1"/>
        <element type="infinite_list" name="startup_list" layout_mode="uniform_list">
          <size w="1" h="0.8"/><page-size value="3"/>
          <events><onloaditem action="load_language_item"/><onforgetitem action="unload_language_item"/></events>
          <element name="item_template">
            <size w="1" h="0.2"/>
            <element type="text" name="language-name"><size w="0.8" h="1"/><text value=""/></element>
            <element type="button" name="select-button">
              <position x="0.8" y="0"/><size w="0.2" h="1"/>
              <events><onclick action="select_language_item"/></events>
              <element name="selected"><size w="1" h="1"/></element>
              <element name="unselected"><size w="1" h="1"/></element>
            </element>
          </element>
        </element>
        <element type="button" name="choose-button">
          <position x="0" y="0.8"/><size w="0.5" h="0.2"/><events><onclick action="choose_language"/></events>
        </element>
        <element type="button" name="exit-button"><position x="0.5" y="0.8"/><size w="0.5" h="0.2"/></element>
      </element>
      <element name="shop_root">
        <size w="1" h="1"/>
        <element type="infinite_list" name="shop_page_list"><size w="1" h="0.5"/></element>
        <element type="infinite_list" name="my_items_page_list"><position x="0" y="0.5"/><size w="1" h="0.5"/></element>
      </element>
    </element>
    <element name="kivo_button_root">
      <position x="0.8" y="0"/><size w="0.2" h="0.2"/>
      <element type="button" name="kivo_button">
        <size w="1" h="1"/><clickdelay value="0"/>
        <events><onclick action="toggle_kivo_menu"/></events>
        <element name="kivo-image"><size w="1" h="1"/></element>
        <element name="kivo-timer">
          <size w="1" h="1"/><flags visible="0"/>
          <element type="pie" name="kivo-turn-clock"><size w="1" h="1"/></element>
        </element>
      </element>
      <element type="bubble" name="bubble_join"><size w="1" h="1"/></element>
      <element type="bubble" name="bubble_return_game"><size w="1" h="1"/><flags visible="0"/></element>
    </element>
    <element name="chat-notifier">
      <position x="0" y="0.9"/><size w="0.2" h="0.1"/><flags visible="0"/>
      <element type="text" name="dots"><size w="1" h="1"/><text value=""/></element>
    </element>
  </area>
</layout>
)";

// Deliberately not in the order the chooser shows: the expected rows are Arabic, English, Suomi,
// so a list that merely kept this order would fail. The about texts differ in each language, which
// lets a test tell which pack is in use.
const std::vector<CLanguageSource> kLanguages = {
    {"en", "English", "%s version %s"},
    {"fi", "Suomi", "%s versio %s"},
    {"ar-sa", "Arabic", "%s / %s"},
};

// One complete run of the application: private home, packs, game, session and menu. The
// constructor brings everything up and the destructor takes it down again, including the
// process-wide home and session factory, so runs must not overlap. Check it with START_RUN before
// using its pointers, as they stay null after a failed start.
class CSettingsRun {
public:
    // m_factory is given the log, which works because log is declared before it and so is already
    // constructed.
    explicit CSettingsRun(const std::vector<CLanguageSource>& languages = kLanguages, int firstLaunch = 0,
                          bool realSession = false)
        : m_factory(log)
    {
        m_factory.real = realSession;
        // The home and the factory are global settings that the application reads while starting,
        // so both must be in place before Init and CreateSession.
        IKolvarApplication::SetUserHomeForTesting(m_home.Path().c_str());
        IKivoSessionFactory::Install(&m_factory);
        std::string pack = m_home.Path("menu.kmp");
        BuildPack(pack, "/menu_root.xml", std::vector<uint8_t>(kScreen, kScreen + std::string(kScreen).size()));
        app.reset(new CSettingsApplication(pack, languages, firstLaunch));
        game = new CSettingsGame(log);
        started = app->Init(nullptr, 800, 480, game) == KE_OK;
        // After a failed start the game is freed here and the constructor stops, leaving menu and
        // session null. After a successful one the run keeps only a plain pointer and never
        // deletes the game.
        if (!started) {
            delete game;
            game = nullptr;
            return;
        }
        app->CreateSession();
        menu = dynamic_cast<CKivoMenuState*>(app->GetMenu());
        // The cast gives null when the network session is not the logging one, so a run with a
        // real session can't use START_RUN or the session member.
        session = dynamic_cast<CSettingsSession*>(app->GetNetworkSession());
    }
    // The application is closed only if it started, and destroyed before the home and factory
    // settings are cleared. The explicit reset is needed because m_home and m_factory are declared
    // after app and would otherwise be destroyed before it.
    ~CSettingsRun()
    {
        if (started)
            app->Close();
        app.reset();
        IKivoSessionFactory::Install(nullptr);
        IKolvarApplication::SetUserHomeForTesting(nullptr);
    }
    // The root is used without a check, so call this only while the menu has a screen, not after
    // Leave.
    CWidget* Find(const char* name) { return menu->GetUIRoot()->FindChild(CKolvarString(name), -1); }
    // Gives an empty string both when there is no page view and when no page is current.
    std::string Page()
    {
        CWidget* page = menu->GetPageView() ? menu->GetPageView()->GetCurrentPage() : nullptr;
        return page ? Narrow(page->GetName()) : "";
    }
    // A missing setting gives -1, so it can be told from one that is stored as 0.
    int Stat(const char* name)
    {
        CKivoStat* stat = app->GetStats()->FindStat(CKolvarString(name));
        return stat ? stat->GetInt() : -1;
    }
    std::string Text(const char* name)
    {
        CTextWidget* text = CTextWidget::Cast(Find(name));
        return text ? Narrow(text->GetText()) : "<none>";
    }
    // Brings a fresh run to a known start: no loading dialog, overlay closed, and a log without
    // the lines written during startup.
    void CloseOverlay()
    {
        menu->HideLoadingDialog();
        menu->ShowMenu(false);
        log.clear();
    }

    // Declared first so that it is destroyed last; the game, the session and the factory all write
    // through references to it.
    Log log;
    std::unique_ptr<CSettingsApplication> app;
    CSettingsGame* game = nullptr;
    CKivoMenuState* menu = nullptr;
    CSettingsSession* session = nullptr;
    bool started = false;

private:
    CScratchFolder m_home;
    CSettingsFactory m_factory;
};

// A macro rather than a function, because a failing ASSERT returns only from the function it
// stands in; here that must be the test itself, before it uses a null pointer.
#define START_RUN(run)                     \
    ASSERT_TRUE(run.started);              \
    ASSERT_NE(nullptr, run.menu);          \
    ASSERT_NE(nullptr, run.session)

TEST(KivoMenuSettings, SlidersStoreTruncatedVolumesAndTogglesTheirSettings)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CSettingsRun run;
    START_RUN(run);
    CSlider* slider = CSlider::Cast(run.Find("sound_slider"));
    ASSERT_NE(nullptr, slider);
    struct Case {
        float value;
        int stored;
    };
    // 0.999 is the telling case: times 100 it is 99.9, stored as 99, where rounding would give
    // 100. The two ends show that the range is 0 to 100 inclusive.
    for (const Case& c : {Case{0.0f, 0}, Case{0.5f, 50}, Case{0.999f, 99}, Case{1.0f, 100}}) {
        SCOPED_TRACE(c.value);
        slider->SetValue(c.value);
        EXPECT_EQ(1, CKivoMenuState::OnSoundsSliderChanged(slider, run.menu));
        EXPECT_EQ(c.stored, run.Stat("__Kivo_Sounds_Volume"));
        EXPECT_EQ(1, CKivoMenuState::OnMusicSliderChanged(slider, run.menu));
        EXPECT_EQ(c.stored, run.Stat("__Kivo_Music_Volume"));
    }

    // The notification bit flips whatever the toggle shows.
    CToggleButton* notify = CToggleButton::Cast(run.Find("setting_notify"));
    ASSERT_NE(nullptr, notify);
    // 6 is binary 110, so the lowest bit is clear. The first call sets it and gives 7, the second
    // clears it and gives 6 again, while the toggle's own state stays at 1 and is not consulted.
    run.app->SetNotificationFilter(6);
    notify->SetState(1);
    EXPECT_EQ(1, CKivoMenuState::OnToggleNotificationsAll(notify, run.menu));
    EXPECT_EQ(7, run.app->GetNotificationFilter());
    EXPECT_EQ(1, CKivoMenuState::OnToggleNotificationsAll(notify, run.menu));
    EXPECT_EQ(6, run.app->GetNotificationFilter());
    EXPECT_EQ(1, CKivoMenuState::OnInitNotificationFilterAll(notify, run.menu));
    // The init handler works the other way round and copies the bit into the toggle: with the
    // filter at 6 the bit is clear, so the toggle goes from 1 to 0.
    EXPECT_EQ(0, notify->GetState());

    // Sound effects: the mute setting follows, and the plain sound toggle shows it.
    CToggleButton* mute = CToggleButton::Cast(run.Find("setting_mute"));
    CToggleButton* effects = CToggleButton::Cast(run.Find("setting_effects"));
    ASSERT_TRUE(mute && effects);
    // Both toggles mean "sound on" when their state is 1, the opposite of the mute setting. The
    // mute toggle starts at the value it should lose, so the check below can't pass without a
    // write.
    mute->SetState(1);
    effects->SetState(0);
    EXPECT_EQ(1, CKivoMenuState::OnToggleSoundEffects(effects, run.menu));
    EXPECT_EQ(1, run.app->IsSoundsMuted());
    EXPECT_EQ(0, mute->GetState());
    effects->SetState(1);
    EXPECT_EQ(1, CKivoMenuState::OnToggleSoundEffects(effects, run.menu));
    EXPECT_EQ(0, run.app->IsSoundsMuted());
    EXPECT_EQ(1, mute->GetState());
    // Music follows the same inverse rule: a toggle at 0 mutes it. The init handler writes to
    // whichever toggle is passed in, so the one at hand serves as the receiver.
    effects->SetState(0);
    run.app->SetMusicMute(0);
    EXPECT_EQ(1, CKivoMenuState::OnToggleMusic(effects, run.menu));
    EXPECT_EQ(1, run.app->IsMusicMuted());
    EXPECT_EQ(1, CKivoMenuState::OnInitMusic(mute, run.menu));
    EXPECT_EQ(0, mute->GetState());

    // Senders of the wrong type change nothing.
    CWidget* label = run.Find("language_label");
    // The handlers still return 1 for a sender they can't use. The volume must stay at the 100
    // left by the last slider case, and the filter at 6.
    EXPECT_EQ(1, CKivoMenuState::OnSoundsSliderChanged(notify, run.menu));
    EXPECT_EQ(100, run.Stat("__Kivo_Sounds_Volume"));
    EXPECT_EQ(1, CKivoMenuState::OnToggleNotificationsAll(slider, run.menu));
    EXPECT_EQ(1, CKivoMenuState::OnToggleNotificationsAll(nullptr, run.menu));
    EXPECT_EQ(6, run.app->GetNotificationFilter());
    EXPECT_EQ(1, CKivoMenuState::OnToggleSounds(label, run.menu));
    EXPECT_EQ(0, run.app->IsSoundsMuted());
    EXPECT_EQ(1, CKivoMenuState::OnInitSoundsSlider(label, run.menu));
    EXPECT_EQ(1, CKivoMenuState::OnAboutGameinfoonshow(slider, run.menu));

    // The texts: the about line with the title then the version, the language's own name.
    EXPECT_EQ(1, CKivoMenuState::OnAboutGameinfoonshow(run.Find("about_text"), run.menu));
    // Text 2 of the "en" pack, "%s version %s", filled with the game's title and version; the
    // handler writes it into the widget that was passed as the sender.
    EXPECT_EQ("Gem Duel version 1.2.3", run.Text("about_text"));
    EXPECT_EQ(1, CKivoMenuState::OnUpdateSettingsLanguageLabel(label, run.menu));
    EXPECT_EQ("English", run.Text("language_label"));
}

// The rows of the chooser's list: (name, selected shown, unselected shown).
std::vector<std::string> Rows(CInfiniteList* list)
{
    std::vector<std::string> rows;
    // Only rows that exist at the moment are seen, so the list needs an Update after its item
    // count is set and before this is called.
    for (int i = 0; i < list->GetChildren().count; ++i) {
        CWidget* row = list->GetChildren().data[i];
        CTextWidget* name = CTextWidget::Cast(row->FindChild(CKolvarString("language-name"), -1));
        CWidget* selected = row->FindChild(CKolvarString("selected"), -1);
        CWidget* unselected = row->FindChild(CKolvarString("unselected"), -1);
        // Children that lack any of the three named parts are not language rows and are left out.
        if (!name || !selected || !unselected)
            continue;
        // A correct row has exactly one mark, such as "English +" or "Suomi -". Both markers
        // visible would give "English + -" and neither just "English", so either mistake shows up
        // in the comparison.
        rows.push_back(Narrow(name->GetText()) + (selected->IsVisible() ? " +" : "") +
                       (unselected->IsVisible() ? " -" : ""));
    }
    return rows;
}

// Follows a first launch from the chooser to the login page, then uses the same handlers from
// outside that page to show that connecting belongs to the first launch only.
TEST(KivoMenuSettings, TheFirstLaunchChooserListsByNameAppliesTheChoiceAndConnects)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CSettingsRun run(kLanguages, 1);
    START_RUN(run);
    // Enter showed the chooser in place of a login: nothing connected yet.
    EXPECT_EQ("startup_language_chooser", run.Page());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // line begins with "connect".
    for (const std::string& line : run.log)
        EXPECT_NE(0u, line.rfind("connect", 0)) << line;
    // If the chooser could be shown a second time, the call after the move to the start screen
    // would bring it back. It is reopened by hand below, since the menu won't do it again.
    run.menu->ShowStartupLanguageChooser();
    run.menu->GetPageView()->NavigateTo(CKolvarString("startscreen_root"));
    run.menu->ShowStartupLanguageChooser();  // once per menu state
    EXPECT_EQ("startscreen_root", run.Page());
    run.menu->GetPageView()->NavigateTo(CKolvarString("startup_language_chooser"));

    CInfiniteList* list = CInfiniteList::Cast(run.Find("startup_list"));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(1, CKivoMenuState::OnShowLanguageChooser(list, run.menu));
    EXPECT_EQ(3, list->GetItemCount());
    // Index 1 is the current language "en" in the sorted list, not its place in kLanguages.
    EXPECT_EQ(1, run.menu->GetSelectedLanguage());
    // Lets the list load its rows without any time passing; Rows would find nothing to read before
    // this.
    list->Update(0.0f);
    // "ar-sa" first, then by name; the current language preselected.
    EXPECT_EQ((std::vector<std::string>{"Arabic -", "English +", "Suomi -"}), Rows(list));

    // Row 2 selected, then chosen: its code applies and the login goes on (a plain connection).
    CWidget* third = list->GetChildren().data[2]->FindChild(CKolvarString("select-button"), -1);
    ASSERT_NE(nullptr, third);
    // The index comes from the row that holds the sender: the button lies in row 2, so 2 is
    // selected. The marks of the loaded rows change at once, without another Update.
    EXPECT_EQ(1, CKivoMenuState::OnSelectLanguageItem(third, run.menu));
    EXPECT_EQ(2, run.menu->GetSelectedLanguage());
    EXPECT_EQ((std::vector<std::string>{"Arabic -", "English -", "Suomi +"}), Rows(list));
    // Cleared so that the first and last lines below belong to the choice alone.
    run.log.clear();
    EXPECT_EQ(1, CKivoMenuState::OnChooseLanguage(run.Find("choose-button"), run.menu));
    EXPECT_EQ("fi", Narrow(run.app->GetLanguage()->GetCurrent()->code));
    ASSERT_FALSE(run.log.empty());
    // The session is told of the new language before anything else is logged, and the connection
    // comes last, after the game has been told.
    EXPECT_EQ("language fi", run.log.front());
    // The menu's texts and the game's follow the new pack.
    EXPECT_NE(run.log.end(), std::find(run.log.begin(), run.log.end(), "game language fi"));
    CKivoMenuState::OnAboutGameinfoonshow(run.Find("about_text"), run.menu);
    EXPECT_EQ("Gem Duel versio 1.2.3", run.Text("about_text"));
    EXPECT_EQ(0u, run.log.back().rfind("connect ", 0)) << run.log.back();
    // The server's guest value ends the connection's errand: the login page replaces the chooser.
    EXPECT_EQ("startup_language_chooser", run.Page());
    EXPECT_EQ(1, CKivoMenuState::OnGuestLoginValue(CKolvarString("guestLogin"), CKolvarString("1"), run.menu));
    EXPECT_EQ("loginscreen_root", run.Page());

    // The settings chooser's button (outside the first-launch page) only switches.
    run.log.clear();
    // Row 1 is "en", so this switches back from "fi".
    EXPECT_EQ(1, CKivoMenuState::OnSelectLanguageItem(
                     list->GetChildren().data[1]->FindChild(CKolvarString("select-button"), -1), run.menu));
    // Any widget outside the startup chooser page can play the settings button, as the handler
    // tells the two uses apart by where the sender lies. Comparing the whole log proves that no
    // connection is made.
    EXPECT_EQ(1, CKivoMenuState::OnChooseLanguage(run.Find("setting_mute"), run.menu));
    EXPECT_EQ((Log{"language en", "game language en"}), run.log);
}

TEST(KivoMenuSettings, ChoosingNothingOnTheFirstLaunchPageStillConnects)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CSettingsRun run(kLanguages, 1);
    START_RUN(run);
    // This image lies under the platform button, so none of its parents is a list.
    CWidget* outside = run.Find("kivo-image");
    // A select button outside any list selects nothing.
    EXPECT_EQ(1, CKivoMenuState::OnSelectLanguageItem(outside, run.menu));
    EXPECT_EQ(1, CKivoMenuState::OnShowLanguageChooser(outside, run.menu));
    CInfiniteList* list = CInfiniteList::Cast(run.Find("startup_list"));
    // A sender that is in the list but in no row: -1.
    EXPECT_EQ(1, CKivoMenuState::OnSelectLanguageItem(run.Find("choose-button"), run.menu));
    ASSERT_NE(nullptr, list);
    // Preselects the current language, so the selection is 1 before the next attempt.
    CKivoMenuState::OnShowLanguageChooser(list, run.menu);
    list->Update(0.0f);
    CWidget* rowChild = list->GetChildren().data[0]->FindChild(CKolvarString("language-name"), -1);
    CWidget* fakeRow = rowChild->FindChild(CKolvarString("nothing"), -1);
    EXPECT_EQ(nullptr, fakeRow);
    // A sender whose parent is the list itself matches no row.
    EXPECT_EQ(1, CKivoMenuState::OnSelectLanguageItem(list->GetChildren().data[0], run.menu));
    // A sender that matches no row clears the earlier preselection instead of keeping it; -1 means
    // that nothing is selected.
    EXPECT_EQ(-1, run.menu->GetSelectedLanguage());
    run.log.clear();
    EXPECT_EQ(1, CKivoMenuState::OnChooseLanguage(run.Find("choose-button"), run.menu));
    EXPECT_EQ("en", Narrow(run.app->GetLanguage()->GetCurrent()->code));
    // Exactly one line, the connection: with nothing selected neither the session nor the game
    // hears of a language, and "en" stays current.
    ASSERT_EQ(1u, run.log.size());
    EXPECT_EQ(0u, run.log[0].rfind("connect ", 0)) << run.log[0];
    // The language list is asked of the session.
    run.log.clear();
    // The sender isn't needed here, so null is accepted and the request simply goes to the
    // session.
    EXPECT_EQ(1, CKivoMenuState::OnGetLanguages(nullptr, run.menu));
    EXPECT_EQ(Log{"languages"}, run.log);
}

// Checks what one tap does for each mix of login, match, overlay and rematch. A guest who opens
// the overlay during a match lands in the chat; others stay on their page. With nobody logged in
// the tap leaves the overlay open even if it already was, and a requested rematch keeps it closed.
TEST(KivoMenuSettings, ThePlatformButtonOpensClosesOrOpensTheGuestsChat)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* what;
        int login;  // 0 nobody, 1 a guest, 2 an account
        int inMatch;
        bool open;
        int rematch;
        bool openAfter;
        const char* page;  // "" for the page before
    };
    const Case cases[] = {
        {"state 0, closed", 0, 0, false, 0, true, ""},
        {"state 0, open", 0, 1, true, 0, true, ""},
        {"guest in a match, closed", 1, 1, false, 0, true, "chat_root"},
        {"guest in a match, open", 1, 1, true, 0, false, ""},
        {"guest outside a match, closed", 1, 0, false, 0, true, ""},
        {"account in a match, closed", 2, 1, false, 0, true, ""},
        {"account in a match, open", 2, 1, true, 0, false, ""},
        {"rematch requested", 1, 1, false, 1, false, ""},
    };
    // Each case gets its own run, because a login, a page or an overlay left from the case before
    // would change what the tap does.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSettingsRun run;
        START_RUN(run);
        run.CloseOverlay();
        if (c.login == 1)
            run.menu->LoginAsGuest();
        else if (c.login == 2)
            run.menu->LoginWithCredentials(CKolvarString("bob"), CKolvarString("secret"), 0);
        run.menu->SetInMatch(c.inMatch);
        run.menu->SetRematchRequested(c.rematch);
        // Gives every case the same page to start from, which is what an empty page in the table
        // stands for.
        run.menu->GetPageView()->NavigateTo(CKolvarString("settings_root"));
        run.menu->ShowMenu(c.open);
        CWidget* notifier = run.Find("chat-notifier");
        // Shown beforehand so the tap has something to hide. It must be gone afterwards for a
        // guest or an account, whether the overlay opened or closed, and stay only when nobody is
        // logged in.
        notifier->SetVisible(true);
        run.menu->ActivateKivoButton(run.menu->GetPlatformButton());
        EXPECT_EQ(c.openAfter, run.menu->IsMenuShown());
        EXPECT_EQ(*c.page ? c.page : "settings_root", run.Page());
        EXPECT_EQ(c.login == 0, notifier->IsVisible());
    }
}

TEST(KivoMenuSettings, TheReturnGameBubbleShowsOnTheFirstThreeOpeningTapsInAMatch)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CSettingsRun run;
    START_RUN(run);
    run.CloseOverlay();
    // An account is used because a guest's tap in a match would also switch to the chat page.
    run.menu->LoginWithCredentials(CKolvarString("bob"), CKolvarString("secret"), 0);
    CWidget* bubble = run.Find("bubble_return_game");
    CWidget* join = run.Find("bubble_join");
    ASSERT_TRUE(bubble && join);
    CButton* button = run.menu->GetPlatformButton();
    struct Tap {
        int inMatch;
        int counter;  // after the tap
        bool bubble;
    };
    // Taps alternately open and close; closing ones leave the counter.
    const Tap taps[] = {
        {0, 1, false}, {0, 1, false}, {1, 2, true}, {1, 2, false}, {1, 3, true}, {1, 3, false}, {1, 4, false},
    };
    int i = 0;
    for (const Tap& t : taps) {
        SCOPED_TRACE(i++);
        run.menu->SetInMatch(t.inMatch);
        EXPECT_EQ(1, CKivoMenuState::OnToggleKivoMenu(button, run.menu));
        EXPECT_EQ(t.counter, run.Stat("__Kivo_TimesReturnGame"));
        EXPECT_EQ(t.bubble, bubble->IsVisible());
        // The first tap already settles the join hint, and it stays settled for the rest of the
        // taps.
        EXPECT_FALSE(join->IsVisible());
        EXPECT_EQ(1, run.menu->IsJoinHintDone());
    }
}

TEST(KivoMenuSettings, TheTurnClockShowsOnlyWithTheOverlayOpenAndTheDotsGrow)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CSettingsRun run;
    START_RUN(run);
    run.CloseOverlay();
    CWidget* image = run.Find("kivo-image");
    CWidget* timer = run.Find("kivo-timer");
    CPieWidget* pie = CPieWidget::Cast(run.Find("kivo-turn-clock"));
    ASSERT_TRUE(image && timer && pie);
    struct Case {
        float fraction;
        bool open;
        bool clock;
    };
    // The clock replaces the button's image only when the overlay is open and the fraction is
    // above zero.
    for (const Case& c : {Case{0.0f, true, false}, Case{-0.5f, true, false}, Case{0.25f, true, true},
                          Case{0.25f, false, false}, Case{1.0f, true, true}}) {
        SCOPED_TRACE(c.fraction);
        run.menu->ShowMenu(c.open);
        // A marker value: if the clock isn't shown the angle must still be 0.1 afterwards, which
        // proves the pie was left alone.
        pie->SetAngle(0.1f);
        run.game->fraction = c.fraction;
        run.menu->UpdatePlatformButton(0.0f);
        EXPECT_EQ(!c.clock, image->IsVisible());
        EXPECT_EQ(c.clock, timer->IsVisible());
        // The fraction is turned into radians of a full circle, so 0.25 gives about 1.571 and 1.0
        // the whole 6.283.
        EXPECT_FLOAT_EQ(c.clock ? c.fraction * 6.2831855f : 0.1f, pie->GetAngle());
    }

    CWidget* notifier = run.Find("chat-notifier");
    notifier->SetVisible(true);
    struct Dots {
        float at;
        const char* text;
    };
    // One dot is added for each full half second, up to three. At 2.0 the three dots are still
    // written but the time goes back to 0, so the next cycle starts from an empty text.
    for (const Dots& d : {Dots{0.49f, ""}, Dots{0.5f, "."}, Dots{1.0f, ".."}, Dots{1.5f, "..."}, Dots{2.0f, "..."}}) {
        SCOPED_TRACE(d.at);
        run.menu->SetChatDotsTime(0.0f);
        // The "x" makes sure the text is really written, also in the case where the result is
        // empty.
        CTextWidget::Cast(run.Find("dots"))->SetText(CKolvarString("x"));
        run.menu->UpdatePlatformButton(d.at);
        EXPECT_EQ(d.text, run.Text("dots"));
        EXPECT_FLOAT_EQ(d.at >= 2.0f ? 0.0f : d.at, run.menu->GetChatDotsTime());
    }
    // Hidden, the dots stand still.
    notifier->SetVisible(false);
    run.menu->SetChatDotsTime(0.25f);
    run.menu->UpdatePlatformButton(1.0f);
    EXPECT_FLOAT_EQ(0.25f, run.menu->GetChatDotsTime());
}

// Drives the shake by hand through its waiting time, its rounds and its return home, and shows
// that an account's button doesn't shake and a clicked one stops for good.
TEST(KivoMenuSettings, AGuestsButtonShakesWithinItsAmplitudeUntilClicked)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    for (int guest : {1, 0}) {
        SCOPED_TRACE(guest);
        CSettingsRun run;
        START_RUN(run);
        run.CloseOverlay();
        if (guest)
            run.menu->LoginAsGuest();
        else
            run.menu->LoginWithCredentials(CKolvarString("bob"), CKolvarString("secret"), 0);
        CButton* button = run.menu->GetPlatformButton();
        // Copied by value, because the button's own rectangle changes while it shakes and the
        // bounds below need the resting place.
        const CKolvarRect home = button->GetRect();
        std::srand(7);
        // Five seconds exactly are not enough to start; the further 0.01 below takes the wait past
        // the limit.
        run.menu->ShakeKivoButton(5.0f);
        EXPECT_EQ(0, run.menu->GetShakeState());
        int resets = run.app->idleResets;
        run.menu->ShakeKivoButton(0.01f);
        if (!guest) {
            EXPECT_EQ(0, run.menu->GetShakeState());
            continue;
        }
        ASSERT_EQ(1, run.menu->GetShakeState());
        EXPECT_EQ(resets + 1, run.app->idleResets);
        EXPECT_EQ(home.left, run.menu->GetButtonHomeRect().left);
        // Whole-number division, so a button narrower than 32 would give 0 and could never move;
        // the check below rules that out. A width of 160 gives 5.
        const int step = home.Width() / 32;
        ASSERT_GT(step, 0);
        // Shake time 0.5, 1 and 1.5: amplitude (w / 32) x (t or 2 - t).
        bool moved = false;
        for (int round = 0; round < 20; ++round) {
            for (float t : {0.5f, 1.0f, 1.5f}) {
                // Shake time runs 1.8 times as fast as real time, so this adds exactly 0.5 per
                // call and reaches the three values of t.
                run.menu->ShakeKivoButton(0.5f / 1.8f);
                // Cut to a whole number: with a step of 5 the limits are 2, 5 and 2 for t of 0.5,
                // 1 and 1.5.
                int a = int(float(step) * (t <= 1.0f ? t : 2.0f - t));
                const CKolvarRect& r = button->GetRect();
                EXPECT_LE(std::abs(r.left - home.left), a);
                EXPECT_LE(std::abs(r.top - home.top), a);
                EXPECT_EQ(home.Width(), r.Width());
                // An offset may happen to be zero, so movement is collected over all the rounds
                // and not demanded of each step.
                moved = moved || r.left != home.left || r.top != home.top;
            }
            // Past 2: home again, then either idle or another round.
            run.menu->ShakeKivoButton(0.6f / 1.8f);
            // Shake time is now 1.5 + 0.6 = 2.1, past the end of the round, and the button must be
            // back exactly, without drift that could add up over rounds.
            EXPECT_EQ(home.left, button->GetRect().left);
            EXPECT_EQ(home.top, button->GetRect().top);
            if (run.menu->GetShakeState() == 0)
                break;
        }
        EXPECT_TRUE(moved);
        // Once clicked, never again.
        button->Click();
        // Twenty seconds in all, four times the wait that started the first shake.
        for (int i = 0; i < 20; ++i)
            run.menu->ShakeKivoButton(1.0f);
        EXPECT_EQ(0, run.menu->GetShakeState());
    }
}

// The address the browser mock received with a real session: its check is Python's digest of
// the same text (id, key, token, device id, release).
void CheckRealSessionsLink(CPrivateBus& bus, const CScratchFolder& busFolder)
{
    // No first launch and a real session. A failed check here returns only from this helper, so
    // the calling test goes on with its own part.
    CSettingsRun run(kLanguages, 0, true);
    ASSERT_TRUE(run.started);
    ASSERT_NE(nullptr, run.menu);
    CKivoNetworkSession* session = dynamic_cast<CKivoNetworkSession*>(run.app->GetNetworkSession());
    ASSERT_NE(nullptr, session);
    // The device reaches the browser over the bus, so the private bus must already be started by
    // the caller.
    CKivoDevice* device = new CKivoDevice;
    device->Init(nullptr);
    run.app->SetDeviceForTesting(device);
    run.menu->Leave();
    // Calls made while the device was set up are already counted here, so only the one caused by
    // the button is added.
    const size_t before = bus.Calls().size();
    run.menu->ActivateKivoButton(nullptr);
    const auto calls = bus.Calls();
    ASSERT_EQ(before + 1, calls.size());
    const std::string url = calls.back().at(4);

    // Python's own digest of the same text: id, key, token, device id, release.
    const std::string text = std::to_string(session->GetOwnPlayerId()) + Narrow(run.app->GetApplicationKey()) +
                             Narrow(session->GetToken()) + "356938035643809" +
                             std::to_string(session->GetReleaseNumber());
    const std::string script = busFolder.Path("md5.py");
    const std::string source = "import hashlib, sys\nprint(hashlib.md5(sys.argv[1].encode('latin-1')).hexdigest())\n";
    WriteBytes(script, std::vector<uint8_t>(source.begin(), source.end()));
    std::string digest;
    ASSERT_EQ(0, RunPythonScript(script, {text}, &digest));
    // Python's print ends with a line break, so only the 32 hexadecimal digits are kept; a shorter
    // output stays short and fails the next check.
    digest = digest.substr(0, 32);
    ASSERT_EQ(32u, digest.size());
    const std::string expected = "https://" + Narrow(run.app->GetForwardPage()) + "?link=kivo_game&token=" +
                                 Narrow(session->GetToken()) + "&check=" + digest + Narrow(session->GetUrlSuffix());
    EXPECT_EQ(expected, url);
}

TEST(KivoMenuSettings, WithoutAScreenTheButtonOpensTheWebPageWithItsCheck)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CScratchFolder busFolder;
    // Declared after its folder, so the bus is destroyed while the folder still exists.
    CPrivateBus bus;
    // One private bus for the whole process: the device's connection to it outlives a test.
    ASSERT_TRUE(bus.Start(busFolder.Path(), {"--imei", "356938035643809"}));
    CheckRealSessionsLink(bus, busFolder);
    CSettingsRun run;
    START_RUN(run);
    CKivoDevice* device = new CKivoDevice;
    device->Init(nullptr);
    run.app->SetDeviceForTesting(device);
    // With the logging session the token and check are given values, so the address can be
    // compared in full and shows that the menu passes them on unchanged.
    run.session->token = CKolvarString("tok123");
    run.session->check = CKolvarString("0123456789abcdef0123456789abcdef");
    // The suffix brings its own leading "&", since it is appended directly after the check.
    run.session->urlSuffix = CKolvarString("&game=7&rid=r1");
    run.menu->Leave();  // no screen
    ASSERT_EQ(nullptr, run.menu->GetPageView());
    const size_t before = bus.Calls().size();
    run.menu->ActivateKivoButton(nullptr);
    const auto calls = bus.Calls();
    ASSERT_EQ(before + 1, calls.size());
    const std::vector<std::string>& call = calls.back();
    // Field 3 of a recorded call is the method name and field 4 its argument, the address.
    ASSERT_EQ(5u, call.size());
    EXPECT_EQ("load_url", call[3]);
    const std::string expected = "https://" + Narrow(run.app->GetForwardPage()) +
                                 "?link=kivo_game&token=tok123&check=0123456789abcdef0123456789abcdef&game=7&rid=r1";
    EXPECT_EQ(expected, call[4]);
    // The forward page already contains the path, so the query must follow it directly.
    EXPECT_NE(std::string::npos, call[4].find("/api/forward.php?"));
}

TEST(KivoMenuSettings, ARebuildKeepsTheOverlayAndPageAndResizesStayClean)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CSettingsRun run;
    START_RUN(run);
    run.CloseOverlay();
    // The shipped theme's pack, in the home where the theme is looked for first.
    CKolvarString themePath;
    // The theme name passed to SetTheme below is the last part of this file name, after
    // "ravizudaz_".
    ASSERT_EQ(1, run.app->GetUserDataPath(themePath, CKolvarString("ravizudaz_devudizu-rizad.kmp")));
    {
        // The inner block closes both streams at its end, so the copy is complete on disk before
        // the theme is loaded.
        std::ifstream in(std::string(KOLVAR_BINARY_DIR) + "/bin/ravizudaz_devudizu-rizad.kmp", std::ios::binary);
        ASSERT_TRUE(in.good());
        std::ofstream out(Narrow(themePath), std::ios::binary);
        out << in.rdbuf();
    }
    // Runs once with the overlay open and once closed. The second pass sets the theme that is
    // already in use, and the rebuild must happen all the same.
    for (bool open : {true, false}) {
        SCOPED_TRACE(open);
        run.menu->GetPageView()->NavigateTo(CKolvarString("settings_root"));
        run.menu->ShowMenu(open);
        // Drops earlier lines so that the count below finds exactly one rebuild for one change of
        // theme.
        run.log.clear();
        run.app->SetTheme(CKolvarString("devudizu-rizad"));
        ASSERT_NE(nullptr, run.app->GetTheme());
        ASSERT_NE(nullptr, run.menu->GetUIRoot());
        EXPECT_EQ(open, run.menu->IsMenuShown());
        EXPECT_EQ("settings_root", run.Page());
        EXPECT_EQ(1, std::count(run.log.begin(), run.log.end(), "rebuild"));
        // The rebuild makes the button anew, so the stored resting place must be renewed too; with
        // the old one a shake would put the button back in the wrong place.
        EXPECT_EQ(run.menu->GetPlatformButton()->GetRect().left, run.menu->GetButtonHomeRect().left);
    }
    // Fifty resizes between the two orientations; the closed overlay stays closed.
    run.menu->ShowMenu(false);
    // Even rounds go to 480x800 and odd ones to 800x480, so every call changes the size.
    for (int i = 0; i < 50; ++i) {
        bool portrait = i % 2 == 0;
        run.log.clear();
        EXPECT_EQ(1, run.menu->OnResize(portrait ? 480 : 800, portrait ? 800 : 480));
        EXPECT_FALSE(run.menu->IsMenuShown());
        ASSERT_NE(nullptr, run.menu->GetPlatformButton());
        // The whole log is compared: the game hears of the resize exactly once and isn't asked to
        // rebuild.
        EXPECT_EQ(Log{std::string("resize ") + (portrait ? "480x800" : "800x480")}, run.log);
    }
    // Open on the players page: shown again and still there.
    run.menu->GetPageView()->NavigateTo(CKolvarString("players_root"));
    run.menu->ShowMenu(true);
    // The loop ended on 800x480, so this repeats the current size; the overlay and page must
    // survive that as well.
    EXPECT_EQ(1, run.menu->OnResize(800, 480));
    EXPECT_TRUE(run.menu->IsMenuShown());
    EXPECT_EQ("players_root", run.Page());
}


}  // namespace
