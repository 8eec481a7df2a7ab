// Word and line helpers of the exercise script text.
#include "school/core/ScriptWords.h"

#include <limits>

#include "base/ParseInt.h"
#include "chess/TextFunctions.h"

namespace vqschool {

// Reads numbers from script text and recognises nested-script lines. The Cut functions remove the
// word from the caller's string, so successive calls walk through a line's fields in order, and a
// word that is no number still uses up its place and gives 0. CutInt16Word clamps instead of
// wrapping: 40000 becomes 32767.
std::int32_t ReadIntWord(std::string_view word) {
    return vqbase::ParseInt32(word, vqbase::int_rules::kScriptWord).value_or(0);
}

std::int16_t ClampInt16(std::int32_t value) {
    if (value < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
    if (value > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(value);
}

std::int32_t CutIntWord(std::string& text) {
    return ReadIntWord(vqchess::CutFirstWord(text));
}

std::int16_t CutInt16Word(std::string& text) {
    return ClampInt16(CutIntWord(text));
}

bool IsNestedScriptTagLine(std::string_view line) {
    // substr stops at the end of a shorter line, which then matches neither tag. Leading blanks
    // are not skipped.
    const std::string_view head = line.substr(0, 8);
    return head == "{#SCRIPT" || head == "SCRIPT#}";
}

}  // namespace vqschool
