// CGameElement: one node of the gem game's scene: an image (a frame of its grid) drawn as one quad,
// placed by its centre in scene units relative to its parent's top-left corner, with owned
// children and a queue of animators of which only the first runs.
#pragma once

#include "KolvarPtrArray.h"
#include "KolvarString.h"

class CGameElementAnimator;
class CGameElementRoot;
class CGameRenderer;
class CKolvarBitmapFont;
class CKolvarSurface;

class CGameElement {
public:
    enum : int { HIT_RECTANGLE = 0, HIT_CIRCLE = 1 };
    typedef void (*ClickCallback)(void* userData);

    CGameElement();
    // Release must have run: the destructor frees only the lists' storage.
    virtual ~CGameElement();
    CGameElement(const CGameElement&) = delete;
    CGameElement& operator=(const CGameElement&) = delete;

    // 1. Joins the parent's root and child list (without a parent the element is a root and
    // takes the scene scale as its own scale); takes a reference on the image and shows its
    // whole as one frame; a width or height of 0 is the image's size times the image scale.
    virtual int Create(CGameElement* parent, const CKolvarString& name, CKolvarSurface* image,
                       int x, int y, int width, int height);
    // Returns the image, releases and deletes every child and every animator.
    virtual void Release();
    virtual void Render();
    // Runs the first animator, takes finished ones off the queue, then OnUpdate, the children,
    // and last the pending removals. A child whose subtree has no animator, no pending removal
    // and no element wanting OnUpdate is passed over: its pass would do nothing.
    virtual void Update(float seconds);
    // A press or release at the root's stored pointer position; 1 when an element took the press.
    virtual int HandlePointer(int pressed);
    virtual void OnPointerMoveRoot(int x, int y) {}
    // Called in every update pass while the element wants it (from its creation on). This one
    // does nothing and so takes the element off the calls: an override that calls it must ask
    // again with SetUpdateWanted(1).
    virtual void OnUpdate(float seconds);
    // Whether the element wants the press: 1 when a click callback is set.
    virtual int OnPointerDown(int x, int y);
    virtual void OnPointerMove(int x, int y) {}
    // Calls the click callback when the point lies in the hit shape.
    virtual void OnPointerUp(int x, int y);

    void SetImage(CKolvarSurface* image);
    // Only with an image: the image's sprite cells become columns x rows, the element one cell.
    void SetFrameGrid(int columns, int rows);
    // Kept within the grid; nothing without an image.
    void SetFrame(int frame);
    void SetPosition(int x, int y);
    void SetSize(int width, int height);
    // Back to the size of one image frame at the root's image scale, after an animator shrank
    // or grew the element; nothing without an image or a grid.
    void RestoreFrameSize();
    void SetRotation(float degrees) { m_rotation = degrees; }
    void SetVisible(int visible) { m_visible = visible; }
    void SetColor(float r, float g, float b, float a);
    // 0 also drops the root's capture.
    void SetInputEnabled(int enabled);
    void SetClipToParent(int clip) { m_clipToParent = clip; }
    void SetHitShape(int shape) { m_hitShape = shape; }
    // In scene units; kept in pixels at the scene scale.
    void SetHitSize(int width, int height);
    void SetName(const CKolvarString& name) { m_name = name; }
    // Drops the image and takes the text's size (drawn at the top-left with the element colour).
    void SetText(const CKolvarString& text, CKolvarBitmapFont* font);
    void SetClickCallback(ClickCallback callback, void* userData);
    // Moves a direct child to the end of the list (drawn last, hit first).
    void BringToFront(CGameElement* child);

    int GetImageWidth() const;
    int GetImageHeight() const;
    CGameElement* FindChild(const CKolvarString& name) const;
    CGameElement* GetChild(int index) const;
    int GetChildCount() const { return m_children.count; }

    void AddAnimator(CGameElementAnimator* animator);
    // Each gets OnRemoved and is deleted, without its completion callback.
    void RemoveAllAnimators();
    // This element's queue, plus the children's with depth - 1 while depth is not 0 (a negative
    // depth counts the whole subtree, from a count kept as queues and the tree change).
    int CountAnimators(int depth) const;
    CGameElementAnimator* GetAnimator(int index) const;

    // 1 when child is a direct child, queued for deletion after this element's update pass; 0
    // otherwise.
    int ScheduleRemoval(CGameElement* child);
    void RemoveChild(CGameElement* child);
    void RemoveAllChildren();

