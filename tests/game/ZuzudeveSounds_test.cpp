// The board scene's sounds from the shipped sound pack through the real resource manager and sound
// engine: on ALSA's null PCM every one of the 24 is there 24 frames after the scene is built and
// decodes; where no device opens, the loading is over in the first frame. One scenario per test
// (ALSA reads its configuration once per process).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "../sound/SoundTestSupport.h"
#include "GameLogic.h"
#include "KivoResourceManager.h"
#include "KolvarSoundEngine.h"
#include "KolvarSoundWave.h"
#include "RecordingGameHost.h"
#include "ZuzudeveRoot.h"

namespace {

// The recording host with the real manager's sounds.
class CPackSoundHost : public CRecordingHost {
public:
    explicit CPackSoundHost(CKivoResourceManager& manager) : m_manager(manager) {}
    IKolvarSoundSource* GetSound(const CKolvarString& name, int flags) override
    {
        soundRequests.push_back(Ascii(name));
        return m_manager.GetSound(name, flags, 0);
    }
    int ReleaseSound(IKolvarSoundSource*& sound) override
    {
        if (sound)
            ++soundsReleased;
        return m_manager.ReleaseSound(sound);
    }

private:
    CKivoResourceManager& m_manager;
};

struct SSoundScene {
    // The engine starts on ALSA's "default" as the application starts it; the scene hears of a
    // sound engine only when it did.
    SSoundScene() : app(800, 480), host(manager)
    {
        started = engine.Start(nullptr, 44100, 16, 2, 0, KE_SOUND_CALLER_DRIVEN, 0) == 1;
        manager.Init(nullptr, started ? &engine : nullptr);
        const std::string pack = std::string(KOLVAR_BINARY_DIR) + "/bin/zizezadoruvodiz.kmp";
        EXPECT_EQ(1, manager.AddMediaPack(CKolvarString(pack.c_str()), 1, 0)) << pack;
        host.soundEngine = started;
        EXPECT_EQ(1, logic.Init(nullptr, 10));
        logic.SetSeed(77);
        logic.FillBoard();
        EXPECT_EQ(1, root.Init(&app, &host, &logic));
        root.SetScale(480 / 640.0f);
        root.SetImageScale(640.0f / 480);
        root.SetScreenSize(480);
        EXPECT_EQ(1, root.BuildScene());
    }
    ~SSoundScene()
    {
        root.ReleaseResources();
        root.Release();
        logic.Free();
        manager.Clear();
        engine.Shutdown();
    }
    // One frame as the game runs it: the scene asks for its next sound, then the manager's loaders.
    int Frame()
    {
        const int more = root.LoadNextSound();
        manager.UpdateLoaders();
        return more;
    }
    IKolvarSoundSource* Sound(int k) const
    {
        return k == 0 ? root.GetGameStartSound() : k == 1 ? root.GetComboSound() : k == 2 ? root.GetSwapSound()
               : k < 12 ? root.GetRemoveSound(k - 3) : root.GetHitSound(k - 12);
    }

    CKolvarSoundEngine engine;
    CKivoResourceManager manager;
    CSoftwareApplication app;
    CPackSoundHost host;
    CGameLogic logic;
    CZuzudeveRoot root;
    int started = 0;
};

}  // namespace

TEST(ZuzudeveSounds, OnTheNullPcmAllTwentyFourArriveInTwentyFourFramesAndDecode)
{
    soundtest::AlsaSandbox alsa;
    alsa.UseNull();
    SSoundScene scene;
    ASSERT_EQ(1, scene.started);
    int frames = 0;
    while (scene.Frame() == 1 && frames < 100)
        ++frames;
    EXPECT_EQ(24, frames);
    ASSERT_EQ(24u, scene.host.soundRequests.size());
    for (int k = 0; k < 24; ++k)
        EXPECT_NE(nullptr, scene.Sound(k)) << scene.host.soundRequests[size_t(k)];

    // The loaders decode one sound at a time, collected a frame later: every sound gets samples.
    auto decoded = [&] {
        for (int k = 0; k < 24; ++k) {
            IKolvarSoundSource* sound = scene.Sound(k);
            if (!sound || sound->GetVoiceCount() == 0 || sound->GetSize() == 0)
                return false;
        }
        return true;
    };
    for (int k = 0; k < 5000 && !decoded(); ++k) {
        scene.manager.UpdateLoaders();
        usleep(1000);
    }
    EXPECT_TRUE(decoded());
    scene.root.ReleaseResources();
    EXPECT_EQ(24, scene.host.soundsReleased);
}

TEST(ZuzudeveSounds, WithoutASoundDeviceTheLoadingEndsInTheFirstFrame)
{
    soundtest::AlsaSandbox alsa;
    alsa.UseNothing();
    SSoundScene scene;
    EXPECT_EQ(0, scene.started) << "a \"default\" PCM opened with no configuration";
    EXPECT_EQ(0, scene.Frame());
    EXPECT_TRUE(scene.host.soundRequests.empty());
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(nullptr, scene.Sound(k));
}
