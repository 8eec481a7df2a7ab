// Entry 8, the .cbf body: a body reads into the game that the same elements
// build, set-up starts and promotions come through, and every damaged body
// gives 0 and an empty game.
#include "vq20gm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct GameDeleter {
    void operator()(VQGM_Game* g) const { GameDestroy(g); }
};
using GamePtr = std::unique_ptr<VQGM_Game, GameDeleter>;

using Bytes = std::vector<uint8_t>;

// Square index 0-63 from a name like "e2".
uint8_t Sq(const char* name) {
    // Eight squares to a row: "e2" gives 1 * 8 + 4 = 12. Elements number squares differently, with
    // e2 as 0x14, so the two must not be mixed.
    return static_cast<uint8_t>((name[1] - '1') * 8 + (name[0] - 'a'));
}

// A square needs six bits, which leaves the top two of the second byte for the promotion: g8 is
// 62, and with promotion 1 the byte is 62 | 64 = 126.
Bytes Unit(const char* from, const char* to, int promoted = 0) {
    return {Sq(from), static_cast<uint8_t>(Sq(to) | promoted << 6)};
}

struct Note {
    // The number of units that come before the annotation. Markers, null moves and the end unit
    // count too, and 0 puts it ahead of everything.
    int unit, kind;
    std::string data;
};

// The body: lead bytes, optional start, units (the end unit appended unless
// `end` is false), annotation records.
Bytes Body(const std::vector<Bytes>& units, const std::vector<Note>& notes = {}, const Bytes& start = {},
           bool end = true) {
    Bytes moves, annotations;
    for (const Bytes& u : units) moves.insert(moves.end(), u.begin(), u.end());
    if (end) moves.insert(moves.end(), {0xFF, 0xFF});
    for (const Note& n : notes) {
        // A five-byte header goes before the text: unit number, kind and length, with the high
        // byte first in both two-byte numbers.
        annotations.insert(
            annotations.end(),
            {static_cast<uint8_t>(n.unit >> 8), static_cast<uint8_t>(n.unit), static_cast<uint8_t>(n.kind),
             static_cast<uint8_t>(n.data.size() >> 8), static_cast<uint8_t>(n.data.size())});
        annotations.insert(annotations.end(), n.data.begin(), n.data.end());
    }
    // Here the two sizes have their low byte first, the reverse of the annotation headers. The
    // first byte says whether a start block follows.
    Bytes body = {static_cast<uint8_t>(start.empty() ? 0 : 1), 0,
                  static_cast<uint8_t>(moves.size()),          static_cast<uint8_t>(moves.size() >> 8),
                  static_cast<uint8_t>(annotations.size()),    static_cast<uint8_t>(annotations.size() >> 8)};
    body.insert(body.end(), start.begin(), start.end());
    body.insert(body.end(), moves.begin(), moves.end());
    body.insert(body.end(), annotations.begin(), annotations.end());
    return body;
}

// First bytes from 0x80 up cannot be from-squares, which end at 63. The second byte of these
// markers has to be 0.
const Bytes kVarStart = {0x80, 0}, kVarEnd = {0x81, 0}, kNull = {0x82, 0};

VQGM_Element Move(int piece, int from, int to) {
    VQGM_Element e{};
    e.kind = VQGM_MOVE;
    e.piece = static_cast<uint8_t>(piece);
    e.from = static_cast<uint8_t>(from);
    e.to = static_cast<uint8_t>(to);
    return e;
}

VQGM_Element Kind(int kind) {
    VQGM_Element e{};
    e.kind = static_cast<uint8_t>(kind);
    return e;
}

// Keeps only a pointer to the caller's string, which must therefore outlive the append; do not
// pass a temporary that ends sooner.
VQGM_Element Text(const std::string& bytes, int atEnd = 0) {
    VQGM_Element e = Kind(VQGM_ANNOTATION);
    e.piece = static_cast<uint8_t>(atEnd);
    e.length = static_cast<uint32_t>(bytes.size());
    e.data = reinterpret_cast<const uint8_t*>(bytes.data());
    return e;
}

// The game text entry 10 writes: moves, variations, annotations and the
// set-up tags in one string to compare.
std::string Written(VQGM_Game* g) {
    const char* text = nullptr;
    uint32_t length = 0;
    EXPECT_NE(GameWritePgn(g, &text, &length), 0);
    return std::string(text, length);
}

