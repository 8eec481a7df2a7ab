// Building the trainer's main window: its components under their names, the
// menus, the captions, the placing of the panels and the board, and the
// skins.
#include <QApplication>
#include <QMouseEvent>
#include <algorithm>

#include "platform/AnsiText.h"
#include "platform/FormParts.h"
#include "platform/Graphics.h"
#include "platform/TCursorTable.h"
#include "platform/TResourceStore.h"
#include "school/CourseBoardAnimation.h"
#include "school/CourseSkin.h"
#include "school/FitText.h"
#include "school/TMainForm.h"
#include "school/TMsgFrm.h"
#include "school/core/LangText.h"
#include "school/core/TExerciseRun.h"
#include "views/TdlgAbout.h"

namespace vqschool {

using vqplatform::FromAnsi;
using vqplatform::TBitmap;
using vqviews::TBgrPanel;
using vqviews::TMyBitBtn;

namespace {

constexpr int kToolBarHeight = 44;
constexpr int kStatusHeight = 20;
// The 58 pixel step leaves a 2 pixel gap between the 56 pixel wide buttons. With eleven buttons
// from x = 4, the last one starts at 4 + 10 * 58 = 584 and ends at 640, which is kMinWidth.
// Another button or a wider step would run past the narrowest window.
constexpr int kToolButtonWidth = 56;
constexpr int kToolButtonStep = 58;
constexpr int kInfoHeight = 40;
// The task text starts at 42 and takes kTaskHeight, so the list and the question panel start at 42
// + 36 = 78 in the task panel.
constexpr int kTaskTop = kInfoHeight + 2;
constexpr int kTaskHeight = 36;
constexpr int kPracticeHeight = 32;
constexpr int kListBottomHeight = 70;
constexpr int kOptionsHeight = 44;
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 480;
// The narrowest right column: the engine's clock and Make move side by
// side, the message buttons at their smallest.
constexpr int kMinRightColumn = 150;
// The key of the hand cursor in the cursor table. SetPointingCursor registers the cursor under it
// and hands the same key to the buttons.
constexpr int kPointCursor = -17;

// Menu-style captions cleaned of "&", "..." and ":".
std::string CleanCaption(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' || text[i] == ':') continue;
        // Near the end of the text compare looks at the characters that are left, so a tail of one
        // or two dots doesn't match and is kept.
        if (text.compare(i, 3, "...") == 0) {
            // Two characters are skipped here and the third by the loop's own step, so
            // "&Options..." becomes "Options".
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

using vqplatform::MakeLabel;

// A label that reports a click.
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    // May be left empty; the release handler tests it before the call.
    std::function<void()> OnClick;

protected:
    // A click counts when the left button is released inside the label, so dragging off the label
    // before letting go cancels it. The position is in the label's own coordinates, as is rect().
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
            OnClick();
    }
};

// The menu owns the new action. The object name is set to the name of the member that keeps the
// pointer.
QAction* MakeAction(QMenu* menu, const char* name, const std::string& caption) {
    QAction* action = menu->addAction(FromAnsi(caption));
    action->setObjectName(name);
    return action;
}

// Qt hides a widget when its parent changes, hence the show() after setParent. A component that
// should start hidden must therefore be hidden after this call, as CreateComponents does with
// Question1 and pnlGame.
void Name(vqplatform::TControl& control, const char* name, QWidget* parent) {
    control.Widget()->setObjectName(name);
    control.Widget()->setParent(parent);
    control.Widget()->show();
}

// Width and height are raised to at least 1, so a layout sum that goes negative in a small window
// still gives a valid rectangle: a height of -5 becomes 1. The position is passed on unchanged.
void SetBounds(vqplatform::TControl& control, int x, int y, int w, int h) {
    control.SetBounds(x, y, std::max(1, w), std::max(1, h));
}

}  // namespace

// The order of the steps matters. The components come first because the later steps use them, the
// menus come before CloseUpToolBar, which touches their play items, and Place comes last because
// it sets the bounds of what was made before.
void TMainForm::FormCreate() {
    // The printer object, the splash, the help context.
    Printer = Hooks.CreatePrinter();
    // Set before CloseUpToolBar, which enables the print button from it.
    PrintingEnabled = Printer ? 1 : 0;
    vqviews::ShowSplashScreen();
    setProperty("HelpContext", 1021);

    CreateComponents();
    BuildMenus();
    SetCaptions();
    // Needs the button positions from CreateComponents and the actions from BuildMenus. It must
    // run once only, see there.
    CloseUpToolBar();

    // The animated markers.
    vqviews::TBoardMarkers& markers = theBoardGrid.BoardMarkers();
    for (const char* command : {"A ATT -", "D DEF -", "I IMP -", "X Mush +", "+ stro -"})
        markers.AddAnimatedMarker(command);
    markers.SetAnimationStopped(false);

    SetPointingCursor();
    // No settings and no course yet.
    UserCfg = nullptr;
    // Minus one stands for no course, as no valid index can be negative.
    LoadedCourse = -1;

    // The notation list on the book-bound holder, over the board; it shows
    // the run's game object once the run is made.
    theChessList.Attach(true, std::make_unique<vqviews::EstimationGamer>(true), &theBoardGrid);

    // The board's background and animation.
    const bool colored = CourseCfg != nullptr && CourseCfg->ColoredBoard;
    theBoardGrid.SetBGType(colored ? vqviews::bbgColor : vqviews::bbgBW);
    vqschool::ApplyBoardAnimation(theBoardGrid);

    // Change events unhooked, no run, no test.
    HookChange(*ContentsStudy, false);
    // While a tree is unhooked, its selection changes are dropped by the test in
    // ConnectContextMenus, so filling or clearing it starts nothing.
    HookChange(*ContentsPractice, false);
    TestRunning = 0;
    Run = {};
    ConnectContextMenus();

    // Makes nothing when there is no configuration, so run_ and engineGame_ can still be null
    // after this line.
    CreateExerciseRun();
    // Follows CreateExerciseRun because the list is to show the game object that belongs to the
    // run.
    ShowRunGameInList();
    BlinkBoardCell1.Timer().SetInterval(320);
    ConnectButtons();

    // A first lower limit. LayoutBoard, reached through Place, replaces it with one that takes the
    // board's size into account.
    setMinimumSize(kMinWidth, kMinHeight);
    resize(800, 580);
    // width() and height() already give the size set above, so the layout is worked out here
    // without waiting for Qt's resize event, which is held back while a window is hidden.
    Place();
}

// The tool bar, the notebook with the three contents trees, the options
// panel with the side boxes, the exercise area's panels, labels, list and
// buttons, the status bar and the timers, each under its component name.
void TMainForm::CreateComponents() {
    // Parents are made before their children throughout, because Name needs the parent's widget.
    Name(Panel1, "Panel1", this);
    TMyBitBtn* tools[] = {&btNavigator, &btBrowser,    &btStudy,   &btPractice, &btTest, &BtPrint,
                          &PlayBtn,     &btStatistics, &btOptions, &btHelp,     &btExit};
    const char* toolNames[] = {"btNavigator", "btBrowser",    "btStudy",   "btPractice", "btTest", "BtPrint",
                               "PlayBtn",     "btStatistics", "btOptions", "btHelp",     "btExit"};
    // The two arrays run in parallel, so a button and its name must keep the same index. The index
    // also sets the place: PlayBtn, at index 6, gets x = 4 + 6 * 58 = 352.
    for (std::size_t i = 0; i < std::size(tools); ++i) {
        Name(*tools[i], toolNames[i], Panel1.Widget());
        SetBounds(*tools[i], 4 + static_cast<int>(i) * kToolButtonStep, 4, kToolButtonWidth, 36);
    }
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName("Notebook1");
    // The trees are made without a parent and are handed to their pages in the loop below, which
    // then own them.
    ContentsPractice = new TContents;
    ContentsPractice->setObjectName("ContentsPractice");
    ContentsStudy = new TContents;
    ContentsStudy->setObjectName("ContentsStudy");
    ContentsTest = new TContents;
    ContentsTest->setObjectName("ContentsTest");
    const char* pages[] = {"Practice", "Study", "Test"};
    TContents* trees[] = {ContentsPractice, ContentsStudy, ContentsTest};
    // The order of the arrays sets the page indexes in the notebook: Practice 0, Study 1, Test 2.
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        page->setObjectName(pages[i]);
        trees[i]->setParent(page);
        Notebook1->addWidget(page);
    }
    Name(pnlOptions, "pnlOptions", this);
    {
        // The side boxes, each with its label: White, Black, the king's and
        // the queen's side.
        const char* boxNames[] = {"cbSideWhite", "cbSideBlack", "cbSideKing", "cbSideQueen"};
        const char* labelNames[] = {"lblSideWhite", "lblSideBlack", "lblSideKing", "lblSideQueen"};
        // The first two captions come from the language texts, the other two are the Unicode chess
        // signs for king and queen. All the arrays in this block share one index order.
        const QString captions[] = {FromAnsi(SmallDialogsTexts[SmallDialogs::White]),
                                    FromAnsi(SmallDialogsTexts[SmallDialogs::Black]), QString(QChar(0x2654)),
                                    QString(QChar(0x2655))};
        QCheckBox** boxes[] = {&cbSideWhite, &cbSideBlack, &cbSideKing, &cbSideQueen};
        // Pointers to the four handlers, so that one loop can connect each box to its own method.
        void (TMainForm::*clicks[])() = {&TMainForm::cbSideWhite_Click, &TMainForm::cbSideBlack_Click,
                                         &TMainForm::cbSideKing_Click, &TMainForm::cbSideQueen_Click};
        for (int i = 0; i < 4; ++i) {
            QCheckBox* box = new QCheckBox(pnlOptions.Widget());
            box->setObjectName(boxNames[i]);
            // Qt sends clicked when the user operates the box but not on setChecked, so code can
            // set the boxes without running the handlers. The method pointer is copied into the
            // lambda because the array is gone when this function returns.
            QObject::connect(box, &QCheckBox::clicked, this, [this, click = clicks[i]] { (this->*click)(); });
            *boxes[i] = box;
            auto* label = new TClickLabel(captions[i], pnlOptions.Widget());
            label->setObjectName(labelNames[i]);
            // A click on the label is passed on with the index of its box, 0 to 3.
            label->OnClick = [this, i] { cbSideClick(i); };
            if (i >= 2) {
                // The piece signs drawn as large as the words beside them.
                QFont font = label->font();
                font.setPixelSize(16);
                label->setFont(font);
            }
            // Kept at the same index as the box, because Place sets box i and label i side by
            // side.
            cbSide[static_cast<std::size_t>(i)] = label;
        }
    }
    Name(pnlTreeButtons, "pnlTreeButtons", this);
    Name(pnlExercise, "pnlExercise", this);
    QWidget* area = pnlExercise.Widget();
    Name(BoardPanel1, "BoardPanel1", area);
    theBoardGrid.Widget()->setObjectName("theBoardGrid");
    BoardPanel1.SetBoard(&theBoardGrid);
    Name(pnlTask, "pnlTask", area);
    Name(pnlInfo, "pnlInfo", pnlTask.Widget());
    lblTime = MakeLabel(pnlInfo.Widget(), "lblTime");
    lblELOinfo = MakeLabel(pnlInfo.Widget(), "lblELOinfo");
    Name(pnlPicture, "pnlPicture", pnlInfo.Widget());
    ImageMove = MakeLabel(pnlPicture.Widget(), "ImageMove");
    ErrorImage1 = MakeLabel(pnlPicture.Widget(), "ErrorImage1");
    ErrorImage2 = MakeLabel(pnlPicture.Widget(), "ErrorImage2");
    lblTask = MakeLabel(pnlTask.Widget(), "lblTask");
    lblTask->setWordWrap(true);
    Name(theChessList, "theChessList", pnlTask.Widget());
    Name(Question1, "Question1", pnlTask.Widget());
    // The question panel gets the same rectangle as the notation list in LayoutBoard, so one of
    // the two has to be hidden.
    Question1.Widget()->hide();
    Question1.frameTrnspColor = vqplatform::clPurple;
    Question1.SetActivecolor(vqplatform::clMaroon);
    Question1.OnRight = [this] { QuestionRight(); };
    Question1.OnWrong = [this] { QuestionWrong(); };
    Question1.OnResultShown = [this] { QuestionDone(); };
    Question1.OnContinue = [this] { QuestionContinue(); };
    Name(pnlListBottom, "pnlListBottom", area);
    MessageLabel = MakeLabel(pnlListBottom.Widget(), "MessageLabel");
    Name(pnlButtons, "pnlButtons", pnlListBottom.Widget());
    Name(TestStopBtn, "TestStopBtn", pnlButtons.Widget());
    Name(MessageBtn, "MessageBtn", pnlButtons.Widget());
    // Both buttons share one rectangle and start hidden, as Name has just shown them.
    TestStopBtn.Widget()->hide();
    MessageBtn.Widget()->hide();
    Name(pnlGame, "pnlGame", pnlListBottom.Widget());
    TimeEngineLabel = MakeLabel(pnlGame.Widget(), "TimeEngineLabel");
    Name(btMakeMove, "btMakeMove", pnlGame.Widget());
    // pnlGame lies on the same rectangle as pnlButtons and would cover it if left visible.
    pnlGame.Widget()->hide();
    Name(pnlAnswer, "pnlAnswer", pnlListBottom.Widget());
    GoodImage = MakeLabel(pnlAnswer.Widget(), "GoodImage");
    BadImage = MakeLabel(pnlAnswer.Widget(), "BadImage");
    pnlAnswer.Widget()->hide();
    Name(pnlPractice, "pnlPractice", area);
    Name(pnlMoveButtons, "pnlMoveButtons", pnlPractice.Widget());
    Name(PrevGameBtn, "PrevGameBtn", pnlMoveButtons.Widget());
    Name(PrevMoveBtn, "PrevMoveBtn", pnlMoveButtons.Widget());
    Name(btPlay, "btPlay", pnlMoveButtons.Widget());
    Name(NextMoveBtn, "NextMoveBtn", pnlMoveButtons.Widget());
    Name(NextGameBtn, "NextGameBtn", pnlMoveButtons.Widget());
    Name(StatusBar1, "StatusBar1", this);
    // The status bar is painted by the form, which keeps the skin's picture for it in
    // StatusBitmap.
    StatusBar1.OnDraw = [this](vqplatform::TCanvas& canvas, const vqplatform::TRect& rect) {
        StatusBar1DrawPanel(canvas, rect);
    };
    TimerScript.SetInterval(1);
    TimerTime.SetInterval(1000);
    ErrorTimer.SetInterval(150);
    TimerEngineTime.SetInterval(1000);
    // This handler stays in force only without a configuration. CreateExerciseRun replaces it with
    // the run's own handler.
    TimerTime.OnTimer = [this] { TimerTimeTimer(); };
}

