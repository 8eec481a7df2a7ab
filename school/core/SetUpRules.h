// What makes a set-up position one that can be played: one king a side, at
// most 16 pieces and 8 pawns a side (the board's piece lists hold no more),
// no pawn on the first or the last rank, and the side not to move not in check (the side to move would take the
// king). The set-up dialog keeps its OK disabled and shows the reason.
#pragma once

#include <string>
#include <string_view>

namespace vqschool {

// Why the position of `fen` (placement and side to move) cannot be played;
// empty when it can.
std::string SetUpRefusal(std::string_view fen);

}  // namespace vqschool
