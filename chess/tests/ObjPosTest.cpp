// Games with variations: the move array, navigation, the game block,
// editing and its logs, set-up positions, and the grown fixed tables.
#include "chess/ObjPos.h"

#include "chess/GameData.h"
#include "testing/UciMoves.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vqchess;
using vqchess::test::FenAfter;
using vqchess::test::PlayScript;
using vqchess::test::UciMove;

namespace {

constexpr uint32_t E = ObjPos::kVariationStart, F = ObjPos::kVariationEnd;
const std::string kInitialFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

std::vector<uint32_t> Entries(const ObjPos& g) {
    return {g.Entries().begin(), g.Entries().end()};
}

// Move words with the notation and check bits masked out.
std::vector<uint32_t> Plain(const ObjPos& g) {
    std::vector<uint32_t> v = Entries(g);
    for (uint32_t& w : v)
        if ((w & 0xFFFF) != E && (w & 0xFFFF) != F) w &= 0x4777FFFFu;
    return v;
}

uint32_t W(const std::string& before, const std::string& uci) {
    TRules r;
    r.ResetStart();
    r.RestoreStart();
    std::istringstream in(before);
    for (std::string m; in >> m;) r.MakeMove(UciMove(r, m));
    return UciMove(r, uci).Word & 0x4777FFFFu;
}

// e4 e5 with c5 instead of e5, Nf3 then (Nc3 instead of it) d6, then Nf3 Nc6.
const char* kGame = "e2e4 e7e5 ( c7c5 g1f3 ( b1c3 ) d7d6 ) g1f3 b8c6";

}  // namespace

TEST(ObjPos, EmptyGame) {
    ObjPos g;
    EXPECT_EQ(Entries(g), (std::vector<uint32_t>{E, F}));
    EXPECT_EQ(g.LastIndex(), 1);
    EXPECT_EQ(g.GetVariationCount(), 0);
    g.GoToPly(5, true);
    EXPECT_EQ(g.CurrentPly(), 1);
    EXPECT_EQ(g.BoardPly(), 0);
    EXPECT_EQ(g.GetFEN(), kInitialFen);
    EXPECT_FALSE(g.EndVariation());  // an end of variation on the main line is refused
    EXPECT_EQ(g.LineDepth(), 0);
}

TEST(ObjPos, VariationBeforeTheMoveItReplaces) {
    ObjPos g;
    PlayScript(g, "e2e4 e7e5 ( c7c5");
    const uint32_t e4 = W("", "e2e4"), e5 = W("e2e4", "e7e5"), c5 = W("e2e4", "c7c5");
    EXPECT_EQ(Plain(g), (std::vector<uint32_t>{E, e4, E, c5, F, e5, F}));
    g.GoToStart();
    g.GoToPly(2, true);
    EXPECT_EQ(g.GetVariationCount(), 1);
    EXPECT_EQ(g.LineMarkIndex(), 3);
    g.EnterVariation(1);
    EXPECT_EQ(g.GetCurrentMove().Word & 0x4777FFFFu, c5);
    EXPECT_EQ(g.CurrentPly(), 2);
    EXPECT_EQ(g.BoardPly(), 1);
    EXPECT_EQ(g.LineDepth(), 1);
    EXPECT_EQ(g.GetFEN(), FenAfter("e2e4"));
}