// Printing as the printer object allows; the play button hidden and the
// buttons after it closed up over its place.
void TMainForm::CloseUpToolBar() {
    BtPrint.Enabled = PrintingEnabled != 0;
    PlayBtn.Widget()->hide();
    // Listed from left to right, since each button moves into the place its left neighbour has
    // just given up.
    TMyBitBtn* after[] = {&btStatistics, &btOptions, &btHelp, &btExit};
    int left = PlayBtn.Left();
    for (TMyBitBtn* b : after) {
        // The old place is saved before the move. Starting from PlayBtn at 352, the buttons go
        // from 410 to 352, 468 to 410, 526 to 468 and 584 to 526. A second call would start from
        // 352 again and put the first two buttons on top of each other.
        const int next = b->Left();
        SetBounds(*b, left, b->Top(), b->Width(), b->Height());
        left = next;
    }
    // With the tool button hidden, playing the current position stays reachable from the list's
    // and the board's menus.
    miPlay->setVisible(true);
    miPlay1->setVisible(true);
}

// The pointing hand over the message and test stop buttons.
void TMainForm::SetPointingCursor() {
    // If the resource gives no image, the system's own pointing hand is registered under the same
    // key, so the buttons below needn't know which one they get.
    const QImage hand = vqplatform::Resources().LoadImage("POINTCURSOR");
    if (!hand.isNull())
        vqplatform::Cursors().SetImage(kPointCursor, hand, QPoint(hand.width() / 3, 0));
    else
        vqplatform::Cursors().SetShape(kPointCursor, Qt::PointingHandCursor);
    // Comes after the registration, so the key already has a cursor behind it when the buttons
    // take it.
    for (TMyBitBtn* b : {&MessageBtn, &TestStopBtn}) b->SetCursor(kPointCursor);
}

