// The gem game's state: its packs and scale, the seed and move records, the time-outs in a row and
// the end of a match, against the real turn logic and scene on a screen that is never shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "../app/TurnTestClock.h"
#include "GameElement.h"
#include "GameLogic.h"
#include "GameStateTestSupport.h"
#include "KolvarSoundSource.h"
#include "KivoLanguage.h"
#include "KivoMiniGameTurnLogic.h"
#include "KivoPeerPacketHeader.h"
#include "Quarnel.h"
#include "QuarnelBg.h"
#include "TextWidget.h"
#include "ZuzudeveRoot.h"

using namespace gamestatetest;

namespace {

const float kDelta = 1.0f / 30.0f;

// One side of a match on its own application: players 101 and 202, this side's id, the real packs.
class GameStateTest : public ::testing::Test {
protected:
    void Begin(int ownId, int width = 800, int height = 480)
    {
        app.reset(new CGameTestApplication(width, height));
        state.reset(new CTestGameState(ownId));
        ASSERT_EQ(1, state->Init(app.get()));
        state->Enter();
        if (!state->GetRoot()->IsSceneBuilt())
            ASSERT_EQ(1, state->ResetGame());
    }
    void TearDown() override
    {
        state.reset();
        app.reset();
    }

    void Frame(int count = 1)
    {
        for (int k = 0; k < count; ++k) {
            clock.Advance(33);
            state->UpdateGame(kDelta);
        }
    }
    // Frames until the condition holds (at most limit): 1 when it did.
    template <class F>
    int RunUntil(F condition, int limit = 2000)
    {
        for (int k = 0; k < limit; ++k) {
            if (condition())
                return 1;
            Frame();
        }
        return condition() ? 1 : 0;
    }
    int BoardAnimators() const { return state->GetRoot()->GetBoardLayer()->CountAnimators(-1); }
    // The match started and the intro played out: the first turn is on.
    void StartAndSettle(int first)
    {
        state->OnMatchStarted(first);
        ASSERT_TRUE(RunUntil([&] { return state->IsIntroPlayed() && state->GetBoardIdleFrames() > 2; }));
    }
    // A turn-control packet from the opponent (202 or 101, whichever is not this side).
    void PeerTurnControl(int sender, int subtype, int sequence)
    {
        uint8_t bytes[CKivoPeerPacketHeader::SIZE];
        CKivoPeerPacketHeader(sequence, sender, CKivoPeerPacketHeader::TYPE_TURN, subtype, 0).Write(bytes);
        state->OnGameData(bytes, sizeof bytes);
    }
    // The first swap the side's own logic accepts.
    bool FindValidSwap(int& i, int& j, int& direction)
    {
        CGameLogic* logic = state->GetLogic();
        for (i = 0; i < logic->GetSize(); ++i)
            for (j = 0; j < logic->GetSize(); ++j)
                for (direction = 0; direction < 4; ++direction)
                    if (logic->IsValidSwap(i, j, direction))
                        return true;
        return false;
    }
    std::string GridsMd5()
    {
        std::vector<unsigned char> bytes = GridBytes(*state->GetLogic(), 0);
        const std::vector<unsigned char> owners = GridBytes(*state->GetLogic(), 1);
        bytes.insert(bytes.end(), owners.begin(), owners.end());
        return PythonMd5(bytes);
    }

