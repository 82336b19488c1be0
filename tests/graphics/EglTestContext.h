// A GLES2 context of the tests' own, current on an X11 window of the test display, for texture
// tests that need GL but not the screen; and a read-back of one level of a texture.
#pragma once

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <X11/Xlib.h>
// Xlib's macros collide with names in the engine's headers.
#undef None
#undef Status
#undef Bool

#include <unistd.h>

#include <cstdint>
#include <vector>

class CEglTestContext {
public:
    ~CEglTestContext() { Close(); }

    bool Open(int width = 64, int height = 64)
    {
        // The server refuses clients while it resets after the previous test process left.
        for (int attempt = 0; attempt < 100 && !m_xDisplay; ++attempt) {
            m_xDisplay = XOpenDisplay(nullptr);
            if (!m_xDisplay)
                usleep(20000);
        }
        if (!m_xDisplay)
            return false;
        const int screen = DefaultScreen(m_xDisplay);
        m_window = XCreateSimpleWindow(m_xDisplay, RootWindow(m_xDisplay, screen), 0, 0, width,
                                       height, 0, BlackPixel(m_xDisplay, screen),
                                       BlackPixel(m_xDisplay, screen));
        XMapWindow(m_xDisplay, m_window);
        XSync(m_xDisplay, 0);
        m_display = eglGetDisplay(m_xDisplay);
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr) ||
            !eglBindAPI(EGL_OPENGL_ES_API))
            return false;
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        if (!eglChooseConfig(m_display, attributes, &config, 1, &count) || count < 1)
            return false;
        m_surface = eglCreateWindowSurface(m_display, config, m_window, nullptr);
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
        return m_surface != EGL_NO_SURFACE && m_context != EGL_NO_CONTEXT &&
               eglMakeCurrent(m_display, m_surface, m_surface, m_context);
    }

    void Close()
    {
        if (m_display != EGL_NO_DISPLAY) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (m_context != EGL_NO_CONTEXT)
                eglDestroyContext(m_display, m_context);
            if (m_surface != EGL_NO_SURFACE)
                eglDestroySurface(m_display, m_surface);
            eglTerminate(m_display);
        }
        if (m_xDisplay) {
            XDestroyWindow(m_xDisplay, m_window);
            XCloseDisplay(m_xDisplay);
        }
        m_display = EGL_NO_DISPLAY;
        m_surface = EGL_NO_SURFACE;
        m_context = EGL_NO_CONTEXT;
        m_xDisplay = nullptr;
    }

    Display* m_xDisplay = nullptr;
    Window m_window = 0;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLSurface m_surface = EGL_NO_SURFACE;
    EGLContext m_context = EGL_NO_CONTEXT;
};

// The texels of one level as RGBA bytes, rows in upload order, read through a framebuffer the
// level is attached to (levels above 0 need OES_fbo_render_mipmap). Empty when GL refuses.
inline std::vector<uint8_t> ReadTextureLevel(unsigned int texture, int level, int width, int height)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
    std::vector<uint8_t> texels;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        texels.resize(static_cast<size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return texels;
}