// Rewinds first, so it counts from the start wherever reading had stopped. A set-up position
// counts as an element too.
int ElementCount(VQGM_Game* g) {
    GameRewind(g);
    VQGM_Element e;
    int n = 0;
    while (GameNextElement(g, &e)) ++n;
    return n;
}

TEST(GameReadCbf, ReadsTheGameTheSameElementsBuild) {
    // 1. e4 (1. d4 {side line}) 1... e5! 2. Nf3 {end}, a comment at the start.
    const Bytes withLine = Body({kVarStart, Unit("d2", "d4"), kVarEnd, Unit("e2", "e4"), Unit("e7", "e5"),
                                 Unit("g1", "f3"), kNull, Unit("f3", "e5")},
                                {{0, 4, "first"}, {2, 4, "side line"}, {5, 2, "!"}, {9, 4, "end"}});
    GamePtr read(GameCreate()), built(GameCreate());
    ASSERT_EQ(GameReadCbf(read.get(), withLine.data(), static_cast<uint32_t>(withLine.size())), 1);
    EXPECT_EQ(GameFinish(read.get()), 1);

    // The lead byte is the annotation's kind, as with 4 and 2 below. The exception is the comment
    // before the first unit: its record has kind 4, but the matching element begins with 5.
    const std::string first = std::string("\x05") + "first", side = std::string("\x04") + "side line",
                      sign = std::string("\x02") + "!", end = std::string("\x04") + "end";
    // The record numbered 9 follows the end unit, the ninth, and so matches an element with the
    // at-end flag set. The null move passes Black's turn, which lets White's knight go on from f3
    // to e5.
    const std::vector<VQGM_Element> elements = {Text(first),
                                                Kind(VQGM_VARIATION_START),
                                                Move(1, 0x13, 0x33),
                                                Text(side),
                                                Kind(VQGM_VARIATION_END),
                                                Move(1, 0x14, 0x34),
                                                Move(1, 0x64, 0x44),
                                                Text(sign),
                                                Move(2, 0x06, 0x25),
                                                Move(0, 0xFF, 0xFF),
                                                Move(2, 0x25, 0x44),
                                                Text(end, 1)};
    for (const VQGM_Element& e : elements) ASSERT_EQ(GameAppendElement(built.get(), &e), 1);
    ASSERT_EQ(GameFinish(built.get()), 1);
    EXPECT_EQ(Written(read.get()), Written(built.get()));
    EXPECT_EQ(ElementCount(read.get()), ElementCount(built.get()));
}

TEST(GameReadCbf, SetUpStartAndPromotions) {
    // White: Ke1, Rh1, pawns b7 and g7; Black: Ke8, Ra8; Black to move,
    // castling: White king side (1), Black queen side (8).
    Bytes start(33, 0);
    // Two squares share a byte, the even index in the low half: e1 is 4, so its 6 goes into the
    // low half of byte 2, and h1 is 7, so its 4 makes byte 3 0x40. The bits are or-ed in, so each
    // square may be set only once.
    auto put = [&](const char* square, int nibble) {
        const int i = Sq(square);
        start[i / 2] |= static_cast<uint8_t>(nibble << (i % 2 * 4));
    };
    // Black's pieces are the white number plus 8: 14 is the king (6) and 12 the rook (4).
    put("e1", 6), put("h1", 4), put("b7", 1), put("g7", 1), put("e8", 14), put("a8", 12);
    // The lowest bit means Black to move and the upper half holds the castling rights: 1 | 9 << 4
    // = 0x91.
    start[32] = 1 | (1 | 8) << 4;
    const Bytes body =
        Body({Unit("e8", "d8"), Unit("g7", "g8", 1), Unit("a8", "a7"), Unit("b7", "b8", 3)}, {}, start);
    GamePtr g(GameCreate());
    ASSERT_EQ(GameReadCbf(g.get(), body.data(), static_cast<uint32_t>(body.size())), 1);
    ASSERT_EQ(GameRewind(g.get()), 1);
    VQGM_Element e;
    ASSERT_EQ(GameNextElement(g.get(), &e), 1);
    ASSERT_EQ(e.kind, VQGM_POSITION);
    // Only the lowest bit is compared, the side to move; the move number in the rest is left open.
    EXPECT_EQ(e.side & 1, 1);
    EXPECT_EQ(e.castling, 1 | 8);
    EXPECT_EQ(e.board[0x04], 6);
    // The 14 of the start block has become -6, since element boards mark Black by sign.
    EXPECT_EQ(e.board[0x74], -6);
    EXPECT_EQ(e.board[0x70], -4);
    std::vector<int> pieces;
    // A promotion reports the new piece, not the pawn: promotion value 1 comes out as 2, a knight,
    // and 3 as 4, a rook. The pawn's 1 must not appear.
    while (GameNextElement(g.get(), &e))
        if (e.kind == VQGM_MOVE) pieces.push_back(e.piece);
    EXPECT_EQ(pieces, (std::vector<int>{6, 2, 4, 4}));  // king, knight (g8=N), rook, rook (b8=R)
}

