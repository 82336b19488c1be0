/*
 * Scrolls its children vertically by dragging, with a glide after a quick release, and draws
 * arrows and fading scroll bars over them. The position has two parts: the committed scroll in
 * m_scrollX and m_scrollY, and a live m_dragOffset that a drag or glide changes until ScrollBy
 * commits it. Layout, drawing and hit testing use their clamped sum. With scrolling enabled, a
 * press captures the pointer and is also passed to the child below, which gets either the release
 * as a tap or a cancel once the press turns into a drag.
 */
#include "SlideArea.h"

#include <GLES2/gl2.h>

#include "EasingCurve.h"
#include "ImageWidget.h"
#include "KolvarSurface.h"
#include "RaviZudaz.h"
#include "KolvarGraphicsContext.h"

namespace {

const float kBarShowSeconds = 2.0f;
const float kGlideSeconds = 1.0f;
// Squared speed, pixels per second, a release must exceed to glide.
const float kGlideMinSpeed2 = 100.0f;
// A press held longer than this releases without a glide.
const float kGlideMaxPress = 1.0f;
// Share of the release speed, in pixels per second, that becomes the glide distance in pixels: 500
// gives 100.
const float kGlideShare = 0.2f;

const char* const kArrowTemplates[CSlideArea::ARROW_COUNT] = {
    "arrow_left_template", "arrow_top_template", "arrow_right_template", "arrow_bottom_template"};

float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

float Length2(const CKolvarVector2& v)
{
    return v.x * v.x + v.y * v.y;
}

bool Outside(const CKolvarRect& r, const CKolvarRect& s)
{
    // Rects that merely touch along an edge do not count as outside.
    return r.right < s.left || r.left > s.right || r.bottom < s.top || r.top > s.bottom;
}

CKolvarRect Intersect(const CKolvarRect& a, const CKolvarRect& b)
{
    CKolvarRect r;
    r.Set(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
          a.bottom < b.bottom ? a.bottom : b.bottom);
    return r;
}

// Walks down from root and compares addresses without reading through w, so it can be asked about
// a remembered pointer whose widget may already be gone.
bool InSubtree(const CWidget* root, const CWidget* w)
{
    if (!root)
        return false;
    if (root == w)
        return true;
    const CKolvarArray<CWidget*>& children = root->GetChildren();
    for (int i = 0; i < children.count; ++i) {
        if (InSubtree(children.data[i], w))
            return true;
    }
    return false;
}

}  // namespace

CSlideArea::CSlideArea()
{
    m_contentRect.Set(0, 0, 0, 0);
}

CSlideArea::~CSlideArea()
{
    // Shutdown has normally run; a widget deleted without it must not leak its parts.
    DeleteDecorations();
    delete m_glideCurve;
    delete m_barCurve;
}

void CSlideArea::BindOnBeginScroll(CWidget* widget, const WidgetEventHandler& h)
{
    if (CSlideArea* area = Cast(widget))
        area->SetOnBeginScroll(h);
}

void CSlideArea::BindOnEndScroll(CWidget* widget, const WidgetEventHandler& h)
{
    if (CSlideArea* area = Cast(widget))
        area->SetOnEndScroll(h);
}

// ---- life cycle ----

int CSlideArea::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CLayout::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    m_contentRect.Set(0, 0, 0, 0);
    m_scrollX = m_scrollY = 0;
    m_dragOffset.Set(0, 0);
    m_momentumTarget.Set(0, 0);
    // A zero threshold makes a movement of one pixel a drag.
    m_dragThreshold.Set(0, 0);
    m_pressTime = 0.0f;
    m_glideTimeLeft = 0.0f;
    m_glideDuration = kGlideSeconds;
    m_onBeginScroll = WidgetEventHandler();
    m_onEndScroll = WidgetEventHandler();
    m_pressedChild = nullptr;
    m_tappedChild = nullptr;
    DeleteDecorations();
    // Plain assignment drops the other flags too, so a repeated Init leaves scrolling off until
    // SetScrollEnabled turns it on.
    m_flags = DECORATIONS_PENDING;
    m_scrollBarTimer = 0.0f;
    SetChildrenNotHit(true);
    // Init may run again on the same object, so curves from an earlier run are deleted before new
    // ones are made.
    delete m_glideCurve;
    delete m_barCurve;
    m_glideCurve = CEasingCurveOneMinusPow5::Create(0, nullptr);
    m_barCurve = CEasingCurveOneMinusPow8::Create(0, nullptr);
    return 1;
}

