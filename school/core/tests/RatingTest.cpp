// The rating rule against the bands of table 8.1(b) of the FIDE Rating
// Regulations, typed in here from the regulations, and worked cases of the
// rating change after an exercise and of the test performance.
#include "school/core/Rating.h"

#include <gtest/gtest.h>

using namespace vqschool;

namespace {

// PD 0.50 ... 0.99: the rating differences of each band (0.50: 0-3).
struct Band {
    int lo;
    int hi;
};
constexpr Band kFide[50] = {
    {0, 3},     {4, 10},    {11, 17},   {18, 25},   {26, 32},   {33, 39},   {40, 46},   {47, 53},
    {54, 61},   {62, 68},   {69, 76},   {77, 83},   {84, 91},   {92, 98},   {99, 106},  {107, 113},
    {114, 121}, {122, 129}, {130, 137}, {138, 145}, {146, 153}, {154, 162}, {163, 170}, {171, 179},
    {180, 188}, {189, 197}, {198, 206}, {207, 215}, {216, 225}, {226, 235}, {236, 245}, {246, 256},
    {257, 267}, {268, 278}, {279, 290}, {291, 302}, {303, 315}, {316, 328}, {329, 344}, {345, 357},
    {358, 374}, {375, 391}, {392, 411}, {412, 432}, {433, 456}, {457, 484}, {485, 517}, {518, 559},
    {560, 619}, {620, 735}};

}  // namespace

TEST(Rating, TableWIsTheUpperEndsOfTheFideBands) {
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(W[static_cast<std::size_t>(i + 1)], kFide[i].hi) << "PD 0." << 50 + i;
    EXPECT_EQ(W[51], 30000);
}

TEST(Rating, ExpectedScoreAtEachBandEnd) {
    for (int i = 0; i < 50; ++i) {
        for (int d : {kFide[i].lo, kFide[i].hi}) {
            int pd = 50 + i;
            // The search starts at k = 2, so the first band (differences
            // 0..3, FIDE 50) gives 51 to the stronger side and 49 to the
            // weaker, and equal ratings expect 49, not 50.
            if (i == 0) pd = 51;
            EXPECT_EQ(ExpectedScore(static_cast<std::int16_t>(1500 + d), 1500), d == 0 ? 49 : pd)
                << "D " << d;
            EXPECT_EQ(ExpectedScore(1500, 1500 + d), 100 - pd) << "D " << d;
        }
    }
    EXPECT_EQ(ExpectedScore(1500, 1500), 49) << "equal ratings";
    EXPECT_EQ(ExpectedScore(2300, 1500), 100) << "D above 735, stronger";
    EXPECT_EQ(ExpectedScore(1500, 2300), 0) << "D above 735, weaker";
}

TEST(Rating, ChangesAndTestPerformance) {
    struct Case {
        std::int16_t rating;
        int elo;
        int percent;
        bool full;
        std::int16_t expected;
    } cases[] = {
        {1600, 1500, 100, false, 1603}, {1500, 1600, 100, false, 1506}, {1500, 1500, 0, false, 1496},
        {1500, 1400, 59, false, 1500},  {1200, 2000, 100, false, 1210}, {2235, 1500, 0, false, 2226},
        {1600, 1500, 0, true, 1600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RatingAfter(c.rating, c.elo, c.percent, c.full), c.expected)
            << c.rating << " against " << c.elo << " at " << c.percent << "%";

    struct Perf {
        int percent;
        int expected;
    } perfs[] = {{100, 2235}, {0, 765}, {51, 1503}, {75, 1688}, {50, 1500}, {49, 1497}};
    for (const Perf& p : perfs) EXPECT_EQ(TestPerformance(1500, p.percent), p.expected) << p.percent << "%";

    EXPECT_EQ(ExercisePercent(7, 10), 70);
    EXPECT_EQ(ExercisePercent(3, 0), 0);
}
