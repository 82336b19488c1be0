/*
 * Parses tagged text into a tree of nodes and answers lookups on that tree. ParseFile() loads the
 * bytes and hands them to ParseBuffer(), which blanks comments in place and then collects
 * top-level elements from the recursive ParseElement(). Attributes and kept text become child
 * nodes whose names begin with '$', so the same path lookup reaches elements and attributes. Nodes
 * hold their own copies of names and values, so the source buffer may go after parsing. A parent
 * owns its children and deletes them. A failed parse keeps the nodes already attached and reports
 * a status.
 */
#include "KolvarXML.h"

#include <stdlib.h>
#include <string.h>

#include "KolvarFile.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

// Attribute names longer than this are cut: "$" + name + zero fills one 1024-byte work buffer.
const unsigned kMaxAttributeName = 1022;

bool IsSpace(char c) { return c == ' ' || c == '\r' || c == '\n'; }

}  // namespace

// One parse: the text, its size, where the reader stands and what went wrong. Every scan stops
// at size; nothing here relies on a terminating zero.
class CKolvarXMLReader {
public:
    CKolvarXMLReader(const char* text, unsigned size) : m_text(text), m_size(size), m_status(KE_OK) {}

    CKolvarXMLDataNode* ParseElement(unsigned& pos, unsigned depth);
    int Status() const { return m_status; }

private:
    // Returns limit when c is not found, so callers test the result against limit; a from at or
    // past limit is a miss too.
    unsigned Find(unsigned from, char c, unsigned limit) const {
        const void* hit = from < limit ? memchr(m_text + from, c, limit - from) : nullptr;
        return hit ? static_cast<unsigned>(static_cast<const char*>(hit) - m_text) : limit;
    }
    // Keeps the first error. Moving pos to the end makes the next ParseElement() return null,
    // which ends the loops that collect elements at every level.
    void Fail(int status, unsigned& pos) {
        if (m_status == KE_OK) m_status = status;
        pos = m_size;
    }
    bool ParseAttributes(CKolvarXMLDataNode* node, unsigned at, unsigned limit, unsigned& pos);
    CKolvarXMLDataNode* NewNode(const char* name, unsigned length, const char* value,
                                unsigned valueLength, bool decode, unsigned& pos);

    const char* m_text;
    unsigned m_size;
    int m_status;
};

CKolvarXMLDataNode* CKolvarXMLReader::NewNode(const char* name, unsigned length, const char* value,
                                              unsigned valueLength, bool decode, unsigned& pos) {
    CKolvarXMLDataNode* node = CKolvarXMLDataNode::Create(name, length, value, valueLength, decode);
    if (!node) Fail(KE_OUT_OF_MEMORY, pos);
    return node;
}

// Reads the attributes from at on. They are scanned up to the first '<' after the tag's '>'
// (limit), which every well-formed tag respects and which keeps the whole parse linear.
bool CKolvarXMLReader::ParseAttributes(CKolvarXMLDataNode* node, unsigned at, unsigned limit,
                                       unsigned& pos) {
    bool any = false;
    // Not zero-terminated here: Create() copies by length and adds the zero itself.
    char name[1 + kMaxAttributeName + 1];
    for (;;) {
        while (at < limit && IsSpace(m_text[at])) ++at;
        if (at >= limit || m_text[at] == '/' || m_text[at] == '>') break;

        unsigned nameStart = at;
        while (at < limit && !IsSpace(m_text[at]) && m_text[at] != '=') ++at;
        unsigned nameLength = at - nameStart;
        if (nameLength > kMaxAttributeName) nameLength = kMaxAttributeName;
        // The prefix separates attributes from child elements: id="7" on item becomes a child
        // "$id", found by the path "item/$id".
        name[0] = '$';
        memcpy(name + 1, m_text + nameStart, nameLength);

        while (at < limit && (IsSpace(m_text[at]) || m_text[at] == '=')) ++at;
        if (at < limit && m_text[at] == '"') ++at;
        unsigned valueStart = at;
        // Without a closing quote the value runs to limit, which also ends the attribute loop.
        unsigned valueEnd = Find(valueStart, '"', limit);
        at = valueEnd < limit ? valueEnd + 1 : limit;

        // An empty value leaves the attribute without text.
        const char* value = valueEnd > valueStart ? m_text + valueStart : nullptr;
        CKolvarXMLDataNode* attribute =
            NewNode(name, nameLength + 1, value, valueEnd - valueStart, true, pos);
        // False can also mean that the tag had no attributes, so the caller checks m_status to
        // tell the two apart.
        if (!attribute) return false;
        node->AppendNode(attribute);
        any = true;
    }
    return any;
}