// The arrows and bars are not in the child list, so they need their own teardown. Each slot is set
// to null, which lets Shutdown, CopyFrom and the destructor call this one after another.
void CSlideArea::DeleteDecorations()
{
    for (CWidget*& w : m_arrows) {
        if (w) {
            w->Shutdown();
            delete w;
            w = nullptr;
        }
    }
    for (CWidget*& w : m_bars) {
        if (w) {
            w->Shutdown();
            delete w;
            w = nullptr;
        }
    }
}

void CSlideArea::Shutdown()
{
    // Gives up the capture first, so that no later pointer event is sent to an area that has been
    // shut down.
    if (GetCaptureWidget() == this)
        SetCaptureWidget(nullptr);
    DeleteDecorations();
    delete m_glideCurve;
    m_glideCurve = nullptr;
    delete m_barCurve;
    m_barCurve = nullptr;
    m_pressedChild = nullptr;
    m_tappedChild = nullptr;
    CWidget::Shutdown();
}

CWidget* CSlideArea::CreateInstance()
{
    return new (std::nothrow) CSlideArea();
}

void CSlideArea::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CWidget::CopyFrom(other);
    if (!other->IsKindOf(StaticType()))
        return;
    const CSlideArea* o = static_cast<const CSlideArea*>(other);
    delete m_glideCurve;
    m_glideCurve = o->m_glideCurve ? o->m_glideCurve->Clone() : nullptr;
    delete m_barCurve;
    m_barCurve = o->m_barCurve ? o->m_barCurve->Clone() : nullptr;
    m_scrollX = o->m_scrollX;
    m_scrollY = o->m_scrollY;
    m_momentumTarget = o->m_momentumTarget;
    m_dragThreshold = o->m_dragThreshold;
    m_contentRect = o->m_contentRect;
    // Goes through the setter so that the child hit and transparency settings follow the copied
    // flag.
    SetScrollEnabled(o->IsScrollEnabled());
    m_pressTime = 0.0f;
    m_dragOffset.Set(0, 0);
    m_glideTimeLeft = 0.0f;
    m_glideDuration = kGlideSeconds;
    DeleteDecorations();
    for (int i = 0; i < ARROW_COUNT; ++i)
        m_arrows[i] = o->m_arrows[i] ? o->m_arrows[i]->Clone() : nullptr;
    for (int i = 0; i < 2; ++i)
        m_bars[i] = o->m_bars[i] ? o->m_bars[i]->Clone() : nullptr;
    // The pending flag comes from the source: if its templates have been taken, the clones above
    // stand in for them; if not, the copy still looks for its own at its first update.
    m_flags = (uint8_t)((m_flags & ~DECORATIONS_PENDING) | (o->m_flags & DECORATIONS_PENDING));
}

// ---- scrolling ----

void CSlideArea::SetScrollEnabled(bool enabled)
{
    if (enabled)
        m_flags |= SCROLL_ENABLED;
    else
        m_flags &= (uint8_t)~SCROLL_ENABLED;
    // Both settings go with the flag: while scrolling is enabled the area takes the pointer itself
    // and finds the child below in OnPointerDown.
    SetChildrenNotHit(enabled);
    SetTransparent(!enabled);
}

int CSlideArea::ScrollBy(int dx, int dy)
{
    // The sum is clamped, so a delta that is too large stops at the edge of the content instead of
    // being refused.
    m_scrollX = ClampScrollX(m_scrollX + dx);
    m_scrollY = ClampScrollY(m_scrollY + dy);
    return m_scrollY;
}

