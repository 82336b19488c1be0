// CTextWidget: one line or block of text drawn with a bitmap font: a label, or an input or
// password field. A release of pointer 0 inside a focused field starts editing through the
// engine's text input; the typed text is shown live with a blinking cursor and taken as the value
// at every update; Enter commits (onfinished). Texts may come from the language's table by number.
// A password's value is never printed.
#pragma once

#include "KolvarBitmapFont.h"
#include "Widget.h"

class CKolvarTextInput;

class CTextWidget : public CWidget {
    KIVO_WIDGET_TYPE(CTextWidget, TextWidget)

public:
    // Every field at its initial value, so a widget made by Clone is sound before CopyFrom.
    CTextWidget();
    ~CTextWidget() override;

    // CWidget::Init, then colours 0xFFFFFFFF, empty texts, alignment 0, a label, no language
    // numbers, and the font (may be null). A failure of CWidget::Init is printed and returned.
    virtual int InitWithFont(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect,
                             CKolvarBitmapFont* font);

    // Also the shown text; onchanged only when the value changes.
    void SetText(const CKolvarString& text);
    const CKolvarString& GetText() const { return m_value; }
    // The drawn text: every character "*" while masked.
    void SetShownText(const CKolvarString& text);
    const CKolvarString& GetShownText() const { return m_shown; }
    void SetMasked(bool masked);
    bool IsMasked() const { return m_masked != 0; }
    // 0 a label (transparent to hits, editing ends), other values editable with that many
    // characters at most.
    void SetInputType(int type, int maxLength);
    int GetInputType() const { return m_inputType; }
    int GetMaxLength() const { return m_maxLength; }
    // Language numbers, -1 none; both re-read the texts at once.
    void SetTextId(int id);
    int GetTextId() const { return m_textId; }
    void SetTitleId(int id);
    int GetTitleId() const { return m_titleId; }
    void SetTitle(const CKolvarString& title) { m_title = title; }
    const CKolvarString& GetTitle() const { return m_title; }
    // Shared through the provider: one reference is taken; a font the provider does not know is
    // the widget's own (unloaded and deleted when it goes).
    void SetFont(CKolvarBitmapFont* font);
    CKolvarBitmapFont* GetFont() const { return m_font; }
    void SetColor(uint32_t argb) { m_color = argb; }
    uint32_t GetColor() const { return m_color; }
    void SetDisplayColor(uint32_t argb) { m_displayColor = argb; }
    uint32_t GetDisplayColor() const { return m_displayColor; }
    void SetAlignment(uint32_t flags) { m_alignment = flags; }
    uint32_t GetAlignment() const { return m_alignment; }
    void SetOnChanged(const WidgetEventHandler& h) { m_onChanged = h; }
    const WidgetEventHandler& GetOnChanged() const { return m_onChanged; }
    void SetOnFinished(const WidgetEventHandler& h) { m_onFinished = h; }
    const WidgetEventHandler& GetOnFinished() const { return m_onFinished; }
    static void BindOnChanged(CWidget* widget, const WidgetEventHandler& h);
    static void BindOnFinished(CWidget* widget, const WidgetEventHandler& h);

    // Editable, focused and with a running text input.
    bool IsEditing() const { return m_inputType != 0 && m_focused && m_input; }
    bool IsFocused() const { return m_focused != 0; }
    CKolvarTextInput* GetTextInput() const { return m_input; }
    float GetBlinkTimer() const { return m_blink; }
    // The colour a label or an idle field is drawn in: the colour with a value, else the display
    // colour.
    uint32_t GetIdleColor() const;

    void Shutdown() override;
    CWidget* CreateInstance() override;
    void CopyFrom(const CWidget* other) override;
    void UpdateTexts() override;
    int OnPointerDown(int pointer, int x, int y) override;
    int OnPointerUp(int pointer, int x, int y) override;
    int UpdateSelf(float dt) override;
    int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override;
    int OnKeyDown(int key) override;
    int OnCharInput(int character) override;
    void OnFocusGained(CWidget* previous) override;
    void OnFocusLost(CWidget* next) override;

private:
    void DropFont();
    void DiscardInput();

    int m_inputType = 0;
    int m_masked = 0;
    int m_focused = 0;
    CKolvarString m_value;
    CKolvarString m_shown;
    CKolvarString m_title;
    CKolvarBitmapFont* m_font = nullptr;
    // The provider did not know the font: it is this widget's to delete.
    bool m_ownsFont = false;
    uint32_t m_displayColor = 0xFFFFFFFF;
    uint32_t m_color = 0xFFFFFFFF;
    CKolvarTextInput* m_input = nullptr;
    WidgetEventHandler m_onChanged;
    WidgetEventHandler m_onFinished;
    uint32_t m_alignment = 0;
    float m_blink = 0.0f;
    int m_maxLength = 0;
    int m_textId = -1;
    int m_titleId = -1;
    // The label's glyphs as last laid out, drawn again while nothing they depend on changed.
    CKolvarGlyphBatch m_glyphs;
};
