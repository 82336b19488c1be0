// The infinite list: the initial window, recycling below and above with the view kept steady,
// groups and separators, the automatic batch size, reloads and the loaded flag. Every handler
// writes into one log; the invariants of the window are checked after every update.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Expandable.h"
#include "InfiniteList.h"
#include "UITestSupport.h"

namespace {

// The handlers are static functions that get the fixture back through their user pointer. Tests
// change the list, call Step and compare the log, whose order is part of what is checked.
class InfiniteList : public ::testing::Test {
protected:
    CFakeOwner owner;
    CInfiniteList* list = nullptr;
    std::vector<std::string> log;
    // Both count load events: parentWasList those where the list was found as an ancestor of the
    // item, indexSeen those where the list's index for the item matched its name.
    int parentWasList = 0, indexSeen = 0;

    static int OnLoad(CWidget* w, void* user)
    {
        // The item must already be in the list and carry its index as its name when this runs,
        // since std::stoi throws on a name that is not a number.
        InfiniteList* self = static_cast<InfiniteList*>(user);
        CInfiniteList* l = CInfiniteList::FindAncestor(w);
        self->parentWasList += l == self->list;
        if (l && l->GetItemIndex(w) == std::stoi(Narrow(w->GetName())))
            ++self->indexSeen;
        self->log.push_back("load " + Narrow(w->GetName()));
        return 1;
    }
    static int OnForget(CWidget* w, void* user)
    {
        // The index is logged next to the name because the two can part: during a reload they
        // agree, during the list's shutdown the index is -1.
        InfiniteList* self = static_cast<InfiniteList*>(user);
        self->log.push_back("forget " + Narrow(w->GetName()) + " " +
                            std::to_string(self->list->GetItemIndex(w)));
        return 1;
    }
    static int OnBatch(CWidget* w, void* user)
    {
        int count = 0, first = 0;
        CInfiniteList::Cast(w)->GetBatchInfo(&count, &first);
        static_cast<InfiniteList*>(user)->log.push_back("batch " + std::to_string(count) + " " +
                                                       std::to_string(first));
        return 1;
    }
    static int OnGroup(CWidget* w, void* user)
    {
        InfiniteList* self = static_cast<InfiniteList*>(user);
        // For a header GetItemIndex gives the number of the group, so the second header logs
        // "group 1" whatever its place among the entries.
        self->log.push_back("group " + std::to_string(self->list->GetItemIndex(w)));
        return 1;
    }

