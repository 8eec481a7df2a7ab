// The in-memory key index against a plain vector: random inserts, removals
// and moves, with every lookup checked and every changed position inside
// the changed range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "db/core/TKeyOrder.h"

namespace {

using vqdb::TKeyOrder;

// Applies the same random insertions, removals and moves to a TKeyOrder and to a plain vector,
// then requires both to hold the same records at the same positions. Lookups are checked both
// ways, from position to record and back. The order also reports a range of changed positions,
// which grows until ClearChanged; it is checked against a snapshot of the vector. Snapshot and
// ClearChanged therefore belong together: taking one without the other would compare changes over
// different periods.
void ExpectSame(const TKeyOrder& order, const std::vector<std::int32_t>& model) {
    ASSERT_EQ(order.Size(), static_cast<std::int32_t>(model.size()));
    std::vector<std::int32_t> copy(model.size());
    order.CopyOut(0, order.Size(), copy.data());
    ASSERT_EQ(copy, model);
    // Looks up at most about 97 evenly spaced positions, since CopyOut has already compared them
    // all. With 9000 entries the step is 1 + 92 = 93; below 97 entries it is 1.
    for (std::size_t p = 0; p < model.size(); p += 1 + model.size() / 97) {
        EXPECT_EQ(order.At(static_cast<std::int32_t>(p)), model[p]);
        EXPECT_EQ(order.PositionOf(model[p]), static_cast<std::int32_t>(p));
    }
}

// Every position whose entry differs from `before` lies in the changed range.
void ExpectChangesCovered(const TKeyOrder& order, const std::vector<std::int32_t>& before,
                          const std::vector<std::int32_t>& now) {
    for (std::size_t p = 0; p < std::max(before.size(), now.size()); ++p) {
        // A position that exists on one side only counts as changed, so the range must also cover
        // positions lost at the end. The size tests come first and keep the indexing within both
        // vectors.
        const bool differs = p >= before.size() || p >= now.size() || before[p] != now[p];
        if (!differs) continue;
        ASSERT_TRUE(order.Changed()) << p;
        // Only coverage is required here; the range may be wider than the real changes.
        EXPECT_LE(order.ChangedFirst(), static_cast<std::int32_t>(p));
        EXPECT_GE(order.ChangedLast(), static_cast<std::int32_t>(p));
    }
}

TEST(TKeyOrder, RandomInsertsRemovalsAndMovesFollowAVector) {
    struct Case {
        const char* name;
        int loaded;      // entries assigned first
        int operations;  // then this many random steps
    } const cases[] = {{"from empty", 0, 20000}, {"loaded", 9000, 12000}, {"tiny", 3, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        std::vector<std::int32_t> model(static_cast<std::size_t>(c.loaded));
        for (int i = 0; i < c.loaded; ++i) model[static_cast<std::size_t>(i)] = i;
        // Shuffled, so that record numbers and positions differ and a mix-up of the two shows.
        std::shuffle(model.begin(), model.end(), random);
        std::int32_t next = c.loaded;
        std::vector<std::int32_t> freeRecords;
        TKeyOrder order;
        order.Assign(model);
        // Assign leaves nothing marked as changed, which makes the loaded state a valid first
        // snapshot.
        EXPECT_FALSE(order.Changed());
        std::vector<std::int32_t> snapshot = model;
        for (int step = 0; step < c.operations; ++step) {
            const auto size = static_cast<std::int32_t>(model.size());
            const int kind = static_cast<int>(random() % 10);
            // Half of the steps insert, two in ten remove and three in ten move, so the order
            // grows over time. An empty order can only be inserted into. One kind of insertion in
            // five goes to position 0, the others to a random place that may be the end.
            if (kind < 5 || size == 0) {
                // Mostly at the front, as keys arriving in reverse order do.
                const std::int32_t at = kind == 0 ? 0 : static_cast<std::int32_t>(random() % (size + 1));
                std::int32_t record = next;
                // Reuses a removed record number, which must be found again after PositionOf has
                // answered -1 for it.
                if (!freeRecords.empty() && kind == 1) {
                    record = freeRecords.back();
                    freeRecords.pop_back();
                } else {
                    ++next;
                }
                order.Insert(at, record);
                model.insert(model.begin() + at, record);
            } else if (kind < 7) {
                const auto at = static_cast<std::int32_t>(random() % size);
                EXPECT_EQ(order.Erase(at), model[static_cast<std::size_t>(at)]);
                // The vector still holds the record here; it is erased last because both checks
                // and the free list read it.
                EXPECT_EQ(order.PositionOf(model[static_cast<std::size_t>(at)]), -1);
                freeRecords.push_back(model[static_cast<std::size_t>(at)]);
                model.erase(model.begin() + at);
            } else {
                const auto from = static_cast<std::int32_t>(random() % size);
                // `to` is the position after the move, counted with the record already taken out.
                // Moving 0 to 2 in (a, b, c) gives (b, c, a), the same as erasing and then
                // inserting in the vector.
                const auto to = static_cast<std::int32_t>(random() % size);
                order.Move(from, to);
                const std::int32_t record = model[static_cast<std::size_t>(from)];
                model.erase(model.begin() + from);
                model.insert(model.begin() + to, record);
            }
            // Between checks the changed range gathers up to 997 steps. The tiny case is checked
            // only at step 0 and after the loop.
            if (step % 997 == 0) {
                ExpectSame(order, model);
                ExpectChangesCovered(order, snapshot, model);
                order.ClearChanged();
                snapshot = model;
            }
        }
        ExpectSame(order, model);
        ExpectChangesCovered(order, snapshot, model);
    }
}

TEST(TKeyOrder, AMoveChangesOnlyThePositionsBetween) {
    std::vector<std::int32_t> model(5000);
    for (std::int32_t i = 0; i < 5000; ++i) model[static_cast<std::size_t>(i)] = i;
    TKeyOrder order;
    order.Assign(model);
    // Record 3000 goes to position 1200, and records 1200 to 2999 each shift up by one. Positions
    // below 1200 and above 3000 stay as they were.
    order.Move(3000, 1200);
    EXPECT_EQ(order.ChangedFirst(), 1200);
    EXPECT_EQ(order.ChangedLast(), 3000);
    EXPECT_EQ(order.At(1200), 3000);
    EXPECT_EQ(order.At(1201), 1200);
    EXPECT_EQ(order.PositionOf(2999), 3000);
    order.ClearChanged();
    order.Insert(5000, 5000);  // at the end: one position
    EXPECT_EQ(order.ChangedFirst(), 5000);
    EXPECT_EQ(order.ChangedLast(), 5000);
    EXPECT_EQ(order.PositionOf(7), 7);
    // A negative record number and one that was never inserted both give -1.
    EXPECT_EQ(order.PositionOf(-1), -1);
    EXPECT_EQ(order.PositionOf(123456), -1);
}

}  // namespace
