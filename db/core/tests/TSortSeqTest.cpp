// Binary insertion sort through the five operations of a sort sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "db/core/TSortSeq.h"

namespace vqdb {
namespace {

// Sorts small vectors through VectorSeq, which supplies the operations the sort is built on and
// logs what it is asked to do. The sort loads an item's key, finds its place by binary search, and
// moves it there together with following items that belong at the same place. The tests check the
// final order, the exact block moves, the number of comparisons and the tags, which reveal whether
// equal keys changed places. Items below the first index given to the sort must already be in
// order.
struct Item {
    int key;
    int tag;  // load order, to see that equal keys keep it
    bool operator==(const Item&) const = default;
};

// Items in a vector; every move is logged as "from,count>to".
class VectorSeq final : public TSortSeq {
public:
    explicit VectorSeq(std::vector<Item> items) : items(std::move(items)) {}

    // Keeps a copy, so the loaded key stays the same while MoveBlock shifts the items.
    void LoadKey(std::int32_t i) override { loaded = items[i]; }
    std::int32_t Finish() override { return finishResult; }
    std::int32_t CompareLoaded(std::int32_t i) override {
        ++compares;
        return loaded.key < items[i].key ? -1 : loaded.key > items[i].key ? 1 : 0;
    }
    // Blocks only move towards the front. The rotation puts `count` items at `to` and shifts the
    // ones between up by `count`, keeping the order within both parts: 5,1,2,3,0 with "1,3>0"
    // becomes 1,2,3,5,0.
    void MoveBlock(std::int32_t from, std::int32_t count, std::int32_t to) override {
        EXPECT_LT(to, from);
        moves.push_back(std::to_string(from) + "," + std::to_string(count) + ">" + std::to_string(to));
        std::rotate(items.begin() + to, items.begin() + from, items.begin() + from + count);
    }
    bool StopTest(std::int32_t i, std::int32_t) override { return i == stopAt; }

    std::vector<Item> items;
    Item loaded{};
    std::vector<std::string> moves;
    int compares = 0;
    // -1 matches no index, so by default nothing stops the sort.
    int stopAt = -1;
    int finishResult = 0;
};

std::vector<Item> Tagged(std::initializer_list<int> keys) {
    std::vector<Item> items;
    // The size before the push is the tag, so tags count up from 0.
    for (int key : keys) items.push_back({key, static_cast<int>(items.size())});
    return items;
}

std::vector<int> Keys(const std::vector<Item>& items) {
    std::vector<int> keys;
    for (const Item& item : items) keys.push_back(item.key);
    return keys;
}

TEST(TSortSeq, MovesAscendingRunsAsOneBlock) {
    const struct {
        std::initializer_list<int> keys;
        std::vector<int> sorted;
        std::vector<std::string> moves;
    } cases[] = {
        {{5, 1, 2, 3, 0}, {0, 1, 2, 3, 5}, {"1,3>0", "4,1>0"}},
        {{1, 2, 3}, {1, 2, 3}, {}},
        {{3, 2, 1}, {1, 2, 3}, {"1,1>0", "2,1>0"}},
        {{7}, {7}, {}},
        {{2, 9, 1, 3, 4, 8}, {1, 2, 3, 4, 8, 9}, {"2,1>0", "3,3>2"}},
        // The run stops where an item no longer belongs before the same place.
        {{4, 1, 2, 6}, {1, 2, 4, 6}, {"1,2>0"}},
    };
    // In 2,9,1,3,4,8 the 1 moves alone, because 3 does not belong before 2. Then 3, 4 and 8 all
    // belong before 9 and move as one block. Items already in place cause no move.
    for (const auto& c : cases) {
        VectorSeq seq(Tagged(c.keys));
        seq.finishResult = 42;
        // The last index is inclusive, and the result of Finish is what the sort returns.
        EXPECT_EQ(seq.BinaryInsertionSort(0, static_cast<std::int32_t>(c.keys.size()) - 1), 42);
        EXPECT_EQ(Keys(seq.items), c.sorted) << "case " << c.keys.size() << " starting " << *c.keys.begin();
        EXPECT_EQ(seq.moves, c.moves) << "case " << c.keys.size() << " starting " << *c.keys.begin();
    }
}

TEST(TSortSeq, EqualKeysKeepTheirOrder) {
    // A run item equal to the item at the insertion place must not pass it.
    VectorSeq seq(Tagged({5, 1, 5, 5, 0, 1}));
    seq.BinaryInsertionSort(0, 5);
    EXPECT_EQ(seq.items, (std::vector<Item>{{0, 4}, {1, 1}, {1, 5}, {5, 0}, {5, 2}, {5, 3}}));

    std::mt19937 random(8);
    for (int round = 0; round < 50; ++round) {
        std::vector<Item> items;
        // With only 12 different keys among up to 200 items, equal keys are frequent, and the tags
        // then have to match those of a stable sort.
        const int n = 1 + static_cast<int>(random() % 200);
        for (int i = 0; i < n; ++i) items.push_back({static_cast<int>(random() % 12), i});
        std::vector<Item> expected = items;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Item& a, const Item& b) { return a.key < b.key; });
        VectorSeq sorted(items);
        sorted.BinaryInsertionSort(0, n - 1);
        ASSERT_EQ(sorted.items, expected) << "round " << round;
    }
}

