// CKivoMenuState: the own page's last results, achievements and tournament scores, the tournament
// scores shown in the player lists, the chat avatars and a received challenge, and the two web
// buttons whose picture, address and label come from the server.
#include "KivoMenuState.h"

#include "GridLayout.h"
#include "ImageWidget.h"
#include "KivoLobbyRecords.h"
#include "KivoNetworkSession.h"
#include "KivoplayApplication.h"
#include "MenuWidgets.h"
#include "PageView.h"
#include "TextWidget.h"
#include "WebButton.h"

using namespace MenuWidgets;

namespace {

// Results -1, 0 and 1 by (result + 1) mod 3: lost, drawn, won. The colours are the art's own
// (assets/STYLE.md): coral, gold and mint, each readable on the panel and its rows.
const int kResultTexts[3] = {42, 43, 44};
const uint32_t kResultColors[3] = {0xFFFF5D6Eu, 0xFFF7C948u, 0xFF52D98Au};
// The own page shows this many results and achievements.
const int kShownResults = 6;
const int kShownAchievements = 5;
// The own scores' list has two columns unless the screen says otherwise.
const int kScoreColumns = 2;

CKolvarString Numbered(const wchar_t* format, int n)
{
    CKolvarString name;
    name.Format(format, n);
    return name;
}

// The player record of a loaded list item, or null.
PlayerListItem* ItemRecord(CWidget* item)
{
    return item ? static_cast<PlayerListItem*>(item->GetUserData()) : nullptr;
}

bool HasScore(const UserTournamentScores& user)
{
    return user.scores && user.scores->count > 0;
}

}  // namespace

void CKivoMenuState::ShowRecentResult(IKivoNetworkSession*, int index, const RecentResultRecord& record)
{
    if (!m_ownEntry || index < 0 || index >= kShownResults)
        return;
    const int n = index + 1;
    // (result + 1) mod 3, without the overflow of result + 1 for the largest result.
    const int style = (record.result % 3 + 4) % 3;
    const uint32_t color = kResultColors[style];
    if (CTextWidget* result = CTextWidget::Cast(m_ownEntry->FindChild(Numbered(L"my_result_%d", n), -1))) {
        result->SetText(Text(kResultTexts[style]));
        result->SetColor(color);
    }
    if (CTextWidget* points = CTextWidget::Cast(m_ownEntry->FindChild(Numbered(L"my_points_%d", n), -1))) {
        points->SetText(Decimal(record.points));
        points->SetColor(color);
    }
    SetText(m_ownEntry->FindChild(Numbered(L"my_opponent_%d", n), -1), record.opponentName);
}

void CKivoMenuState::OnAchievementList(int, int, int, const CKolvarArray<AchievementInfo>& list, int)
{
    if (!m_pageView)
        return;
    for (int row = 1; row <= kShownAchievements; ++row) {
        CTextWidget* text = CTextWidget::Cast(m_pageView->FindChild(Numbered(L"my_achievement_%d", row), -1));
        if (!text)
            continue;
        CImageWidget* image =
            CImageWidget::Cast(m_pageView->FindChild(Numbered(L"my_achievement_image_%d", row), -1));
        if (row > list.count) {
            text->SetText(CKolvarString());
            if (image)
                image->SetImage(nullptr);
            continue;
        }
        text->SetText(list.data[row - 1].name);
        if (image && m_application) {
            CKolvarSurface* trophy = m_application->GetSurface(CKolvarString("qv-icon-trophy.png"), nullptr);
            image->SetImage(trophy);
            if (trophy)
                m_application->ReleaseSurface(trophy);
        }
    }
}

void CKivoMenuState::OnTournamentScores(const CKolvarArray<CKolvarString>& names,
                                        const CKolvarArray<UserTournamentScores>& users, int flags)
{
    if (names.count < 1 || users.count < 1)
        return;
    IKivoNetworkSession* session = m_application ? m_application->GetNetworkSession() : nullptr;
    if (flags & 1) {
        if (session && users.data[0].userId == session->GetOwnPlayerId())
            ShowOwnTournamentScores(names, users.data[0]);
        return;
    }
    if (flags & 2) {
        ShowListTournamentScores("//players_root//playerlist_global", users, false);
        return;
    }
    if (flags & 4) {
        ShowListTournamentScores("//players_root//playerlist_follow", users, false);
        return;
    }
    if (flags & 0x20) {
        ShowListTournamentScores("//chat_avatars_root//avatar_list", users, true);
        return;
    }
    if ((flags & 8) && m_pageView && IsCurrentPage("challenge_received") && HasScore(users.data[0]))
        SetText(m_pageView->GetCurrentPage()->FindChild(CKolvarString("player_score"), -1),
                Decimal(users.data[0].scores->data[0]));
}

