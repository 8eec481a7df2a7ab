// Ring, rows of strings, sizes and cell attributes.
#include "print/StringsTable.h"

#include <numeric>

#include "print/TPageCanvas.h"

namespace vqprint {

// Keeps the rows of a printed table in an array of pointers, with the column widths and row
// heights in vectors beside them. Only the first count_ slots of the array are live; the rest are
// null spare room. TStrings2D puts one TStringRow in each live slot and reaches cells through
// Row(), so the ring's range check also guards the rows. Set the column and row counts before the
// sizes, because TStringsTable puts widths or heights back to their defaults whenever the matching
// count is set. TCellAttribute works apart from this and passes a cell's font and colours to the
// canvas.
TObjectRing::TObjectRing(bool ownsObjects) : items_(8, nullptr), owns_(ownsObjects) {}

TObjectRing::~TObjectRing() {
    if (owns_)
        for (int i = 0; i < count_; ++i) delete items_[static_cast<std::size_t>(i)];
}

void TObjectRing::Grow() {
    items_.resize(items_.size() + static_cast<std::size_t>(growthStep_), nullptr);
}

int TObjectRing::Add(TObject* object) {
    // The array starts with 8 slots, so the ninth Add grows it to 12 and the thirteenth to 16.
    if (count_ == Capacity()) Grow();
    items_[static_cast<std::size_t>(count_)] = object;
    return count_++;
}

TObject* TObjectRing::Get(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    return items_[static_cast<std::size_t>(index)];
}

void TObjectRing::Put(int index, TObject* object) {
    if (index < 0 || index >= count_) return;
    items_[static_cast<std::size_t>(index)] = object;
}

void TObjectRing::Delete(int index) {
    if (index < 0 || index >= count_) return;
    if (owns_) delete items_[static_cast<std::size_t>(index)];
    // Later objects move down to keep the order, so their indexes change: deleting index 1 of 4
    // moves 2 and 3 to 1 and 2 and clears slot 3.
    for (int i = index; i + 1 < count_; ++i)
        items_[static_cast<std::size_t>(i)] = items_[static_cast<std::size_t>(i + 1)];
    items_[static_cast<std::size_t>(--count_)] = nullptr;
}

TStringRow* TStrings2D::Row(int row) const {
    // The cast is unchecked, so this ring must hold TStringRow objects only; a null from Get stays
    // null.
    return static_cast<TStringRow*>(Get(row));
}

void TStrings2D::SetColCount(int n) {
    n = std::max(0, n);
    for (int r = 0; r < RowCount(); ++r) {
        TStringRow* row = Row(r);
        // Kept cells retain text and object; new ones start as a single blank without an object.
        // Cut columns drop only the pointers, since a row does not own its objects.
        row->Strings.resize(static_cast<std::size_t>(n), " ");
        row->Objects.resize(static_cast<std::size_t>(n), nullptr);
    }
    colCount_ = n;
}

void TStrings2D::SetRowCount(int n) {
    n = std::max(0, n);
    while (RowCount() < n) {
        auto* row = new TStringRow;
        // A new row takes the current colCount_, so the two counts may be set in either order.
        row->Strings.assign(static_cast<std::size_t>(colCount_), " ");
        row->Objects.assign(static_cast<std::size_t>(colCount_), nullptr);
        Add(row);
    }
    while (RowCount() > n) Delete(RowCount() - 1);
}

std::string TStrings2D::Cell(int col, int row) const {
    const TStringRow* r = Row(row);
    if (!r || col < 0 || col >= static_cast<int>(r->Strings.size())) return {};
    return r->Strings[static_cast<std::size_t>(col)];
}

void TStrings2D::SetCell(int col, int row, const std::string& text) {
    TStringRow* r = Row(row);
    if (!r || col < 0 || col >= static_cast<int>(r->Strings.size())) return;
    r->Strings[static_cast<std::size_t>(col)] = text;
}

TObject* TStrings2D::CellObject(int col, int row) const {
    const TStringRow* r = Row(row);
    if (!r || col < 0 || col >= static_cast<int>(r->Objects.size())) return nullptr;
    return r->Objects[static_cast<std::size_t>(col)];
}

void TStrings2D::SetCellObject(int col, int row, TObject* object) {
    TStringRow* r = Row(row);
    if (!r || col < 0 || col >= static_cast<int>(r->Objects.size())) return;
    r->Objects[static_cast<std::size_t>(col)] = object;
}

void TStringsTable::SetColCount(int n) {
    TStrings2D::SetColCount(n);
    // Unlike resize, assign overwrites the kept columns too, so earlier widths are lost even when
    // n is unchanged.
    widths_.assign(static_cast<std::size_t>(ColCount()), kDefaultColWidth);
}

void TStringsTable::SetRowCount(int n) {
    TStrings2D::SetRowCount(n);
    heights_.assign(static_cast<std::size_t>(RowCount()), kDefaultRowHeight);
}

int TStringsTable::ColWidth(int i) const {
    return i >= 0 && i < static_cast<int>(widths_.size()) ? widths_[static_cast<std::size_t>(i)] : 0;
}

int TStringsTable::RowHeight(int i) const {
    return i >= 0 && i < static_cast<int>(heights_.size()) ? heights_[static_cast<std::size_t>(i)] : 0;
}

void TStringsTable::SetColWidth(int i, int w) {
    if (i >= 0 && i < static_cast<int>(widths_.size())) widths_[static_cast<std::size_t>(i)] = w;
}

void TStringsTable::SetRowHeight(int i, int h) {
    if (i >= 0 && i < static_cast<int>(heights_.size())) heights_[static_cast<std::size_t>(i)] = h;
}

int TStringsTable::TotalWidth() const {
    return std::accumulate(widths_.begin(), widths_.end(), 0);
}

int TStringsTable::TotalHeight() const {
    return std::accumulate(heights_.begin(), heights_.end(), 0);
}

void TCellAttribute::Apply(TPageCanvas& canvas) const {
    // An empty FontName leaves name, charset, size and style as the canvas has them; the colours
    // below still apply.
    if (!FontName.empty()) {
        if (canvas.Font().Name != FontName) canvas.SetFontName(FontName);
        if (canvas.Font().CharSet != static_cast<std::uint8_t>(FontCharset))
            canvas.SetFontCharSet(static_cast<std::uint8_t>(FontCharset));
        if (canvas.Font().Size != FontSize) canvas.SetFontSize(FontSize);
        if (canvas.Font().Style != FontStyle) canvas.SetFontStyle(FontStyle);
    }
    if (canvas.Font().Color != FontColor) canvas.SetFontColor(FontColor);
    canvas.SetBrushColor(Background);
}

}  // namespace vqprint
