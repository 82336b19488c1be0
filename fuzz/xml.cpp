// Fuzz target of the engine's XML reader: any bytes, in a block of exactly their size (no
// terminating zero), then every lookup and getter over the tree that results.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "KolvarXML.h"

namespace {

void Walk(const CKolvarXMLDataNode* node, int depth) {
    for (const CKolvarXMLDataNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c->GetName()) node->FindChild(c->GetName(), 1);
        c->GetInt(nullptr, 1);
        c->GetFloat(nullptr, 1.0f);
        c->GetString(nullptr, nullptr);
        c->GetInt("$x", 0);
        c->GetFloat("$ORIG_DATA", 0.0f);
        c->GetChildCount();
        Walk(c, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = static_cast<char*>(malloc(size ? size : 1));
    if (!text) return 0;
    memcpy(text, data, size);
    CKolvarXMLDataNode doc;
    doc.ParseBuffer(text, static_cast<unsigned>(size));
    Walk(&doc, 0);
    doc.FindPath("font/chars");
    doc.FindPath("layout/area/element/$name");
    doc.FindChild("char", 1);
    doc.GetString("a/$b", "d");
    free(text);
    return 0;
}
