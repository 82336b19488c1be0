/*
 * Draws a panel from a background, a border and a mask, with the border cut into a three by three
 * grid so that its corners keep their pixel size. Updates obtain the shader program, shared by
 * name through the resource provider, and a draw tries again if it is still lacking. The draw then
 * has ComputeSlices fill sixteen vertices, which a constant index list joins into nine cells, and
 * issues raw GL calls. When the program, an image or the GLES2 context is lacking, the plain image
 * widget's draw takes over. Shutdown gives back the program and the surfaces.
 */
#include "FrameWidget.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <new>

#include "Kolvar3DProgram.h"
#include "KolvarApplication.h"
#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarSurface.h"

namespace {

// Positions arrive already in clip space from ComputeSlices. In uv, xy addresses the background
// and zw both border and mask, so the mask is sliced exactly like the border and needs a matching
// layout.
const char kVertexSource[] =
    "attribute mediump vec2 position;\n"
    "attribute mediump vec4 uv;\n"
    "varying   mediump vec4 texCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    texCoord = uv;\n"
    "}\n";

// The border lies over the background; the mask's alpha is the panel's alpha. Blending is
// premultiplied (ONE, ONE_MINUS_SRC_ALPHA), so the colour is scaled by that alpha too: where the mask
// is clear nothing is added onto what lies below.
const char kFragmentSource[] =
    "precision mediump float;\n"
    "uniform sampler2D texture01;\n"
    "uniform sampler2D texture02;\n"
    "uniform sampler2D texture03;\n"
    "varying mediump vec4 texCoord;\n"
    "void main()\n"
    "{\n"
    "    mediump vec4 t01 = texture2D(texture01, texCoord.xy);\n"
    "    mediump vec4 t02 = texture2D(texture02, texCoord.zw);\n"
    "    mediump float t03 = texture2D(texture03, texCoord.zw).w;\n"
    "    gl_FragColor = vec4((t02.rgb + t01.rgb * (1.0 - t02.a)) * t03, t03);\n"
    "}\n";

// For the cell whose top-left vertex is k = 4 * row + column: (k, k + 4, k + 5), (k + 5, k + 1, k).
struct CFrameIndices {
    // Six indices for each of the nine cells, 54 in all; the first cell gives 0, 4, 5, 5, 1, 0.
    uint8_t v[CFrameWidget::INDEX_COUNT];
    CFrameIndices()
    {
        int n = 0;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                // The last cell has k 10 and reaches vertex 15, so a byte is wide enough.
                const uint8_t k = (uint8_t)(4 * row + column);
                const uint8_t cell[6] = {k, (uint8_t)(k + 4), (uint8_t)(k + 5), (uint8_t)(k + 5), (uint8_t)(k + 1), k};
                for (uint8_t i : cell)
                    v[n++] = i;
            }
        }
    }
};

const CFrameIndices kIndices;

bool Drawable(const CKolvarSurface* s)
{
    // Besides having a texture, a surface needs a size, since ComputeSlices divides by the width
    // and height.
    return s && s->GetTexture() != 0 && s->GetWidth() > 0 && s->GetHeight() > 0;
}

}  // namespace

CFrameWidget::~CFrameWidget() {}

const char* CFrameWidget::VertexSource()
{
    return kVertexSource;
}

const char* CFrameWidget::FragmentSource()
{
    return kFragmentSource;
}

const uint8_t* CFrameWidget::GetIndices()
{
    return kIndices.v;
}

int CFrameWidget::Init(IKivoUIOwner* owner, IKivoUIResourceProvider* provider, const CKolvarRect& rect)
{
    if (!owner || !provider)
        return 0;
    int r = CImageWidget::Init(owner, provider, rect);
    if (r != 1)
        return PrintError(r);
    // The pointers are overwritten without a release, so a widget that has been in use has to go
    // through Shutdown before another Init.
    m_mask = nullptr;
    m_border = nullptr;
    m_program = nullptr;
    SetTransparent(false);
    return 1;
}

void CFrameWidget::DropProgram()
{
    // The member is cleared first, so a second call finds nothing to drop.
    CKolvar3DProgram* held = m_program;
    m_program = nullptr;
    if (!held)
        return;
    IKivoUIResourceProvider* provider = GetResourceProvider();
    // A non-zero answer means the provider has dealt with the program. Otherwise, or without a
    // provider, this widget is the one to release and delete it.
    if (provider && provider->ReleaseProgram(held) != 0)
        return;
    held->Release();
    delete held;
}

