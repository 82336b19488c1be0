// The screen loader's image, button and toggle button elements: the widgets they make and the
// properties they read, also onto a widget kept over a reload.
#include <gtest/gtest.h>

#include "Button.h"
#include "ImageWidget.h"
#include "LoaderTestSupport.h"
#include "ToggleButton.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"
#include "UIXMLLoader.h"

namespace {

// Click handler that adds one to the int passed as user.
int Count(CWidget*, void* user)
{
    ++*(int*)user;
    return 1;
}

// Builds screens from XML held in the fake provider, with one shared image and one action that
// counts clicks.
class ButtonElements : public ::testing::Test {
protected:
    CFakeOwner owner;
    CUIActionSequenceList sequences;
    CUIActionMap actions;
    CWidget* root = nullptr;
    CKolvarSurface* image = nullptr;
    int clicks = 0;

    void SetUp() override
    {
        actions.SetSequenceList(&sequences);
        actions.Register("press", WidgetEventHandler(Count, &clicks), 1);
        image = CKolvarSurface::New();
        CKolvarSurfaceDesc desc(64, 32, KE_PIXELFORMAT_RGBA8888);
        ASSERT_EQ(1, image->Create(nullptr, &desc));
        // The provider keeps a reference of its own, so a count of 1 means that no widget holds
        // the image.
        owner.provider.AddSurface("img.png", image);
    }
    void TearDown() override
    {
        // The widgets must let go of the image before it is deleted below.
        Drop();
        sequences.DeleteAll();
        image->Release();
        delete image;
    }
    // Clears root after deleting it, so a test can drop the tree itself and TearDown can call this
    // again.
    void Drop()
    {
        if (root) {
            root->Shutdown();
            delete root;
            root = nullptr;
        }
    }
    // Builds body under a fresh 800 x 480 root; old is the tree of a reload.
    void Build(const std::string& body, CWidget* old = nullptr)
    {
        owner.provider.files["t.xml"] = "<screen>" + body + "</screen>";
        root = new CWidget();
        root->Init(&owner, nullptr, R(0, 0, 800, 480));
        CUIXMLLoader loader;
        EXPECT_EQ(1, loader.Init(&owner, &actions, nullptr, root, nullptr, old));
        EXPECT_EQ(1, loader.LoadFileDocument("t.xml"));
        loader.Release();
    }
    // Looks a widget up by its path and casts it, giving null when the widget found is of another
    // type.
    template <class T>
    T* Find(const char* path)
    {
        return T::Cast(root->FindByPath(CKolvarString(path)));
    }
};

}  // namespace

TEST_F(ButtonElements, ImageProperties)
{
    Build("<element type=\"image\" name=\"plain\"/>"
          "<element type=\"image\" name=\"grid\" keep_aspect=\"1\">"
          "<image path=\"img.png\" frames_x=\"4\" animation_duration=\"2\" frame=\"2\"/>"
          "<skip_clipping value=\"1\"/><skip_clipped_draw value=\"0\"/><blend_color value=\"80FF0000\"/>"
          "</element>"
          "<element type=\"image\" name=\"stepped\"><image path=\"img.png\"/><skip_animation value=\"1\"/>"
          "<animation_frame value=\"1\"/></element>"
          "<element type=\"image\" name=\"missing\"><image path=\"none.png\"/></element>");
    CImageWidget* plain = Find<CImageWidget>("plain");
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ("VET-", FlagText(plain)) << "an image lets hits through";
    EXPECT_EQ(CImageWidget::DRAW, plain->GetDrawFlags());
    EXPECT_EQ(nullptr, plain->GetImage());
    EXPECT_EQ(0.0f, plain->GetFrameDuration()) << "no image child: duration 0";

    CImageWidget* grid = Find<CImageWidget>("grid");
    ASSERT_NE(nullptr, grid);
    EXPECT_EQ(image, grid->GetImage());
    // An animation of 2 seconds spread over 4 frames leaves 0.5 seconds for each.
    EXPECT_FLOAT_EQ(0.5f, grid->GetFrameDuration());
    EXPECT_EQ(2u, grid->GetCurrentFrame());
    // SKIP_ANIMATION comes from naming a frame, as this element has no skip_animation child. The
    // skip_clipped_draw value of 0 adds no flag.
    EXPECT_EQ(CImageWidget::DRAW | CImageWidget::SKIP_ANIMATION | CImageWidget::SKIP_CLIPPING |
                  CImageWidget::KEEP_ASPECT,
              grid->GetDrawFlags());
    EXPECT_EQ(0x80FF0000u, grid->GetBlendColor());

    CImageWidget* stepped = Find<CImageWidget>("stepped");
    ASSERT_NE(nullptr, stepped);
    EXPECT_EQ(CImageWidget::DRAW | CImageWidget::SKIP_ANIMATION, stepped->GetDrawFlags());
    EXPECT_EQ(1u, stepped->GetCurrentFrame());
    EXPECT_EQ(nullptr, Find<CImageWidget>("missing")->GetImage());
    // One reference is the provider's, the others belong to grid and stepped; the element with the
    // unknown path adds none.
    EXPECT_EQ(3, owner.provider.RefsOf(image)) << "the loader's references went back; two widgets hold one";
    Drop();
    EXPECT_EQ(1, owner.provider.RefsOf(image));
}

