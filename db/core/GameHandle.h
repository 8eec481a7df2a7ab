// A game of the game module owned by the database library: created with
// GameCreate, destroyed with GameDestroy.
#pragma once

#include <cstdint>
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

// A move element of the game module: piece type, from and to squares.
inline VQGM_Element MoveElement(std::uint8_t type, std::uint8_t from, std::uint8_t to) {
    VQGM_Element e{};
    e.kind = VQGM_MOVE;
    e.piece = type;
    e.from = from;
    e.to = to;
    return e;
}

// An element of the game module of the given kind, all else zero.
inline VQGM_Element KindElement(std::uint8_t kind) {
    VQGM_Element e{};
    e.kind = kind;
    return e;
}

}  // namespace vqdb
