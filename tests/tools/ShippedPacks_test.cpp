// The packs the build ships, opened with the engine's own pack, image and sound readers: every
// picture decodes at the size its header gives (JPEGs with an "_alpha" companion take their alpha
// from it), and every sound decodes into a voice.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../graphics/FakePaletteProvider.h"
#include "KolvarFile.h"
#include "KolvarImageLoader.h"
#include "KolvarMediaPack.h"
#include "KolvarSoundEngine.h"
#include "KolvarSoundWave.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarSurface.h"
#include "KolvarSurfaceDesc.h"

namespace {

// Opens every .kmp pack in the build's bin directory and decodes what is inside through the
// engine's own readers. ShippedPacks lists the packs, EntryName and EntryBytes fetch an entry by
// its index, and the tests pick pictures and sounds by file extension. Each decoding test also
// counts its finds, so an empty directory or a pack without entries fails instead of passing
// unnoticed.
std::vector<std::string> ShippedPacks()
{
    std::vector<std::string> packs;
    const std::filesystem::path bin = std::filesystem::path(KOLVAR_BINARY_DIR) / "bin";
    std::error_code error;
    // With an error code a missing directory gives an empty range instead of an exception, and the
    // tests then fail on their own checks.
    for (const auto& item : std::filesystem::directory_iterator(bin, error))
        if (item.path().extension() == ".kmp")
            packs.push_back(item.path().string());
    // Directory order is unspecified; sorting keeps the order of failures the same from run to
    // run.
    std::sort(packs.begin(), packs.end());
    return packs;
}

std::string EntryName(const CKolvarMediaPack& pack, int index)
{
    // The name is narrowed one character at a time, which suits plain ASCII names. An index
    // without an entry gives an empty name.
    const CKolvarMediaPackEntry* entry = pack.GetEntry(index);
    std::string name;
    for (int i = 0; entry && i < entry->m_name.GetLength(); ++i)
        name += static_cast<char>(entry->m_name.GetBuffer()[i]);
    return name;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length test comes first, because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<uint8_t> EntryBytes(CKolvarMediaPack& pack, int index)
{
    // The read below has no seek of its own and relies on this call to leave the pack's stream at
    // the start of the entry.
    const int size = pack.GetEntrySize(CKolvarString(), index);
    // A negative size is turned into 0 before the cast, which would otherwise ask for a huge
    // buffer. A short read also ends in an empty result.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 0)));
    if (size > 0 && pack.GetStream()->Read(bytes.data(), size) != size)
        bytes.clear();
    return bytes;
}

} // namespace

TEST(ShippedPacks, TheBuildShipsTheArtPacks)
{
    std::vector<std::string> names;
    for (const std::string& path : ShippedPacks())
        names.push_back(std::filesystem::path(path).filename().string());
    for (const char* wanted : {"zavedoved.kmp", "title.kmp", "zizezadoruvodiz.kmp", "gamesounds.kmp"})
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
    // The music is a loose file beside the packs, so it is looked for by path.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(KOLVAR_BINARY_DIR) / "bin" / "gameplayloop.mp3"));
}

TEST(ShippedPacks, EveryPictureDecodesAtItsHeaderSize)
{
    CFakePaletteProvider app;
    int pictures = 0;
    for (const std::string& path : ShippedPacks()) {
        CKolvarMediaPack pack;
        ASSERT_EQ(pack.Open(CKolvarString(path.c_str()), CKolvarString()), KE_OK) << path;
        // All names are gathered first, as a companion may stand later in the pack than its
        // picture.
        std::vector<std::string> names;
        for (int i = 0; i < pack.GetEntryCount(); ++i)
            names.push_back(EntryName(pack, i));
        for (int i = 0; i < pack.GetEntryCount(); ++i) {
            const std::string& name = names[i];
            if (!EndsWith(name, ".png") && !EndsWith(name, ".jpg"))
                continue;
            SCOPED_TRACE(path + ":" + name);
            const std::vector<uint8_t> bytes = EntryBytes(pack, i);
            int width = 0, height = 0;
            // The size comes from the header alone, which gives an expectation that does not
            // depend on the full decode below.
            ASSERT_EQ(CKolvarImageLoader::ReadImageHeader(bytes.data(), bytes.size(), width, height), KE_OK);
            // Both extensions are 4 characters long, so "a.jpg" becomes "a_alpha.jpg". A companion
            // is an entry of its own and is decoded and counted as well.
            const std::string companion = name.substr(0, name.size() - 4) + "_alpha" + name.substr(name.size() - 4);
            const bool withAlpha = std::find(names.begin(), names.end(), companion) != names.end();
            CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888,
                                       withAlpha ? KE_SURFACE_ALPHA_IMAGE : KE_SURFACE_NO_ALPHA_IMAGE);
            CKolvarSurface surface;
            ASSERT_EQ(surface.LoadImageFromPack(&app, &pack, CKolvarString(name.c_str()), 0, &options), KE_OK);
            EXPECT_EQ(surface.GetWidth(), width);
            EXPECT_EQ(surface.GetHeight(), height);
            EXPECT_LE(std::max(width, height), KE_IMAGE_MAX_SIDE);
            surface.Release();
            ++pictures;
        }
    }
    // The twelve logo frames, the two backgrounds and the title.
    EXPECT_GE(pictures, 15);
}

TEST(ShippedPacks, EverySoundDecodes)
{
    CKolvarSoundEngine engine;
    int sounds = 0;
    for (const std::string& path : ShippedPacks()) {
        CKolvarMediaPack pack;
        ASSERT_EQ(pack.Open(CKolvarString(path.c_str()), CKolvarString()), KE_OK) << path;
        for (int i = 0; i < pack.GetEntryCount(); ++i) {
            const std::string name = EntryName(pack, i);
            if (!EndsWith(name, ".wav") && !EndsWith(name, ".ogg"))
                continue;
            SCOPED_TRACE(path + ":" + name);
            CKolvarSoundWave wave;
            // A failure here does not end the test, so one run reports every sound that does not
            // decode.
            EXPECT_EQ(wave.LoadFromMediaPack(&engine, &pack, CKolvarString(name.c_str()), 0, 0, 0), 1);
            EXPECT_EQ(wave.GetVoiceCount(), 1);
            wave.ReleaseVoices();
            ++sounds;
        }
    }
    // The welcome jingle, the scene's 24 and the match's 6.
    EXPECT_GE(sounds, 31);
}
