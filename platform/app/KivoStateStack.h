// CKivoStateStack: the platform application's ordered list of screen states with its per-frame
// order, its input, focus, resize, graphics and language fan-out, and the overlays drawn over the
// current state (toasts, advertisement, popups). The application owns one and forwards the
// engine's callbacks to it; the first state of the list is the current one.
#pragma once

#include "KolvarArray.h"
#include "KolvarPtrArray.h"
#include "KolvarString.h"

class CKivoplayApplication;
class IKivoFrameHost;
class IKivoAdvertOverlay;
class IKivoMenu;
class IKivoOverlay;
class IKivoState;
class IKivoToastOverlay;

class CKivoStateStack {
public:
    // application is what the states' Init receives (null in tests).
    CKivoStateStack(IKivoFrameHost* host, CKivoplayApplication* application);
    // Deletes nothing: Shutdown and ReleaseOverlays have released everything before.
    ~CKivoStateStack();
    CKivoStateStack(const CKivoStateStack&) = delete;
    CKivoStateStack& operator=(const CKivoStateStack&) = delete;

    // Init with the application; on failure the state is deleted and the status returned. Else the
    // state is appended and, when it is the only one, entered. 1 on success.
    int PushState(IKivoState* state);
    // 0 when the state is not on the list; else it is left (when first), taken off, deinitialised
    // and deleted, and a new first state is entered. 1 on success.
    int RemoveState(IKivoState* state);
    // Queues the state to be brought to the front at the next frame; 1.
    int ActivateState(IKivoState* state);
    // 1 when the state is (now) first, 0 when it is not on the list.
    int BringToFront(IKivoState* state);

    // One frame: graphics phases, session, overlays, activation queue, finished and send-to-back
    // states, updates until one handles the frame, the first state drawn with the overlays over it,
    // the loaders, and the close when the list is empty or the quit flag is set.
    void Render();
    void Quit() { m_quit = 1; }
    int IsQuitRequested() const { return m_quit; }

    void OnResize(int width, int height);
    int OnPointerDown(int button, int x, int y);
    int OnPointerMove(int button, int x, int y);
    int OnPointerUp(int button, int x, int y);
    // keysym is an X keysym; the back key is swallowed (its key code returned) while an
    // advertisement shows.
    int OnKeyDown(unsigned keysym);
    int OnChar(unsigned character);
    // After the engine's own activation handling: focus fan-out, sound and music pause or resume,
    // and the advertisement dropped.
    void SetActive(int active);
    // Every state, first to last, hears of the new language (results not read).
    void NotifyLanguageChanged(const CKolvarString& code);
    // The engine re-created its graphics with this result; 1 schedules the loading screen and the
    // restore for the next two frames.
    void OnGraphicsRecreated(int result);
    int OnGraphicsLost();
    int OnGraphicsRestored();

    // Overlays and collaborators, owned by the application around the stack except where noted.
    // The toasts, the advertisement and the popups become owned by the stack: it releases and
    // deletes them.
    void SetToasts(IKivoToastOverlay* toasts) { m_toasts = toasts; }
    IKivoToastOverlay* GetToasts() const { return m_toasts; }
    void SetAdvertisement(IKivoAdvertOverlay* advertisement) { m_advertisement = advertisement; }
    IKivoAdvertOverlay* GetAdvertisement() const { return m_advertisement; }
    void ReleaseAdvertisement();
    void AddPopup(IKivoOverlay* popup);
    int GetPopupCount() const { return m_popups.count; }
    void SetMenu(IKivoMenu* menu) { m_menu = menu; }
    IKivoMenu* GetMenu() const { return m_menu; }
    // The hosted game: told of focus and graphics before the states; never deleted here.
    void SetGameState(IKivoState* gameState) { m_gameState = gameState; }

    // The music the window's activation stops and starts again.
    void RememberMusic(const CKolvarString& file, int loop);
    void ForgetMusic();
    const CKolvarString& GetMusicFile() const { return m_musicFile; }
    int GetMusicLoop() const { return m_musicLoop; }
    float GetMusicPosition() const { return m_musicPosition; }
    void SetMusicPosition(float seconds) { m_musicPosition = seconds; }

    int GetStateCount() const { return m_states.count; }
    IKivoState* GetState(int index) const;
    int GetGraphicsPhase() const { return m_graphicsPhase; }

    // At exit: the first state is left, every state deinitialised and deleted.
    void ReleaseStates();
    // At exit: the advertisement, the popups and the toasts, released and deleted.
    void ReleaseOverlays();

private:
    int IndexOf(IKivoState* state) const;
    // A pointer event's way down: the showing toasts, the first popup, the showing advertisement,
    // then the states in order; the first that takes it ends it. Its answer, 0 when none took it;
    // takenByToasts becomes 1 when the toasts took it.
    int DispatchPointer(int (IKivoOverlay::*overlayCall)(int, int, int), int (IKivoState::*stateCall)(int, int, int),
                        int button, int x, int y, int* takenByToasts);
    void EnterFirst();
    void ScanStates();

    IKivoFrameHost* m_host;
    CKivoplayApplication* m_application;
    CKolvarPtrArray m_states;      // IKivoState*, owned
    CKolvarPtrArray m_popups;      // IKivoOverlay*, owned; only the first is active
    CKolvarArray<IKivoState*> m_activationQueue;  // not owning
    CKolvarPtrArray m_keptAside;   // the frame's scratch list of states sent to the back
    IKivoToastOverlay* m_toasts = nullptr;
    IKivoAdvertOverlay* m_advertisement = nullptr;
    IKivoMenu* m_menu = nullptr;
    IKivoState* m_gameState = nullptr;
    int m_graphicsPhase = 0;  // 0 normal, 1 loading screen next, 2 restore next
    int m_quit = 0;
    CKolvarString m_musicFile;
    int m_musicLoop = 0;
    float m_musicPosition = 0.0f;
};
