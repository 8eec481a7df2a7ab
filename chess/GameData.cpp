// Checks of a game's parts before they are loaded.
#include "chess/GameData.h"

#include "chess/AnnotationStore.h"

#include <cstring>

namespace vqchess {

namespace {

// Decides whether a game's parts can be loaded; the checks answer false at the first broken rule
// they meet. IsSoundGameData tests counts and pointers first, because the array checks then walk
// as many entries as the counts name.
constexpr std::uint32_t kStartMarker = 0xE000;
constexpr std::uint32_t kEndMarker = 0xF000;

}  // namespace

bool IsSoundMoveArray(std::span<const std::uint32_t> moves) {
    if (moves.size() < 2 || moves.size() - 1 > kMaxLastIndex) return false;
    if ((moves.front() & 0xFFFF) != kStartMarker || (moves.back() & 0xFFFF) != kEndMarker) return false;
    // Entry 0 has opened the main line. Depth may return to 0 only at the last entry: start, move,
    // end, end fails at entry 2.
    std::size_t depth = 1;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        std::uint32_t low = moves[i] & 0xFFFF;
        if (low == kStartMarker) {
            // The 1 added is the main line, so 257 open markers pass and 258 fail.
            if (++depth > kMaxVariationDepth + 1u) return false;
        } else if (low == kEndMarker) {
            if (--depth == 0 && i + 1 != moves.size()) return false;
        } else if (((moves[i] >> 8) & 0xFF) >= 32) {
            return false;
        }
    }
    return depth == 0;
}

bool IsSoundStartBlock(const std::uint8_t* block) {
    TStartBlock start;
    std::memcpy(&start, block, sizeof start);
    bool occupied[128] = {};
    for (int slot = 0; slot < SlotCount; ++slot) {
        const int kind = start.Kinds[slot];
        if (kind == 0) continue;
        const int square = start.Squares[slot];
        const bool black = KindColour(kind) != 0;
        // White's pieces stand in slots below 16 and Black's from 16 on, so the colour must agree
        // with the slot.
        if ((kind & ~0x17) != 0 || KindType(kind) == 0 || black != (slot >= 16)) return false;
        if (!IsSquare(square) || occupied[square]) return false;
        occupied[square] = true;
    }
    const int ep = start.EnPassant;
    // 0 means no en-passant square; any other value must lie on the third rank (0x20) or the sixth
    // (0x50).
    const bool epSound = ep == 0 || (IsSquare(ep) && (SquareRow(ep) == 0x20 || SquareRow(ep) == 0x50));
    return start.Side <= 1 && start.SetUp <= 1 && epSound;
}

bool IsSoundGameData(const TGameData& data) {
    if (data.LastIndex < 1 || static_cast<std::uint32_t>(data.LastIndex) > kMaxLastIndex ||
        data.AnnotationLength < 1 || static_cast<std::uint32_t>(data.AnnotationLength) > kMaxAnnotationLength)
        return false;
    if (!data.Moves || !data.Offsets || !data.Annotations || !data.StartBlock) return false;
    std::size_t entries = static_cast<std::size_t>(data.LastIndex) + 1;
    return IsSoundMoveArray({data.Moves, entries}) && IsSoundStartBlock(data.StartBlock) &&
           AnnotationStore::ListsAreSound(data.Annotations, static_cast<std::uint32_t>(data.AnnotationLength),
                                          {data.Offsets, entries});
}

}  // namespace vqchess
