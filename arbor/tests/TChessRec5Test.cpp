// The version-5 tree record: its exact bytes, loading from raw bytes, and
// seeded random records of every part over the positions of the ECO file
// (tests/data/eco_positions.fen) packed in both versions and read back.
#include "arbor/TChessRec5.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Checks the version-5 record by round trips and by comparing two routes to one result. Fill makes
// a random record, Pack turns it into bytes, and Describe or GetText shows whether a second record
// that read the bytes holds the same. For merging, PackedRecord makes the two inputs,
// MergedByMoves unpacks and merges them, and MergedByCodes works on the packed codes; both must
// give the same bytes. A record with moves needs TakePosition first, because a move is coded by
// its place among the moves of the position.
constexpr uint32_t kAll = 0xFFFFFFFF;

// n is the size that Pack has just returned. The bytes are copied, so a later Pack into the same
// buffer does not change them.
std::vector<uint8_t> OutBytes(const TChessRec& r, int32_t n) {
    const auto* b = reinterpret_cast<const uint8_t*>(r.OutputBuffer());
    return {b, b + n};
}

TEST(ChessRec5, TextOnThePositionPacksInVersion5) {
    TChessRec5 r(0x1141, true, 100, kAll);
    r.SetIndex(7);
    r.SetStats(0, {3, 1, 2});
    r.Texts().AddText(0, 4, "Hi");
    // In version 5 PackHead comes before Pack throughout these tests.
    r.PackHead();
    const int32_t size = r.Pack();
    const std::vector<uint8_t> expected = {0x38, 0x00, 0xFF, 0xA4, 0xC3, 0x05, 0x04, 0x04, 0x48, 0x69, 0x00};
    ASSERT_EQ(size, 11);
    EXPECT_EQ(OutBytes(r, size), expected);
    EXPECT_EQ(r.GetText(), " /+1=3-2/ {A07} \"Hi\".");

    TChessRec5 back(0x1141, true, 100, kAll);
    // The second record is loaded from the written-out bytes, not from r's output, so reading is
    // checked apart from writing.
    ASSERT_TRUE(back.LoadFromBytes(expected.data(), size));
    EXPECT_EQ(back.GetText(), r.GetText());

    // The version-4 bytes, padded, read back the same.
    TChessRec v4(0x1141, true, 100, kAll);
    v4.SetIndex(7);
    v4.SetStats(0, {3, 1, 2});
    v4.Texts().AddText(0, 4, "Hi");
    // Version 4 needs 16 bytes, padding included, for what version 5 stores in 11. A version-5
    // record has to read both, since the next lines load these bytes into one.
    ASSERT_EQ(v4.Pack(), 16);
    TChessRec5 fromV4(0x1141, true, 100, kAll);
    ASSERT_TRUE(fromV4.LoadFromBytes(reinterpret_cast<const uint8_t*>(v4.OutputBuffer()), 16));
    EXPECT_EQ(fromV4.GetText(), r.GetText());

    // back still holds the record loaded above, so the checks that follow show that a failed load
    // clears it and does not leave the old contents.
    EXPECT_FALSE(back.LoadFromBytes(expected.data(), 0));
    EXPECT_EQ(back.Index(), TChessRec::kNoIndex) << "no bytes give an empty record";
    EXPECT_EQ(back.Texts().GetItemInfo(0).count, 0);
}

TEST(ChessRec5, LibraryLinesWriteEvaluationsAsText) {
    TChessRec5 r(vqtrees::kPartLine, true, 100, kAll);
    // The same call on the two classes must give different lines: the version-5 record switches
    // plain evaluations on, its base class leaves them off.
    EXPECT_TRUE(r.NewLine().PlainEvaluations());
    TChessRec program(vqtrees::kPartLine, true, 100, kAll);
    EXPECT_FALSE(program.NewLine().PlainEvaluations());
}

// ---- random records

std::vector<std::string> EcoPositions() {
    // A file that cannot be opened gives an empty list; the callers assert more than 4000
    // positions to catch that.
    std::ifstream in(vqtesting::SourcePath("arbor/tests/data/eco_positions.fen"));
    std::vector<std::string> fens;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) fens.push_back(line);
    return fens;
}

std::string MoveName(vqchess::TMoveCode m) {
    // A null move is named before its squares are looked at.
    if (vqchess::MoveIsNull(m)) return "--";
    return vqchess::SquareName(vqchess::MoveFromSquare(m)) + vqchess::SquareName(vqchess::MoveToSquare(m)) +
           std::to_string(vqchess::MovePieceType(m)) + (vqchess::MoveIsPromotion(m) ? "=" : "");
}

std::string Texts(const vqtrees::TTreeAnt& t, int32_t item) {
    std::string out;
    // Texts are numbered from 1, so the loop runs up to and including the count.
    const int32_t count = t.GetItemInfo(item).count;
    for (int32_t i = 1; i <= count; ++i)
        out += " [" + std::to_string(t.GetTextKind(item, i)) + ":" + t.GetText(item, i) + "]";
    return out;
}

