// The animators at fixed frame deltas, compared update by update with animator_model.py (the
// formulas recomputed in single precision by Python), and the cases the model does not cover:
// particles and their random draws, the mends of the frame and slot animators, the vanish effect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GameAnimators.h"
#include "GameElement.h"
#include "GameElementRoot.h"
#include "GameSceneTestSupport.h"
#include "KolvarRandom.h"
#include "KolvarSoundSource.h"

namespace {

// The main test draws one random angle, hands it to an external script, parses the printed rows
// into a table, then replays each table entry on a real scene tree with RunScenario and checks the
// result with Compare. The other tests drive elements directly and check frames, positions, child
// lists and surface counts. Time moves by explicit deltas passed to the root's Update, so no clock
// is involved. Tests that depend on random draws reseed std::srand just before the animator
// starts, because the prediction and the animator must read the same sequence. Elements have to
// let go of a surface before the test releases it.
const uint8_t kWhite[4] = {255, 255, 255, 255};
typedef std::vector<std::vector<double>> CRows;

// The model's table: "name/denominator" -> rows of values, the last value of each the done flag.
std::map<std::string, CRows> RunModel(float rumbleAngle)
{
    char command[512];
    // Nine significant digits are enough for a float to survive the trip through text, so the
    // script starts from exactly the angle drawn here.
    std::snprintf(command, sizeof command, "%s %s/animator_model.py %.9g", KOLVAR_PYTHON,
                  KOLVAR_TEST_DIR, static_cast<double>(rumbleAngle));
    std::map<std::string, CRows> table;
    FILE* pipe = popen(command, "r");
    EXPECT_NE(nullptr, pipe);
    if (!pipe)
        return table;
    char line[1024];
    // A line longer than 1023 characters would be split, and its tail parsed as a separate row.
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string name;
        // A line starts with the scenario name, the denominator and a step counted from 1; what
        // follows is values. One beginning "slot 60 3" becomes the third row under "slot/60".
        int denominator = 0, step = 0;
        in >> name >> denominator >> step;
        std::vector<double> row;
        double value;
        while (in >> value)
            row.push_back(value);
        CRows& rows = table[name + "/" + std::to_string(denominator)];
        // Rows must arrive in order and without gaps: with two rows stored, the next step has to
        // be 3. A skipped line would otherwise shift all later comparisons by one update.
        EXPECT_EQ(static_cast<size_t>(step), rows.size() + 1);
        rows.push_back(row);
    }
    // A script that fails halfway still leaves a partly filled table, so its exit status is
    // checked as well.
    EXPECT_EQ(0, pclose(pipe));
    return table;
}

// One scene per scenario: the element under a layer under the root (scale 1, image scale 1).
class CScenario {
public:
    // The scene is declared before the layer pointer and so is built first, which Add relies on.
    // On an 800 x 480 screen the root measures 960 x 640, so (480, 320) puts the layer at its
    // centre.
    CScenario() : scene(800, 480)
    {
        layer = scene.Add(nullptr, "Layer", nullptr, 480, 320, 590, 590);
    }
    CSoftwareScene scene;
    CGameElement* layer;
};

// The ASSERT checks leave this function but not the calling test, so one mismatched scenario does
// not stop the rest. The tolerance grows with the value: an expected 0 allows 0.001, an expected
// 400 allows 0.401. Whole-number positions and sizes below 999 therefore have to match exactly,
// and so does the done flag.
void Compare(const CRows& expected, const CRows& actual, const std::string& what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(expected[i].size(), actual[i].size()) << what << " step " << i + 1;
        const bool done = expected[i].back() != 0.0;
        for (size_t k = 0; k < expected[i].size(); ++k) {
            // An element removed in this update has no values left to compare.
            if (std::isnan(actual[i][k]))
                continue;
            EXPECT_NEAR(expected[i][k], actual[i][k], 1e-3 * (1.0 + std::fabs(expected[i][k])))
                << what << " step " << i + 1 << " value " << k << (done ? " (done)" : "");
        }
    }
}

// NaN marks a value that can no longer be read. EXPECT_NEAR would fail on it, so Compare has to
// skip it before comparing.
const double kGone = std::nan("");

