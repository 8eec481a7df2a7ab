// The writer of the one-byte move code: turns the elements of a game of the
// game module, in the order the module delivers them, into a stored body.
#pragma once

#include <cstdint>

#include "db/core/MoveCode.h"
#include "db/core/TCodeBuffer.h"
#include "db/core/TPackBoard.h"
#include "vq20gm.h"

namespace vqdb {

class TMoveEncoder {
public:
    TMoveEncoder() = default;
    TMoveEncoder(const TMoveEncoder&) = delete;
    TMoveEncoder& operator=(const TMoveEncoder&) = delete;

    // Starts a new body: initial board, White to move, no bytes.
    void Reset();
    // Writes one element. Errors: 808 a variation end with none open, 811 a
    // promotion that is not in the side's table or whose new type is not
    // 2-5, 812 an element of another kind, 807 a position with too many
    // pieces of one kind.
    void Write(const VQGM_Element& element);
    // Write with the usual move (a piece of the side to move, neither
    // castling, en passant nor a promotion, a table code) written on a
    // short path; everything else goes through Write, the plain twin that
    // the tests compare.
    void WriteFast(const VQGM_Element& element) {
        if (element.kind != VQGM_MOVE || !WriteTableMove(element)) Write(element);
    }
    // Error 813 when a variation is still open. The body is Bytes().
    void Finish();

    const TCodeBuffer& Bytes() const { return out_; }
    int Side() const { return side_; }

private:
    // The usual move of WriteFast, or false with nothing changed.
    bool WriteTableMove(const VQGM_Element& element);
    void WriteMove(const VQGM_Element& element);
    void WriteAnnotation(const VQGM_Element& element);
    void WritePosition(const VQGM_Element& element);

    TPackBoard board_;
    TCodeBuffer out_;
    int side_ = 0;
    const std::uint8_t* codes_ = TableCodeLookup();
};

inline bool TMoveEncoder::WriteTableMove(const VQGM_Element& e) {
    const auto from = static_cast<std::uint8_t>(e.from & 0x77);
    const auto to = static_cast<std::uint8_t>(e.to & 0x77);
    const std::uint8_t slot = board_.SlotAt(from);
    // Slots 0-17 are White's, 18-35 Black's; kNoSlot is neither (slot 0
    // stands in for it below, the move being refused).
    const bool listed = slot < 2 * kSlotsPerSide;
    const std::uint8_t s = listed ? slot : 0;
    const std::uint8_t type = board_.List().Type(s);
    const std::uint8_t delta = DeltaOf(from, to);
    // 0 for no table code, as for a move that stays on its square.
    const std::uint8_t code = codes_[128 * s + delta];
    // The tests are combined without branches: which of them fails varies
    // from move to move, and the rare answer is the only branch. A type
    // other than the slot's is a promotion (or a null move for 0); a pawn
    // stepping sideways onto an empty square may take en passant.
    const bool usual = (e.from != 0xFF) & listed & ((slot >= kSlotsPerSide) == (side_ != 0)) & (type != 0) &
                       (type == e.piece) & (code != 0) &
                       !((type == kPawn) & ((delta & 0x07) != 0) & (board_.SlotAt(to) == kNoSlot)) &
                       !((type == kKing) & ((delta == 2) | (delta == 6)));
    if (!usual) return false;
    out_.AppendByte(static_cast<std::uint8_t>(code - 1));
    board_.MoveSquare(from, to);
    side_ ^= 1;
    return true;
}

// The native body of a whole game: rewinds it and writes every element.
void EncodeGame(VQGM_Game* game, TMoveEncoder& encoder);

}  // namespace vqdb
