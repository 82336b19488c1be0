// The scene's data model and passes without GL: layout, hit tests, visibility, the animator queue,
// pending removals, pointer capture and the surface references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameAnimators.h"
#include "GameElement.h"
#include "GameElementAnimator.h"
#include "GameElementRoot.h"
#include "GameSceneTestSupport.h"

namespace {

// These tests build small element trees on a software scene, advance them with the root's Update,
// Render and HandlePointer, and read back layout, counts and call logs. Elements made with new are
// handed to a parent by Create and leave with it or by removal, so the tests do not delete them.
// Small subclasses override the hooks to record which calls arrive, and CInstantAnimator supplies
// an animator that ends after one update. The two walk functions recompute by brute force what the
// tree keeps as running totals. Each test has its own scene, and expected positions start from a
// root centred on the screen.
const uint8_t kWhite[4] = {255, 255, 255, 255};

TEST(GameElementRoot, SizeAndPlaceFollowTheScreen)
{
    // The root is 960 x 640 in landscape and 640 x 960 in portrait, and the scale affects only its
    // pixel size. At 0.75 it is 720 wide, so on an 800 wide screen it runs from 400 - 360 = 40 to
    // 760. At scale 1 it overhangs the same screen by 80 on each side.
    struct Case {
        int screenW, screenH;
        float scale;
        int w, h, cx, cy, pixelW, pixelH, left, right;
    } cases[] = {
        {800, 480, 1.0f, 960, 640, 400, 240, 960, 640, -80, 880},
        {800, 480, 0.75f, 960, 640, 400, 240, 720, 480, 40, 760},
        {480, 800, 1.0f, 640, 960, 240, 400, 640, 960, -80, 560},
        {480, 800, 0.75f, 640, 960, 240, 400, 480, 720, 0, 480},
        {801, 481, 1.0f, 960, 640, 400, 240, 960, 640, -80, 880},  // integer halves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenW) + "x" + std::to_string(c.screenH) + " at " +
                     std::to_string(c.scale));
        CSoftwareScene scene(c.screenW, c.screenH);
        CGameElementRoot& root = scene.m_root;
        root.SetScale(c.scale);
        EXPECT_EQ(CKolvarString("__Root__").Compare(root.GetName()), 0);
        EXPECT_EQ(c.w, root.GetWidth());
        EXPECT_EQ(c.h, root.GetHeight());
        EXPECT_EQ(c.cx, root.GetScreenX());
        EXPECT_EQ(c.cy, root.GetScreenY());
        EXPECT_EQ(c.pixelW, root.GetPixelWidth());
        EXPECT_EQ(c.pixelH, root.GetPixelHeight());
        EXPECT_EQ(c.left, static_cast<int>(root.GetScreenX() - root.GetPixelWidth() * 0.5));
        EXPECT_EQ(c.right, static_cast<int>(root.GetScreenX() + root.GetPixelWidth() * 0.5));
    }
}

// Each level is laid out from its parent's truncated values, not the exact ones. The gem starts
// from 400 and 442, not 400.75 and 442.5. Rounding, or carrying fractions down the tree, would
// shift elements by a pixel.
TEST(GameElement, LayoutTruncatesAndFollowsTheScale)
{
    CSoftwareScene scene(800, 480);
    scene.m_root.SetScale(0.75f);
    // The odd coordinates make the scaled position fractional, so truncation becomes visible.
    CGameElement* board = scene.Add(nullptr, "Board", nullptr, 481, 321, 590, 590);
    CGameElement* gem = scene.Add(board, "Qrl", nullptr, 29, 531, 59, 59);
    // 400 - 720 / 2 + 481 * 0.75 = 400.75; 240 - 240 + 321 * 0.75 = 240.75
    EXPECT_EQ(400, board->GetScreenX());
    EXPECT_EQ(240, board->GetScreenY());
    EXPECT_EQ(442, board->GetPixelWidth());  // 590 * 0.75 = 442.5
    // 400 - 442 / 2 + 29 * 0.75 = 200.75; 240 - 221 + 531 * 0.75 = 417.25
    EXPECT_EQ(200, gem->GetScreenX());
    EXPECT_EQ(417, gem->GetScreenY());
    // 59 * 0.75 = 44.25, truncated to 44.
    EXPECT_EQ(44, gem->GetPixelWidth());
    // A new scale lays the whole tree out again.
    scene.m_root.SetScale(1.0f);
    EXPECT_EQ(590, board->GetPixelWidth());
    EXPECT_EQ(59, gem->GetPixelWidth());
    // At scale 1 nothing is fractional: the board's centre is 401, its left edge 106, and the
    // gem's centre 135.
    EXPECT_EQ(400 - 480 + 481 - 295 + 29, gem->GetScreenX());
}

