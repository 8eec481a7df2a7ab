// Piece types and piece kinds of the game model. A kind is a type plus the
// colour bit 16; kind 7 (23) is a rook that keeps its castling right, shown
// on the board as an ordinary rook.
#pragma once

#include <cstdint>

namespace vqchess {

enum : int {
    ptNone = 0,
    ptPawn = 1,
    ptKnight = 2,
    ptBishop = 3,
    ptRook = 4,
    ptQueen = 5,
    ptKing = 6,
    ptCastlingRook = 7,
};

constexpr int White = 0;
constexpr int Black = 1;
constexpr int BlackBit = 16;      // colour bit of kinds and board values
constexpr int BlockedValue = 32;  // board value of a blocked square

constexpr int ColourBit(int side) {
    return side ? BlackBit : 0;
}
constexpr int KindType(int kind) {
    return kind & 7;
}
constexpr int KindColour(int kind) {
    return kind & BlackBit;
}

// Board value of each kind 0..24 (castling rooks show as rooks).
inline constexpr std::uint8_t KindToBoardValue[25] = {
    0, 1, 2, 3, 4, 5, 6, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 17, 18, 19, 20, 21, 22, 20, 17,
};

constexpr int BoardValueOfKind(int kind) {
    return kind >= 0 && kind <= 24 ? KindToBoardValue[kind] : 0;
}

// True for a board value that is a piece (not empty, not blocked).
constexpr bool IsPieceValue(int v) {
    return v != 0 && v < BlockedValue && KindType(v) != 0;
}

// Letters by piece type for move and position texts; 7 prints as a rook.
inline constexpr char PieceLetters[] = " PNBRQKR";

// Piece type of a letter of "PNBRQK" in either case; ptNone for others.
constexpr int PieceTypeOfLetter(char c) {
    switch (c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) {
        case 'P':
            return ptPawn;
        case 'N':
            return ptKnight;
        case 'B':
            return ptBishop;
        case 'R':
            return ptRook;
        case 'Q':
            return ptQueen;
        case 'K':
            return ptKing;
        default:
            return ptNone;
    }
}

// Sets of piece types: bit t for type t.
constexpr unsigned PieceTypeBit(int type) {
    return 1u << type;
}
constexpr unsigned AllPieceTypes = 0x7E;

// List slots: White 0..15, Black 16..31; inside a side pawns 0..7,
// knights 8..9, bishops 10..11, rooks 12..13, queen 14, king 15.
constexpr int SlotCount = 32;
constexpr int SideSlotBase(int side) {
    return side ? 16 : 0;
}
constexpr int KingSlot(int side) {
    return side ? 31 : 15;
}

}  // namespace vqchess
