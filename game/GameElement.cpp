/*
 * Keeps the scene as a tree in which each element owns the children in its list. UpdateLayout
 * turns places and sizes in scene units into pixel rectangles that Render and HitTest read, so a
 * change of either has to end in it. Update ticks animators, walks the children that have
 * something to do and last carries out queued removals; the subtree counts that let it skip idle
 * branches are kept through AddToSubtree. A press goes down the tree, and the element that takes
 * it stays captured in the root until the release.
 */
#include "GameElement.h"

#include <cmath>
#include <new>

#include "GameElementAnimator.h"
#include "GameElementRoot.h"
#include "GameRenderer.h"
#include "GameSurfaceReferences.h"
#include "KolvarBitmapFont.h"
#include "KolvarRect.h"
#include "KolvarSurface.h"

namespace {

// Compares addresses and never looks behind the pointer, so an entry whose element is gone can
// still be searched for.
int IndexOf(const CKolvarPtrArray& list, const void* pointer)
{
    for (int i = list.count - 1; i >= 0; --i)
        if (list.data[i] == pointer)
            return i;
    return -1;
}

// Each channel is clamped to 0..1 and rounded: red 1, green 0.5, blue 0, alpha 1 give 0xFFFF8000.
uint32_t ToArgb(const float colour[4])
{
    auto channel = [](float value) {
        if (value < 0.0f)
            value = 0.0f;
        if (value > 1.0f)
            value = 1.0f;
        return static_cast<uint32_t>(value * 255.0f + 0.5f);
    };
    return (channel(colour[3]) << 24) | (channel(colour[0]) << 16) | (channel(colour[1]) << 8) |
           channel(colour[2]);
}

}  // namespace

// A new element counts itself as one piece of work (m_updateWanted and m_treeWork are both 1), so
// its first Update calls OnUpdate. The null m_uvImage makes the first draw work out the texture
// coordinates.
CGameElement::CGameElement()
    : m_root(nullptr), m_parent(nullptr), m_image(nullptr), m_font(nullptr),
      m_hitShape(HIT_RECTANGLE), m_screenX(0), m_screenY(0), m_pixelWidth(0), m_pixelHeight(0),
      m_hitWidth(0), m_hitHeight(0), m_x(0), m_y(0), m_width(0), m_height(0), m_visible(1),
      m_clipToParent(1), m_inputEnabled(1), m_rotation(0.0f), m_columns(0), m_rows(0), m_frame(0),
      m_color{1.0f, 1.0f, 1.0f, 1.0f}, m_effectiveScale(1.0f), m_scale(1.0f),
      m_clickCallback(nullptr), m_clickUserData(nullptr), m_updateWanted(1), m_inParentList(0),
      m_treeAnimators(0), m_treeWork(1), m_left(0), m_top(0), m_uvImage(nullptr), m_uvFrame(0),
      m_uvGrid(), m_uv()
{
}

// The children, the animators and the image reference are given up in Release, which has to run
// before the delete.
CGameElement::~CGameElement() {}

int CGameElement::Create(CGameElement* parent, const CKolvarString& name, CKolvarSurface* image,
                         int x, int y, int width, int height)
{
    if (parent)
        m_root = parent->m_root;
    m_parent = parent;
    m_name = name;
    m_x = x;
    m_y = y;
    if (parent) {
        parent->m_children.Append(this);
        // Animators may have been queued before the element joined.
        m_inParentList = 1;
        parent->AddToSubtree(m_treeAnimators, m_treeWork);
    } else if (m_root)
        m_scale = m_root->GetSceneScale();
    if (image) {
        TakeImageReference(image);
        m_columns = 1;
        m_rows = 1;
    }
    m_width = width ? width : GetImageWidth();
    m_height = height ? height : GetImageHeight();
    UpdateLayout();
    return 1;
}

// Without a root or its surface references the image is held uncounted. ReturnImage makes the same
// test, so the root must not change while an image is held.
void CGameElement::TakeImageReference(CKolvarSurface* image)
{
    m_image = image;
    IGameSurfaceReferences* surfaces = m_root ? m_root->GetSurfaces() : nullptr;
    if (surfaces && image)
        surfaces->AddRefSurface(image);
}

