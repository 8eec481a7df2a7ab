// The Genius library's codes: squares, pieces, position blocks, moves, the
// game record and the legal-move list in one table each, and every position
// of the PGN tool's opening file through the position block and back.
#include "engines/GeniusCodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "base/ByteOrder.h"
#include "chess/TRules.h"
#include "testing/EcoReference.h"
#include "testing/RequireTool.h"

using namespace vqengines;
using vqchess::TLine;
using vqchess::TMoveCode;

namespace {

// Reads just the first two characters, so a pointer into the middle of a longer text works too:
// with "e1g1", Sq(text) gives e1 and Sq(text + 2) gives g1.
int Sq(const char* name) {
    return vqchess::MakeSquare(name[0] - 'a', name[1] - '1');
}

// Each text is looked up in the position that the moves before it have reached, so the order
// matters. A failed ASSERT leaves this helper only, not the calling test, which then runs on with
// a shorter line.
void Play(TLine& line, std::initializer_list<const char*> moves) {
    for (const char* m : moves) {
        TMoveCode move;
        ASSERT_EQ(line.FindMoveByText(m, move), vqchess::mtFound) << m;
        line.AddRebuiltMove(move);
    }
}

// Each pass moves to the next space, so the cut falls before the space that ends the last wanted
// field: "a b c" with count 2 finds the spaces at 1 and 3 and gives "a b". A text with fewer
// fields comes back whole, because substr takes npos as "to the end".
std::string FirstFields(const std::string& fen, int count) {
    std::size_t at = 0;
    for (int i = 0; i < count && at != std::string::npos; ++i) at = fen.find(' ', at + 1);
    return fen.substr(0, at);
}

std::string Hex(const TGeniusMove& m) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", m[0], m[1], m[2]);
    return text;
}

}  // namespace

// Genius squares run from a8 along the ranks down to h1, so the index is (8 - rank) * 8 + file
// with the a-file as 0: e2 is 6 * 8 + 4 = 52 = 0x34, and e4 is 4 * 8 + 4 = 36 = 0x24.
TEST(GeniusCodes, SquaresAndPieces) {
    const struct {
        const char* square;
        int index;
    } squares[] = {{"a8", 0}, {"h8", 7}, {"a1", 56}, {"h1", 63}, {"e2", 0x34}, {"e4", 0x24}};
    for (const auto& c : squares) {
        EXPECT_EQ(GeniusSquare(Sq(c.square)), c.index) << c.square;
        EXPECT_EQ(SquareFromGenius(c.index), Sq(c.square)) << c.square;
    }
    // 64 is the first index past h1, and it must give NoSquare instead of wrapping onto the board.
    EXPECT_EQ(SquareFromGenius(64), vqchess::NoSquare);

    // The kinds 17 to 23 are 1 to 7 plus 16, and their codes are the first row's plus 0xF8: 3
    // gives 5, and 19 gives 0xFD. Kinds 4 and 7 share code 6, so that difference is lost in the
    // code, and the table below reads 6 back as 4.
    const struct {
        int kind;
        int code;
    } pieces[] = {{1, 1},     {2, 3},     {3, 5},     {4, 6},     {5, 7},     {6, 2},     {7, 6},
                  {17, 0xF9}, {18, 0xFB}, {19, 0xFD}, {20, 0xFE}, {21, 0xFF}, {22, 0xFA}, {23, 0xFE}};
    for (const auto& c : pieces) EXPECT_EQ(GeniusPiece(c.kind), c.code) << c.kind;
    EXPECT_EQ(GeniusPiece(0), 0);
    // Read by the low four bits.
    const struct {
        int code;
        int value;
    } back[] = {{1, 1},   {2, 6},   {3, 2},   {5, 3}, {6, 4}, {7, 5}, {9, 17}, {10, 22},   {11, 18},
                {13, 19}, {14, 20}, {15, 21}, {0, 0}, {4, 0}, {8, 0}, {12, 0}, {0xF9, 17}, {0x31, 1}};
    // The high half of the byte has no say: 0x31 reads as 1 and 0xF9 as 9, which is kind 17. Codes
    // whose low bits name no piece, such as 4 and 12, give 0, the same as an empty square.
    for (const auto& c : back) EXPECT_EQ(PieceFromGenius(c.code), c.value) << c.code;
}

