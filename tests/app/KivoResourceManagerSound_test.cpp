// Sounds through the resource manager: loaded at once, or read on the main thread and decoded by
// loader threads that run one at a time, started and collected one per frame. The suite ends in
// TSan: the ThreadSanitizer build runs it too; the AddressSanitizer build sees a cancelled load's
// bytes, loader and sound freed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

#include "KolvarPlatform.h"
#include "KolvarSoundEngine.h"
#include "ResourceTestSupport.h"

using namespace restest;

namespace {

CKolvarString S(const std::string& text) { return CKolvarString(text.c_str()); }

// The loaders' 5 ms sleep goes here: it counts the loaders that reached it and can hold one there
// for a while, so that a test catches it running.
std::atomic<int> g_sleeps{0};
std::atomic<int> g_holdMs{0};
std::atomic<int> g_inside{0};
std::atomic<int> g_left{0};

void TestSleep(int ms)
{
    g_sleeps.fetch_add(1);
    g_inside.store(1);
    const int hold = g_holdMs.load();
    usleep(static_cast<useconds_t>((hold > 0 ? hold : ms) * 1000));
    g_left.fetch_add(1);
}

class ResourceSoundLoaderTSan : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sleeps = 0;
        g_holdMs = 0;
        g_inside = 0;
        g_left = 0;
        KE_SetSleepForTesting(TestSleep);
        ASSERT_FALSE(folder.Path().empty());
        std::vector<std::string> args = {"build", folder.Path("sounds.kmp")};
        for (const char* name : {"a", "b", "c"})
            AddEntry(args, std::string("/sfx/") + name + ".wav",
                     MakeWav(folder.Path(std::string(name) + ".wav"), 2000));
        AddEntry(args, "/sfx/broken.wav", WriteText(folder.Path("broken.wav"), "RIFF....WAVEjunkjunkjunk"));
        ASSERT_EQ(RunMkkmp(args), 0);
        manager.Init(nullptr, &engine);
        ASSERT_EQ(manager.AddMediaPack(S(folder.Path("sounds.kmp")), 1, 0), 1);
    }
    void TearDown() override
    {
        manager.Clear();
        KE_SetSleepForTesting(nullptr);
    }
    const CKivoResourceManager::CAsyncSoundLoader* Loader(CKolvarSoundWave* sound)
    {
        return manager.FindLoader(sound);
    }
    // Waits (bounded) for a started loader's thread to end.
    bool WaitDone(CKolvarSoundWave* sound)
    {
        for (int i = 0; i < 5000; ++i) {
            const CKivoResourceManager::CAsyncSoundLoader* l = Loader(sound);
            if (!l || (l->done.load() == 1 && !l->IsRunning()))
                return true;
            usleep(1000);
        }
        return false;
    }
    bool Started(CKolvarSoundWave* sound)
    {
        const CKivoResourceManager::CAsyncSoundLoader* l = Loader(sound);
        return l && (l->IsRunning() || l->done.load() == 1);
    }

    CScratchFolder folder;
    CKolvarSoundEngine engine;  // never started: decoding needs no device
    CKivoResourceManager manager;
};

TEST_F(ResourceSoundLoaderTSan, ThreeSoundsLoadInOrderOnePerFrame)
{
    CKolvarSoundWave* a = manager.GetSound(S("a.wav"), 0, 2);
    CKolvarSoundWave* b = manager.GetSound(S("b.wav"), 0, 0);
    CKolvarSoundWave* c = manager.GetSound(S("c.wav"), 0, 1);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->GetVoiceCount(), 0) << "returned at once, before any voice";
    EXPECT_EQ(manager.GetReferences(a), 1) << "held from the moment it is queued";
    ASSERT_EQ(manager.GetLoaderCount(), 3);
    EXPECT_EQ(manager.GetSound(S("a.wav"), 0, 2), a) << "a second get shares the queued sound";
    EXPECT_EQ(manager.GetReferences(a), 2);
    EXPECT_EQ(manager.LoadSound(S("a.wav"), 0, 2), nullptr) << "a direct second load while queued";
    EXPECT_EQ(manager.GetLoaderCount(), 3);

    manager.UpdateLoaders();  // the first frame only arms the loaders
    EXPECT_FALSE(Started(a));
    CKolvarSoundWave* order[] = {a, b, c};
    const int voices[] = {3, 1, 2};
    for (int k = 0; k < 3; ++k) {
        manager.UpdateLoaders();  // collects the previous one, starts this one
        EXPECT_EQ(manager.GetLoaderCount(), 3 - k);
        ASSERT_TRUE(Started(order[k])) << k;
        for (int j = k + 1; j < 3; ++j)
            EXPECT_FALSE(Started(order[j])) << "only one loader runs at a time: " << j;
        ASSERT_TRUE(WaitDone(order[k]));
        EXPECT_EQ(Loader(order[k])->status.load(), 1);
        EXPECT_EQ(order[k]->GetVoiceCount(), voices[k]) << k;
    }
    manager.UpdateLoaders();
    EXPECT_EQ(manager.GetLoaderCount(), 0);
    EXPECT_EQ(g_sleeps.load(), 3);
    EXPECT_GT(a->GetSize(), 0u);

    IKolvarSoundSource* pa = a;
    EXPECT_EQ(manager.ReleaseSound(pa), 1);
    EXPECT_EQ(pa, a);
    EXPECT_EQ(manager.ReleaseSound(pa), 1);
    EXPECT_EQ(pa, nullptr);
    for (CKolvarSoundWave* s : {b, c}) {
        IKolvarSoundSource* p = s;
        manager.ReleaseSound(p);
        EXPECT_EQ(p, nullptr);
    }
}

