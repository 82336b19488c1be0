/*
 * Keeps a value and, apart from it, the text that is drawn, and edits the value through a text
 * input created by a release inside the focused field. While that input runs, UpdateSelf copies
 * its text into the value, so onchanged follows the typing, and a commit calls onfinished and then
 * drops the focus. DrawSelf has one path for labels and idle fields and another, with the cursor,
 * for a focused field. The font is either shared through the provider or owned, and that choice
 * decides how it is let go.
 */
#include "TextWidget.h"

#include "KolvarBitmapFont.h"
#include "KolvarGraphicsContext.h"
#include "KolvarTextInput.h"

namespace {

// The blink timer runs from minus this value up to it, and the cursor is drawn while the timer is
// not negative.
const float kBlinkHalf = 0.5f;

}  // namespace

CTextWidget::CTextWidget()
{
    m_glyphs.keep = true;
}

CTextWidget::~CTextWidget()
{
    delete m_input;
    // Only an owned font is freed here. A shared font's reference goes back in DropFont, so
    // Shutdown has to run before the widget is deleted.
    if (m_font && m_ownsFont) {
        m_font->Unload();
        delete m_font;
    }
}

void CTextWidget::BindOnChanged(CWidget* widget, const WidgetEventHandler& h)
{
    if (CTextWidget* t = Cast(widget))
        t->SetOnChanged(h);
}

void CTextWidget::BindOnFinished(CWidget* widget, const WidgetEventHandler& h)
{
    if (CTextWidget* t = Cast(widget))
        t->SetOnFinished(h);
}

int CTextWidget::InitWithFont(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect,
                              CKolvarBitmapFont* font)
{
    int r = CWidget::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    m_color = m_displayColor = 0xFFFFFFFF;
    m_value = m_shown = m_title = CKolvarString();
    m_alignment = 0;
    m_focused = m_masked = m_inputType = 0;
    m_textId = m_titleId = -1;
    m_blink = 0.0f;
    // SetFont asks GetResourceProvider whether the font is shared, so it comes after
    // CWidget::Init, which was handed the provider.
    SetFont(font);
    return 1;
}

// ---- font ----

void CTextWidget::DropFont()
{
    if (!m_font)
        return;
    if (m_ownsFont) {
        m_font->Unload();
        delete m_font;
    } else if (IKivoUIResourceProvider* provider = GetResourceProvider()) {
        // ReleaseFont gets a local copy, so m_font itself is cleared only below, in the same way
        // for both kinds of font.
        CKolvarBitmapFont* font = m_font;
        provider->ReleaseFont(font);
    }
    m_font = nullptr;
    m_ownsFont = false;
}

void CTextWidget::SetFont(CKolvarBitmapFont* font)
{
    // Without this check, setting the same font again would drop it, perhaps deleting it, before
    // storing the pointer.
    if (font == m_font)
        return;
    DropFont();
    m_font = font;
    IKivoUIResourceProvider* provider = GetResourceProvider();
    // A result of 0 from AddRefFont means that the provider does not know the font. A null font is
    // never owned and never reaches the provider.
    m_ownsFont = font && (!provider || provider->AddRefFont(font) == 0);
}

// ---- texts ----

void CTextWidget::SetShownText(const CKolvarString& text)
{
    if (!m_masked) {
        m_shown = text;
        return;
    }
    // One star per unit of GetLength, so "abcd" is shown as "****" and an empty text stays empty.
    CKolvarString stars;
    for (int i = 0; i < text.GetLength(); ++i)
        stars.AppendChar(u'*');
    m_shown = stars;
}

void CTextWidget::SetText(const CKolvarString& text)
{
    // Done before the comparison, so that setting an unchanged value still replaces a localized
    // text that was being shown.
    SetShownText(text);
    if (text.Compare(m_value) == 0)
        return;
    // The value is stored before the call, so the handler reads the new text, and a handler that
    // sets the same text again stops at the comparison instead of recursing.
    m_value = text;
    m_onChanged.Call(this);
}

