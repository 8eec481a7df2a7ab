// The board of the native body decoder: the piece list of the one-byte move
// code, the side to move, and the positions saved at open variations.
#pragma once

#include <utility>
#include <vector>

#include "db/core/MoveCode.h"

namespace vqdb {

class TCodeBoard {
public:
    TCodeBoard() { Reset(); }

    // The initial list, White to move, nothing saved.
    void Reset();
    // Saves list and side; gives the side.
    int EnterVariation();
    // Restores them; Error 808 when nothing is saved.
    void LeaveVariation();
    void ClearVariations() { stack_.clear(); }

    TPieceList list;
    int side = 0;

private:
    std::vector<std::pair<TPieceList, int>> stack_;
};

}  // namespace vqdb