    void SetUp() override { Make(480); }
    void TearDown() override
    {
        list->Shutdown();
        delete list;
    }
    // Kept apart from SetUp so that a test can call TearDown and Make to start over with a new
    // list. The handlers are bound again each time.
    void Make(int height)
    {
        list = new CInfiniteList();
        ASSERT_EQ(1, list->Init(&owner, &owner.provider, R(0, 0, 320, height)));
        list->SetOnLoadItem(WidgetEventHandler(&OnLoad, this));
        list->SetOnForgetItem(WidgetEventHandler(&OnForget, this));
        list->SetOnLoadItemBatch(WidgetEventHandler(&OnBatch, this));
        list->SetOnLoadGroup(WidgetEventHandler(&OnGroup, this));
    }
    // Adds a child whose name marks it as a template. This has to happen before the first update,
    // which takes the templates out of the children and clones items from them.
    CWidget* Template(const char* name, int height)
    {
        CWidget* w = new CWidget();
        w->Init(&owner, &owner.provider, R(0, 0, 320, height));
        w->SetName(CKolvarString(name));
        list->AddChild(w);
        return w;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        const CKolvarArray<CWidget*>& c = list->GetChildren();
        for (int i = 0; i < c.count; ++i)
            out.push_back(Narrow(c.data[i]->GetName()));
        return out;
    }
    // Tops relative to the view, by name. Headers share one name and separators another, so each
    // kind collapses into one map entry, and Step leaves both out of its comparison.
    std::map<std::string, int> ScreenTops() const
    {
        std::map<std::string, int> out;
        const CKolvarArray<CWidget*>& c = list->GetChildren();
        for (int i = 0; i < c.count; ++i)
            out[Narrow(c.data[i]->GetName())] = c.data[i]->GetRect().top - list->GetScrollY();
        return out;
    }
    // One update with the invariants: item names consecutive, at most 5B entries plus separators,
    // and every item that stays keeps its place on screen.
    void Step()
    {
        // The snapshot is taken after the test has scrolled, so only movement caused by the update
        // itself counts. When entries above are removed, the tops and the scroll position must
        // change by the same amount.
        const std::map<std::string, int> before = ScreenTops();
        ASSERT_EQ(1, list->Update(0.0f));
        const std::vector<std::string> names = Names();
        // -1 means that no item has been met yet; the window may begin at any index, but from
        // there on the names must rise by one.
        int last = -1;
        for (const std::string& n : names) {
            if (n == "group" || n == "separator")
                continue;
            const int i = std::stoi(n);
            if (last >= 0)
                EXPECT_EQ(last + 1, i) << "after " << last;
            last = i;
        }
        EXPECT_LE((int)names.size(), 5 * list->GetBatchSize() + list->GetSeparatorCount());
        const std::map<std::string, int> after = ScreenTops();
        for (const auto& kv : after) {
            auto it = before.find(kv.first);
            if (it != before.end() && kv.first != "group" && kv.first != "separator")
                EXPECT_EQ(it->second, kv.second) << "item " << kv.first << " moved on screen";
        }
    }
    std::string Joined(size_t from = 0) const
    {
        std::string out;
        for (size_t i = from; i < log.size(); ++i)
            out += (out.empty() ? "" : ",") + log[i];
        return out;
    }
};

TEST_F(InfiniteList, FewEntriesMakeOneBatch)
{
    Template("item_template", 100);
    list->SetItemCount(3);
    Step();
    EXPECT_EQ("load 0,load 1,load 2,batch 3 0", Joined());
    EXPECT_EQ(3, parentWasList);
    EXPECT_EQ(3, indexSeen);
    // Outside a handler the list no longer knows an index for the item and answers -1.
    EXPECT_EQ(-1, list->GetItemIndex(list->GetChildren().data[0]));
    // Nothing new to load: no empty batch is reported.
    Step();
    Step();
    EXPECT_EQ(4u, log.size());
}

TEST_F(InfiniteList, WindowRecyclesBelowAndAbove)
{
    Template("item_template", 100);
    list->SetItemCount(100);
    Step();
    ASSERT_EQ(50u, Names().size());
    EXPECT_EQ("0", Names().front());
    EXPECT_EQ("49", Names().back());
    // The first fill loads five batches of ten at once but reports them as a single batch of 50.
    EXPECT_EQ("batch 50 0", log.back());
    // Child 40 (top 4000) not yet in view: nothing moves.
    list->SetScrollY(4000 - 480);
    // The view ends at 3520 + 480 = 4000, exactly where child 40 starts, so none of it shows yet.
    // One pixel more brings it into view.
    size_t mark = log.size();
    Step();
    EXPECT_EQ(mark, log.size());
    // Its top comes into view: entries 0..9 are forgotten and refilled as 50..59.
    list->SetScrollY(4000 - 479);
    Step();
    // Each forget is followed at once by the load that reuses the widget, and the batch is
    // reported once at the end.
    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += "forget " + std::to_string(i) + " " + std::to_string(i) + ",load " + std::to_string(50 + i) + ",";
    expected += "batch 10 50";
    EXPECT_EQ(expected, Joined(mark));
    EXPECT_EQ("10", Names().front());
    EXPECT_EQ("59", Names().back());
    EXPECT_EQ(10, list->GetFirstEntry());
    // Ten entries of 100 pixels left above the view, so the scroll position drops by 1000, from
    // 3521 to 2521, and the picture stands still.
    EXPECT_EQ(4000 - 479 - 1000, list->GetScrollY());
    // Back to the top of the window: the batch above is loaded from the bottom's widgets.
    mark = log.size();
    list->SetScrollY(0);
    Step();
    // Going up, the work runs backwards: the last widget, 59, becomes 9, the entry next to the
    // window, and so on up to 0.
    EXPECT_EQ("forget 59 59", log[mark]);
    EXPECT_EQ("load 9", log[mark + 1]);
    EXPECT_EQ("batch 10 0", log.back());
    EXPECT_EQ("0", Names().front());
    EXPECT_EQ("49", Names().back());
    EXPECT_EQ(0, list->GetFirstEntry());
    // At the very top nothing more is loaded above.
    mark = log.size();
    list->SetScrollY(0);
    Step();
    EXPECT_EQ(mark, log.size());
    // Scrolled to the end step by step, the window stops at the last entry.
    for (int k = 0; k < 40; ++k) {
        // Forty moves of 400 ask for 16000 pixels, more than the 10000 of all hundred entries, so
        // the end is surely reached.
        list->SetScrollY(list->GetScrollY() + 400);
        Step();
    }
    EXPECT_EQ("99", Names().back());
    EXPECT_EQ(50u, Names().size());
}

TEST_F(InfiniteList, RecyclingFallsBackToCloneWhenTheShapeDiffers)
{
    // The group template has a child, the item template none: a header's widget becomes an item.
    CWidget* group = Template("group_template", 50);
    CWidget* inner = new CWidget();
    inner->Init(&owner, &owner.provider, R(0, 0, 10, 10));
    CWidget* wrapper = new CWidget();
    wrapper->Init(&owner, &owner.provider, R(0, 0, 320, 50));
    // The header ends up with one child, the wrapper, and the item template with none. The count
    // at the end of the test relies on that difference.
    wrapper->AddChild(inner);
    group->AddChild(wrapper);
    Template("item_template", 100);
    CKolvarArray<int> sizes;
    for (int i = 0; i < 10; ++i)
        sizes.SetAtGrow(i, 9);
    // Ten groups of nine items plus a header each make 100 entries, but the items are numbered
    // without the headers, so the last one is 89.
    list->SetGroupSizes(sizes);
    EXPECT_EQ(100, list->GetItemCount());
    Step();
    ASSERT_EQ("group", Names().front());
    for (int k = 0; k < 60; ++k) {
        list->SetScrollY(list->GetScrollY() + 300);
        Step();
    }
    EXPECT_EQ("89", Names().back());
    const CKolvarArray<CWidget*>& c = list->GetChildren();
    // The number of children shows which template a widget has the shape of, so a widget reused
    // under the wrong name would be caught here.
    for (int i = 0; i < c.count; ++i)
        EXPECT_EQ(Narrow(c.data[i]->GetName()) == "group" ? 1 : 0, c.data[i]->GetChildren().count) << i;
}

TEST_F(InfiniteList, GroupsAndSeparators)
{
    Template("group_template", 30);
    Template("item_template", 100);
    Template("item_separator_template", 2);
    CKolvarArray<int> sizes;
    sizes.SetAtGrow(0, 2);
    sizes.SetAtGrow(1, 3);
    list->SetGroupSizes(sizes);
    // Two headers and 2 + 3 items make 7 entries. Separators are not counted, and they stand only
    // between items of the same group: one in the first, two in the second, 3 in all.
    EXPECT_EQ(7, list->GetItemCount());
    Step();
    const std::vector<std::string> want = {"group", "0", "separator", "1", "group", "2", "separator", "3",
                                           "separator", "4"};
    EXPECT_EQ(want, Names());
    EXPECT_EQ(3, list->GetSeparatorCount());
    // The batch reports 5 items from item 0, leaving out the headers, which have their own event
    // at their place in the order.
    EXPECT_EQ("group 0,load 0,load 1,group 1,load 2,load 3,load 4,batch 5 0", Joined());
    // A full window with separators does not report empty batches at every update.
    const size_t mark = log.size();
    Step();
    EXPECT_EQ(mark, log.size());
}

TEST_F(InfiniteList, SeparatorsLeaveWithTheirItems)
{
    Template("item_template", 100);
    Template("item_separator_template", 4);
    list->SetItemCount(100);
    Step();
    // 50 items have 49 gaps, so the list has 99 children. The limit in Step allows for this by
    // adding the separator count.
    EXPECT_EQ(49, list->GetSeparatorCount());
    EXPECT_EQ(99u, Names().size());
    // 80 moves of 300 go well beyond the roughly 10400 pixels of items and separators. A separator
    // height missing from the scroll correction would show in Step as items that moved.
    for (int k = 0; k < 80; ++k) {
        list->SetScrollY(list->GetScrollY() + 300);
        Step();
    }
    EXPECT_EQ("99", Names().back());
    for (int k = 0; k < 80; ++k) {
        list->SetScrollY(list->GetScrollY() - 300);
        Step();
    }
    EXPECT_EQ("0", Names().front());
    EXPECT_EQ(0, list->GetFirstEntry());
}

TEST_F(InfiniteList, AutomaticBatchSize)
{
    struct Case {
        // The automatic size is the number of whole items that fit in the height plus one: 480 /
        // 100 gives 4 + 1 and 480 / 200 gives 2 + 1. A template without height gives 10. A size
        // set by hand is raised to at least 3, so 2 becomes 3 and 7 stays.
        int itemHeight, set, want;
    } cases[] = {{100, -1, 5}, {200, -1, 3}, {0, -1, 10}, {100, 2, 3}, {100, 7, 7}};
    for (const Case& c : cases) {
        TearDown();
        Make(480);
        Template("item_template", c.itemHeight);
        list->SetBatchSize(c.set);
        // Called directly so that the batch size is settled without loading a single item.
        list->TakeTemplates();
        EXPECT_EQ(c.want, list->GetBatchSize()) << c.itemHeight << " " << c.set;
    }
    // An expandable template counts with its first height preset.
    TearDown();
    Make(480);
    CExpandable* e = new CExpandable();
    e->Init(&owner, &owner.provider, R(0, 0, 320, 300));
    e->SetName(CKolvarString("item_template"));
    CKolvarArray<int> w, h;
    w.SetAtGrow(0, 320);
    w.SetAtGrow(1, 320);
    h.SetAtGrow(0, 120);
    h.SetAtGrow(1, 300);
    // The first preset of 120 gives 480 / 120 + 1 = 5. The widget's own height of 300 would fit
    // only once and fall short of that.
    e->SetPresets(w, h);
    list->AddChild(e);
    list->SetBatchSize(0);
    list->TakeTemplates();
    EXPECT_EQ(5, list->GetBatchSize());
    // Once the templates are taken the automatic size can no longer be asked for.
    list->SetBatchSize(-1);
    EXPECT_EQ(5, list->GetBatchSize());
}

TEST_F(InfiniteList, ReloadEmptiesAndRefills)
{
    Template("item_template", 100);
    list->SetItemCount(4);
    Step();
    size_t mark = log.size();
    // Setting the same count again is no reload, so nothing is logged.
    list->SetItemCount(4);
    Step();
    EXPECT_EQ(mark, log.size());
    list->RequestReload();
    Step();
    // A reload empties the list from the last item to the first and resets the count to 0. Nothing
    // is loaded again until a new count is set.
    EXPECT_EQ("forget 3 3,forget 2 2,forget 1 1,forget 0 0", Joined(mark));
    EXPECT_EQ(0, list->GetItemCount());
    EXPECT_EQ(0u, Names().size());
    mark = log.size();
    list->SetItemCount(2);
    Step();
    EXPECT_EQ("load 0,load 1,batch 2 0", Joined(mark));
}

TEST_F(InfiniteList, LoadedFlagHidesItems)
{
    CLogWidget* item = new CLogWidget();
    item->Init(&owner, &owner.provider, R(0, 0, 320, 100));
    item->SetName(CKolvarString("item_template"));
    item->id = 0xff00ff00;
    list->AddChild(item);
    list->SetItemCount(3);
    Step();
    EXPECT_EQ("0", Names().front());
    EXPECT_TRUE(list->IsLoaded());
    // The context records what is drawn as lines of text, and each item in view adds one that
    // starts with "fill ".
    CRecordingContext shown(320, 480);
    EXPECT_EQ(1, list->Draw(&shown, R(0, 0, 320, 480)));
    int fills = 0;
    for (const std::string& line : shown.log)
        fills += line.rfind("fill ", 0) == 0;
    EXPECT_EQ(3, fills);
    list->SetLoaded(false);
    CRecordingContext hidden(320, 480);
    // Drawing still succeeds while the flag is off, but no item may leave a line. rfind with
    // position 0 only matches at the start of the line.
    EXPECT_EQ(1, list->Draw(&hidden, R(0, 0, 320, 480)));
    for (const std::string& line : hidden.log)
        EXPECT_NE(0u, line.rfind("fill ", 0)) << line;
    EXPECT_EQ(CWidgetTypes::InfiniteList(), list->GetType());
    EXPECT_TRUE(CGridLayout::Cast(list) != nullptr);
    // A clone of the list is a plain grid layout.
    CWidget* clone = list->Clone();
    ASSERT_TRUE(clone != nullptr);
    EXPECT_EQ(nullptr, CInfiniteList::Cast(clone));
    EXPECT_NE(nullptr, CGridLayout::Cast(clone));
    clone->Shutdown();
    delete clone;
}

TEST_F(InfiniteList, ShutdownForgetsEveryItem)
{
    Template("item_template", 100);
    list->SetItemCount(2);
    Step();
    const size_t mark = log.size();
    list->Shutdown();
    // At shutdown the items go from first to last, the opposite of a reload, and their index can
    // no longer be asked for.
    EXPECT_EQ("forget 0 -1,forget 1 -1", Joined(mark));
    // TearDown shuts the list down once more, so it is initialised again first.
    list->Init(&owner, &owner.provider, R(0, 0, 320, 480));
}

}  // namespace
