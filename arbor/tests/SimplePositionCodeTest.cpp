// The simple position code: castling and pair codes, packing details,
// round trips, refused boards and damaged codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arbor/SimplePositionCode.h"
#include "arbor/tests/PositionCodeTestUtil.h"
#include "testing/Sha256.h"
#include "trees/TBitCodes.h"

namespace arbor {
namespace {

using vqtrees::CodeWordBits;
using vqtrees::CodeWordLength;
using vqtrees::MakeCodeWord24;
using vqtrees::TBitCodes;

using test::BitAt;
using test::FromFEN;

// Both sides have all sixteen pieces here, so one more piece on this board passes a limit; the
// refused boards below depend on that. As the first entry of kPositions it is also the position
// that damaged keys are unpacked into.
const char* const kInitial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// The symbol the pair code uses for two neighbouring squares: 13 times the class of the left one
// plus the class of the right one, with class 0 for an empty square. Pairs run four to a rank, so
// pair 5 starts at 1 * 16 + 2 = 0x12 and covers c2 and d2.
int Symbol(const vqchess::TGenerator& g, int pair) {
    const int sq = (pair / 4) * 16 + 2 * (pair % 4);
    return 13 * PieceClassOfBoardValue(g.PieceAt(sq)) + PieceClassOfBoardValue(g.PieceAt(sq + 1));
}

// Pins each castling code as text, first bit first, and then decodes it. The sixteen lengths fill
// the code space exactly, so a change to one code generally forces a change to another.
TEST(SimplePositionCode, CastlingCodesAreTheFixedSixteen) {
    const char* const bits[16] = {"0",          "11110",   "1111110",  "101",        "11100",     "11111110",
                                  "1111111111", "1110110", "111010",   "1111111110", "111111110", "11101110",
                                  "110",        "111110",  "11101111", "100"};
    TBitCodes decoder;
    decoder.Build(kCastlingCodes);
    for (int i = 0; i < 16; ++i) {
        const std::string b = bits[i];
        EXPECT_EQ(CodeWordLength(kCastlingCodes[i]), b.size()) << i;
        for (std::size_t j = 0; j < b.size(); ++j)
            EXPECT_EQ(CodeWordBits(kCastlingCodes[i]) >> j & 1, static_cast<std::uint32_t>(b[j] - '0')) << i;
        // The code word is placed at bit 0 with zeros after it, as it would stand at the start of
        // a stream.
        std::uint32_t word[2] = {CodeWordBits(kCastlingCodes[i]), 0};
        vqtrees::TBitStream in(word);
        in.SetCapacity(8);
        EXPECT_EQ(decoder.Decode(in), i);
        // The decoder must stop right after the code word, because the pair codes follow it in a
        // key without any gap.
        EXPECT_EQ(in.BitOffset(), b.size()) << i;
    }
}

// Checks each pair table for its length caps, for completeness and for decoding back to the same
// symbol, then compares a digest of all the code words. The caps are 2 bits for an empty pair, 7
// for one piece and 13 for two, and the size limit of a key rests on them.
TEST(SimplePositionCode, PairCodesAreCompleteWithinTheirCapsAndPinned) {
    std::vector<unsigned char> bytes;
    for (int set = 0; set < kTableSets; ++set) {
        for (int pair = 0; pair < kPairCount; ++pair) {
            std::vector<std::uint32_t> words(kPairSymbols);
            std::uint64_t kraft = 0;  // units of 2^-24
            for (int s = 0; s < kPairSymbols; ++s) {
                const std::uint32_t w = words[s] = PairCode(set, pair, s);
                // The bytes go in low byte first by shifting, so the digest does not depend on the
                // byte order of the machine. The order of sets, pairs and symbols is part of the
                // digest too.
                for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<unsigned char>(w >> (8 * b)));
                const std::uint32_t length = CodeWordLength(w);
                // Undoes the symbol formula: s / 13 is the left class and s % 13 the right one.
                // Symbol 13 is thus a piece on the left beside an empty square, which makes one
                // piece.
                const int pieces = (s / 13 != 0) + (s % 13 != 0);
                ASSERT_GE(length, 1u);
                ASSERT_LE(length, pieces == 0   ? 2u
                                  : pieces == 1 ? 7u
                                                : 13u)
                    << set << "/" << pair << "/" << s;
                kraft += std::uint32_t{1} << (24 - length);
            }
            EXPECT_EQ(kraft, 1u << 24) << "set " << set << ", pair " << pair;
            TBitCodes decoder;
            decoder.Build(words);  // throws when not prefix-free
            for (int s = 0; s < kPairSymbols; ++s) {
                std::uint32_t buffer[2] = {CodeWordBits(words[s]), 0};
                vqtrees::TBitStream in(buffer);
                in.SetCapacity(8);
                ASSERT_EQ(decoder.Decode(in), s) << set << "/" << pair;
                ASSERT_EQ(in.BitOffset(), CodeWordLength(words[s]));
            }
        }
    }
    // A key can be read only with the tables it was packed with, so a different digest means that
    // keys packed earlier no longer decode to the same positions.
    EXPECT_EQ(vqtesting::Sha256Hex(bytes), "05f6ca067c7e9055763b9fb05f263b65a92133cf01182ec28bf835afe1b2e64e")
        << "the pair codes changed";
}

// The longest key of a table set: the longest castling code of the set, and
// the 32 pairs holding at most 32 pieces in the costliest way; with the
// side, en passant and the compact code's leading 0 bit it fits 32 bytes.
TEST(SimplePositionCode, NoKeyExceeds32Bytes) {
    // The caps alone already give the bound: 16 pairs of two pieces at 13 bits and 16 empty pairs
    // at 2 bits make 240, and 1 + 1 + 10 + 4 bits around them make 256. The loop computes the same
    // sum from the actual code lengths.
    for (int set = 0; set < kTableSets; ++set) {
        std::uint32_t castling = 0;
        // Picks the castling indices that use this table set: 1 is added for a right in the low
        // two bits and 2 for one in the high two. Index 4 gives set 2, and index 5 gives set 3.
        for (int index = 0; index < 16; ++index)
            if (((index & 3) ? 1 : 0) + ((index & 12) ? 2 : 0) == set)
                castling = std::max(castling, CodeWordLength(kCastlingCodes[index]));
        // best[n] is the largest number of bits the pairs handled so far can take with exactly n
        // pieces on them, or -1 where that count cannot be reached.
        std::vector<int> best(33, -1);  // by pieces placed so far
        best[0] = 0;
        for (int pair = 0; pair < kPairCount; ++pair) {
            int longest[3] = {0, 0, 0};  // by pieces in the pair
            for (int s = 0; s < kPairSymbols; ++s) {
                const int pieces = (s / 13 != 0) + (s % 13 != 0);
                longest[pieces] =
                    std::max(longest[pieces], static_cast<int>(CodeWordLength(PairCode(set, pair, s))));
            }
            // The results go to a fresh array, so that each pair adds its bits once; updating best
            // in place would let one pair be counted again for a higher piece count.
            std::vector<int> next(33, -1);
            for (int placed = 0; placed <= 32; ++placed)
                for (int n = 0; n <= 2 && placed + n <= 32; ++n)
                    if (best[placed] >= 0)
                        next[placed + n] = std::max(next[placed + n], best[placed] + longest[n]);
            best = next;
        }
        // The final 4 is the longest en passant field, one flag bit and three bits for the file.
        // The maximum is taken over every piece count, not just 32.
        const int longestKey =
            1 + 1 + static_cast<int>(castling) + *std::max_element(best.begin(), best.end()) + 4;
        EXPECT_LE(longestKey, 256) << "set " << set;
    }
}

TEST(SimplePositionCode, InitialPositionWithoutCastlingUsesSetZero) {
    const vqchess::TGenerator g = FromFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -");
    TPackingPosition packer;
    const int length = packer.Pack(g);
    // These are the fields in their order in the key, except that the pair codes stand between the
    // castling code and the en passant bit. That is why the last check looks for the en passant
    // bit at bits - 1.
    int bits = 1 + 1 + 1;  // side, castling code "0", no en passant
    for (int pair = 0; pair < kPairCount; ++pair) bits += CodeWordLength(PairCode(0, pair, Symbol(g, pair)));
    EXPECT_EQ(packer.WholeWords() * 32 + packer.LastWordBits(), bits);
    // The length in bytes is rounded up, so 17 bits take 3 bytes.
    EXPECT_EQ(length, (bits + 7) / 8);
    EXPECT_EQ(BitAt(packer.Bytes(), 0), 0);  // White to move
    EXPECT_EQ(BitAt(packer.Bytes(), 1), 0);  // castling index 0
    EXPECT_EQ(BitAt(packer.Bytes(), bits - 1), 0);
}

// The tail is read with its first bit as bit 0. The value 9 is 1001: the first bit says that there
// is an en passant file, and the next three hold 4, the e-file counted from 0. A single 0 bit
// means there is none.
TEST(SimplePositionCode, EnPassantOnlyWithAnEnemyPawnBeside) {
    struct Case {
        const char* before;  // White to move; e2-e4 is played
        int tail;            // value of the last bits
        int tailBits;
    };
    const Case cases[] = {
        {"rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq -", 9, 4},  // d4 takes: file e
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, 1},    // nobody beside
        {"rnbqkbnr/pppp1ppp/8/8/5p2/8/PPPPPPPP/RNBQKBNR w KQkq -", 9, 4},  // f4 takes
        {"rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq -", 0, 1},  // own pawn beside
    };
    for (const Case& c : cases) {
        vqchess::TGenerator g = FromFEN(c.before);
        g.MakeMove(g.BuildMove(1, 0x14, 0x34));
        // The board notes the square behind the pawn after every one of these double steps, even
        // where no pawn can take. Leaving it out of the key is thus the work of the packer.
        ASSERT_EQ(g.BoardBlock().EnPassant, 0x24) << c.before;
        TPackingPosition packer;
        packer.Pack(g);
        const int bits = packer.WholeWords() * 32 + packer.LastWordBits();
        int tail = 0;
        for (int i = 0; i < c.tailBits; ++i) tail |= BitAt(packer.Bytes(), bits - c.tailBits + i) << i;
        EXPECT_EQ(tail, c.tail) << c.before;
    }
}