void CSlideArea::ScrollTo(int x, int y, float seconds)
{
    // A glide already under way is committed where it stands, so the new one starts from what the
    // player sees instead of from the old committed position.
    CommitGlide();
    // The negated test sends zero, negative and NaN times to the immediate jump, which also keeps
    // such a value out of m_glideDuration, a divisor later on.
    if (!(seconds > 0.0f)) {
        ScrollBy(x - m_scrollX, y - m_scrollY);
        return;
    }
    // The target is a distance from the committed position, not a position: going from 100 to 250
    // stores 150. It is not clamped here; the effective scroll getters and the final ScrollBy do
    // that.
    m_momentumTarget.Set((float)(x - m_scrollX), (float)(y - m_scrollY));
    m_glideTimeLeft = seconds;
    m_glideDuration = seconds;
}

int CSlideArea::ClampScrollX(int)
{
    // With this clamp the horizontal scroll stays 0 whatever ScrollBy or a drag asks for.
    return 0;
}

int CSlideArea::ClampScrollY(int y)
{
    // Content from -20 to 480 in an area 200 high leaves 300 to scroll, so y may run from -20 to
    // 280. Content shorter than the area leaves only its top.
    int m = m_contentRect.Height() - GetHeight();
    if (m < 0)
        m = 0;
    int top = m_contentRect.top;
    if (y < top)
        return top;
    if (y > top + m)
        return top + m;
    return y;
}

void CSlideArea::BeginScroll()
{
    // The flag changes before the handler is called, so a handler that asks already sees the new
    // state; EndScroll keeps the same order.
    m_flags |= SCROLL_IN_PROGRESS;
    m_onBeginScroll.Call(this);
}

void CSlideArea::EndScroll()
{
    m_flags &= (uint8_t)~SCROLL_IN_PROGRESS;
    m_onEndScroll.Call(this);
}

void CSlideArea::CommitGlide()
{
    // Evaluates the curve at the present moment and commits the distance covered so far. The rest
    // of the glide is dropped, so the content stops where it is seen.
    if (m_glideTimeLeft > 0.0f || m_momentumTarget.x != 0.0f || m_momentumTarget.y != 0.0f) {
        float e = m_glideCurve ? m_glideCurve->Evaluate(Clamp01(m_glideTimeLeft / m_glideDuration)) : 1.0f;
        m_dragOffset.Set(0.0f, e * m_momentumTarget.y);
        ScrollBy(0, RoundedDragY());
    }
    m_momentumTarget.Set(0, 0);
    m_dragOffset.Set(0, 0);
    m_glideTimeLeft = 0.0f;
    m_glideDuration = kGlideSeconds;
}

int CSlideArea::GetEffectiveScrollX() const
{
    return const_cast<CSlideArea*>(this)->ClampScrollX(m_scrollX + RoundedDragX());
}

int CSlideArea::GetEffectiveScrollY() const
{
    // Adds the live offset to the committed scroll and clamps the sum, so dragging past an edge
    // shows the edge while m_scrollY itself stays unchanged until the commit.
    return const_cast<CSlideArea*>(this)->ClampScrollY(m_scrollY + RoundedDragY());
}

CKolvarRect CSlideArea::GetVisibleRect() const
{
    CKolvarRect r;
    r.Set(GetScrollX(), GetScrollY(), GetScrollX() + GetWidth(), GetScrollY() + GetHeight());
    return r;
}

int CSlideArea::GetScrollBarAlpha() const
{
    // A full timer of 2 seconds gives 0 and an expired one gives 1, the two ends of the fade.
    // Without a curve the bars are fully transparent.
    float t = 1.0f - m_scrollBarTimer / kBarShowSeconds;
    float e = m_barCurve ? m_barCurve->Evaluate(Clamp01(t)) : 0.0f;
    int alpha = (int)(e * 255.0f);
    return alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
}

// ---- layout and coordinates ----

void CSlideArea::UpdateLayout()
{
    CKolvarRect c;
    // Starting from the area's own size means children can only enlarge the content rect, upward
    // and to the left as well. Hidden children count too. The scroll position is not touched here;
    // it is clamped when read.
    c.Set(0, 0, GetWidth(), GetHeight());
    const CKolvarArray<CWidget*>& children = GetChildren();
    for (int i = 0; i < children.count; ++i) {
        const CWidget* child = children.data[i];
        if (!child)
            continue;
        const CKolvarRect& r = child->GetRect();
        if (r.left < c.left)
            c.left = r.left;
        if (r.top < c.top)
            c.top = r.top;
        if (r.right > c.right)
            c.right = r.right;
        if (r.bottom > c.bottom)
            c.bottom = r.bottom;
    }
    m_contentRect = c;
}