// The first 64 bytes of a block are the squares in Genius order, followed by the state fields. The
// ply number takes two bytes with the low one first, so it is read through LoadLE16 and not as a
// single byte.
TEST(GeniusCodes, PositionBlocks) {
    TLine start;
    const TGeniusPosition initial = PositionToGeniusBlock(start);
    EXPECT_EQ(initial[0], 0xFE);  // a8
    EXPECT_EQ(initial[4], 0xFA);  // e8
    EXPECT_EQ(initial[8], 0xF9);  // a7
    EXPECT_EQ(initial[60], 2);    // e1
    EXPECT_EQ(initial[59], 7);    // d1
    EXPECT_EQ(initial[63], 6);    // h1, the rook that may castle
    EXPECT_EQ(vqbytes::LoadLE16(&initial[kGeniusPlyNumber]), 0);
    EXPECT_EQ(initial[kGeniusCastling], 0x3C);
    for (std::size_t i : {64u, 65u, 66u, 67u, 70u, 71u, 73u, 74u, 75u, 76u, 77u, 78u, 79u})
        EXPECT_EQ(initial[i], 0) << i;

    // After f7-f5 the passed square is f6. Both fields hold its file counted from one, f being 6,
    // which leaves 0 free to mean that there is no passed square.
    TLine game;
    Play(game, {"e4", "d5", "e5", "f5"});
    const TGeniusPosition after = PositionToGeniusBlock(game);
    EXPECT_EQ(vqbytes::LoadLE16(&after[kGeniusPlyNumber]), 4);
    EXPECT_EQ(after[kGeniusEnPassant], 6);
    EXPECT_EQ(after[kGeniusEnPassant2], 6);

    // Round trips, the passed square on rank 3 with Black to move.
    const struct {
        const char* fen;
        // The ply follows from the FEN's move number and side to move: 2 * (number - 1), plus 1
        // with Black to move. Move 40 with Black to move gives 2 * 39 + 1 = 79, and move 12 with
        // White to move gives 22.
        int ply;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 4},
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2", 3},
        {"4k3/8/8/8/8/8/8/4K2R b K - 0 40", 79},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qk - 0 12", 22},
    };
    for (const auto& c : cases) {
        TLine line;
        ASSERT_EQ(line.SetFEN(c.fen), 1) << c.fen;
        const TGeniusPosition block = PositionToGeniusBlock(line);
        EXPECT_EQ(vqbytes::LoadLE16(&block[kGeniusPlyNumber]), c.ply) << c.fen;
        TLine back;
        // The block is read into a fresh line, so whatever the FEN text below shows must have come
        // from the block, including the castling rights, the passed square and the move number.
        ASSERT_TRUE(GeniusBlockToLine(block.data(), back)) << c.fen;
        EXPECT_EQ(back.GetFenText(), c.fen);
    }
}