TEST(GameElement, HitTestIncludesBothEdges)
{
    CSoftwareScene scene(800, 480);
    // Root top-left (-80, -80): centre (100, 50), 100 x 60 pixels, left 50, top 20.
    CGameElement* e = scene.Add(nullptr, "E", nullptr, 180, 130, 100, 60);
    // Both edges count as hits, so x from 50 to 150 is accepted and 49 and 151 are not.
    struct Case {
        int x, y, hit;
    } rectangle[] = {
        {50, 20, 1},  {150, 80, 1}, {150, 20, 1}, {50, 80, 1}, {100, 50, 1},
        {49, 50, 0},  {151, 50, 0}, {100, 19, 0}, {100, 81, 0}, {151, 81, 0},
    };
    for (const Case& c : rectangle)
        EXPECT_EQ(c.hit, e->HitTest(c.x, c.y)) << c.x << ", " << c.y;

    // A hit size in scene units replaces the pixel size (at scale 0.5: 40 x 20 units = 20 x 10).
    scene.m_root.SetScale(0.5f);
    e->SetHitSize(40, 20);
    EXPECT_EQ(20, e->GetHitWidth());
    // The new scale has moved the element, so its centre is read again and not taken from the
    // rectangle cases.
    const int cx = e->GetScreenX(), cy = e->GetScreenY();
    // Half of the 20 x 10 pixel hit area is 10 and 5; this point is the corner, which still
    // counts.
    EXPECT_EQ(1, e->HitTest(cx + 10, cy + 5));
    EXPECT_EQ(0, e->HitTest(cx + 11, cy));
    EXPECT_EQ(0, e->HitTest(cx, cy + 6));

    // The squared distances decide: 36 + 49 = 85 is below 100 and hits, exactly 100 misses, and 64
    // + 49 = 113 misses. The first point lies outside the earlier rectangle, so the shape really
    // has replaced it.
    e->SetHitShape(CGameElement::HIT_CIRCLE);  // radius 10 pixels, the edge outside
    EXPECT_EQ(1, e->HitTest(cx + 6, cy + 7));
    EXPECT_EQ(0, e->HitTest(cx + 10, cy));
    EXPECT_EQ(0, e->HitTest(cx + 8, cy + 7));
}

// Counts the Render calls that reach the element and passes them on to the base class. Since it
// overrides OnUpdate it keeps being called in each pass, and a test can hook in there through
// onUpdate.
class CRenderCounter : public CGameElement {
public:
    void Render() override
    {
        ++renders;
        CGameElement::Render();
    }
    void OnUpdate(float seconds) override
    {
        if (onUpdate)
            onUpdate(this);
    }
    int renders = 0;
    // A plain function pointer, so a lambda assigned to it cannot capture anything; a test has to
    // reach its own data some other way.
    void (*onUpdate)(CRenderCounter*) = nullptr;
    std::vector<std::string>* log = nullptr;
};

TEST(GameElement, HiddenParentHidesItsChildren)
{
    CSoftwareScene scene(800, 480);
    CGameElement* parent = scene.Add(nullptr, "Parent", nullptr, 480, 320, 100, 100);
    CRenderCounter* child = new CRenderCounter;
    child->Create(parent, "Child", nullptr, 50, 50, 20, 20);
    child->SetClickCallback([](void*) {}, nullptr);
    // The pointer is placed from the child's computed position, so this test does not depend on
    // the layout numbers.
    scene.m_root.SetPointerPosition(child->GetScreenX(), child->GetScreenY());

    scene.m_root.Render();
    EXPECT_EQ(1, child->renders);
    EXPECT_EQ(1, scene.m_root.HandlePointer(1));
    EXPECT_EQ(child, scene.m_root.GetCaptured());
    // Releasing ends the first capture, so the null check at the end concerns the second press
    // alone.
    scene.m_root.HandlePointer(0);

    // Only the parent is hidden; the child's own flag is left alone. The render count staying at 1
    // shows that the pass stopped at the parent.
    parent->SetVisible(0);
    scene.m_root.Render();
    EXPECT_EQ(1, child->renders);
    EXPECT_EQ(0, scene.m_root.HandlePointer(1));
    EXPECT_EQ(nullptr, scene.m_root.GetCaptured());
}

