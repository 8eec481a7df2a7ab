// The engine library's codes: squares, pieces, moves and board buffers in
// one table each, and every position of the PGN tool's opening file through
// the board buffer and back.
#include "engines/TigerCodes.h"

#include <gtest/gtest.h>

#include "chess/TLine.h"
#include "testing/EcoReference.h"
#include "testing/RequireTool.h"

using namespace vqengines;
using vqchess::TLine;
using vqchess::TMoveCode;

namespace {

// Takes a lowercase file letter and a rank digit without checking them: "e4" becomes file 4, rank
// 3, both counted from 0.
int Sq(const char* name) {
    return vqchess::MakeSquare(name[0] - 'a', name[1] - '1');
}

// Searches for the next blank `count` times and cuts the text there. With fewer blanks `at`
// becomes npos, so substr returns the whole text.
std::string FirstFields(const std::string& fen, int count) {
    std::size_t at = 0;
    for (int i = 0; i < count && at != std::string::npos; ++i) at = fen.find(' ', at + 1);
    return fen.substr(0, at);
}

}  // namespace

TEST(TigerCodes, SquaresAndPieces) {
    // The high nibble is the file and the low nibble the rank, both counted from 1: e4 is file 5,
    // rank 4, so 0x54.
    const struct {
        const char* square;
        int code;
    } squares[] = {{"a1", 0x11}, {"e4", 0x54}, {"h8", 0x88}, {"a8", 0x18}, {"h1", 0x81}};
    for (const auto& c : squares) {
        EXPECT_EQ(TigerSquare(Sq(c.square)), c.code) << c.square;
        EXPECT_EQ(SquareFromTiger(c.code), Sq(c.square)) << c.square;
    }
    // In each of these codes at least one nibble lies outside 1 to 8, such as rank 0 in 0x10 or
    // file 9 in 0x91.
    for (int code : {0x00, 0x10, 0x01, 0x19, 0x91, 0x99, 0xFF})
        EXPECT_EQ(SquareFromTiger(code), vqchess::NoSquare) << code;
    EXPECT_EQ(TigerSquare(vqchess::NoSquare), 0);

    // Bit 0x01 marks White and 0x02 Black, with one higher bit for the type; black kinds are the
    // white ones plus 16. Kinds 4 and 7 share 0x20, so the code can't tell them apart.
    const struct {
        int kind;
        int code;
    } pieces[] = {{1, 0x05},  {2, 0x09},  {3, 0x11},  {4, 0x21},  {5, 0x41},  {6, 0x81},  {7, 0x21},
                  {17, 0x06}, {18, 0x0A}, {19, 0x12}, {20, 0x22}, {21, 0x42}, {22, 0x82}, {23, 0x22}};
    for (const auto& c : pieces) EXPECT_EQ(TigerPiece(c.kind), c.code) << c.kind;
    EXPECT_EQ(TigerPiece(0), 0);
    // The way back settles odd codes too. 0x22 gives 20, not 23; 0x0C has two type bits and no
    // colour, and gives the lower type as White, 1; 0xFE likewise gives 1 plus 16 for Black; 0x03
    // has colours but no type and gives 0.
    const struct {
        int code;
        int value;
    } back[] = {{0x22, 20}, {0x0A, 18}, {0, 0}, {0x05, 1}, {0x81, 6}, {0x0C, 1}, {0x03, 0}, {0xFE, 17}};
    for (const auto& c : back) EXPECT_EQ(PieceFromTiger(c.code), c.value) << c.code;
}

TEST(TigerCodes, Moves) {
    // The low byte is the target and the next one the origin: e2 to e4 is 0x5254. The third byte
    // holds the promoted piece with its colour, 0x41 or 0x42 for a queen. The top byte is the
    // square of a pawn taken en passant, d5 (0x45) for exd6, though the move ends on d6 (0x46).
    // Castling puts 0xFF in the origin byte and one of the bits 1, 2, 4, 8 below it.
    const struct {
        const char* fen;
        const char* move;  // written notation, "" for the null move
        std::uint32_t code;
    } cases[] = {
        {"", "e4", 0x00005254},
        {"k7/4P3/8/8/8/8/8/K7 w - - 0 1", "e8=Q", 0x00415758},
        {"k7/4P3/8/8/8/8/8/K7 w - - 0 1", "e8=N", 0x00095758},
        {"k7/8/8/8/8/8/4p3/K7 b - - 0 1", "e1=Q", 0x00425251},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "exd6", 0x45005546},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "e6", 0x00005556},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", 0x0000FF01},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", 0x0000FF02},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", 0x0000FF04},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", 0x0000FF08},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "Kf1", 0x00005161},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        TLine line;
        // An empty FEN keeps the new line's initial position, where e4 can be found.
        if (*c.fen) {
            ASSERT_EQ(line.SetFEN(c.fen), 1) << c.fen;
        }
        TMoveCode move = vqchess::NullMove;
        if (*c.move) {
            ASSERT_EQ(line.FindMoveByText(c.move, move), vqchess::mtFound) << c.move;
        }
        EXPECT_EQ(MoveToTiger(line, move), c.code) << c.fen << " " << c.move;
    }
}

