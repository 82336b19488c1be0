// Fixtures of the scene tests: a counting stand-in for the resource manager's surface references,
// an application without GL (a software screen of a given size), flat-colour surfaces, and
// elements that record what the passes do to them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "GameElement.h"
#include "GameElementRoot.h"
#include "GameSurfaceReferences.h"
#include "KolvarGraphicsProvider.h"
#include "KolvarSurface.h"
#include "KolvarSurfaceDesc.h"

class CFakeSurfaceReferences : public IGameSurfaceReferences {
public:
    // The surface becomes known to the manager with one reference (the test's own).
    void Register(CKolvarSurface* surface) { m_counts[surface] = 1; }
    int Count(CKolvarSurface* surface) const
    {
        auto it = m_counts.find(surface);
        return it == m_counts.end() ? -1 : it->second;
    }
    int AddRefSurface(CKolvarSurface* surface) override
    {
        if (!surface)
            return 1;
        auto it = m_counts.find(surface);
        if (it == m_counts.end())
            return 0;
        ++it->second;
        return 1;
    }
    int ReleaseSurface(CKolvarSurface*& surface) override
    {
        if (!surface)
            return 1;
        auto it = m_counts.find(surface);
        if (it == m_counts.end())
            return 0;
        EXPECT_GT(it->second, 0) << "released more often than referenced";
        --it->second;
        surface = nullptr;
        return 1;
    }

private:
    std::map<CKolvarSurface*, int> m_counts;
};

// An application that draws in software only: the scene lays out against its screen size and its
// renderer makes no GL call.
class CSoftwareApplication : public IKolvarGraphicsProvider {
public:
    CSoftwareApplication(int width, int height)
    {
        CKolvarSurfaceDesc desc(width, height, KE_PIXELFORMAT_RGBA8888);
        EXPECT_EQ(1, m_screen.Create(nullptr, &desc));
    }
    ~CSoftwareApplication() override { m_screen.Release(); }
    IKolvarGraphicsContext* GetGraphicsContext() override { return &m_screen; }
    CKolvarGraphicsExt_GLES2* GetGraphicsExt() const override { return nullptr; }

private:
    CKolvarSurface m_screen;
};

// A software surface of one colour (bytes R, G, B, A).
inline void MakeFlatSurface(CKolvarSurface& surface, int width, int height, const uint8_t rgba[4])
{
    CKolvarSurfaceDesc desc(width, height, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(1, surface.Create(nullptr, &desc));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(surface.GetPixels() + y * surface.GetPitch() + x * 4, rgba, 4);
}

// A root on a software screen of the given size, counting surface references.
class CSoftwareScene {
public:
    CSoftwareScene(int width, int height) : m_application(width, height)
    {
        m_root.Init(&m_application, nullptr, &m_surfaces);
    }
    ~CSoftwareScene()
    {
        m_root.Release();
    }
    CGameElement* Add(CGameElement* parent, const char* name, CKolvarSurface* image, int x, int y,
                      int width, int height)
    {
        CGameElement* element = new CGameElement;
        element->Create(parent ? parent : &m_root, CKolvarString(name), image, x, y, width, height);
        return element;
    }

    CSoftwareApplication m_application;
    CFakeSurfaceReferences m_surfaces;
    CGameElementRoot m_root;
};
