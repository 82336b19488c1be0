// The board scene: its tree, its layout for both orientations, the sound loading, and the press,
// drag and release rules of a gem, against a recording host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GameLogic.h"
#include "GameSceneTestSupport.h"
#include "KolvarSoundSource.h"
#include "../app/TurnTestHost.h"
#include "RecordingGameHost.h"
#include "Quarnel.h"
#include "QuarnelBg.h"
#include "ZuzudeveGameHost.h"
#include "ZuzudeveRoot.h"

namespace {

// A 10 x 10 board with a scene over it, for one screen size, scaled as the game state does.
struct Board {
    // The logic is initialised, seeded and filled before the scene is built, because each gem
    // takes its frame from the logic's grid. The shorter side over 640 gives the scene scale: 800
    // x 480 and 480 x 800 both give 480 / 640 = 0.75.
    Board(int width, int height, uint32_t seed = 1234, int sounds = 0) : app(width, height)
    {
        host.soundEngine = sounds;
        EXPECT_EQ(1, logic.Init(nullptr, 10));
        logic.SetSeed(seed);
        logic.FillBoard();
        EXPECT_EQ(1, root.Init(&app, &host, &logic));
        root.SetScale((width < height ? width : height) / 640.0f);
        root.SetImageScale(640.0f / 480);
        root.SetScreenSize(480);
        EXPECT_EQ(1, root.BuildScene());
        // Each call loads one sound and answers 1 while the loading goes on. With the default of
        // no sound engine the first call answers 0, so such a board requests nothing.
        while (root.LoadNextSound() == 1) {
        }
    }
    // Tests may call ReleaseResources themselves before this runs, so the scene has to bear a
    // second call.
    ~Board()
    {
        root.ReleaseResources();
        root.Release();
        logic.Free();
    }
    // Screen pixel of the centre of a gem.
    void GemPixel(int i, int j, int* x, int* y)
    {
        // GetScreenX and GetScreenY answer pixels with the scene scale applied, as the pointer
        // functions expect. GetX and GetY are layout units and would miss the gem.
        CQuarnel* gem = root.GetQuarnel(i, j);
        *x = gem->GetScreenX();
        *y = gem->GetScreenY();
    }
    void Press(int x, int y)
    {
        // HandlePointer carries only down or up, no position, so the pointer has to be moved to
        // the spot first.
        root.OnPointerMoveRoot(x, y);
        root.HandlePointer(1);
    }
    void Move(int x, int y) { root.OnPointerMoveRoot(x, y); }
    void Release() { root.HandlePointer(0); }
    // A built scene keeps its gems hidden until PlayIntro shows them. Tests that start in the
    // middle of a game call this instead of playing the intro.
    void ShowGems()
    {
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                root.GetQuarnel(i, j)->SetVisible(1);
    }

    // Members are destroyed in reverse order, so the scene, declared last, goes before the
    // application, the logic and the host it was given pointers to.
    CSoftwareApplication app;
    CGameLogic logic;
    CRecordingHost host;
    CZuzudeveRoot root;
};

}  // namespace

TEST(ZuzudeveRoot, BuildsTheTreeInTheTablesOrder)
{
    Board board(800, 480);
    CZuzudeveRoot& root = board.root;
    // The order matters to other checks too: the layout test takes children 1 to 4 as the layers
    // that must lie on the background.
    const char* top[] = {"BoardBg", "QuarnelBgLayer", "CursorLayer", "Board", "Effects1"};
    ASSERT_EQ(5, root.GetChildCount());
    for (int k = 0; k < 5; ++k)
        EXPECT_STREQ(top[k], Ascii(root.GetChild(k)->GetName()).c_str());
    CGameElement* cells = root.GetCellLayer();
    CGameElement* layer = root.GetBoardLayer();
    ASSERT_EQ(100, cells->GetChildCount());
    // Two cursors, 100 gems and the arrow: children 0 and 1, 2 to 101, and 102.
    ASSERT_EQ(103, layer->GetChildCount());
    EXPECT_STREQ("Cursor1", Ascii(layer->GetChild(0)->GetName()).c_str());
    EXPECT_STREQ("Cursor2", Ascii(layer->GetChild(1)->GetName()).c_str());
    EXPECT_STREQ("Arrow", Ascii(layer->GetChild(102)->GetName()).c_str());
    EXPECT_EQ(30, layer->GetChild(0)->GetX());
    EXPECT_EQ(90, layer->GetChild(1)->GetX());
    EXPECT_EQ(0, layer->GetChild(0)->IsVisible());
    EXPECT_EQ(5, layer->GetChild(0)->GetColumns());
    EXPECT_EQ(4, layer->GetChild(0)->GetRows());
    EXPECT_EQ(2, layer->GetChild(102)->GetColumns());
    EXPECT_EQ(2, layer->GetChild(102)->GetRows());
    // Ten cells of 59 units make 590 on each side.
    for (CGameElement* l : {cells, layer, root.GetCursorLayer()}) {
        EXPECT_EQ(590, l->GetWidth());
        EXPECT_EQ(590, l->GetHeight());
    }
    // Column by column; centres at 29 + 59 i, 29 + 59 (9 - j), cut to int.
    const uint8_t* const* gems = board.logic.GetGems();
    // For k = 37 the cell is i = 3, j = 7, and its gem is child 39. The centre is x = 29.5 + 177,
    // cut to 206, and y = 29.5 + 2 * 59, cut to 147. Row j = 9 is at the top, since j grows
    // upwards while y grows downwards.
    for (int k = 0; k < 100; ++k) {
        const int i = k / 10, j = k % 10;
        CQuarnel* gem = static_cast<CQuarnel*>(layer->GetChild(2 + k));
        CQuarnelBg* cell = static_cast<CQuarnelBg*>(cells->GetChild(k));
        EXPECT_STREQ("Qrl", Ascii(gem->GetName()).c_str());
        EXPECT_STREQ("QrlBg", Ascii(cell->GetName()).c_str());
        EXPECT_EQ(gem, root.GetQuarnel(i, j));
        EXPECT_EQ(cell, root.GetQuarnelBg(i, j));
        EXPECT_EQ(static_cast<int>(29.5f + i * 59.0f), gem->GetX());
        EXPECT_EQ(static_cast<int>(29.5f + (9 - j) * 59.0f), gem->GetY());
        EXPECT_EQ(gem->GetX(), cell->GetX());
        EXPECT_EQ(gem->GetY(), cell->GetY());
        // The colour stored by the logic is used directly as the frame number of the gem's image.
        EXPECT_EQ(gems[i][j], gem->GetFrame());
        EXPECT_EQ(0, gem->IsVisible());
        EXPECT_EQ(-1, cell->GetOwner());  // a filled board has no owners yet
        EXPECT_EQ(0, cell->IsVisible());
        // 59 * 0.75 is 44.25, cut to 44.
        EXPECT_EQ(static_cast<int>(59 * 0.75f), gem->GetHitWidth());
    }
    EXPECT_EQ(1, root.IsSceneBuilt());
    EXPECT_NE(nullptr, root.GetVanishImage());
    // Asking twice must give the same image, not a second copy.
    EXPECT_EQ(root.GetVanishImage(), root.GetVanishImage());
    EXPECT_NE(nullptr, root.GetFlashImage());
    EXPECT_NE(nullptr, root.GetMaskImage());
}