// The context menus of the contents trees, the board and the list, and
// the trees' change events (taken only while hooked).
void TMainForm::ConnectContextMenus() {
    for (TContents* tree : {ContentsPractice, ContentsStudy, ContentsTest}) {
        QObject::connect(tree, &QTreeWidget::currentItemChanged, this,
                         [this, tree](QTreeWidgetItem*, QTreeWidgetItem*) {
                             // The hook is tested at the moment of the change, so HookChange can
                             // switch a tree on and off without touching the Qt connection. The
                             // tree is captured by value because the loop variable doesn't outlive
                             // the loop.
                             if (Hooked(*tree)) ContentsChange(*tree);
                         });
        tree->installEventFilter(this);
        // In Qt's item views the mouse events go to the viewport and the key events to the tree
        // itself, so the form's filter is needed on both.
        tree->viewport()->installEventFilter(this);
        // The callback runs the popup handler first and then returns the menu, so the handler can
        // adjust the items before the menu is given back. The board and the list follow the same
        // pattern.
        vqplatform::PopupContextMenu(tree, this, [this] {
            ContentsMenuPopup();
            return ContentsMenu;
        });
    }
    vqplatform::PopupContextMenu(theBoardGrid.Widget(), this, [this] {
        BoardMenuPopup();
        return BoardMenu;
    });
    vqplatform::PopupContextMenu(theChessList.Widget(), this, [this] {
        ChessListMenuPopup();
        return ChessListMenu;
    });
}