// A code is the from square, the to square and a byte about the move. In these cases the low three
// bits of that byte hold the piece code, after a promotion the new piece's; 0x40 goes with
// captures and 0x80 with checks. 0x08 marks en passant, castling and promotion, 0x20 a file in the
// notation (Nbd2) and 0x10 a rank (N5b3). Bxf7+ is thus 0x80 + 0x40 + 5 = 0xC5. Long castling is
// the exception with 08, where short castling has 0A.
TEST(GeniusCodes, Moves) {
    const struct {
        const char* fen;
        const char* move;  // written notation
        const char* code;
        // Castling names the king's two squares outright, so those rows do not depend on the
        // squares that the found move itself carries.
        const char* back;  // the squares read back, "" as the move's own
    } cases[] = {
        {"", "e4", "34 24 01", ""},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", "exd5", "24 1B 41", ""},
        {"rnbqkbnr/pppp1ppp/8/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 0 3", "Bxf7+", "22 0D C5", ""},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "exd6", "1C 13 49", ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", "3C 3E 0A", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", "3C 3A 08", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", "04 06 0A", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", "04 02 08", "e8c8"},
        {"k7/4P3/8/8/8/8/8/K7 w - - 0 1", "e8=N", "0C 04 0B", ""},
        {"k7/4P3/8/8/8/8/8/K7 w - - 0 1", "e8=B", "0C 04 0D", ""},
        {"k7/4P3/8/8/8/8/8/K7 w - - 0 1", "e8=R", "0C 04 8E", ""},
        {"k7/4P3/8/8/8/8/8/K7 w - - 0 1", "e8=Q", "0C 04 8F", ""},
        {"k7/8/8/8/8/8/4p3/K7 b - - 0 1", "e1=Q", "34 3C 8F", ""},
        {"k7/8/8/8/8/8/8/KN3N2 w - - 0 1", "Nbd2", "39 33 23", ""},
        {"k7/8/8/N7/8/8/8/N6K w - - 0 1", "N5b3", "18 29 13", ""},
        {"k7/8/8/8/8/8/8/K2R4 w - - 0 1", "Rd8+", "3B 03 86", ""},
    };
    for (const auto& c : cases) {
        TLine line;
        // An empty FEN leaves the line at the initial position.
        if (*c.fen) {
            ASSERT_EQ(line.SetFEN(c.fen), 1) << c.fen;
        }
        TMoveCode move;
        ASSERT_EQ(line.FindMoveByText(c.move, move), vqchess::mtFound) << c.move;
        // The code depends on the position as well as on the move, since check and the notation's
        // extra file or rank come from the other pieces. The line must still stand before the move
        // afterwards, because MoveFromGenius reads the code on the same line.
        const TGeniusMove code = GeniusMoveIn(line, move);
        EXPECT_EQ(Hex(code), c.code) << c.fen << " " << c.move;
        const TMoveCode back = MoveFromGenius(line, code.data());
        const int from = *c.back ? Sq(c.back) : vqchess::MoveFromSquare(move);
        const int to = *c.back ? Sq(c.back + 2) : vqchess::MoveToSquare(move);
        EXPECT_EQ(vqchess::MoveFromSquare(back), from) << c.move;
        EXPECT_EQ(vqchess::MoveToSquare(back), to) << c.move;
        EXPECT_TRUE(vqchess::SameMove(back, move)) << c.move;
    }
    // No move: code 12, the null move, equal squares.
    EXPECT_EQ(Hex(MoveToGenius(vqchess::NullMove, false)), "00 00 0C");
    TLine line;
    // All of these are read on the initial position, where 34 24 would be e2-e4. The squares alone
    // are therefore not enough: a third byte of 0x0C, 0x04 or 0x00 gives the null move, and so do
    // equal squares with an otherwise good third byte.
    for (const TGeniusMove& code :
         {TGeniusMove{0x34, 0x24, 0x0C}, TGeniusMove{0, 0, 12}, TGeniusMove{0x34, 0x34, 1},
          TGeniusMove{0x34, 0x24, 0x04}, TGeniusMove{0x34, 0x24, 0x00}})
        EXPECT_TRUE(vqchess::MoveIsNull(MoveFromGenius(line, code.data()))) << Hex(code);
}

