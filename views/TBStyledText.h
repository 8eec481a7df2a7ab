// The styled-text view: shows a node list as word-wrapped, justified rows of
// styled text, one row per grid row with its own height, painted through one
// reused row bitmap; lets the user select the moves, reports selections to
// its handlers and to the main window (messages 2033, 2035, 2040, 2041,
// 2053), and turns comment texts with simple markup into word nodes.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QScrollBar>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TBitmap.h"
#include "platform/TControl.h"
#include "views/TTextNodeList.h"

namespace vqviews {

class TBStyledText;

using TChessListEvent = std::function<void(TBStyledText* sender, std::int32_t selAddr)>;

// Messages to the main window.
inline constexpr std::uint32_t kMsgSelectionChanged = 2033;
inline constexpr std::uint32_t kMsgListCommand = 2035;
inline constexpr std::uint32_t kMsgPressPoint = 2040;
inline constexpr std::uint32_t kMsgPressed = 2041;
inline constexpr std::uint32_t kMsgNoSelection = 2053;

// The width of a vertical scroll bar and the indent of one level.
inline constexpr int kScrollBarWidth = 17;
inline constexpr int kIndentStep = 25;

// One text row. Its nodes run from First to Last along the list; NodeCount
// counts the placed ones (32-bit, so wide windows do not wrap it).
struct TTextRow {
    TTextNode* First = nullptr;
    TTextNode* Last = nullptr;
    std::uint32_t NodeCount = 0;
    std::int32_t Indent = 0;
    std::int32_t Height = 0;
    std::int32_t Baseline = 0;
    std::uint8_t Flags = 0;  // bit 0 an Open node, bit 1 a Close node
};

class TBStyledText : public vqplatform::TControl {
public:
    TBStyledText();
    ~TBStyledText() override;

    TChessListEvent OnDeselectLastItem;
    TChessListEvent OnSelectNewItem;
    TChessListEvent OnShowPosition;
    bool DragDropOn = true;
    // "~" in markup switches the highlight style.
    bool TildeOn = false;
    // Clicks on comment words send no message.
    bool Quiet = false;
    bool Justify = true;
    // The caret stands after the selected move.
    bool CaretAfter = true;

    TTextNodeList& Nodes() { return nodes_; }
    const TTextNodeList& Nodes() const { return nodes_; }
    bool LaidOut() const { return laidOut_; }
    int UsableWidth() const { return layoutWidth_ - kScrollBarWidth - 5; }

    // Rows.
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const TTextRow& RowAt(int index) const { return *rows_[static_cast<std::size_t>(index)]; }
    int HeaderRows() const { return headerRows_; }
    int FooterRows() const { return footerRows_; }
    // The grid's current and top rows; rows that fit from the top row on.
    int Row() const { return row_; }
    int TopRow() const { return topRow_; }
    void SetRow(int row);
    // Scrolls the rows so that the row is the top one, as the scroll bar does;
    // the current row stays.
    void SetTopRow(int row);
    // The control's vertical scroll bar: its value is the top row.
    QScrollBar* ScrollBar() const { return scrollBar_; }
    int VisibleRowCount() const;
    // The row under y, -1 below the last row.
    int RowAtY(int y) const;

    // Selection.
    std::int32_t SelectedAddress() const { return selAddress_; }
    int SelectedRow() const { return selRow_; }
    TTextNode* SelectedNode() const { return selNode_; }
    void SelectAddress(std::int32_t address);
    void ResetSelection();
    bool CaretShown() const { return caretShown_; }
    QPoint CaretPos() const { return caretPos_; }

    // Producing text.
    TTextNode* AppendStyled(std::string_view text, std::int32_t address, std::uint8_t type) {
        return nodes_.AppendStyled(text, address, type);
    }
    TTextNode* AppendText(std::string_view text, std::int32_t address, std::uint8_t type) {
        return nodes_.AppendText(text, address, type);
    }
    TTextNode* AppendObject(std::unique_ptr<TTextPicture> picture, std::int32_t address, std::uint8_t type) {
        return nodes_.AppendObject(std::move(picture), address, type);
    }
    TTextNode* InsertText(std::uint32_t line, std::string_view text, int levelMode, std::uint8_t type,
                          std::int32_t address) {
        return nodes_.InsertText(line, text, levelMode, type, address);
    }
    void AddBreak() { nodes_.AppendStyled({}, kBreakAddress, ntBreak); }
    void SetLevel(std::uint8_t level) { nodes_.SetLevel(level); }
    void IncLevel() { nodes_.IncLevel(); }
    void DecLevel() { nodes_.DecLevel(); }
    void ClearText();
    void AddMarkupText(std::uint8_t tag, std::string_view text, std::int32_t address);

