// A real X11 window on the test display with the GLES2 screen initialised on it, and GL read-backs
// of what was drawn (RGB only: llvmpipe's window surfaces have no destination alpha).
#pragma once

#include <X11/Xlib.h>
// Xlib's macros collide with names in the engine's headers.
#undef None
#undef Status
#undef Bool
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "DisplayRequirement.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarWindowProvider.h"

class CTestWindow : public IKolvarWindowProvider {
public:
    ~CTestWindow() override { Close(); }

    bool Open(int width, int height)
    {
        // The server resets when its last client leaves and refuses connections meanwhile; the
        // tests before this one (in this or another process) may just have been that client.
        for (int attempt = 0; attempt < 100 && !m_display; ++attempt) {
            m_display = XOpenDisplay(nullptr);
            if (!m_display)
                usleep(20000);
        }
        if (!m_display)
            return false;
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, width, height,
                                       0, BlackPixel(m_display, screen), BlackPixel(m_display, screen));
        XMapWindow(m_display, m_window);
        XSync(m_display, 0);
        return true;
    }

    void Close()
    {
        if (m_display) {
            if (m_window)
                XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
        m_display = nullptr;
        m_window = 0;
    }

    unsigned long GetNativeWindow() override { return m_window; }

    Display* m_display = nullptr;
    unsigned long m_window = 0;
};

// EGL unloads the GL driver at eglTerminate; what the driver keeps until exit would then be reported
// by the leak checker from an unknown module that its suppressions cannot name. Keeping the driver
// mapped lets them.
inline void PinGlDriver()
{
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "/dri/") || std::strstr(name, "libgallium") ||
                         std::strstr(name, "libLLVM")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

struct CRGB {
    int r, g, b;
    bool operator==(const CRGB& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& out, const CRGB& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

inline bool Near(const CRGB& a, const CRGB& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

class GlesScreenTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 480;

    void SetUp() override
    {
        KOLVAR_SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(m_window.Open(kWidth, kHeight));
        ASSERT_EQ(1, m_screen.Init(&m_window));
        PinGlDriver();
        ASSERT_EQ(1, m_screen.Resize(kWidth, kHeight));
    }

    void TearDown() override
    {
        m_screen.Shutdown();
        m_window.Close();
    }

    // The pixel at (x, y) counted from the top-left, as the engine's coordinates run.
    CRGB Read(int x, int y)
    {
        uint8_t p[4] = {0, 0, 0, 0};
        glReadPixels(x, m_screen.GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return CRGB{p[0], p[1], p[2]};
    }

    CTestWindow m_window;
    CKolvarGraphicsExt_GLES2 m_screen;
};
