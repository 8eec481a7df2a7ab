// Builds a game from elements appended one by one: the move array and the
// annotations grow aside, with the board of every open variation on a stack,
// and the finished game is loaded in one step.
#pragma once

#include "chess/AnnotationStore.h"
#include "chess/TAnt.h"
#include "vq20gm.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vqgm {

class GameBuilder {
public:
    // Starts a build of `game` (emptied) when none is under way.
    void Begin(vqchess::TAnt& game);
    bool Building() const { return building_; }
    // The position after the elements appended so far.
    const vqchess::TRules& Board() const { return board_; }
    // False when the element is refused; nothing is appended then.
    bool Append(vqchess::TAnt& game, const VQGM_Element& element);
    // Closes open variations and puts the built game in place.
    bool Finish(vqchess::TAnt& game);
    void Reset();

private:
    bool AppendMove(const VQGM_Element& element);
    bool AppendPosition(vqchess::TAnt& game, const VQGM_Element& element);
    void AppendEntry(std::uint32_t word);

    bool building_ = false;
    vqchess::TRules board_;
    std::vector<vqchess::TBoardBlock> stack_;  // board at the start of each open variation
    std::vector<std::uint32_t> moves_;
    std::vector<std::uint32_t> offsets_;
    vqchess::AnnotationStore annotations_{100};
    std::vector<std::pair<std::uint8_t, std::string>> endNotes_;  // at the end of the main line
};

}  // namespace vqgm