    // Screen pixels; both edges of a rectangle are inside.
    int HitTest(int x, int y) const;

    void UpdateLayout();

    CGameElementRoot* GetRoot() const { return m_root; }
    CGameElement* GetParent() const { return m_parent; }
    const CKolvarString& GetName() const { return m_name; }
    CKolvarSurface* GetImage() const { return m_image; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetScreenX() const { return m_screenX; }
    int GetScreenY() const { return m_screenY; }
    int GetPixelWidth() const { return m_pixelWidth; }
    int GetPixelHeight() const { return m_pixelHeight; }
    int GetHitWidth() const { return m_hitWidth; }
    int GetHitHeight() const { return m_hitHeight; }
    int IsVisible() const { return m_visible; }
    int IsUpdateWanted() const { return m_updateWanted; }
    // Elements of this subtree (this one too) that want OnUpdate, plus its pending removals.
    int GetSubtreeUpdateWork() const { return m_treeWork; }
    int IsInputEnabled() const { return m_inputEnabled; }
    float GetRotation() const { return m_rotation; }
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    int GetFrame() const { return m_frame; }
    float GetRed() const { return m_color[0]; }
    float GetGreen() const { return m_color[1]; }
    float GetBlue() const { return m_color[2]; }
    float GetAlpha() const { return m_color[3]; }
    float GetEffectiveScale() const { return m_effectiveScale; }
    float GetScale() const { return m_scale; }

protected:
    // Whether the update pass calls OnUpdate (see there).
    void SetUpdateWanted(int wanted);
    // Takes the child at index out of the list and its counts out of the ancestors'.
    CGameElement* TakeChildAt(int index);
    // Adds to this element's and its ancestors' subtree counts, up to the first element not in
    // its parent's list.
    void AddToSubtree(int animators, int work);
    // Releases and deletes a child already taken out of the list, dropping the root's capture
    // when the child held it.
    void DestroyChild(CGameElement* child);
    void TakeImageReference(CKolvarSurface* image);
    // Works out m_uv for the image's current frame (m_uvImage null when the image is empty).
    void TakeFrameCoordinates();
    // The image's quad at the element's place, colour and rotation (m_image set); the second
    // with the texture coordinates as they are kept, when they are current.
    void DrawOwnQuad(CGameRenderer* renderer);
    bool FrameCoordinatesCurrent() const;
    void DrawQuadAsKept(CGameRenderer* renderer);
    // Render past the visibility check: the own image or text, the children, and for the root
    // the screen viewport and the outer GL state.
    void RenderWithChildren(CGameRenderer* renderer);
    void ReturnImage();

    CGameElementRoot* m_root;
    CGameElement* m_parent;
    CKolvarString m_name;
    CKolvarPtrArray m_children;
    CKolvarSurface* m_image;
    CKolvarString m_text;
    CKolvarBitmapFont* m_font;
    int m_hitShape;
    int m_screenX, m_screenY;
    int m_pixelWidth, m_pixelHeight;
    int m_hitWidth, m_hitHeight;
    int m_x, m_y;
    int m_width, m_height;
    int m_visible;
    int m_clipToParent;
    int m_inputEnabled;
    CKolvarPtrArray m_animators;
    CKolvarPtrArray m_pendingRemovals;
    float m_rotation;
    int m_columns, m_rows;
    int m_frame;
    float m_color[4];
    float m_effectiveScale;
    float m_scale;
    ClickCallback m_clickCallback;
    void* m_clickUserData;
    // Kept as queues, pending removals and the child list change, so that neither the update
    // pass nor CountAnimators walks a subtree with nothing in it.
    int m_updateWanted;
    int m_inParentList;     // the subtree counts below reach the parent's
    int m_treeAnimators;    // animators queued here and in the subtree
    int m_treeWork;         // see GetSubtreeUpdateWork
    // The top-left corner in screen pixels, laid out with the centre.
    int m_left, m_top;
    // The drawn frame's texture coordinates (u, v, du, dv), kept while the image, the frame and
    // the image's frame grid (frame width, height, columns, rows) are the ones they were taken
    // from; a released image has no grid, so it never matches.
    const CKolvarSurface* m_uvImage;
    int m_uvFrame;
    int m_uvGrid[4];
    float m_uv[4];
};
