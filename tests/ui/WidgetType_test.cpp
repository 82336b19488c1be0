// Type records of the 26 widget kinds against an independent table of names and bases, the kind
// tests every pair gives, and the checked casts and ancestor lookups the type macro makes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "UITestSupport.h"
#include "WebView.h"
#include "Widget.h"

namespace {

// A widget reporting any record, standing in for the widget classes.
class CKindWidget : public CWidget {
public:
    // Overriding GetType is enough to pose as any kind, since IsKindOf starts from the record
    // GetType returns. The record is only pointed to, so it must outlive the widget.
    explicit CKindWidget(const CWidgetType* type) : m_type(type) {}
    const CWidgetType* GetType() const override { return m_type; }

private:
    const CWidgetType* m_type;
};

// Classes declared with the macro, in the widget classes' own hierarchy, as they declare themselves.
class CTestImage : public CWidget {
    // The second macro argument picks the record from CWidgetTypes; the macro supplies StaticType,
    // Cast and the GetType override that go with it.
    KIVO_WIDGET_TYPE(CTestImage, Image)
};
class CTestButton : public CTestImage {
    KIVO_WIDGET_TYPE(CTestButton, Button)
};
class CTestToggleButton : public CTestButton {
    KIVO_WIDGET_TYPE(CTestToggleButton, ToggleButton)
};
class CTestPageButton : public CTestToggleButton {
    KIVO_WIDGET_TYPE(CTestPageButton, PageButton)
};
class CTestWebButton : public CTestButton {
    KIVO_WIDGET_TYPE(CTestWebButton, WebButton)
};
class CTestExpandable : public CTestButton {
    KIVO_WIDGET_TYPE(CTestExpandable, Expandable)
};
class CTestBubble : public CTestButton {
    KIVO_WIDGET_TYPE(CTestBubble, Bubble)
};
// The C++ base here is CWidget while the record's base is "layout". Casts follow the records, so
// the two hierarchies need not match step for step.
class CTestSlideArea : public CWidget {
    KIVO_WIDGET_TYPE(CTestSlideArea, SlideArea)
};
class CTestGridLayout : public CTestSlideArea {
    KIVO_WIDGET_TYPE(CTestGridLayout, GridLayout)
};
class CTestInfiniteList : public CTestGridLayout {
    // The second macro adds the static FindAncestor, which only this class needs for the lookups
    // at the end of the file.
    KIVO_WIDGET_TYPE(CTestInfiniteList, InfiniteList)
    KIVO_WIDGET_FIND_ANCESTOR(CTestInfiniteList)
};
class CTestRunningList : public CTestGridLayout {
    KIVO_WIDGET_TYPE(CTestRunningList, RunningList)
};
class CTestPageView : public CWidget {
    // This record is named "page_layout" and shares the base "layout" with "slide_area" without
    // being one, which makes it the negative case for the slide area cast.
    KIVO_WIDGET_TYPE(CTestPageView, PageView)
};

// The base is held as a name, not as a record, so the expected hierarchy does not depend on the
// pointers under test. The record is held as a function so that a test can call it twice and
// compare the results.
struct Kind {
    const char* name;
    const char* base;
    const CWidgetType* (*record)();
};

// The root kind is the one row with a null base. A new kind needs a row here and its chain length
// in IsKindOfEveryPair, or the totals there differ.
const Kind kKinds[] = {
    {"widget", nullptr, CWidgetTypes::Widget},
    {"image", "widget", CWidgetTypes::Image},
    {"button", "image", CWidgetTypes::Button},
    {"toggle_button", "button", CWidgetTypes::ToggleButton},
    {"page_button", "toggle_button", CWidgetTypes::PageButton},
    {"web_button", "button", CWidgetTypes::WebButton},
    {"expandable", "button", CWidgetTypes::Expandable},
    {"bubble", "button", CWidgetTypes::Bubble},
    {"frame", "image", CWidgetTypes::Frame},
    {"gradient", "image", CWidgetTypes::Gradient},
    {"progressbar", "image", CWidgetTypes::ProgressBar},
    {"rotating_image", "image", CWidgetTypes::RotatingImage},
    {"layout", "widget", CWidgetTypes::Layout},
    {"slide_area", "layout", CWidgetTypes::SlideArea},
    {"grid_layout", "slide_area", CWidgetTypes::GridLayout},
    {"infinite_list", "grid_layout", CWidgetTypes::InfiniteList},
    {"running_list", "grid_layout", CWidgetTypes::RunningList},
    {"page_layout", "layout", CWidgetTypes::PageView},
    {"alignment", "layout", CWidgetTypes::Alignment},
    {"aspect_layout", "layout", CWidgetTypes::AspectLayout},
    {"divider", "layout", CWidgetTypes::Divider},
    {"ratio_divider_layout", "layout", CWidgetTypes::RatioDivider},
    {"pie", "widget", CWidgetTypes::Pie},
    {"slider", "widget", CWidgetTypes::Slider},
    {"text_widget", "widget", CWidgetTypes::TextWidget},
    {"web_view", "widget", CWidgetTypes::WebView},
};

// Whether kind a is of kind b, by walking the table's names.
bool TableDerives(const std::string& a, const std::string& b)
{
    std::map<std::string, std::string> base;
    for (const Kind& k : kKinds)
        base[k.name] = k.base ? k.base : "";
    // The name itself is compared first, so a kind derives from itself. From "page_button" the
    // walk visits toggle_button, button, image and widget, then reaches the empty base and ends. A
    // name not in the table gets an empty base from the map and also ends the walk.
    for (std::string at = a; !at.empty(); at = base[at]) {
        if (at == b)
            return true;
    }
    return false;
}

}  // namespace

