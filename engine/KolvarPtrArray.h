// Growable list of untyped pointers that never owns what they point to; it grows five slots at a
// time and gives storage back only when emptied. Users visit `data[0 .. count)` directly.
#pragma once

class CKolvarPtrArray {
public:
    int count = 0;          // pointers in the list
    int spare = 0;          // free slots after the last pointer
    void** data = nullptr;  // count + spare slots, null when the list never grew or was emptied

    CKolvarPtrArray() = default;
    CKolvarPtrArray(const CKolvarPtrArray&) = delete;
    CKolvarPtrArray& operator=(const CKolvarPtrArray&) = delete;
    ~CKolvarPtrArray();

    static CKolvarPtrArray* New();

    // Returns the new count (the old one when no storage could be had).
    int Append(void* pointer);
    // 0 <= index <= count; any other index changes nothing.
    void InsertAt(int index, void* pointer);
    // 0 <= index < count; any other index changes nothing. The slot becomes spare.
    void RemoveAt(int index);
    void SetAt(int index, void* pointer);
    // New storage of count + 5 slots; returns 0 when it cannot be had (the list is then unchanged).
    int Grow();
    // Storage for at least n pointers, keeping the list; 1, or 0 when it cannot be had (the list is
    // then unchanged). Append's step of five makes n appends cost n * n / 10 copies, so readers that
    // append an outside number of pointers reserve ahead, doubling.
    int Reserve(int n);
    void RemoveAll();
};
