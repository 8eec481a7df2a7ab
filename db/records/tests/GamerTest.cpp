// The game replayers: the base replayer's element table and hook order, and
// the criterion replayer's castling rights, en-passant square and verdicts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/core/MoveCode.h"
#include "db/records/chess/TCodeBoard.h"
#include "db/records/chess/TCritGamer.h"
#include "db/records/chess/TGamer.h"
#include "db/records/chess/TPosMatch.h"
#include "db/records/tests/ChessSearchTestUtil.h"

namespace vqdb {
namespace {

// Logs every hook call.
class TLoggingGamer : public TGamer {
public:
    // Entries stand in call order. Tests clear the log after set-up moves, so that an exact
    // comparison covers one move.
    std::vector<std::string> log;
    // Logs first, then lets the base do the work. This hook and PutPiece forward because the tests
    // read Codes() afterwards; the other hooks only log.
    void ClearSquare(int square) override {
        log.push_back("clear " + std::to_string(square));
        TGamer::ClearSquare(square);
    }
    void PutPiece(int entry) override {
        log.push_back("put " + std::to_string(entry));
        TGamer::PutPiece(entry);
    }
    void PieceMoved(int entry, int offset) override {
        log.push_back("moved " + std::to_string(entry) + " " + std::to_string(offset));
    }
    // The suffix tells a removal on the move's own destination ("removed 52 dest") from that of a
    // pawn taken en passant on another square ("removed 67").
    void PieceRemoved(int square) override {
        log.push_back("removed " + std::to_string(square) + (DestinationFlag() ? " dest" : ""));
    }
    void PiecePlaced(int square, int type) override {
        log.push_back("placed " + std::to_string(square) + " " + std::to_string(type));
    }
    void ClearEnPassant() override { log.push_back("ep"); }
    void SideSwitched() override { log.push_back("side"); }
};

// The delta is narrowed to a byte, and squares are added modulo the board: 0x60 means two ranks
// down, as 0x63 + 0x60 = 0xC3, and masked with 0x77 that is 0x43.
std::uint8_t Code(int side, int slot, int delta) {
    return static_cast<std::uint8_t>(TableCode(side, slot, static_cast<std::uint8_t>(delta)));
}

TEST(Gamer, ExecuteMoveTable) {
    TLoggingGamer g;
    const std::uint8_t e2e4[] = {Code(0, 4, 0x20)};
    EXPECT_EQ(g.ExecuteMove(e2e4, 1), 1);
    // Entry 4 goes from 20 (0x14) to 52 (0x34). The removal on the destination is reported for a
    // quiet move too, after the start square is cleared and before the piece is put down.
    EXPECT_EQ(g.log,
              (std::vector<std::string>{"ep", "moved 4 32", "clear 20", "removed 52 dest", "put 4", "side"}));
    // A White piece is 16384 shifted right by its type, so a pawn (1) is 8192; the vacated square
    // holds 32768.
    EXPECT_EQ(g.Codes()[0x34], 16384u >> 1);
    EXPECT_EQ(g.Codes()[0x14], 32768u);
    EXPECT_EQ(g.SideToMove(), 1);

    // Black's queen-side castling: king e8 -> c8, then rook a8 -> d8.
    g.log.clear();
    const std::uint8_t castle[] = {kCodeLongCastling};
    EXPECT_EQ(g.ExecuteMove(castle, 1), 1);
    // One byte makes two moves, but the en-passant and side hooks fire once around both. Black's
    // entries start at 18, so slot 15 is entry 33. Offset 6 is two files left: 0x74 + 6 = 0x7A,
    // masked with 0x77 gives 0x72.
    EXPECT_EQ(g.log,
              (std::vector<std::string>{"ep", "moved 33 6", "clear 116", "removed 114 dest", "put 33",
                                        "moved 30 3", "clear 112", "removed 115 dest", "put 30", "side"}));
    EXPECT_EQ(g.GetPieceList().Square(33), 0x72);
    EXPECT_EQ(g.GetPieceList().Square(30), 0x73);
    EXPECT_EQ(g.Codes()[0x72], 64u >> 6);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> element;
        // The expected return value: the bytes consumed, 0 at the end of the game, -1 for a
        // refused element.
        int bytes;
    } cases[] = {
        {"null move", {kCodeNullMove}, 1},           {"end of game", {kCodeEnd}, 0},
        {"branch start", {kCodeVariationStart}, -1}, {"code 255", {255}, -1},
        {"cut short", {kCodeSlotMove}, -1},          {"empty slot", {Code(0, 16, 0x10)}, -1},
    };
    for (const Case& c : cases) {
        // A fresh replayer for each case, so that White is to move and the log is empty.
        TLoggingGamer h;
        EXPECT_EQ(h.ExecuteMove(c.element.data(), c.element.size()), c.bytes) << c.name;
        // The en-passant hook comes before the element is judged, so even a refused one logs it.
        EXPECT_EQ(h.log.front(), "ep") << c.name;
        // Of these cases the null move alone consumes a byte, and it alone passes the turn.
        EXPECT_EQ(h.SideToMove(), c.bytes == 1 ? 1 : 0) << c.name;
    }
}

TEST(Gamer, PromotionEnPassantAndPosition) {
    // A White pawn on a7 takes the knight on b8 and becomes a queen.
    TLoggingGamer g;
    TPieceList list = InitialPieceList();
    // Black's first two pawns go, which frees a7 for the White pawn set there next.
    list.Clear(18 + 0);
    list.Clear(18 + 1);
    list.Set(0, 0x60, kPawn);
    g.SetPosition(list);
    // Three bytes: the promotion code, the pawn's move, and the new piece with its type in the top
    // three bits and its slot below: 5 << 5 | 16 = 176, a queen in slot 16.
    const std::uint8_t promotion[] = {kCodePromotion, Code(0, 0, DeltaOf(0x60, 0x71)),
                                      static_cast<std::uint8_t>(5 << 5 | 16)};
    EXPECT_EQ(g.ExecuteMove(promotion, 3), 3);
    // The queen gets a slot of its own, 16, which is empty in the initial list, instead of taking
    // over the pawn's slot 0.
    EXPECT_EQ(g.GetPieceList().Square(16), 0x71);
    EXPECT_EQ(g.GetPieceList().Type(16), kQueen);
    EXPECT_EQ(g.Codes()[0x71], 16384u >> 5) << "the board shows the queen";
    EXPECT_EQ(g.log.back(), "side");
    EXPECT_EQ(g.log[g.log.size() - 2], "placed 113 5");

    // Black d7-d5 beside the White pawn on e5, then e5xd6 en passant.
    TLoggingGamer e;
    TPieceList l2 = InitialPieceList();
    l2.Set(4, 0x44, kPawn);  // White e5
    e.SetPosition(l2);
    // The null move hands the turn to Black, whose double step has to come directly before the
    // capture.
    const std::uint8_t null[] = {kCodeNullMove};
    EXPECT_EQ(e.ExecuteMove(null, 1), 1);
    const std::uint8_t d7d5[] = {Code(1, 3, 0x60)};
    EXPECT_EQ(e.ExecuteMove(d7d5, 1), 1);
    e.log.clear();
    const std::uint8_t ep[] = {kCodeEnPassant, Code(0, 4, DeltaOf(0x44, 0x53))};
    EXPECT_EQ(e.ExecuteMove(ep, 2), 2);
    // The taken pawn goes last, after the capturing pawn is put down. Its square joins the rank
    // left and the file reached: 0x40 and 3 give 0x43, which is 67.
    EXPECT_EQ(e.log, (std::vector<std::string>{"ep", "moved 4 23", "clear 68", "removed 83 dest", "put 4",
                                               "removed 67", "clear 67", "side"}));

    TLoggingGamer p;
    std::vector<std::uint8_t> position(kPositionElementBytes, 0);
    position[0] = kCodePosition;
    std::copy(InitialPieceList().bytes.begin(), InitialPieceList().bytes.end(), position.begin() + 1);
    // The side to move follows the code byte and the piece list; 1 is Black.
    position[1 + kPieceListBytes] = 1;
    EXPECT_EQ(p.ExecuteMove(position.data(), position.size()), 77);
    EXPECT_EQ(p.SideToMove(), 1);
    // One byte less than the full 77 is refused, not read in part.
    EXPECT_EQ(p.ExecuteMove(position.data(), 76), -1) << "cut short";
}

class CritGamerTest : public ::testing::Test {
protected:
    // The lookup tables are filled before a test builds its first criterion.
    void SetUp() override {
        InitPieceIndexTable();
        InitMaterialMaskTable();
    }
    // A criterion for the board after the moves, White to move when the
    // count is even.
    void Want(const test::Board& board, int side) {
        // Replaces the criterion, the matcher and the image together. A test must therefore set
        // image_.list and the matcher's board after this call, or they are lost.
        crit_ = test::ChessCrit();
        test::SetExactMasks(*crit_, board);
        crit_->SetRestInfo(1, 0, 0, 0, side, 1);
        // The masks and the side are set before Prepare, and the matcher is built on the prepared
        // criterion.
        crit_->Prepare();
        match_ = std::make_unique<TPosMatch>(*crit_);
        match_->Reset();
        image_.Reset();
    }
    int Play(TCritGamer& g, std::initializer_list<std::uint8_t> bytes) {
        const std::vector<std::uint8_t> v(bytes);
        return g.ApplyMove(v.data(), v.size());
    }

