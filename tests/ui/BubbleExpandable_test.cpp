// The bubble's pieces built from its templates, and the expandable button's presets and eased
// resize, directly and from screen descriptions.
#include <gtest/gtest.h>

#include "Bubble.h"
#include "Expandable.h"
#include "LoaderTestSupport.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"
#include "UIXMLLoader.h"

namespace {

// The caller owns the result. Release and delete are separate steps, and TearDown does both for
// each image.
CKolvarSurface* NewImage(int w, int h)
{
    CKolvarSurface* s = CKolvarSurface::New();
    CKolvarSurfaceDesc desc(w, h, KE_PIXELFORMAT_ARGB8888);
    EXPECT_EQ(1, s->Create(nullptr, &desc));
    return s;
}

// "rect@frame" of every image child, first to last.
std::string Pieces(CWidget* w)
{
    std::string out;
    // Children that do not cast to an image widget still add their rect, only without "@frame".
    // That is how the plain label shows up as a bare "0,0,0,0" at the end of the list.
    for (int i = 0; i < w->GetChildren().count; ++i) {
        CImageWidget* piece = CImageWidget::Cast(w->GetChildren().data[i]);
        out += (i ? " " : "") + Rect(w->GetChildren().data[i]->GetRect());
        if (piece)
            out += "@" + std::to_string(piece->GetCurrentFrame());
    }
    return out;
}

// Handlers receive this log as an untyped user pointer, so whatever is registered with them must
// point to a Lines that outlives the widget.
typedef std::vector<std::string> Lines;

// Records the size at the moment of the call. A begin line therefore shows the size before the
// resize and an end line the size after it, as in "begin 100x48" followed by "end 100x50".
int Begin(CWidget* w, void* user)
{
    ((Lines*)user)->push_back("begin " + std::to_string(w->GetWidth()) + "x" + std::to_string(w->GetHeight()));
    return 1;
}

int End(CWidget* w, void* user)
{
    ((Lines*)user)->push_back("end " + std::to_string(w->GetWidth()) + "x" + std::to_string(w->GetHeight()));
    return 1;
}

// Records visibility as the handler sees it, which tells whether the bubble hid itself before or
// after calling out.
int Clicked(CWidget* w, void* user)
{
    ((Lines*)user)->push_back(std::string("click, visible ") + (w->IsVisible() ? "1" : "0"));
    return 1;
}

class BubbleTest : public ::testing::Test {
protected:
    CFakeOwner owner;
    CUIActionSequenceList sequences;
    CUIActionMap actions;
    CWidget root;
    CKolvarSurface* frame = nullptr;
    CKolvarSurface* side = nullptr;
    CKolvarSurface* ends = nullptr;
    Lines log;

