// The result tally: classes from the top byte, ranges against a direct
// count over a random list.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "db/records/trees/TTopByteTally.h"

namespace vqdb {
namespace {

// Checks a tally that puts 32-bit entries into classes by their top byte and counts the classes
// over a range of the list. Top bytes 1 to 3 are classes of their own; the other values tried here
// fall in class 0, whose count stays 0. Load takes the list, CountFresh counts one range from
// zero, and CountRange adds to the counts already held. The second test compares both with a plain
// loop.
TEST(TopByteTally, ClassesOfTheTopByte) {
    struct TCase {
        std::uint32_t entry, cls;
    };
    const TCase cases[] = {
        {0x00000005, 0}, {0x01FFFFFF, 1}, {0x02000000, 2}, {0x03123456, 3},
        {0x07000001, 0}, {0x80000000, 0}, {0xFF000000, 0}, {0x04000000, 0},
    };
    for (const TCase& c : cases) EXPECT_EQ(TTopByteTally::ClassOf(c.entry), c.cls) << std::hex << c.entry;

    TTopByteTally tally;
    tally.Load({0x00000001, 0x07000002, 0x00000003, 0x01000004});
    EXPECT_EQ(tally.CountFresh(0, 3), (TTopByteTally::TCounts{0, 0, 0, 0})) << "class 0 only";
    EXPECT_EQ(tally.CountFresh(0, 4), (TTopByteTally::TCounts{0, 1, 0, 0}));
    EXPECT_EQ(tally.CountFresh(3, 10), (TTopByteTally::TCounts{0, 1, 0, 0})) << "clipped at the end";
}

TEST(TopByteTally, RangesEqualADirectCount) {
    std::mt19937 random(11);
    // Length 0 still runs Load, but the rounds are skipped because random() % n would divide by
    // zero.
    for (const int n : {0, 1, 15, 16, 17, 1000}) {
        std::vector<std::uint32_t> entries(static_cast<std::size_t>(n));
        // Top bytes run from 0 to 5, so counted and uncounted entries are mixed.
        for (auto& e : entries) e = static_cast<std::uint32_t>(random() % 6) << 24 | (random() & 0xFFFFFF);
        TTopByteTally tally;
        tally.Load(entries);
        for (int round = 0; round < 200 && n > 0; ++round) {
            const int first = static_cast<int>(random() % static_cast<unsigned>(n));
            // The count is at most n - first, so the range ends within the list; it may be 0.
            const int count = static_cast<int>(random() % static_cast<unsigned>(n - first + 1));
            TTopByteTally::TCounts want{};
            for (int i = first; i < first + count; ++i) {
                const std::uint32_t top = entries[static_cast<std::size_t>(i)] >> 24;
                if (top >= 1 && top <= 3) ++want[top];
            }
            ASSERT_EQ(tally.CountFresh(first, count), want) << n << " " << first << " " << count;
            // Ranges add up.
            tally.CountRange(first, first + count);
            // CountRange takes an end index where CountFresh takes a count. Run over the same
            // range on top of the counts CountFresh left, it must double them.
            for (auto& w : want) w *= 2;
            ASSERT_EQ(tally.Counts(), want);
        }
    }
}

}  // namespace
}  // namespace vqdb
