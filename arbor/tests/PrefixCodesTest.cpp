// Building prefix codes (lengths under caps, canonical bits) and decoding
// explicit codes with TBitCodes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "arbor/PrefixCodes.h"
#include "trees/TBitCodes.h"

namespace arbor {
namespace {

using vqtrees::MakeCodeWord24;
using vqtrees::TBitCodes;

// A symbol must have a code exactly when its weight is not zero, no length may pass its cap, and
// the lengths must fill the whole code space. Exact lengths are compared only where a case lists
// them.
TEST(PrefixCodes, LengthsAreCompleteWithinCapsAndShortForHeavySymbols) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> weights;
        std::vector<std::uint8_t> caps;
        std::vector<std::uint8_t> lengths;  // empty: only check the properties
    };
    // In the first case 1 and 1 join to 2, that joins the 2 to make 4, and that joins the 4, so
    // the depths are 3, 3, 2 and 1. Eight symbols capped at 3 bits have a single solution, since 8
    // * 2^-3 is already 1. Three equal symbols must take 1, 2 and 2 bits, but which one gets the
    // short code is left open.
    const Case cases[] = {
        {"plain Huffman", {1, 1, 2, 4}, {31, 31, 31, 31}, {3, 3, 2, 1}},
        {"zero weight gets no code", {5, 0, 5}, {31, 31, 31}, {1, 0, 1}},
        {"caps cut a long tail",
         {1, 2, 4, 8, 16, 32, 64, 128},
         std::vector<std::uint8_t>(8, 3),
         {3, 3, 3, 3, 3, 3, 3, 3}},
        {"one capped symbol", {1000, 1, 1, 1, 1}, {4, 4, 4, 4, 1}, {}},
        {"three equal symbols", {1, 1, 1}, {2, 2, 2}, {}},
        {"many symbols", std::vector<std::uint64_t>(1000, 3), std::vector<std::uint8_t>(1000, 12), {}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> lengths = BuildCodeLengths(c.weights, c.caps);
        if (!c.lengths.empty()) {
            EXPECT_EQ(lengths, c.lengths) << c.name;
        }
        // Kraft sum in units of 2^-31, so a 1-bit code adds 2^30. A sum below 2^31 leaves bit
        // strings that mean nothing, and a larger one cannot belong to a prefix-free code.
        std::uint64_t kraft = 0;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            EXPECT_EQ(lengths[i] == 0, c.weights[i] == 0) << c.name << ", symbol " << i;
            EXPECT_LE(lengths[i], c.caps[i]) << c.name << ", symbol " << i;
            if (lengths[i]) kraft += std::uint64_t{1} << (31 - lengths[i]);
        }
        EXPECT_EQ(kraft, std::uint64_t{1} << 31) << c.name;
    }
}

TEST(PrefixCodes, RefusesWhatNoCompleteCodeFits) {
    const std::vector<std::uint64_t> one = {5}, three = {1, 1, 1};
    // A lone symbol with a code of at least 1 bit fills at most half of the code space, so its
    // code is never complete.
    EXPECT_THROW(BuildCodeLengths(one, std::vector<std::uint8_t>{4}), std::invalid_argument);
    // Three 1-bit codes would need 3/2 of the code space.
    EXPECT_THROW(BuildCodeLengths(three, std::vector<std::uint8_t>{1, 1, 1}), std::invalid_argument);
    // A cap of 0 leaves a symbol that has weight without a code.
    EXPECT_THROW(BuildCodeLengths(three, std::vector<std::uint8_t>{0, 2, 2}), std::invalid_argument);
    EXPECT_THROW(BuildCodeLengths(three, std::vector<std::uint8_t>{2, 2}), std::invalid_argument);
}

TEST(PrefixCodes, CanonicalBitsAreWrittenFirstBitFirst) {
    const std::vector<std::uint8_t> lengths = {2, 1, 3, 0, 3};
    // Canonical codes read first bit first: 1 -> "0", 0 -> "10", 2 -> "110", 4 -> "111".
    const std::vector<std::uint32_t> expected = {0b01, 0b0, 0b011, 0, 0b111};
    // Bit 0 of each value is the first bit of the code, so "110" is stored as 0b011; symbol 3 has
    // length 0 and gets 0.
    EXPECT_EQ(CanonicalCodeBits(lengths), expected);
    EXPECT_THROW(CanonicalCodeBits(std::vector<std::uint8_t>{1, 1, 1}), std::invalid_argument);
}

TEST(TBitCodes, RefusesCodesThatAreNotPrefixFreeAndFlagsUnknownBits) {
    TBitCodes decoder;
    const std::uint32_t overlapping[] = {MakeCodeWord24(1, 0), MakeCodeWord24(2, 0b10)};  // "0" and "01"
    EXPECT_THROW(decoder.Build(overlapping), std::invalid_argument);
    // The length is 1 but bit 1 is set, a bit outside the code word.
    const std::uint32_t stray[] = {MakeCodeWord24(1, 0b10)};
    EXPECT_THROW(decoder.Build(stray), std::invalid_argument);
    // An incomplete code decodes its words and reports the bits no word starts with.
    const std::uint32_t incomplete[] = {MakeCodeWord24(1, 0), MakeCodeWord24(3, 0b001)};  // "0", "100"
    decoder.Build(incomplete);
    std::uint32_t buffer[2] = {0b110010, 0};  // "0", "100", "11"
    vqtrees::TBitStream in(buffer);
    in.SetCapacity(8);
    EXPECT_EQ(decoder.Decode(in), 0);
    EXPECT_EQ(decoder.Decode(in), 1);
    // Four bits are used up by now, and the "11" that follows starts neither "0" nor "100".
    EXPECT_EQ(decoder.Decode(in), TBitCodes::kNoSymbol);
}

}  // namespace
}  // namespace arbor