// Finishes on its first update; optionally schedules its element's removal, as effects do.
class CInstantAnimator : public CGameElementAnimator {
public:
    // The counter belongs to the test and must outlive the animator, which writes to it on each
    // update.
    explicit CInstantAnimator(int* updates, bool removeElement = false)
        : m_updates(updates), m_remove(removeElement)
    {
    }
    // The removal is scheduled and not done at once, because this runs inside the element's own
    // update and deleting the element there would pull it from under the running pass.
    void Update(float) override
    {
        ++*m_updates;
        if (m_remove)
            m_element->GetParent()->ScheduleRemoval(m_element);
        Finish();
    }

private:
    int* m_updates;
    bool m_remove;
};

TEST(GameElement, CountAnimatorsByDepth)
{
    CSoftwareScene scene(800, 480);
    CGameElement* a = scene.Add(nullptr, "A", nullptr, 0, 0, 10, 10);
    CGameElement* b = scene.Add(a, "B", nullptr, 0, 0, 10, 10);
    CGameElement* c = scene.Add(b, "C", nullptr, 0, 0, 10, 10);
    int updates = 0;
    // This gives a one animator, b two and c three, so every depth has a different sum.
    for (CGameElement* e : {a, b, b, c, c, c})
        (new CInstantAnimator(&updates))->Attach(e);
    // The depth says how many levels below the element are included, and -1 takes the whole
    // subtree. For a that is 1, then 1 + 2 = 3, then 1 + 2 + 3 = 6. A depth beyond the last level
    // adds nothing, as c shows.
    struct Case {
        CGameElement* e;
        int depth, count;
    } cases[] = {
        {a, 0, 1}, {a, 1, 3}, {a, 2, 6}, {a, -1, 6}, {b, 0, 2}, {b, -1, 5}, {c, 1, 3},
        {&scene.m_root, 0, 0}, {&scene.m_root, 1, 1}, {&scene.m_root, -1, 6},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.count, k.e->CountAnimators(k.depth)) << k.e->GetName().GetLength() << " depth "
                                                          << k.depth;
    b->RemoveAllAnimators();
    // Only b's own two leave, so 6 - 2 = 4; the three on its child c stay.
    EXPECT_EQ(4, scene.m_root.CountAnimators(-1));
    EXPECT_EQ(0, updates);
}

// The whole-subtree animator count and the update work are kept as the tree changes; here they
// are checked against a walk of the tree after every kind of change.
int WalkAnimators(const CGameElement* e)
{
    // Depth 0 reads one element's own queue, so the sum does not rest on the kept total it is
    // compared with.
    int count = e->CountAnimators(0);
    for (int i = 0; i < e->GetChildCount(); ++i)
        count += WalkAnimators(e->GetChild(i));
    return count;
}

// This sees the elements that want OnUpdate but not the queued removals, which is why the check
// below adds those separately as pending.
int WalkUpdateWanted(const CGameElement* e)
{
    int count = e->IsUpdateWanted();
    for (int i = 0; i < e->GetChildCount(); ++i)
        count += WalkUpdateWanted(e->GetChild(i));
    return count;
}

// Counts its OnUpdate calls and keeps wanting them.
class CUpdateCounter : public CGameElement {
public:
    // Overriding OnUpdate without calling the base version is what keeps the element wanting
    // updates.
    void OnUpdate(float) override { ++updates; }
    int updates = 0;
};

