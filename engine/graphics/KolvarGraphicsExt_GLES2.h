// CKolvarGraphicsExt_GLES2: the screen, drawn with OpenGL ES 2.0 into an EGL window surface on the
// application's X11 window. Every operation is one coloured or textured quad or one line drawn by
// one of the built-in programs; the GL state is shared with other parts that draw with their own.
#pragma once

#include "Kolvar3DProgram.h"
#include "KolvarArray.h"
#include "KolvarGraphicsExt.h"
#include "KolvarWindowProvider.h"

class CKolvarGraphicsExt_GLES2 : public IKolvarGraphicsExt {
public:
    CKolvarGraphicsExt_GLES2();
    // Frees only the program list's storage: Shutdown runs first.
    ~CKolvarGraphicsExt_GLES2() override;

    int GetContextType() const override;
    int GetWidth() const override;
    int GetHeight() const override;
    int FillRect(uint32_t colour, const CKolvarRect* rect) override;
    int FillRectUnit(uint32_t colour, const CKolvarRectF* rect) override;
    int FillGradient(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight, uint32_t bottomLeft,
                     const CKolvarRect* rect) override;
    int FillGradientUnit(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight,
                         uint32_t bottomLeft, const CKolvarRectF* rect) override;
    int BlendRect(uint32_t colour, const CKolvarRect* rect) override;
    int BlendRectUnit(uint32_t colour, const CKolvarRectF* rect) override;
    int DarkenRect(const CKolvarRect* rect, float factor) override;
    int DarkenRectUnit(const CKolvarRectF* rect, float factor) override;
    int DrawImage(int x, int y, IKolvarGraphicsContext* source, const CKolvarRect* sourceRect,
                  uint32_t flags) override;
    int DrawImageUnit(const CKolvarVector2& point, IKolvarGraphicsContext* source,
                      const CKolvarRectF* sourceRect, uint32_t flags) override;
    int DrawImageStretched(const CKolvarRect* destRect, IKolvarGraphicsContext* source,
                           const CKolvarRect* sourceRect, uint32_t flags) override;
    int DrawImageStretchedUnit(const CKolvarRectF* destRect, IKolvarGraphicsContext* source,
                               const CKolvarRectF* sourceRect, uint32_t flags) override;
    // (x, y) is the top-left corner of the unrotated image; size is the drawn length of the
    // source's larger side. The unit form takes the scale factor itself.
    int DrawImageRotated(int x, int y, IKolvarGraphicsContext* source, float angle, int size,
                         uint32_t flags) override;
    int DrawImageRotatedUnit(const CKolvarVector2& point, IKolvarGraphicsContext* source, float angle,
                             float scale, uint32_t flags) override;
    int DrawImageTinted(int x, int y, IKolvarGraphicsContext* source, const CKolvarRect* sourceRect,
                        uint32_t colour, uint32_t flags) override;
    int DrawImageTintedUnit(const CKolvarVector2& point, IKolvarGraphicsContext* source,
                            const CKolvarRectF* sourceRect, uint32_t colour, uint32_t flags) override;
    int DrawImageStretchedTinted(const CKolvarRect* destRect, IKolvarGraphicsContext* source,
                                 const CKolvarRect* sourceRect, uint32_t colour,
                                 uint32_t flags) override;
    int DrawImageStretchedTintedUnit(const CKolvarRectF* destRect, IKolvarGraphicsContext* source,
                                     const CKolvarRectF* sourceRect, uint32_t colour,
                                     uint32_t flags) override;
    int DrawLine(int x0, int y0, int x1, int y1, uint32_t startColour, uint32_t endColour) override;
    int DrawLineUnit(const CKolvarVector2& start, const CKolvarVector2& end, uint32_t startColour,
                     uint32_t endColour) override;
    int DrawImageTransformed(const CKolvarRectF* destRect, const CKolvarMatrix4* matrix,
                             IKolvarGraphicsContext* source, const CKolvarRectF* sourceRect,
                             uint32_t flags) override;
    // null: the whole target and the scissor test off; else the rect clamped into the target and
    // the scissor test on.
    void SetClipRect(const CKolvarRect* rect) override;

