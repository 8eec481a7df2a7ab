// The moves and variation marks of a game held by the game module, in order,
// as one string: what two readings of one game must agree on. Annotations
// are left out.
#pragma once

#include <string>

#include "vq20gm.h"

namespace vqfuzz {

inline std::string GameMoves(VQGM_Game* game) {
    std::string moves;
    GameRewind(game);
    VQGM_Element element{};
    for (int n = 0; GameNextElement(game, &element) && n < 1000000; ++n) {
        if (element.kind == VQGM_MOVE)
            moves += {'m', static_cast<char>(element.piece), static_cast<char>(element.from),
                      static_cast<char>(element.to)};
        else if (element.kind == VQGM_VARIATION_START)
            moves += '(';
        else if (element.kind == VQGM_VARIATION_END)
            moves += ')';
    }
    return moves;
}

}  // namespace vqfuzz
