// IKivoState: the base of every screen state of the platform application (intro, title, menu) and
// of the hosted game's state. The application keeps its states in an ordered list, updates them
// from the first onward and draws only the first; input goes down the list until a state takes it.
#pragma once

#include "KolvarString.h"

class CKivoplayApplication;

class IKivoState {
public:
    IKivoState() = default;
    virtual ~IKivoState() {}
    IKivoState(const IKivoState&) = delete;
    IKivoState& operator=(const IKivoState&) = delete;

    // 1 = success; any other status makes the application delete the state.
    virtual int Init(CKivoplayApplication* application) = 0;
    // Releases what Init and Enter acquired.
    virtual void Deinit() = 0;
    // The state became the first of the list; the application ignores the result.
    virtual int Enter() = 0;
    // The state stops being the first.
    virtual void Leave() = 0;
    // Non-zero means handled: the states behind it are not updated this frame.
    virtual int Update(float seconds) = 0;
    virtual void Render() = 0;

    virtual void RequestSendToBack() { m_sendToBack = 1; }
    virtual void ClearSendToBack() { m_sendToBack = 0; }
    virtual void RequestFinish() { m_finished = 1; }
    virtual int IsSendToBackRequested() { return m_sendToBack; }
    virtual int IsFinished() { return m_finished; }
    virtual void ClearFinished() { m_finished = 0; }

    // Input and window events: non-zero means taken, which ends the fan-out. The defaults take
    // everything, so a state that does not override one swallows that input.
    virtual int OnResize(int width, int height) { return 1; }
    virtual int OnFocusChanged(int active) { return 1; }
    virtual int OnGraphicsRestored() { return 1; }
    virtual int OnGraphicsLost() { return 1; }
    virtual int OnPointerDown(int button, int x, int y) { return 1; }
    virtual int OnPointerMove(int button, int x, int y) { return 1; }
    virtual int OnPointerUp(int button, int x, int y) { return 1; }
    // An X keysym.
    virtual int OnKeyDown(int keysym) { return 1; }
    virtual int OnChar(int character) { return 1; }
    virtual int OnLanguageChanged(const CKolvarString& code) { return 1; }

protected:
    int m_sendToBack = 0;
    int m_finished = 0;
};
