// The array of 8-byte items: range copies and their bounds.
#include <gtest/gtest.h>

#include "db/core/TSteppedArray.h"
#include "db/core/tests/StorageTestSupport.h"

namespace vqdb::test {
namespace {

// Copies ranges between two arrays of 8-byte items and within one array, then tries ranges at and
// beyond the bounds. A refused copy must raise error 12 and leave the destination untouched.
TEST(TQwordArray, CopyFromCopiesAndChecksBounds) {
    TQwordArray a(4), b(4);
    a.Resize(5);
    b.Resize(3);
    // The upper half is filled too, so a copy that moved only the lower four bytes would leave
    // 0x11111111 behind.
    for (int i = 0; i < 5; ++i) a.Data()[i] = 0x1111111100000000ull + static_cast<std::uint64_t>(i);
    for (int i = 0; i < 3; ++i) b.Data()[i] = 0xAAu + static_cast<std::uint64_t>(i);

    a.CopyFrom(1, b, 0, 3);
    EXPECT_EQ(a.Data()[0], 0x1111111100000000ull);
    EXPECT_EQ(a.Data()[1], 0xAAu);
    EXPECT_EQ(a.Data()[3], 0xACu);
    EXPECT_EQ(a.Data()[4], 0x1111111100000004ull);
    // Overlapping ranges of one array copy as if read first.
    a.CopyFrom(0, a, 1, 4);
    // Items 1 to 4 were AA, AB, AC and the old last item; each is now one place lower.
    EXPECT_EQ(a.Data()[0], 0xAAu);
    EXPECT_EQ(a.Data()[3], 0x1111111100000004ull);

    struct Case {
        const char* name;
        std::int32_t to, from, count;
        std::uint32_t error;
    } cases[] = {
        {"count 0 at the counts", 5, 3, 0, 0},   {"count 0 inside", 2, 1, 0, 0},
        {"negative source index", 0, -1, 1, 12}, {"negative destination index", -1, 0, 1, 12},
        {"past the source", 0, 2, 2, 12},        {"source index past its count", 0, 4, 0, 12},
        {"past the destination", 4, 0, 2, 12},   {"negative count", 0, 0, -1, 12},
    };
    // Here `a` has 5 items and `b` has 3. An index equal to the count is allowed with count 0, but
    // source index 4 fails even then.
    for (const Case& c : cases) {
        std::uint64_t before[5];
        std::copy(a.Data(), a.Data() + 5, before);
        EXPECT_EQ(ErrorOf([&] { a.CopyFrom(c.to, b, c.from, c.count); }), c.error) << c.name;
        EXPECT_TRUE(std::equal(before, before + 5, a.Data())) << c.name << ": nothing copied";
    }
}

}  // namespace
}  // namespace vqdb::test
