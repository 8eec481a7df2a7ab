// A sequence of items addressed by index that sorts itself by binary
// insertion through five operations of its own: load an item, compare the
// loaded item with another, move a block of items down, ask whether to stop,
// and finish. The disk key index keeps each run of keys in order with it.
//
// The algorithm is also offered as templates over any type with the same five
// member functions, so that a final derived class can run it without virtual
// calls: `BinaryInsertionSortOf(*this, first, last)`.
#pragma once

#include <cstdint>

namespace vqdb {

// Insertion position of the loaded item among items lo to hi - 1: the first
// position whose item sorts after it (hi when none does), so that an item
// equal to others lands after them.
template <class Seq>
std::int32_t BinarySearchOf(Seq& seq, std::int32_t lo, std::int32_t hi) {
    std::int32_t a = lo - 1;
    std::int32_t b = hi;
    while (b - a > 1) {
        const std::int32_t m = a + (b - a) / 2;
        if (seq.CompareLoaded(m) == -1)
            b = m;
        else
            a = m;
    }
    return b;
}

// Sorts items first to last, the items before first being in order already
// (item 0 alone is in order, so first 0 starts at item 1). An item that sorts
// before its predecessor is inserted at its binary-searched place together
// with the ascending run of items after it that belong before the same place,
// as one block. The sort is stable. Gives the result of Finish.
template <class Seq>
std::int32_t BinaryInsertionSortOf(Seq& seq, std::int32_t first, std::int32_t last) {
    std::int32_t i = first == 0 ? 1 : first;
    while (i <= last && !seq.StopTest(i, last)) {
        seq.LoadKey(i);
        std::int32_t run = 1;
        if (seq.CompareLoaded(i - 1) == -1) {
            const std::int32_t p = BinarySearchOf(seq, 0, i - 1);
            // Invariant: items i to i + run - 1 ascend and sort strictly
            // before item p, and not before item p - 1, so they move as one
            // block without passing an equal item.
            for (std::int32_t j = i + 1; j <= last; ++j) {
                seq.LoadKey(j);
                if (seq.CompareLoaded(p) != -1 || seq.CompareLoaded(j - 1) == -1) break;
                ++run;
            }
            seq.MoveBlock(i, run, p);
        }
        i += run;
    }
    return seq.Finish();
}

class TSortSeq {
public:
    virtual ~TSortSeq() = default;

    // Makes item i the loaded item.
    virtual void LoadKey(std::int32_t i) = 0;
    // Called once at the end of a sort; its result is the sort's.
    virtual std::int32_t Finish() = 0;
    // -1 when the loaded item sorts before item i, 0 when equal, 1 after.
    virtual std::int32_t CompareLoaded(std::int32_t i) = 0;
    // Moves the `count` items at `from` to `to` (to < from); the items from
    // `to` to from - 1 move up by `count`.
    virtual void MoveBlock(std::int32_t from, std::int32_t count, std::int32_t to) = 0;
    // True ends the sort before item i; by default the sort runs to the end.
    virtual bool StopTest(std::int32_t /*i*/, std::int32_t /*last*/) { return false; }

    std::int32_t BinaryInsertionSort(std::int32_t first, std::int32_t last) {
        return BinaryInsertionSortOf(*this, first, last);
    }
    std::int32_t BinarySearch(std::int32_t lo, std::int32_t hi) { return BinarySearchOf(*this, lo, hi); }
};

}  // namespace vqdb
