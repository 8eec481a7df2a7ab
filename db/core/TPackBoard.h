// The move-code writer's board: the piece list, the square-to-slot map and
// the positions saved at open variations.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "db/core/MoveCode.h"

namespace vqdb {

// A move as the game module names it: the side to move, the piece type
// after the move, and the 0x88 squares.
struct TPackMove {
    int side = 0;
    std::uint8_t type = 0;
    std::uint8_t from = 0;
    std::uint8_t to = 0;
};

class TPackBoard {
public:
    TPackBoard() { Reset(); }

    // The initial list, its map, no saved positions.
    void Reset();
    // The list of a 128-square board of signed types (ListFromBoard); Error
    // 807 when a side has too many pieces of one kind.
    void SetFromBoard(const std::int8_t* board);
    bool IsOwnPiece(const TPackMove& move) const;
    void RemoveAt(std::uint8_t square);
    // The mover goes to its target; a piece standing there becomes absent.
    void MovePiece(const TPackMove& move);
    void MoveSquare(std::uint8_t from, std::uint8_t to);
    void PushVariation(int side);
    // Restores the saved list and side; Error 808 when none is saved.
    void PopVariation(int& side);
    // A pawn stepping diagonally onto an empty square.
    bool IsEnPassant(const TPackMove& move) const;
    // The move's type differs from the moving piece's.
    bool IsPromotion(const TPackMove& move) const;

    // The slot on a square, kNoSlot for none.
    std::uint8_t SlotAt(std::uint8_t square) const { return map_[square & 0x7F]; }
    const TPieceList& List() const { return list_; }
    TPieceList& List() { return list_; }
    void RebuildMap() { BuildSquareMap(list_, map_); }
    void SetSlot(int slot, std::uint8_t square, std::uint8_t type);
    void ClearSlot(int slot);
    bool HasSaved() const { return !stack_.empty(); }

private:
    TPieceList list_;
    std::uint8_t map_[128];
    std::vector<std::pair<TPieceList, int>> stack_;
};

using TMoveEncoderBoard = TPackBoard;

}  // namespace vqdb