CKolvarRect CSlideArea::GetLocalRect() const
{
    return m_contentRect;
}

void CSlideArea::LocalToParent(int& x, int& y) const
{
    // The scroll comes off before the parent's conversion, and ParentToLocal undoes the two in
    // reverse order. With a scroll of 300, a point at y 350 lies 50 below the area's top.
    x -= GetEffectiveScrollX();
    y -= GetEffectiveScrollY();
    CWidget::LocalToParent(x, y);
}

void CSlideArea::ParentToLocal(int& x, int& y) const
{
    CWidget::ParentToLocal(x, y);
    x += GetEffectiveScrollX();
    y += GetEffectiveScrollY();
}

CWidget* CSlideArea::HitTest(int x, int y)
{
    // The point arrives in scrolled content coordinates, but the arrows stay put, so the scroll is
    // taken off for them. They are tested before the children because they are drawn over them.
    int ux = x - GetEffectiveScrollX(), uy = y - GetEffectiveScrollY();
    for (CWidget* arrow : m_arrows) {
        if (!arrow || !arrow->IsEnabled() || !arrow->IsVisible() || !arrow->GetRect().Contains(ux, uy))
            continue;
        int ax = ux - arrow->GetRect().left, ay = uy - arrow->GetRect().top;
        CWidget* hit = arrow->HitTest(ax, ay);
        // An arrow whose own test finds nothing still takes the hit itself.
        return hit ? hit : arrow;
    }
    return CWidget::HitTest(x, y);
}

// Tells whether a remembered widget is still below one of the arrows or children. Handlers may
// delete widgets between two events, so the pointer code asks this before using m_pressedChild or
// m_tappedChild again.
bool CSlideArea::Holds(const CWidget* w) const
{
    if (!w)
        return false;
    for (const CWidget* arrow : m_arrows) {
        if (InSubtree(arrow, w))
            return true;
    }
    const CKolvarArray<CWidget*>& children = GetChildren();
    for (int i = 0; i < children.count; ++i) {
        if (InSubtree(children.data[i], w))
            return true;
    }
    return false;
}

void CSlideArea::PointTo(CWidget* target, int& x, int& y) const
{
    // The target is read here, so callers pass only a widget just found by HitTest or confirmed by
    // Holds.
    CWidget* top = target->GetRoot();
    for (const CWidget* arrow : m_arrows) {
        if (arrow && arrow == top) {
            // Arrows hang outside the tree, in the area's unscrolled coordinates.
            x -= GetEffectiveScrollX();
            y -= GetEffectiveScrollY();
            target->ConvertPointFrom(nullptr, x, y);
            return;
        }
    }
    target->ConvertPointFrom(this, x, y);
}

void CSlideArea::OnChildRemoved(CWidget* child)
{
    // Both remembered pointers are cleared before the base class handles the removal, so later
    // pointer and key events do not go to a removed widget.
    if (m_pressedChild && IsAncestorOrSelf(m_pressedChild, child))
        m_pressedChild = nullptr;
    if (m_tappedChild && IsAncestorOrSelf(m_tappedChild, child))
        m_tappedChild = nullptr;
    CLayout::OnChildRemoved(child);
}

void CSlideArea::OnVisibilityChanged(bool visible)
{
    // Becoming visible shows the bars for their full time as a hint that the area scrolls.
    m_scrollBarTimer = visible ? kBarShowSeconds : 0.0f;
    CWidget::OnVisibilityChanged(visible);
}

// ---- pointer input ----

void CSlideArea::CancelPressedChild()
{
    CWidget* child = m_pressedChild;
    // Cleared before the child is called, so a handler that leads back here finds nothing left to
    // cancel.
    m_pressedChild = nullptr;
    if (!Holds(child))
        return;
    // The child's cancel would otherwise be routed back here, to the capture holder.
    CWidget* saved = GetCaptureWidget();
    SetCaptureWidget(nullptr);
    child->RoutePointerCancel();
    if (saved == this)
        SetCaptureWidget(this);
}