TEST(ObjPos, Navigation) {
    ObjPos g;
    PlayScript(g, kGame);
    // [E e4 E c5 E Nc3 F Nf3 d6 F e5 Nf3 Nc6 F]
    ASSERT_EQ(g.LastIndex(), 13);
    struct Case {
        const char* name;
        std::function<void(ObjPos&)> steps;
        int ply, boardPly, depth, index;
        const char* moves;  // the position on the board
    } cases[] = {
        {"start", [](ObjPos&) {}, 0, 0, 0, 0, ""},
        {"ply 2 after", [](ObjPos& g) { g.GoToPly(2, true); }, 2, 2, 0, 10, "e2e4 e7e5"},
        {"ply 2 before", [](ObjPos& g) { g.GoToPly(2, false); }, 2, 1, 0, 10, "e2e4"},
        {"beyond the line", [](ObjPos& g) { g.GoToPly(99, true); }, 5, 4, 0, 13, "e2e4 e7e5 g1f3 b8c6"},
        {"enter",
         [](ObjPos& g) {
             g.GoToPly(2, true);
             g.EnterVariation(1);
         },
         2, 1, 1, 3, "e2e4"},
        {"enter nested",
         [](ObjPos& g) {
             g.GoToPly(2, true);
             g.EnterVariation(1);
             g.GoToPly(3, true);
             EXPECT_EQ(g.GetVariationCount(), 1);
             g.EnterVariation(1);
         },
         3, 2, 2, 5, "e2e4 c7c5"},
        {"leave nested",
         [](ObjPos& g) {
             g.GoToPly(2, true);
             g.EnterVariation(1);
             g.GoToPly(3, true);
             g.EnterVariation(1);
             EXPECT_TRUE(g.LeaveVariation());
         },
         3, 3, 1, 7, "e2e4 c7c5 g1f3"},
        {"leave to the main line",
         [](ObjPos& g) {
             g.GoToPly(2, true);
             g.EnterVariation(1);
             EXPECT_TRUE(g.LeaveVariation());
         },
         2, 2, 0, 10, "e2e4 e7e5"},
        {"index in nested variation", [](ObjPos& g) { g.GoToIndex(5, true); }, 3, 3, 2, 5, "e2e4 c7c5 b1c3"},
        {"index in variation", [](ObjPos& g) { g.GoToIndex(8, true); }, 4, 4, 1, 8, "e2e4 c7c5 g1f3 d7d6"},
        {"index on main line", [](ObjPos& g) { g.GoToIndex(12, true); }, 4, 4, 0, 12, "e2e4 e7e5 g1f3 b8c6"},
        {"index of an end marker", [](ObjPos& g) { g.GoToIndex(9, true); }, 5, 4, 1, 9,
         "e2e4 c7c5 g1f3 d7d6"},
        {"back from a variation by index",
         [](ObjPos& g) {
             g.GoToIndex(5, true);
             g.GoToIndex(11, true);
         },
         3, 3, 0, 11, "e2e4 e7e5 g1f3"},
        {"next entry steps",
         [](ObjPos& g) {
             g.GoToIndex(10, true);
             g.GoToIndex(11, true);
         },
         3, 3, 0, 11, "e2e4 e7e5 g1f3"},
    };
    for (const Case& c : cases) {
        g.GoToStart();
        c.steps(g);
        EXPECT_EQ(g.CurrentPly(), c.ply) << c.name;
        EXPECT_EQ(g.BoardPly(), c.boardPly) << c.name;
        EXPECT_EQ(g.LineDepth(), c.depth) << c.name;
        EXPECT_EQ(g.CurrentIndex(), c.index) << c.name;
        EXPECT_EQ(g.GetFEN(), FenAfter(c.moves)) << c.name;
    }
}

TEST(ObjPos, BlocksAndSiblings) {
    ObjPos g;
    PlayScript(g, "e2e4 e7e5 ( c7c5 ) ( e7e6 ) ( d7d5 )");
    // [E e4 E c5 F E e6 F E d5 F e5 F]
    EXPECT_EQ(g.LastIndex(), 12);
    EXPECT_EQ(g.FindBlockEnd(2), 4);
    EXPECT_EQ(g.FindBlockStart(6), 5);
    EXPECT_EQ(g.SkipVariationsBackward(10), 2);
    g.GoToStart();
    g.GoToPly(2, true);
    EXPECT_EQ(g.GetVariationCount(), 3);
    g.EnterVariation(2);
    EXPECT_EQ(g.GetFEN(), FenAfter("e2e4"));
    EXPECT_EQ(g.CurrentIndex(), 6);
    std::vector<int> starts;
    int after;
    g.ListSiblingBlocks(starts, after);
    EXPECT_EQ(starts, (std::vector<int>{2, 5, 8}));
    EXPECT_EQ(after, 11);
    EXPECT_EQ(g.CurrentSiblingNumber(), 2);
    EXPECT_EQ(g.PlyEntryIndex(2), 6);
    EXPECT_EQ(g.PlyEntryIndex(1), 5);
}

