// The rating rule of the trainer: the table W of rating differences, the
// expected score of a pupil against an exercise, the rating change after a
// scored exercise and an exercise's performance in a test.
//
// W[1..50] are the upper ends of the rating-difference bands that give a
// scoring probability of 0.50, 0.51, ... 0.99; W[51] closes the table.
#pragma once

#include <array>
#include <cstdint>

namespace vqschool {

inline constexpr std::array<std::uint16_t, 52> W = {
    0,   3,   10,  17,  25,  32,  39,  46,  53,  61,  68,  76,  83,  91,  98,  106,  113, 121,
    129, 137, 145, 153, 162, 170, 179, 188, 197, 206, 215, 225, 235, 245, 256, 267,  278, 290,
    302, 315, 328, 344, 357, 374, 391, 411, 432, 456, 484, 517, 559, 619, 735, 30000};

// Points x 100 div the maximum (unsigned); 0 without a maximum.
int ExercisePercent(int points, int maxPoints);

// The pupil's expected score in percent: the first k in 2..51 with W[k] at
// least the difference gives k + 49 for the stronger pupil, else 51 - k; 50
// when none does. From k = 2, differences 0..3 give 51 or 49.
int ExpectedScore(std::int16_t rating, int exerciseElo);

// The rating after an exercise scored `percent`: (percent - expected) div 10
// added, truncated toward zero; unchanged when `unchanged` is set (the
// exercise was solved with full points before).
std::int16_t RatingAfter(std::int16_t rating, int exerciseElo, int percent, bool unchanged = false);

// The exercise's performance in a test: its rating lowered by W[50 - percent]
// below 50 %, raised by W[percent - 50] above (16-bit arithmetic).
std::int16_t TestPerformance(int exerciseElo, int percent);

}  // namespace vqschool
