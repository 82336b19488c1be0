// The client's protocol codec on a pipe, for the development server's round-trip tests: one line in,
// one line out, in one process for a whole table of cases.
//   D <type> <hex>      decode a received message with the client's decoder of that type
//   E <type> <values>   encode a sent message with the client's encoder of that type
// Answers "ok <values>" / "ok <hex>", or "fail <status>". Values are tokens separated by spaces, in
// element order: i<int>, l<64-bit>, s<hex of the 16-bit units, four digits each>, b<hex>, "[" ... "]"
// a list, "{" ... "}" a record, "-" an element the encoder leaves out (the encoders' own rules).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ASN1GenericCodecs.h"
#include "ASN1ListDecoders.h"
#include "ASN1MessagesReceived.h"
#include "ASN1MessagesSent.h"
#include "KivoHandCodec.h"
#include "KivoHandDecoders.h"
#include "KivoHandEncoders.h"
#include "KivoLobbyRecords.h"
#include "KivoProtocolRecords.h"

namespace {

// Indexed by a four-bit value, so each index must lie in 0 to 15. The letters are lower case,
// which gives every octet a single spelling and lets answers be compared as plain text.
const char kDigits[] = "0123456789abcdef";

// Writes two digits per octet, the high half first: the octet 0x3a becomes "3a". A length of 0
// touches no data, so a null pointer is allowed with it.
std::string Hex(const void* data, int length)
{
    std::string out;
    // The unsigned view matters: with a signed char an octet of 0x80 or more could turn negative,
    // and the shift would index in front of kDigits.
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (int i = 0; i < length; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 15];
    }
    return out;
}

