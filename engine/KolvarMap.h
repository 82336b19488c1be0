// Sorted array of key and value entries: the engine's table keyed by hashed name, string, int or
// 64-bit integer, visited in key order.
#pragma once

#include "KolvarSortedArray.h"

template <class K, class V>
struct CKolvarMapEntry {
    K key;
    V value;

    // Value-initialised: integer and pointer keys and values start at 0.
    CKolvarMapEntry() : key(), value() {}
    CKolvarMapEntry(const K& k, const V& v) : key(k), value(v) {}
};

// Entries compare by their keys alone.
template <class K, class V>
struct CKolvarOrder<CKolvarMapEntry<K, V>> {
    static bool Less(const CKolvarMapEntry<K, V>& a, const CKolvarMapEntry<K, V>& b)
    {
        return CKolvarOrder<K>::Less(a.key, b.key);
    }
};

template <class K, class V>
class CKolvarMap : public CKolvarSortedArray<CKolvarMapEntry<K, V>> {
public:
    typedef CKolvarMapEntry<K, V> Entry;

    ~CKolvarMap() { this->RemoveAll(); }

    // Index of the entry with that key, -1 when none.
    int Find(const K& key) const
    {
        bool found = false;
        int at = BisectKey(key, &found);
        return found ? at : -1;
    }

    int Contains(const K& key) const { return Find(key) >= 0 ? 1 : 0; }

    // 1 when {key, value} was added, 0 when the key was present (its value is left as it was) or
    // no storage could be had.
    int Add(const K& key, const V& value)
    {
        bool found = false;
        int at = BisectKey(key, &found);
        if (found)
            return 0;
        return this->InsertAt(at, Entry(key, value)) == KE_OK ? 1 : 0;
    }

    int RemoveKey(const K& key)
    {
        int at = Find(key);
        if (at < 0)
            return 0;
        this->RemoveAt(at, 1);
        return 1;
    }

    // Address of the value stored under key, adding {key, default value} first when the key is
    // absent; null only when no storage could be had.
    V* GetOrAdd(const K& key)
    {
        bool found = false;
        int at = BisectKey(key, &found);
        if (!found && this->InsertAt(at, Entry(key, V())) != KE_OK)
            return nullptr;
        return &this->data[at].value;
    }

private:
    // The key is compared in place: no temporary entry, so no copy of a string key per lookup.
    int BisectKey(const K& key, bool* found) const
    {
        return this->BisectBy(
            key, [](const K& k, const Entry& e) { return CKolvarOrder<K>::Less(k, e.key); },
            [](const Entry& e, const K& k) { return CKolvarOrder<K>::Less(e.key, k); }, found);
    }
};
