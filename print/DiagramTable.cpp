// The diagram table of the game printer.
#include "print/DiagramTable.h"

#include <algorithm>

#include "print/TPageCanvas.h"

namespace vqprint {

using vqplatform::clBlack;
using vqplatform::clWhite;

// Lays a chess diagram out as a 10 by 10 table and sizes it. The constructor sets up one shared
// attribute per kind of cell, FillDiagramTable writes the texts and points every cell but the four
// corners at its attribute, and FitTableToCells reads those pointers back to measure. So filling
// comes before fitting, and the TDiagramCells object must outlive the table's use of it.
TDiagramCells::TDiagramCells(const std::string& face, int size, int charset)
    : Board(face, size, charset, 0, clWhite, clBlack, 0),
      Above("Arial", size - 2, 1, 0, clWhite, clBlack, cbBottom),
      Left("Arial", size - 2, 1, 0, clWhite, clBlack, cbRight),
      Right("Arial", size - 2, 1, 0, clWhite, clBlack, cbLeft),
      Below("Arial", size - 2, 1, 0, clWhite, clBlack, cbTop),
      Side("VQ Chess", size, 2, 0, clWhite, clBlack, cbLeft) {}

void FillDiagramTable(std::string_view text, bool blackToMove, bool coordinates, TDiagramCells& cells,
                      TStringsTable& table) {
    table.SetColCount(10);
    table.SetRowCount(10);
    // A line of the text is its 10 cells and the separator.
    std::size_t pos = 0;
    // The extra ++pos per row skips the separator, so cell (c, r) reads text[11 * r + c]: the
    // first board cell is at 12, the last at 96. Board cells beyond a shorter text show "?".
    for (int r = 0; r < 10; ++r, ++pos) {
        for (int c = 0; c < 10; ++c, ++pos) {
            const bool rows = r >= 1 && r <= 8, cols = c >= 1 && c <= 8;
            if (rows && cols) {
                table.SetCell(c, r, pos < text.size() ? std::string(1, text[pos]) : std::string("?"));
                table.SetCellObject(c, r, &cells.Board);
            } else if (r == 0 && cols) {
                table.SetCellObject(c, r, &cells.Above);
            } else if (c == 0 && rows) {
                table.SetCellObject(c, r, &cells.Left);
                if (coordinates) table.SetCell(c, r, std::to_string(9 - r));
            } else if (c == 9 && rows) {
                table.SetCellObject(c, r, &cells.Right);
            } else if (r == 9 && cols) {
                table.SetCellObject(c, r, &cells.Below);
                if (coordinates) table.SetCell(c, r, std::string(1, static_cast<char>('a' + c - 1)));
            }
        }
    }
    // Set after the loop, because the mark replaces the Right attribute the loop gave this cell.
    const int markRow = blackToMove ? 1 : 8;
    table.SetCell(9, markRow, blackToMove ? "\x8B" : "\x85");
    table.SetCellObject(9, markRow, &cells.Side);
}

void FitTableToCells(TStringsTable& table, TPageCanvas& canvas) {
    const TPrintFont base = canvas.Font();
    // Going back to the base font first keeps one cell's attribute from carrying over into the
    // next; a corner has no attribute and is measured in the base font.
    const auto measure = [&](int c, int r) {
        canvas.SetFont(base);
        if (auto* a = dynamic_cast<TCellAttribute*>(table.CellObject(c, r))) a->Apply(canvas);
    };
    for (int r = 0; r < table.RowCount(); ++r) {
        int h = 0;
        for (int c = 0; c < table.ColCount(); ++c) {
            measure(c, r);
            h = std::max(h, canvas.FontHeight());
        }
        table.SetRowHeight(r, h);
    }
    for (int c = 0; c < table.ColCount(); ++c) {
        int w = 0;
        for (int r = 0; r < table.RowCount(); ++r) {
            measure(c, r);
            w = std::max(w, canvas.TextWidth(table.Cell(c, r)));
        }
        table.SetColWidth(c, w);
    }
    canvas.SetFont(base);
}

}  // namespace vqprint
