/*
 * Runs a GPU-drawn screen on EGL and OpenGL ES 2: it opens a display, surface and context on the
 * application's window, builds the built-in shader programs and draws rectangles, gradients and
 * lines. Init comes first, then Resize supplies the pixel size that clips and scissor boxes are
 * measured against. Quad and line drawing fills the shared array m_vertices, binds a program
 * through a cache of GL bindings and calls glDrawArrays, while plain fills use glClear inside a
 * scissor box. Clips and the partial-frame limit meet in SetScissor, and Present ends a partial
 * frame. DestroyContext drops programs and EGL objects, and RecreateContext runs Init again on the
 * remembered window.
 */
#include "KolvarGraphicsExt_GLES2.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <cstring>

#include "KolvarColor.h"
#include "KolvarShaderSources.h"
#include "KolvarStatus.h"

namespace {

// Marks a unit whose binding is not known. Zero cannot serve for this, because texture 0 is a real
// binding that BindTextureZero asks for.
const unsigned int kUnknownTexture = ~0u;

// Stride and offset count floats, not bytes. The address is a client-side one, so no buffer may be
// bound to GL_ARRAY_BUFFER, or GL would read it as an offset into that buffer. GL fetches the
// vertices at draw time, which is why refilling m_vertices needs no new call here.
void PointAttributeAt(int location, int components, int stride, int offset, const void* vertices)
{
    // A name the linker optimised away has no array to feed.
    if (location < 0)
        return;
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttribPointer(static_cast<GLuint>(location), components, GL_FLOAT, GL_FALSE,
                          stride * static_cast<int>(sizeof(float)),
                          static_cast<const float*>(vertices) + offset);
}

}  // namespace

// Shared by all screens: ForgetBindings raises it, and a screen that owns its bindings notices the
// difference from its own m_bindingsEpoch at its next bind.
unsigned int CKolvarGraphicsExt_GLES2::s_bindingsEpoch = 0;

CKolvarGraphicsExt_GLES2::CKolvarGraphicsExt_GLES2()
    : m_windowProvider(nullptr), m_eglDisplay(nullptr), m_eglSurface(nullptr),
      m_eglContext(nullptr), m_eglConfig(nullptr), m_colorBits{0, 0, 0, 0}, m_eglMajor(0),
      m_eglMinor(0), m_textureMaxLevel(false), m_spriteSheetProgram(nullptr),
      m_texturedProgram(nullptr), m_colorizeProgram(nullptr), m_coloredProgram(nullptr),
      m_tintedProgram(nullptr), m_glyphProgram(nullptr), m_colorGlyphProgram(nullptr),
      m_currentProgram(0), m_currentVertexPointer(nullptr), m_currentColorArray(-1), m_bindingsOwned(false),
      m_programKnown(false), m_quadStateKnown(false), m_activeUnit(0), m_boundTextures{}, m_bindingsEpoch(0),
      m_preservesFrames(false), m_frameKept(false), m_limited(false), m_scissorOn(false)
{
    ResetBindings(false);
    SetName(KE_EXTENSION_GLES2);
    std::memset(m_vertices, 0, sizeof(m_vertices));
}

CKolvarGraphicsExt_GLES2::~CKolvarGraphicsExt_GLES2()
{
    m_programs.RemoveAll();
}

int CKolvarGraphicsExt_GLES2::GetContextType() const
{
    return KE_CONTEXT_GLES2;
}

int CKolvarGraphicsExt_GLES2::GetWidth() const
{
    return m_width;
}

int CKolvarGraphicsExt_GLES2::GetHeight() const
{
    return m_height;
}

int CKolvarGraphicsExt_GLES2::GetColorBits(int index) const
{
    // An index outside 0 to 3 gives 0, as does any index before Init has read the sizes from GL.
    return index >= 0 && index < 4 ? m_colorBits[index] : 0;
}