    void SetUp() override
    {
        actions.SetSequenceList(&sequences);
        // The screen descriptions refer to these two handlers by name in their onbeginexpand and
        // onendexpand events, so the names here and there must match.
        actions.Register("grow", WidgetEventHandler(Begin, &log), 1);
        actions.Register("grown", WidgetEventHandler(End, &log), 1);
        frame = NewImage(60, 60);  // 3 x 3 cells of 20 px
        // Cut 2 x 2 by the description, this also gives cells of 20 px, so all three images share
        // one cell size.
        side = NewImage(40, 40);
        ends = NewImage(40, 40);
        owner.provider.AddSurface("frame.png", frame);
        owner.provider.AddSurface("side.png", side);
        owner.provider.AddSurface("ends.png", ends);
        root.Init(&owner, &owner.provider, R(0, 0, 800, 480));
    }
    void TearDown() override
    {
        // The widget tree goes down first, so it is finished with the images before they are
        // released and deleted below.
        root.Shutdown();
        sequences.DeleteAll();
        for (CKolvarSurface* s : {frame, side, ends}) {
            s->Release();
            delete s;
        }
    }
    void Load(const std::string& body)
    {
        // Every call uses the same file name, so a second Load in one test would replace the text
        // of the first.
        owner.provider.files["t.xml"] = "<screen>" + body + "</screen>";
        CUIXMLLoader loader;
        // A failed ASSERT returns from Load only; the calling test carries on and must check for
        // the widgets it needs.
        ASSERT_EQ(1, loader.Init(&owner, &actions, nullptr, &root, nullptr, nullptr));
        ASSERT_EQ(1, loader.LoadFileDocument("t.xml"));
        loader.Release();
    }
    // A bubble of 100 x 60 (800 x 480 reference) with the templates, leaving out the numbered one.
    std::string BubbleXml(const char* name, const char* arrow, int without = -1)
    {
        std::string xml = std::string("<element type=\"bubble\" name=\"") + name +
                          "\"><size w=\"0.125\" h=\"0.125\"/><arrow value=\"" + arrow + "\"/>";
        const char* files[] = {"frame.png", "side.png", "ends.png"};
        for (int i = 0; i < 3; ++i) {
            if (i == without)
                continue;
            // The size is relative to the 800 x 480 root: 0.025 x 800 = 20 and 0.041666667 x 480 =
            // 20, so each template is one 20 px cell. The number in the name is the index that
            // GetTemplate takes.
            xml += "<element type=\"image\" name=\"bg" + std::to_string(i) +
                   "_template\"><size w=\"0.025\" h=\"0.041666667\"/><image path=\"" + files[i] +
                   "\" frames_x=\"" + (i ? "2" : "3") + "\" frames_y=\"" + (i ? "2" : "3") + "\"/></element>";
        }
        // The label has no size or image. It stands for a bubble's own content, which the
        // generated pieces must leave in the list.
        return xml + "<element name=\"label\"/></element>";
    }
};

}  // namespace

// Frames of the 3 x 3 image count row by row: 0, 2, 6 and 8 are corners, 4 the centre, 1, 5 and 7
// the top, right and bottom edges. With 20 px corners, the left side has 60 - 2 x 20 = 20 px
// between them, which the arrow fills completely, so no piece with frame 3 appears.
TEST_F(BubbleTest, ArrowLeftUpOnAHundredBySixty)
{
    Load(BubbleXml("b", "left-up"));
    CBubble* bubble = CBubble::Cast(root.FindByPath("b"));
    ASSERT_NE(nullptr, bubble);
    EXPECT_EQ(CBubble::LEFT_UP, bubble->GetArrow());
    EXPECT_EQ("0,0,100,60", Rect(bubble->GetRect()));
    EXPECT_EQ(nullptr, bubble->GetTemplate(0)) << "templates are taken at the first update";
    root.Update(0.0f);
    ASSERT_NE(nullptr, bubble->GetTemplate(0));
    EXPECT_TRUE(bubble->GetTemplate(0)->GetDrawFlags() & CImageWidget::SKIP_ANIMATION);
    // Inserted first each time: the last piece made is the first child; the label stays last.
    EXPECT_EQ("20,40,80,60@7 20,0,80,20@1 80,20,100,40@5 0,20,20,40@0 80,40,100,60@8 0,40,20,60@6 "
              "80,0,100,20@2 0,0,20,20@0 20,20,80,40@4 0,0,0,0",
              Pieces(bubble))
        << "bottom, top, right edges; the arrow at (0, 20) with no edge beside it; corners; centre";
    // Nine pieces come before it: the centre, four corners, three edges and the arrow.
    EXPECT_EQ("label", Narrow(bubble->GetChildren().data[9]->GetName()));
}

