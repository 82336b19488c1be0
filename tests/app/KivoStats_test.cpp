/*
 * Runs the stats store against real files in a scratch folder. A script tool writes stats.dat in a
 * known layout or dumps it as text, so what the store loads and saves is judged by something other
 * than the store itself. The fake host hands the store its folder; Init reads the file found
 * there, Load reads it again on request, and Save writes the entries back. Later tests cover
 * damaged input, failed opens, the file mode and a process killed in the middle of saving.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AppTestSupport.h"
#include "KivoAtomicFile.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

class KivoStatsTest : public ::testing::Test {
protected:
    KivoStatsTest() : m_host(m_scratch.Path()) {}

    std::string StatsPath() const { return m_scratch.Path("stats.dat"); }

    // Writes stats.dat with the fixture writer: entries and then writer options.
    void WriteFixture(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"write", StatsPath()};
        all.insert(all.end(), args.begin(), args.end());
        // A fatal assertion leaves only this helper. The calling test is marked as failed but goes
        // on running.
        ASSERT_EQ(RunFixtureTool("stats_fixture.py", all), 0);
    }
    std::string Dump()
    {
        std::string out;
        EXPECT_EQ(RunFixtureTool("stats_fixture.py", {"dump", StatsPath()}, &out), 0);
        return out;
    }

    // Must stay declared before m_host: members are built in declaration order, and the host's
    // constructor takes the scratch path.
    CScratchFolder m_scratch;
    CFakePlatformHost m_host;
    CKivoStats m_stats;
};

TEST_F(KivoStatsTest, SettersResetTheOtherFieldsAndReadersIgnoreTheType)
{
    CKivoStat stat(CKolvarString(L"x"));
    EXPECT_EQ(stat.GetType(), 0);
    // The text is set first so that the SetBool after it has something to clear.
    stat.SetString(CKolvarString(L"text"));
    stat.SetBool(1);
    EXPECT_EQ(stat.GetType(), CKivoStat::TYPE_FLAG);
    EXPECT_EQ(stat.GetBool(), 1);
    EXPECT_EQ(stat.GetString().GetLength(), 0);
    stat.SetInt(42);
    // A flag read from an entry that is an int reads the flag field: 0.
    EXPECT_EQ(stat.GetBool(), 0);
    EXPECT_EQ(stat.GetInt(), 42);
    stat.SetRaw(-7);
    EXPECT_EQ(stat.GetType(), CKivoStat::TYPE_RAW);
    EXPECT_EQ(stat.GetInt(), 0);
    EXPECT_EQ(stat.GetRaw(), -7);
}

TEST_F(KivoStatsTest, AllFourTypesLoadAndSaveByteForByte)
{
    // Each entry is type:name=value, with 0 for an int, 1 for a flag, 2 for a string and 3 for a
    // raw value. The list covers negative numbers, non-ASCII text, an empty value, a name with a
    // space and the largest 32-bit int.
    WriteFixture({"1:__Kivo_Sounds_Mute=1", "0:__Kivo_Sounds_Volume=-2500", "2:__Kivo_ThemeName=devudizu-rizad",
                  "3:__Kivo_Raw=-123456", "2:__Kivo_Login=Päivi \U0001F600", "2:empty value=",
                  "0:__Kivo_TimesLaunched=2147483647"});
    const std::vector<uint8_t> original = ReadBytes(StatsPath());
    m_stats.Init(&m_host);
    ASSERT_EQ(m_stats.GetCount(), 7);
    EXPECT_EQ(m_stats.FindStat(CKolvarString(L"__Kivo_Sounds_Mute"))->GetBool(), 1);
    EXPECT_EQ(m_stats.FindStat(CKolvarString(L"__Kivo_Sounds_Volume"))->GetInt(), -2500);
    CKivoStat* theme = m_stats.FindStat(CKolvarString(L"__Kivo_ThemeName"));
    EXPECT_EQ(theme->GetType(), CKivoStat::TYPE_STRING);
    EXPECT_EQ(Narrow(theme->GetString()), "devudizu-rizad");
    EXPECT_EQ(m_stats.FindStat(CKolvarString(L"__Kivo_Raw"))->GetRaw(), -123456);
    // "Päivi " gives 6 units and the emoji 2 more, which makes 8.
    EXPECT_EQ(m_stats.FindStat(CKolvarString(L"__Kivo_Login"))->GetString().GetLength(), 8); // a surrogate pair
    EXPECT_EQ(m_stats.FindStat(CKolvarString(L"__Kivo_sounds_mute")), nullptr); // case counts

    // With the loaded file gone, the bytes compared below can only come from Save.
    unlink(StatsPath().c_str());
    ASSERT_EQ(m_stats.Save(), KE_OK);
    EXPECT_EQ(ReadBytes(StatsPath()), original);
}

TEST_F(KivoStatsTest, EmptyNamesAreNotWrittenAndDuplicatesAreKeptFirstWins)
{
    m_stats.Init(&m_host);
    EXPECT_EQ(m_stats.GetCount(), 0);
    m_stats.AddStat(CKolvarString(L"dup"))->SetInt(1);
    // The entry without a name lives in memory only; the dump below shows just the two "dup"
    // lines.
    m_stats.AddStat(CKolvarString())->SetInt(5);
    m_stats.AddStat(CKolvarString(L"dup"))->SetString(CKolvarString(L"second"));
    ASSERT_EQ(m_stats.Save(), KE_OK);
    EXPECT_EQ(Dump(), "0:dup=1\n2:dup=second\n");

    CKivoStats again;
    EXPECT_EQ(again.Init(&m_host), KE_OK);
    ASSERT_EQ(again.GetCount(), 2);
    // Comparing addresses proves that the lookup stops at the first entry, as both carry the same
    // name.
    EXPECT_EQ(again.FindStat(CKolvarString(L"dup")), again.GetAt(0));
    EXPECT_EQ(again.FindStat(CKolvarString(L"dup"))->GetInt(), 1);
}

TEST_F(KivoStatsTest, DamagedFilesGiveAStatus)
{
    struct Case {
        const char* what;
        std::vector<std::string> fixture;
        int status;
        int countAfter; // entries in the store afterwards; it held one entry "keep" before
    };
    // A refused version leaves the old entry in place. Once entries are being read the old one is
    // gone, and only those read whole remain: "string value cut short" keeps a and drops b, giving
    // 1, while "int value cut short" loses its only entry, giving 0. An unknown type still adds
    // its entry, so that row ends with 2.
    const std::vector<Case> cases = {
        {"version 2", {"0:a=1", "--version", "2"}, KE_UNSUPPORTED, 1},
        {"version 0", {"0:a=1", "--version", "0"}, KE_UNSUPPORTED, 1},
        {"count 0 clears", {"--count", "0"}, KE_OK, 0},
        {"count beyond the file", {"0:a=1", "--count", "1000000"}, KE_BAD_FORMAT, 1},
        {"negative count", {"0:a=1", "--count", "-1"}, KE_BAD_FORMAT, 1},
        {"name length 2^31", {"0:a=1", "--name-length", "2147483648"}, KE_BAD_FORMAT, 0},
        {"name length beyond the file", {"0:a=1", "--name-length", "1000"}, KE_BAD_FORMAT, 0},
        {"string value cut short", {"0:a=1", "2:b=some text", "--cut", "3"}, KE_BAD_FORMAT, 1},
        {"int value cut short", {"0:a=1", "--cut", "1"}, KE_BAD_FORMAT, 0},
        {"type cut short", {"0:a=1", "--cut", "5"}, KE_BAD_FORMAT, 0},
        {"count cut short", {"--cut", "1"}, KE_BAD_FORMAT, 1},
        {"unknown type reads no value", {"0:a=1", "7:odd="}, KE_OK, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CKivoStats stats;
        stats.Init(&m_host);
        // From the second case on, Init loads the file the case before it left behind, so the
        // store is emptied before "keep" goes in.
        stats.Clear();
        stats.AddStat(CKolvarString(L"keep"))->SetInt(9);
        WriteFixture(c.fixture);
        EXPECT_EQ(stats.Load(), c.status);
        EXPECT_EQ(stats.GetCount(), c.countAfter);
        if (c.status == KE_UNSUPPORTED) {
            EXPECT_EQ(stats.FindStat(CKolvarString(L"keep"))->GetInt(), 9);
        }
    }
}

TEST_F(KivoStatsTest, MissingFileOrFolderGivesTheOpenStatus)
{
    // Init accepts a missing file as a fresh start, while a direct Load reports it.
    EXPECT_EQ(m_stats.Init(&m_host), KE_OK);
    EXPECT_EQ(m_stats.Load(), KE_CANNOT_OPEN);
    m_stats.AddStat(CKolvarString(L"a"))->SetInt(1);
    CFakePlatformHost gone(m_scratch.Path("no/such/folder"));
    CKivoStats stats;
    stats.Init(&gone);
    stats.AddStat(CKolvarString(L"a"))->SetInt(1);
    EXPECT_EQ(stats.Save(), KE_CANNOT_OPEN);
    EXPECT_EQ(stats.GetCount(), 1);
    // Without Init there is no host to give a folder, so both calls fail before any file is
    // opened.
    CKivoStats orphan;
    EXPECT_EQ(orphan.Load(), KE_SYSTEM_FAILED);
    EXPECT_EQ(orphan.Save(), KE_SYSTEM_FAILED);
}

TEST_F(KivoStatsTest, SaveReplacesTheFileWithMode0600)
{
    WriteBytes(StatsPath(), {1, 2, 3});
    chmod(StatsPath().c_str(), 0644);
    // A link planted at the temporary name is not followed.
    const std::string victim = m_scratch.Path("victim");
    WriteBytes(victim, {9});
    ASSERT_EQ(symlink(victim.c_str(), (StatsPath() + ".tmp").c_str()), 0);
    m_stats.Init(&m_host);
    m_stats.AddStat(CKolvarString(L"__Kivo_UserName"))->SetString(CKolvarString(L"player"));
    EXPECT_EQ(m_stats.Save(), KE_CANNOT_OPEN);
    EXPECT_EQ(ReadBytes(victim), std::vector<uint8_t>{9});
    unlink((StatsPath() + ".tmp").c_str());

    ASSERT_EQ(m_stats.Save(), KE_OK);
    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat st {};
    ASSERT_EQ(stat(StatsPath().c_str(), &st), 0);
    // The replaced file had 0644, so the mode is not carried over from it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Dump(), "2:__Kivo_UserName=player\n");
    EXPECT_NE(access((StatsPath() + ".tmp").c_str(), F_OK), 0);
}

// A process killed at any moment of a save loop leaves either the old or the new file, whole.
TEST_F(KivoStatsTest, KillDuringSaveLeavesOldOrNewContent)
{
    // Two contents of different sizes, so a torn or truncated write could not pass for either.
    auto fill = [](CKivoStats& stats, int which) {
        stats.Clear();
        const int n = which ? 400 : 150;
        for (int i = 0; i < n; ++i) {
            CKolvarString name;
            name.Format(L"__Kivo_Entry_%d_%d", which, i);
            stats.AddStat(name)->SetString(CKolvarString(which ? L"the second content" : L"first"));
        }
    };
    std::vector<uint8_t> contents[2];
    m_stats.Init(&m_host);
    // The loop ends with the second content on disk, so even a kill before the child's first save
    // finds a whole file.
    for (int which = 0; which < 2; ++which) {
        fill(m_stats, which);
        ASSERT_EQ(m_stats.Save(), KE_OK);
        contents[which] = ReadBytes(StatsPath());
    }
    for (int round = 0; round < 40; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never leaves its loop and ends only by the signal, so it never runs the rest
        // of the test.
        if (child == 0) {
            CKivoStats stats;
            stats.Init(&m_host);
            for (int i = 0;; ++i) {
                fill(stats, i & 1);
                stats.Save();
            }
        }
        // The delay runs from 2000 microseconds in round 0 to 20000 in round 12 and then starts
        // over, so the kills land at different points of the save loop.
        usleep(2000 + 1500 * (round % 13));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting reaps the child and makes sure it is gone before the file is read.
        waitpid(child, &status, 0);
        const std::vector<uint8_t> now = ReadBytes(StatsPath());
        ASSERT_TRUE(now == contents[0] || now == contents[1]) << "round " << round << ": " << now.size() << " bytes";
    }
}

TEST(KivoAtomicFileTest, RefusesBadArguments)
{
    EXPECT_EQ(KivoWriteFileAtomically(CKolvarString(), "x", 1, 0600), KE_BAD_ARGUMENT);
    // A null buffer is refused here together with a size of 1, so there would be a byte to read
    // from it.
    EXPECT_EQ(KivoWriteFileAtomically(CKolvarString(L"/tmp/x"), nullptr, 1, 0600), KE_BAD_ARGUMENT);
}

} // namespace
