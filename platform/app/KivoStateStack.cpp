/*
 * Runs the frames and the event traffic of a list of screen states and the overlays above them.
 * Render drives it: pending graphics work takes a frame of its own; otherwise the overlays update,
 * queued activations and finish or send-to-back requests change the list, and then the states are
 * updated and the first is drawn. Such requests made during a state's update wait as flags or
 * queue entries until the next frame, so they do not disturb the walk over the list. Pushed states
 * and handed-over overlays are deleted here, not by the caller.
 */
#include "KivoStateStack.h"

#include "KivoFrameHost.h"
#include "KivoMenu.h"
#include "KivoOverlay.h"
#include "KivoState.h"
#include "KolvarKeys.h"

CKivoStateStack::CKivoStateStack(IKivoFrameHost* host, CKivoplayApplication* application)
    : m_host(host), m_application(application)
{
}

CKivoStateStack::~CKivoStateStack() {}

// Null outside the list, which EnterFirst relies on when the list is empty.
IKivoState* CKivoStateStack::GetState(int index) const
{
    if (index < 0 || index >= m_states.count)
        return nullptr;
    return static_cast<IKivoState*>(m_states.data[index]);
}

int CKivoStateStack::IndexOf(IKivoState* state) const
{
    for (int i = 0; i < m_states.count; ++i)
        if (m_states.data[i] == state)
            return i;
    return -1;
}

void CKivoStateStack::EnterFirst()
{
    IKivoState* first = GetState(0);
    if (!first)
        return;
    // Cleared before Enter, so an old finish request does not remove the state at the next scan,
    // while one made inside Enter still counts.
    first->ClearFinished();
    first->Enter();
}

// The caller gives the state up whatever the result: 2 for null, Init's own status when that
// fails, 7 when the list cannot grow.
int CKivoStateStack::PushState(IKivoState* state)
{
    if (!state)
        return 2;
    int status = state->Init(m_application);
    if (status != 1) {
        delete state;
        return status;
    }
    int before = m_states.count;
    if (m_states.Append(state) == before) {
        // No room to keep it: the state is not on the list, so it must not outlive the call.
        state->Deinit();
        delete state;
        return 7;
    }
    if (m_states.count == 1)
        EnterFirst();
    return 1;
}

int CKivoStateStack::RemoveState(IKivoState* state)
{
    int index = IndexOf(state);
    if (index < 0)
        return 0;
    // Leave runs while the state is still on the list, Deinit once it is off. The next state is
    // entered last, after the old one has released its resources and is gone.
    if (index == 0)
        state->Leave();
    m_states.RemoveAt(index);
    state->Deinit();
    delete state;
    if (index == 0)
        EnterFirst();
    return 1;
}

int CKivoStateStack::ActivateState(IKivoState* state)
{
    if (!state)
        return 0;
    // Only queued, so a state may ask for this from its own Update without reordering the list
    // that Render is walking.
    m_activationQueue.SetAtGrow(m_activationQueue.GetCount(), state);
    return 1;
}

int CKivoStateStack::BringToFront(IKivoState* state)
{
    int index = IndexOf(state);
    if (index < 0)
        return 0;
    // Already first: neither Leave nor Enter runs again.
    if (index == 0)
        return 1;
    GetState(0)->Leave();
    m_states.RemoveAt(index);
    m_states.InsertAt(0, state);
    EnterFirst();
    return 1;
}

// Handles finish and send-to-back requests at every position of the list. The index stays put
// after a removal, since the next state has moved into that slot. States sent back are appended
// only after the loop, so they are not scanned twice and keep their order: from A, B, C with A and
// B sent back, the list becomes C, A, B.
void CKivoStateStack::ScanStates()
{
    int i = 0;
    while (i < m_states.count) {
        IKivoState* state = GetState(i);
        if (state->IsFinished()) {
            RemoveState(state);
            continue;
        }
        if (state->IsSendToBackRequested()) {
            // Kept aside first: a state that cannot be kept stays in place and goes next frame.
            int before = m_keptAside.count;
            if (m_keptAside.Append(state) == before) {
                ++i;
                continue;
            }
            state->Leave();
            // Without this the state would be sent back again at the next scan.
            state->ClearSendToBack();
            m_states.RemoveAt(i);
            if (i == 0 && m_states.count > 0)
                EnterFirst();
            continue;
        }
        ++i;
    }
    for (int k = 0; k < m_keptAside.count; ++k)
        m_states.Append(m_keptAside.data[k]);
    if (m_keptAside.count)
        m_keptAside.RemoveAll();
}

