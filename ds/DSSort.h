#pragma once
// The order in which the data-structure sorts put their elements: a merge sort of positions. The comparison of
// script values has no consistent order between kinds, which a sort that relies on one (std::sort's unguarded
// loops) may answer by reading outside its range; a merge sort stays within its bounds and its n log n steps
// whatever the comparison says. Only positions move while it runs, so a comparison that raises leaves the
// structure as it was.
#include <cstdint>
#include <vector>

// order receives 0 .. n - 1 sorted so that no element is followed by one that less() puts before it (as far as
// the comparison is consistent).
template <typename Less>
void DS_SortOrder(std::vector<int32_t>& order, int32_t n, Less less) {
    order.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) order[size_t(i)] = i;
    std::vector<int32_t> scratch(static_cast<size_t>(n));
    for (int64_t width = 1; width < n; width *= 2) {
        for (int64_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = size_t(lo + width < n ? lo + width : n);
            const size_t hi = size_t(lo + 2 * width < n ? lo + 2 * width : n);
            size_t a = size_t(lo), b = mid, out = size_t(lo);
            // Equal elements take the left run first.
            while (a < mid && b < hi) scratch[out++] = less(order[b], order[a]) ? order[b++] : order[a++];
            while (a < mid) scratch[out++] = order[a++];
            while (b < hi) scratch[out++] = order[b++];
        }
        order.swap(scratch);
    }
}
