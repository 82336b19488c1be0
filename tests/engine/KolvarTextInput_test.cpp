/*
 * Drives CKolvarTextInput one key at a time through OnChar and reads the text and commit flag back
 * from its public members. Attach supplies the starting text, name and maximum length. After that,
 * printable keys append, 8 deletes the last unit, and 13 or 10 sets m_commit, which makes later
 * keys ignored until ResetCommit or Clear.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarTextInput.h"

namespace {

// The text's units, each as one char (the tests type ASCII and single-byte values only).
std::string Units(const CKolvarString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) out += static_cast<char>(s.GetBuffer()[i]);
    return out;
}

}  // namespace

TEST(TextInput, FreshInputIsEmpty) {
    CKolvarTextInput input;
    EXPECT_EQ(0, input.m_text.GetLength());
    EXPECT_EQ(0, input.m_name.GetLength());
    EXPECT_EQ(0u, input.m_maxLength);
    EXPECT_EQ(0, input.m_commit);
    EXPECT_EQ(0, input.m_masked);
    EXPECT_EQ(nullptr, input.m_application);
    input.OnChar('a');  // maximum length 0: a full field
    EXPECT_EQ(0, input.m_text.GetLength());
}

TEST(TextInput, AttachCopiesTextAndName) {
    CKolvarTextInput input;
    CKolvarString text("abc"), name("nick");
    EXPECT_EQ(KE_OK, input.Attach(nullptr, text, name, 10));
    // Changing the caller's string after Attach shows whether the input holds a copy: "abc" must
    // not become "abcx".
    text.AppendChar('x');
    EXPECT_EQ("abc", Units(input.m_text));
    EXPECT_EQ("nick", Units(input.m_name));
    EXPECT_EQ(10u, input.m_maxLength);
    input.SetMasked(1);
    EXPECT_EQ(1, input.m_masked);
}

// In "backspace frees room" the maximum is 2, so c is refused, 8 removes b, and d then fits,
// giving "ad".
TEST(TextInput, Typing) {
    struct Case {
        const char* name;
        unsigned maxLength;
        std::vector<unsigned> keys;
        const char* text;
        int commit;
    } cases[] = {
        {"maximum length", 3, {'a', 'b', 'c', 'd'}, "abc", 0},
        {"backspace", 8, {'a', 'b', 8, 'c'}, "ac", 0},
        {"backspace on empty", 8, {8, 8, 'x'}, "x", 0},
        {"backspace frees room", 2, {'a', 'b', 'c', 8, 'd'}, "ad", 0},
        {"enter on empty commits", 8, {13}, "", 1},
        {"line feed commits", 8, {'a', 10}, "a", 1},
        {"ignored after commit", 8, {'a', 13, 'b', 8, 13}, "a", 1},
        {"tab ignored", 8, {9, 'a', 0, 1, 12}, "a", 0},
        {"escape appended", 8, {27, 14, 127, 255}, "\x1b\x0e\x7f\xff", 0},
        {"beyond 16 bits ignored", 8, {0x10000, 0x10041, 'z'}, "z", 0},
    };
    for (const Case& c : cases) {
        CKolvarTextInput input;
        input.Attach(nullptr, CKolvarString(), CKolvarString("field"), c.maxLength);
        for (unsigned k : c.keys) input.OnChar(k);
        EXPECT_EQ(c.text, Units(input.m_text)) << c.name;
        EXPECT_EQ(c.commit, input.m_commit) << c.name;
    }
}

TEST(TextInput, ResetCommitAndClearKeepTheText) {
    CKolvarTextInput input;
    input.Attach(nullptr, CKolvarString("ab"), CKolvarString("f"), 5);
    input.OnChar(13);
    // This x is dropped because the commit flag is still set; the same key is accepted below once
    // ResetCommit has run.
    input.OnChar('x');
    EXPECT_EQ(1, input.m_commit);
    input.ResetCommit();
    EXPECT_EQ(0, input.m_commit);
    input.OnChar('x');
    EXPECT_EQ("abx", Units(input.m_text));
    input.OnChar(10);
    input.Clear();
    EXPECT_EQ(0, input.m_commit);
    EXPECT_EQ("abx", Units(input.m_text));
}

TEST(TextInput, InitialTextLongerThanTheMaximumStays) {
    CKolvarTextInput input;
    input.Attach(nullptr, CKolvarString("abcdef"), CKolvarString("f"), 3);
    input.OnChar('g');
    EXPECT_EQ("abcdef", Units(input.m_text));
    // The maximum blocks only additions. Backspace still works on six units with a maximum of 3,
    // and leaves five.
    input.OnChar(8);
    EXPECT_EQ("abcde", Units(input.m_text));
}