TEST(WidgetType, RecordsCarryTheirNamesHashesAndBases)
{
    // All records are collected by name before any base is compared, so the order of the table's
    // rows does not matter.
    std::map<std::string, const CWidgetType*> byName;
    for (const Kind& k : kKinds) {
        const CWidgetType* r = k.record();
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(r, k.record()) << "one record per kind";
        EXPECT_EQ(k.name, Narrow(r->GetName().GetText()));
        // The hash kept in the record must equal one computed afresh from the table's name.
        EXPECT_EQ(CKolvarString(k.name).Hash(), r->GetName().GetHash()) << k.name;
        byName[k.name] = r;
    }
    // Bases are compared as pointers: a record has to point at the very record its base's accessor
    // returns, not at an equal copy.
    for (const Kind& k : kKinds)
        EXPECT_EQ(k.base ? byName[k.base] : nullptr, k.record()->GetBase()) << k.name;
}

TEST(WidgetType, IsKindOfEveryPair)
{
    // This counts the pairs the table calls related. The expectation in the loop ties IsKindOf to
    // the table, and the total at the end ties the table to a second, separately written list.
    int yes = 0;
    for (const Kind& a : kKinds) {
        CKindWidget w(a.record());
        for (const Kind& b : kKinds) {
            bool expected = TableDerives(a.name, b.name);
            EXPECT_EQ(expected, w.IsKindOf(b.record())) << a.name << " of kind " << b.name;
            yes += expected;
        }
        // Every chain ends at "widget", so this holds for all kinds; a null kind matches nothing.
        EXPECT_TRUE(w.IsKindOf(CWidget::StaticType()));
        EXPECT_FALSE(w.IsKindOf(nullptr));
    }
    // The lengths of the 26 chains, each kind counted with its bases: the table of the classes.
    const int chains[] = {1, 2, 3, 4, 5, 4, 4, 4, 3, 3, 3, 3, 2, 3, 4, 5, 5, 3, 3, 3, 3, 3, 2, 2, 2, 2};
    // The lengths add up to 81, so 81 of the 26 * 26 = 676 pairs are related, among them each kind
    // with itself.
    int total = 0;
    for (int n : chains)
        total += n;
    EXPECT_EQ(total, yes);
}

