// Perft counts through the move list, MakeMove and SaveBoard/RestoreBoard,
// against published counts and against counts from an outside engine.
#include "testing/Perft.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vqchess {
namespace {

using testing::Perft;

struct TPerftCase {
    const char* Fen;
    std::vector<std::uint64_t> Counts;  // depth 1, 2, ...
};

TEST(Perft, PublishedCounts) {
    const TPerftCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {20, 400, 8902, 197281, 4865609}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", {48, 2039, 97862, 4085603}},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238, 674624}},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", {6, 264, 9467, 422333}},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379}},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {46, 2079, 89890}},
    };
    for (const TPerftCase& c : cases) {
        TRules position;
        // SetFEN returns 1 when it accepts the text. The last two cases carry move counters and
        // the others stop after four fields, so both forms have to be accepted.
        ASSERT_EQ(position.SetFEN(c.Fen), 1) << c.Fen;
        // Perft plays and takes back moves on this very object. The block is compared again after
        // the last depth, so a move that is not fully restored shows up even where the counts
        // agree.
        const TBoardBlock before = position.BoardBlock();
        for (std::size_t depth = 1; depth <= c.Counts.size(); ++depth)
            EXPECT_EQ(Perft(position, static_cast<int>(depth)), c.Counts[depth - 1])
                << c.Fen << " depth " << depth;
        EXPECT_EQ(position.BoardBlock(), before) << c.Fen;
    }
}

TEST(Perft, MostMovesOfALegalPosition) {
    TRules position;
    ASSERT_EQ(position.SetFEN("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - -"), 1);
    position.GenerateMoves();
    EXPECT_EQ(position.MoveCount(), 218);
    // With 218 first moves and 99 replies in total, at least 119 of the first moves leave Black
    // without a legal reply.
    EXPECT_EQ(Perft(position, 2), 99u);  // outside engine count
}

TEST(Perft, RandomPositionsAgainstOutsideEngine) {
    std::ifstream in(VQ_SOURCE_DIR "/chess/tests/data/perft_positions.txt");
    ASSERT_TRUE(in) << "fixture missing";
    std::string line;
    int positions = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string fen;
        std::getline(fields, fen, ';');
        TRules position;
        ASSERT_EQ(position.SetFEN(fen), 1) << fen;
        std::string count;
        // Fields after the FEN are counts for depth 1, 2 and so on: in "fen;20;400" the 20 is
        // checked at depth 1 and the 400 at depth 2.
        for (int depth = 1; std::getline(fields, count, ';'); ++depth)
            EXPECT_EQ(Perft(position, depth), std::stoull(count)) << fen << " depth " << depth;
        ++positions;
    }
    // Guards against a shortened fixture, which would otherwise pass with fewer positions checked.
    EXPECT_EQ(positions, 120);
}

}  // namespace
}  // namespace vqchess
