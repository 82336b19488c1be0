/*
 * Draws textured, optionally tinted and rotated rectangles given in screen pixels with y down, one
 * GL draw call per quad. DrawQuad first brings a pending viewport into effect, then fills one
 * shared vertex array and sends only the texture, program, colour and matrices that differ from
 * what the members remember. That memory is true only while nobody else touches the GL state, so
 * ResetState must run before quads are drawn after foreign GL code. RestoreOuterState hands
 * scissor and blending back afterwards; it also disables the vertex arrays while the program is
 * still remembered, so ResetState is needed again before the next quad.
 */
#include "GameRenderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Kolvar3DProgram.h"
#include "KolvarGraphicsContext.h"
#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarGraphicsProvider.h"
#include "KolvarString.h"
#include "KolvarSurface.h"

const char* const CGameRenderer::kVertexShader =
    "precision mediump float;attribute vec3 vertex;attribute vec2 textureCoords;uniform mat4 "
    "modelview;uniform mat4 projection;varying vec2 coords;void main(){\tcoords = "
    "textureCoords;\tgl_Position = projection*(modelview*vec4(vertex, 1.0));}";
const char* const CGameRenderer::kPlainFragmentShader =
    "precision mediump float;uniform sampler2D texture;varying vec2 coords;void main(){\t"
    "gl_FragColor = vec4(texture2D(texture, coords));}";
// The tint's alpha scales the colour as well as the alpha, which keeps the output premultiplied as
// the blend function GL_ONE, GL_ONE_MINUS_SRC_ALPHA expects: an opaque white texel with tint alpha
// 0.5 gives 0.5 in all four channels.
const char* const CGameRenderer::kTintedFragmentShader =
    "precision mediump float;uniform sampler2D texture;uniform vec4 color;varying vec2 coords;void "
    "main(){\tvec4 tex = texture2D(texture, coords);\tgl_FragColor = "
    "vec4((tex.rgb*color.rgb)*color.a, tex.a*color.a);}";

