/*
 * Tests the achievement station against real files: definition packs built by the pack tool, an
 * ach.dat written by the Python fixture tool, and PNG icons. The fixture gives each test its own
 * user folder, where the host places ach.dat, and a program folder for the pack. A test writes its
 * files first and then calls Init, which reads both the definitions and the saved unlocks. Later
 * tests cover observers, group removal and the pack that the build produces.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "AppTestSupport.h"
#include "KivoAchievementStation.h"
#include "KolvarDateTime.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarSurface.h"

namespace {

// Init and FindGroup must be given the same id, so both fixture helpers use this one.
const int kGameId = 17;

// Assigns the fields directly, so nothing is carried or range-checked. Months count from 0:
// Time(2011, 2, 5, ...) is 5 March, and month 11 is December.
CKolvarDateTime Time(int year, int month, int day, int hour, int minute, int second)
{
    CKolvarDateTime t;
    t.m_year = year;
    t.m_month = month;
    t.m_day = day;
    t.m_hour = hour;
    t.m_minute = minute;
    t.m_second = second;
    return t;
}

// Flattens a group to one string, so a single comparison covers count, order and all four texts.
// Id 7 named "Seen" with nothing else gives "7|Seen||;". A null group gives the same empty string
// as a group without entries.
std::string Describe(const CKivoAchievementGroup* group)
{
    std::string out;
    for (int i = 0; group && i < group->GetCount(); ++i) {
        const CKivoAchievement* a = group->GetAt(i);
        out += std::to_string(a->GetId()) + "|" + Narrow(a->GetName()) + "|" + Narrow(a->GetDescription()) + "|" +
               Narrow(a->GetIconSurfaceName()) + ";";
    }
    return out;
}

class KivoAchievementStationTest : public ::testing::Test {
protected:
    // m_host takes its path from m_user, which works because m_user is declared, and so
    // constructed, before it. Destruction runs in reverse, so the station goes before the host and
    // the folders it was given.
    KivoAchievementStationTest() : m_host(m_user.Path()) {}

    std::string PackPath() const { return m_program.Path("achievements.kmp"); }
    // Replaces the whole pack with one holding this text. A station that has already run Init
    // keeps what it read, so the tests call this before Init.
    void Definitions(const std::string& text, bool bom = true)
    {
        BuildPack(PackPath(), "/ach_EN.txt", Utf16Bytes(text, bom));
    }
    std::string AchDat() const { return m_user.Path("ach.dat"); }
    // Each entry argument is id:year:month:day:hour:minute:second, with options such as --cut
    // after it. The file lands where the host points the station, so it must be written before
    // Init to have an effect.
    void WriteAchDat(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"write", AchDat()};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_EQ(RunFixtureTool("ach_fixture.py", all), 0);
    }
    // Builds the expected bytes in the program folder, leaving the station's own ach.dat
    // untouched. The check is an EXPECT because ASSERT macros need a function returning void.
    std::vector<uint8_t> Fixture(const std::vector<std::string>& args)
    {
        const std::string path = m_program.Path("expected.dat");
        std::vector<std::string> all = {"write", path};
        all.insert(all.end(), args.begin(), args.end());
        EXPECT_EQ(RunFixtureTool("ach_fixture.py", all), 0);
        return ReadBytes(path);
    }
    int Init() { return m_station.Init(&m_host, kGameId, CKolvarString(PackPath().c_str())); }
    CKivoAchievementGroup* Group() { return m_station.FindGroup(kGameId); }

    CScratchFolder m_user;
    CScratchFolder m_program;
    CFakePlatformHost m_host;
    CKivoAchievementStation m_station;
};

TEST_F(KivoAchievementStationTest, DefinitionGrammar)
{
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // Each text is paired with its Describe result. In "achievement 12 oops achievement 13 ...",
    // "oops" stands where the brace belongs, so 12 is dropped and reading resumes in time to find
    // 13. An id token of "x-12y" gives -12, and "none", having no digits, gives 0.
    const std::vector<Case> cases = {
        {"line feeds", "achievement 3\n{\n name \"First\"\n description \"Do it\"\n surfaceName \"/a3.png\"\n}\n",
         "3|First|Do it|/a3.png;"},
        {"a brace ending a CRLF line is no brace", "achievement 3\r\n{\r\n name \"First\"\r\n}\r\n", ""},
        {"description without a name", "achievement 4 { description \"d\" }", ""},
        {"nested block's name ignored", "achievement 5 { name \"Outer\" extra { name \"Inner\" } }", "5|Outer||;"},
        {"blocks outside are skipped", "{ achievement 6 { name \"Hidden\" } } achievement 7 { name \"Seen\" }", "7|Seen||;"},
        {"a stray close keeps definitions on", "} } achievement 8 { name \"After\" }", "8|After||;"},
        {"id from the token's digits", "achievement x-12y { name \"N\" } achievement none { name \"Z\" }", "-12|N||;0|Z||;"},
        {"quoted text spans lines and spaces", "achievement 9 { name \"Two\nlines { }\" }", "9|Two\nlines { }||;"},
        {"key twice keeps the last", "achievement 10 { name \"A\" name \"B\" }", "10|B||;"},
        {"missing closing quote takes the rest", "achievement 11 { name \"Open", "11|Open||;"},
        {"dropped definition goes on after the token", "achievement 12 oops achievement 13 { name \"Ok\" }", "13|Ok||;"},
        {"repeated ids are kept", "achievement 1 { name \"a\" } achievement 1 { name \"b\" }", "1|a||;1|b||;"},
        {"tabs separate tokens", "achievement\t14\t{\tname\t\"T\"\t}", "14|T||;"},
        {"definition cut short", "achievement 15", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every text must read the same with and without a byte-order mark.
        for (bool bom : {false, true}) {
            Definitions(c.text, bom);
            // A new station per round keeps definitions from an earlier case out of the result.
            CKivoAchievementStation station;
            ASSERT_EQ(station.Init(&m_host, kGameId, CKolvarString(PackPath().c_str())), KE_OK);
            EXPECT_EQ(Describe(station.FindGroup(kGameId)), c.expected) << "bom " << bom;
        }
    }
    // The first of two repeated ids is the one found.
    Definitions("achievement 1 { name \"a\" } achievement 1 { name \"b\" }");
    ASSERT_EQ(Init(), KE_OK);
    EXPECT_EQ(Narrow(Group()->FindAchievement(1)->GetName()), "a");
    EXPECT_EQ(Group()->FindAchievement(2), nullptr);
}

TEST_F(KivoAchievementStationTest, UnlockWritesTheDateByteForByte)
{
    Definitions("achievement 2 { name \"Other\" } achievement 3 { name \"Three\" } achievement 4 { name \"Four\" }");
    ASSERT_EQ(Init(), KE_OK);
    EXPECT_EQ(m_station.Unlock(3, Time(2011, 2, 5, 14, 7, 9)), 1);
    // Unlock has to save by itself, since SaveUnlocked is not called before this comparison.
    EXPECT_EQ(ReadBytes(AchDat()), Fixture({"3:2011:2:5:14:7:9"}));
    // An id without a definition is refused with 0.
    EXPECT_EQ(m_station.Unlock(99, Time(2012, 0, 1, 0, 0, 0)), 0);

    // A second unlock keeps the first time and writes nothing.
    unlink(AchDat().c_str());
    EXPECT_EQ(m_station.Unlock(3, Time(2012, 0, 1, 0, 0, 0)), 1);
    // The file was deleted just before, so any write by the second unlock would have brought it
    // back.
    EXPECT_NE(access(AchDat().c_str(), F_OK), 0);
    EXPECT_EQ(Group()->FindAchievement(3)->GetUnlockTime().m_year, 2011);

    EXPECT_EQ(m_station.Unlock(4, Time(2011, 11, 31, 23, 59, 59)), 1);
    // ach.dat did not exist before this unlock, so finding both entries shows that a save writes
    // all unlocked achievements from memory rather than appending the new one.
    EXPECT_EQ(ReadBytes(AchDat()), Fixture({"3:2011:2:5:14:7:9", "4:2011:11:31:23:59:59"}));
}

TEST_F(KivoAchievementStationTest, LoadsUnlockedEntriesOfKnownIds)
{
    Definitions("achievement 3 { name \"Three\" } achievement 5 { name \"Five\" }");
    struct Case {
        const char* what;
        std::vector<std::string> fixture;
        int status;
        bool threeUnlocked;
    };
    // A count larger than the file holds still yields the complete entries, while an entry cut
    // short is left out; both count as success. Of these cases, the version 2 file alone changes
    // Init's status.
    const std::vector<Case> cases = {
        {"undefined id skipped whole", {"9:1999:1:1:1:1:1", "3:2011:2:5:14:7:9"}, KE_OK, true},
        {"version 2", {"3:2011:2:5:14:7:9", "--version", "2"}, KE_UNSUPPORTED, false},
        {"count beyond the entries", {"3:2011:2:5:14:7:9", "--count", "1000000"}, KE_OK, true},
        {"huge count", {"3:2011:2:5:14:7:9", "--count", "-1"}, KE_OK, true},
        {"entry cut short", {"3:2011:2:5:14:7:9", "--cut", "1"}, KE_OK, false},
        {"count cut short", {"--cut", "2"}, KE_OK, false},
        {"no entries", {}, KE_OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAchDat(c.fixture);
        CKivoAchievementStation station;
        EXPECT_EQ(station.Init(&m_host, kGameId, CKolvarString(PackPath().c_str())), c.status);
        // Runs for the version 2 case as well, so the group and its definitions must survive a
        // rejected ach.dat.
        const CKivoAchievement* three = station.FindGroup(kGameId)->FindAchievement(3);
        EXPECT_EQ(three->IsUnlocked(), c.threeUnlocked ? 1 : 0);
        // Id 5 is defined but appears in no fixture, which would expose an unlock applied to the
        // wrong achievement.
        EXPECT_EQ(station.FindGroup(kGameId)->FindAchievement(5)->IsUnlocked(), 0);
        if (c.threeUnlocked) {
            const CKolvarDateTime& t = three->GetUnlockTime();
            // The extra parentheses keep the preprocessor from splitting the braced lists at their
            // commas.
            EXPECT_EQ((std::vector<int>{t.m_year, t.m_month, t.m_day, t.m_hour, t.m_minute, t.m_second}),
                      (std::vector<int>{2011, 2, 5, 14, 7, 9}));
        }
    }
    // Out-of-range fields carry through the engine's setters: month 12 is January of the next year.
    WriteAchDat({"3:2011:12:1:0:0:0"});
    CKivoAchievementStation station;
    ASSERT_EQ(station.Init(&m_host, kGameId, CKolvarString(PackPath().c_str())), KE_OK);
    EXPECT_EQ(station.FindGroup(kGameId)->FindAchievement(3)->GetUnlockTime().m_year, 2012);
}

TEST_F(KivoAchievementStationTest, InitAndSaveFailures)
{
    // No pack has been built yet. The same station is then tried again on a file that exists but
    // is no pack, giving a different status.
    EXPECT_EQ(Init(), KE_CANNOT_OPEN);
    WriteBytes(PackPath(), {'n', 'o', 'p', 'e'});
    EXPECT_EQ(Init(), KE_BAD_FORMAT);
    // A valid pack without /ach_EN.txt is no error: Init succeeds and the group exists with no
    // entries.
    BuildPack(PackPath(), "/other.txt", {'x', 0});
    CKivoAchievementStation empty;
    EXPECT_EQ(empty.Init(&m_host, kGameId, CKolvarString(PackPath().c_str())), KE_OK);
    EXPECT_EQ(empty.FindGroup(kGameId)->GetCount(), 0);

    // Without the game's group the old file stays as it was.
    WriteAchDat({"3:2011:2:5:14:7:9"});
    const std::vector<uint8_t> before = ReadBytes(AchDat());
    // Clear drops the group, so the save below has nothing to write from and must fail before it
    // touches the file.
    empty.Clear();
    EXPECT_EQ(empty.SaveUnlocked(), KE_NOT_FOUND);
    EXPECT_EQ(ReadBytes(AchDat()), before);
    // A folder that cannot be written: the status, and the unlock stays in memory.
    Definitions("achievement 3 { name \"Three\" }");
    // The parent folder does not exist, so ach.dat cannot be created there whatever the user's
    // permissions.
    CFakePlatformHost gone(m_user.Path("missing/folder"));
    CKivoAchievementStation station;
    ASSERT_EQ(station.Init(&gone, kGameId, CKolvarString(PackPath().c_str())), KE_OK);
    station.Unlock(3, Time(2011, 2, 5, 14, 7, 9));
    EXPECT_EQ(station.SaveUnlocked(), KE_CANNOT_OPEN);
    EXPECT_EQ(station.FindGroup(kGameId)->FindAchievement(3)->IsUnlocked(), 1);
}

TEST_F(KivoAchievementStationTest, IconsLoadFromThePack)
{
    const std::string png = m_program.Path("icon.png");
    // Width and height differ so that swapping them would fail the size checks below.
    ASSERT_EQ(RunFixtureTool("ach_fixture.py", {"png", png, "8", "6"}), 0);
    // One achievement per outcome: a good icon, a name with no pack entry, an entry that does not
    // decode, and no surface name at all.
    const std::string text = "achievement 1 { name \"Icon\" surfaceName \"/ach_icon_1.png\" }"
                             " achievement 2 { name \"Missing\" surfaceName \"/ach_icon_2.png\" }"
                             " achievement 3 { name \"Broken\" surfaceName \"/ach_broken.png\" }"
                             " achievement 4 { name \"None\" }";
    const std::string defs = m_program.Path("defs.txt");
    WriteBytes(defs, Utf16Bytes(text, true));
    const std::string broken = m_program.Path("broken.png");
    // The PNG signature is correct but the data ends inside the first chunk's length, so the entry
    // is found and its decoding fails. That is what separates ICON_BROKEN from ICON_MISSING.
    WriteBytes(broken, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0});
    // BuildPack makes packs of one entry, and this one needs three, so the tool is run directly.
    ASSERT_EQ(RunPythonScript(std::string(KOLVAR_SOURCE_DIR) + "/tools/assets/mkkmp",
                              {"build", "--entry", "/ach_EN.txt=" + defs, "--entry", "/ach_icon_1.png=" + png, "--entry",
                               "/ach_broken.png=" + broken, PackPath()}),
              0);
    ASSERT_EQ(Init(), KE_OK);
    CKivoAchievementGroup* group = Group();
    for (int id = 1; id <= 4; ++id)
        group->FindAchievement(id)->LoadIcon();
    const CKolvarSurface* icon = group->FindAchievement(1)->GetIconSurface();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetWidth(), 8);
    EXPECT_EQ(icon->GetHeight(), 6);
    EXPECT_EQ(group->FindAchievement(2)->GetIconState(), int(CKivoAchievement::ICON_MISSING));
    EXPECT_EQ(group->FindAchievement(2)->GetIconSurface(), nullptr);
    EXPECT_EQ(group->FindAchievement(3)->GetIconState(), int(CKivoAchievement::ICON_BROKEN));
    // LoadIcon was called on this one too; without a surface name it leaves the state as it was.
    EXPECT_EQ(group->FindAchievement(4)->GetIconState(), int(CKivoAchievement::ICON_NOT_LOADED));
    group->FindAchievement(1)->ReleaseIcon();
    EXPECT_EQ(group->FindAchievement(1)->GetIconSurface(), nullptr);
    // The pack gone: the icon is missing.
    unlink(PackPath().c_str());
    // The released icon has to be read again, and the state checked next shows that loading goes
    // back to the pack's path instead of to something kept from Init.
    group->FindAchievement(1)->LoadIcon();
    EXPECT_EQ(group->FindAchievement(1)->GetIconState(), int(CKivoAchievement::ICON_MISSING));
}

// Writes one line per call into a log shared by several observers, so a test can check the order
// between them as well as the values.
class CCountingObserver : public IKivoAchievementObserver {
public:
    CCountingObserver(const char* name, std::vector<std::string>* log) : m_name(name), m_log(log) {}
    void Release() override { m_log->push_back(Narrow(m_name) + " release"); }
    const CKolvarString& GetName() const override { return m_name; }
    void OnNotifyAll(int value) override { m_log->push_back(Narrow(m_name) + " all " + std::to_string(value)); }
    void OnNotify(int value) override { m_log->push_back(Narrow(m_name) + " one " + std::to_string(value)); }

private:
    CKolvarString m_name;
    // Borrowed from the test, so it must outlive every call the station makes on this observer.
    std::vector<std::string>* m_log;
};

TEST_F(KivoAchievementStationTest, ObserversAndGroupRemovals)
{
    std::vector<std::string> log;
    m_station.AddObserver(new CCountingObserver("a", &log));
    m_station.AddObserver(new CCountingObserver("b", &log));
    EXPECT_EQ(m_station.GetObserverCount(), 2);
    EXPECT_EQ(m_station.FindObserver(CKolvarString(L"b")), m_station.GetObserverAt(1));
    EXPECT_EQ(m_station.FindObserver(CKolvarString(L"c")), nullptr);
    m_station.NotifyAll(5);
    m_station.NotifyObservers(6);
    // Has to happen while log is alive: log is local to this test, whereas m_station is destroyed
    // later with the fixture, and Clear makes the observers write their release lines.
    m_station.Clear();
    // Shows observers being called in the order they were added, with NotifyAll reaching
    // OnNotifyAll and NotifyObservers reaching OnNotify.
    EXPECT_EQ(log, (std::vector<std::string>{"a all 5", "b all 5", "a one 6", "b one 6", "a release", "b release"}));
    EXPECT_EQ(m_station.GetObserverCount(), 0);

    CKivoAchievementGroup group(&m_station, 1);
    group.AddAchievement(4, CKolvarString(L"x"), CKolvarString(), 0);
    group.AddAchievement(0, CKolvarString(L"zero"), CKolvarString(), 1);
    CKivoAchievement* four = group.GetAt(0);
    // Argument 0 takes out the achievement with id 4 and leaves the one with id 0, so it is not an
    // id to look for. The pointer was fetched beforehand because the caller must delete the
    // object.
    EXPECT_EQ(group.RemoveFirstByIdFlag(0), 1); // taken out, not deleted
    delete four;
    EXPECT_EQ(group.GetCount(), 1);
    EXPECT_EQ(group.GetAt(0)->GetId(), 0);
    // Fetched before RemoveAt, after which the group no longer leads to it and the test has to
    // delete it.
    CKivoAchievement* kept = group.GetAt(0);
    group.RemoveAt(0);
    // The group is empty by now, so there is nothing to remove and the result is 0.
    EXPECT_EQ(group.RemoveFirstByIdFlag(1), 0);
    delete kept;
}

} // namespace

namespace {

// Checks the pack from the build folder, which must therefore be built before this test runs.
// Adding, removing or reordering achievements there means updating the count and the name expected
// here.
TEST(KivoShippedAchievementsTest, GemGamePackDefinesEveryAchievementWithItsIcon)
{
    CScratchFolder user;
    CFakePlatformHost host(user.Path());
    CKivoAchievementStation station;
    const std::string pack = std::string(KOLVAR_BINARY_DIR) + "/bin/achievements.kmp";
    // This pack is loaded under game id 1, not the fixture's id, and the empty user folder means
    // there are no saved unlocks to read.
    ASSERT_EQ(station.Init(&host, 1, CKolvarString(pack.c_str())), KE_OK);
    const CKivoAchievementGroup* group = station.FindGroup(1);
    ASSERT_EQ(group->GetCount(), 6);
    for (int i = 0; i < group->GetCount(); ++i) {
        CKivoAchievement* a = group->GetAt(i);
        SCOPED_TRACE(Narrow(a->GetName()));
        // Ids must run from 1 without gaps in definition order, so index 0 holds id 1 and index 5
        // holds id 6.
        EXPECT_EQ(a->GetId(), i + 1);
        EXPECT_GT(a->GetDescription().GetLength(), 10);
        a->LoadIcon();
        // Stops the test here if an icon fails to load, since the size checks dereference the
        // surface.
        ASSERT_NE(a->GetIconSurface(), nullptr);
        EXPECT_EQ(a->GetIconSurface()->GetWidth(), 64);
        EXPECT_EQ(a->GetIconSurface()->GetHeight(), 64);
    }
    EXPECT_EQ(Narrow(group->GetAt(0)->GetName()), "First Capture");
}

} // namespace