// Positions that exercise every kind of pair, castling set and en passant.
const char* const kPositions[] = {
    kInitial,
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r3k2r/8/8/8/8/8/8/R3K2R b Kq -",
    "4k2r/8/8/8/8/8/8/R3K3 w Qk -",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3",
    "QQQQQQQQ/QQQQQQQK/8/8/8/8/8/k7 b - -",  // 15 queens and a king
    "8/8/8/3k4/8/8/8/4K3 w - -",
    "QQQ1k3/8/8/8/8/8/8/4K3 w - -",
    "rnbqkbnr/pppppppp/8/8/8/8/8/RNBQKBNR w KQkq -",
};

TEST(SimplePositionCode, RoundTripsAndCodeLengthMatches) {
    for (const char* fen : kPositions) {
        const vqchess::TGenerator g = FromFEN(fen);
        TPackingPosition packer;
        const int length = packer.Pack(g);
        ASSERT_GT(length, 0) << fen;
        ASSERT_LE(length, 32) << fen;
        TUnpackingPosition unpacker;
        vqchess::TGenerator back;
        // Unpack is offered all 32 bytes but returns the bytes the code really takes, so a caller
        // need not know the length beforehand.
        EXPECT_EQ(unpacker.Unpack(packer.Bytes(), 32, back), length) << fen;
        EXPECT_EQ(back.GetFEN(), g.GetFEN()) << fen;
        EXPECT_TRUE(back.SamePosition(g)) << fen;
        EXPECT_EQ(unpacker.CodeLength(packer.Bytes(), 32), length) << fen;
        // The last byte holds at least one bit of the code, because the length is rounded up from
        // the bit count. Without it both calls must return 0.
        EXPECT_EQ(unpacker.CodeLength(packer.Bytes(), length - 1), 0) << fen << ": cut short";
        EXPECT_EQ(unpacker.Unpack(packer.Bytes(), length - 1, back), 0) << fen << ": cut short";
    }
}

