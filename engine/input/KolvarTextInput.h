// CKolvarTextInput: the line editor behind an editable text field. It takes the typed characters
// of the application's OnChar, keeps the text within the field's maximum length and reports a
// commit (Enter or Return) through its commit counter, which the widget reads with the text.
#pragma once

#include "KolvarString.h"

class IKolvarApplication;

class CKolvarTextInput {
public:
    CKolvarTextInput();
    virtual ~CKolvarTextInput();

    // One typed character, a byte value as the application's OnChar delivers it.
    virtual void OnChar(unsigned ch);
    // Both end the committed state; the text stays.
    virtual void ResetCommit();
    void Clear();

    // Returns 1.
    int Attach(IKolvarApplication* application, const CKolvarString& text, const CKolvarString& name,
               unsigned maxLength);
    void SetMasked(int masked) { m_masked = masked; }

    CKolvarTextInput(const CKolvarTextInput&) = delete;
    CKolvarTextInput& operator=(const CKolvarTextInput&) = delete;

    CKolvarString m_text;
    CKolvarString m_name;
    CKolvarString m_maskedText;  // scratch copy for showing a password field
    unsigned m_maxLength;
    int m_commit;                // 0 while editing, 1 after Enter or Return
    int m_masked;
    unsigned long m_window;      // the application's X window
    IKolvarApplication* m_application;
};
