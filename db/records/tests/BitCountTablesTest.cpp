// The byte tables of the subset code against a bit-by-bit count.
#include <gtest/gtest.h>

#include "db/records/fields/BitCountTables.h"

namespace vqdb {
namespace {

TEST(BitCountTables, AgreeWithBitByBitCounts) {
    InitBitCountTables();
    for (int v = 0; v < 256; ++v) {
        int bits = 0;
        for (int k = 0; k < 8; ++k) bits += (v >> k) & 1;
        EXPECT_EQ(kBitCount[v], bits) << v;
    }
    for (int k = 0; k < 8; ++k) EXPECT_EQ(kBitIndex[0x80 >> k], k);
    for (int s = 0; s < 8; ++s)
        for (int c = 0; c <= 8; ++c) {
            int mask = 0;
            for (int k = s; k < s + c && k < 8; ++k) mask |= 0x80 >> k;
            EXPECT_EQ(RunMask(s, c), mask) << s << " " << c;
        }
}

}  // namespace
}  // namespace vqdb