    // 1, or 9 when EGL cannot give a current GLES2 context on the window, or 2 when a built-in
    // program does not build. What was made before a failure stays for Shutdown to clean up.
    int Init(IKolvarWindowProvider* application) override;
    void Shutdown() override;
    void Present() override;
    int Resize(int width, int height) override;
    void DestroyContext() override;
    // Init again on the kept application; a Resize with the window's size must follow.
    int RecreateContext() override;
    bool CanDrawPartialFrame() const override { return m_preservesFrames && m_frameKept && !m_limited; }
    bool BeginPartialFrame(const CKolvarRect& rect) override;
    bool GetFrameLimit(CKolvarRect& rect) const override;
    // The window surface keeps its back buffer across Present (asked of EGL at Init).
    bool PreservesFrames() const { return m_preservesFrames; }

    virtual int DrawImageRotatedTinted(const CKolvarRect* destRect, IKolvarGraphicsContext* source,
                                       const CKolvarRect* sourceRect, float angle, uint32_t colour,
                                       uint32_t flags);
    virtual int DrawImageRotatedTintedUnit(const CKolvarRectF* destRect,
                                           IKolvarGraphicsContext* source,
                                           const CKolvarRectF* sourceRect, float angle,
                                           uint32_t colour, uint32_t flags);

    // Compiles and links the seven built-in programs in order; 1, or the failing program's status.
    int BuildPrograms();

    // Makes program current unless it already is and the vertex pointer is unchanged; for the
    // built-in quad programs it also turns depth, culling and buffers off and points the attribute
    // arrays into vertexPointer (locations resolved when the programs were linked). True when
    // anything was done.
    bool BindProgram(CKolvar3DProgram* program, const void* vertexPointer)
    {
        // Owned bindings with nothing to change, the common case, are answered without a call.
        if (program && m_bindingsOwned && m_programKnown && m_bindingsEpoch == s_bindingsEpoch &&
            m_currentProgram == program->GetProgram() &&
            (!vertexPointer || vertexPointer == m_currentVertexPointer))
            return false;
        return RebindProgram(program, vertexPointer);
    }
    // Makes textureUnit active, then binds texture unless it already is; true when bound.
    bool BindTexture(unsigned int textureUnit, unsigned int texture);
    // By default the screen shares GL with parts that bind programs and textures directly, so each
    // bind asks GL what is current. An application whose raw-GL callers all report their changes
    // through ForgetBindings makes the screen own its bindings: binds then ask GL nothing and trust
    // what the screen bound itself, until ForgetBindings or the next Init or RecreateContext.
    void SetBindingsOwned(bool owned);
    bool GetBindingsOwned() const { return m_bindingsOwned; }
    // Said by whoever binds or deletes programs or textures, changes the active texture unit, or
    // turns depth, culling or an array buffer on, behind the screens' backs: the next bind of every
    // screen binds and sets again. The engine's own texture uploads and font pages say it.
    static void ForgetBindings();

    // Red, green, blue, alpha bit counts of the framebuffer for index 0..3; 0 otherwise.
    int GetColorBits(int index) const;
    int GetEGLMajorVersion() const { return m_eglMajor; }
    int GetEGLMinorVersion() const { return m_eglMinor; }
    bool HasTextureMaxLevel() const { return m_textureMaxLevel; }
    IKolvarWindowProvider* GetWindowProvider() const { return m_windowProvider; }

