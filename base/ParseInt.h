// One reader of 32-bit integers from text, whose differences between callers
// are named rules rather than separate copies: which blanks may surround the
// number, which hexadecimal prefixes count, whether hex digits are the value
// or its 32 bits, what an out-of-range number does, and whether text may
// follow. The rule sets of the system's own readers are named below.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/Text.h"

namespace vqbase {

// Hexadecimal prefixes (flags); "0x" counts only when a hex digit follows.
enum HexPrefix : std::uint8_t { NoHex = 0, Dollar = 1, ZeroX = 2 };

enum class Overflow : std::uint8_t {
    Fail,   // the text is not a number
    Clamp,  // the nearest 32-bit value
    Stop,   // the number ends before the digit that would overflow
};

struct IntRules {
    Blanks blanks = Blanks::None;  // skipped in front of the sign
    bool trailingBlanks = false;   // blanks may also follow the number
    std::uint8_t hex = NoHex;      // HexPrefix flags, after the sign
    // Hex digits are the number's 32 bits ("$FFFFFFFF" is -1) rather than
    // its magnitude; a sign then negates those bits.
    bool hexBits = false;
    Overflow overflow = Overflow::Fail;
    bool wholeText = true;  // false: the number is the longest prefix; the rest is ignored
};

// The number, or nothing when the text holds none by the rules (no digit at
// all fails under every rule). One sign at most, in front of any prefix.
std::optional<std::int32_t> ParseInt32(std::string_view text, const IntRules& rules = {});

// The rule sets of the system's readers.
namespace int_rules {
// Decimal only, the whole text, nothing around it.
inline constexpr IntRules kStrict{};
// Values of INI files: blanks and tabs around, "$" or "0x".
inline constexpr IntRules kIniValue{
    .blanks = Blanks::SpacesTabs, .trailingBlanks = true, .hex = Dollar | ZeroX};
// Numbers of the text style lines: blanks in front, "$" hex as 32 bits.
inline constexpr IntRules kStyleNumber{.blanks = Blanks::Spaces, .hex = Dollar, .hexBits = true};
// The key tree's text file: anything up to ' ' in front, "$" or "0x" hex
// as 32 bits, the digits up to the point of overflow, text after ignored.
inline constexpr IntRules kTolerant{.blanks = Blanks::Controls,
                                    .hex = Dollar | ZeroX,
                                    .hexBits = true,
                                    .overflow = Overflow::Stop,
                                    .wholeText = false};
// Words of exercise scripts: "$" or "0x", clamped, text after ignored.
inline constexpr IntRules kScriptWord{.hex = Dollar | ZeroX, .overflow = Overflow::Clamp, .wholeText = false};
}  // namespace int_rules

}  // namespace vqbase
