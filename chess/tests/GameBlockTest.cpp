// Game block layout and the checks a block or game data record must pass.
#include "chess/GameBlock.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using namespace vqchess;

namespace {

// Start block with the two kings only.
std::array<uint8_t, kStartBlockSize> KingsOnly() {
    TStartBlock start{};
    // Every slot starts free: kind 0 from the value initialisation, and square 136 (0x88), which
    // is off the board. A square of 0 would not do, since 0 is a1.
    for (int s = 0; s < 32; ++s) start.Squares[s] = 136;
    // White's pieces sit in slots 0 to 15 and Black's in 16 to 31, and 22 is the king's 6 plus the
    // colour bit 16. A square is row times 16 plus column, so 0x04 is e1 and 0x74 is e8.
    start.Kinds[15] = 6;
    start.Squares[15] = 0x04;
    start.Kinds[31] = 22;
    start.Squares[31] = 0x74;
    std::array<uint8_t, kStartBlockSize> b;
    std::memcpy(b.data(), &start, b.size());
    return b;
}

// Byte offsets of the start block's fields.
constexpr size_t kKinds = offsetof(TStartBlock, Kinds), kSquares = offsetof(TStartBlock, Squares),
                 kSide = offsetof(TStartBlock, Side), kEnPassant = offsetof(TStartBlock, EnPassant);

// Copies the bytes instead of casting the pointer, because fields behind the extra byte lie at odd
// offsets such as 193. The caller must make sure that four bytes are left from the offset on;
// nothing here checks it.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// The defaults form the smallest game: a start marker 0xE000, an end marker 0xF000, and one
// annotation offset for each entry. A test that changes the moves must keep the offsets at the
// same length.
struct Parts {
    std::vector<uint32_t> moves{0xE000, 0xF000};
    std::vector<uint32_t> offsets{0, 0};
    std::vector<uint8_t> annotations{0, 0};
    std::array<uint8_t, kStartBlockSize> start = KingsOnly();
    std::vector<uint8_t> Write(const std::string& name = "") const {
        // 100, 8004 and 7 come back as AnnotationCapacity, MoveArrayBytes and ExtraByte when the
        // block is read, so tests that compare them depend on these values.
        return WriteGameBlock(name, 100, 8004, start.data(), 7, moves, offsets, annotations);
    }
};

}  // namespace

TEST(GameBlock, EmptyGameLayout) {
    Parts p;
    std::vector<uint8_t> b = p.Write();
    // 100 name bytes, five 4-byte fields, 72 bytes of start block and the extra byte make 193. Two
    // moves and two offsets add 16, two annotation bytes add 2: 211.
    ASSERT_EQ(b.size(), 211u);
    EXPECT_EQ(U32(b, 100), 211u);
    EXPECT_EQ(U32(b, 104), 1u);
    EXPECT_EQ(U32(b, 108), 1u);
    EXPECT_EQ(U32(b, 112), 100u);
    EXPECT_EQ(U32(b, 116), 8004u);
    EXPECT_EQ(0, std::memcmp(&b[120], p.start.data(), 72));
    EXPECT_EQ(b[192], 7);
    EXPECT_EQ(U32(b, 193), 0xE000u);
    EXPECT_EQ(U32(b, 197), 0xF000u);
    EXPECT_EQ(U32(b, 197 + 4), 0u);
    EXPECT_EQ(U32(b, 201 + 4), 0u);
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(b[i], 0) << i;  // no name
    EXPECT_EQ(b[209], 0);
    EXPECT_EQ(b[210], 0);
}

TEST(GameBlock, RoundTripWithNameMovesAndAnnotations) {
    Parts p;
    // The markers nest like brackets: the outer pair holds the game and the inner pair a variation
    // with one move.
    p.moves = {0xE000, 0x01140434, 0xE000, 0x01621242, 0xF000, 0x01641444, 0xF000};
    // An offset points into the annotation bytes, and 0 means no annotation. Entry 0 has its list
    // at 1, entry 3 at 5. A record starts with its own length, so 3, 4, 'a' fills bytes 1 to 3 and
    // the 0 at byte 4 closes the list.
    p.offsets = {1, 0, 0, 5, 0, 0, 0};
    p.annotations = {0, 3, 4, 'a', 0, 3, 2, '!', 0, 0};
    std::vector<uint8_t> b = p.Write("Game one");
    // The formula uses last indexes: 6 for seven entries and 9 for ten annotation bytes. 202 is
    // the 193 bytes ahead of the moves plus 8 for the first entry and 1 for the first annotation
    // byte, giving 259.
    EXPECT_EQ(b.size(), 8u * 6 + 9 + 202);
    // The first byte is the name's length, which leaves 99 of the 100 bytes for the text; a length
    // of 100 is therefore refused below.
    EXPECT_EQ(b[0], 8);
    TGameBlockContent c;
    ASSERT_TRUE(ReadGameBlock(b, c));
    EXPECT_EQ(c.Name, "Game one");
    EXPECT_EQ(c.Moves, p.moves);
    EXPECT_EQ(c.Offsets, p.offsets);
    EXPECT_EQ(c.Annotations, p.annotations);
    EXPECT_EQ(c.StartBlock, p.start);
    EXPECT_EQ(c.ExtraByte, 7);
    EXPECT_EQ(c.AnnotationCapacity, 100u);
    EXPECT_EQ(c.MoveArrayBytes, 8004u);
}

