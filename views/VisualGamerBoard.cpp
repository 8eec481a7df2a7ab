// The walker's board routines and the stepping of a notation list with its
// board.
#include "views/VisualGamerBoard.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "chess/Squares.h"
#include "chess/TMoveCode.h"
#include "platform/TClock.h"
#include "views/TBoardGrid.h"
#include "views/TChessList.h"

namespace vqviews {

bool StepActive = false;

int StepBackKey() {
    return Qt::Key_Left;
}

int StepOnKey() {
    return Qt::Key_Right;
}

namespace {

using vqplatform::Clock;

// The list and the board of a step, noticed when a handler frees either
// while messages are processed (the widget goes with its control).
class TStepGuard {
public:
    TStepGuard(TChessList& list, TBoardGrid& board) : list_(list.Widget()), board_(board.Widget()) {}
    bool Alive() const { return !list_.isNull() && !board_.isNull(); }

private:
    QPointer<QWidget> list_;
    QPointer<QWidget> board_;
};

// Messages, then the test: true while the step may go on.
bool PassMessages(const TStepGuard& guard) {
    Clock().ProcessMessages();
    return guard.Alive() && StepActive;
}

// pause × 100 ms in slices of at most 10 ms, each after a message pass; false
// when the step is to end. The clock's time decides, and the slices are
// counted as well, so a clock that stands still ends the wait too.
bool Pause(int pause, const TStepGuard& guard) {
    const std::int64_t total = std::int64_t{std::max(pause, 0)} * 100;
    const std::int64_t end = Clock().Now() + total;
    std::int64_t slept = 0;
    while (slept < total) {
        if (!PassMessages(guard)) return false;
        const std::int64_t left = std::min(end - Clock().Now(), total - slept);
        if (left <= 0) break;
        const int slice = static_cast<int>(std::min<std::int64_t>(left, 10));
        Clock().Sleep(slice);
        slept += slice;
    }
    return true;
}

vqchess::TPoint PointOf(int square) {
    return {vqchess::SquareFile(square), vqchess::SquareRank(square)};
}

}  // namespace

void ClearBoardGrid(TBoardGrid& board) {
    const int width = board.Position().Width(), height = board.Position().Height();
    for (int rank = 0; rank < height; ++rank)
        for (int file = 0; file < width; ++file) board.SetPiece(file, rank, 0);
    board.SetMarkersText({});
    board.Invalidate();
}

void LineToBoard(const vqchess::ObjPos& line, TBoardGrid& board) {
    const int width = board.Position().Width(), height = board.Position().Height();
    for (int file = 0; file < width; ++file)
        for (int rank = 0; rank < height; ++rank)
            board.SetPiece(file, rank, vqchess::PieceTypeToCode(line.PieceAt(rank * 16 + file)));
}

void LineToChessPosition(const vqchess::ObjPos& line, vqchess::TChessPosition& position) {
    const int width = position.Width(), height = position.Height();
    for (int file = 0; file < width; ++file)
        for (int rank = 0; rank < height; ++rank)
            position.SetPiece(file, rank, vqchess::PieceTypeToCode(line.PieceAt(rank * 16 + file)));
}

void ShowLinePlyOnBoard(vqchess::ObjPos& line, int ply, TBoardGrid& board) {
    line.SelectPly(std::min(ply, line.LastPly() + 1));
    LineToBoard(line, board);
}

void ShowMarkersReplay(vqchess::ObjPos& game, TBoardGrid& board, std::string_view markersText) {
    board.SetMarkersText(markersText);
    // Locating an entry walks the blocks that hold it, however deep.
    const int entry = game.CurrentIndex();
    game.GoToStart();
    game.GoToIndex(entry, false);
    board.Invalidate();
}

void StepListAndBoard(TChessList* list, TBoardGrid* board, int key, vqplatform::TShiftState flags, int speed,
                      int pause) {
    if (list == nullptr || board == nullptr) return;
    const TStepGuard guard(*list, *board);
    for (;;) {
        board->AnimationSpeed = speed;
        if (list->Game() == nullptr || (key != StepBackKey() && key != StepOnKey())) return;
        if (!PassMessages(guard)) return;
        vqchess::VVQGamer* game = list->Game();
        if (game == nullptr) return;
        vqchess::TPoint from{}, to{};
        std::int32_t target = 0;
        if (key == StepBackKey()) {
            if (list->SelectedAddress() == list->StartAddress()) return;
            const vqchess::TMoveCode move = game->GetCurrentMove();
            from = PointOf(vqchess::MoveToSquare(move));
            to = PointOf(vqchess::MoveFromSquare(move));
            target = list->PreviousMoveAddress();
        } else {
            if (game->CurrentPly() >= game->LastPly()) return;
            game->GoToPly(game->CurrentPly() + 1, true);
            const vqchess::TMoveCode move = game->GetCurrentMove();
            from = PointOf(vqchess::MoveFromSquare(move));
            to = PointOf(vqchess::MoveToSquare(move));
            target = game->CurrentIndex();
        }
        board->AnimateMove(from, to);
        if (!guard.Alive()) return;
        // A stop asked for during the wait still shows the move just played
        // in the list, so the list and the board agree.
        const bool goOn = Pause(pause, guard);
        if (!guard.Alive()) return;
        list->SelectAddress(target);
        if (!goOn || (flags & vqplatform::ssCtrl) == 0) return;
        game = list->Game();
        if (game == nullptr) return;
        const bool more =
            key == StepBackKey() ? list->StartAddress() < target : game->CurrentPly() < game->LastPly();
        if (!more) return;
        list->Repaint();
        if (QWidget* w = list->Widget()) w->update();
    }
}

void StepForwardAnimated(TChessList* list, TBoardGrid* board, int speed, int pause) {
    if (list == nullptr) return;
    if (list->Widget() != nullptr && list->Widget()->isVisible()) list->TakeFocus();
    list->ClearSelection();
    StepActive = true;
    StepListAndBoard(list, board, StepOnKey(), vqplatform::ssCtrl, speed, pause);
    StepActive = false;
}

}  // namespace vqviews
