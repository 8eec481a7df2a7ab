// Legal and random moves for tests and benchmarks: every legal move of the
// side to move, and a uniformly drawn one played on the position (a
// promotion to a queen, or to a drawn piece).
#pragma once

#include <random>
#include <utility>
#include <vector>

#include "chess/Pieces.h"
#include "chess/TGenerator.h"

namespace vqtesting {

// The legal moves of the side to move as (from, to) squares (0x88), in
// the order of the from squares.
inline std::vector<std::pair<int, int>> LegalSquarePairs(vqchess::TGenerator& g) {
    std::vector<std::pair<int, int>> moves;
    const int colour = vqchess::ColourBit(g.SideToMove());
    for (int sq = 0; sq < 128; ++sq) {
        const int piece = g.PieceAt(sq);
        if (!vqchess::IsPieceValue(piece) || vqchess::KindColour(piece) != colour) continue;
        g.GenerateLegalTargets(sq);
        for (int i = 1; i <= g.TargetCount(); ++i) moves.emplace_back(sq, g.Target(i));
    }
    return moves;
}

// True when the move takes a pawn to the last rank.
inline bool Promotes(const vqchess::TGenerator& g, int from, int to) {
    const int rank = to >> 4;
    return vqchess::KindType(g.PieceAt(from)) == vqchess::ptPawn && (rank == 0 || rank == 7);
}

// The piece type on `to` after the move: the mover (a castling rook as a
// rook), or `promotion` for a pawn reaching the last rank.
inline int TypeAfterMove(const vqchess::TGenerator& g, int from, int to, int promotion = vqchess::ptQueen) {
    if (Promotes(g, from, to)) return promotion;
    const int type = vqchess::KindType(g.PieceAt(from));
    return type == vqchess::ptCastlingRook ? vqchess::ptRook : type;
}

// Every legal move of the side to move, promotions to a queen.
inline std::vector<vqchess::TMoveCode> LegalMoves(vqchess::TGenerator& g) {
    std::vector<vqchess::TMoveCode> moves;
    for (const auto& [from, to] : LegalSquarePairs(g))
        moves.push_back(g.BuildMove(TypeAfterMove(g, from, to), from, to));
    return moves;
}

// A played move: its squares and the piece type on `to` after it.
struct TPlayedMove {
    int from = 0, to = 0, piece = 0;
};

// What a pawn reaching the last rank becomes: a queen, or a piece from
// knight to queen drawn after the move.
enum class Promotion { Queen, Drawn };

// Plays one uniformly drawn legal move; false when the side to move has none.
inline bool PlayRandomMove(vqchess::TGenerator& g, std::mt19937& random, TPlayedMove& m,
                           Promotion promotion = Promotion::Queen) {
    const std::vector<std::pair<int, int>> moves = LegalSquarePairs(g);
    if (moves.empty()) return false;
    const auto [from, to] = moves[random() % moves.size()];
    const int type = promotion == Promotion::Drawn && Promotes(g, from, to)
                         ? vqchess::ptKnight + static_cast<int>(random() % 4)
                         : TypeAfterMove(g, from, to);
    g.MakeMove(g.BuildMove(type, from, to));
    m = TPlayedMove{from, to, type};
    return true;
}

inline bool PlayRandomMove(vqchess::TGenerator& g, std::mt19937& random, int& from, int& to) {
    TPlayedMove m;
    if (!PlayRandomMove(g, random, m)) return false;
    from = m.from;
    to = m.to;
    return true;
}

inline bool PlayRandomMove(vqchess::TGenerator& g, std::mt19937& random) {
    TPlayedMove m;
    return PlayRandomMove(g, random, m);
}

}  // namespace vqtesting
