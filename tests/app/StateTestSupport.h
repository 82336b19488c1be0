// Fixtures of the intro and title state tests: a host that draws into a software surface and counts
// the application calls the states make, a resource manager that finds the states' packs in a
// folder of the test's own instead of the program's, and the pack and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "KivoResourceManager.h"
#include "KivoStateHost.h"
#include "KolvarGraphicsContext.h"
#include "KolvarSurface.h"
#include "ResourceTestSupport.h"

namespace statetest {

// Packs added by a bare name (plain 0, which the states use) are opened in the test's folder, so that
// parallel test processes never share a pack file; every add and removal is recorded.
class CFolderResourceManager : public CKivoResourceManager {
public:
    struct CCall {
        std::string path;
        int plain;
        int scope;
    };

    explicit CFolderResourceManager(const std::string& folder) : m_folder(folder) {}

    int AddMediaPack(const CKolvarString& path, int plain, int scope) override
    {
        adds.push_back({Narrow(path), plain, scope});
        return CKivoResourceManager::AddMediaPack(Resolve(path, plain), 1, scope);
    }
    int RemoveMediaPack(const CKolvarString& path, int plain) override
    {
        removals.push_back({Narrow(path), plain, 0});
        return CKivoResourceManager::RemoveMediaPack(Resolve(path, plain), 1);
    }
    // 1 while the pack of this bare name is added.
    int HasPack(const std::string& name) { return HasMediaPack(CKolvarString((m_folder + "/" + name).c_str())); }

    std::vector<CCall> adds;
    std::vector<CCall> removals;

private:
    CKolvarString Resolve(const CKolvarString& path, int plain)
    {
        return plain ? path : CKolvarString((m_folder + "/" + Narrow(path)).c_str());
    }
    std::string m_folder;
};

// The application as the states see it: a software screen of any size and counters.
class CStateTestHost : public IKivoStateHost {
public:
    // The colour the loading screen fills the screen with, so that a test can tell it.
    static constexpr uint32_t kLoadingColour = 0xFF203040;

    CStateTestHost(const std::string& packFolder, int width, int height, CKolvarSoundEngine* engine = nullptr)
        : resources(packFolder)
    {
        resources.Init(nullptr, engine);
        Resize(width, height);
    }
    ~CStateTestHost() override
    {
        resources.Clear();
        screen.Release();
    }

    void Resize(int width, int height)
    {
        screen.Release();
        const CKolvarSurfaceDesc desc(width, height, KE_PIXELFORMAT_RGBA8888);
        EXPECT_EQ(screen.Create(nullptr, &desc), KE_OK);
    }

    CKivoResourceManager* GetResourceManager() override { return &resources; }
    IKolvarGraphicsContext* GetGraphicsContext() override { return &screen; }
    int GetScreenWidth() override { return screen.GetWidth(); }
    int GetScreenHeight() override { return screen.GetHeight(); }
    int DrawLoadingScreen() override
    {
        ++loadingScreens;
        return screen.FillRect(kLoadingColour, nullptr);
    }
    int CreateSession() override
    {
        ++sessionsCreated;
        return KE_OK;
    }
    void ResetIdle() override { ++idleResets; }

    CFolderResourceManager resources;
    CKolvarSurface screen;
    int loadingScreens = 0;
    int sessionsCreated = 0;
    int idleResets = 0;
};

// An opaque colour 0xFFRRGGBB from its channels.
inline uint32_t Rgb(int r, int g, int b)
{
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// "r,g,b" or "r,g,b,a" for the image writers.
inline std::string FillOf(uint32_t colour, int alpha = -1)
{
    std::string text = std::to_string(colour >> 16 & 0xFF) + "," + std::to_string(colour >> 8 & 0xFF) + "," +
                       std::to_string(colour & 0xFF);
    return alpha < 0 ? text : text + "," + std::to_string(alpha);
}

// Every channel times the factor, as the darkening does it (c × ⌊255 f⌋ >> 8).
inline uint32_t Darkened(uint32_t colour, float factor)
{
    const uint32_t f = uint32_t(factor * 255.0f);
    return 0xFF000000u | ((colour >> 16 & 0xFF) * f >> 8) << 16 | ((colour >> 8 & 0xFF) * f >> 8) << 8 |
           ((colour & 0xFF) * f >> 8);
}

// The colours agree in red, green and blue within the tolerance (JPEG's rounding of a solid colour).
inline ::testing::AssertionResult NearColour(uint32_t actual, uint32_t expected, int tolerance = 4)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = int(actual >> shift & 0xFF), e = int(expected >> shift & 0xFF);
        if (std::abs(a - e) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%08X, expected 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// A pack of the named entries ("/" + name) built by the pack tool.
inline void BuildPack(const std::string& pack, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<std::string> args = {"build"};
    for (const auto& e : entries)
        restest::AddEntry(args, "/" + e.first, e.second);
    args.push_back(pack);
    ASSERT_EQ(restest::RunMkkmp(args), 0);
}

}  // namespace statetest
