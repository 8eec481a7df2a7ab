// Game-list rows of games kept by the game module: the module's game record
// handed to the display game's row builder.
#pragma once

#include "chess/VVQGamer.h"
#include "vq20gm.h"

namespace vqgm {

// Fills a game-list row from a game of the game module, starting at the
// marked move. False, with an empty row, when the module gives no game or
// a game record that does not pass its checks.
bool BuildGameListRow(VQGM_Game* game, const vqchess::TStartMarker& start, vqchess::TGameListRow& row);

}  // namespace vqgm
