// Gaps in the array of 2-byte entries, and releasing a byte buffer.
#include <gtest/gtest.h>

#include <vector>

#include "db/core/MessageTable.h"
#include "db/core/TByteBuffer.h"
#include "db/core/TSteppedArray.h"

namespace vqdb {
namespace {

// Checks an array of 2-byte entries whose InsertAt opens a gap for a positive count and drops
// entries from the end for a negative one, while the capacity moves in multiples of the
// constructor's step. The tests fill arrays through Append, read them back through Entries and
// watch the length, the capacity and the block's address. The last test releases a byte buffer
// twice.
std::vector<std::uint16_t> Entries(const TWordArray& array) {
    return {array.Data(), array.Data() + array.Length()};
}

// Opens a gap of one at the end and writes the value into it, so filling also runs InsertAt. Data
// is fetched again after each call because growing may move the block.
void Append(TWordArray& array, std::initializer_list<std::uint16_t> entries) {
    for (std::uint16_t e : entries) {
        array.InsertAt(array.Length(), 1);
        array.Data()[array.Length() - 1] = e;
    }
}

TEST(TWordArray, InsertAtOpensAGapAndGrowsByItsStep) {
    TWordArray array(4);
    array.InsertAt(0, 0);
    EXPECT_EQ(array.Length(), 0);
    EXPECT_EQ(array.Data(), nullptr);

    Append(array, {'a', 'b', 'c'});
    // 'b' moves from 1 to 3 and 'c' from 2 to 4. The 3 + 2 = 5 entries pass the capacity of 4, so
    // one more step makes it 8.
    array.InsertAt(1, 2);
    ASSERT_EQ(array.Length(), 5);
    EXPECT_EQ(array.Capacity(), 8);
    EXPECT_EQ(array.Data()[0], 'a');
    EXPECT_EQ(array.Data()[3], 'b');
    EXPECT_EQ(array.Data()[4], 'c');
    EXPECT_EQ(array.Data()[1], 0);
    EXPECT_EQ(array.Data()[2], 0);
    array.Data()[1] = 'x';
    array.Data()[2] = 'y';

    array.InsertAt(0, 1);
    array.Data()[0] = 'z';
    EXPECT_EQ(Entries(array), (std::vector<std::uint16_t>{'z', 'a', 'x', 'y', 'b', 'c'}));
    const std::uint16_t* block = array.Data();
    array.InsertAt(6, 0);
    EXPECT_EQ(array.Data(), block);
    EXPECT_EQ(array.Length(), 6);

    // A negative count at the end drops entries and shrinks the capacity.
    array.InsertAt(6, -3);
    EXPECT_EQ(Entries(array), (std::vector<std::uint16_t>{'z', 'a', 'x'}));
    // Three entries fit in one step of 4. Emptying the array below still leaves that one step.
    EXPECT_EQ(array.Capacity(), 4);
    array.InsertAt(3, -3);
    EXPECT_EQ(array.Length(), 0);
    EXPECT_EQ(array.Capacity(), 4);
}

TEST(TWordArray, GrowsOnlyPastItsCapacity) {
    TWordArray array(8);
    Append(array, {1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(array.Capacity(), 8);
    const std::uint16_t* block = array.Data();
    // 7 + 1 = 8 fills the capacity exactly, which is not yet a reason to grow.
    array.InsertAt(2, 1);
    EXPECT_EQ(array.Data(), block) << "growth within the capacity keeps the block";
    // The array is 1, 2, gap, 3, 4, 5, 6, 7. Dropping the 7 leaves 6 at index 6, and two more
    // entries make 9, past 8, so the capacity becomes 16.
    array.InsertAt(8, -1);
    array.InsertAt(7, 2);
    EXPECT_EQ(array.Capacity(), 16);
    EXPECT_EQ(array.Length(), 9);
    EXPECT_EQ(array.Data()[6], 6);
}

TEST(TWordArray, BadPositionsAndCountsChangeNothing) {
    // Each case starts from three entries. A count that would make the length negative gives 14; a
    // position outside 0 to 3, or a negative count before the end, gives 12.
    const struct {
        std::int32_t position, n;
        std::uint32_t code;
    } cases[] = {
        {0, -4, 14}, {3, -4, 14}, {-1, 1, 12}, {1, -1, 12}, {4, 1, 12}, {5, 2, 12}, {-2, 2, 12},
    };
    for (const auto& c : cases) {
        TWordArray array(2);
        Append(array, {10, 20, 30});
        try {
            array.InsertAt(c.position, c.n);
            ADD_FAILURE() << c.position << " " << c.n;
        } catch (const fException& e) {
            EXPECT_EQ(e.GetCode(), c.code) << c.position << " " << c.n;
        }
        EXPECT_EQ(Entries(array), (std::vector<std::uint16_t>{10, 20, 30})) << c.position << " " << c.n;
        EXPECT_EQ(array.Capacity(), 4);
    }
    EXPECT_THROW(TWordArray(0), fException);
}

TEST(TByteBuffer, ReleasingTwiceFreesTheBlockOnce) {
    TByteBuffer buffer(16);
    buffer.Resize(10);
    buffer.Release();
    EXPECT_EQ(buffer.Data(), nullptr);
    buffer.Release();
    EXPECT_EQ(buffer.Data(), nullptr);
}

}  // namespace
}  // namespace vqdb