TEST_F(BubbleTest, OtherArrowsAndMissingTemplates)
{
    // All three bubbles share one screen, so the single update below builds each of them.
    // "sideways" is not an arrow name and ends up as ARROW_NONE.
    Load(BubbleXml("top", "top-right") + BubbleXml("none", "sideways") + BubbleXml("lacking", "left-up", 2));
    root.Update(0.0f);
    CBubble* top = CBubble::Cast(root.FindByPath("top"));
    ASSERT_NE(nullptr, top);
    // The top side has 100 - 2 x 20 = 60 px between its corners. The arrow takes the last 20, at x
    // 60 to 80, and a shortened edge fills the 40 px before it.
    std::string pieces = Pieces(top);
    EXPECT_NE(std::string::npos, pieces.find("60,0,80,20@1")) << "the top-right arrow at (W - 2tw, 0)";
    EXPECT_NE(std::string::npos, pieces.find("20,0,60,20@1")) << "the edge beside it, width rh = 40";
    // The centre, four corners, three full edges, the shortened top edge, the arrow and the label.
    EXPECT_EQ(11, top->GetChildren().count);
    CBubble* none = CBubble::Cast(root.FindByPath("none"));
    EXPECT_EQ(CBubble::ARROW_NONE, none->GetArrow());
    EXPECT_EQ(10, none->GetChildren().count) << "centre, corners and four full edges, and the label";
    CBubble* lacking = CBubble::Cast(root.FindByPath("lacking"));
    // Only the label is left: the two templates that were present are no longer children either,
    // although nothing was built from them.
    EXPECT_EQ(1, lacking->GetChildren().count) << "a missing template builds nothing";
    EXPECT_EQ(nullptr, lacking->GetTemplate(2));
}

TEST_F(BubbleTest, ClickHidesFirst)
{
    Load(BubbleXml("b", "left-up"));
    CBubble* bubble = CBubble::Cast(root.FindByPath("b"));
    bubble->SetOnClick(Clicked, &log);
    // Clicked before any update, so the callback works without templates or pieces having been
    // made.
    bubble->Click();
    EXPECT_EQ((Lines{"click, visible 0"}), log);
    bubble->SetVisible(true);
    // The templates are taken here; without this update there would be none for the clone to copy.
    root.Update(0.0f);
    CWidget* copy = bubble->Clone();
    CBubble* b = CBubble::Cast(copy);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(CBubble::LEFT_UP, b->GetArrow());
    EXPECT_NE(nullptr, b->GetTemplate(1));
    EXPECT_NE(bubble->GetTemplate(1), b->GetTemplate(1)) << "templates are cloned";
    // The clone was never added to root, so the test has to shut it down and delete it itself.
    copy->Shutdown();
    delete copy;
}

