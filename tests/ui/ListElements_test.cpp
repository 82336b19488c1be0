// The screen loader's "infinite_list" and "running_list" elements: their properties, the list
// events, and templates given as child elements.
#include <gtest/gtest.h>

#include <string>

#include "InfiniteList.h"
#include "RunningList.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"
#include "UITestSupport.h"
#include "UIXMLLoader.h"

namespace {

// The fixture loads one-element screens and records list events in a log. The element under test
// must be named "e", since that is the name Build looks up.
class ListElements : public ::testing::Test {
protected:
    CFakeOwner owner;
    CUIActionSequenceList sequences;
    CUIActionMap actions;
    CWidget* root = nullptr;
    std::string log;

    // Static, because the handler takes a plain function and a user pointer; the pointer is the
    // fixture's log. Appending the widget's name shows both who got the event and in what order.
    static int Note(CWidget* w, void* user)
    {
        *(std::string*)user += "[" + Narrow(w->GetName()) + "]";
        return 1;
    }
    void SetUp() override
    {
        actions.SetSequenceList(&sequences);
        // Registered before any Build, so the action name is known when the loader meets it in a
        // description.
        actions.Register("note", WidgetEventHandler(Note, &log), 1);
    }
    void TearDown() override
    {
        // The tree goes before the sequences and the action map that its handlers came from.
        if (root) {
            root->Shutdown();
            delete root;
        }
        sequences.DeleteAll();
    }
    // Each call destroys the previous tree, so pointers from an earlier Build must not be used
    // after it. The result is the element "e".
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

TEST_F(ListElements, InfiniteList)
{
    CWidget* w = Build(
        "<element name=\"e\" type=\"infinite_list\" layout_mode=\"uniform_list\">"
        "<size w=\"1\" h=\"1\"/><item-spacing vertical=\"0.025\"/><scroll enabled=\"1\"/>"
        "<page-size value=\"2\"/>"
        "<events><onloaditem action=\"note\"/><onforgetitem action=\"note\"/>"
        "<onloaditembatch action=\"note\"/><onloadgroup action=\"note\"/></events>"
        "<element name=\"item_template\"><size w=\"1\" h=\"1\"/><element name=\"row\"><size w=\"1\" h=\"0.25\"/></element></element>"
        "</element>");
    CInfiniteList* list = CInfiniteList::Cast(w);
    ASSERT_NE(nullptr, list);
    // A page size of 2 gives a batch of 3, one more than the page.
    EXPECT_EQ(3, list->GetBatchSize());
    EXPECT_EQ(CGridLayout::MODE_UNIFORM_LIST, list->GetLayoutMode());
    // 0.025 of the 480 height is 12.
    EXPECT_EQ(12, list->GetSpacingY());
    EXPECT_TRUE(list->IsScrollEnabled());
    EXPECT_EQ(1, list->GetColumns());
    // The count is set before the first Update, which then loads both items.
    list->SetItemCount(2);
    ASSERT_EQ(1, list->Update(0.0f));
    ASSERT_NE(nullptr, list->GetItemTemplate());
    // Items 0 and 1 report first, then the list itself once. All four events share one action, so
    // the log cannot tell which event sent an entry.
    EXPECT_EQ("[0][1][e]", log);
    // Without "page-size" the batch is 10; the list events reach only infinite lists.
    w = Build("<element name=\"e\" type=\"infinite_list\"/>");
    EXPECT_EQ(10, CInfiniteList::Cast(w)->GetBatchSize());
    log.clear();
    w = Build("<element name=\"e\" type=\"grid_layout\"><events><onloaditem action=\"note\"/></events></element>");
    EXPECT_EQ(nullptr, CInfiniteList::Cast(w));
}

TEST_F(ListElements, RunningList)
{
    struct Case {
        const char* body;
        // expandsTo is 0 for "top" and 1 for "bottom"; an empty value or a missing element also
        // gives 1.
        int max, expandsTo, autoscroll;
        float speed;
    } cases[] = {
        {"", 20, 1, 1, 0.0f},
        {"<max-item-count value=\"5\"/><expands-to value=\"top\"/><autoscroll enabled=\"0\" speed=\"0.5\"/>", 5,
         0, 0, 0.5f},
        {"<expands-to value=\"bottom\"/>", 20, 1, 1, 0.0f},
        {"<expands-to/>", 20, 1, 1, 0.0f},
    };
    for (const Case& c : cases) {
        CRunningList* list =
            CRunningList::Cast(Build(std::string("<element name=\"e\" type=\"running_list\">") + c.body + "</element>"));
        ASSERT_NE(nullptr, list) << c.body;
        EXPECT_EQ(c.max, list->GetMaxItemCount()) << c.body;
        EXPECT_EQ(c.expandsTo, list->GetExpandsTo()) << c.body;
        EXPECT_EQ(c.autoscroll, list->GetAutoscroll() ? 1 : 0) << c.body;
        // An exact float comparison is fine here, because 0 and 0.5 have exact binary forms.
        EXPECT_EQ(c.speed, list->GetAutoscrollTime()) << c.body;
        EXPECT_EQ(CGridLayout::MODE_LIST, list->GetLayoutMode());
    }
    CRunningList* list = CRunningList::Cast(Build(
        "<element name=\"e\" type=\"running_list\"><element name=\"item_template\" type=\"text\"/></element>"));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(1, list->Update(0.0f));
    ASSERT_NE(nullptr, list->GetItemTemplate());
    // The template was written as a child element, but after the first Update it is held apart and
    // does not count as an item.
    EXPECT_EQ(0, list->GetChildren().count);
    // The added clone is renamed from "item_template" to a number. Numbering starts at 1 here,
    // while the infinite list's items start at 0.
    list->AddItem(list->GetItemTemplate()->Clone());
    EXPECT_EQ("1", Narrow(list->GetChildren().data[0]->GetName()));
}

}  // namespace
