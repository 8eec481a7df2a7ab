// The visual game walker's board side: a line's position copied onto a board
// or into a position, a board cleared, the markers of a move shown, and the
// notation list stepped with its board one move back or on, the piece sliding
// and the step waiting after each move, optionally on to the start or end.
#pragma once

#include <string_view>

#include "chess/ObjPos.h"
#include "chess/TChessPosition.h"
#include "platform/TMouse.h"

namespace vqviews {

class TBoardGrid;
class TChessList;

// Stepping runs only while this is set; a handler that clears it stops a
// running step between two moves. False at start-up.
extern bool StepActive;

// Keys of StepListAndBoard (the platform's key codes).
int StepBackKey();
int StepOnKey();

// Every square of the board set to 0 (one change event per square that
// held something), the markers text emptied, the board repainted.
void ClearBoardGrid(TBoardGrid& board);
// The line's board onto the board's columns and rows; only changed squares
// repaint and raise events.
void LineToBoard(const vqchess::ObjPos& line, TBoardGrid& board);
// The same into a position of its own width and height, stored directly.
void LineToChessPosition(const vqchess::ObjPos& line, vqchess::TChessPosition& position);
// The line to the ply (at most its last ply + 1), then onto the board.
void ShowLinePlyOnBoard(vqchess::ObjPos& line, int ply, TBoardGrid& board);
// The markers text set; the game back on its current entry with the
// position before that move; the board repainted.
void ShowMarkersReplay(vqchess::ObjPos& game, TBoardGrid& board, std::string_view markersText);

// One move back (StepBackKey) or on (StepOnKey) in the list and on the
// board, the piece sliding at `speed`, then a wait of pause × 100 ms; with
// Ctrl in `flags` on to the start or the end. Messages are processed while
// it runs; a handler that frees the list or the board ends the step.
void StepListAndBoard(TChessList* list, TBoardGrid* board, int key, vqplatform::TShiftState flags, int speed,
                      int pause);
// From the current move on to the end of the line: the list focused when
// visible, its selection cleared, StepActive set for the run and cleared.
void StepForwardAnimated(TChessList* list, TBoardGrid* board, int speed, int pause);

}  // namespace vqviews