TEST(GameElement, KeptCountsFollowAnimatorsAndTheTree)
{
    CSoftwareScene scene(800, 480);
    CGameElementRoot& root = scene.m_root;
    // pending: the removals queued in the layer's subtree, update work of the layer and the root.
    auto check = [&](const char* step, int pending = 0) {
        SCOPED_TRACE(step);
        std::vector<const CGameElement*> checked = {&root};
        for (int i = 0; i < root.GetChildCount(); ++i)
            checked.push_back(root.GetChild(i));
        for (const CGameElement* e : checked) {
            EXPECT_EQ(WalkAnimators(e), e->CountAnimators(-1));
            EXPECT_EQ(WalkUpdateWanted(e) + pending, e->GetSubtreeUpdateWork());
        }
    };
    CGameElement* layer = scene.Add(nullptr, "Layer", nullptr, 0, 0, 10, 10);
    CGameElement* a = scene.Add(layer, "A", nullptr, 0, 0, 10, 10);
    CGameElement* b = scene.Add(layer, "B", nullptr, 0, 0, 10, 10);
    CGameElement* c = scene.Add(b, "C", nullptr, 0, 0, 10, 10);
    CUpdateCounter* deep = new CUpdateCounter;
    deep->Create(c, "Deep", nullptr, 0, 0, 10, 10);
    check("built: every element wants its first OnUpdate");
    // The six are the root, the layer, A, B, C and Deep.
    EXPECT_EQ(6, root.GetSubtreeUpdateWork());

    int updates = 0;
    (new CInstantAnimator(&updates))->Attach(a);
    (new CInstantAnimator(&updates))->Attach(c);
    (new CInstantAnimator(&updates))->Attach(c);
    // Queued before the element joins a parent: the counts come along when it joins.
    CGameElement* late = new CGameElement;
    (new CInstantAnimator(&updates))->Attach(late);
    (new CInstantAnimator(&updates))->Attach(late);
    late->Create(b, "Late", nullptr, 0, 0, 10, 10);
    check("animators started");
    // One on A, two on C and the two that Late brought along; B's subtree holds the last four.
    EXPECT_EQ(5, root.CountAnimators(-1));
    EXPECT_EQ(4, b->CountAnimators(-1));

    root.Update(0.01f);
    check("first update: the first of each queue ran and left");
    // Three queues were filled, and one pass runs just the head of each. One animator is left on C
    // and one on Late.
    EXPECT_EQ(3, updates);
    EXPECT_EQ(2, root.CountAnimators(-1));
    // Only the element that overrides OnUpdate still wants it.
    EXPECT_EQ(1, root.GetSubtreeUpdateWork());
    EXPECT_EQ(1, deep->updates);

    // Its idle ancestors are still passed through, so its OnUpdate keeps coming.
    root.Update(0.01f);
    // The second pass ran the two remaining animators, which brings the count to 5. This third
    // pass finds empty queues, but Deep is still called.
    root.Update(0.01f);
    check("the queues ran empty");
    EXPECT_EQ(5, updates);
    EXPECT_EQ(0, root.CountAnimators(-1));
    EXPECT_EQ(3, deep->updates);

    // An animator added to an idle element deep in an idle subtree runs in the next pass.
    (new CInstantAnimator(&updates))->Attach(a);
    check("animator on an idle element");
    root.Update(0.01f);
    EXPECT_EQ(6, updates);

    // Pending removals are update work until they are carried out.
    (new CInstantAnimator(&updates))->Attach(late);
    EXPECT_EQ(1, b->ScheduleRemoval(late));
    // Asking again succeeds but queues nothing more, so the check still expects a single pending
    // removal.
    EXPECT_EQ(1, b->ScheduleRemoval(late));
    check("removal pending", 1);
    // With Deep's own wish taken away, what remains of B's work is the one removal queued on it.
    EXPECT_EQ(1, b->GetSubtreeUpdateWork() - deep->IsUpdateWanted());
    root.Update(0.01f);
    check("removal done");
    EXPECT_EQ(nullptr, b->FindChild("Late"));
    EXPECT_EQ(1, root.GetSubtreeUpdateWork());

    // Removed with their element: a subtree's animators and update work leave with it.
    (new CInstantAnimator(&updates))->Attach(b);
    (new CInstantAnimator(&updates))->Attach(c);
    (new CInstantAnimator(&updates))->Attach(deep);
    EXPECT_EQ(1, layer->ScheduleRemoval(a));
    check("before the subtree goes", 1);
    // These are on B, C and Deep; A has a removal pending but no animator.
    EXPECT_EQ(3, root.CountAnimators(-1));
    // RemoveChild acts at once, so B, C and Deep go together with their three animators and Deep's
    // wish for updates. The pending removal of A belongs to the layer and must survive this.
    layer->RemoveChild(b);
    check("subtree removed at once", 1);
    EXPECT_EQ(0, root.CountAnimators(-1));
    EXPECT_EQ(1, root.GetSubtreeUpdateWork());  // a's pending removal
    root.Update(0.01f);
    check("all removed");
    EXPECT_EQ(0, layer->GetChildCount());
    EXPECT_EQ(0, root.GetSubtreeUpdateWork());

    // A completion callback that removes the animator's element, and a removal of all children.
    CGameElement* effect = scene.Add(layer, "Effect", nullptr, 0, 0, 10, 10);
    // A second animator is queued behind this one when its callback removes the element. Its count
    // must leave the ancestors too, although it did not run.
    CInstantAnimator* fade = new CInstantAnimator(&updates);
    fade->Attach(effect);
    fade->SetCompletionCallback(RemoveFinishedElement, effect);
    (new CInstantAnimator(&updates))->Attach(effect);
    root.Update(0.01f);
    check("element removed by its animator's callback");
    EXPECT_EQ(0, layer->GetChildCount());
    EXPECT_EQ(0, root.CountAnimators(-1));
    CUpdateCounter* kept = new CUpdateCounter;
    kept->Create(layer, "Kept", nullptr, 0, 0, 10, 10);
    (new CInstantAnimator(&updates))->Attach(kept);
    // Kept still wants updates and has an animator queued, so both totals have to be corrected for
    // it.
    layer->RemoveAllChildren();
    check("children all removed");
    EXPECT_EQ(0, root.CountAnimators(-1));
    EXPECT_EQ(0, root.GetSubtreeUpdateWork());
}

