// The layout base: when a layout arranges its children (at once on an added child, at the next
// update after removals or rect changes, only with an area) and what it leaves alone.
#include <gtest/gtest.h>

#include "Layout.h"
#include "UITestSupport.h"

namespace {

// Counts its arrangements.
class CCountingLayout : public CLayout {
public:
    int arranged = 0;
    void UpdateLayout() override { ++arranged; }
};

class LayoutBase : public ::testing::Test {
protected:
    CFakeOwner owner;
    CCountingLayout* layout = nullptr;

    void SetUp() override
    {
        layout = new CCountingLayout();
        layout->Init(&owner, &owner.provider, R(0, 0, 200, 100));
        layout->arranged = 0;
    }
    void TearDown() override
    {
        layout->Shutdown();
        delete layout;
    }
    CWidget* Child(const CKolvarRect& rect)
    {
        CWidget* w = new CWidget();
        w->Init(&owner, &owner.provider, rect);
        layout->AddChild(w);
        return w;
    }
};

}  // namespace

TEST_F(LayoutBase, AnAddedChildArrangesAtOnceEvenWithoutAnArea)
{
    layout->SetRect(R(0, 0, 0, 0));
    layout->Update(0.1f);
    layout->arranged = 0;
    Child(R(0, 0, 10, 10));
    EXPECT_EQ(1, layout->arranged);
    EXPECT_FALSE(layout->IsDirty());
    layout->Update(0.1f);
    EXPECT_EQ(1, layout->arranged);
}

TEST_F(LayoutBase, RemovalsAndRectChangesArrangeOnceAtTheNextUpdate)
{
    CWidget* a = Child(R(0, 0, 10, 10));
    CWidget* b = Child(R(0, 0, 10, 10));
    layout->arranged = 0;
    layout->DeleteChild(a);
    b->SetRect(R(0, 0, 20, 20));  // the child's change reaches the layout through InvalidateLayout
    EXPECT_EQ(0, layout->arranged);
    EXPECT_TRUE(layout->IsDirty());
    layout->Update(0.1f);
    EXPECT_EQ(1, layout->arranged);
    layout->Update(0.1f);
    EXPECT_EQ(1, layout->arranged);

    layout->SetRect(R(0, 0, 300, 100));
    layout->Update(0.1f);
    EXPECT_EQ(2, layout->arranged);
    // SetPosition reports its unchanged rect too: no edge moved, nothing to do.
    layout->SetPosition(0, 0);
    EXPECT_FALSE(layout->IsDirty());
}

TEST_F(LayoutBase, ADirtyLayoutWithoutAnAreaOrHiddenDoesNotArrange)
{
    Child(R(0, 0, 10, 10));
    layout->arranged = 0;
    layout->SetRect(R(0, 0, 0, 100));
    layout->Update(0.1f);
    EXPECT_EQ(0, layout->arranged);
    EXPECT_FALSE(layout->IsDirty());  // dropped; the next rect change marks it again
    layout->SetRect(R(0, 0, 50, 100));
    layout->SetVisible(false);
    layout->Update(0.1f);
    EXPECT_EQ(0, layout->arranged);
    layout->SetVisible(true);
    layout->Update(0.1f);
    EXPECT_EQ(1, layout->arranged);
}

TEST_F(LayoutBase, TheTypeRecordIsALayoutAndAWidget)
{
    EXPECT_EQ(layout, CLayout::Cast(layout));
    EXPECT_TRUE(layout->IsKindOf(CWidget::StaticType()));
    CWidget plain;
    EXPECT_EQ(nullptr, CLayout::Cast(&plain));
}