TEST(TSortSeq, SortsOnlyTheTailAndStopsWhenAsked) {
    // Items 0-2 are in order already; one item added at a time, as an index
    // inserting keys one by one does.
    VectorSeq seq(Tagged({2, 4, 6, 5, 1, 9}));
    // Sorts only item 3 into the ordered items before it: 5 goes to position 2, while 1 and 9 stay
    // untouched.
    seq.BinaryInsertionSort(3, 3);
    EXPECT_EQ(Keys(seq.items), (std::vector<int>{2, 4, 5, 6, 1, 9}));
    seq.stopAt = 5;
    // Item 4 is placed as usual. The 9 at the stop index already belongs at the end, so the result
    // is in order although the sort may stop there.
    seq.BinaryInsertionSort(4, 5);
    EXPECT_EQ(Keys(seq.items), (std::vector<int>{1, 2, 4, 5, 6, 9}));
    EXPECT_EQ(seq.moves, (std::vector<std::string>{"3,1>2", "4,1>0"}));

    VectorSeq stopped(Tagged({3, 2, 1}));
    // The stop at item 1 takes effect before that item is moved, so even the first step leaves the
    // order unchanged.
    stopped.stopAt = 1;
    stopped.BinaryInsertionSort(0, 2);
    EXPECT_EQ(Keys(stopped.items), (std::vector<int>{3, 2, 1}));

    VectorSeq empty(Tagged({1, 0}));
    // A first index above the last is an empty range: nothing moves, even though the items are out
    // of order.
    empty.BinaryInsertionSort(2, 1);
    EXPECT_TRUE(empty.moves.empty());
}

TEST(TSortSeq, BinarySearchPlacesAfterEqualItems) {
    VectorSeq seq(Tagged({1, 3, 3, 3, 7, 9}));
    const struct {
        int key;
        std::int32_t lo, hi, expected;
    } cases[] = {
        {3, 0, 6, 4}, {0, 0, 6, 0}, {10, 0, 6, 6}, {8, 0, 6, 5}, {3, 2, 4, 4},
        {3, 0, 0, 0}, {5, 3, 3, 3}, {0, 4, 3, 3},  {1, 0, 6, 1},
    };
    // `hi` is exclusive and is also the answer when no item in the range is greater, as for 10 in
    // 0..6. Only the given range counts: key 3 in 2..4 gives 4. An empty range gives `hi`, even
    // with `lo` above it.
    for (const auto& c : cases) {
        seq.loaded = {c.key, -1};
        EXPECT_EQ(seq.BinarySearch(c.lo, c.hi), c.expected) << c.key << " in " << c.lo << ".." << c.hi;
    }
    seq.compares = 0;
    seq.loaded = {4, -1};
    seq.BinarySearch(0, 6);
    // Six items leave seven possible places, and three halvings tell up to eight apart.
    EXPECT_LE(seq.compares, 3);
}

}  // namespace
}  // namespace vqdb
