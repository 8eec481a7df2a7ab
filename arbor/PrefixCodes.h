// Construction of explicit prefix codes: code lengths from symbol weights
// under per-symbol length caps, and canonical code bits for those lengths.
// Shared by the library (pair codes of the simple position code) and the
// table generator tool (sections of the compact position code).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace arbor {

// Lengths of a complete prefix code (Kraft sum exactly 1) over the symbols of
// non-zero weight, with length[i] <= caps[i], close to minimal weighted length.
// Symbols of weight 0 get length 0 (no code). Purely integer arithmetic, so
// the result is the same on every machine. Throws std::invalid_argument when
// no complete code fits the caps: fewer than two symbols of non-zero weight,
// a cap outside 1..31, or a sum of 2^-cap above 1.
std::vector<std::uint8_t> BuildCodeLengths(std::span<const std::uint64_t> weights,
                                           std::span<const std::uint8_t> caps);

// Canonical code bits for the given lengths (0 = no code, at most 31), in the
// order they are written: bit 0 of a result is the code's first bit.
// Shorter codes and, within a length, lower symbols take the smaller values.
std::vector<std::uint32_t> CanonicalCodeBits(std::span<const std::uint8_t> lengths);

}  // namespace arbor