    CKolvar3DProgram* GetSpriteSheetProgram() const { return m_spriteSheetProgram; }
    CKolvar3DProgram* GetTexturedProgram() const { return m_texturedProgram; }
    CKolvar3DProgram* GetColorizeProgram() const { return m_colorizeProgram; }
    CKolvar3DProgram* GetColoredProgram() const { return m_coloredProgram; }
    CKolvar3DProgram* GetTintedProgram() const { return m_tintedProgram; }
    CKolvar3DProgram* GetGlyphProgram() const { return m_glyphProgram; }
    CKolvar3DProgram* GetColorGlyphProgram() const { return m_colorGlyphProgram; }
    const CKolvarArray<CKolvar3DProgram*>& GetPrograms() const { return m_programs; }

private:
    // Vertex layouts of the built-in quad programs, in floats.
    enum : int {
        kTexturedStride = 5,  // position xyz, uv
        kColoredStride = 7,   // position xyz, rgba
        kTintedStride = 8,    // position xy, uv, rgba
        kTrackedUnits = 4     // texture units whose bindings an owning screen remembers
    };
    // Unit coordinates (0 to 1, y down) in GL clip space (-1 to 1, y up).
    static float ClipX(float unitX) { return 2.0f * unitX - 1.0f; }
    static float ClipY(float unitY) { return 1.0f - 2.0f * unitY; }
    // ToUnitX and ToUnitY of this screen, without the virtual calls: the draws' hot path.
    float UnitX(int x) const { return m_width ? static_cast<float>(x) / static_cast<float>(m_width) : 0.0f; }
    float UnitY(int y) const { return m_height ? static_cast<float>(y) / static_cast<float>(m_height) : 0.0f; }
    // The source checks of every image draw: a software surface with a GL texture.
    static bool IsDrawableSource(IKolvarGraphicsContext* source);
    void BindTextureZero();
    void SetBlendingByFlags(uint32_t flags, bool colorKeyAsAlpha);
    // Writes the quad of the clip-space rectangle (x0, y0) top-left to (x1, y1) bottom-right.
    void WriteQuadPositions(float x0, float y0, float x1, float y1, int stride, int components)
    {
        const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        for (int i = 0; i < 4; ++i) {
            float* vertex = m_vertices + i * stride;
            vertex[0] = corners[i][0];
            vertex[1] = corners[i][1];
            if (components == 3)
                vertex[2] = 0.0f;
        }
    }
    void WriteRotatedPositions(float px, float py, float w, float h, float angle, uint32_t flags,
                               int stride);
    void WriteQuadUVs(const CKolvarRectF* sourceRect, uint32_t flags, bool mirror, int stride, int offset)
    {
        float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
        if (sourceRect) {
            u0 = sourceRect->left, v0 = sourceRect->top, u1 = sourceRect->right, v1 = sourceRect->bottom;
        }
        if (mirror && (flags & (KE_BLT_MIRROR_X | KE_BLT_MIRROR_Y))) {
            if (flags & KE_BLT_MIRROR_X) {
                const float t = u0;
                u0 = u1;
                u1 = t;
            }
            if (flags & KE_BLT_MIRROR_Y) {
                const float t = v0;
                v0 = v1;
                v1 = t;
            }
        }
        const float corners[4][2] = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
        for (int i = 0; i < 4; ++i) {
            float* vertex = m_vertices + i * stride + offset;
            vertex[0] = corners[i][0];
            vertex[1] = corners[i][1];
        }
    }
    void WriteQuadColor(float r, float g, float b, float a, int stride, int offset)
    {
        for (int i = 0; i < 4; ++i) {
            float* colour = m_vertices + i * stride + offset;
            colour[0] = r;
            colour[1] = g;
            colour[2] = b;
            colour[3] = a;
        }
    }
    int DrawColoredQuad(const CKolvarRectF* rect);
    // One textured quad of the source's texture with the textured program, blending as given.
    int DrawTexturedQuad(IKolvarGraphicsContext* source);
    int DrawTintedQuad(IKolvarGraphicsContext* source, CKolvar3DProgram* program);
    // The bodies of DrawImageUnit and DrawImageTintedUnit, shared with the pixel forms without a
    // virtual call between them.
    int DrawImageAt(const CKolvarVector2& point, IKolvarGraphicsContext* source,
                    const CKolvarRectF* sourceRect, uint32_t flags);
    int DrawImageTintedAt(const CKolvarVector2& point, IKolvarGraphicsContext* source,
                          const CKolvarRectF* sourceRect, uint32_t colour, uint32_t flags);
    // The body of DrawImageStretchedUnit, shared with the pixel form in the same way.
    int DrawImageStretchedIn(const CKolvarRectF* destRect, IKolvarGraphicsContext* source,
                             const CKolvarRectF* sourceRect, uint32_t flags);
    void DestroyPrograms();
    // Records the scissor a full frame would have (off, or on with box) and gives GL that,
    // cut to the partial frame's limit while one is drawn.
    void SetScissor(bool on, const CKolvarRect& box);
    // Asks EGL to keep the window surface's back buffer across swaps; true when it does.
    bool PreserveBackBuffer();
    // The bindings GL holds after the built-in programs were built, or none known.
    void ResetBindings(bool known);
    bool BindingsKnown();
    // BindProgram past its shortcut.
    bool RebindProgram(CKolvar3DProgram* program, const void* vertexPointer);
    // BindProgram(program, m_vertices), then BindTexture(GL_TEXTURE0, texture): an image quad's
    // binds in one call, in that order.
    void BindQuad(CKolvar3DProgram* program, unsigned int texture);
    // The bodies of RebindProgram and BindTexture, merged into BindQuad.
    bool RebindProgramNow(CKolvar3DProgram* program, const void* vertexPointer);
    bool BindTextureNow(unsigned int textureUnit, unsigned int texture);
    // Attribute locations of a built-in quad program, resolved when it is linked; -1 for none.
    struct CQuadLocations {
        int position = -1, uv = -1, color = -1;
    };
    CQuadLocations* LocationsOf(const CKolvar3DProgram* program);

