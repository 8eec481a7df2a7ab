// The one-move legality test against the full generator: for every piece of
// either colour and every square of the board, IsLegalMove(from, to) agrees
// with the destinations GenerateLegalTargets(from) lists (and the sifted
// attack test of a square with its plain twin, and the king's safety test
// of an open move with IsLegalMove), over random legal
// games, positions made for pins, checks, en passant and castling, and
// blocks whose piece lists no longer match the board.
#include "chess/TGenerator.h"

#include "testing/RandomMoves.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vqchess {
namespace {

// Whether the piece on from reaches to by its own rules, neither castling
// nor en passant, the target empty or an enemy's: the moves the caller of
// IsLegalOpenMove has found open.
bool OpenByItsRules(const TGenerator& g, int from, int to) {
    const int value = g.PieceAt(from);
    const int taken = g.PieceAt(to);
    if (!IsPieceValue(value) || !IsSquare(to) || to == from) return false;
    const int colour = value & BlackBit;
    if (taken != 0 && (!IsPieceValue(taken) || (taken & BlackBit) == colour)) return false;
    const int type = value & 7;
    if (type == ptPawn) {
        const int push = colour ? -16 : 16;
        if (to - from == push - 1 || to - from == push + 1) return taken != 0;
        if (to - from == push) return taken == 0;
        return to - from == 2 * push && taken == 0 && SquareRow(from) == (colour ? 0x60 : 0x10) &&
               g.PieceAt(from + push) == 0;
    }
    const int shape = type == ptCastlingRook ? ptRook : type;
    const TAttackEntry& e = AttackEntry(from, to);
    if (!(e.Kinds & (1u << shape))) return false;
    if (!IsSliding[shape]) return true;
    int p = from + e.Step;
    while (p != to && g.PieceAt(p) == 0) p += e.Step;
    return p == to;
}

// Mismatches between the two, with a line naming the first few; the test
// of the king's safety alone (IsLegalOpenMove) agrees with IsLegalMove on
// every move found open.
int CompareAll(TGenerator& g, const std::string& name, std::string& report) {
    int mismatches = 0;
    for (int from = 0; from < 128; ++from) {
        if (!IsSquare(from) || !IsPieceValue(g.PieceAt(from))) continue;
        g.GenerateLegalTargets(from);
        bool listed[128] = {};
        for (int i = 1; i <= g.TargetCount(); ++i) listed[g.Target(i)] = true;
        const TBoardBlock before = g.BoardBlock();
        for (int to = 0; to < 128; ++to) {
            if (!IsSquare(to)) continue;
            const bool legal = g.IsLegalMove(from, to);
            if (legal != listed[to] && ++mismatches <= 5)
                report += name + " " + g.GetFEN() + " " + SquareName(from) + SquareName(to) +
                          (legal ? " legal\n" : " not legal\n");
            if (OpenByItsRules(g, from, to) && g.IsLegalOpenMove(from, to) != legal && ++mismatches <= 5)
                report += name + " " + g.GetFEN() + " " + SquareName(from) + SquareName(to) +
                          " open move: the king's safety alone differs\n";
        }
        EXPECT_TRUE(g.BoardBlock() == before) << name << " board changed";
    }
    // The sifted attack test against its plain twin, for both colours on every square.
    for (int sq = 0; sq < 128; ++sq) {
        if (!IsSquare(sq)) continue;
        for (const int colour : {0, int{BlackBit}}) {
            const bool sifted = g.AttackedByColour(sq, colour);
            if (sifted != g.AttackedByColourPlain(sq, colour) && ++mismatches <= 5)
                report += name + " " + g.GetFEN() + " " + SquareName(sq) +
                          (colour ? " by Black" : " by White") + (sifted ? " attacked\n" : " not attacked\n");
        }
    }
    EXPECT_FALSE(g.IsLegalMove(NoSquare, 0x00));
    EXPECT_FALSE(g.IsLegalMove(0x00, NoSquare));
    EXPECT_FALSE(g.IsLegalMove(0x00, -1));
    return mismatches;
}

TEST(LegalMove, AgreesWithTheGeneratorOnMadePositions) {
    const struct {
        const char* Name;
        const char* Fen;
    } cases[] = {
        {"initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
        {"pins on lines and diagonals", "4k3/4r3/8/b7/8/2N5/3BR3/r3K2q w - -"},
        {"pinned pawn, capture of the pinner", "4k3/8/8/8/7b/8/5P2/4K3 w - -"},
        {"pinned pawn pushes along the pin", "4r1k1/8/8/8/8/8/4P3/4K3 w - -"},
        {"check by a knight", "4k3/8/8/8/8/3n4/8/R3K2R w KQ -"},
        {"check by a pawn", "4k3/8/8/8/8/8/3p4/4K3 w - -"},
        {"check by a slider, blocks and captures", "4k3/8/8/8/1b6/8/3N1N2/R3K2R w KQ -"},
        {"double check", "4k3/8/8/8/1b6/3n4/8/R3K2R w KQ -"},
        {"kings side by side", "8/8/8/8/8/8/4k3/4K3 w - -"},
        {"en passant opening the rank", "7k/8/8/K2pP2q/8/8/8/8 w - d6"},
        {"en passant opening the rank, black", "8/8/8/8/k2Pp2Q/8/8/7K b - d3"},
        {"en passant opening a diagonal", "8/8/8/2KpP3/8/8/8/6bk w - d6"},
        {"en passant out of check", "8/8/8/2k5/3Pp3/8/8/7K b - d3"},
        {"en passant square not usable", "4k3/8/8/3pP3/8/8/8/4K3 b - d6"},
        {"castling through an attacked square", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"},
        {"castling, f1 attacked", "4k3/8/8/8/8/8/5r2/R3K2R w KQ -"},
        {"castling, d1 attacked, b1 attacked", "1r1rk3/8/8/8/8/8/8/R3K2R w KQ -"},
        {"castling in check", "4k3/8/8/8/8/8/4r3/R3K2R w KQ -"},
        {"castling next to the enemy king", "8/8/8/8/8/8/5k2/4K2R w K -"},
        {"castling, black", "r3k2r/8/8/8/8/8/8/2B1K1R1 b kq -"},
        {"promotions", "r3k3/1P4P1/8/8/8/8/1p4p1/R3K2N w Q -"},
        {"promotion out of a pin", "4k3/8/8/8/8/8/1p6/K1R5 b - -"},
        {"no king", "8/8/8/8/8/8/8/R3r3 w - -"},
        {"two white kings", "4k3/8/8/8/8/8/8/K3K2r w - -"},
        {"many queens", "QQQQkQQQ/8/8/8/8/8/8/qqqqKqqq w - -"},
        {"discovered and double check by a knight", "4k3/8/8/8/4N3/8/8/4R1K1 w - -"},
        {"discovered check by a pawn push", "7k/8/8/8/8/2P5/1B6/K7 w - -"},
        {"en passant giving a discovered check", "7k/8/8/3pP3/8/8/1B6/K7 w - d6"},
        {"en passant taking the checking pawn", "8/8/8/3pP3/4K3/8/8/7k w - d6"},
        {"promotion by capture giving check", "r3k3/1P6/8/8/8/8/8/4K3 w - -"},
        {"mate after the move", "6k1/5ppp/8/8/8/8/8/R5K1 w - -"},
        {"stalemate after the move", "k7/8/2Q5/8/8/8/8/7K w - -"},
        {"pinned knight beside a free one", "4k3/8/8/8/2N5/8/8/rN2K3 w - -"},
        {"pinned pieces of black, check behind them", "4k3/3p1n2/2B3Q1/8/8/8/8/4K3 b - -"},
        {"side not to move in check", "4k3/8/8/8/8/8/4r3/R3K3 b - -"},
    };
    for (const auto& c : cases) {
        TGenerator g;
        ASSERT_EQ(g.SetFEN(c.Fen), 1) << c.Name;
        std::string report;
        EXPECT_EQ(CompareAll(g, c.Name, report), 0) << report;
    }
}

TEST(LegalMove, AgreesWithTheGeneratorOverRandomGames) {
    std::mt19937 random(4242);
    int positions = 0;
    for (int game = 0; game < 60; ++game) {
        TGenerator g;
        ASSERT_EQ(g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"), 1);
        for (int ply = 0; ply < 160; ++ply) {
            std::string report;
            ASSERT_EQ(CompareAll(g, "game " + std::to_string(game) + " ply " + std::to_string(ply), report),
                      0)
                << report;
            ++positions;
            if (!vqtesting::PlayRandomMove(g, random)) break;
        }
    }
    EXPECT_GT(positions, 5000);
}

// Blocks read from damaged data: a slot cleared, moved or given to the other
// colour while the board still shows the piece, odd board values, pieces
// outside the lists. Either way the two agree.
TEST(LegalMove, AgreesWithTheGeneratorOnBlocksWhoseListsDisagree) {
    std::mt19937 random(77);
    int changed = 0;
    for (int game = 0; game < 30; ++game) {
        TGenerator g;
        ASSERT_EQ(g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"), 1);
        const int plies = 10 + static_cast<int>(random() % 60);
        for (int ply = 0; ply < plies && vqtesting::PlayRandomMove(g, random); ++ply) {}
        for (int n = 0; n < 8; ++n) {
            TGenerator damaged = g;
            TBoardBlock& b = damaged.BoardBlock();
            const int slot = static_cast<int>(random() % SlotCount);
            static constexpr std::uint8_t odd[] = {7, 9, 23, 25, BlockedValue};
            switch (random() % 5) {
                case 0:
                    b.Kinds[slot] = 0;
                    break;
                case 1:
                    b.Squares[slot] = static_cast<std::uint8_t>(random() % 128);
                    break;
                case 2: {
                    // The slot byte of a square points at a slot of the other colour.
                    const int sq = b.Squares[slot];
                    if (IsSquare(sq)) b.Board[sq + 8] = static_cast<std::uint8_t>(slot ^ 16);
                    break;
                }
                case 3: {
                    // A listed piece shown with a value no piece has (a
                    // castling rook's kind, a type with bit 8, a blocked square).
                    const int sq = b.Squares[slot];
                    if (IsSquare(sq)) b.Board[sq] = odd[random() % 5];
                    break;
                }
                default: {
                    // A piece the lists do not hold, or an odd value.
                    const int sq = static_cast<int>(random() % 128);
                    if (IsSquare(sq) && b.Board[sq] == 0)
                        b.Board[sq] =
                            random() % 3
                                ? static_cast<std::uint8_t>(1 + random() % 6 + (random() % 2) * BlackBit)
                                : odd[random() % 5];
                    break;
                }
            }
            ++changed;
            std::string report;
            EXPECT_EQ(
                CompareAll(damaged, "damaged " + std::to_string(game) + "/" + std::to_string(n), report), 0)
                << report;
        }
    }
    EXPECT_EQ(changed, 240);
}

// A lone enemy piece of each type on each square against a king on each
// square: the king's moves agree with the generator wherever the two stand.
TEST(LegalMove, AgreesWithTheGeneratorForEveryKingAndAttackerSquare) {
    int positions = 0;
    for (int king = 0; king < 128; ++king) {
        for (int at = 0; at < 128; ++at) {
            if (!IsSquare(king) || !IsSquare(at) || at == king) continue;
            for (int type = ptPawn; type <= ptQueen; ++type) {
                if (type == ptPawn && (SquareRank(at) == 0 || SquareRank(at) == 7)) continue;
                TBoardBlock block{};
                block.Board[king] = ptKing;
                block.Board[at] = static_cast<std::uint8_t>(type | BlackBit);
                for (const int corner : {0x77, 0x70, 0x07, 0x00}) {
                    if (corner != king && corner != at) {
                        block.Board[corner] = ptKing | BlackBit;
                        break;
                    }
                }
                ASSERT_TRUE(BuildPieceLists(block, 0));
                TGenerator g;
                g.BoardBlock() = block;
                std::string report;
                ASSERT_EQ(CompareAll(g, "lone " + std::to_string(type), report), 0) << report;
                ++positions;
            }
        }
    }
    EXPECT_EQ(positions, 64 * 63 * 4 + 64 * 48 - 48);
}

}  // namespace
}  // namespace vqchess
