// Layout, painting, selection and input of the styled-text view.
#include "views/TBStyledText.h"

#include <QDebug>
#include <QSignalBlocker>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "base/Text.h"
#include "chess/EChessInvalid.h"
#include "chess/TextStyles.h"
#include "platform/FigurineCodec.h"
#include "platform/SystemColors.h"
#include "platform/TMessageLink.h"
#include "platform/TResourceStore.h"
#include "views/StyledTextRenderer.h"
#include "views/TBitmapCache.h"

namespace vqviews {

using vqplatform::TCanvas;
using vqplatform::TColor;

namespace {

// Lays a linked list of nodes out in rows, paints the visible rows and turns mouse and keys into a
// selected move. PlaceNode passes a node to the routine for its type, which stores its x range and
// adds it to the current row. A row is the span of the list from First to Last, so rows must not
// outlive their nodes. FinishLayout then trims, counts and syncs the scroll bar. Painting and hit
// tests read the stored positions from topRow_ down, and input leads to SelectAddress, which
// scrolls and informs the handlers and the main window.
constexpr std::size_t kRowBlock = 1000;
constexpr int kDiagramStyle = 8;

bool IsDiagram(const TTextNode& n) {
    return n.Type == ntDiagramAfter || n.Type == ntDiagramBefore;
}

// Nodes that take a place in a row.
bool IsPlaced(const TTextNode& n) {
    switch (n.Type) {
        case ntMove:
        case ntText:
        case ntAddressedText:
        case ntOpen:
        case ntClose:
        case ntDiagramAfter:
        case ntDiagramBefore:
            return n.HasText();
        case ntPicture:
            return n.Picture != nullptr;
        default:
            return false;
    }
}

// Piece `piece` (pawn .. king) of the generated piece art, scaled to a
// square of `cell` pixels, its mask colour transparent; null without art.
const QImage& DiagramPiece(int piece, bool black, int cell) {
    // One set of twelve images is kept per cell size, so the scaling is done once and later paints
    // only look it up.
    static std::map<int, std::array<QImage, 12>> cache;
    auto it = cache.find(cell);
    if (it == cache.end()) {
        std::array<QImage, 12> images;
        // Takes the smallest strip not below the cell, so art is normally shrunk: a cell of 20
        // uses the 24 strip. Above 48 the largest strip is enlarged.
        constexpr int kStripSizes[] = {14, 18, 24, 32, 40, 48};
        int size = 48;
        for (int s : kStripSizes)
            if (s >= cell) {
                size = s;
                break;
            }
        QImage strip = vqplatform::Resources().LoadImage("PIECES_" + std::to_string(size));
        if (!strip.isNull()) {
            // The mask is removed by writing pixels with alpha 0, which needs a format with an
            // alpha channel.
            strip = strip.convertToFormat(QImage::Format_ARGB32);
            for (int k = 0; k < 12; ++k) {
                // Strip position 6 is passed over: the first six images come from 0 to 5, the
                // other six from 7 to 12.
                int index = k < 6 ? k : k + 1;
                QImage one = strip.copy(index * size, 0, size, size);
                // The mask goes before the smooth scaling, which would otherwise blend its colour
                // into the piece's edges.
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x)
                        if ((one.pixel(x, y) & 0xFFFFFF) == (kPieceMaskColor & 0xFFFFFF))
                            one.setPixel(x, y, 0);
                images[static_cast<std::size_t>(k)] =
                    one.scaled(cell, cell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
        }
        // Missing art is stored too, as null images, so a failed load is not tried again for this
        // size.
        it = cache.emplace(cell, std::move(images)).first;
    }
    return it->second[static_cast<std::size_t>(black ? 6 + piece : piece)];
}

// A canvas for measuring only.
vqplatform::TRecordingCanvas& MeasureCanvas() {
    static vqplatform::TRecordingCanvas canvas;
    return canvas;
}

}  // namespace

TBStyledText::TBStyledText() : Color(vqplatform::ColorFromRef(vqplatform::clBtnFaceRef)) {
    rows_.reserve(kRowBlock);
    if (!Widget()) return;
    Widget()->setFocusPolicy(Qt::StrongFocus);
    scrollBar_ = new QScrollBar(Qt::Vertical, Widget());
    // The bar takes no focus, so the arrow and page keys stay with the view.
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    // The bar is also the context object, so the connection ends with it.
    QObject::connect(scrollBar_, &QScrollBar::valueChanged, scrollBar_,
                     [this](int value) { SetTopRow(value); });
    SyncScrollBar();
}

TBStyledText::~TBStyledText() = default;

// ---- rows

TTextRow& TBStyledText::CurrentRow() {
    // Makes a row when none is current, so the placement routines can rely on getting one.
    if (curRow_ < 0 || curRow_ >= RowCount()) NewRow();
    return *rows_[static_cast<std::size_t>(curRow_)];
}

void TBStyledText::ResetRows() {
    FreeRows();
    curRow_ = -1;
    // The first row starts at the left, whatever the last layout ended with.
    indent_ = 0;
    NewRow();
    headerRows_ = footerRows_ = 0;
}

void TBStyledText::FreeRows() {
    rows_.clear();
    curRow_ = -1;
}

void TBStyledText::TruncateRows(int n) {
    if (n < RowCount()) rows_.resize(static_cast<std::size_t>(std::max(n, 0)));
    if (curRow_ >= RowCount()) curRow_ = RowCount() - 1;
}

void TBStyledText::NewRow() {
    // An empty current row is used again with the new indent, so several breaks in a row do not
    // pile up empty rows.
    if (curRow_ >= 0 && curRow_ < RowCount() && rows_[static_cast<std::size_t>(curRow_)]->NodeCount == 0) {
        rows_[static_cast<std::size_t>(curRow_)]->Indent = indent_;
        return;
    }
    auto row = std::make_unique<TTextRow>();
    row->Indent = indent_;
    row->Height = vqchess::StyleLineHeight;
    ++curRow_;
    // Room grows by whole blocks: 1000 full rows reserve 2000.
    if (rows_.size() == rows_.capacity()) rows_.reserve((rows_.size() / kRowBlock + 1) * kRowBlock);
    // While inserting, the row goes right behind the current one, whose index was raised above;
    // otherwise it goes to the end and becomes current there.
    if (inserting_)
        rows_.insert(rows_.begin() + curRow_, std::move(row));
    else {
        curRow_ = RowCount();
        rows_.push_back(std::move(row));
    }
}

void TBStyledText::NextRowSlot() {
    NewRow();
}

// Nodes must be added in list order, since readers walk a row from First through Next to Last.
// Nodes without a place may lie between and are not counted. The gap stays outside XEnd and is
// used by the next node.
void TBStyledText::AddToRow(TTextNode* node, int x, int width, int gap) {
    TTextRow& row = CurrentRow();
    node->XStart = x;
    node->XEnd = x + width;
    node->Gap = static_cast<std::uint16_t>(gap);
    if (row.NodeCount == 0) row.First = node;
    row.Last = node;
    ++row.NodeCount;
}

void TBStyledText::PlaceTextNode(TTextNode* node) {
    int width = 0;
    std::uint8_t gap = 0;
    MeasureStyledText(MeasureCanvas(), node->Text, width, gap);
    TTextRow* row = &CurrentRow();
    int x = row->NodeCount ? row->Last->XEnd + row->Last->Gap : row->Indent;
    // With 400 usable pixels, a node of 50 at x 380 would end at 430 and wraps. On an empty row
    // NewRow changes nothing, so a node wider than the view is placed there and runs over.
    if (UsableWidth() < x + width) {
        // Only a row ended by wrapping is justified; one ended by a break keeps its ragged right
        // side.
        JustifyRow(*row);
        NewRow();
        row = &CurrentRow();
        x = row->Indent;
    }
    AddToRow(node, x, width, gap);
    row->Height = vqchess::StyleLineHeight;
    row->Baseline = vqchess::StyleLineAscent;
}

void TBStyledText::PlaceBracketNode(TTextNode* node) {
    int width = 0;
    std::uint8_t gap = 0;
    MeasureStyledText(MeasureCanvas(), node->Text, width, gap);
    TTextRow* row = &CurrentRow();
    std::string_view trimmed = vqbase::Trim(node->Text, vqbase::Blanks::Spaces);
    char lastChar = trimmed.empty() ? '\0' : trimmed.back();
    int x;
    // Closing signs stick to the node before them, without its gap and without a width check, so
    // they do not start a row by themselves.
    if (lastChar == ')' || lastChar == ';' || lastChar == ']' || lastChar == '}') {
        x = row->NodeCount ? row->Last->XEnd : row->Indent;
    } else {
        x = row->NodeCount ? row->Last->XEnd + row->Last->Gap : row->Indent;
        // Asks for four times the width so that an opening bracket is not left alone at a row's
        // end. With 400 usable, a width of 5 at x 385 needs 405 and wraps.
        if (UsableWidth() < x + 4 * width) {
            JustifyRow(*row);
            NewRow();
            row = &CurrentRow();
            x = row->Indent;
        }
    }
    AddToRow(node, x, width, gap);
    row->Height = vqchess::StyleLineHeight;
    row->Baseline = vqchess::StyleLineAscent;
    if (node->Type == ntOpen) row->Flags |= 1;
    if (node->Type == ntClose) row->Flags |= 2;
}

void TBStyledText::PlaceDiagramNode(TTextNode* node) {
    const TFontStyleMetrics& m = StyleMetrics(kDiagramStyle);
    // One line of the board is a frame sign, eight squares and a frame sign. In a diagram font
    // with a cell of 20 that is 200 pixels, and ten such lines give the height.
    int width = m.Width("I") + 8 * m.Width("!") + m.Width("J");
    int height = 10 * m.Height;
    TTextRow* row = &CurrentRow();
    int x = row->NodeCount ? row->Last->XEnd : 0;
    if (UsableWidth() < x + width) {
        NewRow();
        row = &CurrentRow();
        x = 0;
    }
    AddToRow(node, x + kIndentStep, width, 0);
    row->Height = height;
    row->Baseline = 0;
}

void TBStyledText::PlacePictureNode(TTextNode* node) {
    if (node->Type != ntPicture || !node->Picture) return;
    int width = node->Picture->Width();
    TTextRow* row = &CurrentRow();
    int x = row->NodeCount ? row->Last->XEnd : 0;
    if (UsableWidth() < x + width) {
        NewRow();
        row = &CurrentRow();
        x = 0;
    }
    AddToRow(node, x + kIndentStep, width, 0);
    row->Height = node->Picture->Height();
    row->Baseline = 0;
}

void TBStyledText::JustifyRow(TTextRow& row) {
    if (!Justify || row.NodeCount < 2) return;
    int free = UsableWidth() - row.Last->XEnd;
    // A row that already reaches the edge or passes it is left alone, so nodes are not pushed
    // together.
    if (free <= 0) return;
    // The k-th node moves by k × free ÷ (count − 1), so the last one ends at
    // the usable width.
    std::int64_t spaces = row.NodeCount - 1;
    std::int64_t k = 0;
    for (TTextNode* n = row.First; n; n = n->Next) {
        if (!IsPlaced(*n)) {
            if (n == row.Last) break;
            continue;
        }
        // Multiplying before dividing spreads the rounding: 10 free pixels over four nodes give
        // shifts of 0, 3, 6 and 10.
        int shift = static_cast<int>(k * free / spaces);
        n->XStart += shift;
        n->XEnd += shift;
        ++k;
        if (n == row.Last) break;
    }
}

void TBStyledText::CenterRow(TTextRow& row) {
    // Only a row with a single node is centred. With 401 usable pixels, a node of 100 moves by
    // 150.
    if (row.NodeCount >= 2 || !row.First) return;
    int shift = (UsableWidth() - 1 - (row.First->XEnd - row.First->XStart)) / 2;
    if (shift > 0) {
        row.First->XStart += shift;
        row.First->XEnd += shift;
    }
}

TTextNode* TBStyledText::RowFirstNode(int index) const {
    return index >= 0 && index < RowCount() ? rows_[static_cast<std::size_t>(index)]->First : nullptr;
}

void TBStyledText::PlaceNode(TTextNode* node) {
    // Set before anything is placed, so a row opened by this node starts at the node's own level.
    indent_ = node->Level * kIndentStep;
    switch (node->Type) {
        case ntBreak:
        case ntHeader:
        case ntFooter:
            NewRow();
            break;
        case ntMove:
        case ntText:
            if (node->HasText()) PlaceTextNode(node);
            break;
        case ntPicture:
        case ntBaselinePicture:
            PlacePictureNode(node);
            break;
        case ntDiagramAfter:
        case ntDiagramBefore:
            if (node->HasText()) PlaceDiagramNode(node);
            break;
        case ntAddressedText:
        case ntOpen:
        case ntClose:
            if (node->HasText()) PlaceBracketNode(node);
            break;
        default:
            break;
    }
}

void TBStyledText::FinishLayout() {
    // Assistive tools (and the end-to-end tests) read the words as text:
    // the nodes' characters without their style switches.
    std::string words;
    // The cast to unsigned matters: where char is signed, characters from 0x80 up would be
    // negative and drop out with the control bytes.
    for (const TTextNode* n = nodes_.First(); n; n = n->Next)
        for (const char c : n->Text)
            if (static_cast<unsigned char>(c) >= 0x20) words += c;
    Widget()->setAccessibleDescription(vqplatform::FigurineText(words));
    while (!rows_.empty() && rows_.back()->NodeCount == 0) rows_.pop_back();
    // Popping the empty rows may have removed the current one.
    if (curRow_ >= RowCount()) curRow_ = RowCount() - 1;
    CountHeaderFooterRows();
    row_ = std::clamp(row_, 0, std::max(RowCount() - 1, 0));
    topRow_ = std::clamp(topRow_, 0, std::max(RowCount() - 1, 0));
    SyncScrollBar();
    Invalidate();
}

void TBStyledText::CountHeaderFooterRows() {
    headerRows_ = footerRows_ = 0;
    if (rows_.empty()) return;
    TTextNode* header = nullptr;
    TTextNode* footer = nullptr;
    for (TTextNode* n = nodes_.First(); n; n = n->Next) {
        if (n->Type == ntHeader && !header) header = n;
        if (n->Type == ntFooter) footer = n;
    }
    // The first header and the last footer count. If the node after the header is in row 2, rows 0
    // and 1 are header rows.
    if (header && header->Next) headerRows_ = RowOfNode(header->Next);
    // With ten rows and the node before the footer in row 7, two footer rows remain.
    if (footer && footer->Prev) footerRows_ = std::max(RowCount() - RowOfNode(footer->Prev) - 1, 0);
}

void TBStyledText::Relayout() {
    layoutWidth_ = Width();
    laidOut_ = true;
    ResetRows();
    try {
        for (TTextNode* n = nodes_.First(); n; n = n->Next) PlaceNode(n);
    } catch (...) {
        // A half-built layout is thrown away and Paint shows only the background; the nodes stay,
        // and the caller still gets the exception.
        FreeRows();
        laidOut_ = false;
        Invalidate();
        throw;
    }
    FinishLayout();
}

// Appends rows for the node and all after it. It removes nothing, so the present rows must end
// before this node, or its followers would be placed twice.
void TBStyledText::LayoutFrom(TTextNode* node) {
    if (!node) return;
    // A break at the end of the last layout left an empty row, which FinishLayout dropped. Going
    // over the break again opens that row anew.
    if (node->Prev && node->Prev->Type == ntBreak) node = node->Prev;
    if (rows_.empty()) NewRow();
    curRow_ = RowCount() - 1;
    try {
        for (TTextNode* n = node; n; n = n->Next) PlaceNode(n);
    } catch (...) {
        FreeRows();
        laidOut_ = false;
        Invalidate();
        throw;
    }
    FinishLayout();
}

// Places the nodes from `from` to `to`, both included, behind row rowIndex and returns the last
// row used. A null `to`, or one that does not follow `from`, runs to the end of the list.
int TBStyledText::LayoutRange(TTextNode* from, TTextNode* to, bool newRowFirst, int rowIndex) {
    inserting_ = true;
    // -1 stands for the place before the first row: NewRow then raises it to 0 and inserts at the
    // front.
    curRow_ = std::clamp(rowIndex, -1, RowCount() - 1);
    try {
        // A row started here takes the indent of its first node.
        if (from) indent_ = from->Level * kIndentStep;
        if (from == nodes_.First() || newRowFirst || curRow_ < 0) NewRow();
        for (TTextNode* n = from; n; n = n->Next) {
            indent_ = n->Level * kIndentStep;
            // A break that ends the list opens no row, as nothing would follow in it.
            if ((n->Type == ntBreak || n->Type == ntFooter) && n != nodes_.Last())
                NewRow();
            else if (n->Type == ntHeader)
                NextRowSlot();
            else if (n->Type != ntBreak && n->Type != ntFooter)
                PlaceNode(n);
            if (n == to) break;
        }
    } catch (...) {
        // Must be reset on this way out as well; later layouts would otherwise insert rows where
        // they should append.
        inserting_ = false;
        FreeRows();
        laidOut_ = false;
        Invalidate();
        throw;
    }
    // A break at the end of the range leaves an empty row in the middle of the view, which the
    // trimming at the end would not reach.
    if (curRow_ >= 0 && curRow_ < RowCount() && rows_[static_cast<std::size_t>(curRow_)]->NodeCount == 0) {
        rows_.erase(rows_.begin() + curRow_);
        --curRow_;
    }
    while (!rows_.empty() && rows_.back()->NodeCount == 0) rows_.pop_back();
    inserting_ = false;
    CountHeaderFooterRows();
    topRow_ = std::clamp(topRow_, 0, std::max(RowCount() - 1, 0));
    SyncScrollBar();
    Invalidate();
    return curRow_;
}

// Removes the n rows before `end`: end 5 and n 2 take out rows 3 and 4. Both values are clamped,
// so asking for too much removes just what is there.
void TBStyledText::DeleteRows(int end, int n) {
    end = std::clamp(end, 0, RowCount());
    n = std::clamp(n, 0, end);
    rows_.erase(rows_.begin() + (end - n), rows_.begin() + end);
    // A current row behind the gap moves up with its row. One inside it becomes the row before the
    // gap, here 2, or -1 when the gap starts at row 0.
    if (curRow_ >= end)
        curRow_ -= n;
    else if (curRow_ >= end - n)
        curRow_ = end - n - 1;
}

TTextNode* TBStyledText::FindMoveRow(std::int32_t address, int& row) const {
    for (int r = 0; r < RowCount(); ++r) {
        const TTextRow& tr = *rows_[static_cast<std::size_t>(r)];
        for (TTextNode* n = tr.First; n; n = n->Next) {
            // Only moves count here; texts and brackets may carry the same address without being
            // found.
            if (n->Type == ntMove && n->Address == address && IsPlaced(*n)) {
                row = r;
                return n;
            }
            if (n == tr.Last) break;
        }
    }
    return nullptr;
}

// Finds the row by line number and needs these to rise along the list. A row from 10 to 14 holds
// node 12 even if that node takes no place itself. Null gives the selected row, and a node behind
// all rows the last one.
int TBStyledText::RowOfNode(const TTextNode* node) const {
    if (!node) return selRow_;
    for (int r = 0; r < RowCount(); ++r) {
        const TTextRow& tr = *rows_[static_cast<std::size_t>(r)];
        if (!tr.First) continue;
        if (tr.First->LineNumber == node->LineNumber) return r;
        if (tr.First->LineNumber > node->LineNumber) return r;  // between rows: the following one
        // A footer counts to the row after the one whose range holds it, as far as there is one.
        if (node->LineNumber <= tr.Last->LineNumber)
            return node->Type == ntFooter ? std::min(r + 1, RowCount() - 1) : r;
    }
    return RowCount() - 1;
}

// ---- the grid

void TBStyledText::SetRow(int row) {
    if (rows_.empty()) return;
    const int top = topRow_;
    row_ = std::clamp(row, 0, RowCount() - 1);
    if (row_ < topRow_) topRow_ = row_;
    // Scrolls down until the rows from the top to the chosen one fit. With rows of 20 and a height
    // of 100, going from top 0 to row 7 stops at top 3. A row taller than the view ends as the top
    // row.
    while (topRow_ < row_) {
        int h = 0;
        for (int r = topRow_; r <= row_; ++r) h += rows_[static_cast<std::size_t>(r)]->Height;
        if (h <= Height()) break;
        ++topRow_;
    }
    Invalidate();
    // The bar and the hook are told only of a real move, after topRow_ has its final value.
    if (topRow_ != top) {
        SyncScrollBar();
        TopRowChanged();
    }
}

void TBStyledText::SetTopRow(int row) {
    row = std::clamp(row, 0, std::max(RowCount() - 1, 0));
    if (row == topRow_) return;
    topRow_ = row;
    SyncScrollBar();
    Invalidate();
    TopRowChanged();
}

void TBStyledText::SyncScrollBar() {
    if (!scrollBar_) return;
    // setRange can pull the bar's old value into the new range, and the signal would then call
    // SetTopRow in the middle of the update.
    const QSignalBlocker quiet(scrollBar_);
    scrollBar_->setGeometry(Width() - kScrollBarWidth, 0, kScrollBarWidth, Height());
    // The bar counts rows, not pixels, and lets the last row be scrolled to the top.
    scrollBar_->setRange(0, std::max(RowCount() - 1, 0));
    scrollBar_->setPageStep(rows_.empty() ? 1 : VisibleRowCount());
    scrollBar_->setValue(topRow_);
}

void TBStyledText::Resized() {
    SyncScrollBar();
}

int TBStyledText::VisibleRowCount() const {
    int h = 0, n = 0;
    for (int r = topRow_; r < RowCount(); ++r) {
        h += rows_[static_cast<std::size_t>(r)]->Height;
        if (h > Height()) break;
        ++n;
    }
    // At least 1, so the page keys still move on when a single row is taller than the view.
    return std::max(n, 1);
}

// Gives -1 above the view and below the last row, which callers must test before indexing.
int TBStyledText::RowAtY(int y) const {
    if (y < 0) return -1;
    int top = 0;
    for (int r = topRow_; r < RowCount(); ++r) {
        top += rows_[static_cast<std::size_t>(r)]->Height;
        if (y < top) return r;
    }
    return -1;
}

// ---- text

void TBStyledText::ClearText() {
    nodes_.Clear();
    // selNode_ points into the list just cleared, so the selection has to go with it; the same
    // holds for the rows freed next.
    ResetSelection();
    FreeRows();
    laidOut_ = false;
    headerRows_ = footerRows_ = 0;
    row_ = topRow_ = 0;
    SyncScrollBar();
    Invalidate();
}

void TBStyledText::ResetSelection() {
    selAddress_ = 1;
    selLine_ = 0;
    selIndent_ = 0;
    selRow_ = 0;
    selNode_ = nullptr;
}

// Cuts the text into one node per word, so that the layout can wrap between them. "e4-e5, ok"
// becomes "e4- ", "e5, " and "ok ".
void TBStyledText::AddMarkupText(std::uint8_t tag, std::string_view text, std::int32_t address) {
    std::uint8_t style = 4;
    bool highlight = false;
    bool emphasis = false;
    std::string word;
    auto blank = [&] { return word.find_first_not_of(' ') == std::string::npos; };
    auto append = [&](std::uint8_t s, bool trailingBlank) {
        // A word before a line break gets no blank; elsewhere one is added unless the word has it
        // already.
        if (trailingBlank && (word.empty() || word.back() != ' ')) word += ' ';
        nodes_.AppendStyled(vqchess::MakeStyledText(s, tag, word), address, ntText);
        word.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (!word.empty()) append(style, false);
            AddBreak();
            // A CR LF pair counts as one line end.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '~' && TildeOn) {
            // The word so far is closed in the old style before the switch; the mark itself is not
            // shown.
            if (!blank()) append(style, true);
            word.clear();
            highlight = !highlight;
            style = highlight ? 5 : 4;
        } else if (c == '|' && tag == 1) {
            if (!blank()) append(style, true);
            word.clear();
            emphasis = !emphasis;
            style = emphasis ? 7 : 4;
        } else if (c == ' ' || c == ',' || c == '-' || c == '.' || c == ';') {
            // Punctuation stays with the word before it, and the blanks that follow are skipped
            // because the node brings its own.
            if (c != ' ') word += c;
            if (!blank()) append(style, true);
            word.clear();
            while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
        } else {
            word += c;
        }
    }
    if (!blank()) append(style, true);
}

// ---- selection

void TBStyledText::SelectAddress(std::int32_t address) {
    int row = 0;
    TTextNode* node = FindMoveRow(address, row);
    // The old selection stays and comes back into view; only the main window hears that nothing
    // was found.
    if (!node) {
        SetRow(selRow_);
        vqplatform::SendToMainWindow(kMsgNoSelection, 0, 0);
        return;
    }
    // Selecting the same node again fires no handlers.
    if (node == selNode_ && row == selRow_) return;
    TTextNode* previous = selNode_;
    std::int32_t previousAddress = selAddress_;
    selRow_ = row;
    selNode_ = node;
    // Scrolls before MarkCaret runs, which measures from topRow_.
    SetRow(row);
    // The handler is given the old address, and selAddress_ still holds it, but selRow_ and
    // selNode_ are already the new ones.
    if (previous && OnDeselectLastItem) OnDeselectLastItem(this, previousAddress);
    selAddress_ = node->Address;
    selLine_ = node->LineNumber;
    selIndent_ = rows_[static_cast<std::size_t>(row)]->Indent;
    MarkCaret();
    Invalidate();
    AfterSelect(address);
    vqplatform::SendToMainWindow(kMsgSelectionChanged, 0, 0);
    ShowAddress(address);
    MarkAddress(address);
    if (OnSelectNewItem) OnSelectNewItem(this, node->Address);
    if (OnShowPosition) OnShowPosition(this, selAddress_);
}

void TBStyledText::MarkCaret() {
    // selRow_ can lie beyond the end after rows were removed.
    if (!selNode_ || selRow_ >= RowCount()) return;
    int y = 0;
    for (int r = topRow_; r <= selRow_ && r < RowCount(); ++r)
        y += rows_[static_cast<std::size_t>(r)]->Height;
    // y is the lower edge of the selected row, so in a tall row the caret stands on its lowest
    // line. With the row scrolled off above, y is 0 and the caret falls outside the view.
    caretPos_ = QPoint(CaretAfter ? selNode_->XEnd : selNode_->XStart, y - vqchess::StyleLineHeight);
}

// Moves only the caret; the selection and its handlers are not touched.
void TBStyledText::ShowCaretAt(std::int32_t address) {
    int row = 0;
    TTextNode* node = FindMoveRow(address, row);
    if (!node) return;
    int y = 0;
    for (int r = topRow_; r <= row; ++r) y += rows_[static_cast<std::size_t>(r)]->Height;
    caretPos_ = QPoint(CaretAfter ? node->XEnd : node->XStart, y - vqchess::StyleLineHeight);
    caretShown_ = true;
    Invalidate();
}

void TBStyledText::ToggleMoveMark() {
    if (!selNode_ || selNode_->Type != ntMove || selNode_->Text.size() < 3) return;
    // Flips one bit and keeps the others, so a second call takes the mark off again. The size test
    // above makes index 2 valid.
    selNode_->Text[2] = static_cast<char>(selNode_->Text[2] ^ 2);
    InvalidateRow(selRow_);
}

bool TBStyledText::HitTest(int x, int y, std::uint8_t& type, std::int32_t& address) const {
    if (!laidOut_ || nodes_.Count() == 0) return false;
    int row = RowAtY(y);
    if (row < 0) return false;
    const TTextRow& tr = *rows_[static_cast<std::size_t>(row)];
    bool first = true;
    for (TTextNode* n = tr.First; n; n = n->Next) {
        if (IsPlaced(*n)) {
            // Both ends belong to the node, but the gap behind it does not, unlike in MouseDown.
            bool inside = x >= n->XStart && x <= n->XEnd;
            // The first placed node of a row may have address 0; later ones need a positive
            // address.
            if (inside && (first ? n->Address >= 0 : n->Address > 0)) {
                type = n->Type;
                address = n->Address;
                return true;
            }
            first = false;
        }
        if (n == tr.Last) break;
    }
    return false;
}

// ---- input

void TBStyledText::ReportError(const std::exception& e) {
    // Only the first error is kept and logged. Painting meets the same bad node again and again
    // and would flood the log.
    if (errorCount_++ == 0) {
        lastError_ = e.what();
        qWarning("styled text: %s", e.what());
    }
}

void TBStyledText::TakeFocus() {
    SetFocus();
    // Covers the case that SetFocus has not reported the change by itself; a second report returns
    // at once in FocusChanged.
    if (!focused_) FocusChanged(true);
}

void TBStyledText::FocusChanged(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    caretShown_ = false;
    if (focused) MarkCaret();
    InvalidateRow(selRow_);
}

void TBStyledText::MouseDown(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) {
    if (!laidOut_ || nodes_.Count() == 0 || rows_.empty()) return;
    try {
        if (!focused_) {
            TakeFocus();
            vqplatform::SendToMainWindow(kMsgSelectionChanged, 0, 0);
        }
        int row = RowAtY(y);
        // Moves the grid row to the click for now; the paths that hit nothing set it back to the
        // selected row.
        if (row >= 0) SetRow(row);
        // The first press of a double click has already made the selection.
        if (button == vqplatform::TMouseButton::mbLeft && (shift & vqplatform::ssDouble)) return;
        if (row < 0) return;
        if (DragDropOn) {
            QPoint point(x, y);
            // The point lives on this stack frame, so the receiver must read it during the call
            // and not keep the address.
            vqplatform::SendToMainWindow(kMsgPressed, 0, reinterpret_cast<std::intptr_t>(&point));
        }
        if (button != vqplatform::TMouseButton::mbLeft) {
            SetRow(selRow_);
            return;
        }
        const TTextRow& tr = *rows_[static_cast<std::size_t>(row)];
        TTextNode* hit = nullptr;
        bool first = true;
        for (TTextNode* n = tr.First; n; n = n->Next) {
            if (IsPlaced(*n)) {
                TTextNode* next = n->Next;
                while (next && !IsPlaced(*next) && n != tr.Last) next = next->Next;
                // The gap after a node counts as part of it: with nodes at 10 to 40 and 45 to 70,
                // a click at 42 hits the first.
                int right = (n == tr.Last || !next) ? n->XEnd : next->XStart;
                if (x >= n->XStart && x < right && (first ? n->Address >= 0 : n->Address > 0)) {
                    hit = n;
                    break;
                }
                first = false;
            }
            if (n == tr.Last) break;
        }
        if (!hit) {
            SetRow(selRow_);
            return;
        }
        // Selecting comes first, so the commands posted below and the mark toggled with Alt refer
        // to the new selection.
        SelectAddress(hit->Address);
        if (hit->Type == ntMove && (shift & vqplatform::ssShift))
            vqplatform::PostToMainWindow(kMsgListCommand, 0, hit->Address);
        else if (hit->Type == ntMove && (shift & vqplatform::ssCtrl))
            vqplatform::PostToMainWindow(kMsgListCommand, 1, hit->Address);
        else if (hit->Type == ntText && !Quiet && hit->Address != kLabelAddress)
            vqplatform::PostToMainWindow(kMsgListCommand, 2, hit->HasText() ? hit->SwitchByte() : 1);
        if (shift & vqplatform::ssAlt) ToggleMoveMark();
    } catch (const vqchess::EChessInvalid& e) {
        // Errors in the text stop here and do not run out through Qt's event handling, which does
        // not support exceptions.
        ReportError(e);
    }
}

void TBStyledText::MouseMove(vqplatform::TShiftState shift, int x, int y) {
    if (!DragDropOn || dragging_) return;
    // The answer holds x in the low 16 bits and y in the high ones: 0x00320064 is x 100, y 50.
    auto answer = static_cast<std::uint32_t>(vqplatform::SendToMainWindow(kMsgPressPoint, 0, 0));
    int px = static_cast<int>(answer & 0xFFFF);
    int py = static_cast<int>(answer >> 16);
    // A drag starts at more than 5 pixels in either direction, so a slightly shaky click stays a
    // click.
    if ((shift & vqplatform::ssLeft) && (std::abs(x - px) > 5 || std::abs(y - py) > 5)) dragging_ = true;
}

bool TBStyledText::KeyDown(int key, vqplatform::TShiftState) {
    if (!laidOut_ || rows_.empty()) return false;
    try {
        // -1 means there is nowhere to go; the key still counts as handled.
        std::int32_t address = -1;
        switch (key) {
            case Qt::Key_PageUp:
            case Qt::Key_PageDown: {
                bool up = key == Qt::Key_PageUp;
                // Pages are counted from the selected row, not from the top one, and stop at the
                // first and last row.
                int target =
                    std::clamp(selRow_ + (up ? -VisibleRowCount() : VisibleRowCount()), 0, RowCount() - 1);
                address = nodes_.NearestAddress(up, RowFirstNode(target));
                break;
            }
            case Qt::Key_Left:
                if (selAddress_ - 1 >= 1) address = selAddress_ - 1;
                break;
            case Qt::Key_Right:
                // No upper limit is needed, since SelectAddress keeps the selection when the
                // address is not found.
                address = selAddress_ + 1;
                break;
            case Qt::Key_Up:
                // Up goes to the last node of the row above and Down to the first of the row
                // below, the neighbours in reading order.
                if (selRow_ > 0) address = rows_[static_cast<std::size_t>(selRow_ - 1)]->Last->Address;
                break;
            case Qt::Key_Down:
                if (selRow_ < RowCount() - 1)
                    address = rows_[static_cast<std::size_t>(selRow_ + 1)]->First->Address;
                break;
            default:
                return false;
        }
        if (address >= 0) SelectAddress(address);
    } catch (const vqchess::EChessInvalid& e) {
        ReportError(e);
    }
    return true;
}

// ---- painting

const vqplatform::TBitmap& TBStyledText::PaintRow(int row) {
    // Every row is drawn into the same bitmap, so the result holds only until the next call.
    const TTextRow& tr = *rows_[static_cast<std::size_t>(row)];
    int width = std::max(UsableWidth(), 1);
    if (rowBitmap_.Width() != width || rowBitmap_.Height() != std::max(tr.Height, 1))
        rowBitmap_.SetSize(width, std::max(tr.Height, 1));
    TCanvas& canvas = rowBitmap_.Canvas();
    canvas.Brush.Color = Color;
    canvas.Brush.Style = vqplatform::TBrushStyle::bsSolid;
    canvas.FillRect(vqplatform::Bounds(0, 0, width, rowBitmap_.Height()));
    try {
        DrawRow(canvas, row);
    } catch (const vqchess::EChessInvalid& e) {
        // Caught per row, so a bad node cuts short its own row and the others are still painted.
        ReportError(e);
    }
    return rowBitmap_;
}

void TBStyledText::DrawRow(TCanvas& canvas, int row) {
    const TTextRow& tr = *rows_[static_cast<std::size_t>(row)];
    for (TTextNode* n = tr.First; n; n = n->Next) {
        if (IsPlaced(*n)) {
            TColor back = Color;
            bool override = false;
            // The selected move is drawn in black on the selection colour; a marked one gets the
            // same background but keeps its own text colour.
            if (n->Type == ntMove && n->Address == selAddress_) {
                back = kSelectedBack;
                override = true;
            } else if (n->Type == ntMove && (n->SwitchByte() & 2)) {
                back = kSelectedBack;
            }
            if (IsDiagram(*n)) {
                DrawDiagram(canvas, *n, 0, tr.Height);
            } else if (n->Type == ntPicture || n->Type == ntBaselinePicture) {
                int top = n->Type == ntPicture ? tr.Baseline : tr.Baseline - n->Picture->Height();
                n->Picture->Draw(canvas, n->XStart, top);
            } else {
                const TFontStyleMetrics& m = StyleMetrics(vqchess::StyledTextStyle(n->Text));
                // Sets the styles of a row on one baseline: with baseline 15, an ascent of 12
                // starts at 3.
                int top = tr.Baseline - m.Ascent;
                DrawStyledText(n->XStart, top, n->Text, override,
                               vqplatform::MakeRect(n->XStart, top, n->XEnd, top + m.Height), back,
                               vqplatform::clBlack, canvas);
            }
        }
        if (n == tr.Last) break;
    }
}

void TBStyledText::DrawDiagram(TCanvas& canvas, const TTextNode& node, int top, int rowHeight) {
    const TFontStyleMetrics& m = StyleMetrics(kDiagramStyle);
    const vqchess::THtextStyle& style = vqchess::TextStyle(kDiagramStyle);
    TColor ink = vqplatform::ColorFromRef(style.Color);
    TColor paper = vqplatform::ColorFromRef(style.BackColor);
    int cell = m.Cell;
    // Lines are spaced by the row's height and columns by the font's cell.
    int step = rowHeight / 10;
    int right = node.XEnd;
    canvas.Pen.Color = ink;
    canvas.Pen.Width = 1;
    for (std::size_t i = 0; i < 100 && i < node.Text.size(); ++i) {
        int x = node.XStart + static_cast<int>(i % 10) * cell;
        int y = top + static_cast<int>(i / 10) * step;
        // A square that would pass the node's right edge is left out whole.
        if (x + cell > right) continue;
        auto c = static_cast<unsigned char>(node.Text[i]);
        vqplatform::TRect r = vqplatform::Bounds(x, y, cell, cell);
        canvas.Brush.Color = paper;
        if (c >= 'I' && c <= 'P') {
            // The frame: a line along the board's edge, corners joining them.
            canvas.FillRect(r);
            const int inner = x + cell - 1, lower = y + cell - 1;
            switch (c) {
                case 'I':
                    canvas.MoveTo(inner, y);
                    canvas.LineTo(inner, lower);
                    break;
                case 'J':
                    canvas.MoveTo(x, y);
                    canvas.LineTo(x, lower);
                    break;
                case 'K':
                    canvas.MoveTo(x, lower);
                    canvas.LineTo(inner, lower);
                    break;
                case 'L':
                    canvas.MoveTo(x, y);
                    canvas.LineTo(inner, y);
                    break;
                case 'M':
                    canvas.SetPixel(inner, lower, ink);
                    break;
                case 'N':
                    canvas.SetPixel(x, lower, ink);
                    break;
                case 'O':
                    canvas.SetPixel(x, y, ink);
                    break;
                default:
                    canvas.SetPixel(inner, y, ink);
                    break;
            }
            continue;
        }
        if (c < '!' || c > '@') continue;
        // The code is 4 times the piece, plus 2 for black, plus 1 for a dark square. '(' gives 7:
        // piece 1, black, on dark.
        int code = c - '!';  // 0..31 pieces, '?' 30, '@' 31
        // Above '8' there are no pieces, and of those signs only '@' is a dark square.
        bool dark = c == '@' || (c <= '8' && (code % 2) == 1);
        canvas.Brush.Color = dark ? vqplatform::MakeColor(168, 168, 168) : paper;
        canvas.FillRect(r);
        if (c <= '8') {
            const QImage& image = DiagramPiece(code / 4, (code % 4) >= 2, cell);
            // The images need a QPainter; another kind of canvas gets the squares without pieces.
            if (auto* pc = dynamic_cast<vqplatform::TPainterCanvas*>(&canvas);
                pc && pc->Painter() && !image.isNull())
                pc->Painter()->drawImage(x, y, image);
        }
    }
}

void TBStyledText::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush.Color = Color;
    canvas.Brush.Style = vqplatform::TBrushStyle::bsSolid;
    canvas.FillRect(vqplatform::Bounds(0, 0, Width(), Height()));
    if (!laidOut_ || rows_.empty()) return;
    int y = 0;
    for (int r = topRow_; r < RowCount() && y < Height(); ++r) {
        const vqplatform::TBitmap& b = PaintRow(r);
        // Copied at once, because the next PaintRow reuses the bitmap.
        canvas.Draw(0, y, b);
        if (r == selRow_ && selNode_) {
            if (focused_) {
                // Taken afresh from the row's real position, so the caret follows scrolling and
                // new layouts.
                caretPos_ = QPoint(CaretAfter ? selNode_->XEnd : selNode_->XStart,
                                   y + rows_[static_cast<std::size_t>(r)]->Height - vqchess::StyleLineHeight);
                caretShown_ = true;
            } else {
                caretShown_ = false;
            }
        }
        y += rows_[static_cast<std::size_t>(r)]->Height;
    }
    // Drawn after the rows, which would otherwise cover it.
    if (caretShown_ && focused_) {
        canvas.Brush.Color = vqplatform::clBlack;
        canvas.FillRect(vqplatform::Bounds(caretPos_.x(), caretPos_.y(), 2, vqchess::StyleLineHeight));
    }
    canvas.Brush.Color = vqplatform::ColorFromRef(vqplatform::kSystemColorFlag | 0);
    // Comes last and so covers a caret that reaches into the scroll bar's strip.
    canvas.FillRect(vqplatform::MakeRect(Width() - kScrollBarWidth, 0, Width(), Height()));
}

}  // namespace vqviews
