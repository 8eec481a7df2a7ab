// Line points, rounding, the scaled product and the fixed system metrics.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/PlatformMath.h"
#include "platform/SystemMetrics.h"

namespace vqplatform {
namespace {

// Pins down exact results of the integer helpers. LineDDA reports its points through a callback,
// which this function gathers into a list so that the tests can compare count, order and ends.
// Rounding, the scaled product and the edge and border sizes are checked as plain input and
// output.
std::vector<std::pair<int, int>> Points(int x1, int y1, int x2, int y2) {
    std::vector<std::pair<int, int>> points;
    LineDDA(x1, y1, x2, y2, [&](int x, int y) { points.emplace_back(x, y); });
    return points;
}

TEST(PlatformMath, LineDDAStopsBeforeTheEnd) {
    const auto up = Points(0, 0, 0, -64);
    ASSERT_EQ(up.size(), 64u);
    EXPECT_EQ(up.front(), std::make_pair(0, 0));
    EXPECT_EQ(up.back(), std::make_pair(0, -63));

    EXPECT_TRUE(Points(5, 5, 5, 5).empty());
    const auto diagonal = Points(10, 10, 6, 14);
    EXPECT_EQ(diagonal, (std::vector<std::pair<int, int>>{{10, 10}, {9, 11}, {8, 12}, {7, 13}}));
    // A shallow line: one point per column, each step in y at most one.
    const auto shallow = Points(0, 0, 100, 7);
    ASSERT_EQ(shallow.size(), 100u);
    for (std::size_t i = 1; i < shallow.size(); ++i) {
        EXPECT_EQ(shallow[i].first, static_cast<int>(i));
        EXPECT_LE(shallow[i].second - shallow[i - 1].second, 1);
    }
    // The last column is 99, where the exact height is 7 * 99 / 100 = 6.93, so both 6 and 7 are
    // accepted.
    EXPECT_LE(shallow.back().second, 7);
    EXPECT_GE(shallow.back().second, 6);
}

// Round sends 2.5 to 2 and 3.5 to 4, and holds 1e12 at the largest int.
TEST(PlatformMath, RoundHalvesToEvenAndMulDiv) {
    const std::pair<double, int> rounds[] = {{2.5, 2},   {3.5, 4}, {-2.5, -2},        {-3.5, -4},
                                             {0.5, 0},   {1.5, 2}, {2.4, 2},          {2.6, 3},
                                             {-2.6, -3}, {0.0, 0}, {1e12, 2147483647}};
    for (const auto& [value, expected] : rounds) EXPECT_EQ(Round(value), expected) << value;

    struct Case {
        int a, b, c, expected;
    };
    // MulDiv rounds halves away from zero, unlike Round: 3 * 1 / 2 = 1.5 gives 2 and -1.5 gives
    // -2. A zero divisor or a quotient too big for int, as 65536 * 65536, gives -1. Only the
    // quotient has to fit: (1 << 30) * 4 overflows int, yet dividing by 8 gives 1 << 29.
    const Case cases[] = {
        {8, 96, 72, 11}, {10, 96, 72, 13},      {9, 96, 72, 12},          {3, 1, 2, 2},    {-3, 1, 2, -2},
        {5, 1, 0, -1},   {65536, 65536, 1, -1}, {1 << 30, 4, 8, 1 << 29}, {-7, 3, -2, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;

    EXPECT_EQ(GetSystemMetrics(TSystemMetric::smCxEdge), 2);
    EXPECT_EQ(GetSystemMetrics(TSystemMetric::smCyEdge), 2);
    EXPECT_EQ(GetSystemMetrics(TSystemMetric::smCxBorder), 1);
    EXPECT_EQ(GetSystemMetrics(TSystemMetric::smCyBorder), 1);
}

}  // namespace
}  // namespace vqplatform
