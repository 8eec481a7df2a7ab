// The board area the set-up windows share (the position dialog and the
// set-up question): a 300-pixel board panel with its grid at the top left
// and the piece palette beside it, placing pieces on that grid.
#pragma once

#include <QWidget>

#include "views/PiecePalettes.h"
#include "views/TBoardGrid.h"
#include "views/TBoardPanel.h"

namespace vqschool {

void PlaceSetUpBoard(QWidget* parent, vqviews::TBoardPanel& panel, vqviews::TBoardGrid& grid,
                     vqviews::TPlayPalette& palette);

}  // namespace vqschool