std::string LineDump(const vqchess::TLine& g) {
    std::string out;
    for (int i = 0; i <= g.LastIndex(); ++i) {
        // The mask leaves out some bits of the entry, so two lines that differ in those bits alone
        // count as equal here.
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
    // Builds one string, so that a failed comparison prints both records in full. Parts that the
    // record's kind lacks are skipped by the null tests on the sets and by HasSquares and HasLine.
    std::string out = "index " + std::to_string(r.Index());
    if (r.IndexSet()) out += " set " + r.IndexSet()->ToText();
    if (r.SetA()) out += " A " + r.SetA()->ToText();
    if (r.SetB()) out += " B " + r.SetB()->ToText();
    out += " plies";
    for (int32_t i = 0; i < r.PlyCount(); ++i) out += " " + std::to_string(r.GetPly(i));
    if (r.HasSquares())
        for (uint8_t b : r.Squares()) out += " sq" + std::to_string(b);
    // Item 0 is the position and 1 to MoveCount are the moves; statistics, values, evaluations and
    // texts share this numbering.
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
        // Goes back to the end of the current line before adding, so the new move extends it.
        g.GoToPly(g.LastPly(), true);
        g.GenerateMoves();
        // In a mate or stalemate there is nothing to choose from, and the modulo below would
        // divide by 0.
        if (g.MoveCount() == 0) break;
        if (random() % 16 == 0) {
            g.AddMove(vqchess::NullMove, true);
        } else {
            g.AddMove(g.Move(static_cast<int>(random() % static_cast<unsigned>(g.MoveCount()))), true);
        }
        if (random() % 3 == 0) {
            const auto kind = static_cast<uint8_t>(random() % 32);
            // One text in eight has 253 to 255 characters, up to the largest length that fits into
            // one byte; the others have 0 to 5, so empty texts occur as well.
            const int length =
                random() % 8 == 0 ? 253 + static_cast<int>(random() % 3) : static_cast<int>(random() % 6);
            // The filling letter follows from the kind, so a text that came back under another
            // kind would show.
            g.AppendText(g.CurrentIndex(), kind,
                         std::string(static_cast<size_t>(length), static_cast<char>('a' + kind)));
        }
    }
    // The depth is capped: lines at depth 0 and 1 may branch, a line at depth 2 gets moves but no
    // variations.
    if (depth >= 2) return;
    const int branches = static_cast<int>(random() % 3);
    // The ply test keeps out a line without moves, for which span would be 0 and the modulo
    // undefined.
    for (int b = 0; b < branches && g.LastPly() >= g.FirstPly(); ++b) {
        const int span = g.LastPly() - g.FirstPly() + 1;
        // Picks a ply from one before the first up to one before the last. With plies 1 to 5 the
        // span is 5 and the target 0 to 4, so a move always follows to which the variation is an
        // alternative.
        g.GoToPly(g.FirstPly() + static_cast<int>(random() % static_cast<unsigned>(span)) - 1, true);
        g.BeginVariation();
        Grow(g, random, depth + 1, 1 + static_cast<int>(random() % 4));
        // Returns to the enclosing line, so that the next round's FirstPly and LastPly are again
        // those of this line.
        g.EndVariation();
    }
}

// Texts of the kinds the line coder drops are removed.
void DropUnkeptKinds(vqchess::TLine& g) {
    // kLineKeptKinds is a set of bits, one for a kind: the shift brings the bit of this kind to
    // the lowest place, and a 0 there means that the texts of the kind are deleted.
    for (int i = 0; i <= g.LastIndex(); ++i)
        for (int kind = 0; kind < 32; ++kind)
            if (!(vqtrees::kLineKeptKinds >> kind & 1)) g.DeleteTextsOfKind(i, static_cast<uint8_t>(kind));
}