// Each step depends on the one before it: display, config, surface, context, making it current,
// and only then GL calls. A failure returns at once and leaves the handles made so far in the
// members, where DestroyContext finds them.
int CKolvarGraphicsExt_GLES2::Init(IKolvarWindowProvider* application)
{
    if (!application)
        return KE_BAD_ARGUMENT;
    // A second Init over a live context would leak it and fail on the window's existing surface.
    if (m_eglDisplay)
        DestroyContext();
    m_windowProvider = application;
    const unsigned long window = application->GetNativeWindow();
    m_currentProgram = 0;
    m_currentVertexPointer = nullptr;
    m_currentColorArray = -1;

    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY)
        return KE_SYSTEM_FAILED;
    // Stored before eglInitialize so that a failure further on still leaves a non-null display,
    // which makes the next Init or Shutdown release what was made.
    m_eglDisplay = display;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return KE_SYSTEM_FAILED;
    m_eglMajor = major;
    m_eglMinor = minor;
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return KE_SYSTEM_FAILED;

    // Depth size is a minimum, so a config with 24 bits also qualifies. Preserved swap behaviour
    // is not requested; PreserveBackBuffer checks afterwards whether the chosen config offers it.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,    EGL_WINDOW_BIT,
                                       EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                       EGL_DEPTH_SIZE,      16,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs < 1)
        return KE_SYSTEM_FAILED;
    m_eglConfig = config;

    EGLSurface surface =
        eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(window), nullptr);
    if (surface == EGL_NO_SURFACE)
        return KE_SYSTEM_FAILED;
    m_eglSurface = surface;
    // Reads m_eglConfig and m_eglSurface, so both must be set by now. Nothing has been presented
    // on the new surface, hence no kept frame and no limit.
    m_preservesFrames = PreserveBackBuffer();
    m_frameKept = false;
    m_limited = false;

    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
        return KE_SYSTEM_FAILED;
    m_eglContext = context;
    if (!eglMakeCurrent(display, surface, surface, context))
        return KE_SYSTEM_FAILED;

    // Needs the current context from the step above. If it fails, the programs already built stay
    // listed in m_programs for DestroyPrograms to free.
    const int status = BuildPrograms();
    if (status != KE_OK)
        return status;

    glGetIntegerv(GL_RED_BITS, &m_colorBits[0]);
    glGetIntegerv(GL_GREEN_BITS, &m_colorBits[1]);
    glGetIntegerv(GL_BLUE_BITS, &m_colorBits[2]);
    glGetIntegerv(GL_ALPHA_BITS, &m_colorBits[3]);

    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    // Alignment 1 means rows are packed without padding. With GL's default of 4, a row of 5 pixels
    // at 3 bytes each would be taken as 16 bytes instead of 15, and later rows would shift.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::memset(m_vertices, 0, sizeof(m_vertices));
    // glGetString can return null, so the pointer is tested before the search.
    const GLubyte* extensions = glGetString(GL_EXTENSIONS);
    m_textureMaxLevel =
        extensions && std::strstr(reinterpret_cast<const char*>(extensions),
                                  "GL_APPLE_texture_max_level") != nullptr;
    // With the depth buffer cleared to 1.0, less-or-equal still lets a fragment at the far plane
    // through, and a later one at equal depth replaces an earlier one.
    glDepthFunc(GL_LEQUAL);
    glClearDepthf(1.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    SetClipRect(nullptr);
    return KE_OK;
}

int CKolvarGraphicsExt_GLES2::BuildPrograms()
{
    // The position in this table is the index passed to KE_GetBuiltinShaderSource, so the two
    // orders must stay in step or a slot would receive another program's shaders.
    CKolvar3DProgram** slots[KE_BUILTIN_PROGRAM_COUNT] = {
        &m_spriteSheetProgram, &m_texturedProgram, &m_coloredProgram,    &m_tintedProgram,
        &m_colorizeProgram,    &m_glyphProgram,    &m_colorGlyphProgram,
    };
    for (int i = 0; i < KE_BUILTIN_PROGRAM_COUNT; ++i) {
        const CKolvarShaderSource* source = KE_GetBuiltinShaderSource(i);
        CKolvar3DProgram* program = new (std::nothrow) CKolvar3DProgram;
        if (!program)
            return KE_OUT_OF_MEMORY;
        // A program that fails is not listed: free it here rather than leave its slot dangling.
        const int status = program->Create(this, CKolvarString(source->vertex),
                                           CKolvarString(source->fragment));
        if (status != KE_OK) {
            program->Release();
            delete program;
            *slots[i] = nullptr;
            return status;
        }
        if (m_programs.SetAtGrow(m_programs.GetCount(), program) != KE_OK) {
            program->Release();
            delete program;
            *slots[i] = nullptr;
            return KE_OUT_OF_MEMORY;
        }
        *slots[i] = program;
        // The slot has to be filled first, because LocationsOf recognises a program by comparing
        // it with the slots. An attribute the program lacks gets -1, which PointAttributeAt skips.
        if (CQuadLocations* locations = LocationsOf(program)) {
            locations->position = program->GetAttribLocation(CKolvarString("position"));
            locations->uv = program->GetAttribLocation(CKolvarString("uv"));
            locations->color = program->GetAttribLocation(CKolvarString("color"));
        }
        if (i != KE_PROGRAM_COLORED) {
            const GLint sampler = glGetUniformLocation(program->GetProgram(), "texture01");
            if (sampler >= 0) {
                // glUniform1i sets a uniform of the program in use, so it must be current first.
                glUseProgram(program->GetProgram());
                // Points the sampler at texture unit 0, the unit on which BindQuad binds its
                // texture.
                glUniform1i(sampler, 0);
            }
        }
    }
    // Brings GL to the state that ResetBindings(true) records. The units are emptied from 2 down
    // to 0 so that unit 0 is the one left active; a change here must be matched there.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    ResetBindings(true);
    return KE_OK;
}

