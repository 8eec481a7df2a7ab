// The trainer's main window: on the left a notebook with the Practice,
// Study and Test contents trees; on the right the board in its panel, the
// information panel (time, rating, side to move, error pictures), the task
// panel (task, notation list, question panel), the panel below the list
// (messages, test stop and message buttons, the game block, the answer
// pictures), the move buttons, and a status bar drawn by the window; a tool
// bar above. Widgets carry the names of the window's components; captions
// come from the text table. Windows of other parts are reached through
// the hooks table.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/TTimer.h"
#include "school/TContents.h"
#include "school/TMainFormHooks.h"
#include "school/TOwnerDrawPanel.h"
#include "school/TQuestion.h"
#include "school/core/ExerciseSource.h"
#include "school/core/ExerciseView.h"
#include "school/core/RunTimer.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseGameComponent.h"
#include "school/core/TCourseUser.h"
#include "school/core/TEngineGame.h"
#include "views/TBgrPanel.h"
#include "views/TBlinkBoardCell.h"
#include "views/TBoardGrid.h"
#include "views/TBoardPanel.h"
#include "views/TChessList.h"
#include "views/TMyBitBtn.h"

namespace vqschool {

class TBaseCourse;
class TCourseData;
class TExerciseRun;

// The window's platform timer as the run's timer.
class TPlatformRunTimer : public RunTimer {
public:
    explicit TPlatformRunTimer(vqplatform::TTimer& timer) : timer_(timer) {}
    void Start() override { timer_.SetEnabled(true); }
    void Stop() override { timer_.SetEnabled(false); }
    bool Enabled() const override { return timer_.Enabled(); }
    void SetInterval(int ms) override { timer_.SetInterval(ms); }
    int Interval() const override { return timer_.Interval(); }

private:
    vqplatform::TTimer& timer_;
};

// What the window shows of the exercise run.
struct TRunStatus {
    bool InProgress = false;
    bool Finished = false;
    bool Acted = false;  // the pupil acted on the exercise
    std::int16_t Points = 0;
    std::int16_t MaxPoints = 0;
    std::int16_t Errors = 0;
    std::uint16_t Rating = 0;
    int Hours = 0;
    int Minutes = 0;
    int Seconds = 0;
};

class TMainForm : public QWidget, public ExerciseView {
public:
    // Runs FormCreate.
    explicit TMainForm(TMainFormHooks hooks = {});
    ~TMainForm() override;

    TMainFormHooks Hooks;
    // The course data module, made after the window (not owned).
    TCourseData* CourseData = nullptr;

    // Components.
    vqviews::TBgrPanel Panel1;
    vqviews::TMyBitBtn btNavigator, btBrowser, btStudy, btPractice, btTest, btStatistics, btOptions, btHelp,
        btExit, BtPrint, PlayBtn;
    QStackedWidget* Notebook1;
    TContents* ContentsPractice = nullptr;
    TContents* ContentsStudy = nullptr;
    TContents* ContentsTest = nullptr;
    vqviews::TBgrPanel pnlOptions;  // the options panel: the side boxes
    QCheckBox* cbSideWhite;
    QCheckBox* cbSideBlack;
    QCheckBox* cbSideKing;
    QCheckBox* cbSideQueen;
    // The side labels, one per box, in the boxes' order.
    std::array<QLabel*, 4> cbSide;
    vqviews::TBgrPanel pnlTreeButtons;
    vqviews::TBgrPanel pnlExercise;  // the exercise area
    vqviews::TBoardPanel BoardPanel1;
    vqviews::TBoardGrid theBoardGrid;
    vqviews::TBgrPanel pnlInfo;
    QLabel* lblTime;
    QLabel* lblELOinfo;
    vqviews::TBgrPanel pnlPicture;
    QLabel* ImageMove;
    QLabel* ErrorImage1;
    QLabel* ErrorImage2;
    vqviews::TBgrPanel pnlTask;
    QLabel* lblTask;
    vqviews::TChessList theChessList;
    TQuestion Question1;
    vqviews::TBgrPanel pnlListBottom;  // the panel below the list
    QLabel* MessageLabel;
    vqviews::TBgrPanel pnlButtons;  // the button panel of the messages
    vqviews::TMyBitBtn TestStopBtn, MessageBtn;
    vqviews::TBgrPanel pnlGame;  // the game block
    QLabel* TimeEngineLabel;
    vqviews::TMyBitBtn btMakeMove;
    vqviews::TBgrPanel pnlAnswer;
    QLabel* GoodImage;
    QLabel* BadImage;
    vqviews::TBgrPanel pnlPractice;  // the practice control panel
    vqviews::TBgrPanel pnlMoveButtons;
    vqviews::TMyBitBtn PrevGameBtn, PrevMoveBtn, NextMoveBtn, NextGameBtn, btPlay;
    TOwnerDrawPanel StatusBar1;

