// The screen-description factories of the text widget ("text") and the slider ("slider"), with the
// text properties of the child "text".
#include <cstring>

#include "KolvarBitmapFont.h"
#include "Slider.h"
#include "TextWidget.h"
#include "UIXMLLoader.h"

namespace {

// A null text matches nothing, so the result of an attribute lookup can be passed in without a
// check of its own.
bool Is(const char* text, const char* expected)
{
    return text && std::strcmp(text, expected) == 0;
}

// "%d" of the engine's reader: the first number in the text, 0 when it has none.
int ScanNumber(const char* text)
{
    int n = 0;
    if (text)
        CKolvarString(text).Scan(L"%d", &n);
    return n;
}

// The combined values are unions of the single ones: "center-middle" is 0x100 | 0x200 = 0x300 and
// "right-middle" is 0x40000 | 0x200 = 0x40200. A missing or unknown name gives 0.
uint32_t AlignmentFlags(const char* align)
{
    if (Is(align, "left-middle") || Is(align, "middle"))
        return 0x200;
    if (Is(align, "right-middle"))
        return 0x40200;
    if (Is(align, "right"))
        return 0x40000;
    if (Is(align, "center"))
        return 0x100;
    if (Is(align, "center-middle"))
        return 0x300;
    return 0;
}

CKolvarRect ParentRect(CWidget* parent)
{
    CKolvarRect rect;
    if (parent)
        rect = parent->GetLocalRect();
    else
        rect.Set(0, 0, 0, 0);
    return rect;
}

// Runs for new and kept widgets alike. Without a "text" child the widget stays as it is; with one,
// the alignment and display colour are rewritten even when their attributes are absent.
void ReadTextProperties(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CTextWidget* widget)
{
    CKolvarXMLDataNode* text = XMLNodeFindChild(node, "text");
    if (!text)
        return;
    // An empty "$local" is skipped, because scanning it would give 0 and overwrite the text id.
    const char* local = XMLNodeFindAttribute(text, "$local");
    if (local && *local)
        widget->SetTextId(ScanNumber(local));
    const char* value = XMLNodeFindAttribute(text, "$value");
    // The literal text is only a fallback: it is used when the widget shows nothing after the id
    // was applied, so text already on a kept widget stays.
    if (value && widget->GetShownText().GetLength() == 0)
        widget->SetShownText(CKolvarString(value));

    if (IKivoUIResourceProvider* provider = loader->GetResourceProvider()) {
        CKolvarBitmapFont* font = nullptr;
        if (const char* name = XMLNodeFindAttribute(text, "$font")) {
            CKolvarString file(name);
            file.Append(CKolvarString(".fnt"));
            font = provider->GetFont(file);
        }
        // The fallback covers both a missing "$font" and a failed lookup, and its name is passed
        // without the ".fnt" suffix.
        if (!font)
            font = provider->GetFont(CKolvarString("default"));
        widget->SetFont(font);
        // The widget holds its own reference now; the one the lookup gave goes back.
        if (font)
            provider->ReleaseFont(font);
    }

    if (const char* color = XMLNodeFindAttribute(text, "$color"))
        widget->SetColor(loader->ReadColorWithAlpha(color));
    // Read after "$color", since the text colour just set is the default here.
    if (const char* display = XMLNodeFindAttribute(text, "$displaycolor"))
        widget->SetDisplayColor(loader->ReadColorWithAlpha(display));
    else
        widget->SetDisplayColor(widget->GetColor());

    if (const char* type = XMLNodeFindAttribute(text, "$type")) {
        if (Is(type, "input")) {
            widget->SetInputType(1, 255);
        } else if (Is(type, "password")) {
            widget->SetInputType(1, 64);
            widget->SetMasked(true);
        }
        // The title is read only when "$type" is present; a missing "$title" then sets 0.
        widget->SetTitleId(ScanNumber(XMLNodeFindAttribute(text, "$title")));
    }
    // Built from zero, so flags of an earlier load do not linger: "center" with "$multiline" 1
    // gives 0x80100.
    uint32_t flags = AlignmentFlags(XMLNodeFindAttribute(text, "$align"));
    if (XMLNodeGetInt(text, "$multiline", 0) != 0)
        flags |= 0x80000;
    widget->SetAlignment(flags);
}

}  // namespace

CWidget* CUIXMLLoader::LoadTextElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                       CWidget* kept)
{
    // When the cast of a kept widget gives null, no replacement is created and the caller gets
    // null.
    CTextWidget* widget = kept ? CTextWidget::Cast(kept) : nullptr;
    if (!kept) {
        widget = new (std::nothrow) CTextWidget();
        if (!widget)
            return nullptr;
        widget->InitWithFont(loader->GetOwner(), loader->GetResourceProvider(), ParentRect(parent), nullptr);
        widget->SetInputType(0, 0);
    }
    if (widget)
        ReadTextProperties(loader, node, widget);
    return widget;
}

CWidget* CUIXMLLoader::LoadSliderElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent,
                                         CWidget* kept)
{
    CSlider* slider = loader->KeptOrNewElement<CSlider>(parent, kept);
    if (!slider)
        return nullptr;
    if (!kept)
        slider->SetTransparent(false);
    // The slider's current numbers serve as defaults, so an attribute left out keeps what the
    // slider has.
    slider->SetMin(XMLNodeGetFloat(node, "$min-value", slider->GetMin()));
    slider->SetMax(XMLNodeGetFloat(node, "$max-value", slider->GetMax()));
    slider->SetValue(XMLNodeGetFloat(node, "$value", slider->GetValue()));
    return slider;
}
