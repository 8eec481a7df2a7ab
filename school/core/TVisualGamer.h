// TVisualGamer: the source line being replayed and the game the notation
// list shows, stepped together. A move of the line is played into the game
// with its comments; the exercise script's own annotation kinds stay behind.
#pragma once

#include <memory>

#include "chess/TLine.h"
#include "chess/VVQGamer.h"

namespace vqschool {

class TVisualGamer {
public:
    // The line set up at the initial position, the game empty.
    TVisualGamer();
    TVisualGamer(const TVisualGamer&) = delete;
    TVisualGamer& operator=(const TVisualGamer&) = delete;

    // Both one move on: the game to its next ply with the position after it;
    // the line likewise, or to its first ply when it stands before it.
    void StepForward();
    // The line's current move stored into the game at its next ply and played
    // there, with the move's annotation records except kinds K and K + 1.
    // Nothing when the line stands on no move.
    void TransferCurrentMove();
    // The line enters its n-th variation at the current ply; the game opens a
    // new empty variation one ply back.
    void EnterVariation(int n);
    // Both leave their variation.
    void LeaveVariation();

    // K of TransferCurrentMove (16 by default).
    int ScriptKind = 16;

    std::unique_ptr<vqchess::TLine> Line;
    std::unique_ptr<vqchess::VVQGamer> Game;
};

// False when the game's move array holds more than two entries; otherwise
// the game goes to entry 1 and tells whether that move is a null move.
bool IsFirstMoveFlagged(vqchess::ObjPos& game);

}  // namespace vqschool
