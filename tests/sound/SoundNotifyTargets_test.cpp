// Notification targets that act on the engine from inside Notify: remove their own entry, add
// another, move their 3-D sound or free a buffer whose notification is still to come. The engine's
// lock is not re-entrant, so these used to deadlock the thread that mixes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KolvarSoundEngine.h"
#include "SoundTestSupport.h"

namespace {

class ActingTarget : public IKolvarSoundNotifyTarget {
public:
    void Notify(IKolvarSoundNotifyHandler* handler, unsigned int type, int id, unsigned int cursor,
                int userValue) override {
        ids.push_back(id);
        if (act) act(handler, id);
    }
    std::function<void(IKolvarSoundNotifyHandler*, int)> act;
    std::vector<int> ids;
};

class CallerDrivenEngine : public testing::Test {
protected:
    void SetUp() override {
        alsa.UseNull();
        ASSERT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, KE_SOUND_CALLER_DRIVEN, 0), 1);
    }
    void TearDown() override { engine.Shutdown(); }
    soundtest::AlsaSandbox alsa;
    CKolvarSoundEngine engine;
};

TEST_F(CallerDrivenEngine, TargetRemovesItsOwnEntryAndMovesItsSound) {
    CKolvarSoundBuffer buffer;
    ASSERT_EQ(buffer.Create(&engine, nullptr, 3000 * 4, KE_SOUND_BUFFER_NOTIFY | KE_SOUND_BUFFER_3D),
              1);
    ActingTarget target;
    int added = 0;
    target.act = [&](IKolvarSoundNotifyHandler* handler, int id) {
        handler->RemoveNotification(id);
        CKolvarSound3DParams moved;
        buffer.Get3DParameters(&moved);
        moved.position.Set(3.0f, 0.0f, -4.0f);
        buffer.Set3DParameters(moved);
        if (!added)
            added = handler->AddNotification(&engine, &target, KE_SOUND_NOTIFY_STOPPED, 0, 0);
    };
    const int started = buffer.AddNotification(&engine, &target, KE_SOUND_NOTIFY_STARTED, 0, 0);
    buffer.Play(0);
    EXPECT_EQ(engine.Pump(), 1);
    ASSERT_EQ(target.ids, std::vector<int>({started}));
    CKolvarSound3DParams now;
    buffer.Get3DParameters(&now);
    EXPECT_EQ(now.position.x, 3.0f);
    EXPECT_EQ(now.position.z, -4.0f);
    ASSERT_GT(added, 0);

    // The entry it added fires at the stop, and removes itself in turn; the removed start never
    // fires again.
    EXPECT_EQ(engine.Pump(), 1);
    buffer.Play(0);
    EXPECT_EQ(engine.Pump(), 1);
    EXPECT_EQ(engine.Pump(), 1);
    EXPECT_EQ(target.ids, std::vector<int>({started, added}));
    buffer.FreeData();
}

// Two buffers start in one period; the first one's target frees the second, whose notification
// was already found due: it is not delivered, and nothing reads the freed buffer.
TEST_F(CallerDrivenEngine, TargetFreesABufferWhoseNotificationIsPending) {
    CKolvarSoundBuffer* first = CKolvarSoundBuffer::New();
    CKolvarSoundBuffer* second = CKolvarSoundBuffer::New();
    ASSERT_EQ(first->Create(&engine, nullptr, 3000 * 4, KE_SOUND_BUFFER_NOTIFY), 1);
    ASSERT_EQ(second->Create(&engine, nullptr, 3000 * 4, KE_SOUND_BUFFER_NOTIFY), 1);
    ActingTarget freeing, other;
    freeing.act = [&](IKolvarSoundNotifyHandler*, int) {
        if (!second) return;
        second->FreeData();
        delete second;
        second = nullptr;
    };
    first->AddNotification(&engine, &freeing, KE_SOUND_NOTIFY_STARTED, 0, 0);
    second->AddNotification(&engine, &other, KE_SOUND_NOTIFY_STARTED, 0, 0);
    first->Play(0);
    second->Play(0);
    EXPECT_EQ(engine.Pump(), 1);
    EXPECT_EQ(freeing.ids.size(), 1u);
    EXPECT_TRUE(other.ids.empty());
    EXPECT_EQ(second, nullptr);
    first->FreeData();
    delete first;
}

// Dispatch called directly finds every due entry before it calls any target.
TEST(SoundNotifyTargets, DispatchSurvivesATargetThatRemovesEntries) {
    CKolvarSoundEngine engine;
    CKolvarSoundBuffer buffer;
    ActingTarget target;
    std::vector<int> ids;
    target.act = [&](IKolvarSoundNotifyHandler* handler, int id) {
        // The first call removes every entry: the second one due is not called.
        handler->RemoveAllNotifications();
    };
    ids.push_back(buffer.AddNotification(&engine, &target, KE_SOUND_NOTIFY_STOPPED, 0, 0));
    ids.push_back(buffer.AddNotification(&engine, &target, KE_SOUND_NOTIFY_STOPPED, 0, 0));
    EXPECT_EQ(buffer.Dispatch(KE_SOUND_NOTIFY_STOPPED, 0), 1);
    EXPECT_EQ(target.ids, std::vector<int>({ids[0]}));
    EXPECT_EQ(buffer.Dispatch(KE_SOUND_NOTIFY_STOPPED, 0), 1);
    EXPECT_EQ(target.ids.size(), 1u);
}

}  // namespace
