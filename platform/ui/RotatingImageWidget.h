// CRotatingImageWidget: an image widget that spins its image at a constant speed (radians per
// second, turning the negative way), optionally snapped to a number of steps per turn: a busy
// indicator. Drawn with the context's clipping off unless the draw flags say otherwise.
#pragma once

#include "ImageWidget.h"

class CUIXMLLoader;
class CKolvarXMLDataNode;

class CRotatingImageWidget : public CImageWidget {
    KIVO_WIDGET_TYPE(CRotatingImageWidget, RotatingImage)

public:
    // Speed pi, angle 0, continuous; the draw flags also skip clipping.
    CRotatingImageWidget();

    float GetSpeed() const { return m_speed; }
    void SetSpeed(float radiansPerSecond) { m_speed = radiansPerSecond; }
    float GetAngle() const { return m_angle; }
    void SetAngle(float radians) { m_angle = radians; }
    // n above 0: a step of 2 pi / n; otherwise continuous.
    void SetSteps(int n);
    // The whole number of steps per turn, 0 when continuous.
    int GetSteps() const;
    // The angle drawn: the angle truncated to whole steps toward zero.
    float GetDrawnAngle() const;

    CWidget* CreateInstance() override;
    // The image widget's copy, then speed, angle and step.
    void CopyFrom(const CWidget* other) override;
    // Only the rotation: the frame animation and the fade do not run.
    int UpdateSelf(float dt) override;
    int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override;

    // The element "rotating_image": "image", "blend_color" and "rotation" (speed, angle, steps).
    static CWidget* LoadElement(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent, CWidget* kept);

private:
    float m_speed = 3.14159274f;
    float m_angle = 0.0f;
    float m_step = 0.0f;
};
