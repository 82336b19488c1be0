// IKivoOverlay: what the application's frame and input fan-out need of the things drawn over the
// current state (the toasts, the advertisement, the popups); IKivoToastOverlay adds the kind of the
// toast on screen, which decides where a tap on it goes.
#pragma once

class CKolvarString;

class IKivoOverlay {
public:
    virtual ~IKivoOverlay() {}

    virtual void Update(float seconds) = 0;
    virtual void Render() = 0;
    // Non-zero once the overlay is done; the application then releases and deletes it.
    virtual int IsFinished() = 0;
    // Non-zero while the overlay is on screen and so offered pointer input.
    virtual int IsShowing() = 0;
    // Frees what the overlay holds; called once before it is deleted.
    virtual void Release() = 0;
    virtual void OnResize(int width, int height) = 0;
    // Non-zero means taken: nothing under the overlay sees the input.
    virtual int OnPointerDown(int button, int x, int y) = 0;
    virtual int OnPointerMove(int button, int x, int y) = 0;
    virtual int OnPointerUp(int button, int x, int y) = 0;
};

class IKivoToastOverlay : public IKivoOverlay {
public:
    // The kind of the toast on screen (3: a received challenge).
    virtual int GetShownKind() = 0;
    // Queues a toast; 0 seconds is the toasts' default duration.
    virtual void AddToast(const CKolvarString& text, int kind, float seconds) = 0;
};

class IKivoAdvertOverlay : public IKivoOverlay {
public:
    // Shows the stored advertisement as the exit advertisement, whose closing quits; quits at once
    // when none is stored.
    virtual void Trigger() = 0;
    virtual void SetShowing(int showing) = 0;
};

// The toast kind of a received challenge: a tap on it opens the menu's challenge page.
enum : int { KIVO_TOAST_KIND_CHALLENGE = 3 };