// A target that gives the same centre for whatever cell is asked, and records the cell it was told
// to set. The slot animator can thus be tested without a board.
class CFixedSlot : public ISlotTarget {
public:
    CGameElement* GetSlotElement() override { return element; }
    void GetCellCentre(int i, int j, int* x, int* y) override
    {
        *x = targetX;
        *y = targetY;
    }
    void SetCell(int i, int j) override
    {
        // The element is put exactly on the target here, so the final position does not depend on
        // where the last movement step ended. The pointer is used unchecked, so a slot without an
        // element must be refused before it gets this far.
        cellI = i;
        cellJ = j;
        element->SetPosition(targetX, targetY);
    }
    void EnterBoardGrid(int i, int j) override { ++entered; }

    CGameElement* element = nullptr;
    int targetX = 265, targetY = 88;
    // Starting from -1 tells a cell that was not set apart from cell 0.
    int cellI = -1, cellJ = -1, entered = 0;
};

// Counts how often the sound is started and insists on zero for all three arguments, so a changed
// call shows up even when the count is right.
class CCountingSound : public IKolvarSoundSource {
public:
    int Resume(int loop, unsigned int voice, unsigned int flags) override
    {
        ++plays;
        EXPECT_EQ(0, loop);
        EXPECT_EQ(0u, voice);
        EXPECT_EQ(0u, flags);
        return 1;
    }
    int Update() override { return 1; }
    int plays = 0;
};

// Runs one scenario at 1 / denominator seconds per update for as many updates as the model has.
CRows RunScenario(const std::string& name, int denominator, size_t steps, float rumbleSeed)
{
    const float t = 1.0f / static_cast<float>(denominator);
    CScenario s;
    CRows rows;
    CGameElement* e = nullptr;
    // Declared after the scenario, this surface is destroyed before it. The elements that use it
    // must be gone by the end of the function, which is why the tree is emptied explicitly.
    CKolvarSurface frames;
    // With the 20 x 1 grid set for the frame scenario, 40 x 2 pixels give cells of 2 x 2.
    MakeFlatSurface(frames, 40, 2, kWhite);
    s.scene.m_surfaces.Register(&frames);
    CFixedSlot slot;
    bool vanishSeen = false;

    // The animators are created with new and not deleted here, since a successful Start leaves
    // them to the element's queue. A name that matches no branch leaves e null, and the scenario
    // is abandoned below.
    if (name == "frame") {
        e = s.scene.Add(s.layer, "E", &frames, 100, 100, 0, 0);
        e->SetFrameGrid(20, 1);
        (new CFrameAnimator)->Start(e, 0, 19, 25.0f, 0);
    } else if (name == "twist") {
        e = s.scene.Add(s.layer, "E", nullptr, 100, 100, 60, 40);
        (new CTwistAnimator)->Start(e, 5.0f, 0.0f);
    } else if (name == "combo") {
        e = s.scene.Add(s.layer, "E", nullptr, 100, 100, 100, 50);
        (new CComboAnimator)->Start(e, 0.7f, 0);
    } else if (name == "screw") {
        s.scene.m_root.SetVanishImage(&frames);
        e = s.scene.Add(s.layer, "E", nullptr, 100, 100, 60, 60);
        (new CScrewAnimator)->Start(e, 6.0f);
    } else if (name == "splurt") {
        e = s.scene.Add(s.layer, "E", nullptr, 200, 300, 40, 40);
        (new CSplurtAnimator)->Start(e, 100.0f, -300.0f, 1200.0f, 90.0f, 1.0f, -0.66f);
    } else if (name == "slot") {
        e = s.scene.Add(s.layer, "E", nullptr, 0, 0, 59, 59);
        // Start asks the slot for its element, so this must be set first.
        slot.element = e;
        (new CSlotAnimator)->Start(&slot, 10.0f, 400.0f, 3, 4, 900.0f, nullptr);
    } else if (name == "fadeout") {
        e = s.scene.Add(s.layer, "E", nullptr, 0, 0, 59, 59);
        (new CFadeOutAnimator)->Start(e, 2.0f, 0.1f);
    } else if (name == "rumble") {
        e = s.scene.Add(s.layer, "E", nullptr, 100, 200, 60, 60);
        // The seed is the one the calling test used to draw the model's angle. Reseeding directly
        // before Start makes the animator's first draw that same angle; any draw in between would
        // break the match.
        std::srand(static_cast<unsigned>(rumbleSeed));
        (new CRumbleAnimator)->Start(e, 0.5f, 0, 1.0f, 5);
    }
    EXPECT_NE(nullptr, e) << name;
    if (!e)
        return rows;

    for (size_t step = 0; step < steps; ++step) {
        s.scene.m_root.Update(t);
        // The element may already have been deleted, so it is recognised by comparing pointers and
        // not by calling it. It was added first and stays child 0 even when a vanish effect is
        // appended after it. The next line must likewise test alive before asking e for its
        // animators.
        const bool alive = s.layer->GetChildCount() > 0 && s.layer->GetChild(0) == e;
        const double done = !alive || e->CountAnimators(0) == 0 ? 1.0 : 0.0;
        std::vector<double> row;
        // The filler copies the width of the previous row without its flag, because Compare
        // requires equal widths. A splurt row has five values and a flag, so it becomes five NaNs
        // and a flag.
        if (!alive) {
            // Removed in this update: nothing of it is left to read.
            row.assign(rows.empty() ? 0 : rows.back().size() - 1, kGone);
        } else if (name == "frame") {
            row = {double(e->GetFrame())};
        } else if (name == "twist") {
            row = {double(e->GetWidth()), double(e->GetHeight()), e->GetRotation()};
        } else if (name == "combo") {
            row = {double(e->GetWidth()), double(e->GetHeight())};
        } else if (name == "screw") {
            CGameElement* vanish = s.layer->FindChild("Vanish");
            vanishSeen = vanishSeen || vanish;
            // The state column is -1 before the vanish effect has appeared, its frame number while
            // it exists, and -2 once it has gone. vanishSeen is what separates the first case from
            // the last.
            const double state = vanish ? vanish->GetFrame() : (vanishSeen ? -2 : -1);
            row = {double(e->GetWidth()), double(e->GetHeight()), e->GetRotation(), state};
        } else if (name == "splurt") {
            row = {double(e->GetX()), double(e->GetY()), e->GetRotation(), double(e->GetWidth()),
                   double(e->GetHeight())};
        } else if (name == "slot") {
            row = {double(e->GetX()), double(e->GetY())};
        } else if (name == "fadeout") {
            row = {e->GetAlpha()};
        } else if (name == "rumble") {
            row = {double(e->GetX()), double(e->GetY()), double(e->GetWidth()),
                   double(e->GetHeight())};
        }
        // The flag goes last because the model's rows end with it, and Compare takes back() as the
        // flag.
        row.push_back(done);
        rows.push_back(row);
    }
    if (name == "slot") {
        // The model may run on after arrival, so a count of one also shows that the board was not
        // entered again.
        EXPECT_EQ(3, slot.cellI);
        EXPECT_EQ(4, slot.cellJ);
        EXPECT_EQ(1, slot.entered);
    }
    // Emptying the tree gives back the elements' references, so the count must return to the
    // test's own single one before the surface is released.
    s.scene.m_root.RemoveAllChildren();
    EXPECT_EQ(1, s.scene.m_surfaces.Count(&frames));
    frames.Release();
    return rows;
}

