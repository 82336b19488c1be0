// The aspect layout: one fitted rect for every child.
#include "AspectLayout.h"

CAspectLayout::CAspectLayout()
{
    m_placed.Set(0, 0, 0, 0);
}

CAspectLayout::~CAspectLayout() {}

void CAspectLayout::SetAspect(float aspect)
{
    m_aspect = aspect;
    SetDirty(true);
}

void CAspectLayout::SetPositioning(float positioning)
{
    m_positioning = positioning;
    SetDirty(true);
}

void CAspectLayout::UpdateLayout()
{
    // Starts from the whole local rect, which FitAspect changes in place; when it returns zero,
    // the children keep the rects they had.
    m_placed = GetLocalRect();
    if (!m_placed.FitAspect(m_aspect, m_positioning))
        return;
    CKolvarArray<CWidget*>& children = GetChildren();
    for (int i = 0; i < children.count; ++i) {
        if (children.data[i])
            children.data[i]->SetRect(m_placed);
    }
}

int CAspectLayout::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CLayout::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    m_aspect = 1.0f;
    m_positioning = 0.5f;
    // Holds the rect given here until the first UpdateLayout replaces it.
    m_placed = rect;
    return 1;
}

CWidget* CAspectLayout::CreateInstance()
{
    return new (std::nothrow) CAspectLayout();
}

void CAspectLayout::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CWidget::CopyFrom(other);
    // A source of another type goes no further than CWidget::CopyFrom, as it has no aspect to
    // give.
    const CAspectLayout* source = Cast(const_cast<CWidget*>(other));
    if (!source)
        return;
    // The setters mark the layout dirty; m_placed is not copied, since UpdateLayout works it out
    // from this widget's own rect.
    SetAspect(source->m_aspect);
    SetPositioning(source->m_positioning);
}
