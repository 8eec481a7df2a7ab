// What an exercise run asks of the window that shows it, as small interfaces
// by what they show: the board, the marks over it, the notation list, the
// messages, the panel texts, the buttons and window, the question panel, the
// dialogs and the contents trees. ExerciseView combines them; the main window
// implements it, tests use a recorder. Board cells are (file, rank) from
// (0, 0) = a1; piece codes are the board's (white pieces in bits 8..13,
// black ones in bits 0..5).
#pragma once

#include <cstdint>
#include <string>

#include "chess/CommonX.h"

namespace vqchess {
class TLine;
class VVQGamer;
}  // namespace vqchess

namespace vqschool {

class TCourseGameQuestion;
struct TContentsNode;
class TContentsModel;

// The buttons the run enables, disables or captions.
enum class RunButton : int {
    Play,      // btPlay
    NextMove,  // NextMoveBtn
    PrevMove,  // PrevMoveBtn
    Print,     // BtPrint
    Test,      // btTest
    Study,     // btStudy
    NextGame,  // NextGameBtn
    PrevGame,  // PrevGameBtn
    TestStop,  // TestStopBtn
    Count
};

// The two error pictures and the answer panel's pictures.
enum class RunPicture : int { Error1, Error2 };

// What the message button's "Show &variation" hands to the variation window.
struct TVariationRequest {
    vqchess::TLine* Exercise = nullptr;  // its cursor moves and is put back
    const vqchess::VVQGamer* Game = nullptr;
    int Variation = 0;
    bool Inverted = false;
    std::string Message;
};

// The board: pieces, animations, orientation and the dragged piece.
class ExerciseBoardView {
public:
    virtual ~ExerciseBoardView() = default;

    // An animation runs: the script timer's tick waits.
    virtual bool BoardBusy() const = 0;
    // Slides the piece on `from` to `to` (the to-square takes it, `from` empties).
    virtual void AnimateMove(vqchess::TPoint from, vqchess::TPoint to) = 0;
    virtual void SetPiece(vqchess::TPoint cell, std::int16_t code) = 0;
    virtual std::int16_t GetPiece(vqchess::TPoint cell) const = 0;
    // Milliseconds per king step of the next animations.
    virtual void SetAnimationTime(int stepTime) = 0;
    // The animation values of the options again.
    virtual void ApplyBoardAnimation() = 0;
    // The line goes to the ply (at most its last + 1) and the board shows it.
    virtual void ShowLinePlyOnBoard(vqchess::TLine& line, int ply) = 0;
    // Every cell empty, no markers.
    virtual void ClearBoardGrid() = 0;
    virtual void SetBoardEnabled(bool on) = 0;
    virtual void SetBoardInverted(bool on) = 0;
    virtual bool BoardInverted() const = 0;
    // The cursor of a dragged piece; 0 the normal cursor.
    virtual void SetDragCursor(std::int16_t code) = 0;
};

// The marks over the board: the markers text and a blinking cell.
class ExerciseMarksView {
public:
    virtual ~ExerciseMarksView() = default;

    // The board's markers text (empty: none).
    virtual void SetMarkersText(const std::string& text) = 0;
    // Sets the markers and replays the game up to its current move so that
    // animated markers show as they stood there.
    virtual void ShowMarkersReplay(vqchess::VVQGamer& game, const std::string& text) = 0;
    virtual void StartBlink(vqchess::TPoint cell, int count, int intervalMs) = 0;
    virtual void StopBlink() = 0;
    virtual bool Blinking() const = 0;
};

// The notation list over the walker's game.
class ExerciseNotationView {
public:
    virtual ~ExerciseNotationView() = default;

    // Rebuilds the whole list; with `nullDots` null moves print as "...".
    virtual void Rebuild(bool nullDots) = 0;
    // Rebuilds the list up to the game's current entry.
    virtual void RebuildTail() = 0;
    virtual void RebuildVariation(int first, int count) = 0;
    virtual void InsertMoveText(int count, int first, int index) = 0;
    virtual void SelectAddress(int entry) = 0;
    virtual void ScrollListToTop() = 0;
    virtual int ListEntryCount() const = 0;
    // The board follows the list's selection (on) or not.
    virtual void SetAutoRedraw(bool on) = 0;
    virtual void SetListEnabled(bool on) = 0;
    // The panel below the notation list.
    virtual void SetListPanelVisible(bool on) = 0;
};

// What the run says to the pupil: the message with its button, the error
// pictures and the answer panel.
class ExerciseMessagesView {
public:
    virtual ~ExerciseMessagesView() = default;

