// The resource manager's packs and software resources: the index against an independent reader of
// the pack tool's output, ".jet" retry, first pack wins, the screen-size trial order, kmp.meta,
// sprite sheets, raw files, hostile packs, scaling and the reference counts of every kind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "Kolvar3DProgram.h"
#include "KolvarBitmapFont.h"
#include "KolvarMediaPack.h"
#include "KolvarSoundEngine.h"
#include "ResourceTestSupport.h"
#include "XMLLoaderWrapper.h"

using namespace restest;

namespace {

// Checks pack and resource handling by building small packs with the pack tool, adding them to a
// manager and comparing what it returns with known sizes, colours, counts and pointers. The
// fixture supplies a scratch folder, a shared manager and helpers that turn generated images,
// sounds and fonts into packs; tests that need a different screen in each round make their own
// manager beside it. Control mostly runs Init, AddMediaPack, a get or load, and then the matching
// releases. Reference counts are followed step by step, because the release that reaches zero is
// the one that clears the caller's pointer and frees the object.
CKolvarString S(const std::string& text) { return CKolvarString(text.c_str()); }

// Shared setup for the tests below. A test fills an argument list with AddEntry, passes it to Pack
// for a file path, and adds that path to the manager. Files that have to lie in the program's
// directory go through InProgramDir, since the scratch folder does not cover them.
class ResourceManagerTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so no test writes its files to an
    // empty path.
    void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }
    void TearDown() override
    {
        // The manager is cleared before the files it may hold open are deleted. Locals of the test
        // body, such as its application object, are already destroyed at this point.
        manager.Clear();
        // Some tests delete their copies themselves. Removing a path a second time merely fails,
        // and the result is ignored.
        for (const std::string& path : programDirFiles)
            std::remove(path.c_str());
    }

    // Builds a pack in the scratch folder from mkkmp arguments; its path.
    std::string Pack(const std::string& name, std::vector<std::string> args)
    {
        // The same name gives the same path, so a test that builds under one name in a loop
        // replaces the earlier pack.
        const std::string path = folder.Path(name);
        // The arguments are taken by value, so the caller's list stays without "build" and the
        // path. The alpha test relies on this: it packs a list, appends one option and packs it
        // again.
        args.insert(args.begin(), {"build", path});
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        // After a failed build the path is still returned, and the caller's own AddMediaPack check
        // has to stop the test.
        EXPECT_EQ(RunMkkmp(args), 0) << name;
        return path;
    }
    // A copy of a pack in the program's directory, removed after the test.
    std::string InProgramDir(const std::string& source, const std::string& name)
    {
        // No separator is added, so ProgramDir() has to end in one.
        const std::string path = ProgramDir() + name;
        WriteBytes(path, ReadBytes(source));
        // Recorded at once, so that TearDown removes the copy even when a later assertion ends the
        // test early.
        programDirFiles.push_back(path);
        return path;
    }
    // The fill is red, green, blue and alpha as decimal text; the scaling test reads
    // "30,60,90,255" back as 0x1E3C5A.
    std::string Png(const std::string& name, int w, int h, const std::string& fill = "200,40,10,255")
    {
        return MakePng(folder.Path(name), w, h, fill);
    }

    // Declared before the manager and therefore destroyed after it, so the scratch folder outlives
    // the object that reads packs from it.
    CScratchFolder folder;
    CKivoResourceManager manager;
    std::vector<std::string> programDirFiles;
};

// ---------------------------------------------------------------------------------------------
// The index

TEST_F(ResourceManagerTest, EveryEntryReadsBackAsTheIndependentReaderSeesIt)
{
    // The names cover the awkward cases for an index keyed by file name and sorted by extension:
    // capitals, no extension at all, and a dot as the first character.
    std::vector<std::string> args;
    AddEntry(args, "/img/Logo.PNG", Png("logo.png", 3, 2));
    AddEntry(args, "/sounds/beep.wav", MakeWav(folder.Path("beep.wav"), 100));
    AddEntry(args, "/fonts/small.fnt", MakeFont(folder.Path("small.fnt"), "/small_0.png"));
    AddEntry(args, "/layout/menu_root.xml", WriteText(folder.Path("menu.xml"), "<root/>\n"));
    AddEntry(args, "/data/README", WriteText(folder.Path("readme"), "no extension\n"));
    AddEntry(args, "/data/.hidden", WriteText(folder.Path("hidden"), "dot first\n"));
    args.insert(args.end(), {"--image-size", "480"});
    const std::string pack = Pack("index.kmp", args);
    ASSERT_EQ(manager.Init(nullptr, nullptr), 1);
    ASSERT_EQ(manager.AddMediaPack(S(pack), 1, 0), 1);

    // The second reader supplies the expected sizes and checksums, so an error in the manager's
    // own pack reading cannot confirm itself.
    const std::map<std::string, CReadEntry> read = ReadPackIndependently(pack);
    ASSERT_EQ(read.size(), 7u);  // six entries and the tool's kmp.meta
    ASSERT_TRUE(read.count("/kmp.meta"));
    for (const auto& [name, entry] : read) {
        // For "/img/Logo.PNG" this gives "Logo.PNG". A name without a slash would stay whole,
        // because npos + 1 wraps round to 0.
        std::string bare = name.substr(name.rfind('/') + 1);
        // A pointer value that is not null and is never followed. Finding null afterwards proves
        // that LoadFile wrote the output even though it failed.
        uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
        const int size = manager.LoadFile(S(bare), bytes);
        if (bare == "kmp.meta") {
            EXPECT_EQ(size, 0) << "the metadata is not indexed";
            EXPECT_EQ(bytes, nullptr);
            continue;
        }
        // Fatal on purpose: the next checks index and hash the buffer by this size.
        ASSERT_EQ(size, entry.size) << name;
        ASSERT_NE(bytes, nullptr);
        // The buffer is therefore one byte longer than the returned size, and text files can be
        // used as C strings, as the test with two packs does.
        EXPECT_EQ(bytes[size], 0) << "a zero byte follows the data";
        EXPECT_EQ(Md5Of(bytes, size), entry.md5) << name;
        // A successful LoadFile hands over an array that the caller must free with delete[].
        delete[] bytes;
    }

    // Kinds by extension, without regard to case; keys are bare file names.
    const struct {
        const char* kind;
        const char* name;
    } kinds[] = {{"image", "Logo.PNG"}, {"sound", "beep.wav"}, {"font", "small.fnt"},
                 {"file", "menu_root.xml"}, {"file", "README"}, {"file", ".hidden"}};
    for (const auto& k : kinds) {
        EXPECT_EQ(manager.HasEntry(0, k.kind, S(k.name)), 1) << k.kind << " " << k.name;
        EXPECT_EQ(manager.HasEntry(1, k.kind, S(k.name)), 0) << "scope 0 only";
    }
    EXPECT_EQ(manager.HasEntry(0, "file", S("kmp.meta")), 0);
    // The folder is not part of the key, so asking with the full path inside the pack finds
    // nothing.
    EXPECT_EQ(manager.HasEntry(0, "image", S("/img/Logo.PNG")), 0);
    // The tool's --image-size option travels through kmp.meta into the record, although the
    // metadata itself cannot be loaded as a file.
    EXPECT_EQ(manager.GetPack(0)->imageDesignSize, 480);
    EXPECT_EQ(manager.GetPack(0)->id, 1);
}