TEST(ObjPos, GameBlockRoundTrip) {
    ObjPos g;
    std::vector<uint8_t> empty = g.SaveToBlock();
    EXPECT_EQ(empty.size(), 211u);

    PlayScript(g, kGame);
    g.SetExtraGameByte(9);
    std::vector<uint8_t> block = g.SaveToNamedBlock("name");
    EXPECT_EQ(block.size(), 8u * g.LastIndex() + g.Annotations().Length() + 202);
    struct Case {
        int mode;
        uint32_t capacity;
    } cases[] = {{0, 14}, {1, 14}, {2, 2001}};
    for (const Case& c : cases) {
        ObjPos h(3);
        ASSERT_TRUE(h.LoadFromBlock(block, c.mode)) << c.mode;
        EXPECT_EQ(Entries(h), Entries(g)) << c.mode;
        EXPECT_EQ(h.EntryCapacity(), c.capacity) << c.mode;
        EXPECT_EQ(h.ExtraGameByte(), 9) << c.mode;
        EXPECT_EQ(h.StartBlock(), g.StartBlock()) << c.mode;
        EXPECT_EQ(h.CurrentPly(), 0) << c.mode;
        if (c.mode == 2) {
            EXPECT_EQ(h.SaveToNamedBlock("name"), block);  // capacities too
        }
    }
    // A damaged block is refused and leaves the game empty.
    block[104] += 1;
    ObjPos h;
    PlayScript(h, "e2e4");
    EXPECT_FALSE(h.LoadFromBlock(block, 0));
    EXPECT_EQ(Entries(h), (std::vector<uint32_t>{E, F}));
}

TEST(ObjPos, GameDataRecomputesFlagsWhenAsked) {
    ObjPos g;
    PlayScript(g, "e2e4 e7e5 ( c7c5 g1f3 ( b1c3 ) d7d6 ) g1f3 b8c6 f1b5 g8e7 e1g1 a7a6 b5c6");
    TGameData d;
    g.GetGameData(d);
    // The same moves with their notation and check bits cleared.
    std::vector<uint32_t> moves = Entries(g);
    for (uint32_t& w : moves)
        if ((w & 0xFFFF) != E && (w & 0xFFFF) != F) w &= 0x4777FFFFu;
    d.Moves = moves.data();
    d.FlagsValid = 0;
    ObjPos h;
    ASSERT_TRUE(h.LoadGameData(d));
    EXPECT_TRUE(h.FlagsValid());
    EXPECT_EQ(Entries(h), Entries(g));
}