TEST(ZuzudeveRoot, ReleaseResourcesReturnsEveryImage)
{
    Board board(800, 480);
    board.root.ReleaseResources();
    // A count of 1 is the host's own reference, so every reference the scene took has been given
    // back.
    for (const ImageSize& image : kImages480)
        EXPECT_EQ(1, board.host.RefCount(image.name)) << image.name;
    EXPECT_EQ(0, board.root.GetChildCount());
    // Lookups after the release answer null instead of a pointer to a gem that is gone.
    EXPECT_EQ(nullptr, board.root.GetQuarnel(0, 0));
    EXPECT_EQ(nullptr, board.root.GetVanishImage());
}

TEST(ZuzudeveRoot, LayoutForBothOrientations)
{
    struct Case {
        int width, height;
        int rootWidth, rootHeight, boardX, boardY;
    };
    // Board 480 px x 640/480 = 640 units; screen in units (int)(side / 0.75).
    const int w = static_cast<int>(800 / 0.75f);
    // With w = 1066 this is 960 + 53 - 299.2 = 713.8, cut to 713. In portrait the same number
    // becomes the y of the board, as the two axes only change places.
    const int landscapeX = static_cast<int>(960 + (w - 960) * 0.5 - 640 * 0.935 * 0.5);
    const Case cases[] = {
        {800, 480, 960, 640, landscapeX, 320},
        {480, 800, 640, 960, 320, landscapeX},
    };
    for (const Case& c : cases) {
        Board board(c.width, c.height);
        CZuzudeveRoot& root = board.root;
        EXPECT_FLOAT_EQ(0.75f, root.GetSceneScale());
        // The root sits in the middle of the screen, at (400, 240) for 800 x 480, in pixels and
        // not in units.
        EXPECT_EQ(c.width / 2, root.GetX());
        EXPECT_EQ(c.height / 2, root.GetY());
        EXPECT_EQ(c.rootWidth, root.GetWidth());
        EXPECT_EQ(c.rootHeight, root.GetHeight());
        CGameElement* bg = root.GetBoardBg();
        EXPECT_EQ(640, bg->GetWidth());
        EXPECT_EQ(c.boardX, bg->GetX());
        EXPECT_EQ(c.boardY, bg->GetY());
        // The four layers share the background's centre; if one differed, gems, cells and cursors
        // would no longer lie over each other.
        for (int k = 1; k < 5; ++k) {
            EXPECT_EQ(bg->GetX(), root.GetChild(k)->GetX());
            EXPECT_EQ(bg->GetY(), root.GetChild(k)->GetY());
        }
        // The far side of the board lies past the screen edge by about 6.5 % of its half size.
        const int farEdge = c.width > c.height ? bg->GetScreenX() + bg->GetPixelWidth() / 2 - c.width
                                               : bg->GetScreenY() + bg->GetPixelHeight() / 2 - c.height;
        // 0.065 * 320 * 0.75 is 15.6 pixels. The tolerance of 2 takes up the positions cut to int
        // along the way.
        EXPECT_NEAR(0.065 * 320 * 0.75, farEdge, 2.0) << c.width << "x" << c.height;
    }
}