// The exercise run on this window, its timers and the board's drops (none
// without a configuration).
void TMainForm::CreateExerciseRun() {
    // Without a configuration there is no run, no engine game and no reaction to mouse presses on
    // the board. Code that uses run_ or engineGame_ must allow for null.
    if (CourseCfg != nullptr) {
        run_ = std::make_unique<TExerciseRun>(*this, scriptTimer_, timeTimer_, errorTimer_, *CourseCfg);
        run_->User = &CourseUser1;
        // The run's calls go through Guarded, here and for the other timers and the message
        // button.
        TimerScript.OnTimer = [this] { Guarded([this] { run_->TimerScriptTimer(); }); };
        // Takes the place of the handler set in CreateComponents.
        TimerTime.OnTimer = [this] { Guarded([this] { run_->TimerTimeTimer(); }); };
        ErrorTimer.OnTimer = [this] { Guarded([this] { run_->ErrorTimerTimer(); }); };
        // Built after the run, because it is given a reference to it.
        engineGame_ = std::make_unique<TEngineGame>(*run_, *this, engineTimer_, timeTimer_, *CourseCfg);
        // The first engine in the configuration is the default. With an empty list the name is
        // left as it is, and front() is not called.
        if (!CourseCfg->Engines.empty()) engineGame_->EngineName = CourseCfg->Engines.front().Name;
        engineGame_->ShowEngineTime = [this](const std::string& text) {
            TimeEngineLabel->setText(vqplatform::FromAnsi(text));
        };
        engineGame_->SetBusyCursor = [this](bool on) {
            // Qt keeps override cursors on a stack, so every set needs exactly one restore.
            // Repeated calls with the same state are dropped here: on, on, off makes one set and
            // one restore, and the normal cursor comes back.
            if (on == busy_) return;
            busy_ = on;
            if (on)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        };
        engineGame_->ShowError = [this](const std::string& text) { ShowCourseMessage(this, text, 1, 2); };
        TimerEngineTime.OnTimer = [this] { TimerEngineTimeTimer(); };
        btMakeMove.OnClick = [this] { btMakeMoveClick(); };
        MessageBtn.OnClick = [this] { Guarded([this] { run_->MessageBtnClick(); }); };
        // The form's handler needs the button, the cell and the piece, so the grid and the shift
        // state are dropped on the way. The cell is passed on from a reference, not from a copy
        // made here.
        theBoardGrid.OnCellMouseDown =
            [this](vqviews::TBoardGrid&, vqplatform::TMouseButton button, vqplatform::TShiftState,
                   vqchess::TPoint& p, std::uint16_t piece) { theBoardGridCellMouseDown(button, p, piece); };
        theBoardGrid.OnCellMouseUp =
            [this](vqviews::TBoardGrid&, vqplatform::TMouseButton button, vqplatform::TShiftState,
                   vqchess::TPoint& p, std::uint16_t piece) { theBoardGridCellMouseUp(button, p, piece); };
    }
}

