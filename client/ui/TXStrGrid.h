// TXStrGrid: a string grid with header lists (the fixed top row and left
// column), per-cell colour and alignment events and a raised-cell look. A
// cell draws its whole text on one line, clipped to the cell; in the
// figurine font its piece and sign codes show as their glyphs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/TCustomGrid.h"

namespace vqclient {

enum class TAlignment : std::uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
// Cell states passed to the colour event.
inline constexpr std::uint8_t gdSelected = 1, gdFocused = 2, gdFixed = 4;

class TXStrGrid;
using TGridColorEvent = std::function<void(TXStrGrid& sender, int row, int col, std::uint8_t state,
                                           vqplatform::TBrush& brush, vqplatform::TFont& font)>;
using TGridAlignEvent = std::function<void(TXStrGrid& sender, int row, int col, TAlignment& alignment)>;

class TXStrGrid : public vqplatform::TCustomGrid {
public:
    TXStrGrid() = default;

    // Item i of HCol goes to column i of row 0; item i of HRow to row i + 1
    // of column 0; cells past a list's end become empty.
    const std::vector<std::string>& HCol() const { return hCol_; }
    const std::vector<std::string>& HRow() const { return hRow_; }
    void SetHCol(std::vector<std::string> items);
    void SetHRow(std::vector<std::string> items);
    // Copies both lists into the fixed cells and redraws.
    void Loaded();

    std::string Cell(int col, int row) const;
    void SetCell(int col, int row, std::string text);

    TAlignment Alignment = TAlignment::taLeftJustify;
    bool Grid3D = false;
    TGridColorEvent OnGetCellColor;
    TGridAlignEvent OnGetAlignment;
    // The framework grid's options that the look depends on.
    int FixedCols = 1;
    int FixedRows = 1;
    bool VertLines = true;
    bool HorzLines = true;
    bool DefaultDrawing = true;

protected:
    void DrawCell(int col, int row, const vqplatform::TRect& rect) override;

private:
    void CopyHeaders();

    std::vector<std::string> hCol_, hRow_;
    std::map<std::pair<int, int>, std::string> cells_;
};

}  // namespace vqclient