void CGameElement::ReturnImage()
{
    IGameSurfaceReferences* surfaces = m_root ? m_root->GetSurfaces() : nullptr;
    if (surfaces && m_image)
        surfaces->ReleaseSurface(m_image);
    m_image = nullptr;
}

// Empties the element but neither takes it out of its parent's list nor deletes it. Completion
// callbacks of animators still queued are not run.
void CGameElement::Release()
{
    ReturnImage();
    m_font = nullptr;
    if (m_root && m_root->GetCaptured() == this)
        m_root->SetCaptured(nullptr);
    // The child leaves the list before it is released, so nothing reaches it half-released.
    while (m_children.count > 0)
        DestroyChild(TakeChildAt(0));
    AddToSubtree(0, -m_pendingRemovals.count);
    m_pendingRemovals.RemoveAll();
    RemoveAllAnimators();
}

// The change goes to this element and each ancestor: one animator queued on a grandchild of the
// root adds 1 to three elements. The walk stops at an element outside its parent's list, whose
// counts the ancestors do not hold.
void CGameElement::AddToSubtree(int animators, int work)
{
    for (CGameElement* e = this; e; e = e->m_inParentList ? e->m_parent : nullptr) {
        e->m_treeAnimators += animators;
        e->m_treeWork += work;
    }
}

void CGameElement::SetUpdateWanted(int wanted)
{
    wanted = wanted ? 1 : 0;
    if (wanted == m_updateWanted)
        return;
    m_updateWanted = wanted;
    AddToSubtree(0, wanted ? 1 : -1);
}

// The base has nothing to do and takes itself out of the work count; an override is called on each
// update until it does the same.
void CGameElement::OnUpdate(float seconds)
{
    (void)seconds;
    SetUpdateWanted(0);
}

// The caller owns the child afterwards, and index must be valid. The child keeps m_parent, which
// DestroyChild needs to find a capture below it.
CGameElement* CGameElement::TakeChildAt(int index)
{
    CGameElement* child = static_cast<CGameElement*>(m_children.data[index]);
    m_children.RemoveAt(index);
    AddToSubtree(-child->m_treeAnimators, -child->m_treeWork);
    child->m_inParentList = 0;
    return child;
}

// The child must already be out of the list, or the list would keep a pointer to freed memory.
void CGameElement::DestroyChild(CGameElement* child)
{
    if (m_root) {
        // The capture may sit anywhere in the child's subtree; none of it outlives this call.
        for (CGameElement* e = m_root->GetCaptured(); e; e = e->m_parent)
            if (e == child) {
                m_root->SetCaptured(nullptr);
                break;
            }
    }
    // A pending entry left behind could match a later element at the same address.
    for (int i = m_pendingRemovals.count - 1; i >= 0; --i)
        if (m_pendingRemovals.data[i] == child) {
            m_pendingRemovals.RemoveAt(i);
            AddToSubtree(0, -1);
        }
    child->Release();
    delete child;
}

// Places are centres, measured from the parent's top left corner. With a parent at 400, 800 pixels
// wide, and an effective scale of 2, a child at x 100 with width 50 gets centre 400 - 400 + 200 =
// 200, pixel width 100 and left edge 150.
void CGameElement::UpdateLayout()
{
    if (m_parent) {
        m_effectiveScale = m_scale * m_parent->m_effectiveScale;
        m_pixelWidth = static_cast<int>(m_effectiveScale * m_width);
        m_pixelHeight = static_cast<int>(m_height * m_effectiveScale);
        m_screenX = static_cast<int>(m_parent->m_screenX - m_parent->m_pixelWidth * 0.5 +
                                     m_x * m_effectiveScale);
        m_screenY = static_cast<int>(m_parent->m_screenY - m_parent->m_pixelHeight * 0.5 +
                                     m_y * m_effectiveScale);
    } else {
        m_effectiveScale = m_scale;
        m_screenX = m_x;
        m_screenY = m_y;
        m_pixelWidth = static_cast<int>(m_effectiveScale * m_width);
        m_pixelHeight = static_cast<int>(m_height * m_effectiveScale);
    }
    m_left = static_cast<int>(m_screenX - m_pixelWidth * 0.5);
    m_top = static_cast<int>(m_screenY - m_pixelHeight * 0.5);
    for (int i = 0; i < m_children.count; ++i)
        static_cast<CGameElement*>(m_children.data[i])->UpdateLayout();
}

