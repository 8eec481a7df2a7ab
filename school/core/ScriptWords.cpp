// Word and line helpers of the exercise script text.
#include "school/core/ScriptWords.h"

#include <algorithm>
#include <limits>

#include "chess/TextFunctions.h"

namespace vqschool {

namespace {

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

}  // namespace

std::int32_t ReadIntWord(std::string_view word) {
    std::size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    int base = 10;
    if (i < word.size() && word[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 2 < word.size() && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X') &&
               DigitValue(word[i + 2], 16) >= 0) {
        base = 16;
        i += 2;
    }
    // The magnitude is kept at most one past the largest positive value, so
    // the most negative value is still exact.
    constexpr long long kLimit = static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1;
    long long magnitude = 0;
    for (int d; i < word.size() && (d = DigitValue(word[i], base)) >= 0; ++i)
        magnitude = std::min(magnitude * base + d, kLimit);
    if (negative) return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(std::min(magnitude, kLimit - 1));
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
    const std::string_view head = line.substr(0, 8);
    return head == "{#SCRIPT" || head == "SCRIPT#}";
}

}  // namespace vqschool
