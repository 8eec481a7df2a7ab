// Tests on the eight byte lanes of a 64-bit word, byte i in bits 8i..8i+7
// (as vqbytes::LoadLE64 reads it), and the bit count by byte sums. Their
// plain forms are compared with them in base/tests/ByteLanesTest.cpp.
#pragma once

#include <cstdint>

namespace vqbytes {

inline constexpr std::uint64_t kByteOnes = 0x0101010101010101ull;

// The high bit of each byte of x that is zero, nothing else.
constexpr std::uint64_t ZeroBytes(std::uint64_t x) {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((x & low7) + low7) | x | low7);
}

// Bit i set for each byte i of x whose high bit is set.
constexpr std::uint32_t HighBitsOfBytes(std::uint64_t x) {
    return static_cast<std::uint32_t>((((x >> 7) & kByteOnes) * 0x0102040810204080ull) >> 56);
}

// Bits set in x, by byte sums: the fast form of std::popcount, which on
// baseline x86-64 (no POPCNT) calls the runtime library.
constexpr int BitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + (x >> 2 & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

static_assert(ZeroBytes(0xFF00FF0000FF0001ull) == 0x0080008080008000ull);
static_assert(HighBitsOfBytes(0x8000000000800080ull) == 0x85u);

}  // namespace vqbytes
