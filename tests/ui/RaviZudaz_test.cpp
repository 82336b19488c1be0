// Themes from packs built with the pack tool: the alpha rules, the later id winning, exact lookups,
// the user data folder's pack winning over the program's, refused names, and the pack digest
// against md5sum.
#include <gtest/gtest.h>

#include <cstdio>

#include "KolvarPlatform.h"
#include "LoaderTestSupport.h"
#include "RaviZudaz.h"

namespace {

// Packs are built from fixture XML, a theme is initialised by name, and its colours are compared
// with known values. The pack-building helpers must run before Init: MakeUserPack also points the
// owner at the scratch folder, so calling it or not decides which places Init can find a pack in.
// The expected digest comes from the md5sum command, independently of the code under test.
// TearDown removes the files in both places, whichever of them a test wrote.
std::string Md5sum(const std::string& path)
{
    std::string command = "md5sum '" + path + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return "";
    char line[128] = {0};
    if (!fgets(line, sizeof line, p))
        line[0] = 0;
    pclose(p);
    // The command prints 32 hexadecimal digits and then the file name, so the cut keeps just the
    // digest. With no output the line is empty and so is the result.
    return std::string(line).substr(0, 32);
}

class Themes : public ::testing::Test {
protected:
    CFakeOwner owner;
    std::string scratch, name, programPack;
    CRaviZudaz theme;

    void SetUp() override
    {
        scratch = ScratchDir();
        // A fatal failure here leaves SetUp at once, and the test body is then skipped.
        ASSERT_FALSE(scratch.empty());
        // A name of this process's own: the program folder is shared by parallel tests.
        name = "t" + std::to_string(getpid());
        CKolvarString path;
        // Resolved once and kept, so the file MakeProgramPack writes is the one TearDown removes.
        KE_ResolveAppPath(path, CKolvarString(("ravizudaz_" + name + ".kmp").c_str()));
        programPack = Narrow(path);
    }
    void TearDown() override
    {
        theme.ClearColors();
        // Removing a file that is not there merely fails, so tests without a program pack need no
        // special case.
        std::remove(programPack.c_str());
        std::system(("rm -rf '" + scratch + "'").c_str());
    }
    // Changes the owner as well as the disk, so it has to come before Init. The entry inside the
    // pack has the same name as in the program's pack but comes from a different fixture file; the
    // colours therefore tell which pack was read.
    bool MakeUserPack()
    {
        owner.userData = scratch;
        return BuildPack(scratch + "/ravizudaz_" + name + ".kmp",
                         {{"/theme_" + name + ".xml", FixtureDir() + "/theme_test.xml"}});
    }
    bool MakeProgramPack()
    {
        return BuildPack(programPack, {{"/theme_" + name + ".xml", FixtureDir() + "/program/theme_test.xml"}});
    }
    // A miss gives 0x12345678 whatever LookupColor did to its argument. No test expects that value
    // as a colour, so a failed lookup cannot pass for a match.
    uint32_t Color(const char* id, bool* found = nullptr)
    {
        uint32_t value = 0x12345678;
        bool ok = theme.LookupColor(id, value);
        if (found)
            *found = ok;
        return ok ? value : 0x12345678;
    }
};

}  // namespace

TEST_F(Themes, ColoursFollowTheAlphaRules)
{
    ASSERT_TRUE(MakeUserPack());
    ASSERT_EQ(1, theme.Init(&owner, name.c_str()));
    struct Case {
        const char* id;
        bool found;
        uint32_t argb;
    } cases[] = {
        {"opaque", true, 0xFFFF0000},  // six digits: opaque
        {"half", true, 0x80112233},    // eight digits keep their alpha
        {"faint", true, 0xFF112233},   // an alpha below 0x10 cannot be written
        {"twice", true, 0xFF000002},   // the later id wins
        {"bad", true, 0xFF000000},     // not hexadecimal: opaque black
        {"none", true, 0xFF000000},    // no value
        {"Accent", true, 0xFF00FF00},
        {"accent", false, 0},          // names are exact
        {"ignored", false, 0},         // not in a colour config
        {"", false, 0},
    };
    // The colour is compared only for names that should be found; the zeros in the other rows are
    // never looked at.
    for (const Case& c : cases) {
        bool found = false;
        uint32_t value = Color(c.id, &found);
        EXPECT_EQ(c.found, found) << c.id;
        if (c.found)
            EXPECT_EQ(c.argb, value) << c.id;
    }
    // One for each row marked as found. "twice" is defined more than once but counts once, because
    // the later value replaces the earlier one.
    EXPECT_EQ(7, theme.GetColorCount());
    CKolvarString xml;
    theme.GetXmlPath(xml);
    EXPECT_EQ("theme_" + name + ".xml", Narrow(xml));
}

