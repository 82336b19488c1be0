// The board scene under a real pointer: the scene in a window of a private X server, taps and drags
// made with xdotool, the press, motion and release reaching the scene as the window delivers them.
// What the scene shows just before the release is kept, and what it sent after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../app/TurnTestHost.h"
#include "../graphics/DisplayRequirement.h"
#include "../x11/KolvarTestApplication.h"
#include "GameLogic.h"
#include "Quarnel.h"
#include "RecordingGameHost.h"
#include "ZuzudeveRoot.h"

namespace {

// What the scene showed at the moment the button went up.
struct SAtRelease {
    bool seen = false;
    int direction = CQuarnel::DIR_NONE;
    int arrowVisible = 0;
    int cursor2Visible = 0;
    int cursor2X = 0, cursor2Y = 0;
    int neighbourX = 0, neighbourY = 0;  // of the chosen direction, before the swap moves it
};

// The window application with the scene: pointer events are handed to the scene's root, and the
// scene is updated each frame by a fixed step.
class CBoardWindow : public CTestApplication {
public:
    void OnPointerDown(int button, int x, int y) override
    {
        CTestApplication::OnPointerDown(button, x, y);
        ++presses;
        if (root) {
            root->OnPointerMoveRoot(x, y);
            root->HandlePointer(1);
        }
    }
    void OnPointerMove(int button, int x, int y) override
    {
        CTestApplication::OnPointerMove(button, x, y);
        if (root)
            root->OnPointerMoveRoot(x, y);
    }
    void OnPointerUp(int button, int x, int y) override
    {
        CTestApplication::OnPointerUp(button, x, y);
        if (!root)
            return;
        root->OnPointerMoveRoot(x, y);
        if (watched) {
            atRelease.seen = true;
            atRelease.direction = watched->GetChosenDirection();
            atRelease.arrowVisible = root->GetArrow()->IsVisible();
            atRelease.cursor2Visible = root->GetCursor(2)->IsVisible();
            atRelease.cursor2X = root->GetCursor(2)->GetX();
            atRelease.cursor2Y = root->GetCursor(2)->GetY();
            const int d = atRelease.direction;
            if (d >= 0)
                if (CQuarnel* n = root->GetQuarnel(watched->GetCellI() + CQuarnel::kStep[d][0],
                                                   watched->GetCellJ() + CQuarnel::kStep[d][1])) {
                    atRelease.neighbourX = n->GetX();
                    atRelease.neighbourY = n->GetY();
                }
        }
        root->HandlePointer(0);
    }

    CZuzudeveRoot* root = nullptr;
    CQuarnel* watched = nullptr;  // the dragged gem
    SAtRelease atRelease;
    int presses = 0;
};

// One pointer gesture on gem (i, j): a tap on it and a tap on gem (ti, tj), or a drag from its centre.
struct SGesture {
    const char* name;
    int i, j;
    bool taps;
    int ti, tj;    // taps: the second gem
    int dx, dy;    // drags: screen pixels from the centre
};

const SGesture kGestures[] = {
    {"TapThenNeighbourTapSendsTheMove", 7, 6, true, 6, 6, 0, 0},
    {"TapTwoCellsAwayMovesTheSelection", 2, 2, true, 4, 2, 0, 0},
    {"RightmostColumnDraggedRightShowsNothing", 9, 4, false, 0, 0, 60, 0},
    {"DiagonalDragTakesTheLargerAxis", 4, 4, false, 0, 0, 60, 30},
    {"DiagonalTieIsVertical", 4, 4, false, 0, 0, 60, 60},
    {"NoRunDirectionHidesTheArrowButMarksTheNeighbour", -1, -1, false, 0, 0, 60, 0},
};

// The bytes of a move packet as Python's struct module packs them, in hex.
std::string PythonMovePacket(int sequence, int sender, int i, int j, int direction)
{
    const std::string command = std::string(KOLVAR_PYTHON) +
        " -c \"import struct,sys; sys.stdout.write((struct.pack('<iiBBh', " + std::to_string(sequence) + ", " +
        std::to_string(sender) + ", 2, 0, 1) + struct.pack('<4i', 1, " + std::to_string(i) + ", " +
        std::to_string(j) + ", " + std::to_string(direction) + ")).hex())\"";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::string();
    char hex[128] = {};
    const size_t got = fread(hex, 1, sizeof hex - 1, pipe);
    pclose(pipe);
    return std::string(hex, got);
}

void PrintTo(const SGesture& g, std::ostream* out) { *out << g.name; }

class ZuzudevePointerX : public ::testing::TestWithParam<SGesture> {};

std::string GestureName(const ::testing::TestParamInfo<SGesture>& info) { return info.param.name; }

}  // namespace

