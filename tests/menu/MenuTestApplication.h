// The application as the menu's tests, benchmarks and fuzz targets start it: only what the menu
// needs (the given packs, a settings store of its own), with the frame mode and texts a caller
// chooses; the quits and idle resets are counted, not acted on. Free of the test framework.
#pragma once

#include <string>
#include <vector>

#include "KivoResourceManager.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarApplication.h"
#include "KolvarString.h"

namespace menutest {

// The format of language text <number>, which fills in the number ("T%d"); the tests' texts.
using TextFormat = const wchar_t* (*)(int number);

// What the application starts with.
struct CMenuAppSetup {
    std::vector<std::string> packs;  // added in order: the test's screen, or the shipped packs
    // The frame pacing set at the start; a negative mode keeps the application's own.
    int frameMode = KE_FRAME_MODE_IDLE;
    int framePeriod = 3000;
    // Null: the language's own texts.
    TextFormat texts = nullptr;
    // A settings store of its own, where the platform gave none.
    bool stats = true;
};

class CMenuTestApplication : public CKivoplayApplication {
public:
    explicit CMenuTestApplication(const CMenuAppSetup& setup) : m_setup(setup) {}
    explicit CMenuTestApplication(const std::string& pack) { m_setup.packs = {pack}; }
    // Several packs, added in order: the shipped screen with its pictures and fonts.
    explicit CMenuTestApplication(const std::vector<std::string>& packs) { m_setup.packs = packs; }
    int OnInit() override
    {
        if (m_setup.frameMode >= 0)
            SetFrameMode(m_setup.frameMode, m_setup.framePeriod);
        CKivoResourceManager::Init(this, nullptr);
        // With a program folder, the platform's settings store and language come first; its own
        // packs are not there, so its status is not this start's.
        if (!programFolder.empty())
            LoadPlatform();
        for (const std::string& pack : m_setup.packs) {
            if (AddMediaPack(CKolvarString(pack.c_str()), 1, 0) != 1)
                return 8;
        }
        if (m_setup.stats && !GetStats()) {
            CKivoStats* stats = new CKivoStats;
            stats->Init(this);
            SetStatsForTesting(stats);
        }
        return KE_OK;
    }
    const CKolvarString& GetText(int number) override
    {
        if (!m_setup.texts)
            return CKivoplayApplication::GetText(number);
        // Each number keeps its own text for as long as a caller holds it.
        CKolvarString& text = m_texts[((number % kTexts) + kTexts) % kTexts];
        text.Format(m_setup.texts(number), number);
        return text;
    }
    // With a program folder set, the program's own files (the language packs) come from there.
    void ResolveAppPath(CKolvarString& out, const CKolvarString& name) override
    {
        if (programFolder.empty()) {
            CKivoplayApplication::ResolveAppPath(out, name);
            return;
        }
        out = CKolvarString(programFolder.c_str());
        out.Append(name);
    }
    // With drawing off a frame steps the application without drawing it.
    void Render() override
    {
        if (drawing)
            CKivoplayApplication::Render();
    }
    void Quit() override { ++quits; }
    void ResetIdle() override { ++idleResets; }

    std::string programFolder;
    bool drawing = true;
    int quits = 0;
    int idleResets = 0;

private:
    static const int kTexts = 256;
    CMenuAppSetup m_setup;
    CKolvarString m_texts[kTexts];
};

}  // namespace menutest
