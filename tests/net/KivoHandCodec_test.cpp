// The hand codec's primitives and the generic short-message codecs: wire vectors checked against
// the expected octets, pyasn1 and openssl, and the readers against malformed and cut input.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "ASN1Field.h"
#include "ASN1GenericCodecs.h"
#include "ASN1Sequence.h"
#include "KivoHandCodec.h"
#include "NetTestSupport.h"

namespace {

// Keeps the low 8 bits of each UTF-16 unit, so a result can be compared with a plain literal. The
// mapping loses information: U+0141 comes out as "A", so it suits only text known to be below
// U+0100.
std::string Narrow(const CKolvarString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += char(s.GetBuffer()[i] & 0xFF);
    return out;
}

// Runs the encoder twice: a null buffer asks for the size, then a buffer of exactly that size must
// be filled and the same count returned. An encoder that miscounts fails here, before its octets
// are compared.
ByteVector Generic(int (*encode)(const ASN1_BindFields*, char*, int), const ASN1_BindFields& bind)
{
    const int size = encode(&bind, nullptr, 0);
    // A zero or negative size gives an empty vector; cast straight to size_t, a negative one would
    // become a huge allocation.
    ByteVector out(size_t(size > 0 ? size : 0));
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this helper
    // has one to return.
    EXPECT_EQ(encode(&bind, reinterpret_cast<char*>(out.data()), size), size);
    return out;
}

// The same two passes for the hand writer. The callable is handed to the encoder twice, so it has
// to write the same elements each time and must not use up its input.
template <class F>
ByteVector Hand(int type, F elements)
{
    const int size = ASN1_EncodeHandMessage(type, nullptr, 0, elements);
    ByteVector out(size_t(size > 0 ? size : 0));
    EXPECT_EQ(ASN1_EncodeHandMessage(type, reinterpret_cast<char*>(out.data()), size, elements), size);
    return out;
}

// One message seen from several sides: the code that encodes it, its octets, the notation pyasn1
// encodes from, and the outline openssl should print.
struct HandVector {
    const char* name;
    // A function rather than finished octets, so each test runs the encoder itself and a size
    // mismatch inside the helpers counts against that test.
    std::function<ByteVector()> encode;
    // Hex, in which a space only separates groups. An empty string leaves the vector out of the
    // octet comparison; the pyasn1 and openssl tests still cover it.
    const char* expected;
    const char* reference;
    // One depth:tag:length entry per element, with c for constructed and p for primitive. "0:c70:9
    // 1:p0:1" is message [70] with 9 content octets, whose first element [0] holds one.
    const char* structure;
};

// Built on the first call and kept for the life of the process, so the index of a vector is the
// same in each test and the returned reference stays valid.
const std::vector<HandVector>& HandVectors()
{
    static const std::vector<HandVector> vectors = {
        {"leave game", [] {
             // The binding holds addresses, so the values must live until Generic returns. ints[1]
             // ends up as element [4], as 84 01 01 in the octets shows.
             int64_t session = 5;
             int stay = 1, last = 1;
             ASN1_BindFields bind;
             bind.longValue = &session;
             bind.ints[0] = &stay;
             bind.ints[1] = &last;
             return Generic(ASN1_EncodeLeaveGame, bind);
         },
         "bf4609800105810101840101", "M(70,[L(0,5),I(1,1),I(4,1)])", "0:c70:9 1:p0:1 1:p1:1 1:p4:1"},
        {"empty [90]", [] {
             // Tag numbers above 30 do not fit the first octet: it becomes bf and the number
             // follows, 90 as 5a. The empty message is then just a zero length.
             int type = 90;
             ASN1_BindFields bind;
             bind.type = &type;
             return Generic(ASN1_EncodeEmptyMessage, bind);
         },
         "bf5a00", "M(90,[])", "0:c90:0"},
        {"int [92] 1025", [] {
             // 1025 is 0x0401 and takes two octets, 80 02 04 01, which makes four octets of
             // content.
             int type = 92, kind = 1025;
             ASN1_BindFields bind;
             bind.type = &type;
             bind.ints[0] = &kind;
             return Generic(ASN1_EncodeIntMessage, bind);
         },
         "bf5c0480020401", "M(92,[I(0,1025)])", "0:c92:4 1:p0:2"},
        {"two ints [98]", [] {
             // 70000 is 0x011170 and needs three octets: five for the first element with its
             // header and three for the second give the length 08.
             int type = 98, item = 70000, flag = 1;
             ASN1_BindFields bind;
             bind.type = &type;
             bind.ints[0] = &item;
             bind.ints[1] = &flag;
             return Generic(ASN1_EncodeTwoIntMessage, bind);
         },
         "bf62088003011170810101", "M(98,[I(0,70000),I(1,1)])", "0:c98:8 1:p0:3 1:p1:1"},
        {"three ints [88]", [] {
             // 16384 is 0x4000, two octets without padding, and -1 shrinks to the single octet ff.
             // The elements take 3 + 4 + 3 octets, the 0a of the header.
             int type = 88, file = 3, offset = 16384, length = -1;
             ASN1_BindFields bind;
             bind.type = &type;
             bind.ints[0] = &file;
             bind.ints[1] = &offset;
             bind.ints[2] = &length;
             return Generic(ASN1_EncodeThreeIntMessage, bind);
         },
         "bf580a8001038102400082 01ff", "M(88,[I(0,3),I(1,16384),I(2,-1)])", "0:c88:10 1:p0:1 1:p1:2 1:p2:1"},
        {"long [18]", [] {
             // 18 is below 31, so the tag is one octet, 0xa0 | 18 = b2. INT64_MAX begins with 7f
             // and needs no leading zero.
             int type = 18;
             int64_t session = INT64_MAX;
             ASN1_BindFields bind;
             bind.type = &type;
             bind.longValue = &session;
             return Generic(ASN1_EncodeLongMessage, bind);
         },
         "b20a80087fffffffffffffff", "M(18,[L(0,9223372036854775807)])", "0:c18:10 1:p0:8"},
        {"two-octet strings", [] {
             // Both texts hold a unit above U+00FF, of which the low 8 bits survive: U+20AC is
             // written as c2 ac and U+0141 as c1 81.
             return Hand(57, [](CKivoHandWriter& w) {
                 w.String(0, CKolvarString(u"\u00e9\u20ac"));
                 w.String(1, CKolvarString(u"a\u0141"));
             });
         },
         "bf390b8004c3a9c2ac8103 61c181", "M(57,[S2(0,'\\u00e9\\u20ac'),S2(1,'a\\u0141')])",
         "0:c57:11 1:p0:4 1:p1:3"},
        {"100 units of U+00E9", [] {
             // 100 units of two octets make 200, more than the 127 a one-octet length can hold.
             // The element is then 1 + 2 + 200 = 203 octets, so the message needs the long form as
             // well.
             CKolvarString text(std::u16string(100, u'\u00e9').c_str());
             return Hand(5, [&](CKivoHandWriter& w) { w.String(0, text); });
         },
         "", "M(5,[S2(0,'\\u00e9'*100)])", "0:c5:203 1:p0:200"},
        {"hand list and every kind", [] {
             // The content adds up to 32 octets: 7 for 2^32, 3 for 28, 3 for 0, 9 for the list, 4
             // for the bytes and 6 for INT_MIN. Zero still takes one content octet.
             const int ids[2] = {1001, 7};
             const char bytes[2] = {'\x01', '\x7f'};
             return Hand(15, [&](CKivoHandWriter& w) {
                 w.UInt64(0, 4294967296ULL);
                 w.Int(1, 28);
                 w.Int(2, 0);
                 w.IntList(3, ids, 2);
                 w.Bytes(4, bytes, 2);
                 w.Int(5, INT_MIN);
             });
         },
         "", "M(15,[L(0,4294967296),I(1,28),I(2,0),HL(3,[1001,7]),B(4,[1,127]),I(5,-2147483648)])",
         "0:c15:32 1:p0:5 1:p1:1 1:p2:1 1:c3:7 2:INTEGER:2 2:INTEGER:1 1:p4:2 1:p5:4"},
        {"LONG of 64 bits", [] {
             // With the top bit set the unsigned value needs a leading 00, or it would read back
             // as -1; hence nine content octets.
             return Hand(15, [](CKivoHandWriter& w) { w.UInt64(0, 0xFFFFFFFFFFFFFFFFULL); });
         },
         "af0b8009 00ffffffffffffffff", "M(15,[L(0,18446744073709551615)])", "0:c15:11 1:p0:9"},
    };
    return vectors;
}

} // namespace