    virtual void ShowMessage(const std::string& text) = 0;
    virtual void HideMessage() = 0;
    virtual void ShowMessageButton(const std::string& caption) = 0;  // shown and focused
    virtual void HideMessageButton() = 0;
    virtual bool MessageButtonVisible() const = 0;
    virtual void SetPicture(RunPicture picture, bool visible) = 0;
    virtual bool PictureVisible(RunPicture picture) const = 0;
    // The answer panel with the good-answer or the bad-answer picture.
    virtual void ShowAnswer(bool good) = 0;
    virtual void HideAnswer() = 0;
};

// The panel texts: task, rating, clock, side to move, status bar, captions.
class ExercisePanelView {
public:
    virtual ~ExercisePanelView() = default;

    virtual void ShowTask(const std::string& text) = 0;
    virtual void HideTask() = 0;
    // The rating label; also the move picture's hint.
    virtual void SetRatingText(const std::string& text) = 0;
    virtual void SetMoveHint(const std::string& text) = 0;
    virtual void SetTimeText(const std::string& text) = 0;
    virtual void SetTimeVisible(bool on) = 0;
    virtual void ShowSideToMove(bool whiteToMove, bool whiteAtBottom) = 0;
    // The status bar shows points and errors.
    virtual void RepaintStatus(int points, int errors) = 0;
    // The window caption names the exercise.
    virtual void UpdateCaption(const std::string& exerciseName) = 0;
    // The button panel's caption.
    virtual void ClearPanelCaption() = 0;
};

// The buttons, the options panel and the window itself.
class ExerciseControlsView {
public:
    virtual ~ExerciseControlsView() = default;

    virtual void SetButtonEnabled(RunButton button, bool on) = 0;
    virtual bool ButtonEnabled(RunButton button) const = 0;
    virtual void SetButtonCaption(RunButton button, const std::string& caption) = 0;
    // The options panel; `greyed` while a test runs.
    virtual void SetOptionsPanelEnabled(bool on, bool greyed) = 0;
    virtual void SetGame5x5Visible(bool on) = 0;
    // A running animation of the list stops ("&Animate" again).
    virtual void StopAnimation() = 0;
    // Pending window messages run.
    virtual void ProcessMessages() = 0;
    virtual void CloseWindow() = 0;
};

// The question panel.
class ExerciseQuestionView {
public:
    virtual ~ExerciseQuestionView() = default;

    virtual void ShowQuestion(TCourseGameQuestion& question) = 0;
    virtual bool QuestionVisible() const = 0;
    virtual bool QuestionAnswered() const = 0;
    virtual void HideQuestion() = 0;
};

// The dialogs the run opens.
class ExerciseDialogsView {
public:
    virtual ~ExerciseDialogsView() = default;

    // The pupil sets up a position of his own; false when cancelled.
    // `computerFirst`: the pupil chose Black on the starting position, the
    // program moves first.
    virtual bool SetUpPosition(vqchess::TLine& line, bool& computerFirst) = 0;
    // The set-up question: the attempts code (1000 or above 8 a failure,
    // else the wrong attempts) and the target placement.
    virtual int AskSetUpPosition(vqchess::TLine& line, std::string& placement) = 0;
    virtual void ShowVariation(const TVariationRequest& request) = 0;
    // The promotion piece: 1 knight, 2 bishop, 3 rook, 4 queen.
    virtual int ChoosePromotion(bool white) = 0;
    // The pupil's record could not be written at the end of an exercise
    // (the reason); the result stays in memory for the next save.
    virtual void ReportSaveFailure(const std::string& reason) = 0;
};

// The contents trees: the model's selection moved, a node's state image changed.
class ExerciseContentsView {
public:
    virtual ~ExerciseContentsView() = default;

    virtual void ContentsSelected(TContentsModel& model, TContentsNode* node) = 0;
    virtual void NodeChanged(TContentsModel& model, TContentsNode* node) = 0;
};

// Everything a run shows, group by group.
class ExerciseView : public ExerciseBoardView,
                     public ExerciseMarksView,
                     public ExerciseNotationView,
                     public ExerciseMessagesView,
                     public ExercisePanelView,
                     public ExerciseControlsView,
                     public ExerciseQuestionView,
                     public ExerciseDialogsView,
                     public ExerciseContentsView {
public:
    ~ExerciseView() override = default;
};

}  // namespace vqschool
