// The game-line coder: exact bytes of small lines, the kept annotation kinds,
// the long count, damaged streams, and round trips of a table of lines.
#include "trees/GameLineCoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/TLine.h"
#include "trees/tests/TestStream.h"

namespace vqtrees {
namespace {

using test::TestStream;
using vqchess::TLine;
using vqchess::TMoveCode;

// Entries (from, to, slot, type and promotion of each move) and the texts of
// every entry.
std::string Dump(const TLine& g) {
    std::string out;
    for (int i = 0; i <= g.LastIndex(); ++i) {
        // The mask clears bits 19, 23 and 27 to 31, so lines that differ only there give the same
        // dump.
        char word[16];
        std::snprintf(word, sizeof word, "%08x", g.Entry(i) & 0x0777FFFFu);
        out += word;
        uint32_t count = 0, kinds = 0;
        g.GetAnnotationInfo(i, count, kinds);
        for (uint32_t j = 1; j <= count; ++j)
            out += " [" + std::to_string(g.GetTextKind(i, j)) + ":" + g.GetText(i, j) + "]";
        out += "\n";
    }
    return out;
}

void Read(TLine& g, std::string_view text) {
    g.Clear();
    // A failed ASSERT returns from this helper only, so the calling test carries on with the line
    // as it is.
    ASSERT_EQ(g.ParseMovesText(text), 0) << text;
    g.GoToStart();
}

std::vector<uint8_t> Bytes(const TestStream& t, int32_t n) {
    // Nothing checks n against the buffer. Callers assert the packed size first, since the -1 of a
    // failed pack would give a backward range.
    const auto* b = reinterpret_cast<const uint8_t*>(t.s.Buffer());
    return {b, b + n};
}

// A cleared line starting where the other starts.
void StartLike(TLine& target, TLine& source) {
    // The source goes back to its start first, so that the target takes over the starting position
    // and not the one the source happens to stand on. The set-up flag is copied separately.
    source.GoToStart();
    target.Clear();
    target.SetStartFromGenerator(source);
    target.StartBlock().SetUp = source.StartBlock().SetUp;
}

TEST(GameLineCoder, OneMoveAndItsTexts) {
    struct Case {
        const char* name;
        uint8_t kind;
        std::string text;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"no text", 0, "", {0x01, 0x98}},
        {"move sign !?", 2, "!?", {0x02, 0x98, 0x39}},
        {"position sign =", 2, "=", {0x02, 0x98, 0x0B}},
        {"three characters of kind 2", 2, "!?!", {0x02, 0x98, 0x27, 0x00, 0x03, 0x00, '!', '?', '!'}},
        {"kind 7 is dropped", 7, "x", {0x01, 0x98}},
        {"kind 29 is kept", 29, "+0.25", {0x02, 0x98, 0xD7, 0x01, 0x05, 0x00, '+', '0', '.', '2', '5'}},
    };
    for (const Case& c : cases) {
        TLine g;
        Read(g, "1. e4");
        // The top four bits give the width and the low twelve the value: 7 bits holding 0x4C.
        // Shifted left by one for the leading 0 bit of a move, this is the 0x98 in the expected
        // bytes.
        EXPECT_EQ(g.MoveIndexCode(TMoveCode(g.Entry(1))), 0x704Cu);
        if (!c.text.empty()) g.AppendText(1, c.kind, c.text);
        TestStream t;
        const int32_t size = PackGameLine(t.s, g);
        ASSERT_EQ(size, static_cast<int32_t>(c.bytes.size())) << c.name;
        EXPECT_EQ(Bytes(t, size), c.bytes) << c.name;

        TLine back;
        StartLike(back, g);
        t.Rewind();
        ASSERT_EQ(UnpackGameLine(t.s, back), 1) << c.name;
        // Entry 0 comes before the first move and one more entry follows the last, so a single
        // move ends at index 2.
        EXPECT_EQ(back.LastIndex(), 2) << c.name;
        EXPECT_EQ(back.GetText(1, 1), c.kind == 7 ? "" : c.text) << c.name;
        EXPECT_FALSE(back.FlagsValid()) << c.name;
    }
}

TEST(GameLineCoder, EmptyLinesAndDroppedKindsWriteNothing) {
    TLine g;
    EXPECT_FALSE(LineHasItems(g));
    TestStream t;
    // Nothing to write is reported as 0, distinct from the -1 of a failure.
    EXPECT_EQ(PackGameLine(t.s, g), 0);
    // Kind 7 does not count as an item but kind 4 does, so a line with only dropped texts is
    // treated as empty.
    g.AppendText(0, 7, "dropped");
    EXPECT_FALSE(LineHasItems(g));
    g.AppendText(0, 4, "kept");
    EXPECT_TRUE(LineHasItems(g));
}

// Texts after a variation (on its end marker) have no place in the packed
// line: they are packed as texts of the move the variation replaces, after
// its own, in the same bytes as a line that holds them there.
TEST(GameLineCoder, TextsAfterAVariationGoToTheReplacedMove) {
    TLine g;
    Read(g,
         "1. e4 e5 {Would pressure} ( 1... c5 2. Nf3 ( 2. c3 ) {inner} ) {Ugh} ( 1... e6 ) {second} 2. Nf3");
    // Both texts after the variations on 1... e5 join that move's own text in their order, and
    // {inner} moves to 2. Nf3, the move that 2. c3 replaces.
    TLine there;
    Read(there,
         "1. e4 e5 {Would pressure} {Ugh} {second} ( 1... c5 2. Nf3 {inner} ( 2. c3 ) ) ( 1... e6 ) 2. Nf3");
    TestStream t, u;
    const int32_t size = PackGameLine(t.s, g);
    ASSERT_GT(size, 0);
    ASSERT_EQ(PackGameLine(u.s, there), size);
    EXPECT_EQ(Bytes(t, size), Bytes(u, size));
    TLine back;
    StartLike(back, g);
    t.Rewind();
    ASSERT_EQ(UnpackGameLine(t.s, back), 1);
    // Compared with the second line, not the first, because the texts come back at the place they
    // were moved to.
    EXPECT_EQ(Dump(back), Dump(there));
}

TEST(GameLineCoder, ThreeHundredItemsUseTheLongCount) {
    TLine g;
    Read(g, "1. e4");
    // With the move this makes 300 items, more than a one-byte count can hold.
    for (int i = 0; i < 299; ++i) g.AppendText(1, 2, "!");
    TestStream t(16);
    const int32_t size = PackGameLine(t.s, g);
    // Count, the move, 299 signs of 8 bits.
    ASSERT_EQ(size, 5 + 1 + 299);
    // A zero byte announces the long count, then 300 (0x12C) follows in four bytes, lowest first.
    // After it come the move and the first of the signs.
    const std::vector<uint8_t> head = {0x00, 0x2C, 0x01, 0x00, 0x00, 0x98, 0x09};
    EXPECT_EQ(Bytes(t, 7), head);

    TLine back;
    StartLike(back, g);
    t.Rewind();
    ASSERT_EQ(UnpackGameLine(t.s, back), 1);
    EXPECT_EQ(Dump(back), Dump(g));
}

TEST(GameLineCoder, VariationItemsRebuildTheVariation) {
    // Written by hand: 1.e4, a variation start, 1...c5, a variation end.
    TLine g;
    Read(g, "1. e4 c5");
    // A move's code depends on the position it is played from, so the line must stand at entry 2
    // before the code of 1... c5 is asked for.
    g.GoToIndex(2, false);
    const uint32_t c5 = g.MoveIndexCode(TMoveCode(g.Entry(2)));
    TestStream t;
    // Four items: two moves and the two variation marks.
    t.s.WriteBits(4, 8);
    t.s.WriteBits(0x4C << 1, 8);
    // A low bit of 1 sets other items apart from moves. The next three bits tell which: 0 starts a
    // variation, written as 1 in four bits, and 1 ends it, written as 3.
    t.s.WriteBits(1 | 0 << 1, 4);
    // The width varies with the move: one bit for the leading 0 plus the number of bits held in
    // the code's top four.
    t.s.WriteBits((c5 & 0xFFF) << 1, 1 + (c5 >> 12));
    t.s.WriteBits(1 | 1 << 1, 4);
    TLine back;
    StartLike(back, g);
    t.Rewind();
    ASSERT_EQ(UnpackGameLine(t.s, back), 1);
    // Entry 0, 1. e4, the start mark, 1... c5, the end mark and the closing entry make indexes 0
    // to 5.
    ASSERT_EQ(back.LastIndex(), 5);
    EXPECT_EQ(back.Entry(2), 0xE000u);
    EXPECT_EQ(back.Entry(3) & 0xFFFF, g.Entry(2) & 0xFFFF);
    EXPECT_EQ(back.Entry(4), 0xF000u);
}

TEST(GameLineCoder, DamagedStreamsFail) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"a zero long count", {0x00, 0x00, 0x00, 0x00, 0x00}},
        {"a bishop move with no bishop move", {0x01, 0x04}},
        {"the end of a variation on the main line", {0x01, 0x03}},
        {"move sign 6", {0x01, 0x69}},
        {"position sign 9", {0x01, 0x9B}},
        {"a text past the end", {0x01, 0x47, 0x00, 0xFF, 0x00, 'a', 'b'}},
        {"fewer items than counted", {0x03, 0x98}},
    };
    for (const Case& c : cases) {
        // The stream is given exactly the size of the case's bytes, so a read beyond them finds no
        // spare room that could hide the damage.
        TestStream t(static_cast<int32_t>(c.bytes.size()));
        for (uint8_t b : c.bytes) t.s.WriteBits(b, 8);
        t.Rewind();
        TLine back;
        EXPECT_EQ(UnpackGameLine(t.s, back), 0) << c.name;
        // A failed read may leave behind what it had added before the damage, but no more than
        // this.
        EXPECT_LE(back.LastIndex(), 3) << c.name;
    }
}