TEST(GameElement, QueuedAnimatorsRunOneAfterAnother)
{
    CSoftwareScene scene(800, 480);
    CGameElement* e = scene.Add(nullptr, "E", nullptr, 0, 0, 10, 10);
    // Separate counters show which animator ran, not merely how many did. A pass updates the head
    // of the queue, and the next one waits even though the head finished early in that pass.
    int first = 0, second = 0;
    (new CInstantAnimator(&first))->Attach(e);
    (new CInstantAnimator(&second))->Attach(e);
    EXPECT_EQ(2, e->CountAnimators(0));
    scene.m_root.Update(1.0f / 60);  // the first runs, finishes and is removed
    EXPECT_EQ(1, first);
    EXPECT_EQ(0, second);
    EXPECT_EQ(1, e->CountAnimators(0));
    scene.m_root.Update(1.0f / 60);  // the second starts in the next pass
    EXPECT_EQ(1, first);
    EXPECT_EQ(1, second);
    EXPECT_EQ(0, e->CountAnimators(0));
}

TEST(GameElement, CompletionCallbackRunsOnceWhenTheAnimatorLeaves)
{
    CSoftwareScene scene(800, 480);
    CGameElement* layer = scene.Add(nullptr, "Layer", nullptr, 0, 0, 10, 10);
    CGameElement* effect = scene.Add(layer, "Effect", nullptr, 0, 0, 10, 10);
    int updates = 0;
    CInstantAnimator* animator = new CInstantAnimator(&updates);
    animator->Attach(effect);
    // The element is handed over as the callback's argument, and RemoveFinishedElement takes it
    // from its parent.
    animator->SetCompletionCallback(RemoveFinishedElement, effect);
    scene.m_root.Update(0.01f);
    EXPECT_EQ(0, layer->GetChildCount());
    // RemoveAllAnimators gives no callbacks.
    CGameElement* kept = scene.Add(layer, "Kept", nullptr, 0, 0, 10, 10);
    CInstantAnimator* other = new CInstantAnimator(&updates);
    other->Attach(kept);
    other->SetCompletionCallback(RemoveFinishedElement, kept);
    // Kept staying in the layer shows that no callback ran, because the callback would have
    // removed it. The update that follows makes sure none was merely postponed.
    kept->RemoveAllAnimators();
    scene.m_root.Update(0.01f);
    EXPECT_EQ(kept, layer->FindChild("Kept"));
}

