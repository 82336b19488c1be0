// The menu's answers to the session's lobby events and to the application's match, chat and
// shop calls. The match, chat, shop and download pages fill these in; until then each one
// leaves the menu as it is.
#include "KivoMenuState.h"
#include "KivoNetworkSession.h"
#include "KivoplayApplication.h"

void CKivoMenuState::ShowChatMessage(const CKivoChatRecord&, int) {}
void CKivoMenuState::AddChatMessage(const CKivoChatRecord&) {}


bool CKivoMenuState::IsChatBlocked(int playerId) const
{
    for (int i = 0; i < m_chatBlockedIds.count; ++i)
        if (m_chatBlockedIds.data[i] == playerId)
            return true;
    return false;
}

void CKivoMenuState::ShowRecentResult(IKivoNetworkSession*, int, const RecentResultRecord&) {}
void CKivoMenuState::OnCoinBalance(int) {}
void CKivoMenuState::OnShopItemImage(int, int, const char*, int) {}
void CKivoMenuState::OnBuyItemResponse(int, int, const CKolvarString&, const CKolvarArray<BuyItemPlayerInfo>&) {}
void CKivoMenuState::OnConfirmBuyItemResponse(int, int, const CKolvarString&) {}
void CKivoMenuState::OnUpdateItemStateResponse(int, int, const CKolvarString&, int) {}
void CKivoMenuState::OnPlayerGiftItems(int, const CKolvarString&, const CKolvarArray<ShopItemData>&) {}
void CKivoMenuState::OnConfirmBuyPlayerItemsResponse(int, int, const CKolvarString&) {}
void CKivoMenuState::OnAchievementList(int, int, int, const CKolvarArray<AchievementInfo>&, int) {}
void CKivoMenuState::OnTournamentScores(const CKolvarArray<CKolvarString>&,
                                        const CKolvarArray<UserTournamentScores>&, int)
{
}
void CKivoMenuState::OnImageAndLink(const CKolvarString&, int, const char*, const CKolvarString&,
                                    const CKolvarString&, const CKolvarString&)
{
}
