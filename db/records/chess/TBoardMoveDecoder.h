// Turns the two-byte moves of tree walks (TTwoByteMove, db/core/TCodePosition.h)
// into the game module's 4-byte move items, optionally playing them on a
// 128-byte 0x88 board of signed piece types (White positive).
//
// Move item: kind (always 1), piece type, source, target (0x88); the
// no-move item is 1, 0, 255, 255. DecodeWithTarget adds a fifth byte: what
// stood on the target before the move, 129 for long castling, promotion,
// en passant and the other codes from 0x90 up, 0 for a null move.
#pragma once

#include <cstdint>
#include <memory>

#include "db/core/TCodePosition.h"

struct VQGM_Game;

namespace vqdb {

class TBoardMoveDecoder {
public:
    TBoardMoveDecoder() = default;
    virtual ~TBoardMoveDecoder();
    TBoardMoveDecoder(const TBoardMoveDecoder&) = delete;
    TBoardMoveDecoder& operator=(const TBoardMoveDecoder&) = delete;

    // Works on the caller's board (not copied); an owned board is freed.
    void Attach(std::int8_t* board, int side);
    // Copies the board into one of its own (allocated on first use).
    void SetPosition(const std::int8_t* board, int side);

    // Board and side unchanged.
    void DecodeMove(TTwoByteMove move, std::uint8_t record[4]) const;
    // DecodeMove, then plays the move and switches the side.
    void ApplyMove(TTwoByteMove move, std::uint8_t record[4]);
    void DecodeWithTarget(TTwoByteMove move, std::uint8_t record[5]) const;

    const std::int8_t* Board() const { return board_; }
    int Side() const { return side_; }
    bool Owned() const { return owned_ != nullptr; }

private:
    std::int8_t* board_ = nullptr;
    std::unique_ptr<std::int8_t[]> owned_;
    int side_ = 0;
};

// A new game of the game module (the caller's) holding the two-byte moves
// (16-bit words, first byte low) played from the board with the side to
// move (0 White). A line from elsewhere than the initial position starts
// with that position, castling allowed where king and rook stand at home.
VQGM_Game* LineGame(const std::uint16_t* moves, std::int32_t count, const std::int8_t* board, int side);

}  // namespace vqdb
