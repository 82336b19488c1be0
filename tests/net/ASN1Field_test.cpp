// The field classes: wire vectors checked against the expected octets, pyasn1 and openssl, and the
// decoders against reordered, incomplete, malformed and truncated messages.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "ASN1Field.h"
#include "ASN1Primitives.h"
#include "ASN1Sequence.h"
#include "NetTestSupport.h"

namespace {

// Encode runs twice: the null buffer only measures, then the vector is made exactly that long and
// filled. The second call must report the measured size again. A size of zero or less gives an
// empty vector, so a negative value never reaches the conversion to size_t.
ByteVector EncodeMessage(CASN1_Message& message)
{
    const int size = message.Encode(nullptr, 0);
    ByteVector out(size_t(size > 0 ? size : 0));
    const int written = message.Encode(reinterpret_cast<char*>(out.data()), size);
    EXPECT_EQ(written, size);
    return out;
}

// Only the pointer is handed on, not the length of the u16string, so the text should hold no zero
// unit of its own.
CKolvarString Units(const std::u16string& text)
{
    return CKolvarString(text.c_str());
}

// One message in four forms. The encoder is kept as a function so that each test builds the
// message afresh. In structure each entry is depth, c or p for constructed or primitive with the
// tag number, then the content length: "0:c32:4 1:p0:2" is message 32 with 4 content octets,
// holding a primitive element [0] of 2 octets.
struct FieldVector {
    const char* name;
    std::function<ByteVector()> encode;
    const char* expected;   // hex; empty when only the references decide
    const char* reference;  // ber_reference.py expression
    const char* structure;  // openssl asn1parse structure
};

// The count must not be negative, because it is converted to size_t.
std::u16string Repeat(char16_t unit, int count)
{
    return std::u16string(size_t(count), unit);
}

// The field is bound to the address of the local string, so the message has to be encoded before
// the function returns. Text is encoded unit by unit: U+1F600 becomes two surrogates of three
// octets each, eda0bd and edb880, and not the four octets of standard UTF-8.
ByteVector OneString(int type, const std::u16string& text)
{
    CKolvarString value = Units(text);
    CASN1_Message m(type);
    m.AddField(new CASN1_StringField(&value));
    return EncodeMessage(m);
}

// The field points at the parameter itself, which lives until the encoding is done.
ByteVector OneInt(int type, int v)
{
    CASN1_Message m(type);
    m.AddField(new CASN1_IntField(&v));
    return EncodeMessage(m);
}

// The 64-bit form of OneInt. The value 255 becomes 00ff, with a leading zero octet just as in an
// INT.
ByteVector OneLong(int type, int64_t v)
{
    CASN1_Message m(type);
    m.AddField(new CASN1_LongIntField(&v));
    return EncodeMessage(m);
}

// The table is built on the first call and shared by the tests, which rely on its fixed order when
// they match entries with reference results by index. The messages themselves are built only when
// an entry's encode is called.
const std::vector<FieldVector>& FieldVectors()
{
    static const std::vector<FieldVector> vectors = {
        {"theme pack 'ab'", [] { return OneString(32, u"ab"); }, "bf20048002 6162", "M(32,[S(0,'ab')])",
         "0:c32:4 1:p0:2"},
        {"tournament scores list", [] {
             // The list takes 7 octets, 02 02 03e9 for 1001 and 02 01 07 for 7. With its own two
             // header octets and two INT elements of 3 octets each, the message content comes to
             // 15, the 0f after ae.
             CKolvarArray<int> ids;
             ids.SetAtGrow(0, 1001);
             ids.SetAtGrow(1, 7);
             int kind = 1, flag = 0;
             CASN1_Message m(14);
             m.AddField(new CASN1_SequenceOf<CASN1_IntField>(&ids));
             m.AddField(new CASN1_IntField(&kind));
             m.AddField(new CASN1_IntField(&flag));
             return EncodeMessage(m);
         },
         "ae0f8007020203e9020107810101820100", "M(14,[FL(0,[1001,7]),I(1,1),I(2,0)])",
         "0:c14:15 1:p0:7 1:p1:1 1:p2:1"},
        {"string list", [] {
             // Entries carry the UTF8String tag 0c: 0c 02 6162 and 0c 02 c3a9 make 8 octets of
             // list and 10 of message content.
             CKolvarArray<CKolvarString> names;
             names.SetAtGrow(0, CKolvarString("ab"));
             names.SetAtGrow(1, Units(u"\u00e9"));
             CASN1_Message m(16);
             m.AddField(new CASN1_SequenceOf<CASN1_StringField>(&names));
             return EncodeMessage(m);
         },
         "b00a80080c0261620c02c3a9", "M(16,[SL(0,['ab','\\u00e9'])])", "0:c16:10 1:p0:8"},
        {"empty list", [] {
             // An empty list is still written as an element, 80 00, and not left out. Tag 99 does
             // not fit in the five tag bits of one identifier octet, so the identifier is bf 63.
             CKolvarArray<int> none;
             CASN1_Message m(99);
             m.AddField(new CASN1_SequenceOf<CASN1_IntField>(&none));
             return EncodeMessage(m);
         },
         "bf63028000", "M(99,[FL(0,[])])", "0:c99:2 1:p0:0"},
        {"keep-alive -1", [] { return OneInt(44, -1); }, "bf2c038001ff", "M(44,[I(0,-1)])", "0:c44:3 1:p0:1"},
        {"coin balance request", [] { CASN1_Message m(90); return EncodeMessage(m); }, "bf5a00", "M(90,[])",
         "0:c90:0"},
        {"languages request", [] { CASN1_Message m(28); return EncodeMessage(m); }, "bc00", "M(28,[])", "0:c28:0"},
        {"INT max", [] { return OneInt(1, INT_MAX); }, "a10680047fffffff", "M(1,[I(0,2147483647)])",
         "0:c1:6 1:p0:4"},
        {"INT min", [] { return OneInt(1, INT_MIN); }, "a106800480000000", "M(1,[I(0,-2147483648)])",
         "0:c1:6 1:p0:4"},
        {"LONG 2^32", [] { return OneLong(18, 4294967296LL); }, "b2078005 0100000000", "M(18,[L(0,4294967296)])",
         "0:c18:7 1:p0:5"},
        {"LONG 255", [] { return OneLong(18, 255); }, "b20480020 0ff", "M(18,[L(0,255)])", "0:c18:4 1:p0:2"},
        {"LONG max", [] { return OneLong(18, INT64_MAX); }, "b20a80087fffffffffffffff",
         "M(18,[L(0,9223372036854775807)])", "0:c18:10 1:p0:8"},
        {"e-acute and euro", [] { return OneString(25, u"\u00e9\u20ac"); }, "b9078005c3a9e282ac",
         "M(25,[S(0,'\\u00e9\\u20ac')])", "0:c25:7 1:p0:5"},
        {"surrogate pair", [] { return OneString(25, u"\U0001F600"); }, "b9088006eda0bdedb880",
         "M(25,[S(0,'\\ud83d\\ude00')])", "0:c25:8 1:p0:6"},
        {"200 ASCII units", [] { return OneString(25, Repeat(u'a', 200)); }, "", "M(25,[S(0,'a'*200)])",
         "0:c25:203 1:p0:200"},
        {"85 units above U+07FF", [] { return OneString(25, Repeat(u'\u20ac', 85)); }, "",
         "M(25,[S(0,'\\u20ac'*85)])", "0:c25:258 1:p0:255"},
        {"86 units above U+07FF", [] { return OneString(25, Repeat(u'\u20ac', 86)); }, "",
         "M(25,[S(0,'\\u20ac'*86)])", "0:c25:262 1:p0:258"},
        {"every field kind", [] {
             // The elements take 3, 7, 3, 3, 4, 3, 6 and 5 octets with their headers, which adds
             // up to the 34 in the structure. They are numbered [0] to [7] in the order in which
             // the fields are added, so moving an AddField call changes the encoding.
             int a = 1, b = 3, c = 0, d = 1001, e = 28;
             int64_t session = 123456789012LL;
             CKolvarString version("2.05");
             char bytes[3] = {1, 2, 3};
             // The byte array field takes the address of a pointer, so that a decoder can replace
             // it; an array's own address would have the wrong type.
             char* buffer = bytes;
             int size = 3;
             CASN1_Message m(46);
             m.AddField(new CASN1_IntField(&a));
             m.AddField(new CASN1_LongIntField(&session));
             m.AddField(new CASN1_IntField(&b));
             m.AddField(new CASN1_IntField(&c));
             m.AddField(new CASN1_IntField(&d));
             m.AddField(new CASN1_IntField(&e));
             m.AddField(new CASN1_StringField(&version));
             m.AddField(new CASN1_ByteArrayField(&buffer, &size));
             return EncodeMessage(m);
         },
         "", "M(46,[I(0,1),L(1,123456789012),I(2,3),I(3,0),I(4,1001),I(5,28),S(6,'2.05'),B(7,[1,2,3])])",
         "0:c46:34 1:p0:1 1:p1:5 1:p2:1 1:p3:1 1:p4:2 1:p5:1 1:p6:4 1:p7:3"},
    };
    return vectors;
}

} // namespace