    CTurnTestClock clock;
    std::unique_ptr<CGameTestApplication> app;
    std::unique_ptr<CTestGameState> state;
};

TEST_F(GameStateTest, NamesItselfToThePlatform)
{
    Begin(101);
    EXPECT_EQ(28, state->GetGameId());
    EXPECT_EQ("2.15", CGameTestApplication::Narrow(state->GetGameVersion()));
    EXPECT_EQ("Zuzudeve Capture", CGameTestApplication::Narrow(state->GetGameTitle()));
    EXPECT_EQ(2, state->GetMinPlayers());
    EXPECT_EQ(2, state->GetMaxPlayers());
    EXPECT_EQ(0, state->IsFullVersion());
    EXPECT_EQ("Ravu", CGameTestApplication::Narrow(state->GetResellerId()));
    EXPECT_EQ(1, state->ReservedQuery2());
}

TEST_F(GameStateTest, TheTutorialsConfirmButtonClosesIt)
{
    Begin(101);
    state->ShowTutorial();
    ASSERT_EQ(1, state->IsTutorialVisible());
    state->OnTutorialOk();
    EXPECT_EQ(0, state->IsTutorialVisible());
}

TEST_F(GameStateTest, NothingAnimatesBeforeTheFirstMatchAndTheBoardAtRestDoesNot)
{
    Begin(101);
    Frame(5);
    // The shell shows its start screen only while the game says it is not animating.
    EXPECT_EQ(0, state->IsGameAnimating());
    StartAndSettle(1);
    EXPECT_EQ(0, state->IsGameAnimating());
}

TEST_F(GameStateTest, ScalesTheSceneToTheScreenAndThePackChosenForIt)
{
    struct Case {
        int width, height;
        float scale;
        int packSize;
    };
    const Case cases[] = {{800, 480, 0.75f, 480}, {480, 800, 0.75f, 480}, {1024, 768, 1.2f, 640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Begin(101, c.width, c.height);
        CZuzudeveRoot* root = state->GetRoot();
        EXPECT_FLOAT_EQ(c.scale, root->GetSceneScale());
        EXPECT_FLOAT_EQ(640.0f / c.packSize, root->GetImageScale());
        EXPECT_EQ(c.packSize, root->GetScreenSize());
        EXPECT_TRUE(app->HasPack("rodevividizi_" + std::to_string(c.packSize) + ".kmp"));
        EXPECT_TRUE(app->HasPack("zizezadoruvodiz.kmp"));
        TearDown();
    }
}

TEST_F(GameStateTest, TheOpeningSideSendsTheSeedItsBoardIsFilledFrom)
{
    Begin(101);
    state->OnMatchStarted(1);
    EXPECT_TRUE(state->IsBoardReady());
    ASSERT_EQ(1u, state->sent.size());
    CKivoPeerPacketHeader header;
    ASSERT_EQ(1, header.Read(state->sent[0].data(), static_cast<int>(state->sent[0].size())));
    EXPECT_EQ(CKivoPeerPacketHeader::TYPE_MOVE, header.type);
    ASSERT_EQ(CKivoPeerPacketHeader::SIZE + 8u, state->sent[0].size());
    const unsigned char* payload = state->sent[0].data() + CKivoPeerPacketHeader::SIZE;
    EXPECT_EQ(0, CGameMoveQueue::ReadInt32(payload));
    const uint32_t seed = static_cast<uint32_t>(CGameMoveQueue::ReadInt32(payload + 4));
    EXPECT_LT(seed, 16384u);

    CGameLogic reference;
    ASSERT_EQ(1, reference.Init(nullptr, 10));
    reference.SetSeed(seed);
    reference.FillBoard();
    // The fill draws from the generator, so the board is compared with a fill from the sent seed.
    EXPECT_EQ(GridBytes(reference, 0), GridBytes(*state->GetLogic(), 0));
    reference.Free();
}

TEST_F(GameStateTest, ASeedBeforeTheMatchStartsWaitsAndFillsTheBoardAfter)
{
    Begin(202);
    const std::vector<unsigned char> seed = Record({0, 1234});
    state->OnMoveData(seed.data(), static_cast<int>(seed.size()));
    Frame(5);
    EXPECT_EQ(1, state->GetMoveQueue().Count());

    state->OnMatchStarted(0);
    EXPECT_FALSE(state->IsBoardReady());
    EXPECT_TRUE(state->sent.empty());
    ASSERT_TRUE(RunUntil([&] { return state->IsBoardReady() != 0; }, 10));
    EXPECT_EQ(0, state->GetMoveQueue().Count());

    CGameLogic reference;
    ASSERT_EQ(1, reference.Init(nullptr, 10));
    reference.SetSeed(1234);
    reference.FillBoard();
    EXPECT_EQ(GridBytes(reference, 0), GridBytes(*state->GetLogic(), 0));
    reference.Free();
    // Then the intro and the first turn, which is the opponent's (101 is first in the list).
    ASSERT_TRUE(RunUntil([&] { return state->IsIntroPlayed() != 0; }, 10));
    EXPECT_EQ(0, state->GetRoot()->GetCurrentPlayer());
}

// Neither a second seed once the board is filled nor any seed on the opening side changes a gem
// or an owner.
TEST_F(GameStateTest, ALateOrSecondSeedLeavesTheBoardAsItIs)
{
    for (int first : {0, 1}) {
        SCOPED_TRACE(first ? "opening side" : "waiting side");
        Begin(first ? 101 : 202);
        if (!first) {
            const std::vector<unsigned char> seed = Record({0, 4321});
            state->OnMoveData(seed.data(), static_cast<int>(seed.size()));
        }
        StartAndSettle(first);
        ASSERT_TRUE(state->IsBoardReady());
        const std::string before = GridsMd5();
        ASSERT_EQ(32u, before.size());
        for (int32_t other : {77, 4321, 16000}) {
            const std::vector<unsigned char> seed = Record({0, other});
            state->OnMoveData(seed.data(), static_cast<int>(seed.size()));
        }
        ASSERT_TRUE(RunUntil([&] { return state->GetMoveQueue().Count() == 0; }, 20));
        Frame(3);
        EXPECT_EQ(0, BoardAnimators());
        EXPECT_EQ(before, GridsMd5());
        TearDown();
    }
}

// Records that must change nothing on the board; a move message (type 1, 16 bytes) still tells
// that the opponent acted.
TEST_F(GameStateTest, MalformedAndOutOfRangeRecordsAreDropped)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int clearsOpponentTimeOuts;
    };
    std::vector<unsigned char> twelve = Record({1, 2, 3});
    std::vector<unsigned char> three = Record({1});
    three.pop_back();
    const Case cases[] = {
        {"neighbour in column 10", Record({1, 9, 4, 0}), 1},
        {"neighbour below row 0", Record({1, 4, 0, 1}), 1},
        {"neighbour left of column 0", Record({1, 0, 5, 2}), 1},
        {"neighbour above row 9", Record({1, 3, 9, 3}), 1},
        {"column -1", Record({1, -1, 4, 0}), 1},
        {"row 10", Record({1, 4, 10, 3}), 1},
        {"direction 4", Record({1, 4, 4, 4}), 1},
        {"direction -1", Record({1, 4, 4, -1}), 1},
        {"huge column", Record({1, 0x7FFFFFFF, 4, 0}), 1},
        {"type 1 of 12 bytes", twelve, 0},
        {"type 1 of 20 bytes", Record({1, 4, 4, 0, 0}), 0},
        {"type 0 of 16 bytes", Record({0, 5, 5, 0}), 0},
        {"type 7", Record({7, 4, 4, 0}), 0},
        {"three bytes", three, 0},
        {"empty", {}, 0},
    };
    Begin(101);
    StartAndSettle(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two time-outs make one in a row for each side: the local player's, then the opponent's.
        const int localBefore = state->GetLocalTimeOuts();
        state->OnPlayerTimedOut(state->GetRoot()->GetCurrentPlayer() == 1 ? 101 : 202);
        state->OnPlayerTimedOut(state->GetRoot()->GetCurrentPlayer() == 1 ? 101 : 202);
        ASSERT_GE(state->GetOpponentTimeOuts(), 1);
        ASSERT_EQ(localBefore + 1, state->GetLocalTimeOuts());
        const std::vector<unsigned char> gems = GridBytes(*state->GetLogic(), 0);
        const std::vector<unsigned char> owners = GridBytes(*state->GetLogic(), 1);
        state->OnMoveData(c.bytes.data(), static_cast<int>(c.bytes.size()));
        ASSERT_TRUE(RunUntil([&] { return state->GetMoveQueue().Count() == 0; }, 20));
        Frame(2);
        EXPECT_EQ(0, BoardAnimators());
        EXPECT_EQ(gems, GridBytes(*state->GetLogic(), 0));
        EXPECT_EQ(owners, GridBytes(*state->GetLogic(), 1));
        EXPECT_EQ(c.clearsOpponentTimeOuts, state->GetOpponentTimeOuts() == 0 ? 1 : 0);
        // Neither count may reach three over the table.
        state->ClearLocalTimeOuts();
        const std::vector<unsigned char> clears = Record({1, 9, 4, 0});
        state->OnMoveData(clears.data(), static_cast<int>(clears.size()));
        ASSERT_TRUE(RunUntil([&] { return state->GetMoveQueue().Count() == 0; }, 20));
        ASSERT_EQ(0, state->GetOpponentTimeOuts());
    }
}

