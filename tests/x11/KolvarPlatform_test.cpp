#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "KolvarPlatform.h"
#include "KolvarString.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string Narrow(const CKolvarString& s)
{
    std::string out(static_cast<size_t>(s.GetLength()), '\0');
    if (!out.empty())
        s.ToAscii(&out[0]);
    return out;
}

class LockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kolvar-lock-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        lock = dir + "/reda_red.lock";
    }
    void TearDown() override
    {
        TearDownChild();
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    // A process id that was in use a moment ago and is free now.
    static int DeadPid()
    {
        pid_t child = fork();
        if (child == 0)
            _exit(0);
        waitpid(child, nullptr, 0);
        return child;
    }
    // A live process running this same executable: a child that waits until the test ends.
    int LiveCopy()
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(hold) != 0)
            return -1;
        child = fork();
        if (child == 0) {
            close(ready[0]);
            close(hold[1]);
            char c;
            (void)!write(ready[1], "r", 1);
            (void)!read(hold[0], &c, 1);
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        char c;
        (void)!read(ready[0], &c, 1);
        close(ready[0]);
        return child;
    }
    void TearDownChild()
    {
        if (child > 0) {
            close(hold[1]);
            waitpid(child, nullptr, 0);
            child = -1;
        }
    }
    std::string dir;
    std::string lock;
    pid_t child = -1;
    int hold[2] = {-1, -1};
};

TEST_F(LockTest, MissingFileIsTakenWithOwnPid)
{
    EXPECT_EQ(KE_CheckRunningInstanceAt(lock.c_str()), 0);
    EXPECT_EQ(ReadAll(lock), std::to_string(getpid()));
}

TEST_F(LockTest, LiveCopyOfTheProgramHoldsTheLock)
{
    std::string live = std::to_string(LiveCopy());
    WriteAll(lock, live);
    EXPECT_EQ(KE_CheckRunningInstanceAt(lock.c_str()), 1);
    EXPECT_EQ(ReadAll(lock), live);
}

// Any live process used to hold the lock, so a lock file saying "1", or naming an id since taken by
// some other program, kept the game from ever starting.
TEST_F(LockTest, LiveProcessOfAnotherProgramIsNoLock)
{
    for (const std::string& text : {std::string("1"), std::to_string(getppid())}) {
        WriteAll(lock, text);
        EXPECT_EQ(KE_CheckRunningInstanceAt(lock.c_str()), 0) << "lock text '" << text << "'";
        EXPECT_EQ(ReadAll(lock), std::to_string(getpid())) << "lock text '" << text << "'";
    }
}

TEST_F(LockTest, StaleOrUnreadableContentIsTakenOver)
{
    const std::string cases[] = {
        std::to_string(DeadPid()),  // a process that has ended
        "",                         // nothing
        "abc",                      // no number
        "0",                        // not a process
        "-1",
        "99999999999999999999",     // beyond any process id
        std::to_string(getpid()),   // our own id: an earlier holder of our pid
    };
    for (const std::string& text : cases) {
        WriteAll(lock, text);
        EXPECT_EQ(KE_CheckRunningInstanceAt(lock.c_str()), 0) << "lock text '" << text << "'";
        EXPECT_EQ(ReadAll(lock), std::to_string(getpid())) << "lock text '" << text << "'";
    }
}

TEST_F(LockTest, LeadingSpaceAndTrailingTextStillNameTheProcess)
{
    std::string text = "  " + std::to_string(LiveCopy()) + "\nrest";
    WriteAll(lock, text);
    EXPECT_EQ(KE_CheckRunningInstanceAt(lock.c_str()), 1);
}

TEST_F(LockTest, LinkIsNeitherFollowedNorWrittenThrough)
{
    // A link planted in the shared folder: one to a file naming a live process, one to a file the
    // attacker wants overwritten. Neither counts as a lock, neither target changes.
    std::string target = dir + "/target";
    const std::string live = std::to_string(LiveCopy());
    WriteAll(target, live);
    ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
    EXPECT_EQ(KE_CheckRunningInstanceAt(lock.c_str()), 0);
    EXPECT_EQ(ReadAll(target), live);
    struct stat st;
    ASSERT_EQ(lstat(lock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadAll(lock), std::to_string(getpid()));

    unlink(lock.c_str());
    std::string dangling = dir + "/not-yet";
    ASSERT_EQ(symlink(dangling.c_str(), lock.c_str()), 0);
    EXPECT_EQ(KE_CheckRunningInstanceAt(lock.c_str()), 0);
    EXPECT_NE(access(dangling.c_str(), F_OK), 0);
    EXPECT_EQ(ReadAll(lock), std::to_string(getpid()));
}

TEST_F(LockTest, UnwritableLockRunsWithoutOne)
{
    std::string nowhere = dir + "/missing-folder/reda_red.lock";
    EXPECT_EQ(KE_CheckRunningInstanceAt(nowhere.c_str()), 0);
    EXPECT_NE(access(nowhere.c_str(), F_OK), 0);
}

TEST_F(LockTest, DirectoryInThePlaceOfTheLockIsNoLock)
{
    ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
    EXPECT_EQ(KE_CheckRunningInstanceAt(lock.c_str()), 0);
}

TEST(KolvarPlatform, ResolveAppPathIsNextToTheExecutable)
{
    const std::string expected = std::string(KOLVAR_BINARY_DIR) + "/tests/x11/ruvuvovavo.kmp";
    for (const char* name : {"ruvuvovavo.kmp", "\\ruvuvovavo.kmp"}) {
        CKolvarString out;
        KE_ResolveAppPath(out, CKolvarString(name));
        EXPECT_EQ(Narrow(out), expected) << name;
    }
    CKolvarString out("kept/");
    KE_ResolveAppPath(out, CKolvarString("\\\\x"));
    EXPECT_EQ(Narrow(out), std::string(KOLVAR_BINARY_DIR) + "/tests/x11/\\x");
}

// The output read as the input: the executable's directory must not be written over the name first.
TEST(KolvarPlatform, ResolveAppPathInPlace)
{
    const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/tests/x11/";
    for (const char* name : {"ruvuvovavo.kmp", "\\ruvuvovavo.kmp", ""}) {
        CKolvarString path(name);
        KE_ResolveAppPath(path, path);
        EXPECT_EQ(Narrow(path), dir + (name[0] == '\\' ? name + 1 : name)) << name;
    }
}

namespace {
int g_slept[8];
int g_sleeps;
void RecordSleep(int ms)
{
    if (g_sleeps < 8)
        g_slept[g_sleeps++] = ms;
}
}  // namespace

TEST(KolvarPlatform, SleepGoesThroughTheSeam)
{
    g_sleeps = 0;
    KE_SetSleepForTesting(RecordSleep);
    KE_Sleep(250);
    KE_Sleep(0);
    KE_SetSleepForTesting(nullptr);
    ASSERT_EQ(g_sleeps, 2);
    EXPECT_EQ(g_slept[0], 250);
    EXPECT_EQ(g_slept[1], 0);
    // The real sleep of nothing or less returns at once.
    KE_Sleep(-5);
    KE_Sleep(0);
}

TEST(KolvarPlatform, FlagsAndCapabilities)
{
    KE_SetPlatformFlags(2 | 1);
    EXPECT_EQ(KE_GetPlatformFlags(), 3);
    EXPECT_EQ(KE_SupportsRightToLeftText(), 1);
}

}  // namespace
