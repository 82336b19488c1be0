/*
 * Checks the limit and the lookups of the player list, and the single slot that holds the session
 * factory of the process. Players are made on the heap and pass to the list when AddPlayer returns
 * 1. The tests empty the list themselves before it goes out of scope.
 */
#include <gtest/gtest.h>

#include "KivoDezeZerad.h"
#include "KivoNetworkSession.h"
#include "KivoSessionFactory.h"
#include "KivoSessionHost.h"

namespace {

CKivoPlayer* MakePlayer(int id, const char* name)
{
    CKivoPlayer* player = new CKivoPlayer;
    player->Update(id, CKolvarString(name), CKolvarString("second"), 4, CKolvarString("third"), 1);
    return player;
}

TEST(KivoDezeZerad, RefusesPlayersBeyondTheMaximum)
{
    CDezeZerad lobby;
    // The second argument is the limit that AddPlayer enforces, here two players.
    ASSERT_EQ(1, lobby.Init(2, 2));
    EXPECT_EQ(1, lobby.AddPlayer(MakePlayer(10, "ana")));
    EXPECT_EQ(1, lobby.AddPlayer(MakePlayer(11, "bo")));
    CKivoPlayer* third = MakePlayer(12, "cy");
    EXPECT_EQ(0, lobby.AddPlayer(third));
    EXPECT_EQ(2, lobby.GetPlayerCount());
    delete third;  // refused, so still the caller's
    lobby.Clear();
    EXPECT_EQ(0, lobby.GetPlayerCount());
}

TEST(KivoDezeZerad, FindsTheFirstPlayerOfAnIdOrName)
{
    CDezeZerad lobby;
    lobby.Init(1, 4);
    CKivoPlayer* first = MakePlayer(7, "ana");
    CKivoPlayer* second = MakePlayer(7, "bo");
    lobby.AddPlayer(first);
    lobby.AddPlayer(second);
    // Both players have id 7, so the one added earlier must be returned.
    EXPECT_EQ(first, lobby.FindPlayer(7));
    EXPECT_EQ(nullptr, lobby.FindPlayer(8));
    EXPECT_EQ(second, lobby.FindPlayerByName(CKolvarString("bo")));
    EXPECT_EQ(nullptr, lobby.FindPlayerByName(CKolvarString("cy")));
    EXPECT_EQ(4, first->number);
    EXPECT_EQ(0, first->thirdText.Compare(CKolvarString("third")));
    lobby.RemoveAllPlayers();
    EXPECT_EQ(0, lobby.GetPlayerCount());
}

TEST(KivoSessionFactory, InstallsOneFactoryForTheProcess)
{
    struct NullFactory : IKivoSessionFactory {
        IKivoNetConnection* CreateNetConnection() override { return nullptr; }
        IKivoNetworkSession* CreateNetworkSession() override { return nullptr; }
    } factory;
    // Holds only while nothing else in this process has left a factory installed.
    EXPECT_EQ(nullptr, IKivoSessionFactory::Installed());
    IKivoSessionFactory::Install(&factory);
    EXPECT_EQ(&factory, IKivoSessionFactory::Installed());
    // The factory is a local object, so the slot is emptied before its address becomes invalid.
    IKivoSessionFactory::Install(nullptr);
}

}  // namespace