// A record of the kind with random contents that the packed form keeps.
void Fill(TChessRec& r, uint32_t kind, vqchess::TGenerator& position, std::mt19937& random) {
    // True once in n draws on average.
    auto chance = [&](unsigned n) { return random() % n == 0; };
    // The position comes first, since the moves added below are coded against it.
    r.TakePosition(position);
    vqchess::TLine moves;
    moves.SetStartFromGenerator(position);
    moves.GenerateMoves();
    for (int i = 0; i < moves.MoveCount(); ++i)
        if (chance(2)) {
            vqchess::TMoveCode m = moves.Move(i);
            // Set on the copy m by the line that has the full list of generated moves, before the
            // record takes the move over.
            moves.SetDisambiguation(m);
            r.AddMove(m);
        }
    // No moves are added after this, so 0 to n covers the position and the moves in the loops
    // below.
    const int32_t n = r.MoveCount();
    auto counter = [&] {
        // Neighbours such as 15 and 16, 271 and 272, or 65535 and 65536 put counters on both sides
        // of a step, and the last value is the largest that fits into 24 bits.
        const int32_t c[] = {0, 1, 2, 3, 15, 16, 271, 272, 65535, 65536, 0xFFFFFF};
        return c[random() % 11];
    };
    if (kind & (vqtrees::kPartStats | vqtrees::kPartMoveTriples | vqtrees::kPartGameCount)) {
        if (kind & (vqtrees::kPartStats | vqtrees::kPartMoveTriples))
            for (int32_t m = 0; m <= n; ++m) r.SetStats(m, {counter(), counter(), counter()});
        if (!(kind & vqtrees::kPartStats)) {
            // Without its own statistics part the position's triple has to be the sum of its
            // moves' triples, or the record would not read back equal. Moves with {1, 0, 0} and
            // {0, 2, 1} give {1, 2, 1}.
            TResultTriple total{};
            if (kind & vqtrees::kPartMoveTriples)
                for (int32_t m = 1; m <= n; ++m) {
                    const TResultTriple t = r.GetStats(m);
                    total = {total.first + t.first, total.second + t.second, total.third + t.third};
                }
            // A game count is stored for itself, so it replaces the second counter of the sum.
            if (kind & vqtrees::kPartGameCount) total.second = counter();
            r.SetStats(0, total);
        }
    }
    if (kind & vqtrees::kPartValues)
        for (int32_t m = 0; m <= n; ++m) {
            // -1 stands for no value and comes up in about a third of the items; the others get 0
            // to 255.
            r.SetMoveValue(m, chance(3) ? -1 : static_cast<int32_t>(random() % 256));
            // An evaluation is given only to an item that has a value, which keeps the record to
            // what the packed form can hold.
            if ((kind & vqtrees::kPartEval) && r.GetMoveValue(m) >= 0 && !chance(4))
                r.SetMoveEval(
                    m, {chance(5) ? -1 : static_cast<int64_t>(random() % 2000000),
                        chance(5) ? -1 : static_cast<int32_t>(random() % 64), chance(2) ? "Crafty" : ""});
        }
    if (kind & vqtrees::kPartIndex)
        r.SetIndex(chance(4) ? TChessRec::kNoIndex : static_cast<int32_t>(random() % 500));
    // The index set is filled only where the kind has an index too, because an empty set is read
    // back from the index.
    if ((kind & vqtrees::kPartIndexSet) && (kind & vqtrees::kPartIndex)) {
        for (unsigned k = random() % 4; k > 0; --k)
            r.IndexSet()->Include(static_cast<int32_t>(random() % 500));
        // An empty set is read back as {index}.
        if (r.IndexSet()->Count() == 0 && r.Index() != TChessRec::kNoIndex) r.IndexSet()->Include(r.Index());
    }
    // Either pointer may be null when the kind lacks the set. Half of the sets get at most 2
    // members and the others up to 299 draws, so sparse and dense sets both occur; the members
    // stay below the set's range.
    for (vqtrees::TNumSet* set : {r.SetA(), r.SetB()})
        if (set)
            for (unsigned k = chance(2) ? random() % 3 : random() % 300; k > 0; --k)
                set->Include(static_cast<int32_t>(random() % static_cast<unsigned>(set->Range())));
    if (kind & vqtrees::kPartPlies) {
        // A ply has the parity of the side to move: 5 gives 10 with side 0 and 11 with side 1. The
        // values reach 63 or 511, depending on the inner draw.
        const int side = position.BoardBlock().Side ? 1 : 0;
        const unsigned count = chance(3) ? random() % 2 : random() % 129;
        for (unsigned i = 0; i < count; ++i)
            r.AddPly(2 * static_cast<int32_t>(random() % (chance(2) ? 32 : 256)) + side);
    }
    if (kind & vqtrees::kPartTexts)
        for (int32_t item = 0; item <= n; ++item)
            for (unsigned k = chance(2) ? 0 : random() % 3; k > 0; --k) {
                // As in Grow, some texts come close to the one-byte length. The kinds run up to 39
                // here, past the 32 that are used in lines.
                const auto length = static_cast<size_t>(chance(6) ? 253 + random() % 3 : random() % 20);
                r.Texts().AddText(item, static_cast<uint8_t>(random() % 40),
                                  std::string(length, static_cast<char>('A' + item % 26)));
            }
    // A quarter of the records of such a kind stay without a line, so a part that is present in
    // the kind but empty is covered too.
    if ((kind & vqtrees::kPartLine) && !chance(4)) {
        vqchess::TLine& line = r.NewLine();
        line.SetStartFromGenerator(position);
        // The start block must say whether the line begins from a set-up position or from the
        // usual one.
        line.StartBlock().SetUp = line.IsInitialPosition() ? 0 : 1;
        if (chance(4)) line.AppendText(0, 4, "before the first move");
        Grow(line, random, 0, static_cast<int>(random() % 12));
        line.GoToStart();
    }
    if ((kind & vqtrees::kPartSquares) && !chance(3)) {
        // A square is its file plus 16 times its rank, so file 3 on rank 4 gives 67; numbers with
        // bit 3 set do not occur.
        auto square = [&] { return static_cast<int>(random() % 8 + 16 * (random() % 8)); };
        auto piece = [&] { return static_cast<int>(random() % 8 | (chance(2) ? 16 : 0)); };
        r.SetSquares(square(), square(), piece(), piece());
    }
    if (kind & vqtrees::kPartMoveFlags)
        for (int32_t m = 1; m <= n; ++m) r.SetMoveFlag(m, chance(2));
}

