// The running list: running names, both growing directions, the maximum, the template taken at the
// first update, Clear and autoscroll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunningList.h"
#include "UITestSupport.h"

namespace {

// Items are added to a running list and the outcome is read from its child order, rectangle and
// scroll offset. AddItem names each item with the next running number, so the names show both the
// order and which items were dropped. The list starts 20 high at the bottom edge of a 400 high
// root, which leaves it room to grow upward. It is a child of the root, and TearDown releases only
// the root. A template added as a child is noticed only by a later Update.
class RunningList : public ::testing::Test {
protected:
    CFakeOwner owner;
    CWidget* root = nullptr;
    CRunningList* list = nullptr;

    void SetUp() override
    {
        root = new CWidget();
        root->Init(&owner, &owner.provider, R(0, 0, 320, 400));
        list = new CRunningList();
        ASSERT_EQ(1, list->Init(&owner, &owner.provider, R(0, 380, 320, 400)));
        root->AddChild(list);
    }
    void TearDown() override
    {
        root->Shutdown();
        delete root;
    }
    // The widget comes back unattached; the caller passes it on to the list.
    CWidget* Item(int height = 50)
    {
        CWidget* w = new CWidget();
        w->Init(&owner, &owner.provider, R(0, 0, 320, height));
        return w;
    }
    // Goes in through AddChild and not AddItem, so it uses up no running number and keeps the name
    // the list looks for.
    CWidget* Template()
    {
        CWidget* t = Item();
        t->SetName(CKolvarString("item_template"));
        list->AddChild(t);
        return t;
    }
    // Follows the child order, which is not the order of adding when the list expands to the top.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        const CKolvarArray<CWidget*>& c = list->GetChildren();
        for (int i = 0; i < c.count; ++i)
            out.push_back(Narrow(c.data[i]->GetName()));
        return out;
    }
};

TEST_F(RunningList, TopDirectionPutsTheNewestFirst)
{
    list->SetExpandsTo(CRunningList::EXPANDS_TO_TOP);
    for (int i = 0; i < 3; ++i)
        list->AddItem(Item());
    EXPECT_EQ((std::vector<std::string>{"3", "2", "1"}), Names());
    // Three items of 50 need more than the list's 20, yet its top stays at 380: in this direction
    // the rectangle does not grow.
    EXPECT_EQ(R(0, 380, 320, 400).top, list->GetRect().top);
    // The oldest is the last child here, so "1" goes and the newer two stay.
    list->RemoveOldest();
    EXPECT_EQ((std::vector<std::string>{"3", "2"}), Names());
    EXPECT_EQ(1, list->GetLayoutMode());
    EXPECT_EQ(1, list->GetColumns());
}

TEST_F(RunningList, MaximumSettlesOneAbove)
{
    struct Case {
        int direction;
        std::vector<std::string> want;
    } cases[] = {{CRunningList::EXPANDS_TO_BOTTOM, {"2", "3", "4"}}, {CRunningList::EXPANDS_TO_TOP, {"4", "3", "2"}}};
    for (const Case& c : cases) {
        list->Clear();
        list->SetExpandsTo(c.direction);
        list->SetMaxItemCount(2);
        // Numbering carries on after Clear. The first round starts from 0 and the second from 4,
        // so there the wanted names become "8", "7", "6".
        const int base = list->GetRunningNumber();
        for (int i = 0; i < 4; ++i)
            list->AddItem(Item());
        std::vector<std::string> want;
        for (const std::string& s : c.want)
            want.push_back(std::to_string(base + std::stoi(s)));
        EXPECT_EQ(want, Names()) << c.direction;
    }
}

TEST_F(RunningList, BottomDirectionGrowsUpwardUntilItFillsItsParent)
{
    // Every item adds its 100 and the spacing of 4. At 332 the list is still lower than its
    // parent, so the fourth item takes the full 104 and ends above the parent's top edge; the
    // fifth and sixth change nothing.
    list->SetSpacingY(4);
    for (int i = 0; i < 6; ++i)
        list->AddItem(Item(100));
    // 20 high, then 124, 228, 332, 436: from then on as high as the parent, no more growth.
    EXPECT_EQ(400 - 436, list->GetRect().top);
    EXPECT_EQ(400, list->GetRect().bottom);
    list->Clear();
    // Clear does not bring back the initial height of 20: the list is left 8 high, still resting
    // on the bottom edge.
    EXPECT_EQ(400 - 8, list->GetRect().top);
    EXPECT_EQ(0u, Names().size());
}

TEST_F(RunningList, TemplateTakenAtTheFirstUpdateThatHasIt)
{
    list->AddItem(Item());
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(1, list->Update(0.0f));
    // No template yet: the item stays, the list does not clear itself.
    EXPECT_EQ((std::vector<std::string>{"1"}), Names());
    EXPECT_EQ(nullptr, list->GetItemTemplate());
    Template();
    ASSERT_EQ(1, list->Update(0.0f));
    ASSERT_NE(nullptr, list->GetItemTemplate());
    // Taking the template empties the list: item "1" goes along with the template child.
    EXPECT_EQ(0u, Names().size());
    // Names continue after Clear; a null item changes nothing.
    list->AddItem(nullptr);
    // Neither the clearing nor the null item moved the number, so the next item is "2".
    EXPECT_EQ(1, list->GetRunningNumber());
    list->AddItem(list->GetItemTemplate()->Clone());
    EXPECT_EQ((std::vector<std::string>{"2"}), Names());
    // With the template already held, a further update must not empty the list again.
    ASSERT_EQ(1, list->Update(0.0f));
    EXPECT_EQ((std::vector<std::string>{"2"}), Names());
}

TEST_F(RunningList, AutoscrollFollowsTheNewest)
{
    // A list as high as its parent: the content grows below and the view follows it.
    list->SetRect(R(0, 0, 320, 400));
    for (int i = 0; i < 12; ++i) {
        list->AddItem(Item(100));
        ASSERT_EQ(1, list->Update(0.0f));
    }
    // Twelve items of 100 make 1200, less the 400 in view: the offset is at the very end of the
    // content.
    EXPECT_EQ(1200 - 400, list->GetScrollY());
    list->SetAutoscroll(false);
    // Moved away from the end first, so that any following of the new item would show as an offset
    // other than 0.
    list->SetScrollY(0);
    list->AddItem(Item(100));
    ASSERT_EQ(1, list->Update(0.0f));
    EXPECT_EQ(0, list->GetScrollY());
    EXPECT_EQ(CWidgetTypes::RunningList(), list->GetType());
    // A copy is a plain grid layout, so code that clones a running list cannot use the result as
    // one. It is in no tree and must be released here.
    CWidget* clone = list->Clone();
    EXPECT_EQ(nullptr, CRunningList::Cast(clone));
    EXPECT_NE(nullptr, CGridLayout::Cast(clone));
    clone->Shutdown();
    delete clone;
}

}  // namespace
