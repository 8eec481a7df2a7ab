// A diagram as a table of the page printer: the 8 × 8 board cells in the
// diagram face inside a ring of edge cells (the frame's borders and the
// coordinates) and the side-to-move mark, with rows and columns fitted to
// their cells.
#pragma once

#include <string>
#include <string_view>

#include "print/StringsTable.h"

namespace vqprint {

class TPageCanvas;

// The cell attributes of a diagram in the face at a size in points: the
// board in the face, the edges in Arial two points smaller (borders 8
// above, 4 left, 2 right, 1 below the board), the mark in "VQ Chess".
struct TDiagramCells {
    TDiagramCells(const std::string& face, int size, int charset);
    TCellAttribute Board, Above, Left, Right, Below, Side;
};

// Fills a 10 × 10 table from a diagram text (BuildDiagramText with "\r"
// between its lines): rows and columns 1-8 the board, the ring the edges
// (with rank numbers and file letters when asked), and the side-to-move
// mark right of the eighth rank (Black to move) or of the first.
void FillDiagramTable(std::string_view text, bool blackToMove, bool coordinates, TDiagramCells& cells,
                      TStringsTable& table);

// Every row as high as its highest cell and every column as wide as its
// widest, each cell measured in the canvas font with the cell's attribute
// applied; the canvas font is left as it was.
void FitTableToCells(TStringsTable& table, TPageCanvas& canvas);

}  // namespace vqprint
