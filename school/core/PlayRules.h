// The rules of the play window that need no window: the level and time
// control records each choice of the level box sends to the engine, the
// principal variation as numbered text, the score as a sign or a number,
// and the clocks' h:mm:ss.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "school/core/EngineGameLinks.h"

namespace vqschool {

inline constexpr int kPlayLevelCount = 16;
// The level box's items; the first three are replaced by the text table's
// level names when the window is made.
extern const std::array<std::string_view, kPlayLevelCount> PlayLevelItems;

// The records choice `index` sends, in order: index 0 and 1 a fixed depth
// of 1 and 2; from index 2 on first (mode 2, 100, moves 0), then its time
// control (mode 0, one period, its seconds and moves). Every record has
// one period and both flag bytes 0. An index outside the box sends nothing.
std::vector<TEngineTimeControl> PlayLevelRecords(int index);

// "n. m1 m2  n+1. m3 m4 " from moves separated by blanks; with Black to
// move the first move follows "n. ... ".
std::string FormatVariation(std::string_view moves, int moveNumber, bool whiteToMove);

// The engine's score (hundredths of a pawn, from the side to move) as the
// window shows it: with signs, the evaluation sign of its percentage, the
// score negated first when Black is to move; else the number in pawns.
std::string PlayScoreText(int score, bool blackToMove, bool signs);

// "h:mm:ss".
std::string ClockText(int hours, int minutes, int seconds);

}  // namespace vqschool
