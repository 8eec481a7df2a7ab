// Position matching: the start-up tables, the incremental state against a
// fresh computation over random games with variations, saved frames, the
// event tracker, the material difference and the mirrored variants.
#include <gtest/gtest.h>

#include <climits>

#include "db/records/chess/TCritMirrors.h"
#include "db/records/chess/TEventTracker.h"
#include "db/records/chess/TMatDiff.h"
#include "db/records/chess/TPosMatch.h"
#include "db/records/tests/ChessSearchTestUtil.h"

namespace vqdb {
namespace {

using test::Board;
using test::ChessCrit;
using test::ErrorOf;

TEST(PosMatchTables, SignatureAndCones) {
    InitPieceIndexTable();
    InitMaterialMaskTable();
    // The start signature comes from two ways, directly and from the codes of the initial board,
    // and both must agree.
    PawnConeSignature start;
    PawnSigSetStart(start);
    // Each hex digit counts the pawns that stand at most w files from one file. With a pawn on
    // each file, word 0 is all ones; in word 1 the edge files see 2 and the others 3; in word 3
    // the a-file sees four (a to d) and the d-file seven (a to g).
    const std::uint32_t expected[4] = {0x11111111, 0x23333332, 0x34555543, 0x45677654};
    PawnConeSignature fromBoard;
    PawnSigFromMasks(fromBoard, InitialPositionCodes().data());
    for (std::size_t w = 0; w < 4; ++w) {
        EXPECT_EQ(start.words[w], expected[w]) << w;
        // Words 0 to 3 belong to White and 4 to 7 to Black; at the start both halves are equal.
        EXPECT_EQ(start.words[w + 4], expected[w]) << w;
    }
    EXPECT_EQ(fromBoard, start);
    // The a-file is the highest digit and the h-file the lowest. A pieces' file thus lands in its
    // own digit in word 0, and in word 1 d1 also marks the c- and e-files.
    EXPECT_EQ(MaterialMaskTable()[0x00][0], 0x10000000u);
    EXPECT_EQ(MaterialMaskTable()[0x07][0], 1u);
    EXPECT_EQ(MaterialMaskTable()[0x03][1], 0x00111000u);
    EXPECT_EQ(MaterialMaskTable()[0x40][0], 0u) << "rank 5 holds nothing";
    for (int t = 1; t <= 6; ++t) {
        // The sign carries the colour: White types come back positive, Black ones negative and an
        // empty square as 0.
        EXPECT_EQ(SignedPieceType(WhiteCode(t)), t);
        EXPECT_EQ(SignedPieceType(BlackCode(t)), -t);
    }
    EXPECT_EQ(SignedPieceType(kCodeEmpty), 0);

    // Eight pawns within reach of one file are a count of 8, no borrow;
    // one pawn less than wanted is.
    PawnConeSignature eight, seven;
    // A count of 8 uses the top bit of its digit, here the highest digit of the word, which is
    // where a borrow between digits would be easiest to miss.
    eight.words[3] = 0x80000000;
    seven.words[3] = 0x70000000;
    EXPECT_EQ(PawnSigUnreachable(eight, seven), 0u);
    EXPECT_NE(PawnSigUnreachable(seven, eight), 0u);
    EXPECT_EQ(PawnSigUnreachable(eight, eight), 0u);

    // The pawn cone tables are what adding one pawn on the square adds.
    for (int square = 0; square < 128; ++square) {
        // Runs over all 128 indexes, so the tables and the add functions also have to agree off
        // the board.
        PawnConeSignature white, black;
        PawnSigAddWhite(white, square);
        PawnSigAddBlack(black, square);
        for (std::size_t w = 0; w < 4; ++w) {
            const std::size_t s = static_cast<std::size_t>(square);
            EXPECT_EQ(white.words[w], WhitePawnCones()[s][w]) << square;
            // Adding a pawn of one colour must leave the other colour's half untouched.
            EXPECT_EQ(white.words[w + 4], 0u) << square;
            EXPECT_EQ(black.words[w], 0u) << square;
            EXPECT_EQ(black.words[w + 4], BlackPawnCones()[s][w]) << square;
        }
    }
}

TEST(PosMatchTables, UnreachableExactlyWhenACountFallsShort) {
    // A fixed seed makes every run use the same cases.
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        PawnConeSignature current, target;
        bool short_ = false;
        for (std::size_t w = 0; w < 8; ++w) {
            for (int k = 0; k < 8; ++k) {
                // Mostly equal counts, so that a single short one decides.
                const auto t = static_cast<std::uint32_t>(random() % 9);
                const int step = static_cast<int>(random() % 40);
                // One count in 40 is lowered and one in 40 raised, within 0 to 8. With 64 counts a
                // round, roughly a quarter of the rounds have no short count, so both answers are
                // tested.
                const auto c = step == 0 && t > 0 ? t - 1 : step == 1 && t < 8 ? t + 1 : t;
                // The plain comparison of each pair is the reference for the packed test below.
                short_ = short_ || c < t;
                current.words[w] |= c << (4 * k);
                target.words[w] |= t << (4 * k);
            }
        }
        // A surplus in one digit must not hide a shortage in another, nor may a shortage be
        // reported without cause.
        EXPECT_EQ(PawnSigUnreachable(current, target) != 0, short_) << round;
    }
}

// Random criteria of every part that TPosMatch keeps.
void RandomCriterion(TDbChessFieldCrit& c, std::mt19937& random) {
    for (int sq = 0; sq < 128; ++sq) {
        const int pick = static_cast<int>(random() % 4);
        // A quarter of the squares accept anything, a quarter must be empty, and the rest get a
        // random mask. 0xBF3F keeps bits 0 to 5 (Black, 64 >> type), 8 to 13 (White, 16384 >>
        // type) and 15 (empty).
        c.NormalPos()[sq] = pick == 0   ? kCodeAny
                            : pick == 1 ? kCodeEmpty
                                        : static_cast<std::int32_t>(random() & 0xBF3F);
        c.AdvancedPos()[sq] = static_cast<std::uint32_t>(random() & 15);
    }
    for (int z = 0; z < kZones; ++z)
        for (int k = 0; k < kCounters; ++k) {
            const auto lo = static_cast<std::int32_t>(random() % 3);
            // The maximum comes first in the range and is the minimum plus 0 to 8, so a range is
            // never inverted.
            c.Material(z)[k] = TMaterialRange{lo + static_cast<std::int32_t>(random() % 9), lo};
        }
    std::int32_t minimum[5], maximum[5];
    for (int k = 0; k < 5; ++k) {
        // One kind in three gets INT_MIN, which means no condition. The others get -1 or -2, and
        // as no maximum is below 0, equal material always lies within the range.
        minimum[k] = random() % 3 ? -1 - static_cast<std::int32_t>(random() % 2) : INT_MIN;
        maximum[k] = static_cast<std::int32_t>(random() % 3);
    }
    c.SetMatDiff(minimum, maximum);
    c.SetRestInfo(1, 1, static_cast<std::int32_t>(random() % 2), 0, 3, 1);
}

// Plays a move on the state as the replays do: the en-passant pawn first,
// the king before the rook.
void Play(TPosMatch& pm, const test::Move& m) {
    // 255 marks a null move: nothing moves and only the side changes.
    if (m.from != 255) {
        // Here side 1 is White, unlike the replayer's side to move, where 1 is Black. The piece is
        // the one after the move, so a promotion puts down the new piece directly.
        const std::int32_t code = pm.Side() == 1 ? WhiteCode(m.piece) : BlackCode(m.piece);
        // Setting bit 3 of the target keeps a file difference from borrowing from the rank, and
        // the mask removes the bit again. From e1, g1 gives 0x0E - 4 = 0x0A, masked 2; c1 gives
        // 0x0A - 4 = 6.
        const int delta = ((m.to | 8) - m.from) & 0x77;
        // Asked while the squares still show the position before the move. The pawn taken stands
        // on the rank left and the file reached: e5xd6 removes d5.
        if (pm.IsEnPassant(code, delta, m.to)) pm.RemovePiece((m.from & 0x70) | (m.to & 7));
        pm.MovePiece(code, m.from, m.to);
        // A king's single step never has a delta of 2 or 6, so these two can only be castling.
        if ((code == kCodeWhiteKing || code == kCodeBlackKing) && (delta == 2 || delta == 6)) {
            const std::int32_t rook = pm.Side() == 1 ? WhiteCode(4) : BlackCode(4);
            // The rook comes from the corner on the side the king went to and ends on the square
            // the king passed: d1 beside c1, f1 beside g1.
            pm.MovePiece(rook, (m.from & 0x70) | (delta == 6 ? 0 : 7), delta == 6 ? m.to + 1 : m.to - 1);
        }
    }
    pm.FlipSide();
}

struct Model {
    // The criterion under test. Its material difference changes along with the moves, which is why
    // the fresh state needs a criterion of its own: on a shared one the values would be compared
    // with themselves.
    TDbChessFieldCrit& crit;
    TDbChessFieldCrit& fresh;  // a copy, for the fresh state's own difference
    std::mt19937& random;
    int checks = 0, specials = 0;