void CKivoMenuState::ShowOwnTournamentScores(const CKolvarArray<CKolvarString>& names,
                                             const UserTournamentScores& own)
{
    CGridLayout* list = m_pageView ? CGridLayout::Cast(m_pageView->FindByPath(CKolvarString("//tournament_scores_list")))
                                   : nullptr;
    if (!list)
        return;
    // The page's own words stand in for a list without scores.
    if (CWidget* none = m_pageView->FindByPath(CKolvarString("//tournaments_none")))
        none->SetVisible(names.count == 0);
    // The clones of an earlier answer go first: each "refresh_self" brings another answer.
    for (int i = list->GetChildren().count - 1; i >= 0; --i) {
        CWidget* child = list->GetChildren().data[i];
        if (child && child->GetName().StartsWith(CKolvarString("me_score_")))
            list->DeleteChild(child);
    }
    // The screen gives the columns: two where the page is wide, one in a narrow column.
    const int columns = list->GetColumns() > 0 ? list->GetColumns() : kScoreColumns;
    const int rows = (names.count + columns - 1) / columns;
    // The heights come from one row of the list, whatever an earlier answer made of it.
    const int shownRows = list->GetRows() > 0 ? list->GetRows() : 1;
    const CKolvarRect listRect = list->GetRect();
    const int rowHeight = listRect.Height() / shownRows;
    const int height = rowHeight * rows;
    CWidget* container = list->FindByPath(CKolvarString("<tournament_container"));
    CWidget* root = list->FindByPath(CKolvarString("<tournament_scores_root"));
    CWidget* item = list->FindByPath(CKolvarString("<0"));
    int grown = height - listRect.Height();
    if (container) {
        CKolvarRect rect = container->GetRect();
        grown = height - rect.Height();
        rect.SetHeight(height);
        container->SetRect(rect);
    }
    CKolvarRect sized = listRect;
    sized.SetHeight(height);
    if (root)
        root->SetRect(sized);
    list->SetRect(sized);
    list->Update(0.0f);
    if (item) {
        CKolvarRect rect = item->GetRect();
        rect.SetHeight(rect.Height() + grown);
        item->SetRect(rect);
    }
    list->SetRows(rows);
    CWidget* model = list->FindChild(CKolvarString("score_item"), 0);
    if (!model || !own.scores || own.scores->count != names.count)
        return;
    for (int i = 0; i < names.count; ++i) {
        CWidget* clone = model->Clone();
        if (!clone)
            continue;
        CKolvarString name("me_score_");
        name.Append(names.data[i]);
        clone->SetName(name);
        clone->SetVisible(true);
        SetText(clone->FindChild(CKolvarString("score_name"), -1), names.data[i]);
        SetText(clone->FindChild(CKolvarString("score_number"), -1), Decimal(own.scores->data[i]));
        list->AddChild(clone);
    }
}

void CKivoMenuState::ShowListTournamentScores(const char* listPath, const CKolvarArray<UserTournamentScores>& users,
                                              bool chatAvatars)
{
    CWidget* list = FindInPages(listPath);
    if (!list)
        return;
    for (int u = 0; u < users.count; ++u) {
        const UserTournamentScores& user = users.data[u];
        if (!HasScore(user))
            continue;
        const int score = user.scores->data[0];
        for (int i = 0; i < list->GetChildren().count; ++i) {
            CWidget* item = list->GetChildren().data[i];
            PlayerListItem* record = ItemRecord(item);
            if (!record || record->playerId != user.userId)
                continue;
            if (chatAvatars) {
                // The details show it when the avatar opens.
                record->score = score;
                break;
            }
            SetText(item->FindByPath(CKolvarString("//list_item_small//player_score")), Decimal(score));
            SetText(item->FindByPath(CKolvarString("//list_item_big//player_score")), Decimal(score));
        }
    }
}

void CKivoMenuState::OnImageAndLink(const CKolvarString& key, int imageLength, const char* image,
                                    const CKolvarString& link, const CKolvarString& label, const CKolvarString&)
{
    if (!image || imageLength <= 0 || !m_uiRoot)
        return;
    CKolvarString cacheName("imageandlink_");
    cacheName.Append(key);
    if (key.Compare(CKolvarString("moregames")) == 0) {
        CWebButton* button = CWebButton::Cast(m_uiRoot->FindChild(CKolvarString("button_moregames"), -1));
        if (button && ShowReceivedImage(button, cacheName, image, imageLength) == 1)
            button->SetUrl(link);
        return;
    }
    if (key.Compare(CKolvarString("tournaments")) == 0) {
        CWidget* picture = m_uiRoot->FindChild(CKolvarString("qv-icon-tournament"), -1);
        if (!picture || ShowReceivedImage(picture, cacheName, image, imageLength) != 1)
            return;
        if (CWebButton* button = CWebButton::Cast(m_uiRoot->FindChild(CKolvarString("button-tournaments"), -1))) {
            button->SetUrl(link);
            button->SetVisible(true);
        }
        SetText(m_uiRoot->FindChild(CKolvarString("label-tournament"), -1), label);
    }
}

void CKivoMenuState::RestoreImageAndLinkButtons()
{
    if (!m_application || !m_uiRoot)
        return;
    CKolvarSurface* cached = m_application->FindSurface(CKolvarString("imageandlink_moregames"), nullptr);
    if (cached) {
        if (CImageWidget* button = CImageWidget::Cast(m_uiRoot->FindChild(CKolvarString("button_moregames"), -1)))
            button->SetImage(cached);
        m_application->ReleaseSurface(cached);
    }
    // The addresses and the tournaments button live only in the old tree: asked for again (a
    // cached picture is not decoded twice).
    IKivoNetworkSession* session = m_application->GetNetworkSession();
    if (!session)
        return;
    session->RequestImageAndLink(CKolvarString("moregames"), CKolvarString());
    session->RequestImageAndLink(CKolvarString("tournaments"), CKolvarString());
}
