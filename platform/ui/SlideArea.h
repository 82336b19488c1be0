// CSlideArea: a layout whose children lie on a content plane taller than the area, scrolled
// vertically by dragging, with a decelerating glide after a flick, arrows that show where more
// content lies and scroll bars that fade out two seconds after the last touch. It routes pointer
// input itself: a press goes to the child under it, a release within the drag threshold clicks that
// child, a drag beyond it scrolls and cancels the child. Horizontal scroll positions stay 0.
#pragma once

#include <cmath>

#include "KolvarVector2.h"
#include "Layout.h"

class IEasingCurve;

class CSlideArea : public CLayout {
    KIVO_WIDGET_TYPE(CSlideArea, SlideArea)

public:
    // Flag bits.
    enum : uint8_t {
        SCROLL_ENABLED = 0x1,
        SCROLL_IN_PROGRESS = 0x2,  // between BeginScroll and EndScroll
        DRAGGING = 0x4,            // the threshold was passed during this press
        DECORATIONS_PENDING = 0x8  // arrows and bars not yet taken from the subtree
    };
    // Arrow slots.
    enum { ARROW_LEFT, ARROW_TOP, ARROW_RIGHT, ARROW_BOTTOM, ARROW_COUNT };

    CSlideArea();
    ~CSlideArea() override;

    // Scroll position y after the change (both axes clamped).
    virtual int ScrollBy(int dx, int dy);
    // With seconds not above 0 at once; otherwise a glide of that length from the current
    // position (a running glide is committed first). Only the glide's end calls EndScroll.
    virtual void ScrollTo(int x, int y, float seconds);
    // Always 0: no horizontal scrolling.
    virtual int ClampScrollX(int x);
    // Into [content top, content top + m], m = content height - own height (0 when negative).
    virtual int ClampScrollY(int y);
    virtual void BeginScroll();
    virtual void EndScroll();
    // Takes the arrow and bar templates at the first call, then shows the arrows that point at
    // content out of view.
    virtual void UpdateDecorations();

    // Also SetChildrenNotHit(flag) and SetTransparent(!flag).
    void SetScrollEnabled(bool enabled);
    bool IsScrollEnabled() const { return (m_flags & SCROLL_ENABLED) != 0; }
    bool IsScrolling() const { return (m_flags & SCROLL_IN_PROGRESS) != 0; }
    void SetDragThreshold(const CKolvarVector2& threshold) { m_dragThreshold = threshold; }
    const CKolvarVector2& GetDragThreshold() const { return m_dragThreshold; }
    void SetOnBeginScroll(const WidgetEventHandler& h) { m_onBeginScroll = h; }
    const WidgetEventHandler& GetOnBeginScroll() const { return m_onBeginScroll; }
    void SetOnEndScroll(const WidgetEventHandler& h) { m_onEndScroll = h; }
    const WidgetEventHandler& GetOnEndScroll() const { return m_onEndScroll; }
    // The loader's event bindings.
    static void BindOnBeginScroll(CWidget* widget, const WidgetEventHandler& h);
    static void BindOnEndScroll(CWidget* widget, const WidgetEventHandler& h);

    // Scroll plus the rounded drag offset on that axis, not clamped; the setters keep the drag.
    int GetScrollX() const { return m_scrollX + RoundedDragX(); }
    int GetScrollY() const { return m_scrollY + RoundedDragY(); }
    void SetScrollX(int v) { m_scrollX = v - RoundedDragX(); }
    void SetScrollY(int v) { m_scrollY = v - RoundedDragY(); }
    // The area's own size at (GetScrollX, GetScrollY), in content coordinates.
    CKolvarRect GetVisibleRect() const;
    int RoundedDragX() const { return (int)floorf(m_dragOffset.x + 0.5f); }
    int RoundedDragY() const { return (int)floorf(m_dragOffset.y + 0.5f); }
    const CKolvarVector2& GetDragOffset() const { return m_dragOffset; }
    void SetDragOffset(const CKolvarVector2& offset) { m_dragOffset = offset; }
    const CKolvarVector2& GetMomentumTarget() const { return m_momentumTarget; }
    float GetGlideTimeLeft() const { return m_glideTimeLeft; }
    // The clamped scroll drawing and point conversion use.
    int GetEffectiveScrollX() const;
    int GetEffectiveScrollY() const;
    const CKolvarRect& GetContentRect() const { return m_contentRect; }
    // Scroll-bar timer 2 s.
    void ShowScrollBars() { m_scrollBarTimer = 2.0f; }
    float GetScrollBarTimer() const { return m_scrollBarTimer; }
    // The bars' alpha for the current timer: trunc(curve(1 - timer / 2) * 255).
    int GetScrollBarAlpha() const;
    CWidget* GetArrow(int slot) const { return slot >= 0 && slot < ARROW_COUNT ? m_arrows[slot] : nullptr; }
    CWidget* GetScrollBar(int vertical) const { return m_bars[vertical ? 1 : 0]; }
    CWidget* GetPressedChild() const { return m_pressedChild; }

