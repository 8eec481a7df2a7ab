// The base game replayer: plays one-byte move code elements (stored game
// bodies and tree lines) on a piece list and a board of square codes, and
// reports every change through hooks that subclasses use for their own
// bookkeeping (matching states, snapshots, keys).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "db/core/MoveCode.h"

namespace vqdb {

class TGamer {
public:
    // Own piece list at the initial position, White to move.
    TGamer();
    virtual ~TGamer();
    TGamer(const TGamer&) = delete;
    TGamer& operator=(const TGamer&) = delete;

    // The hooks, in slot order.
    // Sets the square's code to empty.
    virtual void ClearSquare(int square);
    // Sets the code of the entry's square to its type for the side to move.
    virtual void PutPiece(int entry);
    // Before the entry leaves its square for (square + offset) & 0x77.
    virtual void PieceMoved(int entry, int offset);
    // The occupant of the square is taken away (the destination flag tells
    // whether it stands on the destination of the move being made).
    virtual void PieceRemoved(int square);
    // A piece added by promotion.
    virtual void PiecePlaced(int square, int type);
    virtual void ClearEnPassant();
    virtual void SideSwitched();
    // SetPosition with the initial list, White to move.
    virtual void SetStartPosition();

    // Copies the list and rebuilds the square codes; the side stays.
    void SetPosition(const TPieceList& list);
    // Plays the element at `element` (`available` bytes from there) and
    // gives the bytes it occupies: 0 for the end code, -1 for a code that is
    // not played (231 and above but 237) and for an element that is cut
    // short or names a piece that is not there (nothing changes then but
    // the en-passant square).
    int ExecuteMove(const std::uint8_t* element, std::size_t available);
    TPieceList& GetPieceList() { return *list_; }
    const std::array<std::uint32_t, 128>& Codes() const { return codes_; }
    std::uint8_t SideToMove() const { return side_; }
    bool DestinationFlag() const { return destination_ != 0; }

protected:
    // After a position element (its 77 bytes at `element`) has set the list
    // and the side.
    virtual void PositionSet(const std::uint8_t* element);
    // Moves the entry (absolute slot) by the offset with the full sequence
    // of hooks.
    void MoveEntry(int entry, int offset);
    void SwitchSide();

    std::array<std::uint32_t, 128> codes_{};
    // Points at the owned list unless a subclass binds another.
    TPieceList* list_ = nullptr;
    std::unique_ptr<TPieceList> ownList_;
    // 0 White, 1 Black.
    std::uint8_t side_ = 0;
    // 1 only while PieceRemoved is called for a move's destination.
    std::uint8_t destination_ = 0;
};

}  // namespace vqdb