TEST(ZuzudeveRoot, SoundsOnePerFrameAndNoneWithoutAnEngine)
{
    {
        Board board(800, 480);
        EXPECT_EQ(0, board.root.LoadNextSound());
        EXPECT_TRUE(board.host.soundRequests.empty());
    }
    {
        Board board(800, 480);
        // The engine is switched on only after the constructor has run its own loading loop, so
        // all the requests are left for this test to count.
        board.host.soundEngine = 1;
        int frames = 0;
        // The limit of 100 makes a loading that never ends fail the count below instead of hanging
        // the test.
        while (board.root.LoadNextSound() == 1 && frames < 100)
            ++frames;
        // One start sound, one combo, one swap, nine remove and twelve hit sounds: 1 + 1 + 1 + 9 +
        // 12 = 24.
        EXPECT_EQ(24, frames);
        ASSERT_EQ(24u, board.host.soundRequests.size());
        EXPECT_EQ("game-starts.ogg", board.host.soundRequests[0]);
        EXPECT_EQ("combo.ogg", board.host.soundRequests[1]);
        EXPECT_EQ("quarnel-swap.ogg", board.host.soundRequests[2]);
        // Remove sounds take requests 3 to 11 and hit sounds 12 to 23, so k = 1 is found at 2 + 1
        // and at 11 + 1.
        for (int k = 1; k <= 9; ++k)
            EXPECT_EQ("quarnel-remove-" + std::to_string(k) + ".ogg", board.host.soundRequests[2 + k]);
        for (int k = 1; k <= 12; ++k)
            EXPECT_EQ("quarnel-hit-" + std::to_string(k) + ".ogg", board.host.soundRequests[11 + k]);
        // The getter counts from 0, while the file names count from 1: index 11 is the twelfth and
        // last hit sound.
        EXPECT_NE(nullptr, board.root.GetHitSound(11));
        board.root.ReleaseResources();
        EXPECT_EQ(24, board.host.soundsReleased);
    }
    {
        // A sound the packs cannot give is asked for again, and the loading does not end.
        Board board(800, 480);
        board.host.soundEngine = 1;
        // Set after construction: with an engine and a missing sound, the constructor's loop would
        // go on for ever.
        board.host.missingSound = "quarnel-remove-4.ogg";
        // The missing sound is the seventh in the order. Forty calls are more than the 24 of a
        // full load, so still getting 1 at the end shows that the loader stays on that name and
        // does not skip it.
        for (int k = 0; k < 40; ++k)
            EXPECT_EQ(1, board.root.LoadNextSound());
        EXPECT_EQ("quarnel-remove-4.ogg", board.host.soundRequests.back());
        EXPECT_EQ(nullptr, board.root.GetRemoveSound(3));
    }
}

TEST(CQuarnelBg, SetOwnerShowsFrameOrHides)
{
    Board board(800, 480);
    CQuarnelBg* cell = board.root.GetQuarnelBg(3, 4);
    struct Case {
        int owner, visible, frame;
    };
    // The order of the cases counts, since one cell is used for all. Owner 1 shows frame 0 and
    // owner 0 shows frame 1; -1 and 7 only hide the cell, so the frame 1 set by the case before
    // them remains.
    const Case cases[] = {{1, 1, 0}, {0, 1, 1}, {-1, 0, 1}, {7, 0, 1}};
    for (const Case& c : cases) {
        cell->SetOwner(c.owner);
        EXPECT_EQ(c.owner, cell->GetOwner());
        EXPECT_EQ(c.visible, cell->IsVisible()) << c.owner;
        EXPECT_EQ(c.frame, cell->GetFrame()) << c.owner;
    }
}