TEST_F(GameStateTest, TwoMovesQueuedInOneFrameArePlayedInTwoTurns)
{
    Begin(202);
    const std::vector<unsigned char> seed = Record({0, 999});
    state->OnMoveData(seed.data(), static_cast<int>(seed.size()));
    StartAndSettle(0);
    ASSERT_EQ(0, state->GetRoot()->GetCurrentPlayer());
    int i, j, direction;
    ASSERT_TRUE(FindValidSwap(i, j, direction));
    const std::vector<unsigned char> first = Record({1, i, j, direction});
    const std::vector<unsigned char> second = Record({1, 0, 0, 0});
    state->OnMoveData(first.data(), static_cast<int>(first.size()));
    state->OnMoveData(second.data(), static_cast<int>(second.size()));

    ASSERT_TRUE(RunUntil([&] { return state->GetMoveQueue().Count() == 1; }, 5));
    // The first move runs to its end and hands the turn to this side; the second waits for the
    // opponent's next turn, the board still.
    ASSERT_TRUE(RunUntil([&] { return state->GetRoot()->GetCurrentPlayer() == 1 && BoardAnimators() == 0; }));
    const std::string settled = GridsMd5();
    Frame(30);
    EXPECT_EQ(1, state->GetMoveQueue().Count());
    EXPECT_EQ(0, BoardAnimators());
    EXPECT_EQ(settled, GridsMd5());
    EXPECT_EQ(1, state->GetRoot()->GetCurrentPlayer());
    // This side moves; the turn passes and the waiting move is taken in the second still frame.
    ASSERT_TRUE(FindValidSwap(i, j, direction));
    state->GetRoot()->GetQuarnel(i, j)->StartSwap(direction, 1);
    std::vector<int> moving;  // board animators of every frame until the second is taken
    while (state->GetMoveQueue().Count() == 1 && moving.size() < 2000) {
        Frame();
        moving.push_back(BoardAnimators());
    }
    ASSERT_EQ(0, state->GetMoveQueue().Count());
    const size_t n = moving.size();
    ASSERT_GE(n, 4u);
    EXPECT_EQ(0, moving[n - 2]);
    EXPECT_GT(moving[n - 1], 0);
}

