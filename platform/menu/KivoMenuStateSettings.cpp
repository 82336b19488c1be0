// The menu's settings page, its language choosers, the platform button over the game (its tap,
// turn clock, chat dots and attention shake, the web page it opens without a screen) and the
// rebuild of the screen on a resize or a theme change.
#include "Bubble.h"
#include "Button.h"
#include "ImageWidget.h"
#include "InfiniteList.h"
#include "KivoGameState.h"
#include "KivoLanguage.h"
#include "KivoLanguageInfo.h"
#include "KivoMenuState.h"
#include "KivoNetworkSession.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarRandom.h"
#include "MenuWidgets.h"
#include "PageView.h"
#include "PieWidget.h"
#include "Slider.h"
#include "TextWidget.h"
#include "ToggleButton.h"
#include "Widget.h"

using namespace MenuWidgets;

namespace {

const float kTwoPi = 6.2831855f;
// Seconds a guest's platform button waits, unclicked, before it shakes.
const float kShakeIdleSeconds = 5.0f;
// Shake time per second: one shake runs up to 2 and back.
const float kShakeSpeed = 1.8f;
const float kShakeLength = 2.0f;
// Taps that open the overlay after which the return-game hint no longer shows.
const int kReturnGameHintTaps = 4;

CKivoMenuState* Menu(void* menu)
{
    return static_cast<CKivoMenuState*>(menu);
}

// Volume 0..100 from a slider running from 0 to 1; truncated, so only the end stores 100.
int SliderVolume(const CSlider* slider)
{
    return int(slider->GetValue() * 100.0f);
}

// "selected" shown and "unselected" hidden inside a row's "select-button", or the opposite.
void MarkLanguageRow(CWidget* row, bool selected)
{
    CWidget* select = row ? row->FindChild(CKolvarString("select-button"), -1) : nullptr;
    if (!select)
        return;
    SetChildVisible(select, "selected", selected);
    SetChildVisible(select, "unselected", !selected);
}

void FadeInImage(CWidget* widget)
{
    if (CImageWidget* image = CImageWidget::Cast(widget))
        image->FadeIn();
    else if (widget)
        CImageWidget::FadeInTree(widget);
}

}  // namespace

// ---- Settings ----

int CKivoMenuState::OnInitSounds(CWidget* sender, void* menu)
{
    CToggleButton* toggle = CToggleButton::Cast(sender);
    CKivoplayApplication* app = Menu(menu)->m_application;
    if (toggle && app)
        toggle->SetState(app->IsSoundsMuted() ? 0 : 1);
    return 1;
}

int CKivoMenuState::OnInitSoundEffects(CWidget* sender, void* menu)
{
    return OnInitSounds(sender, menu);
}

int CKivoMenuState::OnToggleSounds(CWidget* sender, void* menu)
{
    CToggleButton* toggle = CToggleButton::Cast(sender);
    CKivoplayApplication* app = Menu(menu)->m_application;
    if (toggle && app)
        app->SetSoundsMute(toggle->GetState() ? 0 : 1);
    return 1;
}

int CKivoMenuState::OnToggleSoundEffects(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    if (!CToggleButton::Cast(sender) || !self->m_application)
        return 1;
    OnToggleSounds(sender, menu);
    // The plain sound toggle shows the same setting.
    CWidget* mute = self->m_pageView ? self->m_pageView->FindChild(CKolvarString("setting_mute"), -1) : nullptr;
    if (mute)
        OnInitSounds(mute, menu);
    return 1;
}

int CKivoMenuState::OnInitMusic(CWidget* sender, void* menu)
{
    CToggleButton* toggle = CToggleButton::Cast(sender);
    CKivoplayApplication* app = Menu(menu)->m_application;
    if (toggle && app)
        toggle->SetState(app->IsMusicMuted() ? 0 : 1);
    return 1;
}

int CKivoMenuState::OnToggleMusic(CWidget* sender, void* menu)
{
    CToggleButton* toggle = CToggleButton::Cast(sender);
    CKivoplayApplication* app = Menu(menu)->m_application;
    if (toggle && app)
        app->SetMusicMute(toggle->GetState() ? 0 : 1);
    return 1;
}