void CFrameWidget::Shutdown()
{
    // The program and both surfaces go back through the provider before the base class shuts down.
    DropProgram();
    DropSurface(GetResourceProvider(), m_mask);
    DropSurface(GetResourceProvider(), m_border);
    CImageWidget::Shutdown();
}

CWidget* CFrameWidget::CreateInstance()
{
    return new (std::nothrow) CFrameWidget();
}

void CFrameWidget::SetMaskImage(CKolvarSurface* image)
{
    HoldSurface(m_mask, image);
}

void CFrameWidget::SetBorderImage(CKolvarSurface* image)
{
    HoldSurface(m_border, image);
}

void CFrameWidget::SetImage(CKolvarSurface* image)
{
    // Setting the image already shown does nothing, so the base class's work is not repeated.
    if (image != GetImage())
        CImageWidget::SetImage(image);
}

void CFrameWidget::CopyFrom(const CWidget* other)
{
    if (!other || other == this)
        return;
    CImageWidget::CopyFrom(other);
    // The check makes the static_cast below valid; from another kind of widget only the image
    // widget's part is copied.
    if (!other->IsKindOf(StaticType()))
        return;
    const CFrameWidget* o = static_cast<const CFrameWidget*>(other);
    // The program is not copied, because each widget obtains its own hold on it and drops that in
    // DropProgram. The copy gets one at its next update or draw.
    ShareSurface(m_mask, o->m_mask);
    ShareSurface(m_border, o->m_border);
}

int CFrameWidget::EnsureShaderFor(CKolvarGraphicsExt_GLES2* screen)
{
    if (m_program)
        return 1;
    IKivoUIResourceProvider* provider = GetResourceProvider();
    if (!provider)
        return 0;
    const CKolvarString name(ProgramName());
    // Asking the provider first lets frames share one program, so only the first of them compiles
    // it.
    m_program = provider->GetProgram(name);
    if (m_program)
        return 1;
    // Compiling needs the GLES2 screen, whereas the lookup above works without it.
    if (!screen)
        return 0;
    CKolvar3DProgram* program = new (std::nothrow) CKolvar3DProgram();
    if (!program)
        return 0;
    if (program->Create(screen, CKolvarString(kVertexSource), CKolvarString(kFragmentSource)) != 1) {
        CKolvarString log;
        program->GetInfoLog(log);
        // The provider has not been given this program, so it is freed here. m_program stays null,
        // and the next update or draw tries again.
        program->Release();
        delete program;
        return 0;
    }
    // The provider's first reference is this widget's.
    provider->SetProgram(name, program);
    m_program = program;
    return 1;
}

void CFrameWidget::EnsureShader()
{
    if (m_program)
        return;
    IKivoUIOwner* owner = GetOwner();
    IKolvarApplication* application = owner ? owner->GetApplication() : nullptr;
    IKolvarGraphicsContext* context = application ? application->GetGraphicsContext() : nullptr;
    // The type check must come before the cast, as the context may be of another kind.
    if (context && context->GetContextType() == KE_CONTEXT_GLES2)
        EnsureShaderFor(static_cast<CKolvarGraphicsExt_GLES2*>(context));
    else
        EnsureShaderFor(nullptr);  // a program another frame built may be there already
}

int CFrameWidget::UpdateSelf(float dt)
{
    // Done in the update so the program is normally ready before the first draw; a failure does
    // not stop the update.
    EnsureShader();
    return CImageWidget::UpdateSelf(dt);
}