// Three time-outs in a row of one side end the match against it at once, without the end show; a
// move of that side in between starts the count again.
TEST_F(GameStateTest, ThreeTimeOutsInARowLoseTheMatch)
{
    for (int side : {0, 1}) {
        SCOPED_TRACE(side ? "opponent times out" : "local player times out");
        Begin(101);
        StartAndSettle(1);
        ASSERT_EQ(1, state->GetRoot()->GetCurrentPlayer());
        int sequence = 0;
        // The local player's time-out runs out on the engine clock; the opponent's comes as its packet.
        auto localTimesOut = [&] {
            ASSERT_EQ(1, state->GetRoot()->GetCurrentPlayer());
            clock.Advance(31000);
            Frame();
            ASSERT_EQ(0, state->GetRoot()->GetCurrentPlayer());
        };
        // The opponent's device starts its turn (after playing out a move of ours) before its
        // time-out or move comes.
        auto opponentTimesOut = [&] {
            ASSERT_EQ(0, state->GetRoot()->GetCurrentPlayer());
            PeerTurnControl(202, CKivoPeerPacketHeader::TURN_START, ++sequence);
            PeerTurnControl(202, CKivoPeerPacketHeader::TURN_TIME_OUT, ++sequence);
            Frame();
        };
        auto localMoves = [&] {
            int i, j, direction;
            ASSERT_TRUE(FindValidSwap(i, j, direction));
            state->GetRoot()->GetQuarnel(i, j)->StartSwap(direction, 1);
            ASSERT_TRUE(RunUntil([&] { return state->GetRoot()->GetCurrentPlayer() == 0 && BoardAnimators() == 0; }));
        };
        auto opponentMoves = [&] {
            int i, j, direction;
            ASSERT_EQ(0, state->GetRoot()->GetCurrentPlayer());
            ASSERT_TRUE(FindValidSwap(i, j, direction));
            PeerTurnControl(202, CKivoPeerPacketHeader::TURN_START, ++sequence);
            const std::vector<unsigned char> move = Record({1, i, j, direction});
            state->OnMoveData(move.data(), static_cast<int>(move.size()));
            ASSERT_TRUE(RunUntil([&] { return state->GetRoot()->GetCurrentPlayer() == 1 && state->GetLocalIdleFrames() > 2; }));
        };
        // Both counts climb in turn; each side's own move (and only that) clears its count.
        localTimesOut(), opponentTimesOut(), localTimesOut(), opponentTimesOut();
        EXPECT_EQ(2, state->GetLocalTimeOuts());
        EXPECT_EQ(2, state->GetOpponentTimeOuts());
        localMoves();
        EXPECT_EQ(0, state->GetLocalTimeOuts());
        EXPECT_EQ(2, state->GetOpponentTimeOuts());
        opponentMoves();
        EXPECT_EQ(0, state->GetOpponentTimeOuts());
        if (side == 0) {
            localTimesOut(), opponentTimesOut(), localTimesOut(), opponentTimesOut();
            EXPECT_TRUE(state->results.empty());
            localTimesOut();
        } else {
            localTimesOut(), opponentTimesOut();
            localMoves();
            opponentTimesOut(), localTimesOut();
            EXPECT_TRUE(state->results.empty());
            opponentTimesOut();
        }
        ASSERT_EQ(1u, state->results.size());
        EXPECT_EQ(side ? 1 : -1, state->results[0].first);
        EXPECT_EQ(0, state->results[0].second);
        ASSERT_EQ(1u, state->outcomes.size());
        EXPECT_EQ((std::vector<int>{101, 202}), state->outcomes[0].ids);
        EXPECT_EQ(side ? (std::vector<int>{1, 2}) : (std::vector<int>{2, 1}), state->outcomes[0].outcomes);
        EXPECT_TRUE(state->IsEndShowDone());
        EXPECT_TRUE(state->IsResultSent());
        EXPECT_EQ(1, state->GetLogic()->IsGameOver());
        // No end show: nothing shakes, and no further result follows.
        Frame(60);
        EXPECT_EQ(0, BoardAnimators());
        EXPECT_EQ(1u, state->results.size());
        TearDown();
    }
}