TEST(TigerCodes, BoardBuffers) {
    TLine start;
    const TTigerBoard initial = BoardToTiger(start);
    EXPECT_EQ(initial[kTigerSideByte], 1);
    // All four castling rights, 1 + 2 + 4 + 8, the same bits the castling moves carry.
    EXPECT_EQ(initial[kTigerCastlingByte], 0x0F);
    EXPECT_EQ(initial[kTigerEnPassantByte], 0);
    EXPECT_EQ(initial[kTigerSideWord], 0);
    EXPECT_EQ(initial[0x11], 0x21);  // a1: the rook that may castle
    EXPECT_EQ(initial[0x51], 0x81);
    EXPECT_EQ(initial[0x58], 0x82);
    EXPECT_EQ(initial[0x57], 0x06);
    // Exactly 32 nonzero bytes among 256 means that codes which are no square, such as 0x00 or
    // 0x19, stay zero as well.
    int pieces = 0;
    for (int i = 0; i < 256; ++i) pieces += initial[static_cast<std::size_t>(i)] != 0;
    EXPECT_EQ(pieces, 32);
    for (std::size_t i : {256u, 257u, 258u, 259u, 263u, 265u, 266u, 267u}) EXPECT_EQ(initial[i], 0) << i;
    EXPECT_EQ(FenFromTiger(initial.data()), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");

    TLine game;
    for (const char* m : {"e4", "d5", "e5", "f5"}) {
        TMoveCode move;
        ASSERT_EQ(game.FindMoveByText(m, move), vqchess::mtFound) << m;
        // The move has to be played before the next text is looked up, since that text is read
        // against the position reached.
        game.AddRebuiltMove(move);
    }
    const TTigerBoard after = BoardToTiger(game);
    // The buffer names the pawn that can be taken, on f5, while the FEN below names the square it
    // passed over, f6. The FEN's counters are 0 1 even after four plies.
    EXPECT_EQ(after[kTigerEnPassantByte], 0x65);
    EXPECT_EQ(after[0x65], 0x06);
    EXPECT_EQ(after[kTigerSideByte], 1);
    EXPECT_EQ(FenFromTiger(after.data()), "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1");

    ASSERT_EQ(game.SetFEN("4k3/8/8/8/8/8/8/4K2R b K - 0 40"), 1);
    const TTigerBoard black = BoardToTiger(game);
    EXPECT_EQ(black[kTigerSideByte], 2);
    EXPECT_EQ(black[kTigerSideWord], 1);
    // White's right to castle short stays set with Black to move; the rights don't depend on the
    // side.
    EXPECT_EQ(black[kTigerCastlingByte], 0x01);

    TTigerBoard bad = initial;
    bad[0x11] = 0x01;  // a colour without a piece
    EXPECT_EQ(FenFromTiger(bad.data()), "");
    // Starts again from the good buffer, so that the side byte alone causes the empty text.
    bad = initial;
    bad[kTigerSideByte] = 3;
    EXPECT_EQ(FenFromTiger(bad.data()), "");
}

TEST(TigerCodes, OpeningFilePositionsGoThroughTheBuffer) {
    if (!vqtesting::RequireInstalled({vqtesting::kEcoFile, vqtesting::kPgnExtractTool}, false)) return;
    const auto games = vqtesting::ReferencePositions(vqtesting::kEcoFile);
    ASSERT_GT(games.size(), 1000u);
    int positions = 0, passed = 0;
    for (const auto& game : games)
        for (const std::string& fen : game) {
            TLine line;
            // The counters are added to complete the FEN; the comparison below stops after four
            // fields and so leaves them out.
            ASSERT_EQ(line.SetFEN(fen + " 0 1"), 1) << fen;
            const TTigerBoard board = BoardToTiger(line);
            ASSERT_EQ(FirstFields(FenFromTiger(board.data()), 4), FirstFields(fen, 4)) << fen;
            passed += board[kTigerEnPassantByte] != 0;
            ++positions;
        }
    // Without a lower bound, a file that yields hardly any positions would let the loop pass with
    // little compared.
    EXPECT_GT(positions, 10000);
    EXPECT_GT(passed, 10);  // positions with an en-passant capture were among them
}
