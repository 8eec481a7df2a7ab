// The board of the native body decoder.
#include "db/records/chess/TCodeBoard.h"

#include "db/core/MessageTable.h"

namespace vqdb {

// Holds the current line's piece list and side to move, with a stack of saved copies: each
// LeaveVariation undoes the latest EnterVariation still open, whatever was played between.
void TCodeBoard::Reset() {
    list = InitialPieceList();
    side = 0;
    stack_.clear();
}

int TCodeBoard::EnterVariation() {
    stack_.emplace_back(list, side);
    return side;
}

void TCodeBoard::LeaveVariation() {
    if (stack_.empty()) FatalError(Err::RecordMoreClosingThanOpening);
    list = stack_.back().first;
    side = stack_.back().second;
    stack_.pop_back();
}

}  // namespace vqdb