    // The clip rectangle and the size are the drawing interface's m_clipRect, m_width, m_height.
    IKolvarWindowProvider* m_windowProvider;  // given to Init, not owned
    void* m_eglDisplay;
    void* m_eglSurface;
    void* m_eglContext;
    void* m_eglConfig;
    int m_colorBits[4];
    int m_eglMajor;
    int m_eglMinor;
    bool m_textureMaxLevel;
    CKolvarArray<CKolvar3DProgram*> m_programs;
    CKolvar3DProgram* m_spriteSheetProgram;
    CKolvar3DProgram* m_texturedProgram;
    CKolvar3DProgram* m_colorizeProgram;
    CKolvar3DProgram* m_coloredProgram;
    CKolvar3DProgram* m_tintedProgram;
    CKolvar3DProgram* m_glyphProgram;
    CKolvar3DProgram* m_colorGlyphProgram;
    unsigned int m_currentProgram;
    const void* m_currentVertexPointer;
    int m_currentColorArray;  // the colour array the screen enabled for m_currentProgram, or -1
    CQuadLocations m_texturedLocations;
    CQuadLocations m_coloredLocations;
    CQuadLocations m_tintedLocations;
    CQuadLocations m_colorizeLocations;
    bool m_bindingsOwned;
    bool m_programKnown;
    bool m_quadStateKnown;             // depth, culling and array buffer off, as quads want
    unsigned int m_activeUnit;         // 0 when unknown
    unsigned int m_boundTextures[kTrackedUnits];   // per unit GL_TEXTURE0 + i; kUnknownTexture when unknown
    unsigned int m_bindingsEpoch;      // of s_bindingsEpoch when the bindings were last known
    static unsigned int s_bindingsEpoch;
    float m_vertices[4 * 8];
    // Partial frames.
    bool m_preservesFrames;   // the surface's swaps keep the back buffer
    bool m_frameKept;         // and it holds the last presented frame, whole
    bool m_limited;           // a partial frame is being drawn, inside m_limit
    CKolvarRect m_limit;
    bool m_scissorOn;         // the scissor a full frame would have
    CKolvarRect m_scissorBox;
};
