// The position: squares, FEN, move records and their texts, legality edge
// cases, move making, check states, slots and comparison.
#include "chess/TGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "chess/tests/GameTexts.h"

namespace vqchess {
namespace {

using test::Sq;

// Uses EXPECT_EQ because the ASSERT macros work only in functions returning void. A refused FEN is
// reported, but the test goes on with whatever g then holds.
TGenerator Position(const char* fen) {
    TGenerator g;
    EXPECT_EQ(g.SetFEN(fen), 1) << fen;
    return g;
}

// Counts occupied slots in the piece lists, not squares of the board, so a piece that stands on
// the board without a slot is missing from the result.
int CountPieces(const TGenerator& g, int side) {
    int n = 0;
    for (int slot = SideSlotBase(side); slot < SideSlotBase(side) + 16; ++slot)
        n += g.BoardBlock().Kinds[slot] != 0;
    return n;
}

TEST(Squares, NamesAndCharacters) {
    // A square is 16 * rank + file, both from zero: e4 is 3 * 16 + 4 = 0x34. Either letter case is
    // accepted, and a file or rank out of range gives 8, the first number past h1 and no square.
    EXPECT_EQ(ParseSquareName('e', '4'), 0x34);
    EXPECT_EQ(ParseSquareName('H', '8'), 0x77);
    EXPECT_EQ(ParseSquareName('i', '1'), 8);
    EXPECT_EQ(ParseSquareName('a', '9'), 8);
    EXPECT_EQ(SquareName(0x77), "h8");
    EXPECT_EQ(SquareName(0x00), "a1");
    EXPECT_TRUE(IsFileChar('C'));
    EXPECT_FALSE(IsFileChar('i'));
    EXPECT_EQ(FileIndexOf('C'), 2);
    EXPECT_EQ(RankRowOf('3'), 0x20);
    EXPECT_FALSE(IsSquare(0x08));
    EXPECT_FALSE(IsSquare(NoSquare));
}

TEST(AttackTable, KindsAndSteps) {
    // Step is the index change per square along the line: a1 to h8 is 119 = 7 * 17, one rank and
    // one file each time.
    EXPECT_EQ(AttackEntry(0x00, 0x77).Step, 17);
    EXPECT_EQ(AttackEntry(0x77, 0x00).Step, -17);
    EXPECT_EQ(AttackEntry(0x00, 0x07).Step, 1);
    // Bit numbers are piece kinds, 1 for a white pawn and 17 for a black one. White takes upward,
    // so a1 to b2 has bit 1 and the reversed pair has bit 17. Two squares away on the diagonal, as
    // with 0x22 below, pawn and king drop out.
    const std::uint32_t diagonal = AttackEntry(0x00, 0x11).Kinds;
    EXPECT_EQ(diagonal, (1u << 1) | KindBits(ptBishop) | KindBits(ptQueen) | KindBits(ptKing));
    EXPECT_EQ(AttackEntry(0x11, 0x00).Kinds,
              (1u << 17) | KindBits(ptBishop) | KindBits(ptQueen) | KindBits(ptKing));
    EXPECT_EQ(AttackEntry(0x00, 0x21).Kinds, KindBits(ptKnight));
    EXPECT_EQ(AttackEntry(0x00, 0x22).Kinds, KindBits(ptBishop) | KindBits(ptQueen));
    EXPECT_EQ(AttackEntry(0x00, 0x23).Kinds, 0u);
}

TEST(Fen, InitialPositionInItsSlots) {
    const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    TGenerator g = Position(fen);
    EXPECT_EQ(g.BoardBlock(), InitialBoardBlock());
    EXPECT_EQ(g.GetFEN(), fen);
    EXPECT_TRUE(g.IsInitialPosition());
    // A rook that still carries its castling right has a kind of its own. Black's slots are
    // White's plus 16, which is why the c-file bishops below sit in 10 and 26.
    EXPECT_EQ(g.BoardBlock().Kinds[12], ptCastlingRook);
    EXPECT_EQ(g.BoardBlock().Squares[10], Sq("c1"));
    EXPECT_EQ(g.BoardBlock().Squares[26], Sq("c8"));
}

TEST(Fen, ReadAndWrite) {
    // GetFEN writes four fields, without the counters. A pawn standing ready is enough to keep the
    // en passant square, even when its capture is not legal: the row with the king on a5 keeps d6,
    // though EdgeCases expects e5 to d6 to be refused.
    struct {
        const char* In;
        const char* Out;
    } cases[] = {
        // the en-passant square is kept only when a pawn can take
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", "4k3/8/8/8/3pP3/8/8/4K3 b - e3"},
        {"4k3/8/8/8/3pP3/8/8/4K3 w - e3", "4k3/8/8/8/3pP3/8/8/4K3 w - -"},
        {"7k/8/8/K2pP2q/8/8/8/8 w - d6", "7k/8/8/K2pP2q/8/8/8/8 w - d6"},
        // castling letters need the king on its square and the rook in the corner
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"},
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq -", "r3k2r/8/8/8/8/8/8/R2K3R w kq -"},
        {"r3k3/8/8/8/8/8/8/4K2R w KQq -", "r3k3/8/8/8/8/8/8/4K2R w Kq -"},
        {"4k3/8/8/8/8/8/8/4K2R w Qk -", "4k3/8/8/8/8/8/8/4K2R w - -"},
        // quirks kept: unknown characters advance the file, any side but w is Black
        {"4k3/8/8/8/4X3/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - -"},
        {"4k3/8/8/8/8/8/8/4K3 x - -", "4k3/8/8/8/8/8/8/4K3 b - -"},
        {"4k3/8/8/8/8/8/8/4K3", "4k3/8/8/8/8/8/8/4K3 w - -"},
        // a pawn on the first or last rank is not placed
        {"P3k3/8/8/8/8/8/8/4K2p w - -", "4k3/8/8/8/8/8/8/4K3 w - -"},
    };
    for (const auto& c : cases) EXPECT_EQ(Position(c.In).GetFEN(), c.Out) << c.In;
}

TEST(Fen, PlacementPastTheBoardFailsAndKeepsThePosition) {
    const char* bad[] = {
        "ppppppppp/8/8/8/8/8/8/4K3 w - -",  // ninth file by a piece
        "54/8/8/8/8/8/8/4K3 w - -",         // ninth file by digits
        "8x/8/8/8/8/8/8/4K3 w - -",         // ninth file by an unknown character
        "7kq/8/8/8/8/8/8/4K3 w - -",
        "8/8/8/8/8/8/8/8/4K3 w - -",  // ninth rank
        "8/8/8/8/8/8/8/4K3/ w - -",
    };
    // Castling rights, an en passant square and Black to move are all set, so comparing whole
    // blocks would show the loss of any of them.
    TGenerator g = Position("r3k2r/8/8/8/3pP3/8/8/R3K2R b KQkq e3");
    const TBoardBlock before = g.BoardBlock();
    for (const char* fen : bad) {
        EXPECT_EQ(g.SetFEN(fen), 0) << fen;
        EXPECT_EQ(g.BoardBlock(), before) << fen;
    }
}

TEST(Fen, PiecesBeyondTheirSlotsTakePawnSlots) {
    // Slots 8 and 9 belong to the knights. With both taken, the third knight goes to a free pawn
    // slot, here 0.
    TGenerator g = Position("4k3/8/8/8/8/8/8/NNN1K3 w - -");
    EXPECT_EQ(g.BoardBlock().Squares[8], Sq("a1"));
    EXPECT_EQ(g.BoardBlock().Squares[9], Sq("b1"));
    EXPECT_EQ(g.BoardBlock().Kinds[0], ptKnight);
    EXPECT_EQ(g.BoardBlock().Squares[0], Sq("c1"));
    // all 16 White slots in use: the knight on g1 finds none and is not placed
    TGenerator full = Position("4k3/8/8/8/8/N7/PPPPPPPP/RNBQKBNR w - -");
    // The text is read from rank eight down, so a3 and b1 take the two knight slots and the eight
    // pawns leave none to spare. g1 is the last knight read and stays off the board as well.
    EXPECT_EQ(CountPieces(full, White), 16);
    EXPECT_EQ(full.PieceAt(Sq("g1")), 0);
}

TEST(FindFreeSlot, ClassesBishopColoursAndPawnSlots) {
    TGenerator empty;
    TGenerator knights = Position("4k3/8/8/8/8/8/8/NN2K3 w - -");
    // Within a side, pawns have slots 0 to 7, knights 8 and 9, bishops 10 and 11 by square colour,
    // rooks start at 12, the queen has 14 and the king 15; Black adds 16. The -1 for a pawn on e1
    // comes from its rank, as the board is empty. In the last two rows the proper slots are taken,
    // so knight and king alike get pawn slot 0.
    struct {
        const TGenerator* G;
        int Kind;
        const char* Square;
        int Slot;
    } cases[] = {
        {&empty, ptPawn, "e1", -1},
        {&empty, ptPawn + BlackBit, "e8", -1},
        {&empty, ptPawn, "e2", 0},
        {&empty, ptBishop, "c1", 10},
        {&empty, ptBishop, "f1", 11},
        {&empty, ptBishop + BlackBit, "c8", 26},
        {&empty, ptBishop + BlackBit, "f8", 27},
        {&empty, ptCastlingRook, "a1", 12},
        {&empty, ptQueen + BlackBit, "d8", 30},
        {&empty, ptKing, "e1", 15},
        {&knights, ptKnight, "c3", 0},
        {&knights, ptKing, "c3", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.G->FindFreeSlot(c.Kind, Sq(c.Square)), c.Slot) << c.Kind << " " << c.Square;
}

TEST(BuildMove, Words) {
    TGenerator g = Position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    // From the low byte up, the word holds target 0x34, slot 4, from-square 0x14 and kind 1.
    EXPECT_EQ(g.BuildMove(ptPawn, Sq("e2"), Sq("e4")).Word, 0x01140434u);
    EXPECT_EQ(g.BuildMove(ptPawn, 255, Sq("e4")), NullMove);
    EXPECT_EQ(NullMove.Word, 0x01000080u);
    TGenerator p = Position("1r2k3/P7/8/3pP3/8/8/8/4K3 w - d6");
    const TMoveCode promotion = p.BuildMove(ptQueen, Sq("a7"), Sq("b8"));
    // b8 is 0x71, and 0x08 for the promotion makes it 0x79. The queen's 5 plus 0x40 for the
    // capture gives 0x45.
    EXPECT_EQ(promotion.Word, 0x45600079u);  // to b8 + promotion, slot 0, from a7, queen + capture
    EXPECT_EQ(MovePieceType(promotion), ptQueen);
    // The kind stored in the word is the piece after the move, so a promotion needs this second
    // accessor to learn that a pawn moved.
    EXPECT_EQ(MoveMovingPieceType(promotion), ptPawn);
    EXPECT_TRUE(MoveIsCapture(p.BuildMove(ptPawn, Sq("e5"), Sq("d6"))));  // en passant by file parity
    EXPECT_FALSE(MoveIsCapture(p.BuildMove(ptPawn, Sq("e5"), Sq("e6"))));
    EXPECT_EQ(p.RebuildMoveRecord(promotion), promotion);
}

TEST(MoveRecord, Accessors) {
    const TMoveCode m(0x01140434);
    EXPECT_EQ(MoveFromSquare(m), Sq("e2"));
    EXPECT_EQ(MoveToSquare(m), Sq("e4"));
    EXPECT_EQ(MoveFromFileChar(m), 'e');
    EXPECT_EQ(MoveToRankChar(m), '4');
    EXPECT_TRUE(MoveIsVariationStart(VariationStartMarker));
    EXPECT_TRUE(MoveIsVariationEnd(TMoveCode(0x1234F000)));  // recognised by the low word
    EXPECT_FALSE(MoveIsVariationEnd(TMoveCode(0xF000F001)));
    EXPECT_TRUE(MoveIsNull(NullMove));
    // A king moving two files gives 1 on the king side and -1 on the queen side. A rook record
    // with the same squares gives 0, so the kind matters too.
    EXPECT_EQ(MoveCastlingSide(TMoveCode::FromBytes(0x06, 15, 0x04, ptKing)), 1);
    EXPECT_EQ(MoveCastlingSide(TMoveCode::FromBytes(0x72, 31, 0x74, ptKing)), -1);
    EXPECT_EQ(MoveCastlingSide(TMoveCode::FromBytes(0x06, 13, 0x04, ptRook)), 0);
    // The words differ only in the top two bits, notation done and capture, which do not make
    // another move. The promotion piece does: a queen and a rook on a8 count as different moves.
    EXPECT_TRUE(SameMove(TMoveCode(0x01140434), TMoveCode(0xC1140434)));
    EXPECT_FALSE(
        SameMove(TMoveCode::FromBytes(0x78, 0, 0x60, ptQueen), TMoveCode::FromBytes(0x78, 0, 0x60, ptRook)));
}

// Text of a move played in a position: notation bits computed first, the
// check state after it is applied.
std::string PlayedText(const char* fen, int type, const char* from, const char* to) {
    TGenerator g = Position(fen);
    TMoveCode m = g.BuildMove(type, Sq(from), Sq(to));
    // Rivals that could reach the same target must be looked for while the pieces still stand
    // where they stood.
    g.SetDisambiguation(m);
    g.ApplyMove(m);
    // ApplyMove leaves the side to move unchanged, and this call counts on that. After a flip,
    // SetCheckState is the one to use.
    g.SetCheckStateAfterApply(m);
    return MoveToText(m);
}

TEST(MoveToText, Cases) {
    // A rival on another file is told apart by file, "Nbd2", and one on the same file by rank,
    // "N1d2". The queen on a1 has rivals on both a3 and c1, so neither is enough and the whole
    // square is written. A pawn capture shows its file without a capture sign, "ed5", and
    // stalemate adds nothing, as in "Qb6".
    struct {
        const char* Fen;
        int Type;
        const char* From;
        const char* To;
        const char* Text;
    } cases[] = {
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", ptPawn, "e4", "d5", "ed5"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", ptPawn, "e4", "e5", "e5"},
        {"3k4/P7/8/8/8/8/8/4K3 w - -", ptQueen, "a7", "a8", "a8Q+"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", ptKing, "e1", "g1", "0-0"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", ptKing, "e8", "c8", "0-0-0"},
        {"4k3/8/8/8/8/8/8/1N2KN2 w - -", ptKnight, "b1", "d2", "Nbd2"},
        {"4k3/8/8/8/8/1N6/8/1N2K3 w - -", ptKnight, "b1", "d2", "N1d2"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -", ptQueen, "a1", "b2", "Qa1b2"},
        {"4k3/8/8/8/8/8/8/1N2K3 w - -", ptKnight, "b1", "d2", "Nd2"},
        // a rival pinned to its king still counts
        {"4k3/8/8/8/8/8/8/1N2KN1r w - -", ptKnight, "b1", "d2", "Nbd2"},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", ptRook, "a1", "a8", "Ra8+"},
        {"6k1/5ppp/8/8/8/8/8/R3K3 w - -", ptRook, "a1", "a8", "Ra8#"},
        {"k7/8/8/1Q6/8/8/8/4K3 w - -", ptQueen, "b5", "b6", "Qb6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayedText(c.Fen, c.Type, c.From, c.To), c.Text) << c.Fen << " " << c.From << c.To;
    EXPECT_EQ(MoveToText(NullMove), "Z0");
    // notation bits never computed: the whole from-square
    TGenerator g = Position("4k3/8/8/8/8/8/8/1N2K3 w - -");
    EXPECT_EQ(MoveToText(g.BuildMove(ptKnight, Sq("b1"), Sq("d2"))), "Nb1d2");
}

TEST(Disambiguation, PawnCaptures) {
    // doubled pawns on the e-file that can both take toward the d-file
    TGenerator g = Position("4k3/8/3p4/4P3/3p4/4P3/8/4K3 w - -");
    TMoveCode m = g.BuildMove(ptPawn, Sq("e3"), Sq("d4"));
    g.SetDisambiguation(m);
    // Both captures would start with "ed", so the rank is flagged. The file is not, because the
    // text of a pawn capture shows it anyway.
    EXPECT_TRUE(MoveNeedsFromRank(m));
    EXPECT_FALSE(MoveNeedsFromFile(m));
    EXPECT_TRUE(MoveDisambiguationDone(m));
    TMoveCode push = g.BuildMove(ptPawn, Sq("e5"), Sq("e6"));
    g.SetDisambiguation(push);
    EXPECT_FALSE(MoveNeedsFromRank(push));
    TMoveCode null = NullMove;
    g.SetDisambiguation(null);
    EXPECT_EQ(null.Word, NullMove.Word | 0x80000000u);
}

TEST(Legality, EdgeCases) {
    // IsLegalMove gets two squares and takes the piece from the board. In the first row the en
    // passant capture removes both pawns from rank five, so the queen on h5 reaches the king on
    // a5; e5 to e6 leaves the d5 pawn as a shield. An attacked b1 does not stop castling because
    // only the rook crosses it, but a piece standing there does. The king may take on d2 unless
    // the pawn on e3 guards it.
    struct {
        const char* Fen;
        const char* From;
        const char* To;
        bool Legal;
    } cases[] = {
        // en passant that would open the king's rank
        {"7k/8/8/K2pP2q/8/8/8/8 w - d6", "e5", "d6", false},
        {"7k/8/8/K2pP2q/8/8/8/8 w - d6", "e5", "e6", true},
        {"7k/8/8/3pP3/8/8/8/K7 w - d6", "e5", "d6", true},
        // castling: e and f are tested without the enemy king, the target with it
        {"8/8/8/8/8/8/4k3/4K2R w K -", "e1", "g1", true},
        {"8/8/8/8/8/8/7k/4K2R w K -", "e1", "g1", false},
        {"k4r2/8/8/8/8/8/8/4K2R w K -", "e1", "g1", false},
        {"k3r3/8/8/8/8/8/8/R3K2R w KQ -", "e1", "c1", false},
        {"k7/8/8/8/8/8/8/RN2K2R w KQ -", "e1", "c1", false},
        {"k7/8/8/8/8/8/8/R3K2R w K -", "e1", "c1", false},
        {"1r2k3/8/8/8/8/8/8/R3K3 w Q -", "e1", "c1", true},  // only b1 attacked
        // pins and checks
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - -", "e2", "e5", true},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - -", "e2", "d2", false},
        {"4k3/4r3/8/8/8/8/8/4K3 w - -", "e1", "e2", false},
        {"4k3/4r3/8/8/8/8/8/4K3 w - -", "e1", "d1", true},
        {"4k3/8/8/8/8/8/3p4/4K3 w - -", "e1", "d2", true},
        {"4k3/8/8/8/8/4p3/3p4/4K3 w - -", "e1", "d2", false},
        {"4k3/8/8/b7/8/8/3N4/4K3 w - -", "d2", "f3", false},
        {"4k3/8/8/b7/8/8/3N4/4K3 w - -", "d2", "b3", false},
        // no king: nothing is tested
        {"8/8/8/8/8/8/8/R3r3 w - -", "a1", "a2", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Position(c.Fen).IsLegalMove(Sq(c.From), Sq(c.To)), c.Legal)
            << c.Fen << " " << c.From << c.To;
}

TEST(Legality, TargetsAndStates) {
    TGenerator pin = Position("7k/8/8/K2pP2q/8/8/8/8 w - d6");
    pin.GenerateLegalTargets(Sq("e5"));
    ASSERT_EQ(pin.TargetCount(), 1);
    // Targets are numbered from one. d6 is missing because taking en passant would open rank five.
    EXPECT_EQ(pin.Target(1), Sq("e6"));
    pin.GenerateLegalTargets(Sq("c3"));
    // An empty from-square also clears the target left by the previous call.
    EXPECT_EQ(pin.TargetCount(), 0);

    TGenerator noKing = Position("8/8/8/8/8/8/8/R3r3 w - -");
    EXPECT_FALSE(noKing.IsInCheck(White));
    EXPECT_FALSE(noKing.GivesCheck());
    EXPECT_TRUE(noKing.HasLegalMove(White));

    TGenerator mate = Position("R5k1/5ppp/8/8/8/8/8/4K3 b - -");
    EXPECT_TRUE(mate.IsInCheck(Black));
    EXPECT_FALSE(mate.HasLegalMove(Black));
    EXPECT_FALSE(mate.HasLegalMoveFrom(Sq("g8")));
    // The side is taken from the piece on the square, so White's rook gets an answer although
    // Black is to move.
    EXPECT_TRUE(mate.HasLegalMoveFrom(Sq("a8")));

    TGenerator attacked = Position("4k3/8/8/8/8/8/8/4K2R w K -");
    EXPECT_TRUE(attacked.IsAttacked(Sq("h8"), White, 5));
    // The last argument is the highest kind that counts as an attacker: 5 stops at the queen and 6
    // adds the king. Only the king attacks d1, since it stands between d1 and its own rook.
    EXPECT_FALSE(attacked.IsAttacked(Sq("d1"), White, 5));  // the king is no attacker here
    EXPECT_TRUE(attacked.IsAttacked(Sq("d1"), White, 6));
    EXPECT_FALSE(attacked.IsAttacked(NoSquare, White, 5));
    EXPECT_EQ(attacked.WhiteCastlingRights(), 1);
    EXPECT_EQ(attacked.BlackCastlingRights(), 0);
}

TEST(CheckState, AfterApplyAndAfterFlip) {
    struct {
        const char* Fen;
        int Type;
        const char* From;
        const char* To;
        int State;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R3K3 w - -", ptRook, "a1", "a8", csMate},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", ptRook, "a1", "a8", csCheck},
        {"k7/8/8/1Q6/8/8/8/4K3 w - -", ptQueen, "b5", "b6", csStalemate},
        {"k7/8/8/1Q6/8/8/8/4K3 w - -", ptQueen, "b5", "b4", csNone},
    };
    for (const auto& c : cases) {
        TGenerator g = Position(c.Fen);
        TMoveCode applied = g.BuildMove(c.Type, Sq(c.From), Sq(c.To));
        // The same move is judged by two routes that must agree: SetCheckStateAfterApply while the
        // mover is still the side to move, and SetCheckState once the side has been flipped by
        // hand.
        TMoveCode flipped = applied;
        g.ApplyMove(applied);
        // The expected result rests on the numeric order of the cs constants, so renumbering them
        // changes what this line demands.
        EXPECT_EQ(g.SetCheckStateAfterApply(applied), c.State >= csCheck) << c.Fen;
        EXPECT_EQ(MoveCheckState(applied), c.State) << c.Fen;
        g.SetSideToMove(g.SideToMove() == White ? Black : White);
        g.SetCheckState(flipped);
        EXPECT_EQ(MoveCheckState(flipped), c.State) << c.Fen;
    }
}

TEST(MakeMove, BoardUpdates) {
    // a1 to a8 costs White the queen side because its rook left, and Black the same because its
    // rook was taken, which leaves "Kk". For a7 to b8 the kind passed is the promotion piece. In
    // the last two rows, a king staying on its square and an empty from-square, only the side
    // changes.
    struct {
        const char* Fen;
        int Type;
        const char* From;
        const char* To;
        const char* After;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", ptKing, "e1", "g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", ptKing, "e1", "c1", "r3k2r/8/8/8/8/8/8/2KR3R b kq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", ptKing, "e8", "g8", "r4rk1/8/8/8/8/8/8/R3K2R w KQ -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", ptKing, "e1", "e2", "r3k2r/8/8/8/8/8/4K3/R6R b kq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", ptRook, "h1", "h2", "r3k2r/8/8/8/8/8/7R/R3K3 b Qkq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", ptRook, "a1", "a8", "R3k2r/8/8/8/8/8/8/4K2R b Kk -"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", ptPawn, "e5", "d6", "4k3/8/3P4/8/8/8/8/4K3 b - -"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", ptPawn, "d4", "e3", "4k3/8/8/8/8/4p3/8/4K3 w - -"},
        {"4k3/8/8/8/5p2/8/4P3/4K3 w - -", ptPawn, "e2", "e4", "4k3/8/8/8/4Pp2/8/8/4K3 b - e3"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - -", ptKnight, "a7", "b8", "1N2k3/8/8/8/8/8/8/4K3 b - -"},
        {"4k3/8/8/8/8/8/8/4K3 w - -", ptKing, "e1", "e1", "4k3/8/8/8/8/8/8/4K3 b - -"},
        {"4k3/8/8/8/8/8/8/4K3 w - -", ptKnight, "c3", "d5", "4k3/8/8/8/8/8/8/4K3 b - -"},
    };
    for (const auto& c : cases) {
        TGenerator g = Position(c.Fen);
        g.MakeMove(g.BuildMove(c.Type, Sq(c.From), Sq(c.To)));
        EXPECT_EQ(g.GetFEN(), c.After) << c.Fen << " " << c.From << c.To;
        TGenerator rebuilt = g;
        // RebuildBoard fills the board from the slot lists, so equal blocks mean that MakeMove
        // updated both in step.
        rebuilt.RebuildBoard();
        EXPECT_EQ(rebuilt.BoardBlock(), g.BoardBlock()) << "lists and board agree after " << c.From << c.To;
    }
}

TEST(MakeMove, CapturedPieceFreesItsSlotAndNullMoveOnlyFlips) {
    TGenerator g = Position("4k3/8/8/3p4/4P3/8/8/4K3 w - -");
    // The slot must be looked up before the move, because afterwards d5 belongs to the capturing
    // pawn.
    const int slot = g.BoardBlock().SlotAt(Sq("d5"));
    g.MakeMove(g.BuildMove(ptPawn, Sq("e4"), Sq("d5")));
    EXPECT_EQ(g.BoardBlock().Kinds[slot], 0);
    EXPECT_EQ(g.BoardBlock().Squares[slot], NoSquare);
    TGenerator ep = Position("4k3/8/8/8/5p2/8/4P3/4K3 w - -");
    ep.MakeMove(ep.BuildMove(ptPawn, Sq("e2"), Sq("e4")));
    const TBoardBlock before = ep.BoardBlock();
    ep.MakeMove(NullMove);
    // The double step stored e3. The right to take en passant lasts for one reply, so a null move
    // must clear it too.
    EXPECT_EQ(ep.BoardBlock().EnPassant, 0);
    EXPECT_EQ(ep.SideToMove(), White);
    for (int sq = 0; sq < 128; ++sq) EXPECT_EQ(ep.BoardBlock().Board[sq], before.Board[sq]);
}

TEST(Fen, EnPassantAfterMoves) {
    TGenerator g = Position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    g.MakeMove(g.BuildMove(ptPawn, Sq("e2"), Sq("e4")));
    EXPECT_EQ(g.GetFEN(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
    // A waiting move: it lets the white pawn reach e5 before d7 to d5 passes it. Only then can a
    // pawn take, so d6 appears in the text, while e3 did not after the first move.
    g.MakeMove(g.BuildMove(ptPawn, Sq("a7"), Sq("a6")));
    g.MakeMove(g.BuildMove(ptPawn, Sq("e4"), Sq("e5")));
    g.MakeMove(g.BuildMove(ptPawn, Sq("d7"), Sq("d5")));
    EXPECT_EQ(g.GetFEN(), "rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6");
    EXPECT_EQ(g.GetEnPassantSquare(), Sq("d6"));
}

TEST(SamePosition, SideBoardEnPassantAndCastling) {
    struct {
        const char* A;
        const char* B;
        bool Same;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "4k3/8/8/8/8/8/8/R3K2R w KQ -", true},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "4k3/8/8/8/8/8/8/R3K2R b KQ -", false},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "4k3/8/8/8/8/8/8/R3K2R w K -", false},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "4k3/8/8/8/8/8/8/R3K1R1 w Q -", false},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", "4k3/8/8/8/3pP3/8/8/4K3 b - -", false},
        {"4k3/8/8/8/3pP3/8/8/4K3 w - -", "4k3/8/8/8/3pP3/8/8/4K3 w - -", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Position(c.A).SamePosition(Position(c.B)), c.Same) << c.A << " / " << c.B;

    // a stored square that no pawn can use is no difference
    TGenerator a = Position("4k3/8/8/8/8/8/4P3/4K3 w - -");
    a.MakeMove(a.BuildMove(ptPawn, Sq("e2"), Sq("e4")));
    const TGenerator b = Position("4k3/8/8/8/4P3/8/8/4K3 b - -");
    // MakeMove stores e3 after the double step although no black pawn can use it, while b was read
    // without one. SamePosition must look past that, so comparing blocks is no substitute for it.
    EXPECT_NE(a.BoardBlock().EnPassant, b.BoardBlock().EnPassant);
    EXPECT_TRUE(a.SamePosition(b));
}

TEST(IsInitialPosition, RooksWithOrWithoutRightsAndSide) {
    EXPECT_TRUE(Position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -").IsInitialPosition());
    EXPECT_FALSE(Position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -").IsInitialPosition());
    EXPECT_FALSE(Position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPPPPPP/RNBQKBNR w KQkq -").IsInitialPosition());
    EXPECT_FALSE(TGenerator().IsInitialPosition());
}

TEST(BuildPieceLists, SlotsByClassAndCastlingFlags) {
    TGenerator g = Position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -");
    // The rights come from this argument, not from the castling field "-" of the FEN. Black's
    // queen side is not passed, so the text below ends in "KQk".
    ASSERT_TRUE(g.BuildPieceLists(cfWhiteKingSide | cfWhiteQueenSide | cfBlackKingSide));
    const TBoardBlock& b = g.BoardBlock();
    // Slots 8 to 14 are filled in square order whatever the class, and the king on e1 goes to 15
    // out of turn. SetFEN differs: it would put the b1 knight in slot 8.
    const char* order[] = {"a1", "b1", "c1", "d1", "f1", "g1", "h1", "e1"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b.Squares[8 + i], Sq(order[i])) << order[i];
    EXPECT_EQ(b.Squares[0], Sq("a2"));
    EXPECT_EQ(b.Squares[16], Sq("a7"));
    EXPECT_EQ(b.Kinds[8], ptCastlingRook);
    EXPECT_EQ(b.Kinds[14], ptCastlingRook);
    EXPECT_EQ(g.GetFEN(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQk -");
    TGenerator rebuilt = g;
    rebuilt.RebuildBoard();
    EXPECT_EQ(rebuilt.BoardBlock(), g.BoardBlock());
}

TEST(BuildPieceLists, KeepsPromotedPiecesAndRefusesImpossibleBoards) {
    // In the first row three queens and six pieces on rank one make nine, two more than slots 8 to
    // 14 hold. The six pawns leave two pawn slots free for them, and with the king all 16 are
    // used.
    struct {
        const char* Fen;
        bool Accepted;
    } cases[] = {
        {"4k3/8/8/8/8/QQQ5/PPPPPP2/RNB1KBNR w - -", true},  // nine pieces besides pawns and king
        {"8/8/8/8/8/8/8/8 w - -", true},
        {"4k3/8/8/8/8/8/8/4K3 w - -", true},
    };
    for (const auto& c : cases) {
        TGenerator g = Position(c.Fen);
        const std::string fen = g.GetFEN();
        const int white = CountPieces(g, White);
        EXPECT_EQ(g.BuildPieceLists(0), c.Accepted) << c.Fen;
        EXPECT_EQ(g.GetFEN(), fen) << c.Fen;
        EXPECT_EQ(CountPieces(g, White), white) << c.Fen;
        TGenerator rebuilt = g;
        rebuilt.RebuildBoard();
        EXPECT_EQ(rebuilt.BoardBlock(), g.BoardBlock()) << c.Fen;
    }

    // sixteen pieces without a king: the last one takes the king slot
    TGenerator kingless;
    for (int f = 0; f < 8; ++f) {
        // These writes go straight to the board and leave the lists empty until BuildPieceLists
        // fills them.
        kingless.BoardBlock().Board[0x10 + f] = ptPawn;
        kingless.BoardBlock().Board[0x70 + f] = ptQueen;
    }
    ASSERT_TRUE(kingless.BuildPieceLists(0));
    EXPECT_EQ(CountPieces(kingless, White), 16);
    // Seven queens fill slots 8 to 14 and the eighth takes slot 15, so the king slot can hold
    // another kind and its kind must be checked.
    EXPECT_EQ(kingless.BoardBlock().Kinds[15], ptQueen);
    EXPECT_EQ(kingless.GetFEN(), "QQQQQQQQ/8/8/8/8/8/PPPPPPPP/8 w - -");

    // boards set by hand that no slot layout can hold
    auto refused = [](auto edit) {
        TGenerator g;
        edit(g.BoardBlock());
        // Taken after the edit, so a refusal must keep the edited board and the untouched lists
        // rather than fall back to an empty position.
        const TBoardBlock before = g.BoardBlock();
        const bool accepted = g.BuildPieceLists(0);
        return !accepted && g.BoardBlock() == before;
    };
    EXPECT_TRUE(refused([](TBoardBlock& b) {  // nine white pawns
        for (int f = 0; f < 8; ++f) b.Board[0x10 + f] = ptPawn;
        b.Board[0x20] = ptPawn;
    }));
    // A second king is refused here, although FindFreeSlot would give it a pawn slot.
    EXPECT_TRUE(refused([](TBoardBlock& b) { b.Board[0x00] = b.Board[0x07] = ptKing; }));
    EXPECT_TRUE(refused([](TBoardBlock& b) {  // seventeen black pieces
        // Ranks five and six give 16 queens, and a7 and b7 make 18, more than the 16 slots of a
        // side.
        for (int sq = 0x40; sq < 0x78; ++sq)
            if (IsSquare(sq) && sq < 0x62) b.Board[sq] = ptQueen + BlackBit;
    }));
    EXPECT_TRUE(refused([](TBoardBlock& b) { b.Board[0x33] = 9; }));
}

TEST(Robustness, DamagedRecordsAndBlocks) {
    TGenerator g = Position("4k3/8/8/8/8/8/8/4K3 w - -");
    // records whose squares or slots point nowhere change nothing but the side
    const TBoardBlock before = g.BoardBlock();
    // Two records are played so that the side flips twice and the whole block can be compared,
    // side included. The first has its slot and from-square out of range, the second has real
    // squares but a slot beyond the lists.
    g.MakeMove(TMoveCode::FromBytes(0x7F, 0xFF, 0xFF, 0xFF));
    g.MakeMove(TMoveCode::FromBytes(0x33, 200, 0x22, ptQueen));
    EXPECT_EQ(g.BoardBlock(), before);
    EXPECT_EQ(g.BuildMove(ptKnight, 0x88, 0x22), NullMove);
    // a block with squares off the board and kinds out of range
    TGenerator d;
    for (int slot = 0; slot < SlotCount; ++slot) {
        // The casts wrap to a byte and so mix impossible and plausible values: slot 7 gets kind 63
        // on square 259 - 256 = 3, and slot 29 gets kind 261 - 256 = 5.
        d.BoardBlock().Kinds[slot] = static_cast<std::uint8_t>(slot * 9);
        d.BoardBlock().Squares[slot] = static_cast<std::uint8_t>(slot * 37);
    }
    d.BoardBlock().EnPassant = 0xFF;
    d.RebuildBoard();
    // what stands on the board is a position the FEN reader takes back as it is
    const std::string fen = d.GetFEN();
    EXPECT_EQ(std::count(fen.begin(), fen.begin() + static_cast<std::ptrdiff_t>(fen.find(' ')), '/'), 7)
        << fen;
    const std::string placement = fen.substr(0, fen.find(' '));
    int pieces = 0;
    for (int sq = 0; sq < 0x80; ++sq)
        if (IsSquare(sq) && d.PieceAt(sq) != 0) ++pieces;
    // Each letter of the placement is a piece, so the text must hold as many as PieceAt finds. The
    // cast is needed because isalpha is undefined for negative char values.
    EXPECT_EQ(pieces, static_cast<int>(
                          std::count_if(placement.begin(), placement.end(),
                                        [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })))
        << fen;
    // The answers are not checked, since damaged lists have no expected result. What counts is
    // that the queries return and that the FEN below is unchanged.
    d.HasLegalMove(White);
    d.HasLegalMove(Black);
    EXPECT_GE(d.CountPieceMoves(ptQueen), 0);
    EXPECT_EQ(d.GetFEN(), fen) << "move queries leave the damaged board as it was";
}

}  // namespace
}  // namespace vqchess
