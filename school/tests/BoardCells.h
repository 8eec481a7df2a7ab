// Where the tests press and release the mouse on a board: a pixel of a square's cell.
#pragma once

#include <QPoint>
#include <cstdint>

#include "chess/CommonX.h"
#include "views/TBoardGrid.h"

namespace vqschool {

// A client pixel of the board's cell that shows the square.
inline QPoint CellPixel(const vqviews::TBoardGrid& board, int file, int rank) {
    for (int y = 0; y < board.Height(); y += 4)
        for (int x = 0; x < board.Width(); x += 4) {
            std::uint16_t piece = 0;
            const vqchess::TPoint p = board.PieceAtMouse(x, y, piece);
            if (p.X == file && p.Y == rank) return {x + 6, y + 6};
        }
    return {-1, -1};
}

}  // namespace vqschool
