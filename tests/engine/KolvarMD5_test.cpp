/*
 * Checks CMD5 and the in-place string digest against known digests and against the md5sum program.
 * Data reaches the hash in one buffer, in pieces between Init and Final, or from a file on disk or
 * in memory, and each way must give the same digest for the same bytes. Hex turns the finished
 * digest into text for these comparisons, and RunMd5sum fetches the reference through a shell.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "KolvarFile.h"
#include "KolvarMD5.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

std::string ToStd(const CKolvarString& s)
{
    std::string out;
    // Keeping the low byte of each unit loses nothing here, since hex digests are plain ASCII.
    for (int i = 0; i < s.GetLength(); i++)
        out += char(s.GetBuffer()[i]);
    return out;
}

std::string Hex(const CMD5& md5)
{
    CKolvarString hex;
    CMD5::DigestToHex(md5.GetDigest(), hex);
    return ToStd(hex);
}

// The first field of md5sum's answer for the output of a shell command or a file.
std::string RunMd5sum(const std::string& command)
{
    // A failure to start the shell or to read a line gives a text shorter than 32 characters,
    // which is why callers check the size before they compare.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    char line[128] = {};
    if (!fgets(line, sizeof line, pipe))
        line[0] = 0;
    pclose(pipe);
    return std::string(line).substr(0, 32);
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed)
{
    // The same seed reproduces the same bytes, so a failing size or split can be repeated.
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

} // namespace

TEST(KolvarMD5, Rfc1321Suite)
{
    const struct {
        const char* text;
        const char* digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : suite) {
        SCOPED_TRACE(c.text);
        CKolvarString s(c.text);
        s.MD5HexInPlace();
        EXPECT_EQ(ToStd(s), c.digest);

        CMD5 md5;
        // HashBuffer needs no Init or Final around it.
        md5.HashBuffer(c.text, std::string(c.text).size());
        EXPECT_EQ(Hex(md5), c.digest);
    }
}

TEST(KolvarMD5, TextIsHashedByItsLowBytes)
{
    // A unit above 0xFF is hashed by its low byte alone: 0x20AC counts as AC and 0x0141 as 41, the
    // letter A.
    const struct {
        const char16_t* text;
        const char* printf;
    } cases[] = {
        {u"\u00e9", "\\xe9"},
        {u"\u20ac", "\\xac"},
        {u"a\u0141b", "a\\x41b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printf);
        CKolvarString s(c.text);
        s.MD5HexInPlace();
        // Bash is named explicitly because its printf understands \xNN, which the printf of a
        // plain sh need not.
        const std::string expected = RunMd5sum(std::string("bash -c \"printf '") + c.printf + "' | md5sum\"");
        ASSERT_EQ(expected.size(), 32u);
        EXPECT_EQ(ToStd(s), expected);
    }
}

TEST(KolvarMD5, AgreesWithMd5sumOnFiles)
{
    char dir[] = "/tmp/kolvarmd5.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/data.bin";
    // Padding takes at least one byte plus eight for the length, so 55 bytes still fit one 64-byte
    // block while 56 need a second.
    for (size_t size : {0, 1, 55, 56, 63, 64, 65, 255, 256, 257, 1 << 20}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> bytes = RandomBytes(size, unsigned(size) + 1);
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The data pointer of an empty vector may be null, so nothing is written for size 0.
        if (size) {
            ASSERT_EQ(fwrite(bytes.data(), 1, size, f), size);
        }
        // Closing flushes the data; md5sum would otherwise read an incomplete file.
        fclose(f);
        const std::string expected = RunMd5sum("md5sum '" + path + "'");
        ASSERT_EQ(expected.size(), 32u);

        CKolvarFile file;
        ASSERT_EQ(file.Open(CKolvarString(path.c_str()), KE_FILE_READ), KE_OK);
        file.Seek(size / 2, KE_SEEK_SET); // HashFile starts from the beginning whatever the position
        CMD5 md5;
        ASSERT_EQ(md5.HashFile(&file), KE_OK);
        EXPECT_EQ(Hex(md5), expected);

        // The same object is used again without Init, so nothing of the file's digest may carry
        // over.
        md5.HashBuffer(bytes.data(), size);
        EXPECT_EQ(Hex(md5), expected);
    }
    // The file goes first because rmdir removes just empty directories.
    unlink(path.c_str());
    rmdir(dir);
}

TEST(KolvarMD5, UpdateSplitAtEveryOffset)
{
    const std::vector<uint8_t> bytes = RandomBytes(300, 7);
    CMD5 whole;
    whole.HashBuffer(bytes.data(), bytes.size());
    const std::string expected = Hex(whole);
    // Splits 0 and 300 make one of the two updates empty, and those in between leave every
    // possible remainder in a 64-byte block.
    for (size_t split = 0; split <= bytes.size(); split++) {
        CMD5 md5;
        md5.Init();
        md5.Update(bytes.data(), split);
        md5.Update(bytes.data() + split, bytes.size() - split);
        md5.Final();
        ASSERT_EQ(Hex(md5), expected) << "split at " << split;
    }
    // Byte by byte as well.
    CMD5 md5;
    md5.Init();
    for (uint8_t b : bytes)
        md5.Update(&b, 1);
    md5.Final();
    EXPECT_EQ(Hex(md5), expected);
}

TEST(KolvarMD5, HashFileOfMemoryAndNull)
{
    const char text[] = "message digest";
    CKolvarFile file;
    // The length 14 leaves out the terminating zero, which would change the digest.
    ASSERT_EQ(file.OpenMemory(const_cast<char*>(text), 14, KE_FILE_READ), KE_OK);
    CMD5 md5;
    ASSERT_EQ(md5.HashFile(&file), KE_OK);
    EXPECT_EQ(Hex(md5), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(md5.HashFile(nullptr), KE_BAD_ARGUMENT);
}
