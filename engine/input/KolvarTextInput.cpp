/*
 * Edits m_text one character at a time until Enter or Return sets m_commit, which then blocks
 * input until it is cleared.
 */
#include "KolvarTextInput.h"

#include "KolvarApplication.h"
#include "KolvarStatus.h"

CKolvarTextInput::CKolvarTextInput()
    : m_maxLength(0), m_commit(0), m_masked(0), m_window(0), m_application(nullptr) {}

CKolvarTextInput::~CKolvarTextInput() {}

// Leaves m_commit and m_masked as they were; a pending commit still has to be cleared separately.
int CKolvarTextInput::Attach(IKolvarApplication* application, const CKolvarString& text,
                             const CKolvarString& name, unsigned maxLength) {
    m_maxLength = maxLength;
    m_text = text;
    m_name = name;
    m_application = application;
    m_window = application ? (unsigned long)application->GetWindow() : 0;
    return KE_OK;
}

void CKolvarTextInput::OnChar(unsigned ch) {
    // Once committed, even a backspace is dropped, so the text read with the commit stays as
    // entered.
    if (m_commit != 0) return;
    if (ch == 13 || ch == 10) {
        m_commit = 1;
        return;
    }
    if (ch == 8) {
        int length = m_text.GetLength();
        if (length > 0) m_text.Resize(length - 1);
        return;
    }
    // Control values are ignored; a value beyond 16 bits has no unit (and would store a zero).
    if (ch < 14 || ch > 0xFFFF) return;
    // An attached text longer than the limit is not cut; it merely cannot grow.
    if (static_cast<unsigned>(m_text.GetLength()) >= m_maxLength) return;
    m_text.AppendChar(static_cast<char16_t>(ch));
}

void CKolvarTextInput::ResetCommit() { m_commit = 0; }

void CKolvarTextInput::Clear() { m_commit = 0; }