TEST(GameElement, RemovalByOwnAnimatorWaitsForTheSiblings)
{
    CSoftwareScene scene(800, 480);
    CGameElement* layer = scene.Add(nullptr, "Layer", nullptr, 0, 0, 10, 10);
    std::vector<int> seen;  // the layer's child count during each sibling's update
    // The lambda below cannot capture, so it reaches the vector through a static pointer. That
    // pointer outlives this call and must be set again on each run, since the vector is local.
    static std::vector<int>* s_seen;
    s_seen = &seen;
    CRenderCounter* elements[3];
    for (int i = 0; i < 3; ++i) {
        elements[i] = new CRenderCounter;
        elements[i]->Create(layer, "E", nullptr, 0, 0, 10, 10);
        elements[i]->onUpdate = [](CRenderCounter* e) {
            s_seen->push_back(e->GetParent()->GetChildCount());
        };
    }
    int updates = 0;
    (new CInstantAnimator(&updates, true))->Attach(elements[0]);
    scene.m_root.Update(0.01f);
    // The first element's animator asks for its removal before its siblings are updated, yet all
    // three still see three children. The removal is carried out after the pass over the children,
    // so their indexes stay valid while it runs.
    EXPECT_EQ((std::vector<int>{3, 3, 3}), seen);
    EXPECT_EQ(2, layer->GetChildCount());
    EXPECT_EQ(elements[1], layer->GetChild(0));
    // A second request for the same child, or one for a stranger, deletes nothing twice.
    EXPECT_EQ(1, layer->ScheduleRemoval(elements[1]));
    EXPECT_EQ(1, layer->ScheduleRemoval(elements[1]));
    // An element can schedule only its direct children: the root is the layer's parent, and
    // elements[2] is the root's grandchild. Both requests are refused.
    EXPECT_EQ(0, layer->ScheduleRemoval(&scene.m_root));
    EXPECT_EQ(0, scene.m_root.ScheduleRemoval(elements[2]));
    scene.m_root.Update(0.01f);
    EXPECT_EQ(1, layer->GetChildCount());
    // A child removed at once while its removal is pending leaves no entry behind.
    EXPECT_EQ(1, layer->ScheduleRemoval(elements[2]));
    layer->RemoveChild(elements[2]);
    // A new element may be given the address of the one just deleted. An entry left in the pending
    // list would then match it and remove the wrong child.
    CGameElement* next = scene.Add(layer, "Next", nullptr, 0, 0, 10, 10);
    scene.m_root.Update(0.01f);
    EXPECT_EQ(next, layer->GetChild(0));
}