TEST_F(BubbleTest, ExpandablePresets)
{
    // In pixels: the size is 100 x 48, the width presets are 100 and 200, and the only height
    // preset is 0.1041666667 x 480 = 50.
    Load("<element type=\"expand_layout\" name=\"e\"><size w=\"0.125\" h=\"0.1\"/>"
         "<width value=\"0.125\"/><height value=\"0.1041666667\"/><width value=\"0.25\"/>"
         "<transition-time value=\"0.25\"/><events><onbeginexpand action=\"grow\"/>"
         "<onendexpand action=\"grown\"/></events><element name=\"inner\"/></element>");
    CExpandable* e = CExpandable::Cast(root.FindByPath("e"));
    ASSERT_NE(nullptr, e);
    EXPECT_FALSE(e->IsTransparent());
    // The longer of the two lists sets the count, so preset 1 has a width but no height of its
    // own.
    EXPECT_EQ(2, e->GetPresetCount()) << "widths (100, 200) and heights (50)";
    EXPECT_EQ(-1, e->GetPresetIndex());
    CWidget* inner = e->FindChild("inner", 0);
    EXPECT_EQ("0,0,100,48", Rect(inner->GetRect())) << "children fill the rect";
    // With no preset chosen yet, the first update applies preset 0 and calls both handlers, even
    // though only the height changes, from 48 to 50.
    root.Update(0.0f);
    EXPECT_EQ(0, e->GetPresetIndex());
    EXPECT_EQ("0,0,100,50", Rect(e->GetRect()));
    EXPECT_EQ("0,0,100,50", Rect(inner->GetRect()));
    EXPECT_EQ((Lines{"begin 100x48", "end 100x50"}), log);
    log.clear();

    e->SetPreset(-1);
    EXPECT_EQ(0, e->GetPresetIndex()) << "negative gives preset 0";
    EXPECT_TRUE(log.empty()) << "the current preset calls nothing";
    e->AnimateToPreset(0);
    EXPECT_TRUE(log.empty());

    e->AnimateToPreset(1);
    EXPECT_EQ((Lines{"begin 100x50"}), log);
    // Half of the 0.25 s has passed, but the eased progress is only a quarter, as with t squared:
    // 0.5 x 0.5 = 0.25.
    root.Update(0.125f);
    EXPECT_EQ(125, e->GetWidth()) << "halfway: 100 + 0.25 x 100";
    EXPECT_EQ(50, e->GetHeight());
    // The elapsed time now equals the transition time, so the width lands exactly on 200 and the
    // end handler runs once.
    root.Update(0.125f);
    EXPECT_EQ("0,0,200,50", Rect(e->GetRect()));
    EXPECT_EQ((Lines{"begin 100x50", "end 200x50"}), log);

    // Three presets: 5 selects 2.
    CKolvarArray<int> widths, heights;
    // Writing at index count appends, so the array grows by one element each time.
    for (int w : {10, 20, 30})
        widths.SetAtGrow(widths.count, w);
    e->SetPresets(widths, heights);
    e->SetPreset(5);
    EXPECT_EQ(2, e->GetPresetIndex());
    EXPECT_EQ(30, e->GetWidth());
    EXPECT_EQ(50, e->GetHeight()) << "no height presets: the height stays";

    // A transition time of 0 jumps.
    log.clear();
    e->SetTransitionTime(0.0f);
    // Both handlers run inside this call; no update is needed to finish the resize.
    e->AnimateToPreset(0);
    EXPECT_EQ(10, e->GetWidth());
    EXPECT_EQ((Lines{"begin 30x50", "end 10x50"}), log);
}

TEST_F(BubbleTest, ExpandableAnimatedBeforeItsFirstUpdate)
{
    CExpandable e;
    ASSERT_EQ(1, e.Init(nullptr, nullptr, R(0, 0, 10, 10)));
    // The heights stay empty, so the height remains at the initial 10, as the log line "end
    // 200x10" shows.
    CKolvarArray<int> widths, heights;
    widths.SetAtGrow(0, 100);
    widths.SetAtGrow(1, 200);
    e.SetPresets(widths, heights);
    e.SetOnEndExpand(WidgetEventHandler(End, &log));
    e.AnimateToPreset(1);  // as a list does while filling an item, before it is updated
    // The first update would otherwise choose preset 0, as in the test above; a preset already
    // asked for must win over that default.
    e.Update(0.0f);
    EXPECT_EQ(1, e.GetPresetIndex());
    EXPECT_EQ(200, e.GetWidth()) << "ends at the first update, even with dt 0, at the preset asked for";
    EXPECT_FALSE(e.IsResizing());
    EXPECT_EQ((Lines{"end 200x10"}), log);
    CWidget* copy = e.Clone();
    CExpandable* c = CExpandable::Cast(copy);
    EXPECT_EQ(2, c->GetPresetCount());
    // The presets are copied but the current index is not: the clone starts with none chosen
    // although its source is at preset 1.
    EXPECT_EQ(-1, c->GetPresetIndex());
    // Copied onto again, as a list recycles an item, the presets are replaced, not added to.
    c->CopyFrom(&e);
    // Appending instead of replacing would give 4 here.
    EXPECT_EQ(2, c->GetPresetCount());
    EXPECT_EQ(200, c->GetPresetWidthAt(1));
    copy->Shutdown();
    delete copy;
    e.Shutdown();
}