    // Content rect = own local rect united with every child rect, visible or not.
    void UpdateLayout() override;
    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    void Shutdown() override;
    CWidget* CreateInstance() override;
    void CopyFrom(const CWidget* other) override;
    // The content rect.
    CKolvarRect GetLocalRect() const override;
    void LocalToParent(int& x, int& y) const override;
    void ParentToLocal(int& x, int& y) const override;
    // Arrows first (they do not scroll), then the children.
    CWidget* HitTest(int x, int y) override;
    void OnChildRemoved(CWidget* child) override;
    void OnVisibilityChanged(bool visible) override;
    // The whole-widget update and draw: glide, decorations, culled children, arrows, bars.
    int Update(float dt) override;
    int Draw(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override;
    int OnPointerDown(int pointer, int x, int y) override;
    int OnPointerMove(int pointer, int x, int y) override;
    int OnPointerUp(int pointer, int x, int y) override;
    void OnPointerCancel() override;
    // Keys and characters reach the child last tapped (a text field inside the area).
    int RouteKeyDown(int key) override;
    int RouteCharInput(int character) override;

private:
    // Commits the glide's current offset and clears it.
    void CommitGlide();
    // A press, move or release at (x, y) in own coordinates, handed to target (a descendant or an
    // arrow's subtree) in its coordinates.
    void PointTo(CWidget* target, int& x, int& y) const;
    // Whether w is still in the area's subtree or an arrow's: compares pointers only, so a widget
    // deleted behind the area's back is never touched.
    bool Holds(const CWidget* w) const;
    // RoutePointerCancel on the pressed child (with the capture out of the way) and forgets it.
    void CancelPressedChild();
    void DeleteDecorations();
    // The theme's colour "scrollbar" over the bars' images, when the theme has one.
    void FillBarsWithThemeColor();
    int DrawPart(IKolvarGraphicsContext* context, CWidget* part, const CKolvarRect& partRect,
                 const CKolvarRect& screenRect, const CKolvarRect& clip);

    CKolvarRect m_contentRect;
    int m_scrollX = 0;
    int m_scrollY = 0;
    int m_pressX = 0;
    int m_pressY = 0;
    CKolvarVector2 m_dragOffset;
    CKolvarVector2 m_momentumTarget;
    CKolvarVector2 m_dragThreshold;
    float m_pressTime = 0.0f;
    float m_glideTimeLeft = 0.0f;
    float m_glideDuration = 1.0f;
    WidgetEventHandler m_onBeginScroll;
    WidgetEventHandler m_onEndScroll;
    CWidget* m_pressedChild = nullptr;
    // The child last tapped: keys and characters go there.
    CWidget* m_tappedChild = nullptr;
    IEasingCurve* m_glideCurve = nullptr;
    CWidget* m_arrows[ARROW_COUNT] = {nullptr, nullptr, nullptr, nullptr};
    // Horizontal, vertical; image widgets.
    CWidget* m_bars[2] = {nullptr, nullptr};
    uint8_t m_flags = DECORATIONS_PENDING;
    float m_scrollBarTimer = 0.0f;
    IEasingCurve* m_barCurve = nullptr;
};