TEST(GameAnimators, MatchTheModelAtFixedDeltas)
{
    const unsigned seed = 11;
    std::srand(seed);
    const float angle = KE_RandomFloat(-3.14f, 3.14f);
    const std::map<std::string, CRows> model = RunModel(angle);
    // An ASSERT is needed here: with an empty table the loop below would compare nothing and the
    // test would pass.
    ASSERT_EQ(16u, model.size());
    for (const auto& entry : model) {
        const std::string& key = entry.first;
        const std::string name = key.substr(0, key.find('/'));
        // The key is split at the slash, so "rumble/60" gives the name "rumble" and the
        // denominator 60.
        const int denominator = std::atoi(key.c_str() + key.find('/') + 1);
        Compare(entry.second,
                RunScenario(name, denominator, entry.second.size(), static_cast<float>(seed)), key);
    }
}

// Predicts the random draws by making them in the same order as the animator, then rewinds the
// generator and lets the animator make them itself.
TEST(GameAnimators, RumbleQueuesTheScrewAndThrowsTwoParticles)
{
    CScenario s;
    CKolvarSurface gems;
    MakeFlatSurface(gems, 300, 60, kWhite);
    s.scene.m_surfaces.Register(&gems);
    CGameElement* gem = s.scene.Add(s.layer, "Qrl", &gems, 100, 200, 0, 0);
    gem->SetFrameGrid(5, 1);
    gem->SetFrame(3);

    std::srand(21);
    float draws[7];
    for (float& d : draws)
        d = 0.0f;
    // Slot 0 holds the rumble angle. Each particle then takes three: horizontal speed, vertical
    // speed and spin, at 1 to 3 for the first and 4 to 6 for the second. The order of these calls
    // must follow the animator's, or every later value is off.
    draws[0] = KE_RandomFloat(-3.14f, 3.14f);
    for (int p = 0; p < 2; ++p) {
        draws[1 + p * 3] = KE_RandomFloat(-200.0f, 200.0f);
        draws[2 + p * 3] = KE_RandomFloat(-100.0f, -435.0f);
        draws[3 + p * 3] = KE_RandomFloat(-360.0f, 360.0f);
    }
    std::srand(21);
    (new CRumbleAnimator)->Start(gem, 0.1f, 1, 0.5f, 5);
    const float t = 1.0f / 60.0f;
    int updates = 0;
    // When the rumble ends, the queued screw keeps the animator count at 1, so it is the added
    // children that stop the loop. The limit of 100 keeps a rumble that does not finish from
    // hanging the test.
    while (gem->CountAnimators(0) == 1 && s.layer->GetChildCount() == 1 && updates < 100) {
        s.scene.m_root.Update(t);
        ++updates;
    }
    // 0.1 s at 1/60: done in the sixth update, with the screw queued behind it.
    EXPECT_EQ(6, updates);
    // The loop below indexes children 1 and 2, so a wrong count has to stop the test here.
    ASSERT_EQ(3, s.layer->GetChildCount());
    EXPECT_EQ(1, gem->CountAnimators(0));
    const int x0 = gem->GetX(), y0 = gem->GetY();
    for (int p = 0; p < 2; ++p) {
        CGameElement* particle = s.layer->GetChild(1 + p);
        EXPECT_EQ(0, CKolvarString("Particle").Compare(particle->GetName()));
        EXPECT_EQ(3, particle->GetFrame());
        // After one update the scale is 0.5 - 0.75 / 60 = 0.4875, and 60 * 0.4875 = 29.25
        // truncates to 29.
        EXPECT_EQ(static_cast<int>(60 * (0.5f - t * 0.75f)), particle->GetWidth());
        // Created in the gem's pass, after the gem: their first update came in the same pass.
        EXPECT_EQ(static_cast<int>(x0 + draws[1 + p * 3] * t), particle->GetX()) << p;
        EXPECT_EQ(static_cast<int>(y0 + draws[2 + p * 3] * t), particle->GetY()) << p;
        EXPECT_FLOAT_EQ(draws[3 + p * 3] * t, particle->GetRotation()) << p;
    }
    // The four references are the test's own, the gem's and one for each particle.
    EXPECT_EQ(4, s.scene.m_surfaces.Count(&gems));
    // The screw starts in the next update; the particles (scale 0.5 at -0.75/s) go after 2/3 s.
    s.scene.m_root.Update(t);
    EXPECT_LT(gem->GetWidth(), 60);
    // Two thirds of a second is 40 updates at this rate, so 60 leave a margin.
    for (int i = 0; i < 60; ++i)
        s.scene.m_root.Update(t);
    EXPECT_EQ(nullptr, s.layer->FindChild("Particle"));
    EXPECT_EQ(0, gem->GetWidth());
    EXPECT_EQ(gem, s.layer->GetChild(0));  // the screwed gem itself stays
    s.scene.m_root.RemoveAllChildren();
    EXPECT_EQ(1, s.scene.m_surfaces.Count(&gems));
    gems.Release();
}

