// The version-5 tree record: its exact bytes, loading from raw bytes, and
// seeded random records of every part over the positions of the ECO file
// (tests/data/eco_positions.fen) packed in both versions and read back.
#include "arbor/TChessRec5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "chess/TLine.h"
#include "testing/Files.h"
#include "trees/GameLineCoder.h"

namespace arbor {
namespace {

using vqtrees::TChessRec;
using vqtrees::TResultTriple;

constexpr uint32_t kAll = 0xFFFFFFFF;

std::vector<uint8_t> OutBytes(const TChessRec& r, int32_t n) {
    const auto* b = reinterpret_cast<const uint8_t*>(r.OutputBuffer());
    return {b, b + n};
}

TEST(ChessRec5, TextOnThePositionPacksInVersion5) {
    TChessRec5 r(0x1141, true, 100, kAll);
    r.SetIndex(7);
    r.SetStats(0, {3, 1, 2});
    r.Texts().AddText(0, 4, "Hi");
    r.PackHead();
    const int32_t size = r.Pack();
    const std::vector<uint8_t> expected = {0x38, 0x00, 0xFF, 0xA4, 0xC3, 0x05, 0x04, 0x04, 0x48, 0x69, 0x00};
    ASSERT_EQ(size, 11);
    EXPECT_EQ(OutBytes(r, size), expected);
    EXPECT_EQ(r.GetText(), " /+1=3-2/ {A07} \"Hi\".");

    TChessRec5 back(0x1141, true, 100, kAll);
    ASSERT_TRUE(back.LoadFromBytes(expected.data(), size));
    EXPECT_EQ(back.GetText(), r.GetText());

    // The version-4 bytes, padded, read back the same.
    TChessRec v4(0x1141, true, 100, kAll);
    v4.SetIndex(7);
    v4.SetStats(0, {3, 1, 2});
    v4.Texts().AddText(0, 4, "Hi");
    ASSERT_EQ(v4.Pack(), 16);
    TChessRec5 fromV4(0x1141, true, 100, kAll);
    ASSERT_TRUE(fromV4.LoadFromBytes(reinterpret_cast<const uint8_t*>(v4.OutputBuffer()), 16));
    EXPECT_EQ(fromV4.GetText(), r.GetText());

    EXPECT_FALSE(back.LoadFromBytes(expected.data(), 0));
    EXPECT_EQ(back.Index(), TChessRec::kNoIndex) << "no bytes give an empty record";
    EXPECT_EQ(back.Texts().GetItemInfo(0).count, 0);
}

TEST(ChessRec5, LibraryLinesWriteEvaluationsAsText) {
    TChessRec5 r(vqtrees::kPartLine, true, 100, kAll);
    EXPECT_TRUE(r.NewLine().PlainEvaluations());
    TChessRec program(vqtrees::kPartLine, true, 100, kAll);
    EXPECT_FALSE(program.NewLine().PlainEvaluations());
}

// ---- random records

std::vector<std::string> EcoPositions() {
    std::ifstream in(vqtesting::SourcePath("arbor/tests/data/eco_positions.fen"));
    std::vector<std::string> fens;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) fens.push_back(line);
    return fens;
}

std::string MoveName(vqchess::TMoveCode m) {
    if (vqchess::MoveIsNull(m)) return "--";
    return vqchess::SquareName(vqchess::MoveFromSquare(m)) + vqchess::SquareName(vqchess::MoveToSquare(m)) +
           std::to_string(vqchess::MovePieceType(m)) + (vqchess::MoveIsPromotion(m) ? "=" : "");
}

std::string Texts(const vqtrees::TTreeAnt& t, int32_t item) {
    std::string out;
    const int32_t count = t.GetItemInfo(item).count;
    for (int32_t i = 1; i <= count; ++i)
        out += " [" + std::to_string(t.GetTextKind(item, i)) + ":" + t.GetText(item, i) + "]";
    return out;
}

std::string LineDump(const vqchess::TLine& g) {
    std::string out;
    for (int i = 0; i <= g.LastIndex(); ++i) {
        out += std::to_string(g.Entry(i) & 0x0777FFFFu);
        uint32_t count = 0, kinds = 0;
        g.GetAnnotationInfo(i, count, kinds);
        for (uint32_t j = 1; j <= count; ++j)
            out += " [" + std::to_string(g.GetTextKind(i, j)) + ":" + g.GetText(i, j) + "]";
        out += ";";
    }
    return out;
}

// Everything the record holds.
std::string Describe(TChessRec& r) {
    std::string out = "index " + std::to_string(r.Index());
    if (r.IndexSet()) out += " set " + r.IndexSet()->ToText();
    if (r.SetA()) out += " A " + r.SetA()->ToText();
    if (r.SetB()) out += " B " + r.SetB()->ToText();
    out += " plies";
    for (int32_t i = 0; i < r.PlyCount(); ++i) out += " " + std::to_string(r.GetPly(i));
    if (r.HasSquares())
        for (uint8_t b : r.Squares()) out += " sq" + std::to_string(b);
    for (int32_t n = 0; n <= r.MoveCount(); ++n) {
        out += "\n" + (n ? MoveName(r.GetMove(n)) : std::string("position"));
        const TResultTriple t = r.GetStats(n);
        out += " " + std::to_string(t.first) + "/" + std::to_string(t.second) + "/" + std::to_string(t.third);
        out += " v" + std::to_string(r.GetMoveValue(n));
        const vqtrees::TEvalDesc e = r.GetMoveEval(n);
        out += " e" + std::to_string(e.value) + "/" + std::to_string(e.depth) + "/" + e.engine;
        if (r.GetMoveFlag(n)) out += " *";
        out += Texts(r.Texts(), n);
    }
    if (r.HasLine()) out += "\nline " + LineDump(*r.Line());
    return out;
}

// Moves and alternatives from the current position (as the chess tests grow
// their random games), with texts of random kinds on the moves.
void Grow(vqchess::TLine& g, std::mt19937& random, int depth, int n) {
    for (int i = 0; i < n; ++i) {
        g.GoToPly(g.LastPly(), true);
        g.GenerateMoves();
        if (g.MoveCount() == 0) break;
        if (random() % 16 == 0) {
            g.AddMove(vqchess::NullMove, true);
        } else {
            g.AddMove(g.Move(static_cast<int>(random() % static_cast<unsigned>(g.MoveCount()))), true);
        }
        if (random() % 3 == 0) {
            const auto kind = static_cast<uint8_t>(random() % 32);
            const int length =
                random() % 8 == 0 ? 253 + static_cast<int>(random() % 3) : static_cast<int>(random() % 6);
            g.AppendText(g.CurrentIndex(), kind,
                         std::string(static_cast<size_t>(length), static_cast<char>('a' + kind)));
        }
    }
    if (depth >= 2) return;
    const int branches = static_cast<int>(random() % 3);
    for (int b = 0; b < branches && g.LastPly() >= g.FirstPly(); ++b) {
        const int span = g.LastPly() - g.FirstPly() + 1;
        g.GoToPly(g.FirstPly() + static_cast<int>(random() % static_cast<unsigned>(span)) - 1, true);
        g.BeginVariation();
        Grow(g, random, depth + 1, 1 + static_cast<int>(random() % 4));
        g.EndVariation();
    }
}

// Texts of the kinds the line coder drops are removed.
void DropUnkeptKinds(vqchess::TLine& g) {
    for (int i = 0; i <= g.LastIndex(); ++i)
        for (int kind = 0; kind < 32; ++kind)
            if (!(vqtrees::kLineKeptKinds >> kind & 1)) g.DeleteTextsOfKind(i, static_cast<uint8_t>(kind));
}

// A record of the kind with random contents that the packed form keeps.
void Fill(TChessRec& r, uint32_t kind, vqchess::TGenerator& position, std::mt19937& random) {
    auto chance = [&](unsigned n) { return random() % n == 0; };
    r.TakePosition(position);
    vqchess::TLine moves;
    moves.SetStartFromGenerator(position);
    moves.GenerateMoves();
    for (int i = 0; i < moves.MoveCount(); ++i)
        if (chance(2)) {
            vqchess::TMoveCode m = moves.Move(i);
            moves.SetDisambiguation(m);
            r.AddMove(m);
        }
    const int32_t n = r.MoveCount();
    auto counter = [&] {
        const int32_t c[] = {0, 1, 2, 3, 15, 16, 271, 272, 65535, 65536, 0xFFFFFF};
        return c[random() % 11];
    };
    if (kind & (vqtrees::kPartStats | vqtrees::kPartMoveTriples | vqtrees::kPartGameCount)) {
        if (kind & (vqtrees::kPartStats | vqtrees::kPartMoveTriples))
            for (int32_t m = 0; m <= n; ++m) r.SetStats(m, {counter(), counter(), counter()});
        if (!(kind & vqtrees::kPartStats)) {
            TResultTriple total{};
            if (kind & vqtrees::kPartMoveTriples)
                for (int32_t m = 1; m <= n; ++m) {
                    const TResultTriple t = r.GetStats(m);
                    total = {total.first + t.first, total.second + t.second, total.third + t.third};
                }
            if (kind & vqtrees::kPartGameCount) total.second = counter();
            r.SetStats(0, total);
        }
    }
    if (kind & vqtrees::kPartValues)
        for (int32_t m = 0; m <= n; ++m) {
            r.SetMoveValue(m, chance(3) ? -1 : static_cast<int32_t>(random() % 256));
            if ((kind & vqtrees::kPartEval) && r.GetMoveValue(m) >= 0 && !chance(4))
                r.SetMoveEval(
                    m, {chance(5) ? -1 : static_cast<int64_t>(random() % 2000000),
                        chance(5) ? -1 : static_cast<int32_t>(random() % 64), chance(2) ? "Crafty" : ""});
        }
    if (kind & vqtrees::kPartIndex)
        r.SetIndex(chance(4) ? TChessRec::kNoIndex : static_cast<int32_t>(random() % 500));
    if ((kind & vqtrees::kPartIndexSet) && (kind & vqtrees::kPartIndex)) {
        for (unsigned k = random() % 4; k > 0; --k)
            r.IndexSet()->Include(static_cast<int32_t>(random() % 500));
        // An empty set is read back as {index}.
        if (r.IndexSet()->Count() == 0 && r.Index() != TChessRec::kNoIndex) r.IndexSet()->Include(r.Index());
    }
    for (vqtrees::TNumSet* set : {r.SetA(), r.SetB()})
        if (set)
            for (unsigned k = chance(2) ? random() % 3 : random() % 300; k > 0; --k)
                set->Include(static_cast<int32_t>(random() % static_cast<unsigned>(set->Range())));
    if (kind & vqtrees::kPartPlies) {
        const int side = position.BoardBlock().Side ? 1 : 0;
        const unsigned count = chance(3) ? random() % 2 : random() % 129;
        for (unsigned i = 0; i < count; ++i)
            r.AddPly(2 * static_cast<int32_t>(random() % (chance(2) ? 32 : 256)) + side);
    }
    if (kind & vqtrees::kPartTexts)
        for (int32_t item = 0; item <= n; ++item)
            for (unsigned k = chance(2) ? 0 : random() % 3; k > 0; --k) {
                const auto length = static_cast<size_t>(chance(6) ? 253 + random() % 3 : random() % 20);
                r.Texts().AddText(item, static_cast<uint8_t>(random() % 40),
                                  std::string(length, static_cast<char>('A' + item % 26)));
            }
    if ((kind & vqtrees::kPartLine) && !chance(4)) {
        vqchess::TLine& line = r.NewLine();
        line.SetStartFromGenerator(position);
        line.StartBlock().SetUp = line.IsInitialPosition() ? 0 : 1;
        if (chance(4)) line.AppendText(0, 4, "before the first move");
        Grow(line, random, 0, static_cast<int>(random() % 12));
        line.GoToStart();
    }
    if ((kind & vqtrees::kPartSquares) && !chance(3)) {
        auto square = [&] { return static_cast<int>(random() % 8 + 16 * (random() % 8)); };
        auto piece = [&] { return static_cast<int>(random() % 8 | (chance(2) ? 16 : 0)); };
        r.SetSquares(square(), square(), piece(), piece());
    }
    if (kind & vqtrees::kPartMoveFlags)
        for (int32_t m = 1; m <= n; ++m) r.SetMoveFlag(m, chance(2));
}

// What the packed form keeps of a filled record: the line's dropped texts go.
void Normalise(TChessRec& r) {
    if (r.Line()) {
        DropUnkeptKinds(*r.Line());
        if (!vqtrees::LineHasItems(*r.Line())) r.Line()->Clear();
    }
}

TEST(ChessRec5, RandomRecordsRoundTripInBothVersions) {
    const std::vector<std::string> fens = EcoPositions();
    ASSERT_GT(fens.size(), 4000u);
    const uint32_t parts[] = {0x1,    0x40,   0x80,   0x100,   0x200,   0x400,   0x800,  0x1000,
                              0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000};
    std::mt19937 random(20261214);
    int records = 0, lines = 0;
    for (size_t f = 0; f < fens.size(); f += 7) {
        vqchess::TGenerator position;
        ASSERT_EQ(position.SetFEN(fens[f]), 1) << fens[f];
        uint32_t kind = 0;
        for (uint32_t p : parts)
            if (random() % 2) kind |= p;
        const int32_t range = 1 + static_cast<int32_t>(random() % 1000);
        for (int version : {4, 5}) {
            std::mt19937 fill(static_cast<unsigned>(f));
            std::unique_ptr<TChessRec> r = version == 4
                                               ? std::make_unique<TChessRec>(kind, true, range, kAll)
                                               : std::make_unique<TChessRec5>(kind, true, range, kAll);
            Fill(*r, kind, position, fill);
            r->PackHead();
            const int32_t size = r->Pack();
            ASSERT_GT(size, 0) << fens[f] << " kind " << std::hex << kind;
            const std::vector<uint8_t> bytes = OutBytes(*r, size);
            Normalise(*r);

            TChessRec5 back(kind, false, range, kAll);
            back.TakePosition(position);
            ASSERT_TRUE(back.LoadFromBytes(bytes.data(), size)) << fens[f] << " kind " << std::hex << kind;
            EXPECT_EQ(Describe(back), Describe(*r))
                << fens[f] << " kind " << std::hex << kind << " v" << version;

            std::unique_ptr<TChessRec> again = version == 4
                                                   ? std::make_unique<TChessRec>(kind, true, range, kAll)
                                                   : std::make_unique<TChessRec5>(kind, true, range, kAll);
            again->TakePosition(position);
            again->EnsureBufferSize(size);
            std::memset(again->InputBuffer(), 0, static_cast<size_t>(again->InputSize()));
            std::memcpy(again->InputBuffer(), bytes.data(), bytes.size());
            ASSERT_TRUE(again->Unpack());
            EXPECT_EQ(again->GetText(), r->GetText()) << fens[f] << " kind " << std::hex << kind;
            again->PackHead();
            ASSERT_EQ(again->Pack(), size) << fens[f];
            EXPECT_EQ(OutBytes(*again, size), bytes)
                << fens[f] << " kind " << std::hex << kind << " v" << version;
            ++records;
            lines += r->HasLine();
        }
    }
    EXPECT_GT(records, 1000);
    EXPECT_GT(lines, 200);
}

}  // namespace
}  // namespace arbor