TEST(GameReadCbf, DamagedBodiesGiveZeroAndAnEmptyGame) {
    const Bytes e4 = Unit("e2", "e4");
    Bytes cut = Body({e4});
    cut.pop_back();  // the end unit loses its second byte
    // The stated size shrinks with the data, from 4 to 3 bytes, so the lengths still add up and
    // the half unit is what is refused.
    cut[2] = static_cast<uint8_t>(cut[2] - 1);
    Bytes longer = Body({e4});
    // The opposite case: the units are intact, but the extra byte is counted in neither size.
    longer.push_back(0);
    Bytes badNibble(33, 0);
    badNibble[0] = 7;
    // Each body breaks one rule of the layout or of the game. For the missing unit, the body has
    // two units, e4 and the end, so an annotation numbered 3 has nothing to follow.
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"illegal move", Body({Unit("e2", "e5")})},
        {"a unit cut by the end of the data", cut},
        {"first byte 64", Body({e4, {64, 0}})},
        {"first byte 127", Body({e4, {127, 0}})},
        {"first byte 0x83", Body({e4, {0x83, 0}})},
        {"marker with a second byte", Body({e4, {0x82, 1}})},
        {"FF without FF", Body({e4, {0xFF, 0}})},
        {"no end unit", Body({e4}, {}, {}, false)},
        {"a unit after the end", Body({{0xFF, 0xFF}, e4})},
        {"an annotation past v",
         [&] {
             // The record still claims four bytes of text while three remain, though the total
             // size matches the lead bytes.
             Bytes b = Body({e4}, {{1, 4, "text"}});
             b[4] = static_cast<uint8_t>(b[4] - 1);
             b.pop_back();
             return b;
         }()},
        {"an annotation header cut",
         [&] {
             // With no text the record is only its five-byte header, so removing one byte cuts the
             // header itself.
             Bytes b = Body({e4}, {{1, 4, ""}});
             b[4] = static_cast<uint8_t>(b[4] - 1);
             b.pop_back();
             return b;
         }()},
        {"an annotation of an unknown kind", Body({e4}, {{1, 9, "x"}})},
        {"an annotation after a unit that is not there", Body({e4}, {{3, 4, "x"}})},
        {"lengths that do not add up", longer},
        {"shorter than the lead bytes", Bytes{0, 0, 0, 0}},
        {"promotion bits on a plain move", Body({Unit("e2", "e4", 1)})},
        {"variation end without a start", Body({kVarEnd, e4})},
        {"a start nibble 7", Body({e4}, {}, badNibble)},
    };
    GamePtr g(GameCreate());
    for (const Case& c : cases) {
        // A good game is loaded before each damaged body, so the count of 0 shows that the failed
        // read emptied the game and did not just leave it untouched.
        const Bytes good = Body({e4, Unit("e7", "e5")});
        ASSERT_EQ(GameReadCbf(g.get(), good.data(), static_cast<uint32_t>(good.size())), 1) << c.name;
        EXPECT_EQ(GameReadCbf(g.get(), c.body.data(), static_cast<uint32_t>(c.body.size())), 0) << c.name;
        GameFinish(g.get());
        EXPECT_EQ(ElementCount(g.get()), 0) << c.name;
    }
    // The length equals the six lead bytes, so it is not too short by itself; the null pointer
    // must be refused.
    EXPECT_EQ(GameReadCbf(g.get(), nullptr, 6), 0);
    EXPECT_EQ(GameReadCbf(nullptr, cut.data(), static_cast<uint32_t>(cut.size())), 0);
}

}  // namespace
