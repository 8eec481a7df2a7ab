// Makes the piece on one board square blink: each timer tick hides or shows
// it through TBoardGrid::SetPiece, so a blink is two ticks and two change
// events, and the piece ends visible.
#pragma once

#include <cstdint>

#include "chess/CommonX.h"
#include "platform/TTimer.h"

namespace vqviews {

class TBoardGrid;

class TBlinkBoardCell {
public:
    TBlinkBoardCell();

    // Blinks the square `count` times, a tick every `interval` ms. A running
    // blink is stopped first (its piece put back), so the piece remembered is
    // never the hidden empty square. A count below 1 blinks nothing.
    void Start(TBoardGrid& board, int file, int rank, int interval, int count);
    // When running: the piece back, the timer stopped.
    void Stop();
    // One tick: hide or show the piece.
    void Step();

    bool Running() const { return timer_.Enabled(); }
    bool Shown() const { return shown_; }
    int BlinksLeft() const { return left_; }
    vqplatform::TTimer& Timer() { return timer_; }

private:
    void Restore();

    TBoardGrid* board_ = nullptr;
    std::uint8_t file_ = 0;
    std::uint8_t rank_ = 0;
    vqchess::TPoint point_{};
    bool shown_ = true;
    std::uint16_t piece_ = 0;
    std::uint16_t left_ = 0;
    vqplatform::TTimer timer_;
};

}  // namespace vqviews
