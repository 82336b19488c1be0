// CGameRenderer: draws the gem game's scene elements, each one textured quad, with two GLSL ES
// programs of its own (plain, and tinted with premultiplied output), in screen pixels with the
// origin at the top left. It caches the bound texture, the program and the matrix uploads.
#pragma once

#include "KolvarMatrix4.h"

class CKolvarSurface;
class IKolvarGraphicsContext;
class IKolvarGraphicsExt;
class IKolvarGraphicsProvider;

class CGameRenderer final {
public:
    // The GLSL texts of the two programs (both share the vertex shader).
    static const char* const kVertexShader;
    static const char* const kPlainFragmentShader;
    static const char* const kTintedFragmentShader;

    CGameRenderer();
    // Deletes the two programs (the GL context must be current, or already gone with them).
    ~CGameRenderer();
    CGameRenderer(const CGameRenderer&) = delete;
    CGameRenderer& operator=(const CGameRenderer&) = delete;

    // 1. Keeps the application's graphics context and builds both programs; a program that does
    // not compile or link is reported on standard error and left at 0, which draws nothing. An
    // application without a GLES2 screen (software only) gets a renderer that makes no GL call.
    virtual int Init(IKolvarGraphicsProvider* application);
    virtual void Release();

    // Puts GL into the state the quads need and clears both caches; call it before every frame
    // of the scene, since others drawing in between change the bound texture and program.
    void ResetState();
    // Viewport and scissor to the rectangle (screen pixels, origin top left) and the matching
    // orthographic projection. Only remembered here: GL gets them at the next quad (or
    // ApplyViewport), and nothing at all when they already are, so a run of children that each
    // set their clip and draw nothing costs no GL call and no matrix upload.
    void SetViewport(int x, int y, int width, int height) { SetPending(x, y, width, height); }
    // Gives GL the rectangle SetViewport last asked for; for those that draw through the screen
    // in between (text) and must find it set.
    void ApplyViewport()
    {
        if (m_pendingSet)
            ApplyPendingViewport();
    }
    // (u, v) the top-left of the image area, (du, dv) its size, in texture coordinates; rotation
    // in degrees, clockwise on screen about the quad's centre.
    void DrawQuad(CKolvarSurface* image, int left, int top, int width, int height, float u, float v,
                  float du, float dv, float r, float g, float b, float a, float rotation);

    // ResetState remembers the scissor and blending of whoever drew before; the root gives them
    // back after its frame, with the renderer's attribute arrays off, so the screen's own draws
    // after the scene come out as they would without it.
    void RestoreOuterState();

    int GetScreenWidth() const;
    int GetScreenHeight() const;
    IKolvarGraphicsContext* GetGraphicsContext() const { return m_context; }
    unsigned int GetPlainProgram() const { return m_programs[0].program; }
    unsigned int GetTintedProgram() const { return m_programs[1].program; }

    // Compiles and links one program and deletes its shaders: the program, or 0 with the failure
    // on standard error (the engine's compiler or linker log, then which program it was).
    static unsigned int BuildProgram(const char* vertexText, const char* fragmentText,
                                     const char* what);

private:
    struct CProgram {
        unsigned int program = 0;
        int vertex = -1;
        int textureCoords = -1;
        int modelview = -1;
        int projection = -1;
        int texture = -1;
        int color = -1;  // the tinted program only
    };

    void BuildProgram(CProgram& out, const char* fragment, const char* what);
    void SetPending(int x, int y, int width, int height)
    {
        m_pending[0] = x;
        m_pending[1] = y;
        m_pending[2] = width;
        m_pending[3] = height;
        m_pendingSet = true;
    }
    void ApplyPendingViewport();
    // ApplyViewport for a quad, with the common case (the rectangle GL already has) settled
    // without a call.
    void ApplyViewportForQuad();
    void DisableArrays(const CProgram& program);
    void SaveOuterState();

    IKolvarGraphicsContext* m_context;
    bool m_gl;  // the application has a GLES2 screen
    IKolvarGraphicsExt* m_screen;  // that screen, asked for a partial frame's limit
    unsigned int m_lastTexture;
    const CProgram* m_currentProgram;
    int m_matricesChanged;
    bool m_viewportValid;  // m_viewport is what GL has (x, y, w, h, screen height)
    int m_viewport[5];
    bool m_pendingSet;  // m_pending holds a rectangle not yet compared with m_viewport
    int m_pending[4];
    bool m_colorValid;  // m_color is the tinted program's "color"
    float m_color[4];
    CProgram m_programs[2];  // plain, tinted
    // The quad's four corners in strip order, each x, y, z and its texture coordinates u, v
    // (one interleaved array: one upload per draw).
    enum : int { kStride = 5 };
    float m_vertices[4 * kStride];
    // Both in OpenGL's column-major layout, uploaded as they are.
    CKolvarMatrix4 m_modelview;
    CKolvarMatrix4 m_projection;
    // What SaveOuterState found.
    unsigned char m_outerScissor;
    int m_outerScissorBox[4];
    unsigned char m_outerBlend;
    int m_outerBlendSrc;
    int m_outerBlendDst;
};
