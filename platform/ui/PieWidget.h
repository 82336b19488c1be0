// CPieWidget: a filled circular sector in one colour, from a full disc down to nothing, stretched to
// its screen rect (an ellipse when the rect is not square): a countdown or progress indicator. It
// draws one opaque triangle fan with the GLES2 screen's coloured program; into any other context it
// draws nothing. The rim starts at the top and turns towards the left.
#pragma once

#include "Widget.h"

class CPieWidget : public CWidget {
    KIVO_WIDGET_TYPE(CPieWidget, Pie)

public:
    enum { MIN_SEGMENTS = 6, MAX_SEGMENTS = 256, FLOATS_PER_VERTEX = 7 };

    CPieWidget() = default;
    ~CPieWidget() override;

    // Clamped to 0..2 pi.
    void SetAngle(float radians);
    float GetAngle() const { return m_angle; }
    // Clamped to 6..256; the vertex buffer is made again for n + 1 vertices.
    void SetSegments(int n);
    int GetSegments() const { return m_segments; }
    void SetColor(uint32_t argb) { m_color = argb; }
    uint32_t GetColor() const { return m_color; }
    // The fan of the last draw: (segments + 1) x (x, y, z, r, g, b, a); null before Init.
    const float* GetVertices() const { return m_vertices; }

    int Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect) override;
    void Shutdown() override;
    CWidget* CreateInstance() override;
    void CopyFrom(const CWidget* other) override;
    int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override;

    // Fills the fan for a screen rect given in normalized device coordinates (y up).
    void BuildFan(float left, float top, float right, float bottom);

private:
    uint32_t m_color = 0xFF00FF00;
    float m_angle = 6.2831855f;
    int m_segments = 12;
    float* m_vertices = nullptr;
};
