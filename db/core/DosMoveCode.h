// The move code of game bodies in the family's older single-directory (DOS)
// bases: one piece list and one table of 224 codes per side, bytes read in
// turns, and 16-bit move words after code 250.
#pragma once

#include <array>
#include <cstdint>

namespace vqdb {

inline constexpr int kDosSlots = 22;
inline constexpr std::uint8_t kDosTableCodes = 223;  // codes 0-222
inline constexpr std::uint8_t kDosSilence = 249;     // the next element (other side) is not added
inline constexpr std::uint8_t kDosWords = 250;       // 16-bit move words follow
inline constexpr std::uint8_t kDosPromotion = 251;   // 251-254: knight, bishop, rook, queen
inline constexpr std::uint8_t kDosPromotionLast = 254;
inline constexpr std::uint8_t kDosEnd = 255;
inline constexpr std::uint16_t kDosSilentWord = 0xE040;
inline constexpr std::uint8_t kDosOffBoard = 0x88;

// Slot i: bits 0-7 square (0x88 = off the board), bits 13-15 piece type.
using TDosPieceList = std::array<std::uint16_t, kDosSlots>;

struct TDosTableEntry {
    std::uint8_t delta;
    std::uint8_t slot;
};
using TDosMoveTable = std::array<TDosTableEntry, 224>;

const TDosMoveTable& DosMoveTable(int side);
const TDosPieceList& DosInitialList(int side);

constexpr std::uint8_t DosSquare(std::uint16_t entry) {
    return static_cast<std::uint8_t>(entry & 0xFF);
}
constexpr std::uint8_t DosType(std::uint16_t entry) {
    return static_cast<std::uint8_t>(entry >> 13);
}
constexpr std::uint16_t DosEntry(std::uint8_t square, std::uint8_t type) {
    return static_cast<std::uint16_t>((type << 13) | square);
}

}  // namespace vqdb