// Adds a pack by a ".kmp" name of which only the ".jet" form exists, then follows how the resolved
// path affects lookup, removal and the numbering of later packs.
TEST_F(ResourceManagerTest, JetFormIsTriedWhenTheKmpIsMissing)
{
    // The copy goes into a directory that other files share. A ".kmp" already there under this
    // stem would be opened directly and the retry would not be reached.
    const std::string stem = Unique("ruvuvovavo");
    std::vector<std::string> args;
    AddEntry(args, "/a.xml", WriteText(folder.Path("a.xml"), "<a/>"));
    const std::string built = Pack("jet.kmp", args);
    const std::string jet = InProgramDir(built, stem + ".jet");
    manager.Init(nullptr, nullptr);

    // With 0 as the second argument the bare name is looked up in the program's directory, as the
    // stored path shows. The other tests pass 1 together with full paths.
    ASSERT_EQ(manager.AddMediaPack(S(stem + ".kmp"), 0, 0), 1);
    EXPECT_EQ(Narrow(manager.GetPack(0)->path), jet);
    // HasMediaPack compares the stored (resolved, ".jet") path with the text it is given.
    EXPECT_EQ(manager.HasMediaPack(S(stem + ".kmp")), 0);
    EXPECT_EQ(manager.HasMediaPack(S(jet)), 1);
    uint8_t* bytes = nullptr;
    EXPECT_EQ(manager.LoadFile(S("a.xml"), bytes), 4);
    delete[] bytes;

    // Removal accepts the text used for adding, although the record holds the ".jet" path;
    // HasMediaPack above does not.
    EXPECT_EQ(manager.RemoveMediaPack(S(stem + ".kmp"), 0), 1);
    EXPECT_EQ(manager.GetPackCount(), 0);
    EXPECT_EQ(manager.RemoveMediaPack(S(stem + ".kmp"), 0), 0) << "never added twice";

    // Neither form: 0, no record, and the next pack still gets the next id.
    EXPECT_EQ(manager.AddMediaPack(S(stem + "_none.kmp"), 0, 0), 0);
    EXPECT_EQ(manager.GetPackCount(), 0);
    ASSERT_EQ(manager.AddMediaPack(S(built), 1, 0), 1);
    // Id 1 went to the removed pack and is not handed out again, and the failed add used up none,
    // so this pack gets 2.
    EXPECT_EQ(manager.GetPack(0)->id, 2);
}

// Two packs share the name same.png with different image sizes, so the width of the loaded surface
// tells which pack it came from: 1 for the first, 2 for the second.
TEST_F(ResourceManagerTest, TheFirstPackOfAScopeWins)
{
    CSizedApplication app(800, 480);
    manager.Init(&app, nullptr);
    std::vector<std::string> first, second;
    AddEntry(first, "/img/same.png", Png("small.png", 1, 1));
    AddEntry(second, "/other/same.png", Png("large.png", 2, 2));
    AddEntry(second, "/other/only2.png", Png("only2.png", 2, 2));
    const std::string a = Pack("first.kmp", first), b = Pack("second.kmp", second);
    ASSERT_EQ(manager.AddMediaPack(S(a), 1, 0), 1);
    ASSERT_EQ(manager.AddMediaPack(S(b), 1, 0), 1);

    CKolvarSurface* s = manager.GetSurface(S("same.png"), nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetWidth(), 1) << "the entry of the pack added first";
    EXPECT_EQ(manager.ReleaseSurface(s), 1);
    EXPECT_EQ(s, nullptr);

    // Removing the first pack while the image is not loaded removes the name altogether.
    ASSERT_EQ(manager.RemoveMediaPack(S(a), 1), 1);
    // The second pack's same.png does not take over. Its name was already taken when that pack was
    // indexed, so removing the first pack leaves nothing behind it.
    EXPECT_EQ(manager.HasEntry(0, "image", S("same.png")), 0);
    EXPECT_EQ(manager.GetSurface(S("same.png"), nullptr), nullptr);
    CKolvarSurface* other = manager.GetSurface(S("only2.png"), nullptr);
    ASSERT_NE(other, nullptr);
    manager.ReleaseSurface(other);

    // A pack of scope 1 is searched first.
    std::vector<std::string> top;
    AddEntry(top, "/t/only2.png", Png("top.png", 5, 5));
    ASSERT_EQ(manager.AddMediaPack(S(Pack("top.kmp", top)), 1, 7), 1);
    // GetPack counts positions in the present list, not ids: with the first pack removed, the
    // second is at 0 and this one at 1. The record keeps the 7 it was given, while its entries are
    // looked up under scope 1.
    EXPECT_EQ(manager.GetPack(1)->scope, 7);
    EXPECT_EQ(manager.HasEntry(1, "image", S("only2.png")), 1);
    other = manager.GetSurface(S("only2.png"), nullptr);
    ASSERT_NE(other, nullptr);
    // Scope 0 still holds an only2.png of width 2, so 5 can only come from the new pack.
    EXPECT_EQ(other->GetWidth(), 5);
    manager.ReleaseSurface(other);
}

