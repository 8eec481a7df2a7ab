// The move-code writer's board.
#include "db/core/TPackBoard.h"

#include "db/core/MessageTable.h"

namespace vqdb {

// Keeps the piece list and its square map in step: the three methods that replace the whole list
// rebuild the map straight after, which is why a saved variation holds just list and side.
void TPackBoard::Reset() {
    list_ = InitialPieceList();
    BuildSquareMap(list_, map_);
    stack_.clear();
}

void TPackBoard::SetFromBoard(const std::int8_t* board) {
    ListFromBoard(board, list_);
    BuildSquareMap(list_, map_);
}

void TPackBoard::PushVariation(int side) {
    stack_.emplace_back(list_, side);
}

void TPackBoard::PopVariation(int& side) {
    if (stack_.empty()) FatalError(Err::RecordMoreClosingThanOpening);
    list_ = stack_.back().first;
    side = stack_.back().second;
    stack_.pop_back();
    BuildSquareMap(list_, map_);
}

}  // namespace vqdb
