// The byte-lane tests and the bit count of base/ByteLanes.h and the big-endian load of
// base/ByteOrder.h against plain byte-by-byte forms, on random words with
// many zero, 0x80 and 0x01 bytes (the values a carry between lanes would
// misread).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "base/ByteLanes.h"
#include "base/ByteOrder.h"

namespace vqbytes {
namespace {

std::uint64_t ZeroBytesPlain(std::uint64_t x) {
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (((x >> (8 * i)) & 0xFF) == 0) r |= std::uint64_t{0x80} << (8 * i);
    return r;
}

std::uint32_t HighBitsOfBytesPlain(std::uint64_t x) {
    std::uint32_t r = 0;
    for (int i = 0; i < 8; ++i) r |= static_cast<std::uint32_t>((x >> (8 * i + 7)) & 1) << i;
    return r;
}

TEST(ByteLanes, WordFormsGiveThePlainForms) {
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<int> pick(0, 5), byte(0, 255);
    const std::uint8_t special[] = {0x00, 0x80, 0x01, 0xFF, 0x7F};
    for (int round = 0; round < 500000; ++round) {
        std::uint8_t bytes[8];
        for (std::uint8_t& v : bytes) {
            const int p = pick(rng);
            v = static_cast<std::uint8_t>(p < 5 ? special[p] : byte(rng));
        }
        const std::uint64_t x = LoadLE64(bytes);
        ASSERT_EQ(ZeroBytes(x), ZeroBytesPlain(x)) << std::hex << x;
        ASSERT_EQ(HighBitsOfBytes(x), HighBitsOfBytesPlain(x)) << std::hex << x;
        std::uint64_t be = 0;
        for (int i = 0; i < 8; ++i) be |= std::uint64_t{bytes[i]} << (56 - 8 * i);
        ASSERT_EQ(LoadBE64(bytes), be);
        ASSERT_EQ(BitCount(x), std::popcount(x)) << std::hex << x;
    }
}

}  // namespace
}  // namespace vqbytes
