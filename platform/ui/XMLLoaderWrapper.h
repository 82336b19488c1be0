// CXMLLoaderWrapper: one parsed XML document read through the owner's resource provider, and the
// plain accessors over the engine's XML tree that the screen loaders use. Whoever holds a wrapper
// frees the document (FreeDocument, or a derived class's Release) before destroying it.
#pragma once

#include "KivoUIServices.h"
#include "KolvarXML.h"

class CXMLLoaderWrapper {
public:
    CXMLLoaderWrapper() = default;
    // Frees nothing.
    virtual ~CXMLLoaderWrapper() {}

    CXMLLoaderWrapper(const CXMLLoaderWrapper&) = delete;
    CXMLLoaderWrapper& operator=(const CXMLLoaderWrapper&) = delete;

    // 1.
    int SetOwner(IKivoUIOwner* owner);
    IKivoUIOwner* GetOwner() const { return m_owner; }
    // Frees a held document and parses length bytes (comments are blanked in place) into a new
    // one. The parser's status: 1; otherwise (4 past its nesting limit, 7 when memory runs out, 2
    // for no text) no document is kept.
    int Parse(char* text, int length);
    // The whole file or pack entry through the owner's resource provider, parsed. 8 when it cannot
    // be read or is empty (no document), 3 without an owner or provider.
    int LoadFile(const CKolvarString& name);
    // The root element: the document's first element child; null without a document.
    CKolvarXMLDataNode* GetDocumentRoot() const;
    bool HasDocument() const { return m_document != nullptr; }
    void FreeDocument();
    static void FreeDocumentOf(CXMLLoaderWrapper* wrapper);

protected:
    IKivoUIOwner* m_owner = nullptr;
    CKolvarXMLDataNode* m_document = nullptr;
};

// Node accessors. Attribute names are given with their leading "$", as the tree stores them.
// The first child of an element, or null for an attribute node.
CKolvarXMLDataNode* XMLNodeFirstChild(const CKolvarXMLDataNode* node);
CKolvarXMLDataNode* XMLNodeNextSibling(const CKolvarXMLDataNode* node);
const char* XMLNodeGetName(const CKolvarXMLDataNode* node);
// The attribute's text, or null when absent.
const char* XMLNodeFindAttribute(const CKolvarXMLDataNode* node, const char* name);
float XMLNodeGetFloat(const CKolvarXMLDataNode* node, const char* name, float def);
int XMLNodeGetInt(const CKolvarXMLDataNode* node, const char* name, int def);
// A scaled description value as whole pixels, truncated toward zero; a value past int's range
// (or not a number) is no place on any screen and gives 0.
int XMLPixels(float value);
// The first direct child element of exactly that name, or null.
CKolvarXMLDataNode* XMLNodeFindChild(const CKolvarXMLDataNode* node, const char* name);
