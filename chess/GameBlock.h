// The game block: a whole game saved into one byte block (little-endian,
// zero-filled before it is written).
//
//   offset    size      content
//     0       100       name: length byte and up to 99 characters
//   100         4       total block size (8n + L + 202)
//   104         4       last index n
//   108         4       annotation length L
//   112         4       annotation capacity of the saved game
//   116         4       move array bytes of the saved game
//   120        72       start-position block
//   192         1       extra game byte
//   193       4(n+1)    move entries
//   197+4n    4(n+1)    annotation offsets
//   201+8n    L+1       annotation buffer from byte 0
#pragma once

#include "chess/GameData.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vqchess {

namespace game_block {
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kNameSize = 100;
inline constexpr std::size_t kTotalSize = 100;
inline constexpr std::size_t kLastIndex = 104;
inline constexpr std::size_t kAnnotationLength = 108;
inline constexpr std::size_t kAnnotationCapacity = 112;
inline constexpr std::size_t kMoveArrayBytes = 116;
inline constexpr std::size_t kStartBlock = 120;
inline constexpr std::size_t kExtraByte = 192;
inline constexpr std::size_t kMoves = 193;
inline constexpr std::size_t kFixedSize = 202;  // block size minus 8n + L
static_assert(kStartBlock + kStartBlockSize == kExtraByte);
}  // namespace game_block

// The contents of a game block, copied out of it.
struct TGameBlockContent {
    std::string Name;
    std::uint32_t AnnotationCapacity = 0;
    std::uint32_t MoveArrayBytes = 0;
    std::array<std::uint8_t, kStartBlockSize> StartBlock{};
    std::uint8_t ExtraByte = 0;
    std::vector<std::uint32_t> Moves;       // n + 1 entries
    std::vector<std::uint32_t> Offsets;     // n + 1 offsets
    std::vector<std::uint8_t> Annotations;  // L + 1 bytes
};

// Writes a block from a game's parts (annotations: L + 1 bytes). A name
// longer than 99 characters is cut.
std::vector<std::uint8_t> WriteGameBlock(const std::string& name, std::uint32_t annotationCapacity,
                                         std::uint32_t moveArrayBytes, const std::uint8_t* startBlock,
                                         std::uint8_t extraByte, std::span<const std::uint32_t> moves,
                                         std::span<const std::uint32_t> offsets,
                                         std::span<const std::uint8_t> annotations);

// Reads a block of the given size: false, with nothing read past the
// bytes, when its counts do not fit the size or its parts are not sound.
bool ReadGameBlock(std::span<const std::uint8_t> block, TGameBlockContent& content);

}  // namespace vqchess