    QMenu* ChessListMenu;
    QAction* miAnimate;
    QAction* miPlay;
    QMenu* BoardMenu;
    QAction* miBoardEnlarge;
    QAction* miBoardShrink;
    QAction* miToggleMarkers;
    QAction* miGame5x5;
    QAction* miPlay1;
    QAction* miBoardInvert;
    QMenu* ContentsMenu;
    QAction* miExpand;
    QAction* miExpandFull;
    QAction* miCollapse;
    QAction* miBrowse;

    vqplatform::TTimer TimerScript, TimerTime, ErrorTimer, TimerEngineTime;
    // Made at the first activation (none in windows the program did not
    // give them); the engine games of the run play against them.
    std::unique_ptr<EngineGameEngine> EngineMonitor;
    std::unique_ptr<EngineGameBook> Book;
    // The engine game of the run (none without a configuration).
    TEngineGame* EngineGame() const { return engineGame_.get(); }
    vqviews::TBlinkBoardCell BlinkBoardCell1;
    TCourseUser CourseUser1;

    // Window state.
    TCourseUserCfg* UserCfg = nullptr;
    std::int32_t LoadedCourse = -1;
    // The notation list's own game, given back when the window goes; the list
    // shows the run's game meanwhile (none without a run).
    std::unique_ptr<vqchess::VVQGamer> ListOwnGame;
    TBaseCourse* Course = nullptr;
    TContents* ContentsTree = nullptr;
    std::uint8_t PrintingEnabled = 0;
    // The change set of the last options dialog (the play window acts on it).
    std::uint16_t LastOptionsChange = 0;
    // The game printer (with the program's preview window), when made.
    std::unique_ptr<vqprint::TVQPrinter> Printer;
    std::uint8_t Animating = 0;
    std::uint8_t TestRunning = 0;
    std::uint8_t ModeBeforeTest = 0;
    vqplatform::TBitmap StatusBitmap;
    int TestPerformanceSum = 0;
    int TestExerciseCount = 0;
    // What the status bar shows: the run's points, errors and state.
    TRunStatus Run;
    // The exercise run (none without a configuration).
    TExerciseRun* ExerciseRun() const { return run_.get(); }
    std::string MarkersText;
    // The side boxes' values the window keeps: White, Black, King, Queen.
    std::array<bool, 4> SideConfig = {false, false, false, false};
    bool Activated() const { return activated_; }
    int NavigatorCalls() const { return navigatorCalls_; }

    // The mode byte of the user's settings (2 when there are none).
    std::uint8_t Mode() const;
    void SetMode(std::uint8_t mode);

    // Events.
    void FormCreate();
    void FormActivate();
    bool FormCloseQuery();
    void FormDestroy();
    void FormResize();
    void FormKeyUp(int key);
    void OpenUserConfig(TCourseUserCfg* cfg, bool keepUnhooked);
    void ApplyMode();
    void SelectModePage(std::uint8_t mode);
    void ContentsChange(TContents& tree);
    void ContentsPracticeChanging();
    // Asks before leaving a begun Practice exercise for another one of
    // `model`; false when the pupil stays. Otherwise the exercise is left.
    bool LeavePracticeExercise(const TContentsModel& model);
    bool ContentsTestChanging(TContentsNode* node);
    void btNavigatorClick();
    void btStudyClick();
    void btPracticeClick();
    void btTestClick();
    void TestStart();
    void TestStopBtnClick();
    void btStatisticsClick();
    void btOptionsClick();
    void BtPrintClick();
    // The selected exercise, or the selected theme with every node below
    // it (the test's exercises during a test), printed and previewed. A
    // failure closes the document and shows a course message box.
    void PrintExercise();
    void PrintTheme();
    void PlayBtnClick();
    void miPlayClick();
    void btBrowseClick();
    void NextGameButtonClick();
    void PrevGameButtonClick();
    void BoardMenuPopup();
    void miBoardEnlargeClick();
    void miBoardShrinkClick();
    void miBoardInvertClick();
    void ChessListMenuPopup();
    void ContentsMenuPopup();
    void miAnimateClick();
    void btPlayClick();
    void PrevMoveBtnClick();
    void NextMoveBtnClick();
    // A key for the list: any but Escape steps the list and the board as the
    // move buttons do; true when the step took it.
    bool ChessListKeyDown(int key, vqplatform::TShiftState shift);
    // A side label toggles its box.
    void cbSideClick(int index);
    void cbSideWhite_Click();
    void cbSideBlack_Click();
    void cbSideKing_Click();
    void cbSideQueen_Click();
    void TimerTimeTimer();
    // The engine games: the engine timer's tick, "Make move", the engine
    // stopped (before another exercise, when the window closes).
    void TimerEngineTimeTimer();
    void btMakeMoveClick();
    void StopEngine();
    // The contents trees: Enter on a node with children expands or
    // collapses it; a mouse button released over a node selects it.
    void ContentsKeyPress(TContents& tree, int key);
    void ContentsMouseUp(TContents& tree, vqplatform::TMouseButton button, QPoint at);
    void miExpandClick();
    void miExpandFullClick();
    void miCollapseClick();
    void miToggleMarkersClick();
    void theBoardGridCellMouseDown(vqplatform::TMouseButton button, vqchess::TPoint& cell,
                                   std::uint16_t piece);
    void theBoardGridCellMouseUp(vqplatform::TMouseButton button, vqchess::TPoint& cell, std::uint16_t piece);
    // As theChessListSelectNewItem, then the board repainted.
    void theChessListItemSelect(std::int32_t address);
    void btHelpClick();
    void btExitClick();
    void miGame5x5Click() {}
    void showhidecntbtnClick() {}
    // The list selected the move at `address` (0 the start).
    void theChessListSelectNewItem(std::int32_t address);
    void StatusBar1DrawPanel(vqplatform::TCanvas& canvas, const vqplatform::TRect& rect);