TEST(WidgetType, RecordsCompareByContent)
{
    // Both records are new objects named "page_button". The twin also has the real base and counts
    // as the same kind, although its address differs; the other has "button" as its base and does
    // not match.
    CWidgetType twin(CWidgetTypes::ToggleButton(), "page_button");
    CWidgetType otherBase(CWidgetTypes::Button(), "page_button");
    CKindWidget page(CWidgetTypes::PageButton());
    EXPECT_TRUE(page.IsKindOf(&twin));
    EXPECT_FALSE(page.IsKindOf(&otherBase));
    // The twin is not one of the CWidgetTypes records, yet its chain runs through toggle_button to
    // button like the real one.
    CKindWidget twinWidget(&twin);
    EXPECT_TRUE(twinWidget.IsKindOf(CWidgetTypes::Button()));
}

TEST(WidgetType, ChecksCastsAndAncestors)
{
    // These widgets are never initialised or put in a tree; a cast needs only the type record.
    CTestGridLayout grid;
    CTestInfiniteList infinite;
    CTestRunningList running;
    CTestPageView page;
    CTestWebButton web;
    CTestToggleButton toggle;
    CTestPageButton pageButton;
    CTestExpandable expandable;
    CTestBubble bubble;
    CTestImage image;
    // The pointers are compared as void*, so a successful cast must give back the same address,
    // not just something that is not null.
    for (CWidget* w : {(CWidget*)&grid, (CWidget*)&infinite, (CWidget*)&running})
        EXPECT_EQ((void*)w, (void*)CTestSlideArea::Cast(w));
    EXPECT_EQ(nullptr, CTestSlideArea::Cast(&page));
    for (CWidget* w : {(CWidget*)&web, (CWidget*)&toggle, (CWidget*)&pageButton, (CWidget*)&expandable,
                       (CWidget*)&bubble})
        EXPECT_EQ((void*)w, (void*)CTestButton::Cast(w));
    EXPECT_EQ(nullptr, CTestButton::Cast(&image));
    EXPECT_EQ(&pageButton, CTestToggleButton::Cast(&pageButton));
    // Casting down to a more derived kind fails: a toggle button is not a page button, while the
    // reverse on the line before succeeds.
    EXPECT_EQ(nullptr, CTestPageButton::Cast(&toggle));
    EXPECT_EQ(&image, CWidget::Cast(&image));
    EXPECT_EQ(nullptr, CWidget::Cast(nullptr));
    EXPECT_EQ(nullptr, CTestButton::Cast(nullptr));
    EXPECT_EQ(nullptr, CWebView::Cast(nullptr));
    EXPECT_EQ(nullptr, CWebView::Cast(&image)) << "no class is a web view";
    // The web view record exists and can be asked for, though no widget here casts to it.
    EXPECT_EQ(CWidgetTypes::WebView(), CWebView::StaticType());

    // An infinite list holding an item holding a label; the outer list holds the inner one.
    CFakeOwner owner;
    CTestInfiniteList* outer = new CTestInfiniteList();
    CTestInfiniteList* inner = new CTestInfiniteList();
    CWidget* item = new CWidget();
    CWidget* label = new CWidget();
    for (CWidget* w : {(CWidget*)outer, (CWidget*)inner, item, label})
        w->Init(&owner, nullptr, R(0, 0, 1, 1));
    outer->AddChild(inner);
    inner->AddChild(item);
    item->AddChild(label);
    // The label's parent is a plain widget, so the search has to pass it, and it then stops at the
    // nearest list rather than the outermost.
    EXPECT_EQ(inner, CTestInfiniteList::FindAncestor(label));
    EXPECT_EQ(outer, CTestInfiniteList::FindAncestor(inner)) << "the search starts at the parent";
    EXPECT_EQ(nullptr, CTestInfiniteList::FindAncestor(outer));
    EXPECT_EQ(nullptr, CTestInfiniteList::FindAncestor(nullptr));
    EXPECT_EQ(CTestInfiniteList::StaticType(), inner->GetType());
    // Only the outer list is shut down and deleted, as the other three widgets hang under it.
    outer->Shutdown();
    delete outer;
}
