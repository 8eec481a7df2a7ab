// Reading a .cbf game body (the layout is described in include/vq20gm.h,
// entry 8) into a game through the element builder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chess/TAnt.h"
#include "gamemodule/GameBuilder.h"

namespace vqgm {

// Fills the game from the body; false, with the game empty, when the body
// does not decode.
bool ReadCbfBody(GameBuilder& builder, vqchess::TAnt& game, const std::uint8_t* bytes, std::size_t length);

}  // namespace vqgm