int CSlideArea::OnPointerDown(int pointer, int x, int y)
{
    // With scrolling off the area merely forwards the press and takes no capture.
    if (!IsScrollEnabled()) {
        m_pressedChild = HitTest(x, y);
        if (!m_pressedChild)
            return CWidget::OnPointerDown(pointer, x, y);
        m_pressedChild->NotifyFocusGained();
        int cx = x, cy = y;
        PointTo(m_pressedChild, cx, cy);
        return m_pressedChild->RoutePointerDown(pointer, cx, cy);
    }
    // Stops a running glide at the place seen, before the press position is worked out from the
    // scroll.
    CommitGlide();
    // Closes the scroll a glide may have left open before a new one begins. The handler is called
    // even if none was in progress.
    EndScroll();
    m_pressX = x;
    m_pressY = y;
    // The press is kept in parent coordinates because local ones shift with the content while it
    // is dragged.
    LocalToParent(m_pressX, m_pressY);
    m_flags &= (uint8_t)~DRAGGING;
    m_dragOffset.Set(0, 0);
    m_pressTime = 0.0f;
    BeginScroll();
    int result = 1;
    m_pressedChild = HitTest(x, y);
    if (m_pressedChild) {
        int cx = x, cy = y;
        PointTo(m_pressedChild, cx, cy);
        result = m_pressedChild->RoutePointerDown(pointer, cx, cy);
    } else {
        m_scrollBarTimer = kBarShowSeconds;
    }
    // Taken after the child has handled the press, so it replaces any capture the child set and
    // the following moves arrive here.
    SetCaptureWidget(this);
    return result;
}

int CSlideArea::OnPointerMove(int pointer, int x, int y)
{
    if (IsScrollEnabled()) {
        if (GetCaptureWidget() != this)
            return 0;
        int px = x, py = y;
        LocalToParent(px, py);
        // The offset is measured from the press each time, so rounding does not add up over many
        // moves. A pointer 30 pixels above its start gives +30, which scrolls further down the
        // content.
        m_dragOffset.Set(0.0f, roundf((float)(m_pressY - py)));
        if (!(m_flags & DRAGGING)) {
            float d2 = Length2(m_dragOffset);
            // Lengths are compared squared. Once set, DRAGGING lasts until the next press, so
            // moving back to the start does not turn a drag into a tap again.
            if (d2 > Length2(m_dragThreshold) && d2 > 0.0f)
                m_flags |= DRAGGING;
            else
                m_dragOffset.Set(0, 0);
        }
        m_scrollBarTimer = kBarShowSeconds;
    }
    if (m_flags & DRAGGING)
        return CWidget::OnPointerMove(pointer, x, y);
    if (!m_pressedChild)
        return 1;
    // The child may have been removed since the press.
    if (!Holds(m_pressedChild)) {
        m_pressedChild = nullptr;
        return 1;
    }
    CWidget* under = HitTest(x, y);
    // Leaving the pressed child before a drag starts cancels it for good; coming back does not
    // press it again.
    if (under != m_pressedChild) {
        CancelPressedChild();
        return 1;
    }
    CWidget* saved = GetCaptureWidget();
    // The capture is lent to the child for this one call, since routing goes to the holder, and
    // then returned so the area keeps receiving the moves.
    SetCaptureWidget(m_pressedChild);
    int cx = x, cy = y;
    PointTo(m_pressedChild, cx, cy);
    int result = m_pressedChild->RoutePointerMove(pointer, cx, cy);
    SetCaptureWidget(saved);
    return result;
}

