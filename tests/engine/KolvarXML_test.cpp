/*
 * Pins down how the lenient CKolvarXMLDataNode parser turns text into a tree and how that tree is
 * searched, read and built. Parse hands the text to ParseBuffer and Dump flattens the resulting
 * tree into lines, so most parser tests compare one string. Attributes and kept text become value
 * nodes whose names start with "$", stored among an element's children. Other tests call the
 * element, entity and comment functions directly, and the corpus test compares the tree with the
 * output of Python's parser.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KolvarFile.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarXML.h"

namespace {

// Printable ASCII passes through; other bytes and the backslash become \xHH. Escaping the
// backslash keeps a real one apart from an escape, and a line break in a value cannot split a dump
// line.
std::string Escape(const char* text) {
    std::string out;
    // Reading bytes as unsigned keeps 0x80 and above from turning negative, which would print as
    // more than two hex digits.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p >= 0x20 && *p < 0x7F && *p != '\\') {
            out += static_cast<char>(*p);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", *p);
            out += hex;
        }
    }
    return out;
}

// One line per element ("E name" ... "/E"), value node ("A name=value", "A name" without text)
// and "$ORIG_DATA" ("T text"); the same layout as xml_dump.py prints from Python's parser.
void Dump(const CKolvarXMLDataNode* node, bool skipEmptyText, std::vector<std::string>& lines) {
    // The node passed in is not printed itself, so a document shows just its contents. The
    // recursion goes one call deeper per element level.
    for (const CKolvarXMLDataNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (!c->IsValueNode()) {
            lines.push_back("E " + Escape(c->GetName()));
            Dump(c, skipEmptyText, lines);
            lines.push_back("/E");
        } else if (strcmp(c->GetName(), "$ORIG_DATA") == 0) {
            // Null and "" both count as empty here. Without skipEmptyText they stay distinct: null
            // prints "T", and "" prints "T " with a trailing space.
            if (!(skipEmptyText && (!c->GetValue() || !c->GetValue()[0])))
                lines.push_back(c->GetValue() ? "T " + Escape(c->GetValue()) : "T");
        } else {
            // Skips the leading "$" that marks a value node.
            std::string line = "A " + Escape(c->GetName() + 1);
            if (c->GetValue()) line += "=" + Escape(c->GetValue());
            lines.push_back(line);
        }
    }
}

std::string DumpJoined(const CKolvarXMLDataNode& doc) {
    std::vector<std::string> lines;
    Dump(&doc, false, lines);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "|" : "") + lines[i];
    return out;
}

// Parses from a heap block of exactly the text's size, so a read past the end is caught.
int Parse(CKolvarXMLDataNode& doc, const std::string& text) {
    // malloc may return null for size 0, so an empty text still gets a one-byte block.
    char* block = static_cast<char*>(malloc(text.size() ? text.size() : 1));
    memcpy(block, text.data(), text.size());
    int rc = doc.ParseBuffer(block, static_cast<unsigned>(text.size()));
    // The block is gone before the tree is examined, so a node that still pointed into the input
    // would be reading freed memory.
    free(block);
    return rc;
}

std::string ReadAll(FILE* f) {
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

std::string ReadFile(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened looks like an empty one; the caller checks for empty text.
    if (!f) return std::string();
    std::string s = ReadAll(f);
    fclose(f);
    return s;
}

}  // namespace

TEST(XML, DocumentedQuirks) {
    struct Case {
        const char* name;
        // A std::string with an explicit length, because the last case contains a zero byte. That
        // value then reads back as "1", cut at the zero.
        std::string input;
        // The dump joined by "|". For <a x='1' y="2"/> the value of x has no opening double quote,
        // so it runs up to the next one and becomes '1' y=. What remains, 2"/>, is taken as an
        // attribute name without a value.
        const char* expected;
    } cases[] = {
        {"declarations skipped", "<?xml version=\"1.0\"?>\n<!DOCTYPE font>\n<font/>", "E font|/E"},
        {"attribute and text", "<a x=\"1\">hello</a>", "E a|A x=1|T hello|/E"},
        {"text between children dropped", "<a><b/>x<c/></a>", "E a|E b|/E|E c|/E|/E"},
        {"text without attributes dropped", "<a>text</a>", "E a|/E"},
        {"empty text kept as empty", "<a x=\"1\"></a>", "E a|A x=1|T |/E"},
        {"self-closing has no text", "<a x=\"1\"/>", "E a|A x=1|/E"},
        {"text kept byte for byte", "<a x=\"1\">&amp; b\n c</a>", "E a|A x=1|T &amp; b\\x0A c|/E"},
        {"entities", "<a v=\"&amp;&lt;&gt;&quot;&apos;\"/>", "E a|A v=&<>\"'|/E"},
        {"unknown entity loses its ampersand", "<a v=\"&nbsp;\" w=\"&#65;\" z=\"a&\"/>",
         "E a|A v=nbsp;|A w=#65;|A z=a|/E"},
        {"empty value has no text", "<a v=\"\"/>", "E a|A v|/E"},
        {"tab is not white space", "<a\tx=\"1\"/>", "E a\\x09x=\"1\"|/E"},
        {"tab inside an element name ends at >", "<a\tx=\"1\">t</a>", "E a\\x09x=\"1\"|/E"},
        {"CR LF and spaces are white space", "<\n a\r\n x\n=\n\"1\"\n/>", "E a|A x=1|/E"},
        {"spaces around =", "<a  x  =  \"1\"   y=\"2\" />", "E a|A x=1|A y=2|/E"},
        {"> in quotes ends the tag", "<a x=\"1>2\">t</a>", "E a|A x=1>2|T 2\">t|/E"},
        {"single quotes are not quotes", "<a x='1' y=\"2\"/>", "E a|A x='1' y=|A 2\"/>|/E"},
        {"closing tags not matched", "<a><b></c><d/></a>", "E a|E b|/E|E d|/E|/E"},
        {"stray closing tag ends the level", "</x><a/>", ""},
        {"top-level siblings", "<a/><b/>", "E a|/E|E b|/E"},
        {"unterminated tag ends the parse", "<a><b", "E a|/E"},
        {"last byte <", "<a/><", "E a|/E"},
        {"missing closing tags end at the end", "<a><b x=\"1\">hi", "E a|E b|A x=1|T hi|/E|/E"},
        {"comments blanked", "<r><!-- <x/> --><y/></r>", "E r|E y|/E|/E"},
        {"nested comment blanked to its last -->", "<r><!-- a <!-- b --> <x/> --><y/></r>",
         "E r|E y|/E|/E"},
        {"unterminated comment blanks the rest", "<r><a/><!-- <b/></r>", "E r|E a|/E|/E"},
        {"--> outside a comment is blanked", "<a x=\"-->\"/>", "E a|A x=   |/E"},
        {"processing instruction inside", "<r><?pi x?><a/></r>", "E r|E a|/E|/E"},
        // The text stops at the declaration; the parse goes on after the closing tag.
        {"declaration inside text", "<r><a x=\"1\">t<!DOCTYPE q>u</a><b/></r>",
         "E r|E a|A x=1|T t|/E|E b|/E|/E"},
        {"$ element is a value node", "<r><$v a=\"1\"><c/></$v><d/></r>", "E r|A v|E d|/E|/E"},
        {"unquoted value runs to the next quote", "<a x=1 y=\"2\"/>", "E a|A x=1 y=|A 2\"/>|/E"},
        {"value without closing quote", "<a x=\"12/>", "E a|A x=12/>|/E"},
        {"nothing", "", ""},
        {"text only", "just text", ""},
        {"empty name", "<>x</>", "E |/E"},
        {"zero byte is an ordinary byte", std::string("<a x=\"1\0002\"/>", 12), "E a|A x=1|/E"},
    };
    for (const Case& c : cases) {
        // A new document for each case, since parsing adds to what the node already holds.
        CKolvarXMLDataNode doc;
        // Even the malformed inputs return KE_OK: the parser recovers or stops early, and only the
        // tree shows what it made of them.
        EXPECT_EQ(KE_OK, Parse(doc, c.input)) << c.name;
        EXPECT_EQ(c.expected, DumpJoined(doc)) << c.name;
    }
}

TEST(XML, LongAttributeNamesAreCut) {
    std::string name(1500, 'n');
    std::string value(5000, 'v');
    CKolvarXMLDataNode doc;
    ASSERT_EQ(KE_OK, Parse(doc, "<a " + name + "=\"" + value + "\"/>"));
    const CKolvarXMLDataNode* attr = doc.FindPath("a")->GetFirstChild();
    ASSERT_NE(nullptr, attr);
    // The limit of 1023 characters includes the added "$", so 1022 of the 1500 n's are left.
    EXPECT_EQ(1023u, strlen(attr->GetName()));
    EXPECT_EQ("$" + std::string(1022, 'n'), attr->GetName());
    // Values are kept whole.
    EXPECT_EQ(value, attr->GetValue());
}

TEST(XML, FindChildAndFindPath) {
    CKolvarXMLDataNode doc;
    ASSERT_EQ(KE_OK, Parse(doc, "<font><a><info n=\"1\"/></a><info n=\"2\" bold=\"1\"/>"
                                "<x/><x><y/></x></font>"));
    CKolvarXMLDataNode* font = doc.FindChild("font", 0);
    ASSERT_NE(nullptr, font);
    // With 1 as second argument the search goes below the direct children. It enters <a> before
    // moving on to the later sibling, so n="1" is found first. With 0 only direct children count.
    EXPECT_STREQ("1", doc.FindChild("info", 1)->GetString("$n", nullptr));
    EXPECT_EQ(nullptr, doc.FindChild("info", 0));
    EXPECT_STREQ("2", font->FindChild("info", 0)->GetString("$n", nullptr));
    // An empty or null name matches nothing, and upper and lower case differ.
    EXPECT_EQ(nullptr, doc.FindChild("", 1));
    EXPECT_EQ(nullptr, doc.FindChild(nullptr, 1));
    EXPECT_EQ(nullptr, doc.FindChild("INFO", 1));

    EXPECT_EQ(font->FindChild("info", 0), doc.FindPath("font/info"));
    EXPECT_EQ(nullptr, doc.FindPath("fonts/info"));
    // A path part has to equal the whole name; neither a prefix nor a longer name matches.
    EXPECT_EQ(nullptr, doc.FindPath("fon"));
    // A null path means the node itself, while an empty path finds nothing.
    EXPECT_EQ(&doc, doc.FindPath(nullptr));
    EXPECT_EQ(nullptr, doc.FindPath(""));
    // A doubled or trailing slash makes an empty part, which no child matches.
    EXPECT_EQ(nullptr, doc.FindPath("font//info"));
    EXPECT_EQ(nullptr, doc.FindPath("font/info/"));
    CKolvarXMLDataNode* bold = doc.FindPath("font/info/$bold");
    ASSERT_NE(nullptr, bold);
    EXPECT_TRUE(bold->IsValueNode());
    // Value nodes have no children, so a path cannot continue past one.
    EXPECT_EQ(nullptr, doc.FindPath("font/info/$bold/x"));
    EXPECT_EQ(nullptr, bold->FindPath("x"));
    EXPECT_EQ(bold, bold->FindPath(nullptr));
    EXPECT_EQ(nullptr, bold->FindChild("x", 1));
    // No backtracking: the first x has no y.
    EXPECT_EQ(nullptr, doc.FindPath("font/x/y"));
}

// The default is returned only when the path does not lead to a value node. A value node without
// text yields 0 or null instead, as does text without digits for the numeric getters.
TEST(XML, Getters) {
    CKolvarXMLDataNode doc;
    ASSERT_EQ(KE_OK, Parse(doc, "<font><info bold=\"1\" e=\"\" word=\"abc\" neg=\"x-12y\" half=\".5\" "
                                "comma=\"1,25\" f=\"2.75\"/><chars count=\"95\"/></font>"));
    CKolvarXMLDataNode* info = doc.FindPath("font/info");
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(1, info->GetInt("$bold", 0));
    EXPECT_EQ(95, doc.GetInt("font/chars/$count", -1));
    EXPECT_EQ(-1, doc.GetInt("font/chars/$missing", -1));
    EXPECT_EQ(7, doc.GetInt("font/chars", 7));       // an element, not a value
    EXPECT_EQ(7, doc.GetInt("font/chars/$count/x", 7));
    EXPECT_EQ(0, info->GetInt("$e", 9));             // no text
    EXPECT_EQ(nullptr, info->GetString("$e", "def"));
    EXPECT_EQ(0, info->GetInt("$word", 9));          // the scanner stores 0 for no digits
    // Leading characters that cannot start a number are skipped, and reading ends at the first one
    // after it.
    EXPECT_EQ(-12, info->GetInt("$neg", 0));
    EXPECT_FLOAT_EQ(2.5f, info->GetFloat("$x", 2.5f));
    EXPECT_FLOAT_EQ(0.0f, info->GetFloat("$word", 2.5f));
    EXPECT_FLOAT_EQ(0.0f, info->GetFloat("$e", 2.5f));
    EXPECT_FLOAT_EQ(2.75f, info->GetFloat("$f", 0));
    EXPECT_FLOAT_EQ(5.0f, info->GetFloat("$half", 0));  // a float needs its leading digit
    // A comma is accepted as the decimal separator.
    EXPECT_FLOAT_EQ(1.25f, info->GetFloat("$comma", 0));
    EXPECT_STREQ("abc", info->GetString("$word", nullptr));
    EXPECT_STREQ("def", info->GetString("$none", "def"));
    EXPECT_STREQ("def", doc.GetString("font", "def"));
    CKolvarXMLDataNode* bold = info->FindChild("$bold", 0);
    // With a null path a value node reads its own text.
    EXPECT_EQ(1, bold->GetInt(nullptr, 5));
    EXPECT_STREQ("1", bold->GetString(nullptr, nullptr));
    EXPECT_EQ(5, bold->GetInt("x", 5));
}

TEST(XML, BuildingTrees) {
    CKolvarXMLDataNode doc;
    CKolvarXMLDataNode* a = doc.AddChild("a", "ignored");
    ASSERT_NE(nullptr, a);
    // The name has no "$", so this is an element and the given text is dropped.
    EXPECT_EQ(nullptr, a->GetValue());
    CKolvarXMLDataNode* x = a->AddChild("$x", "12");
    CKolvarXMLDataNode* y = a->AddChild("$y", nullptr);
    a->AddChild("b", nullptr);
    EXPECT_EQ(nullptr, x->AddChild("c", nullptr));  // value nodes have no children
    EXPECT_EQ(nullptr, doc.AddChild(nullptr, nullptr));
    // Value nodes count as children too: $x, $y and b.
    EXPECT_EQ(3, a->GetChildCount());
    EXPECT_EQ(0, x->GetChildCount());
    EXPECT_EQ(12, a->GetInt("$x", 0));
    EXPECT_EQ(nullptr, y->GetValue());
    EXPECT_EQ("E a|A x=12|A y|E b|/E|/E", DumpJoined(doc));

    // Parsing appends to what is there.
    ASSERT_EQ(KE_OK, Parse(doc, "<c/>"));
    EXPECT_EQ(2, doc.GetChildCount());
    a->Clear();
    EXPECT_STREQ("a", a->GetName());
    EXPECT_EQ(0, a->GetChildCount());
    // Taken anew, because Clear has removed the earlier $x from a.
    x = a->AddChild("$x", "1");
    x->Clear();
    EXPECT_EQ(nullptr, x->GetValue());
    EXPECT_STREQ("$x", x->GetName());
    doc.Clear();
    EXPECT_EQ(0, doc.GetChildCount());
    // The document node was never given a name, whereas a and $x keep theirs through Clear.
    EXPECT_EQ(nullptr, doc.GetName());
}

TEST(XML, NullAndEmptyBuffers) {
    CKolvarXMLDataNode doc;
    EXPECT_EQ(KE_BAD_ARGUMENT, doc.ParseBuffer(nullptr, 10));
    // Null is an error only together with a size; with size 0 it is simply an empty document.
    EXPECT_EQ(KE_OK, doc.ParseBuffer(nullptr, 0));
    EXPECT_EQ(KE_BAD_ARGUMENT, doc.ParseFile(nullptr, 0));
    unsigned pos = 0;
    // The status pointer may be null here.
    EXPECT_EQ(nullptr, KE_ParseXMLElement(nullptr, 0, &pos, nullptr));
    EXPECT_EQ(0, doc.GetChildCount());
}

TEST(XML, ParseElementStepByStep) {
    // A plain array without a closing zero, so the parser has to stop by the size it is given.
    const char text[] = {'<', 'a', '/', '>', '<', 'b', ' ', 'x', '=', '"', '1', '"', '/', '>',
                         '<', '/', 'r', '>', '<', 'c', '/', '>'};
    unsigned pos = 0;
    int status = 0;
    CKolvarXMLDataNode* a = KE_ParseXMLElement(text, sizeof text, &pos, &status);
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("a", a->GetName());
    // The position moves just past each element: 4 after <a/>, then 14 after the ten bytes of <b
    // x="1"/>.
    EXPECT_EQ(4u, pos);
    CKolvarXMLDataNode* b = KE_ParseXMLElement(text, sizeof text, &pos, &status);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(1, b->GetInt("$x", 0));
    // Null alone does not mean the end of input: a closing tag gives null as well and is consumed,
    // moving the position from 14 to 18. The position has to be compared with the size to tell the
    // two apart.
    EXPECT_EQ(nullptr, KE_ParseXMLElement(text, sizeof text, &pos, &status));  // </r>
    EXPECT_EQ(18u, pos);
    CKolvarXMLDataNode* c = KE_ParseXMLElement(text, sizeof text, &pos, &status);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(nullptr, KE_ParseXMLElement(text, sizeof text, &pos, &status));
    EXPECT_EQ(static_cast<unsigned>(sizeof text), pos);
    EXPECT_EQ(KE_OK, status);
    // KE_ParseXMLElement hands over ownership, so the caller deletes each element.
    delete a;
    delete b;
    delete c;
}

// An ampersand that starts no known entity is dropped and the text after it is kept. In "&&amp;"
// the first one vanishes and the rest becomes "&".
TEST(XML, DecodeEntities) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a&amp;b", "a&b"}, {"&lt;&gt;", "<>"}, {"&quot;&apos;", "\"'"}, {"&", ""},
        {"&am", "am"}, {"&amp", "amp"}, {"&&amp;", "&"}, {"x&#65;", "x#65;"}, {"", ""},
    };
    for (const auto& c : cases) {
        // The buffer needs room for the closing zero, which the returned length does not count.
        char out[32];
        unsigned n = KE_DecodeXMLEntities(c.in, static_cast<unsigned>(strlen(c.in)), out);
        EXPECT_STREQ(c.out, out) << c.in;
        EXPECT_EQ(strlen(c.out), n);
    }
}

// Blanking overwrites with spaces and keeps the length. In "<!--a<!--b-->c-->d" the first "-->"
// closes only the inner comment, so 17 bytes turn into spaces and d remains.
TEST(XML, BlankComments) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a<!--b-->c", "a        c"},
        {"<!--x-->", "        "},      // "-->" as the last bytes is blanked by the open comment
        {"<!--", "<!--"},               // no byte after it: not a comment
        {"x-->y", "x   y"},
        {"<!--a<!--b-->c-->d", "                 d"},
        {"<!-- open", "         "},
    };
    for (const auto& c : cases) {
        // Work on a copy, because the function writes in place and the table holds string
        // literals.
        std::string s = c.in;
        KE_BlankXMLComments(&s[0], static_cast<unsigned>(s.size()));
        EXPECT_EQ(c.out, s) << c.in;
    }
}

TEST(XML, DeepNestingStopsAtTheLimit) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a x=\"1\">";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    CKolvarXMLDataNode doc;
    EXPECT_EQ(KE_BAD_FORMAT, Parse(doc, deep));
    int depth = 0;
    // Follows the chain of first "a" children. It is exactly KE_XML_MAX_DEPTH long, so the
    // elements read before the limit was hit stay in the tree although the parse reports an error.
    for (const CKolvarXMLDataNode* n = doc.FindChild("a", 0); n; n = n->FindChild("a", 0)) ++depth;
    EXPECT_EQ(static_cast<int>(KE_XML_MAX_DEPTH), depth);

    // Exactly at the limit is fine.
    std::string ok;
    // The elements are never closed, which the parser accepts, so nothing but the depth decides
    // the result.
    for (unsigned i = 0; i < KE_XML_MAX_DEPTH; ++i) ok += "<b>";
    CKolvarXMLDataNode doc2;
    EXPECT_EQ(KE_OK, Parse(doc2, ok));
    CKolvarXMLDataNode doc3;
    EXPECT_EQ(KE_BAD_FORMAT, Parse(doc3, ok + "<b>"));
}

TEST(XML, ManySiblingsAndHostileText) {
    std::string wide = "<r>";
    for (int i = 0; i < 100000; ++i) wide += "<i/>";
    wide += "</r>";
    CKolvarXMLDataNode doc;
    ASSERT_EQ(KE_OK, Parse(doc, wide));
    // Siblings do not count towards the depth limit: this many nested elements would be refused,
    // as the previous test shows.
    EXPECT_EQ(100000, doc.FindChild("r", 0)->GetChildCount());

    // Long runs of single markup characters, unclosed quotes and endless attribute names. They
    // exercise the scanning loops near the end of the block.
    const std::string hostile[] = {
        std::string(200000, '<'), std::string(200000, '>'), std::string(100000, '"'),
        "<a " + std::string(200000, '='), "<a x=\"" + std::string(200000, '&'),
        "<a b>c \"" + std::string(50000, '<') + "\"",
    };
    std::string repeated;
    for (int i = 0; i < 20000; ++i) repeated += "<a b>c \"";
    for (const std::string& h : {hostile[0], hostile[1], hostile[2], hostile[3], hostile[4],
                                 hostile[5], repeated}) {
        CKolvarXMLDataNode d;
        int rc = Parse(d, h);
        // Either result will do; what matters is that the parse ends and does not read outside the
        // block.
        EXPECT_TRUE(rc == KE_OK || rc == KE_BAD_FORMAT);
    }
}

// Needs xmllint on the path and the Python interpreter named by KOLVAR_PYTHON. Each corpus file is
// checked for well-formedness, dumped by the script and by Dump, and the two outputs have to be
// identical.
TEST(XML, MatchesPythonOnTheCorpus) {
    std::string dir = std::string(KOLVAR_TEST_DIR) + "/xml";
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // Requiring more than four characters leaves out a file named just ".xml".
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".xml") == 0) files.push_back(n);
        }
        closedir(d);
    }
    // readdir gives no fixed order; sorting keeps the run repeatable.
    std::sort(files.begin(), files.end());
    // A missing directory leaves the list empty, so it fails here instead of passing with nothing
    // compared.
    ASSERT_GE(files.size(), 6u);
    for (const std::string& name : files) {
        std::string path = dir + "/" + name;
        std::string lint = "xmllint --noout '" + path + "'";
        ASSERT_EQ(0, system(lint.c_str())) << name << " is not well-formed";

        std::string cmd = std::string(KOLVAR_PYTHON) + " " + KOLVAR_TEST_DIR + "/xml_dump.py '" + path + "'";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(nullptr, p);
        // The output has to be read to its end before pclose, which closes the pipe and returns
        // the script's exit status.
        std::string expected = ReadAll(p);
        ASSERT_EQ(0, pclose(p)) << name;

        std::string text = ReadFile(path);
        ASSERT_FALSE(text.empty()) << name;
        // The parser treats a tab as part of a name, so tab-indented files could differ from
        // Python's result.
        ASSERT_EQ(std::string::npos, text.find('\t')) << name << " must be indented with spaces";
        CKolvarXMLDataNode doc;
        ASSERT_EQ(KE_OK, Parse(doc, text)) << name;
        EXPECT_EQ(1, doc.GetChildCount()) << name;
        std::vector<std::string> lines;
        // Empty text nodes are left out: an element with attributes but no text, such as <a
        // x="1"></a>, gets one from this parser.
        Dump(&doc, true, lines);
        std::string got;
        for (const std::string& l : lines) got += l + "\n";
        EXPECT_EQ(expected, got) << name;
    }
}

TEST(XML, ParseFileFromAStream) {
    char text[] = "<a x=\"1\"/><b y=\"2\"/><c/>";
    CKolvarFile file;
    ASSERT_EQ(KE_OK, file.OpenMemory(text, static_cast<int>(strlen(text)), KE_FILE_READ | KE_FILE_COPY_MEMORY));

    CKolvarXMLDataNode whole;
    // Size 0 stands for the whole stream.
    EXPECT_EQ(KE_OK, whole.ParseFile(&file, 0));
    EXPECT_EQ("E a|A x=1|/E|E b|A y=2|/E|E c|/E", DumpJoined(whole));

    // From the current position, for the given size only.
    file.Seek(10, KE_SEEK_SET);
    CKolvarXMLDataNode part;
    // The first two elements take ten bytes each, so bytes 10 to 19 are exactly the <b y="2"/>
    // element.
    EXPECT_EQ(KE_OK, part.ParseFile(&file, 10));
    EXPECT_EQ("E b|A y=2|/E", DumpJoined(part));

    // A size beyond the stream reads what is there.
    file.Seek(20, KE_SEEK_SET);
    CKolvarXMLDataNode rest;
    // The size acts as an upper limit: only the four bytes of <c/> are left from position 20.
    EXPECT_EQ(KE_OK, rest.ParseFile(&file, 0x7FFFFFFFu));
    EXPECT_EQ("E c|/E", DumpJoined(rest));
}

TEST(XML, ParseFileOfAnEmptyFile) {
    char path[] = "/tmp/kolvar-xml-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp has already created the file with no content; only its path is used from here on.
    close(fd);
    CKolvarFile file;
    ASSERT_EQ(KE_OK, file.Open(CKolvarString(path), KE_FILE_READ));
    CKolvarXMLDataNode doc;
    // With size 0 an empty file is reported as KE_NOT_READY, whereas an explicit size succeeds and
    // adds no nodes.
    EXPECT_EQ(KE_NOT_READY, doc.ParseFile(&file, 0));
    EXPECT_EQ(KE_OK, doc.ParseFile(&file, 16));
    EXPECT_EQ(0, doc.GetChildCount());
    file.Close();
    unlink(path);
}