TEST(CQuarnel, TapSelectsAndANeighbourTapSwaps)
{
    Board board(800, 480);
    board.ShowGems();
    int x = 0, y = 0;
    // A tap two cells away moves the selection.
    board.GemPixel(4, 4, &x, &y);
    board.Press(x, y);
    board.Release();
    EXPECT_EQ(board.root.GetQuarnel(4, 4), board.root.GetSelected());
    board.GemPixel(6, 4, &x, &y);
    board.Press(x, y);
    board.Release();
    CQuarnel* selected = board.root.GetQuarnel(6, 4);
    EXPECT_EQ(selected, board.root.GetSelected());
    EXPECT_EQ(1, board.root.GetCursor(1)->IsVisible());
    // Cursor 1 marks the selection and has moved along with it to the second gem.
    EXPECT_EQ(selected->GetX(), board.root.GetCursor(1)->GetX());
    EXPECT_TRUE(board.host.sent.empty());
    // The neighbour below (5, 4) swaps towards the selected one: right.
    board.GemPixel(5, 4, &x, &y);
    // The test does not rely on what this seed gives at the cell but asks the logic and checks
    // either outcome. The question comes before the tap, because the release starts the move.
    const int valid = board.logic.IsValidSwap(5, 4, CQuarnel::DIR_RIGHT);
    board.Press(x, y);
    board.Release();
    EXPECT_EQ(nullptr, board.root.GetSelected());
    // The tapped gem is the one that moves, whether or not the swap makes a run; validity decides
    // only what is sent and whether the gems come back.
    EXPECT_EQ(1, board.root.GetQuarnel(5, 4)->IsSwapping());
    EXPECT_EQ(1, board.root.GetCursor(2)->IsVisible());
    if (valid) {
        // Four little-endian 32-bit integers: 1, then i = 5, j = 4 and direction 0, which is
        // right.
        const uint8_t expected[16] = {1, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(1u, board.host.sent.size());
        EXPECT_EQ(0, std::memcmp(expected, board.host.sent[0].data(), 16));
        // The whole list is compared, so the order is fixed as well: the timer stops before the
        // move is sent, and the timeouts are cleared last. No Update has run yet; all of this
        // happens in the release.
        EXPECT_EQ((std::vector<std::string>{"stop-timer", "send", "clear-timeouts"}),
                  board.host.events);
    } else {
        EXPECT_TRUE(board.host.sent.empty());
        // A swap without a run is marked to come back at once, and the other side is not told of
        // it.
        EXPECT_EQ(1, board.root.GetQuarnel(5, 4)->IsSwapBack());
    }
}

TEST(CQuarnel, DragRules)
{
    struct Case {
        int i, j, dx, dy;  // drag in screen pixels from the gem's centre
        int direction;     // chosen, -1 none
    };
    // A cell covers 59 * 0.75 = 44.25 pixels on this screen, so 60 pixels take the pointer well
    // out of the pressed gem, while the 5 pixels of the last case do not.
    const int far = 60;
    const Case cases[] = {
        {4, 4, far, 0, CQuarnel::DIR_RIGHT},
        {4, 4, -far, 0, CQuarnel::DIR_LEFT},
        {4, 4, 0, -far, CQuarnel::DIR_UP},
        {4, 4, 0, far, CQuarnel::DIR_DOWN},
        {4, 4, far, far / 2, CQuarnel::DIR_RIGHT},  // the larger axis
        {4, 4, far, far, CQuarnel::DIR_DOWN},       // a tie is vertical
        {4, 4, -far, -far, CQuarnel::DIR_UP},
        {9, 4, far, 0, -1},                          // the rightmost column towards the right
        {0, 4, -far, 0, -1},
        {4, 9, 0, -far, -1},                         // the top row upwards
        {4, 0, 0, far, -1},
        {4, 4, 5, 5, -1},                            // still inside the gem
    };
    for (const Case& c : cases) {
        // A new board for each case, since the release may start a swap that would change the next
        // one.
        Board board(800, 480);
        board.ShowGems();
        int x = 0, y = 0;
        board.GemPixel(c.i, c.j, &x, &y);
        board.Press(x, y);
        board.Move(x + c.dx, y + c.dy);
        CQuarnel* gem = board.root.GetQuarnel(c.i, c.j);
        // The direction is chosen by the move alone, before the button is let go.
        EXPECT_EQ(c.direction, gem->GetChosenDirection()) << c.i << "," << c.j << " " << c.dx << "," << c.dy;
        CGameElement* arrow = board.root.GetArrow();
        CGameElement* cursor2 = board.root.GetCursor(2);
        if (c.direction < 0) {
            EXPECT_EQ(0, arrow->IsVisible());
            EXPECT_EQ(0, cursor2->IsVisible());
        } else {
            // Cursor 2 shows for any direction that stays on the board; the arrow shows only if
            // the swap would make a run. The arrow's frame is set in both cases, one of the four
            // in its 2 x 2 sheet for each direction.
            const int valid = board.logic.IsValidSwap(c.i, c.j, c.direction);
            EXPECT_EQ(valid, arrow->IsVisible());
            EXPECT_EQ(c.direction, arrow->GetFrame());
            EXPECT_EQ(1, cursor2->IsVisible());
            // kStep holds the change in i and in j for each direction. It may be read only in this
            // branch, as a direction of -1 would index before the table.
            const int ni = c.i + CQuarnel::kStep[c.direction][0];
            const int nj = c.j + CQuarnel::kStep[c.direction][1];
            EXPECT_EQ(board.root.GetQuarnel(ni, nj)->GetX(), cursor2->GetX());
            EXPECT_EQ(board.root.GetQuarnel(ni, nj)->GetY(), cursor2->GetY());
            // Half a cell (cut to int) towards the neighbour.
            EXPECT_EQ(29 * (cursor2->GetX() - gem->GetX()) / 59, arrow->GetX() - gem->GetX());
            // For a neighbour 59 units away this is 29 * 59 / 59 = 29, and -29 the other way.
            // Multiplying before dividing keeps the integer result exact.
            EXPECT_EQ(29 * (cursor2->GetY() - gem->GetY()) / 59, arrow->GetY() - gem->GetY());
        }
        board.Release();
        EXPECT_EQ(0, arrow->IsVisible());
        // Any chosen direction starts a swap on release, even one without a run; no direction
        // starts nothing.
        EXPECT_EQ(c.direction >= 0 ? 1 : 0, gem->IsSwapping());
    }
}

TEST(CQuarnel, EarlierDirectionStaysAndReturningClearsIt)
{
    Board board(800, 480);
    board.ShowGems();
    int x = 0, y = 0;
    // Column 9 has no neighbour on the right, which the second move below needs.
    board.GemPixel(9, 4, &x, &y);
    CQuarnel* gem = board.root.GetQuarnel(9, 4);
    board.Press(x, y);
    board.Move(x, y - 60);
    EXPECT_EQ(CQuarnel::DIR_UP, gem->GetChosenDirection());
    // Here 80 across beats 60 up, so the larger axis asks for right.
    board.Move(x + 80, y - 60);  // right is off the board: up stays
    EXPECT_EQ(CQuarnel::DIR_UP, gem->GetChosenDirection());
    board.Move(x + 2, y);        // back inside clears
    EXPECT_EQ(-1, gem->GetChosenDirection());
    EXPECT_EQ(0, board.root.GetCursor(2)->IsVisible());
    // With the direction cleared, letting go must not start the swap that was chosen earlier in
    // the same drag.
    board.Release();
    EXPECT_EQ(0, gem->IsSwapping());
}

TEST(CQuarnel, StartSwapOffTheBoardDoesNothing)
{
    Board board(800, 480);
    // The bottom right corner, where both right and down leave the board. The third call passes
    // -1, the value for no direction.
    CQuarnel* gem = board.root.GetQuarnel(9, 0);
    gem->StartSwap(CQuarnel::DIR_RIGHT, 1);
    gem->StartSwap(CQuarnel::DIR_DOWN, 1);
    gem->StartSwap(-1, 1);
    EXPECT_EQ(0, gem->IsSwapping());
    EXPECT_EQ(0, gem->CountAnimators(0));
    // A refused swap must not stop the turn timer either.
    EXPECT_TRUE(board.host.events.empty());
}

namespace {

// Plays a move out frame by frame at 1/60 s until no gem has a phase left and nothing moves.
// Records the remove sounds in order; answers the frames used.
int PlayOut(Board& board, int maxFrames = 4000)
{
    int frames = 0;
    // The gem flags alone are not enough, since effects such as the particles run as animators on
    // other elements. Counting animators over the whole tree waits for those too.
    auto busy = [&board]() {
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                CQuarnel* gem = board.root.GetQuarnel(i, j);
                if (gem->IsSwapping() || gem->IsSwapBack() || gem->IsFalling() ||
                    gem->IsChecking() || gem->IsTurnEnd())
                    return true;
            }
        return board.root.CountAnimators(-1) > 0;
    };
    // The limit of 4000 frames is about 67 seconds of game time and keeps a move that never
    // settles from hanging the test.
    while (busy() && frames < maxFrames) {
        board.root.Update(1.0f / 60);
        ++frames;
    }
    return frames;
}

std::vector<std::string> RemoveSounds(const std::vector<std::string>& played)
{
    // Cuts the 15 characters of the prefix and the 4 of ".ogg": "quarnel-remove-3.ogg" has 20
    // characters, which leaves 1, the "3". Other sounds are passed over and the order is kept.
    std::vector<std::string> out;
    for (const std::string& name : played)
        if (name.compare(0, 15, "quarnel-remove-") == 0)
            out.push_back(name.substr(15, name.size() - 15 - 4));
    return out;
}

int Count(const std::vector<std::string>& list, const std::string& value)
{
    int n = 0;
    for (const std::string& v : list)
        n += v == value;
    return n;
}

// The scene's gem colours and cell owners against the logic's grids.
void ExpectMirrorsLogic(Board& board)
{
    // Meant for a settled board. During a move the scene's grid follows the logic only as the gems
    // arrive, so callers run PlayOut first.
    const uint8_t* const* gems = board.logic.GetGems();
    const uint8_t* const* owners = board.logic.GetOwners();
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            CQuarnel* gem = board.root.GetQuarnel(i, j);
            // A failed ASSERT leaves only this function, not the test that called it, but it does
            // prevent the null gem from being used below.
            ASSERT_NE(nullptr, gem);
            EXPECT_EQ(i, gem->GetCellI());
            EXPECT_EQ(j, gem->GetCellJ());
            EXPECT_EQ(gems[i][j], gem->GetFrame()) << i << "," << j;
            // The logic keeps owners as unsigned bytes; the cast turns 255 into -1, the value a
            // cell without an owner answers.
            EXPECT_EQ(static_cast<int8_t>(owners[i][j]), board.root.GetQuarnelBg(i, j)->GetOwner());
        }
}

}  // namespace