int CSlideArea::OnPointerUp(int pointer, int x, int y)
{
    if (!IsScrollEnabled()) {
        if (!m_pressedChild)
            return 1;
        CWidget* child = m_pressedChild;
        m_pressedChild = nullptr;
        if (!Holds(child))
            return 1;
        int cx = x, cy = y;
        PointTo(child, cx, cy);
        SetCaptureWidget(child);
        child->RoutePointerUp(pointer, cx, cy);
        // The capture goes back, or the child would take every later event of the screen.
        if (IsAncestorOrSelf(GetCaptureWidget(), child))
            SetCaptureWidget(nullptr);
        // Remembered so that RouteKeyDown and RouteCharInput can send typing to the widget last
        // tapped.
        m_tappedChild = child;
        return 1;
    }
    if (GetCaptureWidget() != this)
        return 0;
    // Given up before the cases below; CancelPressedChild restores the capture only if the area
    // still holds it, so it stays released.
    SetCaptureWidget(nullptr);
    int px = x, py = y;
    LocalToParent(px, py);
    CKolvarVector2 drag(0.0f, roundf((float)(m_pressY - py)));
    if (!Holds(m_pressedChild))
        m_pressedChild = nullptr;
    if (Length2(drag) > Length2(m_dragThreshold)) {
        CancelPressedChild();
        ScrollBy((int)floorf(drag.x + 0.5f), (int)floorf(drag.y + 0.5f));
        // A release before the first update after the press has no measured time: no glide.
        CKolvarVector2 velocity(0.0f, 0.0f);
        // This is the average speed over the whole press, not the speed at the end: 100 pixels in
        // 0.2 seconds is 500 per second, which commits the 100 and then glides 100 more.
        if (m_pressTime > 0.0f)
            velocity.Set(drag.x / m_pressTime, drag.y / m_pressTime);
        if (m_pressTime > 0.0f && Length2(velocity) > kGlideMinSpeed2 && m_pressTime <= kGlideMaxPress) {
            // EndScroll is not called here; Update does so when the glide runs out.
            m_glideTimeLeft = m_glideDuration = kGlideSeconds;
            m_momentumTarget.Set(velocity.x * kGlideShare, velocity.y * kGlideShare);
        } else {
            m_momentumTarget.Set(0, 0);
            m_glideTimeLeft = 0.0f;
            m_glideDuration = kGlideSeconds;
            EndScroll();
        }
    } else if (!m_pressedChild) {
        // Nothing was pressed, so there is no tap to deliver and the small movement is simply
        // committed.
        ScrollBy((int)floorf(drag.x + 0.5f), (int)floorf(drag.y + 0.5f));
    } else if (m_flags & DRAGGING) {
        // The pointer went past the threshold and came back within it: the child is cancelled
        // instead of tapped, and what remains of the movement is committed.
        CancelPressedChild();
        ScrollBy((int)floorf(drag.x + 0.5f), (int)floorf(drag.y + 0.5f));
    } else {
        CWidget* child = m_pressedChild;
        m_pressedChild = nullptr;
        m_dragOffset.Set(0, 0);
        int cx = x, cy = y;
        PointTo(child, cx, cy);
        SetCaptureWidget(child);
        child->NotifyFocusGained();
        // Set before the release is routed, so that OnChildRemoved can forget the child if its
        // handler removes it.
        m_tappedChild = child;
        child->RoutePointerUp(pointer, cx, cy);
        // Taken back only if the child still has it; a capture the handler gave to another widget
        // is left alone.
        if (GetCaptureWidget() == child)
            SetCaptureWidget(nullptr);
        return 1;
    }
    // The drag has been committed by ScrollBy, so leaving the offset would count it twice.
    m_dragOffset.Set(0, 0);
    return 1;
}

void CSlideArea::OnPointerCancel()
{
    if (GetCaptureWidget() == this) {
        // Cancelling comes first because it hands the capture back to the area, which then
        // releases it.
        CancelPressedChild();
        SetCaptureWidget(nullptr);
        EndScroll();
    }
    CWidget::OnPointerCancel();
}

int CSlideArea::RouteKeyDown(int key)
{
    CWidget* capture = GetCaptureWidget();
    // A capture held in an unrelated part of the screen takes precedence over the last tapped
    // child.
    bool elsewhere = capture && !IsAncestorOrSelf(this, capture);
    if (!elsewhere && IsVisible() && IsEnabled() && m_tappedChild && Holds(m_tappedChild))
        return m_tappedChild->RouteKeyDown(key);
    return CWidget::RouteKeyDown(key);
}

int CSlideArea::RouteCharInput(int character)
{
    CWidget* capture = GetCaptureWidget();
    bool elsewhere = capture && !IsAncestorOrSelf(this, capture);
    if (!elsewhere && IsVisible() && IsEnabled() && m_tappedChild && Holds(m_tappedChild))
        return m_tappedChild->RouteCharInput(character);
    return CWidget::RouteCharInput(character);
}