TEST(GameBlock, DamagedBlocksAreRefused) {
    Parts good;
    good.moves = {0xE000, 0x01140434, 0xF000};
    good.offsets = {0, 1, 0};
    good.annotations = {0, 3, 4, 'a', 0, 0};
    struct Case {
        const char* name;
        // Changes the parts before writing, so the block's sizes still fit and only the content is
        // wrong.
        void (*damage)(Parts&);
        // Changes the finished bytes, for damage the writer would not produce. Setting byte 107 to
        // 0x40 adds 2^30 to the field at 104; eight times that is 2^33, which is 0 in 32-bit
        // arithmetic.
        void (*damageBytes)(std::vector<uint8_t>&);
    } cases[] = {
        {"sound", nullptr, nullptr},
        {"truncated", nullptr, [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"size field", nullptr, [](std::vector<uint8_t>& b) { b[100] ^= 1; }},
        {"huge count", nullptr, [](std::vector<uint8_t>& b) { b[107] = 0x40; }},
        {"zero count", nullptr, [](std::vector<uint8_t>& b) { std::memset(&b[104], 0, 4); }},
        {"name length", nullptr, [](std::vector<uint8_t>& b) { b[0] = 100; }},
        {"first entry", [](Parts& p) { p.moves[0] = 0x01140434; }, nullptr},
        {"last entry", [](Parts& p) { p.moves[2] = 0x01140434; }, nullptr},
        {"unbalanced", [](Parts& p) { p.moves[1] = 0xE000; }, nullptr},
        {"early end", [](Parts& p) { p.moves[1] = 0xF000; }, nullptr},
        {"slot byte", [](Parts& p) { p.moves[1] = 0x0114E134; }, nullptr},
        {"offset past the buffer", [](Parts& p) { p.offsets[1] = 9; }, nullptr},
        {"record past the buffer", [](Parts& p) { p.annotations[1] = 40; }, nullptr},
        {"kind of the other colour", [](Parts& p) { p.start[kKinds + 15] = 22; }, nullptr},
        {"square off the board", [](Parts& p) { p.start[kSquares + 15] = 0x08; }, nullptr},
        {"two pieces on a square", [](Parts& p) { p.start[kSquares + 31] = 0x04; }, nullptr},
        {"bad kind",
         [](Parts& p) {
             p.start[kKinds + 3] = 8;
             // d4 is empty in the kings-only position, so the kind alone is wrong here.
             p.start[kSquares + 3] = 0x33;
         },
         nullptr},
        {"side", [](Parts& p) { p.start[kSide] = 2; }, nullptr},
        {"en passant", [](Parts& p) { p.start[kEnPassant] = 0x34; }, nullptr},
    };
    for (const Case& c : cases) {
        Parts p = good;
        if (c.damage) c.damage(p);
        std::vector<uint8_t> b = p.Write();
        if (c.damageBytes) c.damageBytes(b);
        TGameBlockContent content;
        // A refused read must leave the caller's content as it was; the marker text shows whether
        // the name was overwritten.
        content.Name = "untouched";
        bool sound = c.damage == nullptr && c.damageBytes == nullptr;
        EXPECT_EQ(ReadGameBlock(b, content), sound) << c.name;
        if (!sound) {
            EXPECT_EQ(content.Name, "untouched") << c.name;
        }
    }
}

TEST(GameData, RecordChecks) {
    Parts p;
    p.moves = {0xE000, 0x01140434, 0xF000};
    p.offsets = {0, 1, 0};
    p.annotations = {0, 3, 4, 'a', 0, 0};
    // The record takes last indexes, 2 for three entries and 5 for six annotation bytes, and
    // points into the vectors of p. Those must not be resized while d or its copies are in use.
    TGameData d{2, 5, p.moves.data(), p.offsets.data(), p.annotations.data(), p.start.data(), 0, 1};
    EXPECT_TRUE(IsSoundGameData(d));
    TGameData bad = d;
    bad.LastIndex = 1;  // entry 1 is then no end marker
    EXPECT_FALSE(IsSoundGameData(bad));
    bad = d;
    // The record at offset 1 runs to byte 3 and its closing 0 is byte 4, now beyond the last
    // index.
    bad.AnnotationLength = 3;  // the list no longer ends inside
    EXPECT_FALSE(IsSoundGameData(bad));
    bad = d;
    bad.Moves = nullptr;
    EXPECT_FALSE(IsSoundGameData(bad));
    bad = d;
    bad.LastIndex = -5;
    EXPECT_FALSE(IsSoundGameData(bad));
}

// Variations nest at most kMaxVariationDepth deep; a block nested deeper is
// refused as damaged, and so is its game block.
TEST(GameData, NestingDepthIsBounded) {
    for (int depth : {kMaxVariationDepth, kMaxVariationDepth + 1}) {
        Parts p;
        p.moves.assign(1, 0xE000);
        // The game's own start marker does not count as depth, so there are depth + 1 start
        // markers and as many end markers. At depth 2 the array is three 0xE000 followed by three
        // 0xF000.
        p.moves.insert(p.moves.end(), depth, 0xE000);
        p.moves.insert(p.moves.end(), depth + 1, 0xF000);
        p.offsets.assign(p.moves.size(), 0);
        const bool sound = depth <= kMaxVariationDepth;
        EXPECT_EQ(IsSoundMoveArray(p.moves), sound) << depth;
        TGameBlockContent c;
        EXPECT_EQ(ReadGameBlock(p.Write(), c), sound) << depth;
    }
}
