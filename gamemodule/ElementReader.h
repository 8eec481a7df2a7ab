// Reads a game element by element: the set-up position, then every entry of
// the move array with the annotation records that belong to it.
#pragma once

#include "chess/AnnotationStore.h"
#include "vq20gm.h"

#include <cstdint>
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
    // The next element; false at the end.
    bool Next(const GameView& game, VQGM_Element& element);

private:
    void FillPosition(const GameView& game, VQGM_Element& element);

    bool positionPending_ = false;
    std::uint32_t entry_ = 0;
    bool elementGiven_ = false;
    std::uint32_t recordPosition_ = 0;  // next annotation record of the entry, 0 none
    std::int8_t board_[128] = {};
};

}  // namespace vqgm