// Returns the next element with its subtree, or null at the end of the text, at a closing tag or
// on failure; m_status tells failure from the others. Closing tag names are not compared: any
// closing tag ends the innermost open element. A node returned with an error status is partial,
// but the caller still owns it.
CKolvarXMLDataNode* CKolvarXMLReader::ParseElement(unsigned& pos, unsigned depth) {
    for (;;) {
        unsigned open = Find(pos, '<', m_size);
        if (open >= m_size || open + 1 >= m_size) {
            pos = m_size;
            return nullptr;
        }
        unsigned close = Find(open + 1, '>', m_size);
        if (close >= m_size) {
            pos = m_size;
            return nullptr;
        }
        unsigned at = open + 1;
        while (at < close && IsSpace(m_text[at])) ++at;
        // Within bounds even if the loop ran to close, since close is below m_size; the character
        // is then '>'.
        char first = m_text[at];
        // Declarations and processing instructions are skipped up to the first '>'. A comment
        // containing '>' would end too early here, which is why ParseBuffer() blanks comments
        // beforehand.
        if (first == '!' || first == '?') {
            pos = close + 1;
            continue;
        }
        // Consuming the closing tag here and returning null is what ends the parent's child loop.
        if (first == '/') {
            pos = close + 1;
            return nullptr;
        }
        // Limits the recursion here, and with it the depth of parsed trees that the destructor and
        // FindChild() later recurse through. The outermost element has depth 0.
        if (depth >= KE_XML_MAX_DEPTH) {
            Fail(KE_BAD_FORMAT, pos);
            return nullptr;
        }

        unsigned nameStart = at;
        while (at < close && !IsSpace(m_text[at]) && m_text[at] != '/') ++at;
        CKolvarXMLDataNode* node = NewNode(m_text + nameStart, at - nameStart, nullptr, 0, false, pos);
        if (!node) return nullptr;
        // Set before the attributes are read, so that a failure there can still move pos to the
        // end.
        pos = close + 1;

        bool hasAttributes = false;
        if (at < close && IsSpace(m_text[at])) {
            unsigned limit = Find(close + 1, '<', m_size);
            hasAttributes = ParseAttributes(node, at, limit, pos);
            if (m_status != KE_OK) return node;
        }
        // For "<a/>" close is 3 and index 2 holds the slash. There is no content or closing tag to
        // read, and pos is already past the tag.
        if (m_text[close - 1] == '/') return node;

        bool anyChild = false;
        while (CKolvarXMLDataNode* child = ParseElement(pos, depth + 1)) {
            node->AppendNode(child);
            anyChild = true;
        }
        // With children, the loop above has already consumed this element's closing tag, and text
        // between the children is not kept.
        if (m_status != KE_OK || anyChild) return node;

        unsigned textStart = close + 1;
        unsigned textEnd = Find(textStart, '<', m_size);
        // Text is stored just for elements that have attributes and no child elements: <a
        // x="1">hi</a> gets the children "$x" and "$ORIG_DATA". It is copied raw, with entities
        // undecoded and spaces kept.
        if (hasAttributes) {
            CKolvarXMLDataNode* text =
                NewNode("$ORIG_DATA", 10, m_text + textStart, textEnd - textStart, false, pos);
            if (!text) return node;
            node->AppendNode(text);
        }
        // Skip the closing tag; never move back over what the child scan already consumed.
        unsigned end = Find(textEnd, '>', m_size);
        end = end < m_size ? end + 1 : m_size;
        // In "<a>t<!x></a>" the first '>' after the text ends "<!x>", which lies before pos. Going
        // back there would read "</a>" again and close the parent with it.
        if (end > pos) pos = end;
        return node;
    }
}

