// The collation of Windows-1251 text that string fields key and compare by:
// control characters, then blanks, punctuation and symbols, then digits,
// then Latin letters, then Cyrillic letters in alphabetical order (the
// Ukrainian, Belarusian, Serbian and Macedonian letters beside their
// nearest Russian ones). Upper and lower case of a letter share one weight.
#pragma once

#include <cstdint>
#include <string_view>

namespace vqdb {

// Case-blind comparison by weights, a text before every longer text that it
// begins: -1, 0 or 1.
int CollationCompare(std::string_view a, std::string_view b);

// Length of the sort key of a text of n characters, its terminating zero
// included: 2n + 2.
constexpr std::int32_t CollationKeyLength(std::size_t n) {
    return static_cast<std::int32_t>(2 * n + 2);
}

// Writes the sort key of `text` into `out` (CollationKeyLength bytes): the
// weights (each at least 2), a 1, one case mark per character (2 lower case
// or no letter, 3 upper case), and a 0. Keys compared as unsigned bytes
// order texts as CollationCompare does, and texts that it finds equal by
// their case marks; equal keys mean equal texts.
void CollationKey(std::string_view text, std::uint8_t* out);

// Weight of a character, for tests and tools.
std::uint8_t CollationWeight(char c);

}  // namespace vqdb
