// Byte tables of the subset code: set bits per byte value, the bit number of
// a one-bit byte, and masks of c bits starting at bit s. Bits are numbered
// from the most significant one: bit k of a byte is 0x80 >> k, the bit of
// record 8i + k in byte i of a subset.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace vqdb {

namespace bit_tables {

constexpr std::array<std::uint8_t, 256> MakeBitCounts() {
    std::array<std::uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(v)));
    return t;
}

constexpr std::array<std::uint8_t, 256> MakeBitIndexes() {
    std::array<std::uint8_t, 256> t{};
    for (int k = 0; k < 8; ++k) t[0x80 >> k] = static_cast<std::uint8_t>(k);
    return t;
}

// Entry s * 8 + c: c bits from bit s, cut at the byte's end (c from 0 to 7).
constexpr std::array<std::uint8_t, 64> MakeRunMasks() {
    std::array<std::uint8_t, 64> t{};
    for (int s = 0; s < 8; ++s)
        for (int c = 0; c < 8; ++c)
            t[s * 8 + c] = static_cast<std::uint8_t>((0xFF >> s) & ~(0xFF >> (s + c)));
    return t;
}

}  // namespace bit_tables

inline constexpr std::array<std::uint8_t, 256> kBitCount = bit_tables::MakeBitCounts();
inline constexpr std::array<std::uint8_t, 256> kBitIndex = bit_tables::MakeBitIndexes();
inline constexpr std::array<std::uint8_t, 64> kRunMask = bit_tables::MakeRunMasks();

// Mask of `count` bits (0 to 8) from bit `start`, cut at the byte's end.
constexpr std::uint8_t RunMask(int start, int count) {
    return count >= 8 ? static_cast<std::uint8_t>(0xFF >> start) : kRunMask[start * 8 + count];
}

// The tables are built at compile time; the start-up of the library still
// calls this, as it did when they were filled at run time.
void InitBitCountTables();

}  // namespace vqdb
