// Games of the game module owned by the database library.
#include "db/core/GameHandle.h"

#include "db/core/MessageTable.h"

namespace vqdb {

TGameHandle NewGame() {
    TGameHandle game(GameCreate());
    if (!game) FatalError(Err::RamNotEnoughMemory);
    return game;
}

void EmptyGame(VQGM_Game* game) {
    GameClear(game);
    GameFinish(game);
}

}  // namespace vqdb
