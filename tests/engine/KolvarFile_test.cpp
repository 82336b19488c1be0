/*
 * Checks CKolvarFile, one stream type that works over a disk file or a block of memory. The memory
 * tests probe positions, lengths and flags on small blocks, while tests that create files use a
 * fixture with a temporary folder. Reads and writes return the number of bytes moved, which is 0
 * outside the stream or without the needed flag. A stream borrows its memory unless told to copy
 * it, and one set up by ShareStream has its own position but leaves the data to its owner.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "KolvarFile.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

// Each test gets its own folder, created before its body and removed after it, so tests can't see
// each other's files.
class KolvarFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kolvarfile.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { system(("rm -rf '" + m_dir + "'").c_str()); }

    std::string Path(const char* name) const { return m_dir + "/" + name; }
    // Byte i has the value i & 0xFF, so in files of up to 256 bytes a byte that was read tells its
    // own offset. The return type is void because ASSERT_NE requires it.
    void WriteBytes(const std::string& path, size_t n)
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (size_t i = 0; i < n; i++)
            fputc(int(i & 0xFF), f);
        fclose(f);
    }
    // Gives -1 when stat fails, which tests use to confirm that a file is gone.
    static long FileLength(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0 ? long(info.st_size) : -1;
    }

    std::string m_dir;
};

} // namespace

TEST(KolvarFile, FreshStreamIsClosedWithReadFlag)
{
    CKolvarFile file;
    EXPECT_EQ(file.GetFlags(), KE_FILE_READ);
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.GetPosition(), 0);
    uint8_t b;
    EXPECT_EQ(file.Read(&b, 1), 0);
}

TEST(KolvarFile, MemoryShortReadStopsAtEnd)
{
    uint8_t* block = new uint8_t[4]{1, 2, 3, 4};
    CKolvarFile file;
    ASSERT_EQ(file.OpenMemory(block, 4, KE_FILE_READ), KE_OK);
    uint8_t out[10] = {};
    EXPECT_EQ(file.Read(out, 10), 4);
    EXPECT_EQ(file.GetPosition(), 4);
    EXPECT_EQ(memcmp(out, block, 4), 0);
    EXPECT_EQ(file.Read(out, 10), 0);
    // Without the copy flag the stream refers to the caller's block, so it is closed before the
    // block is freed.
    file.Close();
    delete[] block;
}

TEST(KolvarFile, OpenMemoryRejectsNullAndEmpty)
{
    uint8_t block[4] = {};
    CKolvarFile file;
    EXPECT_EQ(file.OpenMemory(nullptr, 4, KE_FILE_READ), KE_BAD_ARGUMENT);
    EXPECT_EQ(file.OpenMemory(block, 0, KE_FILE_READ), KE_BAD_ARGUMENT);
    EXPECT_EQ(file.OpenMemory(block, -5, KE_FILE_READ), KE_BAD_ARGUMENT);
}

// Whatever the position and length, a memory stream never touches bytes outside its block: the block
// is allocated to its exact size so the sanitizer build catches any stray access.
TEST(KolvarFile, MemoryNeverLeavesItsBlock)
{
    struct Case {
        // moved is the byte count expected from both a Read and a Write of len after the seek.
        // From position 7 a length of 0x7FFFFFFF moves 1 byte, although adding the two would
        // overflow an int. An offset of -3 from the end gives position 5, so asking for 10 moves
        // 3.
        int seekOffset, seekOrigin, len, moved;
    } cases[] = {
        {0, KE_SEEK_SET, 8, 8},            {0, KE_SEEK_SET, 100, 8},
        {7, KE_SEEK_SET, 0x7FFFFFFF, 1},   {8, KE_SEEK_SET, 1, 0},
        {9, KE_SEEK_SET, 1, 0},            {-1, KE_SEEK_SET, 4, 0},
        {-2147483647 - 1, KE_SEEK_SET, 4, 0}, {0x7FFFFFFF, KE_SEEK_SET, 0x7FFFFFFF, 0},
        {0, KE_SEEK_SET, 0, 0},            {0, KE_SEEK_SET, -1, 0},
        {0, KE_SEEK_SET, -2147483647 - 1, 0}, {-3, KE_SEEK_END, 10, 3},
        {0x7FFFFFFF, KE_SEEK_CUR, 1, 0},   {-2147483647 - 1, KE_SEEK_END, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seekOffset << "/" << c.seekOrigin << "/" << c.len);
        uint8_t* block = new uint8_t[8];
        memset(block, 0xAA, 8);
        uint8_t out[16];
        CKolvarFile reader;
        ASSERT_EQ(reader.OpenMemory(block, 8, KE_FILE_READ), KE_OK);
        reader.Seek(c.seekOffset, c.seekOrigin);
        // At most the block's 8 bytes can move, so out is large enough for any len.
        EXPECT_EQ(reader.Read(out, c.len), c.moved);

        CKolvarFile writer;
        ASSERT_EQ(writer.OpenMemory(block, 8, KE_FILE_WRITE), KE_OK);
        writer.Seek(c.seekOffset, c.seekOrigin);
        uint8_t src[16];
        memset(src, 0x55, sizeof src);
        EXPECT_EQ(writer.Write(src, c.len), c.moved);
        writer.Close();
        reader.Close();
        delete[] block;
    }
}

TEST(KolvarFile, HugeLengthsStayInsideTheBlock)
{
    // A caller that passes a length far beyond its own buffer still gets only what the block holds.
    uint8_t* block = new uint8_t[8]{1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[8] = {};
    CKolvarFile file;
    ASSERT_EQ(file.OpenMemory(block, 8, KE_FILE_READ | KE_FILE_WRITE), KE_OK);
    file.Seek(5, KE_SEEK_SET);
    // From position 5 only bytes 5, 6 and 7 remain, so 3 move, the first with value 6. From
    // position 6 a write finds room for 2.
    EXPECT_EQ(file.Read(out, 0x7FFFFFFF), 3);
    EXPECT_EQ(out[0], 6);
    file.Seek(6, KE_SEEK_SET);
    EXPECT_EQ(file.Write(out, 0x7FFFFFFF), 2);
    EXPECT_EQ(file.GetPosition(), 8);
    file.Close();
    delete[] block;
}

TEST(KolvarFile, WritesNeedTheWriteFlag)
{
    uint8_t block[4] = {1, 2, 3, 4};
    const uint8_t src[4] = {9, 9, 9, 9};
    CKolvarFile file;
    ASSERT_EQ(file.OpenMemory(block, 4, KE_FILE_READ), KE_OK);
    EXPECT_EQ(file.Write(src, 4), 0);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(file.GetPosition(), 0);

    // Either flag permits writing. In memory, append starts at position 0 and not at the end: the
    // first write moves 2 bytes and a later one finds 2 left.
    for (int flags : {KE_FILE_WRITE, KE_FILE_APPEND}) {
        ASSERT_EQ(file.OpenMemory(block, 4, flags), KE_OK);
        EXPECT_EQ(file.Write(src, 2), 2);
        EXPECT_EQ(file.Write(nullptr, 2), 0);
        EXPECT_EQ(file.Write(src, 0), 0);
        EXPECT_EQ(file.Write(src, 4), 2); // the block never grows
        EXPECT_EQ(file.Write(src, 1), 0); // at the end
        EXPECT_EQ(file.GetSize(), 4);
        EXPECT_EQ(block[3], 9);
        // Cleared so that the check of block[3] in the second pass can't succeed on bytes from the
        // first.
        memset(block, 0, 4);
    }
}

TEST(KolvarFile, CopiedMemoryIsTheStreamsOwn)
{
    uint8_t block[3] = {1, 2, 3};
    CKolvarFile file;
    ASSERT_EQ(file.OpenMemory(block, 3, KE_FILE_READ | KE_FILE_WRITE | KE_FILE_COPY_MEMORY), KE_OK);
    // The caller's block and the stream must not affect each other: the block keeps this 7, while
    // the stream reads back the 5 written to it, followed by the original 2.
    block[0] = 7;
    const uint8_t src = 5;
    EXPECT_EQ(file.Write(&src, 1), 1);
    EXPECT_EQ(block[0], 7);
    file.Seek(0, KE_SEEK_SET);
    uint8_t out[3];
    EXPECT_EQ(file.Read(out, 3), 3);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 2);
    // Reopening frees the copy (the sanitizer build checks for the leak).
    ASSERT_EQ(file.OpenMemory(block, 3, KE_FILE_COPY_MEMORY), KE_OK);
}

TEST(KolvarFile, SeekOrigins)
{
    uint8_t block[10] = {};
    CKolvarFile file;
    ASSERT_EQ(file.OpenMemory(block, 10, KE_FILE_READ), KE_OK);
    // Seek returns the resulting position and allows one outside the stream, leaving range checks
    // to Read and Write. Sums too large for an int stop at 0x7FFFFFFF.
    EXPECT_EQ(file.Seek(4, KE_SEEK_SET), 4);
    EXPECT_EQ(file.Seek(3, KE_SEEK_CUR), 7);
    EXPECT_EQ(file.Seek(-10, KE_SEEK_CUR), -3); // not limited to the stream
    EXPECT_EQ(file.Seek(20, KE_SEEK_SET), 20);
    EXPECT_EQ(file.Seek(-2, KE_SEEK_END), 8);
    EXPECT_EQ(file.Seek(5, 3), 8); // unknown origin: unchanged
    EXPECT_EQ(file.Seek(5, -1), 8);
    EXPECT_EQ(file.Seek(0x7FFFFFFF, KE_SEEK_SET), 0x7FFFFFFF);
    EXPECT_EQ(file.Seek(10, KE_SEEK_CUR), 0x7FFFFFFF); // no overflow
}

TEST(KolvarFile, SharedMemoryKeepsItsOwnPosition)
{
    uint8_t block[6] = {10, 11, 12, 13, 14, 15};
    CKolvarFile pack;
    ASSERT_EQ(pack.OpenMemory(block, 6, KE_FILE_READ | KE_FILE_COPY_MEMORY), KE_OK);
    pack.Seek(2, KE_SEEK_SET);
    CKolvarFile entry;
    // The borrower starts at the owner's current position, 2, and moves alone to 5 after three
    // bytes.
    ASSERT_EQ(entry.ShareStream(&pack), KE_OK);
    // The copy belongs to pack, so the borrower must not carry the flag that marks memory as the
    // stream's own.
    EXPECT_EQ(entry.GetFlags() & KE_FILE_COPY_MEMORY, 0);
    uint8_t out[3];
    EXPECT_EQ(entry.Read(out, 3), 3);
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(pack.GetPosition(), 2);
    EXPECT_EQ(entry.GetPosition(), 5);
    // Closing the borrower frees nothing of the owner's.
    entry.Close();
    EXPECT_EQ(pack.Read(out, 1), 1);
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(entry.ShareStream(nullptr), KE_BAD_ARGUMENT);
    // A stream shared with itself keeps its data; closing it before taking over the source would
    // lose the block.
    EXPECT_EQ(pack.ShareStream(&pack), KE_OK);
    EXPECT_EQ(pack.GetSize(), 6);
}

TEST_F(KolvarFileTest, WriteThenReadBack)
{
    const std::string path = Path("a.bin");
    CKolvarFile file;
    ASSERT_EQ(file.Open(CKolvarString(path.c_str()), KE_FILE_WRITE), KE_OK);
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.Write("hello world", 11), 11);
    EXPECT_EQ(file.GetSize(), 11);
    // Overwriting inside the file leaves the size at 11.
    file.Seek(6, KE_SEEK_SET);
    EXPECT_EQ(file.Write("W", 1), 1);
    EXPECT_EQ(file.GetSize(), 11);
    file.Close();
    EXPECT_EQ(FileLength(path), 11);

    ASSERT_EQ(file.Open(CKolvarString(path.c_str()), KE_FILE_READ), KE_OK);
    EXPECT_EQ(file.GetSize(), 11);
    // Zero-filled, so the 11 bytes read are followed by a terminator for EXPECT_STREQ.
    char out[32] = {};
    EXPECT_EQ(file.Read(out, 32), 11);
    EXPECT_STREQ(out, "hello World");
    EXPECT_EQ(file.Read(out, 32), 0);
    EXPECT_EQ(file.Write("x", 1), 0); // opened for reading only
    file.Seek(-5, KE_SEEK_SET);
    EXPECT_EQ(file.Read(out, 4), 0);
    EXPECT_EQ(file.Read(out, -4), 0);
}

TEST_F(KolvarFileTest, WriteTruncates)
{
    const std::string path = Path("t.bin");
    // The 50 bytes already there make sure that the size of 0 comes from truncation and not from a
    // new file.
    WriteBytes(path, 50);
    CKolvarFile file;
    ASSERT_EQ(file.Open(CKolvarString(path.c_str()), KE_FILE_WRITE), KE_OK);
    EXPECT_EQ(file.GetSize(), 0);
    file.Close();
    EXPECT_EQ(FileLength(path), 0);
}

TEST_F(KolvarFileTest, AppendStartsAtTheEnd)
{
    const std::string path = Path("log.bin");
    WriteBytes(path, 100);
    CKolvarFile file;
    ASSERT_EQ(file.Open(CKolvarString(path.c_str()), KE_FILE_APPEND), KE_OK);
    // Unlike a memory stream, a file opened for append starts at its end.
    EXPECT_EQ(file.GetPosition(), 100);
    EXPECT_EQ(file.GetSize(), 100);
    EXPECT_EQ(file.Write("0123456789", 10), 10);
    EXPECT_EQ(file.GetSize(), 110);
    file.Close();
    EXPECT_EQ(FileLength(path), 110);
}

TEST_F(KolvarFileTest, OpenFailuresLeaveTheStreamClosed)
{
    CKolvarFile file;
    EXPECT_EQ(file.Open(CKolvarString(Path("missing").c_str()), KE_FILE_READ), KE_CANNOT_OPEN);
    EXPECT_FALSE(file.IsOpen());
    // A POSIX open for reading can succeed on a folder, so a successful open alone doesn't prove
    // that the path is a file.
    EXPECT_EQ(file.Open(CKolvarString(m_dir.c_str()), KE_FILE_READ), KE_CANNOT_OPEN);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Open(CKolvarString(Path("no/such/dir").c_str()), KE_FILE_WRITE), KE_CANNOT_OPEN);
    EXPECT_EQ(file.Open(CKolvarString(), KE_FILE_READ), KE_CANNOT_OPEN);
}

TEST_F(KolvarFileTest, PipesAndDevicesAreRefusedWithoutWaiting)
{
    // A named pipe without a writer would block a plain open for reading forever.
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    const CKolvarString pipe(Path("pipe").c_str());
    CKolvarFile file;
    for (int flags : {KE_FILE_READ, KE_FILE_WRITE, KE_FILE_APPEND}) {
        EXPECT_EQ(file.Open(pipe, flags), KE_CANNOT_OPEN) << flags;
        EXPECT_FALSE(file.IsOpen());
    }
    // Exists gives 0 for a pipe or a device even though the path is there.
    EXPECT_EQ(CKolvarFile::Exists(pipe), 0);
    EXPECT_EQ(file.Open(CKolvarString("/dev/null"), KE_FILE_READ), KE_CANNOT_OPEN);
    EXPECT_EQ(CKolvarFile::Exists(CKolvarString("/dev/zero")), 0);
}

TEST_F(KolvarFileTest, PathsThatNarrowingWouldChangeAreRefused)
{
    WriteBytes(Path("k"), 3);
    // U+016B narrows to 'k': opening it must not reach the file "k".
    std::u16string wide = std::u16string(m_dir.begin(), m_dir.end()) + u"/\u016B";
    CKolvarFile file;
    EXPECT_EQ(file.Open(CKolvarString(wide.c_str()), KE_FILE_READ), KE_CANNOT_OPEN);
    EXPECT_EQ(CKolvarFile::Exists(CKolvarString(wide.c_str())), 0);
    // Delete must refuse the path as well, or it would remove the unrelated file k; the length
    // check after it confirms that k is intact.
    EXPECT_EQ(CKolvarFile::Delete(CKolvarString(wide.c_str())), KE_NOT_FOUND);
    EXPECT_EQ(FileLength(Path("k")), 3);
    // The same folder with an ASCII name works, which shows that the refusals above come from the
    // wide character and not from how the path was built.
    std::u16string plain = std::u16string(m_dir.begin(), m_dir.end()) + u"/k";
    EXPECT_EQ(CKolvarFile::Exists(CKolvarString(plain.c_str())), 1);
}

TEST_F(KolvarFileTest, SharedFileStreamsReadIndependently)
{
    const std::string path = Path("s.bin");
    WriteBytes(path, 64);
    CKolvarFile* pack = new CKolvarFile;
    ASSERT_EQ(pack->Open(CKolvarString(path.c_str()), KE_FILE_READ), KE_OK);
    pack->Seek(16, KE_SEEK_SET);
    CKolvarFile entry;
    ASSERT_EQ(entry.ShareStream(pack), KE_OK);
    uint8_t out[4];
    // Both streams use one open file, so interleaved reads come out right only if each goes to its
    // own position first. Byte values equal offsets here: entry reads 16 to 19, pack then reads
    // 16, and entry goes on at 20.
    ASSERT_EQ(entry.Read(out, 4), 4);
    EXPECT_EQ(out[0], 16);
    ASSERT_EQ(pack->Read(out, 1), 1);
    EXPECT_EQ(out[0], 16); // the pack's position did not move
    ASSERT_EQ(entry.Read(out, 1), 1);
    EXPECT_EQ(out[0], 20);
    // Closing the borrower leaves the file open for its owner.
    entry.Close();
    ASSERT_EQ(pack->Read(out, 1), 1);
    EXPECT_EQ(out[0], 17);
    delete pack;
}

TEST_F(KolvarFileTest, ExistsAndDelete)
{
    const CKolvarString path(Path("d.bin").c_str());
    EXPECT_EQ(CKolvarFile::Exists(path), 0);
    EXPECT_EQ(CKolvarFile::Delete(path), KE_NOT_FOUND);
    WriteBytes(Path("d.bin"), 1);
    EXPECT_EQ(CKolvarFile::Exists(path), 1);
    EXPECT_EQ(CKolvarFile::Delete(path), KE_OK);
    EXPECT_EQ(FileLength(Path("d.bin")), -1);
    EXPECT_EQ(CKolvarFile::Exists(path), 0);

    // A folder is not a file: it neither exists as one nor gets removed.
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
    EXPECT_EQ(CKolvarFile::Exists(CKolvarString(Path("sub").c_str())), 0);
    EXPECT_EQ(CKolvarFile::Delete(CKolvarString(Path("sub").c_str())), KE_NOT_FOUND);
    struct stat info;
    // Confirms that the refused Delete left the folder in place.
    EXPECT_EQ(stat(Path("sub").c_str(), &info), 0);
}
