// RunLength and IndexRunLength of base/ByteRuns.h against their plain
// twins, on random bytes with stops at every place within and across the
// 16-byte blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/ByteRuns.h"

namespace vqbytes {
namespace {

TEST(ByteRuns, WideRunScanMatchesTheTableScan) {
    std::mt19937 random(1108);
    const std::string sets[] = {"\n\r[{;", "\n\r", "}", "\n\r\"\\", "\x80\xff", std::string(1, '\0')};
    std::vector<std::uint8_t> bytes(300);
    for (const std::string& set : sets) {
        TRunStops stops;
        for (const char c : set) {
            stops.table[static_cast<unsigned char>(c)] = 1;
            stops.bytes[static_cast<std::size_t>(stops.count++)] = static_cast<std::uint8_t>(c);
        }
        for (int round = 0; round < 400; ++round) {
            // Mostly bytes that are no stop, a stop now and then (or none),
            // at every place within and across the 16-byte blocks.
            const std::uint32_t rate = 1 + random() % 200;
            for (std::uint8_t& b : bytes) {
                b = static_cast<std::uint8_t>(random());
                if (random() % rate != 0)
                    while (stops.table[b] != 0) b = static_cast<std::uint8_t>(b + 1);
            }
            const std::size_t from = random() % 40;
            const std::size_t to = from + random() % (bytes.size() - from);
            const std::uint8_t* first = bytes.data() + from;
            const std::uint8_t* last = bytes.data() + to;
            ASSERT_EQ(RunLength(first, last, stops), RunLengthPlain(first, last, stops))
                << "stops " << set.size() << ", round " << round;
        }
    }
}

// The masked run of the index against the table: bytes drawn mostly from
// the stops and from the bytes that pass the masks without being stops, at
// every start and end.
TEST(ByteRuns, IndexRunLengthMatchesPlain) {
    const std::uint8_t near[] = {'\n', '\r', '[',  '{',  ';',  0x08, 0x09, 0x0B, 0x0C, 0x0E, 0x0F, 0x1B,
                                 0x3B, 0x5B, 0x7B, 0x9B, 0xBB, 0xDB, 0xFB, 0x88, 0x8A, 0x8D, 0x00, 0xFF};
    std::mt19937 random(616);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(1 + random() % 80));
        const unsigned sparse = 1 + static_cast<unsigned>(round % 40);
        for (std::uint8_t& b : bytes)
            b = random() % sparse == 0 ? near[random() % std::size(near)]
                                       : static_cast<std::uint8_t>(random());
        for (std::size_t from = 0; from <= bytes.size(); ++from)
            for (std::size_t to = from; to <= bytes.size(); ++to)
                ASSERT_EQ(IndexRunLength(bytes.data() + from, bytes.data() + to),
                          IndexRunLengthPlain(bytes.data() + from, bytes.data() + to))
                    << "round " << round << ", from " << from << " to " << to;
    }
}

TEST(ByteRuns, StopsAtListsAndTablesTheBytes) {
    constexpr TRunStops stops = StopsAt("\n\r[");
    EXPECT_EQ(stops.count, 3);
    EXPECT_EQ(stops.table['['], 1);
    EXPECT_EQ(stops.table['a'], 0);
    const std::string text = "abc def [x";
    const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
    EXPECT_EQ(RunLength(first, first + text.size(), stops), 8u);
    EXPECT_EQ(RunLength(first, first + 3, stops), 3u);
}

}  // namespace
}  // namespace vqbytes
