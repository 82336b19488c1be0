// The small helpers the menu's sources share to find a page's child widgets and fill them in; each
// one does nothing when the widget is missing or of another kind.
#pragma once

#include "KolvarBitmapFont.h"
#include "KolvarString.h"
#include "TextWidget.h"
#include "ToggleButton.h"
#include "Widget.h"

namespace MenuWidgets {

// The descendant of that name (to any depth unless told), or null; null parent gives null.
inline CWidget* Child(CWidget* parent, const char* name, int depth = -1)
{
    return parent ? parent->FindChild(CKolvarString(name), depth) : nullptr;
}

inline void SetText(CWidget* widget, const CKolvarString& text)
{
    if (CTextWidget* textWidget = CTextWidget::Cast(widget))
        textWidget->SetText(text);
}

inline CKolvarString Decimal(int value)
{
    CKolvarString text;
    text.FromInt(value);
    return text;
}

inline void SetNumber(CWidget* widget, int value)
{
    SetText(widget, Decimal(value));
}

inline void SetChildText(CWidget* parent, const char* name, const CKolvarString& text)
{
    SetText(Child(parent, name), text);
}

inline void SetChildNumber(CWidget* parent, const char* name, int value)
{
    SetNumber(Child(parent, name), value);
}

inline void SetChildVisible(CWidget* parent, const char* name, bool visible)
{
    if (CWidget* widget = Child(parent, name))
        widget->SetVisible(visible);
}

// The toggle's state as given (a toggle may have more than two).
inline void SetChildToggle(CWidget* parent, const char* name, int state)
{
    if (CToggleButton* toggle = CToggleButton::Cast(Child(parent, name)))
        toggle->SetState(state);
}

// The toggle on (state 1) for any non-zero value, else off.
inline void SetToggle(CWidget* toggle, int on)
{
    if (CToggleButton* button = CToggleButton::Cast(toggle))
        button->SetState(on ? 1 : 0);
}

// The format (a menu text with one %s) filled in with the value.
inline CKolvarString Formatted(const CKolvarString& format, const CKolvarString& value)
{
    CKolvarString text;
    text.FormatUtf16(format.GetBuffer(), value.GetBuffer());
    return text;
}

// The longest start of text that fits width with the ellipsis after it, or text itself when it
// fits whole; spaces before the ellipsis go, and a surrogate pair is never split.
inline CKolvarString FittedText(CKolvarBitmapFont* font, uint32_t flags, const CKolvarString& text, int width)
{
    if (!font || width <= 0 || static_cast<int>(font->GetTextWidth(text, flags)) <= width)
        return text;
    const CKolvarString ellipsis(u"\u2026");
    const char16_t* units = text.GetBuffer();
    // The widest fitting start, by halving: a longer start is never narrower.
    int low = 0, high = text.GetLength();
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        CKolvarString tried = CKolvarString::Mid(text, 0, mid);
        tried.Append(ellipsis);
        if (static_cast<int>(font->GetTextWidth(tried, flags)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    int keep = low;
    if (keep > 0 && units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF)
        --keep;
    while (keep > 0 && units[keep - 1] == u' ')
        --keep;
    CKolvarString fitted = CKolvarString::Mid(text, 0, keep);
    fitted.Append(ellipsis);
    return fitted;
}

// A name in a label of fixed width: cut with an ellipsis where it is wider than the label (a
// label without a font or a size yet shows it whole).
inline void SetFittedText(CWidget* widget, const CKolvarString& text)
{
    CTextWidget* label = CTextWidget::Cast(widget);
    if (!label)
        return;
    label->SetText(FittedText(label->GetFont(), label->GetAlignment(), text, label->GetRect().Width()));
}

inline void SetChildFittedText(CWidget* parent, const char* name, const CKolvarString& text)
{
    SetFittedText(Child(parent, name), text);
}

}  // namespace MenuWidgets
