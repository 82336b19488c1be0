// CBubble: a speech-bubble button. At its first update it takes its three template images out of
// its children and builds its background from clones of them: a 3 × 3 frame of corners, edges and
// a stretched centre with an arrow cut into one side, never rebuilt when its rect changes. A tap
// hides it.
#pragma once

#include "Button.h"

class CUIXMLLoader;
class CKolvarXMLDataNode;

class CBubble : public CButton {
    KIVO_WIDGET_TYPE(CBubble, Bubble)

public:
    // Arrows: the side it points from, then the end of that side it sits at.
    enum {
        ARROW_NONE = 0, LEFT_UP = 1, LEFT_DOWN = 2, RIGHT_UP = 3, RIGHT_DOWN = 4,
        TOP_LEFT = 5, TOP_RIGHT = 6, BOTTOM_LEFT = 7, BOTTOM_RIGHT = 8
    };
    enum { TEMPLATE_COUNT = 3 };

    CBubble() = default;
    ~CBubble() override;

    int GetArrow() const { return m_arrow; }
    void SetArrow(int arrow) { m_arrow = arrow; }
    // Template 0: the frame, a 3 × 3 sprite grid (corners, edges, centre row by row); template 1:
    // the side arrows (left-up, right-up, left-down, right-down); template 2: the top and bottom
    // arrows (top-left, top-right, bottom-left, bottom-right). Null until the first update.
    CImageWidget* GetTemplate(int index) const;
    // The pieces from clones of the templates, inserted under the bubble's own content. Nothing
    // unless all three templates are present.
    void ArrangeGeometry();

    // Hides the bubble, then the button's click.
    int Click() override;
    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    void Shutdown() override;
    CWidget* CreateInstance() override;
    int UpdateSelf(float dt) override;
    void CopyFrom(const CWidget* other) override;

    // The element "bubble": the bubble and its "arrow"; the templates are its "bg0_template",
    // "bg1_template" and "bg2_template" child elements.
    static CWidget* LoadElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent, CWidget* kept);

private:
    void DeleteTemplates();
    // A clone of template t at frame f and rect (x, y, w, h), inserted as the first child.
    void AddPiece(int t, unsigned frame, int x, int y, int w, int h);

    int m_firstUpdate = 1;
    int m_arrow = ARROW_NONE;
    CImageWidget* m_templates[TEMPLATE_COUNT] = {nullptr, nullptr, nullptr};
};