bool CFrameWidget::ComputeSlices(const CKolvarRect& r, IKolvarGraphicsContext* context)
{
    const CKolvarSurface* background = GetImage();
    const int rw = r.right - r.left, rh = r.bottom - r.top;
    if (!context || !background || !m_border || rw <= 0 || rh <= 0)
        return false;
    const int bw = background->GetWidth(), bh = background->GetHeight();
    const int ow = m_border->GetWidth(), oh = m_border->GetHeight();
    if (bw <= 0 || bh <= 0 || ow <= 0 || oh <= 0)
        return false;
    // A surface's cell is the whole image until a grid is set: a border without a grid along an
    // axis has no corners along it and stretches over the rect as the centre cell.
    const int fw = m_border->GetFrameWidth(), fh = m_border->GetFrameHeight();
    const int cw = fw > 0 && fw < ow ? fw : 0, ch = fh > 0 && fh < oh ? fh : 0;
    // The background's inner rect, in its own pixels, is the same share of it as the corners are of
    // the screen rect.
    const long bl = lroundf((float)cw / (float)rw * (float)bw);
    const long bt = lroundf((float)ch / (float)rh * (float)bh);
    const int xs[4] = {r.left, r.left + cw, r.right - cw, r.right};
    const int ys[4] = {r.top, r.top + ch, r.bottom - ch, r.bottom};
    const float bu[4] = {0.0f, (float)bl / (float)bw, (float)(bw - bl) / (float)bw, 1.0f};
    const float bv[4] = {0.0f, (float)bt / (float)bh, (float)(bh - bt) / (float)bh, 1.0f};
    // The share of the border image that one corner cell takes; the far corners are assumed to be
    // equally large. A cell of 20 in an image of 80 gives the coordinates 0, 0.25, 0.75 and 1.
    const float s = (float)cw / (float)ow, u = (float)ch / (float)oh;
    const float ou[4] = {0.0f, s, 1.0f - s, 1.0f};
    const float ov[4] = {0.0f, u, 1.0f - u, 1.0f};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const int k = 4 * row + column;
            // Turns 0..1 into GL's -1..1. Y is flipped because screen rows run downwards and GL's
            // run upwards: a unit value of 0 becomes -1 across but 1 vertically.
            m_positions[2 * k] = 2.0f * context->ToUnitX(xs[column]) - 1.0f;
            m_positions[2 * k + 1] = 1.0f - 2.0f * context->ToUnitY(ys[row]);
            float* t = m_texCoords + 4 * k;
            t[0] = bu[column];
            t[1] = bv[row];
            t[2] = ou[column];
            t[3] = ov[row];
        }
    }
    return true;
}

int CFrameWidget::DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect)
{
    // Raw GL only on the GLES2 screen; the image widget's draw serves every other case.
    const bool gl = context && context->GetContextType() == KE_CONTEXT_GLES2;
    // The context is at hand here, so the program can be built even if the update could not reach
    // it.
    if (gl && !m_program)
        EnsureShaderFor(static_cast<CKolvarGraphicsExt_GLES2*>(context));
    if (!gl || !m_program || m_program->GetProgram() == 0 || !Drawable(GetImage()) || !Drawable(m_border) ||
        !Drawable(m_mask))
        return CImageWidget::DrawSelf(context, screenRect);
    // The images have been checked by now, so this means an empty rect, and there is nothing to
    // draw.
    if (!ComputeSlices(screenRect, context))
        return 1;
    CKolvarGraphicsExt_GLES2* screen = static_cast<CKolvarGraphicsExt_GLES2*>(context);
    const int position = m_program->GetAttribLocation(CKolvarString("position"));
    const int uv = m_program->GetAttribLocation(CKolvarString("uv"));
    // Tested before any GL state is touched, so the fallback draw starts from the state it
    // expects.
    if (position < 0 || uv < 0)
        return CImageWidget::DrawSelf(context, screenRect);
    // Depth test and depth writes are recorded here because both are switched off for the panel
    // and restored after it.
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);

    glUseProgram(m_program->GetProgram());
    // With no buffers bound, GL takes the pointers given below as addresses in client memory; with
    // one bound it would read them as offsets into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    const CKolvarSurface* textures[3] = {GetImage(), m_border, m_mask};
    const char* samplers[3] = {"texture01", "texture02", "texture03"};
    for (int i = 0; i < 3; ++i) {
        // Texture i goes to unit i, and its sampler is set to the same number: background 0,
        // border 1, mask 2.
        screen->BindTexture(GL_TEXTURE0 + i, textures[i]->GetTexture());
        glUniform1i(m_program->GetUniformLocation(CKolvarString(samplers[i])), i);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableVertexAttribArray(position);
    // Stride 0 means tightly packed, which matches how ComputeSlices writes two floats per
    // position and four per uv.
    glVertexAttribPointer(position, POSITION_FLOATS, GL_FLOAT, GL_FALSE, 0, m_positions);
    glEnableVertexAttribArray(uv);
    glVertexAttribPointer(uv, UV_FLOATS, GL_FLOAT, GL_FALSE, 0, m_texCoords);
    glDrawElements(GL_TRIANGLES, INDEX_COUNT, GL_UNSIGNED_BYTE, kIndices.v);

    // Back to the state the screen's own draws expect; depth as it was before.
    glDisableVertexAttribArray(position);
    glDisableVertexAttribArray(uv);
    glDisable(GL_BLEND);
    // Counting down leaves unit 0 as the active one.
    for (int i = 2; i >= 0; --i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    glDepthMask(depthWrites);
    glUseProgram(0);
    // The textures were unbound with direct GL calls, so the screen's record of bindings is
    // dropped last, once they have all changed.
    CKolvarGraphicsExt_GLES2::ForgetBindings();
    return 1;
}
