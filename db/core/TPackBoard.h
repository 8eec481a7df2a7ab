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
    bool IsOwnPiece(const TPackMove& move) const {
        const std::uint8_t slot = SlotAt(move.from);
        return slot != kNoSlot && !list_.IsEmpty(slot) && slot / kSlotsPerSide == (move.side & 1);
    }
    void RemoveAt(std::uint8_t square) {
        const std::uint8_t slot = SlotAt(square);
        if (slot != kNoSlot) ClearSlot(slot);
    }
    // The mover goes to its target; a piece standing there becomes absent.
    void MovePiece(const TPackMove& move) { MoveSquare(move.from, move.to); }
    void MoveSquare(std::uint8_t from, std::uint8_t to) {
        const std::uint8_t slot = SlotAt(from);
        if (slot == kNoSlot || (from & 0x77) == (to & 0x77)) return;
        RemoveAt(to);
        map_[from & 0x7F] = kNoSlot;
        list_.SetSquare(slot, to & 0x77);
        map_[to & 0x7F] = slot;
    }
    void PushVariation(int side);
    // Restores the saved list and side; Error 808 when none is saved.
    void PopVariation(int& side);
    // A pawn stepping diagonally onto an empty square.
    bool IsEnPassant(const TPackMove& move) const {
        const std::uint8_t delta = DeltaOf(move.from, move.to);
        return move.type == kPawn && SlotAt(move.to) == kNoSlot &&
               (delta == 0x11 || delta == 0x17 || delta == 0x71 || delta == 0x77);
    }
    // The move's type differs from the moving piece's.
    bool IsPromotion(const TPackMove& move) const {
        const std::uint8_t slot = SlotAt(move.from);
        return slot != kNoSlot && list_.Type(slot) != move.type;
    }

    // The slot on a square, kNoSlot for none.
    std::uint8_t SlotAt(std::uint8_t square) const { return map_[square & 0x7F]; }
    const TPieceList& List() const { return list_; }
    TPieceList& List() { return list_; }
    void RebuildMap() { BuildSquareMap(list_, map_); }
    void SetSlot(int slot, std::uint8_t square, std::uint8_t type) {
        list_.Set(slot, square, type);
        map_[square & 0x7F] = static_cast<std::uint8_t>(slot);
    }
    void ClearSlot(int slot) {
        const std::uint8_t square = list_.Square(slot) & 0x7F;
        if (map_[square] == slot) map_[square] = kNoSlot;
        list_.Clear(slot);
    }
    bool HasSaved() const { return !stack_.empty(); }

private:
    TPieceList list_;
    std::uint8_t map_[128];
    std::vector<std::pair<TPieceList, int>> stack_;
};

using TMoveEncoderBoard = TPackBoard;

}  // namespace vqdb