// Reads the digits in pairs, so "0a1f" gives the octets 10 and 31. A single digit left over at the
// end is dropped.
std::vector<unsigned char> Unhex(const std::string& hex)
{
    std::vector<unsigned char> out;
    // Written as i + 1 < size and not i < size - 1, because the size is unsigned and the
    // subtraction would wrap to a huge number for an empty string.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back((unsigned char)strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

// ---- output ----
struct Out {
    std::string text;
    // The space goes in front of each token, so the text can be put straight behind "ok" or behind
    // a fail status in main without another separator.
    void Token(const std::string& t) { text += ' ' + t; }
    void I(int v) { Token("i" + std::to_string(v)); }
    void L(int64_t v) { Token("l" + std::to_string(v)); }
    // Takes each 16-bit unit from its highest four bits down (shifts 12, 8, 4, 0), so U+0041
    // becomes "0041". An empty string is the bare token "s". In::S reads the same form back.
    void S(const CKolvarString& s)
    {
        std::string t = "s";
        for (int i = 0; i < s.GetLength(); ++i) {
            const unsigned u = s.GetBuffer()[i];
            for (int shift = 12; shift >= 0; shift -= 4)
                t += kDigits[(u >> shift) & 15];
        }
        Token(t);
    }
    // A length below zero counts as 0, so a decoder that left no data yields the bare token "b"
    // and the pointer isn't followed.
    void B(const void* data, int length) { Token("b" + Hex(data, length > 0 ? length : 0)); }
    // A date prints as a list of six ints, fields 0 to 5 in the order of ASN1_GetDateField.
    void Date(const CKolvarDateTime& d)
    {
        Token("[");
        for (int i = 0; i < 6; ++i)
            I(ASN1_GetDateField(d, i));
        Token("]");
    }
    // Lists of ints and strings have writers of their own because PutList needs a Put overload for
    // its element type, and there is none for these two.
    void Ints(const CKolvarArray<int>& a)
    {
        Token("[");
        for (int i = 0; i < a.GetCount(); ++i)
            I(*a.GetAt(i));
        Token("]");
    }
    void Strings(const CKolvarArray<CKolvarString>& a)
    {
        Token("[");
        for (int i = 0; i < a.GetCount(); ++i)
            S(*a.GetAt(i));
        Token("]");
    }
};

// ---- input ----
struct In {
    std::vector<std::string> tokens;
    // Index of the next unread token. It moves only when a token is taken, so after an encode main
    // can tell from it whether values were left over.
    size_t at = 0;
    // Set on the first token of the wrong kind or on a missing one, and not cleared again. The
    // encode carries on regardless, and main turns the flag into "fail 3" afterwards.
    bool bad = false;
    // Takes the next token if its first character is the wanted kind. That character stays in the
    // returned string, so the readers below start at index 1. On a mismatch the position stays
    // where it is.
    const std::string& Next(char kind)
    {
        // Static because a reference to it is returned, which must stay valid after the call.
        static const std::string none;
        if (at >= tokens.size() || tokens[at].empty() || tokens[at][0] != kind) {
            bad = true;
            return none;
        }
        return tokens[at++];
    }
    // Consumes the token only if it is "-". Anything else is left for the reader that the caller
    // tries next.
    bool Absent()
    {
        if (at < tokens.size() && tokens[at] == "-") {
            ++at;
            return true;
        }
        return false;
    }
    int I() { return int(strtol(Next('i').c_str() + 1, nullptr, 10)); }
    int64_t L() { return int64_t(strtoll(Next('l').c_str() + 1, nullptr, 10)); }
    // Reads groups of four digits behind the kind letter. For "s00410042", nine characters long, i
    // takes the values 1 and 5 and gives two units; at 9 no full group remains. An incomplete last
    // group is dropped.
    CKolvarString S()
    {
        const std::string& t = Next('s');
        CKolvarString out;
        for (size_t i = 1; i + 3 < t.size() + 0 && i + 4 <= t.size(); i += 4)
            out.AppendChar(char16_t(strtol(t.substr(i, 4).c_str(), nullptr, 16)));
        return out;
    }
    std::vector<unsigned char> B() { return Unhex(Next('b').substr(1)); }
    // Reads "[", ints and "]". An empty list is the two tokens "[" and "]" with nothing between
    // them.
    CKolvarArray<int> Ints()
    {
        CKolvarArray<int> out;
        // The brackets are kinds like the letters, so a missing one sets bad in the same way.
        Next('[');
        // The test of bad is what ends the loop on a wrong token: Next doesn't move past it, so
        // without the test the loop would append to the list forever. The size test must come
        // before tokens[at] is read.
        while (!bad && at < tokens.size() && tokens[at] != "]")
            out.SetAtGrow(out.GetCount(), I());
        Next(']');
        return out;
    }
};

// ---- received records ----
void Put(Out& o, const PlayerListItem& r)
{
    o.Token("{");
    o.I(r.playerId); o.S(r.name); o.S(r.text2); o.S(r.text3); o.S(r.location); o.I(r.flags); o.S(r.comment);
    // The three group values form a record inside the record, so they have braces of their own
    // between the comment and the wins.
    o.Token("{"); o.I(r.groupValue); o.I(r.rank); o.I(r.score); o.Token("}");
    o.I(r.wins); o.I(r.losses); o.I(r.ties); o.I(r.followers); o.I(r.followers2);
    o.Token("}");
}
// The Put overloads are picked by the record's type, which lets PutList and PutPointers serve all
// the record kinds. Each overload fixes the order of its tokens, and a change of order changes the
// expected answers of the tests.
void Put(Out& o, const GroupListItem& r) { o.Token("{"); o.S(r.name); o.I(r.value); o.Token("}"); }
void Put(Out& o, const LanguageInfo& r)
{
    o.Token("{"); o.S(r.code); o.S(r.scope); o.S(r.digest); o.I(r.value); o.Token("}");
}
void Put(Out& o, const AchievementInfo& r)
{
    o.Token("{"); o.I(r.value0); o.I(r.value1); o.S(r.name); o.S(r.text3); o.S(r.text4); o.S(r.text5); o.Token("}");
}
void Put(Out& o, const BuyItemPlayerInfo& r) { o.Token("{"); o.I(r.playerId); o.S(r.name); o.S(r.text2); o.Token("}"); }
void Put(Out& o, const ShopItemData& r)
{
    o.Token("{");
    o.I(r.itemId); o.S(r.name); o.S(r.shortDescription); o.S(r.fullDescription); o.I(r.price); o.I(r.giftPrice);
    o.I(r.refillPrice); o.I(r.groupId); o.I(r.value8); o.I(r.count); o.I(r.value10); o.I(r.enabled);
    o.I(r.dataFileId); o.S(r.displayName); o.I(r.value14);
    o.Token("}");
}
void Put(Out& o, const ShopGroupData& r)
{
    o.Token("{"); o.I(r.groupId); o.S(r.name); o.I(r.groupType); o.I(r.value3); o.I(r.value4); o.I(r.itemCount);
    o.Token("}");
}
void Put(Out& o, const ItemData& r)
{
    // The digest is raw octets of a fixed length and not a string, so it always prints as "b" and
    // 32 hex digits.
    o.Token("{"); o.I(r.fileId); o.I(r.version); o.B(r.digest, 16); o.I(r.size); o.Token("}");
}
void Put(Out& o, const UserTournamentScores& r)
{
    o.Token("{"); o.I(r.userId);
    // The scores are held by pointer. A null one prints "-", which keeps a list that isn't there
    // apart from an empty list, printed as "[ ]".
    if (r.scores) o.Ints(*r.scores); else o.Token("-");
    o.Token("}");
}
void Put(Out& o, const LobbyPlayerRecord& r)
{
    o.Token("{"); o.I(r.playerId); o.S(r.name); o.S(r.text2); o.Date(r.date); o.I(r.value4); o.S(r.text3);
    o.Date(r.dateTime); o.I(r.flag); o.Token("}");
}
void Put(Out& o, const RecentResultRecord& r)
{
    o.Token("{"); o.I(r.value0); o.I(r.result); o.I(r.points); o.I(r.value3); o.S(r.opponentName); o.Date(r.date);
    o.Token("}");
}
// For arrays that hold their records by value. The element type is deduced from the array, so the
// matching Put is found without naming it.
template <class T>
void PutList(Out& o, const CKolvarArray<T>& a)
{
    o.Token("[");
    for (int i = 0; i < a.GetCount(); ++i)
        Put(o, *a.GetAt(i));
    o.Token("]");
}
// For arrays of untyped pointers. T can't be deduced and has to be named by the caller; the cast
// trusts that name, so it must be the type the decoder stored.
template <class T>
void PutPointers(Out& o, const CKolvarPtrArray& a)
{
    o.Token("[");
    for (int i = 0; i < a.count; ++i)
        Put(o, *static_cast<const T*>(a.data[i]));
    o.Token("]");
}

// A sequence-manner message decoded whole: the octets it consumed must be all of them.
int Whole(CASN1_Message& m, const std::vector<unsigned char>& d)
{
    const int n = m.Decode(reinterpret_cast<const char*>(d.data()), int(d.size()));
    // A decoder that consumes 10 of 12 octets gives 0 here, as does any failure value that differs
    // from the size.
    return n == int(d.size()) ? 1 : 0;
}

// Decodes into locals, appends them to the output and returns the status. 1 means success, 2 an
// unknown type, 4 a tag that doesn't fit the command; the hand decoders' own statuses pass
// through. The values are appended whatever the status is, and main prints them after "fail" too.
int Decode(int type, const std::vector<unsigned char>& bytes, Out& o)
{
    // An exact-size heap copy: a read past the message is an AddressSanitizer error.
    std::vector<char> copy(bytes.begin(), bytes.end());
    const char* d = copy.data();
    const int n = int(copy.size());
    int status = 1;
    switch (type) {
    case 2: {
        CKolvarString t, a; int r = 0, rel = 0;
        // The message object is given the addresses of the locals, and Decode fills them through
        // those. They must therefore be declared before the object, and be read only after Whole
        // has run.
        CASN1ConnectACK m(&t, &r, &a, &rel); status = Whole(m, bytes);
        o.S(t); o.I(r); o.S(a); o.I(rel); break;
    }
    case 6: {
        int id = 0, v4 = 0; CKolvarString t1, t2, t3, t5;
        status = ASN1_DecodeLoginAnswer(d, n, &id, &t1, &t2, &t3, &v4, &t5);
        o.I(id); o.S(t1); o.S(t2); o.S(t3); o.I(v4); o.S(t5); break;
    }
    case 8: {
        CKolvarPtrArray list; int v1, v2, v3;
        status = ASN1_DecodeLobbyPlayers(d, n, &list, &v1, &v2, &v3);
        PutPointers<LobbyPlayerRecord>(o, list); o.I(v1); o.I(v2); o.I(v3);
        // Comes after the printing, because PutPointers still follows the record pointers.
        ASN1_FreeLobbyPlayerList(&list); break;
    }
    case 11: {
        // The last value is called e because d already names the message pointer in this function.
        int a = 0, b = 0, c = 0, e = 0; CKolvarArray<AchievementInfo> list;
        CASN1AchievementList m(&a, &b, &c, &list, &e); status = Whole(m, bytes);
        o.I(a); o.I(b); o.I(c); PutList(o, list); o.I(e); break;
    }
    case 12: {
        GameStartInfo info;
        status = ASN1_DecodeGameStart(d, n, &info);
        o.L(info.sessionId); PutPointers<LobbyPlayerRecord>(o, info.players); o.I(info.firstFlag);
        o.I(info.secondFlag); o.S(info.hostAndPort); o.I(info.value5);
        ASN1_FreeLobbyPlayerList(&info.players); break;
    }
    case 13: {
        // This decoder writes into a buffer of the caller's, so one of full capacity is made first
        // and its size is passed along.
        std::vector<char> buffer(ASN1_GAME_DATA_CAPACITY);
        int length = 0;
        status = ASN1_DecodeGameData(d, n, buffer.data(), int(buffer.size()), &length);
        // The length counts only after a successful decode. In any other case the buffer's content
        // is left out and a bare "b" is printed.
        o.B(buffer.data(), status == 1 ? length : 0); break;
    }
    case 16: {
        CKolvarArray<CKolvarString> names; CKolvarArray<UserTournamentScores> scores; int flags = 0;
        CASN1TournamentScores m(&names, &scores, &flags); status = Whole(m, bytes);
        o.Strings(names); PutList(o, scores); o.I(flags);
        // The score lists hang off the records by pointer, so they are released separately, and
        // only once PutList has read them.
        ASN1_FreeTournamentScores(&scores); break;
    }
    case 17: {
        CKolvarString k, v; CASN1KeyValue m(&k, &v); status = Whole(m, bytes); o.S(k); o.S(v); break;
    }
    case 20: {
        int total = 0, offset = 0, kind = 0; CKolvarArray<PlayerListItem> players; CKolvarArray<GroupListItem> groups;
        CASN1PlayerList m(&total, &offset, &kind, &players, &groups); status = Whole(m, bytes);
        o.I(total); o.I(offset); o.I(kind); PutList(o, players); PutList(o, groups); break;
    }
    case 21:
    case 22: {
        int v0 = 0, v1 = 0, k = 0, v3 = 0; CKolvarString t4, t5;
        // Both types share one decoder, so the tag is compared with the type asked for; otherwise
        // a message of type 21 would pass as 22. The test n >= 2 comes first, so the tag isn't
        // read from a shorter message. The decoder takes v1 ahead of v0, while the answer prints
        // v0 first.
        status = n >= 2 && ASN1_TagNumber(d) == type ? ASN1_DecodeFollow(d, n, &v1, &v0, &k, &v3, &t4, &t5) : 4;
        o.I(v0); o.I(v1); o.I(k); o.I(v3); o.S(t4); o.S(t5); break;
    }
    case 29: {
        CKolvarArray<LanguageInfo> list; CASN1AvailableLanguagesList m(&list); status = Whole(m, bytes);
        PutList(o, list); break;
    }
    case 31: {
        CKolvarString c, s, t; int v = 0; char* pack = nullptr; int size = 0;
        CASN1LanguagePack m(&c, &s, &t, &v, &pack, &size); status = Whole(m, bytes);
        // The decoder hands over an array that is deleted here with delete[], after it has been
        // printed. If nothing was allocated the pointer is still null, and delete[] on null does
        // nothing.
        o.S(c); o.S(s); o.S(t); o.I(v); o.B(pack, size); delete[] pack; break;
    }
    case 33: {
        CKolvarString name, t; char* pack = nullptr; int size = 0;
        CASN1ThemePack m(&name, &t, &pack, &size); status = Whole(m, bytes);
        o.S(name); o.S(t); o.B(pack, size); delete[] pack; break;
    }
    case 39: {
        int64_t v0 = 0; int id = 0, rank = 0, score = 0; CKolvarString name, t;
        CASN1ChallengeReceived m(&v0, &id, &name, &t, &rank, &score); status = Whole(m, bytes);
        o.L(v0); o.I(id); o.S(name); o.S(t); o.I(rank); o.I(score); break;
    }
    case 40: {
        int answer = 0, game = 0, challenger = 0, player = 0; CKolvarString name, second;
        status = ASN1_DecodeChallengeAnswer(d, n, &answer, &game, &challenger, &player, &name, &second);
        // The decoder fills the challenger before the player, but the answer prints the player
        // first. The differing order has to stay, or the two ids change places in the expected
        // text.
        o.I(answer); o.I(game); o.I(player); o.I(challenger); o.S(name); o.S(second); break;
    }
    case 44: {
        int v = 0; status = ASN1_DecodeKeepAlive(d, n, &v); o.I(v); break;
    }
    case 45: {
        int a = 0, k = 0; CKolvarString t; CASN1Notification m(&a, &t, &k); status = Whole(m, bytes);
        o.I(a); o.S(t); o.I(k); break;
    }
    case 52: {
        CKolvarString key, link, label, t4; char* image = nullptr; int size = 0;
        CASN1ImageAndLink m(&key, &image, &size, &link, &label, &t4); status = Whole(m, bytes);
        o.S(key); o.B(image, size); o.S(link); o.S(label); o.S(t4); delete[] image; break;
    }
    case 58: {
        CKolvarString nonce, second; status = ASN1_DecodeLoginNonce(d, n, &nonce, &second); o.S(nonce); o.S(second);
        break;
    }
    case 64: {
        int k = 0, id = 0; CKolvarString t; CASN1ChatMessage m(&k, &t, &id); status = Whole(m, bytes);
        o.I(k); o.S(t); o.I(id); break;
    }
    case 71:
    case 91: {
        // The bind record holds pointers to the locals, and the decoder stores through them. The
        // type is bound as well, because types 71 and 91 have the same shape and only the number
        // tells them apart.
        int t = 0, v = 0; ASN1_BindFields bind; bind.type = &t; bind.ints[0] = &v;
        // This decoder returns the number of octets it consumed, so success means all n of them
        // and also the right type number.
        status = ASN1_DecodeIntMessage(&bind, d, n) == n && t == type ? 1 : 0; o.I(v); break;
    }
    case 72: {
        int64_t s = 0; int id = 0; status = ASN1_DecodePlayerLeft(d, n, &s, &id); o.L(s); o.I(id); break;
    }
    case 75: {
        CKolvarPtrArray list; status = ASN1_DecodeRecentResults(d, n, &list);
        PutPointers<RecentResultRecord>(o, list); ASN1_FreeRecentResults(&list); break;
    }
    case 80: {
        // These declarations run over two lines: size, validity, closing and flags are all ints
        // that start at 0, so a decode that stops early still prints defined values.
        CKolvarString text, click, ok, title, titleLink; char* image = nullptr; int size = 0, validity = 0,
            closing = 0, flags = 0; CKolvarArray<int> frames;
        CASN1AdvertisementInfo m(&text, &click, &image, &size, &validity, &closing, &frames, &ok, &flags, &title,
                                 &titleLink);
        status = Whole(m, bytes);
        o.S(text); o.S(click); o.B(image, size); o.I(validity); o.I(closing); o.Ints(frames); o.S(ok); o.I(flags);
        o.S(title); o.S(titleLink); delete[] image; break;
    }
    case 85: {
        int id = 0, v1 = 0, length = 0; char* image = nullptr;
        status = ASN1_DecodePlayerImage(d, n, &id, &v1, &image, &length);
        o.I(id); o.I(v1); o.B(image, length); delete[] image; break;
    }
    case 87: {
        CKolvarArray<ItemData> files; ASN1_BindGameDataFileList bind; bind.files = &files;
        // The bind decoders report consumed octets like Decode does, and the comparison with n
        // turns that into the 1 or 0 used as status.
        status = ASN1_DecodeGameDataFileList(&bind, d, n) == n ? 1 : 0; PutList(o, files); break;
    }
    case 89: {
        int file = 0, offset = 0, size = 0, remaining = 0; char* data = nullptr;
        // Each element gets its own pointer in the bind record. The chunk's octets come back
        // through a pointer to a pointer, and this case deletes that array after printing it.
        ASN1_BindGameDataChunk bind; bind.fileId = &file; bind.offset = &offset; bind.data = &data;
        bind.size = &size; bind.remaining = &remaining;
        status = ASN1_DecodeGameDataChunk(&bind, d, n) == n ? 1 : 0;
        o.I(file); o.I(offset); o.B(data, size); o.I(remaining); delete[] data; break;
    }
    case 93: {
        int kind = 0; CKolvarArray<ShopGroupData> groups; ASN1_BindItemList bind; bind.kind = &kind;
        bind.groups = &groups; status = ASN1_DecodeItemList(&bind, d, n) == n ? 1 : 0;
        o.I(kind); PutList(o, groups); break;
    }
    case 97: {
        int kind = 0, first = 0; CKolvarArray<ShopItemData> items; ASN1_BindShopItems bind; bind.kind = &kind;
        bind.first = &first; bind.items = &items; status = ASN1_DecodeShopItems(&bind, d, n) == n ? 1 : 0;
        o.I(kind); o.I(first); PutList(o, items); break;
    }
    case 100: {
        int id = 0, size = 0, length = 0; char* image = nullptr; ASN1_BindShopItemImage bind; bind.itemId = &id;
        bind.imageSize = &size; bind.image = &image; bind.length = &length;
        status = ASN1_DecodeShopItemImage(&bind, d, n) == n ? 1 : 0;
        // The size and the length are two separate values: the first is printed as an element, the
        // second says how many octets the image has.
        o.I(id); o.I(size); o.B(image, length); delete[] image; break;
    }
    case 103: {
        int id = 0, code = 0; CKolvarString error; CKolvarArray<BuyItemPlayerInfo> players;
        ASN1_BindBuyItemResponse bind; bind.itemId = &id; bind.code = &code; bind.error = &error;
        bind.players = &players; status = ASN1_DecodeBuyItemResponse(&bind, d, n) == n ? 1 : 0;
        o.I(id); o.I(code); o.S(error); PutList(o, players); break;
    }
    case 105:
    case 116: {
        int a = 0, code = 0; CKolvarString error;
        // The two types differ only in their message class. Each object lives just inside its
        // braces, and the values outlast it because it was given pointers to the locals outside.
        if (type == 105) { CASN1ConfirmBuyItemResponse m(&a, &code, &error); status = Whole(m, bytes); }
        else { CASN1ConfirmBuyPlayerItemsResponse m(&a, &code, &error); status = Whole(m, bytes); }
        o.I(a); o.I(code); o.S(error); break;
    }
    case 106: {
        int id = 0, state = 0, off = 0; CKolvarString error;
        CASN1UpdateItemStateResponse m(&id, &state, &error, &off); status = Whole(m, bytes);
        o.I(id); o.I(state); o.S(error); o.I(off); break;
    }
    case 108:
    case 110: {
        int result = 0; CKolvarString text;
        // Built like types 105 and 116: one set of locals, with the class chosen by the type.
        if (type == 108) { CASN1ConfirmUserNameACK m(&result, &text); status = Whole(m, bytes); }
        else { CASN1ConfirmEmailACK m(&result, &text); status = Whole(m, bytes); }
        o.I(result); o.S(text); break;
    }
    case 114: {
        int id = 0; CKolvarString error; CKolvarArray<ShopItemData> gifts;
        CASN1PlayerGiftItems m(&id, &error, &gifts); status = Whole(m, bytes);
        o.I(id); o.S(error); PutList(o, gifts); break;
    }
    default:
        // Returns before anything is appended, so an unknown type is answered with "fail 2" and no
        // values.
        return 2;
    }
    return status;
}

// ---- sent messages ----
std::vector<unsigned char> Message(CASN1_Message& m)
{
    // The first call has no buffer and only asks for the size; the second writes into a buffer of
    // exactly that size and must return the same number. If either step fails the result is empty,
    // which main reports as "fail 0".
    const int size = m.Encode(nullptr, 0);
    // A size of 0 or less is cut to 0 before the conversion, since a negative int would become an
    // enormous size_t.
    std::vector<unsigned char> out(size_t(size > 0 ? size : 0));
    if (size <= 0 || m.Encode(reinterpret_cast<char*>(out.data()), size) != size)
        out.clear();
    return out;
}

// The same two steps as Message, for encoder functions. The callable runs twice with (buffer,
// capacity) and must give the same encoding both times. The callers' lambdas capture by reference,
// which works because both calls finish before Hand returns.
template <class F>
std::vector<unsigned char> Hand(F encode)
{
    const int size = encode(nullptr, 0);
    std::vector<unsigned char> out(size_t(size > 0 ? size : 0));
    if (size <= 0 || encode(reinterpret_cast<char*>(out.data()), size) != size)
        out.clear();
    return out;
}

// Reads the values itself and encodes them through a bind record. The 64-bit value comes first in
// the tokens, then the ints. The parameter ints may be at most 3, the length of v.
std::vector<unsigned char> Generic(int (*encode)(const ASN1_BindFields*, char*, int), int type, In& in, int ints,
                                   bool withLong = false)
{
    ASN1_BindFields bind;
    // The bind record points at the parameter and at the locals below, so these must live until
    // the second encode call is over.
    bind.type = &type;
    int64_t l = withLong ? in.L() : 0;
    int v[3] = {0, 0, 0};
    for (int i = 0; i < ints; ++i) {
        v[i] = in.I();
        bind.ints[i] = &v[i];
    }
    // The pointer is set only for messages that carry the 64-bit value; the others leave the field
    // as it was constructed.
    if (withLong)
        bind.longValue = &l;
    const int size = encode(&bind, nullptr, 0);
    std::vector<unsigned char> out(size_t(size > 0 ? size : 0));
    if (size <= 0 || encode(&bind, reinterpret_cast<char*>(out.data()), size) != size)
        out.clear();
    return out;
}

// Reads the tokens and encodes in one step. Each value is read into a variable of its own, because
// separate declarators run from left to right; in.I() calls written directly as arguments would
// have no fixed order and could swap values. A failed encoding is an empty result with status 1.
std::vector<unsigned char> Encode(int type, In& in, int* status)
{
    *status = 1;
    switch (type) {
    case 0: {
        ASN1_ConnectValues v;
        v.value0 = in.I(); v.screenWidth = in.I(); v.screenHeight = in.I(); v.deviceModel = in.S();
        v.systemVersion = in.S(); v.value5 = in.I(); v.value6 = in.I(); v.address7 = in.S(); v.address8 = in.S();
        v.value9 = in.I(); v.clientDescription = in.S(); v.resellerId = in.S(); v.deviceId = in.S();
        v.value13 = in.I(); v.systemName = in.S(); v.value15 = in.I(); v.value16 = in.I();
        return Hand([&](char* b, int c) { return ASN1_EncodeConnect(b, c, v); });
    }
    case 3: {
        CKolvarString t[5]; for (auto& s : t) s = in.S();
        // The encoder takes the texts first to fifth and writes [0] first, [1] third, [2] second.
        const int v = in.I();
        return Hand([&](char* b, int c) { return ASN1_EncodeMessage3(b, c, t[0], t[2], t[1], t[3], t[4], v); });
    }
    case 5: {
        CKolvarString name = in.S(), digest = in.S(); int v = in.I(); CKolvarString t = in.S();
        return Hand([&](char* b, int c) { return ASN1_EncodeLogin(b, c, name, digest, v, t); });
    }
    case 7: {
        int a = in.I(), r = in.I(), m = in.I();
        return Hand([&](char* b, int c) { return ASN1_EncodeEnterRoom(b, c, a, r, m); });
    }
    case 9: { int g = in.I(); return Hand([&](char* b, int c) { return ASN1_EncodeLeaveRoom(b, c, g); }); }
    case 10: {
        int a = in.I(), b2 = in.I(), c2 = in.I(), g = in.I(); CASN1GetAchievementList m(&a, &b2, &c2, &g);
        return Message(m);
    }
    case 13: {
        // The payload is kept in a local vector, as the lambda reads its data in both passes of
        // Hand.
        std::vector<unsigned char> p = in.B();
        return Hand([&](char* b, int c) {
            return ASN1_EncodeGameData(b, c, reinterpret_cast<const char*>(p.data()), int(p.size()));
        });
    }
    case 14: {
        CKolvarArray<int> ids = in.Ints(); int f = in.I(), g = in.I(); CASN1GetTournamentScores m(&ids, &f, &g);
        return Message(m);
    }
    case 15: {
        // The brackets mark where each list ends, so the two lists that follow each other may
        // differ in length.
        int64_t s = in.L(); int g = in.I(), v2 = in.I(); CKolvarArray<int> ids = in.Ints(), results = in.Ints();
        int f = in.I();
        return Hand([&](char* b, int c) { return ASN1_EncodeGameResult(b, c, s, g, v2, ids, results, f); });
    }
    case 18: return Generic(ASN1_EncodeLongMessage, 18, in, 0, true);
    case 19: {
        int k = in.I(), off = in.I(), n = in.I(); CKolvarString t = in.S(); int v4 = in.I(), v5 = in.I();
        return Hand([&](char* b, int c) { return ASN1_EncodeQueryPlayers(b, c, k, off, n, t, v4, v5); });
    }
    case 21:
    case 22: {
        // The second value is called b2 because the lambdas use b for the buffer, which would hide
        // an outer b.
        int a = in.I(), b2 = in.I(), v2 = in.I(), v3 = in.I(); CKolvarString t = in.S();
        if (type == 21)
            return Hand([&](char* b, int c) { return ASN1_EncodeFollow(b, c, a, b2, v2, v3, t); });
        return Hand([&](char* b, int c) { return ASN1_EncodeFollowStatus(b, c, a, b2, v2, v3, t); });
    }
    case 25: { CKolvarString k = in.S(); CASN1GetKeyValue m(&k); return Message(m); }
    // A message without elements needs no class of its own: the base class with the type number is
    // enough.
    case 28: { CASN1_Message m(28); return Message(m); }
    case 30: { CKolvarString a = in.S(), s = in.S(); CASN1GetLanguagePack m(&a, &s); return Message(m); }
    case 32: { CKolvarString t = in.S(); CASN1GetThemePack m(&t); return Message(m); }
    case 36: {
        int v0 = in.I(); CKolvarString t1 = in.S(), t2 = in.S(), t3 = in.S(), t4 = in.S(); int v5 = in.I();
        return Hand([&](char* b, int c) { return ASN1_EncodeMessage36(b, c, v0, t1, t2, t3, t4, v5); });
    }
    case 37: { CKolvarString t = in.S(); CASN1ChangeLanguageMessage m(&t); return Message(m); }
    case 38: {
        int g = in.I(); CKolvarArray<int> ids = in.Ints(); CKolvarString t = in.S();
        return Hand([&](char* b, int c) { return ASN1_EncodeChallenge(b, c, g, ids, t); });
    }
    case 40: {
        int a = in.I(), g = in.I(), own = in.I(), ch = in.I(); CKolvarString t4 = in.S(), t5 = in.S();
        return Hand([&](char* b, int c) { return ASN1_EncodeChallengeAnswer(b, c, a, g, own, ch, t4, t5); });
    }
    case 44: { int v = in.I(); return Hand([&](char* b, int c) { return ASN1_EncodeKeepAlive(b, c, v); }); }
    case 46: {
        int one = in.I(); int64_t s = in.L(); int n = in.I(), f = in.I(), own = in.I(), g = in.I();
        CKolvarString v = in.S(); CASN1GameReady m(&one, &s, &n, &f, &own, &g, &v); return Message(m);
    }
    // The class takes the type number as an argument, so it has to be passed here, unlike with the
    // classes made for one message.
    case 51: { CKolvarString a = in.S(), b2 = in.S(); CASN1String2Message m(51, &a, &b2); return Message(m); }
    case 57: {
        CKolvarString name = in.S();
        return Hand([&](char* b, int c) { return ASN1_EncodeLoginNonceRequest(b, c, name); });
    }
    case 59: return Hand([&](char* b, int c) { return ASN1_EncodeLogout(b, c); });
    case 64: { int k = in.I(); CKolvarString t = in.S(); int id = in.I(); CASN1ChatMessage m(&k, &t, &id); return Message(m); }
    case 70: return Generic(ASN1_EncodeLeaveGame, 70, in, 2, true);
    case 74: {
        int g = in.I(), n = in.I(), v2 = in.Absent() ? -1 : in.I();
        return Hand([&](char* b, int c) { return ASN1_EncodeGetRecentResults(b, c, g, n, v2); });
    }
    case 76: { int id = in.I(), f = in.I(); CASN1BlockUser m(&id, &f); return Message(m); }
    case 82: {
        CKolvarString a = in.S(), b2 = in.S();
        return Hand([&](char* b, int c) { return ASN1_EncodeMessage82(b, c, a, b2); });
    }
    case 84: {
        int a = in.I(), b2 = in.I();
        return Hand([&](char* b, int c) { return ASN1_EncodeGetPlayerImage(b, c, a, b2); });
    }
    // The types on this line share one encoder, so the type itself is passed on and bound as the
    // message number.
    case 88: case 96: return Generic(ASN1_EncodeThreeIntMessage, type, in, 3);
    case 90: case 94: case 112: return Generic(ASN1_EncodeEmptyMessage, type, in, 0);
    case 92: case 113: return Generic(ASN1_EncodeIntMessage, type, in, 1);
    case 98: case 101: case 102: return Generic(ASN1_EncodeTwoIntMessage, type, in, 2);
    case 99: {
        CKolvarArray<int> ids = in.Ints(); int size = in.I(); CASN1GetShopItemImage m(&ids, &size);
        // Sent from a buffer of 128 octets: a longer encoding is not sent at all.
        std::vector<unsigned char> out(ASN1_SHOP_ITEM_IMAGE_BUFFER);
        // One call with the fixed capacity replaces the usual size query, so the limit of the
        // buffer takes part in the test.
        const int n = m.Encode(reinterpret_cast<char*>(out.data()), int(out.size()));
        // Cuts the buffer to the octets written. A result of 0 or less leaves it empty, and main
        // answers "fail 0".
        out.resize(size_t(n > 0 ? n : 0));
        return out;
    }
    case 104: {
        int id = in.I(), k = in.I(); CKolvarArray<int> r = in.Ints();
        // With an empty list the message goes through the two-int encoder instead. The values have
        // already been taken from the input, so they are written back as tokens for Generic to
        // read: id 7 and k 2 become "i7" and "i2".
        if (r.GetCount() == 0) {
            In two; two.tokens = {"i" + std::to_string(id), "i" + std::to_string(k)};
            return Generic(ASN1_EncodeTwoIntMessage, 104, two, 2);
        }
        CASN1ConfirmBuyItem m(&id, &k, &r); return Message(m);
    }
    case 107: { CKolvarString n = in.S(); CASN1ConfirmUserName m(&n); return Message(m); }
    case 109: {
        CKolvarString n = in.S(), mail = in.S(), digest = in.S(); int k = in.I(); CKolvarString t = in.S(), id = in.S();
        CASN1ConfirmEmail m(&n, &mail, &digest, &k, &t, &id); return Message(m);
    }
    case 111: {
        int k = in.I(); CKolvarString id = in.S(), t = in.S(), t3 = in.S(), mail = in.S();
        CASN1ExternalLogin m(&k, &id, &t, &t3, &mail); return Message(m);
    }
    case 115: {
        int id = in.I(), v1 = in.I(); CKolvarArray<int> items = in.Ints(); CASN1ConfirmBuyPlayerItems m(&id, &v1, &items);
        return Message(m);
    }
    default:
        *status = 2;
        // No token has been read at this point. Main checks for leftover tokens first, so an
        // unknown type with values is answered "fail 3", and only one without values "fail 2".
        return {};
    }
}

} // namespace