void CGameElement::Update(float seconds)
{
    // The first animator alone is ticked, so a queue plays one after the other; the loop below
    // still checks them all, as one may have finished in its Start.
    if (m_animators.count > 0)
        static_cast<CGameElementAnimator*>(m_animators.data[0])->Tick(seconds);
    for (int i = 0; i < m_animators.count;) {
        CGameElementAnimator* animator = static_cast<CGameElementAnimator*>(m_animators.data[i]);
        if (!animator->IsDone()) {
            ++i;
            continue;
        }
        // Off the queue before its callback runs, so a callback that empties the queue does not
        // delete it a second time.
        m_animators.RemoveAt(i);
        AddToSubtree(-1, 0);
        animator->CallCompletion();
        animator->OnRemoved();
        delete animator;
    }
    if (m_updateWanted)
        OnUpdate(seconds);
    // By index: animators may add children (particles, effects) while the list is walked.
    for (int i = 0; i < m_children.count; ++i) {
        CGameElement* child = static_cast<CGameElement*>(m_children.data[i]);
        if (child->m_treeAnimators > 0 || child->m_treeWork > 0)
            child->Update(seconds);
    }
    // Removals wait until the walk over the children is done, so no queued child is deleted under
    // it; one queued during the walk still goes in this same call.
    for (int k = 0; k < m_pendingRemovals.count;) {
        CGameElement* child = static_cast<CGameElement*>(m_pendingRemovals.data[k]);
        const int index = IndexOf(m_children, child);
        if (index < 0) {
            ++k;
            continue;
        }
        TakeChildAt(index);
        m_pendingRemovals.RemoveAt(k);
        AddToSubtree(0, -1);
        DestroyChild(child);
        // Releasing the child runs OnRemoved of its animators, which may shorten this list.
        // Otherwise k stays, as the next entry has moved into its slot.
        if (k > m_pendingRemovals.count)
            k = m_pendingRemovals.count;
    }
}

// Needs an image. The grid is compared as well because it belongs to the surface: SetFrameGrid on
// another element with the same image changes it.
inline bool CGameElement::FrameCoordinatesCurrent() const
{
    const CKolvarSurface* image = m_image;
    return image == m_uvImage && m_frame == m_uvFrame && image->GetFrameWidth() == m_uvGrid[0] &&
           image->GetFrameHeight() == m_uvGrid[1] && image->GetFrameColumns() == m_uvGrid[2] &&
           image->GetFrameRows() == m_uvGrid[3];
}

inline void CGameElement::DrawQuadAsKept(CGameRenderer* renderer)
{
    renderer->DrawQuad(m_image, m_left, m_top, m_pixelWidth, m_pixelHeight, m_uv[0], m_uv[1],
                       m_uv[2], m_uv[3], m_color[0], m_color[1], m_color[2], m_color[3],
                       m_rotation);
}

void CGameElement::DrawOwnQuad(CGameRenderer* renderer)
{
    // Most frames draw what the last did: the texture coordinates are worked out again only
    // when the frame, the image or its grid changed.
    if (!FrameCoordinatesCurrent())
        TakeFrameCoordinates();
    if (m_uvImage)
        DrawQuadAsKept(renderer);
}

void CGameElement::Render()
{
    if (!m_visible)
        return;
    CGameRenderer* renderer = m_root ? m_root->GetRenderer() : nullptr;
    if (!renderer)
        return;
    // The common element, an image without children, draws its quad and is done; kept short,
    // since it runs for nearly every element of every frame.
    if (m_image && m_parent && m_children.count == 0) {
        if (FrameCoordinatesCurrent())
            DrawQuadAsKept(renderer);
        else
            DrawOwnQuad(renderer);
        return;
    }
    RenderWithChildren(renderer);
}