TEST_F(GameStateTest, TheHurryNoticeTakesTheNoticeLineInTheHurryPhaseOfTheOwnTurn)
{
    Begin(101);
    // The shipped English texts, so each notice has its words (the match start reloads them).
    // The test application never runs the teardown that frees an application's language: the
    // test keeps it, and takes it back once the state is gone.
    std::unique_ptr<CKivoLanguage> language(new CKivoLanguage);
    ASSERT_EQ(KE_OK, language->Init(app.get(), CKolvarString("kivolanguage")));
    app->SetLanguageForTesting(language.get());
    StartAndSettle(1);
    ASSERT_EQ(1, state->GetRoot()->GetCurrentPlayer());
    CKivoMiniGameTurnLogic* turn = state->GetMatchTurnLogic();
    CTextWidget* info = state->GetInfoText();
    ASSERT_NE(nullptr, turn);
    ASSERT_NE(nullptr, info);
    // Whole frames of the shell: the notice line runs after the game's frame.
    auto frame = [&] {
        clock.Advance(33);
        state->Update(kDelta);
    };
    for (int k = 0; k < 60; ++k)
        frame();
    const CKolvarString& own = state->GetNoticeText(IKivoTurnLogicHost::NOTICE_OWN_TURN);
    const CKolvarString& hurry = state->GetNoticeText(IKivoTurnLogicHost::NOTICE_HURRY);
    ASSERT_GT(hurry.GetLength(), 0);
    EXPECT_EQ(0, own.Compare(info->GetShownText()));
    while (turn->GetTimeLeft() >= CKivoMiniGameTurnLogic::DEFAULT_HURRY_TIME)
        frame();
    // The turn's notice fades out and the hurry fades in, at full strength well before the end.
    unsigned strongest = 0;
    while (turn->GetTimeLeft() > 1.0f) {
        frame();
        if (hurry.Compare(info->GetShownText()) == 0)
            strongest = std::max(strongest, (unsigned)(info->GetColor() >> 24));
    }
    EXPECT_EQ(0, hurry.Compare(info->GetShownText()));
    EXPECT_EQ(255u, strongest);
    state.reset();
    app->SetLanguageForTesting(nullptr);
    language->Clear();
}

