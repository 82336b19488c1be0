// The bubble: its templates, the pieces of its background and its element.
#include "Bubble.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "UIXMLLoader.h"

CBubble::~CBubble() {}

CImageWidget* CBubble::GetTemplate(int index) const
{
    return index >= 0 && index < TEMPLATE_COUNT ? m_templates[index] : nullptr;
}

// The bubble owns its templates outside the child list, so it must shut them down and delete them
// itself. Clearing each pointer makes a second call harmless.
void CBubble::DeleteTemplates()
{
    for (CImageWidget*& t : m_templates) {
        if (t) {
            t->Shutdown();
            delete t;
            t = nullptr;
        }
    }
}

void CBubble::AddPiece(int t, unsigned frame, int x, int y, int w, int h)
{
    CImageWidget* piece = CImageWidget::Cast(m_templates[t]->Clone());
    if (!piece)
        return;
    piece->SetFrame(frame);
    CKolvarRect r;
    r.Set(x, y, x + w, y + h);
    piece->SetRect(r);
    // Each piece goes in front of the earlier ones, so the centre, added first, ends up last among
    // the pieces.
    InsertChild(piece, 0);
}

void CBubble::ArrangeGeometry()
{
    for (CImageWidget* t : m_templates) {
        if (!t)
            return;
    }
    const int W = GetWidth(), H = GetHeight();
    const int tw = m_templates[0]->GetWidth(), th = m_templates[0]->GetHeight();
    // The centre fills what the corners leave: a 100 × 80 bubble with 20 × 20 template frames gets
    // a 60 × 40 centre at (20, 20).
    AddPiece(0, 4, tw, th, W - 2 * tw, H - 2 * th);
    AddPiece(0, 0, 0, 0, tw, th);
    AddPiece(0, 2, W - tw, 0, tw, th);
    AddPiece(0, 6, 0, H - th, tw, th);
    AddPiece(0, 8, W - tw, H - th, tw, th);

    // Edge length left on an arrow's side after two corners and the arrow, each one template frame
    // long. At height 80 and frame height 20, rv is 20: for LEFT_UP the arrow covers y 20 to 40,
    // the edge 40 to 60 and the corner 60 to 80. At zero or less the arrow stands without an edge
    // piece.
    const int rv = H - 3 * th, rh = W - 3 * tw;
    bool left = true, right = true, top = true, bottom = true;
    switch (m_arrow) {
    case LEFT_UP:
        AddPiece(1, 0, 0, th, tw, th);
        if (rv > 0)
            AddPiece(0, 3, 0, 2 * th, tw, rv);
        left = false;
        break;
    case LEFT_DOWN:
        // Template 1 holds right-up as frame 1 and left-down as frame 2, so its frame numbers do
        // not follow the arrow codes.
        AddPiece(1, 2, 0, H - 2 * th, tw, th);
        if (rv > 0)
            AddPiece(0, 3, 0, th, tw, rv);
        left = false;
        break;
    case RIGHT_UP:
        AddPiece(1, 1, W - tw, th, tw, th);
        if (rv > 0)
            AddPiece(0, 5, W - tw, 2 * th, tw, rv);
        right = false;
        break;
    case RIGHT_DOWN:
        AddPiece(1, 3, W - tw, H - 2 * th, tw, th);
        if (rv > 0)
            AddPiece(0, 5, W - tw, th, tw, rv);
        right = false;
        break;
    case TOP_LEFT:
        // In template 2 the frames do follow the codes: frame = code - 5 for TOP_LEFT to
        // BOTTOM_RIGHT.
        AddPiece(2, 0, tw, 0, tw, th);
        if (rh > 0)
            AddPiece(0, 1, 2 * tw, 0, rh, th);
        top = false;
        break;
    case TOP_RIGHT:
        AddPiece(2, 1, W - 2 * tw, 0, tw, th);
        if (rh > 0)
            AddPiece(0, 1, tw, 0, rh, th);
        top = false;
        break;
    case BOTTOM_LEFT:
        AddPiece(2, 2, tw, H - th, tw, th);
        if (rh > 0)
            AddPiece(0, 7, 2 * tw, H - th, rh, th);
        bottom = false;
        break;
    case BOTTOM_RIGHT:
        AddPiece(2, 3, W - 2 * tw, H - th, tw, th);
        if (rh > 0)
            AddPiece(0, 7, tw, H - th, rh, th);
        bottom = false;
        break;
    default:
        break;
    }
    // A side without an arrow gets one edge piece from corner to corner, 40 long in the example
    // above.
    if (left)
        AddPiece(0, 3, 0, th, tw, H - 2 * th);
    if (right)
        AddPiece(0, 5, W - tw, th, tw, H - 2 * th);
    if (top)
        AddPiece(0, 1, tw, 0, W - 2 * tw, th);
    if (bottom)
        AddPiece(0, 7, tw, H - th, W - 2 * tw, th);
}

