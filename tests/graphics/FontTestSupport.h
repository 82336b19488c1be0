// Fixtures of the bitmap-font tests: a graphics provider over a surface or a screen, descriptions
// written as text, scratch folders, and a GLES2 screen on a real X11 window.
#pragma once

#include "GlesTestWindow.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "KolvarGraphicsProvider.h"

class CFakeGraphicsProvider : public IKolvarGraphicsProvider {
public:
    IKolvarGraphicsContext* GetGraphicsContext() override { return context; }
    CKolvarGraphicsExt_GLES2* GetGraphicsExt() const override { return ext; }

    IKolvarGraphicsContext* context = nullptr;
    CKolvarGraphicsExt_GLES2* ext = nullptr;
};

// A folder under /tmp removed with everything in it when the fixture goes.
class CScratchFolder {
public:
    CScratchFolder()
    {
        char pattern[] = "/tmp/kolvar-font-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "/tmp";
    }
    ~CScratchFolder()
    {
        const std::string command = "rm -rf '" + path + "'";
        if (path != "/tmp")
            (void)std::system(command.c_str());
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
    void Write(const std::string& name, const void* data, size_t size) const
    {
        FILE* f = std::fopen(File(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(data, 1, size, f), size);
        std::fclose(f);
    }
    void Write(const std::string& name, const std::string& text) const
    {
        Write(name, text.data(), text.size());
    }

    std::string path;
};

// The GLES2 screen on an 800 x 480 window, with the screen as the fonts' graphics provider.
class FontScreenTest : public GlesScreenTest {
protected:
    void SetUp() override
    {
        GlesScreenTest::SetUp();
        m_provider.context = &m_screen;
        m_provider.ext = &m_screen;
    }

    CFakeGraphicsProvider m_provider;
};