TEST(GeniusCodes, GameRecords) {
    TLine game;
    Play(game, {"e4", "e5", "Nf3"});
    TGeniusGame record;
    GameToGeniusRecord(game, record);
    const TGeniusGameRecord& r = record.Record();
    EXPECT_EQ(r.StartKind, 0);
    // Building the record must leave the caller's line on the ply where it stood.
    EXPECT_EQ(game.BoardPly(), 3);
    const TGeniusPosition initial = PositionToGeniusBlock(TLine());
    EXPECT_TRUE(std::equal(initial.begin(), initial.end(), r.StartBlock));
    EXPECT_EQ(vqbytes::LoadLE16(r.CurrentBlock + kGeniusPlyNumber), 3);
    // The offsets count bytes, not moves. With three bytes to a ply, the plies 0, 1 and 2 start at
    // 0, 3 and 6.
    for (int ply = 0; ply < 3; ++ply) EXPECT_EQ(vqbytes::LoadLE32(r.PlyOffsets + 4 * ply), 3u * ply);
    const std::uint8_t moves[] = {0x34, 0x24, 0x01, 0x0C, 0x1C, 0x01, 0x3E, 0x2D, 0x03};
    EXPECT_TRUE(std::equal(std::begin(moves), std::end(moves), r.Moves));
    // Three plies do not shrink the lists below their minimum size.
    EXPECT_EQ(record.Capacity(), kGeniusMinPlies);

    // A set-up game; the cursor before the last ply stays there.
    TLine setUp;
    ASSERT_EQ(setUp.SetFEN("4k3/8/8/8/8/8/8/4K2R w K - 0 30"), 1);
    Play(setUp, {"O-O", "Kd7"});
    setUp.GoToPly(1, true);
    // The same record object is filled again, so nothing of the game before may remain. White to
    // move at move 30 is ply 2 * 29 = 58 for the start block, and the cursor one ply further on
    // gives 59 for the current block.
    GameToGeniusRecord(setUp, record);
    EXPECT_EQ(record.Record().StartKind, 1);
    EXPECT_EQ(vqbytes::LoadLE16(record.Record().StartBlock + kGeniusPlyNumber), 58);
    EXPECT_EQ(vqbytes::LoadLE16(record.Record().CurrentBlock + kGeniusPlyNumber), 59);
    EXPECT_EQ(setUp.BoardPly(), 1);
    EXPECT_EQ(record.Record().Moves[2], 0x0A);

    // 1,500 plies: knights to and fro; the lists grow with the game.
    TLine longGame;
    for (int i = 0; i < 375; ++i) Play(longGame, {"Nf3", "Nf6", "Ng1", "Ng8"});
    // This also catches a Play call that stopped early, since its own ASSERT does not end this
    // test.
    ASSERT_EQ(longGame.BoardPly(), 1500);
    GameToGeniusRecord(longGame, record);
    EXPECT_EQ(record.Capacity(), 1500);
    EXPECT_EQ(vqbytes::LoadLE32(record.Record().PlyOffsets + 4 * 1499), 3u * 1499);
    TLine replay;
    // The codes can only be read in order, each against the position that the earlier ones have
    // built on the replay line. A null move stops the test before it is added, so the ply reported
    // is the first one that went wrong.
    for (int ply = 0; ply < 1500; ++ply) {
        const TMoveCode move = MoveFromGenius(replay, record.Record().Moves + 3 * ply);
        ASSERT_FALSE(vqchess::MoveIsNull(move)) << ply;
        replay.AddRebuiltMove(move);
    }
    EXPECT_TRUE(replay.SamePosition(longGame));
}

TEST(GeniusCodes, LegalMoveLists) {
    TLine start;
    std::vector<std::uint8_t> list;
    EXPECT_EQ(GeniusLegalMoves(start, list), psMoves);
    // The initial position has 20 legal moves of three bytes each, and a closing entry of three
    // zero bytes makes 63.
    ASSERT_EQ(list.size(), 20u * 3 + 3);
    EXPECT_EQ(list[60], 0);
    EXPECT_EQ(list[61], 0);
    EXPECT_EQ(list[62], 0);

    TMoveCode e4, nf3;
    ASSERT_EQ(start.FindMoveByText("e4", e4), vqchess::mtFound);
    ASSERT_EQ(start.FindMoveByText("Nf3", nf3), vqchess::mtFound);
    // The null move and the repeated e4 must change nothing: the result is the two marked moves,
    // each once.
    const TMoveCode marked[] = {e4, nf3, vqchess::NullMove, e4};
    GeniusLegalMovesMarked(start, marked, list);
    ASSERT_EQ(list.size(), 63u);
    std::set<std::pair<int, int>> flagged;
    // The mark is the top bit of the from byte. Squares end at 63, so the bit is free and masking
    // with 0x7F restores the square. The loop stops at 60 to leave out the closing entry.
    for (std::size_t i = 0; i < 60; i += 3)
        if (list[i] & 0x80) flagged.insert({list[i] & 0x7F, list[i + 1]});
    EXPECT_EQ(flagged, (std::set<std::pair<int, int>>{{0x34, 0x24}, {0x3E, 0x2D}}));

    const struct {
        const char* fen;
        int state;
    } ends[] = {{"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", psMate},
                {"k7/8/1Q6/8/8/8/8/K7 b - - 0 1", psStalemate}};
    for (const auto& c : ends) {
        TLine line;
        ASSERT_EQ(line.SetFEN(c.fen), 1);
        EXPECT_EQ(GeniusLegalMoves(line, list), c.state) << c.fen;
        // The list still holds the moves of an earlier call, so this also shows that it is emptied
        // down to the closing entry.
        EXPECT_EQ(list, std::vector<std::uint8_t>(3, 0));
    }
}

