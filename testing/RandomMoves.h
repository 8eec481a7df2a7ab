// Random games for tests and benchmarks: a uniformly drawn legal move of the
// side to move, played on the position (promotions to a queen).
#pragma once

#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "chess/Pieces.h"
#include "chess/TGenerator.h"

namespace vqtesting {

// Plays one random legal move; false when the side to move has none. The
// move's squares (0x88) go to from and to.
inline bool PlayRandomMove(vqchess::TGenerator& g, std::mt19937& random, int& from, int& to) {
    std::vector<std::pair<int, int>> moves;
    const int colour = g.SideToMove() == vqchess::Black ? vqchess::BlackBit : 0;
    for (int sq = 0; sq < 128; ++sq) {
        const int piece = g.PieceAt(sq);
        if (piece == 0 || (piece & vqchess::BlackBit) != colour) continue;
        g.GenerateLegalTargets(sq);
        for (int i = 1; i <= g.TargetCount(); ++i) moves.emplace_back(sq, g.Target(i));
    }
    if (moves.empty()) return false;
    std::tie(from, to) = moves[random() % moves.size()];
    int type = g.PieceAt(from) & 7;
    if (type == 7) type = vqchess::ptRook;
    const int rank = to >> 4;
    if (type == vqchess::ptPawn && (rank == 0 || rank == 7)) type = vqchess::ptQueen;
    g.MakeMove(g.BuildMove(type, from, to));
    return true;
}

inline bool PlayRandomMove(vqchess::TGenerator& g, std::mt19937& random) {
    int from = 0, to = 0;
    return PlayRandomMove(g, random, from, to);
}

}  // namespace vqtesting
