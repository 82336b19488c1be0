// CTransition: a timed horizontal slide from an outgoing to an incoming widget (two pages of a page
// view) along easing curves; when it ends the outgoing widget is hidden and the incoming one shown.
// Keys: 0 "in" (showing a new page), 1 "out" (going back), 2 any other type. Directions: 0 up,
// 1 down, 2 right (slide in), 3 left (slide out), 4 centre, 5 none. Main thread only.
#pragma once

class CWidget;
class IEasingCurve;

class CTransition {
public:
    enum { KEY_IN = 0, KEY_OUT = 1, KEY_OTHER = 2 };
    enum { DIR_UP = 0, DIR_DOWN = 1, DIR_RIGHT = 2, DIR_LEFT = 3, DIR_CENTER = 4, DIR_NONE = 5 };

    CTransition();
    // Frees the curves it still owns.
    virtual ~CTransition();

    CTransition(const CTransition&) = delete;
    CTransition& operator=(const CTransition&) = delete;

    // Virtual operations, in their fixed order.
    // Stores key, move_other and duration (seconds), then SetDirection. 1.
    virtual int Setup(int moveOther, int direction, int key, float duration);
    // Forgets both widgets and deletes both curves.
    virtual void Reset();
    // Runs the direction's step; finishes when the time is up or a widget or curve is missing.
    virtual void Step(float dt);
    // Running, first step, then Step(0). The elapsed time is not reset (Finish does that).
    virtual void Start();
    // Stops; the out widget is hidden and the in widget shown, both forgotten; positions stay.
    virtual void Finish();
    // While running: the end positions at once, then Finish.
    virtual void JumpToEnd();
    // The step routines, one per direction. Right slides the in widget in from the right (key 0
    // only), left slides the out widget out to the right (key 1 only); a step of another key moves
    // nothing. Up, down, centre and none move nothing either. Every routine advances the time, so
    // every transition ends after its duration.
    virtual void StepUp(float dt);
    virtual void StepDown(float dt);
    virtual void StepSlideIn(float dt);
    virtual void StepSlideOut(float dt);
    virtual void StepCenter(float dt);
    virtual void StepNone(float dt);

    // Ignored while running; a value outside 0..4 steps as none.
    void SetDirection(int direction);
    int GetDirection() const { return m_direction; }
    int GetKey() const { return m_key; }
    int GetMoveOther() const { return m_moveOther; }
    float GetDuration() const { return m_duration; }
    float GetElapsed() const { return m_elapsed; }
    // The last step's curve value times the travel distance in pixels.
    float GetProgress() const { return m_progress; }
    bool IsRunning() const { return m_running != 0; }

    // The widgets are not owned.
    void SetWidgets(CWidget* out, CWidget* in)
    {
        m_out = out;
        m_in = in;
    }
    CWidget* GetOutWidget() const { return m_out; }
    CWidget* GetInWidget() const { return m_in; }
    // Takes the curve over, deleting the one it replaces.
    void SetInCurve(IEasingCurve* curve);
    void SetOutCurve(IEasingCurve* curve);
    IEasingCurve* GetInCurve() const { return m_inCurve; }
    IEasingCurve* GetOutCurve() const { return m_outCurve; }

private:
    // The part of the duration that has passed, 1 for a duration of 0 or below.
    float Fraction() const;

    void (CTransition::*m_stepRoutine)(float);
    float m_duration = 0.0f;
    float m_elapsed = 0.0f;
    float m_progress = 0.0f;
    int m_travelLimit = 0;
    int m_travelStart = 0;
    int m_running = 0;
    int m_moveOther = 0;
    int m_firstStep = 0;
    CWidget* m_out = nullptr;
    CWidget* m_in = nullptr;
    IEasingCurve* m_inCurve = nullptr;
    IEasingCurve* m_outCurve = nullptr;
    int m_direction = DIR_NONE;
    int m_key = KEY_OTHER;
};