    void SetCaption();
    void ShowTime();
    void LayoutBoard();
    void ApplySkin(int kind);
    // Calls a handler of the run; what it throws is shown in a course
    // message box of kind 1 and the run is stopped.
    void Guarded(const std::function<void()>& handler);
    // A users file error: told once a session, then the status line says
    // that the results are not saved.
    void UsersFileFailed(const std::string& text, bool closing = false);
    bool ResultsNotSaved = false;
    // The status bar's copy of the run's state.
    void SyncRun();

    // ExerciseView, group by group: the board.
    bool BoardBusy() const override;
    void AnimateMove(vqchess::TPoint from, vqchess::TPoint to) override;
    void SetPiece(vqchess::TPoint cell, std::int16_t code) override;
    std::int16_t GetPiece(vqchess::TPoint cell) const override;
    void SetAnimationTime(int stepTime) override;
    void ApplyBoardAnimation() override;
    void ShowLinePlyOnBoard(vqchess::TLine& line, int ply) override;
    void ClearBoardGrid() override;
    void SetBoardEnabled(bool on) override;
    void SetBoardInverted(bool on) override;
    bool BoardInverted() const override;
    void SetDragCursor(std::int16_t code) override;
    // The marks.
    void SetMarkersText(const std::string& text) override;
    void ShowMarkersReplay(vqchess::VVQGamer& game, const std::string& text) override;
    void StartBlink(vqchess::TPoint cell, int count, int intervalMs) override;
    void StopBlink() override;
    bool Blinking() const override;
    // The notation list.
    void Rebuild(bool nullDots) override;
    void RebuildTail() override;
    void RebuildVariation(int first, int count) override;
    void InsertMoveText(int count, int first, int index) override;
    void SelectAddress(int entry) override;
    void ScrollListToTop() override;
    int ListEntryCount() const override;
    void SetAutoRedraw(bool on) override;
    void SetListEnabled(bool on) override;
    void SetListPanelVisible(bool on) override;
    // The messages.
    void ShowMessage(const std::string& text) override;
    void HideMessage() override;
    void ShowMessageButton(const std::string& caption) override;
    void HideMessageButton() override;
    bool MessageButtonVisible() const override;
    void SetPicture(RunPicture picture, bool visible) override;
    bool PictureVisible(RunPicture picture) const override;
    void ShowAnswer(bool good) override;
    void HideAnswer() override;
    // The panel texts.
    void ShowTask(const std::string& text) override;
    void HideTask() override;
    void SetRatingText(const std::string& text) override;
    void SetMoveHint(const std::string& text) override;
    void SetTimeText(const std::string& text) override;
    void SetTimeVisible(bool on) override;
    void ShowSideToMove(bool whiteToMove, bool whiteAtBottom) override;
    void RepaintStatus(int points, int errors) override;
    void UpdateCaption(const std::string& exerciseName) override;
    void ClearPanelCaption() override {}
    // The buttons and the window.
    void SetButtonEnabled(RunButton button, bool on) override;
    bool ButtonEnabled(RunButton button) const override;
    void SetButtonCaption(RunButton button, const std::string& caption) override;
    void SetOptionsPanelEnabled(bool on, bool greyed) override;
    void SetGame5x5Visible(bool on) override;
    void StopAnimation() override;
    void ProcessMessages() override;
    void CloseWindow() override;
    // The question panel.
    void ShowQuestion(TCourseGameQuestion& question) override;
    bool QuestionVisible() const override { return Question1.Showing(); }
    bool QuestionAnswered() const override { return Question1.Answered != 0; }
    void HideQuestion() override { Question1.ClearAnswers(); }
    // The question panel's callbacks: the run's.
    void QuestionRight();
    void QuestionWrong();
    void QuestionDone();
    void QuestionContinue();
    // The dialogs.
    bool SetUpPosition(vqchess::TLine& line, bool& computerFirst) override;
    int AskSetUpPosition(vqchess::TLine& line, std::string& placement) override;
    void ShowVariation(const TVariationRequest& request) override;
    int ChoosePromotion(bool white) override;
    // A users file error: told once (UsersFileFailed).
    void ReportSaveFailure(const std::string& reason) override { UsersFileFailed(reason); }
    // The contents trees.
    void ContentsSelected(TContentsModel& model, TContentsNode* node) override;
    void NodeChanged(TContentsModel& model, TContentsNode* node) override;

