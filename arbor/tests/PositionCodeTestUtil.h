// Helpers shared by the position-code tests: positions from FEN, reading
// packed bits, and random bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arbor/SimplePositionCode.h"
#include "chess/TGenerator.h"

namespace arbor::test {

inline vqchess::TGenerator FromFEN(const std::string& fen) {
    vqchess::TGenerator g;
    EXPECT_EQ(g.SetFEN(fen), 1) << fen;
    return g;
}

// Bit i of a packed key (bit 0 of byte 0 first).
inline int BitAt(const std::uint8_t* bytes, int i) {
    return bytes[i / 8] >> (i % 8) & 1;
}

// Pieces per side on the board (White, Black).
inline std::pair<int, int> PieceCounts(const vqchess::TGenerator& g) {
    int w = 0, b = 0;
    for (int sq = 0; sq < 128; ++sq) {
        if (sq & 0x88) continue;
        const int v = g.PieceAt(sq);
        if (v) ++(v & 16 ? b : w);
    }
    return {w, b};
}

// A small deterministic generator of test bytes.
struct TestRandom {
    std::uint64_t state;
    std::uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

// Damages the keys of the positions (every one-bit change, then random
// bytes) and unpacks each into a set-up position: a key that fails leaves
// the position as it was, one that decodes gives a position both codes take
// and the same length from CodeLength. Some damaged keys must decode. No
// key at all (null bytes, size 0) decodes to nothing.
template <class Packer, class Unpacker>
void ExpectDamagedKeysHarmless(Packer& packer, Unpacker& unpacker, const std::vector<std::string>& fens,
                               std::uint64_t seed) {
    std::vector<std::vector<std::uint8_t>> keys;
    for (const std::string& fen : fens) {
        const int length = packer.Pack(FromFEN(fen));
        for (int bit = 0; bit < 8 * length; ++bit) {
            keys.emplace_back(packer.Bytes(), packer.Bytes() + length);
            keys.back()[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        }
    }
    TestRandom random{seed};
    for (int round = 0; round < 1000; ++round) {
        keys.emplace_back(32);
        for (auto& b : keys.back()) b = static_cast<std::uint8_t>(random.Next());
    }
    int decoded = 0;
    for (const auto& key : keys) {
        vqchess::TGenerator g = FromFEN(fens.front());
        const vqchess::TBoardBlock before = g.BoardBlock();
        const int length = unpacker.Unpack(key.data(), key.size(), g);
        if (length == 0) {
            EXPECT_TRUE(g.BoardBlock() == before);
            continue;
        }
        ++decoded;
        EXPECT_TRUE(IsCodablePosition(g.BoardBlock())) << g.GetFEN();
        EXPECT_EQ(unpacker.CodeLength(key.data(), key.size()), length);
    }
    EXPECT_GT(decoded, 0);
    vqchess::TGenerator g = FromFEN(fens.front());
    const vqchess::TBoardBlock before = g.BoardBlock();
    EXPECT_EQ(unpacker.Unpack(nullptr, 0, g), 0);
    EXPECT_TRUE(g.BoardBlock() == before);
    EXPECT_EQ(unpacker.CodeLength(nullptr, 0), 0);
}

}  // namespace arbor::test