TEST_F(Themes, TheUserDataPackWinsOverTheProgramsOwn)
{
    ASSERT_TRUE(MakeProgramPack());
    ASSERT_EQ(1, theme.Init(&owner, name.c_str())) << "no user data folder: the program's pack";
    EXPECT_EQ(0xFF0000FFu, Color("opaque"));
    EXPECT_EQ(0xFF123456u, Color("program_only"));
    EXPECT_EQ(Md5sum(programPack), Narrow(theme.ReadPackInfo()));
    EXPECT_EQ(32u, Narrow(theme.ReadPackInfo()).size());

    // A second owner brings its own provider, so the pack list checked below holds only what this
    // Init added. The program's pack is still on disk, which makes this a real choice between two
    // packs.
    CFakeOwner second;
    owner.provider.packPaths.clear();
    ASSERT_TRUE(MakeUserPack());
    second.userData = scratch;
    CRaviZudaz user;
    ASSERT_EQ(1, user.Init(&second, name.c_str()));
    uint32_t value = 0;
    EXPECT_TRUE(user.LookupColor("opaque", value));
    EXPECT_EQ(0xFFFF0000u, value);
    // A colour that only the program's pack defines stays unknown: the two packs are not merged,
    // the first one found is used alone.
    EXPECT_FALSE(user.LookupColor("program_only", value));
    ASSERT_EQ(1u, second.provider.packPaths.size());
    EXPECT_EQ(scratch + "/ravizudaz_" + name + ".kmp", second.provider.packPaths[0]);
    user.ClearColors();
}

TEST_F(Themes, APackWithoutItsThemeFileFails)
{
    owner.userData = scratch;
    // The pack's own name matches the theme, but its single entry is called theme_other.xml, so
    // Init gets past finding the pack and fails on the entry.
    ASSERT_TRUE(BuildPack(scratch + "/ravizudaz_" + name + ".kmp",
                          {{"/theme_other.xml", FixtureDir() + "/theme_test.xml"}}));
    EXPECT_EQ(8, theme.Init(&owner, name.c_str())) << "the pack was added but holds no theme";
    EXPECT_EQ(0, theme.GetColorCount());
}

TEST_F(Themes, MissingPacksAndUnsafeNames)
{
    owner.userData = scratch;
    EXPECT_EQ(8, theme.Init(&owner, name.c_str())) << "neither place has the pack";
    // One failed attempt for each place: the user data folder and the program folder.
    EXPECT_EQ(2u, owner.provider.failedPacks.size());
    EXPECT_EQ(0, theme.GetColorCount());
    EXPECT_EQ("", Narrow(theme.ReadPackInfo()));
    // Emptied so that the check after the refused names sees only attempts made from here on. It
    // is needed because a refused name and a missing pack both return 8.
    owner.provider.failedPacks.clear();
    // The last name has 33 characters, one more than the longest accepted name at the end of this
    // test.
    for (const char* bad : {"../etc", "a b", "", "x/y", "name.kmp", "123456789012345678901234567890123"}) {
        CRaviZudaz t;
        EXPECT_EQ(8, t.Init(&owner, bad)) << bad;
    }
    CRaviZudaz wide;
    EXPECT_EQ(8, wide.Init(&owner, CKolvarString(u"th\u00e8me")));
    EXPECT_TRUE(owner.provider.failedPacks.empty()) << "refused names never reach the provider";
    EXPECT_TRUE(CRaviZudaz::IsSafeName("devudizu-rizad"));
    EXPECT_TRUE(CRaviZudaz::IsSafeName("12345678901234567890123456789012"));
}

TEST(Theme, SetColorKeepsOneEntryPerNameInOrder)
{
    CRaviZudaz theme;
    theme.SetColor("b", 0x01);
    theme.SetColor("a", 0x10000000);
    // Replaces the first "b" rather than adding a third entry, so the count stays 2 and the lookup
    // gives 0x20000000.
    theme.SetColor("b", 0x20000000);
    uint32_t v = 0;
    EXPECT_EQ(2, theme.GetColorCount());
    EXPECT_TRUE(theme.LookupColor("b", v));
    EXPECT_EQ(0x20000000u, v);
    EXPECT_TRUE(theme.LookupColor("a", v));
    EXPECT_EQ(0x10000000u, v) << "0x10 is the smallest alpha a theme keeps";
    theme.ClearColors();
    EXPECT_EQ(0, theme.GetColorCount());
}
