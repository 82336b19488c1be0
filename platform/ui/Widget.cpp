/*
 * Implements the base of the widget tree: drawing, updating, hit testing, input routing, lookup
 * and lifetime, mostly as recursive walks over the children. Rectangles are relative to the
 * parent, so drawing adds offsets on the way down and routing converts points between widgets.
 * Input goes first to the process-wide capture widget, then to the focused or hit child, then to
 * the widget's own handler. Drawing and updating return 1 for success, and another value ends the
 * walk. A parent owns its children: RemoveChild only detaches one, while Shutdown deletes them and
 * has to run before the widget itself is deleted.
 */
#include "Widget.h"

#include <cstdio>
#include <cstring>

#include "KolvarGraphicsContext.h"

namespace {

// Shared by every tree in the process and not owned. It is dropped when its widget is destroyed,
// shut down or given a new parent, and on a pointer cancel.
CWidget* g_captureWidget = nullptr;

// Two 8-byte compares instead of four: the draw walk asks this for every child.
bool SameRect(const CKolvarRect& a, const CKolvarRect& b)
{
    // The two 8-byte halves must cover the whole rectangle, or a difference in the rest would go
    // unseen; memcpy also avoids aliasing the ints as 64-bit values.
    static_assert(sizeof(CKolvarRect) == 16, "four ints");
    uint64_t x[2], y[2];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

// Two separate records count as the same type when their base and name compare equal; a null
// record matches only another null.
bool SameRecord(const CWidgetType* a, const CWidgetType* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->GetBase() == b->GetBase() && a->GetName() == b->GetName();
}

}  // namespace

CWidget::CWidget()
{
    // Init goes through SetRect, which compares with this rectangle first, so it needs a defined
    // value from the start.
    m_rect.Set(0, 0, 0, 0);
}

CWidget::~CWidget()
{
    // A widget deleted without Shutdown must not leave the process-wide capture pointing at it.
    if (g_captureWidget == this)
        g_captureWidget = nullptr;
    delete m_uniqueName;
    m_uniqueName = nullptr;
    // This frees the array of pointers; the child widgets are deleted in Shutdown.
    m_children.FreeData();
}

// The status comes back unchanged, so a caller can print and return in one step. As the error
// travels up, each enclosing parent prints it again.
int CWidget::PrintError(int status)
{
    std::fprintf(stderr, "ERROR: %u\n", (unsigned)status);
    std::fflush(stderr);
    return status;
}

CWidget* CWidget::GetCaptureWidget()
{
    return g_captureWidget;
}

void CWidget::SetCaptureWidget(CWidget* widget)
{
    // The previous holder is not notified, and the widget is stored without taking ownership.
    g_captureWidget = widget;
}

void CWidget::NotifyFocusGained()
{
    OnFocusGained(g_captureWidget);
}

// ---- drawing and updating ----

int CWidget::Draw(IKolvarGraphicsContext* context, const CKolvarRect& screenRect)
{
    // A hidden widget reports success and its whole subtree is skipped.
    if (!Shown())
        return 1;
    int r = DrawSelf(context, screenRect);
    if (r != 1)
        return PrintError(r);
    // Most widgets are leaves: they pay for nothing of the children's walk.
    return m_children.count > 0 ? DrawChildren(context, screenRect) : 1;
}

// Draws the children in array order, so later ones land on top, and gives the context back with
// the clip it came with. The clip work waits until a first child is found that touches this
// widget's rectangle.
int CWidget::DrawChildren(IKolvarGraphicsContext* context, const CKolvarRect& screenRect)
{
    int r = 1;
    bool clipped = false;  // saved and inner worked out
    bool clipSet = false;  // inner is the clip in force, as far as this widget knows
    bool changed = false;  // this widget set a clip, so it restores the saved one
    CKolvarRect saved;
    CKolvarRect inner;
    CKolvarRect inForce;
    inForce.left = inForce.top = inForce.right = inForce.bottom = 0;  // read only once clipSet
    // The count is read again on every step: a draw may add or remove children.
    for (int i = 0; i < m_children.count; ++i) {
        CWidget* child = m_children.data[i];
        if (!child || !child->Shown())
            continue;
        CKolvarRect childRect;
        // From parent to screen coordinates: a child at left 10 in a parent drawn at 100 has its
        // left edge at 110.
        childRect.left = child->m_rect.left + screenRect.left;
        childRect.top = child->m_rect.top + screenRect.top;
        childRect.right = child->m_rect.right + screenRect.left;
        childRect.bottom = child->m_rect.bottom + screenRect.top;
        // The comparisons are strict, so a child that only touches an edge is still drawn.
        if (childRect.right < screenRect.left || childRect.left > screenRect.right ||
            childRect.bottom < screenRect.top || childRect.top > screenRect.bottom)
            continue;
        if (!clipped) {
            saved = context->GetClipRect();
            // The intersection of the clip in force and this widget: a clip from 0 to 800 and a
            // widget from 700 to 900 leave 700 to 800.
            inner.left = saved.left > screenRect.left ? saved.left : screenRect.left;
            inner.top = saved.top > screenRect.top ? saved.top : screenRect.top;
            inner.right = saved.right < screenRect.right ? saved.right : screenRect.right;
            inner.bottom = saved.bottom < screenRect.bottom ? saved.bottom : screenRect.bottom;
            clipped = true;
            // A widget whose rectangle holds the whole clip (a screen root, a full-screen layer)
            // would set the clip in force again: it sets none unless a child leaves another.
            if (SameRect(inner, saved)) {
                inForce = saved;
                clipSet = true;
            }
        }
        // Every child is drawn under this clip. Children restore what they change, so it is set
        // again only when something left another clip behind: two GL calls per parent, not per
        // child.
        if (!clipSet || !SameRect(context->GetClipRect(), inForce)) {
            context->SetClipRect(&inner);
            // Read back because later comparisons are made with what the context reports;
            // comparing with an unclamped inner could differ for each child and set the clip again
            // each time.
            inForce = context->GetClipRect();  // as the context clamped it
            clipSet = true;
            changed = true;
        }
        r = child->Draw(context, childRect);
        if (r != 1) {
            // The early return needs its own restore, or the caller would go on with this widget's
            // clip.
            context->SetClipRect(&saved);
            return PrintError(r);
        }
    }
    // The second test covers the case where this widget set no clip but a child left a different
    // one.
    if (changed || (clipped && !SameRect(context->GetClipRect(), saved)))
        context->SetClipRect(&saved);
    return 1;
}

int CWidget::Render(IKolvarGraphicsContext* context)
{
    // The widget's own rectangle serves as its screen rectangle, which fits a root that has no
    // parent offset to add.
    return Draw(context, m_rect);
}

int CWidget::Update(float dt)
{
    if (!Shown())
        return 1;
    int r = UpdateSelf(dt);
    if (r == 1 && m_children.count > 0)
        r = UpdateChildren(dt);
    if (r != 1)
        return PrintError(r);
    return 1;
}

// The first failing child ends the loop and its status is returned. The count is read on every
// step, because an update may add or remove children.
int CWidget::UpdateChildren(float dt)
{
    int r = 1;
    for (int i = 0; r == 1 && i < m_children.count; ++i) {
        CWidget* child = m_children.data[i];
        if (child)
            r = child->Update(dt);
    }
    return r;
}

int CWidget::DrawSelf(IKolvarGraphicsContext*, const CKolvarRect&)
{
    return 1;
}

int CWidget::UpdateSelf(float)
{
    return 1;
}

// ---- flags and visibility ----

bool CWidget::IsVisible() const
{
    return (m_flags & FLAG_VISIBLE) != 0;
}

void CWidget::SetVisible(bool visible)
{
    if (Shown() == visible)
        return;
    // The flag changes before the notification, so the handlers already see the new state.
    SetFlag(FLAG_VISIBLE, visible);
    OnVisibilityChanged(visible);
}

// The own handler runs before those of the children. A child whose own flag is off is passed over,
// since showing or hiding its parent changes nothing for it; the children's flags are not touched.
void CWidget::OnVisibilityChanged(bool visible)
{
    if (visible)
        m_onShow.Call(this);
    else
        m_onHide.Call(this);
    for (int i = 0; i < m_children.count; ++i) {
        CWidget* child = m_children.data[i];
        if (child && child->IsVisible())
            child->OnVisibilityChanged(visible);
    }
}

// ---- rectangles and coordinates ----

CKolvarRect CWidget::GetLocalRect() const
{
    CKolvarRect r;
    r.Set(0, 0, GetWidth(), GetHeight());
    return r;
}

void CWidget::ParentToLocal(int& x, int& y) const
{
    x -= m_rect.left;
    y -= m_rect.top;
}

void CWidget::LocalToParent(int& x, int& y) const
{
    x += m_rect.left;
    y += m_rect.top;
}

// Climbs from the source to the top of its tree, then subtracts the offsets down to this widget.
// With the source at (10, 20) and this widget at (4, 5) under one root, the point (1, 1) becomes
// (11, 21) and then (7, 16). The result has meaning only when both share a root.
void CWidget::ConvertPointFrom(const CWidget* from, int& x, int& y) const
{
    for (const CWidget* w = from; w; w = w->m_parent)
        w->LocalToParent(x, y);
    const CWidget* chain[32];
    int n = 0;
    for (const CWidget* w = this; w && n < 32; w = w->m_parent)
        chain[n++] = w;
    while (n > 0)
        chain[--n]->ParentToLocal(x, y);
}

void CWidget::ConvertPoint(const CWidget* from, const CWidget* to, int& x, int& y)
{
    if (to) {
        to->ConvertPointFrom(from, x, y);
        return;
    }
    // Without a target the point ends in the coordinates the root's own rectangle is given in.
    for (const CWidget* w = from; w; w = w->m_parent)
        w->LocalToParent(x, y);
}

bool CWidget::ContainsPoint(int x, int y) const
{
    return GetLocalRect().Contains(x, y) != 0;
}

void CWidget::SetRect(const CKolvarRect& rect)
{
    // An unchanged rectangle stops here, so neither the hook nor the layout of the ancestors runs
    // for it.
    if (SameRect(rect, m_rect))
        return;
    CKolvarRect old = m_rect;
    m_rect = rect;
    OnRectChanged(old, m_rect);
    if (m_parent)
        m_parent->InvalidateLayout(this, m_rect);
}

// Keeps the size and reports through OnRectChanged only. Unlike SetRect it does not test for a
// change and does not invalidate the parent's layout.
void CWidget::SetPosition(int x, int y)
{
    CKolvarRect old = m_rect;
    m_rect.MoveTo(x, y);
    OnRectChanged(old, m_rect);
}

// Each ancestor up to the root is told about the widget that changed first, not about its own
// direct child on the way.
void CWidget::InvalidateLayout(CWidget* child, const CKolvarRect& rect)
{
    OnLayoutInvalidated(child, rect);
    if (m_parent)
        m_parent->InvalidateLayout(child, rect);
}

// ---- types ----

const CWidgetType* CWidget::GetType() const
{
    return StaticType();
}

bool CWidget::IsKindOf(const CWidgetType* type) const
{
    return CWidgetType::IsDerivedFrom(GetType(), type);
}

CWidget* CWidget::FindAncestorOfType(const CWidgetType* type) const
{
    // The search starts at the parent, so the widget itself is never the answer.
    for (CWidget* w = m_parent; w; w = w->m_parent) {
        if (w->IsKindOf(type))
            return w;
    }
    return nullptr;
}

// ---- tree ----

void CWidget::SetParent(CWidget* parent)
{
    if (g_captureWidget == this)
        g_captureWidget = nullptr;
    m_parent = parent;
}

CWidget* CWidget::GetRoot()
{
    CWidget* w = this;
    while (w->m_parent)
        w = w->m_parent;
    return w;
}

// Walks up from the first argument looking for the second: true when other is widget itself or one
// of its ancestors, false for a null other.
bool CWidget::IsAncestorOrSelf(const CWidget* widget, const CWidget* other)
{
    if (!other)
        return false;
    for (const CWidget* w = widget; w; w = w->m_parent) {
        if (w == other)
            return true;
    }
    return false;
}

void CWidget::AddChild(CWidget* child)
{
    InsertChild(child, m_children.count);
}

void CWidget::InsertChild(CWidget* child, int index)
{
    // An ancestor as a child would close a loop that every walk of the tree would follow forever.
    if (!child || IsAncestorOrSelf(this, child))
        return;
    if (child->m_parent) {
        CWidget* old = child->m_parent;
        // Removing an own child shifts the later ones down; the index follows them.
        int at = -1;
        if (old == this) {
            for (int i = 0; i < m_children.count; ++i) {
                if (m_children.data[i] == child) {
                    at = i;
                    break;
                }
            }
        }
        old->RemoveChild(child);
        // With children A, B, C, inserting A at 3 finds it at 0 and lowers the index to 2; after
        // the removal that is the end of B, C, which gives B, C, A.
        if (at >= 0 && at < index)
            --index;
    }
    // Clamped after the removal, because the count may be one smaller by now.
    if (index < 0)
        index = 0;
    if (index > m_children.count)
        index = m_children.count;
    // The parent is set only once the slot exists, so a failed insertion leaves the child without
    // a parent.
    if (m_children.InsertAt(index, child) != KE_OK)
        return;
    child->SetParent(this);
    OnChildAdded(child);
}

// Detaches without deleting, so the caller becomes responsible for the child. A null argument
// matches an emptied slot and removes that.
bool CWidget::RemoveChild(CWidget* child)
{
    int at = -1;
    for (int i = 0; i < m_children.count; ++i) {
        if (m_children.data[i] == child) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return false;
    m_children.RemoveAt(at, 1);
    if (child) {
        child->SetParent(nullptr);
        ForgetFocusInto(child);
    }
    OnChildRemoved(child);
    return true;
}

// Focus may be recorded at any level above the removed subtree, so this widget and all its
// ancestors are checked for a focused widget that is the removed one or lies below it.
void CWidget::ForgetFocusInto(CWidget* removed)
{
    for (CWidget* w = this; w; w = w->m_parent) {
        if (w->m_focusedChild && IsAncestorOrSelf(w->m_focusedChild, removed))
            w->m_focusedChild = nullptr;
    }
}

bool CWidget::DeleteChild(CWidget* child)
{
    // Detached first, so the handlers run by its Shutdown no longer find it among the parent's
    // children. A widget that is not a direct child is left alone.
    if (!RemoveChild(child))
        return false;
    if (child) {
        child->Shutdown();
        delete child;
    }
    return true;
}

// All direct children are compared before any subtree is entered, so a direct child wins over a
// deeper one of the same name. Depth 0 stops at the children, 1 adds the grandchildren, and -1
// never counts down to 0 and so searches everything.
CWidget* CWidget::FindChild(const CKolvarString& name, int depth)
{
    for (int i = 0; i < m_children.count; ++i) {
        CWidget* child = m_children.data[i];
        if (child && child->m_name.Compare(name) == 0)
            return child;
    }
    if (depth == 0)
        return nullptr;
    for (int i = 0; i < m_children.count; ++i) {
        CWidget* child = m_children.data[i];
        if (!child)
            continue;
        CWidget* found = child->FindChild(name, depth - 1);
        if (found)
            return found;
    }
    return nullptr;
}

// Detaches the first match, direct children first, and returns at once, so the shifted array is
// not walked any further. The widget is not deleted.
bool CWidget::RemoveChildByName(const CKolvarString& name)
{
    for (int i = 0; i < m_children.count; ++i) {
        CWidget* child = m_children.data[i];
        if (child && child->m_name.Compare(name) == 0)
            return RemoveChild(child);
    }
    for (int i = 0; i < m_children.count; ++i) {
        CWidget* child = m_children.data[i];
        if (child && child->RemoveChildByName(name))
            return true;
    }
    return false;
}

void CWidget::SetUniqueName(const CKolvarString& name)
{
    // The first non-empty name stays until Shutdown; later calls are ignored.
    if (m_uniqueName || name.GetLength() == 0)
        return;
    m_uniqueName = new (std::nothrow) CKolvarHashKey(name);
}

// ---- hit testing and routing ----

CWidget* CWidget::HitTest(int x, int y)
{
    if (!IsRoutable())
        return nullptr;
    // Backwards, because later children are drawn on top and should be hit first.
    for (int i = m_children.count - 1; i >= 0; --i) {
        // A call made for an earlier child may have shortened the array, so the index is checked
        // again.
        if (i >= m_children.count)
            continue;
        CWidget* child = m_children.data[i];
        if (!child || !child->IsVisible() || !child->m_rect.Contains(x, y))
            continue;
        int cx = x, cy = y;
        child->ParentToLocal(cx, cy);
        // The second test is made in the child's own coordinates and lets a type narrow its hit
        // area within the rectangle.
        if (!child->ContainsPoint(cx, cy))
            continue;
        if (!child->GetChildrenNotHit()) {
            CWidget* hit = child->HitTest(cx, cy);
            if (hit)
                return hit;
        }
        // A transparent child is not a hit itself, though its descendants can be; the search goes
        // on with the siblings beneath it.
        if (!child->IsTransparent())
            return child;
    }
    return nullptr;
}

// Gives the capture only when it is neither this widget nor one of its ancestors. That ends the
// redirection: once the event reaches the capture, it and its descendants handle it normally.
CWidget* CWidget::CaptureElsewhere() const
{
    if (g_captureWidget && !IsAncestorOrSelf(this, g_captureWidget))
        return g_captureWidget;
    return nullptr;
}

int CWidget::RouteKeyDown(int key)
{
    if (!IsRoutable())
        return 0;
    if (CWidget* capture = CaptureElsewhere())
        return capture->RouteKeyDown(key);
    // The focused widget routes the key again, so it travels down the chain of focus to a widget
    // that has no focused child.
    if (m_focusedChild)
        return m_focusedChild->RouteKeyDown(key);
    return OnKeyDown(key);
}

int CWidget::RouteCharInput(int character)
{
    if (!IsRoutable())
        return 0;
    if (CWidget* capture = CaptureElsewhere())
        return capture->RouteCharInput(character);
    if (m_focusedChild)
        return m_focusedChild->RouteCharInput(character);
    return OnCharInput(character);
}

int CWidget::RoutePointerDown(int pointer, int x, int y)
{
    if (!IsRoutable())
        return 0;
    if (CWidget* capture = CaptureElsewhere()) {
        capture->ConvertPointFrom(this, x, y);
        // The press is delivered, but its result is not passed on: the caller gets 0, unlike for a
        // move or a release.
        capture->RoutePointerDown(pointer, x, y);
        return 0;
    }
    CWidget* hit = GetChildrenNotHit() ? nullptr : HitTest(x, y);
    if (hit) {
        // The hit may be a deep descendant, yet this widget records it as its focus. The old one
        // hears of the loss first, then the new one of the gain, and both calls come before the
        // field changes, even when the same widget is hit again.
        CWidget* old = m_focusedChild;
        if (old)
            old->OnFocusLost(hit);
        hit->OnFocusGained(old);
        m_focusedChild = hit;
        hit->ConvertPointFrom(this, x, y);
        return hit->RoutePointerDown(pointer, x, y);
    }
    if (m_focusedChild) {
        CWidget* old = m_focusedChild;
        // Cleared before the call, so the handler already finds no focused child here.
        m_focusedChild = nullptr;
        old->OnFocusLost(nullptr);
    }
    return OnPointerDown(pointer, x, y);
}

int CWidget::RoutePointerMove(int pointer, int x, int y)
{
    if (!IsRoutable())
        return 0;
    if (CWidget* capture = CaptureElsewhere()) {
        capture->ConvertPointFrom(this, x, y);
        return capture->RoutePointerMove(pointer, x, y);
    }
    // The target is looked up again for each move, so a widget that wants to follow a drag beyond
    // its edges has to hold the capture.
    CWidget* hit = GetChildrenNotHit() ? nullptr : HitTest(x, y);
    if (hit) {
        hit->ConvertPointFrom(this, x, y);
        return hit->RoutePointerMove(pointer, x, y);
    }
    return OnPointerMove(pointer, x, y);
}

int CWidget::RoutePointerUp(int pointer, int x, int y)
{
    if (!IsRoutable())
        return 0;
    if (CWidget* capture = CaptureElsewhere()) {
        capture->ConvertPointFrom(this, x, y);
        return capture->RoutePointerUp(pointer, x, y);
    }
    // A release goes to whatever lies under the pointer now, which need not be the widget that got
    // the press.
    CWidget* hit = GetChildrenNotHit() ? nullptr : HitTest(x, y);
    if (hit) {
        hit->ConvertPointFrom(this, x, y);
        return hit->RoutePointerUp(pointer, x, y);
    }
    return OnPointerUp(pointer, x, y);
}

// There is no routable test here, so hidden widgets are reached as well. A capture elsewhere takes
// the cancel alone; otherwise it goes to this widget and then to the whole subtree.
void CWidget::RoutePointerCancel()
{
    if (CWidget* capture = CaptureElsewhere()) {
        capture->RoutePointerCancel();
        return;
    }
    OnPointerCancel();
    for (int i = 0; i < m_children.count; ++i) {
        CWidget* child = m_children.data[i];
        if (child)
            child->RoutePointerCancel();
    }
}

int CWidget::OnKeyDown(int)
{
    return 0;
}

int CWidget::OnCharInput(int)
{
    return 0;
}

int CWidget::OnPointerDown(int, int, int)
{
    return 0;
}

int CWidget::OnPointerMove(int, int, int)
{
    return 0;
}

int CWidget::OnPointerUp(int, int, int)
{
    return 0;
}

void CWidget::OnPointerCancel()
{
    if (CWidget* capture = g_captureWidget) {
        // The capture is still set while its holder is told, and is dropped afterwards.
        capture->OnFocusLost(nullptr);
        g_captureWidget = nullptr;
    }
}

void CWidget::OnFocusGained(CWidget*)
{
}

void CWidget::OnFocusLost(CWidget*)
{
}

// ---- life cycle ----

int CWidget::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    // Owner and provider come first, so that an OnRectChanged override called from SetRect can use
    // them.
    m_owner = owner;
    m_provider = provider;
    m_focusedChild = nullptr;
    SetRect(rect);
    // The bits are set directly, so no show handler runs; flags other than these four keep their
    // value.
    m_flags = (uint8_t)((m_flags | FLAG_VISIBLE | FLAG_ENABLED) & ~(FLAG_TRANSPARENT | FLAG_CHILDREN_NOT_HIT));
    m_name = CKolvarString();
    m_userData = nullptr;
    m_onStartup.Call(this);
    return 1;
}

void CWidget::Shutdown()
{
    // The handler runs first, while the owner and the children are still there to use.
    m_onShutdown.Call(this);
    if (g_captureWidget == this)
        g_captureWidget = nullptr;
    // Focus pointers into this subtree go before its widgets do: a shutdown handler below that
    // removes a sibling walks this widget's and its ancestors' focus.
    m_focusedChild = nullptr;
    if (m_parent)
        m_parent->ForgetFocusInto(this);
    // Each slot is emptied before its child goes, so a shutdown handler that removes siblings
    // neither finds a dying child nor makes the walk skip one; the count is read on every step.
    for (int i = 0; i < m_children.count; ++i) {
        CWidget* child = m_children.data[i];
        if (!child)
            continue;
        m_children.data[i] = nullptr;
        child->Shutdown();
        delete child;
    }
    m_children.FreeData();
    m_focusedChild = nullptr;
    m_owner = nullptr;
    delete m_uniqueName;
    m_uniqueName = nullptr;
}

CWidget* CWidget::CreateInstance()
{
    // A derived type returns its own kind here, which is how Clone gets a copy of the right type.
    return new (std::nothrow) CWidget();
}

// Copies the state and the handlers but not the children, parent, owner or unique name. The
// rectangle and visibility are set before the handlers are copied, so a change of visibility runs
// the handlers this widget had before.
void CWidget::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    SetRect(other->m_rect);
    SetVisible(other->IsVisible());
    SetFlag(FLAG_ENABLED, (other->m_flags & FLAG_ENABLED) != 0);
    SetFlag(FLAG_TRANSPARENT, (other->m_flags & FLAG_TRANSPARENT) != 0);
    SetFlag(FLAG_CHILDREN_NOT_HIT, (other->m_flags & FLAG_CHILDREN_NOT_HIT) != 0);
    m_name = other->m_name;
    m_userData = other->m_userData;
    m_onShow = other->m_onShow;
    m_onHide = other->m_onHide;
    m_onClone = other->m_onClone;
    m_onCloned = other->m_onCloned;
    m_onStartup = other->m_onStartup;
    m_onShutdown = other->m_onShutdown;
    m_blendColor = other->m_blendColor;
    m_fadeTint = other->m_fadeTint;
}