TEST_F(GameStateTest, AWinByCellsRunsTheEndShowThenEndsTheMatchOnAStillBoard)
{
    Begin(101);
    StartAndSettle(1);
    // 45 local cells: the state the last capturing move leaves.
    uint8_t* const* owners = const_cast<uint8_t* const*>(state->GetLogic()->GetOwners());
    for (int k = 0; k < 45; ++k)
        owners[k / 10][k % 10] = CGameLogic::OWNER_LOCAL;
    owners[9][9] = CGameLogic::OWNER_OPPONENT;
    state->GetRoot()->ResetCells();
    ASSERT_EQ(1, state->GetLogic()->IsGameOver());

    Frame();
    EXPECT_EQ(0, state->GetRoot()->IsInputEnabled());
    ASSERT_TRUE(RunUntil([&] { return state->IsEndShowDone() != 0; }, 5));
    EXPECT_TRUE(state->results.empty());
    // Every gem rumbles; the unowned cells took the winner's colour.
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            EXPECT_EQ(1, state->GetRoot()->GetQuarnel(i, j)->CountAnimators(0));
            const int owner = state->GetRoot()->GetQuarnelBg(i, j)->GetOwner();
            EXPECT_EQ(i == 9 && j == 9 ? 0 : 1, owner);
        }
    std::vector<int> moving;
    while (state->results.empty() && moving.size() < 2000) {
        Frame();
        moving.push_back(BoardAnimators());
    }
    ASSERT_EQ(1u, state->results.size());
    EXPECT_EQ(1, state->results[0].first);
    EXPECT_EQ(0, state->results[0].second);
    const size_t n = moving.size();
    ASSERT_GE(n, 3u);
    EXPECT_GT(moving[0], 0);
    EXPECT_EQ(0, moving[n - 1]);
    EXPECT_EQ(0, moving[n - 2]);
    EXPECT_EQ(1, state->IsResultSent());
    Frame(10);
    EXPECT_EQ(1u, state->results.size());
}

TEST(GameStateEndShow, TimingFollowsTheBoardSize)
{
    EXPECT_NEAR(0.659f, CGameState::EndShowBase(10), 0.0005f);
    EXPECT_NEAR(std::sqrt(162.0f) / 20.0f + 0.15f, CGameState::EndShowBase(8), 1e-6f);
    // The top-left cell twists first, the bottom-right last.
    EXPECT_FLOAT_EQ(0.0f, CGameState::EndShowTwistDelay(0, 9, 10));
    EXPECT_FLOAT_EQ(std::sqrt(162.0f) / 25.0f, CGameState::EndShowTwistDelay(9, 0, 10));
    EXPECT_FLOAT_EQ(0.2f, CGameState::EndShowTwistDelay(3, 5, 10));
}

TEST_F(GameStateTest, InputIsTheFirstButtonsAndKeysAreTaken)
{
    Begin(101);
    EXPECT_EQ(1, state->OnGameKeyDown(65));
    EXPECT_EQ(1, state->OnGamePointerDown(1, 10, 10));
    EXPECT_EQ(0, state->GetRoot()->GetPointerX());
    EXPECT_EQ(1, state->OnGamePointerMove(0, 12, 14));
    EXPECT_EQ(12, state->GetRoot()->GetPointerX());
    EXPECT_EQ(14, state->GetRoot()->GetPointerY());
    // Game data before any match goes nowhere.
    uint8_t bytes[CKivoPeerPacketHeader::SIZE + 8];
    CKivoPeerPacketHeader(0, 202, CKivoPeerPacketHeader::TYPE_MOVE, 0, 1).Write(bytes);
    state->OnGameData(bytes, sizeof bytes);
    EXPECT_EQ(0, state->GetMoveQueue().Count());
    EXPECT_EQ(1, state->UpdateGame(kDelta));
}

