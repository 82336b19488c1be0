/*
 * Gathers removals and rect changes in one flag that UpdateSelf consumes, so several of them
 * between two updates cost a single UpdateLayout of the derived class, while an added child is
 * arranged at once.
 */
#include "Layout.h"

int CLayout::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CWidget::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    m_dirty = 0;
    return 1;
}

void CLayout::OnChildAdded(CWidget* child)
{
    CWidget::OnChildAdded(child);
    UpdateLayout();
    // Cleared after UpdateLayout, so a mark set while the children were being placed is dropped
    // and causes no second pass.
    m_dirty = 0;
}

void CLayout::OnChildRemoved(CWidget* child)
{
    CWidget::OnChildRemoved(child);
    m_dirty = 1;
}

void CLayout::OnLayoutInvalidated(CWidget* child, const CKolvarRect& rect)
{
    m_dirty = 1;
    CWidget::OnLayoutInvalidated(child, rect);
}

void CLayout::OnRectChanged(const CKolvarRect& oldRect, const CKolvarRect& newRect)
{
    if (oldRect.left != newRect.left || oldRect.top != newRect.top || oldRect.right != newRect.right ||
        oldRect.bottom != newRect.bottom)
        m_dirty = 1;
    CWidget::OnRectChanged(oldRect, newRect);
}

int CLayout::UpdateSelf(float dt)
{
    int r = CWidget::UpdateSelf(dt);
    if (r != 1)
        return PrintError(r);
    if (m_dirty) {
        if (GetWidth() > 0 && GetHeight() > 0)
            UpdateLayout();
        m_dirty = 0;
    }
    return 1;
}