TEST(ObjPos, SetupFromPieceList) {
    struct Case {
        const char* name;
        std::vector<uint8_t> pairs;
        int castling, ep, ply;
        bool ok;
        const char* fen;
    } cases[] = {
        {"castling and en passant",
         {6, 0x04, 4, 0x07, 4, 0x00, 22, 0x74, 1, 0x34, 17, 0x33},
         3,
         0x24,
         21,
         true,
         "4k3/8/8/8/3pP3/8/8/R3K2R b KQ e3"},
        {"castling needs the king at home",
         {6, 0x03, 4, 0x07, 22, 0x74},
         1,
         0,
         0,
         true,
         "4k3/8/8/8/8/8/8/3K3R w - -"},
        {"two white kings", {6, 0x04, 6, 0x14, 22, 0x74}, 0, 0, 0, false, nullptr},
        {"no black king", {6, 0x04}, 0, 0, 0, false, nullptr},
        {"en passant without the pawn", {6, 0x04, 22, 0x74}, 0, 0x24, 1, false, nullptr},
        {"pawn on the last rank", {6, 0x04, 22, 0x74, 1, 0x70}, 0, 0, 0, false, nullptr},
        {"nine pawns",
         {6, 0x04, 22, 0x74, 1, 0x10, 1, 0x11, 1, 0x12, 1, 0x13, 1, 0x14, 1, 0x15, 1, 0x16, 1, 0x17, 1, 0x20},
         0,
         0,
         0,
         false,
         nullptr},
        {"square off the board", {6, 0x04, 22, 0x74, 2, 0x08}, 0, 0, 0, false, nullptr},
        {"two pieces on a square", {6, 0x04, 22, 0x74, 2, 0x04}, 0, 0, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        ObjPos g;
        bool ok =
            g.SetupFromPieceList(c.pairs.data(), static_cast<int>(c.pairs.size()), c.castling, c.ep, c.ply);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(g.GetFEN(), c.ok ? c.fen : kInitialFen) << c.name;
        EXPECT_EQ(g.StartBlock().SetUp, c.ok ? 1 : 0) << c.name;
        if (c.ok) {
            EXPECT_EQ(g.StartPly(), c.ply) << c.name;
        }
    }
}

TEST(ObjPos, StartFromCurrentOfAnotherGame) {
    ObjPos a, b;
    PlayScript(a, "e2e4 c7c5 e4e5 d7d5");
    a.GoToPly(4, true);
    b.AssignGame(a);
    EXPECT_EQ(b.GetFEN(), FenAfter("e2e4 c7c5 e4e5 d7d5"));
    EXPECT_EQ(b.StartPly(), 4);
    EXPECT_EQ(b.StartBlock().SetUp, 1);
    EXPECT_EQ(b.StartBlock().EnPassant, 0x53);
    b.AddMove(UciMove(b, "e5d6"), true);  // en passant from the new start
    EXPECT_EQ(b.GetFEN(), FenAfter("e2e4 c7c5 e4e5 d7d5 e5d6"));
    a.GoToStart();
    b.AssignGame(a);
    EXPECT_EQ(b.StartBlock().SetUp, 0);
}

TEST(ObjPos, EditingInTheMiddleAndDeleting) {
    ObjPos g;
    PlayScript(g, "e2e4 e7e5 g1f3 b8c6");
    g.GoToPly(1, true);
    g.AddMove(UciMove(g, "c7c5"), true);  // overwrites e5, keeps the rest
    EXPECT_EQ(g.OverwritePly(), 2);
    EXPECT_EQ(Plain(g), (std::vector<uint32_t>{E, W("", "e2e4"), W("e2e4", "c7c5"), W("e2e4 e7e5", "g1f3"),
                                               W("e2e4 e7e5 g1f3", "b8c6"), F}));
    // From the first move of the only variation the whole block goes.
    ObjPos v;
    PlayScript(v, "e2e4 e7e5 ( c7c5 g1f3 ) g1f3");
    v.GoToPly(2, true);
    v.EnterVariation(1);
    v.BeginDeletionLog();
    v.DeleteMovesFromCurrent();
    int first, total;
    v.EndDeletionLog(first, total);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(total, -4);
    EXPECT_EQ(v.LastDeletionIndex(), -1);
    EXPECT_EQ(Plain(v),
              (std::vector<uint32_t>{E, W("", "e2e4"), W("e2e4", "e7e5"), W("e2e4 e7e5", "g1f3"), F}));
    EXPECT_EQ(v.LineDepth(), 0);
    EXPECT_EQ(v.CurrentIndex(), 2);
    // The growing log records every insertion and deletion.
    ObjPos l2;
    l2.SetDeletionLog2(true);
    PlayScript(l2, "e2e4 e7e5 ( c7c5 )");
    l2.GoToPly(2, true);
    l2.EnterVariation(1);
    l2.DeleteMovesFromCurrent();
    std::vector<std::pair<int, int>> records;
    for (const auto& r : l2.DeletionLog2()) records.emplace_back(r.Index, r.Count);
    EXPECT_EQ(records, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {2, 2}, {3, 1}, {2, -3}}));
    // Past the first move: the rest of the line with the blocks before it.
    ObjPos m;
    PlayScript(m, "e2e4 e7e5 g1f3 ( b1c3 ) b8c6");
    m.GoToPly(3, true);
    m.DeleteMovesFromCurrent();
    EXPECT_EQ(Plain(m), (std::vector<uint32_t>{E, W("", "e2e4"), W("e2e4", "e7e5"), F}));
    EXPECT_EQ(m.LastDeletionIndex(), 6);
    EXPECT_EQ(m.CurrentPly(), 2);
    EXPECT_EQ(m.GetFEN(), FenAfter("e2e4 e7e5"));
}

