// IKolvarApplication: the engine's application base. It owns the X display connection, the one
// full-screen window and the GLES2 screen drawn on it, runs the frame loop with its runnables,
// timers and pacing, and turns X events into the input callbacks that applications override.
#pragma once

#include <stdint.h>

#include "KolvarAppTimer.h"
#include "KolvarGraphicsProvider.h"
#include "KolvarID.h"
#include "KolvarPaletteProvider.h"
#include "KolvarPtrArray.h"
#include "KolvarRect.h"
#include "KolvarRunnable.h"
#include "KolvarRunnableHost.h"
#include "KolvarString.h"
#include "KolvarSurface.h"
#include "KolvarTimer.h"
#include "KolvarVector2.h"
#include "KolvarVideoMode.h"
#include "KolvarWindowProvider.h"

// Xlib's handle types, declared as Xlib does, so that users of this header do not get Xlib's macros.
struct _XDisplay;
typedef struct _XDisplay Display;
union _XEvent;
typedef union _XEvent XEvent;
struct _XGC;
typedef struct _XGC* GC;
typedef unsigned long Window;
typedef unsigned long Atom;

class CKolvarGraphicsExt_GLES2;

// Frame pacing modes (SetFrameMode).
enum : int {
    KE_FRAME_MODE_FREE = 0,    // frames back to back
    KE_FRAME_MODE_PERIOD = 1,  // value: the frame period in ms
    KE_FRAME_MODE_IDLE = 2     // value: ms without input after which frames are 250 ms apart
};

// The event mask of the application's window: key and button presses and releases, pointer
// motion, exposure, visibility, structure and substructure changes, focus and property changes.
#define KE_WINDOW_EVENT_MASK 0x6B804FL

class IKolvarApplication : public IKolvarNotify,
                           public IKolvarRunnableHost,
                           public IKolvarPaletteProvider,
                           public IKolvarWindowProvider,
                           public IKolvarGraphicsProvider {
public:
    // Initialises GTK and opens the X display; GetStartStatus() tells whether both worked. Creates
    // the GLES2 screen and makes the application the palette provider of surfaces.
    IKolvarApplication();
    ~IKolvarApplication() override;

    IKolvarApplication(const IKolvarApplication&) = delete;
    IKolvarApplication& operator=(const IKolvarApplication&) = delete;

    // Virtual operations, in their fixed order.
    void Notify(int code) override {}
    virtual void Frame();
    virtual int HandleEvent(XEvent* event);
    virtual void OnResize(int width, int height);
    virtual void OnPointerDown(int button, int x, int y) {}
    virtual void OnPointerDownUnit(int button, const CKolvarVector2& position) {}
    virtual void OnPointerMove(int button, int x, int y) {}
    virtual void OnPointerMoveUnit(int button, const CKolvarVector2& position) {}
    virtual void OnPointerUp(int button, int x, int y) {}
    virtual void OnPointerUpUnit(int button, const CKolvarVector2& position) {}
    virtual void SetActive(bool active);
    virtual int RecreateGraphics(int arg);
    virtual void Render() = 0;
    virtual void UpdateFrameTime();
    virtual int OnInit() { return 1; }
    virtual void OnExit() {}
    virtual void OnKeyDown(unsigned keysym) {}
    virtual void OnChar(unsigned char ch) {}
    virtual void OnTimer(int id) {}
    virtual int CreateBackBuffer(int format);

    // 1 once GTK and the display are open; 9 when there is no display (CreateWindow then answers
    // 9 and nothing is shown).
    int GetStartStatus() const { return m_startStatus; }

    void SetTitle(const CKolvarString& title);
    const CKolvarString& GetTitle() const { return m_title; }
    static void GetDefaultVideoMode(CKolvarVideoMode& mode);
    // Creates, maps and sets up the full-screen window, then SetVideoMode. The parent is not used.
    int CreateWindow(void* parent, CKolvarVideoMode* mode);
    // Applies the mode to the window: the screen, the palette, OnInit, then initialised and active.
    int SetVideoMode(CKolvarVideoMode* mode, Window window);
    // Deactivates, OnExit, Shutdown, and stops the loop.
    void Close();
    void Shutdown();

    IKolvarGraphicsContext* GetGraphicsContext() override;
    CKolvarGraphicsExt_GLES2* GetGraphicsExt() const override { return m_graphicsExt; }
    Display* GetDisplay() const { return m_display; }
    Window GetWindow() const { return m_window; }
    unsigned long GetNativeWindow() override { return m_window; }
    int GetDisplayFormat() override;
    bool IsLandscape();
    const CKolvarRect& GetClientRect() const { return m_clientRect; }
    const CKolvarRect& GetWindowRect() const { return m_windowRect; }
    const CKolvarVideoMode& GetVideoMode() const { return m_videoMode; }

    // out = home directory, "/", "." and the title with every character but an ASCII letter or
    // digit as "_" (that folder is created 0700 when missing), "/" and fileName. 1, or 9 with
    // out emptied when the user has no home directory in the password database.
    int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName);

    // 256 colour words, or null for the default 3-3-2 palette; rebuilds the 4-4-4 lookup. 7 when
    // memory runs out.
    int SetPalette(const uint32_t* entries);
    uint32_t* GetPalette() override { return m_palette; }
    uint8_t* GetPaletteLookup() override;

    // The run loop; returns 0 once the running flag is cleared.
    int Run();
    void AddRunnable(IKolvarRunnable* runnable) override;
    void RemoveRunnable(IKolvarRunnable* runnable) override;
    void WakeFromThread() override;
    void AddTimer(int id, unsigned intervalMs);
    void RemoveTimer(int id);
    void SetFrameMode(int mode, int value);
    void ResetIdle();
    // Says that nothing on the screen changes for ms unless input or a ResetIdle comes. In idle
    // mode the frame then waits that long (at most a second and until the next timer is due, and
    // no longer than until an X event or a thread's wake arrives) instead of running back to back. It holds for the frame that sets it, and
    // only when no event and no ResetIdle came since the previous frame ended.
    void SetFrameWait(int ms);
    int GetFrameWait() const { return m_frameWait; }
    // Says, beside SetFrameWait, that only rect of the screen changes until the wait ends. When
    // the wait held to its end (no event, ResetIdle, thread's wake or timer came) and the screen
    // kept the frame it showed, the next frame is drawn inside rect only; any other frame, and
    // the first after anything came, is drawn whole. null withdraws it. It holds for the frame
    // that sets it.
    void SetFrameDamage(const CKolvarRect* rect);
    // Frames drawn inside a damage rectangle so far.
    unsigned GetPartialFrameCount() const { return m_partialFrames; }

    // Feeds one pointer event (kind KE_POINTER_*) to the pointer callbacks.
    enum { KE_POINTER_DOWN = 0, KE_POINTER_UP = 1, KE_POINTER_MOVE = 2 };
    void DispatchPointer(int kind, int button, int x, int y);

    CKolvarTimer& GetFrameTimer() { return m_frameTimer; }
    float GetFrameDelta() const { return m_frameDelta; }
    bool IsActive() const { return m_active != 0; }
    bool IsInitialised() const { return m_initialised != 0; }
    bool IsRunning() const { return m_running != 0; }
    int GetFrameMode() const { return m_frameMode; }
    int GetFrameValue() const { return m_frameValue; }
    bool IsIdle() const { return m_idle != 0; }
    uint32_t GetIdleStart() const { return m_idleStart; }
    uint32_t GetPointerButtons() const { return m_pointerButtons; }
    int GetRunnableCount() const { return m_runnables.count; }
    int GetTimerCount() const { return m_timers.count; }
    Atom GetDeleteWindowAtom() const { return m_deleteWindowAtom; }

    // Test seams. GTK's display set-up interns the window manager's atoms, so a window made
    // without GTK is the only way to see the window without them; the home folder of the user data
    // path can be moved off the real one (null restores the password database).
    static void SkipToolkitForTesting(bool skip);
    static void SetUserHomeForTesting(const char* home);