// A sound engine whose sounds come one call late, as a loader thread hands them over.
class CSlowSoundsState : public CTestGameState {
public:
    CSlowSoundsState() : CTestGameState(101) {}
    int HasSoundEngine() override { return 1; }
    IKolvarSoundSource* GetSound(const CKolvarString&, int) override { return ++asked % 2 ? nullptr : &sound; }
    int ReleaseSound(IKolvarSoundSource*& s) override
    {
        s = nullptr;
        return 1;
    }
    class CSilentSound : public IKolvarSoundSource {
    public:
        int Update() override { return 1; }
    } sound;
    int asked = 0;
};

TEST(GameStateSounds, AMaskAndATurningLoadingImageCoverTheBoardUntilEverySoundIsThere)
{
    CTurnTestClock clock;
    CGameTestApplication app(800, 480);
    CSlowSoundsState state;
    ASSERT_EQ(1, state.Init(&app));
    state.Enter();
    if (!state.GetRoot()->IsSceneBuilt())
        ASSERT_EQ(1, state.ResetGame());
    state.OnMatchStarted(1);
    CZuzudeveRoot* root = state.GetRoot();
    const int before = app.idleResets;
    int frames = 0;
    float lastAngle = -1.0f;
    for (; frames < 200; ++frames) {
        clock.Advance(33);
        state.UpdateGame(kDelta);
        if (!state.IsLoadingSounds())
            break;
        CGameElement* mask = root->FindChild(CKolvarString("Mask"));
        CGameElement* loading = root->FindChild(CKolvarString("Loading"));
        ASSERT_NE(nullptr, mask);
        ASSERT_NE(nullptr, loading);
        EXPECT_EQ(root->GetMaskImage(), mask->GetImage());
        EXPECT_EQ(root->GetLoadingImage(), loading->GetImage());
        EXPECT_EQ(2 * root->GetWidth(), mask->GetWidth());
        EXPECT_EQ(270, mask->GetHeight());
        EXPECT_NEAR(90.0f * kDelta * (frames + 1), loading->GetRotation(), 1e-3f);
        EXPECT_GT(loading->GetRotation(), lastAngle);
        lastAngle = loading->GetRotation();
        EXPECT_FALSE(state.IsIntroPlayed());
    }
    // 24 sounds, each asked for twice.
    EXPECT_EQ(48, frames);
    EXPECT_GE(app.idleResets - before, frames);
    EXPECT_EQ(nullptr, root->FindChild(CKolvarString("Mask")));
    EXPECT_EQ(nullptr, root->FindChild(CKolvarString("Loading")));
    EXPECT_TRUE(state.IsIntroPlayed());
}

TEST(GameStateLoad, AMissingRequiredPackStopsTheStartWithNothingMounted)
{
    for (const std::string missing : {"rodevividizi_", "zizezadoruvodiz.kmp"}) {
        SCOPED_TRACE(missing);
        char pattern[] = "/tmp/gamestate.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        const std::string folder = pattern;
        const std::string command = "for f in '" + BinFolder() + "'/*.kmp; do case \"$(basename \"$f\")\" in " +
                                    missing + "*) ;; *) ln -s \"$f\" '" + folder + "'/ ;; esac; done";
        ASSERT_EQ(0, std::system(command.c_str()));
        {
            CGameTestApplication app(800, 480, folder);
            CTestGameState state(101);
            EXPECT_EQ(8, state.Init(&app));
            EXPECT_EQ(nullptr, state.GetRoot());
            EXPECT_EQ(nullptr, state.GetLogic());
            EXPECT_EQ(0, state.GetPackList().count);
            for (const char* pack : {"gamelayouts.kmp", "gamesounds.kmp", "zazazovodoziri.kmp", "rodevividizi_480.kmp",
                                     "zizezadoruvodiz.kmp", "rodadazozivaraz-1-1000.kmp"})
                EXPECT_FALSE(app.HasPack(pack)) << pack;
            for (const std::string& added : app.added)
                EXPECT_NE("gamelayouts.kmp", added);
        }
        std::system(("rm -rf '" + folder + "'").c_str());
    }
}

}  // namespace
