/*
 * Drives the state stack through its frames, input, focus changes and graphics restoring, and
 * checks which calls reach the objects around it, and in what order. States, overlays, menu and
 * host are replaced by recorders that append short strings to one log owned by the fixture. A test
 * sets the stack up, empties the log of the set-up entries, makes the call under test and compares
 * the log with an exact list. The stack deletes the states and overlays it is given, so tests
 * reach them by raw pointer. The replaced allocation operators serve the idle frame test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "KivoFrameHost.h"
#include "NullMenu.h"
#include "KivoOverlay.h"
#include "KivoState.h"
#include "KivoStateStack.h"
#include "KolvarString.h"

// Counts the allocations of this test binary while counting is switched on.
static std::atomic<int> g_countAllocations{0};
// Both counters are constant-initialised atomics, so they are valid even for allocations made by
// other static objects before main, and from other threads.
static std::atomic<long> g_allocations{0};

// Replaces the global operator for the whole binary, so allocations inside the code under test are
// seen as well as those of the tests.
void* operator new(std::size_t size)
{
    if (g_countAllocations.load())
        g_allocations.fetch_add(1);
    // Exceptions are off in this build: running out of memory here ends the test run.
    void* p = std::malloc(size ? size : 1);
    // malloc may answer a request for zero bytes with null, which would look like exhausted memory
    // here; asking for at least one byte rules that out.
    if (!p)
        std::abort();
    return p;
}
// Unlike the plain form, this one hands a null from malloc back to the caller, as the nothrow
// contract requires.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (g_countAllocations.load())
        g_allocations.fetch_add(1);
    return std::malloc(size ? size : 1);
}
// The array forms forward to the single-object forms, so an array allocation is counted once, not
// twice.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Everything above comes from malloc, so every delete form has to end in free. The sized forms
// ignore the size, and deleting null stays harmless because free accepts it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using Log = std::vector<std::string>;

// Turns engine text into a std::string for log entries. The buffer allows three bytes per
// character plus a terminator, and the returned count includes that terminator: "menu.ogg" gets 25
// bytes, 9 are written and 8 are kept. A result of zero or less gives an empty string.
std::string Utf8(const CKolvarString& text)
{
    std::string out(text.GetLength() * 3 + 1, '\0');
    int written = text.ToUtf8(&out[0]);
    out.resize(written > 0 ? written - 1 : 0);
    return out;
}

// Writes its name and the operation for each call, so "a.Enter" means state a was entered. The
// public fields choose the return values and must be set before the call they steer; initStatus,
// for one, before PushState, which runs Init. The log is held by reference and must outlive the
// state, because the destructor still writes to it.
class CRecordingState : public IKivoState {
public:
    CRecordingState(Log& log, const char* name) : m_log(log), m_name(name) {}
    ~CRecordingState() override { m_log.push_back(m_name + ".delete"); }

    int Init(CKivoplayApplication*) override { m_log.push_back(m_name + ".Init"); return initStatus; }
    void Deinit() override { m_log.push_back(m_name + ".Deinit"); }
    int Enter() override { m_log.push_back(m_name + ".Enter"); return 1; }
    void Leave() override { m_log.push_back(m_name + ".Leave"); }
    int Update(float) override
    {
        m_log.push_back(m_name + ".Update");
        if (finishOnUpdate)
            RequestFinish();
        if (sendToBackOnUpdate) {
            sendToBackOnUpdate = 0;
            RequestSendToBack();
        }
        return handles;
    }
    void Render() override { m_log.push_back(m_name + ".Render"); }
    int OnFocusChanged(int active) override
    {
        // The argument becomes part of the entry, so losing focus reads "a.Focus0" and gaining it
        // "a.Focus1".
        m_log.push_back(m_name + ".Focus" + std::to_string(active));
        return takesInput;
    }
    int OnPointerDown(int, int, int) override { m_log.push_back(m_name + ".Down"); return takesInput; }
    int OnPointerMove(int, int, int) override { m_log.push_back(m_name + ".Move"); return takesInput; }
    int OnPointerUp(int, int, int) override { m_log.push_back(m_name + ".Up"); return takesInput; }
    int OnKeyDown(int keysym) override { m_log.push_back(m_name + ".Key" + std::to_string(keysym)); return takesInput; }
    int OnChar(int) override { m_log.push_back(m_name + ".Char"); return takesInput; }
    int OnResize(int, int) override { m_log.push_back(m_name + ".Resize"); return 1; }
    int OnGraphicsRestored() override { m_log.push_back(m_name + ".Restored"); return restoreStatus; }
    int OnLanguageChanged(const CKolvarString&) override { m_log.push_back(m_name + ".Language"); return 0; }

    // 1 means success. With another value, such as the 8 used below, PushState returns that value
    // and deletes the state.
    int initStatus = 1;
    // Nonzero ends the update pass at this state: with a at 0 and b at 1, a third state c gets no
    // update that frame.
    int handles = 0;
    // One answer shared by the focus, pointer, key and character operations; 0 lets pointer and
    // key input go on to the next state.
    int takesInput = 0;
    int finishOnUpdate = 0;
    int sendToBackOnUpdate = 0;
    int restoreStatus = 1;

private:
    Log& m_log;
    std::string m_name;
};

// A state that keeps every input operation of the base: it swallows all input, as intro and title do.
class CSilentState : public IKivoState {
public:
    int Init(CKivoplayApplication*) override { return 1; }
    void Deinit() override {}
    int Enter() override { return 1; }
    void Leave() override {}
    // Returns 1, so states behind it get no update, and it logs nothing, which keeps it out of the
    // entries counted in the idle frame test.
    int Update(float) override { return 1; }
    void Render() override {}
};

// Stands in for the toasts, the advertisement and a popup alike.
class CRecordingOverlay : public IKivoToastOverlay, public IKivoAdvertOverlay {
public:
    CRecordingOverlay(Log& log, const char* name) : m_log(log), m_name(name) {}
    ~CRecordingOverlay() override { m_log.push_back(m_name + ".delete"); }
    void Update(float) override { m_log.push_back(m_name + ".Update"); }
    void Render() override { m_log.push_back(m_name + ".Render"); }
    // The plain queries write no entry, so the expected lists don't depend on how often the stack
    // asks them.
    int IsFinished() override { return finished; }
    int IsShowing() override { return showing; }
    void Release() override { m_log.push_back(m_name + ".Release"); }
    void OnResize(int, int) override { m_log.push_back(m_name + ".Resize"); }
    int OnPointerDown(int, int, int) override { m_log.push_back(m_name + ".Down"); return takes; }
    int OnPointerMove(int, int, int) override { m_log.push_back(m_name + ".Move"); return takes; }
    int OnPointerUp(int, int, int) override { m_log.push_back(m_name + ".Up"); return takes; }
    int GetShownKind() override { return kind; }
    void AddToast(const CKolvarString& text, int toastKind, float) override
    {
        m_log.push_back(m_name + ".AddToast " + Utf8(text) + " " + std::to_string(toastKind));
    }
    void Trigger() override { m_log.push_back(m_name + ".Trigger"); }
    void SetShowing(int value) override { showing = value; }

    int finished = 0;
    // Overlays show and take input by default, so a test that wants input to reach the states has
    // to change one of these two.
    int showing = 1;
    int takes = 1;
    // Read on a pointer press that the toast takes; 3 is the value that opens the challenge page.
    int kind = 0;

private:
    Log& m_log;
    std::string m_name;
};

// Logs the page openings and leaves the other operations silent. The tests keep it as a local
// object and lend it to the stack by pointer.
class CRecordingMenu : public CNullMenu {
public:
    explicit CRecordingMenu(Log& log) : m_log(log) {}
    void ShowPage(const CKolvarString& name, int open) override
    {
        m_log.push_back("menu.ShowPage " + Utf8(name) + " " + std::to_string(open));
    }
    int IsLoggedIn() override { return loggedIn; }
    int IsGuest() override { return 0; }
    void Login() override {}
    void Logout() override {}
    int HasMatchInProgress() override { return 0; }
    void RebuildUI() override {}
    void OnMatchEnded() override {}
    void UpdateChatButtons(int) override {}
    void LeaveMatch() override {}
    void OpenMatchChat(int) override {}
    void ShowChatMessage(const CKivoChatRecord&, int) override {}
    void AddChatMessage(const CKivoChatRecord&) override {}
    void Redirect(const CKolvarString&, int) override {}
    int loggedIn = 1;

private:
    Log& m_log;
};

// The application around the stack, with a music player that plays a position it is told.
class CRecordingHost : public IKivoFrameHost {
public:
    explicit CRecordingHost(Log& log) : m_log(log) {}
    float GetFrameDelta() override { return 0.016f; }
    void ResetIdle() override { m_log.push_back("host.ResetIdle"); }
    void CloseApplication() override { m_log.push_back("host.Close"); ++closes; }
    int DrawLoadingScreen() override { m_log.push_back("host.Loading"); return 1; }
    void UpdateSession(float) override { m_log.push_back("host.Session"); }
    void UpdateLoaders() override { m_log.push_back("host.Loaders"); }
    int OnResourcesGraphicsLost() override { return 1; }
    int OnResourcesGraphicsRestored() override { m_log.push_back("host.Restored"); return 1; }
    void PauseSound(int paused) override { m_log.push_back("host.Pause" + std::to_string(paused)); }
    int PlayMusic(const CKolvarString& file, int loop) override
    {
        m_log.push_back("music.Play " + Utf8(file) + " " + std::to_string(loop));
        playing = 1;
        // A new start begins at 0, so a resumed position survives only if the seek comes after the
        // play call.
        position = 0.0f;
        return 1;
    }
    void SeekMusic(float seconds) override
    {
        m_log.push_back("music.Seek " + std::to_string(seconds));
        position = seconds;
    }
    int GetPlayingMusicPosition(float& seconds) override
    {
        // Without a running player the caller's variable is left untouched, and the 0 result is
        // the one sign that there is no position.
        if (!playing)
            return 0;
        seconds = position;
        return 1;
    }
    void CloseMusicPlayer() override { m_log.push_back("music.Close"); playing = 0; }

    int playing = 0;
    float position = 0.0f;
    int closes = 0;

private:
    Log& m_log;
};

// Holds the log, the host and the stack for one test. Its members are public because the case
// lambdas reach them through a KivoStateStackTest reference, which protected access would refuse
// inside the derived test classes.
class KivoStateStackTest : public ::testing::Test {
public:
    KivoStateStackTest() : m_host(m_log), m_stack(&m_host, nullptr) {}
    ~KivoStateStackTest() override
    {
        // Runs before the members are destroyed, so the recorders deleted here can still write to
        // the log.
        m_stack.ReleaseStates();
        m_stack.ReleaseOverlays();
    }

    // Ownership passes to the stack, and the returned pointer is good until the stack deletes the
    // state. It suits states whose Init succeeds; the failing case below builds its state by hand,
    // since it would get back a dangling pointer here.
    CRecordingState* Push(const char* name)
    {
        CRecordingState* state = new CRecordingState(m_log, name);
        EXPECT_EQ(1, m_stack.PushState(state));
        return state;
    }
    // The log entries that begin with one of the prefixes, and the log emptied.
    Log Take(const std::vector<std::string>& prefixes = {})
    {
        Log out;
        for (const std::string& entry : m_log) {
            // Without prefixes everything is kept. The dot in a prefix matters: "a." matches
            // "a.Enter" but not "ad.Update".
            bool keep = prefixes.empty();
            for (const std::string& prefix : prefixes)
                keep = keep || entry.compare(0, prefix.size(), prefix) == 0;
            if (keep)
                out.push_back(entry);
        }
        m_log.clear();
        return out;
    }

    // Declaration order counts: the host is built with the log and the stack with the host, and
    // destruction runs the other way round, so the log goes last.
    Log m_log;
    CRecordingHost m_host;
    CKivoStateStack m_stack;
};

TEST_F(KivoStateStackTest, ListEdgeCases)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas can't capture anything and get the fixture and
        // the stack as arguments.
        void (*run)(KivoStateStackTest& t, CKivoStateStack& stack);
        Log expected;
    };
    std::vector<Case> cases = {
        {"two pushed: only the first enters; the second when the first finishes",
         [](KivoStateStackTest& t, CKivoStateStack& s) {
             CRecordingState* a = t.Push("a");
             t.Push("b");
             // Only marks the state. The expected list shows Leave, Deinit and the deletion during
             // the next Render, after which b is entered, updated and drawn in that same frame.
             a->RequestFinish();
             s.Render();
         },
         {"a.Init", "a.Enter", "b.Init", "a.Leave", "a.Deinit", "a.delete", "b.Enter", "b.Update", "b.Render"}},
        {"a failing Init deletes the state and leaves the list alone",
         [](KivoStateStackTest& t, CKivoStateStack& s) {
             CRecordingState* b = new CRecordingState(t.m_log, "b");
             // Has to be set before PushState, as Init runs inside that call.
             b->initStatus = 8;
             EXPECT_EQ(8, s.PushState(b));
             EXPECT_EQ(0, s.GetStateCount());
         },
         {"b.Init", "b.delete"}},
        {"the second finishing is deleted without Leave",
         [](KivoStateStackTest& t, CKivoStateStack& s) {
             t.Push("a")->handles = 1;
             // b was never entered, because a is first, so its removal runs Deinit without a
             // Leave.
             t.Push("b")->RequestFinish();
             t.m_log.clear();
             s.Render();
         },
         {"b.Deinit", "b.delete", "a.Update", "a.Render"}},
        {"finished states at two places go in one scan; the new first is entered with its flag cleared",
         [](KivoStateStackTest& t, CKivoStateStack& s) {
             t.Push("a")->RequestFinish();
             t.Push("b");
             // b is entered between the two removals: a goes, b becomes first and gets Enter, and
             // then the scan reaches c, which was never entered and so gets no Leave.
             t.Push("c")->RequestFinish();
             t.m_log.clear();
             s.Render();
         },
         {"a.Leave", "a.Deinit", "a.delete", "b.Enter", "c.Deinit", "c.delete", "b.Update", "b.Render"}},
        {"a state entered by the removal of the one before it starts unfinished",
         [](KivoStateStackTest& t, CKivoStateStack& s) {
             t.Push("a")->RequestFinish();
             // Entering b clears the request made here, so b is still updated and drawn in the
             // frame that removes a. Without the clearing, b would go in the same scan.
             t.Push("b")->RequestFinish();
             t.m_log.clear();
             s.Render();
         },
         {"a.Leave", "a.Deinit", "a.delete", "b.Enter", "b.Update", "b.Render"}},
        {"a lone state sent to the back is left, kept, updated and drawn, never entered again",
         [](KivoStateStackTest& t, CKivoStateStack& s) {
             t.Push("a")->RequestSendToBack();
             t.m_log.clear();
             s.Render();
             // The second frame shows that the request was used up: there is no second Leave, and
             // no Enter either.
             s.Render();
         },
         {"a.Leave", "a.Update", "a.Render", "a.Update", "a.Render"}},
        {"sent to the back behind another: the next enters, the sent one goes last",
         [](KivoStateStackTest& t, CKivoStateStack& s) {
             CRecordingState* a = t.Push("a");
             a->RequestSendToBack();
             t.Push("b");
             t.m_log.clear();
             s.Render();
             // Positions count from 0, so index 1 is the last of the two.
             EXPECT_EQ(a, s.GetState(1));
         },
         {"a.Leave", "b.Enter", "b.Update", "a.Update", "b.Render"}},
        {"updates stop at the first that handles the frame; only the first draws",
         [](KivoStateStackTest& t, CKivoStateStack& s) {
             t.Push("a");
             t.Push("b")->handles = 1;
             t.Push("c");
             t.m_log.clear();
             s.Render();
         },
         {"a.Update", "b.Update", "a.Render"}},
        {"ActivateState moves at the next frame; the old first stays behind",
         [](KivoStateStackTest& t, CKivoStateStack& s) {
             t.Push("a")->handles = 1;
             CRecordingState* b = t.Push("b");
             t.m_log.clear();
             EXPECT_EQ(1, s.ActivateState(b));
             // The call records the wish and nothing more; moving the list at once would already
             // show a Leave and an Enter here.
             EXPECT_EQ(0u, t.m_log.size());
             s.Render();
             EXPECT_EQ(2, s.GetStateCount());
         },
         {"a.Leave", "b.Enter", "b.Update", "a.Update", "b.Render"}},
        {"ActivateState of the first does nothing; of a removed state does nothing",
         [](KivoStateStackTest& t, CKivoStateStack& s) {
             CRecordingState* a = t.Push("a");
             a->handles = 1;
             CRecordingState* b = t.Push("b");
             s.ActivateState(a);
             // Leaves an activation of b pending, which must die with b. The next frame therefore
             // shows a updated and drawn, with no Leave.
             s.ActivateState(b);
             EXPECT_EQ(1, s.RemoveState(b));
             // The second removal and BringToFront get a pointer that is no longer in the list,
             // and both answer 0.
             EXPECT_EQ(0, s.RemoveState(b));
             EXPECT_EQ(0, s.BringToFront(b));
             t.m_log.clear();
             s.Render();
         },
         {"a.Update", "a.Render"}},
        {"an empty list quits in the same frame",
         [](KivoStateStackTest& t, CKivoStateStack& s) {
             t.Push("a")->RequestFinish();
             t.m_log.clear();
             s.Render();
             // Removing the last state closes the application in that very frame, with no update
             // or drawing in between.
             EXPECT_EQ(1, s.IsQuitRequested());
         },
         {"a.Leave", "a.Deinit", "a.delete", "host.Close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        c.run(*this, m_stack);
        // The filter drops the host's per-frame entries, such as host.Session and host.Loaders,
        // which say nothing about the list.
        EXPECT_EQ(c.expected, Take({"a.", "b.", "c.", "host.Close"}));
        // All cases share one stack, so leftover states go before the next case, and the entries
        // their removal writes are cleared after it.
        m_stack.ReleaseStates();
        m_log.clear();
    }
}

TEST_F(KivoStateStackTest, FrameOrderWithOverlays)
{
    CRecordingOverlay* ad = new CRecordingOverlay(m_log, "ad");
    CRecordingOverlay* popup = new CRecordingOverlay(m_log, "popup");
    CRecordingOverlay* toasts = new CRecordingOverlay(m_log, "toasts");
    m_stack.SetAdvertisement(ad);
    // The recorder has two overlay bases, so the cast names the one through which it is handed
    // over as a popup.
    m_stack.AddPopup(static_cast<IKivoToastOverlay*>(popup));
    m_stack.SetToasts(toasts);
    Push("a");
    m_log.clear();
    m_stack.Render();
    // Overlays update before the states but draw after them, with the toasts last and so on top.
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ((Log{"host.Session", "ad.Update", "popup.Update", "toasts.Update", "a.Update", "a.Render", "ad.Render",
                   "popup.Render", "toasts.Render", "host.Loaders"}),
              Take());

    // Finished overlays are released and deleted in their update step and not drawn.
    ad->finished = 1;
    popup->finished = 1;
    // This frame deletes both objects, so ad and popup dangle afterwards and the checks below ask
    // the stack instead.
    m_stack.Render();
    EXPECT_EQ((Log{"host.Session", "ad.Update", "ad.Release", "ad.delete", "popup.Update", "popup.Release",
                   "popup.delete", "toasts.Update", "a.Update", "a.Render", "toasts.Render", "host.Loaders"}),
              Take());
    EXPECT_EQ(nullptr, m_stack.GetAdvertisement());
    EXPECT_EQ(0, m_stack.GetPopupCount());
}

TEST_F(KivoStateStackTest, PointerFanOut)
{
    struct Case {
        const char* name;
        // The columns follow the order in which input is offered. In the row 1, 0, 0, 0, 0, 1, 1,
        // 1 with result 1, the toast and the popup decline, the advertisement would take it but is
        // hidden, and so state a takes it.
        int toastShowing, toastTakes, toastKind, popupTakes, adShowing, adTakes, stateTakes, withMenu;
        int result;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"a toast takes it", 1, 1, 0, 1, 1, 1, 1, 1, 1, {"toasts.Down"}},
        {"a challenge toast opens the page and ends there", 1, 1, 3, 1, 1, 1, 1, 1, 1,
         {"toasts.Down", "menu.ShowPage challenge_received 1"}},
        {"a challenge toast before any menu: nothing, and still ends there", 1, 1, 3, 1, 1, 1, 1, 0, 1,
         {"toasts.Down"}},
        {"a hidden toast is not asked", 0, 1, 0, 1, 1, 1, 1, 1, 1, {"popup.Down"}},
        {"down to the advertisement", 1, 0, 0, 0, 1, 1, 1, 1, 1, {"toasts.Down", "popup.Down", "ad.Down"}},
        {"a hidden advertisement is not asked", 1, 0, 0, 0, 0, 1, 1, 1, 1,
         {"toasts.Down", "popup.Down", "a.Down"}},
        {"down the states until one takes it", 1, 0, 0, 0, 1, 0, 0, 1, 0,
         {"toasts.Down", "popup.Down", "ad.Down", "a.Down", "b.Down"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingMenu menu(m_log);
        CRecordingOverlay* toasts = new CRecordingOverlay(m_log, "toasts");
        CRecordingOverlay* popup = new CRecordingOverlay(m_log, "popup");
        CRecordingOverlay* ad = new CRecordingOverlay(m_log, "ad");
        toasts->showing = c.toastShowing;
        toasts->takes = c.toastTakes;
        toasts->kind = c.toastKind;
        popup->takes = c.popupTakes;
        ad->showing = c.adShowing;
        ad->takes = c.adTakes;
        m_stack.SetToasts(toasts);
        m_stack.AddPopup(static_cast<IKivoToastOverlay*>(popup));
        m_stack.SetAdvertisement(ad);
        m_stack.SetMenu(c.withMenu ? &menu : nullptr);
        // stateTakes applies to a alone. b keeps the default 0, so when a declines as well the
        // press runs through the whole list and the result is 0.
        Push("a")->takesInput = c.stateTakes;
        Push("b");
        m_log.clear();
        EXPECT_EQ(c.result, m_stack.OnPointerDown(1, 10, 20));
        EXPECT_EQ(c.expected, Take());
        // Move and release follow the same order and never read the kind.
        m_stack.OnPointerUp(1, 10, 20);
        Log up = Take({"toasts.", "popup.", "ad.", "a.", "b.", "menu."});
        // Holds for the challenge cases too: the press may open the page, but the release that
        // follows must not open it again.
        EXPECT_EQ(0, (int)std::count(up.begin(), up.end(), std::string("menu.ShowPage challenge_received 1")));
        // The menu ends with this pass of the loop, so the stack has to let go of it first.
        m_stack.SetMenu(nullptr);
        m_stack.ReleaseStates();
        m_stack.ReleaseOverlays();
        m_log.clear();
    }
}

TEST_F(KivoStateStackTest, KeysAndSilentStates)
{
    CRecordingOverlay* ad = new CRecordingOverlay(m_log, "ad");
    m_stack.SetAdvertisement(ad);
    Push("a")->takesInput = 0;
    // a declines and b takes, so a key that gets through appears in both entries and returns 1.
    Push("b")->takesInput = 1;
    m_log.clear();
    // XF86Back is the engine's back key: swallowed while the advertisement shows.
    EXPECT_EQ(77, m_stack.OnKeyDown(0x1008FF26));
    EXPECT_EQ(Log{}, Take());
    ad->showing = 0;
    EXPECT_EQ(1, m_stack.OnKeyDown(0x1008FF26));
    EXPECT_EQ((Log{"a.Key" + std::to_string(0x1008FF26), "b.Key" + std::to_string(0x1008FF26)}), Take());
    ad->showing = 1;
    // An ordinary key passes a showing advertisement and reaches the states; 'q' is 113 in ASCII,
    // hence Key113.
    EXPECT_EQ(1, m_stack.OnKeyDown('q'));
    EXPECT_EQ((Log{"a.Key113", "b.Key113"}), Take());

    // A state that keeps the base's input operations swallows everything before the states behind.
    m_stack.ReleaseStates();
    // A showing advertisement would take the pointer press itself, and the result 1 would then
    // prove nothing about the silent state.
    ad->showing = 0;
    m_stack.PushState(new CSilentState);
    Push("menu");
    m_log.clear();
    EXPECT_EQ(1, m_stack.OnPointerDown(1, 0, 0));
    EXPECT_EQ(1, m_stack.OnKeyDown('a'));
    EXPECT_EQ(1, m_stack.OnChar('a'));
    EXPECT_EQ(1, m_stack.OnPointerMove(1, 0, 0));
    // The recorder behind the silent state would have logged any of the four inputs; an empty log
    // shows that none got past.
    EXPECT_EQ(Log{}, Take());
}

TEST_F(KivoStateStackTest, MusicResumesWhereFocusStoppedIt)
{
    CRecordingMenu menu(m_log);
    m_stack.SetMenu(&menu);
    // Lent to the stack as a local object and not pushed into the list, yet it hears of focus
    // changes before the first state does.
    CRecordingState game(m_log, "game");
    m_stack.SetGameState(&game);
    m_stack.SetAdvertisement(new CRecordingOverlay(m_log, "ad"));
    Push("a");
    m_stack.RememberMusic(CKolvarString("menu.ogg"), 1);
    m_host.playing = 1;
    m_host.position = 12.5f;
    m_log.clear();

    m_stack.SetActive(0);
    // The position has to be read before the player closes, since a closed player no longer
    // reports one.
    EXPECT_FLOAT_EQ(12.5f, m_stack.GetMusicPosition());
    EXPECT_EQ((Log{"game.Focus0", "a.Focus0", "host.Pause1", "music.Close", "ad.Release", "ad.delete"}), Take());

    m_stack.SetActive(1);
    // The remembered file and loop value come back first and the seek follows. std::to_string
    // prints six decimals, which gives 12.500000.
    EXPECT_EQ((Log{"game.Focus1", "a.Focus1", "host.Pause0", "music.Play menu.ogg 1", "music.Seek 12.500000"}),
              Take());
    EXPECT_FLOAT_EQ(12.5f, m_host.position);

    // Not logged in: nothing restarts. No player at deactivation: the position becomes 0.
    m_host.CloseMusicPlayer();
    m_stack.SetActive(0);
    EXPECT_FLOAT_EQ(0.0f, m_stack.GetMusicPosition());
    menu.loggedIn = 0;
    // Drops the entries of the direct close and the second deactivation, leaving just the
    // reactivation to compare.
    m_log.clear();
    m_stack.SetActive(1);
    EXPECT_EQ((Log{"game.Focus1", "a.Focus1", "host.Pause0"}), Take());
}

TEST_F(KivoStateStackTest, GraphicsPhasesAndLanguage)
{
    CRecordingState* a = Push("a");
    Push("b");
    // An argument of 0 starts no restoring, so the phase stays at 0; the call with 1 below starts
    // it.
    m_stack.OnGraphicsRecreated(0);
    EXPECT_EQ(0, m_stack.GetGraphicsPhase());
    m_stack.OnGraphicsRecreated(1);
    m_log.clear();
    m_stack.Render();
    // Restoring takes two frames. The first draws the loading screen and updates no state; the
    // resources and states follow in the second.
    EXPECT_EQ((Log{"host.Loading", "host.ResetIdle"}), Take());
    a->restoreStatus = 4;
    m_stack.Render();
    // The status 4 from a closes the application and b is not asked. The idle reset still happens,
    // and the phase returns to 0 despite the failure.
    EXPECT_EQ((Log{"host.Restored", "a.Restored", "host.Close", "host.ResetIdle"}), Take());
    EXPECT_EQ(0, m_stack.GetGraphicsPhase());

    m_stack.NotifyLanguageChanged(CKolvarString("de"));
    // The language change reaches both states, while the resize below reaches just the first.
    EXPECT_EQ((Log{"a.Language", "b.Language"}), Take());
    m_stack.OnResize(800, 480);
    EXPECT_EQ(Log{"a.Resize"}, Take());
}

TEST_F(KivoStateStackTest, IdleFrameAllocatesNothing)
{
    m_stack.SetToasts(new CRecordingOverlay(m_log, "toasts"));
    m_stack.PushState(new CSilentState);
    // One frame runs uncounted, so anything allocated once on the first frame does not spoil the
    // measurement.
    m_stack.Render();
    // The recorders' entries are short enough to stay inside std::string; the log has room.
    m_log.clear();
    // 400 entries are expected, so with room for 1000 the log never grows while counting is on.
    m_log.reserve(1000);
    g_allocations = 0;
    g_countAllocations = 1;
    for (int i = 0; i < 100; ++i)
        m_stack.Render();
    // Counting stops before the checks, because the test framework may allocate on its own.
    g_countAllocations = 0;
    EXPECT_EQ(0, g_allocations.load());
    // Four entries a frame over 100 frames: session, toast update, toast drawing and loaders. This
    // proves that the frames did their work and that the zero above is not the result of skipped
    // ones.
    EXPECT_EQ(400u, m_log.size());
}

}  // namespace