// The buttons' and the list's handlers.
void TMainForm::ConnectButtons() {
    btNavigator.OnClick = [this] { btNavigatorClick(); };
    // The same handler also serves miBrowse in the contents menu.
    btBrowser.OnClick = [this] { btBrowseClick(); };
    btStudy.OnClick = [this] { btStudyClick(); };
    btPractice.OnClick = [this] { btPracticeClick(); };
    btTest.OnClick = [this] { btTestClick(); };
    btStatistics.OnClick = [this] { btStatisticsClick(); };
    btOptions.OnClick = [this] { btOptionsClick(); };
    btHelp.OnClick = [this] { btHelpClick(); };
    btExit.OnClick = [this] { btExitClick(); };
    BtPrint.OnClick = [this] { BtPrintClick(); };
    PlayBtn.OnClick = [this] { PlayBtnClick(); };
    TestStopBtn.OnClick = [this] { TestStopBtnClick(); };
    NextGameBtn.OnClick = [this] { NextGameButtonClick(); };
    PrevGameBtn.OnClick = [this] { PrevGameButtonClick(); };
    btPlay.OnClick = [this] { btPlayClick(); };
    theChessList.OnSelectNewItem = [this](vqviews::TBStyledText*, std::int32_t address) {
        theChessListSelectNewItem(address);
    };
    PrevMoveBtn.OnClick = [this] { PrevMoveBtnClick(); };
    NextMoveBtn.OnClick = [this] { NextMoveBtnClick(); };
    // Lets the form see the list's events before the list handles them.
    theChessList.Widget()->installEventFilter(this);
}

// The menus are children of the form and the actions belong to their menus, so none of them is
// deleted by hand. The captions are read from the language tables once, here.
void TMainForm::BuildMenus() {
    ChessListMenu = new QMenu(this);
    ChessListMenu->setObjectName("ChessListMenu");
    miAnimate = MakeAction(ChessListMenu, "miAnimate", CommonTexts[Common::Animate]);
    // The "&" makes the first letter the menu's access key, and the dots are added here and are
    // not part of the shared text. miPlay1 in the board's menu is built the same way.
    miPlay = MakeAction(ChessListMenu, "miPlay", "&" + CommonTexts[Common::PlayCurrentPosition] + "...");
    BoardMenu = new QMenu(this);
    BoardMenu->setObjectName("BoardMenu");
    miBoardEnlarge = MakeAction(BoardMenu, "miBoardEnlarge", CommonTexts[Common::EnlargeBoard]);
    miBoardShrink = MakeAction(BoardMenu, "miBoardShrink", CommonTexts[Common::ShrinkBoard]);
    miToggleMarkers = MakeAction(BoardMenu, "miToggleMarkers", MainWindowTexts[MainWindow::ShowMarkers]);
    miGame5x5 = MakeAction(BoardMenu, "miGame5x5", MainWindowTexts[MainWindow::Game5x5]);
    miPlay1 = MakeAction(BoardMenu, "miPlay1", "&" + CommonTexts[Common::PlayCurrentPosition] + "...");
    miBoardInvert = MakeAction(BoardMenu, "miBoardInvert", CommonTexts[Common::InvertBoard]);
    ContentsMenu = new QMenu(this);
    ContentsMenu->setObjectName("ContentsMenu");
    miExpand = MakeAction(ContentsMenu, "miExpand", MainWindowTexts[MainWindow::Expand]);
    miExpandFull = MakeAction(ContentsMenu, "miExpandFull", MainWindowTexts[MainWindow::ExpandFull]);
    miCollapse = MakeAction(ContentsMenu, "miCollapse", MainWindowTexts[MainWindow::Collapse]);
    miBrowse = MakeAction(ContentsMenu, "miBrowse", CommonTexts[Common::Browse]);

    QObject::connect(miAnimate, &QAction::triggered, this, [this] { miAnimateClick(); });
    QObject::connect(miPlay, &QAction::triggered, this, [this] { miPlayClick(); });
    // The list's and the board's play items are separate actions, but both lead to miPlayClick.
    QObject::connect(miPlay1, &QAction::triggered, this, [this] { miPlayClick(); });
    QObject::connect(miBoardEnlarge, &QAction::triggered, this, [this] { miBoardEnlargeClick(); });
    QObject::connect(miBoardShrink, &QAction::triggered, this, [this] { miBoardShrinkClick(); });
    QObject::connect(miBoardInvert, &QAction::triggered, this, [this] { miBoardInvertClick(); });
    QObject::connect(miBrowse, &QAction::triggered, this, [this] { btBrowseClick(); });
    QObject::connect(miExpand, &QAction::triggered, this, [this] { miExpandClick(); });
    QObject::connect(miExpandFull, &QAction::triggered, this, [this] { miExpandFullClick(); });
    QObject::connect(miCollapse, &QAction::triggered, this, [this] { miCollapseClick(); });
    QObject::connect(miToggleMarkers, &QAction::triggered, this, [this] { miToggleMarkersClick(); });
    QObject::connect(miGame5x5, &QAction::triggered, this, [this] { miGame5x5Click(); });
}