// Every input line gets exactly one answer line, blank and malformed ones included, so the caller
// can match them by position.
int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb;
        int type = -1;
        words >> verb >> type;
        In in;
        for (std::string t; words >> t;)
            in.tokens.push_back(t);
        std::string answer;
        // A decode needs exactly one token of hex. None or several falls through to "fail 3".
        if (verb == "D" && in.tokens.size() == 1) {
            Out o;
            const int status = Decode(type, Unhex(in.tokens[0]), o);
            // The decoded values follow the status of a failure too, for example "fail 0 i5",
            // which shows how far the decoder came.
            answer = status == 1 ? "ok" + o.text : "fail " + std::to_string(status) + o.text;
        } else if (verb == "E") {
            int status = 1;
            const std::vector<unsigned char> out = Encode(type, in, &status);
            // Tested before the status: if tokens were wrong or left over, the case itself doesn't
            // fit the message, and the encoding says nothing.
            if (in.bad || in.at != in.tokens.size())
                answer = "fail 3";
            else if (status != 1 || out.empty())
                answer = "fail " + std::to_string(status == 1 ? 0 : status);
            else
                answer = "ok " + Hex(out.data(), int(out.size()));
        } else {
            answer = "fail 3";
        }
        // The flush is needed on a pipe, where output is normally held back in a buffer: a caller
        // that waits for the answer before sending its next line would otherwise wait forever.
        std::cout << answer << '\n' << std::flush;
    }
    return 0;
}
