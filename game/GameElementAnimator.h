// CGameElementAnimator: the base of everything that moves a scene element: attached to one element,
// queued there behind the animators before it, updated once per frame while it is first, and
// deleted by the element once its done flag is set.
#pragma once

class CGameElement;

class CGameElementAnimator {
public:
    typedef void (*CompletionCallback)(void* userData);

    CGameElementAnimator();
    virtual ~CGameElementAnimator();
    CGameElementAnimator(const CGameElementAnimator&) = delete;
    CGameElementAnimator& operator=(const CGameElementAnimator&) = delete;

    // Stores the element and joins the end of its queue; 1.
    virtual int Attach(CGameElement* element);
    // The element has taken the animator off its queue and deletes it next.
    virtual void OnRemoved() {}
    virtual void Update(float seconds) {}

    // Skips the frame-skip count of frames, waits out the start delay, then Update.
    void Tick(float seconds);
    void Finish() { m_done = 1; }
    int IsDone() const { return m_done; }
    void SetCompletionCallback(CompletionCallback callback, void* userData);
    // Calls the completion callback, if any, with its user pointer.
    void CallCompletion();
    CGameElement* GetElement() const { return m_element; }

protected:
    // For the kinds that start late (fades, twist): counts two frames, then waits out m_delay,
    // and answers 1 while either lasts. A delay of 0 still waits one update.
    int WaitBeforeStart(float seconds);

    CGameElement* m_element;  // not owned
    int m_frameSkip;
    int m_frameCount;
    float m_startDelay;
    float m_waited;
    int m_done;
    CompletionCallback m_callback;
    void* m_userData;
    // WaitBeforeStart's own state, apart from the frame skip and start delay that Tick uses.
    float m_delay;
    float m_waitedDelay;
    int m_counted;
};

// The completion callback that takes a finished effect out of the scene: schedules the element
// (the user pointer) for removal from its parent. The effects that end themselves call it too.
void RemoveFinishedElement(void* element);