TEST(HandCodecVectors, EncodeToExpectedOctets)
{
    for (const HandVector& v : HandVectors()) {
        if (*v.expected) {
            // The expected text goes through FromHex and ToHex too, so the spaces in it do not
            // count as a difference.
            EXPECT_EQ(ToHex(v.encode()), ToHex(FromHex(v.expected))) << v.name;
        }
    }
}

TEST(HandCodecVectors, EqualPyasn1Encodings)
{
    std::vector<std::string> expressions;
    for (const HandVector& v : HandVectors())
        expressions.push_back(v.reference);
    // One call encodes all the expressions, and results are matched to vectors by position. The
    // size check has to come first, as the loop indexes the vectors by the size of the result.
    const std::vector<std::string> reference = PyReference(expressions);
    ASSERT_EQ(reference.size(), HandVectors().size());
    for (size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(ToHex(HandVectors()[i].encode()), reference[i]) << HandVectors()[i].name;
}

TEST(HandCodecVectors, ParseWithOpenssl)
{
    for (const HandVector& v : HandVectors()) {
        std::string structure;
        EXPECT_EQ(OpensslStructure(v.encode(), &structure), 0) << v.name;
        EXPECT_EQ(structure, v.structure) << v.name;
    }
}

// A null buffer asks for the size, and a buffer one octet short gives 0.
TEST(HandCodecVectors, SizeQueryAndShortBuffers)
{
    int type = 90;
    ASN1_BindFields bind;
    bind.type = &type;
    EXPECT_EQ(ASN1_EncodeEmptyMessage(&bind, nullptr, 0), 3);
    // The binding still points at this variable, so changing it changes the next message: tag 20
    // fits in one octet and the size falls from 3 to 2.
    type = 20;
    EXPECT_EQ(ASN1_EncodeEmptyMessage(&bind, nullptr, 0), 2);
    // 300 is 0x012c, so the message is bf 5c 04 80 02 01 2c, seven octets; a room of six must be
    // refused.
    int value = 300;
    type = 92;
    bind.ints[0] = &value;
    char out[16];
    // The filler shows whether a refused encode touched the buffer: its first octet must still be
    // 0x22.
    std::memset(out, 0x22, sizeof out);
    EXPECT_EQ(ASN1_EncodeIntMessage(&bind, out, 6), 0);
    EXPECT_EQ(out[0], 0x22);
    EXPECT_EQ(ASN1_EncodeIntMessage(&bind, out, 7), 7);
    auto twoStrings = [](CKivoHandWriter& w) { w.String(0, CKolvarString("abc")); };
    EXPECT_EQ(ASN1_EncodeHandMessage(57, nullptr, 0, twoStrings), 8);
    EXPECT_EQ(ASN1_EncodeHandMessage(57, out, 7, twoStrings), 0);
    EXPECT_EQ(ASN1_EncodeHandMessage(57, out, 8, twoStrings), 8);
}

TEST(HandCodecPrimitives, Lengths)
{
    // Lengths below 128 are one octet; above that the first octet is 0x80 plus the count of length
    // octets, which follow with the highest first. 256 becomes 82 01 00.
    const struct {
        int length;
        const char* form;
    } writes[] = {{0, "00"}, {127, "7f"}, {128, "8180"}, {255, "81ff"}, {256, "820100"}, {65536, "83010000"},
                  {INT_MAX, "847fffffff"}};
    for (const auto& c : writes) {
        char out[5];
        const int n = ASN1_WriteLength(out, c.length);
        EXPECT_EQ(ToHex(out, n), c.form);
        // Without a target the writer only counts, and the count must equal what it wrote.
        EXPECT_EQ(ASN1_WriteLength(nullptr, c.length), n);
        const ExactCopy copy(FromHex(c.form));
        int back = -1;
        EXPECT_EQ(ASN1_ReadLength(copy.data(), &back, copy.length()), n);
        EXPECT_EQ(back, c.length);
    }
    // The result is the count of octets read, or -1. Refused are a length cut by the limit,
    // 0x80000000, which does not fit an int, a count of five length octets even though their value
    // is 1, and empty input. A lone 80 announces no length octets and reads as 0.
    const struct {
        const char* bytes;
        int limit;
        int result;
        int length;
    } reads[] = {{"820100", 3, 3, 256}, {"820100", 2, -1, 0}, {"80", 1, 1, 0},
                 {"8480000000", 5, -1, 0}, {"850000000001", 6, -1, 0}, {"", 0, -1, 0}};
    for (const auto& c : reads) {
        const ExactCopy copy(FromHex(c.bytes));
        int length = 0;
        EXPECT_EQ(ASN1_ReadLength(copy.data(), &length, c.limit), c.result) << c.bytes;
        // On failure nothing is asked of the length argument.
        if (c.result > 0) {
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(HandCodecPrimitives, IntegersAgreeWithTheFieldClasses)
{
    // Mostly the values around which the octet count changes: 127 fits one octet, 128 needs 00 80,
    // -128 is the single 80 and -129 needs ff 7f.
    const int values[] = {0, 1, 127, 128, -1, -128, -129, 255, 256, -256, 32767, 32768, -32769, INT_MAX, INT_MIN};
    for (int v : values) {
        char hand[6], field[6];
        const int n = ASN1_EncodeInteger(hand, v);
        int copy = v;
        CASN1_IntField f(&copy);
        ASSERT_EQ(f.Encode(field, sizeof field), n);
        EXPECT_EQ(ToHex(hand, n), ToHex(field, n)) << v;
        int back = 0;
        EXPECT_EQ(ASN1_DecodeInteger(hand, hand + n, &back), n);
        EXPECT_EQ(back, v);
        // One octet fewer than the length promises must give 0, not a value made of what is there.
        EXPECT_EQ(ASN1_DecodeInteger(hand, hand + n - 1, &back), 0) << "cut short";
    }
    // Ends at the largest int64_t because the field class compared with holds a signed value. 255
    // needs a leading 00, like 128 above.
    const uint64_t longs[] = {0, 255, 4294967296ULL, 0x7FFFFFFFFFFFFFFFULL};
    for (uint64_t v : longs) {
        char hand[10], field[10];
        const int n = ASN1_EncodeUInt64(hand, v);
        int64_t copy = int64_t(v);
        CASN1_LongIntField f(&copy);
        ASSERT_EQ(f.Encode(field, sizeof field), n);
        EXPECT_EQ(ToHex(hand, n), ToHex(field, n));
        // Starts at 1 so that reading back 0 proves the target was written.
        uint64_t back = 1;
        EXPECT_EQ(ASN1_DecodeUInt64(hand, hand + n, &back), n);
        EXPECT_EQ(back, v);
    }
    // Five content octets are refused although their value, 1, would fit, and the target keeps its
    // old value.
    int untouched = 42;
    const ExactCopy tooLong(FromHex("050000000001"));
    EXPECT_EQ(ASN1_DecodeInteger(tooLong.data(), tooLong.end(), &untouched), 0);
    EXPECT_EQ(untouched, 42);
}

TEST(HandCodecPrimitives, TwoOctetStrings)
{
    // Equal to UTF-8 up to U+00FF; above, the low 8 bits: U+20AC as 0xC2 0xAC, U+0141 as 0xC1 0x81.
    char out[32];
    const int n = ASN1_EncodeString(out, CKolvarString(u"\u00e9\u20ac\u0141z"));
    EXPECT_EQ(ToHex(out, n), "07c3a9c2acc1817a");
    // The old text must be replaced, not extended.
    CKolvarString back("old");
    int consumed = 0;
    // This decoder returns a status, 1 for success and 4 for cut input, and reports the octets
    // used separately. ASN1_ReadString below returns the octets used, or 0 on failure.
    EXPECT_EQ(ASN1_DecodeString(out, out + n, &back, &consumed), 1);
    EXPECT_EQ(consumed, n);
    ASSERT_EQ(back.GetLength(), 4);
    EXPECT_EQ(back.GetBuffer()[0], u'\u00e9');
    // The text does not survive the round trip: c2 ac gives (2 << 6) | 0x2c = 0xAC, and U+0141
    // comes back as U+0041.
    EXPECT_EQ(back.GetBuffer()[1], u'\u00ac');
    EXPECT_EQ(back.GetBuffer()[2], u'\u0041');
    // A lead octet in the last place of the string ends the text without reading on.
    const ExactCopy cut(FromHex("0261c3"));
    EXPECT_EQ(ASN1_DecodeString(cut.data(), cut.end(), &back, &consumed), 1);
    EXPECT_EQ(Narrow(back), "a");
    const ExactCopy past(FromHex("0561"));
    // The length promises five octets and one is there: status 4, and the text is left empty.
    EXPECT_EQ(ASN1_DecodeString(past.data(), past.end(), &back, &consumed), 4);
    EXPECT_EQ(back.GetLength(), 0);
    EXPECT_EQ(ASN1_ReadString(past.data(), past.end(), &back), 0);
    // The unfinished lead octet still counts as read: one length octet and two of content.
    EXPECT_EQ(ASN1_ReadString(cut.data(), cut.end(), &back), 3);
}

TEST(HandCodecPrimitives, DateTextAndDateTime)
{
    CKolvarDateTime date;
    ASN1_ParseDateText(CKolvarString("24.12.2010 18:05:00"), &date);
    EXPECT_EQ(date.m_year, 2010);
    EXPECT_EQ(date.m_month, 12);
    EXPECT_EQ(date.m_day, 24);
    EXPECT_EQ(date.m_hour, 18);
    EXPECT_EQ(date.m_minute, 5);
    EXPECT_EQ(date.m_second, 0);

    // 0x13 is the 19 characters of the text; with the length octet the reader uses 20.
    const ExactCopy text(FromHex("13" "32342e31322e323031302031383a30353a3030"));
    CKolvarDateTime fromWire;
    EXPECT_EQ(ASN1_DecodeDateText(text.data(), text.end(), &fromWire), 20);
    EXPECT_EQ(fromWire.m_year, 2010);
    EXPECT_EQ(fromWire.m_day, 24);

    // The element number picks the date part, from 0 for the year to 5 for the second, so the
    // reversed order must give the same date.
    const std::vector<std::string> reference = PyReference({
        "G(6,[I(5,59),I(4,30),I(3,23),I(2,31),I(1,12),I(0,2011)])",
        "G(6,[I(0,2011),I(1,12),I(2,31),I(3,23),I(4,30),I(5,59),I(6,99),I(0,1999)])",
    });
    ASSERT_EQ(reference.size(), 2u);
    for (const std::string& hex : reference) {
        const ByteVector bytes = FromHex(hex);
        // Drops the one-octet tag, since the decoder starts at the length octet.
        const ExactCopy value(ByteVector(bytes.begin() + 1, bytes.end()));
        CKolvarDateTime d;
        int consumed = 0;
        EXPECT_EQ(ASN1_DecodeDateTime(value.data(), value.end(), &d, &consumed), 1);
        // The octets after the unknown element count as consumed, so a caller carries on behind
        // the whole value.
        EXPECT_EQ(consumed, value.length());
        EXPECT_EQ(d.m_year, 2011) << "element [6] ends the date-time before the second [0]";
        EXPECT_EQ(d.m_month, 12);
        EXPECT_EQ(d.m_day, 31);
        EXPECT_EQ(d.m_hour, 23);
        EXPECT_EQ(d.m_minute, 30);
        EXPECT_EQ(d.m_second, 59);
    }
    // The length says six octets and two follow.
    const ExactCopy truncated(FromHex("068001"));
    int consumed = 0;
    EXPECT_EQ(ASN1_DecodeDateTime(truncated.data(), truncated.end(), &date, &consumed), 4);
}

TEST(HandCodecDecode, IntMessage)
{
    int type = 0, value = -1;
    ASN1_BindFields bind;
    bind.type = &type;
    bind.ints[0] = &value;
    const ExactCopy coins(FromHex("bf5b03800105"));
    EXPECT_EQ(ASN1_DecodeIntMessage(&bind, coins.data(), coins.length()), 6);
    EXPECT_EQ(type, 91);
    EXPECT_EQ(value, 5);
    // Back to a value neither refused message carries, so a write by either would show.
    value = -1;
    // a0 differs from 80 by the constructed bit, which element [0] of this message must not have.
    const ExactCopy wrongClass(FromHex("bf5b03a00105"));
    EXPECT_EQ(ASN1_DecodeIntMessage(&bind, wrongClass.data(), wrongClass.length()), 0);
    // The reverse case: 9f lacks the constructed bit that the message tag needs.
    const ExactCopy primitiveMessage(FromHex("9f5b03800105"));
    EXPECT_EQ(ASN1_DecodeIntMessage(&bind, primitiveMessage.data(), primitiveMessage.length()), 0);
    EXPECT_EQ(value, -1);
    const ByteVector whole = FromHex("bf4704800207d0");
    // Each proper prefix, from no octets to six of the seven, must be refused.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const ExactCopy copy(whole, cut);
        EXPECT_EQ(ASN1_DecodeIntMessage(&bind, copy.data(), copy.length()), 0) << cut;
    }
    const ExactCopy flags(whole);
    EXPECT_EQ(ASN1_DecodeIntMessage(&bind, flags.data(), flags.length()), 7);
    EXPECT_EQ(type, 71);
    EXPECT_EQ(value, 2000);
}

// Both codecs side by side: the same list and text, 0x80 | i with UTF-8 from the field classes,
// 0xA0 | i with the two-octet form from the hand codec; each reads back what the other cannot.
TEST(HandCodecDecode, BothCodecsSideBySide)
{
    CKolvarArray<int> ids;
    ids.SetAtGrow(0, 1001);
    ids.SetAtGrow(1, 7);
    CKolvarString text(u"\u20ac");
    CASN1_Message fieldMessage(38);
    fieldMessage.AddField(new CASN1_SequenceOf<CASN1_IntField>(&ids));
    fieldMessage.AddField(new CASN1_StringField(&text));
    char fieldBytes[32];
    const int fieldSize = fieldMessage.Encode(fieldBytes, sizeof fieldBytes);
    EXPECT_EQ(ToHex(fieldBytes, fieldSize), "bf260e8007020203e9020107" "8103e282ac");
    const int list[2] = {1001, 7};
    const ByteVector hand = Hand(38, [&](CKivoHandWriter& w) {
        w.IntList(0, list, 2);
        w.String(1, text);
    });
    EXPECT_EQ(ToHex(hand), "bf260d" "a007020203e9020107" "8102c2ac");
    // The field classes read the hand form's list (class bits do not matter there) and get the
    // hand form's text as two units; the hand reader narrows the UTF-8 text.
    CKolvarArray<int> readIds;
    CKolvarString readText;
    CASN1_Message reader(38);
    reader.AddField(new CASN1_SequenceOf<CASN1_IntField>(&readIds));
    reader.AddField(new CASN1_StringField(&readText));
    const ExactCopy handCopy(hand);
    EXPECT_EQ(reader.Decode(handCopy.data(), handCopy.length()), handCopy.length());
    EXPECT_EQ(readIds.GetCount(), 2);
    ASSERT_EQ(readText.GetLength(), 1);
    EXPECT_EQ(readText.GetBuffer()[0], u'\u00ac');
    CKolvarString narrowed;
    // Offset 13 is the length octet of the text: three octets of message header, nine of list and
    // one of tag come before it. The four octets read are that length and the three of the UTF-8
    // form.
    EXPECT_EQ(ASN1_ReadString(fieldBytes + 13, fieldBytes + fieldSize, &narrowed), 4);
    EXPECT_EQ(narrowed.GetLength(), 2);
}
