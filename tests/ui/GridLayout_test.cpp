// The grid layout: the three arrangements (grid row by row or column by column, list, uniform
// list) with borders and spacings, when it re-arranges, the item template, and the screen loader's
// "grid_layout" and "slidearea" properties.
#include <gtest/gtest.h>

#include "GridLayout.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"
#include "UITestSupport.h"
#include "UIXMLLoader.h"

namespace {

// Tests the grid in two ways: children added by hand to a bare grid, whose resulting rects are
// compared as text, and elements built by the loader from XML, whose settings are read back. In
// the first group settings are made before children are added, because adding a child arranges the
// grid at once, while a changed count waits for the next update. The second group shares an action
// map and a call counter, so that scroll events named in the XML can be seen to arrive.
class Grid : public ::testing::Test {
protected:
    CFakeOwner owner;
    CGridLayout* grid = nullptr;

    void SetUp() override
    {
        grid = new CGridLayout();
        grid->Init(&owner, &owner.provider, R(0, 0, 320, 300));
    }
    void TearDown() override
    {
        grid->Shutdown();
        delete grid;
    }
    // Name and visibility are set before AddChild because that call already arranges. The size
    // given here survives in the list modes, while grid mode replaces it with the cell's.
    CWidget* Add(int w, int h, bool visible = true, const char* name = "")
    {
        CWidget* c = new CWidget();
        c->Init(&owner, &owner.provider, R(0, 0, w, h));
        c->SetName(name);
        c->SetVisible(visible);
        grid->AddChild(c);
        return c;
    }
    std::string RectAt(int i) const { return Rect(grid->GetChildren().data[i]->GetRect()); }
};

}  // namespace

TEST_F(Grid, ThreeColumnsSevenChildrenOneInvisible)
{
    grid->SetColumns(3);
    grid->SetBorder(CGridLayout::BORDER_LEFT, 10);
    grid->SetBorder(CGridLayout::BORDER_RIGHT, 10);
    grid->SetSpacingX(5);
    // Child 3 is invisible: it keeps its 1 x 1 rect and takes no part in the placing, yet its cell
    // stays empty instead of closing up. Child 4 therefore lands in the second column.
    for (int i = 0; i < 7; ++i)
        Add(1, 1, i != 3);
    EXPECT_EQ(96, grid->CellWidth());   // (320 - 20 - 10) / 3
    EXPECT_EQ(100, grid->CellHeight()); // 7 children over 3 columns: 3 rows share 300
    // Columns start 96 + 5 = 101 apart: 10, 111, 212. The division drops a remainder of 2, so the
    // last column ends at 308 and not at the border's 310.
    const char* expected[7] = {"10,0,106,100",   "111,0,207,100",   "212,0,308,100", "0,0,1,1",
                               "10,100,106,200", "111,100,207,200", "212,100,308,200"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], RectAt(i)) << i;
    EXPECT_EQ("0,0,320,300", Rect(grid->GetContentRect()));
}

TEST_F(Grid, OnlyARowCountPlacesColumnByColumn)
{
    // With the column count left at zero, it follows from the children: 5 over 2 rows need 3
    // columns.
    grid->SetRows(2);
    grid->SetRect(R(0, 0, 300, 200));
    for (int i = 0; i < 5; ++i)
        Add(1, 1);
    // Cells of 300 / 3 by 200 / 2: (column, row) = (0,0) (0,1) (1,0) (1,1) (2,0).
    const char* expected[5] = {"0,0,100,100", "0,100,100,200", "100,0,200,100", "100,100,200,200", "200,0,300,100"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], RectAt(i)) << i;
}

TEST_F(Grid, ListModes)
{
    // All cases use left border 2, top border 3 and spacing 4. In the second, column two starts at
    // 2 + 50 + 4 = 56 and row two at 3 + 60 + 4 = 67. The uniform case after it gives the same
    // rects because the widest and tallest children both sit in the first row.
    struct Case {
        int mode, columns, rows;
        std::vector<std::pair<int, int>> sizes;
        std::vector<std::string> rects;
    } cases[] = {
        // One column, 40 and 60 high: the uniform pitch is the tallest plus the spacing.
        {CGridLayout::MODE_UNIFORM_LIST, 1, 0, {{50, 40}, {30, 60}}, {"2,3,52,43", "2,67,32,127"}},
        // Rows of their own sizes; the row's height is its tallest child.
        {CGridLayout::MODE_LIST, 2, 0, {{50, 40}, {30, 60}, {20, 10}}, {"2,3,52,43", "56,3,86,63", "2,67,22,77"}},
        // The last row is incomplete and is placed all the same.
        {CGridLayout::MODE_UNIFORM_LIST, 2, 0, {{50, 40}, {30, 60}, {20, 10}}, {"2,3,52,43", "56,3,86,63", "2,67,22,77"}},
        // Explicit counts offering more cells than children stop at the last child.
        {CGridLayout::MODE_LIST, 3, 3, {{10, 10}}, {"2,3,12,13"}},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh grid without the previous children. The fixture's own SetUp made
        // the first one, and its TearDown frees the last.
        TearDown();
        SetUp();
        grid->SetLayoutMode(c.mode);
        grid->SetColumns(c.columns);
        grid->SetRows(c.rows);
        grid->SetBorder(CGridLayout::BORDER_LEFT, 2);
        grid->SetBorder(CGridLayout::BORDER_TOP, 3);
        grid->SetSpacingX(4);
        grid->SetSpacingY(4);
        for (const auto& s : c.sizes)
            Add(s.first, s.second);
        for (size_t i = 0; i < c.rects.size(); ++i)
            EXPECT_EQ(c.rects[i], RectAt((int)i)) << "mode " << c.mode << " child " << i;
    }
}