CKolvarGraphicsExt_GLES2::CQuadLocations* CKolvarGraphicsExt_GLES2::LocationsOf(
    const CKolvar3DProgram* program)
{
    // Empty slots are null too, so a null program would otherwise match the first of them and be
    // given its locations.
    if (!program)
        return nullptr;
    if (program == m_texturedProgram)
        return &m_texturedLocations;
    if (program == m_coloredProgram)
        return &m_coloredLocations;
    if (program == m_tintedProgram)
        return &m_tintedLocations;
    if (program == m_colorizeProgram)
        return &m_colorizeLocations;
    // Programs without a quad layout here, such as the glyph ones, give null. RebindProgramNow
    // then leaves their attributes and GL state to whoever draws with them.
    return nullptr;
}

// With known false, the cached values are set so that the next bind cannot match them and goes to
// GL: the active unit becomes 0, which is no texture unit name, and the textures become
// kUnknownTexture.
void CKolvarGraphicsExt_GLES2::ResetBindings(bool known)
{
    // After the build: no program current, texture 0 on every unit, unit 0 active.
    m_programKnown = known;
    m_quadStateKnown = false;
    m_currentProgram = 0;
    m_currentVertexPointer = nullptr;
    m_currentColorArray = -1;
    m_activeUnit = known ? GL_TEXTURE0 : 0;
    for (int i = 0; i < kTrackedUnits; ++i)
        m_boundTextures[i] = known ? 0 : kUnknownTexture;
    // Catches up with the shared counter, so one ForgetBindings causes one reset on this screen.
    m_bindingsEpoch = s_bindingsEpoch;
}

// Owned means the screen trusts its own record of the current program and textures; otherwise it
// asks GL before binding, which is slower but allows for other code that binds too.
void CKolvarGraphicsExt_GLES2::SetBindingsOwned(bool owned)
{
    m_bindingsOwned = owned;
    // What was bound while the screen asked GL is not known to be what the screen remembers.
    ResetBindings(false);
}

void CKolvarGraphicsExt_GLES2::ForgetBindings()
{
    // Only the counter changes here. Screens drop their records when they next bind, so none has
    // to be found or called.
    ++s_bindingsEpoch;
}

// True means GL need not be asked, not that the record is filled. After an epoch change the record
// is reset to unknown and the result is still true, since unknown entries force the bind anyway.
bool CKolvarGraphicsExt_GLES2::BindingsKnown()
{
    if (!m_bindingsOwned)
        return false;
    if (m_bindingsEpoch != s_bindingsEpoch)
        ResetBindings(false);
    return true;
}

// Frees the programs and clears whatever refers to them: slots, attribute locations and the
// binding record. Without the last step, a new program that got the same GL name could be taken
// for the current one.
void CKolvarGraphicsExt_GLES2::DestroyPrograms()
{
    for (int i = 0; i < m_programs.GetCount(); ++i) {
        CKolvar3DProgram* program = *m_programs.GetAt(i);
        if (program) {
            program->Release();
            delete program;
        }
        *m_programs.GetAt(i) = nullptr;
    }
    m_programs.RemoveAll();
    // The slots named programs just deleted; a draw before the next build finds none.
    m_spriteSheetProgram = m_texturedProgram = m_colorizeProgram = m_coloredProgram = nullptr;
    m_tintedProgram = m_glyphProgram = m_colorGlyphProgram = nullptr;
    m_texturedLocations = m_coloredLocations = m_tintedLocations = m_colorizeLocations = CQuadLocations();
    ResetBindings(false);
}