TEST(GameAnimators, ScrewLeavesTheVanishImageWhichRemovesItself)
{
    CScenario s;
    CKolvarSurface vanishImage;
    MakeFlatSurface(vanishImage, 480, 60, kWhite);
    s.scene.m_surfaces.Register(&vanishImage);
    s.scene.m_root.SetVanishImage(&vanishImage);
    CGameElement* gem = s.scene.Add(s.layer, "Qrl", nullptr, 120, 130, 59, 59);
    (new CScrewAnimator)->Start(gem, 6.0f);
    // Ten updates are enough for the screw to finish, yet few enough that the effect it leaves
    // behind is still playing.
    for (int i = 0; i < 10; ++i)
        s.scene.m_root.Update(1.0f / 60.0f);
    CGameElement* vanish = s.layer->FindChild("Vanish");
    ASSERT_NE(nullptr, vanish);
    EXPECT_EQ(120, vanish->GetX());
    EXPECT_EQ(130, vanish->GetY());
    EXPECT_EQ(8, vanish->GetColumns());
    // The 480 pixel image split into 8 columns gives frames 60 wide.
    EXPECT_EQ(60, vanish->GetWidth());
    // One reference is the test's and one the effect's. The root adds none for its vanish image,
    // so the image must outlive that setting or be cleared from it.
    EXPECT_EQ(2, s.scene.m_surfaces.Count(&vanishImage));
    for (int i = 0; i < 20; ++i)
        s.scene.m_root.Update(1.0f / 60.0f);
    EXPECT_EQ(nullptr, s.layer->FindChild("Vanish"));
    EXPECT_EQ(1, s.scene.m_surfaces.Count(&vanishImage));

    // Without a vanish image the effect has no frames and goes at once.
    s.scene.m_root.SetVanishImage(nullptr);
    CGameElement* other = s.scene.Add(s.layer, "Qrl", nullptr, 50, 50, 59, 59);
    (new CScrewAnimator)->Start(other, 60.0f);
    s.scene.m_root.Update(1.0f / 60.0f);
    s.scene.m_root.Update(1.0f / 60.0f);
    EXPECT_EQ(nullptr, s.layer->FindChild("Vanish"));
    vanishImage.Release();
}