// What the packed form keeps of a filled record: the line's dropped texts go.
void Normalise(TChessRec& r) {
    // Called after the bytes have been taken, so that Pack itself has to drop these texts and this
    // step just brings the original in line for the comparison.
    if (r.Line()) {
        DropUnkeptKinds(*r.Line());
        // A line that had nothing but dropped texts is not stored, so the record read back has
        // none.
        if (!vqtrees::LineHasItems(*r.Line())) r.Line()->Clear();
    }
}

TEST(ChessRec5, RandomRecordsRoundTripInBothVersions) {
    const std::vector<std::string> fens = EcoPositions();
    ASSERT_GT(fens.size(), 4000u);
    // Single bits, combined at random below, so that the parts are tried together in many mixtures
    // and not just one by one.
    const uint32_t parts[] = {0x1,    0x40,   0x80,   0x100,   0x200,   0x400,   0x800,  0x1000,
                              0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000};
    std::mt19937 random(20261214);
    int records = 0, lines = 0;
    // Every seventh position: more than 4000 give at least 572, and with two versions for each
    // that is above the 1000 records required at the end.
    for (size_t f = 0; f < fens.size(); f += 7) {
        vqchess::TGenerator position;
        ASSERT_EQ(position.SetFEN(fens[f]), 1) << fens[f];
        uint32_t kind = 0;
        for (uint32_t p : parts)
            if (random() % 2) kind |= p;
        const int32_t range = 1 + static_cast<int32_t>(random() % 1000);
        for (int version : {4, 5}) {
            // Seeded by the position's number and made anew for each version, so both versions
            // pack the same contents, and the draws in Fill do not disturb the main sequence.
            std::mt19937 fill(static_cast<unsigned>(f));
            std::unique_ptr<TChessRec> r = version == 4
                                               ? std::make_unique<TChessRec>(kind, true, range, kAll)
                                               : std::make_unique<TChessRec5>(kind, true, range, kAll);
            Fill(*r, kind, position, fill);
            r->PackHead();
            const int32_t size = r->Pack();
            ASSERT_GT(size, 0) << fens[f] << " kind " << std::hex << kind;
            // Taken before Normalise, and kept as the reference for the rest of the round.
            const std::vector<uint8_t> bytes = OutBytes(*r, size);
            Normalise(*r);

            // Both versions' bytes are loaded into a version-5 record here; the record further
            // down has the class that wrote them.
            TChessRec5 back(kind, false, range, kAll);
            back.TakePosition(position);
            ASSERT_TRUE(back.LoadFromBytes(bytes.data(), size)) << fens[f] << " kind " << std::hex << kind;
            EXPECT_EQ(Describe(back), Describe(*r))
                << fens[f] << " kind " << std::hex << kind << " v" << version;

            std::unique_ptr<TChessRec> again = version == 4
                                                   ? std::make_unique<TChessRec>(kind, true, range, kAll)
                                                   : std::make_unique<TChessRec5>(kind, true, range, kAll);
            again->TakePosition(position);
            // The buffer must have room for size bytes before its pointer is used for the copy.
            again->EnsureBufferSize(size);
            // Clears the space behind the record, so that Unpack meets zeros there and nothing
            // left over.
            std::memset(again->InputBuffer(), 0, static_cast<size_t>(again->InputSize()));
            std::memcpy(again->InputBuffer(), bytes.data(), bytes.size());
            ASSERT_TRUE(again->Unpack());
            EXPECT_EQ(again->GetText(), r->GetText()) << fens[f] << " kind " << std::hex << kind;
            again->PackHead();
            // Packing what was unpacked must give the same bytes again, so a record that is read
            // and rewritten does not change in the file.
            ASSERT_EQ(again->Pack(), size) << fens[f];
            EXPECT_EQ(OutBytes(*again, size), bytes)
                << fens[f] << " kind " << std::hex << kind << " v" << version;
            ++records;
            lines += r->HasLine();
        }
    }
    EXPECT_GT(records, 1000);
    // Makes sure that enough records really had a line, since the kind and a random draw can both
    // leave it out.
    EXPECT_GT(lines, 200);
}

// A move of a record by its move-index entry on the position, and its triple.
struct TEntry {
    // Type and index name a move only together with a position: the same pair may be another move,
    // or none, on another board. A test below relies on that.
    int type;
    int index;
    TResultTriple triple;
};

struct TRecordContents {
    std::vector<TEntry> moves;
    // The total is given by hand and need not be the sum of the moves, since games may end on the
    // position.
    TResultTriple total;
    bool empty = false;  // no bytes at all
};

