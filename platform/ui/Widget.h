// CWidget: the base of every element of a screen. Widgets form a tree: each has a rectangle in its
// parent's coordinates, owns its children, is updated and drawn once per frame from the root, and
// routes keys and pointer events down to the widget under the pointer, the focused child or the one
// process-wide capture widget. A plain CWidget draws nothing: it is a container and a screen root.
// Main thread only.
#pragma once

#include <cstdint>

#include "KivoUIServices.h"
#include "KolvarArray.h"
#include "KolvarHashKey.h"
#include "KolvarRect.h"
#include "KolvarString.h"
#include "WidgetEventHandler.h"
#include "WidgetType.h"

class IKolvarGraphicsContext;

class CWidget {
public:
    // Flag bits.
    enum : uint8_t {
        FLAG_VISIBLE = 0x1,            // hidden widgets are not updated, drawn, hit or routed to
        FLAG_ENABLED = 0x2,            // not visible and enabled: refuses input and hit tests below
        FLAG_TRANSPARENT = 0x4,        // never the result of a hit test itself; its children can be
        FLAG_CHILDREN_NOT_HIT = 0x8    // hit tests and pointer routing stop here (scrolling areas)
    };

    // Constructed: no owner, invisible, disabled, empty rect. Init makes it usable.
    CWidget();
    // Frees the unique name and the child array's storage only: Shutdown first.
    virtual ~CWidget();

    CWidget(const CWidget&) = delete;
    CWidget& operator=(const CWidget&) = delete;