void CTextWidget::SetMasked(bool masked)
{
    int flag = masked ? 1 : 0;
    if (flag == m_masked)
        return;
    m_masked = flag;
    // Rebuilt from the value, because the stars cannot be turned back into text. A localized text
    // on show gives way to the value.
    SetShownText(m_value);
}

void CTextWidget::SetInputType(int type, int maxLength)
{
    m_inputType = type;
    m_maxLength = maxLength;
    SetTransparent(type == 0);
    // The running input goes without a last copy of its text; the value stays as the last update
    // left it.
    if (type == 0)
        DiscardInput();
}

void CTextWidget::SetTextId(int id)
{
    m_textId = id;
    // With -1 the shown text is left alone, so clearing the number does not bring the value back
    // on screen.
    UpdateTexts();
}

void CTextWidget::SetTitleId(int id)
{
    m_titleId = id;
    UpdateTexts();
}

void CTextWidget::UpdateTexts()
{
    IKivoUIOwner* owner = GetOwner();
    IKivoUILanguage* language = owner ? owner->GetLanguage() : nullptr;
    if (language) {
        // A localized text is only shown: the value, and so the colour rule, stay with what was set.
        if (m_textId != -1)
            SetShownText(language->GetString(m_textId));
        if (m_titleId != -1)
            SetTitle(language->GetString(m_titleId));
    }
    CWidget::UpdateTexts();
}

uint32_t CTextWidget::GetIdleColor() const
{
    // A localized prompt over an empty value is therefore drawn in the display colour.
    return m_value.GetLength() > 0 ? m_color : m_displayColor;
}

// ---- life cycle ----

void CTextWidget::DiscardInput()
{
    delete m_input;
    m_input = nullptr;
}

void CTextWidget::Shutdown()
{
    // DropFont needs the provider to return a shared font, so it runs before the base class shuts
    // down.
    DropFont();
    DiscardInput();
    m_glyphs.DeleteItems();
    CWidget::Shutdown();
}

CWidget* CTextWidget::CreateInstance()
{
    return new (std::nothrow) CTextWidget();
}

void CTextWidget::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CWidget::CopyFrom(other);
    // The base part is copied from a widget of any type; the cast below is valid only for a text
    // widget.
    if (!other->IsKindOf(StaticType()))
        return;
    const CTextWidget* o = static_cast<const CTextWidget*>(other);
    // A font the other widget owns outright cannot be shared: both would delete it.
    SetFont(o->m_ownsFont ? nullptr : o->m_font);
    // Plain assignments rather than SetText, so a copy calls no onchanged handler. The shown text
    // comes over as it is, stars included; focus and a running input do not.
    m_color = o->m_color;
    m_displayColor = o->m_displayColor;
    m_value = o->m_value;
    m_shown = o->m_shown;
    m_onChanged = o->m_onChanged;
    m_onFinished = o->m_onFinished;
    m_textId = o->m_textId;
    m_inputType = o->m_inputType;
    m_masked = o->m_masked;
    m_alignment = o->m_alignment;
    m_maxLength = o->m_maxLength;
    m_blink = 0.0f;
}

// ---- input ----

int CTextWidget::OnPointerDown(int, int, int)
{
    return 1;
}

int CTextWidget::OnPointerUp(int pointer, int x, int y)
{
    if (m_inputType == 0)
        return 0;
    if (pointer != 0 || !m_focused)
        return 1;
    if (ContainsPoint(x, y)) {
        // Puts the value in place of a localized prompt before editing starts.
        SetShownText(m_value);
        DiscardInput();
        m_input = new (std::nothrow) CKolvarTextInput();
        if (!m_input)
            return 1;
        IKivoUIOwner* owner = GetOwner();
        // A limit of 0 or below is passed as 0, since a negative number cast to unsigned would
        // become a huge limit.
        m_input->Attach(owner ? owner->GetApplication() : nullptr, m_value, m_title,
                        m_maxLength > 0 ? (unsigned)m_maxLength : 0u);
        m_input->SetMasked(m_masked);
        m_input->ResetCommit();
        m_blink = 0.0f;
        return 1;
    }
    if (m_input) {
        // The text is copied out because DiscardInput deletes the object holding it. The input is
        // gone before SetText, so an onchanged handler sees the field as no longer editing.
        CKolvarString typed = m_input->m_text;
        DiscardInput();
        SetText(typed);
    }
    OnFocusLost(nullptr);
    return 1;
}