TEST(GeniusCodes, OpeningFilePositionsGoThroughTheBlock) {
    if (!vqtesting::RequireInstalled({vqtesting::kEcoFile, vqtesting::kPgnExtractTool}, false)) return;
    const auto games = vqtesting::ReferencePositions(vqtesting::kEcoFile);
    ASSERT_GT(games.size(), 1000u);
    int positions = 0, passed = 0;
    std::vector<std::uint8_t> list;
    // Both lines are used again for each position, so SetFEN and GeniusBlockToLine must replace
    // all that the position before has left in them.
    TLine line, back;
    for (const auto& game : games)
        for (const std::string& fen : game) {
            // The reference texts lack the two counters, so fixed ones are added here, and only
            // the first four fields are compared after the round trip.
            ASSERT_EQ(line.SetFEN(fen + " 0 1"), 1) << fen;
            const TGeniusPosition block = PositionToGeniusBlock(line);
            ASSERT_TRUE(GeniusBlockToLine(block.data(), back)) << fen;
            ASSERT_EQ(FirstFields(back.GetFenText(), 4), FirstFields(fen, 4)) << fen;
            passed += block[kGeniusEnPassant] != 0;
            // The list holds exactly the model's moves.
            vqchess::TRules rules(line);
            rules.GenerateMoves();
            const int state = GeniusLegalMoves(line, list);
            // No legal move means mate or stalemate. Such positions have no entries to compare and
            // are left out of the count.
            if (rules.MoveCount() == 0) {
                EXPECT_NE(state, psMoves) << fen;
                continue;
            }
            ASSERT_EQ(state, psMoves) << fen;
            ASSERT_EQ(list.size(), rules.Moves().size() * 3 + 3) << fen;
            // Entries are compared by index, so the list must keep the order in which TRules
            // generates the moves, not merely hold the same set.
            for (std::size_t i = 0; i < rules.Moves().size(); ++i)
                ASSERT_TRUE(vqchess::SameMove(MoveFromGenius(line, &list[3 * i]), rules.Moves()[i])) << fen;
            ++positions;
        }
    // The lower bounds keep the test from passing on a nearly empty file, or on one without enough
    // passed squares to try that field.
    EXPECT_GT(positions, 10000);
    EXPECT_GT(passed, 10);
}