// The record's bytes as a tree element holds them (without trailing zeros).
std::vector<uint8_t> PackedBytes(TChessRec& r) {
    r.PackHead();
    // The zeros at the end are cut off, as the tree does not keep them. The 11 bytes of the "Hi"
    // record above, which end in 0x00, would become 10. A reader has to take missing bytes as 0.
    int32_t n = r.Pack();
    const auto* b = reinterpret_cast<const uint8_t*>(r.OutputBuffer());
    while (n > 0 && b[n - 1] == 0) --n;
    return {b, b + std::max(n, 0)};
}

std::vector<uint8_t> PackedRecord(uint32_t kind, vqchess::TGenerator& position,
                                  const TRecordContents& wanted) {
    // No bytes is a case of its own, different from a packed record without moves; the other
    // fields are then ignored.
    if (wanted.empty) return {};
    TChessRec5 r(kind, true, 100, kAll);
    r.TakePosition(position);
    for (const TEntry& e : wanted.moves) {
        // The triple is set by the number that AddMove returns, not by the place in the list. A
        // number of 0 or less would mean that the entry gave no new move.
        const int32_t m = r.AddMove(position.MoveFromIndex(e.type, e.index, true));
        EXPECT_GT(m, 0) << e.type << "/" << e.index;
        r.SetStats(m, e.triple);
    }
    r.SetStats(0, wanted.total);
    return PackedBytes(r);
}

// The merge of the unpacked records (Unpack, MergeFrom, Pack).
std::vector<uint8_t> MergedByMoves(uint32_t kind, vqchess::TGenerator& position,
                                   const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    TChessRec5 mine(kind, true, 100, kAll), theirs(kind, true, 100, kAll);
    mine.TakePosition(position);
    theirs.TakePosition(position);
    // The results of the two loads are not checked: no bytes give false together with an empty
    // record, and that is a valid side of a merge.
    mine.LoadFromBytes(a.data(), static_cast<int32_t>(a.size()));
    theirs.LoadFromBytes(b.data(), static_cast<int32_t>(b.size()));
    mine.MergeFrom(theirs);
    return PackedBytes(mine);
}

// The merge from the codes; empty when it declines.
std::vector<uint8_t> MergedByCodes(uint32_t kind, vqchess::TGenerator& position,
                                   const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                   bool& merged) {
    TChessRec5 r(kind, true, 100, kAll);
    r.TakePosition(position);
    // The flag tells a declined merge from one with an empty result, since both return an empty
    // vector.
    merged = r.MergePackedMoves(a, b);
    if (!merged) return {};
    // A merge has to leave the record marked as changed.
    EXPECT_TRUE(r.GetModified());
    return PackedBytes(r);
}

// The position's move-index entries that are moves, by type.
std::vector<TEntry> MoveEntries(vqchess::TGenerator& position) {
    std::vector<TEntry> v;
    for (int type = vqchess::ptPawn; type <= vqchess::ptKing; ++type) {
        // The index is cut off at 256 entries for a type.
        const int total = std::min(position.CountPieceMoves(type), 256);
        // Entries that give a null move, such as pawn moves that the board does not allow, are
        // left out, so the indexes in the list can have gaps.
        for (int i = 0; i < total; ++i)
            if (!vqchess::MoveIsNull(position.MoveFromIndex(type, i, false))) v.push_back({type, i, {}});
    }
    return v;
}