    // Virtual operations, in their fixed order.
    // Draws itself and its visible children, each clipped to this widget's screen rect. The first
    // result other than 1 is printed and returned.
    virtual int Draw(IKolvarGraphicsContext* context, const CKolvarRect& screenRect);
    virtual bool IsVisible() const;
    // Only a change of the bit calls OnVisibilityChanged.
    virtual void SetVisible(bool visible);
    virtual CKolvarRect GetLocalRect() const;
    virtual void ParentToLocal(int& x, int& y) const;
    virtual void LocalToParent(int& x, int& y) const;
    // From another widget's coordinates (null: the screen's) into this widget's.
    virtual void ConvertPointFrom(const CWidget* from, int& x, int& y) const;
    virtual const CWidgetType* GetType() const;
    virtual bool IsKindOf(const CWidgetType* type) const;
    // The topmost hit descendant at a point in own coordinates, or null.
    virtual CWidget* HitTest(int x, int y);
    // OnLayoutInvalidated here, then the same up to the root.
    virtual void InvalidateLayout(CWidget* child, const CKolvarRect& rect);
    // Null and the widget itself are ignored; a child of another parent (or of this one) is moved.
    virtual void AddChild(CWidget* child);
    // index 0..count; the count appends.
    virtual void InsertChild(CWidget* child, int index);
    // Detaches a direct child without deleting it: 1, or 0 when it is not a child.
    virtual bool RemoveChild(CWidget* child);
    // RemoveChild, then Shutdown and delete: 1, or 0 when it was not a child.
    virtual bool DeleteChild(CWidget* child);
    // Depth 0: the direct children; 1: and the grandchildren; -1: the whole subtree. Each level is
    // searched before the subtree of its first child.
    virtual CWidget* FindChild(const CKolvarString& name, int depth);
    // Detaches (does not delete) the first direct child of that name, else searches below.
    virtual bool RemoveChildByName(const CKolvarString& name);
    // The Route* operations return non-zero when some widget took the event.
    virtual int RouteKeyDown(int key);
    virtual int RouteCharInput(int character);
    virtual int RoutePointerDown(int pointer, int x, int y);
    virtual int RoutePointerMove(int pointer, int x, int y);
    virtual int RoutePointerUp(int pointer, int x, int y);
    virtual void RoutePointerCancel();
    virtual bool ContainsPoint(int x, int y) const;
    // A hidden widget answers 1 at once. The first result other than 1 is printed and returned.
    virtual int Update(float dt);
    // Draw with the widget's own rect as its screen rect (the root).
    virtual int Render(IKolvarGraphicsContext* context);
    // Owner and provider are not owned; the provider may be null. 1.
    virtual int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect);
    // Onshutdown, then shuts down and deletes the children and drops owner and unique name.
    virtual void Shutdown();
    // A new, uninitialised widget of the same class.
    virtual CWidget* CreateInstance();
    // A parentless deep copy; unique names are not copied.
    virtual CWidget* Clone();
    // Steps "//name" (whole subtree), "/name" (children and grandchildren; "/" alone the root),
    // "<name" (nearest ancestor of that name), "." and "..". Null when a step finds nothing.
    virtual CWidget* FindByPath(const CKolvarString& path);
    virtual void UpdateTexts();
    virtual void OnLoaded();
    virtual void OnKeptForReload();
    virtual void OnRectChanged(const CKolvarRect& oldRect, const CKolvarRect& newRect);
    virtual void OnLayoutInvalidated(CWidget* child, const CKolvarRect& rect);
    virtual void OnChildAdded(CWidget* child);
    virtual void OnChildRemoved(CWidget* child);
    // 1 lets the children be drawn.
    virtual int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect);
    // The On* input hooks answer 0 (not handled) here.
    virtual int OnKeyDown(int key);
    virtual int OnCharInput(int character);
    virtual int OnPointerDown(int pointer, int x, int y);
    virtual int OnPointerMove(int pointer, int x, int y);
    virtual int OnPointerUp(int pointer, int x, int y);
    // Tells the capture widget it lost the pointer and clears the capture.
    virtual void OnPointerCancel();
    virtual int UpdateSelf(float dt);
    // Onshow or onhide, then the same for every child that is itself visible.
    virtual void OnVisibilityChanged(bool visible);
    // Rect, flags, name, user data, handlers and colours; not owner, provider, tree or unique name.
    virtual void CopyFrom(const CWidget* other);
    virtual void OnFocusGained(CWidget* previous);
    virtual void OnFocusLost(CWidget* next);

    // Type record and checked cast of the base class (every widget is a "widget").
    static const CWidgetType* StaticType() { return CWidgetTypes::Widget(); }
    static CWidget* Cast(CWidget* widget) { return widget; }

    // The one pointer capture of the process.
    static CWidget* GetCaptureWidget();
    static void SetCaptureWidget(CWidget* widget);
    // OnFocusGained with the current capture widget as the previous one.
    void NotifyFocusGained();

    CWidget* GetParent() const { return m_parent; }
    // Clears the capture first when this widget holds it.
    void SetParent(CWidget* parent);
    CWidget* GetRoot();
    // 1 when other is widget or one of its ancestors.
    static bool IsAncestorOrSelf(const CWidget* widget, const CWidget* other);
    // The nearest ancestor, from the parent up, of the kind; null when none.
    CWidget* FindAncestorOfType(const CWidgetType* type) const;
    static void ConvertPoint(const CWidget* from, const CWidget* to, int& x, int& y);

    const CKolvarRect& GetRect() const { return m_rect; }
    // An unchanged rect calls nothing; a change calls OnRectChanged and the parent's
    // InvalidateLayout.
    void SetRect(const CKolvarRect& rect);
    // Keeps the size; always calls OnRectChanged, never the parent.
    void SetPosition(int x, int y);
    int GetWidth() const { return m_rect.right - m_rect.left; }
    int GetHeight() const { return m_rect.bottom - m_rect.top; }

    IKivoUIOwner* GetOwner() const { return m_owner; }
    IKivoUIResourceProvider* GetResourceProvider() const { return m_provider; }
    CKolvarArray<CWidget*>& GetChildren() { return m_children; }
    const CKolvarArray<CWidget*>& GetChildren() const { return m_children; }
    CWidget* GetFocusedChild() const { return m_focusedChild; }

    const CKolvarString& GetName() const { return m_name; }
    void SetName(const CKolvarString& name) { m_name = name; }
    // Null when none. Set once: an empty text or a second name changes nothing.
    const CKolvarHashKey* GetUniqueName() const { return m_uniqueName; }
    void SetUniqueName(const CKolvarString& name);

    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }

    const WidgetEventHandler& GetOnShow() const { return m_onShow; }
    void SetOnShow(const WidgetEventHandler& h) { m_onShow = h; }
    const WidgetEventHandler& GetOnHide() const { return m_onHide; }
    void SetOnHide(const WidgetEventHandler& h) { m_onHide = h; }
    const WidgetEventHandler& GetOnClone() const { return m_onClone; }
    void SetOnClone(const WidgetEventHandler& h) { m_onClone = h; }
    const WidgetEventHandler& GetOnCloned() const { return m_onCloned; }
    void SetOnCloned(const WidgetEventHandler& h) { m_onCloned = h; }
    const WidgetEventHandler& GetOnStartup() const { return m_onStartup; }
    void SetOnStartup(const WidgetEventHandler& h) { m_onStartup = h; }
    const WidgetEventHandler& GetOnShutdown() const { return m_onShutdown; }
    void SetOnShutdown(const WidgetEventHandler& h) { m_onShutdown = h; }

    bool IsEnabled() const { return (m_flags & FLAG_ENABLED) != 0; }
    void SetEnabled(bool on) { SetFlag(FLAG_ENABLED, on); }
    bool IsTransparent() const { return (m_flags & FLAG_TRANSPARENT) != 0; }
    void SetTransparent(bool on) { SetFlag(FLAG_TRANSPARENT, on); }
    bool GetChildrenNotHit() const { return (m_flags & FLAG_CHILDREN_NOT_HIT) != 0; }
    void SetChildrenNotHit(bool on) { SetFlag(FLAG_CHILDREN_NOT_HIT, on); }
    uint8_t GetFlags() const { return m_flags; }

    uint32_t GetBlendColor() const { return m_blendColor; }
    void SetBlendColor(uint32_t argb) { m_blendColor = argb; }
    uint32_t GetFadeTint() const { return m_fadeTint; }
    void SetFadeTint(uint32_t argb) { m_fadeTint = argb; }

    // CopyFrom over two trees of one shape: 0 when a type record or a child count differs (some
    // properties may have been copied by then), else 1. Lists refill recycled items with it.
    bool CopyTreeFrom(const CWidget* other);
    // Takes the subtree widget of that name out of the tree. Screen descriptions wrap templates in a
    // container of the same name, so a widget with children gives up its first child (detached)
    // and is itself shut down and deleted. Null when nothing has the name.
    CWidget* TakeTemplate(const CKolvarString& name);

    // Writes "ERROR: <status as unsigned>" and a line end to standard error, flushed; returns status.
    static int PrintError(int status);

