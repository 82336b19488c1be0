// CKivoToastNotification: the application's toast overlay. Short messages queue up and are shown
// one after another in a panel that rises from the bottom edge, rests and sinks back; a tap on the
// panel starts the slide-out at once. The screen comes from "toast-root.xml".
#pragma once

#include "KivoNotification.h"
#include "KolvarPtrArray.h"
#include "KolvarString.h"

class CUIActionSequenceList;
class CWidget;

// One queued toast.
struct CKivoToast {
    CKolvarString text;
    float duration = 0.0f;  // seconds
    int kind = 1;
};

class CKivoToastNotification : public CKivoNotification {
public:
    CKivoToastNotification() = default;
    ~CKivoToastNotification() override;

    // Stores the application and builds the layout for its screen: the load status.
    int Init(IKivoToastHost* application) override;
    void Release() override;
    // Rebuilds the layout; the toast on screen goes on at its time unless it was tapped. 1.
    int OnResize(int width, int height) override;
    int OnPointerDown(int button, int x, int y) override;
    // 1 when the point lies inside "toast_hitarea".
    int OnPointerUp(int button, int x, int y) override;
    int OnPointerMove(int button, int x, int y) override;
    void Render() override;
    void Update(float seconds) override;

    // Builds the screen from "toast-root.xml" for that size: 1, or the loader's status.
    virtual int LoadLayout(int width, int height);
    virtual int OnThemeChanged(int theme);
    virtual void SetShowing(int showing);
    virtual int IsShowing();
    // Kind of the toast on screen.
    virtual int GetKind();

    // Queues a toast (kind 0 becomes 1, duration 0 becomes 3 s, kind 4 adds the achievement line);
    // a text already waiting in the queue is not queued twice. Shown at once when none is up. 1.
    int AddToast(const CKolvarString& text, int kind, float duration);
    // 1, or 0 when the screen lacks the panel or one of the three icons (nothing shown).
    int ShowToast(const CKivoToast& toast);
    // Starts the slide-out from the resting position; a second call changes nothing.
    void Dismiss();

    float GetElapsed() const { return m_elapsed; }
    float GetDuration() const { return m_duration; }
    int GetQueueCount() const { return m_queue.count; }
    CWidget* GetRoot() const { return m_root; }
    CWidget* GetPanel() const { return m_panel; }

private:
    static int OnToastClick(CWidget* widget, void* user);
    void DropLayout();
    // Shows the oldest queued toast, if any, and drops it from the queue.
    void ShowNextQueued();
    void ClearQueue();

    CWidget* m_root = nullptr;
    CWidget* m_panel = nullptr;
    CWidget* m_background = nullptr;
    CUIActionSequenceList* m_sequences = nullptr;
    float m_elapsed = -1.0f;
    float m_duration = 3.0f;
    int m_closing = 0;
    int m_showing = 0;
    int m_kind = 1;
    CKolvarPtrArray m_queue;  // owned CKivoToast*, oldest first
    CKivoToast m_current;     // duration 0: nothing to show again after a rebuild
};