void CKivoStateStack::Render()
{
    // The loading screen gets a frame to itself and the restore runs in the following one. Both
    // return early, so no state is updated or drawn until the graphics have been restored.
    if (m_graphicsPhase == 1) {
        m_host->DrawLoadingScreen();
        m_graphicsPhase = 2;
        m_host->ResetIdle();
        return;
    }
    if (m_graphicsPhase == 2) {
        if (OnGraphicsRestored() != 1)
            m_host->CloseApplication();
        m_graphicsPhase = 0;
        m_host->ResetIdle();
        return;
    }

    // Read once, so the session, the overlays and the states all advance by the same time.
    float seconds = m_host->GetFrameDelta();
    m_host->UpdateSession(seconds);
    if (m_advertisement) {
        m_advertisement->Update(seconds);
        if (m_advertisement->IsFinished())
            ReleaseAdvertisement();
    }
    if (m_popups.count) {
        IKivoOverlay* popup = static_cast<IKivoOverlay*>(m_popups.data[0]);
        popup->Update(seconds);
        if (popup->IsFinished()) {
            // Taken off the list before it is deleted; the popup waiting behind it, if there is
            // one, moves up to index 0.
            m_popups.RemoveAt(0);
            popup->Release();
            delete popup;
        }
    }
    if (m_toasts)
        m_toasts->Update(seconds);

    // Each queued state goes to the front in turn, so the last one queued ends up first: with A,
    // B, C and a queue of B then C, the list becomes C, B, A. The count is read anew on each pass,
    // so a state queued by an Enter is handled in this frame too. BringToFront only compares
    // pointers until it finds a match, so a queued state no longer on the list is skipped without
    // being touched.
    if (m_activationQueue.GetCount()) {
        for (int i = 0; i < m_activationQueue.GetCount(); ++i)
            BringToFront(*m_activationQueue.GetAt(i));
        m_activationQueue.RemoveAll();
    }

    // Must come before the updates: it deletes states, which the walk below could not survive.
    ScanStates();

    for (int i = 0; i < m_states.count; ++i)
        if (GetState(i)->Update(seconds))
            break;
    if (m_states.count)
        GetState(0)->Render();

    // Drawn from bottom to top, the reverse of the order in which DispatchPointer asks them, so
    // what lies on top gets a tap first.
    if (m_advertisement)
        m_advertisement->Render();
    if (m_popups.count)
        static_cast<IKivoOverlay*>(m_popups.data[0])->Render();
    if (m_toasts)
        m_toasts->Render();

    m_host->UpdateLoaders();
    // Tested after the scan and the updates, so an empty list closes the application in the same
    // frame.
    if (!m_states.count)
        Quit();
    if (m_quit)
        m_host->CloseApplication();
}

void CKivoStateStack::OnResize(int width, int height)
{
    if (m_popups.count)
        static_cast<IKivoOverlay*>(m_popups.data[0])->OnResize(width, height);
    if (m_toasts)
        m_toasts->OnResize(width, height);
    if (m_advertisement)
        m_advertisement->OnResize(width, height);
    if (m_states.count)
        GetState(0)->OnResize(width, height);
}

// One walk serves down, move and up, since the handlers are passed as member pointers.
// takenByToasts is written only when the toasts take the event, so callers must start it at 0.
int CKivoStateStack::DispatchPointer(int (IKivoOverlay::*overlayCall)(int, int, int),
                                     int (IKivoState::*stateCall)(int, int, int), int button, int x, int y,
                                     int* takenByToasts)
{
    if (m_toasts && m_toasts->IsShowing()) {
        const int taken = (m_toasts->*overlayCall)(button, x, y);
        if (taken) {
            *takenByToasts = 1;
            return taken;
        }
    }
    if (m_popups.count) {
        const int taken = (static_cast<IKivoOverlay*>(m_popups.data[0])->*overlayCall)(button, x, y);
        if (taken)
            return taken;
    }
    if (m_advertisement && m_advertisement->IsShowing()) {
        const int taken = (m_advertisement->*overlayCall)(button, x, y);
        if (taken)
            return taken;
    }
    for (int i = 0; i < m_states.count; ++i) {
        const int taken = (GetState(i)->*stateCall)(button, x, y);
        if (taken)
            return taken;
    }
    return 0;
}

int CKivoStateStack::OnPointerDown(int button, int x, int y)
{
    int takenByToasts = 0;
    const int taken =
        DispatchPointer(&IKivoOverlay::OnPointerDown, &IKivoState::OnPointerDown, button, x, y, &takenByToasts);
    // A tap on a challenge opens its page; before the title made the menu there is no page to open
    // and the tap ends here anyway.
    if (takenByToasts && m_toasts->GetShownKind() == KIVO_TOAST_KIND_CHALLENGE && m_menu)
        m_menu->ShowPage(CKolvarString("challenge_received"), 1);
    return taken;
}

int CKivoStateStack::OnPointerMove(int button, int x, int y)
{
    int takenByToasts = 0;
    return DispatchPointer(&IKivoOverlay::OnPointerMove, &IKivoState::OnPointerMove, button, x, y, &takenByToasts);
}

int CKivoStateStack::OnPointerUp(int button, int x, int y)
{
    int takenByToasts = 0;
    return DispatchPointer(&IKivoOverlay::OnPointerUp, &IKivoState::OnPointerUp, button, x, y, &takenByToasts);
}

int CKivoStateStack::OnKeyDown(unsigned keysym)
{
    // Only this test uses the translated key code; the states below receive the keysym itself.
    if (KE_KeyFromKeysym(keysym) == KE_KEY_BACK && m_advertisement && m_advertisement->IsShowing())
        return KE_KEY_BACK;
    for (int i = 0; i < m_states.count; ++i) {
        int taken = GetState(i)->OnKeyDown((int)keysym);
        if (taken)
            return taken;
    }
    return 0;
}