// Reads one element from *position and moves *position past it, so repeated calls walk through the
// text. The caller owns the returned node, which may be partial when the status is not KE_OK. With
// a null text or position, *status is left unwritten.
CKolvarXMLDataNode* KE_ParseXMLElement(const char* text, unsigned size, unsigned* position,
                                       int* status) {
    if (!text || !position) return nullptr;
    CKolvarXMLReader reader(text, size);
    CKolvarXMLDataNode* node = reader.ParseElement(*position, 0);
    if (status) *status = reader.Status();
    return node;
}

// Overwrites comments with spaces instead of removing them, so size and offsets stay valid.
// Markers nest: after two openings, two closings are needed before text is kept again. A closing
// marker outside a comment is blanked as well.
void KE_BlankXMLComments(char* text, unsigned size) {
    int depth = 0;
    unsigned i = 0;
    while (i < size) {
        char c = text[i];
        if (c == '<' && size - i > 4 && memcmp(text + i, "<!--", 4) == 0) {
            memset(text + i, ' ', 4);
            ++depth;
            i += 4;
        } else if (c == '-' && size - i > 3 && memcmp(text + i, "-->", 3) == 0) {
            memset(text + i, ' ', 3);
            if (depth > 0) --depth;
            i += 3;
        } else {
            if (depth > 0) text[i] = ' ';
            ++i;
        }
    }
}

// dst needs room for length + 1 bytes, as the output is never longer than the input and a zero is
// added. "a&lt;b&x;" becomes "a<bx;" and returns 5.
unsigned KE_DecodeXMLEntities(const char* src, unsigned length, char* dst) {
    static const struct {
        const char* entity;
        unsigned length;
        char c;
    } kEntities[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'},
                     {"&apos;", 6, '\''}};
    unsigned out = 0;
    unsigned i = 0;
    while (i < length) {
        if (src[i] != '&') {
            dst[out++] = src[i++];
            continue;
        }
        bool decoded = false;
        for (const auto& e : kEntities) {
            if (length - i >= e.length && memcmp(src + i, e.entity, e.length) == 0) {
                dst[out++] = e.c;
                // Skipping the whole entity keeps its result from being decoded again: "&amp;lt;"
                // gives "&lt;", not "<".
                i += e.length;
                decoded = true;
                break;
            }
        }
        if (!decoded) ++i;  // an unknown entity loses its '&' and keeps the rest
    }
    dst[out] = 0;
    return out;
}

// Being noexcept, a null return makes the new expression yield null without running the
// constructor, which is what lets Create() test for it.
void* CKolvarXMLDataNode::operator new(size_t size) noexcept { return malloc(size); }

void* CKolvarXMLDataNode::operator new(size_t size, size_t extra) noexcept {
    // A wrapped sum would allocate a block smaller than the node, so it counts as out of memory.
    return size + extra < size ? nullptr : malloc(size + extra);
}

void CKolvarXMLDataNode::operator delete(void* block) { free(block); }

void CKolvarXMLDataNode::operator delete(void* block, size_t) { free(block); }

CKolvarXMLDataNode::CKolvarXMLDataNode()
    : m_name(nullptr),
      m_firstChild(nullptr),
      m_value(nullptr),
      m_next(nullptr),
      m_lastChild(nullptr),
      m_inline(0) {}

CKolvarXMLDataNode::~CKolvarXMLDataNode() {
    Clear();
    // An inline name lies inside the node's own block and goes with it; passing it to free() would
    // corrupt the heap.
    if (!(m_inline & kInlineName)) free(m_name);
}

