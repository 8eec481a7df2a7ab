// The rating rule.
#include "school/core/Rating.h"

#include <cstdlib>

namespace vqschool {

// Scores exercises and moves the pupil's rating with the table W. Points become a truncated
// percentage, 7 of 9 giving 77; RatingAfter compares it with ExpectedScore and adds a tenth of the
// gap, while TestPerformance reads W the other way, from percentage to rating difference.
int ExercisePercent(int points, int maxPoints) {
    if (maxPoints <= 0) return 0;
    return static_cast<int>(static_cast<unsigned>(points) * 100u / static_cast<unsigned>(maxPoints));
}

int ExpectedScore(std::int16_t rating, int exerciseElo) {
    const int d = std::abs(exerciseElo - rating);
    // 1500 against 1600 differs by 100; W[15] = 106 is the first to reach it, so the weaker pupil
    // is expected to score 51 - 15 = 36.
    for (int k = 2; k <= 51; ++k)
        if (W[static_cast<std::size_t>(k)] >= d) return rating > exerciseElo ? k + 49 : 51 - k;
    return 50;
}

std::int16_t RatingAfter(std::int16_t rating, int exerciseElo, int percent, bool unchanged) {
    if (unchanged) return rating;
    // A gap below 10 points changes nothing; 80 scored against 36 expected adds 4.
    return static_cast<std::int16_t>(rating + (percent - ExpectedScore(rating, exerciseElo)) / 10);
}

std::int16_t TestPerformance(int exerciseElo, int percent) {
    int value = exerciseElo;
    // 20 % lowers the value by W[30] = 235. The index stops at 51, the last entry of W.
    if (percent < 50) value -= W[static_cast<std::size_t>(50 - percent <= 51 ? 50 - percent : 51)];
    if (percent > 50) value += W[static_cast<std::size_t>(percent - 50 <= 51 ? percent - 50 : 51)];
    return static_cast<std::int16_t>(value);
}

}  // namespace vqschool
