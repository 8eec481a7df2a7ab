// The invariant checks of the board block and of a game's entries: sound
// positions and games pass, each kind of damage is named, and in a build
// with assertions a change that leaves a damaged block stops the program.
#include "chess/ObjPos.h"
#include "chess/TBoardBlock.h"

#include "testing/UciMoves.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace vqchess;
using vqchess::test::PlayScript;
using vqchess::test::UciMove;

namespace {

// Plays the blank-separated UCI moves from the initial position; an empty text leaves that
// position. Each move is read against the position reached so far, so the order matters. The block
// is returned by value, so damaging it cannot reach the rules object.
TBoardBlock After(const std::string& moves) {
    TRules r;
    r.ResetStart();
    r.RestoreStart();
    std::istringstream in(moves);
    for (std::string m; in >> m;) r.MakeMove(UciMove(r, m));
    return r.BoardBlock();
}

TEST(Invariants, BoardBlockDamages) {
    struct Case {
        const char* name;
        const char* moves;
        std::function<void(TBoardBlock&)> damage;
        // The exact text the check must return; empty means that the block is sound.
        std::string broken;
    };
    // Board holds a piece value at the square and its slot number eight bytes further on, so 0x13
    // is the value on d2 and 0x13 + 8 its slot. The pawn taken on d5 came from d7 and had slot 19,
    // which is why that slot is free after the capture.
    const Case cases[] = {
        {"initial", "", [](TBoardBlock&) {}, ""},
        {"after a double step", "e2e4", [](TBoardBlock&) {}, ""},
        {"after castling and a capture", "e2e4 d7d5 e4d5 g8f6 g1f3 f6d5 f1c4 e7e6 e1g1", [](TBoardBlock&) {},
         ""},
        {"free slot with a square", "e2e4 d7d5 e4d5", [](TBoardBlock& b) { b.Squares[19] = 0x00; },
         "free slot 19 names square a1"},
        {"no piece kind", "", [](TBoardBlock& b) { b.Kinds[3] = 9; }, "slot 3 (kind 9) holds no piece kind"},
        {"kind of the other side", "", [](TBoardBlock& b) { b.Kinds[3] = ptPawn | BlackBit; },
         "slot 3 (kind 17) holds a piece of the other side"},
        {"slot off the board", "", [](TBoardBlock& b) { b.Squares[3] = 0x08; },
         "slot 3 (kind 1) stands on no square: #8"},
        {"board shows another value", "", [](TBoardBlock& b) { b.Board[0x13] = ptKnight; },
         "slot 3 (kind 1) on d2: the board shows value 2"},
        {"board names another slot", "", [](TBoardBlock& b) { b.Board[0x13 + 8] = 4; },
         "slot 3 (kind 1) on d2: the board names slot 4"},
        {"piece in no slot", "", [](TBoardBlock& b) { b.Board[0x33] = ptQueen; },
         "value 5 on d4 is listed in no slot (names slot 0)"},
        {"empty square names a slot", "", [](TBoardBlock& b) { b.Board[0x33 + 8] = 7; },
         "empty square d4 names slot 7"},
        {"side to move", "", [](TBoardBlock& b) { b.Side = 2; }, "side to move 2"},
        {"en passant off the board", "e2e4", [](TBoardBlock& b) { b.EnPassant = 0x0A; },
         "en-passant square #10"},
        {"en passant on the last rank", "e2e4", [](TBoardBlock& b) { b.EnPassant = 0x74; },
         "en-passant square e8"},
    };
    for (const Case& c : cases) {
        // Each case gets a block of its own, so no damage carries over to the next.
        TBoardBlock block = After(c.moves);
        c.damage(block);
        EXPECT_EQ(CheckBoardBlock(block), c.broken) << c.name;
    }
}

// Reaches the protected annotation offsets to damage them.
class TDamagedGame : public ObjPos {
public:
    using ObjPos::LiveOffsets;
};

TEST(Invariants, GameEntryDamages) {
    struct Case {
        const char* name;
        std::function<void(TDamagedGame&)> damage;
        std::string broken;
    };
    // Entries: 0 start, 1 e4, 2 (, 3 d5, 4 ), 5 e5, 6 Nf3, 7 end.
    const Case cases[] = {
        {"sound", [](TDamagedGame&) {}, ""},
        {"cursor inside the variation", [](TDamagedGame& g) { g.GoToIndex(3, true); }, ""},
        {"open start marker",
         [](TDamagedGame& g) {
             // The marker lands at entry 6 and pushes Nf3 to 7 and the end to 8. With one start
             // marker too many, the end marker closes only the new one and the game's own stays
             // open.
             g.GoToPly(3, true);
             g.InsertEntry(ObjPos::kVariationStart);
         },
         "1 start markers left open at the last entry 8"},
        {"main line closed early",
         [](TDamagedGame& g) {
             // The variation is already closed at entry 4, so this end marker pairs with the start
             // marker at entry 0 while Nf3 still follows.
             g.GoToPly(3, true);
             g.InsertEntry(ObjPos::kVariationEnd);
         },
         "the main line closes at entry 6 before the last entry 8"},
        {"no move record",
         [](TDamagedGame& g) {
             g.GoToPly(3, true);
             // The slot is the second byte: 0x28 is 40, past the last slot 31, and it is not the
             // 0xE0 or 0xF0 of a marker either.
             g.InsertEntry(0x00002810);
         },
         "entry 6 is no marker and no move (slot 40)"},
        {"move missing from the line table",
         [](TDamagedGame& g) {
             g.GoToPly(2, true);
             // A second e5 at entry 5 makes the line e4, e5, e5, Nf3. Its third move is at entry
             // 6, while the table still follows Nf3 to entry 7.
             g.InsertEntry(g.Entry(5));
         },
         "ply 3 names entry 7, the line has it at entry 6"},
        {"line table past the line",
         [](TDamagedGame& g) {
             g.GoToPly(2, true);
             // Without e5 the line has two plies left, e4 and Nf3, but the table still counts
             // three.
             g.DeleteEntries(1, false);
         },
         "the line ends after ply 2, the table after ply 3"},
        {"annotation offset past the bytes used", [](TDamagedGame& g) { g.LiveOffsets()[5] = 5000; },
         "the annotation list of entry 5 at offset 5000 is not closed within the 1 bytes used"},
    };
    for (const Case& c : cases) {
        TDamagedGame g;
        PlayScript(g, "e2e4 e7e5 ( d7d5 ) g1f3");
        g.GoToStart();
        // The entry numbers in the damages and in the expected texts hold only for this layout, so
        // a game of another length ends the test here.
        ASSERT_EQ(g.LastIndex(), 7) << c.name;
        c.damage(g);
        EXPECT_EQ(g.CheckEntries(), c.broken) << c.name;
    }
}

#ifndef NDEBUG
TEST(InvariantsDeathTest, ChangeLeavingADamagedBlockStops) {
    // In this style the child process starts the test program anew and runs this test up to the
    // death statement, so the setup below must be repeatable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TRules r;
    r.ResetStart();
    r.RestoreStart();
    // Slot 3 is the d2 pawn, which e2e4 does not touch, so the damage is still there when the move
    // has been made.
    r.BoardBlock().Kinds[3] = 9;
    // The expected text is a regular expression, hence the escaped brackets. The move runs in the
    // child process, so r stays unchanged here.
    EXPECT_DEATH(r.MakeMove(UciMove(r, "e2e4")), "slot 3 \\(kind 9\\) holds no piece kind");
}
#endif

}  // namespace