CWidget* CWidget::Clone()
{
    m_onClone.Call(this);
    CWidget* copy = CreateInstance();
    if (!copy)
        return nullptr;
    // The source's startup handler is copied only in the next step, so this Init does not run it.
    copy->Init(m_owner, m_provider, m_rect);
    copy->CopyFrom(this);
    for (int i = 0; i < m_children.count; ++i) {
        CWidget* child = m_children.data[i];
        if (!child)
            continue;
        CWidget* childCopy = child->Clone();
        if (childCopy)
            copy->AddChild(childCopy);
    }
    // Called last, so the handler sees the copy with its children in place. A child that could not
    // be cloned is simply absent.
    copy->m_onCloned.Call(copy);
    return copy;
}

// Copies onto an existing tree of the same shape, pairing children by position. Types and counts
// are checked level by level while copying, so a false result can leave part of this tree already
// changed.
bool CWidget::CopyTreeFrom(const CWidget* other)
{
    if (!other || !SameRecord(GetType(), other->GetType()))
        return false;
    CopyFrom(other);
    if (m_children.count != other->m_children.count)
        return false;
    for (int i = 0; i < m_children.count && i < other->m_children.count; ++i) {
        CWidget* mine = m_children.data[i];
        const CWidget* theirs = other->m_children.data[i];
        if (!mine || !theirs) {
            // Two empty slots match; an empty one against a widget does not.
            if (mine != theirs)
                return false;
            continue;
        }
        if (!mine->CopyTreeFrom(theirs))
            return false;
    }
    return true;
}