int CKivoMenuState::OnInitVibration(CWidget* sender, void* menu)
{
    CToggleButton* toggle = CToggleButton::Cast(sender);
    CKivoplayApplication* app = Menu(menu)->m_application;
    if (toggle && app)
        toggle->SetState(app->GetVibrations() ? 1 : 0);
    return 1;
}

int CKivoMenuState::OnToggleVibration(CWidget* sender, void* menu)
{
    CToggleButton* toggle = CToggleButton::Cast(sender);
    CKivoplayApplication* app = Menu(menu)->m_application;
    if (toggle && app)
        app->SetVibrations(toggle->GetState() ? 1 : 0);
    return 1;
}

int CKivoMenuState::OnInitNotificationFilterAll(CWidget* sender, void* menu)
{
    CToggleButton* toggle = CToggleButton::Cast(sender);
    CKivoplayApplication* app = Menu(menu)->m_application;
    if (toggle && app)
        toggle->SetState(app->GetNotificationFilter() & 1);
    return 1;
}

int CKivoMenuState::OnToggleNotificationsAll(CWidget* sender, void* menu)
{
    // The stored bit flips; what the toggle shows is not read.
    CKivoplayApplication* app = Menu(menu)->m_application;
    if (CToggleButton::Cast(sender) && app)
        app->SetNotificationFilter(app->GetNotificationFilter() ^ 1);
    return 1;
}

int CKivoMenuState::OnInitSoundsSlider(CWidget* sender, void* menu)
{
    CSlider* slider = CSlider::Cast(sender);
    CKivoplayApplication* app = Menu(menu)->m_application;
    if (slider && app)
        slider->SetValue(float(app->GetSoundsVolume()) / 100.0f);
    return 1;
}

int CKivoMenuState::OnSoundsSliderChanged(CWidget* sender, void* menu)
{
    CSlider* slider = CSlider::Cast(sender);
    CKivoplayApplication* app = Menu(menu)->m_application;
    if (slider && app)
        app->SetSoundsVolume(SliderVolume(slider));
    return 1;
}

int CKivoMenuState::OnInitMusicSlider(CWidget* sender, void* menu)
{
    CSlider* slider = CSlider::Cast(sender);
    CKivoplayApplication* app = Menu(menu)->m_application;
    if (slider && app)
        slider->SetValue(float(app->GetMusicVolume()) / 100.0f);
    return 1;
}

int CKivoMenuState::OnMusicSliderChanged(CWidget* sender, void* menu)
{
    CSlider* slider = CSlider::Cast(sender);
    CKivoplayApplication* app = Menu(menu)->m_application;
    if (slider && app)
        app->SetMusicVolume(SliderVolume(slider));
    return 1;
}

int CKivoMenuState::OnAboutGameinfoonshow(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    CTextWidget* text = CTextWidget::Cast(sender);
    CKivoLanguage* language = self->m_application ? self->m_application->GetLanguage() : nullptr;
    if (!text || !language || !self->m_gameState)
        return 1;
    const CKolvarString title = self->m_gameState->GetGameTitle();
    const CKolvarString version = self->m_gameState->GetGameVersion();
    text->SetText(language->Format(2, title.GetBuffer(), version.GetBuffer()));
    return 1;
}

int CKivoMenuState::OnUpdateSettingsLanguageLabel(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    CTextWidget* text = CTextWidget::Cast(sender);
    CKivoLanguage* language = self->m_application ? self->m_application->GetLanguage() : nullptr;
    const CKivoLanguageInfo* current = language ? language->GetCurrent() : nullptr;
    if (text && current)
        text->SetText(current->name);
    return 1;
}

// ---- Language choosers ----

CKivoLanguage* CKivoMenuState::SortedLanguages()
{
    CKivoLanguage* language = m_application ? m_application->GetLanguage() : nullptr;
    // Every step sorts the same way, so one index means one language throughout.
    if (language)
        language->SortLanguages(CKivoLanguage::SORT_BY_NAME);
    return language;
}