// Puts the node, its name and its value in one allocation. For name "$id" and value "a&lt;b",
// extra is 3 + 1 + 6 + 1 = 11 bytes; decoding needs less, so the undecoded length is enough.
CKolvarXMLDataNode* CKolvarXMLDataNode::Create(const char* name, unsigned nameLength,
                                               const char* value, unsigned valueLength,
                                               bool decode) {
    size_t extra = static_cast<size_t>(nameLength) + 1 + (value ? static_cast<size_t>(valueLength) + 1 : 0);
    CKolvarXMLDataNode* node = new (extra) CKolvarXMLDataNode();
    if (!node) return nullptr;
    char* text = reinterpret_cast<char*>(node + 1);
    memcpy(text, name, nameLength);
    text[nameLength] = 0;
    node->m_name = text;
    node->m_inline = kInlineName;
    // A value given to a node that is not a value node is dropped, though its bytes were reserved.
    if (value && node->IsValueNode()) {
        char* valueText = text + nameLength + 1;
        if (decode) {
            KE_DecodeXMLEntities(value, valueLength, valueText);
        } else {
            memcpy(valueText, value, valueLength);
            valueText[valueLength] = 0;
        }
        node->m_value = valueText;
        node->m_inline |= kInlineValue;
    }
    return node;
}

// Empties the node but keeps its name, so it can be filled again. Pointers to its children and to
// its value are invalid afterwards.
void CKolvarXMLDataNode::Clear() {
    // Siblings are deleted in a loop, so a long list never deepens the stack.
    CKolvarXMLDataNode* child = m_firstChild;
    while (child) {
        CKolvarXMLDataNode* next = child->m_next;
        delete child;
        child = next;
    }
    m_firstChild = nullptr;
    m_lastChild = nullptr;
    // An inline value cannot be freed apart from the node; its bytes stay reserved until the node
    // is deleted.
    if (!(m_inline & kInlineValue)) free(m_value);
    m_value = nullptr;
    m_inline &= ~kInlineValue;
}

// Takes ownership of node in every case. A value node cannot have children, so there the argument
// is deleted at once and the caller must not use it again.
void CKolvarXMLDataNode::AppendNode(CKolvarXMLDataNode* node) {
    if (IsValueNode()) {
        delete node;
        return;
    }
    node->m_next = nullptr;
    if (m_lastChild)
        m_lastChild->m_next = node;
    else
        m_firstChild = node;
    // Keeping the tail makes each append constant-time and preserves document order.
    m_lastChild = node;
}

// Modifies text, because comments are blanked in place. New elements are added after existing
// children; call Clear() first to replace them.
int CKolvarXMLDataNode::ParseBuffer(char* text, unsigned size) {
    if (!text) return size == 0 ? KE_OK : KE_BAD_ARGUMENT;
    KE_BlankXMLComments(text, size);
    CKolvarXMLReader reader(text, size);
    unsigned pos = 0;
    while (CKolvarXMLDataNode* element = reader.ParseElement(pos, 0)) AppendNode(element);
    return reader.Status();
}

// A size of 0 means the rest of the file: with 100 bytes in total and the position at 40, size
// becomes 100 and is then cut to 60.
int CKolvarXMLDataNode::ParseFile(CKolvarFile* file, unsigned size) {
    if (!file) return KE_BAD_ARGUMENT;
    int total = file->GetSize();
    int position = file->GetPosition();
    if (size == 0) {
        if (total <= 0) return KE_NOT_READY;
        size = static_cast<unsigned>(total);
    }
    // Never allocate more than the stream can still deliver.
    unsigned left = total > position && position >= 0 ? static_cast<unsigned>(total - position) : 0;
    if (size > left) size = left;
    if (size == 0) return KE_OK;
    char* buffer = static_cast<char*>(malloc(size));
    if (!buffer) return KE_OUT_OF_MEMORY;
    int got = file->Read(buffer, static_cast<int>(size));
    // A short read parses just the bytes received; a failed one parses nothing and gives KE_OK.
    int result = ParseBuffer(buffer, got > 0 ? static_cast<unsigned>(got) : 0);
    free(buffer);
    return result;
}

