// Growable array of values, the engine's basic container: it holds copies of its elements, checks
// no indexes on access and never locks. Elements already inside are moved about by move assignment
// where the type has one (copy assignment otherwise).
#pragma once

#include <climits>
#include <functional>
#include <new>
#include <utility>

#include "KolvarStatus.h"

template <class T>
class CKolvarArray {
public:
    T* data = nullptr;  // storage of `capacity` slots, null when there is none
    int count = 0;      // elements in use
    int capacity = 0;   // slots in the storage
    int growBy = 0;     // growth step; 0 picks count / 8 within 4..1024

    CKolvarArray() = default;
    CKolvarArray(const CKolvarArray& other) { Assign(other); }
    CKolvarArray& operator=(const CKolvarArray& other) { return Assign(other); }
    ~CKolvarArray()
    {
        RemoveAll();
        FreeData();
    }

    int GetCount() const { return count; }
    T* GetAt(int i) { return data + i; }
    const T* GetAt(int i) const { return data + i; }

    // Sets the count; a newGrowBy other than -1 becomes the growth step first. Growing within the
    // capacity constructs nothing, so the slots past the old count keep what they last held.
    int SetSize(int n, int newGrowBy = -1)
    {
        if (newGrowBy != -1)
            growBy = newGrowBy;
        if (n < 0)
            return KE_BAD_ARGUMENT;
        if (n == 0) {
            FreeData();
            return KE_OK;
        }
        if (!data) {
            T* fresh = AllocateSlots(n);
            if (!fresh)
                return KE_OUT_OF_MEMORY;
            data = fresh;
            count = capacity = n;
            return KE_OK;
        }
        if (n <= capacity) {
            count = n;
            return KE_OK;
        }
        long long step = growBy;
        if (step == 0) {
            step = count / 8;
            if (step < 4)
                step = 4;
            if (step > 1024)
                step = 1024;
        }
        long long wanted = (long long)capacity + step;
        if (wanted > INT_MAX)
            wanted = INT_MAX;
        int newCapacity = wanted > n ? (int)wanted : n;
        T* fresh = AllocateSlots(newCapacity);
        if (!fresh)
            return KE_OUT_OF_MEMORY;
        for (int i = 0; i < count; ++i)
            fresh[i] = std::move(data[i]);
        delete[] data;
        data = fresh;
        capacity = newCapacity;
        count = n;
        return KE_OK;
    }

    // Storage for at least n elements, keeping the count and the elements: KE_OK, KE_BAD_ARGUMENT
    // for n below 0, KE_OUT_OF_MEMORY (the array unchanged). The growth step is at most 1024 slots,
    // so a reader that appends an outside number of elements reserves ahead, doubling, instead of
    // copying the whole array again every 1024 elements.
    int Reserve(int n)
    {
        if (n < 0)
            return KE_BAD_ARGUMENT;
        if (n <= capacity)
            return KE_OK;
        T* fresh = AllocateSlots(n);
        if (!fresh)
            return KE_OUT_OF_MEMORY;
        for (int i = 0; i < count; ++i)
            fresh[i] = std::move(data[i]);
        delete[] data;
        data = fresh;
        capacity = n;
        return KE_OK;
    }

    void RemoveAll() { SetSize(0, -1); }

    void FreeData()
    {
        delete[] data;
        data = nullptr;
        count = 0;
        capacity = 0;
    }

    // Element i = value, growing the array when i is past the end. Slots between the old end and i
    // are reset to a default value rather than showing whatever an earlier use left there.
    int SetAtGrow(int i, const T& value)
    {
        if (i < 0)
            return KE_BAD_ARGUMENT;
        if (i < count) {
            data[i] = value;
            return KE_OK;
        }
        if (Holds(&value)) {
            T saved(value);  // growing would free the storage that value lives in
            return SetAtGrow(i, saved);
        }
        int oldCount = count;
        int status = SetSize(i + 1, -1);
        if (status != KE_OK)
            return status;
        ResetSlots(oldCount, i);
        data[i] = value;
        return KE_OK;
    }

    // Inserts value at i, moving the elements from i on up one place; past the end it grows the
    // array to i + 1 with default values in the gap.
    int InsertAt(int i, const T& value)
    {
        if (i < 0)
            return KE_BAD_ARGUMENT;
        if (Holds(&value)) {
            T saved(value);  // the shift or a reallocation would move value under us
            return InsertAt(i, saved);
        }
        int oldCount = count;
        if (i < count) {
            int status = SetSize(count + 1, -1);
            if (status != KE_OK)
                return status;
            for (int k = oldCount; k > i; --k)
                data[k] = std::move(data[k - 1]);
        } else {
            int status = SetSize(i + 1, -1);
            if (status != KE_OK)
                return status;
            ResetSlots(oldCount, i);
        }
        data[i] = value;
        return KE_OK;
    }

    // Removes n elements from i on; a range reaching past the end is cut at the end.
    void RemoveAt(int i, int n = 1)
    {
        if (n <= 0 || i < 0 || i >= count)
            return;
        if (n > count - i)
            n = count - i;
        for (int k = i; k + n < count; ++k)
            data[k] = std::move(data[k + n]);
        count -= n;
    }

    // Appends copies of other's elements; returns the index of the first one (the old count), or -1
    // when the storage cannot be had. Appending an array to itself changes nothing.
    int Append(const CKolvarArray& other)
    {
        int oldCount = count;
        if (&other == this || other.count == 0)
            return oldCount;
        if (SetSize(count + other.count, -1) != KE_OK)
            return -1;
        for (int k = 0; k < other.count; ++k)
            data[oldCount + k] = other.data[k];
        return oldCount;
    }

    CKolvarArray& Assign(const CKolvarArray& other)
    {
        if (&other == this)
            return *this;
        if (SetSize(other.count, -1) != KE_OK)
            return *this;
        for (int k = 0; k < other.count; ++k)
            data[k] = other.data[k];
        return *this;
    }

protected:
    // Slots are value-initialised: class types get their default constructor, and plain integers,
    // pointers and records start at zero instead of holding indeterminate bytes.
    static T* AllocateSlots(int n) { return new (std::nothrow) T[n](); }

    bool Holds(const T* p) const
    {
        std::less<const T*> before;
        return data && !before(p, data) && before(p, data + capacity);
    }

    void ResetSlots(int from, int to)
    {
        for (int k = from; k < to; ++k)
            data[k] = T();
    }
};