void TMainForm::SetCaptions() {
    // The tool buttons show the menu-style texts cleaned, and the tool tip repeats the cleaned
    // caption. Caption holds the program's own encoding, so it goes through FromAnsi for Qt.
    const auto tool = [](TMyBitBtn& b, const std::string& text) {
        b.Caption = CleanCaption(text);
        b.Widget()->setToolTip(FromAnsi(b.Caption));
    };
    tool(btNavigator, MainWindowTexts[MainWindow::Navigator]);
    tool(btBrowser, MainWindowTexts[MainWindow::Browse]);
    tool(btStudy, CommonTexts[Common::Study]);
    tool(btPractice, CommonTexts[Common::Practice]);
    tool(btTest, CommonTexts[Common::Test]);
    tool(btStatistics, CommonTexts[Common::Statistics]);
    tool(PlayBtn, MainWindowTexts[MainWindow::Play]);
    tool(btOptions, MainWindowTexts[MainWindow::Options]);
    tool(btHelp, CommonTexts[Common::Help]);
    tool(btExit, MainWindowTexts[MainWindow::Exit]);
    // This caption is kept as it comes, with any "&" or dots; only its tool tip is cleaned.
    TestStopBtn.Caption = MainWindowTexts[MainWindow::TestStop];
    TestStopBtn.Widget()->setToolTip(FromAnsi(CleanCaption(TestStopBtn.Caption)));
    PrevGameBtn.Widget()->setToolTip(FromAnsi(CommonTexts[Common::PreviousExercise]));
    NextGameBtn.Widget()->setToolTip(FromAnsi(CommonTexts[Common::NextExercise]));
    PrevMoveBtn.Widget()->setToolTip(FromAnsi(CommonTexts[Common::MoveBackward]));
    NextMoveBtn.Widget()->setToolTip(FromAnsi(CommonTexts[Common::MoveForward]));
    PrevGameBtn.Caption = "<<";
    PrevMoveBtn.Caption = "<";
    NextMoveBtn.Caption = ">";
    NextGameBtn.Caption = ">>";
    btPlay.Caption = CommonTexts[Common::Animate];
    BtPrint.Caption = CommonTexts[Common::Print];
    btMakeMove.Caption = CommonTexts[Common::MakeMove];
    TimeEngineLabel->setText(FromAnsi(CommonTexts[Common::PlayingModule]));
    Question1.btDontKnow.Caption = MainWindowTexts[MainWindow::IDontKnow];
}

