// Random legal games from the reference fixture, played into a game and
// walked back and forth: every ply shows the reference position.
#include "chess/ObjPos.h"

#include "testing/UciMoves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace vqchess;
using vqchess::test::UciMove;

namespace {

// moves and fens run in parallel: fens[i] is the position after moves[i], so ply p is found at
// fens[p - 1] and ply 0 is start.
struct RefGame {
    std::string start;
    std::vector<std::string> moves;  // "e2e4", "e7e8q"
    std::vector<std::string> fens;   // first four fields after each move
};

// A "game" line has to come before the lines that belong to it, because they are stored through
// games.back(). A file that cannot be opened gives an empty list, which the caller's size check
// reports.
std::vector<RefGame> LoadFixture() {
    std::ifstream in(std::string(VQ_SOURCE_DIR) + "/chess/tests/data/random_games.txt");
    std::vector<RefGame> games;
    for (std::string line; std::getline(in, line);) {
        if (line == "game") {
            games.emplace_back();
        } else if (line.rfind("start ", 0) == 0) {
            games.back().start = line.substr(6);
        } else if (!line.empty() && line[0] != '#' && line != "end") {
            // Splits at the first blank, since the FEN after the move contains blanks of its own.
            const size_t blank = line.find(' ');
            games.back().moves.push_back(line.substr(0, blank));
            games.back().fens.push_back(line.substr(blank + 1));
        }
    }
    return games;
}

}  // namespace

TEST(RandomGames, EveryPlyShowsTheReferencePosition) {
    const std::vector<RefGame> games = LoadFixture();
    ASSERT_EQ(games.size(), 40u);
    // The fixed seed repeats the same sequence of numbers on each run, so a failing jump can be
    // reproduced.
    std::mt19937 random(7);
    size_t plies = 0;
    for (size_t n = 0; n < games.size(); ++n) {
        const RefGame& ref = games[n];
        ObjPos g;
        ASSERT_EQ(g.GetFEN(), ref.start);
        for (size_t i = 0; i < ref.moves.size(); ++i) {
            // The move text is resolved against the game as it stands before the move, so this
            // must come before AddMove.
            const TMoveCode m = UciMove(g, ref.moves[i]);
            ASSERT_TRUE(g.IsLegalMove(MoveFromSquare(m), MoveToSquare(m))) << n << " " << ref.moves[i];
            g.AddMove(m, true);
            ASSERT_EQ(g.GetFEN(), ref.fens[i]) << "game " << n << " ply " << i + 1;
        }
        plies += ref.moves.size();
        // Back and forth in random order, by ply and by index.
        std::vector<int> order(ref.moves.size() + 1);
        for (size_t p = 0; p < order.size(); ++p) order[p] = static_cast<int>(p);
        std::shuffle(order.begin(), order.end(), random);
        for (int p : order) {
            const std::string& want = p == 0 ? ref.start : ref.fens[static_cast<size_t>(p) - 1];
            g.GoToPly(p, true);
            ASSERT_EQ(g.GetFEN(), want) << "game " << n << " GoToPly " << p;
            // Going back to the start first makes GoToIndex do the walk itself; otherwise it would
            // begin on the ply GoToPly has just reached. These games have no variations, so index
            // and ply are the same number.
            g.GoToStart();
            g.GoToIndex(p, true);
            ASSERT_EQ(g.GetFEN(), want) << "game " << n << " GoToIndex " << p;
        }
        // Stepping forward one ply at a time from the start.
        g.GoToStart();
        for (size_t p = 1; p <= ref.moves.size(); ++p) {
            g.GoToPly(static_cast<int>(p), true);
            ASSERT_EQ(g.BoardPly(), static_cast<int>(p));
            ASSERT_EQ(g.GetFEN(), ref.fens[p - 1]) << "game " << n << " step " << p;
        }
    }
    EXPECT_GT(plies, 5000u);
}