int CKivoMenuState::OnGetLanguages(CWidget*, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    IKivoNetworkSession* session = self->m_application ? self->m_application->GetNetworkSession() : nullptr;
    if (session)
        session->RequestAvailableLanguages();
    return 1;
}

int CKivoMenuState::OnShowLanguageChooser(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    CInfiniteList* list = CInfiniteList::Cast(sender);
    CKivoLanguage* language = list ? self->SortedLanguages() : nullptr;
    if (!language)
        return 1;
    CKolvarArray<CKolvarString> names;
    language->ListNames(names);
    // The page's waiting text stands in for the list while it has no language to offer.
    SetChildVisible(list->GetParent(), "language_loading", names.count == 0);
    const CKivoLanguageInfo* current = language->GetCurrent();
    self->m_selectedLanguage = -1;
    for (int i = 0; current && i < names.count; ++i) {
        if (names.data[i].Compare(current->name) == 0) {
            self->m_selectedLanguage = i;
            break;
        }
    }
    list->RequestReload();
    list->SetItemCount(names.count);
    return 1;
}

int CKivoMenuState::OnLoadLanguageItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    CInfiniteList* list = CInfiniteList::FindAncestor(sender);
    if (!self->m_pageView || !list)
        return 1;
    CKivoLanguage* language = self->SortedLanguages();
    if (!language)
        return 1;
    CKolvarArray<CKolvarString> names;
    language->ListNames(names);
    int index = list->GetItemIndex(sender);
    if (index < 0 || index >= names.count)
        return 1;
    CTextWidget* name = CTextWidget::Cast(sender->FindChild(CKolvarString("language-name"), -1));
    if (name)
        name->SetText(names.data[index]);
    MarkLanguageRow(sender, index == self->m_selectedLanguage);
    return 1;
}

int CKivoMenuState::OnUnloadLanguageItem(CWidget*, void*)
{
    return 1;
}

int CKivoMenuState::OnSelectLanguageItem(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    CInfiniteList* list = CInfiniteList::FindAncestor(sender);
    if (!list)
        return 1;
    CWidget* row = sender->GetParent();
    int selected = -1;
    const CKolvarArray<CWidget*>& children = list->GetChildren();
    for (int i = 0; i < children.count; ++i) {
        CWidget* child = children.data[i];
        if (!child->FindChild(CKolvarString("select-button"), -1))
            continue;
        MarkLanguageRow(child, child == row);
        if (child == row)
            selected = i;
    }
    self->m_selectedLanguage = selected;
    return 1;
}

int CKivoMenuState::OnChooseLanguage(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    CKivoLanguage* language = self->SortedLanguages();
    if (language) {
        CKolvarArray<CKolvarString> codes;
        language->ListCodes(codes);
        int index = self->m_selectedLanguage;
        if (index >= 0 && index < codes.count && self->m_application) {
            // Reloads the texts and tells every state, this one included.
            const CKolvarString code = codes.data[index];
            self->m_application->SetLanguage(code);
        }
    }
    // The first launch's chooser held the login back: it goes on with or without a choice.
    if (sender && sender->FindByPath(CKolvarString("<startup_language_chooser"))) {
        if (self->CanAutoLogin())
            self->CLoginController::Login();
        else
            self->CLoginController::Connect();
    }
    return 1;
}

void CKivoMenuState::ShowStartupLanguageChooser()
{
    if (m_languageChooserShown)
        return;
    m_languageChooserShown = 1;
    ShowPage(CKolvarString("startup_language_chooser"), true);
}

// ---- The platform button ----