    // Layout. A text with an invalid switch leaves the control not laid out
    // and the exception reaches the caller.
    void Relayout();
    void LayoutFrom(TTextNode* node);
    int LayoutRange(TTextNode* from, TTextNode* to, bool newRowFirst, int rowIndex);
    void DeleteRows(int end, int n);
    TTextNode* FindMoveRow(std::int32_t address, int& row) const;
    int RowOfNode(const TTextNode* node) const;
    TTextNode* RowFirstNode(int index) const;

    void ShowCaretAt(std::int32_t address);
    void ToggleMoveMark();
    bool HitTest(int x, int y, std::uint8_t& type, std::int32_t& address) const;

    // Input, as the widget delivers it (tests call them directly).
    void MouseDown(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;
    void MouseMove(vqplatform::TShiftState shift, int x, int y) override;
    // Ends a drag.
    void MouseUp(vqplatform::TMouseButton, vqplatform::TShiftState, int, int) override { dragging_ = false; }
    bool KeyDown(int key, vqplatform::TShiftState shift) override;
    void FocusChanged(bool focused) override;
    bool HasFocus() const { return focused_; }
    // Gives the control the focus.
    void TakeFocus();

    bool Dragging() const { return dragging_; }
    void EndDrag() { dragging_ = false; }
    // The first invalid-text failure met while painting or handling input,
    // and how many there were.
    const std::string& LastError() const { return lastError_; }
    int ErrorCount() const { return errorCount_; }

    // The grey of a selected or marked move.
    static constexpr vqplatform::TColor kSelectedBack = vqplatform::MakeColor(128, 128, 128);
    vqplatform::TColor Color = 0;

    // Paints row `row` into a bitmap of the usable width (the row bitmap).
    const vqplatform::TBitmap& PaintRow(int row);

protected:
    virtual void ResetRows();
    virtual void TruncateRows(int n);
    virtual void PlaceTextNode(TTextNode* node);
    virtual void PlacePictureNode(TTextNode* node);
    virtual void PlaceBracketNode(TTextNode* node);
    virtual void PlaceDiagramNode(TTextNode* node);
    virtual void NewRow();
    virtual void NextRowSlot();
    virtual void JustifyRow(TTextRow& row);
    virtual void CenterRow(TTextRow& row);
    virtual void FreeRows();
    virtual void ShowAddress(std::int32_t) {}
    virtual void MarkAddress(std::int32_t) {}
    virtual bool IsLastAddress(std::int32_t) { return false; }
    virtual void AfterSelect(std::int32_t) {}
    // The top row changed (scrolling, or the current row brought into view).
    virtual void TopRowChanged() {}
    void Resized() override;

    void Paint() override;

private:
    TTextRow& CurrentRow();
    void PlaceNode(TTextNode* node);
    void AddToRow(TTextNode* node, int x, int width, int gap);
    void FinishLayout();
    void CountHeaderFooterRows();
    void DrawRow(vqplatform::TCanvas& canvas, int row);
    void DrawDiagram(vqplatform::TCanvas& canvas, const TTextNode& node, int top, int rowHeight);
    void ReportError(const std::exception& e);
    void InvalidateRow(int) { Invalidate(); }
    void MarkCaret();
    // The scroll bar takes the rows' range, the top row and its place.
    void SyncScrollBar();

    TTextNodeList nodes_;
    std::vector<std::unique_ptr<TTextRow>> rows_;
    int curRow_ = -1;
    int indent_ = 0;
    bool inserting_ = false;
    bool laidOut_ = false;
    int layoutWidth_ = 0;
    int headerRows_ = 0;
    int footerRows_ = 0;
    int row_ = 0;
    int topRow_ = 0;
    int selRow_ = 0;
    TTextNode* selNode_ = nullptr;
    std::int32_t selAddress_ = 1;
    std::uint32_t selLine_ = 0;
    int selIndent_ = 0;
    bool focused_ = false;
    bool caretShown_ = false;
    QPoint caretPos_;
    bool dragging_ = false;
    std::string lastError_;
    int errorCount_ = 0;
    vqplatform::TBitmap rowBitmap_;
    QPointer<QScrollBar> scrollBar_;
};

}  // namespace vqviews