// Gives the caller a detached widget to own: the named one when it has no children, otherwise its
// first child, with the named wrapper and its other children deleted.
CWidget* CWidget::TakeTemplate(const CKolvarString& name)
{
    CWidget* w = FindChild(name, -1);
    if (!w)
        return nullptr;
    if (w->m_parent)
        w->m_parent->RemoveChild(w);
    if (w->m_children.count == 0)
        return w;
    CWidget* first = w->m_children.data[0];
    if (!first)
        return nullptr;
    // Taken out before the Shutdown, which would delete it along with the rest.
    w->RemoveChild(first);
    w->Shutdown();
    delete w;
    return first;
}

// ---- paths ----

namespace {

enum { SEP_NONE, SEP_SLASH, SEP_DOUBLE, SEP_ANCESTOR };

// The separator at i (its length in *length), or SEP_NONE; a separator counts only when at least
// one character follows it.
int SeparatorAt(const char16_t* p, int n, int i, int* length)
{
    // The double form is tested first, or "//" would be read as a single slash.
    if (i + 2 < n && p[i] == u'/' && p[i + 1] == u'/') {
        *length = 2;
        return SEP_DOUBLE;
    }
    if (i + 1 < n && p[i] == u'/') {
        *length = 1;
        return SEP_SLASH;
    }
    if (i + 1 < n && p[i] == u'<') {
        *length = 1;
        return SEP_ANCESTOR;
    }
    return SEP_NONE;
}

bool IsText(const CKolvarString& s, const char16_t* text)
{
    int n = s.GetLength();
    const char16_t* b = s.GetBuffer();
    int i = 0;
    for (; text[i]; ++i) {
        // The length is tested first, so the buffer is not read beyond it.
        if (i >= n || b[i] != text[i])
            return false;
    }
    return i == n;
}

}  // namespace

