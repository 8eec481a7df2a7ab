// Perft: the number of leaf positions at a depth, counted through the move
// list, MakeMove and a saved board block restored after each move. Shared
// by the perft tests and the perft benchmark.
#pragma once

#include "chess/TRules.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vqchess::testing {

inline std::uint64_t Perft(TRules& position, int depth) {
    if (depth <= 0) return 1;
    position.GenerateMoves();
    const int n = position.MoveCount();
    if (depth == 1) return static_cast<std::uint64_t>(n);
    TMoveCode local[TRules::InitialMoveCapacity];
    std::vector<TMoveCode> spill;
    TMoveCode* moves = local;
    if (n > TRules::InitialMoveCapacity) {
        spill.resize(static_cast<std::size_t>(n));
        moves = spill.data();
    }
    std::copy_n(position.Moves().begin(), n, moves);
    TBoardBlock saved;
    position.SaveBoard(saved);
    std::uint64_t leaves = 0;
    for (int i = 0; i < n; ++i) {
        position.MakeMove(moves[i]);
        leaves += Perft(position, depth - 1);
        position.RestoreBoard(saved);
    }
    return leaves;
}

}  // namespace vqchess::testing
