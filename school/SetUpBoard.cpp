// The board area the set-up windows share.
#include "school/SetUpBoard.h"

#include <QRect>

#include "school/TCourseForm.h"

namespace vqschool {

// Names the three controls, seats the grid in the panel and ties the palette to the grid. The
// palette keeps a plain pointer to the grid, so the grid must live while the palette is used.
void PlaceSetUpBoard(QWidget* parent, vqviews::TBoardPanel& panel, vqviews::TBoardGrid& grid,
                     vqviews::TPlayPalette& palette) {
    panel.Widget()->setObjectName("pnlBoard");
    grid.Widget()->setObjectName("BoardGrid1");
    palette.Widget()->setObjectName("PlayPalette1");
    PlaceControl(panel, parent, QRect(8, 8, 300, 300));
    panel.SetBoard(&grid);
    grid.SetBmpSize(vqviews::bms32);
    panel.Realign();
    PlaceControl(palette, parent, QRect(300, 12, 230, 68));
    palette.Target = &grid;
}

}  // namespace vqschool
