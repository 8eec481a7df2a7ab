// Book-move choice: the style table, the weights and whole percentages of a
// record's moves under each style, the draw with a fixed random source, and
// the cases without moves or without weight.
#include "arbor/BookChoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "arbor/TBookData.h"
#include "chess/TBoardBlock.h"

namespace arbor {
namespace {

using vqchess::TGenerator;
using vqchess::TMoveCode;

// A book record of a position with one move per value (White or Black to move).
class Record {
public:
    Record(bool white, const std::vector<int32_t>& values) : tree_(1 << 24), book_(tree_, false) {
        tree_.SetTreeFlags(0x8041);
        TGenerator g;
        g.BoardBlock() = vqchess::InitialBoardBlock();
        g.SetSideToMove(white ? vqchess::White : vqchess::Black);
        book_.LocatePosition(g);
        // Distinct moves; the choice looks at their values alone.
        for (size_t i = 0; i < values.size(); ++i) {
            const int a = static_cast<int>(i / 63), b = (a + 1 + static_cast<int>(i % 63)) % 64;
            const int from = (a / 8) * 16 + a % 8, to = (b / 8) * 16 + b % 8;
            const int32_t n = book_.AddMove(g.BuildMove(vqchess::ptKnight, from, to));
            EXPECT_EQ(n, static_cast<int32_t>(i) + 1);
            book_.SetMoveValue(n, values[i]);
        }
    }
    TBookData& Book() { return book_; }

private:
    vqtrees::TByteTree tree_;
    TBookData book_;
};

TEST(BookChoice, StyleTable) {
    const int32_t values[] = {0, 80, 88, 94, 99};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(BookStyleValue(i), values[i]);
        EXPECT_EQ(BookStyleIndex(values[i]), i);
    }
    EXPECT_EQ(BookStyleIndex(88), 2);
    EXPECT_EQ(BookStyleIndex(85), -1);
}

TEST(BookChoice, Percentages) {
    const struct {
        const char* name;
        int32_t style;
        bool white;
        std::vector<int32_t> values, percent;
    } cases[] = {
        {"strongest, White", 0, true, {55, 60, 60}, {0, 50, 50}},
        {"strongest, Black", 0, false, {55, 60, 60}, {100, 0, 0}},
        {"good, White", 80, true, {60, 50, 40}, {89, 10, 1}},
        {"good, Black", 80, false, {60, 50, 40}, {1, 10, 89}},
        {"three equal weights", 94, true, {50, 50, 50}, {34, 33, 33}},
        {"average, White", 88, true, {60, -1, 101}, {78, 0, 22}},
        {"average, Black", 88, false, {60, -1, 101}, {22, 0, 78}},
        {"random, White", 99, true, {60, -1, 101}, {41, 22, 37}},
        {"no moves", 80, true, {}, {}},
        {"every move lost", 80, true, {-1, 0, -1}, {0, 0, 0}},
        {"every move lost, Black", 94, false, {100, -1}, {0, 0}},
    };
    for (const auto& c : cases) {
        Record r(c.white, c.values);
        EXPECT_EQ(ComputeBookPercentages(r.Book(), c.style), c.percent) << c.name;
    }
    Record r(true, {60, 50, 40});
    const std::vector<double> w = BookMoveWeights(r.Book(), 80);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_NEAR(w[0], 9.31, 0.005);
    EXPECT_NEAR(w[1], 1.0, 1e-12);
    EXPECT_NEAR(w[2], 0.107, 0.0005);
}

// Many moves of equal or tiny weight: the adjusting ends with a sum of 100.
TEST(BookChoice, PercentagesAlwaysAddUpTo100) {
    for (const int n : {3, 7, 99, 101, 150, 160}) {
        for (const int32_t style : {80, 99}) {
            std::vector<int32_t> values(static_cast<size_t>(n), 50);
            if (n == 150) values.assign(150, 1);  // one strong move, the rest almost nothing
            if (n == 150) values[0] = 100;
            Record r(true, values);
            const std::vector<int32_t> p = ComputeBookPercentages(r.Book(), style);
            int32_t sum = 0;
            for (int32_t x : p) {
                EXPECT_GE(x, 0);
                sum += x;
            }
            EXPECT_EQ(sum, 100) << n << " moves, style " << style;
        }
    }
    Record r(true, std::vector<int32_t>(101, 50));
    const std::vector<int32_t> p = ComputeBookPercentages(r.Book(), 99);
    EXPECT_EQ(p[0], 0) << "the first of greatest percentage gives up the extra one";
    EXPECT_EQ(p[1], 1);
}

TEST(BookChoice, DrawWithAFixedSource) {
    Record r(true, {50, 50, 50});
    ASSERT_EQ(ComputeBookPercentages(r.Book(), 94), (std::vector<int32_t>{34, 33, 33}));
    const struct {
        int32_t x;
        int32_t move;
    } cases[] = {{0, 1}, {33, 1}, {34, 2}, {66, 2}, {67, 3}, {99, 3}};
    for (const auto& c : cases) {
        const TMoveCode m = ChooseWeightedBookMove(r.Book(), 94, [&] { return c.x; });
        EXPECT_TRUE(vqchess::SameMove(m, r.Book().GetMove(c.move))) << "x = " << c.x;
    }
    // The default source draws a move of the position.
    EXPECT_GT(r.Book().ChessRecord().FindMove(ChooseWeightedBookMove(r.Book(), 94)), 0);
    Record none(true, {});
    EXPECT_TRUE(
        vqchess::SameMove(ChooseWeightedBookMove(none.Book(), 94, [] { return 5; }), vqchess::NullMove));
    Record lost(true, {-1, -1});
    EXPECT_TRUE(
        vqchess::SameMove(ChooseWeightedBookMove(lost.Book(), 80, [] { return 5; }), vqchess::NullMove));
}

}  // namespace
}  // namespace arbor
