// Every legal KQK, KRK and KPK position in both colours and with either side
// to move: the binder's value equals a direct probe of the Gaviota prober
// with the real colours. For KQK and KRK the values also agree move by move:
// a win is one ply longer than its best child's loss, and every child of a
// loss wins, the slowest one ply sooner. This catches packing and
// colour-swap faults that a handful of positions would miss.
#include <gtest/gtest.h>

#include <gtb-probe.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "chess/TGenerator.h"
#include "engines/TTableBases.h"
#include "engines/tests/TbFixture.h"
#include "testing/RequireTool.h"

namespace {

using namespace vqengines;

constexpr int kNone = kTbNoValue;

int File(int sq) {
    return sq & 7;
}
int Rank(int sq) {
    return sq >> 3;
}
bool Adjacent(int a, int b) {
    return a != b && std::abs(File(a) - File(b)) <= 1 && std::abs(Rank(a) - Rank(b)) <= 1;
}

// A queen or rook on `from` attacks `to`; `blocker` stands in the way when
// it lies between them.
bool Attacks(int type, int from, int to, int blocker) {
    if (from == to) return false;
    const int df = File(to) - File(from);
    const int dr = Rank(to) - Rank(from);
    if (type == tb_PAWN) return dr == 1 && std::abs(df) == 1;  // a white pawn
    const bool straight = df == 0 || dr == 0;
    const bool diagonal = std::abs(df) == std::abs(dr);
    if (!(straight || (type == tb_QUEEN && diagonal))) return false;
    const int sf = (df > 0) - (df < 0);
    const int sr = (dr > 0) - (dr < 0);
    for (int f = File(from) + sf, r = Rank(from) + sr; f != File(to) || r != Rank(to); f += sf, r += sr)
        if (r * 8 + f == blocker) return false;
    return true;
}

// Values of one table, White the stronger side: [stm][white king][piece][black king].
struct TValues {
    std::vector<std::int32_t> V = std::vector<std::int32_t>(2 * 64 * 64 * 64, kNone);
    std::int32_t& At(int stm, int wk, int x, int bk) {
        return V[static_cast<std::size_t>(((stm * 64 + wk) * 64 + x) * 64 + bk)];
    }
};

// Legal: three squares, kings apart, the side not to move not in check.
bool Legal(int type, int stm, int wk, int x, int bk) {
    if (wk == x || wk == bk || x == bk || Adjacent(wk, bk)) return false;
    if (type == tb_PAWN && (Rank(x) == 0 || Rank(x) == 7)) return false;
    return stm == 1 || !Attacks(type, x, bk, wk);
}

int Probe(int stm, const unsigned* first, const unsigned* second, const unsigned char* firstPieces,
          const unsigned char* secondPieces, bool firstIsWhite) {
    unsigned info = 0;
    unsigned plies = 0;
    const bool ok = firstIsWhite ? tb_probe_hard(static_cast<unsigned>(stm), tb_NOSQUARE, tb_NOCASTLE, first,
                                                 second, firstPieces, secondPieces, &info, &plies)
                                 : tb_probe_hard(static_cast<unsigned>(stm), tb_NOSQUARE, tb_NOCASTLE, second,
                                                 first, secondPieces, firstPieces, &info, &plies);
    if (!ok || (info != tb_DRAW && info != tb_WMATE && info != tb_BMATE)) return kNone;
    if (info == tb_DRAW) return 0;
    const int value = 32000 - static_cast<int>(plies);
    return (info == tb_WMATE) == (stm == 0) ? value : -value;
}

// Places the three pieces on a board that holds nothing else; the binder
// reads the board, the side to move and the en-passant square.
void Place(vqchess::TGenerator& g, int stm, int strongKing, int piece, int weakKing, int pieceType,
           bool whiteStrong) {
    vqchess::TBoardBlock& b = g.BoardBlock();
    for (int sq = 0; sq < 128; ++sq) b.Board[sq] = 0;
    const int strong = whiteStrong ? 0 : vqchess::BlackBit;
    const int weak = whiteStrong ? vqchess::BlackBit : 0;
    auto at = [](int sq64) { return vqchess::MakeSquare(sq64 & 7, sq64 >> 3); };
    b.Board[at(strongKing)] = static_cast<std::uint8_t>(vqchess::ptKing | strong);
    b.Board[at(piece)] = static_cast<std::uint8_t>(pieceType | strong);
    b.Board[at(weakKing)] = static_cast<std::uint8_t>(vqchess::ptKing | weak);
    b.EnPassant = 0;
    g.SetSideToMove(stm);
}

class TableBaseSweepTest : public ::testing::TestWithParam<int> {};

TEST_P(TableBaseSweepTest, EveryPositionAgreesWithTheProberAndItsChildren) {
    if (!vqtesting::RequireInstalled({tbtest::kTableFolder + "kqk.gtb.cp4"}, false)) return;
    const int type = GetParam();  // tb_QUEEN or tb_ROOK; the chess model's types are the same numbers
    TTableBases tables(tbtest::Library(), 2, tbtest::kTableFolder);
    ASSERT_EQ(tables.State(), TTableBases::tsOk);
    TValues values;
    vqchess::TGenerator g;
    int checked = 0;
    int mismatches = 0;
    const unsigned char strongPieces[] = {tb_KING, static_cast<unsigned char>(type), tb_NOPIECE};
    const unsigned char weakPieces[] = {tb_KING, tb_NOPIECE};
    for (int stm = 0; stm < 2; ++stm)
        for (int wk = 0; wk < 64; ++wk)
            for (int x = 0; x < 64; ++x)
                for (int bk = 0; bk < 64; ++bk) {
                    if (!Legal(type, stm, wk, x, bk)) continue;
                    const unsigned strong[] = {static_cast<unsigned>(wk), static_cast<unsigned>(x),
                                               tb_NOSQUARE};
                    const unsigned weak[] = {static_cast<unsigned>(bk), tb_NOSQUARE};
                    const int direct = Probe(stm, strong, weak, strongPieces, weakPieces, true);
                    values.At(stm, wk, x, bk) = direct;
                    // The same position colour-swapped: ranks mirrored, Black
                    // the stronger side, the other side to move.
                    const unsigned mirrored[] = {static_cast<unsigned>(wk ^ 56),
                                                 static_cast<unsigned>(x ^ 56), tb_NOSQUARE};
                    const unsigned weakMirrored[] = {static_cast<unsigned>(bk ^ 56), tb_NOSQUARE};
                    const int directSwapped =
                        Probe(1 - stm, mirrored, weakMirrored, strongPieces, weakPieces, false);
                    int score = 0;
                    Place(g, stm, wk, x, bk, type, true);
                    const bool found = tables.ProbePosition(g, score);
                    int swappedScore = 0;
                    Place(g, 1 - stm, wk ^ 56, x ^ 56, bk ^ 56, type, false);
                    const bool swappedFound = tables.ProbePosition(g, swappedScore);
                    ++checked;
                    if (direct == kNone || !found || score != direct || !swappedFound ||
                        swappedScore != directSwapped || directSwapped != direct) {
                        if (++mismatches <= 5)
                            ADD_FAILURE()
                                << "stm " << stm << " K" << wk << " X" << x << " k" << bk << ": direct "
                                << direct << ", binder " << score << ", swapped direct " << directSwapped
                                << ", swapped binder " << swappedScore;
                    }
                }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(checked, 300000);
    if (type == tb_PAWN) return;  // its children leave the table when the pawn promotes

    // Move by move: children of White (king and piece moves) and of Black
    // (king moves, taking the piece is a draw).
    int inconsistent = 0;
    for (int stm = 0; stm < 2; ++stm)
        for (int wk = 0; wk < 64; ++wk)
            for (int x = 0; x < 64; ++x)
                for (int bk = 0; bk < 64; ++bk) {
                    if (!Legal(type, stm, wk, x, bk)) continue;
                    const int v = values.At(stm, wk, x, bk);
                    int best = -100000;  // the best child value for the mover
                    int children = 0;
                    auto child = [&](int childValue) {
                        const int forMover = childValue == kNone ? kNone : -childValue;
                        best = std::max(best, forMover);
                        ++children;
                    };
                    if (stm == 0) {
                        for (int to = 0; to < 64; ++to) {
                            if (Adjacent(wk, to) && to != x && !Adjacent(to, bk))
                                child(values.At(1, to, x, bk));
                            if (to != x && to != wk && to != bk && Attacks(type, x, to, wk))
                                child(values.At(1, wk, to, bk));
                        }
                    } else {
                        for (int to = 0; to < 64; ++to) {
                            if (!Adjacent(bk, to) || to == wk || Adjacent(to, wk)) continue;
                            if (to == x) {
                                child(0);  // the piece taken: bare kings
                                continue;
                            }
                            if (Attacks(type, x, to, wk == to ? -1 : wk)) continue;
                            child(values.At(0, wk, x, to));
                        }
                    }
                    bool ok = true;
                    if (v > 0) ok = children > 0 && best == v + 1;
                    if (v < 0 && v > -32000) ok = children > 0 && best == v - 1;
                    if (v == -32000) ok = children == 0;
                    if (v == 0) ok = children == 0 || best == 0;
                    if (!ok && ++inconsistent <= 5)
                        ADD_FAILURE() << "stm " << stm << " K" << wk << " X" << x << " k" << bk << ": value "
                                      << v << ", best child " << best;
                }
    EXPECT_EQ(inconsistent, 0);
}

// KPK adds the pawns' direction to the colour swap.
INSTANTIATE_TEST_SUITE_P(QueenRookPawn, TableBaseSweepTest,
                         ::testing::Values(int{tb_QUEEN}, int{tb_ROOK}, int{tb_PAWN}));

}  // namespace
