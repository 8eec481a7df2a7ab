// The exercise header of a course base record: trimmed text whose first
// character is the mode letter; when its second character is "(", the text
// up to the first ")" holds the maximum points n, or n "," m. The rest of the
// header carries the tags the exercise loader reads.
#pragma once

#include <cstdint>
#include <string_view>

namespace vqschool {

struct TExerciseHeader {
    std::uint8_t Kind = 1;       // mode kind code of the letter; 1 for an empty header
    std::int16_t MaxPoints = 0;  // n; 0 when it is no number or there is no group
    std::int16_t Second = 0;     // m; 1 when it is no number, 0 without a comma
    std::uint16_t Rating = 0;    // EloOfPoints(n) with a group, else 0
};

// n × 10 + 1100, kept in 16 bits.
constexpr std::uint16_t EloOfPoints(int n) {
    return static_cast<std::uint16_t>(n * 10 + 1100);
}

TExerciseHeader ParseExerciseHeader(std::string_view text);

}  // namespace vqschool
