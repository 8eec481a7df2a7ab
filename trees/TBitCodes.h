// TBitCodes: table decoder of one explicit prefix code whose code words are
// given per symbol (bits 24..31 the length, bits 0..23 the code bits, bit 0
// written first). Decoding reads the code in steps, one per distinct code
// length, each step a table lookup.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "trees/TBitStream.h"

namespace vqtrees {

constexpr std::uint32_t CodeWordLength(std::uint32_t word) {
    return word >> 24;
}
constexpr std::uint32_t CodeWordBits(std::uint32_t word) {
    return word & 0x00FFFFFFu;
}
constexpr std::uint32_t MakeCodeWord24(std::uint32_t length, std::uint32_t bits) {
    return length << 24 | bits;
}

class TBitCodes {
public:
    static constexpr std::int32_t kNoSymbol = -1;

    // Builds the tables for the code words of symbols 0..n-1 (length 0 = the
    // symbol has no code). Throws std::invalid_argument for a length above 24,
    // stray bits above the length, or codes that are not prefix-free.
    void Build(std::span<const std::uint32_t> codeWords);

    // Reads one code; kNoSymbol when the bits read match no code word.
    std::int32_t Decode(vqtrees::TBitStream& in) const {
        std::uint32_t index = 0;
        for (std::uint8_t width : steps_) {
            const std::uint32_t entry = table_[index + in.ReadBits(width)];
            if (!(entry & kLink)) return entry == kInvalid ? kNoSymbol : static_cast<std::int32_t>(entry);
            index = entry & ~kLink;
        }
        return kNoSymbol;
    }

private:
    static constexpr std::uint32_t kLink = 0x80000000u;     // bits 0..30: start of the next step's table
    static constexpr std::uint32_t kInvalid = 0x7FFFFFFFu;  // bits that start no code

    std::vector<std::uint8_t> steps_;   // bits read per step
    std::vector<std::uint32_t> table_;  // all steps' tables, the first one at 0
};

}  // namespace vqtrees