TEST(CQuarnelTurn, CaptureStepsSoundsNoticeAndCombo)
{
    // Moves found with tests/game/board_model.py: seed, cell, direction, capture steps.
    struct Case {
        uint32_t seed;
        // Mover 1 is the local player and 0 the opponent. The same move is listed for both, to
        // show what differs between them.
        int i, j, direction, mover;
        std::vector<std::string> removes;
        int notice;  // the number in the notice, 0 none
    };
    // The number rises by one with each capture step up to 9, then goes between 8 and 9: step 10
    // plays 8 and step 11 plays 9.
    const std::vector<std::string> eleven = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "8", "9"};
    const Case cases[] = {
        {0, 0, 3, 3, 1, {"1"}, 0},
        {0, 6, 6, 0, 1, {"1", "2", "3"}, 3},
        {0, 6, 6, 0, 0, {"1", "2", "3"}, 3},
        {16, 9, 6, 3, 1, eleven, 11},
    };
    for (const Case& c : cases) {
        Board board(800, 480, c.seed, 1);
        board.ShowGems();
        board.root.SetCurrentPlayer(c.mover);
        board.root.GetQuarnel(c.i, c.j)->StartSwap(c.direction, c.mover);
        // The timer stops before any frame has run.
        ASSERT_FALSE(board.host.events.empty());
        EXPECT_EQ("stop-timer", board.host.events[0]);
        // Only the local player's move is sent; one received from the opponent must not go back
        // out.
        EXPECT_EQ(c.mover == 1 ? 1u : 0u, board.host.sent.size());
        PlayOut(board);
        EXPECT_EQ(c.removes, RemoveSounds(board.host.played)) << c.seed << " " << c.i << "," << c.j;
        const std::string notice = "notice 14 217 " + std::to_string(c.notice);
        // A single capture gives no notice. Longer chains give exactly one, with the final number
        // of steps, not one for each step.
        EXPECT_EQ(c.notice ? 1 : 0, Count(board.host.events, notice));
        // The combo sound needs both a chain and the local player as mover.
        const int combo = c.notice && c.mover == 1 ? 1 : 0;
        EXPECT_EQ(combo, Count(board.host.played, "combo.ogg"));
        // The score bars are set once for each capture step.
        EXPECT_EQ(c.removes.size(), board.host.scoreBars.size());
        // The turn passes: the local player's own move hands it on without NextTurn, the
        // opponent's gives it to the local player.
        EXPECT_EQ(1 - c.mover, board.root.GetCurrentPlayer());
        EXPECT_EQ(c.mover == 0 ? 1 : 0, Count(board.host.events, "next-turn -1"));
        // The last value must match the final owners: 9 local cells would give 9 / 45 = 0.2.
        EXPECT_EQ(board.logic.CountOwnedLocal() / 45.0f, board.host.scoreBars.back().first);
        ExpectMirrorsLogic(board);
    }
}

TEST(CQuarnelTurn, AGemAsksForTheUpdatePassOnlyWhileItsMoveLasts)
{
    // A capture move and one that swaps back.
    struct Case {
        uint32_t seed;
        int i, j, direction;
    } cases[] = {{0, 6, 6, CQuarnel::DIR_RIGHT}, {1234, -1, -1, CQuarnel::DIR_RIGHT}};
    // Taken by value, because the search below writes the cell it finds into the case.
    for (Case c : cases) {
        Board board(800, 480, c.seed, 1);
        board.ShowGems();
        // A start cell of -1 asks for the first swap to the right that makes no run. Setting c.i
        // ends both loops, and i stops at 8 because column 9 has no right neighbour.
        if (c.i < 0)
            for (int i = 0; i < 9 && c.i < 0; ++i)
                for (int j = 0; j < 10 && c.i < 0; ++j)
                    if (!board.logic.IsValidSwap(i, j, c.direction))
                        c.i = i, c.j = j;
        ASSERT_GE(c.i, 0);
        SCOPED_TRACE(std::to_string(c.seed));
        PlayOut(board);
        // PlayOut returns as soon as nothing moves; one more Update lets elements that have
        // finished leave the update pass before the work is counted.
        board.root.Update(1.0f / 60);
        // Settled: no element is left in the update pass.
        EXPECT_EQ(0, board.root.GetSubtreeUpdateWork());
        CQuarnel* gem = board.root.GetQuarnel(c.i, c.j);
        gem->StartSwap(c.direction, 1);
        EXPECT_EQ(1, gem->IsUpdateWanted());
        // Exactly one element asks for updates: the gem that was told to move. Its neighbour is
        // carried along without asking.
        EXPECT_EQ(1, board.root.GetSubtreeUpdateWork());
        PlayOut(board);
        EXPECT_EQ(0, gem->IsSwapping() + gem->IsSwapBack() + gem->IsChecking() + gem->IsTurnEnd());
        board.root.Update(1.0f / 60);
        EXPECT_EQ(0, gem->IsUpdateWanted());
        EXPECT_EQ(0, board.root.GetSubtreeUpdateWork());
        EXPECT_EQ(0, board.root.CountAnimators(-1));
        // The next move asks again.
        CQuarnel* next = board.root.GetQuarnel(c.i, c.j);
        // The gem is looked up again because a capture may have put another one in this cell.
        next->StartSwap(c.direction, 1);
        EXPECT_EQ(1, next->IsUpdateWanted());
    }
}