// Works out the whole window from its current size. At 800 by 580 the trees get 580 - 44 - 20 - 44
// = 472 pixels of height, the options panel runs from 516 to 560, and the status bar fills the
// last 20.
void TMainForm::Place() {
    const int w = width();
    const int h = height();
    // The saved width is held between 80 pixels and half the window. std::clamp needs w / 2 to be
    // at least 80, which the minimum window width ensures. Without settings the column is 165
    // wide.
    const int cw = UserCfg != nullptr ? std::clamp(UserCfg->ContentsWidth, 80, w / 2) : 165;
    SetBounds(Panel1, 0, 0, w, kToolBarHeight);
    SetBounds(StatusBar1, 0, h - kStatusHeight, w, kStatusHeight);
    const int treeHeight = h - kToolBarHeight - kStatusHeight - kOptionsHeight;
    Notebook1->setGeometry(0, kToolBarHeight, cw, treeHeight);
    for (TContents* tree : {ContentsPractice, ContentsStudy, ContentsTest})
        tree->setGeometry(0, 0, cw, treeHeight);
    SetBounds(pnlOptions, 0, kToolBarHeight + treeHeight, cw, kOptionsHeight);
    {
        // The four boxes with their labels in two rows: the colours, then
        // the king's and the queen's side.
        for (std::size_t i = 0; i < 4; ++i) {
            // The remainder picks the column and the quotient the row. With cw = 165, box 1 is at
            // x = 4 + 82 = 86, y = 3 + 2 = 5, and box 2 is at x = 4, y = 23 + 2 = 25.
            const int left = 4 + static_cast<int>(i % 2) * (cw / 2);
            const int top = 3 + static_cast<int>(i / 2) * 20;
            SideBoxes()[i]->setGeometry(left, top + 2, 16, 16);
            cbSide[i]->setGeometry(left + 18, top, std::max(1, cw / 2 - 24), 20);
        }
    }
    SetBounds(pnlTreeButtons, 0, kToolBarHeight + treeHeight, 1, 1);
    pnlTreeButtons.Widget()->hide();
    // Must come before LayoutBoard, which takes the width of the right column from this panel.
    SetBounds(pnlExercise, cw, kToolBarHeight, w - cw, h - kToolBarHeight - kStatusHeight);
    LayoutBoard();
}

// Everything in the exercise area is derived from the board panel's size and the width of
// pnlExercise. It also reads the notebook's width, so Place must have set both before.
void TMainForm::LayoutBoard() {
    // The configured size is limited to 0 to 8 before the cast to the enum; without a
    // configuration it is 3.
    const int size = CourseCfg != nullptr ? std::clamp<int>(CourseCfg->BoardSize, 0, 8) : 3;
    theBoardGrid.SetBmpSize(static_cast<vqviews::TBMPSize>(size));
    // Moves the panel but keeps its size. The width and height are read below only after Realign,
    // so that they belong to the board size just set.
    SetBounds(BoardPanel1, 4, 4, BoardPanel1.Width(), BoardPanel1.Height());
    BoardPanel1.Realign();
    const int bw = BoardPanel1.Width();
    const int bh = BoardPanel1.Height();
    const int x = 4 + bw + 4;
    // The right column takes what the board leaves, but never less than 100, so it can reach past
    // the panel's edge for a moment in a window that is too small.
    const int rw = std::max(100, pnlExercise.Width() - x - 4);
    // The task panel as high as the board panel.
    SetBounds(pnlTask, x, 4, rw, bh);
    SetBounds(pnlInfo, 0, 0, rw, kInfoHeight);
    lblTime->setGeometry(6, 3, 140, 16);
    lblELOinfo->setGeometry(6, 21, 140, 16);
    // The pictures keep to the right edge but don't go left of 148, as the two labels end at 146.
    // A column of 300 puts them at 190, one of 200 at 148.
    SetBounds(pnlPicture, std::max(148, rw - 110), 2, 106, 36);
    ImageMove->setGeometry(2, 2, 32, 32);
    ErrorImage1->setGeometry(38, 2, 32, 32);
    ErrorImage2->setGeometry(72, 2, 32, 32);
    lblTask->setGeometry(6, kTaskTop, rw - 12, kTaskHeight);
    // The list fills the task panel below the task text, less a 4 pixel margin. For a panel 300
    // high that is 300 - 42 - 36 - 4 = 218.
    SetBounds(theChessList, 4, kTaskTop + kTaskHeight, rw - 8, bh - kTaskTop - kTaskHeight - 4);
    SetBounds(Question1, 4, kTaskTop + kTaskHeight, rw - 8, bh - kTaskTop - kTaskHeight - 4);
    // The practice panel as wide as the board panel is high.
    SetBounds(pnlPractice, 4, 4 + bh + 2, bh, kPracticeHeight);
    SetBounds(pnlMoveButtons, 0, 0, bh, kPracticeHeight);
    SetBounds(PrevGameBtn, 2, 3, 32, 26);
    SetBounds(PrevMoveBtn, 36, 3, 32, 26);
    // The two right-hand buttons are placed from the right edge, and NextMoveBtn reads the
    // position set here, so this line must come first. With bh = 300 they start at 266 and 232,
    // and btPlay fills the space from 70 to 231.
    SetBounds(NextGameBtn, bh - 34, 3, 32, 26);
    SetBounds(NextMoveBtn, NextGameBtn.Left() - 34, 3, 32, 26);
    SetBounds(btPlay, 70, 3, NextMoveBtn.Left() - 1 - 70, 26);
    // The panel below the list and its button panel.
    SetBounds(pnlListBottom, x, 4 + bh + 2, rw, kListBottomHeight);
    // Ends at rw - 80, just short of the answer pictures, which start at rw - 78.
    MessageLabel->setGeometry(6, 2, rw - 86, 32);
    MessageLabel->setWordWrap(true);
    // Comes after the geometry and the word wrap, since the fit depends on the room the text has.
    FitLabelFont(MessageLabel);
    SetBounds(pnlButtons, 0, 36, rw, 32);
    SetBounds(pnlGame, 0, 36, rw, 32);
    // A narrow column gives Make move no more than half its width and the
    // engine's clock the rest: they never cover each other.
    const int makeWidth = std::min(100, rw / 2);
    // With rw = 150 the button is 75 wide and starts at 65, and the clock runs from 6 to 61. With
    // rw = 300 the button stops at 100 and the clock at 120.
    SetBounds(btMakeMove, rw - makeWidth - 10, 3, makeWidth, 26);
    TimeEngineLabel->setGeometry(6, 8, std::clamp(rw - makeWidth - 10 - 6 - 4, 1, 120), 16);
    SetBounds(pnlAnswer, rw - 78, 0, 76, 36);
    GoodImage->setGeometry(2, 2, 32, 32);
    BadImage->setGeometry(40, 2, 32, 32);
    // The side margin is a third of the width beyond 200, so a wider column widens both the button
    // and its margins: 350 gives a margin of 50 and a button of 250. A negative margin is replaced
    // by 5, so a panel of 190 gets a button of 180.
    int a = (pnlButtons.Width() - 200) / 3;
    if (a < 0) a = 5;
    SetBounds(MessageBtn, a + 1, 3, pnlButtons.Width() - 2 * a, 26);
    SetBounds(TestStopBtn, a + 1, 3, pnlButtons.Width() - 2 * a, 26);
    // Never narrower or lower than the board beside a right column that
    // holds the engine's clock, Make move and the answer pictures.
    const int minWidth = Notebook1->width() + x + kMinRightColumn + 4;
    // The fixed parts add up to 144. A board panel 320 high asks for 464, so kMinHeight holds,
    // while one of 400 raises the limit to 544.
    const int minHeight = kToolBarHeight + 4 + bh + 2 + kListBottomHeight + 4 + kStatusHeight;
    // Qt enlarges a window that is smaller than its new minimum, so choosing a larger board can
    // make the window grow.
    setMinimumSize(std::max(kMinWidth, minWidth), std::max(kMinHeight, minHeight));
    ShowTime();
}

