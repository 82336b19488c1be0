/*
 * Draws the sector from a vertex buffer that is refilled at each draw. SetSegments, also called by
 * Init and CopyFrom, allocates it; BuildFan fills it from the angle, the colour and the rect;
 * DrawSelf hands it to GL under a narrowed clip. The buffer's size and m_segments must change
 * together, since filling and drawing both count m_segments + 1 vertices. Without a buffer nothing
 * is filled or drawn.
 */
#include "PieWidget.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <new>

#include "KolvarColor.h"
#include "KolvarGraphicsExt_GLES2.h"

namespace {

const float kTwoPi = 6.2831855f;

}  // namespace

CPieWidget::~CPieWidget()
{
    delete[] m_vertices;
}

void CPieWidget::SetAngle(float radians)
{
    // A NaN would reach every rim vertex: it counts as nothing.
    if (!(radians > 0.0f))
        radians = 0.0f;
    m_angle = radians > kTwoPi ? kTwoPi : radians;
}

void CPieWidget::SetSegments(int n)
{
    m_segments = n < MIN_SEGMENTS ? MIN_SEGMENTS : (n > MAX_SEGMENTS ? MAX_SEGMENTS : n);
    delete[] m_vertices;
    // One centre and m_segments rim vertices: 12 segments need 13 * 7 = 91 floats. A failed
    // allocation leaves null, which BuildFan and DrawSelf test for.
    m_vertices = new (std::nothrow) float[(m_segments + 1) * FLOATS_PER_VERTEX]();
}

int CPieWidget::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    int r = CWidget::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    SetSegments(m_segments);
    return 1;
}

void CPieWidget::Shutdown()
{
    delete[] m_vertices;
    m_vertices = nullptr;
    CWidget::Shutdown();
}

CWidget* CPieWidget::CreateInstance()
{
    return new (std::nothrow) CPieWidget();
}

void CPieWidget::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CWidget::CopyFrom(other);
    if (!other->IsKindOf(StaticType()))
        return;
    const CPieWidget* o = static_cast<const CPieWidget*>(other);
    m_color = o->m_color;
    m_angle = o->m_angle;
    // Gives the copy a buffer of its own; a shared pointer would be deleted twice.
    SetSegments(o->m_segments);
}

void CPieWidget::BuildFan(float left, float top, float right, float bottom)
{
    if (!m_vertices)
        return;
    const float hw = (right - left) * 0.5f;
    // The y axis points up, so bottom - top is negative and the factor -0.5 makes a positive half
    // height: top 1 and bottom -1 give hh = 1 and cy = 0.
    const float hh = (bottom - top) * -0.5f;
    const float cx = left + hw, cy = bottom + hh;
    const CKolvarColor c(m_color);
    float* v = m_vertices;
    const float centre[FLOATS_PER_VERTEX] = {cx, cy, 0.0f, c.r, c.g, c.b, c.a};
    for (float f : centre)
        *v++ = f;
    // One step fewer than rim points, so that on a full disc the last point meets the first and
    // closes it.
    const float step = kTwoPi / (float)(m_segments - 1);
    for (int i = 0; i < m_segments; ++i) {
        float theta = step * (float)i;
        // Points past the angle collapse onto the sector's end, which keeps the vertex count
        // fixed. At half a turn with 12 segments, point 5 lies at 2.86, and points 6 to 11 all lie
        // at 3.14 and span empty triangles.
        if (theta > m_angle)
            theta = m_angle;
        const float rim[FLOATS_PER_VERTEX] = {cx - sinf(theta) * hw, cy + cosf(theta) * hh, 0.0f, c.r, c.g, c.b, c.a};
        for (float f : rim)
            *v++ = f;
    }
}

int CPieWidget::DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect)
{
    // Raw GL only on the GLES2 screen: a software surface has no GL state to draw with.
    if (!context || context->GetContextType() != KE_CONTEXT_GLES2 || !m_vertices)
        return 1;
    CKolvarGraphicsExt_GLES2* screen = static_cast<CKolvarGraphicsExt_GLES2*>(context);
    const CKolvarRect saved = context->GetClipRect();
    CKolvarRect clip;
    clip.Set(saved.left > screenRect.left ? saved.left : screenRect.left,
             saved.top > screenRect.top ? saved.top : screenRect.top,
             saved.right < screenRect.right ? saved.right : screenRect.right,
             saved.bottom < screenRect.bottom ? saved.bottom : screenRect.bottom);
    context->SetClipRect(&clip);
    // Unit coordinates become -1..1 with y turned over: 0.25 on both axes gives x = -0.5 and y =
    // 0.5.
    BuildFan(context->ToUnitX(screenRect.left) * 2.0f - 1.0f, 1.0f - 2.0f * context->ToUnitY(screenRect.top),
             context->ToUnitX(screenRect.right) * 2.0f - 1.0f, 1.0f - 2.0f * context->ToUnitY(screenRect.bottom));
    glDisable(GL_BLEND);
    screen->BindTexture(GL_TEXTURE0, 0);
    screen->BindProgram(screen->GetColoredProgram(), m_vertices);
    glDrawArrays(GL_TRIANGLE_FAN, 0, m_segments + 1);
    context->SetClipRect(&saved);
    return 1;
}
