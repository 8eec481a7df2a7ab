// The move-code writer's board.
#include "db/core/TPackBoard.h"

#include "db/core/MessageTable.h"

namespace vqdb {

void TPackBoard::Reset() {
    list_ = InitialPieceList();
    BuildSquareMap(list_, map_);
    stack_.clear();
}

void TPackBoard::SetFromBoard(const std::int8_t* board) {
    ListFromBoard(board, list_);
    BuildSquareMap(list_, map_);
}

bool TPackBoard::IsOwnPiece(const TPackMove& move) const {
    const std::uint8_t slot = SlotAt(move.from);
    return slot != kNoSlot && !list_.IsEmpty(slot) && slot / kSlotsPerSide == (move.side & 1);
}

void TPackBoard::SetSlot(int slot, std::uint8_t square, std::uint8_t type) {
    list_.Set(slot, square, type);
    map_[square & 0x7F] = static_cast<std::uint8_t>(slot);
}

void TPackBoard::ClearSlot(int slot) {
    const std::uint8_t square = list_.Square(slot) & 0x7F;
    if (map_[square] == slot) map_[square] = kNoSlot;
    list_.Clear(slot);
}

void TPackBoard::RemoveAt(std::uint8_t square) {
    const std::uint8_t slot = SlotAt(square);
    if (slot != kNoSlot) ClearSlot(slot);
}

void TPackBoard::MoveSquare(std::uint8_t from, std::uint8_t to) {
    const std::uint8_t slot = SlotAt(from);
    if (slot == kNoSlot || (from & 0x77) == (to & 0x77)) return;
    RemoveAt(to);
    map_[from & 0x7F] = kNoSlot;
    list_.SetSquare(slot, to & 0x77);
    map_[to & 0x7F] = slot;
}

void TPackBoard::MovePiece(const TPackMove& move) {
    MoveSquare(move.from, move.to);
}

void TPackBoard::PushVariation(int side) {
    stack_.emplace_back(list_, side);
}

void TPackBoard::PopVariation(int& side) {
    if (stack_.empty()) FatalError(Err::RecordMoreClosingThanOpening);
    list_ = stack_.back().first;
    side = stack_.back().second;
    stack_.pop_back();
    BuildSquareMap(list_, map_);
}

bool TPackBoard::IsEnPassant(const TPackMove& move) const {
    const std::uint8_t delta = DeltaOf(move.from, move.to);
    return move.type == kPawn && SlotAt(move.to) == kNoSlot &&
           (delta == 0x11 || delta == 0x17 || delta == 0x71 || delta == 0x77);
}

bool TPackBoard::IsPromotion(const TPackMove& move) const {
    const std::uint8_t slot = SlotAt(move.from);
    return slot != kNoSlot && list_.Type(slot) != move.type;
}

}  // namespace vqdb
