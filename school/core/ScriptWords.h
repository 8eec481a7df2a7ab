// Word and line helpers of the exercise script text: integer words (decimal,
// "$" or "0x" hexadecimal, saturating at the 32-bit range), 16-bit clamping,
// and the separator and nested-script lines of the block bodies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vqschool {

// The line that separates nested scripts and texts inside a block body.
inline constexpr std::string_view kScriptSeparator = "{# #}";

// The integer a word begins with: an optional sign, then decimal digits or
// hexadecimal digits after "$" or "0x". A word that begins with no number
// gives 0; values beyond the 32-bit range saturate.
std::int32_t ReadIntWord(std::string_view word);

// To -32768..32767.
std::int16_t ClampInt16(std::int32_t value);

// The next word of `text` (cut with CutFirstWord) read as an integer.
std::int32_t CutIntWord(std::string& text);
std::int16_t CutInt16Word(std::string& text);

// Lines that open or close a nested script inside ERROR, HELP and TEXT_BTN
// bodies: their first eight characters are "{#SCRIPT" or "SCRIPT#}".
bool IsNestedScriptTagLine(std::string_view line);

}  // namespace vqschool