int CBubble::Click()
{
    // Hidden before the callback runs, so a handler that shows the bubble again has the last word.
    // It is hidden even when no callback is set.
    SetVisible(false);
    return CButton::Click();
}

int CBubble::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CButton::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    // Drops the pointers without deleting anything, so a bubble that already holds templates needs
    // Shutdown before another Init.
    for (CImageWidget*& t : m_templates)
        t = nullptr;
    return 1;
}

void CBubble::Shutdown()
{
    DeleteTemplates();
    CButton::Shutdown();
}

CWidget* CBubble::CreateInstance()
{
    return new (std::nothrow) CBubble();
}

int CBubble::UpdateSelf(float dt)
{
    if (m_firstUpdate) {
        // Cleared before the work, so the templates are looked for once, whether or not all are
        // found.
        m_firstUpdate = 0;
        for (int i = 0; i < TEMPLATE_COUNT; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "bg%d_template", i);
            // The taken widget belongs to this function from here: it is either kept as a template
            // or shut down and deleted.
            CWidget* taken = TakeTemplate(CKolvarString(name));
            if (!taken)
                continue;
            CImageWidget* image = CImageWidget::Cast(taken);
            if (image && image->GetImage()) {
                // A template from the bubble's own children replaces one that CopyFrom put here;
                // without such a child, the copied one stays.
                if (m_templates[i]) {
                    m_templates[i]->Shutdown();
                    delete m_templates[i];
                }
                image->SetDrawFlags(image->GetDrawFlags() | CImageWidget::SKIP_ANIMATION);
                m_templates[i] = image;
            } else {
                taken->Shutdown();
                delete taken;
            }
        }
        ArrangeGeometry();
    }
    int r = CButton::UpdateSelf(dt);
    if (r != 1)
        return PrintError(r);
    return r;
}

void CBubble::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CButton::CopyFrom(other);
    const CBubble* source = Cast(const_cast<CWidget*>(other));
    if (!source)
        return;
    m_arrow = source->m_arrow;
    for (int i = 0; i < TEMPLATE_COUNT; ++i) {
        if (!source->m_templates[i])
            continue;
        // Cloned, not shared, because each bubble deletes its own templates.
        CWidget* copy = source->m_templates[i]->Clone();
        CImageWidget* image = CImageWidget::Cast(copy);
        if (!image) {
            if (copy) {
                copy->Shutdown();
                delete copy;
            }
            continue;
        }
        if (m_templates[i]) {
            m_templates[i]->Shutdown();
            delete m_templates[i];
        }
        m_templates[i] = image;
    }
}

CWidget* CBubble::LoadElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent, CWidget* kept)
{
    CBubble* bubble = kept ? Cast(kept) : nullptr;
    if (!bubble) {
        bubble = loader->NewElement<CBubble>(parent);
        if (!bubble)
            return nullptr;
    }
    if (CKolvarXMLDataNode* arrow = XMLNodeFindChild(node, "arrow")) {
        static const char* const kArrows[] = {"left-up",  "left-down",   "right-up",    "right-down",
                                              "top-left", "top-right",   "bottom-left", "bottom-right"};
        const char* value = XMLNodeFindAttribute(arrow, "$value");
        // A missing or unknown value gives no arrow, while a node without an "arrow" child leaves
        // the bubble's present one alone.
        int chosen = ARROW_NONE;
        for (int i = 0; value && i < 8; ++i) {
            if (std::strcmp(value, kArrows[i]) == 0)
                chosen = i + 1;
        }
        bubble->SetArrow(chosen);
    }
    return bubble;
}
