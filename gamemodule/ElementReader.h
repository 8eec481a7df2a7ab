// Reads a game element by element: the set-up position, then every entry of
// the move array with the annotation records that belong to it.
#pragma once

#include "chess/AnnotationStore.h"
#include "vq20gm.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vqgm {

// The parts of a game the reader walks; they must not change between reads.
struct GameView {
    std::span<const std::uint32_t> moves;
    std::span<const std::uint32_t> offsets;
    const vqchess::AnnotationStore* annotations;
    const std::uint8_t* startBlock;
};

class ElementReader {
public:
    // Back to the start; true when the game starts from a set-up position.
    bool Rewind(const GameView& game);
    // The next element; false at the end. The usual step, from an entry
    // whose records are all given to the next entry short of the final
    // marker, is taken here; every other one by NextPlain.
    bool Next(const GameView& game, VQGM_Element& element) {
        return NextUsual(game.moves, game.offsets, element) || NextPlain(game, element);
    }
    // The usual step alone, on the game's move and offset arrays; false,
    // with nothing changed, where it does not apply.
    bool NextUsual(std::span<const std::uint32_t> moves, std::span<const std::uint32_t> offsets,
                   VQGM_Element& element) {
        const std::uint32_t next = entry_ + 1;
        if (positionPending_ || !elementGiven_ || recordPosition_ != 0 ||
            std::size_t{next} + 1 >= moves.size())
            return false;
        entry_ = next;
        recordPosition_ = next < offsets.size() ? offsets[next] : 0;
        FillEntry(moves[next], element);
        return true;
    }
    // The same walk with every step through the general loop (the plain
    // twin of Next; the tests compare the two).
    bool NextPlain(const GameView& game, VQGM_Element& element);

private:
    static constexpr std::uint32_t kStartMarker = 0xE000;
    static constexpr std::uint32_t kEndMarker = 0xF000;

    // The element of a move entry or variation marker (the entry's word).
    static void FillEntry(std::uint32_t word, VQGM_Element& element) {
        std::memset(&element, 0, sizeof element);
        if ((word & 0xFFFF) == kStartMarker) {
            element.kind = VQGM_VARIATION_START;
        } else if ((word & 0xFFFF) == kEndMarker) {
            element.kind = VQGM_VARIATION_END;
        } else {
            element.kind = VQGM_MOVE;
            if (word & 0x80) {  // null move
                element.from = element.to = 0xFF;
            } else {
                element.piece = static_cast<std::uint8_t>((word >> 24) & 7);
                element.from = static_cast<std::uint8_t>((word >> 16) & 0x77);
                element.to = static_cast<std::uint8_t>(word & 0x77);
            }
        }
    }
    void FillPosition(const GameView& game, VQGM_Element& element);

    bool positionPending_ = false;
    std::uint32_t entry_ = 0;
    bool elementGiven_ = false;
    std::uint32_t recordPosition_ = 0;  // next annotation record of the entry, 0 none
    std::int8_t board_[128] = {};
};

}  // namespace vqgm