TEST(GameAnimators, FrameAnimatorWithNothingToPlayShowsTheFirstAndEnds)
{
    // One range holds a single frame and the other runs backwards, each with and without looping.
    // A looping animator must end here too, or it would stay queued with nothing to show.
    struct Case {
        int first, last, loop;
    } cases[] = {{3, 3, 0}, {3, 3, 1}, {4, 1, 0}, {4, 1, 1}};
    for (const Case& c : cases) {
        CScenario s;
        CKolvarSurface frames;
        MakeFlatSurface(frames, 40, 2, kWhite);
        CGameElement* e = s.scene.Add(s.layer, "E", &frames, 0, 0, 0, 0);
        e->SetFrameGrid(20, 1);
        (new CFrameAnimator)->Start(e, c.first, c.last, 25.0f, c.loop);
        // Start itself shows the first frame, before any update has run.
        EXPECT_EQ(c.first, e->GetFrame());
        s.scene.m_root.Update(1.0f / 25.0f);
        EXPECT_EQ(0, e->CountAnimators(0)) << c.first << ".." << c.last << " loop " << c.loop;
        EXPECT_EQ(c.first, e->GetFrame());
        s.scene.m_root.RemoveAllChildren();
        frames.Release();
    }
    // A looping range returns to its first frame past the last.
    CScenario s;
    CKolvarSurface frames;
    MakeFlatSurface(frames, 40, 2, kWhite);
    CGameElement* e = s.scene.Add(s.layer, "E", &frames, 0, 0, 0, 0);
    e->SetFrameGrid(20, 1);
    (new CFrameAnimator)->Start(e, 2, 4, 10.0f, 1);
    // At 10 frames per second each 0.1 s update advances one frame. Start shows 2, so the recorded
    // frames begin with 3 and wrap from 4 back to 2.
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i) {
        s.scene.m_root.Update(0.1f);
        shown.push_back(e->GetFrame());
    }
    EXPECT_EQ((std::vector<int>{3, 4, 2, 3, 4}), shown);
    EXPECT_EQ(1, e->CountAnimators(0));
    s.scene.m_root.RemoveAllChildren();
    frames.Release();
}