protected:
    void SetFlag(uint8_t bit, bool on)
    {
        if (on)
            m_flags = (uint8_t)(m_flags | bit);
        else
            m_flags = (uint8_t)(m_flags & ~bit);
    }

private:
    // The focused-child rule: this widget and every ancestor whose focused child lies in the
    // removed subtree forget it.
    void ForgetFocusInto(CWidget* removed);
    bool IsRoutable() const { return (m_flags & (FLAG_VISIBLE | FLAG_ENABLED)) == (FLAG_VISIBLE | FLAG_ENABLED); }
    // The visible bit itself, which is what IsVisible answers: Draw and Update read it for every
    // widget of every frame, where the virtual call would cost more than the test.
    bool Shown() const { return (m_flags & FLAG_VISIBLE) != 0; }
    // Draw's second half: the visible children, under this widget's clip.
    int DrawChildren(IKolvarGraphicsContext* context, const CKolvarRect& screenRect);
    // Update's second half: the children in order, up to the first result other than 1.
    int UpdateChildren(float dt);
    // The capture widget when an event reaching this widget must go there instead, else null.
    CWidget* CaptureElsewhere() const;

    CKolvarRect m_rect;
    CKolvarArray<CWidget*> m_children;
    IKivoUIOwner* m_owner = nullptr;
    IKivoUIResourceProvider* m_provider = nullptr;
    CWidget* m_parent = nullptr;
    CWidget* m_focusedChild = nullptr;
    CKolvarString m_name;
    CKolvarHashKey* m_uniqueName = nullptr;
    void* m_userData = nullptr;
    WidgetEventHandler m_onShow;
    WidgetEventHandler m_onHide;
    WidgetEventHandler m_onClone;
    WidgetEventHandler m_onCloned;
    WidgetEventHandler m_onStartup;
    WidgetEventHandler m_onShutdown;
    uint8_t m_flags = 0;
    uint32_t m_blendColor = 0xFFFFFFFF;
    uint32_t m_fadeTint = 0xFFFFFFFF;
};