// Walks the list on each call and counts attribute and text nodes too.
int CKolvarXMLDataNode::GetChildCount() const {
    if (IsValueNode()) return 0;
    int count = 0;
    for (const CKolvarXMLDataNode* child = m_firstChild; child; child = child->m_next) ++count;
    return count;
}

CKolvarXMLDataNode* CKolvarXMLDataNode::AddChild(const char* name, const char* value) {
    // Refusing value nodes here matters, because AppendNode() would delete the new node and the
    // pointer returned would dangle.
    if (!name || IsValueNode()) return nullptr;
    CKolvarXMLDataNode* node = Create(name, static_cast<unsigned>(strlen(name)), value,
                                      value ? static_cast<unsigned>(strlen(value)) : 0, false);
    if (!node) return nullptr;
    AppendNode(node);
    return node;
}

// Searches depth first: with recursive set, a match inside an earlier child wins over a later
// direct child.
CKolvarXMLDataNode* CKolvarXMLDataNode::FindChild(const char* name, int recursive) const {
    if (!name || !name[0] || IsValueNode()) return nullptr;
    for (CKolvarXMLDataNode* child = m_firstChild; child; child = child->m_next) {
        if (child->m_name && strcmp(child->m_name, name) == 0) return child;
        if (recursive) {
            if (CKolvarXMLDataNode* found = child->FindChild(name, 1)) return found;
        }
    }
    return nullptr;
}

// Follows names separated by '/', where a null path means this node itself. An empty component, as
// in "a//b" or "a/", finds nothing. The first child with a matching name is taken without
// backtracking, so a second "a" is not tried when the first lacks "b".
CKolvarXMLDataNode* CKolvarXMLDataNode::FindPath(const char* path) const {
    CKolvarXMLDataNode* node = const_cast<CKolvarXMLDataNode*>(this);
    if (!path) return node;
    const char* component = path;
    for (;;) {
        if (node->IsValueNode()) return nullptr;
        const char* slash = strchr(component, '/');
        size_t length = slash ? static_cast<size_t>(slash - component) : strlen(component);
        CKolvarXMLDataNode* next = nullptr;
        if (length > 0) {
            for (CKolvarXMLDataNode* child = node->m_firstChild; child; child = child->m_next) {
                // The zero check after the prefix match keeps "item" from matching "items".
                if (child->m_name && strncmp(child->m_name, component, length) == 0 &&
                    child->m_name[length] == 0) {
                    next = child;
                    break;
                }
            }
        }
        if (!next) return nullptr;
        node = next;
        if (!slash) return node;
        component = slash + 1;
    }
}

// The node keeps ownership of the string. The result can be null even with a non-null def, since
// an attribute with an empty value has no text.
const char* CKolvarXMLDataNode::GetString(const char* path, const char* def) const {
    const CKolvarXMLDataNode* node = FindPath(path);
    if (!node || !node->IsValueNode()) return def;
    return node->m_value;
}

int CKolvarXMLDataNode::GetInt(const char* path, int def) const {
    const CKolvarXMLDataNode* node = FindPath(path);
    if (!node || !node->IsValueNode()) return def;
    if (!node->m_value) return 0;
    int value = 0;
    // Text that does not scan as a number gives def, while a value node without text gives 0.
    return CKolvarString(node->m_value).Scan(L"%d", &value) > 0 ? value : def;
}

float CKolvarXMLDataNode::GetFloat(const char* path, float def) const {
    const CKolvarXMLDataNode* node = FindPath(path);
    if (!node || !node->IsValueNode()) return def;
    if (!node->m_value) return 0.0f;
    float value = 0.0f;
    // Unlike GetInt(), text that does not scan gives 0; def is for a missing node or one that is
    // not a value node.
    return CKolvarString(node->m_value).Scan(L"%f", &value) > 0 ? value : 0.0f;
}