TEST(CQuarnelTurn, EmptiedColumnSlidesSurvivorsAndDropsNewGemsFromAbove)
{
    // Seed 0, (1, 2) right: the first capture empties column 2 at j = 2..4 only.
    Board board(800, 480, 0, 1);
    board.ShowGems();
    CZuzudeveRoot& root = board.root;
    CQuarnel* survivors[5];
    CQuarnel* captured[3];
    root.GetQuarnel(1, 2)->StartSwap(CQuarnel::DIR_RIGHT, 1);
    // Run until the fall has started: the first frame after the swap finds the capture.
    CQuarnel* mover = root.GetQuarnel(1, 2);
    // One frame count runs through all the waiting loops, so the limits 600, 1200 and 2400 are
    // totals and not fresh allowances.
    int frames = 0;
    // The falling flag on the mover tells that a capture was found, and it stays set until the
    // fall is over. The test uses its changes as marks between the phases.
    while (!mover->IsFalling() && frames++ < 600)
        root.Update(1.0f / 60);
    ASSERT_TRUE(mover->IsFalling());
    // 255 marks a cell that is not part of the capture.
    const uint8_t* const* matched = board.logic.GetMatched();
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(j >= 2 && j <= 4, matched[2][j] != 255) << j;
    // The pointers are taken while the scene's grid still holds the old places. Later they show
    // which objects slid down and which were used again as new gems.
    for (int k = 0; k < 5; ++k)
        survivors[k] = root.GetQuarnel(2, 5 + k);
    for (int k = 0; k < 3; ++k)
        captured[k] = root.GetQuarnel(2, 2 + k);
    // Wait out the screws, then the fall's first frame.
    while (mover->IsFalling() && frames++ < 1200)
        root.Update(1.0f / 60);
    for (int k = 0; k < 3; ++k)
    {
        // Stacked from -29, -88, -147 (the gems after the mover in the layer already took their
        // first slot step in that frame).
        const int start = -static_cast<int>(29.5f + 59.0f * k);
        // A negative y lies above the board's top edge. The upper limit of 5 allows for the one
        // step a gem may already have taken downwards.
        EXPECT_LE(start, captured[k]->GetY()) << k;
        EXPECT_GE(start + 5, captured[k]->GetY()) << k;
        EXPECT_EQ(1, captured[k]->IsVisible());
    }
    // Until the next capture step is found: the scene's grid then holds the first fall.
    while (!mover->IsFalling() && frames++ < 2400)
        root.Update(1.0f / 60);
    ASSERT_TRUE(mover->IsFalling());
    // The model's column 2 after the first step has 3, 1, 3 at the top.
    const int newColours[3] = {3, 1, 3};
    // Three cells below were emptied, so each survivor drops by three: the one from j = 5 ends at
    // 2, and the one from 9 at 6.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(2, survivors[k]->GetCellI());
        EXPECT_EQ(2 + k, survivors[k]->GetCellJ());
        EXPECT_EQ(survivors[k], root.GetQuarnel(2, 2 + k));
    }
    // The captured gems are not destroyed but come back as the new ones at j = 7 to 9, in the same
    // order, with new colours. For k = 0 the y is 29.5 + 2 * 59 = 147.5, cut to 147.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(7 + k, captured[k]->GetCellJ());
        EXPECT_EQ(captured[k], root.GetQuarnel(2, 7 + k));
        EXPECT_EQ(static_cast<int>(29.5f + (9 - 7 - k) * 59.0f), captured[k]->GetY());
        EXPECT_EQ(newColours[k], captured[k]->GetFrame());
    }
    PlayOut(board);
    ExpectMirrorsLogic(board);
}

