// The built-in element table: the 24 types in registration order, each with a factory and the
// record of the class it builds, and the two types that build no class of their own (web_view
// nothing at all, an unregistered type a plain transparent widget).
#include <gtest/gtest.h>

#include "LoaderTestSupport.h"
#include "UIXMLLoader.h"
#include "WidgetType.h"

// Checks the element table from two sides: first as the raw arrays the loader hands out, then by
// its effect, when a small document is loaded into a root widget and the finished tree is searched
// by path. Names, factories and type records are parallel, so one index must address the same
// element in all of them. The second test needs the owner's file in place before the load, and
// looks at the tree only once the loader is released.
TEST(ElementFactories, TheTableHoldsTheTypesInRegistrationOrder)
{
    const char* const expected[] = {
        "button",        "toggle_button", "image",          "gradient",     "text",         "page_layout",
        "page_button",   "slidearea",     "grid_layout",    "divider_layout", "ratio_layout", "aspect_layout",
        "anchor_layout", "expand_layout", "frame",          "infinite_list", "running_list", "web_button",
        "slider",        "progressbar",   "web_view",       "pie",          "rotating_image", "bubble",
    };
    const char* const* names = nullptr;
    const CUIElementFactory* factories = nullptr;
    // Asserted, not just expected, because the loop below reads 24 entries of both arrays.
    ASSERT_EQ(24, CUIXMLLoader::GetBuiltInFactories(&names, &factories));
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_STREQ(expected[i], names[i]);
        // This holds for web_view too: its factory exists although loading the element gives no
        // widget.
        EXPECT_NE(nullptr, factories[i].create) << "every type has its factory";
        ASSERT_NE(nullptr, factories[i].type);
    }
    EXPECT_EQ(CWidgetTypes::Frame(), factories[14].type);
    EXPECT_EQ(CWidgetTypes::WebButton(), factories[17].type);
}

TEST(ElementFactories, WebViewBuildsNothingAndAnUnknownTypeAPlainWidget)
{
    CFakeOwner owner;
    // Each parent has a child, which tells the two cases apart: "inside" vanishes along with its
    // web_view, while "child" survives under the plain widget.
    owner.provider.files["t.xml"] =
        "<screen><element type=\"web_view\" name=\"view\"><element type=\"button\" name=\"inside\"/></element>"
        "<element type=\"no_such_kind\" name=\"plain\"><element type=\"frame\" name=\"child\"/></element></screen>";
    CWidget root;
    root.Init(&owner, nullptr, R(0, 0, 800, 480));
    CUIXMLLoader loader;
    ASSERT_EQ(1, loader.Init(&owner, nullptr, nullptr, &root, nullptr, nullptr));
    ASSERT_EQ(1, loader.LoadFileDocument("t.xml"));
    loader.Release();
    EXPECT_EQ(nullptr, root.FindByPath(CKolvarString("//view")));
    EXPECT_EQ(nullptr, root.FindByPath(CKolvarString("//inside")));
    CWidget* plain = root.FindByPath(CKolvarString("//plain"));
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(CWidgetTypes::Widget(), plain->GetType());
    EXPECT_TRUE(plain->IsTransparent());
    CWidget* child = root.FindByPath(CKolvarString("//child"));
    ASSERT_NE(nullptr, child) << "its children are still built";
    EXPECT_EQ(CWidgetTypes::Frame(), child->GetType());
    // The root lives on the stack, so it is shut down but not deleted.
    root.Shutdown();
}
