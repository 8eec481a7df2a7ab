// The walk over a game body of the older DOS format shared by its
// conversion into a game and the criterion test that replays it directly:
// both read the moves alike (a sideways pawn step ends one rank further, a
// pawn reaching the last rank by a plain code becomes a queen, castling
// moves the rook beside the king, after 249 or the word 0xE040 the next move
// updates the piece lists only).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/ByteOrder.h"
#include "db/core/DosMoveCode.h"
#include "db/core/MoveCode.h"

namespace vqdb {

namespace dos_walk {

// One rank forward for the side.
inline std::uint8_t StepForward(std::uint8_t square, int side) {
    return static_cast<std::uint8_t>((side ? square - 0x10 : square + 0x10) & 0x77);
}

inline bool OnLastRank(std::uint8_t square, int side) {
    return (square & 0x70) == (side ? 0x00 : 0x70);
}

}  // namespace dos_walk

// Walks the moves of `body` (without the reader address in front):
// move(type, from, to, silent, end offset) for every move, the silenced
// ones with silent = true, until it returns false; damaged() (which must
// not return) for a code or slot that does not decode.
template <class Move, class Damaged>
void WalkDosBody(const std::uint8_t* body, std::size_t n, Move&& move, Damaged&& damaged) {
    using dos_walk::OnLastRank;
    using dos_walk::StepForward;
    TDosPieceList lists[2] = {DosInitialList(0), DosInitialList(1)};
    int side = 0;
    bool silent = false;
    std::size_t position = 0;
    auto emit = [&](std::uint8_t type, std::uint8_t from, std::uint8_t to) {
        const bool more = move(type, from, to, silent, position);
        silent = false;
        side ^= 1;
        return more;
    };
    // The side's slot of a table code; damaged for a code beyond the table
    // or an empty slot.
    auto slotOf = [&](std::uint8_t code, TDosTableEntry& entry) -> std::uint16_t& {
        if (code >= kDosTableCodes) damaged();
        entry = DosMoveTable(side)[code];
        std::uint16_t& slot = lists[side][entry.slot];
        if (DosType(slot) == 0 || !IsBoardSquare(DosSquare(slot))) damaged();
        return slot;
    };

    while (position < n) {
        const std::uint8_t b = body[position++];
        if (b == kDosEnd) break;
        if (b < kDosTableCodes) {
            TDosTableEntry entry;
            std::uint16_t& slot = slotOf(b, entry);
            const std::uint8_t from = DosSquare(slot);
            std::uint8_t type = DosType(slot);
            std::uint8_t to = ApplyDelta(from, entry.delta);
            if (type == kPawn && (entry.delta == 0x01 || entry.delta == 0x07)) to = StepForward(to, side);
            if (type == kKing && (from & 7) == 4 && (entry.delta == 0x02 || entry.delta == 0x06)) {
                // Castling: the rook on the corner goes beside the king.
                const std::uint8_t corner = (from & 0x70) | (entry.delta == 0x02 ? 7 : 0);
                for (std::uint16_t& rook : lists[side])
                    if (DosSquare(rook) == corner && DosType(rook) == kRook)
                        rook = DosEntry(entry.delta == 0x02 ? to - 1 : to + 1, kRook);
            }
            if (type == kPawn && OnLastRank(to, side)) type = kQueen;
            slot = DosEntry(to, type);
            if (!emit(type, from, to)) return;
        } else if (b == kDosSilence) {
            silent = true;
            side ^= 1;
        } else if (b == kDosWords) {
            while (position + 2 <= n) {
                const std::uint16_t w = vqbytes::LoadLE16(body + position);
                position += 2;
                if (w == 0) break;
                if (w == kDosSilentWord) {
                    silent = true;
                    side ^= 1;
                    continue;
                }
                std::uint8_t type = static_cast<std::uint8_t>(w >> 13);
                const auto from = static_cast<std::uint8_t>((((w >> 7) & 7) << 4) | ((w >> 10) & 7));
                auto to = static_cast<std::uint8_t>(((w & 7) << 4) | ((w >> 3) & 7));
                if (type == 0 || type > kKing) damaged();
                if (type == kPawn && (from & 0x70) == (to & 0x70) &&
                    ((from & 7) - (to & 7) == 1 || (to & 7) - (from & 7) == 1))
                    to = StepForward(to, side);
                if (type == kPawn && OnLastRank(to, side)) type = kQueen;
                if (!emit(type, from, to)) return;
            }
            break;
        } else if (b >= kDosPromotion && b <= kDosPromotionLast) {
            if (position >= n) damaged();
            TDosTableEntry entry;
            std::uint16_t& slot = slotOf(body[position++], entry);
            const std::uint8_t from = DosSquare(slot);
            const std::uint8_t to = ApplyDelta(from, entry.delta);
            const auto type = static_cast<std::uint8_t>(b - 249);
            slot = DosEntry(kDosOffBoard, DosType(slot));
            lists[side][16 + (b - kDosPromotion)] = DosEntry(to, type);
            if (!emit(type, from, to)) return;
        } else {
            side ^= 1;  // 223-248: the turn passes
        }
    }
}

}  // namespace vqdb