TEST(CQuarnelTurn, InvalidSwapComesBackAndFlashesOnceAfter)
{
  // Mover 1 and a received move (mover 0): neither was chosen by a drag on this gem.
  for (int mover : {1, 0}) {
    Board board(800, 480, 1234, 1);
    board.root.SetCurrentPlayer(mover);
    board.ShowGems();
    // A swap that makes no run.
    int fi = -1, fj = -1;
    // The same search as for the settled board: columns 0 to 8 only, and both loops end at the
    // first hit.
    for (int i = 0; i < 9 && fi < 0; ++i)
        for (int j = 0; j < 10 && fi < 0; ++j)
            if (!board.logic.IsValidSwap(i, j, CQuarnel::DIR_RIGHT))
                fi = i, fj = j;
    ASSERT_GE(fi, 0);
    CQuarnel* gem = board.root.GetQuarnel(fi, fj);
    CQuarnel* other = board.root.GetQuarnel(fi + 1, fj);
    board.root.GetCursor(1)->SetVisible(1);
    gem->StartSwap(CQuarnel::DIR_RIGHT, mover);
    EXPECT_TRUE(board.host.events.empty());
    EXPECT_EQ(1, gem->IsSwapBack());
    int flashesDuringSwap = 0, frames = 0;
    // The swap-back flag lasts for the way out and clears when the gems turn round; the swapping
    // flag stays set for the way back.
    while (gem->IsSwapBack() && frames++ < 600) {
        board.root.Update(1.0f / 60);
        // Summed over the frames, so a flash that showed in just one of them would be noticed.
        flashesDuringSwap += board.root.GetCursorLayer()->GetChildCount();
    }
    EXPECT_EQ(0, flashesDuringSwap);
    EXPECT_EQ(1, gem->IsSwapping());
    int flashes = 0;
    while (gem->IsSwapping() && frames++ < 1200)
        board.root.Update(1.0f / 60);
    // Read before PlayOut, which runs until all animators are done.
    flashes = board.root.GetCursorLayer()->GetChildCount();
    EXPECT_EQ(1, flashes);
    PlayOut(board);
    EXPECT_EQ(gem, board.root.GetQuarnel(fi, fj));
    EXPECT_EQ(other, board.root.GetQuarnel(fi + 1, fj));
    // An invalid swap costs no turn: the same player is still to move.
    EXPECT_EQ(mover, board.root.GetCurrentPlayer());
    EXPECT_TRUE(board.host.sent.empty());
    // The swap sound plays once on the way out and once on the way back.
    EXPECT_EQ(2, Count(board.host.played, "quarnel-swap.ogg"));
    EXPECT_EQ(gem->GetX(), static_cast<int>(29.5f + fi * 59.0f));
  }
}

TEST(ZuzudeveRoot, IntroResetAndCurrentPlayer)
{
    Board board(480, 800, 0, 1);
    CZuzudeveRoot& root = board.root;
    root.LoadGemTextures();
    // The host's own reference and one per gem: the root kept none of its own.
    EXPECT_EQ(101, board.host.RefCount("zuzudeve.png"));
    // Spoils the size and the visibility so that ResetCells has something to put right.
    root.GetQuarnel(3, 3)->SetSize(0, 0);
    root.GetQuarnel(3, 3)->SetVisible(1);
    root.ResetCells();
    EXPECT_EQ(0, root.GetQuarnel(3, 3)->IsVisible());
    // 44 * 640 / 480 is 58.67, cut to 58.
    EXPECT_EQ(static_cast<int>(44 * 640.0f / 480), root.GetQuarnel(3, 3)->GetWidth());
    root.PlayIntro();
    EXPECT_EQ(1, Count(board.host.played, "game-starts.ogg"));
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            CQuarnel* gem = root.GetQuarnel(i, j);
            EXPECT_EQ(1, gem->IsVisible());
            EXPECT_EQ(1, gem->CountAnimators(0));
        }
    // The farthest gem, (9, 0), ends after sqrt(162 / 12.5) = 3.6 s of delay plus its turn.
    int frames = 0;
    while (root.GetBoardLayer()->CountAnimators(-1) > 0 && frames < 1000) {
        root.Update(1.0f / 60);
        ++frames;
    }
    // The delay grows with the distance from the top left gem, (0, 9): 81 + 81 = 162 for (9, 0).
    // With 0.2 s for the turn the sum is 3.8 s, or 228 frames, and the tolerance of 0.15 s is 9
    // frames.
    EXPECT_NEAR(std::sqrt(162.0 / 12.5) + 0.2, frames / 60.0, 0.15);
    EXPECT_EQ(static_cast<int>(44 * 640.0f / 480), root.GetQuarnel(9, 0)->GetWidth());
    root.GetCursor(1)->SetVisible(1);
    root.GetCursor(2)->SetVisible(1);
    // A change of player takes away both cursors, so no mark from the last turn stays on the
    // board.
    root.SetCurrentPlayer(0);
    EXPECT_EQ(0, root.GetCurrentPlayer());
    EXPECT_EQ(0, root.GetCursor(1)->IsVisible());
    EXPECT_EQ(0, root.GetCursor(2)->IsVisible());
}

TEST(CQuarnelTurn, MoversOneAndZeroGiveEqualGemsAndMirroredOwners)
{
    // Both boards start from the same seed, as the two sides of one game would, so the same move
    // must bring the same new gems on each.
    Board local(800, 480, 0, 1), remote(800, 480, 0, 1);
    local.ShowGems();
    remote.ShowGems();
    remote.root.SetCurrentPlayer(0);
    local.root.GetQuarnel(6, 6)->StartSwap(CQuarnel::DIR_RIGHT, 1);
    remote.root.GetQuarnel(6, 6)->StartSwap(CQuarnel::DIR_RIGHT, 0);
    PlayOut(local);
    PlayOut(remote);
    const uint8_t* const* a = local.logic.GetGems();
    const uint8_t* const* b = remote.logic.GetGems();
    const uint8_t* const* oa = local.logic.GetOwners();
    const uint8_t* const* ob = remote.logic.GetOwners();
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            EXPECT_EQ(a[i][j], b[i][j]);
            // Cells without an owner are kept out of the mirroring, since 1 - owner only has a
            // meaning for owners 0 and 1.
            if (oa[i][j] == CGameLogic::OWNER_NOBODY)
                EXPECT_EQ(CGameLogic::OWNER_NOBODY, ob[i][j]);
            else
                EXPECT_EQ(1 - oa[i][j], ob[i][j]);
            EXPECT_EQ(local.root.GetQuarnel(i, j)->GetFrame(), remote.root.GetQuarnel(i, j)->GetFrame());
        }
    EXPECT_EQ(1, Count(local.host.played, "combo.ogg"));
    EXPECT_EQ(0, Count(remote.host.played, "combo.ogg"));
}

