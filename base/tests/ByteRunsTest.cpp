// RunLength of base/ByteRuns.h against its plain twin, on random bytes with
// stops at every place within and across the 16-byte blocks.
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
