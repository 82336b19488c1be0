// The text widget: masking, the value apart from the shown text, onchanged and onfinished, editing
// started by a release of pointer 0 inside a focused field, maximum lengths, language numbers,
// colours, fonts shared through the provider, the blinking cursor; and the "text" element.
#include <gtest/gtest.h>

#include "KolvarBitmapFont.h"
#include "KolvarTextInput.h"
#include "TextWidget.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"
#include "UITestSupport.h"
#include "UIXMLLoader.h"

namespace {

typedef std::vector<std::string> Lines;

// Stands in for the language table with three texts, numbers 0 to 2. The tests rely on both the
// texts and the fallback below, so a text added here changes what number 3 yields.
class CTableLanguage : public IKivoUILanguage {
public:
    std::vector<std::string> texts{"zero", "Play", "Name"};
    CKolvarString GetString(int index) override
    {
        // A number on either side of the table gives "X-X" instead of reading past the vector.
        // With three texts, both 3 and -5 end here.
        if (index < 0 || index >= (int)texts.size())
            return CKolvarString("X-X");
        return CKolvarString(texts[index].c_str());
    }
    CKolvarString GetCode() override { return CKolvarString("en"); }
    uint32_t GetFlags() override { return 0; }
};

// Hands out a pointer to its own member, so the owner must outlive the widgets that ask it for
// texts. The fixtures ensure this by deleting the widget tree in TearDown, before their members
// go.
class CLanguageOwner : public CFakeOwner {
public:
    CTableLanguage language;
    IKivoUILanguage* GetLanguage() override { return &language; }
};

// Serves as both the onchanged and the onfinished handler; user is the list to append to, so the
// caller decides which event is recorded where. It records the value from GetText, not the shown
// text, and a sender that is not a text widget leaves "?".
int Note(CWidget* w, void* user)
{
    CTextWidget* t = CTextWidget::Cast(w);
    ((Lines*)user)->push_back(t ? Narrow(t->GetText()) : "?");
    return 1;
}

// Puts one text field under a root widget and logs its two events in separate lists. The field is
// handed to root with AddChild, so TearDown shuts down and deletes root alone.
class Text : public ::testing::Test {
protected:
    Lines changed, finished;
    CLanguageOwner owner;
    CWidget* root = nullptr;
    CTextWidget* field = nullptr;

    void SetUp() override
    {
        // The capture widget is static and shared by all widgets. It is cleared before and after
        // each test, or a pointer to a deleted widget could carry over into the next one.
        CWidget::SetCaptureWidget(nullptr);
        root = new CWidget();
        root->Init(&owner, &owner.provider, R(0, 0, 800, 480));
        field = new CTextWidget();
        // The tests tap at (150, 120), which lies inside this rectangle, and release at (600,
        // 400), which lies outside.
        field->InitWithFont(&owner, &owner.provider, R(100, 100, 300, 140), nullptr);
        field->SetOnChanged(WidgetEventHandler(Note, &changed));
        field->SetOnFinished(WidgetEventHandler(Note, &finished));
        root->AddChild(field);
    }
    void TearDown() override
    {
        root->Shutdown();
        delete root;
        CWidget::SetCaptureWidget(nullptr);
    }
    // Sends a full press and release through root. Both halves matter, because editing starts on
    // the release and only in a field that already has the focus.
    void Tap(int pointer, int x, int y)
    {
        root->RoutePointerDown(pointer, x, y);
        root->RoutePointerUp(pointer, x, y);
    }
    void Type(const std::string& s)
    {
        // The cast keeps a character above 127 from turning into a negative number where char is
        // signed. Characters go in at root, so whether the field takes them depends on its focus
        // and editing state.
        for (char c : s)
            root->RouteCharInput((unsigned char)c);
    }
};

}  // namespace

