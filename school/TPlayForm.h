// The play window: the pupil plays the current exercise position or a
// set-up position against an engine. The pupil drags pieces on the board;
// the engine answers from the opening book when the position is in it,
// else by a search under the level or time control chosen in the level
// box. Both clocks, the engine's principal variation and score, the game
// as a notation list; the game can be appended to a PGN file. The engine
// monitor is shared by the windows of one program and lives from the
// first window that needs it until a window closes; the book is the
// window's own.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/TTimer.h"
#include "school/TCourseForm.h"
#include "school/core/PlayEngine.h"
#include "views/TBoardGrid.h"
#include "views/TBoardPanel.h"
#include "views/TChessList.h"

namespace vqchess {
class TLine;
class VVQGamer;
}  // namespace vqchess

namespace vqschool {

class TMainForm;

// The shared engine monitor: made for the program-list entry `Current` of
// the configuration when there is none (null when it cannot be made) and
// freed by FreePlayMonitor.
TPlayEngine* SharedPlayMonitor();
TPlayEngine* CreatePlayMonitor();
void FreePlayMonitor();
// The window that is open, if any.
class TPlayForm;
TPlayForm* CurrentPlayForm();
// Set when the engine makes the first move once the window is active.
extern bool EngineMovesFirst;
// The side flag of the position last set up: engine-moves-first for the
// current position too.
extern bool LastSetUpEngineFirst;

class TPlayForm : public TCourseForm {
public:
    static constexpr int kListDepth = 10;
    static constexpr int kBottomHeight = 44;
    static constexpr int kRightWidth = 250;
    static constexpr int kGameBlockHeight = 150;

    // FormCreate; `owner` is the main window (its board background and
    // Options button); null in tests.
    explicit TPlayForm(TMainForm* owner);
    ~TPlayForm() override;

    vqviews::TBgrPanel* pnlLeft;
    vqviews::TBgrPanel* pnlRight;
    vqviews::TBgrPanel* pnlBottom;
    vqviews::TBoardPanel pnlBoard;
    vqviews::TBoardGrid theBoardGrid;
    vqviews::TChessList theChessList;
    QLabel* lblTime;
    QLabel* lbMate;
    QLabel* ImageMove;
    QLabel* lblYourMove;
    QCheckBox* cbSelfAnalysis;
    QLabel* cbSelfAnalysis_;
    QGroupBox* gbGameBlock;
    QLabel* TimeEngineLabel;
    QComboBox* PlaySetCB;
    QLabel* lblGamerInfo;
    QMenu* ChessListPopMenu;
    QAction* miAnimate;
    QAction* miSavePGN;
    QAction* miOptions1;
    QMenu* BoardMenu;
    QAction* miBoardEnlarge;
    QAction* miBoardShrink;
    QAction* miBoardInvert;
    QAction* miBoardMakeMove;
    QAction* miOptions;
    vqplatform::TTimer TimerTime, TimerEngineTime;

    // The clocks: hours, minutes, seconds.
    std::uint16_t PupilClock[3] = {0, 0, 0};
    std::uint16_t EngineClock[3] = {0, 0, 0};
    // The monitor running the current search (not owned).
    TPlayEngine* SearchingMonitor = nullptr;
    std::unique_ptr<EngineGameBook> Book;
    std::string Title;  // of the played position; empty for a set-up one
    bool WhiteStarts = true;
    // The engine was asked for the game's first move.
    bool EngineBegan = false;
    // The day the window opened: the saved game's date.
    QDate GameDate = QDate::currentDate();
    bool Dragging() const { return dragging_; }
    vqchess::VVQGamer* Game() const { return theChessList.Game(); }

    // Loads the line's position (the line's FEN), sets the captions and
    // starts the pupil's turn; shown modally when `modal`.
    void StartWithLine(vqchess::TLine& line, bool modal = true);
    void LayoutBoard();
    void StartPupilTurn();
    void EngineTurn();
    void StopEngine();
    void ShowSideToMove();
    // A second of the search: the engine clock counted, the principal
    // variation with the score shown (TimerEngineTimeTimer's first steps).
    void ShowThinking();

    // Handlers.
    void FormActivate();
    void FormClose();
    void FormDestroy();
    void theBoardGridCellMouseDown(vqplatform::TMouseButton button, vqchess::TPoint cell,
                                   std::uint16_t piece);
    void theBoardGridCellMouseUp(vqplatform::TMouseButton button, vqchess::TPoint cell);
    void PlaySetCBClick();
    void TimerTimeTimer();
    void TimerEngineTimeTimer();
    void ChessListPopMenuPopup();
    void miAnimateClick();
    void miSavePGNClick();
    bool theChessListKeyDown(int key, vqplatform::TShiftState shift);
    void theChessListSelectNewItem(std::int32_t address);
    void BoardMenuPopup();
    void miBoardEnlargeClick();
    void miBoardShrinkClick();
    void miBoardInvertClick();
    void miBoardMakeMoveClick();
    void miOptionsClick();
    void cbSelfAnalysisClick();
    void cbSelfAnalysis_Click();

    // The window's whole picture (back buffers included).
    QImage Grab();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // The panels to the window's size (the board keeps its size).
    void FillWindow();
    void BuildMenus();
    void SetCaptions();
    // Appends the move, slides it on the board, rebuilds the list's tail
    // and selects it.
    void PlayReply(vqchess::TMoveCode move);
    // Shows the end in lbMate when the game's current position ends it;
    // true then.
    bool ShowGameEnd();
    // The engine gave no usable move, or none runs: the message, and the
    // pupil's turn.
    void EngineFailed();
    std::string EngineName() const;

    TMainForm* owner_;
    bool dragging_ = false;
    vqchess::TPoint dragFrom_{};
    std::uint16_t dragPiece_ = 0;
    bool animating_ = false;
    bool closed_ = false;
    bool destroyed_ = false;
};

// The main window's entries: the game's current position with its title,
// and a set-up position (FEN with two kings).
void PlayCurrentPosition(TMainForm* owner, const std::string& title, vqchess::VVQGamer* game, bool inverted);
void PlaySetUpPosition(TMainForm* owner, const std::string& fen, bool inverted, bool engineFirst);

// Deletes every file of the folder that the mask matches; a file that
// cannot be deleted stays and is named in a debug line. Gives the number
// deleted.
int DeleteProgramFilesByMask(const std::string& folder, const std::string& mask);
// At start: what engines left ("game.*", "log.*") in the program's private
// temporary folder, where they run; never the program folder, where the
// pupil's own games may lie.
void DeleteEngineFilesAtStart();

}  // namespace vqschool
