// The small helpers the menu's sources share to find a page's child widgets and fill them in; each
// one does nothing when the widget is missing or of another kind.
#pragma once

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

}  // namespace MenuWidgets
