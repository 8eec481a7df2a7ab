// A game of the game module owned by the database library: created with
// GameCreate, destroyed with GameDestroy.
#pragma once

#include <memory>

#include "vq20gm.h"

namespace vqdb {

struct TGameDeleter {
    void operator()(VQGM_Game* game) const { GameDestroy(game); }
};
using TGameHandle = std::unique_ptr<VQGM_Game, TGameDeleter>;

// A new empty game; Error 1 when the module cannot make one.
TGameHandle NewGame();

// Clears and finishes the game: empty and readable.
void EmptyGame(VQGM_Game* game);

}  // namespace vqdb