protected:
    // Fills the screen with black, becomes inactive with no button held and restarts the frame
    // timer; what Close, Shutdown and a delete request do to an active application.
    void Deactivate();
    // The idle reset of ResetIdle and of every X event, without its preconditions.
    void ResetIdleState();
    // Sleeps ms, or less when an X event or a thread's wake arrives first (none when an event is
    // queued already).
    void WaitForEvent(int ms);
    // ms cut to a second and to the time until the next timer is due.
    int LimitFrameWait(int ms) const;
    // The window's position and size into the window and client rectangles.
    void ReadWindowGeometry();
    // The title as the window's name and standard properties.
    void ApplyTitleToWindow();
    void FreeTimers();

    CKolvarTimer m_frameTimer;
    float m_frameDelta;
    CKolvarRect m_clientRect;
    CKolvarRect m_windowRect;
    Window m_window;
    CKolvarSurface m_backBuffer;
    CKolvarPtrArray m_timers;  // CKolvarAppTimer*, owned
    CKolvarVideoMode m_videoMode;
    int m_active;
    int m_initialised;
    int m_frameMode;
    int m_frameValue;
    uint32_t m_idleStart;
    int m_idle;
    int m_frameWait;      // ms the frame may wait, from SetFrameWait
    int m_idleActivity;   // an event or a ResetIdle since the previous frame ended
    CKolvarRect m_frameDamage;  // from SetFrameDamage
    int m_frameDamageSet;       // this frame set m_frameDamage
    int m_partialNext;          // the next frame may be drawn inside m_frameDamage only
    unsigned m_partialFrames;
    int m_wakePipe[2];    // WakeFromThread writes a byte; a frame's wait watches the read end
    CKolvarString m_title;
    uint32_t* m_palette;
    uint8_t* m_paletteLookup;
    CKolvarPtrArray m_runnables;  // IKolvarRunnable*, not owned
    uint32_t m_pointerButtons;
    int m_motionPress;  // bit 0 was set by motion while another button was held
    int m_lastPointerX;
    int m_lastPointerY;
    int m_running;
    Display* m_display;
    int m_screen;
    GC m_defaultGC;
    Atom m_deleteWindowAtom;
    long m_eventMask;
    CKolvarGraphicsExt_GLES2* m_graphicsExt;
    int m_startStatus;
};
