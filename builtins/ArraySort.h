#pragma once
// The order array_sort puts elements in: the built-in ascending and descending orders of the value comparison at
// the maths epsilon, and a script compare function.
//
// Script values have no consistent order between kinds, numbers within the epsilon are equal without equality
// being transitive, and a compare function may answer anything. The sort is a merge sort (insertion-sorted runs,
// then bottom-up merges): every loop is bounded by its run, so whatever the comparison says it reads and writes
// only the slots it was given and takes n log n comparisons.
#include <cstddef>
#include <cstdint>
#include <vector>

struct RValue;
class ScriptCallback;

// One array_sort call that sorts with a compare function.
struct ArraySortContext {
    ScriptCallback* function; // of a method value (Arg_GetMethod's result)
    bool stopped;             // a script exception is pending: the remaining comparisons answer "in order" unasked
};

// -1, 0, 1 (or -2 for an unordered pair) as the platform sort expects: negative puts a before b.
int32_t ArraySort_CompareAscending(const RValue* a, const RValue* b);
int32_t ArraySort_CompareDescending(const RValue* a, const RValue* b);
// Calls the context's function with copies of a and b and converts its result with RValue_ToInt32 (a number is
// truncated toward zero; undefined, an array or an unparsable string raise).
int32_t ArraySort_CompareWithFunction(ArraySortContext* context, const RValue* a, const RValue* b);

// Sorts data[0 .. n) so that no element is followed by one that before() puts ahead of it (as far as before() is
// consistent); equal elements keep their order.
template <typename T, typename Before> void ArraySort_Merge(T* data, size_t n, Before before) {
    constexpr size_t kRun = 16;
    if (n < 2)
        return;
    for (size_t lo = 0; lo < n; lo += kRun) {
        const size_t hi = lo + kRun < n ? lo + kRun : n;
        for (size_t i = lo + 1; i < hi; ++i) {
            T x = data[i];
            size_t j = i;
            for (; j > lo && before(x, data[j - 1]); --j)
                data[j] = data[j - 1];
            data[j] = x;
        }
    }
    if (n <= kRun)
        return;
    std::vector<T> scratch(n);
    T* from = data;
    T* to = scratch.data();
    for (size_t width = kRun; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = lo + width < n ? lo + width : n;
            const size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                to[out++] = before(from[b], from[a]) ? from[b++] : from[a++];
            while (a < mid)
                to[out++] = from[a++];
            while (b < hi)
                to[out++] = from[b++];
        }
        T* swap = from;
        from = to;
        to = swap;
    }
    if (from != data)
        for (size_t i = 0; i < n; ++i)
            data[i] = from[i];
}