void CKivoMenuState::ActivateKivoButton(CButton*)
{
    if (!m_pageView) {
        // No screen of our own: the platform's web page in the device's browser, logged in by
        // the token and its check. The address carries the token, so it is never printed.
        if (!m_application)
            return;
        IKivoNetworkSession* session = m_application->GetNetworkSession();
        const CKolvarString forward = m_application->GetForwardPage();
        const CKolvarString token = m_application->GetSessionToken();
        const CKolvarString check = m_application->GetLinkCheck();
        const CKolvarString suffix = session ? session->GetUrlSuffix() : CKolvarString();
        CKolvarString url;
        url.Format(L"https://%s?link=kivo_game&token=%s&check=%s%s", forward.GetBuffer(), token.GetBuffer(),
                   check.GetBuffer(), suffix.GetBuffer());
        m_application->OpenUrl(url);
        return;
    }
    if (GetLoginState() == 0) {
        ShowMenu(true);
        return;
    }
    if (m_chatNotifier)
        m_chatNotifier->SetVisible(false);
    if (m_rematchRequested)
        return;
    if (!CLoginController::IsGuest() || !m_inMatch) {
        ShowMenu(!IsMenuShown());
    } else if (IsMenuShown()) {
        ShowMenu(false);
    } else {
        // A guest's tap during a match is for the match's chat.
        ShowPage(CKolvarString("chat_root"), true);
    }
}

int CKivoMenuState::OnToggleKivoMenu(CWidget* sender, void* menu)
{
    CKivoMenuState* self = Menu(menu);
    self->ActivateKivoButton(CButton::Cast(sender));
    bool hintWanted = false;
    if (self->m_pageView && self->m_pageView->IsVisible()) {
        CKivoStats* stats = self->m_application ? self->m_application->GetStats() : nullptr;
        const CKolvarString name("__Kivo_TimesReturnGame");
        CKivoStat* taps = stats ? stats->FindStat(name) : nullptr;
        bool created = false;
        if (stats && !taps) {
            taps = stats->AddStat(name);
            created = taps != nullptr;
            if (taps)
                taps->SetInt(1);
        } else if (taps) {
            taps->SetInt(taps->GetInt() + 1);
        }
        if (taps) {
            stats->Save();
            hintWanted = created || taps->GetInt() < kReturnGameHintTaps;
        }
    }
    if (self->m_joinBubble)
        self->m_joinBubble->SetVisible(false);
    self->m_joinHintDone = 1;
    if (self->m_returnGameBubble)
        self->m_returnGameBubble->SetVisible(hintWanted && self->m_inMatch);
    return 1;
}

void CKivoMenuState::UpdatePlatformButton(float seconds)
{
    if (!m_platformButton)
        return;
    // The turn clock replaces the button's picture while the overlay is open during a turn.
    CWidget* image = m_platformButton->FindChild(CKolvarString("kivo-image"), -1);
    CWidget* timer = m_platformButton->FindChild(CKolvarString("kivo-timer"), -1);
    if (image && timer) {
        float fraction = m_gameState ? m_gameState->GetTurnTimerFraction() : 0.0f;
        bool clock = fraction > 0.0f && m_pageView && m_pageView->IsVisible();
        image->SetVisible(!clock);
        timer->SetVisible(clock);
        if (clock) {
            CPieWidget* pie = CPieWidget::Cast(m_platformButton->FindChild(CKolvarString("kivo-turn-clock"), -1));
            if (pie)
                pie->SetAngle(fraction * kTwoPi);
        }
    }

    // New chat lines: dots that grow every half second.
    if (!m_chatNotifier || !m_chatNotifier->IsVisible() || m_chatNotifier->GetChildren().count == 0)
        return;
    CTextWidget* dots = CTextWidget::Cast(m_chatNotifier->GetChildren().data[0]);
    if (!dots)
        return;
    m_chatDotsTime += seconds;
    const char* text = "...";
    if (m_chatDotsTime < 0.5f)
        text = "";
    else if (m_chatDotsTime < 1.0f)
        text = ".";
    else if (m_chatDotsTime < 1.5f)
        text = "..";
    dots->SetText(CKolvarString(text));
    if (m_chatDotsTime >= 2.0f)
        m_chatDotsTime = 0.0f;
}

