// The tree record: widths of the head's fields, exact bytes, the index set,
// squares and sets in the tail, evaluations, the operations on moves,
// statistics and plies, merging, and damaged records.
#include "trees/TChessRec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vqtrees {
namespace {

using vqchess::TMoveCode;

constexpr uint32_t kAll = 0xFFFFFFFF;

// Squares have the rank in the high and the file in the low hex digit, both from 0: 0x14 is e2 and
// 0x34 is e4.
TMoveCode Move(TChessRec& r, int type, int from, int to) {
    return r.Generator().BuildMove(type, from, to);
}
TMoveCode E4(TChessRec& r) {
    return Move(r, vqchess::ptPawn, 0x14, 0x34);
}
TMoveCode D4(TChessRec& r) {
    return Move(r, vqchess::ptPawn, 0x13, 0x33);
}

// Bits [start, start + n) of the record's output, n <= 32.
uint32_t OutBits(const TChessRec& r, int64_t start, int n) {
    // The stream fills each byte from its lowest bit: bit 11 of the record is bit 3 of byte 1.
    uint32_t v = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(r.OutputBuffer());
    for (int i = 0; i < n; ++i)
        v |= static_cast<uint32_t>(bytes[(start + i) / 8] >> ((start + i) % 8) & 1) << i;
    return v;
}

std::vector<uint8_t> OutBytes(const TChessRec& r, int32_t n) {
    const auto* b = reinterpret_cast<const uint8_t*>(r.OutputBuffer());
    return {b, b + n};
}

// Unpacks the other record's packed bytes.
bool Reload(const TChessRec& from, int32_t size, TChessRec& to) {
    to.EnsureBufferSize(size);
    // Zeroes the whole input, not just the packed part, so that a read past the packed bytes finds
    // zeros and nothing left from before.
    std::memset(to.InputBuffer(), 0, static_cast<size_t>(to.InputSize()));
    std::memcpy(to.InputBuffer(), from.OutputBuffer(), static_cast<size_t>(size));
    return to.Unpack();
}

// Writes fields (value, bits) into the record's input and unpacks it.
bool UnpackBits(TChessRec& r, const std::vector<std::pair<uint32_t, int>>& fields) {
    std::memset(r.InputBuffer(), 0, static_cast<size_t>(r.InputSize()));
    TBitStream s;
    r.ReadFromInput(s);
    for (auto [value, bits] : fields) {
        // Zero bits stand for a jump to the next byte; the write of 0 bits after it adds nothing.
        if (bits == 0) s.AlignToByte();
        s.WriteBits(value, static_cast<uint32_t>(bits));
    }
    return r.Unpack();
}

TEST(ChessRec, HeadFieldWidths) {
    struct Case {
        std::string name;
        uint32_t kind;
        std::function<void(TChessRec&)> fill;
        int64_t bits;     // of the head
        int64_t valueAt;  // where a value of the case is checked, -1 none
        int valueBits;
        uint32_t value;
    };
    std::vector<Case> cases;
    auto triple = [](int32_t f, int32_t s, int32_t t) {
        return [=](TChessRec& r) { r.SetStats(0, {f, s, t}); };
    };
    // The head starts with 3 bits for its form and 2 for the number of moves, so the position's
    // triple begins at bit 5. One game alone takes 2 bits, coded 1, 2 or 3; with those bits 0,
    // four more follow. There 9 stands for 2,2,1 (9 * 4 = 36), and 15 (15 * 4 = 60) says that the
    // three counters follow one by one.
    cases.push_back({"triple 1,0,0", kPartStats, triple(1, 0, 0), 5 + 2, 5, 2, 2});
    cases.push_back({"triple 0,1,0", kPartStats, triple(0, 1, 0), 5 + 2, 5, 2, 1});
    cases.push_back({"triple 0,0,1", kPartStats, triple(0, 0, 1), 5 + 2, 5, 2, 3});
    cases.push_back({"triple 0,0,0", kPartStats, triple(0, 0, 0), 5 + 6, 5, 6, 0});
    cases.push_back({"triple 2,2,1", kPartStats, triple(2, 2, 1), 5 + 6, 5, 6, 36});
    cases.push_back({"triple 3,0,0", kPartStats, triple(3, 0, 0), 5 + 6 + 6 + 2 + 2, 5, 6, 60});
    // Both ends of each counter width: up to 2 in 2 bits, 3 to 15 in 6, 16 to 271 in 14, 272 to
    // 65535 in 22 and from 65536 on in 30.
    const std::pair<int32_t, int> counters[] = {{2, 2},    {3, 6},    {15, 6},     {16, 14},
                                                {271, 14}, {272, 22}, {65535, 22}, {65536, 30}};
    for (auto [c, bits] : counters) {
        cases.push_back(
            {"counter " + std::to_string(c), kPartStats, triple(0, 0, c), 5 + 6 + 2 + 2 + bits, -1, 0, 0});
        // From 3 on, a counter must have the same width in the first and second place as in the
        // third.
        if (c < 3) continue;
        cases.push_back({"first counter " + std::to_string(c), kPartStats, triple(c, 0, 0),
                         5 + 6 + bits + 2 + 2, -1, 0, 0});
        cases.push_back({"second counter " + std::to_string(c), kPartStats, triple(0, c, 0),
                         5 + 6 + 2 + bits + 2, -1, 0, 0});
    }
    cases.push_back(
        {"counters 65536 each", kPartStats, triple(65536, 65536, 65536), 5 + 6 + 3 * 30, -1, 0, 0});
    cases.push_back(
        {"counters 300, 70000, 300", kPartStats, triple(300, 70000, 300), 5 + 6 + 22 + 30 + 22, -1, 0, 0});
    cases.push_back(
        {"counters 70000, 300, 300", kPartStats, triple(70000, 300, 300), 5 + 6 + 30 + 22 + 22, -1, 0, 0});
    // A missing value is 1 bit. The values 40 to 70 take 1 + 5 bits as value - 40; others need 8
    // bits more, 14 in all, which is why 39 and 71 are the neighbours to test.
    const std::pair<int32_t, int> values[] = {{-1, 1}, {39, 14}, {40, 6}, {70, 6}, {71, 14}};
    for (auto [v, bits] : values)
        cases.push_back({"value " + std::to_string(v), kPartValues,
                         [v](TChessRec& r) { r.SetMoveValue(0, v); }, 5 + bits, -1, 0, 0});
    auto moves = [](int n) {
        return [n](TChessRec& r) {
            r.AddMove(E4(r));
            r.AddMove(D4(r));
            r.AddMove(Move(r, vqchess::ptKnight, 0x06, 0x25));
            if (n == 4) r.AddMove(Move(r, vqchess::ptPawn, 0x12, 0x32));
        };
    };
    // Up to 3 moves are counted in the 2 bits at 3. The fourth makes the count 8 bits wide and the
    // form 4. A pawn move costs 7 bits in this position and the knight move 4.
    cases.push_back({"3 moves", 0, moves(3), 3 + 2 + 7 + 7 + 4, 3, 2, 3});
    cases.push_back({"4 moves", 0, moves(4), 3 + 8 + 7 + 7 + 4 + 7, 3, 8, 4});

    for (const Case& c : cases) {
        TChessRec r(c.kind, true, 100, kAll);
        c.fill(r);
        r.PackHead();
        EXPECT_EQ(r.PackedBits(), c.bits) << c.name;
        if (c.valueAt >= 0) {
            EXPECT_EQ(OutBits(r, c.valueAt, c.valueBits), c.value) << c.name;
        }
        const int32_t size = r.Pack();
        ASSERT_GT(size, 0) << c.name;
        EXPECT_EQ(OutBits(r, 0, 3), c.name == "4 moves" ? 4u : 0u) << c.name;
        TChessRec back(c.kind, true, 100, kAll);
        ASSERT_TRUE(Reload(r, size, back)) << c.name;
        EXPECT_EQ(back.GetText(), r.GetText()) << c.name;
    }
}

TEST(ChessRec, SmallRecordBytesAndText) {
    TChessRec r(0x141, true, 100, 0x141);
    r.SetIndex(7);
    r.SetStats(0, {3, 1, 2});
    EXPECT_TRUE(r.PackHead()) << "inline-able";
    // 3 for the form, 9 for the index, 2 for no moves, then 6 + 6 + 2 + 2 for the triple 3,1,2.
    // That stays within 32 bits, so the record can be kept inline.
    EXPECT_EQ(r.PackedBits(), 30);
    // 7 << 3 gives 0x38: the index starts after the three bits of the form.
    EXPECT_EQ(OutBytes(r, 4), (std::vector<uint8_t>{0x38, 0x00, 0xFF, 0x24}));
    // The counters are drawn, won, lost, while the text names the wins first: 3,1,2 reads +1=3-2.
    EXPECT_EQ(r.GetText(), "/+1=3-2/ {A07}.");
    TChessRec library(0x141, true, 100, 0x141, TChessRec::TFlavor::Library);
    library.SetIndex(7);
    library.SetStats(0, {3, 1, 2});
    EXPECT_EQ(library.GetText(), " /+1=3-2/ {A07}.");

    TChessRec back(0x141, true, 100, 0x141);
    EXPECT_TRUE(back.UnpackInline(0x24FF0038, 0));
    EXPECT_EQ(back.GetText(), r.GetText());
}

TEST(ChessRec, TextOnThePositionPacksInVersion4) {
    TChessRec r(0x1141, true, 100, kAll);
    r.SetIndex(7);
    r.SetStats(0, {3, 1, 2});
    r.Texts().AddText(0, 4, "Hi");
    EXPECT_FALSE(r.PackHead());
    const int32_t size = r.Pack();
    // The same head as without the text but for its highest bit, 0xA4 for 0x24, which announces
    // the text section. That starts at byte 4, holds "Hi" as 0x48 0x69, and zeros fill the 11
    // bytes up to 16.
    const std::vector<uint8_t> expected = {0x38, 0x00, 0xFF, 0xA4, 0xC3, 0x05, 0x04, 0x04,
                                           0x48, 0x69, 0x00, 0,    0,    0,    0,    0};
    ASSERT_EQ(size, 16);
    EXPECT_EQ(OutBytes(r, size), expected);
    EXPECT_EQ(r.SectionOffset(0), 4);

    TChessRec back(0x1141, true, 100, kAll);
    ASSERT_TRUE(Reload(r, size, back));
    EXPECT_EQ(back.Texts().GetText(0, 1), "Hi");
    EXPECT_EQ(back.GetText(), r.GetText());
    EXPECT_EQ(back.PartsRead(), kPartIndex | kPartStats | kPartTexts);
}

TEST(ChessRec, IndexSetForms) {
    struct Case {
        const char* name;
        int32_t index;
        std::vector<int32_t> set;
        int64_t bits;
        std::vector<std::pair<int64_t, uint32_t>> fieldsAt;  // (bit, 9-bit value or 1-bit flag)
    };
    // The index takes 9 bits at 3. Codes 500 and 501 stand for no index, with and without a set,
    // so they need no has-set bit: 3 + 9 + 2 = 14. A true index is followed by that bit, at 12;
    // the set {7, 17} then stores only 17, since 7 is known from the index.
    const Case cases[] = {
        {"exactly the index", 7, {7}, 3 + 9 + 1 + 2, {{3, 7}}},
        {"the index and 17", 7, {7, 17}, 3 + 9 + 1 + 2 + 1 + 9, {{3, 7}, {16, 17}}},
        {"no index with a set", TChessRec::kNoIndex, {5}, 3 + 9 + 2 + 1 + 9 + 9, {{3, 500}}},
        {"no index, no set", TChessRec::kNoIndex, {}, 3 + 9 + 2, {{3, 501}}},
    };
    for (const Case& c : cases) {
        TChessRec r(0x300, true, 100, kAll);
        r.SetIndex(c.index);
        for (int32_t v : c.set) r.IndexSet()->Include(v);
        r.PackHead();
        EXPECT_EQ(r.PackedBits(), c.bits) << c.name;
        for (auto [at, v] : c.fieldsAt) EXPECT_EQ(OutBits(r, at, 9), v) << c.name;
        // Only one case here has two values: its set is written in the short form, marked at 15,
        // with the second value at 16.
        if (c.set.size() == 2) {
            EXPECT_EQ(OutBits(r, 12, 1), 1u) << c.name << ": has-set bit";
            EXPECT_EQ(OutBits(r, 15, 1), 0u) << c.name << ": short form";
        }
        const int32_t size = r.Pack();
        TChessRec back(0x300, true, 100, kAll);
        ASSERT_TRUE(Reload(r, size, back)) << c.name;
        EXPECT_EQ(back.Index(), c.index) << c.name;
        EXPECT_EQ(back.IndexSet()->ToText(), r.IndexSet()->ToText()) << c.name;
    }
}

TEST(ChessRec, SquaresAndSetAInTheTail) {
    TChessRec r(kPartSquares, true, 100, kAll);
    r.SetSquares(0x14, 0x34, 0x11, 0x05);
    const int32_t size = r.Pack();
    // The tail begins at the next whole byte after the head, so its first bit is 8.
    EXPECT_EQ(r.SectionOffset(3), 1);
    EXPECT_EQ(OutBits(r, 8, 1), 1u);
    // A square is packed as rank * 8 + file: 0x14 gives 12 and 0x34 gives 28. A piece takes 4
    // bits, with 0x10 moved down to 8: 0x11 gives 9.
    EXPECT_EQ(OutBits(r, 9, 6), 12u);
    EXPECT_EQ(OutBits(r, 15, 6), 28u);
    EXPECT_EQ(OutBits(r, 21, 4), 9u);
    EXPECT_EQ(OutBits(r, 25, 4), 5u);
    TChessRec back(kPartSquares, true, 100, kAll);
    ASSERT_TRUE(Reload(r, size, back));
    EXPECT_EQ(back.Squares(), (std::array<uint8_t, 4>{0x14, 0x34, 0x11, 0x05}));
    EXPECT_EQ(back.GetText(), " *e2-e4xP=Q");

    // A line of 1.Nf3 ends inside its third byte; set A follows at the next.
    TChessRec l(kPartLine | kPartSetA, true, 100, kAll);
    for (int v : {1, 2, 3}) l.SetA()->Include(v);
    vqchess::TLine& line = l.NewLine();
    line.AddMove(line.BuildMove(vqchess::ptKnight, 0x06, 0x25), true);
    const int32_t lineSize = l.Pack();
    EXPECT_EQ(l.SectionOffset(1), 1);
    EXPECT_EQ(l.SectionOffset(2), 3);
    TChessRec lineBack(kPartLine | kPartSetA, true, 100, kAll);
    ASSERT_TRUE(Reload(l, lineSize, lineBack));
    EXPECT_EQ(lineBack.SetA()->ToText(), "1-3");
    ASSERT_TRUE(lineBack.HasLine());
    EXPECT_EQ(lineBack.Line()->GetMovesText(), "1. Nf3");
    EXPECT_EQ(lineBack.PartsRead(), kPartLine | kPartSetA);
}

TEST(ChessRec, Evaluations) {
    const struct {
        // A value is raised to the first level above it. Levels begin at 1024 and double five
        // times in 32 steps, each a factor of 2^(5/32): 1024, 1141, 1272, 1417, 1579. So 1500
        // becomes 1579, and 1141, itself a level, moves on to 1272. The last level, 63, is 940944
        // and takes all beyond it.
        int64_t value, back;
    } cases[] = {{1500, 1579}, {2000000, 940944}, {1140, 1141}, {1141, 1272}};
    for (auto c : cases) {
        TChessRec r(kPartValues | kPartEval, true, 100, kAll);
        // The value has to come first: setting it clears the evaluation's details, even when it is
        // the same, as a later step of this test shows.
        r.SetMoveValue(0, 50);
        r.SetMoveEval(0, {c.value, 12, "Crafty"});
        EXPECT_EQ(r.GetMoveEval(0).value, c.back) << c.value;
        TChessRec back(kPartValues | kPartEval, true, 100, kAll);
        ASSERT_TRUE(Reload(r, r.Pack(), back)) << c.value;
        const TEvalDesc e = back.GetMoveEval(0);
        EXPECT_EQ(e.value, c.back) << c.value;
        EXPECT_EQ(e.depth, 12) << c.value;
        EXPECT_EQ(e.engine, "Crafty") << c.value;
    }
    EXPECT_EQ(EvalLevelValue(0), 1024);
    EXPECT_EQ(EvalLevelValue(32), 32768);
    EXPECT_EQ(QuantizeEvalValue(-1), -1);
    // 844361 is level 62, and a value equal to a level goes to the next.
    EXPECT_EQ(QuantizeEvalValue(844361), 63);

    TChessRec r(kPartValues | kPartEval, true, 100, kAll);
    r.SetMoveValue(0, 50);
    r.SetMoveEval(0, {1500, 12, "Other engine"});
    EXPECT_EQ(r.GetMoveEval(0).engine, "");
    r.ClearModified();
    r.SetMoveValue(0, 50);
    EXPECT_EQ(r.GetMoveEval(0).depth, -1) << "the same value still clears the details";
    EXPECT_EQ(r.GetMoveEval(0).value, -1);
    // The value did not change, so its part is not marked.
    EXPECT_EQ(r.ModifiedBits(), kPartEval);

    // Level 64 is no level.
    TChessRec damaged(kPartValues | kPartEval, true, 100, kAll);
    // Form, no moves, a value of 40 + 10, then a depth of 12 and the level, each after a flag of
    // 1, and no engine. 64 passes the last level 63: the record is still read, without the
    // evaluation's value.
    ASSERT_TRUE(
        UnpackBits(damaged, {{0, 3}, {0, 2}, {1, 1}, {10, 5}, {1, 1}, {12, 6}, {1, 1}, {64, 8}, {0, 1}}));
    EXPECT_EQ(damaged.GetMoveValue(0), 50);
    EXPECT_EQ(damaged.GetMoveEval(0).value, -1);
    EXPECT_EQ(damaged.GetMoveEval(0).depth, 12);
}

TEST(ChessRec, MovesAndPlies) {
    TChessRec r(kPartStats | kPartPlies, true, 100, kAll);
    // AddMove gives the move's number from 1, -1 for a move already there and 0 for one refused.
    EXPECT_EQ(r.AddMove(E4(r)), 1);
    EXPECT_EQ(r.AddMove(D4(r)), 2);
    EXPECT_EQ(r.AddMove(E4(r)), -1);
    EXPECT_EQ(r.AddMove(vqchess::NullMove), 0);
    EXPECT_EQ(r.FindMove(D4(r)), 2);
    // Item 0 is the position, so two moves make 2 the last item.
    EXPECT_EQ(r.Texts().LastItem(), 2);

    TChessRec full(kPartStats, true, 100, kAll);
    int added = 0;
    // Makes distinct codes by brute force; (from | to) & 0x88 drops squares off the board. Whether
    // the moves are legal does not matter here, as AddMove takes them unchecked. The 161st must be
    // refused.
    for (int from = 0; from < 128 && added < 161; ++from)
        for (int to = 0; to < 128 && added < 161; ++to) {
            if ((from | to) & 0x88 || from == to) continue;
            const int32_t n = full.AddMove(TMoveCode::FromBytes(to, 0, from, vqchess::ptQueen));
            EXPECT_EQ(n, added < 160 ? added + 1 : 0) << "move " << added + 1;
            ++added;
        }
    TChessRec other(kPartStats, true, 100, kAll);
    other.AddMove(E4(other));
    other.SetStats(1, {5, 5, 5});
    full.MergeFrom(other);
    EXPECT_EQ(full.MoveCount(), 160) << "a full record takes no move";

    // The plies are kept sorted and single: 10, 4 and 510 end up as 4, 10, 510. 512 and negative
    // plies are refused.
    EXPECT_TRUE(r.AddPly(10));
    EXPECT_TRUE(r.AddPly(4));
    EXPECT_FALSE(r.AddPly(10));
    EXPECT_FALSE(r.AddPly(512));
    EXPECT_FALSE(r.AddPly(-2));
    EXPECT_TRUE(r.AddPly(510));
    EXPECT_EQ(r.GetPly(0), 4);
    EXPECT_EQ(r.GetPly(2), 510);
    r.SetStats(1, {20000000, 5, 0});
    TChessRec back(kPartStats | kPartPlies, true, 100, kAll);
    ASSERT_TRUE(Reload(r, r.Pack(), back));
    EXPECT_EQ(OutBits(r, 0, 3), 2u) << "plies in the long form";
    EXPECT_EQ(back.PlyCount(), 3);
    EXPECT_EQ(back.GetPly(2), 510);
    EXPECT_EQ(back.GetStats(1), (TResultTriple{TChessRec::kMaxCounter, 5, 0})) << "counters saturate";

    // 4 and 10 are already there and refused; the loop waits for PlyCount to reach 128 and so just
    // goes on.
    for (int ply = 0; back.PlyCount() < TChessRec::kMaxPlies; ply += 2) back.AddPly(ply);
    EXPECT_FALSE(back.AddPly(1)) << "a 129th ply";
}

TEST(ChessRec, ValuesOutsideTheirFormsClamp) {
    TChessRec r(kPartValues | kPartEval, true, 100, kAll);
    r.AddMove(E4(r));
    r.SetMoveValue(0, 300);
    // -5 must become 0 and not -1, which would mean no value.
    r.SetMoveValue(1, -5);
    r.SetMoveEval(1, {1500, 99, ""});
    TChessRec back(kPartValues | kPartEval, true, 100, kAll);
    ASSERT_TRUE(Reload(r, r.Pack(), back));
    EXPECT_EQ(back.GetMoveValue(0), 255);
    EXPECT_EQ(back.GetMoveValue(1), 0);
    EXPECT_EQ(back.GetMoveEval(1).depth, 63);
}

TEST(ChessRec, MergePrecedenceOfEvaluations) {
    struct Side {
        int32_t value, depth;
        int64_t eval;
    };
    // Each row gives value, depth and evaluation of both sides. The greater depth wins, then the
    // higher level; a side with no value loses.
    const struct {
        const char* name;
        Side here, there;
        bool taken;
    } cases[] = {
        {"no value here", {-1, 0, 0}, {60, 5, 1500}, true},
        {"deeper", {60, 5, 5000}, {61, 6, 1500}, true},
        {"shallower", {60, 6, 1500}, {61, 5, 5000}, false},
        {"equal depth, greater level", {60, 5, 1500}, {61, 5, 5000}, true},
        {"equal depth, smaller level", {60, 5, 5000}, {61, 5, 1500}, false},
        {"no value there", {60, 5, 1500}, {-1, 9, 9000}, false},
    };
    const uint32_t kind = kPartStats | kPartValues | kPartEval;
    for (const auto& c : cases) {
        TChessRec a(kind, true, 100, kAll), b(kind, true, 100, kAll);
        for (auto [rec, side] : {std::pair{&a, c.here}, std::pair{&b, c.there}}) {
            rec->AddMove(E4(*rec));
            // 0 is the position itself and 1 its first move: both follow the same rule.
            for (int n : {0, 1}) {
                rec->SetMoveValue(n, side.value);
                if (side.value >= 0) rec->SetMoveEval(n, {side.eval, side.depth, ""});
            }
        }
        a.SetStats(1, {1, 2, 3});
        b.SetStats(1, {1, 0, 0});
        // A move known only to b is appended to a with its value, evaluation and counters.
        b.AddMove(D4(b));
        b.SetMoveValue(2, 70);
        b.SetMoveEval(2, {1500, 3, "Crafty"});
        b.SetStats(2, {0, 1, 0});
        b.SetStats(0, {1, 1, 0});
        a.MergeFrom(b);
        const int32_t expected = c.taken ? c.there.value : c.here.value;
        EXPECT_EQ(a.GetMoveValue(0), expected) << c.name;
        EXPECT_EQ(a.GetMoveValue(1), expected) << c.name;
        EXPECT_EQ(a.GetStats(1), (TResultTriple{2, 2, 3})) << c.name;
        ASSERT_EQ(a.MoveCount(), 2) << c.name;
        EXPECT_EQ(a.GetMoveValue(2), 70) << c.name;
        EXPECT_EQ(a.GetMoveEval(2).engine, "Crafty") << c.name;
        EXPECT_EQ(a.GetStats(2), (TResultTriple{0, 1, 0})) << c.name;
        EXPECT_EQ(a.GetStats(0), (TResultTriple{1, 1, 0})) << c.name;
    }
}

// Knights out and back, n plies.
void Shuffle(vqchess::TLine& l, int n) {
    // g1-f3, g8-f6 and back: after four plies the start position returns, so the line can grow to
    // any length.
    const int squares[4][2] = {{0x06, 0x25}, {0x76, 0x55}, {0x25, 0x06}, {0x55, 0x76}};
    for (int i = 0; i < n; ++i)
        l.AddMove(l.BuildMove(vqchess::ptKnight, squares[i % 4][0], squares[i % 4][1]), true);
}

TEST(ChessRec, LineMergingStopsAtItsLimits) {
    for (int plies : {3994, 3995}) {
        TChessRec a(kPartLine, true, 100, kAll), b(kPartLine, true, 100, kAll);
        Shuffle(a.NewLine(), plies);
        vqchess::TLine& other = b.NewLine();
        // Another first move than the knight's, so merging must add a variation and lengthen the
        // line.
        other.AddMove(other.BuildMove(vqchess::ptPawn, 0x14, 0x34), true);
        a.MergeFrom(b);
        // plies + 2 entries and 3 entries: 3999 are merged, 4000 are not.
        EXPECT_EQ(a.Line()->LastIndex() > plies + 1, plies == 3994) << plies;
    }
    for (int total : {7999, 8000}) {
        TChessRec a(kPartLine, true, 100, kAll), b(kPartLine, true, 100, kAll);
        vqchess::TLine& other = b.NewLine();
        other.AddMove(other.BuildMove(vqchess::ptPawn, 0x13, 0x33), true);
        other.AppendText(1, 4, "a comment");
        // Both merged annotations may hold 7999 together, not 8000; Length counts one more than is
        // compared here.
        const int64_t theirs = other.Annotations().Length() - 1;
        vqchess::TLine& mine = a.NewLine();
        mine.AddMove(mine.BuildMove(vqchess::ptPawn, 0x14, 0x34), true);
        // A trial with 1000 characters shows the length of this line's annotations; the text is
        // then written again with as many characters more as the total lacks. The assertion makes
        // sure that it is met exactly.
        mine.AppendText(1, 4, std::string(1000, 'x'));
        const int64_t extra = total - theirs - (mine.Annotations().Length() - 1);
        mine.Clear();
        mine.AddMove(mine.BuildMove(vqchess::ptPawn, 0x14, 0x34), true);
        mine.AppendText(1, 4, std::string(static_cast<size_t>(1000 + extra), 'x'));
        ASSERT_EQ(mine.Annotations().Length() - 1 + theirs, total);
        a.MergeFrom(b);
        EXPECT_EQ(a.Line()->LastIndex() > 2, total == 7999) << total;
    }
}

TEST(ChessRec, PermutationsCarryEvaluations) {
    TChessRec r(kPartStats | kPartValues | kPartEval | kPartMoveFlags, true, 100, kAll);
    r.AddMove(E4(r));
    r.AddMove(D4(r));
    r.SetMoveValue(1, 50);
    r.SetMoveEval(1, {1500, 7, "Crafty"});
    r.SetStats(1, {1, 0, 0});
    r.SetMoveFlag(1, true);
    r.SetMoveValue(2, 60);
    r.SetMoveEval(2, {5000, 9, ""});
    r.SetStats(2, {0, 1, 0});
    // Place i takes what was at p[i], so moves 1 and 2 change places. The same p must go through
    // all four calls, as each moves its own data only; PermuteMoveValues takes the evaluations
    // along.
    const std::vector<int32_t> p = {0, 2, 1};
    r.PermuteMoves(p);
    r.PermuteMoveValues(p);
    r.PermuteMoveStats(p);
    r.PermuteMoveFlags(p);
    EXPECT_TRUE(vqchess::SameMove(r.GetMove(1), D4(r)));
    EXPECT_EQ(r.GetMoveValue(1), 60);
    EXPECT_EQ(r.GetMoveEval(1).depth, 9);
    EXPECT_EQ(r.GetMoveEval(2).depth, 7);
    EXPECT_EQ(r.GetMoveEval(2).engine, "Crafty");
    EXPECT_EQ(r.GetStats(2), (TResultTriple{1, 0, 0}));
    EXPECT_FALSE(r.GetMoveFlag(1));
    EXPECT_TRUE(r.GetMoveFlag(2));
    // With two moves 3 is out of range, and the whole call is ignored, not just that entry.
    r.PermuteMoves(std::vector<int32_t>{0, 3, 1});
    EXPECT_TRUE(vqchess::SameMove(r.GetMove(1), D4(r))) << "an index outside the moves changes nothing";
    TChessRec back(r.PartFlags(), true, 100, kAll);
    ASSERT_TRUE(Reload(r, r.Pack(), back));
    EXPECT_EQ(back.GetText(), r.GetText());
}

// The one-pass permutation leaves what the four permutations leave, for
// permutations, repeated entries and entries outside the moves.
TEST(ChessRec, PermuteMoveDataIsTheFourPermutations) {
    // Beside true permutations: entries used twice, 5 where there are 4 moves, and a list with one
    // entry too few.
    const std::vector<std::vector<int32_t>> cases = {
        {0, 1, 2, 3, 4}, {0, 2, 1, 3, 4}, {0, 4, 1, 2, 3}, {0, 3, 4, 1, 2},
        {0, 1, 1, 2, 4}, {0, 4, 4, 4, 4}, {0, 5, 1, 2, 3}, {0, 2, 1, 3},
    };
    auto make = [](TChessRec& r) {
        for (int from = 0x10; from < 0x14; ++from) {
            const int32_t m = r.AddMove(r.Generator().BuildMove(vqchess::ptPawn, from, from + 0x20));
            // Values, depths and counters differ from move to move, so that data landing at the
            // wrong move is noticed.
            r.SetMoveValue(m, 40 + m);
            r.SetMoveEval(m, {1000 * m, m, m == 2 ? "Crafty" : ""});
            r.SetStats(m, {m, 2 * m, 3 * m});
            r.SetMoveFlag(m, m % 2 == 1);
        }
    };
    for (const auto& p : cases) {
        TChessRec four(kPartStats | kPartValues | kPartEval | kPartMoveFlags, true, 100, kAll);
        TChessRec one(four.PartFlags(), true, 100, kAll);
        make(four);
        make(one);
        four.PermuteMoves(p);
        four.PermuteMoveValues(p);
        four.PermuteMoveStats(p);
        four.PermuteMoveFlags(p);
        one.PermuteMoveData(p);
        for (int32_t m = 1; m <= 4; ++m) {
            EXPECT_EQ(one.GetMove(m), four.GetMove(m)) << p[1] << p[2] << p[3] << " move " << m;
            EXPECT_EQ(one.GetMoveValue(m), four.GetMoveValue(m)) << m;
            EXPECT_EQ(one.GetMoveEval(m).value, four.GetMoveEval(m).value) << m;
            EXPECT_EQ(one.GetMoveEval(m).depth, four.GetMoveEval(m).depth) << m;
            EXPECT_EQ(one.GetMoveEval(m).engine, four.GetMoveEval(m).engine) << m;
            EXPECT_EQ(one.GetStats(m), four.GetStats(m)) << m;
            EXPECT_EQ(one.GetMoveFlag(m), four.GetMoveFlag(m)) << m;
            EXPECT_EQ(one.MoveCode(one.GetMove(m)), four.MoveCode(four.GetMove(m))) << m;
        }
        EXPECT_EQ(one.GetText(), four.GetText());
        const int32_t n = four.Pack();
        // Both are packed before the output buffers are compared; equal texts would not show a
        // difference in the bytes.
        ASSERT_EQ(one.Pack(), n);
        EXPECT_EQ(std::memcmp(one.OutputBuffer(), four.OutputBuffer(), static_cast<size_t>(n)), 0);
    }
}

TEST(ChessRec, DamagedRecordsFail) {
    struct Case {
        const char* name;
        uint32_t kind;
        std::vector<std::pair<uint32_t, int>> fields;  // bits 0: byte alignment
    };
    // Each row breaks one rule: 501 is the last index code; 201 moves and 200 plies exceed 160 and
    // 128; plies must rise, so 3 after 5 is wrong; a variation cannot end before one began.
    const Case cases[] = {
        {"index 502", kPartIndex, {{0, 3}, {502, 9}}},
        {"201 moves", 0, {{4, 3}, {201, 8}}},
        {"200 plies", kPartPlies, {{2, 3}, {0, 2}, {200, 8}}},
        {"decreasing plies", kPartPlies, {{2, 3}, {0, 2}, {2, 8}, {5, 8}, {3, 8}}},
        {"a line ending a variation on the main line",
         kPartLine,
         {{0, 3}, {0, 2}, {0, 1}, {1, 1}, {0, 0}, {1, 8}, {3, 8}}},
        {"a text store longer than the record",
         kPartTexts,
         {{0, 3}, {0, 2}, {0, 1}, {1, 1}, {0, 0}, {31, 5}, {0xFFFFFF, 31}}},
        {"a set that the range does not allow", kPartSetA, {{1, 3}, {0, 2}, {0, 1}, {0, 0}, {127, 7}}},
    };
    for (const Case& c : cases) {
        TChessRec r(c.kind, true, 100, kAll);
        EXPECT_FALSE(UnpackBits(r, c.fields)) << c.name;
        // Even a refused record must keep its counts within their limits, as they can still be
        // read after the failure.
        EXPECT_LE(r.MoveCount(), TChessRec::kMaxMoves) << c.name;
        EXPECT_LE(r.PlyCount(), TChessRec::kMaxPlies) << c.name;
    }
}

TEST(ChessRec, RecordsThatCannotBePackedGiveNoSize) {
    testing::internal::CaptureStdout();
    TChessRec r(kPartLine, true, 100, kAll);
    vqchess::TLine& line = r.NewLine();
    // b1 to d2, where the side's own pawn stands.
    line.AddMove(line.BuildMove(vqchess::ptKnight, 0x01, 0x13), true);
    EXPECT_FALSE(r.PackHead());
    EXPECT_EQ(r.Pack(), 0) << "a line the coder cannot write";

    TChessRec moves(0, true, 100, kAll);
    // The same illegal move: AddMove takes it, and only packing finds that it cannot be written.
    moves.AddMove(Move(moves, vqchess::ptKnight, 0x01, 0x13));
    EXPECT_FALSE(moves.PackHead());
    EXPECT_EQ(moves.Pack(), 0) << "a move that is none of the position's moves";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Texts of a dropped kind alone: no line is announced.
    TChessRec dropped(kPartLine, true, 100, kAll);
    dropped.NewLine().AppendText(0, 7, "dropped");
    EXPECT_TRUE(dropped.PackHead());
    TChessRec back(kPartLine, true, 100, kAll);
    ASSERT_TRUE(Reload(dropped, dropped.Pack(), back));
    EXPECT_FALSE(back.HasLine());
}

// Counters saturate at the field's largest value on every way in, with no
// overflow on the way; the stored form keeps the saturated value.
TEST(ChessRec, CountersSaturateOnEveryPath) {
    constexpr int32_t kMax = TChessRec::kMaxCounter;
    constexpr int32_t kBig = INT32_MAX;
    struct Case {
        const char* name;
        std::function<void(TChessRec&)> change;
        TResultTriple expected;
    };
    const Case cases[] = {
        {"two sums of 2^31 - 1",
         [](TChessRec& r) {
             // The plain sum would pass 2^31 - 1, so it has to be limited without being formed in
             // 32 signed bits.
             r.AddStats(1, {kBig, kBig, kBig}), r.AddStats(1, {kBig, kBig, kBig});
         },
         {kMax, kMax, kMax}},
        {"largest plus one",
         [](TChessRec& r) {
             r.SetStats(1, {kMax, kMax - 1, 0}), r.AddStats(1, {1, 1, 0});
         },
         {kMax, kMax, 0}},
        {"set above the largest and below 0",
         [](TChessRec& r) {
             r.SetStats(1, {kMax + 1, -1, kBig});
         },
         {kMax, 0, kMax}},
        {"single counters",
         [](TChessRec& r) {
             r.AddMoveStatA(1, kBig), r.AddMoveStatA(1, kBig);
             r.AddMoveStatB(1, kMax), r.AddMoveStatB(1, 1);
             r.AddMoveStatC(1, -5);
         },
         {kMax, kMax, 0}},
        {"merged records",
         [](TChessRec& r) {
             TChessRec other(kPartStats, true, 100, kAll);
             other.AddMove(E4(other));
             other.SetStats(1, {kMax, 1, kMax});
             r.SetStats(1, {kMax, kMax, 1});
             r.MergeFrom(other);
         },
         {kMax, kMax, kMax}},
    };
    for (const Case& c : cases) {
        TChessRec r(kPartStats, true, 100, kAll);
        r.AddMove(E4(r));
        c.change(r);
        EXPECT_EQ(r.GetStats(1), c.expected) << c.name;
        TChessRec back(kPartStats, true, 100, kAll);
        ASSERT_TRUE(Reload(r, r.Pack(), back)) << c.name;
        EXPECT_EQ(back.GetStats(1), c.expected) << c.name << ", stored";
    }
    // Result classes to the side to move's counters: drawn, won, lost.
    EXPECT_EQ(TripleOfResults(1, 2, 3, false), (TResultTriple{1, 2, 3}));
    // With the last argument true won and lost change places, as the other side is to move.
    EXPECT_EQ(TripleOfResults(1, 2, 3, true), (TResultTriple{1, 3, 2}));
    // Inputs of more than 31 bits, which would turn negative if cut to 32 before the limit is
    // applied.
    EXPECT_EQ(TripleOfResults(0xFFFFFFFFu, 1u << 31, UINT64_MAX, false), (TResultTriple{kMax, kMax, kMax}));
}

// A record packed again after each change writes the bytes of a new record
// holding the same moves and triples; the triples cover every counter class,
// so that their written forms reach past 32 and 64 bits.
TEST(ChessRec, RepackedTriplesMatchANewRecord) {
    constexpr int32_t kMax = TChessRec::kMaxCounter;
    // {kMax, kMax, kMax} takes 6 + 3 * 30 = 96 bits, the longest form; others lie next to a change
    // of width.
    const std::vector<TResultTriple> triples = {{3, 0, 0},         {16, 2, 1},         {271, 272, 0},
                                                {65535, 65536, 3}, {kMax, kMax, kMax}, {0, 0, 2},
                                                {1, 1, 1},         {kMax, 0, 65536}};
    const uint32_t parts = kPartMoveList | kPartStats;
    // Read back from its bytes, as a tree's record is.
    TChessRec made(parts, true, 100, kAll);
    for (int from = 0x10; from < 0x18; ++from) {
        const int32_t m = made.AddMove(Move(made, vqchess::ptPawn, from, from + 0x10));
        made.SetStats(m, triples[static_cast<size_t>(m - 1)]);
    }
    made.SetStats(0, {70000, 300, 20});
    TChessRec r(parts, true, 100, kAll);
    ASSERT_TRUE(Reload(made, made.Pack(), r));
    TChessRec::TMovesImage image;
    const std::vector<int32_t> reversed = {0, 8, 7, 6, 5, 4, 3, 2, 1};
    const std::vector<int32_t> rotated = {0, 2, 3, 4, 5, 6, 7, 8, 1};
    struct Step {
        const char* name;
        std::function<void()> change;
        bool keepImage = false;
    };
    // The steps build on each other and must keep this order: the image taken after the rotation
    // is loaded again after the exchange has changed the triples, and then changed itself.
    const Step steps[] = {
        {"first pack", [] {}},
        {"one counter up",
         [&] {
             // 65536 becomes 65537: the same width as before.
             r.AddStats(4, {0, 1, 0});
         }},
        {"into the next class",
         [&] {
             // Move 3 holds 271, 272, 0; 271 + 1 passes from 14 to 22 bits, so all that follows
             // shifts by 8.
             r.AddStats(3, {1, 0, 0});
         }},
        {"moves reversed", [&] { r.PermuteMoveData(reversed); }},
        {"triples rotated", [&] { r.PermuteMoveStats(rotated); }, true},
        {"triples exchanged between moves",
         [&] {
             // Move m had triples[m - 1] at first, so each gets its neighbour's; move 8 takes the
             // first.
             for (int32_t m = 1; m <= 8; ++m) r.SetStats(m, triples[static_cast<size_t>(m % 8)]);
         }},
        {"image of an earlier pack", [&] { r.LoadImage(image); }},
        {"image then a change",
         [&] {
             r.AddStats(1, {5, 0, 70000});
         }},
    };
    for (const Step& step : steps) {
        step.change();
        r.PackHead();
        const int32_t n = r.Pack();
        ASSERT_GT(n, 0) << step.name;
        // Built from what r reports now, with no earlier pack behind it.
        TChessRec fresh(parts, true, 100, kAll);
        for (int32_t m = 1; m <= r.MoveCount(); ++m)
            fresh.SetStats(fresh.AddMove(r.GetMove(m)), r.GetStats(m));
        fresh.SetStats(0, r.GetStats(0));
        ASSERT_EQ(fresh.Pack(), n) << step.name;
        EXPECT_EQ(OutBytes(r, n), OutBytes(fresh, n)) << step.name;
        if (step.keepImage) {
            ASSERT_TRUE(r.ImageOfPacked(image)) << step.name;
        }
    }
}

TEST(ChessRec, ResetAndModified) {
    TChessRec r(kPartSetB | kPartTexts | kPartPlies, true, 100, kAll);
    r.SetB()->Include(5);
    r.Texts().AddText(0, 4, "x");
    r.AddPly(4);
    EXPECT_TRUE(r.GetModified());
    // Set B and the texts changed as well, yet ModifiedBits names the plies alone.
    EXPECT_EQ(r.ModifiedBits(), kPartPlies);
    r.ClearModified();
    EXPECT_FALSE(r.GetModified());
    // Reset must empty all three parts, or the next use of the record would inherit them.
    r.Reset();
    EXPECT_EQ(r.SetB()->Count(), 0);
    EXPECT_EQ(r.Texts().GetItemInfo(0).count, 0);
    EXPECT_EQ(r.PlyCount(), 0);
}

}  // namespace
}  // namespace vqtrees