TEST_F(Text, MaskingAndTheValueApartFromTheShownText)
{
    field->SetMasked(true);
    field->SetText(CKolvarString("abc"));
    EXPECT_EQ("***", Narrow(field->GetShownText()));
    EXPECT_EQ("abc", Narrow(field->GetText()));
    field->SetMasked(false);
    EXPECT_EQ("abc", Narrow(field->GetShownText()));
    // One SetText gives one entry; switching the mask on and off changed only the shown text and
    // reported nothing.
    EXPECT_EQ((Lines{"abc"}), changed);
    // The same value refreshes the shown text and calls nothing.
    field->SetShownText(CKolvarString("other"));
    // SetShownText replaced what is displayed but left the value at "abc". This call therefore
    // sets an equal value: "other" is overwritten, while the count of changes stays at 1.
    field->SetText(CKolvarString("abc"));
    EXPECT_EQ("abc", Narrow(field->GetShownText()));
    EXPECT_EQ(1u, changed.size());
}

TEST_F(Text, EditingTypingAndEnter)
{
    // The second argument is the maximum length, so only five characters of the text typed below
    // are kept. Type 1 also makes the field opaque to pointers, which the taps need.
    field->SetInputType(1, 5);
    EXPECT_FALSE(field->IsTransparent());
    // Pointer 1 focuses but does not edit.
    Tap(1, 150, 120);
    EXPECT_TRUE(field->IsFocused());
    EXPECT_FALSE(field->IsEditing());
    Type("x");
    EXPECT_EQ("", Narrow(field->GetText()));

    Tap(0, 150, 120);
    ASSERT_TRUE(field->IsEditing());
    Type("hello world");  // five at most
    root->Update(0.1f);
    EXPECT_EQ("hello", Narrow(field->GetText()));
    // Five accepted characters give a single onchanged with the final text, not one call for each
    // character.
    EXPECT_EQ((Lines{"hello"}), changed);
    EXPECT_TRUE(finished.empty());
    // Backspace and Enter arrive before the same update and must be handled in order: the "o" goes
    // first, so both events report "hell".
    Type("\b\r");
    root->Update(0.1f);
    EXPECT_EQ((Lines{"hello", "hell"}), changed);
    EXPECT_EQ((Lines{"hell"}), finished) << "Enter: one onfinished with the typed text";
    EXPECT_FALSE(field->IsEditing());
    EXPECT_FALSE(field->IsFocused());
    // A further update must not report the same Enter a second time.
    root->Update(0.1f);
    EXPECT_EQ(1u, finished.size());
    // Back to a label: transparent, and editing ends.
    field->SetInputType(0, 0);
    EXPECT_TRUE(field->IsTransparent());
    // Called on the field directly, since a transparent label would not be hit through root. The
    // result 0 shows that a label does not start editing on a release.
    EXPECT_EQ(0, field->OnPointerUp(0, 10, 10));
}

TEST_F(Text, AReleaseOutsideKeepsTheTypedTextAndEndsEditing)
{
    field->SetInputType(1, 255);
    Tap(0, 150, 120);
    Type("ab");
    // The release arrives at the field although outside it, as a capture would bring it.
    CWidget::SetCaptureWidget(field);
    root->RoutePointerUp(0, 600, 400);
    // No Update runs between typing and this check, so the typed text must already be in the value
    // once the release has ended editing. The empty finished list below shows that leaving the
    // field does not count as Enter.
    EXPECT_EQ("ab", Narrow(field->GetText()));
    EXPECT_FALSE(field->IsEditing());
    EXPECT_EQ(nullptr, CWidget::GetCaptureWidget()) << "focus lost gives the capture back";
    EXPECT_TRUE(finished.empty());
}

TEST_F(Text, LanguageNumbersAndColours)
{
    // The two colours differ so that GetIdleColor reveals which of them is in use.
    field->SetColor(0xFF112233);
    field->SetDisplayColor(0xFF445566);
    struct Case {
        int id;
        // Numbers 3 and -5 lie just past the end and before the start of the three-entry table.
        const char* shown;
    } cases[] = {{1, "Play"}, {2, "Name"}, {3, "X-X"}, {-5, "X-X"}};
    for (const Case& c : cases) {
        field->SetTextId(c.id);
        EXPECT_EQ(c.shown, Narrow(field->GetShownText())) << c.id;
    }
    // A localized label has no value: it is drawn in the display colour.
    EXPECT_EQ("", Narrow(field->GetText()));
    EXPECT_EQ(0xFF445566u, field->GetIdleColor());
    field->SetText(CKolvarString("typed"));
    // With a value set, the idle colour switches from the display colour to the normal one.
    EXPECT_EQ(0xFF112233u, field->GetIdleColor());
    field->SetTitleId(2);
    EXPECT_EQ("Name", Narrow(field->GetTitle()));
}