TEST(GameLineCoder, LinesThatCannotBeWrittenFail) {
    TLine g;
    Read(g, "1. e4");
    {
        TestStream t(4);
        // These 32 bits fill the four bytes, so the next write overruns. Packing has to report an
        // overrun that happened before it was called.
        t.s.WriteBits(0, 32);
        t.s.WriteBits(0, 8);  // past the buffer
        EXPECT_EQ(PackGameLine(t.s, g), -1) << "an overrun stream";
    }
    {
        TLine bad;
        bad.AddMove(bad.BuildMove(vqchess::ptKnight, 0x01, 0x13), true);  // Nb1-d2 onto its own pawn
        TestStream t;
        EXPECT_EQ(PackGameLine(t.s, bad), -1) << "a move that is none of the position's moves";
    }
    {
        // An oversized text has to fail the whole line; cutting it short would lose data
        // unnoticed.
        g.AppendText(1, 4, std::string(70000, 'x'));
        TestStream t;
        EXPECT_EQ(PackGameLine(t.s, g), -1) << "a text of 70000 bytes";
    }
}

TEST(GameLineCoder, LinesRoundTrip) {
    struct Case {
        const char* name;
        const char* fen;
        const char* moves;
    };
    const Case cases[] = {
        {"main line with castling and en passant", nullptr,
         "1. e4 d5 2. e5 f5 3. exf6 Nxf6 4. Nf3 e6 5. Be2 Be7 6. O-O O-O"},
        {"nested variations", nullptr,
         "1. e4 e5 (1... c5 2. Nf3 (2. c3 d5 (2... Nf6) 3. exd5) d6) 2. Nf3 Nc6 (2... d6 3. d4) 3. Bb5"},
        {"variations on the first move", nullptr, "1. e4 (1. d4 d5) (1. c4) e5"},
        {"null moves", nullptr, "1. e4 Z0 2. d4 Z0 (2... e5) 3. c4"},
        {"comments and glyphs", nullptr, "{Before the first move} 1. e4 {A longer comment} e5 $1 2. Nf3 $14"},
        {"promotion from a set-up position", "4k3/P7/8/8/8/8/8/4K2R w K - 0 1",
         "1. a8=Q+ Kd7 2. O-O (2. Qb7+) Ke6"},
    };
    for (const Case& c : cases) {
        TLine g;
        g.Clear();
        // Without a FEN the line keeps the start that Clear gave it.
        if (c.fen) {
            ASSERT_EQ(g.SetFEN(c.fen), 1) << c.name;
        }
        ASSERT_EQ(g.ParseMovesText(c.moves), 0) << c.name;
        g.GoToStart();
        g.AppendText(1, 4, std::string(253, 'a'));
        g.AppendText(1, 4, std::string(254, 'b'));
        // Kind 9 is not packed. It is added to show that a dropped text between kept ones does no
        // harm, and is deleted from g before the comparison.
        g.AppendText(1, 9, "dropped");
        TestStream t;
        const int32_t size = PackGameLine(t.s, g);
        ASSERT_GT(size, 0) << c.name;

        TLine back;
        StartLike(back, g);
        t.Rewind();
        ASSERT_EQ(UnpackGameLine(t.s, back), 1) << c.name;
        EXPECT_EQ(t.s.SizeInBytes(), size) << c.name;
        g.DeleteTextsOfKind(1, 9);
        EXPECT_EQ(Dump(back), Dump(g)) << c.name;
        EXPECT_EQ(back.GetMovesText(), g.GetMovesText()) << c.name;

        TestStream again;
        // Packing the unpacked line again must give identical bytes, which also catches
        // differences that the dump masks out but the writer depends on.
        ASSERT_EQ(PackGameLine(again.s, back), size) << c.name;
        EXPECT_EQ(Bytes(again, size), Bytes(t, size)) << c.name;
    }
}

}  // namespace
}  // namespace vqtrees
