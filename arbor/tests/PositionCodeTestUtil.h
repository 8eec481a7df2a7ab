// Helpers shared by the position-code tests: positions from FEN, reading
// packed bits, and random bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "chess/TGenerator.h"

namespace arbor::test {

inline vqchess::TGenerator FromFEN(const std::string& fen) {
  vqchess::TGenerator g;
  EXPECT_EQ(g.SetFEN(fen), 1) << fen;
  return g;
}

// Bit i of a packed key (bit 0 of byte 0 first).
inline int BitAt(const std::uint8_t* bytes, int i) { return bytes[i / 8] >> (i % 8) & 1; }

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

}  // namespace arbor::test