TEST_F(Text, FontsAreSharedThroughTheProviderAndCopiesKeepTheirValues)
{
    CKolvarBitmapFont* font = new CKolvarBitmapFont();
    owner.provider.Hold(font);  // the provider's own reference
    field->SetFont(font);
    // One reference from Hold and one taken by the field.
    EXPECT_EQ(2, owner.provider.RefsOf(font));
    field->SetInputType(1, 64);
    field->SetMasked(true);
    field->SetText(CKolvarString("secret"));
    field->SetAlignment(0x200);
    // The clone takes its own reference to the font, raising the count to 3, and carries over the
    // mask, value, maximum length and alignment.
    CWidget* copy = field->Clone();
    CTextWidget* t = CTextWidget::Cast(copy);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(font, t->GetFont());
    EXPECT_EQ(3, owner.provider.RefsOf(font));
    EXPECT_EQ("******", Narrow(t->GetShownText()));
    EXPECT_EQ("secret", Narrow(t->GetText()));
    EXPECT_EQ(64, t->GetMaxLength());
    EXPECT_EQ(0x200u, t->GetAlignment());
    EXPECT_EQ(-1, t->GetTitleId());
    // The copy was not added to root, so the test has to shut it down and delete it. Together with
    // SetFont(nullptr) below, this brings the font's count from 3 back to 1.
    copy->Shutdown();
    delete copy;
    field->SetFont(nullptr);
    EXPECT_EQ(1, owner.provider.RefsOf(font));
    // Deleted only after the field has let go of it; otherwise TearDown would shut down a field
    // pointing at a freed font.
    delete font;
}

TEST_F(Text, TheCursorBlinksEveryHalfSecond)
{
    field->SetInputType(1, 255);
    Tap(0, 150, 120);
    ASSERT_TRUE(field->IsEditing());
    struct Step {
        float dt;
        // The update that reaches 0.6 does not wrap the timer. The next one sets it to -0.5
        // instead of 0.7, without adding its own 0.1, and half a second later it is back at 0.
        float timer;
    } steps[] = {{0.3f, 0.3f}, {0.3f, 0.6f}, {0.1f, -0.5f}, {0.5f, 0.0f}};
    for (const Step& s : steps) {
        root->Update(s.dt);
        // Sums such as 0.3f + 0.3f are not exact, hence the tolerance.
        EXPECT_NEAR(s.timer, field->GetBlinkTimer(), 1e-5f);
    }
}

TEST_F(Text, DrawingWithAndWithoutAFontIsHarmless)
{
    CRecordingContext context(800, 480);
    EXPECT_EQ(1, root->Render(&context));
    CKolvarBitmapFont* font = new CKolvarBitmapFont();
    field->SetFont(font);  // unknown to the provider: the widget's own
    field->SetInputType(1, 255);
    field->SetText(CKolvarString("a text much wider than the field it is typed into"));
    Tap(0, 150, 120);
    EXPECT_EQ(1, root->Render(&context));
    // Moves the blink timer on, so the second drawing happens at another point of the cursor's
    // cycle.
    root->Update(0.6f);
    EXPECT_EQ(1, root->Render(&context));
}

namespace {

// Loads text elements from XML kept in the fake provider. The action map is declared after the
// sequence list it points to, so it is destroyed first.
class TextElement : public ::testing::Test {
protected:
    CLanguageOwner owner;
    CUIActionSequenceList sequences;
    CUIActionMap actions;
    CWidget* root = nullptr;
    Lines log;