// Draws the root, text elements and elements with children. An image takes precedence over text,
// and children follow in list order, so later ones lie on top.
void CGameElement::RenderWithChildren(CGameRenderer* renderer)
{
    const int left = m_left;
    const int top = m_top;
    // The screen's size is only for the root and for the viewports of children.
    int screenWidth = 0, screenHeight = 0;
    if (!m_parent || m_children.count > 0) {
        screenWidth = renderer->GetScreenWidth();
        screenHeight = renderer->GetScreenHeight();
    }
    if (!m_parent)
        renderer->SetViewport(0, 0, screenWidth, screenHeight);

    if (m_image) {
        DrawOwnQuad(renderer);
    } else if (m_font && m_text.GetLength() > 0) {
        // The screen draws the text in the viewport GL has.
        renderer->ApplyViewport();
        m_font->DrawTextAt(left, top, renderer->GetGraphicsContext(), m_text, ToArgb(m_color), 0,
                           nullptr);
    }

    for (int i = 0; i < m_children.count; ++i) {
        CGameElement* child = static_cast<CGameElement*>(m_children.data[i]);
        // A hidden child draws nothing and its viewport would only be replaced by the next
        // child's before any draw.
        if (!child->m_visible)
            continue;
        // Set again for each child, since a child's own children may have changed the viewport.
        // Children of the root get the full screen whatever their clip flag.
        if (m_parent && child->m_clipToParent)
            renderer->SetViewport(left, top, m_pixelWidth, m_pixelHeight);
        else
            renderer->SetViewport(0, 0, screenWidth, screenHeight);
        child->Render();
    }

    if (!m_parent) {
        renderer->SetViewport(0, 0, screenWidth, screenHeight);
        renderer->RestoreOuterState();
    }
}

// Kept as start and extent in fractions of the image: a frame from 32 to 64 across and 0 to 32
// down in a 256 x 64 image gives 0.125, 0, 0.125 and 0.5.
void CGameElement::TakeFrameCoordinates()
{
    // An image without pixels draws nothing and keeps nothing.
    m_uvImage = nullptr;
    const float imageWidth = static_cast<float>(m_image->GetWidth());
    const float imageHeight = static_cast<float>(m_image->GetHeight());
    if (!(imageWidth > 0.0f && imageHeight > 0.0f))
        return;
    CKolvarRect rect;
    m_image->GetFrameRect(m_frame, &rect);
    // A frame lies inside its image, so its sides cannot wrap.
    m_uv[0] = rect.left / imageWidth;
    m_uv[1] = rect.top / imageHeight;
    m_uv[2] = (rect.right - rect.left) / imageWidth;
    m_uv[3] = (rect.bottom - rect.top) / imageHeight;
    m_uvImage = m_image;
    m_uvFrame = m_frame;
    m_uvGrid[0] = m_image->GetFrameWidth();
    m_uvGrid[1] = m_image->GetFrameHeight();
    m_uvGrid[2] = m_image->GetFrameColumns();
    m_uvGrid[3] = m_image->GetFrameRows();
}

// Returns 1 when a press was taken. A hidden or input-disabled element keeps presses from its
// whole subtree. A release goes straight to the captured element, wherever it sits, and answers 0.
int CGameElement::HandlePointer(int pressed)
{
    if (!m_visible || !m_inputEnabled || !m_root)
        return 0;
    const int x = m_root->GetPointerX();
    const int y = m_root->GetPointerY();
    if (!pressed) {
        // The captured element still holds the capture while it handles its release.
        CGameElement* captured = m_root->GetCaptured();
        if (captured)
            captured->OnPointerUp(x, y);
        m_root->SetCaptured(nullptr);
        return 0;
    }
    if (m_parent && !HitTest(x, y))
        return 0;
    // Backwards, since the last child is drawn on top and must be asked first; the element itself
    // comes after its children.
    for (int i = m_children.count - 1; i >= 0; --i)
        if (static_cast<CGameElement*>(m_children.data[i])->HandlePointer(1) == 1)
            return 1;
    if (OnPointerDown(x, y) == 1) {
        m_root->SetCaptured(this);
        return 1;
    }
    return 0;
}

int CGameElement::OnPointerDown(int x, int y)
{
    return m_clickCallback ? 1 : 0;
}

// Released away from the element, the press does not click.
void CGameElement::OnPointerUp(int x, int y)
{
    if (m_clickCallback && HitTest(x, y))
        m_clickCallback(m_clickUserData);
}

