// Move index codes: every legal move of a tree of positions codes and
// decodes back to itself, and the fixed codes of known positions.
#include "chess/TRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "chess/tests/GameTexts.h"

namespace vqchess {
namespace {

using test::Sq;

// Number of bits of the type prefix in a code, read from bit 0 as a reader
// of packed lines would: 2 bits, then up to two more while they are 1.
int PrefixBits(std::uint32_t code) {
    if ((code & 3) != 3) return 2;
    if (!(code & 4)) return 3;
    return 4;
}

void CheckIndexes(TRules& position, int depth, const std::string& path, int& checked) {
    position.GenerateMoves();
    const std::vector<TMoveCode> moves(position.Moves().begin(), position.Moves().end());
    std::set<std::pair<int, int>> seen;  // (type, index)
    for (const TMoveCode m : moves) {
        const int type = MoveMovingPieceType(m);
        int total = 0;
        const int index = position.FindMoveIndex(m, total);
        ASSERT_GE(index, 0) << path << MoveToText(m);
        ASSERT_LT(index, total) << path << MoveToText(m);
        EXPECT_TRUE(seen.insert({type, index}).second) << path << MoveToText(m) << " index taken twice";
        if (type != ptPawn) {
            EXPECT_EQ(position.CountPieceMoves(type), total);
        }
        EXPECT_EQ(position.MoveFromIndex(type, index, false), m) << path << MoveToText(m);

        const std::uint32_t code = position.MoveIndexCode(m);
        const int bits = static_cast<int>(code >> 12);
        const int prefix = PrefixBits(code);
        EXPECT_EQ(bits, prefix + IndexBitWidth(total)) << path << MoveToText(m);
        EXPECT_EQ(static_cast<int>((code & 0xFFF) >> prefix), index) << path << MoveToText(m);
        ++checked;
    }
    if (depth <= 1) return;
    TBoardBlock saved;
    position.SaveBoard(saved);
    for (const TMoveCode m : moves) {
        position.MakeMove(m);
        CheckIndexes(position, depth - 1, path + MoveToText(m) + " ", checked);
        position.RestoreBoard(saved);
    }
}

TEST(MoveIndex, EveryLegalMoveRoundTrips) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    };
    int checked = 0;
    for (const char* fen : fens) {
        TRules position;
        ASSERT_EQ(position.SetFEN(fen), 1);
        CheckIndexes(position, 3, std::string(fen) + ": ", checked);
    }
    EXPECT_EQ(checked, 277949);  // perft 1 + 2 + 3 of the six positions
}

