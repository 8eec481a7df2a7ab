// The game data record: a whole game as counts and pointers, handed out by
// ObjPos::GetGameData and by the game module, taken by ObjPos::LoadGameData.
// Also the checks that a game's parts must pass before they are loaded.
//
//   offset (LP64)  field
//    0  LastIndex         index n of the final end marker (n + 1 entries)
//    4  AnnotationLength  L (the buffer holds L + 1 bytes from byte 0)
//    8  Moves             n + 1 move entries
//   16  Offsets           n + 1 annotation offsets
//   24  Annotations       L + 1 annotation bytes
//   32  StartBlock        the 72-byte start-position block
//   40  ExtraByte
//   41  FlagsValid        1 when the notation and check bits are computed
#pragma once

#include "chess/TRules.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vqchess {

struct TGameData {
    std::int32_t LastIndex;
    std::int32_t AnnotationLength;
    const std::uint32_t* Moves;
    const std::uint32_t* Offsets;
    const std::uint8_t* Annotations;
    const std::uint8_t* StartBlock;
    std::uint8_t ExtraByte;
    std::uint8_t FlagsValid;
};
static_assert(offsetof(TGameData, Moves) == 8);
static_assert(offsetof(TGameData, Offsets) == 8 + sizeof(void*));
static_assert(offsetof(TGameData, Annotations) == 8 + 2 * sizeof(void*));
static_assert(offsetof(TGameData, StartBlock) == 8 + 3 * sizeof(void*));
static_assert(offsetof(TGameData, ExtraByte) == 8 + 4 * sizeof(void*));
static_assert(offsetof(TGameData, FlagsValid) == 9 + 4 * sizeof(void*));

// The start-position block (TStartBlock) as bytes.
inline constexpr std::size_t kStartBlockSize = sizeof(TStartBlock);
static_assert(kStartBlockSize == 72);

// Bounds of a game that can be loaded.
inline constexpr std::uint32_t kMaxLastIndex = 1u << 26;
inline constexpr std::uint32_t kMaxAnnotationLength = 0x7FFF0000u;
// Variations nested within one another, the main line not counted.
inline constexpr int kMaxVariationDepth = 256;

// Entry 0 is a start marker, the last entry the end marker that closes it,
// markers balance in between and nest at most kMaxVariationDepth deep, and
// every other entry is a move record (byte 1 a list slot below 32).
bool IsSoundMoveArray(std::span<const std::uint32_t> moves);

// Every listed piece is a kind of its slot's colour on a square of the
// board, no two share a square; side, set-up flag and en-passant square are
// in range. The squares of free slots are not looked at.
bool IsSoundStartBlock(const std::uint8_t* block);

// Counts within bounds, pointers present, the checks above, and every
// nonzero annotation offset starting a sound list inside the L bytes.
bool IsSoundGameData(const TGameData& data);

}  // namespace vqchess