TEST(ObjPos, TablesGrowBeyondTheirOldLimits) {
    // A line of 1200 plies (knights back and forth).
    ObjPos g;
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < 1200; ++i) g.AddMove(UciMove(g, cycle[i % 4]), true);
    EXPECT_EQ(g.LastPly(), 1200);
    g.GoToPly(1101, true);
    EXPECT_EQ(g.GetFEN(), FenAfter("g1f3"));
    g.GoToIndex(1200, true);
    EXPECT_EQ(g.GetFEN(), FenAfter(""));

    // Variations nested 200 deep, each an alternative to the last move.
    ObjPos n;
    n.SetCursorMode(1);
    n.AddMove(UciMove(n, "g1f3"), true);
    for (int d = 0; d < 200; ++d) {
        n.BeginVariationAtPreviousPly();
        n.AddMove(UciMove(n, d % 2 ? "g1f3" : "b1c3"), true);
    }
    EXPECT_EQ(n.LineDepth(), 200);
    n.GoToStart();
    n.GoToIndex(201, true);  // the innermost move
    EXPECT_EQ(n.LineDepth(), 200);
    for (int d = 0; d < 200; ++d) ASSERT_TRUE(n.LeaveVariation());
    EXPECT_FALSE(n.EndVariation());

    // More than 5000 records in the deletion log.
    ObjPos l;
    l.BeginDeletionLog();
    for (int i = 0; i < 3000; ++i) {
        l.AddMove(UciMove(l, "e2e4"), true);
        l.GoToPly(1, false);
        l.DeleteMovesFromCurrent();
    }
    EXPECT_EQ(l.DeletionLog().size(), 6000u);
    int first, total;
    l.EndDeletionLog(first, total);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(total, 0);
}

// With the board after the current move, a variation begun at the previous
// ply right after another one nests inside it, never in the line around it.
TEST(ObjPos, VariationBegunRightAfterAnotherNestsInsideIt) {
    for (bool exact : {false, true}) {
        ObjPos g;
        if (exact) {
            ObjPos empty;
            ASSERT_TRUE(g.LoadFromBlock(empty.SaveToBlock(), 0));  // arrays of exactly two entries
        }
        PlayScript(g, "b1c3 d7d6");
        g.BeginVariation();
        g.BeginVariationAtPreviousPly();
        EXPECT_EQ(g.LineDepth(), 2);
        EXPECT_EQ(Plain(g), (std::vector<uint32_t>{E, W("", "b1c3"), W("b1c3", "d7d6"), E, E, F, F, F}));
        EXPECT_TRUE(g.EndVariation());
        EXPECT_TRUE(g.LeaveVariation());
        EXPECT_EQ(g.LineDepth(), 0);
        ASSERT_LE(g.CurrentIndex(), g.LastIndex());
        (void)g.GetCurrentMove();
        g.AddMove(UciMove(g, "e2e4"), true);
        EXPECT_TRUE(IsSoundMoveArray(g.Entries()));
        ObjPos h;
        EXPECT_TRUE(h.LoadFromBlock(g.SaveToBlock(), 0));
        EXPECT_EQ(Plain(h), Plain(g));
    }
}

// Only a move of the current line has variations to enter: never a start
// marker, nor a ply before the line's first.
TEST(ObjPos, VariationsAreEnteredOnlyFromAMove) {
    ObjPos g;
    PlayScript(g, "e2e4 e7e5 ( d7d5 ) ( c7c5 )");
    g.GoToStart();
    g.GoToIndex(5, true);  // the start marker of the second block
    ASSERT_TRUE(g.IsVariationStartAt(g.CurrentIndex()));
    EXPECT_EQ(g.GetVariationCount(), 0);
    g.EnterVariation(1);
    EXPECT_EQ(g.CurrentIndex(), 5);
    EXPECT_EQ(g.LineDepth(), 1);
    g.GoToStart();
    g.GoToPly(2, false);
    EXPECT_EQ(g.GetVariationCount(), 2);

    // Empty variations begun and entered at the start, with the board after
    // the current move.
    ObjPos e;
    e.SetCursorMode(1);
    e.BeginVariation();
    e.LeaveVariation();
    for (int round = 0; round < 3; ++round) {
        e.BeginVariation();
        e.EnterVariation(1);
        EXPECT_GE(e.CurrentPly(), 0);
        e.LeaveVariation();
        EXPECT_GE(e.CurrentPly(), 0);
        e.EnterVariation(1);
        EXPECT_GE(e.CurrentPly(), 0);
    }
    EXPECT_TRUE(IsSoundMoveArray(e.Entries()));
    ObjPos h;
    EXPECT_TRUE(h.LoadFromBlock(e.SaveToBlock(), 0));
}

