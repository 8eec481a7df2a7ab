// The word-at-a-time key comparison of the tree pages gives memcmp's order,
// as its plain byte-by-byte twin does, on random keys that share prefixes of
// every length (so the first difference falls in every lane of a word and in
// the tail).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "arbor/PageStore.h"

namespace arbor {
namespace {

int Sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(ArborKernels, CompareBytesGivesThePlainOrder) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 40), flip(0, 3);
    std::vector<std::uint8_t> a(40), b(40);
    for (int round = 0; round < 200000; ++round) {
        const int n = length(rng);
        const int shared = n == 0 ? 0 : std::uniform_int_distribution<int>(0, n)(rng);
        for (int i = 0; i < n; ++i) {
            a[i] = static_cast<std::uint8_t>(byte(rng));
            // Some differences only in the high bit or by one, where a signed
            // or wrongly ordered word comparison would go astray.
            const int f = flip(rng);
            b[i] = i < shared ? a[i]
                   : f == 0   ? static_cast<std::uint8_t>(a[i] ^ 0x80)
                   : f == 1   ? static_cast<std::uint8_t>(a[i] + 1)
                              : static_cast<std::uint8_t>(byte(rng));
        }
        const int plain = CompareBytesPlain(a.data(), b.data(), n);
        ASSERT_EQ(Sign(plain), Sign(std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n))));
        ASSERT_EQ(CompareBytes(a.data(), b.data(), n), plain) << "round " << round << ", " << n << " bytes";
        ASSERT_EQ(CompareBytes(b.data(), a.data(), n), -plain);
    }
}

// Keys of every length up to 24 bytes held in buffers of exactly their
// length (a read past the n bytes is a fault under the sanitizers), equal
// or differing in one byte at every place, by one or in the high bit: the
// last-word and overlapping-word comparisons give the plain order.
TEST(ArborKernels, CompareBytesReadsTheBytesGivenOnly) {
    const std::uint8_t changes[] = {1, 0x80, 0xFF};
    for (int n = 0; n <= 24; ++n) {
        std::vector<std::uint8_t> a(static_cast<std::size_t>(n)), b;
        for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(37 * i + 11);
        b = a;
        EXPECT_EQ(CompareBytes(a.data(), b.data(), n), 0) << n << " equal bytes";
        for (int at = 0; at < n; ++at) {
            for (const std::uint8_t change : changes) {
                b = a;
                b[static_cast<std::size_t>(at)] =
                    static_cast<std::uint8_t>(b[static_cast<std::size_t>(at)] + change);
                const int plain = CompareBytesPlain(a.data(), b.data(), n);
                EXPECT_EQ(CompareBytes(a.data(), b.data(), n), plain) << n << " bytes, byte " << at;
                EXPECT_EQ(CompareBytes(b.data(), a.data(), n), -plain) << n << " bytes, byte " << at;
            }
        }
    }
}

}  // namespace
}  // namespace arbor