TEST(CQuarnelTurn, SlotOntoItsOwnCellArrivesInTheFirstUpdateAtAnyDelta)
{
    // A delta of 0 shows that the arrival does not depend on time passing when there is no way to
    // go.
    for (float delta : {1.0f / 60, 0.0f}) {
        Board board(800, 480);
        CQuarnel* gem = board.root.GetQuarnel(4, 7);
        // The cell is emptied first; otherwise finding the gem there afterwards would not prove
        // that the slot animator put it back.
        board.root.SetQuarnel(4, 7, nullptr);
        CSlotAnimator* slot = new CSlotAnimator;
        ASSERT_EQ(1, slot->Start(gem, static_cast<float>(gem->GetX()),
                                 static_cast<float>(gem->GetY()), 4, 7, 350.0f, nullptr));
        // The first Update enters the gem in the grid, and the second finds the animator gone.
        board.root.Update(delta);
        EXPECT_EQ(gem, board.root.GetQuarnel(4, 7)) << delta;
        board.root.Update(delta);
        EXPECT_EQ(0, gem->CountAnimators(0)) << delta;
    }
}

TEST(CQuarnelTurn, ScrewedGemsLeaveTheBoardsVanishEffect)
{
    Board board(800, 480, 0, 1);
    board.ShowGems();
    CQuarnel* mover = board.root.GetQuarnel(0, 3);
    mover->StartSwap(CQuarnel::DIR_UP, 1);
    // An effect stays on the layer for many frames; the set counts each element once however often
    // it is seen.
    std::set<CGameElement*> seen;
    int frames = 0;
    // A fixed 900 frames, 15 seconds of game time, in place of PlayOut, because the layer has to
    // be looked at after every single frame.
    while (frames++ < 900) {
        board.root.Update(1.0f / 60);
        CGameElement* layer = board.root.GetBoardLayer();
        for (int k = 0; k < layer->GetChildCount(); ++k)
            if (Ascii(layer->GetChild(k)->GetName()) == "Vanish") {
                EXPECT_EQ(board.root.GetVanishImage(), layer->GetChild(k)->GetImage());
                EXPECT_EQ(8, layer->GetChild(k)->GetColumns());
                seen.insert(layer->GetChild(k));
            }
    }
    EXPECT_EQ(3u, seen.size());  // the one capture of this move takes three gems
}

TEST(CQuarnelTurn, EachCapturedGemThrowsFourParticles)
{
    Board board(800, 480, 0, 1);
    board.ShowGems();
    board.root.GetQuarnel(0, 3)->StartSwap(CQuarnel::DIR_UP, 1);
    CGameElement* effects = board.root.FindChild("Effects1");
    ASSERT_NE(nullptr, effects);
    int most = 0;
    for (int frames = 0; frames < 900; ++frames) {
        board.root.Update(1.0f / 60);
        int particles = 0;
        for (int k = 0; k < effects->GetChildCount(); ++k) {
            CGameElement* child = effects->GetChild(k);
            if (Ascii(child->GetName()) != "Particle")
                continue;
            ++particles;
            EXPECT_EQ(5, child->GetColumns());
            EXPECT_EQ(1, child->CountAnimators(0));
        }
        // Keeps the largest number seen in one frame. Three gems with four particles each must be
        // present together to reach 12.
        most = particles > most ? particles : most;
    }
    EXPECT_EQ(12, most);  // three gems in the one capture of this move
    EXPECT_EQ(nullptr, effects->FindChild("Particle"));  // each removed once it shrank away
}

TEST(CQuarnel, TapSwapSendsTheMovePacketThroughTheTurnLogic)
{
    CRecordingTurnHost turnHost({101, 202}, 101);
    CKivoMiniGameTurnLogic turn;
    ASSERT_EQ(1, turn.Init(&turnHost, &turnHost, 1));
    ASSERT_EQ(1, turn.NextTurn(0));
    // Counted after the turn has started, so anything sent by NextTurn is left out and the tap
    // must add exactly one packet.
    const size_t before = turnHost.Sent().size();
    // Seed 0: (6, 6) right makes a run (tests/game/board_model.py).
    Board board(800, 480, 0);
    // Routes what the scene sends through the real turn logic, which puts its header in front of
    // the move.
    board.host.turn = &turn;
    board.ShowGems();
    ASSERT_EQ(1, board.logic.IsValidSwap(6, 6, CQuarnel::DIR_RIGHT));
    int x = 0, y = 0;
    // The first tap selects (7, 6). The second, on its left neighbour (6, 6), swaps towards the
    // selection, which makes the direction right.
    board.GemPixel(7, 6, &x, &y);
    board.Press(x, y);
    board.Release();
    board.GemPixel(6, 6, &x, &y);
    board.Press(x, y);
    board.Release();
    ASSERT_EQ(before + 1, turnHost.Sent().size());
    const std::vector<unsigned char>& packet = turnHost.Sent().back();
    // A header of 4 + 4 + 1 + 1 + 2 = 12 bytes and four integers of 4 bytes for the move.
    ASSERT_EQ(28u, packet.size());
    CKivoPeerPacketHeader header;
    // The header is read only for its sequence number, which goes into the expected packet; the
    // other fields are written out as constants.
    ASSERT_EQ(1, header.Read(packet.data(), static_cast<int>(packet.size())));
    // The bytes as Python's struct module packs them.
    const std::string command = std::string(KOLVAR_PYTHON) +
        " -c \"import struct,sys; sys.stdout.write((struct.pack('<iiBBh', " +
        std::to_string(header.sequence) + ", 101, 2, 0, 1) + struct.pack('<4i', 1, 6, 6, 0)).hex())\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    // Filled with zeros and read up to one byte less than its size, so the text is always
    // terminated.
    char hex[128] = {};
    const size_t got = fread(hex, 1, sizeof hex - 1, pipe);
    pclose(pipe);
    // 28 bytes give 56 hex digits. Any other length means the Python command did not run as
    // expected.
    EXPECT_EQ(56u, got);
    EXPECT_EQ(std::string(hex), HexBytes(packet.data(), static_cast<int>(packet.size())));
    turn.Deinit();
}
