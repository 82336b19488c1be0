// CKolvarXMLDataNode: the engine's XML tree and its reader for 8-bit text (one byte per character,
// no encoding interpreted). Elements are nodes; an attribute is a child value node named "$" + its
// name; the text of an element that has attributes is the child value node "$ORIG_DATA".
// The reader reports no syntax errors: malformed input gives whatever tree its rules produce.
#pragma once

#include <stddef.h>

class CKolvarFile;

// Elements nested deeper than this are not read; the parse then stops and reports KE_BAD_FORMAT.
enum : unsigned { KE_XML_MAX_DEPTH = 256 };

class CKolvarXMLDataNode {
public:
    CKolvarXMLDataNode();
    virtual ~CKolvarXMLDataNode();

    // Nodes live in malloc'd blocks: a parsed node carries its name and value in its own block.
    static void* operator new(size_t size) noexcept;
    static void* operator new(size_t size, size_t extra) noexcept;
    static void operator delete(void* block);
    static void operator delete(void* block, size_t extra);

    CKolvarXMLDataNode(const CKolvarXMLDataNode&) = delete;
    CKolvarXMLDataNode& operator=(const CKolvarXMLDataNode&) = delete;

    // Parses size bytes (the text need not end in a zero byte) and appends the top-level elements
    // to this node's children. Comments are blanked in place. KE_OK; KE_BAD_ARGUMENT for a null
    // text; KE_BAD_FORMAT when elements nest deeper than KE_XML_MAX_DEPTH (the tree keeps what was
    // read before); KE_OUT_OF_MEMORY.
    int ParseBuffer(char* text, unsigned size);
    // Reads size bytes from the file's position (0: the whole file) and parses them. KE_NOT_READY
    // when the whole of an empty file was asked for; otherwise as ParseBuffer.
    int ParseFile(CKolvarFile* file, unsigned size);

    int GetChildCount() const;
    // Deletes the children, or frees the value text; the name stays.
    void Clear();
    // Appends a new node named name (a copy); a value node ("$...") gets a copy of value. Returns
    // the new node, or null on a value node (which has no children) or a null name.
    CKolvarXMLDataNode* AddChild(const char* name, const char* value);
    // The first child named name; with recursive non-zero the first in document order at any depth.
    CKolvarXMLDataNode* FindChild(const char* name, int recursive) const;
    // The node at a path of names separated by "/" ("font/chars"); null path: this node.
    CKolvarXMLDataNode* FindPath(const char* path) const;

    // The value of the value node at path (typically "$name"), scanned as "%d", "%f" or as text.
    int GetInt(const char* path, int def) const;
    float GetFloat(const char* path, float def) const;
    const char* GetString(const char* path, const char* def) const;

    const char* GetName() const { return m_name; }
    // A value node's text (null when it has none); null for an element.
    const char* GetValue() const { return m_value; }
    bool IsValueNode() const { return m_name != nullptr && m_name[0] == '$'; }
    CKolvarXMLDataNode* GetFirstChild() const { return m_firstChild; }
    CKolvarXMLDataNode* GetNextSibling() const { return m_next; }

private:
    friend class CKolvarXMLReader;

    enum { kInlineName = 1, kInlineValue = 2 };

    // A node named name[0, nameLength) holding value[0, valueLength) (entity-decoded when
    // decode is set) when value is not null, in one block; null when it cannot be allocated.
    static CKolvarXMLDataNode* Create(const char* name, unsigned nameLength, const char* value,
                                      unsigned valueLength, bool decode);
    void AppendNode(CKolvarXMLDataNode* node);

    char* m_name;                       // null for the document node
    CKolvarXMLDataNode* m_firstChild;   // elements only
    char* m_value;                      // value nodes only
    CKolvarXMLDataNode* m_next;
    CKolvarXMLDataNode* m_lastChild;    // keeps appending in constant time
    unsigned m_inline;                  // kInlineName, kInlineValue: parts stored in this block
};

// Blanks comments in place: "<!--" and "-->" and everything between them become spaces, with
// nested comments blanked up to their matching last "-->".
void KE_BlankXMLComments(char* text, unsigned size);

// Decodes &amp; &lt; &gt; &quot; &apos; from length bytes of src into dst (room for length + 1
// bytes); any other '&' is dropped. Returns the decoded length; dst is zero-terminated.
unsigned KE_DecodeXMLEntities(const char* src, unsigned length, char* dst);

// Reads the next element of text[0, size) from *position on (after comment blanking); null at a
// closing tag, at the end of the text or at an unterminated tag. *status (when not null) becomes
// KE_BAD_FORMAT when the nesting limit was hit and KE_OUT_OF_MEMORY when allocation failed.
CKolvarXMLDataNode* KE_ParseXMLElement(const char* text, unsigned size, unsigned* position,
                                       int* status);
