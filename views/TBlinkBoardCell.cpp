// The blinking board square.
#include "views/TBlinkBoardCell.h"

#include "views/TBoardGrid.h"

namespace vqviews {

// Blinks a piece by a timer: Start remembers square and piece, Step writes 0 and the piece in
// turn, and Stop puts the piece back if the timer still runs.
TBlinkBoardCell::TBlinkBoardCell() {
    timer_.OnTimer = [this] { Step(); };
}

void TBlinkBoardCell::Start(TBoardGrid& board, int file, int rank, int interval, int count) {
    Stop();
    if (count < 1) return;
    timer_.SetInterval(interval);
    board_ = &board;
    file_ = static_cast<std::uint8_t>(file);
    rank_ = static_cast<std::uint8_t>(rank);
    point_ = vqchess::TPoint{file, rank};
    piece_ = board.GetPiece(file, rank);
    left_ = static_cast<std::uint16_t>(count);
    shown_ = true;
    timer_.SetEnabled(true);
}

void TBlinkBoardCell::Step() {
    if (board_ == nullptr) return;
    board_->SetPiece(file_, rank_, shown_ ? 0 : piece_);
    board_->RedrawSquare(point_);
    shown_ = !shown_;
    // A blink counts once the piece is back. With a count of 2 the ticks hide, show, hide and
    // show, and the fourth stops the timer.
    if (shown_ && --left_ == 0) timer_.SetEnabled(false);
}

void TBlinkBoardCell::Stop() {
    if (!timer_.Enabled()) return;
    board_->SetPiece(file_, rank_, piece_);
    board_->RedrawSquare(point_);
    shown_ = true;
    left_ = 0;
    timer_.SetEnabled(false);
}

}  // namespace vqviews