int CTextWidget::OnKeyDown(int)
{
    // The key itself is not used: while editing it is only reported as handled, and the characters
    // arrive through OnCharInput.
    return IsEditing() ? 1 : 0;
}

int CTextWidget::OnCharInput(int character)
{
    if (!IsEditing())
        return 0;
    m_input->OnChar((unsigned)character);
    return 1;
}

void CTextWidget::OnFocusGained(CWidget* previous)
{
    m_focused = 1;
    CWidget::OnFocusGained(previous);
}

void CTextWidget::OnFocusLost(CWidget* next)
{
    m_focused = 0;
    // A capture held by another widget is left untouched.
    if (GetCaptureWidget() == this)
        SetCaptureWidget(nullptr);
    // Text that UpdateSelf or OnPointerUp has not yet taken is lost with the input.
    DiscardInput();
    CWidget::OnFocusLost(next);
}

int CTextWidget::UpdateSelf(float dt)
{
    if (!IsEditing())
        return 1;
    SetText(m_input->m_text);
    // The pointer is tested again because an onchanged handler run by SetText may have ended the
    // editing.
    if (m_input && m_input->m_commit) {
        m_onFinished.Call(this);
        OnFocusLost(nullptr);
    }
    // With steps of 0.25 the timer goes 0, 0.25, 0.5, then -0.5, -0.25 and back to 0: the cursor
    // shows for the first three and hides for the next two.
    if (m_blink < kBlinkHalf)
        m_blink += dt;
    else
        m_blink = -kBlinkHalf;
    return 1;
}

int CTextWidget::DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect)
{
    if (!m_font)
        return 1;
    if (!(m_inputType != 0 && m_focused)) {
        IKivoUIOwner* owner = GetOwner();
        IKivoUILanguage* language = owner ? owner->GetLanguage() : nullptr;
        uint32_t flags = m_alignment | (language ? language->GetFlags() : 0u) | KE_BLT_ALPHA;
        m_font->DrawText(screenRect, context, m_shown, GetIdleColor(), flags, &m_glyphs);
        return 1;
    }
    const CKolvarString cursor("|");
    const int c = (int)m_font->GetTextWidth(cursor, m_alignment);
    const int w = (int)m_font->GetTextWidth(m_shown, m_alignment);
    CKolvarRect textRect = screenRect;
    // Room for the cursor is kept at the right. In a field from 0 to 100 with a cursor 4 wide, a
    // text 120 wide ends at 96 and the cursor starts there; a left-aligned text 60 wide has its
    // cursor at 60.
    textRect.right -= c;
    // A text wider than the field is right-aligned, so its end and the cursor stay in view.
    uint32_t flags = m_alignment | (w > screenRect.Width() ? (uint32_t)KE_TEXT_RIGHT : 0u);
    m_font->DrawText(textRect, context, m_shown, m_color, flags | KE_TEXT_NO_COLOR_TAGS | KE_BLT_ALPHA, nullptr);
    if (m_blink >= 0.0f) {
        CKolvarRect cursorRect = screenRect;
        cursorRect.left = (flags & KE_TEXT_RIGHT) ? textRect.right : screenRect.left + w;
        m_font->DrawText(cursorRect, context, cursor, m_color, m_alignment | KE_TEXT_NO_COLOR_TAGS | KE_BLT_ALPHA,
                         nullptr);
    }
    return 1;
}
