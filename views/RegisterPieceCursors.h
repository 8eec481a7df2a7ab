// The drag cursors of the program start: the carried pieces and the special
// codes at the indexes PieceCodeToCursors gives (the 16-pixel forms 100
// lower, the "+" forms at the second slot), and the pointing hand at -500.
#pragma once

#include "platform/TCursorTable.h"
#include "platform/TResourceStore.h"

namespace vqviews {

inline constexpr int kPointCursor = -500;

// A missing cursor resource leaves its slot as it was.
void RegisterPieceCursors(vqplatform::TResourceStore& store = vqplatform::Resources(),
                          vqplatform::TCursorTable& cursors = vqplatform::Cursors());

}  // namespace vqviews