// The area is centred on the screen position, and rotation plays no part. A hit width or height of
// 0 falls back to the drawn one; a circle takes the width as its diameter.
int CGameElement::HitTest(int x, int y) const
{
    const int width = m_hitWidth ? m_hitWidth : m_pixelWidth;
    const int height = m_hitHeight ? m_hitHeight : m_pixelHeight;
    if (m_hitShape == HIT_CIRCLE) {
        const double dx = x - m_screenX, dy = y - m_screenY;
        return std::sqrt(dx * dx + dy * dy) < width * 0.5 ? 1 : 0;
    }
    const int left = static_cast<int>(m_screenX - width * 0.5);
    const int top = static_cast<int>(m_screenY - height * 0.5);
    // Both edges count: centre 100 and width 50 hit from 75 to 125.
    return (left <= x && x <= left + width && top <= y && y <= top + height) ? 1 : 0;
}

// Starts over with a 1 x 1 grid, frame 0 and the full image size, so a sheet of frames needs
// SetFrameGrid again. A null image leaves a size of 0.
void CGameElement::SetImage(CKolvarSurface* image)
{
    m_text = CKolvarString();
    m_font = nullptr;
    // The new reference first: the old and the new image may be the same surface.
    CKolvarSurface* old = m_image;
    TakeImageReference(image);
    IGameSurfaceReferences* surfaces = m_root ? m_root->GetSurfaces() : nullptr;
    if (surfaces && old)
        surfaces->ReleaseSurface(old);
    m_columns = image ? 1 : 0;
    m_rows = image ? 1 : 0;
    m_frame = 0;
    SetSize(GetImageWidth(), GetImageHeight());
}

void CGameElement::SetFrameGrid(int columns, int rows)
{
    // A grid of no cells would divide by zero.
    if (!m_image || columns < 1 || rows < 1)
        return;
    m_columns = columns;
    m_rows = rows;
    const int cellWidth = m_image->GetWidth() / columns;
    const int cellHeight = m_image->GetHeight() / rows;
    // This changes the surface itself, shared with other elements that show the same image. Cells
    // are whole pixels: 100 in 3 columns give 33 each.
    m_image->SetFrameSize(cellWidth, cellHeight);
    const float imageScale = m_root ? m_root->GetImageScale() : 1.0f;
    m_width = static_cast<int>(cellWidth * imageScale);
    m_height = static_cast<int>(cellHeight * imageScale);
    m_frame = 0;
    UpdateLayout();
}

void CGameElement::SetFrame(int frame)
{
    if (!m_image)
        return;
    // The limit comes from the surface's grid, not the element's: with 8 frames, 9 becomes 7 and
    // -1 becomes 0.
    int last = m_image->GetFrameColumns() * m_image->GetFrameRows() - 1;
    if (last < 0)
        last = 0;
    m_frame = frame < 0 ? 0 : (frame > last ? last : frame);
}

void CGameElement::SetPosition(int x, int y)
{
    m_x = x;
    m_y = y;
    UpdateLayout();
}

// Children hang from the top left corner, which moves as the size changes about the centre, so the
// whole subtree is laid out again.
void CGameElement::SetSize(int width, int height)
{
    m_width = width;
    m_height = height;
    UpdateLayout();
}

// Brings back the size of one cell after an animator has scaled the element; does nothing for
// text, whose grid is 0 x 0.
void CGameElement::RestoreFrameSize()
{
    if (!m_image || m_columns <= 0 || m_rows <= 0)
        return;
    const float imageScale = m_root ? m_root->GetImageScale() : 1.0f;
    SetSize(static_cast<int>(m_image->GetWidth() * imageScale / m_columns),
            static_cast<int>(m_image->GetHeight() * imageScale / m_rows));
}

void CGameElement::SetColor(float r, float g, float b, float a)
{
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
    m_color[3] = a;
}

// Disabling drops the capture whoever holds it, so a press already down will not click.
void CGameElement::SetInputEnabled(int enabled)
{
    m_inputEnabled = enabled;
    if (!enabled && m_root)
        m_root->SetCaptured(nullptr);
}

// Fixed in pixels at the scene scale of this moment; later changes of size leave a nonzero hit
// area alone.
void CGameElement::SetHitSize(int width, int height)
{
    const float scale = m_root ? m_root->GetSceneScale() : 1.0f;
    m_hitWidth = static_cast<int>(width * scale);
    m_hitHeight = static_cast<int>(height * scale);
}

