// Book-move choice: the play styles, the weights of a position's book moves
// under a style, their whole percentages (adding up to 100) and the weighted
// random draw of a move.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "arbor/TChessData.h"
#include "chess/TMoveCode.h"

namespace arbor {

// The style values of "Strongest", "Good", "Average but solid",
// "Sometimes weak" and "Random".
inline constexpr int32_t kBookStyles[5] = {0, 80, 88, 94, 99};

// The index 0..4 of a style value, -1 when it is none of them.
int32_t BookStyleIndex(int32_t style);
// The style value of an index 0..4 (0 outside).
int32_t BookStyleValue(int32_t index);

// The weights of the moves of the handle's current record under the style.
std::vector<double> BookMoveWeights(const TChessData& book, int32_t style);
// One whole percentage per move, adding up to 100; all 0 when there are no
// moves or every weight is 0.
std::vector<int32_t> ComputeBookPercentages(const TChessData& book, int32_t style);

// A source of whole numbers from 0 to 99.
using TBookRandom = std::function<int32_t()>;
// The move at which the running sum of the percentages first exceeds a
// number drawn from 0..99; the null move when no move has a percentage.
// Without a source, a generator seeded once is used.
vqchess::TMoveCode ChooseWeightedBookMove(const TChessData& book, int32_t style,
                                          const TBookRandom& random = {});

}  // namespace arbor
