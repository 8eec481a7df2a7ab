// The decoding position of the one-byte move code: a piece list (its own or
// a caller's) and the side to move, through which readers of stored lines
// turn each move element into a two-byte move and follow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "db/core/MoveCode.h"

namespace vqdb {

// A decoded move in two bytes: (from, to) for plain moves; (0x90, 0) long
// and (0x80, 0) short castling; (0xA0 | type, from-file << 4 | to-file) a
// promotion; (0xB0 | to-file, from) en passant; (0xC0, 0) a null move;
// (0xD0, 0) the end of a line; (0xE0, 0) anything else.
struct TTwoByteMove {
    std::uint8_t first = 0xE0;
    std::uint8_t second = 0;
};

class TCodePosition {
public:
    TCodePosition() = default;
    virtual ~TCodePosition();
    TCodePosition(const TCodePosition&) = delete;
    TCodePosition& operator=(const TCodePosition&) = delete;

    // Works on the caller's list (later moves change it); an owned list is
    // freed first.
    void Attach(TPieceList* list, int side);
    // Copies the list into a list of its own (allocated on first use).
    void SetPosition(const TPieceList& list, int side);

    // Decodes the element at `code` (`available` bytes from there) without
    // changing the position. False for a damaged move element (see
    // DecodeMoveElement); `move` is then (0xE0, 0).
    bool DecodeMove(const std::uint8_t* code, std::size_t available, TTwoByteMove& move) const;
    // DecodeMove, then plays a move element and switches the side; other
    // elements change nothing.
    bool ApplyMove(const std::uint8_t* code, std::size_t available, TTwoByteMove& move);

    const TPieceList* List() const { return list_; }
    int Side() const { return side_; }
    bool Owned() const { return owned_ != nullptr; }

private:
    TPieceList* list_ = nullptr;
    std::unique_ptr<TPieceList> owned_;
    int side_ = 0;
};

}  // namespace vqdb