void CKolvarGraphicsExt_GLES2::Shutdown()
{
    // Only Shutdown forgets the size. DestroyContext alone keeps it, so a context made again
    // starts with the old size until Resize is called.
    m_width = 0;
    m_height = 0;
    DestroyContext();
}

void CKolvarGraphicsExt_GLES2::DestroyContext()
{
    // Done while the context still exists, and ahead of the display test so that the slots are
    // cleared even when there is no display.
    DestroyPrograms();
    if (!m_eglDisplay)
        return;
    EGLDisplay display = m_eglDisplay;
    if (m_eglSurface)
        eglSwapBuffers(display, m_eglSurface);
    // EGL puts off destroying a context or surface that is current, so both are released from the
    // thread first. The display is terminated last because the destroy calls need it.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_eglContext)
        eglDestroyContext(display, m_eglContext);
    if (m_eglSurface)
        eglDestroySurface(display, m_eglSurface);
    eglTerminate(display);
    // A null display is what tells Init and Present that nothing is live. m_windowProvider is kept
    // on purpose, as RecreateContext needs it.
    m_eglDisplay = nullptr;
    m_eglSurface = nullptr;
    m_eglContext = nullptr;
    m_eglConfig = nullptr;
    m_preservesFrames = false;
    m_frameKept = false;
    m_limited = false;
}

// Asks for a back buffer that survives the swap, in three steps: the config must support it, the
// surface must accept it, and a query must confirm it. Any failure gives false, which rules out
// partial frames but does not fail Init.
bool CKolvarGraphicsExt_GLES2::PreserveBackBuffer()
{
    EGLint types = 0;
    if (!eglGetConfigAttrib(m_eglDisplay, m_eglConfig, EGL_SURFACE_TYPE, &types) ||
        !(types & EGL_SWAP_BEHAVIOR_PRESERVED_BIT))
        return false;
    if (!eglSurfaceAttrib(m_eglDisplay, m_eglSurface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED))
        return false;
    // What the surface does, not what was asked.
    EGLint behaviour = 0;
    return eglQuerySurface(m_eglDisplay, m_eglSurface, EGL_SWAP_BEHAVIOR, &behaviour) &&
           behaviour == EGL_BUFFER_PRESERVED;
}

int CKolvarGraphicsExt_GLES2::RecreateContext()
{
    // Before any Init the provider is null, and Init answers KE_BAD_ARGUMENT.
    return Init(m_windowProvider);
}

void CKolvarGraphicsExt_GLES2::Present()
{
    if (!m_eglDisplay || !m_eglSurface)
        return;
    const bool swapped = eglSwapBuffers(m_eglDisplay, m_eglSurface) == EGL_TRUE;
    // A kept buffer now holds what was shown: the next frame may redraw only a part of it.
    m_frameKept = swapped && m_preservesFrames;
    // The limit lasts for one frame, even if the swap failed. With it off, SetScissor applies the
    // clip last requested, which was recorded while the limit was cutting it.
    if (m_limited) {
        m_limited = false;
        SetScissor(m_scissorOn, m_scissorBox);
    }
}

bool CKolvarGraphicsExt_GLES2::BeginPartialFrame(const CKolvarRect& rect)
{
    if (!CanDrawPartialFrame())
        return false;
    // Cuts the rectangle to the screen. At 800 by 600, (-10, 20, 900, 100) becomes (0, 20, 800,
    // 100). One lying wholly off the right edge, from 900 to 950, ends with right equal to left,
    // so it has no width and nothing is drawn.
    const int left = rect.left > 0 ? rect.left : 0;
    const int top = rect.top > 0 ? rect.top : 0;
    const int right = rect.right < m_width ? rect.right : m_width;
    const int bottom = rect.bottom < m_height ? rect.bottom : m_height;
    m_limit.Set(left, top, right > left ? right : left, bottom > top ? bottom : top);
    m_limited = true;
    // Applies the limit at once to the clip already in force; otherwise it would wait for the next
    // clip change.
    SetScissor(m_scissorOn, m_scissorBox);
    return true;
}

