/*
 * Builds small language packs in scratch folders, loads them through the language class and checks
 * what comes out. A test writes its packs and any stored choice first, because Init searches the
 * user and program folders, picks the current language and saves that choice in the statistics
 * file. Later calls work on the list of known packs and on the string table of the current one.
 * Damaged packs, hostile codes and texts with too many conversions must end in a status or a
 * harmless string. The last test loads the English pack that the build provides.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AppTestSupport.h"
#include "KivoLanguage.h"
#include "KivoStats.h"
#include "KolvarGraphicsContext.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

// Puts the four header lines in front of the texts and ends each with CR LF. The texts must bring
// their own line ends, which lets a test leave out the last one on purpose.
std::string PackText(const std::string& name, const std::string& code, const std::string& texts,
                     const std::string& flags = "0", const std::string& special = "0")
{
    return "NAME=" + name + "\r\nCODE=" + code + "\r\nFLAGS=" + flags + "\r\nSPECIAL_CHARS=" + special + "\r\n" + texts;
}

class KivoLanguageTest : public ::testing::Test {
protected:
    // The host gets both folders and working statistics here, since Init of the language reads the
    // stored choice through the host.
    KivoLanguageTest() : m_host(m_user.Path())
    {
        m_host.m_programFolder = m_program.Path();
        m_host.m_stats.Init(&m_host);
    }

    // kivolanguage_<code>.kmp in the user (true) or program folder with that text.
    std::string Pack(bool user, const std::string& code, const std::string& text)
    {
        // The name is the base name given to Init, an underscore and the code. A pack with the
        // same code in the same folder is replaced.
        const std::string path = (user ? m_user : m_program).Path("kivolanguage_" + code + ".kmp");
        BuildPack(path, "/kivolanguage_" + code + ".txt", Utf16Bytes(text));
        return path;
    }
    // Reads the saved file with an outside tool, so it shows what reached the disk and not what
    // the statistics object holds in memory.
    std::string StoredChoice()
    {
        std::string out;
        RunFixtureTool("stats_fixture.py", {"dump", m_user.Path("stats.dat")}, &out);
        return out;
    }

    CScratchFolder m_user;
    CScratchFolder m_program;
    CFakePlatformHost m_host;
    CKivoLanguage m_language;
};

TEST_F(KivoLanguageTest, ReadsTheHeaderAndTheDigestOfThePackFile)
{
    const std::string path = Pack(false, "ar-sa", PackText("Arabic", "ar-sa", "0=a\r\n", "KE_TEXT_RIGHT_TO_LEFT|KE_BLT_CENTER_Y", "1"));
    Pack(false, "en", PackText("English", "en", "0=zero\r\n", "KE_TEXT_RIGHT"));
    ASSERT_EQ(m_language.Init(&m_host, CKolvarString(L"kivolanguage")), KE_OK);
    ASSERT_EQ(m_language.GetLanguageCount(), 2);
    // English comes first although the Arabic pack was written first, so the list does not follow
    // the order in which the files were made.
    const CKivoLanguageInfo* en = m_language.GetLanguageAt(0);
    const CKivoLanguageInfo* ar = m_language.GetLanguageAt(1);
    EXPECT_EQ(Narrow(en->name), "English");
    EXPECT_EQ(en->textFlags, int(KE_TEXT_RIGHT));
    EXPECT_EQ(en->specialChars, 0);
    EXPECT_EQ(Narrow(ar->code), "ar-sa");
    EXPECT_EQ(Narrow(ar->packPath), path);
    // The flag names are joined by a bar in the pack and combined into one value. Their order
    // there does not matter.
    EXPECT_EQ(ar->textFlags, int(KE_TEXT_RIGHT | KE_TEXT_RIGHT_TO_LEFT | KE_BLT_CENTER_Y));
    EXPECT_EQ(ar->specialChars, 1);
    std::string md5;
    ASSERT_EQ(RunPythonScript("-c", {"import hashlib,sys; print(hashlib.md5(open(sys.argv[1],'rb').read()).hexdigest())", path}, &md5), 0);
    std::string sum;
    FILE* pipe = popen(("md5sum " + Quote(path)).c_str(), "r");
    char buffer[128] = {0};
    ASSERT_NE(fgets(buffer, sizeof buffer, pipe), nullptr);
    pclose(pipe);
    // md5sum prints the file name after the digest, so just the 32 hex digits are kept.
    sum = std::string(buffer).substr(0, 32);
    EXPECT_EQ(Narrow(ar->digest), sum);
    // The digest is the MD5 of the whole pack file, confirmed by two separate tools. Python's
    // print ends its output with a line break, which is added here to match.
    EXPECT_EQ(Narrow(ar->digest) + "\n", md5);
    // With no stored choice, English becomes current even when other languages are known.
    EXPECT_EQ(Narrow(m_language.GetCurrent()->code), "en");
}

TEST_F(KivoLanguageTest, TableHasEmptyGapsLineBreaksAndXXBeyond)
{
    Pack(false, "en", PackText("English", "en", "0=zero\r\n1=one\\ntwo\r\n3=three\r\n"));
    ASSERT_EQ(m_language.Init(&m_host, CKolvarString(L"kivolanguage")), KE_OK);
    // The table is as long as the highest key plus one. Keys 0, 1 and 3 give four entries, and the
    // missing 2 reads as an empty string, unlike an index outside the table.
    ASSERT_EQ(m_language.GetStringCount(), 4);
    EXPECT_EQ(Narrow(m_language.GetString(0)), "zero");
    // The pack holds a backslash and an n, which loading turns into a real line break.
    EXPECT_EQ(Narrow(m_language.GetString(1)), "one\ntwo");
    EXPECT_EQ(m_language.GetString(2).GetLength(), 0);
    EXPECT_EQ(Narrow(m_language.GetString(3)), "three");
    EXPECT_EQ(Narrow(m_language.GetString(4)), "X-X");
    EXPECT_EQ(Narrow(m_language.GetString(-1)), "X-X");
}

TEST_F(KivoLanguageTest, DamagedTextsStayInBounds)
{
    struct Case {
        const char* what;
        std::string texts;
        std::vector<std::string> table;
    };
    // A key counts only at the start of a line, written without a leading zero, and its line must
    // be ended. So "0=a" followed by an unended "1=b" gives one entry, while keys 0, 1 and 12 give
    // thirteen, with 2 to 11 empty. A huge number is dropped and does not stretch the table.
    const std::vector<Case> cases = {
        // The key of 2 is never taken from inside the key of 12.
        {"key inside a later key", "0=a\r\n1=b\r\n12=c\r\n", {"a", "b", "", "", "", "", "", "", "", "", "", "", "c"}},
        {"last line without its end", "0=a\r\n1=b", {"a"}},
        {"key inside a text", "0=x 1=y\r\n1=b\r\n", {"x 1=y", "b"}},
        {"leading zero is no key", "0=a\r\n01=b\r\n1=c\r\n", {"a", "c"}},
        {"number beyond the table's limit", "0=a\r\n999999999=b\r\n", {"a"}},
        {"trailing digits are no gap", "0=a\r\n1=b\r\n77 88", {"a", "b"}},
        {"gaps before a later text", "0=a\r\n4=e\r\n", {"a", "", "", "", "e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case keeps the table of the case before from hiding a failed load.
        CKivoLanguage language;
        Pack(false, "en", PackText("English", "en", c.texts));
        ASSERT_EQ(language.Init(&m_host, CKolvarString(L"kivolanguage")), KE_OK);
        ASSERT_EQ(language.GetStringCount(), int(c.table.size()));
        for (size_t i = 0; i < c.table.size(); ++i)
            EXPECT_EQ(Narrow(language.GetString(int(i))), c.table[i]) << i;
    }
}

TEST_F(KivoLanguageTest, UserFolderWinsAndAStoredNameIsSavedAsItsCode)
{
    Pack(false, "en", PackText("English (program)", "en", "0=p\r\n"));
    Pack(false, "fi", PackText("Suomi (program)", "fi", "0=p\r\n"));
    const std::string userEn = Pack(true, "en", PackText("English", "en", "0=u\r\n"));
    const std::string userFi = Pack(true, "fi", PackText("Suomi", "fi", "0=hei\r\n"));
    // Must be stored before Init, which reads it. The key ends with the base name given to Init.
    // The value is a display name in another case, which still finds "Suomi" and is saved back as
    // the code fi.
    m_host.m_stats.AddStat(CKolvarString(L"__Kivo_Language_kivolanguage"))->SetString(CKolvarString(L"SUOMI"));
    ASSERT_EQ(m_language.Init(&m_host, CKolvarString(L"kivolanguage")), KE_OK);
    ASSERT_EQ(m_language.GetLanguageCount(), 2);
    EXPECT_EQ(Narrow(m_language.GetLanguageAt(0)->packPath), userEn);
    EXPECT_EQ(Narrow(m_language.GetLanguageAt(1)->packPath), userFi);
    EXPECT_EQ(Narrow(m_language.GetString(0)), "hei");
    EXPECT_EQ(StoredChoice(), "2:__Kivo_Language_kivolanguage=fi\n");

    // Loading the current language again reads nothing and saves nothing.
    unlink(m_user.Path("stats.dat").c_str());
    // With the pack and the statistics file both gone, a repeated read would fail and a repeated
    // save would create the file again.
    unlink(userFi.c_str());
    EXPECT_EQ(m_language.Load(CKolvarString(L"fi")), KE_OK);
    EXPECT_NE(access(m_user.Path("stats.dat").c_str(), F_OK), 0);
    // A pack that went away fails its load and keeps the current table.
    EXPECT_EQ(m_language.Load(CKolvarString(L"en")), KE_OK);
    // The program folder still has a Finnish pack, but Load uses the path remembered from Init and
    // does not fall back to it. A known language whose file is missing gives this status, an
    // unknown code gives KE_NOT_FOUND.
    EXPECT_EQ(m_language.Load(CKolvarString(L"fi")), KE_CANNOT_OPEN);
    EXPECT_EQ(Narrow(m_language.GetString(0)), "u");
    EXPECT_EQ(m_language.Load(CKolvarString(L"de")), KE_NOT_FOUND);
}

TEST_F(KivoLanguageTest, StoredChoiceMissingFallsBackToEnglish)
{
    Pack(false, "en", PackText("English", "en", "0=e\r\n"));
    m_host.m_stats.AddStat(CKolvarString(L"__Kivo_Language_kivolanguage"))->SetString(CKolvarString(L"fr"));
    ASSERT_EQ(m_language.Init(&m_host, CKolvarString(L"kivolanguage")), KE_OK);
    EXPECT_EQ(Narrow(m_language.GetCurrent()->code), "en");
    // The fallback is saved too, so the stored code fr is replaced by en.
    EXPECT_EQ(StoredChoice(), "2:__Kivo_Language_kivolanguage=en\n");
}

TEST_F(KivoLanguageTest, BrokenPacksGiveTheirStatus)
{
    EXPECT_EQ(m_language.Init(&m_host, CKolvarString(L"kivolanguage")), KE_NOT_FOUND);
    // The fi pack has a code but no name line, the es pack holds no text, and the fr file breaks
    // off after three bytes. For de there is no file at all.
    BuildPack(m_program.Path("kivolanguage_fi.kmp"), "/t.txt", Utf16Bytes("CODE=fi\r\n0=a\r\n"));
    BuildPack(m_program.Path("kivolanguage_es.kmp"), "/t.txt", {0, 0, 0, 0});
    WriteBytes(m_program.Path("kivolanguage_fr.kmp"), {'K', 'M', 'P'});
    EXPECT_EQ(m_language.AddLanguage(CKolvarString(L"fi")), KE_BAD_FORMAT);
    EXPECT_EQ(m_language.AddLanguage(CKolvarString(L"es")), KE_NOT_FOUND);
    EXPECT_EQ(m_language.AddLanguage(CKolvarString(L"fr")), KE_BAD_FORMAT);
    EXPECT_EQ(m_language.AddLanguage(CKolvarString(L"de")), KE_NOT_FOUND);
    // Codes from outside become file names only when they are plain names.
    Pack(true, "x", PackText("X", "x", "0=a\r\n"));
    // The codes are refused as arguments before any file is looked for. A status of KE_NOT_FOUND
    // here would mean that the code had already been used in a path.
    for (const wchar_t* code : {L"../kivolanguage_x", L"x/..", L"", L"a b", L"x.kmp"})
        EXPECT_EQ(m_language.AddLanguage(CKolvarString(code)), KE_BAD_ARGUMENT) << Narrow(CKolvarString(code));
    EXPECT_EQ(m_language.IsPackKnown(CKolvarString(L"../x")), 0);
    // A failed AddLanguage must not leave a half-filled entry in the list.
    EXPECT_EQ(m_language.GetLanguageCount(), 0);
}

TEST_F(KivoLanguageTest, SortsByNameWithArabicFirst)
{
    Pack(false, "en", PackText("english", "en", "0=a\r\n"));
    Pack(false, "fi", PackText("Suomi", "fi", "0=a\r\n"));
    // By its name this pack would sort last, so finding it first proves that Arabic is placed
    // ahead of the name order.
    Pack(false, "ar-sa", PackText("zz Arabic", "ar-sa", "0=a\r\n"));
    Pack(false, "es", PackText("Espanol", "es", "0=a\r\n"));
    Pack(false, "fr", PackText("Francais", "fr", "0=a\r\n"));
    ASSERT_EQ(m_language.Init(&m_host, CKolvarString(L"kivolanguage")), KE_OK);
    // Joins the codes in list order with a blank after each one, hence the blank at the end of the
    // expected strings.
    auto codes = [this] {
        CKolvarArray<CKolvarString> list;
        m_language.ListCodes(list);
        std::string out;
        for (int i = 0; i < list.count; ++i)
            out += Narrow(*list.GetAt(i)) + " ";
        return out;
    };
    EXPECT_EQ(codes(), "en fi ar-sa es fr ");
    m_language.SortLanguages(CKivoLanguage::SORT_BY_NAME);
    EXPECT_EQ(codes(), "ar-sa es fr fi en "); // upper case before lower case
    m_language.SortLanguages(CKivoLanguage::SORT_BY_CODE);
    EXPECT_EQ(codes(), "ar-sa en es fi fr ");
    m_language.SortLanguages(7);
    // An unknown sort key leaves the order as it was.
    EXPECT_EQ(codes(), "ar-sa en es fi fr ");
    CKolvarArray<CKolvarString> names;
    m_language.ListNames(names);
    // ListNames follows the current order. After the sort by code, index 1 is en.
    EXPECT_EQ(Narrow(*names.GetAt(1)), "english");
}

TEST_F(KivoLanguageTest, StaleKnownAndRefresh)
{
    const std::string program = Pack(false, "fi", PackText("Suomi", "fi", "0=a\r\n"));
    Pack(false, "en", PackText("English", "en", "0=a\r\n"));
    ASSERT_EQ(m_language.Init(&m_host, CKolvarString(L"kivolanguage")), KE_OK);
    // Taken as a copy, because the refresh below replaces the digest in the entry.
    const CKolvarString digest = m_language.GetLanguageAt(1)->digest;
    // A pack is stale when the given digest differs from that of the known pack, or when the code
    // is not known. The code is matched without regard to case.
    EXPECT_EQ(m_language.IsPackStale(CKolvarString(L"FI"), digest), 0);
    EXPECT_EQ(m_language.IsPackStale(CKolvarString(L"fi"), CKolvarString(L"0123")), 1);
    EXPECT_EQ(m_language.IsPackStale(CKolvarString(L"es"), digest), 1);
    EXPECT_EQ(m_language.IsPackKnown(CKolvarString(L"fi")), 1);
    EXPECT_EQ(m_language.IsPackKnown(CKolvarString(L"es")), 0);
    EXPECT_EQ(m_language.HasEntry(CKolvarString(L"SUOMI")), 1);
    // HasEntry accepts the path of a pack file as well as a language name.
    EXPECT_EQ(m_language.HasEntry(CKolvarString(program.c_str())), 1);

    // A newer pack downloaded into the user folder replaces the known one's header and path.
    const std::string user = Pack(true, "fi", PackText("Suomi 2", "fi", "0=b\r\n", "KE_TEXT_RIGHT"));
    m_language.RefreshLanguage(CKolvarString(L"fi"));
    const CKivoLanguageInfo* fi = m_language.GetLanguageAt(1);
    EXPECT_EQ(Narrow(fi->packPath), user);
    EXPECT_EQ(Narrow(fi->name), "Suomi 2");
    EXPECT_EQ(fi->textFlags, int(KE_TEXT_RIGHT));
    // The digest now belongs to the new file, so the copy of the old one no longer matches.
    EXPECT_EQ(m_language.IsPackStale(CKolvarString(L"fi"), digest), 1);
    m_language.RefreshLanguage(CKolvarString(L"es"));
    // Refreshing a code that has no pack adds no entry.
    EXPECT_EQ(m_language.GetLanguageCount(), 2);
}

TEST_F(KivoLanguageTest, StrayConversionsFormatSafely)
{
    // The texts ask for more arguments than the calls below pass. A conversion without an argument
    // must add nothing and must not read past the arguments given, so the long run of %s with one
    // name gives just "Ann".
    Pack(false, "en", PackText("English", "en", "0=%s\r\n1=Closing in %d s %s %s %d\r\n2=%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s\r\n"));
    ASSERT_EQ(m_language.Init(&m_host, CKolvarString(L"kivolanguage")), KE_OK);
    EXPECT_EQ(Narrow(m_language.Format(1, 5)), "Closing in 5 s   ");
    EXPECT_EQ(Narrow(m_language.Format(0)), "");
    CKolvarString name(L"Ann");
    EXPECT_EQ(Narrow(m_language.Format(2, name.GetBuffer())), "Ann");
    // An index outside the table formats the same placeholder that GetString returns.
    EXPECT_EQ(Narrow(m_language.Format(99, 1)), "X-X");
}

TEST(KivoShippedLanguageTest, EnglishPackLoadsFromTheProgramFolder)
{
    CScratchFolder user;
    CFakePlatformHost host(user.Path());
    // Points at the build output, so the English pack must have been built into this folder before
    // the test runs.
    host.m_programFolder = std::string(KOLVAR_BINARY_DIR) + "/bin";
    host.m_stats.Init(&host);
    CKivoLanguage language;
    ASSERT_EQ(language.Init(&host, CKolvarString(L"kivolanguage")), KE_OK);
    EXPECT_EQ(Narrow(language.GetCurrent()->name), "English");
    // A lower bound, so texts can be added to the pack without changing this test.
    EXPECT_GE(language.GetStringCount(), 220);
    CKolvarString name(L"Ann");
    // The numbers 36 and 1 are keys in the shipped pack. Renumbering or rewording those texts
    // means changing these lines too.
    EXPECT_EQ(Narrow(language.Format(36, name.GetBuffer())), "Welcome, Ann!");
    EXPECT_EQ(Narrow(language.Format(1, 5)), "You can close this in 5 s");
}

} // namespace