// Entering a variation by its start and leaving it, also after edits inside
// it that move the entries after it.
TEST(ObjPos, EnterByStartAndLeaveAfterEdits) {
    ObjPos g;
    PlayScript(g, "e2e4 e7e5 ( d7d5 ) ( c7c5 g1f3 ) g1f3 b8c6");
    g.GoToStart();
    g.GoToPly(2, false);
    std::vector<int> starts;
    g.ListVariations(starts);
    EXPECT_EQ(starts, (std::vector<int>{2, 5}));
    g.EnterVariationAt(5);
    EXPECT_EQ(g.LineDepth(), 1);
    EXPECT_EQ(g.LastPly(), 3);
    g.GoToPly(3, true);
    g.AddMove(UciMove(g, "b8c6"), true);  // the variation grows by a move
    ASSERT_TRUE(g.EndVariation());
    EXPECT_EQ(g.LastPly(), 4);
    g.GoToPly(2, false);
    EXPECT_EQ(g.CurrentIndex(), 10);
    g.GoToPly(4, true);
    EXPECT_EQ(g.GetFEN(), FenAfter("e2e4 e7e5 g1f3 b8c6"));

    g.GoToPly(2, false);
    g.EnterVariationAt(2);
    ASSERT_TRUE(g.EndVariation());  // unedited: the shortcut past the siblings
    EXPECT_EQ(g.LastPly(), 4);
    g.GoToPly(4, true);
    EXPECT_EQ(g.GetFEN(), FenAfter("e2e4 e7e5 g1f3 b8c6"));

    g.GoToPly(2, false);
    g.EnterVariationAt(3);   // no block starts there
    g.EnterVariationAt(12);  // past the move
    EXPECT_EQ(g.LineDepth(), 0);
}

// AtLineEnd holds just where going to the line's last ply with its board
// changes nothing: on the last move of a line with moves, its board shown.
TEST(ObjPos, AtLineEndWhereGoingToTheLastPlyChangesNothing) {
    struct Case {
        bool variation;  // in the block with c5 (plies 2 to 4), else the main line (1 to 4)
        int ply;
        bool flag;
        bool atEnd;
    };
    const Case cases[] = {
        {false, 4, true, true}, {false, 4, false, false}, {false, 3, true, false}, {false, 0, true, false},
        {true, 4, true, true},  {true, 4, false, false},  {true, 2, true, false},  {true, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "variation " << c.variation << ", ply " << c.ply << ", flag " << c.flag);
        ObjPos g;
        PlayScript(g, kGame);
        g.GoToStart();
        if (c.variation) {
            g.GoToPly(2, true);
            g.EnterVariation(1);
        }
        g.GoToPly(c.ply, c.flag);
        EXPECT_EQ(g.AtLineEnd(), c.atEnd);
        const int ply = g.CurrentPly(), index = g.CurrentIndex(), board = g.BoardPly();
        const std::string fen = g.GetFEN();
        g.GoToPly(g.LastPly(), true);
        const bool unchanged =
            ply == g.CurrentPly() && index == g.CurrentIndex() && board == g.BoardPly() && fen == g.GetFEN();
        EXPECT_TRUE(unchanged || !c.atEnd);
        EXPECT_TRUE(g.AtLineEnd());
    }
    ObjPos empty;
    EXPECT_FALSE(empty.AtLineEnd());
}