// Loads one of two images, removes their pack, and checks that the loaded entry lives on until its
// last release while the others vanish at once.
TEST_F(ResourceManagerTest, RemovingAPackKeepsWhatIsLoaded)
{
    CSizedApplication app(800, 480);
    manager.Init(&app, nullptr);
    std::vector<std::string> args;
    AddEntry(args, "/a.png", Png("a.png", 2, 2));
    AddEntry(args, "/b.png", Png("b.png", 2, 2));
    AddEntry(args, "/c.txt", WriteText(folder.Path("c.txt"), "c"));
    const std::string pack = Pack("keep.kmp", args);
    ASSERT_EQ(manager.AddMediaPack(S(pack), 1, 0), 1);
    CKolvarSurface* a = manager.GetSurface(S("a.png"), nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(manager.RemoveMediaPack(S(pack), 1), 1);
    EXPECT_EQ(manager.GetOpenPack(), nullptr) << "it was the open pack";
    EXPECT_EQ(manager.HasEntry(0, "image", S("a.png")), 1) << "loaded: it stays";
    EXPECT_EQ(manager.HasEntry(0, "image", S("b.png")), 0);
    EXPECT_EQ(manager.HasEntry(0, "file", S("c.txt")), 0);
    // Needs no pack, because the surface is already in memory: the get shares it and raises the
    // count to 2.
    CKolvarSurface* again = manager.GetSurface(S("a.png"), nullptr);
    EXPECT_EQ(again, a);
    EXPECT_EQ(manager.GetReferences(a), 2);
    // Takes the count from 2 to 1, so the surface survives; the release of a below reaches zero
    // and clears that pointer.
    manager.ReleaseSurface(again);
    manager.ReleaseSurface(a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(manager.GetSurface(S("a.png"), nullptr), nullptr) << "its pack is gone";
}

// Follows which pack holds an open file. Adding a pack opens it and closes the one before, and a
// load from a closed pack switches back.
TEST_F(ResourceManagerTest, OnlyOnePackIsOpenAndLoadsReopenTheOneTheyNeed)
{
    manager.Init(nullptr, nullptr);
    std::vector<std::string> one, two;
    AddEntry(one, "/one.txt", WriteText(folder.Path("1"), "first"));
    AddEntry(two, "/two.txt", WriteText(folder.Path("2"), "second!"));
    const std::string p1 = Pack("one.kmp", one), p2 = Pack("two.kmp", two);
    ASSERT_EQ(manager.AddMediaPack(S(p1), 1, 0), 1);
    ASSERT_EQ(manager.AddMediaPack(S(p2), 1, 0), 1);
    EXPECT_EQ(manager.GetOpenPack(), manager.GetPack(1));
    EXPECT_EQ(manager.GetPack(0)->pack, nullptr);
    uint8_t* bytes = nullptr;
    ASSERT_EQ(manager.LoadFile(S("one.txt"), bytes), 5);
    // Building a string from the bare pointer works only because of the zero byte after the data.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "first");
    delete[] bytes;
    EXPECT_EQ(manager.GetOpenPack(), manager.GetPack(0));
    EXPECT_EQ(manager.GetPack(1)->pack, nullptr);

    // A pack that can no longer be opened: the load fails, the open pack stays.
    std::remove(p2.c_str());
    // The pointer passed in still holds the address deleted above. LoadFile must only overwrite
    // it; freeing it would be a double delete.
    EXPECT_EQ(manager.LoadFile(S("two.txt"), bytes), 0);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(manager.GetOpenPack(), manager.GetPack(0));
}

// ---------------------------------------------------------------------------------------------
// Screen-size packs

TEST_F(ResourceManagerTest, ScreenSizePacksAreTriedInTheirOrder)
{
    std::vector<std::string> args;
    AddEntry(args, "/x.txt", WriteText(folder.Path("x"), "x"));
    const std::string built = Pack("size.kmp", args);
    const std::string base = Unique("zuredorav");
    const struct {
        int width, height;
        // The smaller screen side decides. Sizes up to it come first, largest first, and then the
        // bigger ones, smallest first. For 800 x 480 that is 480, 360, 320, 240, then 640, 1536.
        // For 200 x 320 nothing fits within 200, so the order simply ascends; for 2000 x 3000
        // everything fits, so it descends.
        std::vector<int> order;
    } cases[] = {
        {800, 480, {480, 360, 320, 240, 640, 1536}},
        {200, 320, {240, 320, 360, 480, 640, 1536}},
        {2000, 3000, {1536, 640, 480, 360, 320, 240}},
    };
    for (const auto& c : cases) {
        // With only the sizes from the k-th of the order on present, the k-th is chosen.
        for (size_t k = 0; k < c.order.size(); ++k) {
            // A new application and manager for each round, so that no pack or screen size carries
            // over from the one before.
            CSizedApplication app(c.width, c.height);
            CKivoResourceManager m;
            m.Init(&app, nullptr);
            std::vector<std::string> made;
            for (size_t j = k; j < c.order.size(); ++j)
                made.push_back(InProgramDir(built, base + "_" + std::to_string(c.order[j]) + ".kmp"));
            CKolvarString chosen("untouched");
            int size = -1;
            ASSERT_EQ(m.AddMediaPackForScreen(S(base), &chosen, &size), 1);
            EXPECT_EQ(size, c.order[k]) << c.width << "x" << c.height << " k " << k;
            // The name comes back without a directory but with its size and extension, while the
            // record stores the full path, as the check two lines below shows.
            EXPECT_EQ(Narrow(chosen), base + "_" + std::to_string(c.order[k]) + ".kmp");
            EXPECT_EQ(m.GetPackCount(), 1);
            EXPECT_EQ(Narrow(m.GetPack(0)->path), ProgramDir() + Narrow(chosen));
            m.Clear();
            // The copies must go before the next round. If the 480 pack of round 0 remained, it
            // would be chosen again in round 1, where 360 is expected.
            for (const std::string& path : made)
                std::remove(path.c_str());
        }
    }
    // None present: 0 and the outputs as they were.
    CSizedApplication app(800, 480);
    manager.Init(&app, nullptr);
    CKolvarString chosen("untouched");
    int size = -1;
    EXPECT_EQ(manager.AddMediaPackForScreen(S(base), &chosen, &size), 0);
    EXPECT_EQ(Narrow(chosen), "untouched");
    EXPECT_EQ(size, -1);
    // The two pairs of the 800 x 480 screen.
    const struct {
        int present[2];
        // Against a side of 480, 320 wins over 640 although both are 160 away, because a size that
        // fits is preferred. With 640 and 1536 neither fits, and the smaller one is taken.
        int expected;
    } pairs[] = {{{640, 320}, 320}, {{640, 1536}, 640}};
    for (const auto& p : pairs) {
        CKivoResourceManager m;
        m.Init(&app, nullptr);
        for (int s : p.present)
            InProgramDir(built, base + "_" + std::to_string(s) + ".kmp");
        // The name output may be null when only the size is wanted.
        ASSERT_EQ(m.AddMediaPackForScreen(S(base), nullptr, &size), 1);
        EXPECT_EQ(size, p.expected);
        m.Clear();
        // A 320 pack left over from the first pair would win in the second, where 640 is expected.
        for (int s : p.present)
            std::remove((ProgramDir() + base + "_" + std::to_string(s) + ".kmp").c_str());
    }
}

// ---------------------------------------------------------------------------------------------
// kmp.meta and sprite sheets

TEST_F(ResourceManagerTest, MetaGivesDesignSizesAlphaAndOnlyBareNameFlags)
{
    // The manifest lists one image by bare name and one with its folder. Both get a flag, but
    // since flags are keyed by the text as written, the bare name is the form that matches the
    // keys of the index.
    const std::string meta = WriteText(folder.Path("meta.json"), R"({
  "entries": [],
  "meta": {"image": {"original_size": 640, "separate_alpha": 1,
                     "files": [{"path": "a.png", "no_mipmaps": 1}, {"path": "img/b.png", "no_mipmaps": 1}]},
           "font": {"original_size": 320, "files": [{"path": "f.fnt", "keep_color": 1}]}}
})");
    std::vector<std::string> args = {"--manifest", meta};
    AddEntry(args, "/x.txt", WriteText(folder.Path("x"), "x"));
    manager.Init(nullptr, nullptr);
    ASSERT_EQ(manager.AddMediaPack(S(Pack("meta.kmp", args)), 1, 0), 1);
    const CKivoResourceManager::CPackRecord* record = manager.GetPack(0);
    EXPECT_EQ(record->imageDesignSize, 640);
    EXPECT_EQ(record->fontDesignSize, 320);
    EXPECT_TRUE(record->separateAlpha);
    EXPECT_EQ(record->imageFileFlags.count, 0) << "emptied once the pack is indexed";

    // Read straight from a record, the flags are keyed as written.
    CKivoResourceManager::CPackRecord probe;
    // ParseMeta reads from the record's own pack, so that pack has to be set and open first. This
    // record is filled by hand, and the test also closes and deletes the pack itself.
    probe.pack = new CKolvarMediaPack();
    ASSERT_EQ(probe.pack->Open(record->path, CKolvarString()), 1);
    manager.ParseMeta(&probe);
    EXPECT_EQ(probe.imageFileFlags.count, 2);
    // Find gives a position in the data array, and the flag is the value stored there.
    EXPECT_EQ(probe.imageFileFlags.data[probe.imageFileFlags.Find(CKolvarHashKey(S("a.png")))].value, 1);
    EXPECT_EQ(probe.fontFileFlags.data[probe.fontFileFlags.Find(CKolvarHashKey(S("f.fnt")))].value, 1);
    probe.pack->Close();
    delete probe.pack;

    // Broken or missing metadata leaves the pack as it would be without it.
    const struct {
        // An unclosed element, text that is no XML, and well-formed XML with another root.
        const char* text;
    } broken[] = {{"<meta><image><original_size value=\"480\"/>"}, {"not xml at all"}, {"<other/>"}};
    for (const auto& b : broken) {
        std::vector<std::string> bargs;
        // The bad text is packed as an ordinary entry named kmp.meta, so the manager meets it in
        // the place where it looks for metadata.
        AddEntry(bargs, "/kmp.meta", WriteText(folder.Path("broken.meta"), b.text));
        AddEntry(bargs, "/y.txt", WriteText(folder.Path("y"), "y"));
        CKivoResourceManager m;
        m.Init(nullptr, nullptr);
        // Metadata that cannot be used must not make the add fail; the file beside it is still
        // indexed.
        ASSERT_EQ(m.AddMediaPack(S(Pack("broken.kmp", bargs)), 1, 0), 1) << b.text;
        EXPECT_FALSE(m.GetPack(0)->separateAlpha);
        EXPECT_EQ(m.HasEntry(0, "file", S("y.txt")), 1);
        m.Clear();
    }
}

TEST_F(ResourceManagerTest, SpriteSheetsGiveSubImagesOfTheirSheet)
{
    CSizedApplication app(800, 480);
    manager.Init(&app, nullptr);
    // The tag is written in three ways to show that its case does not matter. The 16.9 tests the
    // cut to whole pixels, the second gem_red a repeated name, and "other" an element to be
    // skipped. The image is named with a folder but still found under its bare name.
    const std::string six = WriteText(folder.Path("s.six"),
                                      "<surfaces image=\"art/sheet.png\">\n"
                                      "  <surface name=\"gem_red\" left=\"0\" top=\"0\" right=\"8\" bottom=\"8\"/>\n"
                                      "  <SURFACE name=\"gem_blue\" left=\"8\" top=\"0\" right=\"16.9\" bottom=\"8\"/>\n"
                                      "  <Surface name=\"gem_red\" left=\"1\" top=\"1\" right=\"2\" bottom=\"2\"/>\n"
                                      "  <other name=\"not_one\"/>\n"
                                      "</surfaces>\n");
    std::vector<std::string> args;
    AddEntry(args, "/art/sheet.png", Png("sheet.png", 16, 8));
    AddEntry(args, "/art/s.six", six);
    // Sheets with no surfaces or with unreadable content add no names, and the pack is accepted
    // all the same.
    AddEntry(args, "/art/empty.six", WriteText(folder.Path("e.six"), "<nothing/>"));
    AddEntry(args, "/art/junk.six", WriteText(folder.Path("j.six"), "\x01\x02<<<"));
    ASSERT_EQ(manager.AddMediaPack(S(Pack("sheet.kmp", args)), 1, 0), 1);
    EXPECT_EQ(manager.HasEntry(0, "subimage", S("gem_red")), 1);
    EXPECT_EQ(manager.HasEntry(0, "subimage", S("gem_blue")), 1);
    EXPECT_EQ(manager.HasEntry(0, "subimage", S("not_one")), 0);
    EXPECT_EQ(manager.HasEntry(0, "file", S("s.six")), 0) << "a sheet is not indexed itself";

    CKolvarRect rect;
    rect.Set(-1, -1, -1, -1);
    EXPECT_EQ(manager.FindSurface(S("gem_blue"), &rect), nullptr) << "the sheet is not loaded yet";
    EXPECT_EQ(manager.GetSurface(S("gem_blue"), nullptr), nullptr) << "no rectangle, no sub-image";
    // The whole 16-pixel-wide sheet is returned, and the rectangle says which part of it is
    // gem_blue. A caller that ignored the rectangle would draw both gems.
    CKolvarSurface* sheet = manager.GetSurface(S("gem_blue"), &rect);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetWidth(), 16);
    EXPECT_EQ(rect.left, 8);
    EXPECT_EQ(rect.right, 16) << "whole pixels";
    CKolvarSurface* red = manager.FindSurface(S("gem_red"), &rect);
    EXPECT_EQ(red, sheet);
    // The later gem_red would have given 2.
    EXPECT_EQ(rect.right, 8) << "the first entry of a name stays";
    // One reference from GetSurface and one from FindSurface, so a successful find has to be
    // released too. The calls that returned null took none.
    EXPECT_EQ(manager.GetReferences(sheet), 2);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(manager.LoadFile(S("gem_red"), bytes), 0) << "sub-images are not files";
    EXPECT_EQ(bytes, nullptr);
    manager.ReleaseSurface(red);
    manager.ReleaseSurface(sheet);
    EXPECT_EQ(sheet, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Raw files and hostile packs

TEST_F(ResourceManagerTest, LoadFileRefusesWhatIsNoFile)
{
    CSizedApplication app(800, 480);
    manager.Init(&app, nullptr);
    CKolvarSurface* mine = new CKolvarSurface();
    const CKolvarSurfaceDesc desc(2, 2, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(mine->Create(&app, &desc), 1);
    manager.AddSurface(S("self_avatar"), mine);
    // An empty name, a name not in the index, and a name that is in the index but has only a
    // surface behind it and no bytes in a pack.
    const char* names[] = {"", "unknown.png", "self_avatar"};
    for (const char* name : names) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
        EXPECT_EQ(manager.LoadFile(S(name), bytes), 0) << name;
        EXPECT_EQ(bytes, nullptr) << name;
    }
    // Drops the one reference held since AddSurface, which frees the surface.
    manager.ReleaseSurface(mine);
}

TEST_F(ResourceManagerTest, PacksCutShortAreRefusedOrReadAsNothing)
{
    manager.Init(nullptr, nullptr);
    std::vector<std::string> args;
    AddEntry(args, "/big.bin", WriteText(folder.Path("big"), std::string(5000, 'b')));
    AddEntry(args, "/small.txt", WriteText(folder.Path("small"), "s"));
    const std::string pack = Pack("cut.kmp", args);
    // Kept in memory because the pack on disk is cut later in the test.
    const std::vector<uint8_t> whole = ReadBytes(pack);

    // Cut before it is added: the pack is refused and nothing is indexed.
    const std::string cut = folder.Path("cut_early.kmp");
    WriteBytes(cut, std::vector<uint8_t>(whole.begin(), whole.end() - 100));
    EXPECT_EQ(manager.AddMediaPack(S(cut), 1, 0), 0);
    EXPECT_EQ(manager.HasEntry(0, "file", S("big.bin")), 0);

    // Cut while it is the open pack: the entry that runs past the end reads as nothing.
    ASSERT_EQ(manager.AddMediaPack(S(pack), 1, 0), 1);
    // Shortens the file while the manager has it open and indexed, so the index still promises
    // bytes that are no longer there.
    ASSERT_EQ(truncate(pack.c_str(), (off_t)whole.size() - 100), 0);
    uint8_t* bytes = nullptr;
    EXPECT_EQ(manager.LoadFile(S("big.bin"), bytes), 0);
    EXPECT_EQ(bytes, nullptr);
    // Re-opened after another pack was open: refused at open, nothing read, no crash.
    std::vector<std::string> other;
    AddEntry(other, "/o.txt", WriteText(folder.Path("o"), "o"));
    // Adding another pack closes the cut one, so the loads below must open it again.
    ASSERT_EQ(manager.AddMediaPack(S(Pack("other.kmp", other)), 1, 0), 1);
    EXPECT_EQ(manager.LoadFile(S("big.bin"), bytes), 0);
    EXPECT_EQ(bytes, nullptr);
    // Even the one-byte entry is lost now, because the refusal at opening concerns the pack as a
    // whole.
    EXPECT_EQ(manager.LoadFile(S("small.txt"), bytes), 0);
}

// The toolkit's owner of a screen, as far as a document holder needs it: the manager as provider.
class CProviderOwner : public IKivoUIOwner {
public:
    explicit CProviderOwner(IKivoUIResourceProvider* p) : provider(p) {}
    IKolvarApplication* GetApplication() override { return nullptr; }
    IKivoUIResourceProvider* GetResourceProvider() override { return provider; }
    CRaviZudaz* GetTheme() override { return nullptr; }
    IKivoUILanguage* GetLanguage() override { return nullptr; }
    IKivoUIDevice* GetDevice() override { return nullptr; }
    int GetGameId() override { return 0; }
    int GetReleaseId() override { return 0; }
    CKolvarString GetResellerId() override { return CKolvarString("Ravu"); }
    CKolvarString GetSessionToken() override { return CKolvarString(); }
    CKolvarString GetLinkCheck() override { return CKolvarString(); }
    int GetUserDataPath(CKolvarString& out, const CKolvarString&) override
    {
        out = CKolvarString();
        return 9;
    }
    // Borrowed, not owned: the provider must outlive this object.
    IKivoUIResourceProvider* provider;
};

// Goes the whole way from pack to parsed tree: the document asks its owner for the provider, which
// is the manager, and the manager delivers the bytes by file name.
TEST_F(ResourceManagerTest, TheToolkitReadsScreensThroughTheManager)
{
    manager.Init(nullptr, nullptr);
    std::vector<std::string> args;
    AddEntry(args, "/layout/menu_root.xml",
             WriteText(folder.Path("menu_root.xml"), "<screen name=\"menu\"><button name=\"shop\"/></screen>\n"));
    ASSERT_EQ(manager.AddMediaPack(S(Pack("layout.kmp", args)), 1, 0), 1);
    // Declared before the document, so it is destroyed after it and the document's owner pointer
    // stays valid.
    CProviderOwner owner(&manager);
    CXMLLoaderWrapper document;
    document.SetOwner(&owner);
    ASSERT_EQ(document.LoadFile(S("menu_root.xml")), 1);
    ASSERT_NE(document.GetDocumentRoot(), nullptr);
    EXPECT_STREQ(XMLNodeGetName(document.GetDocumentRoot()), "screen");
    // The attribute is asked for with a "$" in front of its name; the markup itself says
    // name="shop".
    EXPECT_STREQ(XMLNodeFindAttribute(XMLNodeFindChild(document.GetDocumentRoot(), "button"), "$name"), "shop");
    // A name that the manager cannot deliver is reported as 8 by the document, not as the
    // manager's 0.
    EXPECT_EQ(document.LoadFile(S("missing.xml")), 8);
    document.FreeDocument();
}

// ---------------------------------------------------------------------------------------------
// Surfaces: scaling, alpha companions, reference counts

TEST_F(ResourceManagerTest, ImagesAreScaledBySmallerScreenSideOverDesignSize)
{
    std::vector<std::string> args;
    AddEntry(args, "/img/wide.png", Png("wide.png", 100, 50, "30,60,90,255"));
    args.insert(args.end(), {"--image-size", "480"});
    const std::string pack = Pack("scale.kmp", args);
    std::vector<std::string> plain;
    AddEntry(plain, "/img/wide.png", Png("wide2.png", 100, 50));
    const std::string unscaled = Pack("plain.kmp", plain);
    // Expected sizes are the drawn size times the smaller screen side over 480, cut to whole
    // pixels. For 320 x 240 the factor is 240 / 480 = 0.5, which turns 100 x 50 into 50 x 25.
    const struct {
        int width, height;
        const std::string* pack;
        int expectW, expectH;
    } cases[] = {
        {800, 480, &pack, 100, 50},      // the design size: as drawn
        {1136, 640, &pack, 133, 66},     // 100 × 640 / 480 = 133.3, 50 × 4/3 = 66.6: truncated
        {320, 240, &pack, 50, 25},
        {480, 800, &pack, 100, 50},      // the smaller side, whichever it is
        {1136, 640, &unscaled, 100, 50}, // no design size: never scaled
    };
    for (const auto& c : cases) {
        CSizedApplication app(c.width, c.height);
        CKivoResourceManager m;
        m.Init(&app, nullptr);
        ASSERT_EQ(m.AddMediaPack(S(*c.pack), 1, 0), 1);
        CKolvarSurface* s = m.GetSurface(S("wide.png"), nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetWidth(), c.expectW) << c.width << "x" << c.height;
        EXPECT_EQ(s->GetHeight(), c.expectH) << c.width << "x" << c.height;
        // Compares addresses, which tells the scaled pack from the plain one; the plain one's
        // image has another colour.
        if (c.pack == &pack) {  // one colour stays that colour through the area average
            // 30, 60, 90 is 0x1E, 0x3C, 0x5A. The mask drops the alpha in the top byte.
            EXPECT_EQ(s->GetPixel(s->GetWidth() / 2, s->GetHeight() / 2) & 0xFFFFFF, 0x1E3C5Au);
        }
        m.ReleaseSurface(s);
        m.Clear();
    }
}

TEST_F(ResourceManagerTest, SeparateAlphaLoadsTheCompanionAsAlpha)
{
    // Companions belong to JPEGs (a PNG carries its own alpha): "_alpha" before the extension,
    // its blue channel the alpha.
    CSizedApplication app(800, 480);
    std::vector<std::string> args;
    AddEntry(args, "/img/glow.jpg", MakeJpeg(folder.Path("glow.jpg"), 8, 8, "250,250,250"));
    // Only blue differs from zero, so an alpha near 64 cannot have come from red or green.
    AddEntry(args, "/img/glow_alpha.jpg", MakeJpeg(folder.Path("glow_alpha.jpg"), 8, 8, "0,0,64"));
    const std::string without = Pack("noalpha.kmp", args);
    args.push_back("--separate-alpha");
    const std::string with = Pack("alpha.kmp", args);
    const struct {
        const std::string* pack;
        int alpha;
    } cases[] = {{&with, 64}, {&without, 255}};
    // Both packs contain the companion. Without the option it is ignored and the image is opaque,
    // 255.
    for (const auto& c : cases) {
        CKivoResourceManager m;
        m.Init(&app, nullptr);
        ASSERT_EQ(m.AddMediaPack(S(*c.pack), 1, 0), 1);
        CKolvarSurface* s = m.GetSurface(S("glow.jpg"), nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR((int)(s->GetPixel(3, 3) >> 24), c.alpha, 3) << "JPEG keeps the blue within a step";
        m.ReleaseSurface(s);
        m.Clear();
    }
}

// Walks the count up and down for a loaded image, a failed one and one registered by hand, and
// checks at each stage which of the callers' pointers is cleared.
TEST_F(ResourceManagerTest, SurfaceReferencesCountBackToZero)
{
    CSizedApplication app(800, 480);
    manager.Init(&app, nullptr);
    std::vector<std::string> args;
    AddEntry(args, "/img/a.png", Png("a.png", 3, 3));
    AddEntry(args, "/img/broken.png", WriteText(folder.Path("broken.png"), "\x89PNG\r\n\x1a\n-not-an-image"));
    ASSERT_EQ(manager.AddMediaPack(S(Pack("refs.kmp", args)), 1, 0), 1);

    CKolvarSurface* first = manager.GetSurface(S("a.png"), nullptr);
    CKolvarSurface* second = manager.GetSurface(S("a.png"), nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(manager.GetReferences(first), 2);
    EXPECT_EQ(manager.AddRefSurface(first), 1);
    EXPECT_EQ(manager.GetReferences(first), 3);
    CKolvarSurface* third = first;
    EXPECT_EQ(manager.ReleaseSurface(third), 1);
    EXPECT_EQ(third, first) << "references remain: the pointer stays";
    // Three references went to 2 with the release of third and go to 1 here, so the pointer still
    // stays. The release of second makes it 0.
    EXPECT_EQ(manager.ReleaseSurface(first), 1);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second->GetWidth(), 3) << "the second holder's surface is still there";
    EXPECT_EQ(manager.ReleaseSurface(second), 1);
    EXPECT_EQ(second, nullptr) << "the last release clears the caller's pointer";
    // A find does not load: the entry is indexed but holds no surface now.
    EXPECT_EQ(manager.FindSurface(S("a.png"), nullptr), nullptr);
    CKolvarSurface* again = manager.GetSurface(S("a.png"), nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(manager.GetReferences(again), 1) << "loaded afresh";
    manager.ReleaseSurface(again);

    // A failed decode leaves the entry unloaded.
    EXPECT_EQ(manager.GetSurface(S("broken.png"), nullptr), nullptr);
    // The second try must fail like the first. A half-loaded entry left behind would show up here
    // as a surface.
    EXPECT_EQ(manager.GetSurface(S("broken.png"), nullptr), nullptr);
    EXPECT_EQ(manager.GetSurface(S(""), nullptr), nullptr);

    // Registered surfaces: the manager owns them, the last release removes the name.
    CKolvarSurface* picture = new CKolvarSurface();
    const CKolvarSurfaceDesc desc(2, 2, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(picture->Create(&app, &desc), 1);
    manager.AddSurface(S("player_avatar_icon_7"), picture);
    CKolvarSurface* got = manager.GetSurface(S("player_avatar_icon_7"), nullptr);
    EXPECT_EQ(got, picture);
    // AddSurface counted the first reference and GetSurface the second.
    EXPECT_EQ(manager.GetReferences(picture), 2);
    manager.ReleaseSurface(got);
    CKolvarSurface* last = picture;
    EXPECT_EQ(manager.ReleaseSurface(last), 1);
    // Only the pointer passed in is cleared. The variable picture still holds the old address and
    // must not be used after this.
    EXPECT_EQ(last, nullptr);
    EXPECT_EQ(manager.GetSurface(S("player_avatar_icon_7"), nullptr), nullptr);

    // A name already taken: nothing changes, the caller keeps its surface ("0 = not mine").
    CKolvarSurface* mine = new CKolvarSurface();
    ASSERT_EQ(mine->Create(&app, &desc), 1);
    CKolvarSurface* held = manager.GetSurface(S("a.png"), nullptr);
    manager.AddSurface(S("a.png"), mine);
    // -1 marks an object the manager does not know, as distinct from a count.
    EXPECT_EQ(manager.GetReferences(mine), -1);
    EXPECT_EQ(manager.AddRefSurface(mine), 0);
    CKolvarSurface* probe = mine;
    EXPECT_EQ(manager.ReleaseSurface(probe), 0);
    EXPECT_EQ(probe, mine);
    // The refused surface still belongs to the test, which has to release and delete it itself.
    mine->Release();
    delete mine;
    manager.ReleaseSurface(held);
    CKolvarSurface* none = nullptr;
    // Null counts as success, so callers need no check of their own; 0 is kept for objects the
    // manager does not hold.
    EXPECT_EQ(manager.AddRefSurface(none), 1);
    EXPECT_EQ(manager.ReleaseSurface(none), 1);
}

// ---------------------------------------------------------------------------------------------
// Fonts, programs, and sounds without an engine

TEST_F(ResourceManagerTest, FontsScaleByTheirDesignSizeAndTheBuiltInDefault)
{
    std::vector<std::string> args;
    AddEntry(args, "/fonts/small.fnt", MakeFont(folder.Path("small.fnt"), "/fonts/small_0.png"));
    AddEntry(args, "/fonts/small_0.png", Png("small_0.png", 8, 8, "255,255,255,255"));
    args.insert(args.end(), {"--font-size", "480", "--font-file", "small.fnt"});
    const std::string pack = Pack("fonts.kmp", args);
    const struct {
        int width, height;
        // The smaller screen side over the font's design size of 480, so 240 / 480 = 0.5 for the
        // last case.
        float scale;
    } cases[] = {{800, 480, 1.0f}, {1136, 640, 640.0f / 480.0f}, {320, 240, 0.5f}};
    for (const auto& c : cases) {
        CSizedApplication app(c.width, c.height);
        CKivoResourceManager m;
        m.Init(&app, nullptr);
        ASSERT_EQ(m.AddMediaPack(S(pack), 1, 0), 1);
        CKolvarBitmapFont* small = m.GetFont(S("small.fnt"));
        ASSERT_NE(small, nullptr);
        EXPECT_FLOAT_EQ(small->GetScale(), c.scale);
        EXPECT_NE(small->FindGlyph('A'), nullptr);
        EXPECT_EQ(small->GetPage(0)->image->GetPixelFormat(), KE_PIXELFORMAT_ARGB8888) << "coverage";
        EXPECT_EQ(m.ReleaseFont(small), 1);
        EXPECT_EQ(small, nullptr);
        m.Clear();
    }

    CSizedApplication app(800, 480);
    manager.Init(&app, nullptr);
    EXPECT_EQ(manager.GetFont(S("missing.fnt")), nullptr);
    // No pack has been added to this manager, so "default" is served from the built-in font. A
    // missing name, as above, does not fall back to it.
    CKolvarBitmapFont* a = manager.GetFont(S("default"));
    CKolvarBitmapFont* b = manager.GetFont(S("default"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(manager.GetReferences(a), 2);
    EXPECT_NE(a->FindGlyph('A'), nullptr);
    EXPECT_EQ(manager.AddRefFont(a), 1);
    manager.ReleaseFont(b);
    // The same pointer is released twice, taking the count from 3 to 1. This works because b is
    // not cleared while references remain.
    manager.ReleaseFont(b);
    EXPECT_EQ(manager.ReleaseFont(a), 1);
    EXPECT_EQ(a, nullptr);
    // After its last release the built-in font can be had again.
    CKolvarBitmapFont* c = manager.GetFont(S("default"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(manager.GetReferences(c), 1);
    manager.ReleaseFont(c);
    // Lives on the stack, so a manager that accepted it and deleted it at the last release would
    // crash.
    CKolvarBitmapFont stranger;
    EXPECT_EQ(manager.AddRefFont(&stranger), 0);
    CKolvarBitmapFont* strangerPtr = &stranger;
    EXPECT_EQ(manager.ReleaseFont(strangerPtr), 0);
    EXPECT_EQ(strangerPtr, &stranger);
}

// Follows a named slot for a program: setting it gives the manager one reference, setting it again
// replaces the program, and the last release empties the slot.
TEST_F(ResourceManagerTest, ProgramsAreReplacedAndCounted)
{
    manager.Init(nullptr, nullptr);
    CKolvar3DProgram* a = new CKolvar3DProgram();
    CKolvar3DProgram* b = new CKolvar3DProgram();
    manager.SetProgram(S("quad"), a);
    EXPECT_EQ(manager.GetReferences(a), 1);
    manager.SetProgram(S("quad"), b);  // a is released and deleted (ASan sees a leak otherwise)
    // The program is already deleted, so the pointer serves only as an address to look up.
    EXPECT_EQ(manager.GetReferences(a), -1);
    EXPECT_EQ(manager.FindProgram(S("quad")), b);
    // One reference from SetProgram and one from FindProgram, which counts like a get.
    EXPECT_EQ(manager.GetReferences(b), 2);
    EXPECT_EQ(manager.GetProgram(S("")), nullptr);
    EXPECT_EQ(manager.GetProgram(S("other")), nullptr);
    EXPECT_EQ(manager.AddRefProgram(b), 1);
    CKolvar3DProgram* held = b;
    EXPECT_EQ(manager.ReleaseProgram(held), 1);
    EXPECT_EQ(manager.ReleaseProgram(held), 1);
    EXPECT_EQ(held, b);
    // AddRefProgram made the count 3, the two releases above left 1, and this one reaches zero and
    // clears the pointer.
    EXPECT_EQ(manager.ReleaseProgram(held), 1);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(manager.GetProgram(S("quad")), nullptr) << "empty until the next SetProgram";
    CKolvar3DProgram stranger;
    CKolvar3DProgram* strangerPtr = &stranger;
    EXPECT_EQ(manager.AddRefProgram(&stranger), 0);
    EXPECT_EQ(manager.ReleaseProgram(strangerPtr), 0);
    EXPECT_EQ(strangerPtr, &stranger);
    CKolvar3DProgram* none = nullptr;
    EXPECT_EQ(manager.ReleaseProgram(none), 1);
    EXPECT_EQ(manager.AddRefProgram(none), 1);
}

// The wave file in the pack is a proper one, so the null results come from the engine missing in
// Init and not from the data.
TEST_F(ResourceManagerTest, WithoutASoundEngineEverySoundLoadIsNull)
{
    manager.Init(nullptr, nullptr);
    std::vector<std::string> args;
    AddEntry(args, "/s/beep.wav", MakeWav(folder.Path("beep.wav"), 50));
    ASSERT_EQ(manager.AddMediaPack(S(Pack("snd.kmp", args)), 1, 0), 1);
    EXPECT_EQ(manager.GetSound(S("beep.wav"), KIVO_SOUND_SYNCHRONOUS, 0), nullptr);
    EXPECT_EQ(manager.GetSound(S("beep.wav"), 0, 0), nullptr);
    // The request without the synchronous flag must not leave a loader waiting for an engine that
    // is not there.
    EXPECT_EQ(manager.GetLoaderCount(), 0);
    CKolvarSoundWave stranger;
    IKolvarSoundSource* strangerPtr = &stranger;
    EXPECT_EQ(manager.ReleaseSound(strangerPtr), 0);
    EXPECT_EQ(manager.AddRefSound(&stranger), 0);
    IKolvarSoundSource* none = nullptr;
    EXPECT_EQ(manager.ReleaseSound(none), 1);
}

}  // namespace
