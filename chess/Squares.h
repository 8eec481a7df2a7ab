// Square numbering of the 0x88 board: square = rank * 16 + file, a1 = 0,
// h8 = 0x77; a number with a bit of 0x88 set is off the board.
#pragma once

#include <string>

namespace vqchess {

constexpr int NoSquare = 136;  // 0x88: "no square", also the square of a free list slot

constexpr bool IsSquare(int sq) {
    return (sq & ~0x77) == 0;
}
constexpr int MakeSquare(int file, int rank) {
    return rank * 16 + file;
}
constexpr int SquareFile(int sq) {
    return sq & 7;
}
constexpr int SquareRank(int sq) {
    return (sq >> 4) & 7;
}
constexpr int SquareRow(int sq) {
    return sq & 0x70;
}

constexpr bool IsRankChar(char c) {
    return c >= '1' && c <= '8';
}
constexpr bool IsFileChar(char c) {
    return (c >= 'a' && c <= 'h') || (c >= 'A' && c <= 'H');
}

// Letter a..h (either case) -> 0..7.
constexpr int FileIndexOf(char c) {
    return (c >= 'a' ? c - 'a' : c - 'A');
}

// Digit 1..8 -> row (rank * 16).
constexpr int RankRowOf(char c) {
    return (c - '1') * 16;
}

inline std::string SquareName(int sq) {
    return {static_cast<char>('a' + SquareFile(sq)), static_cast<char>('1' + SquareRank(sq))};
}

// Two characters -> square; 8 (off the board) when either is out of range.
constexpr int ParseSquareName(char file, char rank) {
    if (!IsFileChar(file) || !IsRankChar(rank)) return 8;
    return RankRowOf(rank) + FileIndexOf(file);
}

}  // namespace vqchess
