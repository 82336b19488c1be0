/*
 * Exercises the media pack reader against packs that the real pack tool builds in a temporary
 * directory, and the key scrambler on plain buffers. The fixture writes source files, runs the
 * tool on them and opens the result. Entries are then read in two steps that share the pack's
 * stream: GetEntrySize finds an entry and leaves the stream at its data, and a CKolvarFile sharing
 * that stream reads the bytes. Damaged packs are byte edits of a good one, so those tests depend
 * on the exact directory layout. The last test feeds the tool's XML output through the engine's
 * own parser.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "KolvarFile.h"
#include "KolvarMediaPack.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarXML.h"

namespace {

// Fixture packs are built by the pack tool at test time, then damaged byte by byte where a test
// needs a malformed one.
class KolvarMediaPackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kolvarpack.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { system(("rm -rf '" + m_dir + "'").c_str()); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // A failed ASSERT returns from the enclosing function only and needs it to return void. That
    // is why this helper and the build helpers have no result, and why a test goes on after one of
    // them fails.
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        FILE* f = fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector may have a null data pointer, so fwrite is skipped, but the file is
        // still created with length 0. The "empty file" case below relies on that.
        if (!bytes.empty())
            fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    void WriteText(const std::string& name, const std::string& text)
    {
        WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // A file that cannot be opened gives an empty vector, the same as an empty file, so callers
    // check the size or the content.
    std::vector<uint8_t> ReadFile(const std::string& name)
    {
        std::vector<uint8_t> bytes;
        FILE* f = fopen(Path(name).c_str(), "rb");
        if (!f)
            return bytes;
        // The variable must be an int: in a char, the byte 0xFF could not be told from EOF and
        // would end the read early.
        int c;
        while ((c = fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        fclose(f);
        return bytes;
    }

    // Builds m_dir/<pack> from (entry name, file in m_dir) pairs with the pack tool.
    void BuildPack(const std::string& pack, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        // PYTHONUTF8=1 makes Python decode its arguments as UTF-8 whatever the locale, which the
        // Latin-1 name test needs. Paths and names stand in single quotes, so neither may contain
        // one.
        std::string command = "PYTHONUTF8=1 " + std::string(KOLVAR_PYTHON) + " " KOLVAR_SOURCE_DIR "/tools/assets/mkkmp build '" +
                              Path(pack) + "'";
        for (const auto& e : entries)
            command += " --entry '" + e.first + "=" + Path(e.second) + "'";
        command += " 2>/dev/null";
        ASSERT_EQ(system(command.c_str()), 0) << command;
    }

    // A pack of three small entries, and copies of it damaged in one place each.
    void BuildSmallPack()
    {
        WriteText("one", "first");
        WriteText("two", "second!");
        WriteText("three", "3");
        BuildPack("small.kmp", {{"/a/one.txt", "one"}, {"/b/two.txt", "two"}, {"/q", "three"}});
    }

    // Writes v in little-endian order, the byte order of the pack's numbers: 1000 (0x3E8) becomes
    // E8 03 00 00. The caller must make sure that at + 4 lies within the vector.
    static void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            b[at + i] = uint8_t(v >> (8 * i));
    }

    int Open(CKolvarMediaPack& pack, const std::string& name, const char* key = "")
    {
        return pack.Open(CKolvarString(Path(name).c_str()), CKolvarString(key));
    }

    std::string ReadEntry(CKolvarMediaPack& pack, const char* name, int index = 0)
    {
        const int size = pack.GetEntrySize(CKolvarString(name), index);
        CKolvarFile entry;
        if (size <= 0 || entry.ShareStream(pack.GetStream()) != KE_OK)
            return "<none>";
        std::string out(size, '\0');
        if (entry.Read(&out[0], size) != size)
            return "<short>";
        return out;
    }

    std::string m_dir;
};

// Narrows each unit of the name to its low byte, which is lossless for the ASCII names compared
// here. A null entry gives an empty string, because the loop condition tests the pointer first.
std::string Name(const CKolvarMediaPackEntry* entry)
{
    std::string out;
    for (int i = 0; entry && i < entry->m_name.GetLength(); i++)
        out += char(entry->m_name.GetBuffer()[i]);
    return out;
}

} // namespace

// A lookup matches any part of a stored name and takes the first hit in directory order, not the
// best one. "big.xml" therefore finds "/fonts/big.xml" (11 bytes) although "/big.xml" (6 bytes)
// fits more closely. Callers who want one particular file need a request that no earlier name
// contains.
TEST_F(KolvarMediaPackTest, FirstNameContainingTheRequestWins)
{
    WriteText("fontsbig", "<font big/>");
    WriteText("big", "<big/>");
    BuildPack("fonts.kmp", {{"/fonts/big.xml", "fontsbig"}, {"/big.xml", "big"}});
    CKolvarMediaPack pack;
    ASSERT_EQ(Open(pack, "fonts.kmp"), KE_OK);
    ASSERT_EQ(pack.GetEntryCount(), 2);
    EXPECT_EQ(Name(pack.GetEntry(0)), "/fonts/big.xml");
    EXPECT_EQ(Name(pack.GetEntry(1)), "/big.xml");
    EXPECT_EQ(pack.GetEntrySize(CKolvarString("big.xml"), 0), 11);
    EXPECT_EQ(ReadEntry(pack, "big.xml"), "<font big/>");
    EXPECT_EQ(ReadEntry(pack, "", 1), "<big/>");
    EXPECT_EQ(pack.GetEntrySize(CKolvarString("Big.xml"), 0), 0); // case-sensitive
    EXPECT_EQ(pack.GetEntrySize(CKolvarString("nothing"), 0), 0);
}

TEST_F(KolvarMediaPackTest, NameBytesWidenToOneUnitEach)
{
    WriteText("cafe", "latte");
    BuildPack("latin.kmp", {{"/caf\xc3\xa9.txt", "cafe"}}); // UTF-8 on the command line, one byte in the pack
    // The first name starts at 10, after the 8-byte header and its 2-byte length. The accented
    // letter is its fifth character, so it sits at 10 + 4 = 14.
    EXPECT_EQ(ReadFile("latin.kmp")[14], 0xE9);
    CKolvarMediaPack pack;
    ASSERT_EQ(Open(pack, "latin.kmp"), KE_OK);
    const CKolvarMediaPackEntry* entry = pack.GetEntry(0);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->m_name.GetLength(), 9);
    EXPECT_EQ(entry->m_name.GetBuffer()[4], 0x00E9);
    EXPECT_EQ(pack.GetEntrySize(CKolvarString(u"caf\u00e9"), 0), 5);
}

TEST_F(KolvarMediaPackTest, IndexOutOfRange)
{
    BuildSmallPack();
    CKolvarMediaPack pack;
    ASSERT_EQ(Open(pack, "small.kmp"), KE_OK);
    ASSERT_EQ(pack.GetEntryCount(), 3);
    // A name decides which entry is found, yet the index is still checked against the directory:
    // "q" with index 0 finds the third entry, while "q" with 5 or -1 gives 0. Index 3 is the first
    // one past the end.
    const struct {
        const char* name;
        int index;
        int size;
    } cases[] = {
        {"", 0, 5}, {"", 1, 7}, {"", 2, 1}, {"", 3, 0}, {"", -1, 0},
        {"q", 0, 1}, {"q", 2, 1}, {"q", 5, 0}, {"q", -1, 0}, {"two", 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pack.GetEntrySize(CKolvarString(c.name), c.index), c.size) << c.name << " " << c.index;
    EXPECT_EQ(pack.GetEntry(3), nullptr);
    EXPECT_EQ(pack.GetEntry(-1), nullptr);
}

// Every malformed pack is refused with 4, and the pack that was open before stays open and whole.
TEST_F(KolvarMediaPackTest, MalformedPacksLeaveTheOpenPackIntact)
{
    BuildSmallPack();
    const std::vector<uint8_t> good = ReadFile("small.kmp");
    // Layout: "KMP2", count, then records of (u16 length, name, u32 offset): "/a/one.txt" at 8,
    // "/b/two.txt" at 24, "/q" at 40; the data starts at 48.
    ASSERT_EQ(good.size(), 48u + 8 + 5 + 8 + 7 + 8 + 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh copy of the good bytes, so the damages never add up and a
    // failure points at a single cause.
    auto damaged = [&](const char* what, auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        cases.push_back({what, b});
    };
    damaged("magic KMP1", [](std::vector<uint8_t>& b) { b[3] = '1'; });
    damaged("count 0", [](std::vector<uint8_t>& b) { PutU32(b, 4, 0); });
    // Read as a signed number this count is -1, and as an unsigned one it is far more records than
    // 85 bytes can hold. Both readings have to end in a refusal.
    damaged("count beyond the file", [](std::vector<uint8_t>& b) { PutU32(b, 4, 0xFFFFFFFF); });
    // The directory holds three records, so a fourth would have to be taken from the data that
    // starts at 48.
    damaged("count one too many", [](std::vector<uint8_t>& b) { PutU32(b, 4, 4); });
    // Bytes 24 and 25 are the length field of the second record; its name starts at 26, so the
    // zero byte written at 28 two cases further down falls inside that name.
    damaged("name length 0", [](std::vector<uint8_t>& b) { b[24] = 0; b[25] = 0; });
    damaged("name runs past the end", [](std::vector<uint8_t>& b) { b[40] = 0xFF; b[41] = 0xFF; });
    damaged("zero byte in a name", [](std::vector<uint8_t>& b) { b[28] = 0; });
    damaged("truncated directory", [](std::vector<uint8_t>& b) { b.resize(30); });
    // The last record's offset field takes up bytes 44 to 47, so a cut at 46 leaves only half of
    // it.
    damaged("truncated in an offset", [](std::vector<uint8_t>& b) { b.resize(46); });
    damaged("only the magic", [](std::vector<uint8_t>& b) { b.resize(4); });
    damaged("empty file", [](std::vector<uint8_t>& b) { b.clear(); });
    // The first block starts at 48 and its size field at 52. The directory itself stays valid
    // here, so the refusal has to come from checking the blocks while opening.
    damaged("entry larger than the file", [](std::vector<uint8_t>& b) { PutU32(b, 48 + 4, 1000); });
    damaged("entry size 0xFFFFFFFF", [](std::vector<uint8_t>& b) { PutU32(b, 48 + 4, 0xFFFFFFFF); });
    // The first record's offset field is at 8 + 2 + 10 = 20. The value is still positive as a
    // signed int, but adding a header and a size to it can overflow one.
    damaged("offset past the end", [](std::vector<uint8_t>& b) { PutU32(b, 20, 0x7FFFFFF0); });
    damaged("offset 0xFFFFFFFF", [](std::vector<uint8_t>& b) { PutU32(b, 44, 0xFFFFFFFF); });
    damaged("data cut short", [](std::vector<uint8_t>& b) { b.pop_back(); });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("bad.kmp", c.bytes);
        // A good pack is opened first, so the refused Open has something to lose. Reading "two"
        // afterwards shows that the old stream still works, not only the old directory.
        CKolvarMediaPack pack;
        ASSERT_EQ(Open(pack, "small.kmp"), KE_OK);
        EXPECT_EQ(Open(pack, "bad.kmp"), KE_BAD_FORMAT);
        ASSERT_EQ(pack.GetEntryCount(), 3);
        EXPECT_EQ(Name(pack.GetEntry(1)), "/b/two.txt");
        EXPECT_EQ(ReadEntry(pack, "two"), "second!");

        // With nothing open beforehand, a refused Open must leave no partial directory and no
        // stream behind.
        CKolvarMediaPack fresh;
        EXPECT_EQ(Open(fresh, "bad.kmp"), KE_BAD_FORMAT);
        EXPECT_EQ(fresh.GetEntryCount(), 0);
        EXPECT_EQ(fresh.GetStream(), nullptr);
        EXPECT_EQ(fresh.GetEntrySize(CKolvarString(""), 0), 0);
    }
}

// A directory is outside input of any length the file can hold. Grown five records at a time it
// cost count * count / 10 pointer copies: a 10 MB pack of one-letter names took many minutes to open.
TEST_F(KolvarMediaPackTest, LargeDirectoryOpens)
{
    const uint32_t count = 1500000;
    std::vector<uint8_t> bytes = {'K', 'M', 'P', '2', 0, 0, 0, 0};
    PutU32(bytes, 4, count);
    // A record with a one-letter name takes 2 + 1 + 4 = 7 bytes, so the data begins at 8 + 1500000
    // * 7 = 10500008. All records point at that one block, which keeps the file near 10 MB.
    const uint32_t data = 8 + count * 7;
    bytes.reserve(data + 9);
    for (uint32_t i = 0; i < count; i++) {
        // The letters run from 'a' to 'y' and only the last record is 'z', so the search for "z"
        // below has to pass every other entry before it hits.
        const uint8_t record[7] = {1, 0, uint8_t(i == count - 1 ? 'z' : 'a' + i % 25), 0, 0, 0, 0};
        bytes.insert(bytes.end(), record, record + 7);
        PutU32(bytes, bytes.size() - 4, data);
    }
    const uint8_t block[9] = {0, 0, 0, 0, 1, 0, 0, 0, '!'};
    bytes.insert(bytes.end(), block, block + 9);
    WriteFile("large.kmp", bytes);

    CKolvarMediaPack pack;
    ASSERT_EQ(Open(pack, "large.kmp"), KE_OK);
    EXPECT_EQ(pack.GetEntryCount(), int(count));
    EXPECT_EQ(Name(pack.GetEntry(0)), "a");
    EXPECT_EQ(Name(pack.GetEntry(int(count) - 1)), "z");
    EXPECT_EQ(ReadEntry(pack, "z"), "!");
    EXPECT_EQ(ReadEntry(pack, "", int(count) - 1), "!");
}

TEST_F(KolvarMediaPackTest, MissingFileGivesTheStreamStatus)
{
    BuildSmallPack();
    CKolvarMediaPack pack;
    ASSERT_EQ(Open(pack, "small.kmp"), KE_OK);
    // A file that cannot be opened is reported by its own status, not as a bad format, and the
    // pack opened before survives it too. Only Close empties the directory.
    EXPECT_EQ(Open(pack, "missing.kmp"), KE_CANNOT_OPEN);
    EXPECT_EQ(pack.GetEntryCount(), 3);
    pack.Close();
    EXPECT_EQ(pack.GetEntryCount(), 0);
    EXPECT_EQ(pack.GetEntrySize(CKolvarString(""), 0), 0);
}

TEST_F(KolvarMediaPackTest, SharedEntryIsByteEqualToItsSource)
{
    // The fixed seed gives the same bytes on every run, so a mismatch can be reproduced.
    std::mt19937 rng(42);
    std::vector<uint8_t> big(100000);
    for (auto& b : big)
        b = uint8_t(rng());
    WriteFile("image.png", big);
    WriteText("before", "leading entry");
    BuildPack("data.kmp", {{"/before.txt", "before"}, {"/img/image.png", "image.png"}});

    CKolvarMediaPack pack;
    ASSERT_EQ(Open(pack, "data.kmp"), KE_OK);
    const int size = pack.GetEntrySize(CKolvarString("/image.png"), 0);
    ASSERT_EQ(size, int(big.size()));
    // Taken after GetEntrySize, which moves the stream to the entry. From here on, reads through
    // the sharing file must leave this value alone.
    const int packPosition = pack.GetStream()->GetPosition();
    CKolvarFile entry;
    ASSERT_EQ(entry.ShareStream(pack.GetStream()), KE_OK);
    std::vector<uint8_t> out(size);
    // Read in uneven pieces, checking the pack's own position never moves.
    int done = 0;
    while (done < size) {
        // The size 100000 is no multiple of 3001: 33 full pieces make 99033 bytes and the last
        // read asks for 967. The ASSERT_GT keeps a read that returns nothing from looping forever.
        const int n = entry.Read(out.data() + done, std::min(size - done, 3001));
        ASSERT_GT(n, 0);
        done += n;
        ASSERT_EQ(pack.GetStream()->GetPosition(), packPosition);
    }
    WriteFile("out.png", out);
    const std::string cmp = "cmp '" + Path("out.png") + "' '" + Path("image.png") + "'";
    EXPECT_EQ(system(cmp.c_str()), 0);
}

TEST_F(KolvarMediaPackTest, KeyIsKeptOnlyWhenGiven)
{
    BuildSmallPack();
    CKolvarMediaPack pack;
    // The pack was built without a key and still opens with one: Open stores the key and does not
    // test it against the file. Opening again without a key must drop the stored one.
    ASSERT_EQ(Open(pack, "small.kmp", "secret"), KE_OK);
    ASSERT_NE(pack.GetKey(), nullptr);
    EXPECT_EQ(pack.GetKey()->GetLength(), 6);
    ASSERT_EQ(Open(pack, "small.kmp"), KE_OK);
    EXPECT_EQ(pack.GetKey(), nullptr);
}

// A key of up to 62 characters is followed by its own reverse, so 62 become 124, while one of 63
// is copied unchanged. The result replaces whatever the output held. Key and output may be the
// same object, so the source has to be read before it is overwritten.
TEST(KolvarDataScrambler, ExtendKey)
{
    CKolvarString out;
    CKolvarDataScrambler::ExtendKey(CKolvarString("abc"), out);
    EXPECT_EQ(out.Compare(CKolvarString("abccba")), 0);
    const std::string longKey(63, 'k');
    CKolvarDataScrambler::ExtendKey(CKolvarString(longKey.c_str()), out);
    EXPECT_EQ(out.GetLength(), 63);
    const std::string edge(62, 'e');
    CKolvarDataScrambler::ExtendKey(CKolvarString(edge.c_str()), out);
    EXPECT_EQ(out.GetLength(), 124);
    CKolvarString self("xy");
    CKolvarDataScrambler::ExtendKey(self, self);
    EXPECT_EQ(self.Compare(CKolvarString("xyyx")), 0);
}

// Apply works in place and is its own inverse, so one call serves both directions. One key is
// short enough to be extended and the other is not. The EXPECT_NE in between matters, since an
// Apply that did nothing would pass the final comparison.
TEST(KolvarDataScrambler, ApplyTwiceRestores)
{
    for (const char* key : {"abc", "a much longer key that is well over sixty-two characters, it goes on and on "
                                    "and on until it passes one hundred and twenty-eight characters too."}) {
        SCOPED_TRACE(key);
        std::vector<uint8_t> data(1000);
        for (size_t i = 0; i < data.size(); i++)
            data[i] = uint8_t(i * 7);
        const std::vector<uint8_t> original = data;
        ASSERT_EQ(CKolvarDataScrambler::Apply(CKolvarString(key), data.data(), int(data.size())), KE_OK);
        EXPECT_NE(data, original);
        ASSERT_EQ(CKolvarDataScrambler::Apply(CKolvarString(key), data.data(), int(data.size())), KE_OK);
        EXPECT_EQ(data, original);
    }
}

// Two characters are refused where the three of "abc" are accepted above. A null buffer and a
// length of zero or less are refused as well, and the buffer is left as it was.
TEST(KolvarDataScrambler, RefusesBadArguments)
{
    uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(CKolvarDataScrambler::Apply(CKolvarString("ab"), data, 4), KE_BAD_ARGUMENT);
    EXPECT_EQ(CKolvarDataScrambler::Apply(CKolvarString(""), data, 4), KE_BAD_ARGUMENT);
    EXPECT_EQ(CKolvarDataScrambler::Apply(CKolvarString("abc"), nullptr, 4), KE_BAD_ARGUMENT);
    EXPECT_EQ(CKolvarDataScrambler::Apply(CKolvarString("abc"), data, 0), KE_BAD_ARGUMENT);
    EXPECT_EQ(CKolvarDataScrambler::Apply(CKolvarString("abc"), data, -1), KE_BAD_ARGUMENT);
    EXPECT_EQ(data[0], 1);
}

// The metadata and sprite sheets the pack tool writes read back through the engine's own XML reader,
// straight from a stream shared with the pack, as the resource manager reads them.
TEST_F(KolvarMediaPackTest, PackToolXMLReadsWithTheEngine)
{
    WriteText("logo.png", "PNG");
    const std::string tool = std::string(KOLVAR_PYTHON) + " " KOLVAR_SOURCE_DIR "/tools/assets/mkkmp ";
    // The quotes around the second surface keep the shell from taking & as its background
    // operator. The four numbers are left, top, right and bottom.
    ASSERT_EQ(system((tool + "sheet '" + Path("gems.six") + "' --image img/gems.png --surface red=0,0,.25,0.5 "
                             "--surface 'a&b=10,20,30.125,-0.75'").c_str()),
              0);
    ASSERT_EQ(system((tool + "build '" + Path("x.kmp") + "' --entry /img/logo.png='" + Path("logo.png") +
                      "' --entry /img/gems.six='" + Path("gems.six") +
                      "' --image-size 480 --separate-alpha --no-mipmaps logo.png --image-file other.png"
                      " --font-size 320 --keep-color big.fnt")
                         .c_str()),
              0);
    CKolvarMediaPack pack;
    ASSERT_EQ(Open(pack, "x.kmp"), KE_OK);

    // The size has to be passed to ParseFile, because the shared stream runs on past the entry
    // into the rest of the pack.
    auto parse = [&](const char* name, CKolvarXMLDataNode& doc) {
        const int size = pack.GetEntrySize(CKolvarString(name), 0);
        ASSERT_GT(size, 0) << name;
        CKolvarFile entry;
        ASSERT_EQ(entry.ShareStream(pack.GetStream()), KE_OK);
        ASSERT_EQ(doc.ParseFile(&entry, unsigned(size)), KE_OK);
    };

    CKolvarXMLDataNode meta;
    // The command above names no such entry: the tool adds it by itself from the image and font
    // options.
    parse("/kmp.meta", meta);
    const CKolvarXMLDataNode* root = meta.GetFirstChild();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->FindPath("image/original_size")->GetInt("$value", 0), 480);
    EXPECT_EQ(root->FindPath("image/separate_alpha")->GetInt("$value", 0), 1);
    EXPECT_EQ(root->FindPath("font/original_size")->GetInt("$value", 0), 320);
    std::vector<std::pair<std::string, int>> images;
    // The default -1 tells a missing attribute from a written 0, so "other.png" must carry an
    // explicit 0. The expected order also differs from the command line, where logo.png is named
    // first.
    for (const CKolvarXMLDataNode* f = root->FindPath("image/files/file"); f; f = f->GetNextSibling())
        images.emplace_back(f->GetString("$path", ""), f->GetInt("$no_mipmaps", -1));
    EXPECT_EQ(images, (std::vector<std::pair<std::string, int>>{{"other.png", 0}, {"logo.png", 1}}));
    const CKolvarXMLDataNode* font = root->FindPath("font/files/file");
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->GetString("$path", ""), "big.fnt");
    EXPECT_EQ(font->GetInt("$keep_color", 0), 1);

    CKolvarXMLDataNode sheet;
    parse("/gems.six", sheet);
    const CKolvarXMLDataNode* surfaces = sheet.FindChild("surfaces", 0);
    ASSERT_NE(surfaces, nullptr);
    EXPECT_STREQ(surfaces->GetString("$image", ""), "img/gems.png");
    std::vector<std::string> names;
    std::vector<float> rects;
    for (const CKolvarXMLDataNode* s = surfaces->GetFirstChild(); s; s = s->GetNextSibling()) {
        // Value nodes are text between the elements, not surfaces, and are passed over.
        if (s->IsValueNode())
            continue;
        EXPECT_STREQ(s->GetName(), "surface");
        names.push_back(s->GetString("$name", ""));
        // No surface has a side of 99, so a missing attribute cannot pass for a real one.
        for (const char* side : {"$left", "$top", "$right", "$bottom"})
            rects.push_back(s->GetFloat(side, 99));
    }
    // The name returns with a plain &, so the writer's escaping and the reader's decoding have to
    // agree. The fractions compare exactly because each is a sum of powers of two, such as 30.125.
    EXPECT_EQ(names, (std::vector<std::string>{"red", "a&b"}));
    EXPECT_EQ(rects, (std::vector<float>{0, 0, 0.25f, 0.5f, 10, 20, 30.125f, -0.75f}));
}