int CKivoStateStack::OnChar(unsigned character)
{
    for (int i = 0; i < m_states.count; ++i) {
        int taken = GetState(i)->OnChar((int)character);
        if (taken)
            return taken;
    }
    return 0;
}

void CKivoStateStack::SetActive(int active)
{
    // The game state is told separately and its answer is not read. Among the listed states the
    // first non-zero answer ends the walk, and the default handler gives one.
    if (m_gameState)
        m_gameState->OnFocusChanged(active);
    for (int i = 0; i < m_states.count; ++i)
        if (GetState(i)->OnFocusChanged(active))
            break;
    if (active) {
        m_host->PauseSound(0);
        if (m_menu && m_menu->IsLoggedIn() && m_musicFile.GetLength() > 0) {
            // PlayMusic remembers the file again; the copy keeps it valid meanwhile.
            CKolvarString file(m_musicFile);
            // Copied before PlayMusic, so the seek uses the saved position even if the member
            // changes during that call.
            float position = m_musicPosition;
            m_host->PlayMusic(file, m_musicLoop);
            m_host->SeekMusic(position);
        }
    } else {
        m_host->PauseSound(1);
        float position = 0.0f;
        // Asked for before the player is closed; 0 when no position can be had, so the music then
        // starts from the beginning.
        m_musicPosition = m_host->GetPlayingMusicPosition(position) ? position : 0.0f;
        m_host->CloseMusicPlayer();
    }
    ReleaseAdvertisement();
}

void CKivoStateStack::NotifyLanguageChanged(const CKolvarString& code)
{
    // No stop at a non-zero answer: the default handler returns 1, which would keep the news from
    // the states behind.
    for (int i = 0; i < m_states.count; ++i)
        GetState(i)->OnLanguageChanged(code);
}

void CKivoStateStack::OnGraphicsRecreated(int result)
{
    if (result == 1)
        m_graphicsPhase = 1;
}

// Here 1 means carry on, the opposite of the input walks, so the default handlers let the walk
// reach every state. Any other status stops it and is returned.
int CKivoStateStack::OnGraphicsLost()
{
    int status = m_host->OnResourcesGraphicsLost();
    if (status != 1)
        return status;
    if (m_gameState && (status = m_gameState->OnGraphicsLost()) != 1)
        return status;
    for (int i = 0; i < m_states.count; ++i)
        if ((status = GetState(i)->OnGraphicsLost()) != 1)
            return status;
    return 1;
}

// The resources come back before the game and the states that use them. Render calls this in phase
// 2 and closes the application on any status but 1.
int CKivoStateStack::OnGraphicsRestored()
{
    int status = m_host->OnResourcesGraphicsRestored();
    if (status != 1)
        return status;
    if (m_gameState && (status = m_gameState->OnGraphicsRestored()) != 1)
        return status;
    for (int i = 0; i < m_states.count; ++i)
        if ((status = GetState(i)->OnGraphicsRestored()) != 1)
            return status;
    return 1;
}

void CKivoStateStack::ReleaseAdvertisement()
{
    if (!m_advertisement)
        return;
    IKivoAdvertOverlay* advertisement = m_advertisement;
    // Cleared before Release, so a nested call finds null and cannot delete the object twice.
    m_advertisement = nullptr;
    advertisement->Release();
    delete advertisement;
}

// A popup added while another is up waits behind it, neither updated nor drawn until it reaches
// index 0.
void CKivoStateStack::AddPopup(IKivoOverlay* popup)
{
    if (popup)
        m_popups.Append(popup);
}

void CKivoStateStack::RememberMusic(const CKolvarString& file, int loop)
{
    m_musicFile = file;
    m_musicLoop = loop;
}

void CKivoStateStack::ForgetMusic()
{
    // The empty name is what keeps SetActive from starting music again.
    m_musicFile = CKolvarString();
    m_musicPosition = 0.0f;
}

void CKivoStateStack::ReleaseStates()
{
    // Only the first state is left, as the others are not current; unlike in RemoveState, no
    // successor is entered.
    if (m_states.count)
        GetState(0)->Leave();
    for (int i = 0; i < m_states.count; ++i) {
        IKivoState* state = GetState(i);
        state->Deinit();
        delete state;
    }
    m_states.RemoveAll();
    // The queue holds bare pointers to the states just deleted.
    m_activationQueue.RemoveAll();
}

void CKivoStateStack::ReleaseOverlays()
{
    ReleaseAdvertisement();
    for (int i = 0; i < m_popups.count; ++i) {
        IKivoOverlay* popup = static_cast<IKivoOverlay*>(m_popups.data[i]);
        popup->Release();
        delete popup;
    }
    m_popups.RemoveAll();
    if (m_toasts) {
        IKivoToastOverlay* toasts = m_toasts;
        // Cleared before Release, for the same reason as in ReleaseAdvertisement.
        m_toasts = nullptr;
        toasts->Release();
        delete toasts;
    }
}