TEST(GameAnimators, SlotStartingAtItsTargetArrivesInTheFirstUpdate)
{
    // The starts lie on the target or less than half a unit away on each axis. With a delta of 0
    // nothing can move, so arrival must follow from the distance and not from the time passed.
    struct Case {
        float fromX, fromY, t;
    } cases[] = {
        {265.0f, 88.0f, 1.0f / 60.0f}, {265.0f, 88.0f, 0.0f}, {265.3f, 88.3f, 1.0f / 25.0f},
        {265.0f, 88.49f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromX) + ", " + std::to_string(c.fromY) + " t " +
                     std::to_string(c.t));
        CScenario s;
        CKolvarSurface gems;
        MakeFlatSurface(gems, 300, 60, kWhite);
        CGameElement* e = s.scene.Add(s.layer, "Qrl", &gems, 10, 10, 0, 0);
        e->SetFrameGrid(5, 1);
        // Size and rotation are spoiled on purpose to show that Start restores them: 300 pixels in
        // 5 columns make a frame 60 wide again.
        e->SetSize(0, 0);
        e->SetRotation(-40.0f);
        CFixedSlot slot;
        slot.element = e;
        CCountingSound sound;
        ASSERT_EQ(1, (new CSlotAnimator)->Start(&slot, c.fromX, c.fromY, 2, 7, 900.0f, &sound));
        EXPECT_EQ(60, e->GetWidth());  // a full frame again
        EXPECT_EQ(0.0f, e->GetRotation());
        s.scene.m_root.Update(c.t);
        EXPECT_EQ(0, e->CountAnimators(0));
        EXPECT_EQ(265, e->GetX());
        EXPECT_EQ(88, e->GetY());
        EXPECT_EQ(2, slot.cellI);
        EXPECT_EQ(7, slot.cellJ);
        EXPECT_EQ(1, slot.entered);
        EXPECT_EQ(1, sound.plays);
        s.scene.m_root.RemoveAllChildren();
        gems.Release();
    }
    // Just beyond half a unit the move runs as usual.
    CScenario s;
    CGameElement* e = s.scene.Add(s.layer, "Qrl", nullptr, 10, 10, 59, 59);
    CFixedSlot slot;
    slot.element = e;
    (new CSlotAnimator)->Start(&slot, 265.0f, 88.6f, 2, 7, 6.0f, nullptr);
    s.scene.m_root.Update(1.0f / 60.0f);
    EXPECT_EQ(1, e->CountAnimators(0));
    EXPECT_EQ(0, slot.entered);
    // The first update must leave the 0.6 unit move unfinished; these ten have to complete it and
    // enter the board once.
    for (int i = 0; i < 10; ++i)
        s.scene.m_root.Update(1.0f / 60.0f);
    EXPECT_EQ(0, e->CountAnimators(0));
    EXPECT_EQ(1, slot.entered);
    // A start without an element queues nothing and leaves the animator to the caller.
    CSlotAnimator orphan;
    CFixedSlot none;
    // The animator can live on the stack because a refused Start does not queue it. The result 2
    // marks the refusal, where a queued start gives 1.
    EXPECT_EQ(2, orphan.Start(&none, 0.0f, 0.0f, 0, 0, 1.0f, nullptr));
    EXPECT_EQ(2, orphan.Start(nullptr, 0.0f, 0.0f, 0, 0, 1.0f, nullptr));
}

TEST(GameAnimators, EffectsDeletedFromInsideTheirUpdatesAndWithTheScene)
{
    // Declared outside the inner block, the image outlives the scene, whose destruction still has
    // elements using it.
    CKolvarSurface image;
    MakeFlatSurface(image, 80, 10, kWhite);
    {
        CScenario s;
        s.scene.m_surfaces.Register(&image);
        s.scene.m_root.SetVanishImage(&image);
        // Each removes its own element: combo and splurt by schedule, vanish at its last frame,
        // and a completion callback on top of a splurt's own removal.
        CGameElement* combo = s.scene.Add(s.layer, "Combo", &image, 10, 10, 0, 0);
        (new CComboAnimator)->Start(combo, 0.1f, 1);
        CGameElement* particle = s.scene.Add(s.layer, "Particle", &image, 10, 10, 0, 0);
        CSplurtAnimator* splurt = new CSplurtAnimator;
        splurt->Start(particle, 10.0f, -10.0f, 1200.0f, 30.0f, 0.1f, -0.75f);
        splurt->SetCompletionCallback(RemoveFinishedElement, particle);
        CGameElement* vanish = s.scene.Add(s.layer, "Vanish", &image, 10, 10, 0, 0);
        vanish->SetFrameGrid(8, 1);
        (new CVanishAnimator)->Attach(vanish);
        CGameElement* gem = s.scene.Add(s.layer, "Qrl", &image, 10, 10, 0, 0);
        (new CRumbleAnimator)->Start(gem, 0.05f, 1, 0.2f, 8);
        // Forty updates of 1/25 s make 1.6 s, long enough for all the effects to end, including
        // the particles the rumble throws.
        for (int i = 0; i < 40; ++i)
            s.scene.m_root.Update(1.0f / 25.0f);
        EXPECT_EQ(1, s.layer->GetChildCount());
        EXPECT_EQ(gem, s.layer->GetChild(0));
        // Only the test's reference and the gem's remain, so each removed element gave its own
        // back exactly once.
        EXPECT_EQ(2, s.scene.m_surfaces.Count(&image));
        // Elements and animators still running go with the scene.
        (new CTwistAnimator)->Start(gem, 1.0f, 5.0f);
        (new CComboAnimator)->Start(s.scene.Add(gem, "Child", &image, 1, 1, 0, 0), 1.0f, 0);
        s.scene.m_root.Update(0.01f);
    }
    image.Release();
}

}  // namespace