// Vectors with an empty expected string are left to the two reference tests. The trip through
// FromHex and ToHex removes the spaces some expected strings contain, so that both sides compare
// in one form.
TEST(ASN1FieldVectors, EncodeToExpectedOctets)
{
    for (const FieldVector& v : FieldVectors()) {
        if (*v.expected) {
            EXPECT_EQ(ToHex(v.encode()), ToHex(FromHex(v.expected))) << v.name;
        }
    }
}

// All expressions go to the Python reference in one call, and the answers come back in table
// order.
TEST(ASN1FieldVectors, EqualPyasn1Encodings)
{
    std::vector<std::string> expressions;
    for (const FieldVector& v : FieldVectors())
        expressions.push_back(v.reference);
    const std::vector<std::string> reference = PyReference(expressions);
    // A short answer has to stop the test here, since the loop indexes both lists with the same i.
    ASSERT_EQ(reference.size(), FieldVectors().size());
    for (size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(ToHex(FieldVectors()[i].encode()), reference[i]) << FieldVectors()[i].name;
}

// OpensslStructure returns 0 when openssl accepts the octets, and fills in the structure in the
// same notation as the table.
TEST(ASN1FieldVectors, ParseWithOpenssl)
{
    for (const FieldVector& v : FieldVectors()) {
        std::string structure;
        EXPECT_EQ(OpensslStructure(v.encode(), &structure), 0) << v.name;
        EXPECT_EQ(structure, v.structure) << v.name;
    }
}

// The euro sign takes three octets, so 85 units give 255, the most that one length octet after
// 0x81 can hold, and 86 give 258, which needs 0x82 and two octets. The message contents are then 1
// + 2 + 255 = 258 (0x0102) and 1 + 3 + 258 = 262 (0x0106).
TEST(ASN1FieldVectors, StringsOf85And86UnitsDifferOnlyInLength)
{
    const ByteVector a = OneString(25, Repeat(u'\u20ac', 85));
    const ByteVector b = OneString(25, Repeat(u'\u20ac', 86));
    // 0xB9, message length (0x82 and 2 octets), 0x80, string length (0x81 0xFF versus 0x82 0x01 0x02).
    EXPECT_EQ(ToHex(ByteVector(a.begin(), a.begin() + 7)), "b982010280" "81ff");
    EXPECT_EQ(ToHex(ByteVector(b.begin(), b.begin() + 8)), "b982010680" "820102");
    // Both slices start at the second octet of the first euro sign, and the longer string gives up
    // its last sign of three octets, which leaves 254 octets on each side.
    EXPECT_EQ(ToHex(ByteVector(a.begin() + 8, a.end())), ToHex(ByteVector(b.begin() + 9, b.end() - 3)));
}

// The INT and LONG forms, and their way back.
TEST(ASN1FieldVectors, IntegerFormsRoundTrip)
{
    // Each form is a length octet and the shortest big-endian two's complement content, without an
    // element identifier. A leading octet stays where the sign needs it: 128 is 0080 because 80
    // alone reads as -128, and -129 is ff7f because 7f alone reads as 127.
    const struct {
        int value;
        const char* form;
    } ints[] = {{0, "0100"},           {127, "017f"},        {128, "020080"},     {1001, "0203e9"},
                {-1, "01ff"},          {-128, "0180"},       {-129, "02ff7f"},    {255, "0200ff"},
                {256, "020100"},       {-256, "02ff00"},     {INT_MAX, "047fffffff"},
                {INT_MIN, "0480000000"}, {-32769, "03ff7fff"}, {8388608, "0400800000"}};
    for (const auto& c : ints) {
        int value = c.value;
        CASN1_IntField field(&value);
        char out[8] = {};
        const int size = field.Encode(nullptr, 0);
        ASSERT_EQ(field.Encode(out, sizeof out), size);
        EXPECT_EQ(ToHex(out, size), c.form) << c.value;
        EXPECT_EQ(field.Encode(out, size - 1), 0) << "a short buffer writes nothing";
        const ExactCopy copy(FromHex(c.form));
        // The preset is a value that is not in the table, so a decode that reports success without
        // writing is noticed.
        int back = 12345;
        CASN1_IntField reader(&back);
        EXPECT_EQ(reader.Decode(copy.data(), copy.length()), copy.length());
        EXPECT_EQ(back, c.value);
    }
    const struct {
        int64_t value;
        const char* form;
    } longs[] = {{0, "0100"}, {255, "0200ff"}, {4294967296LL, "050100000000"}, {INT64_MAX, "087fffffffffffffff"}};
    for (const auto& c : longs) {
        int64_t value = c.value;
        CASN1_LongIntField field(&value);
        // The longest LONG takes 9 octets, one of length and 8 of content.
        char out[10] = {};
        const int size = field.Encode(nullptr, 0);
        ASSERT_EQ(field.Encode(out, sizeof out), size);
        EXPECT_EQ(ToHex(out, size), c.form);
        const ExactCopy copy(FromHex(c.form));
        int64_t back = -5;
        CASN1_LongIntField reader(&back);
        EXPECT_EQ(reader.Decode(copy.data(), copy.length()), copy.length());
        EXPECT_EQ(back, c.value);
    }
    // A LONG is zero-extended; more than 4 (INT) or 8 (LONG) content octets are refused.
    int64_t wide = 0;
    // The same octets 01ff read as -1 through an INT field, as the table above shows, so the two
    // readers are not interchangeable.
    CASN1_LongIntField longReader(&wide);
    const ExactCopy ff(FromHex("01ff"));
    EXPECT_EQ(longReader.Decode(ff.data(), ff.length()), 2);
    EXPECT_EQ(wide, 255);
    const ExactCopy nine(FromHex("09010000000000000000"));
    EXPECT_EQ(longReader.Decode(nine.data(), nine.length()), 0);
    // The preset must survive the refusal: a failed decode may not leave part of a value behind.
    int narrow = 7;
    CASN1_IntField intReader(&narrow);
    const ExactCopy five(FromHex("050100000000"));
    EXPECT_EQ(intReader.Decode(five.data(), five.length()), 0);
    EXPECT_EQ(narrow, 7);
}

// The total is worked out from the header alone, so the content need not have arrived: a505 gives
// 1 + 1 + 5 = 7 though none of the 5 octets is there, and bf2c81c8 gives 2 + 2 + 200 = 204. A
// header that is cut short asks to wait, while one that can never be accepted is refused at once.
TEST(ASN1Framing, MessageLength)
{
    const struct {
        const char* bytes;
        int expected;
    } cases[] = {
        {"a505", 7},
        {"a58201", ASN1_LENGTH_WAIT},
        {"a5", ASN1_LENGTH_WAIT},
        {"bf2c038001ff", 6},
        {"bf2c", ASN1_LENGTH_WAIT},
        {"bf2c81c8", 204},
        {"a584 01fffffa", 1 + 5 + 0x1fffffa},              // exactly 32 MiB in all
        {"a584 01fffffb", ASN1_LENGTH_REFUSED},            // one octet over 32 MiB
        {"a584 80000000", ASN1_LENGTH_REFUSED},            // does not fit in 31 bits
        {"a585 0000000001", ASN1_LENGTH_REFUSED},          // more than 4 length octets
        {"a580", 2},                                       // indefinite form reads as 0
    };
    for (const auto& c : cases) {
        const ExactCopy copy(FromHex(c.bytes));
        EXPECT_EQ(ASN1_MessageLength(copy.data(), copy.length()), c.expected) << c.bytes;
    }
    // In bf the five tag bits are all set, so the number follows in the next octet, 2c or 44. In
    // a5 the bits hold the number 5 themselves.
    const ExactCopy keepAlive(FromHex("bf2c038001ff"));
    EXPECT_EQ(ASN1_TagSize(keepAlive.data()), 2);
    EXPECT_EQ(ASN1_TagNumber(keepAlive.data()), 44);
    const ExactCopy login(FromHex("a500"));
    EXPECT_EQ(ASN1_TagSize(login.data()), 1);
    EXPECT_EQ(ASN1_TagNumber(login.data()), 5);
}

namespace {

// A received message of four elements bound to plain variables, preset to defaults.
struct Received {
    int a = -7;
    CKolvarString text = CKolvarString("default");
    int b = -7;
    int64_t big = -7;
    // Element numbers follow the AddField calls and not the order of the members: text is [0], a
    // is [1], b is [2] and big is [3]. Returns the octets used, or 0 on failure; variables without
    // an element keep their presets.
    int Decode(const ByteVector& bytes)
    {
        CASN1_Message m(2);
        m.AddField(new CASN1_StringField(&text));
        m.AddField(new CASN1_IntField(&a));
        m.AddField(new CASN1_IntField(&b));
        m.AddField(new CASN1_LongIntField(&big));
        const ExactCopy copy(bytes);
        return m.Decode(copy.data(), copy.length());
    }
};

// Each 16-bit unit is cut down to one char, so the result is only right for ASCII text.
std::string Narrow(const CKolvarString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += char(s.GetBuffer()[i]);
    return out;
}

} // namespace

// Fields are found by element number and not by position, so the first two messages must give the
// same values. The references are hex, two digits to an octet, hence the halved sizes.
TEST(ASN1FieldDecode, ElementsInAnyOrderMissingAndOutOfRange)
{
    const std::vector<std::string> reference = PyReference({
        "M(2,[S(0,'ok'),I(1,-3),I(2,1001),L(3,77)])",
        "M(2,[L(3,77),I(2,1001),I(1,-3),S(0,'ok')])",
        "M(2,[I(2,1001),S(0,'ok')])",
        "M(2,[I(1,5),I(4,9),I(2,6)])",
    });
    ASSERT_EQ(reference.size(), 4u);
    Received ordered, reversed, missing, beyond;
    ASSERT_EQ(ordered.Decode(FromHex(reference[0])), int(reference[0].size() / 2));
    ASSERT_EQ(reversed.Decode(FromHex(reference[1])), int(reference[1].size() / 2));
    for (const Received* r : {&ordered, &reversed}) {
        EXPECT_EQ(Narrow(r->text), "ok");
        EXPECT_EQ(r->a, -3);
        EXPECT_EQ(r->b, 1001);
        EXPECT_EQ(r->big, 77);
    }
    // Elements [1] and [3] are absent, which is no error: the decode succeeds and their variables
    // stay at -7.
    EXPECT_GT(missing.Decode(FromHex(reference[2])), 0);
    EXPECT_EQ(missing.a, -7);
    EXPECT_EQ(missing.big, -7);
    EXPECT_EQ(missing.b, 1001);
    // Element [4] has no field: the decode fails, [1] read before it stays, [2] after it is not read.
    EXPECT_EQ(beyond.Decode(FromHex(reference[3])), 0);
    EXPECT_EQ(beyond.a, 5);
    EXPECT_EQ(beyond.b, -7);
}

// One Received serves all the decodes, so the check that a is still -7 has to come before the last
// one, which sets it. There a1 selects field [1] just as the usual 81 does.
TEST(ASN1FieldDecode, MessageTypeAndClassAreChecked)
{
    Received r;
    EXPECT_EQ(r.Decode(FromHex("a3038001 05")), 0);  // another type
    EXPECT_EQ(r.Decode(FromHex("82038101 05")), 0);  // not context constructed
    EXPECT_EQ(r.Decode(FromHex("a2")), 0);           // nothing after the identifier
    EXPECT_EQ(r.a, -7);
    // The class bits of an element identifier do not matter.
    EXPECT_EQ(r.Decode(FromHex("a203a10105")), 5);
    EXPECT_EQ(r.a, 5);
}

TEST(ASN1FieldDecode, ListEntries)
{
    CKolvarArray<int> values;
    // The old entry must disappear: decoding replaces the array's contents and does not append to
    // them.
    values.SetAtGrow(0, 99);
    CASN1_SequenceOf<CASN1_IntField> list(&values);
    const ExactCopy good(FromHex("07020203e9020107"));
    // The result counts the list's length octet as well as its 7 content octets.
    EXPECT_EQ(list.Decode(good.data(), good.length()), 8);
    ASSERT_EQ(values.GetCount(), 2);
    EXPECT_EQ(*values.GetAt(0), 1001);
    EXPECT_EQ(*values.GetAt(1), 7);
    // The second entry starts with 0x03: the list fails and keeps the first entry.
    const ExactCopy bad(FromHex("07020203e9030107"));
    EXPECT_EQ(list.Decode(bad.data(), bad.length()), 0);
    ASSERT_EQ(values.GetCount(), 1);
    EXPECT_EQ(*values.GetAt(0), 1001);
    const ExactCopy empty(FromHex("00"));
    EXPECT_EQ(list.Decode(empty.data(), empty.length()), 1);
    EXPECT_EQ(values.GetCount(), 0);
    // An entry whose INT runs past the list's length fails the list.
    const ExactCopy past(FromHex("03020203e9"));
    // Only 4 of the 5 octets are passed, the length and the three it announces. The entry claims
    // two content octets, but the second, e9, lies beyond the list and must not be read as part of
    // it.
    EXPECT_EQ(list.Decode(past.data(), 4), 0);
}

// The octets are a length of 20 (0x14) and the values 0 to 19, 21 in all. How the field decodes
// depends on what it is bound to: a buffer with its capacity in size, a null pointer that asks for
// an allocation, or no buffer at all.
TEST(ASN1FieldDecode, ByteArrays)
{
    ByteVector twenty = FromHex("14");
    for (int i = 0; i < 20; ++i)
        twenty.push_back((unsigned char)i);
    const ExactCopy copy(twenty);

    char small[16];
    // The filler differs from the first content octet, 0, so a write into the buffer that is too
    // small would show.
    std::memset(small, 0x55, sizeof small);
    char* buffer = small;
    int size = 16;
    CASN1_ByteArrayField tooSmall(&buffer, &size);
    EXPECT_EQ(tooSmall.Decode(copy.data(), copy.length()), 21) << "the enclosing value goes on";
    // The size of -1 is the only sign that the bytes did not fit, because the return value still
    // steps over the whole element. A caller has to check it before using the buffer.
    EXPECT_EQ(size, -1);
    EXPECT_EQ(small[0], 0x55);

    char* allocated = nullptr;
    int allocatedSize = 0;
    CASN1_ByteArrayField fresh(&allocated, &allocatedSize);
    EXPECT_EQ(fresh.Decode(copy.data(), copy.length()), 21);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(allocatedSize, 20);
    EXPECT_EQ(allocated[19], 19);
    // The decoder allocated this array, and it is the caller's to free.
    delete[] allocated;

    // Announcing more octets than are present: nothing is allocated, the value fails.
    char* none = nullptr;
    int noneSize = 0;
    CASN1_ByteArrayField oversized(&none, &noneSize);
    const ExactCopy huge(FromHex("847fffffff 00"));
    EXPECT_EQ(oversized.Decode(huge.data(), huge.length()), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(noneSize, -1);
    // One octet short of the 21 is refused in the same way, again before anything is allocated.
    EXPECT_EQ(oversized.Decode(copy.data(), 20), 0);
    EXPECT_EQ(none, nullptr);

    int lengthOnly = 0;
    // Without a buffer the field only reports the length and steps over the bytes.
    CASN1_ByteArrayField unbound(nullptr, &lengthOnly);
    EXPECT_EQ(unbound.Decode(copy.data(), copy.length()), 21);
    EXPECT_EQ(lengthOnly, 20);
}

// An incomplete character at the end of the text is dropped without failing the element: the
// return value still covers the announced length, so the following elements stay aligned. A length
// that runs past the input, as in 0561, does fail.
TEST(ASN1FieldDecode, StringLeadOctetAtTheEnd)
{
    CKolvarString text("x");
    CASN1_StringField field(&text);
    // 'a', then a three-octet lead with one continuation octet left: the text ends before it.
    const ExactCopy cut(FromHex("0361e282"));
    EXPECT_EQ(field.Decode(cut.data(), cut.length()), 4);
    EXPECT_EQ(text.GetLength(), 1);
    EXPECT_EQ(text.GetBuffer()[0], u'a');
    const ExactCopy two(FromHex("0461c3a9c3"));
    EXPECT_EQ(field.Decode(two.data(), two.length()), 5);
    ASSERT_EQ(text.GetLength(), 2);
    EXPECT_EQ(text.GetBuffer()[1], u'\u00e9');
    const ExactCopy past(FromHex("0561"));
    EXPECT_EQ(field.Decode(past.data(), past.length()), 0);
}

// The message is 38 octets long, 3 of header and 35 of content, and is cut at each length from 0
// to 38. The variables are made anew for each cut, so nothing from an earlier decode can hide a
// failure.
TEST(ASN1FieldDecode, TruncationAtEveryOctet)
{
    const std::vector<std::string> reference =
        PyReference({"M(46,[I(0,1),L(1,123456789012),S(2,'\\u00e9t\\u20ac'),FL(3,[1,-2,300]),B(4,[9,8,7])])"});
    ASSERT_EQ(reference.size(), 1u);
    const ByteVector whole = FromHex(reference[0]);
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        int a = 0;
        int64_t session = 0;
        CKolvarString text;
        CKolvarArray<int> list;
        char* bytes = nullptr;
        int size = 0;
        CASN1_Message m(46);
        m.AddField(new CASN1_IntField(&a));
        m.AddField(new CASN1_LongIntField(&session));
        m.AddField(new CASN1_StringField(&text));
        m.AddField(new CASN1_SequenceOf<CASN1_IntField>(&list));
        m.AddField(new CASN1_ByteArrayField(&bytes, &size));
        const ExactCopy copy(whole, cut);
        const int used = m.Decode(copy.data(), copy.length());
        if (cut == whole.size()) {
            EXPECT_EQ(used, int(whole.size()));
            EXPECT_EQ(session, 123456789012LL);
            ASSERT_EQ(list.GetCount(), 3);
            EXPECT_EQ(*list.GetAt(2), 300);
            EXPECT_EQ(size, 3);
        } else {
            // One missing octet fails the whole message, even when the cut falls after elements
            // that are complete.
            EXPECT_EQ(used, 0) << "cut at " << cut;
        }
        // The pointer is still null when the byte array was not reached, and delete[] on null does
        // nothing.
        delete[] bytes;
        // Two octets of identifier (bf 2e) and one of length have to be there before the total is
        // known. From the third octet on it is 38, however much of the content is missing.
        EXPECT_EQ(ASN1_MessageLength(copy.data(), copy.length()) == int(whole.size()), cut >= 3) << cut;
    }
}

namespace {

// Keeps its own copy of the octets, since the test looks at them after SendTo has returned.
struct FakeSink : IASN1_SendSink {
    void Send(const char* data, int length) override
    {
        ++calls;
        sent.assign(data, data + length);
    }
    int calls = 0;
    std::vector<char> sent;
};

} // namespace

// The result tells the outcomes apart: 1 when the message went to the sink, 2 without a sink, and
// 7 when the message cannot be encoded, here because of a null field. The call count staying at 1
// shows that the broken message never reached the sink.
TEST(ASN1Message, SendToHandsTheEncodingToTheSink)
{
    FakeSink sink;
    CKolvarString theme("ab");
    CASN1_Message m(32);
    m.AddField(new CASN1_StringField(&theme));
    EXPECT_EQ(m.SendTo(&sink), 1);
    EXPECT_EQ(sink.calls, 1);
    EXPECT_EQ(ToHex(sink.sent.data(), int(sink.sent.size())), "bf200480026162");
    EXPECT_EQ(m.SendTo(nullptr), 2);
    CASN1_Message broken(33);
    broken.AddField(nullptr);
    EXPECT_EQ(broken.SendTo(&sink), 7);
    EXPECT_EQ(sink.calls, 1);
}

TEST(ASN1Message, ShortBufferWritesNothing)
{
    CKolvarString theme("ab");
    CASN1_Message m(32);
    m.AddField(new CASN1_StringField(&theme));
    // Exactly the size of the encoding bf200480026162, so a limit of 6 is one octet short and 7
    // just fits. The filler 0x11 does not occur in the encoding, so even a partial write would be
    // seen.
    char out[7];
    std::memset(out, 0x11, sizeof out);
    EXPECT_EQ(m.Encode(out, 6), 0);
    for (char c : out)
        EXPECT_EQ(c, 0x11);
    EXPECT_EQ(m.Encode(out, 7), 7);
}