// Logs the pointer calls with their coordinates. The value of takes is the answer to a press, so a
// test can make the element accept or decline it.
class CPointerProbe : public CGameElement {
public:
    int OnPointerDown(int x, int y) override
    {
        log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        return takes;
    }
    void OnPointerMove(int x, int y) override
    {
        log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnPointerUp(int x, int y) override
    {
        // The suffix records that the root still names this element as captured during the call,
        // so the capture is cleared after OnPointerUp and not before.
        log.push_back("up " + std::to_string(x) + "," + std::to_string(y) +
                      (GetRoot()->GetCaptured() == this ? " held" : ""));
    }
    int takes = 1;
    std::vector<std::string> log;
};

TEST(GameElement, PressesCaptureAndMovesReachOnlyTheCaptured)
{
    CSoftwareScene scene(800, 480);
    CGameElementRoot& root = scene.m_root;
    CPointerProbe* below = new CPointerProbe;
    below->Create(&root, "Below", nullptr, 480, 320, 100, 100);
    CPointerProbe* above = new CPointerProbe;
    // Above is added last and lies within Below around the same centre, so it is offered the press
    // first.
    above->Create(&root, "Above", nullptr, 480, 320, 50, 50);
    above->takes = 0;

    root.SetPointerPosition(400, 240);
    EXPECT_EQ(1, root.HandlePointer(1));  // the last child is asked first and declines
    EXPECT_EQ(below, root.GetCaptured());
    // Above would also contain this point, but it declined the press and so gets neither the move
    // nor the release.
    root.OnPointerMoveRoot(420, 250);
    root.HandlePointer(0);
    EXPECT_EQ(nullptr, root.GetCaptured());
    EXPECT_EQ((std::vector<std::string>{"down 400,240", "move 420,250", "up 420,250 held"}), below->log);
    EXPECT_EQ((std::vector<std::string>{"down 400,240"}), above->log);

    // Outside every child the root itself is asked, and declines.
    root.SetPointerPosition(10, 10);
    EXPECT_EQ(0, root.HandlePointer(1));

    // Turning input off drops the capture; a disabled element takes nothing.
    root.SetPointerPosition(400, 240);
    EXPECT_EQ(1, root.HandlePointer(1));
    below->SetInputEnabled(0);
    EXPECT_EQ(nullptr, root.GetCaptured());
    EXPECT_EQ(0, root.HandlePointer(1));
    // Removing the captured element (or its parent) drops the capture.
    below->SetInputEnabled(1);
    // Inner sits at the middle of the 100 x 100 parent, which is again (400, 240), so the pointer
    // need not be moved.
    CPointerProbe* inner = new CPointerProbe;
    inner->Create(below, "Inner", nullptr, 50, 50, 20, 20);
    EXPECT_EQ(1, root.HandlePointer(1));
    EXPECT_EQ(inner, root.GetCaptured());
    // The captured element is a child of the one removed, so the root has to check the whole
    // removed subtree. Otherwise it would keep a pointer to a deleted element, and the release
    // below would use it.
    root.RemoveChild(below);
    EXPECT_EQ(nullptr, root.GetCaptured());
    root.HandlePointer(0);
}

TEST(GameElement, ImagesAreCountedAndSizedByTheImageScale)
{
    CSoftwareScene scene(800, 480);
    CKolvarSurface gems, other;
    MakeFlatSurface(gems, 300, 60, kWhite);
    MakeFlatSurface(other, 64, 32, kWhite);
    scene.m_surfaces.Register(&gems);
    scene.m_surfaces.Register(&other);
    scene.m_root.SetImageScale(0.5f);

    CGameElement* a = scene.Add(nullptr, "A", &gems, 10, 10, 0, 0);
    // A size of 0 takes the image's size times the image scale: 300 * 0.5 = 150 and 60 * 0.5 = 30.
    EXPECT_EQ(150, a->GetWidth());
    EXPECT_EQ(30, a->GetHeight());
    // One reference is the test's, from Register, and one the element's.
    EXPECT_EQ(2, scene.m_surfaces.Count(&gems));
    a->SetFrameGrid(5, 1);
    EXPECT_EQ(30, a->GetWidth());
    EXPECT_EQ(30, a->GetHeight());
    // The element is 30 wide after scaling, but the surface keeps its frame width in image pixels:
    // 300 / 5 = 60.
    EXPECT_EQ(60, gems.GetFrameWidth());
    // Frames outside the five cells are clamped: -3 gives 0, and both 5 and 99 give 4.
    for (int frame : {-3, 0, 4, 5, 99}) {
        a->SetFrame(frame);
        EXPECT_EQ(frame < 0 ? 0 : (frame > 4 ? 4 : frame), a->GetFrame());
    }
    a->SetFrameGrid(0, 1);  // no cells: ignored
    EXPECT_EQ(5, a->GetColumns());

    CGameElement* b = scene.Add(a, "B", &gems, 10, 10, 7, 9);
    // An explicit size is used as it is, without the image scale.
    EXPECT_EQ(7, b->GetWidth());
    EXPECT_EQ(3, scene.m_surfaces.Count(&gems));
    // Changing the image moves one reference from the old surface to the new, resets the grid to
    // one column and replaces the explicit 7 x 9 by the scaled 32 x 16.
    b->SetImage(&other);
    EXPECT_EQ(2, scene.m_surfaces.Count(&gems));
    EXPECT_EQ(2, scene.m_surfaces.Count(&other));
    EXPECT_EQ(32, b->GetWidth());
    EXPECT_EQ(16, b->GetHeight());
    EXPECT_EQ(1, b->GetColumns());
    b->SetImage(&other);  // the same image again keeps its reference
    EXPECT_EQ(2, scene.m_surfaces.Count(&other));

    // Create is given no parent here, so the element belongs to no tree and is released by hand.
    // Without an image there are no frames to choose from, and the frame stays 0.
    CGameElement none;
    none.Create(nullptr, "Loose", nullptr, 0, 0, 0, 0);
    none.SetFrame(3);
    EXPECT_EQ(0, none.GetFrame());
    EXPECT_EQ(0, none.GetImageWidth());
    none.Release();

    scene.m_root.RemoveAllChildren();
    EXPECT_EQ(1, scene.m_surfaces.Count(&gems));
    EXPECT_EQ(1, scene.m_surfaces.Count(&other));
    // The test's own references were the last.
    CKolvarSurface* mine = &gems;
    // ReleaseSurface clears the pointer it is given, so it needs a variable and not the address
    // itself.
    EXPECT_EQ(1, scene.m_surfaces.ReleaseSurface(mine));
    EXPECT_EQ(nullptr, mine);
    EXPECT_EQ(0, scene.m_surfaces.Count(&gems));
    gems.Release();
    other.Release();
}

}  // namespace
