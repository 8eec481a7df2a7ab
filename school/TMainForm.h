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
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/TTimer.h"
#include "school/TContents.h"
#include "school/TMainFormHooks.h"
#include "school/TOwnerDrawPanel.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseUser.h"
#include "views/TBgrPanel.h"
#include "views/TBlinkBoardCell.h"
#include "views/TBoardGrid.h"
#include "views/TBoardPanel.h"
#include "views/TChessList.h"
#include "views/TMyBitBtn.h"

namespace vqschool {

class TBaseCourse;
class TCourseData;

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

class TMainForm : public QWidget {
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
    TContents* ContentsPractice;
    TContents* ContentsStudy;
    TContents* ContentsTest;
    vqviews::TBgrPanel pnlOptions;  // the options panel: the side boxes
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
    vqviews::TBgrPanel Question1;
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
    vqviews::TBlinkBoardCell BlinkBoardCell1;
    TCourseUser CourseUser1;

    // Window state.
    TCourseUserCfg* UserCfg = nullptr;
    std::int32_t LoadedCourse = -1;
    TBaseCourse* Course = nullptr;
    TContents* ContentsTree = nullptr;
    std::uint8_t PrintingEnabled = 0;
    std::uint8_t Animating = 0;
    std::uint8_t TestRunning = 0;
    std::uint8_t ModeBeforeTest = 0;
    vqplatform::TBitmap StatusBitmap;
    int TestPerformanceSum = 0;
    int TestExerciseCount = 0;
    TRunStatus Run;
    std::string MarkersText;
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
    void TimerTimeTimer();
    void StatusBar1DrawPanel(vqplatform::TCanvas& canvas, const vqplatform::TRect& rect);

    void SetCaption();
    void ShowTime();
    void LayoutBoard();
    void ApplySkin(int kind);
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

private:
    void SetCaptions();
    void BuildMenus();
    void Place();
    bool AskQuitTest();
    bool AskQuitExercise();
    // Ends the current run: stopped, or finished when the pupil acted.
    void StopExercise();
    // Walks the tree to the next or previous exercise.
    void SelectNode(TContents& tree, TContentsNode* node);
    bool CourseHasStudy() const;

    bool activated_ = false;
    bool destroyed_ = false;
    int navigatorCalls_ = 0;
    bool hooked_[3] = {false, false, false};
};

// "h:mm:ss" of the run clock.
std::string TimeText(int hours, int minutes, int seconds);

}  // namespace vqschool
