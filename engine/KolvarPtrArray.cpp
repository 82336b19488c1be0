/*
 * Keeps the list in one heap block whose size is count + spare, a sum each method preserves.
 * Append and InsertAt call Grow only when spare is 0; RemoveAt turns a used slot into a spare one
 * without touching the allocation. Grow and Reserve move the list to a new block, so a pointer
 * saved from data is stale after them.
 */
#include "KolvarPtrArray.h"

#include <cstring>
#include <new>

CKolvarPtrArray::~CKolvarPtrArray()
{
    RemoveAll();
}

CKolvarPtrArray* CKolvarPtrArray::New()
{
    return new (std::nothrow) CKolvarPtrArray;
}

int CKolvarPtrArray::Append(void* pointer)
{
    if (spare == 0 && !Grow())
        return count;
    data[count] = pointer;
    ++count;
    --spare;
    return count;
}

void CKolvarPtrArray::InsertAt(int index, void* pointer)
{
    if (index < 0 || index > count)
        return;
    if (index == count) {
        Append(pointer);
        return;
    }
    if (spare == 0 && !Grow())
        return;
    memmove(data + index + 1, data + index, (size_t)(count - index) * sizeof(void*));
    data[index] = pointer;
    ++count;
    --spare;
}

void CKolvarPtrArray::RemoveAt(int index)
{
    if (index < 0 || index >= count)
        return;
    memmove(data + index, data + index + 1, (size_t)(count - index - 1) * sizeof(void*));
    --count;
    ++spare;
}

void CKolvarPtrArray::SetAt(int index, void* pointer)
{
    if (index < 0 || index >= count)
        return;
    data[index] = pointer;
}

int CKolvarPtrArray::Grow()
{
    void** fresh = new (std::nothrow) void*[(size_t)count + 5];
    if (!fresh)
        return 0;
    // data may still be null here, and memcpy must not be given null even for zero bytes.
    if (count > 0)
        memcpy(fresh, data, (size_t)count * sizeof(void*));
    delete[] data;
    data = fresh;
    spare = 5;
    return 1;
}

int CKolvarPtrArray::Reserve(int n)
{
    if (n <= count + spare)
        return 1;
    void** fresh = new (std::nothrow) void*[(size_t)n];
    if (!fresh)
        return 0;
    if (count > 0)
        memcpy(fresh, data, (size_t)count * sizeof(void*));
    delete[] data;
    data = fresh;
    // With count 3 and n 10, seven slots remain free.
    spare = n - count;
    return 1;
}

void CKolvarPtrArray::RemoveAll()
{
    delete[] data;
    data = nullptr;
    count = 0;
    spare = 0;
}