TEST_P(ZuzudevePointerX, Gesture)
{
    KOLVAR_SKIP_WITHOUT_DISPLAY();
    KT_SKIP_IF_TOOLKIT_STARTED();
    SGesture g = GetParam();
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CBoardWindow app;
    ASSERT_EQ(KE_OK, app.Open());

    // Seed 0: (6, 6) to the right makes a run (tests/game/board_model.py).
    CGameLogic logic;
    ASSERT_EQ(1, logic.Init(nullptr, 10));
    logic.SetSeed(0);
    logic.FillBoard();
    if (g.i < 0) {
        // A gem inside the board whose right neighbour makes no run.
        for (int i = 1; i < 8 && g.i < 0; ++i)
            for (int j = 1; j < 9 && g.i < 0; ++j)
                if (logic.IsValidSwap(i, j, CQuarnel::DIR_RIGHT) == 0 && logic.GetGems()[i][j] != logic.GetGems()[i + 1][j])
                    g.i = i, g.j = j;
        ASSERT_GE(g.i, 0);
    }
    CRecordingTurnHost turnHost({101, 202}, 101);
    CKivoMiniGameTurnLogic turn;
    ASSERT_EQ(1, turn.Init(&turnHost, &turnHost, 1));
    ASSERT_EQ(1, turn.NextTurn(0));
    const size_t sentBefore = turnHost.Sent().size();
    CRecordingHost host;
    host.turn = &turn;
    CZuzudeveRoot root;
    ASSERT_EQ(1, root.Init(&app, &host, &logic));
    root.SetScale(480 / 640.0f);
    root.SetImageScale(640.0f / 480);
    root.SetScreenSize(480);
    ASSERT_EQ(1, root.BuildScene());
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            root.GetQuarnel(i, j)->SetVisible(1);
    app.root = &root;
    CQuarnel* gem = root.GetQuarnel(g.i, g.j);
    app.watched = g.taps ? nullptr : gem;

    const int x = gem->GetScreenX(), y = gem->GetScreenY();
    std::string command;
    if (g.taps) {
        CQuarnel* second = root.GetQuarnel(g.ti, g.tj);
        command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1 sleep 0.2 mousemove " +
                  std::to_string(second->GetScreenX()) + " " + std::to_string(second->GetScreenY()) + " click 1";
    } else {
        command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                  " mousedown 1 sleep 0.2 mousemove " + std::to_string(x + g.dx) + " " + std::to_string(y + g.dy) +
                  " sleep 0.2 mouseup 1";
    }
    const int expectedPresses = g.taps ? 2 : 1;
    // On a loaded machine the window may not be mapped when the first events arrive: while no
    // press has reached it, the gesture is sent again once the driver has finished.
    pid_t driver = 0;
    int driverStatus = 0, attempts = 0, doneFrames = 0;
    const double start = KT_Now();
    app.onFrame = [&](CTestApplication& a) {
        root.Update(1.0f / 60);
        if (driver > 0 && waitpid(driver, &driverStatus, WNOHANG) == driver)
            driver = 0;
        if (a.frames >= 2 && driver == 0 && app.presses == 0 && attempts < 3) {
            driver = KT_Spawn(command);
            ++attempts;
        }
        if (driver == 0 && app.presses >= expectedPresses && ++doneFrames > 5)
            a.Close();
        if (KT_Now() - start > 15)
            a.Close();
    };
    EXPECT_EQ(0, app.Run());
    if (driver > 0)
        waitpid(driver, &driverStatus, 0);
    app.root = nullptr;
    ASSERT_EQ(expectedPresses, app.presses) << "the window did not get the gesture";

    const std::string name = g.name;
    if (name == "TapThenNeighbourTapSendsTheMove") {
        // The second tap names the move: (6, 6) to the right.
        ASSERT_EQ(sentBefore + 1, turnHost.Sent().size());
        const std::vector<unsigned char>& packet = turnHost.Sent().back();
        ASSERT_EQ(28u, packet.size());
        CKivoPeerPacketHeader header;
        ASSERT_EQ(1, header.Read(packet.data(), int(packet.size())));
        EXPECT_EQ(PythonMovePacket(header.sequence, 101, 6, 6, CQuarnel::DIR_RIGHT),
                  HexBytes(packet.data(), int(packet.size())));
    } else if (name == "TapTwoCellsAwayMovesTheSelection") {
        EXPECT_EQ(root.GetQuarnel(4, 2), root.GetSelected());
        EXPECT_EQ(sentBefore, turnHost.Sent().size());
        EXPECT_EQ(0, root.GetQuarnel(2, 2)->IsSwapping());
        EXPECT_EQ(0, root.GetQuarnel(4, 2)->IsSwapping());
    } else {
        ASSERT_TRUE(app.atRelease.seen);
        const int expected = name == "RightmostColumnDraggedRightShowsNothing" ? int(CQuarnel::DIR_NONE)
                             : name == "DiagonalTieIsVertical"                   ? int(CQuarnel::DIR_DOWN)
                                                                                 : int(CQuarnel::DIR_RIGHT);
        EXPECT_EQ(expected, app.atRelease.direction);
        if (expected == CQuarnel::DIR_NONE) {
            EXPECT_EQ(0, app.atRelease.arrowVisible);
            EXPECT_EQ(0, app.atRelease.cursor2Visible);
            EXPECT_EQ(0, gem->IsSwapping());
        } else {
            EXPECT_EQ(logic.IsValidSwap(g.i, g.j, expected) == 1 ? 1 : 0, app.atRelease.arrowVisible);
            EXPECT_EQ(1, app.atRelease.cursor2Visible);
            EXPECT_EQ(app.atRelease.neighbourX, app.atRelease.cursor2X);
            EXPECT_EQ(app.atRelease.neighbourY, app.atRelease.cursor2Y);
        }
        if (name == "NoRunDirectionHidesTheArrowButMarksTheNeighbour") {
            EXPECT_EQ(0, app.atRelease.arrowVisible);
            EXPECT_EQ(sentBefore, turnHost.Sent().size());
        }
    }
    root.ReleaseResources();
    root.Release();
    turn.Deinit();
    logic.Free();
}

INSTANTIATE_TEST_SUITE_P(Xdotool, ZuzudevePointerX, ::testing::ValuesIn(kGestures), GestureName);