// ---- update and drawing ----

int CSlideArea::Update(float dt)
{
    // A hidden area stands still: glide, press time and bar timer do not advance.
    if (!IsVisible())
        return 1;
    if (GetCaptureWidget() == this) {
        m_pressTime += dt;
    } else if (m_glideTimeLeft > 0.0f) {
        m_glideTimeLeft -= dt;
        // The curve gets the share of time left, from 1 down to 0, and its result scales the
        // target distance. Without a curve the whole distance shows at once.
        float e = m_glideCurve ? m_glideCurve->Evaluate(Clamp01(m_glideTimeLeft / m_glideDuration)) : 1.0f;
        m_dragOffset.Set(e * m_momentumTarget.x, e * m_momentumTarget.y);
        if (m_glideTimeLeft <= 0.0f) {
            // Commits the last offset before it is cleared below; the other way round the content
            // would jump back to where the glide began.
            ScrollBy(RoundedDragX(), RoundedDragY());
            m_momentumTarget.Set(0, 0);
            m_dragOffset.Set(0, 0);
            m_glideTimeLeft = 0.0f;
            m_glideDuration = kGlideSeconds;
            EndScroll();
        }
    }
    // Runs after the glide step so that the arrows are shown or hidden for the new position before
    // they are updated.
    UpdateDecorations();
    for (CWidget* arrow : m_arrows) {
        if (arrow && arrow->IsVisible())
            arrow->Update(dt);
    }
    m_scrollBarTimer -= dt;
    if (m_scrollBarTimer < 0.0f)
        m_scrollBarTimer = 0.0f;
    for (CWidget* bar : m_bars) {
        if (bar)
            bar->Update(dt);
    }
    int r = CWidget::Update(dt);
    if (r != 1)
        return PrintError(r);
    return 1;
}

void CSlideArea::UpdateDecorations()
{
    if (m_flags & DECORATIONS_PENDING) {
        for (int i = 0; i < ARROW_COUNT; ++i) {
            // Slots already filled, as in a clone, are kept.
            if (!m_arrows[i])
                m_arrows[i] = TakeTemplate(CKolvarString(kArrowTemplates[i]));
        }
        const char* const bars[2] = {"scrollbar_horizontal_template", "scrollbar_vertical_template"};
        for (int i = 0; i < 2; ++i) {
            if (m_bars[i])
                continue;
            CWidget* taken = TakeTemplate(CKolvarString(bars[i]));
            CImageWidget* bar = CImageWidget::Cast(taken);
            // A bar must be an image widget. Any other template has already been taken over, so it
            // is shut down and deleted here.
            if (taken && !bar) {
                taken->Shutdown();
                delete taken;
            }
            m_bars[i] = bar;
        }
        FillBarsWithThemeColor();
        // Cleared even when templates were not found, so the search is made once.
        m_flags &= (uint8_t)~DECORATIONS_PENDING;
    }
    int sx = GetEffectiveScrollX(), sy = GetEffectiveScrollY();
    int w = GetWidth(), h = GetHeight();
    if (m_arrows[ARROW_TOP])
        m_arrows[ARROW_TOP]->SetVisible(m_contentRect.top < sy);
    if (m_arrows[ARROW_BOTTOM])
        m_arrows[ARROW_BOTTOM]->SetVisible(sy + h < m_contentRect.bottom);
    if (m_arrows[ARROW_LEFT])
        m_arrows[ARROW_LEFT]->SetVisible(m_contentRect.left < sx);
    if (m_arrows[ARROW_RIGHT])
        m_arrows[ARROW_RIGHT]->SetVisible(sx + w < m_contentRect.right);
    for (CWidget* bar : m_bars) {
        if (bar)
            bar->SetVisible(true);
    }
}