void CKivoMenuState::ShakeKivoButton(float seconds)
{
    CButton* button = m_platformButton;
    if (!button)
        return;
    CWidget* parent = button->GetParent();
    CWidget* image = parent ? parent->FindChild(CKolvarString("kivo-image"), -1) : nullptr;
    if (m_shakeState == 0) {
        // A button that was ever clicked has been found: it never shakes again.
        if (button->GetPressCount() != 0 || !CLoginController::IsGuest())
            return;
        m_shakeAccumulator += seconds;
        if (m_shakeAccumulator <= kShakeIdleSeconds)
            return;
        m_shakeAccumulator = 0.0f;
        FadeInImage(image);
        m_shakeState = 1;
        m_shakeTime = 0.0f;
        m_buttonHomeRect = button->GetRect();
        if (m_application)
            m_application->ResetIdle();
        return;
    }

    m_shakeTime += kShakeSpeed * seconds;
    if (m_shakeTime > kShakeLength) {
        m_shakeTime = 0.0f;
        button->SetRect(m_buttonHomeRect);
        // Two times in five the shake runs again, for a guest who still has not clicked.
        int r = KE_RandomInt(0, 4);
        if (r < 2 && button->GetPressCount() == 0 && CLoginController::IsGuest())
            FadeInImage(image);
        else
            m_shakeState = 0;
        return;
    }
    float t = m_shakeTime;
    int amplitude = int(float(m_buttonHomeRect.Width() / 32) * (t <= 1.0f ? t : 2.0f - t));
    int dx = KE_RandomInt(-amplitude, amplitude);
    int dy = KE_RandomInt(-amplitude, amplitude);
    CKolvarRect rect = m_buttonHomeRect;
    rect.Translate(dx, dy);
    button->SetRect(rect);
}

// ---- Rebuild ----

int CKivoMenuState::RebuildTree(bool resize, int width, int height)
{
    // 1. (the player lists are unloaded and their caches cleared here)
    int queryMode = m_playerQueryMode;
    bool open = IsMenuShown();
    // 2. Nothing may point into the old tree once the loader has it: it destroys what it does not
    // keep.
    CWidget* oldRoot = m_uiRoot;
    m_uiRoot = nullptr;
    ForgetTree();
    int status = BuildMenuUI(oldRoot);
    // 3.
    CWidget* joinText = m_joinBubble ? m_joinBubble->FindChild(CKolvarString("bubble-text"), -1) : nullptr;
    if (CTextWidget* text = CTextWidget::Cast(joinText)) {
        text->SetText(CKolvarString());
        text->UpdateTexts();
    }
    m_playerSearchText = CKolvarString();
    // 4.
    RefreshStartScreen();
    RestoreGuestButton();
    ShowMenu(open);
    PlacePlatformButton();
    // 5.
    bool resized = false;
    if (resize)
        resized = status == 1 && m_gameState && m_gameState->OnResize(width, height) != 0;
    // 6. The new backlog refills a line per frame.
    RequeueChatLines();
    // 7.
    if (IsMenuShown() && m_pageView) {
        CWidget* page = m_pageView->GetCurrentPage();
        bool players = page && page->GetName().CompareNoCase(CKolvarString("players_root")) == 0;
        if (!resize || players) {
            m_playerSearchText = CKolvarString();
            m_playerQueryMode = queryMode;
            // The new tree's list view opens at its first page: the list asked for again is the
            // one shown, or the followed list would fill behind the global one's loading state.
            if (CPageView* lists = CPageView::Cast(FindInPages("//players_root//players_content_root")))
                lists->NavigateTo(CKolvarString((queryMode & 0x40) ? "follow_page" : "global_page"));
            OnFilterPlayers(nullptr, this);
        }
        if (resize) {
            // The page's hide and show handlers lay it out for the new size.
            page = m_pageView->GetCurrentPage();
            if (page) {
                page->SetVisible(false);
                page->SetVisible(true);
            }
        }
    }
    // 8.
    if (m_platformButton)
        m_buttonHomeRect = m_platformButton->GetRect();
    // 9.
    if (resize) {
        RestoreImageAndLinkButtons();
        return status == 1 && resized ? 1 : 0;
    }
    if (m_gameState)
        m_gameState->RebuildUI();
    return status == 1 ? 1 : 0;
}

int CKivoMenuState::RebuildMenu()
{
    return RebuildTree(false, 0, 0);
}

int CKivoMenuState::OnResize(int width, int height)
{
    // Without a screen (before Enter, after Leave) only the game follows the new size.
    if (!m_uiRoot)
        return m_gameState && m_gameState->OnResize(width, height) ? 1 : 0;
    return RebuildTree(true, width, height);
}