TEST_F(Grid, WhenItArranges)
{
    // Neither count: the children stay where they are.
    CWidget* a = Add(7, 7);
    // Moved only after Add, away from the origin, so that any arranging would show.
    a->SetRect(R(5, 5, 12, 12));
    grid->Update(0.1f);
    EXPECT_EQ("5,5,12,12", Rect(a->GetRect()));

    // A count marks it dirty: arranged at the next update.
    grid->SetColumns(1);
    EXPECT_EQ("5,5,12,12", Rect(a->GetRect()));
    grid->Update(0.1f);
    // One child in one column gets a single cell, the whole 320 x 300.
    EXPECT_EQ("0,0,320,300", Rect(a->GetRect()));

    // A spacing or border change alone arranges nothing, even after an update.
    grid->SetBorder(CGridLayout::BORDER_LEFT, 20);
    grid->Update(0.1f);
    EXPECT_EQ("0,0,320,300", Rect(a->GetRect()));
    // Adding a child arranges at once, even without an area.
    grid->SetRect(R(0, 0, 0, 0));
    Add(3, 3);
    // The left border of 20 set earlier shows only now, with the arranging that the new child
    // causes.
    EXPECT_EQ(20, a->GetRect().left);
}

TEST_F(Grid, TheItemTemplateIsTakenAtTheFirstUpdateAndCopiedWithTheSettings)
{
    // The name marks the wrapper, but it is the wrapper's child that becomes the template.
    CWidget* wrapper = Add(10, 10, true, "item_template");
    CWidget* item = new CWidget();
    item->Init(&owner, &owner.provider, R(0, 0, 40, 20));
    item->SetName("item");
    wrapper->AddChild(item);
    EXPECT_EQ(nullptr, grid->GetItemTemplate());
    grid->Update(0.1f);
    EXPECT_EQ(item, grid->GetItemTemplate());
    // Taking the template empties the grid of the wrapper and detaches the item from its parent,
    // so neither is laid out as a child.
    EXPECT_EQ(0, grid->GetChildren().count);
    EXPECT_EQ(nullptr, item->GetParent());

    // The values are set before Clone and read from the copy.
    grid->SetColumns(4);
    grid->SetRows(2);
    grid->SetLayoutMode(CGridLayout::MODE_LIST);
    grid->SetSpacingY(7);
    grid->SetDragThreshold(CKolvarVector2(10, 20));
    CWidget* copy = grid->Clone();
    CGridLayout* g = CGridLayout::Cast(copy);
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(4, g->GetColumns());
    EXPECT_EQ(2, g->GetRows());
    EXPECT_EQ(CGridLayout::MODE_LIST, g->GetLayoutMode());
    EXPECT_EQ(7, g->GetSpacingY());
    EXPECT_EQ(20.0f, g->GetDragThreshold().y);
    EXPECT_TRUE(copy->IsKindOf(CSlideArea::StaticType()));
    // The fixture frees only its own grid, so the copy is shut down and deleted here.
    copy->Shutdown();
    delete copy;
}

namespace {

class ScrollingElements : public ::testing::Test {
protected:
    CFakeOwner owner;
    CUIActionSequenceList sequences;
    CUIActionMap actions;
    CWidget* root = nullptr;
    int calls = 0;

    // The user pointer is the fixture's counter, handed over at registration, so each event that
    // arrives adds one.
    static int Count(CWidget*, void* user)
    {
        ++*(int*)user;
        return 1;
    }
    void SetUp() override
    {
        // The map gets its sequence list before anything is registered or loaded through it.
        actions.SetSequenceList(&sequences);
        actions.Register("scrolled", WidgetEventHandler(Count, &calls), 1);
    }
    void TearDown() override
    {
        // The widget tree goes before the sequences are deleted, so no widget outlives them.
        if (root) {
            root->Shutdown();
            delete root;
        }
        sequences.DeleteAll();
    }
    // Replaces the previous tree, so a pointer from an earlier call is dead after this one.
    // Returns the child named "e" of the new root.
    CWidget* Build(const std::string& body)
    {
        if (root) {
            root->Shutdown();
            delete root;
        }
        owner.provider.files["t.xml"] = "<screen>" + body + "</screen>";
        root = new CWidget();
        root->Init(&owner, nullptr, R(0, 0, 800, 480));
        CUIXMLLoader loader;
        EXPECT_EQ(1, loader.Init(&owner, &actions, nullptr, root, nullptr, nullptr));
        EXPECT_EQ(1, loader.LoadFileDocument("t.xml"));
        loader.Release();
        return root->FindChild(CKolvarString("e"), 0);
    }
};

}  // namespace

