// Quick sort with an exchange sort for short parts.
#include "arbor/TSorting.h"

#include <utility>

namespace arbor {

void TSorting::QuickSort(int32_t first, int32_t last) {
    if (first >= last) return;
    int32_t mid = first + (last - first) / 2;
    const int32_t pivot = Key(mid);
    int32_t i = first;
    int32_t j = last;
    // The pivot item moves with the swaps, so mid always names it; the loop
    // ends with i = j = mid, everything before it not above the pivot and
    // everything after it not below.
    while (i != j) {
        while (i < mid && Key(i) < pivot) ++i;
        while (j > mid && Key(j) > pivot) --j;
        if (i < j) {
            Swap(i, j);
            if (i == mid)
                mid = j;
            else if (j == mid)
                mid = i;
            if (mid < j) --j;
            if (i < mid) ++i;
        }
    }
    for (const auto& [a, b] : {std::pair{first, mid - 1}, std::pair{mid + 1, last}}) {
        const int32_t items = b - a + 1;
        if (items > 10)
            QuickSort(a, b);
        else if (items >= 2)
            ExchangeSort(a, b);
    }
}

void TSorting::ExchangeSort(int32_t first, int32_t last) {
    for (int32_t a = first; a <= last; ++a)
        for (int32_t c = a + 1; c <= last; ++c)
            if (Key(c) < Key(a)) Swap(a, c);
}

void TListSorting::Swap(int32_t i, int32_t j) {
    std::swap(list_[static_cast<size_t>(i)], list_[static_cast<size_t>(j)]);
}

}  // namespace arbor