TEST(SimplePositionCode, RefusesBoardsNoCodeTakes) {
    struct Case {
        const char* name;
        int square;
        int value;
    };
    const Case cases[] = {
        {"a value that is no piece", 0x34, 7}, {"a blocked square", 0x34, 32},
        {"a ninth white pawn", 0x34, 1},       {"a seventeenth black piece", 0x34, 18},
        {"a second white king", 0x34, 6},      {"no black king", 0x74, 0},
    };
    for (const Case& c : cases) {
        vqchess::TGenerator g = FromFEN(kInitial);
        // The value is written straight into the board array, so it does not pass through the FEN
        // reader. 0x34 is the empty e4 and 0x74 is the square of the black king; 18 is 16 for
        // Black plus piece value 2.
        g.BoardBlock().Board[c.square] = static_cast<std::uint8_t>(c.value);
        TPackingPosition packer;
        EXPECT_EQ(packer.Pack(g), 0) << c.name;
        EXPECT_FALSE(IsCodablePosition(g.BoardBlock())) << c.name;
    }
}

TEST(SimplePositionCode, DamagedCodesNeverOverfillThePosition) {
    TPackingPosition packer;
    TUnpackingPosition unpacker;
    // One packer and one unpacker serve all keys, so this also shows that nothing left from an
    // earlier key disturbs the next one. A decoded position must satisfy IsCodablePosition, which
    // refuses boards such as those with a ninth pawn or a seventeenth piece.
    test::ExpectDamagedKeysHarmless(packer, unpacker, {std::begin(kPositions), std::end(kPositions)}, 7);
}

}  // namespace
}  // namespace arbor