TEST_F(ScrollingElements, ScrollThresholdsRoundUpToTens)
{
    // Thresholds are shares of the 800 x 480 screen, taken without sign. The tens are counted by
    // adding 0.99 and rounding: 24 gives 2.4 + 0.99 = 3.39, so 3 tens, and 9.6 gives 1.95, so 2.
    // Zero is an exception and stays 0.
    struct Case {
        const char* scroll;
        float x, y;
        bool enabled;
    } cases[] = {
        {"<scroll enabled=\"1\" threshold_y=\"0.05\"/>", 0, 30, true},  // 24 -> 30
        {"<scroll enabled=\"1\" threshold_y=\"0.02\"/>", 0, 20, true},  // 9.6 -> 20
        // |-20|: an exact ten still steps up (2 + 0.99 rounds to 3).
        {"<scroll enabled=\"0\" threshold_x=\"-0.025\" threshold_y=\"0\"/>", 30, 0, false},
        {"", 0, 0, false},
    };
    for (const Case& c : cases) {
        CWidget* w = Build(std::string("<element name=\"e\" type=\"slidearea\">") + c.scroll + "</element>");
        CSlideArea* area = CSlideArea::Cast(w);
        ASSERT_NE(nullptr, area) << c.scroll;
        EXPECT_EQ(c.x, area->GetDragThreshold().x) << c.scroll;
        EXPECT_EQ(c.y, area->GetDragThreshold().y) << c.scroll;
        // With "scroll" present, enabling must leave the area both non-transparent and with its
        // children not hit; disabled, the two must not hold together.
        EXPECT_EQ(c.enabled, area->IsScrollEnabled()) << c.scroll;
        // Without "scroll" the area stays as made: routing its children itself, hit as a whole.
        if (*c.scroll)
            EXPECT_EQ(c.enabled, area->GetChildrenNotHit() && !area->IsTransparent()) << c.scroll;
        else
            EXPECT_EQ("VE-C", std::string(area->IsVisible() ? "V" : "-") + (area->IsEnabled() ? "E" : "-") +
                                  (area->IsTransparent() ? "T" : "-") + (area->GetChildrenNotHit() ? "C" : "-"));
    }
}

TEST_F(ScrollingElements, GridLayoutProperties)
{
    // Size 1 by 1 fills the 800 x 480 root, so the shares become 0.01 * 800 = 8 and 0.025 * 480 =
    // 12 for the spacings. The border width gives 10 on the left, while the explicit right value
    // replaces it with 0.05 * 800 = 40.
    CWidget* w = Build(
        "<element name=\"e\" type=\"grid_layout\" num_columns=\"3\" num_rows=\"2\" layout_mode=\"uniform_list\">"
        "<size w=\"1\" h=\"1\"/>"
        "<item-spacing horizontal=\"0.01\" vertical=\"0.025\"/>"
        "<border-size width=\"0.0125\" height=\"0.025\" right=\"0.05\"/>"
        "<scroll enabled=\"1\"/>"
        "<events><onbeginscroll action=\"scrolled\"/><onendscroll action=\"scrolled\"/></events>"
        "</element>");
    CGridLayout* g = CGridLayout::Cast(w);
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(3, g->GetColumns());
    EXPECT_EQ(2, g->GetRows());
    EXPECT_EQ(CGridLayout::MODE_UNIFORM_LIST, g->GetLayoutMode());
    // The horizontal spacing is also read through GetBorder, under its own index.
    EXPECT_EQ(8, g->GetBorder(CGridLayout::SPACING_X));
    EXPECT_EQ(12, g->GetSpacingY());
    EXPECT_EQ(10, g->GetBorder(CGridLayout::BORDER_LEFT));
    EXPECT_EQ(40, g->GetBorder(CGridLayout::BORDER_RIGHT));
    EXPECT_EQ(12, g->GetBorder(CGridLayout::BORDER_TOP));
    EXPECT_EQ(12, g->GetBorder(CGridLayout::BORDER_BOTTOM));
    EXPECT_TRUE(g->IsScrollEnabled());
    // Both events name the same action, so one begin and one end make two calls.
    g->BeginScroll();
    g->EndScroll();
    EXPECT_EQ(2, calls);
    // Scroll events reach only the scrolling kinds.
    Build("<element name=\"e\"><events><onbeginscroll action=\"scrolled\"/></events></element>");
    EXPECT_EQ(nullptr, CSlideArea::Cast(root->FindChild(CKolvarString("e"), 0)));
}