// Record pairs merged from their codes give the bytes of the merge of the
// unpacked records: moves met in both, new moves after the record's own,
// counters saturating, empty records and records of a position's games
// alone (a game's end), the record filling up, promotions, pawns on and
// off the edge files, and castling.
TEST(ChessRec5, MergeFromCodesGivesTheBytesOfTheUnpackedMerge) {
    using vqchess::ptKing;
    using vqchess::ptKnight;
    using vqchess::ptPawn;
    using vqchess::ptQueen;
    using vqchess::ptRook;
    constexpr int32_t kMax = vqtrees::kMaxResultCounter;
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::string castling = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    const std::string promotion = "1n4k1/P1P5/8/8/8/8/8/K7 w - - 0 1";
    const std::string inner = "4k3/8/8/8/8/8/1PPPPPP1/1N2K3 w - - 0 1";
    const std::string queens = "Q6Q/2Q2Q2/8/1Q4Q1/1Q4Q1/8/2Q2Q2/Q5KQ w - - 0 1";
    vqchess::TGenerator many;
    ASSERT_EQ(many.SetFEN(queens), 1);
    const std::vector<TEntry> all = MoveEntries(many);
    // The slices below reach up to entry 140 + 30 = 170, so a shorter list would be read past its
    // end.
    ASSERT_GE(all.size(), 170u);
    auto slice = [&](size_t first, size_t n, TResultTriple t) {
        std::vector<TEntry> v(all.begin() + static_cast<std::ptrdiff_t>(first),
                              all.begin() + static_cast<std::ptrdiff_t>(first + n));
        for (TEntry& e : v) e.triple = t;
        return v;
    };
    // 160 moves fill a record; the next three entries are then new moves for which there is no
    // room.
    const std::vector<TEntry> full = slice(0, 160, {1, 0, 0});
    std::vector<TEntry> beyond = slice(160, 3, {0, 1, 0});
    beyond.push_back({all[5].type, all[5].index, {0, 0, 1}});  // after the record is full: not counted
    struct TCase {
        const char* name;
        // A reference to one of the strings above, which live as long as the table does.
        const std::string& fen;
        TRecordContents mine, theirs;
    };
    // Two of the cases in numbers: in "counters at their limits" kMax - 16 plus 32 would pass kMax
    // by 16 and stays at kMax. In "a record filled by the merge" 150 moves meet entries 140 to
    // 169: 10 are shared and 20 are new, of which 10 fit before 160 is reached.
    const TCase cases[] = {
        {"equal moves", start, {{{ptPawn, 9, {1, 0, 0}}}, {1, 0, 0}}, {{{ptPawn, 9, {0, 1, 0}}}, {0, 1, 0}}},
        {"disjoint moves",
         start,
         {{{ptPawn, 9, {1, 0, 0}}, {ptPawn, 12, {0, 0, 1}}}, {1, 0, 1}},
         {{{ptKnight, 3, {0, 2, 0}}, {ptPawn, 8, {2, 1, 1}}}, {2, 3, 1}}},
        {"moves in both and new, in their order",
         start,
         {{{ptPawn, 9, {1, 0, 0}}, {ptPawn, 12, {0, 5, 1}}, {ptKnight, 0, {17, 3, 300}}}, {18, 8, 301}},
         {{{ptKnight, 0, {1, 1, 1}}, {ptKnight, 3, {2, 0, 0}}, {ptPawn, 9, {70000, 0, 2}}}, {70003, 1, 3}}},
        {"counters at their limits",
         start,
         {{{ptPawn, 9, {kMax - 16, 5, kMax}}, {ptKnight, 3, {kMax, kMax, kMax}}}, {kMax, kMax, kMax}},
         {{{ptPawn, 9, {32, kMax, 1}}, {ptKnight, 0, {kMax, 0, 65535}}}, {kMax - 1, kMax, 2}}},
        {"mine empty", start, {{}, {}, true}, {{{ptPawn, 9, {0, 1, 0}}}, {0, 1, 0}}},
        {"theirs empty", start, {{{ptPawn, 9, {0, 1, 0}}}, {0, 1, 0}}, {{}, {}, true}},
        {"both empty", start, {{}, {}, true}, {{}, {}, true}},
        {"games ending on the position", start, {{}, {1, 0, 0}}, {{}, {0, 0, 1}}},
        {"a game's end and moves", start, {{}, {0, 3, 0}}, {{{ptPawn, 9, {0, 0, 1}}}, {0, 0, 1}}},
        {"three moves become five",
         start,
         {{{ptPawn, 0, {1, 0, 0}}, {ptPawn, 1, {1, 0, 0}}, {ptPawn, 3, {0, 1, 0}}}, {2, 1, 0}},
         {{{ptPawn, 4, {0, 0, 1}}, {ptPawn, 1, {0, 0, 1}}, {ptKnight, 2, {1, 0, 0}}}, {1, 0, 2}}},
        {"a full record takes no more moves", queens, {full, {160, 0, 0}}, {beyond, {0, 3, 1}}},
        {"a record filled by the merge",
         queens,
         {slice(0, 150, {0, 0, 1}), {0, 0, 150}},
         {slice(140, 30, {0, 1, 0}), {0, 30, 0}}},
        {"promotions of one pawn differ",
         promotion,
         {{{ptPawn, 0, {1, 0, 0}}, {ptPawn, 5, {0, 1, 0}}}, {1, 1, 0}},
         {{{ptPawn, 1, {0, 0, 1}}, {ptPawn, 0, {0, 0, 1}}, {ptPawn, 22, {1, 1, 1}}, {ptPawn, 13, {2, 0, 0}}},
          {3, 1, 3}}},
        {"pawns off the edge files",
         inner,
         {{{ptPawn, 0, {1, 0, 0}}, {ptPawn, 2, {0, 1, 0}}, {ptPawn, 23, {0, 0, 1}}}, {1, 1, 1}},
         {{{ptPawn, 2, {2, 0, 0}}, {ptPawn, 21, {0, 3, 0}}, {ptKnight, 1, {1, 0, 0}}}, {3, 3, 0}}},
        {"castling and king moves",
         castling,
         {{{ptKing, 0, {1, 0, 0}}, {ptRook, 4, {0, 1, 0}}}, {1, 1, 0}},
         {{{ptKing, 1, {0, 0, 1}}, {ptKing, 0, {2, 0, 0}}, {ptKing, 3, {0, 2, 0}}, {ptRook, 7, {0, 0, 0}}},
          {2, 2, 1}}},
    };
    // The same pairs are packed and merged under three kinds, so the result must not depend on
    // which parts surround the moves.
    for (const uint32_t kind : {0x41u, 0x3041u, 0x7041u}) {
        for (const TCase& c : cases) {
            vqchess::TGenerator position;
            ASSERT_EQ(position.SetFEN(c.fen), 1) << c.name;
            const std::vector<uint8_t> a = PackedRecord(kind, position, c.mine);
            const std::vector<uint8_t> b = PackedRecord(kind, position, c.theirs);
            bool merged = false;
            const std::vector<uint8_t> codes = MergedByCodes(kind, position, a, b, merged);
            ASSERT_TRUE(merged) << c.name << " kind " << std::hex << kind;
            // The expected bytes come from the unpacked merge and are not written out by hand, so
            // a change to both routes alike would not show here.
            EXPECT_EQ(codes, MergedByMoves(kind, position, a, b)) << c.name << " kind " << std::hex << kind;
        }
    }
}

