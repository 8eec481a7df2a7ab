// The board move decoder and the position path of the tree readers: each
// two-byte move form decoded and played on a board, and the path's nodes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "db/records/chess/TBoardMoveDecoder.h"
#include "db/records/trees/TPositionPath.h"

namespace vqdb {
namespace {

using TBoard = std::array<std::int8_t, 128>;

// Squares are numbered rank * 16 + file, so e2 is rank 1, file 4, 0x14; entries with bit 3 set lie
// off the board and stay 0. Positive codes are White's, negated ones Black's: 1 pawn, 2 knight, 3
// bishop, 4 rook, 5 queen, 6 king.
TBoard StartBoard() {
    TBoard b{};
    const std::int8_t back[8] = {4, 2, 3, 5, 6, 3, 2, 4};
    for (int f = 0; f < 8; ++f) {
        b[static_cast<std::size_t>(f)] = back[f];
        b[static_cast<std::size_t>(0x10 + f)] = 1;
        b[static_cast<std::size_t>(0x60 + f)] = -1;
        b[static_cast<std::size_t>(0x70 + f)] = static_cast<std::int8_t>(-back[f]);
    }
    return b;
}

// Each case is decoded twice from one position: DecodeWithTarget describes the move without
// playing it, then ApplyMove describes and plays it. Their first four bytes have to agree.
TEST(BoardMoveDecoder, DecodesAndPlaysEachForm) {
    // A board for castling, promotion and en passant: kings and rooks home,
    // pawns ready on both sides.
    TBoard special{};
    special[0x04] = 6, special[0x00] = 4, special[0x07] = 4;
    special[0x74] = -6, special[0x70] = -4, special[0x77] = -4;
    special[0x44] = 1, special[0x43] = -1;  // White e5, Black d5
    special[0x33] = -1, special[0x34] = 1;  // Black d4, White e4
    special[0x62] = 1, special[0x15] = -1;  // White c7, Black f2
    struct Case {
        const char* name;
        TBoard board;
        int side;
        TTwoByteMove move;
        // Filled as 1, piece code, from square, to square, target byte. A promotion carries the
        // new piece and not the pawn (c7-c8=N gives 2); a null move and the end marker carry piece
        // 0 and 255 for both squares.
        std::array<std::uint8_t, 5> record;              // with the target byte
        // An empty list means that the board must not change.
        std::vector<std::pair<int, std::int8_t>> after;  // squares after the move
    };
    // A first byte below 0x80 is the from square, with the to square in the second. Otherwise the
    // high nibble picks the form: 8 and 9 castle, A promotes, B captures en passant, C and D move
    // nothing. In 0xA5 0x56 Black's pawn goes from file 5 to file 6 and becomes a 5, a queen, so
    // 0x15 to 0x06. In 0xB3 0x44 the pawn on 0x44 lands on file 3, at 0x53. The side to move
    // supplies the ranks the bytes leave out.
    const std::vector<Case> cases = {
        {"White e2-e4", StartBoard(), 0, {0x14, 0x34}, {1, 1, 0x14, 0x34, 0}, {{0x14, 0}, {0x34, 1}}},
        {"Black Ng8-f6", StartBoard(), 1, {0x76, 0x55}, {1, 2, 0x76, 0x55, 0}, {{0x76, 0}, {0x55, -2}}},
        {"White short castling",
         special,
         0,
         {0x80, 0},
         {1, 6, 4, 6, 0},
         {{0x04, 0}, {0x07, 0}, {0x06, 6}, {0x05, 4}}},
        {"Black short castling",
         special,
         1,
         {0x80, 0},
         {1, 6, 116, 118, 0},
         {{0x74, 0}, {0x77, 0}, {0x76, -6}, {0x75, -4}}},
        {"White long castling",
         special,
         0,
         {0x90, 0},
         {1, 6, 4, 2, 129},
         {{0x04, 0}, {0x00, 0}, {0x02, 6}, {0x03, 4}}},
        {"Black long castling",
         special,
         1,
         {0x90, 0},
         {1, 6, 116, 114, 129},
         {{0x74, 0}, {0x70, 0}, {0x72, -6}, {0x73, -4}}},
        {"White c7-c8=N", special, 0, {0xA2, 0x22}, {1, 2, 0x62, 0x72, 129}, {{0x62, 0}, {0x72, 2}}},
        {"Black f2xg1=Q", special, 1, {0xA5, 0x56}, {1, 5, 0x15, 0x06, 129}, {{0x15, 0}, {0x06, -5}}},
        {"White e5xd6 e.p.",
         special,
         0,
         {0xB3, 0x44},
         {1, 1, 0x44, 0x53, 129},
         {{0x44, 0}, {0x53, 1}, {0x43, 0}}},
        {"Black d4xe3 e.p.",
         special,
         1,
         {0xB4, 0x33},
         {1, 1, 0x33, 0x24, 129},
         {{0x33, 0}, {0x24, -1}, {0x34, 0}}},
        {"a null move", StartBoard(), 0, {0xC0, 0}, {1, 0, 255, 255, 0}, {}},
        {"the end marker", StartBoard(), 1, {0xD0, 0}, {1, 0, 255, 255, 129}, {}},
    };
    for (const Case& k : cases) {
        TBoardMoveDecoder d;
        d.SetPosition(k.board.data(), k.side);
        std::uint8_t record[5] = {};
        d.DecodeWithTarget(k.move, record);
        EXPECT_EQ(std::vector<std::uint8_t>(record, record + 5),
                  std::vector<std::uint8_t>(k.record.begin(), k.record.end()))
            << k.name;
        // Decoding leaves the board and the side alone.
        EXPECT_EQ(std::memcmp(d.Board(), k.board.data(), 128), 0) << k.name;
        EXPECT_EQ(d.Side(), k.side) << k.name;
        std::uint8_t four[4] = {};
        d.ApplyMove(k.move, four);
        EXPECT_EQ(std::memcmp(four, record, 4), 0) << k.name;
        // The turn passes for every form, the null move and the end marker included.
        EXPECT_EQ(d.Side(), k.side ^ 1) << k.name;
        // Built from the whole starting board, so a stray write to a square outside the case's
        // list fails too.
        TBoard expected = k.board;
        for (const auto& [square, piece] : k.after) expected[static_cast<std::size_t>(square)] = piece;
        EXPECT_EQ(std::memcmp(d.Board(), expected.data(), 128), 0) << k.name;
    }
}

TEST(BoardMoveDecoder, OwnsOnlyWhatItCopied) {
    TBoard board = StartBoard();
    TBoardMoveDecoder d;
    d.SetPosition(board.data(), 0);
    EXPECT_TRUE(d.Owned());
    // Attach frees the own board and works on the caller's.
    d.Attach(board.data(), 0);
    EXPECT_FALSE(d.Owned());
    std::uint8_t record[4];
    // An attached decoder plays straight into the caller's array, which therefore has to outlive
    // its use.
    d.ApplyMove({0x14, 0x34}, record);
    EXPECT_EQ(board[0x34], 1);
    // The array passed here is a temporary that dies with the statement, so the decoder must have
    // taken a copy.
    d.SetPosition(StartBoard().data(), 1);
    EXPECT_TRUE(d.Owned());
    EXPECT_NE(d.Board(), board.data());
}

// Index -1 stands for the first node when there is one; an empty path gives nullptr for it, as
// does an index equal to the count.
TEST(PositionPath, NodesInOrder) {
    TPositionPath path;
    EXPECT_EQ(path.NodeAt(-1), nullptr);
    EXPECT_EQ(path.NodeAt(0), nullptr);
    TPieceList a = InitialPieceList(), b = InitialPieceList();
    // Moves one piece so that the two images differ and a swapped node shows.
    b.SetSquare(4, 0x34);
    path.Append(a, 0);
    path.Append(b, 1);
    struct Case {
        std::int32_t n;
        const TPieceList* image;
        std::uint32_t number;
    };
    for (const Case& k : {Case{-1, &a, 0}, Case{0, &a, 0}, Case{1, &b, 1}, Case{2, nullptr, 0}}) {
        const TPositionPath::TNode* node = path.NodeAt(k.n);
        if (!k.image) {
            EXPECT_EQ(node, nullptr) << k.n;
            continue;
        }
        ASSERT_NE(node, nullptr) << k.n;
        EXPECT_EQ(node->image.bytes, k.image->bytes) << k.n;
        EXPECT_EQ(node->number, k.number) << k.n;
    }
    EXPECT_EQ(path.Count(), 2);
    path.Clear();
    EXPECT_EQ(path.Count(), 0);
    EXPECT_EQ(path.NodeAt(0), nullptr);
}

}  // namespace
}  // namespace vqdb