// Text and image exclude each other, so the image reference goes back first. The font is only
// pointed to, and without one the size stays as it was.
void CGameElement::SetText(const CKolvarString& text, CKolvarBitmapFont* font)
{
    ReturnImage();
    m_columns = m_rows = 0;
    m_text = text;
    m_font = font;
    if (font)
        SetSize(static_cast<int>(font->GetTextWidth(text, 0)),
                static_cast<int>(font->GetLineHeight()));
}

void CGameElement::SetClickCallback(ClickCallback callback, void* userData)
{
    m_clickCallback = callback;
    m_clickUserData = userData;
}

// The last child is drawn on top and asked first for presses. The child stays in the subtree, so
// the counts need no change.
void CGameElement::BringToFront(CGameElement* child)
{
    const int index = IndexOf(m_children, child);
    if (index < 0)
        return;
    m_children.RemoveAt(index);
    m_children.Append(child);
}

int CGameElement::GetImageWidth() const
{
    if (!m_image)
        return 0;
    return static_cast<int>(m_image->GetWidth() * (m_root ? m_root->GetImageScale() : 1.0f));
}

int CGameElement::GetImageHeight() const
{
    if (!m_image)
        return 0;
    return static_cast<int>(m_image->GetHeight() * (m_root ? m_root->GetImageScale() : 1.0f));
}

CGameElement* CGameElement::FindChild(const CKolvarString& name) const
{
    for (int i = 0; i < m_children.count; ++i) {
        CGameElement* child = static_cast<CGameElement*>(m_children.data[i]);
        if (child->m_name.Compare(name) == 0)
            return child;
    }
    return nullptr;
}

CGameElement* CGameElement::GetChild(int index) const
{
    if (index < 0 || index >= m_children.count)
        return nullptr;
    return static_cast<CGameElement*>(m_children.data[index]);
}

void CGameElement::AddAnimator(CGameElementAnimator* animator)
{
    if (animator) {
        m_animators.Append(animator);
        AddToSubtree(1, 0);
    }
}

// Each animator leaves the queue before its OnRemoved, so a call back into the queue does not meet
// it again. Completion callbacks are not run.
void CGameElement::RemoveAllAnimators()
{
    while (m_animators.count > 0) {
        CGameElementAnimator* animator =
            static_cast<CGameElementAnimator*>(m_animators.data[m_animators.count - 1]);
        m_animators.RemoveAt(m_animators.count - 1);
        AddToSubtree(-1, 0);
        animator->OnRemoved();
        delete animator;
    }
    m_animators.RemoveAll();
}

// A negative depth answers for the whole subtree from the kept count; 0 counts this element only
// and 1 adds its children.
int CGameElement::CountAnimators(int depth) const
{
    if (depth < 0)
        return m_treeAnimators;
    int count = m_animators.count;
    if (depth != 0)
        for (int i = 0; i < m_children.count; ++i)
            count += static_cast<CGameElement*>(m_children.data[i])->CountAnimators(depth - 1);
    return count;
}

CGameElementAnimator* CGameElement::GetAnimator(int index) const
{
    if (index < 0 || index >= m_animators.count)
        return nullptr;
    return static_cast<CGameElementAnimator*>(m_animators.data[index]);
}

// For removals asked for while the tree is being updated: Update deletes the child near its end.
// The entry counts as work, so an otherwise idle element is still visited. Returns 0 for a null or
// foreign child.
int CGameElement::ScheduleRemoval(CGameElement* child)
{
    if (!child || IndexOf(m_children, child) < 0)
        return 0;
    // Twice queued, the second entry would outlive the child.
    if (IndexOf(m_pendingRemovals, child) < 0) {
        m_pendingRemovals.Append(child);
        AddToSubtree(0, 1);
    }
    return 1;
}

// Deletes at once, so the pointer is dead afterwards; a child still running its own update has to
// go through ScheduleRemoval instead.
void CGameElement::RemoveChild(CGameElement* child)
{
    const int index = IndexOf(m_children, child);
    if (index < 0)
        return;
    DestroyChild(TakeChildAt(index));
}

void CGameElement::RemoveAllChildren()
{
    if (m_root)
        m_root->SetCaptured(nullptr);
    while (m_children.count > 0)
        DestroyChild(TakeChildAt(0));
}