bool CKolvarGraphicsExt_GLES2::GetFrameLimit(CKolvarRect& rect) const
{
    if (m_limited)
        rect = m_limit;
    return m_limited;
}

// The one place that sets GL's scissor here. It records the request uncut, then sends GL either
// that box or its overlap with the frame limit, so the request can be restored when the limit
// ends.
void CKolvarGraphicsExt_GLES2::SetScissor(bool on, const CKolvarRect& box)
{
    m_scissorOn = on;
    m_scissorBox = box;
    if (!m_limited) {
        if (!on) {
            glDisable(GL_SCISSOR_TEST);
            return;
        }
        glEnable(GL_SCISSOR_TEST);
        // Boxes count y down from the top while GL counts up from the bottom, so the lower edge
        // becomes the origin. At height 600, (10, 20, 110, 70) gives x 10, y 530, width 100,
        // height 50.
        glScissor(box.left, m_height - box.bottom, box.right - box.left, box.bottom - box.top);
        return;
    }
    // During a partial frame the test stays enabled even when no clip is asked for, with the limit
    // itself as the box.
    CKolvarRect cut = m_limit;
    if (on) {
        cut.left = box.left > cut.left ? box.left : cut.left;
        cut.top = box.top > cut.top ? box.top : cut.top;
        cut.right = box.right < cut.right ? box.right : cut.right;
        cut.bottom = box.bottom < cut.bottom ? box.bottom : cut.bottom;
        // A clip that misses the limit would give a negative size, which GL rejects while keeping
        // the previous box. Collapsing it to zero makes the draw touch nothing.
        if (cut.right < cut.left)
            cut.right = cut.left;
        if (cut.bottom < cut.top)
            cut.bottom = cut.top;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(cut.left, m_height - cut.bottom, cut.right - cut.left, cut.bottom - cut.top);
}

int CKolvarGraphicsExt_GLES2::Resize(int width, int height)
{
    if (width < 0 || height < 0)
        return KE_BAD_ARGUMENT;
    m_width = width;
    m_height = height;
    // A new size leaves the kept buffer's contents undefined; the frame limit goes with it.
    m_frameKept = false;
    m_limited = false;
    // The viewport belongs to the context, so Resize needs a current one and has to be repeated
    // after RecreateContext.
    glViewport(0, 0, width, height);
    SetClipRect(nullptr);
    return KE_OK;
}

// Null means the whole screen and turns the scissor off, though m_clipRect still receives the full
// rectangle.
void CKolvarGraphicsExt_GLES2::SetClipRect(const CKolvarRect* rect)
{
    CKolvarRect clip;
    if (rect)
        clip = *rect;
    else
        clip.Set(0, 0, m_width, m_height);
    auto clamp = [](int value, int low, int high) {
        if (value < low)
            value = low;
        return value > high ? high : value;
    };
    // Left and top are settled first because they are the lower bounds for right and bottom. At
    // width 800, a clip from 900 to 950 becomes 800 to 800: empty, never inverted.
    clip.left = clamp(clip.left, 0, m_width);
    clip.top = clamp(clip.top, 0, m_height);
    clip.right = clamp(clip.right, clip.left, m_width);
    clip.bottom = clamp(clip.bottom, clip.top, m_height);
    m_clipRect = clip;
    SetScissor(rect != nullptr, clip);
}

bool CKolvarGraphicsExt_GLES2::RebindProgram(CKolvar3DProgram* program, const void* vertexPointer)
{
    return RebindProgramNow(program, vertexPointer);
}

bool CKolvarGraphicsExt_GLES2::BindTexture(unsigned int textureUnit, unsigned int texture)
{
    return BindTextureNow(textureUnit, texture);
}

void CKolvarGraphicsExt_GLES2::BindQuad(CKolvar3DProgram* program, unsigned int texture)
{
    // BindProgram's shortcut, then its body and BindTexture's without a call of their own.
    if (!(program && m_bindingsOwned && m_programKnown && m_bindingsEpoch == s_bindingsEpoch &&
          m_currentProgram == program->GetProgram() && m_vertices == m_currentVertexPointer))
        RebindProgramNow(program, m_vertices);
    BindTextureNow(GL_TEXTURE0, texture);
}

// Returns true when the program or the vertex array changed, false when GL was left alone. It
// touches GL as little as possible: program state on a program change, attribute pointers on
// either change.
__attribute__((always_inline)) inline bool CKolvarGraphicsExt_GLES2::RebindProgramNow(
    CKolvar3DProgram* program, const void* vertexPointer)
{
    if (!program)
        return false;
    const unsigned int id = program->GetProgram();
    bool programChanges;
    if (BindingsKnown()) {
        programChanges = !m_programKnown || m_currentProgram != id;
    } else {
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        programChanges = static_cast<unsigned int>(current) != id;
    }
    // A null pointer does not count as a change, but when the program changes it is stored, so the
    // next call with a real array sets the attributes again.
    const bool pointerChanges = vertexPointer && vertexPointer != m_currentVertexPointer;
    if (!programChanges && !pointerChanges)
        return false;

    const CQuadLocations* locations = LocationsOf(program);
    if (programChanges) {
        // The tinted layout's colour array would otherwise keep feeding a program without it; when
        // the screen does not know what was current, both such arrays go.
        if (!m_programKnown) {
            if (m_tintedProgram && m_tintedLocations.color >= 0)
                glDisableVertexAttribArray(static_cast<GLuint>(m_tintedLocations.color));
            if (m_colorizeProgram && m_colorizeLocations.color >= 0)
                glDisableVertexAttribArray(static_cast<GLuint>(m_colorizeLocations.color));
        } else if (m_currentColorArray >= 0) {
            glDisableVertexAttribArray(static_cast<GLuint>(m_currentColorArray));
        }
        // Kept with the program, so the next change needs no look at which program it was.
        m_currentColorArray = -1;
        if (program == m_tintedProgram)
            m_currentColorArray = m_tintedLocations.color;
        else if (program == m_colorizeProgram)
            m_currentColorArray = m_colorizeLocations.color;
        m_currentProgram = id;
        m_programKnown = true;
        glUseProgram(id);
        // Owned bindings set the quad state once; shared ones each time, as others may change it.
        if (locations && !(m_quadStateKnown && m_bindingsOwned)) {
            // Quads are drawn in call order without depth or culling. Buffer 0 is needed because
            // the attributes point into client memory.
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            glDepthMask(GL_FALSE);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            m_quadStateKnown = true;
        } else if (!locations) {
            // Another part's program: it may turn depth or culling on before the next quad.
            m_quadStateKnown = false;
        }
    }
    m_currentVertexPointer = vertexPointer;

    if (!vertexPointer || !locations)
        return true;
    if (program == m_texturedProgram) {
        // Three floats of position, then two of uv from offset 3.
        PointAttributeAt(locations->position, 3, kTexturedStride, 0, vertexPointer);
        PointAttributeAt(locations->uv, 2, kTexturedStride, 3, vertexPointer);
    } else if (program == m_coloredProgram) {
        PointAttributeAt(locations->position, 3, kColoredStride, 0, vertexPointer);
        PointAttributeAt(locations->color, 4, kColoredStride, 3, vertexPointer);
    } else {
        // Each program's own locations: two links of one vertex source need not agree on them.
        PointAttributeAt(locations->position, 2, kTintedStride, 0, vertexPointer);
        PointAttributeAt(locations->uv, 2, kTintedStride, 2, vertexPointer);
        PointAttributeAt(locations->color, 4, kTintedStride, 4, vertexPointer);
    }
    return true;
}

// Returns true when a new texture was bound. Either way textureUnit is the active one afterwards,
// so callers may go on to set parameters on that texture.
__attribute__((always_inline)) inline bool CKolvarGraphicsExt_GLES2::BindTextureNow(
    unsigned int textureUnit, unsigned int texture)
{
    // Unsigned on purpose: a value below GL_TEXTURE0 wraps to a huge slot and takes the untracked
    // path instead of indexing before the array.
    const unsigned int slot = textureUnit - GL_TEXTURE0;
    const bool known = BindingsKnown();
    if (known && slot < static_cast<unsigned int>(kTrackedUnits)) {
        if (m_activeUnit != textureUnit) {
            glActiveTexture(textureUnit);
            m_activeUnit = textureUnit;
        }
        if (m_boundTextures[slot] == texture)
            return false;
        glBindTexture(GL_TEXTURE_2D, texture);
        m_boundTextures[slot] = texture;
        return true;
    }
    glActiveTexture(textureUnit);
    // An untracked unit is active now: the next bind on a tracked one must make its own active.
    if (known)
        m_activeUnit = textureUnit;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (static_cast<unsigned int>(bound) == texture)
        return false;
    glBindTexture(GL_TEXTURE_2D, texture);
    return true;
}

void CKolvarGraphicsExt_GLES2::BindTextureZero()
{
    BindTexture(GL_TEXTURE0, 0);
}

// Draws m_vertices as one quad, with null meaning the full unit square. The caller must already
// have written the four colours, set the blending and checked that m_coloredProgram exists.
int CKolvarGraphicsExt_GLES2::DrawColoredQuad(const CKolvarRectF* rect)
{
    CKolvarRectF area;
    if (rect) {
        area = *rect;
    } else {
        area.left = area.top = 0.0f;
        area.right = area.bottom = 1.0f;
    }
    WriteQuadPositions(ClipX(area.left), ClipY(area.top), ClipX(area.right), ClipY(area.bottom),
                       kColoredStride, 3);
    BindProgram(m_coloredProgram, m_vertices);
    BindTextureZero();
    // The fan makes triangles 0-1-2 and 0-2-3 from the four corners, split along the diagonal from
    // vertex 0 to vertex 2.
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    return KE_OK;
}

// Fills by clearing, so blending has no effect and the colour replaces what was there. With a null
// rectangle the clear still obeys the scissor in force.
int CKolvarGraphicsExt_GLES2::FillRect(uint32_t colour, const CKolvarRect* rect)
{
    const CKolvarColor c(colour);
    glClearColor(c.r, c.g, c.b, c.a);
    if (rect) {
        // The box is cut to the target, which clears the same pixels, so that no edge arithmetic
        // can overflow. GL refuses a negative scissor size and would keep the previous box: an
        // empty rectangle must clear nothing rather than whatever was clipped before.
        const int left = rect->left > 0 ? rect->left : 0;
        const int top = rect->top > 0 ? rect->top : 0;
        const int right = rect->right < m_width ? rect->right : m_width;
        const int bottom = rect->bottom < m_height ? rect->bottom : m_height;
        // At 800 by 600, (700, 500, 900, 700) is cut to (700, 500, 800, 600) and clears 100 by 100
        // pixels in the corner.
        if (right > left && bottom > top) {
            CKolvarRect box;
            box.Set(left, top, right, bottom);
            SetScissor(true, box);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        // During a partial frame this falls back to the frame limit rather than switching the
        // scissor test off.
        SetScissor(false, m_scissorBox);
        return KE_OK;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return KE_OK;
}

int CKolvarGraphicsExt_GLES2::FillRectUnit(uint32_t colour, const CKolvarRectF* rect)
{
    if (!rect)
        return FillRect(colour, nullptr);
    // Truncated toward zero like int(left * width), saturating where a cast would overflow.
    CKolvarRect pixels;
    pixels.Set(ToPixelX(rect->left), ToPixelY(rect->top), ToPixelX(rect->right),
               ToPixelY(rect->bottom));
    return FillRect(colour, &pixels);
}

namespace {

// A pixel rectangle in units of target; false for null.
bool ToUnitRect(const IKolvarGraphicsContext* target, const CKolvarRect* rect, CKolvarRectF* out)
{
    // Callers turn false into a null pointer, so that null keeps its meaning of the whole screen
    // in the unit versions.
    if (!rect)
        return false;
    out->left = target->ToUnitX(rect->left);
    out->top = target->ToUnitY(rect->top);
    out->right = target->ToUnitX(rect->right);
    out->bottom = target->ToUnitY(rect->bottom);
    return true;
}

}  // namespace

int CKolvarGraphicsExt_GLES2::FillGradient(uint32_t topLeft, uint32_t topRight,
                                           uint32_t bottomRight, uint32_t bottomLeft,
                                           const CKolvarRect* rect)
{
    CKolvarRectF units;
    return FillGradientUnit(topLeft, topRight, bottomRight, bottomLeft,
                            ToUnitRect(this, rect, &units) ? &units : nullptr);
}

int CKolvarGraphicsExt_GLES2::FillGradientUnit(uint32_t topLeft, uint32_t topRight,
                                               uint32_t bottomRight, uint32_t bottomLeft,
                                               const CKolvarRectF* rect)
{
    if (!m_coloredProgram)
        return KE_NOT_READY;
    // Vertex order top-left, bottom-left, bottom-right, top-right.
    const uint32_t corners[4] = {topLeft, bottomLeft, bottomRight, topRight};
    for (int i = 0; i < 4; ++i) {
        const CKolvarColor c(corners[i]);
        // Colours start three floats into a vertex, after the position that DrawColoredQuad writes
        // later.
        float* colour = m_vertices + i * kColoredStride + 3;
        colour[0] = c.r;
        colour[1] = c.g;
        colour[2] = c.b;
        colour[3] = c.a;
    }
    // The gradient replaces the pixels beneath it, whatever its alpha. Blending stays off
    // afterwards, which a following DrawLine inherits.
    glDisable(GL_BLEND);
    return DrawColoredQuad(rect);
}

int CKolvarGraphicsExt_GLES2::BlendRect(uint32_t colour, const CKolvarRect* rect)
{
    CKolvarRectF units;
    return BlendRectUnit(colour, ToUnitRect(this, rect, &units) ? &units : nullptr);
}

int CKolvarGraphicsExt_GLES2::BlendRectUnit(uint32_t colour, const CKolvarRectF* rect)
{
    // Full transparency would add nothing, so it succeeds early, even when the program has not
    // been built.
    if ((colour >> 24) == 0)
        return KE_OK;
    if (!m_coloredProgram)
        return KE_NOT_READY;
    const CKolvarColor c(colour);
    WriteQuadColor(c.r, c.g, c.b, c.a, kColoredStride, 3);
    glEnable(GL_BLEND);
    // Additive: the colour times its alpha is added to the screen. Red 0.5 at alpha 0.5 over 0.4
    // gives 0.65, so this can only brighten.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    return DrawColoredQuad(rect);
}

int CKolvarGraphicsExt_GLES2::DarkenRect(const CKolvarRect* rect, float factor)
{
    CKolvarRectF units;
    return DarkenRectUnit(ToUnitRect(this, rect, &units) ? &units : nullptr, factor);
}

int CKolvarGraphicsExt_GLES2::DarkenRectUnit(const CKolvarRectF* rect, float factor)
{
    if (!m_coloredProgram)
        return KE_NOT_READY;
    // Only the alpha matters, because the blend below multiplies the source colour by zero and the
    // screen by that alpha. A factor of 0.25 turns 0.8 into 0.2; 1 changes nothing and 0 gives
    // black.
    WriteQuadColor(1.0f, 1.0f, 1.0f, factor, kColoredStride, 3);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_SRC_ALPHA);
    return DrawColoredQuad(rect);
}

int CKolvarGraphicsExt_GLES2::DrawLine(int x0, int y0, int x1, int y1, uint32_t startColour,
                                       uint32_t endColour)
{
    return DrawLineUnit(CKolvarVector2(UnitX(x0), UnitY(y0)),
                        CKolvarVector2(UnitX(x1), UnitY(y1)), startColour, endColour);
}

int CKolvarGraphicsExt_GLES2::DrawLineUnit(const CKolvarVector2& start, const CKolvarVector2& end,
                                           uint32_t startColour, uint32_t endColour)
{
    if (!m_coloredProgram)
        return KE_NOT_READY;
    const CKolvarVector2 points[2] = {start, end};
    const uint32_t colours[2] = {startColour, endColour};
    for (int i = 0; i < 2; ++i) {
        // Overwrites the first two vertices of the array the quads use, so nothing drawn earlier
        // may be expected to remain in it.
        float* vertex = m_vertices + i * kColoredStride;
        const CKolvarColor c(colours[i]);
        vertex[0] = ClipX(points[i].x);
        vertex[1] = ClipY(points[i].y);
        vertex[2] = 0.0f;
        vertex[3] = c.r;
        vertex[4] = c.g;
        vertex[5] = c.b;
        vertex[6] = c.a;
    }
    // Lines keep the blending and the texture of the previous draw.
    BindProgram(m_coloredProgram, m_vertices);
    // The colour runs evenly from the start vertex to the end one, as GL interpolates it along the
    // line.
    glDrawArrays(GL_LINES, 0, 2);
    return KE_OK;
}
