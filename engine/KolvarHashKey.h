// The engine's 32-bit byte hash KE_Hash, and CKolvarHashKey: a string carried with its hash, the key
// of the name-keyed maps. Keys order by the hash as an unsigned number first and by text only between
// equal hashes, so the hash function fixes the order in which such maps store and visit entries.
#pragma once

#include <cstdint>

#include "KolvarString.h"

// FNV-1a in the Jesteress form: offset basis 2166136261, prime 709607, eight bytes a step with a
// rotation by 5, then a 4-, 2- and 1-byte tail; words are read little-endian, unaligned. A length of
// 0 or less hashes no bytes (0x811C1CD9).
uint32_t KE_Hash(const void* bytes, int length);

class CKolvarHashKey {
public:
    CKolvarHashKey();
    CKolvarHashKey(const CKolvarString& text);

    const CKolvarString& GetText() const { return m_text; }
    uint32_t GetHash() const { return m_hash; }

    friend bool operator<(const CKolvarHashKey& a, const CKolvarHashKey& b)
    {
        if (a.m_hash != b.m_hash)
            return a.m_hash < b.m_hash;
        return a.m_text.Compare(b.m_text) < 0;
    }
    friend bool operator==(const CKolvarHashKey& a, const CKolvarHashKey& b)
    {
        return a.m_hash == b.m_hash && a.m_text.Compare(b.m_text) == 0;
    }
    friend bool operator!=(const CKolvarHashKey& a, const CKolvarHashKey& b) { return !(a == b); }

private:
    // Copies keep the stored hash; only making a key from a string computes it.
    CKolvarString m_text;
    uint32_t m_hash;
};