// Kinds 1 and 2 load pictures; any other kind leaves the four bitmaps as constructed, and these
// are still passed to every panel and button, which replaces the skin set before.
void TMainForm::ApplySkin(int kind) {
    TBgrPanel* outer[] = {&Panel1, &pnlOptions, &pnlExercise, &pnlTreeButtons};
    TBgrPanel* inner[] = {&pnlTask, &pnlListBottom, &pnlButtons,     &pnlAnswer,
                          &pnlInfo, &pnlPicture,    &pnlMoveButtons, &pnlGame};
    TMyBitBtn* buttons[] = {&TestStopBtn, &MessageBtn,  &btPlay,     &PrevGameBtn,
                            &PrevMoveBtn, &NextMoveBtn, &NextGameBtn};
    TBitmap outerSet, practiceSet, innerSet, questionSet;
    // Has no starting value, so each branch of the switch must set it, including a new one.
    vqviews::TBoardBackground background;
    switch (kind) {
        case 1:
            outerSet = practiceSet = innerSet = questionSet = SkinSetBackground("Wood1_");
            background = vqviews::bbgWood;
            break;
        case 2:
            outerSet = SkinSetBackground("Marble2_");
            // The first three names differ only in the case of their letters. They are fetched
            // separately, so the outer, practice and inner panels each have their own set.
            practiceSet = SkinSetBackground("MARBLE2_");
            innerSet = SkinSetBackground("marble2_");
            questionSet = SkinSetBackground("marble1_");
            background = vqviews::bbgMarble;
            break;
        default:
            // The same choice as in FormCreate, so the plain skin gives the board it had at the
            // start.
            background = CourseCfg != nullptr && CourseCfg->ColoredBoard ? vqviews::bbgColor : vqviews::bbgBW;
            break;
    }
    for (TBgrPanel* p : outer) SetPanelSkin(*p, outerSet);
    SetPanelSkin(pnlPractice, practiceSet);
    for (TBgrPanel* p : inner) SetPanelSkin(*p, innerSet);
    SetPanelSkin(Question1, questionSet);
    for (TMyBitBtn* b : buttons) b->SetBackGround(innerSet);
    theBoardGrid.SetBGType(background);
    // Read back from the panel, so it must follow the loop that sets the outer panels. The status
    // bar then shows the same picture as the tool bar.
    StatusBitmap = Panel1.Background;
    // A reference, so the assignments below change the skin record that CourseSkin() gives out and
    // not a local copy.
    TCourseSkin& skin = CourseSkin();
    skin.MainPanel = Panel1.Background;
    skin.QuestionPanel = Question1.Background;
    skin.ButtonPanel = pnlButtons.Background;
    // The status bar is drawn by the form from StatusBitmap, so it has to be told to repaint once
    // that has changed.
    StatusBar1.Invalidate();
    btPlay.Invalidate();
}

}  // namespace vqschool