// Records that the merge from codes declines, the record left as it was: a
// move text, a game line, a code past its type's moves or of a pawn's entry
// off the board (Unpack's null moves), a damaged count,
// bytes beyond the limit, and a kind with parts other than moves, texts,
// triples or a line.
TEST(ChessRec5, MergeFromCodesDeclinesOtherRecords) {
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    vqchess::TGenerator position;
    ASSERT_EQ(position.SetFEN(start), 1);
    // A record that can be merged from its codes. It is paired with the others below, so that a
    // refusal comes from the other side.
    const std::vector<uint8_t> plain =
        PackedRecord(0x7041, position, {{{vqchess::ptPawn, 9, {1, 0, 0}}}, {1, 0, 0}});

    TChessRec5 texts(0x7041, true, 100, kAll);
    texts.TakePosition(position);
    texts.AddMove(position.MoveFromIndex(vqchess::ptPawn, 9, true));
    // Item 1 is the move just added, so this is a text on a move.
    texts.Texts().AddText(1, 4, "Hi");
    const std::vector<uint8_t> withText = PackedBytes(texts);

    TChessRec5 line(0x7041, true, 100, kAll);
    line.TakePosition(position);
    vqchess::TLine& moves = line.NewLine();
    moves.SetStartFromGenerator(position);
    // The line has no moves, just a text before the first one; the check of HasLine makes sure
    // that this already counts as a line and that the packed bytes contain it.
    moves.AppendText(0, 4, "before the first move");
    moves.GoToStart();
    ASSERT_TRUE(line.HasLine());
    const std::vector<uint8_t> withLine = PackedBytes(line);

    // A knight's fourth entry, where the only knight has three.
    vqchess::TGenerator oneKnight;
    ASSERT_EQ(oneKnight.SetFEN("4k3/8/8/8/8/8/8/1N2K3 w - - 0 1"), 1);
    // Packed on the initial position, where two knights give a fourth entry, and later read on the
    // board with one knight, where the same code points past the last entry.
    const std::vector<uint8_t> pastMoves =
        PackedRecord(0x7041, position, {{{vqchess::ptKnight, 3, {1, 0, 0}}}, {1, 0, 0}});
    // One move, the a2 pawn's capture toward the a-file (pawn entry 2, of
    // 5 bits), games {1, 0, 0} for it and the position.
    const std::vector<uint8_t> offBoard = {0x08, 0xA1};
    // Shows first that the handmade bytes load as one null move with its games, so that the
    // refusal below has the cause named in the table.
    TChessRec5 check(0x7041, true, 100, kAll);
    check.TakePosition(position);
    ASSERT_TRUE(check.LoadFromBytes(offBoard.data(), 2));
    ASSERT_EQ(check.MoveCount(), 1);
    EXPECT_TRUE(vqchess::MoveIsNull(check.GetMove(1)));
    EXPECT_EQ(check.GetStats(0), (TResultTriple{1, 0, 0}));
    // Header bits 4 (an 8-bit count) and the count 200.
    const std::vector<uint8_t> damaged = {static_cast<uint8_t>(4 | (200 & 31) << 3),
                                          static_cast<uint8_t>(200 >> 5)};
    // The damaged record above holds 4 | 8 << 3 = 0x44 and 200 >> 5 = 6, which give back 8 + 6 *
    // 32 = 200 as the count.
    const std::vector<uint8_t> none, oversized(800, 0x55);

    struct TCase {
        const char* name;
        uint32_t kind;
        const vqchess::TGenerator& position;
        const std::vector<uint8_t>& mine;
        const std::vector<uint8_t>& theirs;
    };
    // The last two cases pair plain with itself, bytes that are fine under 0x7041, so there it is
    // the record's kind that makes the merge decline.
    const TCase cases[] = {
        {"a move text, mine", 0x7041, position, withText, plain},
        {"a move text, theirs", 0x7041, position, plain, withText},
        {"a game line", 0x7041, position, plain, withLine},
        {"a code past its type's moves", 0x7041, oneKnight, none, pastMoves},
        {"a pawn's entry off the board, mine", 0x7041, position, offBoard, plain},
        {"a pawn's entry off the board, theirs", 0x7041, position, plain, offBoard},
        {"a damaged count", 0x7041, position, damaged, plain},
        {"bytes beyond the limit", 0x7041, position, plain, oversized},
        {"a kind with plies", 0x0841, position, plain, plain},
        {"a kind without statistics", 0x2001, position, plain, plain},
    };
    for (const TCase& c : cases) {
        // A copy, because the table holds the position as const while the record and MoveFromIndex
        // work on a generator that can change.
        vqchess::TGenerator on = c.position;
        TChessRec5 r(c.kind, true, 100, kAll);
        r.TakePosition(on);
        // A move put in beforehand makes a change visible: a merge that cleared or filled the
        // record before declining would alter the count.
        r.AddMove(on.MoveFromIndex(vqchess::ptKing, 0, true));
        // Adding the move marks the record as modified; the flag is cleared so that afterwards it
        // speaks for the merge alone.
        r.ClearModified();
        EXPECT_FALSE(r.MergePackedMoves(c.mine, c.theirs)) << c.name;
        EXPECT_EQ(r.MoveCount(), 1) << c.name;
        EXPECT_FALSE(r.GetModified()) << c.name;
    }
}

