// Move lists, the start position and board copies.
#include "chess/TRules.h"

#include <gtest/gtest.h>

#include <vector>

#include "chess/tests/GameTexts.h"

namespace vqchess {
namespace {

using test::Sq;

// Keeps list order, so a comparison of two results checks the order of the moves as well as every
// bit of them.
std::vector<std::uint32_t> Words(const TRules& r) {
    std::vector<std::uint32_t> words;
    for (const TMoveCode m : r.Moves()) words.push_back(m.Word);
    return words;
}

TEST(TRules, SeventhRankPawnWithCaptureGivesEightRecords) {
    TRules r;
    ASSERT_EQ(r.SetFEN("r3k3/1P6/8/8/8/8/8/4K3 w - -"), 1);
    r.GenerateMoves(PieceTypeBit(ptPawn));
    // All eight records share 0x61, the from square b7. The top byte carries 0x40 on the four
    // captures only, and its low digit runs 2 to 5 over N, B, R, Q.
    const std::vector<std::uint32_t> expected = {
        // b7xa8 = N, B, R, Q (capture), then b7-b8 = N, B, R, Q
        0x42610078, 0x43610078, 0x44610078, 0x45610078, 0x02610079, 0x03610079, 0x04610079, 0x05610079,
    };
    EXPECT_EQ(Words(r), expected);
}

TEST(TRules, MoveOrderFollowsSlotsAndDirections) {
    TRules r;
    ASSERT_EQ(r.SetFEN("4k3/8/8/8/8/8/8/R3K2R w KQ -"), 1);
    r.GenerateMoves(PieceTypeBit(ptKing));
    // Stops the test before Move(0) and Move(1) could index past a short list.
    ASSERT_GE(r.MoveCount(), 2);
    EXPECT_EQ(MoveToText(r.Move(0)), "0-0-0");
    EXPECT_EQ(MoveToText(r.Move(1)), "0-0");
    r.GenerateMoves();
    // Ten moves for the a1 rook, nine for the h1 rook, five king steps and two castlings make 26.
    EXPECT_EQ(r.MoveCount(), 26);
    EXPECT_EQ(MoveFromSquare(r.Move(0)), Sq("a1"));  // rook slot 12 before rook 13 and the king
    EXPECT_EQ(MoveFromSquare(r.Move(r.MoveCount() - 1)), Sq("e1"));
}

TEST(TRules, CastlingLists) {
    // Each row lists queen side before king side, since the texts are compared by index. In the
    // last row the knight on b1 alone rules out 0-0-0, though the king would not cross that
    // square; the one on g1 rules out 0-0.
    struct {
        const char* Fen;
        std::vector<const char*> Texts;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", {"0-0-0", "0-0"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", {"0-0-0", "0-0"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w K -", {"0-0"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - -", {}},
        {"4r1k1/8/8/8/8/8/8/R3K2R w KQ -", {}},        // in check
        {"5rk1/8/8/8/8/8/8/R3K2R w KQ -", {"0-0-0"}},  // f1 attacked
        {"r3k2r/8/8/8/8/8/8/RN2K1NR w KQ -", {}},
    };
    for (const auto& c : cases) {
        TRules r;
        ASSERT_EQ(r.SetFEN(c.Fen), 1);
        r.GenerateCastlingMoves();
        ASSERT_EQ(r.MoveCount(), static_cast<int>(c.Texts.size())) << c.Fen;
        for (int i = 0; i < r.MoveCount(); ++i) {
            EXPECT_EQ(MoveToText(r.Move(i)), c.Texts[static_cast<std::size_t>(i)]) << c.Fen;
            EXPECT_EQ(MovePieceType(r.Move(i)), ptKing);
        }
    }
}

TEST(TRules, MovesToATargetAppendAndTheListGrows) {
    TRules r;
    ASSERT_EQ(r.SetFEN("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - -"), 1);
    r.GenerateMoves();
    ASSERT_EQ(r.MoveCount(), 218);
    const std::vector<std::uint32_t> all = Words(r);
    // A move has one target square, so asking for every square in turn must yield the same 218
    // moves again, appended after the first 218.
    for (int sq = 0; sq < 128; ++sq)
        if (IsSquare(sq)) r.GenerateMovesTo(AllPieceTypes, sq);
    ASSERT_EQ(r.MoveCount(), 436);
    const std::vector<std::uint32_t> words = Words(r);
    EXPECT_TRUE(std::equal(all.begin(), all.end(), words.begin()));
    // The appended half is grouped by target square, not by piece, so both halves are sorted
    // before they are compared.
    std::vector<std::uint32_t> sortedAll = all, sortedAppended(words.begin() + 218, words.end());
    std::sort(sortedAll.begin(), sortedAll.end());
    std::sort(sortedAppended.begin(), sortedAppended.end());
    EXPECT_EQ(sortedAll, sortedAppended);

    // GenerateMoves starts the list afresh, dropping the 436 entries, while GenerateMovesTo adds
    // to what is there. Each knight has four moves, including the captures on a2 and b2.
    r.GenerateMoves(PieceTypeBit(ptKnight));
    r.GenerateMovesTo(PieceTypeBit(ptQueen), Sq("h1"));
    EXPECT_EQ(r.MoveCount(), 8 + 2);  // the knights' moves, then Qh4 and Qf3 to h1
}

TEST(TRules, StartPositions) {
    TRules r;
    r.ResetStart();
    r.RestoreStart();
    EXPECT_EQ(r.BoardBlock(), InitialBoardBlock());
    EXPECT_EQ(r.StartBlock().SetUp, 0);

    TGenerator setUp;
    ASSERT_EQ(setUp.SetFEN("4k3/8/8/8/3pP3/8/8/4K3 b - e3"), 1);
    // A nonzero value first, so that the zero expected below shows that taking over a new start
    // clears the byte.
    r.SetExtraGameByte(7);
    r.SetStartFromGenerator(setUp);
    EXPECT_EQ(r.StartBlock().StartPly(), 1);
    EXPECT_EQ(r.StartBlock().SetUp, 1);
    EXPECT_EQ(r.StartBlock().EnPassant, Sq("e3"));
    EXPECT_EQ(r.ExtraGameByte(), 0);

    // The en passant capture changes both pawns and the side to move, so RestoreStart has real
    // work to undo.
    r.MakeMove(r.BuildMove(ptPawn, Sq("d4"), Sq("e3")));
    r.RestoreStart();
    EXPECT_EQ(r.BoardBlock(), setUp.BoardBlock());

    TRules copy;
    // Unlike SetStartFromGenerator, AssignPositionFrom carries this byte over along with the start
    // block and the board.
    r.SetExtraGameByte(3);
    copy.AssignPositionFrom(r);
    EXPECT_EQ(copy.StartBlock(), r.StartBlock());
    EXPECT_EQ(copy.BoardBlock(), r.BoardBlock());
    EXPECT_EQ(copy.ExtraGameByte(), 3);
}

TEST(TRules, StartBlockLayout) {
    TStartBlock block{};
    // The two bytes of 0x1234 differ, so a swapped order would show: the low byte belongs at
    // offset 66, the high byte at 67.
    block.SetStartPly(0x1234);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
    EXPECT_EQ(bytes[66], 0x34);
    EXPECT_EQ(bytes[67], 0x12);
    EXPECT_EQ(block.StartPly(), 0x1234);
}

TEST(TRules, SaveAndRestoreBoard) {
    TRules r;
    ASSERT_EQ(r.SetFEN("r3k2r/8/8/8/5p2/8/4P3/R3K2R w KQkq -"), 1);
    r.MakeMove(r.BuildMove(ptPawn, Sq("e2"), Sq("e4")));
    ASSERT_EQ(r.BoardBlock().EnPassant, Sq("e3"));
    const TBoardBlock before = r.BoardBlock();
    auto heap = r.SaveBoard();
    // The capture uses up the en passant square and the king move ends White's castling rights, so
    // the restore must bring back state beyond the pieces.
    r.MakeMove(r.BuildMove(ptPawn, Sq("f4"), Sq("e3")));
    r.MakeMove(r.BuildMove(ptKing, Sq("e1"), Sq("g1")));
    ASSERT_NE(r.BoardBlock(), before);
    r.RestoreBoard(std::move(heap));
    EXPECT_EQ(r.BoardBlock(), before);
    EXPECT_EQ(r.GetFEN(), "r3k2r/8/8/8/4Pp2/8/8/R3K2R b KQkq e3");
    // A null block leaves the board as it is.
    r.RestoreBoard(nullptr);
    EXPECT_EQ(r.BoardBlock(), before);
}

}  // namespace
}  // namespace vqchess
