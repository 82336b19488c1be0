// Array kept in ascending order and searched by bisection; the order of each element type is
// CKolvarOrder<T>.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "KolvarArray.h"

namespace kolvar_detail {
template <class T, class = void>
struct HasCompare : std::false_type {};
template <class T>
struct HasCompare<T, std::void_t<decltype(std::declval<const T&>().Compare(std::declval<const T&>()))>>
    : std::true_type {};
}  // namespace kolvar_detail

// Element order of the sorted containers: a type with a Compare member (the engine's string) is
// ordered by it, other types by operator<, which for int is the signed numeric order.
template <class T>
struct CKolvarOrder {
    static bool Less(const T& a, const T& b)
    {
        if constexpr (kolvar_detail::HasCompare<T>::value)
            return a.Compare(b) < 0;
        else
            return a < b;
    }
};

// Pointers order by address, read as an unsigned number.
template <class T>
struct CKolvarOrder<T*> {
    static bool Less(T* a, T* b) { return (uintptr_t)a < (uintptr_t)b; }
};

// 64-bit integers: the high halves signed, equal high halves decided by the low halves unsigned.
template <>
struct CKolvarOrder<int64_t> {
    static bool Less(int64_t a, int64_t b)
    {
        int32_t highA = (int32_t)(a >> 32), highB = (int32_t)(b >> 32);
        if (highA != highB)
            return highA < highB;
        return (uint32_t)a < (uint32_t)b;
    }
};

template <class T>
class CKolvarSortedArray : public CKolvarArray<T> {
public:
    using CKolvarArray<T>::data;
    using CKolvarArray<T>::count;

    ~CKolvarSortedArray() { this->RemoveAll(); }

    // Index of an element equal to value (any of several), -1 when none.
    int Find(const T& value) const
    {
        bool found = false;
        int at = Bisect(value, &found);
        return found ? at : -1;
    }

    // Inserts a copy at its bisection position: in front of the equal element the bisection meets,
    // else in front of the first greater element. Returns InsertAt's status.
    int Insert(const T& value)
    {
        bool found = false;
        return this->InsertAt(Bisect(value, &found), value);
    }

    // 1 when value was added, 0 when an equal element was already there (or no storage was had).
    int AddUnique(const T& value)
    {
        bool found = false;
        int at = Bisect(value, &found);
        if (found)
            return 0;
        return this->InsertAt(at, value) == KE_OK ? 1 : 0;
    }

    int Remove(const T& value)
    {
        int at = Find(value);
        if (at < 0)
            return 0;
        this->RemoveAt(at, 1);
        return 1;
    }

protected:
    // Bisection over the elements: the index of an equal element (found set), else the index in
    // front of the first greater element.
    template <class Probe, class LessProbe, class LessElement>
    int BisectBy(const Probe& probe, LessProbe probeBefore, LessElement elementBefore, bool* found) const
    {
        int lo = 0, hi = count - 1;
        while (lo <= hi) {
            int mid = lo + (hi - lo) / 2;
            if (probeBefore(probe, data[mid]))
                hi = mid - 1;
            else if (elementBefore(data[mid], probe))
                lo = mid + 1;
            else {
                *found = true;
                return mid;
            }
        }
        *found = false;
        return lo;
    }

    int Bisect(const T& value, bool* found) const
    {
        return BisectBy(value, CKolvarOrder<T>::Less, CKolvarOrder<T>::Less, found);
    }
};
