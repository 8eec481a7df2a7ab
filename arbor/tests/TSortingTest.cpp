// The push-out's sort: quick sort with exchange sort for short parts, and the
// two list sorts by size and by address.
#include "arbor/TSorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace arbor::test {
namespace {

class VectorSorting : public TSorting {
public:
    explicit VectorSorting(std::vector<int32_t> v) : values(std::move(v)) {}
    int32_t Key(int32_t i) override { return values[static_cast<size_t>(i)]; }
    void Swap(int32_t i, int32_t j) override {
        std::swap(values[static_cast<size_t>(i)], values[static_cast<size_t>(j)]);
        ++swaps;
    }
    std::vector<int32_t> values;
    int swaps = 0;
};

TEST(TSorting, QuickSortPartitionsAndExchangeSortsShortParts) {
    // 11 items: the pivot (item 5) ends where it belongs, each side of it is
    // exchange-sorted.
    VectorSorting eleven({9, 3, 7, 1, 10, 5, 0, 8, 2, 6, 4});
    eleven.QuickSort(0, 10);
    EXPECT_TRUE(std::is_sorted(eleven.values.begin(), eleven.values.end()));
    VectorSorting ten({9, 3, 7, 1, 5, 0, 8, 2, 6, 4});
    ten.ExchangeSort(0, 9);
    EXPECT_TRUE(std::is_sorted(ten.values.begin(), ten.values.end()));

    std::mt19937 rng(5);
    for (int size = 0; size < 60; ++size)
        for (int range : {3, 1000}) {
            std::vector<int32_t> v(static_cast<size_t>(size));
            for (auto& x : v) x = static_cast<int32_t>(rng() % range);
            VectorSorting s(v);
            s.QuickSort(0, size - 1);
            std::sort(v.begin(), v.end());
            EXPECT_EQ(v, s.values) << size << " items below " << range;
        }
}

TEST(TSorting, PushOutListsSortBySizeAndAddress) {
    std::vector<TPushOutEntry> list(4);
    list[0].address = 640;
    list[0].size = 500;
    list[1].size = 300;
    list[2].address = 128;
    list[2].size = 900;
    list[3].size = 100;
    TSizeSorting(list).QuickSort(0, 3);
    // Entries with an address count as size 0 and come first.
    EXPECT_NE(0, list[0].address);
    EXPECT_NE(0, list[1].address);
    EXPECT_EQ(100, list[2].size);
    EXPECT_EQ(300, list[3].size);
    TAddrSorting(list).QuickSort(0, 3);
    EXPECT_EQ(0, list[0].address);
    EXPECT_EQ(128, list[2].address);
    EXPECT_EQ(640, list[3].address);
}

}  // namespace
}  // namespace arbor::test