void CSlideArea::FillBarsWithThemeColor()
{
    IKivoUIOwner* owner = GetOwner();
    CRaviZudaz* theme = owner ? owner->GetTheme() : nullptr;
    uint32_t color = 0;
    // Without a theme, a bar or a colour named "scrollbar", the bars keep their template images.
    if (!theme || (!m_bars[0] && !m_bars[1]) || !theme->LookupColor(CKolvarString("scrollbar"), color))
        return;
    for (CWidget* bar : m_bars) {
        CImageWidget* image = CImageWidget::Cast(bar);
        CKolvarSurface* surface = image ? image->GetImage() : nullptr;
        if (!surface)
            continue;
        // This overwrites the pixels of the surface itself, so the texture is created again from
        // them.
        surface->FillRect(color, nullptr);
        surface->CreateTexture(GL_RGB, GL_UNSIGNED_BYTE, 0);
    }
}

int CSlideArea::DrawPart(IKolvarGraphicsContext* context, CWidget* part, const CKolvarRect& partRect,
                         const CKolvarRect& screenRect, const CKolvarRect& clip)
{
    // Parts wholly outside are skipped and count as drawn.
    if (Outside(partRect, screenRect))
        return 1;
    // Set again for each part, because the one drawn before may have changed the clip.
    context->SetClipRect(&clip);
    return part->Draw(context, partRect);
}

int CSlideArea::Draw(IKolvarGraphicsContext* context, const CKolvarRect& screenRect)
{
    if (!IsVisible())
        return 1;
    int r = DrawSelf(context, screenRect);
    if (r != 1)
        return PrintError(r);
    // Saved once here; each exit from this point on restores it, including those on a failed draw.
    const CKolvarRect saved = context->GetClipRect();
    const CKolvarRect clip = Intersect(saved, screenRect);
    context->SetClipRect(&clip);
    const int sx = GetEffectiveScrollX(), sy = GetEffectiveScrollY();
    const CKolvarArray<CWidget*>& children = GetChildren();
    for (int i = 0; i < children.count; ++i) {
        CWidget* child = children.data[i];
        if (!child || !child->IsVisible())
            continue;
        CKolvarRect cr = child->GetRect();
        // Moves the child to the screen and takes off the scroll: a top of 350 with the area at
        // 100 and a scroll of 300 lands at 150.
        cr.Translate(screenRect.left - sx, screenRect.top - sy);
        r = DrawPart(context, child, cr, screenRect, clip);
        if (r != 1) {
            context->SetClipRect(&saved);
            return PrintError(r);
        }
    }
    for (CWidget* arrow : m_arrows) {
        if (!arrow || !arrow->IsVisible())
            continue;
        CKolvarRect ar = arrow->GetRect();
        // Arrows get no scroll offset, so they stay in place, and they are drawn over the
        // children.
        ar.Translate(screenRect.left, screenRect.top);
        r = DrawPart(context, arrow, ar, screenRect, clip);
        if (r != 1) {
            context->SetClipRect(&saved);
            return PrintError(r);
        }
    }
    // White with a varying alpha fades the bars without changing their colour.
    const uint32_t blend = ((uint32_t)GetScrollBarAlpha() << 24) | 0xFFFFFFu;
    for (int i = 0; i < 2; ++i) {
        CWidget* bar = m_bars[i];
        if (!bar)
            continue;
        bar->SetBlendColor(blend);
        CKolvarRect br = bar->GetRect();
        if (i == 1) {
            // The bar travels its free height as the scroll goes from the content top to its end.
            int m = ClampScrollY(m_contentRect.bottom) - m_contentRect.top;
            int travel = screenRect.Height() - br.Height() - 2 * br.top;
            // With content of 500, a height of 200, and a bar 40 high at top 10, m is 300 and
            // travel is 140, so a scroll of 150 moves the bar by 70. Content that fits gives m as
            // 0 and skips the division.
            int offset = m > 0 ? (int)floorf(0.5f + (float)travel * (float)(sy - m_contentRect.top) / (float)m) : 0;
            br.Translate(0, offset);
        }
        // Horizontal scrolling is never performed: the horizontal bar keeps its place.
        br.Translate(screenRect.left, screenRect.top);
        r = DrawPart(context, bar, br, screenRect, clip);
        if (r != 1) {
            context->SetClipRect(&saved);
            return PrintError(r);
        }
    }
    context->SetClipRect(&saved);
    return 1;
}
