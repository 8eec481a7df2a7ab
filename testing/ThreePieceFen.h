// The FEN of a position of two kings and one more piece, as the tablebase
// tests and benchmarks place them.
#pragma once

#include <string>

namespace vqtesting {

// Squares run from 0 (a1) to 63 (h8); `letter` is the piece's upper-case
// letter, on the stronger side's king. No castling rights, no e.p. square.
inline std::string ThreePieceFen(int strongKing, int piece, int weakKing, char letter, bool whiteStrong,
                                 bool whiteToMove) {
    char board[64] = {};
    board[strongKing] = whiteStrong ? 'K' : 'k';
    board[piece] = whiteStrong ? letter : static_cast<char>(letter + 32);
    board[weakKing] = whiteStrong ? 'k' : 'K';
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[rank * 8 + file];
            if (!c) {
                ++empty;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    return fen + (whiteToMove ? " w" : " b") + " - - 0 1";
}

}  // namespace vqtesting