    void SetUp() override
    {
        actions.SetSequenceList(&sequences);
        actions.Register("note", WidgetEventHandler(Note, &log), 1);
    }
    void TearDown() override
    {
        if (root) {
            root->Shutdown();
            delete root;
        }
        // The widgets go first, because their events may be bound to sequences held in this list.
        sequences.DeleteAll();
    }
    // Loads one text element with the given properties and returns its widget. Each call deletes
    // the previous tree, so a pointer from an earlier call must not be used afterwards.
    CTextWidget* Build(const std::string& text)
    {
        if (root) {
            root->Shutdown();
            delete root;
        }
        owner.provider.files["t.xml"] = "<screen><element name=\"e\" type=\"text\">" + text +
                                        "<events><onchanged action=\"note\"/><onfinished action=\"note\"/></events>"
                                        "</element></screen>";
        root = new CWidget();
        root->Init(&owner, nullptr, R(0, 0, 800, 480));
        CUIXMLLoader loader;
        EXPECT_EQ(1, loader.Init(&owner, &actions, nullptr, root, nullptr, nullptr));
        EXPECT_EQ(1, loader.LoadFileDocument("t.xml"));
        loader.Release();
        return CTextWidget::Cast(root->FindChild(CKolvarString("e"), 0));
    }
};

}  // namespace

TEST_F(TextElement, Properties)
{
    // The title number is -1 when the element has no type, and 0 when it has a type but no title.
    // A "local" text wins over "value", and an unknown alignment counts as 0. Input fields default
    // to 255 characters, password fields to 64.
    struct Case {
        const char* text;
        int inputType, maxLength;
        bool masked, transparent;
        uint32_t alignment;
        const char* shown;
        int titleId;
    } cases[] = {
        {"", 0, 0, false, true, 0, "", -1},
        {"<text value=\"hi\" align=\"center-middle\"/>", 0, 0, false, true, 0x300, "hi", -1},
        {"<text local=\"id 1\" value=\"ignored\" align=\"right\" multiline=\"1\"/>", 0, 0, false, true, 0xC0000,
         "Play", -1},
        {"<text type=\"input\" title=\"2\" align=\"bogus\"/>", 1, 255, false, false, 0, "", 2},
        // Masking rebuilds the shown text from the value, which "value" does not set.
        {"<text type=\"password\" value=\"abcde\"/>", 1, 64, true, false, 0, "", 0},
        {"<text type=\"other\" local=\"9\"/>", 0, 0, false, true, 0, "X-X", 0},
    };
    for (const Case& c : cases) {
        CTextWidget* t = Build(c.text);
        ASSERT_NE(nullptr, t) << c.text;
        EXPECT_EQ(c.inputType, t->GetInputType()) << c.text;
        EXPECT_EQ(c.maxLength, t->GetMaxLength()) << c.text;
        EXPECT_EQ(c.masked, t->IsMasked()) << c.text;
        EXPECT_EQ(c.transparent, t->IsTransparent()) << c.text;
        EXPECT_EQ(c.alignment, t->GetAlignment()) << c.text;
        EXPECT_EQ(c.shown, Narrow(t->GetShownText())) << c.text;
        EXPECT_EQ(c.titleId, t->GetTitleId()) << c.text;
    }
    // The colours, and the display colour following the colour when it is not given.
    CTextWidget* t = Build("<text color=\"102030\" displaycolor=\"80405060\"/>");
    // Six digits give a fully opaque colour, so 102030 becomes 0xFF102030; eight digits bring
    // their own alpha.
    EXPECT_EQ(0xFF102030u, t->GetColor());
    EXPECT_EQ(0x80405060u, t->GetDisplayColor());
    t = Build("<text color=\"102030\"/>");
    EXPECT_EQ(0xFF102030u, t->GetDisplayColor());
    // The events reach the text widget.
    t->SetText(CKolvarString("x"));
    // The log is shared by all the builds above, so this single entry also shows that loading a
    // text does not call onchanged.
    EXPECT_EQ((Lines{"x"}), log);
}
