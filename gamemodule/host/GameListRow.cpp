// Game-list rows of games kept by the game module.
#include "gamemodule/host/GameListRow.h"

namespace vqgm {

// The row is emptied first, so a handle the module refuses leaves a default row and false. The
// pointers lead into the game's own data, which must stay unchanged until the row is built.
bool BuildGameListRow(VQGM_Game* game, const vqchess::TStartMarker& start, vqchess::TGameListRow& row) {
    row = vqchess::TGameListRow{};
    VQGM_GameData pointers{};
    if (GameGetPointers(game, &pointers) == 0) return false;
    const vqchess::TGameData data{pointers.lastIndex, pointers.annotationLength, pointers.moves,
                                  pointers.offsets,   pointers.annotations,      pointers.startBlock,
                                  pointers.extraByte, pointers.flagsValid};
    return vqchess::BuildGameListRow(data, start, row);
}

}  // namespace vqgm