// Seeded random record pairs over the positions of the ECO file: moves of
// every type drawn from the position's entries, partly shared, with small,
// large and saturated counters; the merge from codes gives the bytes of the
// unpacked merge.
TEST(ChessRec5, RandomRecordPairsMergeFromCodesAsUnpacked) {
    const std::vector<std::string> fens = EcoPositions();
    ASSERT_GT(fens.size(), 4000u);
    std::mt19937 random(20261217);
    // One draw in six lies within 3 of the limit, so that sums saturate, one goes up to 69999, one
    // up to 299, and the other half are 0 to 2.
    auto counter = [&]() -> int32_t {
        switch (random() % 6) {
            case 0:
                return vqtrees::kMaxResultCounter - static_cast<int32_t>(random() % 4);
            case 1:
                return static_cast<int32_t>(random() % 70000);
            case 2:
                return static_cast<int32_t>(random() % 300);
            default:
                return static_cast<int32_t>(random() % 3);
        }
    };
    int pairs = 0, shared = 0;
    // Every third position: more than 4000 give at least 1334 pairs, above the 1000 required at
    // the end.
    for (size_t f = 0; f < fens.size(); f += 3) {
        vqchess::TGenerator position;
        ASSERT_EQ(position.SetFEN(fens[f]), 1) << fens[f];
        const std::vector<TEntry> entries = MoveEntries(position);
        // The pick below takes a remainder by the number of entries, which must not be 0.
        ASSERT_FALSE(entries.empty()) << fens[f];
        TRecordContents contents[2];
        for (TRecordContents& wanted : contents) {
            // 0 to 6 moves, so records without moves but with a total occur as well.
            const size_t n = random() % 7;
            wanted.empty = random() % 20 == 0;
            for (size_t k = 0; k < n; ++k) {
                // A narrow pick meets the other record's moves and its own.
                const size_t pick = random() % std::min<size_t>(entries.size(), random() % 2 ? 4 : 400);
                const TEntry& e = entries[pick];
                bool again = false;
                for (const TEntry& m : wanted.moves)
                    again = again || (m.type == e.type && m.index == e.index);
                // A record holds a move once, so a repeated pick is dropped and the record may end
                // up with fewer than n moves.
                if (again) continue;
                wanted.moves.push_back({e.type, e.index, {counter(), counter(), counter()}});
            }
            // Drawn apart from the moves, so the merge has to add the totals and cannot rebuild
            // them from the moves.
            wanted.total = {counter(), counter(), counter()};
        }
        const uint32_t kind = random() % 2 ? 0x3041 : 0x7041;
        const std::vector<uint8_t> a = PackedRecord(kind, position, contents[0]);
        const std::vector<uint8_t> b = PackedRecord(kind, position, contents[1]);
        bool merged = false;
        const std::vector<uint8_t> codes = MergedByCodes(kind, position, a, b, merged);
        ASSERT_TRUE(merged) << fens[f];
        // Stops at the first difference, and the printed position and pair number are enough to
        // find it again, since the seed is fixed.
        ASSERT_EQ(codes, MergedByMoves(kind, position, a, b)) << fens[f] << " pair " << pairs;
        ++pairs;
        for (const TEntry& x : contents[0].moves)
            for (const TEntry& y : contents[1].moves) shared += x.type == y.type && x.index == y.index;
    }
    EXPECT_GT(pairs, 1000);
    // Without enough moves met in both records the adding of counters would hardly be tested.
    EXPECT_GT(shared, 300);
}

}  // namespace
}  // namespace arbor