TEST(GeniusCodes, TimeControlAndClockRecords) {
    // Each half: mode, moves 1, seconds 1, moves 2, seconds 2, depth, 22, increment.
    using Half = std::array<int, 8>;
    // The depth is read as a signed 16-bit value because "no depth" is stored as -1; unsigned it
    // would come out as 65535.
    auto half = [](const TGeniusTimeControl& tc, int side) {
        const std::uint8_t* h = tc.data() + side * kGeniusTimeControlHalf;
        return Half{vqbytes::LoadLE16(h + kTcMode),
                    vqbytes::LoadLE16(h + kTcMoves1),
                    static_cast<int>(vqbytes::LoadLE32(h + kTcSeconds1)),
                    vqbytes::LoadLE16(h + kTcMoves2),
                    static_cast<int>(vqbytes::LoadLE32(h + kTcSeconds2)),
                    static_cast<std::int16_t>(vqbytes::LoadLE16(h + kTcDepth)),
                    vqbytes::LoadLE16(h + kTcZero),
                    vqbytes::LoadLE16(h + kTcIncrement)};
    };
    auto clockOf = [](const TGeniusClock& clock, int side) {
        const std::uint8_t* h = clock.data() + side * kGeniusClockHalf;
        return std::array<int, 4>{static_cast<int>(vqbytes::LoadLE32(h + kClkUsed)),
                                  static_cast<int>(vqbytes::LoadLE32(h + kClkCurrent)),
                                  static_cast<int>(vqbytes::LoadLE32(h + kClkBudget)),
                                  vqbytes::LoadLE16(h + kClkMovesToGo)};
    };
    // The expected values show what each call leaves alone. SetDepth does not touch the clock, and
    // 0 gives mode 6 with depth -1. SetControl1 with moves keeps the second period at 60 moves in
    // 10 seconds, but with 0 moves it writes 0 and the same seconds to both periods. SetTime takes
    // minutes, so 5 becomes 300 seconds.
    const struct {
        const char* what;
        std::function<void(TGeniusTimeControl&, TGeniusClock&)> apply;
        Half expected;
        std::array<int, 4> clock;  // both halves
    } cases[] = {
        {"initial", [](auto&, auto&) {}, {1, 60, 10, 60, 10, -1, 0, 0}, {0, 0, 0, 0}},
        {"SetTime 5",
         [](auto& tc, auto& c) { GeniusSetTime(tc, c, 5); },
         {1, 60, 300, 60, 300, 0, 0, 0},
         {0, 0, 300, 60}},
        {"SetDepth 7",
         [](auto& tc, auto&) { GeniusSetDepth(tc, 7); },
         {7, 60, 10, 60, 10, 7, 0, 0},
         {0, 0, 0, 0}},
        {"SetDepth 0",
         [](auto& tc, auto&) { GeniusSetDepth(tc, 0); },
         {6, 60, 10, 60, 10, -1, 0, 0},
         {0, 0, 0, 0}},
        {"SetControl1 with moves",
         [](auto& tc, auto& c) { GeniusSetControl1(tc, c, 3600, 40, 0); },
         {2, 40, 3600, 60, 10, 0, 0, 0},
         {0, 0, 3600, 40}},
        {"SetControl1 whole game",
         [](auto& tc, auto& c) { GeniusSetControl1(tc, c, 300, 0, 2); },
         {3, 0, 300, 0, 300, 0, 0, 2},
         {0, 0, 300, 0}},
        {"SetControl2",
         [](auto& tc, auto& c) {
             GeniusSetControl1(tc, c, 7200, 40, 0);
             // The second period goes to the time control alone; the clock keeps the 7200 seconds
             // and 40 moves of the first.
             GeniusSetControl2(tc, 1800, 20);
         },
         {2, 40, 7200, 20, 1800, 0, 0, 0},
         {0, 0, 7200, 40}},
    };
    for (const auto& c : cases) {
        TGeniusTimeControl tc;
        GeniusInitialTimeControl(tc);
        // The clock starts zeroed, so a call that does not write to it is seen as four zeros.
        TGeniusClock clock{};
        c.apply(tc, clock);
        EXPECT_EQ(half(tc, 0), c.expected) << c.what;
        EXPECT_EQ(half(tc, 1), c.expected) << c.what;
        EXPECT_EQ(clockOf(clock, 0), c.clock) << c.what;
        EXPECT_EQ(clockOf(clock, 1), c.clock) << c.what;
        for (std::size_t i : {2u, 6u, 14u, 18u, 26u, 27u}) EXPECT_EQ(tc[i], 0) << c.what << " " << i;
    }
    TGeniusClock clock{};
    // Only the half named by the index may change; half 0 stays zero.
    GeniusSetClockHalf(clock, 1, 61, 2, 3000, 39);
    EXPECT_EQ(clockOf(clock, 0), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(clockOf(clock, 1), (std::array<int, 4>{61, 2, 3000, 39}));
}