    // Declared before match_, which is built on it, so that it is destroyed after it.
    std::unique_ptr<TDbChessFieldCrit> crit_;
    std::unique_ptr<TPosMatch> match_;
    TCodeBoard image_;
};

TEST_F(CritGamerTest, StateMatchesWithoutWantedRights) {
    Want(test::BoardOfFen(test::kStartFen), 1);
    TCritGamer g;
    g.Setup(*match_, image_, 0, 0);
    // 2 means that the board fits while castling rights are still held; compare the 1 below, where
    // none are left.
    EXPECT_EQ(g.StateMatches(), 2) << "all rights held at the start";
    // Without the e-pawns the kings walk out and back: every right lost,
    // the wanted position again.
    TPieceList open = InitialPieceList();
    // Both e-pawns go (entries 4 and 22), which opens e2 and e7 for the kings.
    open.Clear(4);
    open.Clear(18 + 4);
    std::int8_t board[128];
    PieceListToBoard(open, board);
    test::Board want{};
    std::copy(board, board + 128, want.begin());
    Want(want, 1);
    image_.list = open;
    // The matcher and the image must describe the same board before the replayer is set up on
    // them.
    match_->SetBoard(board, 0);
    TCritGamer none;
    none.Setup(*match_, image_, 0, 0);
    // Slot 15 is the king. 0x10 is one rank up and 0x70 one rank down, so the four moves are Ke2,
    // Ke7, Ke1 and Ke8.
    EXPECT_EQ(Play(none, {Code(0, 15, 0x10)}), 1);
    EXPECT_EQ(Play(none, {Code(1, 15, 0x70)}), 1);
    EXPECT_EQ(Play(none, {Code(0, 15, 0x70)}), 1);
    EXPECT_EQ(Play(none, {Code(1, 15, 0x10)}), 1);
    EXPECT_EQ(none.Castling(), 0);
    EXPECT_EQ(none.StateMatches(), 1) << "no rights, no en-passant square";
}

TEST_F(CritGamerTest, EnPassantSquareAndCapturedCornerRook) {
    struct Case {
        const char* name;
        int blackPawnSquare;  // -1 none
        // The expected square behind the double step, e3 (0x24), or 0 when no enemy pawn stands
        // beside e4 to use it.
        std::uint8_t ep;
    } cases[] = {
        {"no pawn beside", -1, 0},
        {"pawn on d4", 0x33, 0x24},
        {"pawn on f4", 0x35, 0x24},
        {"pawn on c4", 0x32, 0},
    };
    for (const Case& c : cases) {
        TPieceList list = InitialPieceList();
        // Moves Black's first pawn there, so the number of pawns stays the same.
        if (c.blackPawnSquare >= 0) list.Set(18 + 0, static_cast<std::uint8_t>(c.blackPawnSquare), kPawn);
        std::int8_t board[128];
        PieceListToBoard(list, board);
        test::Board want{};
        std::copy(board, board + 128, want.begin());
        Want(want, 1);
        image_.list = list;
        match_->SetBoard(board, 0);
        TCritGamer g;
        g.Setup(*match_, image_, 15, 0);
        EXPECT_EQ(Play(g, {Code(0, 4, 0x20)}), 1) << c.name;
        EXPECT_EQ(g.EnPassant(), c.ep) << c.name;
        EXPECT_EQ(g.GetSideToMove(), 1) << c.name;
    }

    // A White knight takes the rook on h8: Black's king-side right goes.
    TPieceList list = InitialPieceList();
    list.Set(9, 0x56, kKnight);  // g6
    std::int8_t board[128];
    PieceListToBoard(list, board);
    test::Board want{};
    std::copy(board, board + 128, want.begin());
    Want(want, 1);
    image_.list = list;
    match_->SetBoard(board, 0);
    TCritGamer g;
    g.Setup(*match_, image_, 0, 0);
    // 0x56 + 0x21 = 0x77, the corner h8.
    EXPECT_EQ(Play(g, {Code(0, 9, 0x21)}), 1);
    EXPECT_EQ(g.Castling(), 15 & ~TCritGamer::kBlackShort);
    EXPECT_EQ(match_->CodeAt(0x77), WhiteCode(kKnight)) << "the capture reached the matching state";
    g.PushState();
    EXPECT_EQ(Play(g, {Code(1, 15, 0x01)}), 1);
    // The king's step to f8 takes both Black rights; the 3 left over are White's two bits.
    EXPECT_EQ(g.Castling(), 3);
    g.PopState();
    // Popping brings back the rights and the side as they were when pushed, after the capture on
    // h8.
    EXPECT_EQ(g.Castling(), 15 & ~TCritGamer::kBlackShort);
    EXPECT_EQ(g.GetSideToMove(), 1);
}

}  // namespace
}  // namespace vqdb