TEST_F(ButtonElements, ButtonPropertiesAndOnClick)
{
    Build("<element type=\"button\" name=\"ok\" keep_aspect=\"1\"><size w=\"0.125\" h=\"0.125\"/>"
          "<image path=\"img.png\" frame=\"0\"/><cancellable value=\"0\"/><hitarea size=\"1.5\" extra=\"0.5\"/>"
          "<clickdelay value=\"0\"/><flags transparent=\"1\"/>"
          "<events><onclick action=\"press\"/></events></element>"
          "<element type=\"toggle_button\" name=\"sound\"><layout_widgets value=\"1\"/>"
          "<element name=\"up\"/><element name=\"down\"/></element>"
          "<element type=\"image\" name=\"picture\"><events><onclick action=\"press\"/></events></element>");
    CButton* ok = Find<CButton>("ok");
    ASSERT_NE(nullptr, ok);
    EXPECT_EQ("button", Narrow(ok->GetType()->GetName().GetText()));
    EXPECT_EQ("VET-", FlagText(ok)) << "the element's flags come after the button's properties";
    EXPECT_EQ(image, ok->GetImage());
    // Naming frame 0 sets SKIP_ANIMATION just as frame 2 does for the image above.
    EXPECT_EQ(CImageWidget::DRAW | CImageWidget::KEEP_ASPECT | CImageWidget::SKIP_ANIMATION, ok->GetDrawFlags());
    EXPECT_FALSE(ok->IsCancellable());
    EXPECT_FLOAT_EQ(1.5f, ok->GetHitAreaSize());
    EXPECT_FLOAT_EQ(0.5f, ok->GetHitAreaExtra());
    EXPECT_EQ(0.0f, ok->GetClickDelay());
    // The size 0.125 of 800 x 480 is 100 x 60. The factor 1.5 makes it 150 x 90 around the same
    // centre, 25 more on each side and 15 more above and below. The extra 0.5 does not show in
    // this rectangle.
    EXPECT_EQ("-25,-15,125,75", Rect(ok->GetHitRect()));
    ok->OnPointerDown(0, 5, 5);
    // The release at x = 500 is far outside the hit rectangle, which ends at 125. It still clicks
    // because the button is not cancellable, and with a delay of 0 no update is needed first.
    ok->OnPointerUp(0, 500, 5);
    EXPECT_EQ(1, clicks) << "onclick bound; not cancellable, delay 0";

    CToggleButton* sound = Find<CToggleButton>("sound");
    ASSERT_NE(nullptr, sound);
    EXPECT_FALSE(sound->IsTransparent());
    EXPECT_TRUE(sound->GetLayoutWidgets());
    EXPECT_FLOAT_EQ(1.0f, sound->GetHitAreaSize()) << "pressed twice leaves the size as it was";
    EXPECT_EQ(0, sound->IsPressed());
    // No clickdelay is given for this button, so this is the default.
    EXPECT_FLOAT_EQ(0.15f, sound->GetClickDelay());

    EXPECT_TRUE(Find<CImageWidget>("picture") != nullptr);
    EXPECT_EQ(nullptr, Find<CButton>("picture")) << "onclick binds to buttons only";
}

TEST_F(ButtonElements, KeptButtonsTakeTheNewProperties)
{
    Build("<element type=\"button\" name=\"b\" uniquename=\"keep\"><clickdelay value=\"0.5\"/></element>");
    CWidget* old = root;
    CButton* first = Find<CButton>("b");
    ASSERT_NE(nullptr, first);
    // Changed by hand so that the reload has something to reset.
    first->SetTransparent(true);
    // The old tree now belongs to the reload; clearing root keeps it apart from the new one that
    // Build creates.
    root = nullptr;
    // The same uniquename links the two elements. This text names the hit area but no click delay,
    // so the checks can tell properties that are read again from those that are kept.
    Build("<element type=\"button\" name=\"b\" uniquename=\"keep\"><hitarea size=\"2\"/></element>", old);
    CButton* second = Find<CButton>("b");
    EXPECT_EQ(first, second) << "the kept widget is reused";
    EXPECT_FALSE(second->IsTransparent()) << "transparent cleared on a kept button";
    EXPECT_FLOAT_EQ(0.5f, second->GetClickDelay()) << "what the element does not name stays";
    EXPECT_FLOAT_EQ(2.0f, second->GetHitAreaSize());
}
