// The chess model's board as the game module and the database take it: a
// signed piece type by 0x88 square, White's positive, castling rooks as
// rooks; and the model at the initial position.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "chess/Pieces.h"
#include "chess/TGenerator.h"

namespace vqtesting {

using TModelBoard = std::array<std::int8_t, 128>;

inline constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The model at the initial position (a new one holds an empty board).
inline vqchess::TGenerator InitialModel() {
    vqchess::TGenerator g;
    g.SetFEN(kStartFen);
    return g;
}

inline TModelBoard BoardOf(const vqchess::TGenerator& g) {
    TModelBoard b{};
    for (int sq = 0; sq < 128; ++sq) {
        if (sq & 0x88) continue;
        const int v = g.PieceAt(sq);
        if (!vqchess::IsPieceValue(v)) continue;
        int type = vqchess::KindType(v);
        if (type == vqchess::ptCastlingRook) type = vqchess::ptRook;
        b[static_cast<std::size_t>(sq)] = static_cast<std::int8_t>(vqchess::KindColour(v) ? -type : type);
    }
    return b;
}

// The board of a FEN placement.
inline TModelBoard BoardOfFen(const std::string& fen) {
    vqchess::TGenerator g;
    g.SetFEN(fen);
    return BoardOf(g);
}

}  // namespace vqtesting
