// The notation list: attaching a game holder and a board, showing the
// selected move on the board, and the mouse (the text is built in
// TChessListText.cpp, the key commands are in TChessListKeys.cpp).
#include "views/TChessList.h"

#include <algorithm>

#include "chess/Squares.h"
#include "platform/TMessageLink.h"
#include "views/PiecePalettes.h"
#include "views/TBoardGrid.h"

namespace vqviews {

namespace {

using vqchess::TMoveCode;
using vqchess::VVQGamer;
using vqplatform::TShiftState;

constexpr std::uint8_t kKindMarkers = 15;
constexpr int kPointCursor = -500;

// Where the promotion choice of the lists stands.
int gPromotionLeft = 0;
// Kept outside the class because the promotion callback receives just the colour. The list
// attached last decides the place.
int gPromotionTop = 0;

int ListPromotionCallback(int white) {
    return PromotionIndexOfCode(SelectPromotionPiece(nullptr, gPromotionLeft, gPromotionTop, white != 0));
}

// Each black code is the white one divided by 256, as 8192 and 32 show, and types 3 and 7 share a
// code. The tables have eight entries, so KindType must stay within 0..7 for what IsPieceValue
// accepts.
std::uint16_t GridCode(int value) {
    static constexpr std::uint16_t white[] = {0, 8192, 4096, 2048, 1024, 512, 256, 1024};
    static constexpr std::uint16_t black[] = {0, 32, 16, 8, 4, 2, 1, 4};
    if (!vqchess::IsPieceValue(value)) return 0;
    const int type = vqchess::KindType(value);
    return (value & vqchess::BlackBit) ? black[type] : white[type];
}

}  // namespace

TChessList::TChessList() = default;

TChessList::~TChessList() = default;

void TChessList::SetStartPosAlwaysVisible(bool on) {
    startPosAlwaysVisible_ = on;
    // Switching the option off leaves the game's start selection as it is.
    if (on && Game()) Game()->SetStartSelected(true);
}

void TChessList::Attach(bool application, std::unique_ptr<EstimationGamer> holder, TBoardGrid* board) {
    application_ = application;
    // The previous holder is destroyed here, so a holder pointer obtained before this call must
    // not be used after it.
    holder_ = std::move(holder);
    if (holder_) holder_->ResetCachedValues();
    board_ = board;
    if (board_) {
        board_->AutoRedraw = true;
        boardLeft_ = board_->Left();
        boardTop_ = board_->Top();
    }
    // The board's place is read once, at attaching. Without a board the values of an earlier one
    // remain in use.
    gPromotionLeft = boardLeft_;
    gPromotionTop = boardTop_;
    vqchess::SetPromotionCallback(&ListPromotionCallback);
}

void TChessList::SendCommand(std::int32_t sub, std::int32_t arg) {
    if (application_) vqplatform::SendToMainWindow(kMsgListCommand, static_cast<std::uintptr_t>(sub), arg);
}

void TChessList::ForgetMark() {
    // The square is redrawn while its number is still known; the reset follows even when there is
    // no board to redraw.
    if (markedSquare_ >= 0 && board_)
        board_->RedrawSquare({vqchess::SquareFile(markedSquare_), vqchess::SquareRank(markedSquare_)});
    markedSquare_ = -1;
}

// ---- showing the selection

void TChessList::ShowAddress(std::int32_t address) {
    VVQGamer* game = Game();
    // A non-null game also means that holder_ is set, which the CachedValues write below relies
    // on.
    if (address == kLabelAddress || !game) return;
    VVQGamer& g = *game;
    int markersEntry = 0;
    if (address == 0) {
        g.GoToStart();
        g.SetStartSelected(true);
        shownEntry_ = 0;
        shownAfter_ = false;
    } else {
        // An address past the game, which a text node can carry, is brought back to the entry
        // before LastIndex.
        const int entry = std::min<int>(address, g.LastIndex() - 1);
        g.GoToIndex(entry, true);
        g.SetStartSelected(false);
        shownEntry_ = entry;
        shownAfter_ = true;
        markersEntry = entry;
    }
    holder_->CachedValues[0] = shownEntry_;
    SendCommand(6, address == 0 ? 0 : 1);
    if (!board_) return;
    std::string markers;
    if (const auto list = g.GetTextList(markersEntry, kKindMarkers); list && !list->empty())
        markers = list->front();
    // Markers left from the previously shown move also lead into the full redraw, since they have
    // to be cleared.
    const bool withMarkers = !markers.empty() || board_->HasMarkers();
    if (withMarkers) {
        board_->SetMarkersShow(true);
        if (markers.empty()) board_->ClearMarkers(3);
        // The 64 squares are set without redrawing in between and drawn by one Invalidate; the
        // earlier AutoRedraw value is put back, not simply true.
        const bool redraw = board_->AutoRedraw;
        board_->AutoRedraw = false;
        for (int rank = 0; rank < 8; ++rank)
            for (int file = 0; file < 8; ++file)
                board_->SetPiece(file, rank, GridCode(g.PieceAt(vqchess::MakeSquare(file, rank))));
        board_->AutoRedraw = redraw;
        board_->Invalidate();
        if (!markers.empty()) board_->SetMarkersText(markers);
    } else {
        for (int rank = 0; rank < 8; ++rank)
            for (int file = 0; file < 8; ++file) {
                const std::uint16_t code = GridCode(g.PieceAt(vqchess::MakeSquare(file, rank)));
                // Without markers just the squares that differ are set: two for a quiet move, four
                // for castling.
                if (board_->GetPiece(file, rank) != code) board_->SetPiece(file, rank, code);
            }
    }
}

void TChessList::MarkAddress(std::int32_t address) {
    VVQGamer* g = Game();
    if (!g || !board_ || address == kLabelAddress) return;
    // The ply comes from the game's cursor, not from the address, so the cursor has to stand on
    // that move already. From the start, ply 0, the move marked is ply 1.
    const int ply = address == 0 ? 0 : g->CurrentPly();
    if (ply + 1 > g->LastPly()) return;
    const TMoveCode next(g->Entry(g->PlyEntryIndex(ply + 1)));
    // A null move has no square to leave, so nothing is marked.
    if (vqchess::MoveIsNull(next)) return;
    markedSquare_ = vqchess::MoveFromSquare(next);
    board_->RedrawSquare({vqchess::SquareFile(markedSquare_), vqchess::SquareRank(markedSquare_)});
}

bool TChessList::IsLastAddress(std::int32_t address) {
    return holder_ && Game() && holder_->IsLastPlyAt(address);
}

void TChessList::AfterSelect(std::int32_t address) {
    if (holder_ && Game() && application_) {
        const bool variations = holder_->HasVariationsAt(address);
        const bool inside = holder_->HasMovesAt(address);
        SendCommand(10, 1);
        SendCommand(address == 0 ? 13 : 14, 0);
        SendCommand(3, variations ? 1 : 0);
        SendCommand(4, holder_->IsLastPlyAt(address) ? 1 : 0);
        SendCommand(5, inside || variations ? 1 : 0);
        SendCommand(7, inside ? 1 : 0);
    }
    // Outside the condition, so a mark also goes when no application is attached.
    ForgetMark();
}

void TChessList::TopRowChanged() {
    // The caret stays at the selected move when the rows scroll.
    if (HasFocus() && SelectedNode()) ShowCaretAt(SelectedAddress());
}

void TChessList::Resized() {
    TBStyledText::Resized();
    if (holder_ && relayoutOnResize_ && LaidOut() && Nodes().Count() > 0 &&
        UsableWidth() != Width() - kScrollBarWidth - 5)
        SetVariationDepth(depth_);
}

// ---- mouse

void TChessList::MouseMove(TShiftState shift, int x, int y) {
    std::uint8_t type = 0;
    std::int32_t address = 0;
    int cursor = 0;
    // The range is tested before HasVariationsAt, because a text node's address need not be an
    // entry of the game.
    if (HitTest(x, y, type, address) && (type == ntMove || type == ntText) && holder_ && Game() &&
        address > 0 && address < Game()->LastIndex() && holder_->HasVariationsAt(address))
        cursor = kPointCursor;
    SetCursor(cursor);
    TBStyledText::MouseMove(shift, x, y);
}

void TChessList::MouseDown(vqplatform::TMouseButton button, TShiftState shift, int x, int y) {
    // The view handles the press first, so the selected address read below is the one after the
    // click.
    TBStyledText::MouseDown(button, shift, x, y);
    if (button == vqplatform::TMouseButton::mbLeft && (shift & vqplatform::ssDouble)) {
        DblClick();
        return;
    }
    if (!DialogForm && holder_ && Game()) SendCommand(3, holder_->HasVariationsAt(SelectedAddress()) ? 1 : 0);
}

void TChessList::DblClick() {
    // A handler replaces the built-in action completely, and it is called even without a game.
    if (OnDblClick) {
        OnDblClick(*this);
        return;
    }
    if (!holder_ || !Game() || !holder_->HasVariationsAt(SelectedAddress())) return;
    // Ends the press that MouseDown passed to the view before the main window gets the command.
    MouseUp(vqplatform::TMouseButton::mbLeft, 0, 0, 0);
    SendCommand(0, SelectedAddress());
}

}  // namespace vqviews
