// The engine's free math helpers: single-precision wrappers of the C library, integer helpers, 8.8
// fixed point and a quicksort driven by callbacks. Stateless and safe on any thread.
#pragma once

float KE_Sin(float a);
float KE_Cos(float a);
float KE_Tan(float a);
float KE_Asin(float a);
float KE_Acos(float a);
float KE_Atan(float a);
float KE_Atan2(float y, float x);
float KE_Sqrt(float a);
float KE_Pow(float base, float exponent);
float KE_Log(float a);
float KE_Exp(float a);
float KE_Fabs(float a);

int KE_Abs(int a);
int KE_IsPowerOfTwo(int a);

// 8.8 fixed point: a 32-bit signed integer holding value * 256.
int KE_FixedDiv(int a, int b);
int KE_FixedPow(int a, int b);
int KE_FixedSqrt(int a);

// compare(data, i, j) returns element j minus element i for an ascending sort: elements whose
// comparison against the pivot is >= 0 go to its left. swap exchanges two elements. data and user
// are passed through untouched.
typedef int (*KE_QuickSortCompare)(void* data, int i, int j);
typedef void (*KE_QuickSortSwap)(void* data, void* user, int i, int j);

// Sorts the inclusive index range lo..hi; nothing when lo >= hi. The pivot is the median of the
// first, middle and last elements; past a depth of 2 log2 n the range is heap sorted, so any input
// (sorted, reversed, all equal) takes O(n log n) comparisons. Not stable.
void KE_QuickSort(void* data, void* user, int lo, int hi, KE_QuickSortCompare compare, KE_QuickSortSwap swap);
// One partition step around the element at lo; returns the pivot's final index.
int KE_QuickSortPartition(void* data, void* user, int lo, int hi, KE_QuickSortCompare compare,
                          KE_QuickSortSwap swap);