namespace {

// The tolerance lets a tint that rounding left at 0.9995 still use the plain program; 0.998 counts
// as a real tint.
bool NearOne(float value)
{
    return std::fabs(value - 1.0f) <= 0.001f;
}

// Copied in whole where a viewport change rebuilds the matrices: cheaper than clearing them
// element by element.
const float kIdentity[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

CGameRenderer::CGameRenderer()
    : m_context(nullptr), m_gl(false), m_screen(nullptr), m_lastTexture(0), m_currentProgram(nullptr),
      m_matricesChanged(1), m_viewportValid(false), m_viewport(), m_pendingSet(false), m_pending(),
      m_colorValid(false), m_color(),
      m_vertices(), m_outerScissor(0), m_outerScissorBox(), m_outerBlend(0),
      m_outerBlendSrc(GL_ONE), m_outerBlendDst(GL_ZERO)
{
    m_modelview.SetIdentity();
    m_projection.SetIdentity();
}

// Without GL no program was built, and a zero name marks one that failed to build, so both cases
// are skipped.
CGameRenderer::~CGameRenderer()
{
    if (!m_gl)
        return;
    for (CProgram& program : m_programs) {
        if (program.program)
            glDeleteProgram(program.program);
        program.program = 0;
    }
}

unsigned int CGameRenderer::BuildProgram(const char* vertexText, const char* fragmentText,
                                         const char* what)
{
    unsigned int vertexShader = 0, fragmentShader = 0, program = 0;
    const int status = KE_BuildShaderProgram(CKolvarString(vertexText), CKolvarString(fragmentText),
                                             &vertexShader, &fragmentShader, &program);
    if (status != 1) {
        // The engine printed the compiler's or linker's log; say which program it was.
        std::fprintf(stderr, "Zuzudeve: the %s scene program does not build (status %d)\n", what,
                     status);
        return 0;
    }
    // The linked program keeps working without these names: GL frees a shader still attached to a
    // program only when that program goes.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return program;
}

void CGameRenderer::BuildProgram(CProgram& out, const char* fragment, const char* what)
{
    // Reset first, so a failed build leaves no stale locations behind. A name the linked program
    // lacks gets location -1, as color does in the plain program.
    out = CProgram();
    const unsigned int program = BuildProgram(kVertexShader, fragment, what);
    if (!program)
        return;
    out.program = program;
    out.vertex = glGetAttribLocation(program, "vertex");
    out.textureCoords = glGetAttribLocation(program, "textureCoords");
    out.modelview = glGetUniformLocation(program, "modelview");
    out.projection = glGetUniformLocation(program, "projection");
    out.texture = glGetUniformLocation(program, "texture");
    out.color = glGetUniformLocation(program, "color");
}

// Answers 1 even without a graphics extension or with a program that did not build; drawing then
// does nothing for the missing part instead of failing.
int CGameRenderer::Init(IKolvarGraphicsProvider* application)
{
    m_context = application ? application->GetGraphicsContext() : nullptr;
    m_screen = application ? application->GetGraphicsExt() : nullptr;
    m_gl = m_screen != nullptr;
    if (!m_gl)
        return 1;
    BuildProgram(m_programs[0], kPlainFragmentShader, "plain");
    BuildProgram(m_programs[1], kTintedFragmentShader, "tinted");
    ResetState();
    return 1;
}

void CGameRenderer::Release() {}

// Puts GL into the state the quads rely on and makes the remembered state match it. The outer
// scissor and blend settings are saved before the first change, since they could not be read back
// later.
void CGameRenderer::ResetState()
{
    if (!m_gl)
        return;
    ApplyViewport();
    SaveOuterState();
    // With culling off, a quad of negative width or height, which comes out mirrored with reversed
    // winding, is still drawn.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // With no buffer bound, glVertexAttribPointer takes its argument as an address in client
    // memory, which is how DrawQuad passes m_vertices.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    m_lastTexture = 0;
    m_currentProgram = nullptr;
    // Forces the next viewport to be applied in full, which also reads the frame limit again; the
    // limit is not among the values compared in ApplyPendingViewport.
    m_viewportValid = false;
    m_colorValid = false;
}

// Turns the pending rectangle into GL's viewport, scissor box and both matrices. The screen height
// belongs to the comparison because every flip from y down to y up depends on it.
void CGameRenderer::ApplyPendingViewport()
{
    m_pendingSet = false;
    if (!m_gl)
        return;
    const int x = m_pending[0], y = m_pending[1], width = m_pending[2], height = m_pending[3];
    const int screenHeight = m_context ? m_context->GetHeight() : 0;
    // Every child sets its clip before it draws; the same rectangle again changes nothing.
    const int rect[5] = {x, y, width, height, screenHeight};
    if (m_viewportValid && x == m_viewport[0] && y == m_viewport[1] && width == m_viewport[2] &&
        height == m_viewport[3] && screenHeight == m_viewport[4])
        return;
    for (int i = 0; i < 5; ++i)
        m_viewport[i] = rect[i];
    m_viewportValid = true;
    // GL counts from the bottom edge: on a screen 960 high, y = 100 with height 200 starts at 960
    // - 200 - 100 = 660.
    glViewport(x, screenHeight - height - y, width, height);
    // A partial frame redraws only its limit: the board's clip keeps inside it.
    int clip[4] = {x, y, x + width, y + height};
    CKolvarRect limit;
    if (m_screen && m_screen->GetFrameLimit(limit)) {
        clip[0] = std::max(clip[0], limit.left);
        clip[1] = std::max(clip[1], limit.top);
        // Right and bottom never fall below left and top, since glScissor refuses negative sizes.
        // A clip of 0 to 100 against a limit of 200 to 300 becomes 200 to 200, which is empty.
        clip[2] = std::max(clip[0], std::min(clip[2], limit.right));
        clip[3] = std::max(clip[1], std::min(clip[3], limit.bottom));
    }
    glScissor(clip[0], screenHeight - clip[3], clip[2] - clip[0], clip[3] - clip[1]);

    // y' = H - y: screen pixels (y down) into GL's y-up space.
    std::memcpy(m_modelview.m, kIdentity, sizeof kIdentity);
    m_modelview.m[5] = -1.0f;
    m_modelview.m[13] = static_cast<float>(screenHeight);

    const float left = static_cast<float>(x);
    const float right = static_cast<float>(x + width);
    const float bottom = static_cast<float>(screenHeight - y - height);
    const float top = static_cast<float>(screenHeight - y);
    const float nearZ = -1.0f, farZ = 1.0f;
    std::memcpy(m_projection.m, kIdentity, sizeof kIdentity);
    // An empty viewport keeps the identity scale instead of dividing by zero. Otherwise the
    // viewport's edges map to -1 and 1: for x = 0 and width 640, pixel 640 gives 640 * 2 / 640 - 1
    // = 1.
    if (right != left) {
        m_projection.m[0] = 2.0f / (right - left);
        m_projection.m[12] = -(right + left) / (right - left);
    }
    if (top != bottom) {
        m_projection.m[5] = 2.0f / (top - bottom);
        m_projection.m[13] = -(top + bottom) / (top - bottom);
    }
    m_projection.m[10] = -2.0f / (farZ - nearZ);
    m_projection.m[14] = -(farZ + nearZ) / (farZ - nearZ);
    m_matricesChanged = 1;
}

// Cheap test made for each quad: when the pending rectangle is already in effect, only the flag is
// cleared. Without a context the full path decides.
inline void CGameRenderer::ApplyViewportForQuad()
{
    if (!m_pendingSet)
        return;
    if (m_viewportValid && m_pending[0] == m_viewport[0] && m_pending[1] == m_viewport[1] &&
        m_pending[2] == m_viewport[2] && m_pending[3] == m_viewport[3] && m_context &&
        m_context->GetHeight() == m_viewport[4]) {
        m_pendingSet = false;
        return;
    }
    ApplyPendingViewport();
}

// Width and height are in pixels, while u, v, du and dv are in texture coordinates, with v
// belonging to the top edge. Rotation is in degrees about the quad's centre.
void CGameRenderer::DrawQuad(CKolvarSurface* image, int left, int top, int width, int height,
                             float u, float v, float du, float dv, float r, float g, float b,
                             float a, float rotation)
{
    if (!m_gl || !image || width == 0 || height == 0)
        return;
    ApplyViewportForQuad();

    const float l = static_cast<float>(left), t = static_cast<float>(top);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Bottom left, top left, bottom right, top right: the order a strip needs to cover the
    // rectangle with two triangles. The uvs follow the same order.
    const float corners[4][2] = {{l, t + h}, {l, t}, {l + w, t + h}, {l + w, t}};
    const float uvs[4][2] = {{u, v + dv}, {u, v}, {u + du, v + dv}, {u + du, v}};
    const bool rotated = rotation != 0.0f;
    float cosine = 1.0f, sine = 0.0f;
    if (rotated) {
        const float theta = rotation * 3.1415927f / 180.0f;
        cosine = std::cos(theta);
        sine = std::sin(theta);
    }
    const float cx = l + w / 2.0f, cy = t + h / 2.0f;
    for (int i = 0; i < 4; ++i) {
        float x = corners[i][0], y = corners[i][1];
        if (rotated) {
            const float dx = x - cx, dy = y - cy;
            // With y pointing down, a positive angle turns clockwise. For a 40 x 20 quad at (100,
            // 50) turned by 90, the centre is (120, 60) and the top left corner goes to (130, 40).
            x = dx * cosine - dy * sine + cx;
            y = dx * sine + dy * cosine + cy;
        }
        float* vertex = m_vertices + i * kStride;
        vertex[0] = x;
        vertex[1] = y;
        vertex[2] = 0.0f;
        vertex[3] = uvs[i][0];
        vertex[4] = uvs[i][1];
    }

    const unsigned int texture = image->GetTexture();
    if (texture != m_lastTexture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        m_lastTexture = texture;
    }

    const bool plain = NearOne(r) && NearOne(g) && NearOne(b) && NearOne(a);
    const CProgram* program = plain ? &m_programs[0] : &m_programs[1];
    if (!program->program)
        return;
    if (program != m_currentProgram) {
        // Attribute locations can differ between programs, so the old program's arrays are
        // switched off before the new one's are switched on.
        if (m_currentProgram)
            DisableArrays(*m_currentProgram);
        glUseProgram(program->program);
        m_currentProgram = program;
        // Uniform values belong to a program, so the newly selected one may hold matrices from an
        // older viewport.
        m_matricesChanged = 1;
        // The quad's arrays live at fixed addresses in client memory, read at each draw, and the
        // sampler is always unit 0: both are set once per switch.
        if (program->vertex >= 0) {
            glVertexAttribPointer(static_cast<GLuint>(program->vertex), 3, GL_FLOAT, GL_FALSE,
                                  kStride * sizeof(float), m_vertices);
            glEnableVertexAttribArray(static_cast<GLuint>(program->vertex));
        }
        if (program->textureCoords >= 0) {
            glVertexAttribPointer(static_cast<GLuint>(program->textureCoords), 2, GL_FLOAT,
                                  GL_FALSE, kStride * sizeof(float), m_vertices + 3);
            glEnableVertexAttribArray(static_cast<GLuint>(program->textureCoords));
        }
        glUniform1i(program->texture, 0);
        m_colorValid = false;
    }
    if (!plain) {
        const float colour[4] = {r, g, b, a};
        // Quads in a row with the same tint send it once; the comparison is bytewise, so at worst
        // an equal value is sent again.
        if (!m_colorValid || std::memcmp(colour, m_color, sizeof colour) != 0) {
            glUniform4f(program->color, r, g, b, a);
            std::memcpy(m_color, colour, sizeof colour);
            m_colorValid = true;
        }
    }
    if (m_matricesChanged) {
        glUniformMatrix4fv(program->modelview, 1, GL_FALSE, m_modelview.m);
        glUniformMatrix4fv(program->projection, 1, GL_FALSE, m_projection.m);
        m_matricesChanged = 0;
    }
    // Client arrays are read during this call, so the next quad may overwrite m_vertices.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void CGameRenderer::DisableArrays(const CProgram& program)
{
    if (program.vertex >= 0)
        glDisableVertexAttribArray(static_cast<GLuint>(program.vertex));
    if (program.textureCoords >= 0)
        glDisableVertexAttribArray(static_cast<GLuint>(program.textureCoords));
}

// Keeps scissor and blending only; the cull, depth test and depth mask settings stay as ResetState
// leaves them.
void CGameRenderer::SaveOuterState()
{
    if (!m_gl)
        return;
    m_outerScissor = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, m_outerScissorBox);
    m_outerBlend = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &m_outerBlendSrc);
    glGetIntegerv(GL_BLEND_DST_RGB, &m_outerBlendDst);
}

void CGameRenderer::RestoreOuterState()
{
    if (!m_gl)
        return;
    ApplyViewport();
    // The arrays point into this object, so they must not stay enabled for whoever draws next.
    if (m_currentProgram)
        DisableArrays(*m_currentProgram);
    if (m_outerScissor)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
    // Set even when the test is off, so that enabling it later finds the outer box again.
    glScissor(m_outerScissorBox[0], m_outerScissorBox[1], m_outerScissorBox[2],
              m_outerScissorBox[3]);
    if (m_outerBlend)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glBlendFunc(static_cast<GLenum>(m_outerBlendSrc), static_cast<GLenum>(m_outerBlendDst));
}

// Zero without a context, as for the height, so callers must not divide by it unchecked.
int CGameRenderer::GetScreenWidth() const
{
    return m_context ? m_context->GetWidth() : 0;
}

int CGameRenderer::GetScreenHeight() const
{
    return m_context ? m_context->GetHeight() : 0;
}