TEST_F(ResourceSoundLoaderTSan, ReleaseBeforeTheLoaderStartsNeverStartsAThread)
{
    CKolvarSoundWave* a = manager.GetSound(S("a.wav"), 0, 2);
    ASSERT_NE(a, nullptr);
    IKolvarSoundSource* p = a;
    EXPECT_EQ(manager.ReleaseSound(p), 1);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(manager.GetLoaderCount(), 0);
    for (int i = 0; i < 3; ++i)
        manager.UpdateLoaders();
    EXPECT_EQ(g_sleeps.load(), 0);
    // The entry is unloaded again and can be loaded anew.
    CKolvarSoundWave* again = manager.GetSound(S("a.wav"), 0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(manager.GetLoaderCount(), 1);
}

TEST_F(ResourceSoundLoaderTSan, ReleaseDuringTheDecodeJoinsTheThread)
{
    g_holdMs = 100;
    CKolvarSoundWave* a = manager.GetSound(S("a.wav"), 0, 0);
    CKolvarSoundWave* b = manager.GetSound(S("b.wav"), 0, 0);
    ASSERT_TRUE(a && b);
    manager.UpdateLoaders();
    manager.UpdateLoaders();
    for (int i = 0; i < 2000 && !g_inside.load(); ++i)
        usleep(1000);
    ASSERT_EQ(g_inside.load(), 1) << "the loader is running";
    IKolvarSoundSource* p = a;
    EXPECT_EQ(manager.ReleaseSound(p), 1);
    EXPECT_EQ(g_left.load(), 1) << "ReleaseSound returned only after the thread ended";
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(manager.GetLoaderCount(), 1);
    EXPECT_EQ(manager.FindLoader(a), nullptr);

    // The next frame starts the next loader; Clear stops it however far it got.
    g_holdMs = 0;
    manager.UpdateLoaders();
    EXPECT_TRUE(Started(b));
    manager.Clear();
    EXPECT_EQ(manager.GetLoaderCount(), 0);
}

TEST_F(ResourceSoundLoaderTSan, SynchronousLoadsAndFailedDecodes)
{
    CKolvarSoundWave* now = manager.GetSound(S("c.wav"), KIVO_SOUND_SYNCHRONOUS, 2);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetVoiceCount(), 3);
    EXPECT_EQ(manager.GetLoaderCount(), 0);
    EXPECT_EQ(manager.FindSound(S("c.wav")), now);
    EXPECT_EQ(manager.GetReferences(now), 2);
    EXPECT_EQ(manager.AddRefSound(now), 1);
    EXPECT_EQ(manager.GetReferences(now), 3);

    EXPECT_EQ(manager.GetSound(S("broken.wav"), KIVO_SOUND_SYNCHRONOUS, 0), nullptr);
    EXPECT_EQ(manager.FindSound(S("broken.wav")), nullptr) << "a failed load leaves it unloaded";
    EXPECT_EQ(manager.GetSound(S("missing.wav"), 0, 0), nullptr);
    EXPECT_EQ(manager.GetSound(S(""), 0, 0), nullptr);

    // Decoded on a loader, a broken sound stays held but silent, and is not retried.
    CKolvarSoundWave* broken = manager.GetSound(S("broken.wav"), 0, 1);
    ASSERT_NE(broken, nullptr);
    manager.UpdateLoaders();
    manager.UpdateLoaders();
    ASSERT_TRUE(WaitDone(broken));
    EXPECT_NE(Loader(broken)->status.load(), 1);
    manager.UpdateLoaders();
    EXPECT_EQ(manager.GetLoaderCount(), 0);
    EXPECT_EQ(broken->GetVoiceCount(), 0);
    EXPECT_EQ(manager.GetReferences(broken), 1);
    IKolvarSoundSource* p = broken;
    manager.ReleaseSound(p);
    EXPECT_EQ(p, nullptr);
}

}  // namespace
