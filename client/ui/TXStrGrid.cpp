// Header cells and cell drawing of the string grid.
#include "client/ui/TXStrGrid.h"

#include <QPainter>

#include "platform/ChessFonts.h"
#include "platform/FigurineCodec.h"
#include "platform/SystemColors.h"

namespace vqclient {
namespace {

// Tabs expanded to the next multiple of eight characters.
std::string ExpandTabs(const std::string& text) {
    // The length of the output so far is the column, so "ab" and a tab give six blanks.
    std::string out;
    for (char c : text) {
        if (c != '\t') {
            out += c;
            continue;
        }
        // Adds at least one blank: a tab that already stands at a multiple of eight moves on to
        // the next.
        do out += ' ';
        while (out.size() % 8 != 0);
    }
    return out;
}

}  // namespace

void TXStrGrid::SetHCol(std::vector<std::string> items) {
    hCol_ = std::move(items);
    Loaded();
}

void TXStrGrid::SetHRow(std::vector<std::string> items) {
    hRow_ = std::move(items);
    Loaded();
}

void TXStrGrid::Loaded() {
    CopyHeaders();
    Invalidate();
}

void TXStrGrid::CopyHeaders() {
    // This loop also fills the corner cell, which therefore belongs to HCol. The row loop starts
    // at 1 and leaves it alone.
    for (int c = 0; c < ColCount(); ++c)
        SetCell(c, 0, static_cast<std::size_t>(c) < hCol_.size() ? hCol_[static_cast<std::size_t>(c)] : "");
    for (int r = 1; r < RowCount(); ++r)
        SetCell(0, r,
                static_cast<std::size_t>(r - 1) < hRow_.size() ? hRow_[static_cast<std::size_t>(r - 1)] : "");
}

std::string TXStrGrid::Cell(int col, int row) const {
    // A cell that is not in the map is empty; SetCell keeps to this by erasing a cell that is
    // given an empty text.
    const auto it = cells_.find({col, row});
    return it == cells_.end() ? std::string() : it->second;
}

void TXStrGrid::SetCell(int col, int row, std::string text) {
    if (text.empty())
        cells_.erase({col, row});
    else
        cells_[{col, row}] = std::move(text);
}

void TXStrGrid::DrawCell(int col, int row, const vqplatform::TRect& rect) {
    vqplatform::TCanvas& canvas = Canvas();
    const bool fixed = col < FixedCols || row < FixedRows;
    // Brush and text colour are set again for each cell, so what the event did to them in the last
    // cell does not carry over. The other font fields are not reset here: a handler that changes
    // the font name for some cells must set it for the others too.
    canvas.Brush = vqplatform::TBrush{fixed ? vqplatform::clBtnFace : vqplatform::SystemColor(5),
                                      vqplatform::TBrushStyle::bsSolid};
    canvas.Font.Color = vqplatform::SystemColor(8);
    if (OnGetCellColor) OnGetCellColor(*this, row, col, fixed ? gdFixed : 0, canvas.Brush, canvas.Font);
    if (DefaultDrawing) {
        // A copy, so that the event changes the alignment of this cell only.
        TAlignment alignment = Alignment;
        if (OnGetAlignment) OnGetAlignment(*this, row, col, alignment);
        canvas.FillRect(rect);
        const std::string text = ExpandTabs(Cell(col, row));
        // The height of a fixed letter, not of the text, keeps the lines of a row level. In a 24
        // pixel row a height of 16 leaves 4 pixels above.
        const int height = canvas.TextHeight("W");
        vqplatform::TRect box = rect;
        box.Top = rect.Top + (rect.Height() - height) / 2;
        box.Bottom = box.Top + height;
        box.Left += 2;
        box.Right -= 2;
        // A canvas that does not paint through Qt gives no painter; the text is then drawn by the
        // canvas alone, without clipping and without figurine glyphs.
        auto* painterCanvas = dynamic_cast<vqplatform::TPainterCanvas*>(&canvas);
        QPainter* painter = painterCanvas ? painterCanvas->Painter() : nullptr;
        if (!text.empty() && !box.Empty() && painter != nullptr &&
            vqplatform::FontKindOf(canvas.Font.Name) == vqplatform::TFontKind::Figurine) {
            // The figurine font's codes are drawn as their glyphs.
            const Qt::Alignment h = alignment == TAlignment::taRightJustify ? Qt::AlignRight
                                    : alignment == TAlignment::taCenter     ? Qt::AlignHCenter
                                                                            : Qt::AlignLeft;
            painter->save();
            painter->setClipRect(box.ToQRect());
            painter->setFont(vqplatform::FontOf(canvas.Font));
            painter->setPen(QColor::fromRgb(canvas.Font.Color));
            painter->drawText(box.ToQRect(), static_cast<int>(h | Qt::AlignVCenter),
                              vqplatform::FigurineText(text));
            painter->restore();
        } else if (!text.empty() && !box.Empty()) {
            const int width = canvas.TextWidth(text);
            // Text wider than the box gets a start left of it when right-aligned or centred, and
            // the clipping cuts it there. With a box of 76 and a text of 20 pixels, centring moves
            // it 28 to the right.
            const int x = alignment == TAlignment::taRightJustify ? box.Right - width
                          : alignment == TAlignment::taCenter     ? box.Left + (box.Width() - width) / 2
                                                                  : box.Left;
            if (painter) painter->setClipRect(box.ToQRect());
            const vqplatform::TBrush brush = canvas.Brush;
            // A clear brush lets the text go over the filled cell without a background of its own;
            // the cell's brush is put back afterwards.
            canvas.Brush.Style = vqplatform::TBrushStyle::bsClear;
            canvas.TextOut(x, box.Top, text);
            canvas.Brush = brush;
            // The clip is narrower than the cell and would cut off the raised edge drawn below.
            if (painter) painter->setClipping(false);
        }
    } else {
        canvas.FillRect(rect);
    }
    if (Grid3D && VertLines && HorzLines) {
        canvas.Pen = vqplatform::TPen{vqplatform::SystemColor(14), 1, vqplatform::TPenStyle::psSolid,
                                      vqplatform::TPenMode::pmCopy};
        // One stroke goes up the left side and along the top. It starts a pixel above the bottom
        // row, which keeps the cell's colour.
        canvas.MoveTo(rect.Left, rect.Bottom - 2);
        canvas.LineTo(rect.Left, rect.Top);
        canvas.LineTo(rect.Right - 1, rect.Top);
    }
}

}  // namespace vqclient