// Applies one name according to the separator in front of it: "<" looks for the nearest ancestor
// of that name, the others search downwards. The result is null when nothing matches, and also for
// ".." at the root.
static CWidget* PathStep(CWidget* current, int separator, const CKolvarString& name)
{
    if (separator == SEP_ANCESTOR) {
        for (CWidget* w = current->GetParent(); w; w = w->GetParent()) {
            if (w->GetName().Compare(name) == 0)
                return w;
        }
        return nullptr;
    }
    if (IsText(name, u"."))
        return current;
    if (IsText(name, u".."))
        return current->GetParent();
    if (name.GetLength() == 0) {
        // An empty first name comes from a path that begins with a separator; the walk then stays
        // on the starting widget.
        if (separator == SEP_NONE)
            return current;
        if (separator == SEP_SLASH)
            return current->GetRoot();
        return nullptr;
    }
    // A single slash, or no separator, reaches children and grandchildren; the double slash
    // searches the whole subtree.
    return current->FindChild(name, separator == SEP_DOUBLE ? -1 : 1);
}

// Each name is applied when the separator after it is found. For "a//b<c" that is "a" from this
// widget, "b" anywhere below it, then the nearest ancestor "c" of that one. An empty path gives
// this widget.
CWidget* CWidget::FindByPath(const CKolvarString& path)
{
    const char16_t* p = path.GetBuffer();
    int n = path.GetLength();
    CWidget* current = this;
    int separator = SEP_NONE;
    int nameStart = 0;
    int i = 0;
    while (i < n) {
        int length = 0;
        int next = SeparatorAt(p, n, i, &length);
        if (next == SEP_NONE) {
            ++i;
            continue;
        }
        current = PathStep(current, separator, CKolvarString::Mid(path, nameStart, i - nameStart));
        if (!current)
            return nullptr;
        separator = next;
        i += length;
        nameStart = i;
    }
    // The last name has no separator after it, so it is applied here.
    if (n - nameStart > 0)
        current = PathStep(current, separator, CKolvarString::Mid(path, nameStart, n - nameStart));
    return current;
}

// ---- hooks ----

void CWidget::UpdateTexts()
{
    // The base only passes the call on, so an override that leaves it out cuts off its subtree.
    for (int i = 0; i < m_children.count; ++i) {
        if (CWidget* child = m_children.data[i])
            child->UpdateTexts();
    }
}

void CWidget::OnLoaded()
{
    // Children are told in array order, and each passes the call on to its own.
    for (int i = 0; i < m_children.count; ++i) {
        if (CWidget* child = m_children.data[i])
            child->OnLoaded();
    }
}

void CWidget::OnKeptForReload()
{
}

void CWidget::OnRectChanged(const CKolvarRect&, const CKolvarRect&)
{
}

void CWidget::OnLayoutInvalidated(CWidget*, const CKolvarRect&)
{
}

void CWidget::OnChildAdded(CWidget*)
{
}

void CWidget::OnChildRemoved(CWidget*)
{
}