    void Check(const TPosMatch& pm, const vqchess::TGenerator& g, const char* what) {
        // A new state is built from the model's board after every move, and the incremental one
        // must equal it in full.
        TPosMatch f(fresh);
        f.Reset();
        const Board b = test::BoardOf(g);
        f.SetBoard(b.data(), g.SideToMove() == vqchess::Black ? 1u : 0u);
        ASSERT_EQ(pm.State(), f.State()) << what << " " << g.GetFEN();
        ++checks;
        // Criteria that test the squares alone have no material difference to compare.
        if (!crit.MatDiff()) return;
        ASSERT_EQ(crit.MatDiff()->Differences(), fresh.MatDiff()->Differences()) << what << " " << g.GetFEN();
        ASSERT_EQ(crit.MatDiff()->Verdict(), fresh.MatDiff()->Verdict()) << what;
    }

    // The board comes by value and the state by reference. A variation leaves the caller's board
    // alone, but the state has to be brought back by PopState.
    void Line(TPosMatch& pm, vqchess::TGenerator g, int depth, int n) {
        for (int i = 0; i < n; ++i) {
            if (depth < 3 && random() % 4 == 0) {
                pm.PushState();
                const TPosMatch::TState saved = pm.State();
                // The differences are kept in the criterion and not in TState, so they are saved
                // and compared apart from it.
                const TMatDiff::TValues differences =
                    crit.MatDiff() ? crit.MatDiff()->Differences() : TMatDiff::TValues{};
                // A variation of one to six moves from the present position. Nesting stops at
                // depth 3.
                Line(pm, g, depth + 1, 1 + static_cast<int>(random() % 6));
                pm.PopState();
                // This also fails if a deeper variation left the stack unbalanced.
                ASSERT_EQ(pm.State(), saved) << "popped";
                if (crit.MatDiff()) {
                    ASSERT_EQ(crit.MatDiff()->Differences(), differences) << "popped";
                }
            }
            const vqchess::TGenerator before = g;
            test::Move m;
            // RandomMove plays on the board itself, hence the copy taken before it. Without a move
            // the line ends early, with each push already popped.
            if (!test::RandomMove(g, random, m)) return;
            const int captured = before.PieceAt(m.to);
            // Counts the rare moves: a pawn that changes its file onto a square without a piece
            // took en passant, and a piece whose type differs after the move was promoted.
            specials += (vqchess::KindType(before.PieceAt(m.from)) == vqchess::ptPawn &&
                         (m.to & 7) != (m.from & 7) && !vqchess::IsPieceValue(captured)) ||
                        m.piece != vqchess::KindType(before.PieceAt(m.from));
            Play(pm, m);
            Check(pm, g, "move");
        }
    }
};

TEST(PosMatch, IncrementalStateEqualsAFreshBoard) {
    std::mt19937 random(7);
    // The null entry is the initial position. The others offer castling and en passant, pawns one
    // step from promotion, and doubled pawns.
    const char* starts[] = {nullptr, "r3k2r/pPp2ppp/8/3pP3/8/8/P1PP1PpP/R3K2R w KQkq d6 0 1",
                            "4k3/PPP5/8/8/8/8/6pp/4K3 b - - 0 1", "4k3/pp6/8/8/PPPP4/PPPP4/8/4K3 w - - 0 1"};
    int checks = 0, specials = 0;
    for (int round = 0; round < 240; ++round) {
        auto crit = ChessCrit();
        RandomCriterion(*crit, random);
        // Every other criterion tests the squares alone: the state keeps
        // only the squares, the hits and the pawn structure.
        if (round % 2) {
            crit->ClearMatDiff();
            crit->SetRestInfo(1, 0, 0, 0, 3, 1);
        }
        auto fresh = ChessCrit();
        // The copy is prepared separately, so that both criteria hold equal conditions but
        // separate values.
        fresh->Assign(*crit);
        fresh->Prepare();
        TPosMatch pm(*crit);
        pm.Reset();
        vqchess::TGenerator g = test::InitialModel();
        // Dividing the round by 2 gives each start to one full criterion and to one that tests the
        // squares alone.
        if (const char* fen = starts[round / 2 % 4]) {
            g.SetFEN(fen);
            const Board b = test::BoardOf(g);
            pm.SetBoard(b.data(), g.SideToMove() == vqchess::Black ? 1u : 0u);
        }
        Model model{*crit, *fresh, random};
        model.Check(pm, g, "start");
        model.Line(pm, g, 0, 30 + static_cast<int>(random() % 60));
        // An ASSERT leaves only the function it stands in, so a failure inside the model has to be
        // picked up here.
        if (testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(pm.Depth(), 0u);
        checks += model.checks;
        specials += model.specials;
    }
    // Lower bounds on the work done: without them the test could pass after checking hardly any
    // moves.
    EXPECT_GT(checks, 5000);
    EXPECT_GT(specials, 50) << "promotions and en-passant captures";

    auto crit = ChessCrit();
    TPosMatch pm(*crit);
    pm.Reset();
    // Popping with nothing pushed raises error 808.
    EXPECT_EQ(ErrorOf([&] { pm.PopState(); }), 808u);
}

// The state of a fresh replay of the squares' moves from the initial
// position.
struct Replay {
    // Declared before pm, which is built on it, so that it is destroyed later.
    std::unique_ptr<TDbChessFieldCrit> crit = ChessCrit();
    std::unique_ptr<TPosMatch> pm;
    vqchess::TGenerator g = test::InitialModel();

    void Start() {
        // A test that set no side gets 3, either side to move. A side already set is left alone,
        // so conditions have to be given before Start.
        if (crit->SideMask() == 0) crit->SetRestInfo(0, 0, 0, 0, 3, 0);
        crit->Prepare();
        pm = std::make_unique<TPosMatch>(*crit);
        pm->Reset();
    }
    // "e2e4" with an optional promotion letter.
    void Move(const std::string& uci) {
        // The shift binds tighter than the bitwise or: "e2" is 4 | 1 << 4 = 0x14.
        const int from = (uci[0] - 'a') | (uci[1] - '1') << 4;
        const int to = (uci[2] - 'a') | (uci[3] - '1') << 4;
        int type = vqchess::KindType(g.PieceAt(from));
        // The model has a separate kind for castling rooks, while the state's codes have one rook
        // type.
        if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
        const int after = uci.size() > 4 ? vqchess::PieceTypeOfLetter(uci[4]) : type;
        ASSERT_TRUE(g.IsLegalMove(from, to)) << uci;
        // The types were read from the board above, because after this call the start square is
        // empty.
        g.MakeMove(g.BuildMove(after, from, to));
        Play(*pm, test::Move{static_cast<std::uint8_t>(after), static_cast<std::uint8_t>(from),
                             static_cast<std::uint8_t>(to)});
    }
    // 1 is fulfilled, 0 undecided and -1 failed.
    int Evaluate() { return crit->Tracker()->Evaluate(); }
};

TEST(EventTracker, StepsLimitsCapturesAndCombinations) {
    using test::Arrive;
    using test::EventBlock;
    using test::Leave;
    {
        // Arrive f3, white knight: completes at the first Nf3.
        const std::vector<std::uint8_t> block = {0x14, 0, 0, 0, 1, 0,    0, 0,    1, 0,
                                                 0,    0, 0, 0, 0, 0x25, 0, 0x10, 0, 0};
        // In little-endian words the block reads 20 (its length in bytes), 1, 1, 0x25000000 and
        // 0x1000. The top byte 0x25 is the square f3, and 0x1000 = 16384 >> 2 is the White knight.
        Replay r;
        r.crit->SetEventList(block.data(), false);
        r.Start();
        for (const char* m : {"e2e4", "e7e5", "d2d4"}) r.Move(m);
        // Neither pawn move touches f3, so the event stays open. Black's knight move below does
        // not complete it either.
        EXPECT_EQ(r.Evaluate(), 0);
        r.Move("g8f6");
        r.Move("g1f3");
        EXPECT_EQ(r.Evaluate(), 1);
        EXPECT_TRUE(r.pm->Matches());
    }
    {
        // A ply limit of 2 on a first step never met: failed after the
        // third ply.
        const auto block = EventBlock({1, 1, 0x25008002, 16});
        // 16 = 64 >> 2 is the Black knight, which does not reach f3 here. Two plies are within the
        // limit, and the third goes beyond it.
        Replay r;
        r.crit->SetEventList(block.data(), false);
        r.Start();
        r.Move("e2e4");
        r.Move("e7e5");
        EXPECT_EQ(r.Evaluate(), 0);
        r.Move("d2d4");
        EXPECT_EQ(r.Evaluate(), -1);
    }
    {
        // Events depending on the position: nothing counts before the
        // position part held (White to move with a knight on f3 ... here
        // Black to move after 1.Nf3).
        const auto block = EventBlock({1, 1, Leave(0x06), 4096});
        Replay r;
        r.crit->SetEventList(block.data(), true);
        // Side 2 asks for Black to move, so the start position with White to move does not fit.
        r.crit->SetRestInfo(0, 0, 0, 0, 2, 0);
        r.Start();
        EXPECT_FALSE(r.pm->Tracking());
        r.Move("g1f3");
        EXPECT_FALSE(r.pm->Matches());
        EXPECT_TRUE(r.pm->Tracking()) << "Black to move: the position part held";
        r.Move("g8f6");
        // The knight returns to g1, which is an arrival there and not the departure that the step
        // wants.
        r.Move("f3g1");
        EXPECT_EQ(r.Evaluate(), 0) << "g1 left before tracking began";
        Replay free;
        free.crit->SetEventList(block.data(), false);
        free.crit->SetRestInfo(0, 0, 0, 0, 2, 0);
        free.Start();
        free.Move("g1f3");
        // The same first move counts here, since tracking runs from the start.
        EXPECT_EQ(free.Evaluate(), 1) << "without the dependence";
    }
    {
        // A white pawn arriving on d5 as a capture: a quiet arrival does not
        // advance the step, a capture does.
        const auto block = EventBlock({1, 1, Arrive(0x43, test::kMustCapture), 8192});
        Replay quiet;
        quiet.crit->SetEventList(block.data(), false);
        quiet.Start();
        for (const char* m : {"d2d4", "e7e6", "d4d5"}) quiet.Move(m);
        // The pawn did arrive, but quietly. The step stays open instead of failing.
        EXPECT_EQ(quiet.Evaluate(), 0);
        Replay capture;
        capture.crit->SetEventList(block.data(), false);
        capture.Start();
        for (const char* m : {"e2e4", "d7d5", "e4d5"}) capture.Move(m);
        EXPECT_EQ(capture.Evaluate(), 1);
        // Leaving steps judge the capture flag of their own change.
        const auto leave = EventBlock({1, 1, Leave(0x34, test::kMustNotCapture), 8192});
        Replay l;
        l.crit->SetEventList(leave.data(), false);
        l.Start();
        for (const char* m : {"e2e4", "d7d5", "e4d5"}) l.Move(m);
        // As above, a wrong capture flag leaves the step open and does not fail it.
        EXPECT_EQ(l.Evaluate(), 0) << "e4 left by a capture";
    }
    {
        // Two events: the black king leaves e8 (mask 1, which is also the
        // step count of the second event), a white knight arrives on f3;
        // W = 1: the first operand is event 1, then (event 0, OR / AND).
        for (int op : {0, 1}) {
            const auto block =
                EventBlock({2, 1, Leave(0x74), 1, Arrive(0x25), 4096, 1, 0, static_cast<std::uint32_t>(op)});
            Replay r;
            r.crit->SetEventList(block.data(), false);
            r.Start();
            EXPECT_EQ(r.crit->Tracker()->Events(), 2);
            r.Move("g1f3");
            // One completed event does not settle the result, not even when the two are joined by
            // OR.
            EXPECT_EQ(r.Evaluate(), 0) << "one done, one in progress: undecided";
            // Clears e7, so that the king can leave e8 two plies later.
            r.Move("e7e5");
            r.Move("e2e4");
            r.Move("e8e7");
            EXPECT_EQ(r.Evaluate(), 1) << op;
        }
        const auto block = EventBlock({2, 1, Leave(0x74, test::PlyLimit(1)), 1, Arrive(0x25), 4096, 1, 0, 1});
        Replay r;
        r.crit->SetEventList(block.data(), false);
        r.Start();
        r.Move("g1f3");
        r.Move("e7e5");
        // The king had one ply to leave e8. The second ply exceeds that, and the completed knight
        // event cannot make up for it.
        EXPECT_EQ(r.Evaluate(), -1) << "AND with a failed event";
    }
}

TEST(MatDiff, PawnUpAndVariations) {
    // Five minimums and then five maximums, pawns first: White must be exactly one pawn up, and
    // INT_MIN leaves the other kinds free.
    const std::int32_t ranges[10] = {1, INT_MIN, INT_MIN, INT_MIN, INT_MIN, 1, 0, 0, 0, 0};
    Replay r;
    r.crit->SetMatDiff(ranges, ranges + 5);
    r.crit->SetRestInfo(0, 0, 0, 0, 3, 1);
    r.Start();
    // Material is level at the start, so the difference 0 lies outside 1 to 1.
    EXPECT_FALSE(r.pm->Matches());
    for (const char* m : {"e2e4", "d7d5", "e4d5"}) r.Move(m);
    EXPECT_TRUE(r.crit->MatDiff()->Verdict());
    EXPECT_TRUE(r.pm->Matches());
    r.pm->PushState();
    r.Move("d8d5");
    EXPECT_FALSE(r.crit->MatDiff()->Verdict()) << "the pawn won back";
    r.pm->PopState();
    EXPECT_TRUE(r.crit->MatDiff()->Verdict());
    // The difference is kept outside the state, and popping has to restore it as well.
    EXPECT_EQ(r.crit->MatDiff()->Differences()[0], 1);
    // A knight taken leaves the pawn verdict alone.
    Replay k;
    k.crit->SetMatDiff(ranges, ranges + 5);
    k.Start();
    // White wins a pawn, Black's knight takes it back on d5 and is taken itself. White ends a
    // knight up with the pawns level.
    for (const char* m : {"e2e4", "d7d5", "e4d5", "g8f6", "b1c3", "f6d5", "c3d5"}) k.Move(m);
    EXPECT_EQ(k.crit->MatDiff()->Differences()[0], 0);
    EXPECT_EQ(k.crit->MatDiff()->Differences()[1], 0) << "kinds without a condition are not counted";
}

TEST(CritMirrors, ColourSwappedDifferenceAtTheLimits) {
    // A range reaching INT32_MIN turns into one reaching INT32_MAX; it
    // never becomes "no condition".
    const std::int32_t ranges[10] = {INT_MIN + 1, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MAX, 0, 0, 0, 0};
    auto c = ChessCrit();
    c->SetMatDiff(ranges, ranges + 5);
    c->NormalPos()[0] = 0;
    c->SetMirrorMode(2);
    c->SetRestInfo(0, 0, 0, 0, 3, 0);
    const TMatDiff& d = *c->Mirrors()->Variant(0).MatDiff();
    // Swapping colours negates the range and exchanges its ends: INT_MIN + 1 to INT_MAX becomes
    // -INT_MAX to INT_MAX.
    EXPECT_EQ(d.Minimum()[0], -INT_MAX);
    EXPECT_EQ(d.Maximum()[0], INT_MAX);
    // A kind without a condition stays so; its marker is not negated.
    EXPECT_EQ(d.Minimum()[1], TMatDiff::kNoCondition);
    const std::int32_t lowest[10] = {0, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0, 0, 0, 0};
    c->SetMatDiff(lowest, lowest + 5);
    c->Prepare();
    // The new minimum is the negated old maximum. INT_MIN has no positive counterpart in 32 bits,
    // so the result stops at INT_MAX.
    EXPECT_EQ(c->Mirrors()->Variant(0).MatDiff()->Minimum()[0], INT_MAX);
    EXPECT_EQ(c->Mirrors()->Variant(0).MatDiff()->Maximum()[0], 0);
}

TEST(CritMirrors, VariantsMasksAndZones) {
    const struct {
        std::uint32_t mode;
        int variants;
    } modes[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}};
    for (const auto& m : modes) {
        auto c = ChessCrit();
        // One rook on a1 makes the position lopsided, so each mirroring puts it in a different
        // corner.
        c->NormalPos()[0x00] = WhiteCode(4);
        c->AdvancedPos()[0x00] = 1;
        c->Material(0)[0] = TMaterialRange{5, 2};
        c->SetMirrorMode(m.mode);
        c->SetRestInfo(1, 1, 0, 0, 3, 0);
        // Without mirroring there is no mirror object at all, which counts as 0 variants.
        const int count = c->Mirrors() ? c->Mirrors()->Count() : 0;
        ASSERT_EQ(count, m.variants) << m.mode;
        for (int i = 0; i < count; ++i) {
            TDbChessFieldCrit& v = c->Mirrors()->Variant(i);
            // A variant does not mirror again, so variants cannot nest.
            EXPECT_FALSE(v.MirrorsOn());
            // Flanks, ranks, both in this order among the enabled ones.
            const int kind = m.mode == 3 ? i + 1 : static_cast<int>(m.mode);
            // Bit 0 of the kind mirrors the files and bit 1 the ranks: 1 leads a1 to h1 (0x07), 2
            // to a8 (0x70) and 3 to h8 (0x77).
            const int square = (kind & 1 ? 7 : 0) | (kind & 2 ? 0x70 : 0);
            EXPECT_EQ(v.NormalPos()[square], WhiteCode(4)) << m.mode << " " << i;
            EXPECT_EQ(v.AdvancedPos()[square], 1u) << m.mode << " " << i;
            if (square) {
                EXPECT_EQ(v.NormalPos()[0], 0) << m.mode << " " << i;
            }
            const bool swapped = kind & 2;
            // Mirroring the ranks also exchanges the colours' counters, 0 with 7. The minimum of 2
            // moves along, and the other counter shows 0.
            EXPECT_EQ(v.Material(0)[swapped ? 7 : 0].min, 2) << m.mode << " " << i;
            EXPECT_EQ(v.Material(0)[swapped ? 0 : 7].min, 0) << m.mode << " " << i;
        }
    }
}

}  // namespace
}  // namespace vqdb