    // The whole window's picture (back buffers of the controls included).
    QImage Grab();

    // Hooks and unhooks the change events of a tree.
    void HookChange(TContents& tree, bool on);
    bool Hooked(const TContents& tree) const;
    // The notebook's page: "Practice", "Study" or "Test".
    QString ActivePage() const;
    // The skin bitmap sets in force, for tests: tool bar, practice panel,
    // inner panels, question panel.
    const vqplatform::TBitmap& PanelBackground(const vqviews::TBgrPanel& panel) const {
        return panel.Background;
    }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Keys no child took: a choice's number answers it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetCaptions();
    void BuildMenus();
    void Place();
    // The steps of FormCreate besides the menus and captions, in its order.
    void CreateComponents();
    void CloseUpToolBar();
    void SetPointingCursor();
    void ConnectContextMenus();
    void CreateExerciseRun();
    void ConnectButtons();
    bool AskQuitTest();
    bool AskQuitExercise();
    // "&Animate" or "Stop &Animate" on the list menu's item and btPlay.
    void SetAnimateCaption(bool stop);
    // One step of the list and its board (key Left or Right).
    void StepList(int key, vqplatform::TShiftState shift);
    // The engine thinks: no stepping, no animation.
    bool EngineThinks() const { return TimerEngineTime.Enabled(); }
    // A side box changed: kept, or all four put back when the pupil keeps
    // the exercise in hand.
    void SideBoxClicked();
    std::array<QCheckBox*, 4> SideBoxes() const {
        return {cbSideWhite, cbSideBlack, cbSideKing, cbSideQueen};
    }
    // Ends the current run: stopped, or finished when the pupil acted.
    void StopExercise();
    // Walks the tree to the next or previous exercise.
    void SelectNode(TContents& tree, TContentsNode* node);
    bool CourseHasStudy() const;

    vqviews::TMyBitBtn* RunButtonOf(RunButton button) const;
    TContents* TreeOf(const TContentsModel& model) const;
    // The list shows the run's game object (once the run exists); the game
    // the list had waits in ListOwnGame.
    void ShowRunGameInList();

    TPlatformRunTimer scriptTimer_{TimerScript};
    TPlatformRunTimer timeTimer_{TimerTime};
    TPlatformRunTimer errorTimer_{ErrorTimer};
    TPlatformRunTimer engineTimer_{TimerEngineTime};
    std::unique_ptr<TExerciseRun> run_;
    std::unique_ptr<TEngineGame> engineGame_;
    std::unique_ptr<TBaseCourseSource> source_;
    bool autoRedraw_ = true;
    bool busy_ = false;  // the engine game's busy cursor is set
    bool activated_ = false;
    bool destroyed_ = false;
    int navigatorCalls_ = 0;
    // The test exercise in hand: the one left at the next selection.
    TContentsNode* testNode_ = nullptr;
    // The pupil chose to stay with a begun Practice exercise: selections
    // until it is selected again are not taken.
    bool practiceStays_ = false;
    // The users file errors told in this session.
    std::set<std::string> usersFileTold_;
    bool hooked_[3] = {false, false, false};
};

// "h:mm:ss" of the run clock.
std::string TimeText(int hours, int minutes, int seconds);

// The markers text in force at an entry of an exercise's game (0 the start),
// found in its compiled list; empty when none.
std::string MarkersTextAtEntry(const TComponentList& list, int entry);

}  // namespace vqschool
