// The duplicate finder's pieces below the exports: the moves-key collector
// on whole and cut-short bodies (each cut in a buffer of exactly its
// length, so that a read past it is caught), its ply window, the measure of
// the selection, and the size of pass 2's hash table.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "db/records/search/TDupFinder.h"

namespace vqdb {
namespace {

// Moves 0x10, 0x11; a variation with 0x12; a short and a long comment;
// move 0x13; a one-byte annotation; a promotion (209, 3 bytes); move 0x14.
const std::vector<std::uint8_t> kBody = {0x10, 0x11, 231, 0x12, 232, 235, 3,   'a', 'b', 'c', 0x13, 236,
                                         2,    0,    0,   0,    'x', 'y', 233, 5,   209, 1,   2,    0x14};

TDupOptions Window(int first, int last, int cut = 0, bool annotations = false) {
    TDupOptions o;
    o.firstPly = first;
    o.lastPly = last;
    o.cutAtEnd = cut;
    o.annotations = annotations;
    o.minLength = -1;
    return o;
}

TEST(MovesKeyCollector, WindowsAndAnnotations) {
    struct Case {
        const char* name;
        TDupOptions options;
        std::vector<std::uint8_t> moves;
        std::size_t annotations;
    } cases[] = {
        {"all plies", Window(0, 100), {0x10, 0x11, 0x13, 209, 1, 2, 0x14}, 0},
        {"plies 2-3", Window(1, 3), {0x11, 0x13}, 0},
        {"last ply 0", Window(0, 0), {}, 0},
        {"first beyond the game", Window(9, 100), {}, 0},
        // 5 plies < 10 + 3: the last ply becomes 2.
        {"cut at the end", Window(0, 10, 3), {0x10, 0x11}, 0},
        // 5 plies, not below 2 + 3: the last ply stays.
        {"cut not reached", Window(0, 2, 3), {0x10, 0x11}, 0},
        {"cut below zero", Window(0, 10, 9), {}, 0},
        {"annotations", Window(0, 100, 0, true), {0x10, 0x11, 0x13, 209, 1, 2, 0x14}, 1 + 1 + 5 + 7 + 2},
    };
    TMovesKeyCollector c;
    for (const Case& k : cases) {
        EXPECT_TRUE(c.Collect(kBody.data(), kBody.size(), k.options)) << k.name;
        EXPECT_EQ(c.Plies(), 5) << k.name;
        EXPECT_EQ(c.Moves(), k.moves) << k.name;
        EXPECT_EQ(c.Annotations().size(), k.annotations) << k.name;
    }
    TDupOptions minimum = Window(0, 100);
    minimum.minLength = 5;
    EXPECT_FALSE(c.Collect(kBody.data(), kBody.size(), minimum)) << "no more plies than the minimum";
    minimum.minLength = 4;
    EXPECT_TRUE(c.Collect(kBody.data(), kBody.size(), minimum));
    const std::uint8_t end[] = {0x10, 237, 0x11};
    EXPECT_TRUE(c.Collect(end, sizeof end, Window(0, 100)));
    EXPECT_EQ(c.Plies(), 1) << "the end code stops the walk";
}

TEST(MovesKeyCollector, CutShortBodiesEndTheWalk) {
    // Plies counted for every cut length: a cut inside an element ends the
    // walk before it.
    const int plies[] = {0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 5};
    static_assert(std::size(plies) == 25);
    TMovesKeyCollector c;
    for (std::size_t length = 0; length <= kBody.size(); ++length) {
        const std::vector<std::uint8_t> cut(kBody.begin(),
                                            kBody.begin() + static_cast<std::ptrdiff_t>(length));
        c.Collect(cut.data(), cut.size(), Window(0, 100, 0, true));
        EXPECT_EQ(c.Plies(), plies[length]) << "cut at " << length;
        const TBodyMeasure m = MeasureBody(cut.data(), cut.size());
        EXPECT_LE(m.moves, 5u) << "cut at " << length;
    }
    // A long comment whose length runs past the body.
    const std::vector<std::uint8_t> lying = {0x10, 236, 0xFF, 0xFF, 0xFF, 0x7F, 'x'};
    c.Collect(lying.data(), lying.size(), Window(0, 100, 0, true));
    EXPECT_EQ(c.Plies(), 1);
    EXPECT_TRUE(c.Annotations().empty());
}

TEST(MovesKeyCollector, MeasureForTheSelection) {
    const TBodyMeasure m = MeasureBody(kBody.data(), kBody.size());
    EXPECT_EQ(m.moves, 5u);
    // One variation; comments 3 + 1 and 2 + 4 bytes, a one-byte annotation.
    EXPECT_EQ(m.annotations, (std::uint64_t{1} << 24) + 4 + 6 + 1);
}

TEST(DupHashBits, CoversTheElementsAtAnySize) {
    const struct {
        std::int64_t total;
        int bits;
    } cases[] = {
        {0, 8},        {1, 8},         {4096 * 256, 8}, {4096 * 256 + 1, 9},
        {3000000, 10}, {20000000, 13}, {24000000, 13},  {INT32_MAX, 19},
    };
    for (const auto& c : cases) EXPECT_EQ(DupHashBits(c.total), c.bits) << c.total;
}

}  // namespace
}  // namespace vqdb
