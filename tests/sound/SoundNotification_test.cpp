// Notifications: when a position, stop or start entry fires, and the engine's pass after a mix.
#include <gtest/gtest.h>

#include <vector>

#include "KolvarSoundEngine.h"
#include "SoundTestSupport.h"

namespace {

// Checks which notification entries call their target, in what order and with which arguments. A
// recording target stores the calls in a vector, which the tests clear between steps so that a
// count covers one step. Most tests hand cursors straight to Dispatch on an engine that is not
// started; the last one starts an engine on a null device and lets Pump mix, move the cursor and
// deliver. Ids come from one counter in the engine, so the expected ids depend on the order of the
// AddNotification calls.
struct Call {
    IKolvarSoundNotifyHandler* handler;
    unsigned int type;
    int id;
    unsigned int cursor;
    int user;
};

class Recorder : public IKolvarSoundNotifyTarget {
public:
    void Notify(IKolvarSoundNotifyHandler* handler, unsigned int type, int id, unsigned int cursor,
                int userValue) override {
        calls.push_back({handler, type, id, cursor, userValue});
    }
    std::vector<Call> calls;
};

// One type-0 entry at byte 1000, dispatched with each cursor in turn.
struct PositionCase {
    const char* name;
    std::vector<unsigned int> cursors;
    std::vector<int> fires;  // calls made by each dispatch
};

// An entry fires when its position lies above the last cursor and at or below the new one: 800 to
// 1200 passes 1000, 1200 to 1600 does not. A large step back counts as a loop restart and is
// measured from 0, so 5000 to 1500 fires again, while 1900 to 1500, a step of 400, does not. After
// 1200 to 300 the last cursor is 300, so 1100 passes 1000 once more.
const PositionCase kPositions[] = {
    {"PassingFiresOnce", {800, 1200, 1600}, {0, 1, 0}},
    {"ExactPositionFires", {1000, 1000}, {1, 0}},
    {"LoopRestartFiresAgain", {5000, 1500}, {1, 1}},
    {"LoopRestartBelowPositionDoesNot", {5000, 500}, {1, 0}},
    {"BelowWrapThresholdIsNoRestart", {1900, 1500}, {1, 0}},
    {"BackwardsBelowThenPastAgain", {1200, 300, 1100}, {1, 0, 1}},
};

class SoundNotificationPosition : public testing::TestWithParam<PositionCase> {};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PositionCase; without it a failure prints the raw bytes of the struct.
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

TEST_P(SoundNotificationPosition, Fires) {
    const PositionCase& c = GetParam();
    CKolvarSoundEngine engine;
    CKolvarSoundBuffer buffer;
    Recorder target;
    const int id = buffer.AddNotification(&engine, &target, KE_SOUND_NOTIFY_POSITION, 1000, 77);
    ASSERT_EQ(id, 1);
    for (size_t i = 0; i < c.cursors.size(); ++i) {
        target.calls.clear();
        // Dispatch returns 1 whether or not the entry fires, so only the recorded calls tell the
        // two apart.
        EXPECT_EQ(buffer.Dispatch(KE_SOUND_NOTIFY_POSITION, c.cursors[i]), 1);
        // Ends the test on a wrong count, because calls[0] is read below and does not exist in an
        // empty list.
        ASSERT_EQ(static_cast<int>(target.calls.size()), c.fires[i]) << "cursor " << c.cursors[i];
        if (c.fires[i]) {
            EXPECT_EQ(target.calls[0].handler, &buffer);
            EXPECT_EQ(target.calls[0].type, 0u);
            EXPECT_EQ(target.calls[0].id, id);
            EXPECT_EQ(target.calls[0].cursor, c.cursors[i]);
            EXPECT_EQ(target.calls[0].user, 77);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundNotificationPosition, testing::ValuesIn(kPositions),
                         [](const testing::TestParamInfo<PositionCase>& info) { return info.param.name; });

TEST(SoundNotification, TypesAndEntries) {
    CKolvarSoundEngine engine, other;
    CKolvarSoundBuffer buffer, second;
    Recorder target;
    EXPECT_EQ(buffer.AddNotification(nullptr, &target, 0, 0, 0), -1);
    const int stopped = buffer.AddNotification(&engine, &target, KE_SOUND_NOTIFY_STOPPED, 0, 1);
    const int started = buffer.AddNotification(&engine, &target, KE_SOUND_NOTIFY_STARTED, 0, 2);
    // Type 3 is accepted and numbered, yet dispatching it below calls nobody.
    const int unknown = buffer.AddNotification(&engine, &target, 3, 0, 3);
    const int silent = buffer.AddNotification(&engine, nullptr, KE_SOUND_NOTIFY_STARTED, 0, 4);
    // The engine numbers the entries of all its buffers.
    EXPECT_EQ(second.AddNotification(&engine, &target, KE_SOUND_NOTIFY_STOPPED, 0, 5), 5);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(started, 2);
    EXPECT_EQ(unknown, 3);
    EXPECT_EQ(silent, 4);
    // The owner links the buffer to its engine; another engine is refused.
    EXPECT_EQ(buffer.AddNotification(&other, &target, 0, 0, 0), -1);

    buffer.Dispatch(KE_SOUND_NOTIFY_STOPPED, 0);
    buffer.Dispatch(KE_SOUND_NOTIFY_STOPPED, 0);
    buffer.Dispatch(KE_SOUND_NOTIFY_STARTED, 0);
    buffer.Dispatch(3, 0);
    // Four dispatches give three calls: the stop entry fires both times, the start dispatch
    // reaches one target because the other entry's target is null, and type 3 adds none.
    ASSERT_EQ(target.calls.size(), 3u);
    EXPECT_EQ(target.calls[0].id, stopped);
    EXPECT_EQ(target.calls[1].id, stopped);
    EXPECT_EQ(target.calls[2].id, started);

    buffer.RemoveNotification(stopped);
    buffer.RemoveNotification(999);
    target.calls.clear();
    buffer.Dispatch(KE_SOUND_NOTIFY_STOPPED, 0);
    EXPECT_TRUE(target.calls.empty());
    buffer.RemoveAllNotifications();
    buffer.Dispatch(KE_SOUND_NOTIFY_STARTED, 0);
    EXPECT_TRUE(target.calls.empty());
}

// A position entry's last cursor follows only dispatches of its own type.
TEST(SoundNotification, OtherTypesLeaveLastCursor) {
    CKolvarSoundEngine engine;
    CKolvarSoundBuffer buffer;
    Recorder target;
    buffer.AddNotification(&engine, &target, KE_SOUND_NOTIFY_POSITION, 1000, 0);
    buffer.Dispatch(KE_SOUND_NOTIFY_STOPPED, 5000);
    buffer.Dispatch(KE_SOUND_NOTIFY_POSITION, 1200);
    EXPECT_EQ(target.calls.size(), 1u);
}

// Through the engine: a notifying buffer of 3000 frames played in caller-driven mode.
TEST(SoundNotification, StartedAndStoppedAfterTheirMix) {
    soundtest::AlsaSandbox alsa;
    // Must come before Start, which opens the device that this configuration names.
    alsa.UseNull();
    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, KE_SOUND_CALLER_DRIVEN, 0), 1);
    CKolvarSoundBuffer buffer;
    // The size is in bytes: 3000 frames of two 16-bit channels make 12000, more than one period
    // and less than two.
    ASSERT_EQ(buffer.Create(&engine, nullptr, 3000 * 4, KE_SOUND_BUFFER_NOTIFY), 1);
    Recorder target;
    const int at = buffer.AddNotification(&engine, &target, KE_SOUND_NOTIFY_POSITION, 4000, 0);
    const int stop = buffer.AddNotification(&engine, &target, KE_SOUND_NOTIFY_STOPPED, 0, 0);
    const int start = buffer.AddNotification(&engine, &target, KE_SOUND_NOTIFY_STARTED, 0, 0);

    EXPECT_EQ(engine.Pump(), 1);
    EXPECT_TRUE(target.calls.empty());

    buffer.Play(0);
    EXPECT_EQ(engine.Pump(), 1);
    // The cursor moved 2097 frames (8388 bytes): past 4000, then the start.
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(target.calls[0].id, at);
    EXPECT_EQ(target.calls[0].cursor, 8388u);
    EXPECT_EQ(target.calls[1].id, start);
    EXPECT_EQ(target.calls[1].cursor, 0u);

    target.calls.clear();
    EXPECT_EQ(engine.Pump(), 1);  // the data ends inside this period
    // After the first period 903 of the 3000 frames are left. The cursor is back at 0 when the
    // entries are checked, so the position entry stays quiet and the stop is the one call.
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].id, stop);
    EXPECT_EQ(target.calls[0].type, 1u);
    EXPECT_EQ(target.calls[0].cursor, 0u);

    target.calls.clear();
    EXPECT_EQ(engine.Pump(), 1);
    EXPECT_TRUE(target.calls.empty());

    buffer.FreeData();
    engine.Shutdown();
}

}  // namespace
