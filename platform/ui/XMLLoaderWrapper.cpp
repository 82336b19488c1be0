/*
 * Turns XML text into a node tree that this wrapper owns, and gives null-tolerant access to its
 * nodes. LoadFile fetches bytes from the owner's provider and hands them to Parse, which replaces
 * m_document. Node pointers given out point into that tree, so the next Parse, LoadFile past its
 * provider check, or FreeDocument leaves them dangling.
 */
#include "XMLLoaderWrapper.h"

#include <cstring>
#include <new>

#include "KolvarStatus.h"

int CXMLLoaderWrapper::SetOwner(IKivoUIOwner* owner)
{
    m_owner = owner;
    return 1;
}

int CXMLLoaderWrapper::Parse(char* text, int length)
{
    // The old tree goes before the arguments are checked, so a rejected call also leaves no
    // document.
    FreeDocument();
    if (!text || length < 0)
        return KE_BAD_ARGUMENT;
    CKolvarXMLDataNode* document = new CKolvarXMLDataNode();
    if (!document)
        return KE_OUT_OF_MEMORY;
    int status = document->ParseBuffer(text, (unsigned)length);
    if (status != KE_OK) {
        document->Clear();
        delete document;
        return status;
    }
    m_document = document;
    return status;
}

int CXMLLoaderWrapper::LoadFile(const CKolvarString& name)
{
    IKivoUIResourceProvider* provider = m_owner ? m_owner->GetResourceProvider() : nullptr;
    // Returning here keeps the document already held, unlike a failed read further down, which
    // frees it.
    if (!provider)
        return KE_NOT_READY;
    uint8_t* bytes = nullptr;
    int size = provider->LoadFile(name, bytes);
    int status = KE_NOT_FOUND;
    if (bytes && size > 0)
        status = Parse(reinterpret_cast<char*>(bytes), size);
    else
        FreeDocument();
    delete[] bytes;
    return status;
}

CKolvarXMLDataNode* CXMLLoaderWrapper::GetDocumentRoot() const
{
    if (!m_document)
        return nullptr;
    // Value nodes at the top level are stepped over, so the root need not be the first child.
    for (CKolvarXMLDataNode* n = m_document->GetFirstChild(); n; n = n->GetNextSibling()) {
        if (!n->IsValueNode())
            return n;
    }
    return nullptr;
}

void CXMLLoaderWrapper::FreeDocument()
{
    if (!m_document)
        return;
    m_document->Clear();
    delete m_document;
    m_document = nullptr;
}

void CXMLLoaderWrapper::FreeDocumentOf(CXMLLoaderWrapper* wrapper)
{
    if (wrapper)
        wrapper->FreeDocument();
}

CKolvarXMLDataNode* XMLNodeFirstChild(const CKolvarXMLDataNode* node)
{
    if (!node || node->IsValueNode())
        return nullptr;
    return node->GetFirstChild();
}

CKolvarXMLDataNode* XMLNodeNextSibling(const CKolvarXMLDataNode* node)
{
    return node ? node->GetNextSibling() : nullptr;
}

const char* XMLNodeGetName(const CKolvarXMLDataNode* node)
{
    return node ? node->GetName() : nullptr;
}

const char* XMLNodeFindAttribute(const CKolvarXMLDataNode* node, const char* name)
{
    return node ? node->GetString(name, nullptr) : nullptr;
}

float XMLNodeGetFloat(const CKolvarXMLDataNode* node, const char* name, float def)
{
    return node ? node->GetFloat(name, def) : def;
}

int XMLNodeGetInt(const CKolvarXMLDataNode* node, const char* name, int def)
{
    return node ? node->GetInt(name, def) : def;
}

int XMLPixels(float value)
{
    // Both bounds are exact floats, and a cast outside int's range is undefined. NaN fails both
    // comparisons; -3.7 gives -3, and -2147483648 itself gives 0.
    return value > -2147483648.0f && value < 2147483648.0f ? static_cast<int>(value) : 0;
}

CKolvarXMLDataNode* XMLNodeFindChild(const CKolvarXMLDataNode* node, const char* name)
{
    if (!node || !name || node->IsValueNode())
        return nullptr;
    for (CKolvarXMLDataNode* n = node->GetFirstChild(); n; n = n->GetNextSibling()) {
        // The name is tested first because strcmp must not get null.
        if (!n->IsValueNode() && n->GetName() && std::strcmp(n->GetName(), name) == 0)
            return n;
    }
    return nullptr;
}