TEST(MoveIndex, KnownCodes) {
    TRules g;
    ASSERT_EQ(g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"), 1);
    EXPECT_EQ(g.MoveIndexCode(g.BuildMove(ptPawn, Sq("e2"), Sq("e4"))), 0x704Cu);
    EXPECT_EQ(g.MoveIndexCode(g.BuildMove(ptKnight, Sq("g1"), Sq("f3"))), 0x4009u);
    EXPECT_EQ(g.CountPieceMoves(ptPawn), 32);
    EXPECT_EQ(g.CountPieceMoves(ptKnight), 4);
    EXPECT_EQ(g.CountPieceMoves(ptKing), 2);  // the two castling slots of a king on e1

    ASSERT_EQ(g.SetFEN("k7/8/8/8/8/8/PP6/K7 w - -"), 1);  // one destination for the king
    int total = 0;
    EXPECT_EQ(g.FindMoveIndex(g.BuildMove(ptKing, Sq("a1"), Sq("b1")), total), 0);
    EXPECT_EQ(total, 1);
    EXPECT_EQ(g.MoveIndexCode(g.BuildMove(ptKing, Sq("a1"), Sq("b1"))), 0x400Fu);
}

TEST(MoveIndex, CastlingSlotsAndPromotionEntries) {
    TRules g;
    ASSERT_EQ(g.SetFEN("r3k2r/8/8/8/8/8/8/R3K2R b KQkq -"), 1);
    int total = 0;
    EXPECT_EQ(g.FindMoveIndex(g.BuildMove(ptKing, Sq("e8"), Sq("c8")), total), 0);
    EXPECT_EQ(g.FindMoveIndex(g.BuildMove(ptKing, Sq("e8"), Sq("g8")), total), 1);
    EXPECT_EQ(g.FindMoveIndex(g.BuildMove(ptKing, Sq("e8"), Sq("d8")), total),
              6);  // after +17,+15,-17,-15,+16,-16
    // a pawn before promotion: entry 4 * direction + (5 - piece)
    ASSERT_EQ(g.SetFEN("r1r1k3/1P6/8/8/8/8/P7/4K3 w - -"), 1);
    struct {
        int Type;
        const char* To;
        int Index;
    } cases[] = {
        {ptQueen, "b8", 4 + 0},
        {ptKnight, "b8", 4 + 3},
        {ptQueen, "c8", 4 + 4},
        {ptRook, "a8", 4 + 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g.FindMoveIndex(g.BuildMove(c.Type, Sq("b7"), Sq(c.To)), total), c.Index) << c.To << c.Type;
        EXPECT_EQ(total, 16);
    }
}

TEST(MoveIndex, IndexesPastTheTotalGiveNoMove) {
    TRules g;
    ASSERT_EQ(g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"), 1);
    EXPECT_EQ(g.MoveFromIndex(ptPawn, 32, true), NullMove);
    EXPECT_EQ(g.MoveFromIndex(ptPawn, -1, false), NullMove);
    EXPECT_EQ(g.CountPieceMoves(ptKnight), 4);
    EXPECT_EQ(g.MoveFromIndex(ptKnight, 4, false), NullMove);
    EXPECT_EQ(g.MoveFromIndex(ptKnight, 255, false), NullMove);
    EXPECT_EQ(g.MoveFromIndex(ptQueen, 0, false),
              NullMove);  // no queen move: lists of another type are not read
    EXPECT_EQ(g.MoveFromIndex(9, 0, false), NullMove);
    // a slot reserved for a move the board does not allow decodes to no move
    // when it would leave the board
    EXPECT_EQ(g.MoveFromIndex(ptPawn, 2, false), NullMove);  // a2 capturing toward the a-file
    int total = 0;
    EXPECT_EQ(g.FindMoveIndex(NullMove, total), -1);
    EXPECT_EQ(g.MoveIndexCode(g.BuildMove(ptRook, Sq("a1"), Sq("a5"))), 0u);
}

// Every square pair of the side's pieces: the index the counting search
// gives is the move's place in the lists CountPieceMoves fills (pawns: the
// index MoveFromIndex decodes back to the move), and the totals agree.
TEST(MoveIndex, SearchAgreesWithTheCountedLists) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -",
        "QQQ4k/QQQ5/QQQ5/8/8/8/1PPP2pp/4K2N w - -",
        "4k3/PPPPPPPP/8/2n1n3/8/2N1N3/pppppppp/4K3 b - -",
        "1k6/8/3B4/8/3b1R2/8/1K1r4/8 w - -",
    };
    for (const char* fen : fens) {
        TRules g;
        ASSERT_EQ(g.SetFEN(fen), 1) << fen;
        const int colour = g.SideToMove() == Black ? BlackBit : 0;
        for (int type = ptPawn; type <= ptKing; ++type) {
            const int count = g.CountPieceMoves(type);
            std::vector<std::pair<int, int>> lists;
            if (type != ptPawn)
                for (int i = 0; i < count; ++i) lists.emplace_back(g.IndexSource(i), g.IndexTarget(i));
            for (int from = 0; from < 128; ++from) {
                if (!IsSquare(from) || g.PieceAt(from) != (type | colour)) continue;
                for (int to = 0; to < 128; ++to) {
                    if (!IsSquare(to) || to == from) continue;
                    const bool promotes = type == ptPawn && (SquareRank(to) == 0 || SquareRank(to) == 7);
                    for (int piece = promotes ? ptKnight : type; piece <= (promotes ? ptQueen : type);
                         ++piece) {
                        const TMoveCode m = g.BuildMove(piece, from, to);
                        int total = -1;
                        const int index = g.FindMoveIndex(m, total);
                        EXPECT_EQ(total, count) << fen << " " << MoveToText(m);
                        if (type == ptPawn) {
                            if (index >= 0) {
                                EXPECT_EQ(g.MoveFromIndex(ptPawn, index, false), m) << fen;
                            }
                            continue;
                        }
                        const auto at = std::find(lists.begin(), lists.end(), std::pair{from, to});
                        const int listed = at == lists.end() ? -1 : static_cast<int>(at - lists.begin());
                        EXPECT_EQ(index, listed) << fen << " " << MoveToText(m);
                    }
                }
            }
            // The search leaves no list of another position behind for MoveFromIndex.
            for (int i = 0; i < count && type != ptPawn; ++i)
                EXPECT_EQ(g.MoveFromIndex(type, i, false),
                          g.BuildMove(type, lists[i].first, lists[i].second));
        }
    }
}

TEST(MoveIndex, DisambiguationOnDecode) {
    TRules g;
    ASSERT_EQ(g.SetFEN("4k3/8/8/8/8/8/8/1N2KN2 w - -"), 1);
    const int count = g.CountPieceMoves(ptKnight);
    for (int i = 0; i < count; ++i) {
        const TMoveCode m = g.MoveFromIndex(ptKnight, i, true);
        EXPECT_TRUE(MoveDisambiguationDone(m));
        if (MoveToSquare(m) == Sq("d2")) {
            EXPECT_TRUE(MoveNeedsFromFile(m)) << MoveToText(m);
        }
    }
}

}  // namespace
}  // namespace vqchess
