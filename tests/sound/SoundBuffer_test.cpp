// Sound buffers: creation, silence, cursor clamping, locking, duplicates and 3-D parameters.
#include <gtest/gtest.h>

#include "KolvarMatrix4.h"
#include "KolvarSoundEngine.h"
#include "SoundTestSupport.h"

namespace {

// Drives CKolvarSoundBuffer through its public calls and checks the status each returns: 1 for
// success, 2 for a refused argument, 8 for removing something that is not registered, 1000 for a
// buffer already locked. A test declares its engine before its buffers, so the buffers are
// destroyed first, and describes their data with a format built here. Sample bytes are reached
// through Lock, and the same pointer and size go back through Unlock before that buffer can be
// locked or cleared again. One test starts the engine; the others use it as it is constructed.
CKolvarSoundFormat Format(unsigned int rate, unsigned int bits, unsigned int channels) {
    CKolvarSoundFormat f;
    f.Set(rate, bits, channels);
    return f;
}

// Unsigned 8-bit samples rest at their midpoint, 128, while signed 16-bit samples rest at 0, so
// the expected byte depends on bits and not on channels.
struct SilenceCase {
    unsigned int bits, channels;
    int silence;
};

TEST(SoundBuffer, NewDataIsSilence) {
    const SilenceCase cases[] = {{8, 1, 128}, {8, 2, 128}, {16, 1, 0}, {16, 2, 0}};
    CKolvarSoundEngine engine;
    for (const SilenceCase& c : cases) {
        CKolvarSoundBuffer buffer;
        CKolvarSoundFormat f = Format(22050, c.bits, c.channels);
        // The size 999 is no whole number of 16-bit samples, yet Lock must report it unrounded and
        // the odd last byte must hold silence too.
        ASSERT_EQ(buffer.Create(&engine, &f, 999, 0), 1);
        void* data = nullptr;
        unsigned int size = 0;
        // The final 1 asks for the whole buffer, so the offset and size of 0 do not limit the
        // range; a final 0 locks just the range given.
        ASSERT_EQ(buffer.Lock(0, 0, &data, &size, 1), 1);
        ASSERT_EQ(size, 999u);
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (unsigned int i = 0; i < size; ++i) ASSERT_EQ(bytes[i], c.silence) << c.bits << " " << i;
        buffer.Unlock(data, size);
        EXPECT_EQ(buffer.GetVolume(), 100);
        EXPECT_EQ(buffer.GetPan(), 0);
        EXPECT_EQ(buffer.IsPlaying(), 0);
        EXPECT_EQ(buffer.GetFrequency(), 22050u);
        buffer.FreeData();
    }
}

TEST(SoundBuffer, CreateNeedsAnEngine) {
    CKolvarSoundBuffer buffer;
    EXPECT_EQ(buffer.Create(nullptr, nullptr, 16, 0), 2);
    EXPECT_EQ(buffer.CreateDuplicate(nullptr), 2);
    // The orphan was never created and so has no engine to hand on: a non-null original is not
    // enough.
    CKolvarSoundBuffer orphan;
    EXPECT_EQ(buffer.CreateDuplicate(&orphan), 2);
}

TEST(SoundBuffer, NullFormatTakesEngineOutput) {
    soundtest::AlsaSandbox alsa;
    alsa.UseNull();
    CKolvarSoundEngine engine;
    // A null format can only be filled in from an engine that already has an output format, so
    // Start comes before Create. The sandbox is declared first and therefore outlives the engine.
    ASSERT_EQ(engine.Start(nullptr, 22050, 8, 1, 0, KE_SOUND_CALLER_DRIVEN, 0), 1);
    CKolvarSoundBuffer buffer;
    ASSERT_EQ(buffer.Create(&engine, nullptr, 64, 0), 1);
    EXPECT_EQ(buffer.GetFormat()->rate, 22050u);
    EXPECT_EQ(buffer.GetFormat()->bits, 8u);
    EXPECT_EQ(buffer.GetFormat()->channels, 1u);
    buffer.FreeData();
    engine.Shutdown();
}

TEST(SoundBuffer, CreateTwiceReplacesAndRegistersOnce) {
    CKolvarSoundEngine engine;
    CKolvarSoundBuffer buffer;
    CKolvarSoundFormat f = Format(44100, 16, 2);
    ASSERT_EQ(buffer.Create(&engine, &f, 4000, KE_SOUND_BUFFER_NOTIFY), 1);
    buffer.Play(1);
    ASSERT_EQ(buffer.Create(&engine, &f, 8000, 0), 1);  // the first data is freed (leak check)
    EXPECT_EQ(buffer.GetSize(), 8000u);
    EXPECT_EQ(buffer.IsPlaying(), 0);
    // The second Create passed no notify flag, so the listener entry made by the first must be
    // gone.
    EXPECT_EQ(engine.RemoveListener(&buffer), 8);
    // Removing once succeeds and removing again finds nothing; had the second Create added another
    // entry, both calls would return 1.
    EXPECT_EQ(engine.RemoveSource(&buffer), 1);
    EXPECT_EQ(engine.RemoveSource(&buffer), 8);
}

TEST(SoundBuffer, FreeDataUnregisters) {
    CKolvarSoundEngine engine;
    CKolvarSoundBuffer buffer;
    CKolvarSoundFormat f = Format(44100, 16, 2);
    // The notify flag makes the buffer a listener as well as a source, which gives FreeData two
    // registrations to undo.
    ASSERT_EQ(buffer.Create(&engine, &f, 4000, KE_SOUND_BUFFER_NOTIFY), 1);
    buffer.FreeData();
    EXPECT_EQ(engine.RemoveSource(&buffer), 8);
    EXPECT_EQ(engine.RemoveListener(&buffer), 8);
    EXPECT_EQ(buffer.GetSize(), 0u);
}

TEST(SoundBuffer, SetPositionClamps) {
    CKolvarSoundEngine engine;
    CKolvarSoundBuffer buffer, empty;
    CKolvarSoundFormat f = Format(44100, 16, 2);
    ASSERT_EQ(buffer.Create(&engine, &f, 4000, 0), 1);
    ASSERT_EQ(empty.Create(&engine, &f, 0, 0), 1);
    // Positions are bytes from 0 to size - 1, so 4000 becomes 3999 and -8 becomes 0. They are not
    // rounded to the 4-byte frame: 5 stays 5.
    const int cases[][2] = {{0, 0}, {5, 5}, {3999, 3999}, {4000, 3999}, {100000, 3999}, {-8, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(buffer.SetPosition(c[0]), 1);
        EXPECT_EQ(buffer.GetPosition(), c[1]) << c[0];
    }
    // With no data there is no last byte, and size - 1 would fall below zero; the cursor has to
    // stay at 0.
    empty.SetPosition(10);
    EXPECT_EQ(empty.GetPosition(), 0);
    buffer.FreeData();
    empty.FreeData();
}

TEST(SoundBuffer, LockIsExclusive) {
    CKolvarSoundEngine engine;
    CKolvarSoundBuffer buffer;
    CKolvarSoundFormat f = Format(44100, 16, 2);
    ASSERT_EQ(buffer.Create(&engine, &f, 4000, 0), 1);
    void* data = nullptr;
    unsigned int size = 0;
    // A missing output pointer is refused before the lock is taken, otherwise the valid Lock below
    // would get 1000.
    EXPECT_EQ(buffer.Lock(0, 0, nullptr, &size, 1), 2);
    EXPECT_EQ(buffer.Lock(0, 0, &data, nullptr, 1), 2);
    ASSERT_EQ(buffer.Lock(100, 200, &data, &size, 0), 1);
    EXPECT_EQ(size, 200u);
    // Both outputs start with non-zero values, so the checks prove that a refused Lock resets them
    // itself.
    void* again = &size;
    unsigned int againSize = 7;
    EXPECT_EQ(buffer.Lock(0, 0, &again, &againSize, 1), 1000);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(againSize, 0u);
    // Clear writes to the same bytes and so is refused while a lock is held.
    EXPECT_EQ(buffer.Clear(), 1000);
    buffer.Unlock(data, size);
    EXPECT_EQ(buffer.Clear(), 1);
    // A range beyond the data is refused and leaves the buffer unlocked.
    EXPECT_EQ(buffer.Lock(3900, 200, &data, &size, 0), 2);
    // In 32 bits 0xfffffff0 + 0x20 wraps to 0x10, which a plain test of offset plus size against
    // 4000 would accept.
    EXPECT_EQ(buffer.Lock(0xfffffff0u, 0x20, &data, &size, 0), 2);
    // 3900 + 100 ends exactly at 4000, the largest range that fits.
    EXPECT_EQ(buffer.Lock(3900, 100, &data, &size, 0), 1);
    buffer.Unlock(data, size);
    buffer.FreeData();
}

TEST(SoundBuffer, ClearWritesSilence) {
    CKolvarSoundEngine engine;
    CKolvarSoundBuffer buffer;
    CKolvarSoundFormat f = Format(22050, 8, 1);
    ASSERT_EQ(buffer.Create(&engine, &f, 100, 0), 1);
    // New data is already silent, so it is overwritten with 7 first; otherwise a Clear that did
    // nothing would pass.
    soundtest::Fill(buffer, [](unsigned int, unsigned int) { return 7; });
    ASSERT_EQ(buffer.Clear(), 1);
    void* data = nullptr;
    unsigned int size = 0;
    ASSERT_EQ(buffer.Lock(0, 0, &data, &size, 1), 1);
    for (unsigned int i = 0; i < size; ++i) ASSERT_EQ(static_cast<unsigned char*>(data)[i], 128);
    buffer.Unlock(data, size);
    buffer.FreeData();
}

TEST(SoundBuffer, DuplicateSharesDataWithItsOwnControls) {
    CKolvarSoundEngine engine;
    CKolvarSoundBuffer original, duplicate;
    CKolvarSoundFormat f = Format(22050, 16, 1);
    ASSERT_EQ(original.Create(&engine, &f, 4000, KE_SOUND_BUFFER_NOTIFY), 1);
    // The original's controls and cursor are moved off their defaults so that any value copied
    // into the duplicate would show.
    original.SetVolume(10);
    original.SetPan(-70);
    original.SetPosition(100);
    ASSERT_EQ(duplicate.CreateDuplicate(&original), 1);
    EXPECT_EQ(duplicate.GetVolume(), 100);
    EXPECT_EQ(duplicate.GetPan(), 0);
    EXPECT_EQ(duplicate.GetPosition(), 0);
    EXPECT_EQ(duplicate.GetSize(), 4000u);
    EXPECT_EQ(duplicate.GetFrequency(), 22050u);
    EXPECT_EQ(duplicate.GetFlags(), static_cast<unsigned int>(KE_SOUND_BUFFER_NOTIFY));
    void* a = nullptr;
    void* b = nullptr;
    unsigned int sa = 0, sb = 0;
    ASSERT_EQ(original.Lock(0, 0, &a, &sa, 1), 1);
    // The lock belongs to each buffer object and not to the shared bytes: the duplicate can be
    // locked while the original still is.
    ASSERT_EQ(duplicate.Lock(0, 0, &b, &sb, 1), 1);
    EXPECT_EQ(a, b);
    original.Unlock(a, sa);
    duplicate.Unlock(b, sb);
    // The shared data goes with the original, once.
    duplicate.FreeData();
    original.FreeData();
}

TEST(SoundBuffer, ThreeDDefaults) {
    CKolvarSoundEngine engine;
    CKolvarSoundBuffer buffer;
    CKolvarSoundFormat f = Format(44100, 16, 1);
    ASSERT_EQ(buffer.Create(&engine, &f, 100, KE_SOUND_BUFFER_3D), 1);
    CKolvarSound3DParams p;
    // Values other than the defaults go in first, so the checks after Reset3D cannot pass by
    // leaving the parameters alone.
    p.minDistance = 1;
    p.orientation.Set(5, 5, 5);
    ASSERT_EQ(buffer.Set3DParameters(p), 1);
    ASSERT_EQ(buffer.Reset3D(), 1);
    CKolvarSound3DParams q;
    // An impossible distance marks the output, showing that Get3DParameters really fills it.
    q.minDistance = -1;
    EXPECT_EQ(buffer.Get3DParameters(nullptr), 2);
    ASSERT_EQ(buffer.Get3DParameters(&q), 1);
    EXPECT_EQ(q.minDistance, 20.0f);
    EXPECT_EQ(q.maxDistance, 100.0f);
    EXPECT_EQ(q.dopplerFactor, 1.0f);
    EXPECT_EQ(q.coneInsideAngle, 360);
    EXPECT_EQ(q.coneOutsideAngle, 360);
    EXPECT_EQ(q.coneOutsideVolume, 0);
    EXPECT_EQ(q.position.x, 0.0f);
    EXPECT_EQ(q.velocity.z, 0.0f);
    EXPECT_EQ(q.orientation.z, 1.0f);
    EXPECT_EQ(q.orientation.x, 0.0f);
    buffer.FreeData();
}

TEST(SoundBuffer, ListenerRelativePosition) {
    CKolvarSoundEngine engine;
    CKolvarSoundBuffer buffer;
    CKolvarSoundFormat f = Format(44100, 16, 1);
    ASSERT_EQ(buffer.Create(&engine, &f, 100, KE_SOUND_BUFFER_3D), 1);
    CKolvarMatrix4 sound, listener;
    // Indexes 0, 5, 10 and 15 are the diagonal, so both matrices start as identity; elements 12 to
    // 14 hold the translation.
    for (int i = 0; i < 16; ++i) sound.m[i] = listener.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    sound.m[12] = 4;
    sound.m[13] = 5;
    sound.m[14] = 6;
    listener.m[12] = 4;
    listener.m[13] = 5;
    listener.m[14] = 6;
    CKolvarVector3 v(1, 2, 3);
    CKolvarSound3DParams p;
    // Equal translations and equal velocities must cancel to zero. The small whole numbers are
    // exact in float, which allows comparing without a tolerance.
    ASSERT_EQ(buffer.SetListenerRelativePosition(v, sound, v, listener), 1);
    buffer.Get3DParameters(&p);
    EXPECT_EQ(p.position.x, 0.0f);
    EXPECT_EQ(p.position.y, 0.0f);
    EXPECT_EQ(p.position.z, 0.0f);
    EXPECT_EQ(p.velocity.x, 0.0f);
    EXPECT_EQ(p.velocity.y, 0.0f);
    EXPECT_EQ(p.velocity.z, 0.0f);

    // The listener turned a quarter round z (rows 0 and 1 swapped): relative velocity (1, 0, 0)
    // becomes (0, 1, 0) in its frame; the position is the difference of the translations.
    listener.m[0] = 0;
    listener.m[1] = 1;
    listener.m[4] = 1;
    listener.m[5] = 0;
    listener.m[12] = 1;
    CKolvarVector3 still(0, 2, 3);
    ASSERT_EQ(buffer.SetListenerRelativePosition(v, sound, still, listener), 1);
    buffer.Get3DParameters(&p);
    // The x translations give 4 - 1 = 3. Were the offset put through the listener's rows as the
    // velocity is, the 3 would appear in y.
    EXPECT_EQ(p.position.x, 3.0f);
    EXPECT_EQ(p.velocity.x, 0.0f);
    EXPECT_EQ(p.velocity.y, 1.0f);
    EXPECT_EQ(p.velocity.z, 0.0f);
    buffer.FreeData();
}

}  // namespace
