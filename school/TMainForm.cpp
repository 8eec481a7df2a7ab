// The trainer's main window: life, modes, buttons, menus, caption, status
// bar, skins and layout.
#include "school/TMainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cstdio>

#include "chess/CommonX.h"
#include "chess/Pieces.h"
#include "chess/TChessPosition.h"
#include "platform/AnsiText.h"
#include "platform/TCursorTable.h"
#include "platform/TResourceStore.h"
#include "school/CourseBoardAnimation.h"
#include "school/CourseSkin.h"
#include "school/TGetPosForm.h"
#include "school/TMsgFrm.h"
#include "school/TNextPracticeForm.h"
#include "school/TNextStudyForm.h"
#include "school/TPlChoiseFrm.h"
#include "school/TPrntFrm.h"
#include "school/core/CourseGameComponents.h"
#include "school/core/LangText.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseGameMove.h"
#include "school/core/TExerciseRun.h"
#include "school/core/TVisualGamer.h"
#include "views/PiecePalettes.h"
#include "views/TdlgAbout.h"
#include "views/VisualGamerBoard.h"

namespace vqschool {

// The markers text in force at an entry of the exercise's game, from its
// compiled list: each move is one entry and ends the text of the move before
// it; the alternatives to a move stand before its entry, each between a
// start and an end marker.
std::string MarkersTextAtEntry(const TComponentList& list, int entry) {
    int count = 0;
    std::string text;
    std::function<bool(const TComponentList&)> walk = [&](const TComponentList& components) {
        for (const auto& component : components) {
            if (const auto* move = dynamic_cast<const TCourseGameMove*>(component.get())) {
                if (count >= entry) return true;
                const int variations =
                    std::clamp<int>(move->VariationCount, 0, TCourseGameMove::kMaxVariations);
                for (int v = 0; v < variations; ++v) {
                    ++count;
                    if (walk(move->VarList[static_cast<std::size_t>(v)])) return true;
                    if (++count > entry) return true;
                }
                ++count;
                text.clear();
            } else if (const auto* markers = dynamic_cast<const TCourseGameMarkers*>(component.get())) {
                text = markers->Text;
            }
        }
        return false;
    };
    walk(list);
    return text;
}

using vqplatform::FromAnsi;
using vqplatform::TBitmap;
using vqviews::TBgrPanel;
using vqviews::TMyBitBtn;

namespace {

constexpr int kToolBarHeight = 44;
constexpr int kStatusHeight = 20;
constexpr int kToolButtonWidth = 56;
constexpr int kToolButtonStep = 58;
constexpr int kInfoHeight = 40;
constexpr int kTaskTop = kInfoHeight + 2;
constexpr int kTaskHeight = 36;
constexpr int kPracticeHeight = 32;
constexpr int kListBottomHeight = 70;
constexpr int kOptionsHeight = 44;
constexpr int kPointCursor = -17;
// The window opens at least this large: the board, the list and the tree
// side by side need it.
constexpr int kFirstWidth = 800;
constexpr int kFirstHeight = 600;
constexpr vqplatform::TColor kModeColor = vqplatform::MakeColor(255, 0, 0);

// Menu-style captions cleaned of "&", "..." and ":".
std::string CleanCaption(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' || text[i] == ':') continue;
        if (text.compare(i, 3, "...") == 0) {
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

QLabel* MakeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

// A label that reports a click.
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
            OnClick();
    }
};

QAction* MakeAction(QMenu* menu, const char* name, const std::string& caption) {
    QAction* action = menu->addAction(FromAnsi(caption));
    action->setObjectName(name);
    return action;
}

void Name(vqplatform::TControl& control, const char* name, QWidget* parent) {
    control.Widget()->setObjectName(name);
    control.Widget()->setParent(parent);
    control.Widget()->show();
}

void SetBounds(vqplatform::TControl& control, int x, int y, int w, int h) {
    control.SetBounds(x, y, std::max(1, w), std::max(1, h));
}

// The button's caption colour: red for the selected mode.
void SetButtonColor(TMyBitBtn& button, vqplatform::TColor color) {
    button.Font.Color = color;
    button.Invalidate();
}

}  // namespace

std::string TimeText(int hours, int minutes, int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, minutes, seconds);
    return text;
}

TMainForm::TMainForm(TMainFormHooks hooks) : Hooks(std::move(hooks)) {
    setObjectName("MainForm");
    FormCreate();
}

TMainForm::~TMainForm() {
    FormDestroy();
    run_.reset();
    BoardPanel1.SetBoard(nullptr);
}

std::uint8_t TMainForm::Mode() const {
    return UserCfg != nullptr ? UserCfg->Mode : std::uint8_t{2};
}

void TMainForm::SetMode(std::uint8_t mode) {
    if (UserCfg != nullptr) UserCfg->Mode = mode;
}

void TMainForm::FormCreate() {
    // 1-2. The printer object, the splash, the help context.
    PrintingEnabled = Hooks.CreatePrinter() ? 1 : 0;
    vqviews::ShowSplashScreen();
    setProperty("HelpContext", 1021);

    // The components.
    Name(Panel1, "Panel1", this);
    TMyBitBtn* tools[] = {&btNavigator, &btBrowser,    &btStudy,   &btPractice, &btTest, &BtPrint,
                          &PlayBtn,     &btStatistics, &btOptions, &btHelp,     &btExit};
    const char* toolNames[] = {"btNavigator", "btBrowser",    "btStudy",   "btPractice", "btTest", "BtPrint",
                               "PlayBtn",     "btStatistics", "btOptions", "btHelp",     "btExit"};
    for (std::size_t i = 0; i < std::size(tools); ++i) {
        Name(*tools[i], toolNames[i], Panel1.Widget());
        SetBounds(*tools[i], 4 + static_cast<int>(i) * kToolButtonStep, 4, kToolButtonWidth, 36);
    }
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName("Notebook1");
    ContentsPractice = new TContents;
    ContentsPractice->setObjectName("ContentsPractice");
    ContentsStudy = new TContents;
    ContentsStudy->setObjectName("ContentsStudy");
    ContentsTest = new TContents;
    ContentsTest->setObjectName("ContentsTest");
    const char* pages[] = {"Practice", "Study", "Test"};
    TContents* trees[] = {ContentsPractice, ContentsStudy, ContentsTest};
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
        const QString captions[] = {FromAnsi(SmallDialogsTexts[SmallDialogs::White]),
                                    FromAnsi(SmallDialogsTexts[SmallDialogs::Black]), QString(QChar(0x2654)),
                                    QString(QChar(0x2655))};
        QCheckBox** boxes[] = {&cbSideWhite, &cbSideBlack, &cbSideKing, &cbSideQueen};
        void (TMainForm::*clicks[])() = {&TMainForm::cbSideWhite_Click, &TMainForm::cbSideBlack_Click,
                                         &TMainForm::cbSideKing_Click, &TMainForm::cbSideQueen_Click};
        for (int i = 0; i < 4; ++i) {
            QCheckBox* box = new QCheckBox(pnlOptions.Widget());
            box->setObjectName(boxNames[i]);
            QObject::connect(box, &QCheckBox::clicked, this, [this, click = clicks[i]] { (this->*click)(); });
            *boxes[i] = box;
            auto* label = new TClickLabel(captions[i], pnlOptions.Widget());
            label->setObjectName(labelNames[i]);
            label->OnClick = [this, i] { cbSideClick(i); };
            if (i >= 2) {
                // The piece signs drawn as large as the words beside them.
                QFont font = label->font();
                font.setPixelSize(16);
                label->setFont(font);
            }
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
    Question1.Widget()->hide();
    Name(pnlListBottom, "pnlListBottom", area);
    MessageLabel = MakeLabel(pnlListBottom.Widget(), "MessageLabel");
    Name(pnlButtons, "pnlButtons", pnlListBottom.Widget());
    Name(TestStopBtn, "TestStopBtn", pnlButtons.Widget());
    Name(MessageBtn, "MessageBtn", pnlButtons.Widget());
    TestStopBtn.Widget()->hide();
    MessageBtn.Widget()->hide();
    Name(pnlGame, "pnlGame", pnlListBottom.Widget());
    TimeEngineLabel = MakeLabel(pnlGame.Widget(), "TimeEngineLabel");
    Name(btMakeMove, "btMakeMove", pnlGame.Widget());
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
    StatusBar1.OnDraw = [this](vqplatform::TCanvas& canvas, const vqplatform::TRect& rect) {
        StatusBar1DrawPanel(canvas, rect);
    };
    TimerScript.SetInterval(1);
    TimerTime.SetInterval(1000);
    ErrorTimer.SetInterval(150);
    TimerEngineTime.SetInterval(1000);
    TimerTime.OnTimer = [this] { TimerTimeTimer(); };

    // 2-3. Help context and captions.
    BuildMenus();
    SetCaptions();

    // 4. Printing, the hidden play button and the tool bar closing up.
    BtPrint.Enabled = PrintingEnabled != 0;
    PlayBtn.Widget()->hide();
    TMyBitBtn* after[] = {&btStatistics, &btOptions, &btHelp, &btExit};
    int left = PlayBtn.Left();
    for (TMyBitBtn* b : after) {
        const int next = b->Left();
        SetBounds(*b, left, b->Top(), b->Width(), b->Height());
        left = next;
    }
    miPlay->setVisible(true);
    miPlay1->setVisible(true);

    // 5. The animated markers.
    vqviews::TBoardMarkers& markers = theBoardGrid.BoardMarkers();
    for (const char* command : {"A ATT -", "D DEF -", "I IMP -", "X Mush +", "+ stro -"})
        markers.AddAnimatedMarker(command);
    markers.SetAnimationStopped(false);

    // 6. The pointing hand, the game objects.
    const QImage hand = vqplatform::Resources().LoadImage("POINTCURSOR");
    if (!hand.isNull())
        vqplatform::Cursors().SetImage(kPointCursor, hand, QPoint(hand.width() / 3, 0));
    else
        vqplatform::Cursors().SetShape(kPointCursor, Qt::PointingHandCursor);
    for (TMyBitBtn* b : {&MessageBtn, &TestStopBtn}) b->SetCursor(kPointCursor);
    UserCfg = nullptr;
    LoadedCourse = -1;

    // 7. The notation list on its own holder and the board.
    theChessList.Attach(true, std::make_unique<vqviews::EstimationGamer>(true), &theBoardGrid);

    // 8. The board.
    const bool colored = CourseCfg != nullptr && CourseCfg->ColoredBoard;
    theBoardGrid.SetBGType(colored ? vqviews::bbgColor : vqviews::bbgBW);
    vqschool::ApplyBoardAnimation(theBoardGrid);

    // 9. Change events unhooked, no run, no test.
    HookChange(*ContentsStudy, false);
    HookChange(*ContentsPractice, false);
    TestRunning = 0;
    Run = {};
    for (TContents* tree : trees) {
        QObject::connect(tree, &QTreeWidget::currentItemChanged, this,
                         [this, tree](QTreeWidgetItem*, QTreeWidgetItem*) {
                             if (Hooked(*tree)) ContentsChange(*tree);
                         });
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& p) {
            ContentsMenuPopup();
            ContentsMenu->popup(tree->viewport()->mapToGlobal(p));
        });
    }
    theBoardGrid.Widget()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(theBoardGrid.Widget(), &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& p) {
                         BoardMenuPopup();
                         BoardMenu->popup(theBoardGrid.Widget()->mapToGlobal(p));
                     });
    theChessList.Widget()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(theChessList.Widget(), &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& p) {
                         ChessListMenuPopup();
                         ChessListMenu->popup(theChessList.Widget()->mapToGlobal(p));
                     });

    // The exercise run on this window and its timers.
    if (CourseCfg != nullptr) {
        run_ = std::make_unique<TExerciseRun>(*this, scriptTimer_, timeTimer_, errorTimer_, *CourseCfg);
        run_->User = &CourseUser1;
        run_->CopyResultByKey = [this](int course, TCourseUser& pupil, std::string_view key,
                                       std::int16_t points, std::int16_t errors, std::int16_t time) {
            if (CourseData != nullptr) CourseData->CopyResultByKey(course, pupil, key, points, errors, time);
        };
        TimerScript.OnTimer = [this] { Guarded([this] { run_->TimerScriptTimer(); }); };
        TimerTime.OnTimer = [this] { Guarded([this] { run_->TimerTimeTimer(); }); };
        ErrorTimer.OnTimer = [this] { Guarded([this] { run_->ErrorTimerTimer(); }); };
        MessageBtn.OnClick = [this] { Guarded([this] { run_->MessageBtnClick(); }); };
        theBoardGrid.OnCellMouseDown = [this](vqviews::TBoardGrid&, vqplatform::TMouseButton button,
                                              vqplatform::TShiftState, vqchess::TPoint& p,
                                              std::uint16_t piece) {
            if (button != vqplatform::TMouseButton::mbLeft || p.X < 0 || p.Y < 0) return;
            Guarded([&] { run_->CellMouseDown(p, static_cast<std::int16_t>(piece)); });
        };
        theBoardGrid.OnCellMouseUp = [this](vqviews::TBoardGrid&, vqplatform::TMouseButton button,
                                            vqplatform::TShiftState, vqchess::TPoint& p, std::uint16_t) {
            if (button != vqplatform::TMouseButton::mbLeft) return;
            Guarded([&] { run_->CellMouseUp(p); });
        };
    }
    BlinkBoardCell1.Timer().SetInterval(320);

    btNavigator.OnClick = [this] { btNavigatorClick(); };
    btBrowser.OnClick = [this] { btBrowseClick(); };
    btStudy.OnClick = [this] { btStudyClick(); };
    btPractice.OnClick = [this] { btPracticeClick(); };
    btTest.OnClick = [this] { btTestClick(); };
    btStatistics.OnClick = [this] { btStatisticsClick(); };
    btOptions.OnClick = [this] { btOptionsClick(); };
    btHelp.OnClick = [this] { Hooks.Help(); };
    btExit.OnClick = [this] { close(); };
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
    theChessList.Widget()->installEventFilter(this);

    setMinimumSize(640, 480);
    resize(800, 580);
    Place();
}

void TMainForm::BuildMenus() {
    ChessListMenu = new QMenu(this);
    ChessListMenu->setObjectName("ChessListMenu");
    miAnimate = MakeAction(ChessListMenu, "miAnimate", CommonTexts[Common::Animate]);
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
    QObject::connect(miPlay1, &QAction::triggered, this, [this] { miPlayClick(); });
    QObject::connect(miBoardEnlarge, &QAction::triggered, this, [this] { miBoardEnlargeClick(); });
    QObject::connect(miBoardShrink, &QAction::triggered, this, [this] { miBoardShrinkClick(); });
    QObject::connect(miBoardInvert, &QAction::triggered, this, [this] { miBoardInvertClick(); });
    QObject::connect(miBrowse, &QAction::triggered, this, [this] { btBrowseClick(); });
    const auto treeItem = [this] { return ContentsTree ? ContentsTree->currentItem() : nullptr; };
    QObject::connect(miExpand, &QAction::triggered, this, [treeItem] {
        if (QTreeWidgetItem* item = treeItem()) item->setExpanded(true);
    });
    QObject::connect(miExpandFull, &QAction::triggered, this, [this, treeItem] {
        if (QTreeWidgetItem* item = treeItem())
            ContentsTree->expandRecursively(ContentsTree->indexFromItem(item));
    });
    QObject::connect(miCollapse, &QAction::triggered, this, [treeItem] {
        std::function<void(QTreeWidgetItem*)> collapse = [&](QTreeWidgetItem* item) {
            for (int i = 0; i < item->childCount(); ++i) collapse(item->child(i));
            item->setExpanded(false);
        };
        if (QTreeWidgetItem* item = treeItem()) collapse(item);
    });
}

void TMainForm::SetCaptions() {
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
}

void TMainForm::HookChange(TContents& tree, bool on) {
    const int i = &tree == ContentsPractice ? 0 : &tree == ContentsStudy ? 1 : 2;
    hooked_[i] = on;
}

bool TMainForm::Hooked(const TContents& tree) const {
    const int i = &tree == ContentsPractice ? 0 : &tree == ContentsStudy ? 1 : 2;
    return hooked_[i];
}

QString TMainForm::ActivePage() const {
    QWidget* page = Notebook1->currentWidget();
    return page ? page->objectName() : QString();
}

bool TMainForm::CourseHasStudy() const {
    return UserCfg != nullptr && UserCfg->CurrentBase == 1;
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!activated_)
        QMetaObject::invokeMethod(
            this, [this] { FormActivate(); }, Qt::QueuedConnection);
}

void TMainForm::FormActivate() {
    // Once; and not from the messages a closing window still passes.
    if (activated_ || destroyed_) return;
    activated_ = true;
    // 2. The course data must be ready.
    if (CourseData == nullptr || !CourseData->DataOK || CourseCfg == nullptr) {
        // The splash goes with the window: left alone it would keep the
        // program running.
        vqviews::CloseSplashScreen();
        close();
        return;
    }
    // 3. The user's settings.
    UserCfg = &CourseCfg->CurrentConfig;
    const int n = UserCfg->CurrentBase;
    if (n >= 1 && n <= static_cast<int>(CourseData->CourseTitles.size()))
        CourseCfg->CourseTitle = CourseData->CourseTitles[static_cast<std::size_t>(n - 1)].Text;
    btStudy.Enabled = n == 1;
    if (UserCfg->Width > 0 && UserCfg->Height > 0)
        resize(std::max(UserCfg->Width, kFirstWidth), std::max(UserCfg->Height, kFirstHeight));
    OpenUserConfig(UserCfg, true);
    // 4. Skin and pieces.
    ApplySkin(CourseCfg->InterfaceType);
    vqviews::BitmapCache().SetPieceSet(std::clamp(CourseCfg->PiecesType, 0, 1));
    theBoardGrid.BoardMarkers().SetAnimationStopped(!CourseCfg->AnimationStopped);
    // 5. Engine monitor and book, then the splash goes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Hooks.CreateEngineMonitor();
    Hooks.OpenBook();
    QApplication::restoreOverrideCursor();
    vqviews::CloseSplashScreen();
    // 6. The navigator.
    btNavigatorClick();
}

void TMainForm::OpenUserConfig(TCourseUserCfg* cfg, bool keepUnhooked) {
    UserCfg = cfg;
    HookChange(*ContentsStudy, false);
    HookChange(*ContentsPractice, false);
    CourseUser1.SetUsersFile(CourseCfg->UsersFile);
    CourseUser1.SetTotalGames(static_cast<std::uint16_t>(CourseData->TotalGames()));
    CourseUser1.SetupArrays();
    CourseUser1.SetUserName(cfg->CurrentUser);
    Place();
    if (cfg->CurrentBase != LoadedCourse) {
        Course = CourseData->GetCourseBase(cfg->CurrentBase);
        CourseData->LoadCourseTrees(cfg->CurrentBase, ContentsStudy, *ContentsPractice);
        LoadedCourse = cfg->CurrentBase;
        // Where the course's exercises start among the pupil's result slots.
        const int n = cfg->CurrentBase;
        if (n >= 1 && n <= static_cast<int>(CourseData->CourseTitles.size()))
            ContentsPractice->Model().ExerciseOffset =
                static_cast<std::int16_t>(CourseData->CourseTitles[static_cast<std::size_t>(n - 1)].Number);
        ContentsPractice->MarkForPractice(CourseUser1);
    }
    if (!CourseHasStudy() && cfg->Mode == 2) cfg->Mode = 3;
    ApplyMode();
    if (!keepUnhooked) {
        HookChange(*ContentsStudy, true);
        HookChange(*ContentsPractice, true);
        if (ContentsTree != nullptr) ContentsChange(*ContentsTree);
    }
}

bool TMainForm::AskQuitTest() {
    return ShowCourseQuestion(this, MainWindowTexts[MainWindow::YouAreSolvingTheTestQuit], 3, 0, 1, 0) == 6;
}

bool TMainForm::AskQuitExercise() {
    return ShowCourseQuestion(this, MainWindowTexts[MainWindow::YouAreSolvingTheExerciseQuit], 3, 0, 1, 0) ==
           6;
}

void TMainForm::StopExercise() {
    Run.InProgress = false;
    if (run_ != nullptr && !run_->Finished) Guarded([this] { run_->StopExercise(); });
    TimerScript.SetEnabled(false);
    TimerTime.SetEnabled(false);
}

void TMainForm::ApplyMode() {
    StopExercise();
    if (TestRunning != 0) {
        if (!AskQuitTest()) {
            SetMode(3);
            return;
        }
        TestRunning = 0;
        TestStopBtn.Widget()->hide();
    }
    SelectModePage(Mode());
    if (Mode() >= 2 && Mode() <= 5 && ContentsTree != nullptr && UserCfg != nullptr) {
        ContentsTree->clearSelection();
        const std::size_t c = static_cast<std::size_t>(std::clamp(UserCfg->CurrentBase, 1, kCourseCount) - 1);
        ContentsTree->SelectTheme(UserCfg->nTheme[c], UserCfg->nSubTheme[c]);
    }
    SetCaption();
}

void TMainForm::SelectModePage(std::uint8_t mode) {
    for (TMyBitBtn* b : {&btStudy, &btPractice, &btTest}) SetButtonColor(*b, vqplatform::clBlack);
    TMyBitBtn* selected;
    if (mode == 3 || mode == 4) {
        ContentsTree = ContentsPractice;
        Notebook1->setCurrentIndex(0);
        selected = &btPractice;
    } else if (mode == 5) {
        ContentsTree = ContentsTest;
        Notebook1->setCurrentIndex(2);
        selected = &btTest;
    } else {
        ContentsTree = ContentsStudy;
        Notebook1->setCurrentIndex(1);
        selected = &btStudy;
    }
    SetButtonColor(*selected, kModeColor);
}

void TMainForm::ContentsChange(TContents& tree) {
    if (&tree != ContentsTree) return;
    TContentsModel& model = tree.Model();
    if (run_ != nullptr) {
        // Leaving an exercise: stored when the pupil acted on it.
        if (&tree == ContentsTest) {
            if (!ContentsTestChanging(model.Selected())) {
                // Refused: the exercise in hand stays selected.
                const bool hooked = Hooked(tree);
                HookChange(tree, false);
                model.Select(testNode_);
                tree.ShowModelState();
                HookChange(tree, hooked);
                return;
            }
            testNode_ = model.Selected();
        } else {
            ContentsPracticeChanging();
        }
        source_ = Course != nullptr ? std::make_unique<TBaseCourseSource>(*Course) : nullptr;
        run_->Source = source_.get();
        run_->TestRunning = TestRunning != 0;
        Guarded([&] { run_->ContentsChange(model, model.Selected()); });
        SyncRun();
        SetCaption();
        StatusBar1.Invalidate();
        return;
    }
    StopExercise();
    Run = {};
    // A theme node stands for its first exercise.
    if (TContentsNode* node = model.Selected(); node != nullptr && node->HasChildren()) {
        TContentsNode* leaf = node;
        while (leaf != nullptr && leaf->HasChildren()) {
            leaf->Expanded = true;
            leaf = model.Next(leaf);
        }
        if (leaf != nullptr) {
            const bool hooked = Hooked(tree);
            HookChange(tree, false);
            model.Select(leaf);
            tree.ShowModelState();
            HookChange(tree, hooked);
        }
    }
    SetCaption();
    StatusBar1.Invalidate();
}

void TMainForm::ContentsPracticeChanging() {
    if (run_ == nullptr) {
        if (Run.Finished || !Run.InProgress) return;
        StopExercise();
        return;
    }
    if (run_->Finished) return;
    Guarded([this] {
        if (run_->InProgress)
            run_->FinishExercise();
        else
            run_->StopExercise();
    });
}

bool TMainForm::ContentsTestChanging(TContentsNode* node) {
    if (node != nullptr && !node->HasChildren() && node->StateIndex == ciTestDone) return false;
    if (run_ != nullptr && !run_->Finished) {
        if (run_->InProgress) {
            Guarded([this] { run_->FinishExercise(); });
        } else if (testNode_ != nullptr && testNode_ != node && testNode_->Item != nullptr) {
            // Untouched: its clock goes on from here at the next visit.
            const int seconds = run_->Hours * 3600 + run_->Minutes * 60 + run_->Seconds;
            testNode_->Item->Reserved = static_cast<std::uint16_t>(std::min(seconds, kMaxRunSeconds));
        }
    }
    Run.InProgress = false;
    return true;
}

void TMainForm::btNavigatorClick() {
    if (TestRunning != 0) {
        if (AskQuitTest()) TestStopBtnClick();
        return;
    }
    if (UserCfg != nullptr && ContentsTree != nullptr) {
        CourseUser1.Save();
        const std::size_t c = static_cast<std::size_t>(std::clamp(UserCfg->CurrentBase, 1, kCourseCount) - 1);
        UserCfg->nTheme[c] = ContentsTree->Model().SelectedThemeNumber();
        UserCfg->nSubTheme[c] = ContentsTree->Model().SelectedSubThemeNumber();
    }
    ++navigatorCalls_;
    const TNavigatorResult r = Hooks.ShowNavigator();
    if (!r.Changed) {
        if (UserCfg == nullptr || ContentsTree == nullptr) return;
        HookChange(*ContentsStudy, true);
        HookChange(*ContentsPractice, true);
        const std::size_t c = static_cast<std::size_t>(std::clamp(UserCfg->CurrentBase, 1, kCourseCount) - 1);
        ContentsTree->SelectTheme(UserCfg->nTheme[c], UserCfg->nSubTheme[c]);
        ContentsChange(*ContentsTree);
        return;
    }
    StopExercise();
    if (UserCfg == nullptr) return;
    const int n = UserCfg->CurrentBase;
    if (n >= 1 && n <= static_cast<int>(CourseData->CourseTitles.size()))
        CourseCfg->CourseTitle = CourseData->CourseTitles[static_cast<std::size_t>(n - 1)].Text;
    btStudy.Enabled = n == 1;
    OpenUserConfig(UserCfg, false);
    if (r.Refresh) ContentsPractice->MarkForPractice(CourseUser1);
}

void TMainForm::btStudyClick() {
    if (Mode() == 2 || UserCfg == nullptr || !btStudy.Enabled) return;
    const std::size_t c = static_cast<std::size_t>(std::clamp(UserCfg->CurrentBase, 1, kCourseCount) - 1);
    UserCfg->nTheme[c] = ContentsTree->Model().SelectedThemeNumber();
    UserCfg->nSubTheme[c] = ContentsTree->Model().SelectedSubThemeNumber();
    SetMode(2);
    ApplyMode();
    ContentsChange(*ContentsTree);
}

void TMainForm::btPracticeClick() {
    if (Mode() == 3 || UserCfg == nullptr) return;
    const std::size_t c = static_cast<std::size_t>(std::clamp(UserCfg->CurrentBase, 1, kCourseCount) - 1);
    UserCfg->nTheme[c] = ContentsTree->Model().SelectedThemeNumber();
    UserCfg->nSubTheme[c] = ContentsTree->Model().SelectedSubThemeNumber();
    SetMode(3);
    ApplyMode();
    ContentsChange(*ContentsTree);
}

void TMainForm::btTestClick() {
    if (TestRunning == 0) {
        HookChange(*ContentsTest, false);
        if (Hooks.ShowTestParameters(*ContentsTest)) {
            HookChange(*ContentsTest, true);
            TestStart();
        }
        return;
    }
    if (AskQuitTest()) TestStopBtnClick();
}

void TMainForm::TestStart() {
    ModeBeforeTest = Mode();
    SetMode(3);
    SelectModePage(5);
    TestPerformanceSum = 0;
    TestExerciseCount = 0;
    if (run_ != nullptr) {
        run_->TestPerformanceSum = 0;
        run_->TestExerciseCount = 0;
    }
    TestStopBtn.Widget()->show();
    TestRunning = 1;
    testNode_ = nullptr;
    btStudy.Enabled = false;
    btPractice.Enabled = false;
    pnlOptions.Widget()->setEnabled(false);
    ContentsTest->Model().ExerciseOffset = ContentsPractice->Model().ExerciseOffset;
    ContentsChange(*ContentsTest);
    TestStopBtn.Caption = MainWindowTexts[MainWindow::TestStop];
    TestStopBtn.Invalidate();
}

void TMainForm::TestStopBtnClick() {
    TestRunning = 0;
    TestStopBtn.Widget()->hide();
    btStudy.Enabled = UserCfg != nullptr && UserCfg->CurrentBase == 1;
    btPractice.Enabled = true;
    pnlOptions.Widget()->setEnabled(true);
    if (run_ != nullptr) {
        TestPerformanceSum = run_->TestPerformanceSum;
        TestExerciseCount = run_->TestExerciseCount;
    }
    if (TestExerciseCount > 0) {
        CourseUser1.CurrentTest.Count = static_cast<std::uint16_t>(TestExerciseCount);
        CourseUser1.CurrentTest.Percent =
            static_cast<std::int16_t>(ContentsTest->Model().TestPercent(CourseUser1).first);
        CourseUser1.CurrentTest.Rating = static_cast<std::int16_t>(TestPerformanceSum / TestExerciseCount);
        CourseUser1.AppendTestRecord();
        Hooks.ShowTestResults();
    }
    ContentsPractice->MarkForPractice(CourseUser1);
    SetMode(ModeBeforeTest);
    SelectModePage(Mode());
    SetCaption();
    if (ContentsTree != nullptr) ContentsChange(*ContentsTree);
    CourseUser1.Save();
}

void TMainForm::btStatisticsClick() {
    CourseUser1.Save();
    Hooks.ShowStatistics();
}

void TMainForm::btOptionsClick() {
    const std::uint16_t changed = Hooks.ShowOptions();
    if (changed == 0) return;
    if (changed & 0x20) {
        if (CourseCfg != nullptr && CourseCfg->InvertBlack && theBoardGrid.Position().Side == 1)
            theBoardGrid.SetInverted(true);
    }
    if (changed & 0x01) theChessList.SetVariationDepth(10);
    if (changed & 0x04) vqschool::ApplyBoardAnimation(theBoardGrid);
    if ((changed & 0x10) && CourseCfg != nullptr)
        theBoardGrid.SetBGType(CourseCfg->ColoredBoard ? vqviews::bbgColor : vqviews::bbgBW);
    if ((changed & 0x100) && ContentsTree != nullptr) ContentsChange(*ContentsTree);
    if (changed & 0x40) LayoutBoard();
    if ((changed & 0x800) && CourseCfg != nullptr) {
        vqviews::BitmapCache().SetPieceSet(std::clamp(CourseCfg->PiecesType, 0, 1));
        theBoardGrid.Invalidate();
    }
    if ((changed & 0x410) && CourseCfg != nullptr) ApplySkin(CourseCfg->InterfaceType);
    if ((changed & 0x200) && CourseCfg != nullptr)
        theBoardGrid.BoardMarkers().SetAnimationStopped(!CourseCfg->AnimationStopped);
}

void TMainForm::BtPrintClick() {
    if (TestRunning != 0 || PrintingEnabled == 0) return;
    ShowPrintChoice(
        Mode() == 2, TestRunning != 0, [] {}, [] {});
}

void TMainForm::PlayBtnClick() {
    TPlayChoiceHooks hooks;
    hooks.PlayCurrent = [this] { miPlayClick(); };
    hooks.PlaySetUp = Hooks.PlaySetUpPosition;
    ShowPlayChoice(this, TestRunning != 0, CourseCfg != nullptr && CourseCfg->InvertBlack, hooks);
}

void TMainForm::miPlayClick() {
    std::string name;
    if (ContentsTree != nullptr && ContentsTree->Model().Selected() != nullptr)
        name = ContentsTree->Model().Selected()->Text;
    Hooks.PlayCurrentPosition(name, theChessList.Game(), theBoardGrid.Inverted());
}

void TMainForm::btBrowseClick() {
    if (ContentsTree != nullptr) Hooks.Browse(*ContentsTree, LoadedCourse, Mode() != 2);
}

void TMainForm::SelectNode(TContents& tree, TContentsNode* node) {
    if (node == tree.Model().Selected()) {
        ContentsChange(tree);
        return;
    }
    tree.Model().Select(node);
    tree.ShowModelState();
    if (!Hooked(tree)) return;
    ContentsChange(tree);
}

void TMainForm::NextGameButtonClick() {
    if (!NextGameBtn.Enabled || ContentsTree == nullptr) return;
    TContents& tree = *ContentsTree;
    TContentsNode* node = tree.Model().NextOpenNode();
    if (node == nullptr) return;
    if (Mode() == 3 && Run.InProgress && !Run.Finished && !AskQuitExercise()) return;
    MessageLabel->clear();
    MessageBtn.Widget()->hide();
    while (node != nullptr && node->HasChildren()) {
        if (Mode() == 2 && UserCfg != nullptr) {
            if (!ShowNextStudy(this, tree.Model().SelectedThemeName(), node->Text)) {
                btPracticeClick();
                return;
            }
        } else if (Mode() == 3 && UserCfg != nullptr) {
            if (!ShowNextPractice(this, node->Text, !CourseHasStudy())) {
                const std::size_t c =
                    static_cast<std::size_t>(std::clamp(UserCfg->CurrentBase, 1, kCourseCount) - 1);
                if (node->Parent == nullptr) {
                    UserCfg->nTheme[c] = node->Index + 1;
                    UserCfg->nSubTheme[c] = 0;
                } else {
                    UserCfg->nSubTheme[c] = node->Index + 1;
                }
                SetMode(2);
                ApplyMode();
                ContentsChange(*ContentsTree);
                return;
            }
        }
        node->Expanded = true;
        node = tree.Model().Next(node);
    }
    if (node != nullptr) SelectNode(tree, node);
}

void TMainForm::PrevGameButtonClick() {
    if (!PrevGameBtn.Enabled || ContentsTree == nullptr) return;
    TContents& tree = *ContentsTree;
    TContentsNode* node = tree.Model().PrevOpenNode();
    if (node == nullptr) return;
    if (Mode() == 3 && Run.InProgress && !Run.Finished && !AskQuitExercise()) return;
    MessageLabel->clear();
    MessageBtn.Widget()->hide();
    TContentsNode* theme = nullptr;
    while (node != nullptr && node->HasChildren()) {
        theme = node;
        node = tree.Model().Prev(node);
    }
    if (node == nullptr) return;
    if (theme != nullptr) ShowCourseMessage(this, theme->Text, 2, 2);
    SelectNode(tree, node);
}

void TMainForm::FormKeyUp(int key) {
    if (key == Qt::Key_F2)
        btNavigator.Click();
    else if (key == Qt::Key_F3)
        NextGameBtn.Click();
    else if (key == Qt::Key_F4)
        PrevGameBtn.Click();
}

void TMainForm::keyReleaseEvent(QKeyEvent* event) {
    FormKeyUp(event->key());
    QWidget::keyReleaseEvent(event);
}

void TMainForm::BoardMenuPopup() {
    const int size = CourseCfg != nullptr ? CourseCfg->BoardSize : 3;
    miBoardEnlarge->setEnabled(size < BoardSizeMax);
    miBoardShrink->setEnabled(size > 3);
    miToggleMarkers->setEnabled(!MarkersText.empty());
    miToggleMarkers->setText(FromAnsi(
        MainWindowTexts[theBoardGrid.MarkersShow() ? MainWindow::HideMarkers : MainWindow::ShowMarkers]));
    miPlay1->setEnabled(TestRunning == 0);
}

void TMainForm::miBoardEnlargeClick() {
    if (CourseCfg == nullptr || CourseCfg->BoardSize >= BoardSizeMax) return;
    ++CourseCfg->BoardSize;
    LayoutBoard();
}

void TMainForm::miBoardShrinkClick() {
    if (CourseCfg == nullptr || CourseCfg->BoardSize <= 3) return;
    --CourseCfg->BoardSize;
    LayoutBoard();
}

void TMainForm::miBoardInvertClick() {
    theBoardGrid.SetInverted(!theBoardGrid.Inverted());
    if (CourseCfg != nullptr) CourseCfg->InvertBoard = !CourseCfg->InvertBoard;
}

void TMainForm::ChessListMenuPopup() {
    miAnimate->setText(FromAnsi(CommonTexts[Animating ? Common::StopAnimate : Common::Animate]));
    vqchess::VVQGamer* game = theChessList.Game();
    if (game != nullptr && game->Entries().size() <= 2)
        theChessList.Rebuild(theChessList.VariationDepth(), 0);
    miAnimate->setEnabled(game != nullptr && theChessList.Holder() != nullptr &&
                          !theChessList.Holder()->IsLastPlyAt(0));
    miBrowse->setEnabled(Animating == 0);
    miPlay->setEnabled(TestRunning == 0);
}

void TMainForm::ContentsMenuPopup() {
    const bool children = ContentsTree != nullptr && ContentsTree->currentItem() != nullptr &&
                          ContentsTree->currentItem()->childCount() > 0;
    for (QAction* a : {miExpand, miExpandFull, miCollapse}) a->setVisible(children);
}

void TMainForm::SetAnimateCaption(bool stop) {
    const std::string& caption = CommonTexts[stop ? Common::StopAnimate : Common::Animate];
    miAnimate->setText(FromAnsi(caption));
    btPlay.Caption = caption;
    btPlay.Invalidate();
}

void TMainForm::miAnimateClick() {
    if (Animating != 0) {
        // A second click stops the moves between two of them.
        Animating = 0;
        vqviews::StepActive = false;
        SetAnimateCaption(false);
        if (vqchess::VVQGamer* game = theChessList.Game()) theChessList.SelectAddress(game->CurrentIndex());
        return;
    }
    if (theBoardGrid.Animating() || vqviews::StepActive) return;
    if (run_ != nullptr && run_->Finished == 0) return;
    Animating = 1;
    SetAnimateCaption(true);
    const int pause = CourseCfg != nullptr ? CourseCfg->MoveDelay : 10;
    vqviews::StepForwardAnimated(&theChessList, &theBoardGrid, theBoardGrid.AnimationSpeed, pause);
    Animating = 0;
    SetAnimateCaption(false);
}

void TMainForm::btPlayClick() {
    if (EngineThinks()) return;
    miAnimateClick();
}

void TMainForm::StepList(int key, vqplatform::TShiftState shift) {
    if (EngineThinks() || theBoardGrid.Animating() || Animating != 0 || vqviews::StepActive) return;
    // While the run waits for the pupil the board stays on its position.
    if (run_ != nullptr && run_->Finished == 0) return;
    vqviews::StepActive = true;
    vqviews::StepListAndBoard(&theChessList, &theBoardGrid, key, shift, theBoardGrid.AnimationSpeed, 0);
    vqviews::StepActive = false;
}

void TMainForm::PrevMoveBtnClick() {
    StepList(vqviews::StepBackKey(), 0);
}

void TMainForm::NextMoveBtnClick() {
    StepList(vqviews::StepOnKey(), 0);
}

bool TMainForm::ChessListKeyDown(int key, vqplatform::TShiftState shift) {
    if (key == Qt::Key_Escape) return false;
    // Other keys stay the list's own (signs, marks, editing).
    if (key != vqviews::StepBackKey() && key != vqviews::StepOnKey()) return false;
    if (Animating != 0) return true;
    SetAnimateCaption(true);
    StepList(key, shift);
    SetAnimateCaption(false);
    return true;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == theChessList.Widget() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (ChessListKeyDown(key->key(), vqplatform::ShiftStateOf(key->modifiers(), Qt::NoButton)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::cbSideClick(int index) {
    if (index < 0 || index >= 4) return;
    QCheckBox* box = SideBoxes()[static_cast<std::size_t>(index)];
    if (box->isEnabled()) box->click();
}

void TMainForm::cbSideWhite_Click() {
    SideBoxClicked();
}

void TMainForm::cbSideBlack_Click() {
    SideBoxClicked();
}

void TMainForm::cbSideKing_Click() {
    SideBoxClicked();
}

void TMainForm::cbSideQueen_Click() {
    SideBoxClicked();
}

void TMainForm::SideBoxClicked() {
    const auto boxes = SideBoxes();
    if (run_ != nullptr && run_->InProgress != 0 && run_->Finished == 0) {
        if (!AskQuitExercise()) {
            for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i]->setChecked(SideConfig[i]);
            return;
        }
        // Quitting leaves the exercise as moving on does: it is stored.
        // (During a test the options panel, and so the boxes, are disabled.)
        ContentsPracticeChanging();
        SyncRun();
        StatusBar1.Invalidate();
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) SideConfig[i] = boxes[i]->isChecked();
}

void TMainForm::theChessListSelectNewItem(std::int32_t address) {
    if (!autoRedraw_) return;
    vqchess::VVQGamer* game = theChessList.Game();
    if (game == nullptr) return;
    // While the run waits for the pupil, the buttons stay as it set them:
    // stepping would take the board away from the position it judges.
    const bool idle = run_ == nullptr || run_->Finished != 0;
    if (idle) PrevMoveBtn.Enabled = address > 0;
    bool more;
    if (address == 0 && game->Entries().size() == 2) {
        more = !IsFirstMoveFlagged(*game);
        game->GoToStart();
    } else {
        if (address == 0)
            game->GoToStart();
        else
            game->GoToIndex(std::min<int>(address, game->LastIndex() - 1), true);
        more = game->CurrentPly() < game->LastPly();
    }
    if (idle) NextMoveBtn.Enabled = more;
    PrevMoveBtn.Invalidate();
    NextMoveBtn.Invalidate();
    ShowSideToMove(game->SideToMove() == vqchess::White, !theBoardGrid.Inverted());
    if (run_ == nullptr || run_->MarkersAtStart != 0 || run_->Exercise.Script == nullptr) return;
    const std::string text = MarkersTextAtEntry(run_->Exercise.Script->Components, address);
    if (run_->MarkersShown != 0 && (text != MarkersText || (!text.empty() && !theBoardGrid.HasMarkers())))
        SetMarkersText(text);
    MarkersText = text;
    run_->MarkersText = text;
}

void TMainForm::TimerTimeTimer() {
    if (run_ != nullptr) {
        TimerTime.Fire();
        return;
    }
    if (++Run.Seconds == 60) {
        Run.Seconds = 0;
        if (++Run.Minutes == 60) {
            Run.Minutes = 0;
            ++Run.Hours;
        }
    }
    ShowTime();
}

void TMainForm::ShowTime() {
    SetTimeText(run_ != nullptr ? run_->TimeText() : TimeText(Run.Hours, Run.Minutes, Run.Seconds));
}

void TMainForm::SetCaption() {
    if (ContentsTree == nullptr || ContentsTree->Model().Selected() == nullptr || UserCfg == nullptr) return;
    const std::string& user = UserCfg->CurrentUser;
    if (user.empty() || user == "USER_XXX") return;
    const TContentsModel& model = ContentsTree->Model();
    std::string caption = (CourseCfg ? CourseCfg->CourseTitle : std::string()) + " [" +
                          CommonTexts[Common::User] + ": " + user + "] ";
    if ((Mode() == 2 || Mode() == 3) && TestRunning == 0) {
        std::string theme = model.SelectedThemeName();
        const TContentsNode* selected = model.Selected();
        const TContentsNode* themeNode =
            selected->HasChildren() || selected->Parent == nullptr ? selected : selected->Parent;
        if (theme.size() < 20 && themeNode->Parent != nullptr)
            theme = themeNode->Parent->Text + " (" + theme + ")";
        caption += " - " + theme;
    }
    const auto [pos, count] = model.SelectionPosition();
    std::string name = model.Selected()->Text;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    caption += " - " + name + " (#" + std::to_string(pos) + " " + CommonTexts[Common::From] + " " +
               std::to_string(count) + ")";
    setWindowTitle(FromAnsi(caption));
}

void TMainForm::StatusBar1DrawPanel(vqplatform::TCanvas& canvas, const vqplatform::TRect& rect) {
    if (StatusBitmap.Empty()) {
        canvas.Brush.Color = vqplatform::clSilver;
        canvas.Brush.Style = vqplatform::TBrushStyle::bsSolid;
        canvas.FillRect(rect);
    } else {
        for (int y = rect.Top; y < rect.Bottom; y += StatusBitmap.Height())
            for (int x = rect.Left; x < rect.Right; x += StatusBitmap.Width())
                canvas.Draw(x, y, StatusBitmap);
    }
    if (!((Mode() == 3 && TestRunning == 0) || TestRunning != 0)) return;
    if (ContentsTree == nullptr || ContentsTree->Model().Selected() == nullptr ||
        ContentsTree->Model().Selected()->HasChildren() || Run.MaxPoints <= 0)
        return;
    const int width = rect.Right - rect.Left;
    const int split = rect.Left + Run.Points * width / Run.MaxPoints;
    canvas.Brush.Style = vqplatform::TBrushStyle::bsSolid;
    canvas.Brush.Color = vqplatform::clNavy;
    canvas.FillRect(vqplatform::MakeRect(rect.Left, rect.Top, split, rect.Bottom));
    if (Run.Points > 0 && Run.Finished && split < rect.Right) {
        canvas.Brush.Color = vqplatform::clMaroon;
        canvas.FillRect(vqplatform::MakeRect(split, rect.Top, rect.Right, rect.Bottom));
    }
    canvas.Brush.Style = vqplatform::TBrushStyle::bsClear;
    canvas.Font.Color = Run.Points > 0 ? vqplatform::clYellow : vqplatform::clBlack;
    const std::string text = CommonTexts[Common::Score] + std::to_string(Run.Points) + " " +
                             CommonTexts[Common::From] + " " + std::to_string(Run.MaxPoints) + "    " +
                             CommonTexts[Common::Penalty] + std::to_string(Run.Errors);
    canvas.TextOut(rect.Left + 10, rect.Top + 3, text);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TMainForm::FormResize() {
    Place();
    if (CourseCfg != nullptr && activated_) ApplySkin(CourseCfg->InterfaceType);
}

void TMainForm::Place() {
    const int w = width();
    const int h = height();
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
            const int left = 4 + static_cast<int>(i % 2) * (cw / 2);
            const int top = 3 + static_cast<int>(i / 2) * 20;
            SideBoxes()[i]->setGeometry(left, top + 2, 16, 16);
            cbSide[i]->setGeometry(left + 18, top, std::max(1, cw / 2 - 24), 20);
        }
    }
    SetBounds(pnlTreeButtons, 0, kToolBarHeight + treeHeight, 1, 1);
    pnlTreeButtons.Widget()->hide();
    SetBounds(pnlExercise, cw, kToolBarHeight, w - cw, h - kToolBarHeight - kStatusHeight);
    LayoutBoard();
}

void TMainForm::LayoutBoard() {
    const int size = CourseCfg != nullptr ? std::clamp<int>(CourseCfg->BoardSize, 0, 8) : 3;
    theBoardGrid.SetBmpSize(static_cast<vqviews::TBMPSize>(size));
    SetBounds(BoardPanel1, 4, 4, BoardPanel1.Width(), BoardPanel1.Height());
    BoardPanel1.Realign();
    const int bw = BoardPanel1.Width();
    const int bh = BoardPanel1.Height();
    const int x = 4 + bw + 4;
    const int rw = std::max(100, pnlExercise.Width() - x - 4);
    // The task panel as high as the board panel.
    SetBounds(pnlTask, x, 4, rw, bh);
    SetBounds(pnlInfo, 0, 0, rw, kInfoHeight);
    lblTime->setGeometry(6, 3, 140, 16);
    lblELOinfo->setGeometry(6, 21, 140, 16);
    SetBounds(pnlPicture, std::max(148, rw - 110), 2, 106, 36);
    ImageMove->setGeometry(2, 2, 32, 32);
    ErrorImage1->setGeometry(38, 2, 32, 32);
    ErrorImage2->setGeometry(72, 2, 32, 32);
    lblTask->setGeometry(6, kTaskTop, rw - 12, kTaskHeight);
    SetBounds(theChessList, 4, kTaskTop + kTaskHeight, rw - 8, bh - kTaskTop - kTaskHeight - 4);
    SetBounds(Question1, 4, kTaskTop + kTaskHeight, rw - 8, bh - kTaskTop - kTaskHeight - 4);
    // The practice panel as wide as the board panel is high.
    SetBounds(pnlPractice, 4, 4 + bh + 2, bh, kPracticeHeight);
    SetBounds(pnlMoveButtons, 0, 0, bh, kPracticeHeight);
    SetBounds(PrevGameBtn, 2, 3, 32, 26);
    SetBounds(PrevMoveBtn, 36, 3, 32, 26);
    SetBounds(NextGameBtn, bh - 34, 3, 32, 26);
    SetBounds(NextMoveBtn, NextGameBtn.Left() - 34, 3, 32, 26);
    SetBounds(btPlay, 70, 3, NextMoveBtn.Left() - 1 - 70, 26);
    // The panel below the list and its button panel.
    SetBounds(pnlListBottom, x, 4 + bh + 2, rw, kListBottomHeight);
    MessageLabel->setGeometry(6, 2, rw - 86, 32);
    MessageLabel->setWordWrap(true);
    SetBounds(pnlButtons, 0, 36, rw, 32);
    SetBounds(pnlGame, 0, 36, rw, 32);
    TimeEngineLabel->setGeometry(6, 8, 120, 16);
    SetBounds(btMakeMove, rw - 110, 3, 100, 26);
    SetBounds(pnlAnswer, rw - 78, 0, 76, 36);
    GoodImage->setGeometry(2, 2, 32, 32);
    BadImage->setGeometry(40, 2, 32, 32);
    int a = (pnlButtons.Width() - 200) / 3;
    if (a < 0) a = 5;
    SetBounds(MessageBtn, a + 1, 3, pnlButtons.Width() - 2 * a, 26);
    SetBounds(TestStopBtn, a + 1, 3, pnlButtons.Width() - 2 * a, 26);
    ShowTime();
}

void TMainForm::ApplySkin(int kind) {
    TBgrPanel* outer[] = {&Panel1, &pnlOptions, &pnlExercise, &pnlTreeButtons};
    TBgrPanel* inner[] = {&pnlTask, &pnlListBottom, &pnlButtons,     &pnlAnswer,
                          &pnlInfo, &pnlPicture,    &pnlMoveButtons, &pnlGame};
    TMyBitBtn* buttons[] = {&TestStopBtn, &MessageBtn,  &btPlay,     &PrevGameBtn,
                            &PrevMoveBtn, &NextMoveBtn, &NextGameBtn};
    TBitmap outerSet, practiceSet, innerSet, questionSet;
    vqviews::TBoardBackground background;
    switch (kind) {
        case 1:
            outerSet = practiceSet = innerSet = questionSet = SkinSetBackground("Wood1_");
            background = vqviews::bbgWood;
            break;
        case 2:
            outerSet = SkinSetBackground("Marble2_");
            practiceSet = SkinSetBackground("MARBLE2_");
            innerSet = SkinSetBackground("marble2_");
            questionSet = SkinSetBackground("marble1_");
            background = vqviews::bbgMarble;
            break;
        default:
            background = CourseCfg != nullptr && CourseCfg->ColoredBoard ? vqviews::bbgColor : vqviews::bbgBW;
            break;
    }
    for (TBgrPanel* p : outer) SetPanelSkin(*p, outerSet);
    SetPanelSkin(pnlPractice, practiceSet);
    for (TBgrPanel* p : inner) SetPanelSkin(*p, innerSet);
    SetPanelSkin(Question1, questionSet);
    for (TMyBitBtn* b : buttons) b->SetBackGround(innerSet);
    theBoardGrid.SetBGType(background);
    StatusBitmap = Panel1.Background;
    TCourseSkin& skin = CourseSkin();
    skin.MainPanel = Panel1.Background;
    skin.QuestionPanel = Question1.Background;
    skin.ButtonPanel = pnlButtons.Background;
    StatusBar1.Invalidate();
    btPlay.Invalidate();
}

QImage TMainForm::Grab() {
    return grab().toImage();
}

bool TMainForm::FormCloseQuery() {
    if (TestRunning != 0) TestStopBtnClick();
    StopExercise();
    return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TMainForm::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    TimerScript.SetEnabled(false);
    TimerTime.SetEnabled(false);
    ErrorTimer.SetEnabled(false);
    TimerEngineTime.SetEnabled(false);
    BlinkBoardCell1.Stop();
    if (run_ != nullptr && !run_->Finished) run_->StopExercise();
    if (activated_) Hooks.CloseBook();
    // A window never activated still shows its splash: it goes now.
    if (vqviews::TdlgAbout* splash = vqviews::SplashScreen()) {
        splash->Timer1.Fire();
        vqviews::CloseSplashScreen();
    }
    // Without settings (the course data was not ready) nothing is stored.
    if (UserCfg == nullptr || CourseCfg == nullptr) return;
    UserCfg->WindowState = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    if (UserCfg->WindowState == 0) {
        UserCfg->Top = y();
        UserCfg->Left = x();
        UserCfg->Height = height();
        UserCfg->Width = width();
    }
    UserCfg->ContentsWidth = Notebook1->width();
    if (ContentsTree != nullptr && ContentsTree->Model().Selected() != nullptr && TestRunning == 0) {
        const std::size_t c = static_cast<std::size_t>(std::clamp(UserCfg->CurrentBase, 1, kCourseCount) - 1);
        UserCfg->nTheme[c] = ContentsTree->Model().SelectedThemeNumber();
        UserCfg->nSubTheme[c] = ContentsTree->Model().SelectedSubThemeNumber();
    }
    try {
        CourseCfg->Save();
    } catch (const std::exception&) {
        // The INI file could not be written; the users file still is.
    }
    CourseUser1.Save();
}

void TMainForm::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowCourseMessage(this, e.what(), 1, 2);
        if (run_ != nullptr) {
            try {
                run_->StopExercise();
            } catch (const std::exception&) {
                // The run is left as it stands.
            }
        }
    }
}

void TMainForm::SyncRun() {
    if (run_ == nullptr) return;
    Run.InProgress = run_->InProgress != 0;
    Run.Finished = run_->Finished != 0;
    Run.Points = static_cast<std::int16_t>(run_->Points);
    Run.MaxPoints = static_cast<std::int16_t>(run_->MaxPoints);
    Run.Errors = static_cast<std::int16_t>(run_->Errors);
    Run.Hours = run_->Hours;
    Run.Minutes = run_->Minutes;
    Run.Seconds = run_->Seconds;
}

bool TMainForm::BoardBusy() const {
    return theBoardGrid.Animating();
}

void TMainForm::AnimateMove(vqchess::TPoint from, vqchess::TPoint to) {
    const std::uint16_t code = theBoardGrid.GetPiece(from.X, from.Y);
    if (code == 0) return;
    theBoardGrid.AnimateMove(from, to);
    // The board may not slide (hidden, or no single piece): the move stands.
    if (theBoardGrid.GetPiece(from.X, from.Y) != 0 || theBoardGrid.GetPiece(to.X, to.Y) != code) {
        theBoardGrid.SetPiece(to.X, to.Y, code);
        theBoardGrid.SetPiece(from.X, from.Y, 0);
    }
}

void TMainForm::SetPiece(vqchess::TPoint cell, std::int16_t code) {
    theBoardGrid.SetPiece(cell.X, cell.Y, static_cast<std::uint16_t>(code));
}

std::int16_t TMainForm::GetPiece(vqchess::TPoint cell) const {
    return static_cast<std::int16_t>(theBoardGrid.GetPiece(cell.X, cell.Y));
}

void TMainForm::SetMarkersText(const std::string& text) {
    MarkersText = text;
    theBoardGrid.SetMarkersText(text);
    theBoardGrid.SetMarkersShow(!text.empty());
    theBoardGrid.Invalidate();
}

void TMainForm::ShowMarkersReplay(vqchess::VVQGamer&, const std::string& text) {
    SetMarkersText(text);
}

void TMainForm::SetAnimationTime(int stepTime) {
    theBoardGrid.AnimationSpeed = std::max(1, stepTime / std::max(1, theBoardGrid.PixSize()));
}

void TMainForm::ApplyBoardAnimation() {
    vqschool::ApplyBoardAnimation(theBoardGrid);
}

void TMainForm::ShowLinePlyOnBoard(vqchess::TLine& line, int ply) {
    line.SelectPly(std::min(ply, line.LastPly() + 1));
    vqchess::TChessPosition position = vqchess::EmptyPosition();
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f)
            position.SetPiece(f, r, vqchess::PieceTypeToCode(line.PieceAt(r * 16 + f)));
    position.Side = line.SideToMove() == vqchess::White ? 0 : 1;
    theBoardGrid.SetPosition(position);
}

void TMainForm::ClearBoardGrid() {
    theBoardGrid.SetPosition(vqchess::EmptyPosition());
    SetMarkersText("");
}

void TMainForm::SetBoardEnabled(bool on) {
    theBoardGrid.Widget()->setEnabled(on);
}

void TMainForm::SetBoardInverted(bool on) {
    theBoardGrid.SetInverted(on);
}

bool TMainForm::BoardInverted() const {
    return theBoardGrid.Inverted();
}

void TMainForm::SetDragCursor(std::int16_t code) {
    theBoardGrid.SetCursor(code == 0 ? 0
                                     : vqchess::PieceCodeToCursors(static_cast<std::uint16_t>(code),
                                                                   theBoardGrid.PixSize(), false)
                                           .Main);
}

void TMainForm::StartBlink(vqchess::TPoint cell, int count, int intervalMs) {
    BlinkBoardCell1.Start(theBoardGrid, cell.X, cell.Y, intervalMs, count);
}

void TMainForm::StopBlink() {
    BlinkBoardCell1.Stop();
}

bool TMainForm::Blinking() const {
    return const_cast<vqviews::TBlinkBoardCell&>(BlinkBoardCell1).Running();
}

void TMainForm::CopyGameToList() {
    vqchess::VVQGamer* shown = theChessList.Game();
    if (run_ == nullptr || run_->Gamer.Game == nullptr || shown == nullptr) return;
    vqchess::TGameData data;
    run_->Gamer.Game->GetGameData(data);
    shown->LoadGameData(data);
}

void TMainForm::Rebuild(bool) {
    CopyGameToList();
    // The list selects the game's current entry: its board shows what the
    // run shows.
    const int entry = run_ != nullptr && run_->Gamer.Game != nullptr ? run_->Gamer.Game->CurrentIndex() : 0;
    theChessList.Rebuild(theChessList.VariationDepth(), entry);
}

void TMainForm::RebuildTail() {
    Rebuild(false);
}

void TMainForm::RebuildVariation(int, int) {
    Rebuild(false);
}

void TMainForm::InsertMoveText(int, int, int) {
    Rebuild(false);
}

void TMainForm::SelectAddress(int entry) {
    theChessList.SelectAddress(entry);
}

void TMainForm::ScrollListToTop() {
    theChessList.Invalidate();
}

int TMainForm::ListEntryCount() const {
    vqchess::VVQGamer* game = theChessList.Game();
    return game != nullptr ? static_cast<int>(game->Entries().size()) : 0;
}

void TMainForm::SetAutoRedraw(bool on) {
    autoRedraw_ = on;
}

void TMainForm::SetListEnabled(bool on) {
    theChessList.Widget()->setEnabled(on);
}

void TMainForm::SetListPanelVisible(bool on) {
    pnlListBottom.Widget()->setVisible(on);
}

void TMainForm::ShowMessage(const std::string& text) {
    MessageLabel->setText(FromAnsi(text));
    MessageLabel->show();
}

void TMainForm::HideMessage() {
    MessageLabel->clear();
}

void TMainForm::ShowMessageButton(const std::string& caption) {
    MessageBtn.Caption = caption;
    MessageBtn.Widget()->show();
    MessageBtn.Invalidate();
    MessageBtn.SetFocus();
}

void TMainForm::HideMessageButton() {
    MessageBtn.Widget()->hide();
}

bool TMainForm::MessageButtonVisible() const {
    return !MessageBtn.Widget()->isHidden();
}

void TMainForm::SetPicture(RunPicture picture, bool visible) {
    QLabel* label = picture == RunPicture::Error1 ? ErrorImage1 : ErrorImage2;
    if (label->pixmap().isNull())
        label->setPixmap(vqplatform::StockIcon(picture == RunPicture::Error1 ? 32513 : 32515));
    label->setVisible(visible);
}

bool TMainForm::PictureVisible(RunPicture picture) const {
    return !(picture == RunPicture::Error1 ? ErrorImage1 : ErrorImage2)->isHidden();
}

void TMainForm::ShowAnswer(bool good) {
    if (GoodImage->pixmap().isNull()) GoodImage->setPixmap(vqplatform::StockIcon(32516));
    if (BadImage->pixmap().isNull()) BadImage->setPixmap(vqplatform::StockIcon(32513));
    GoodImage->setVisible(good);
    BadImage->setVisible(!good);
    pnlAnswer.Widget()->show();
}

void TMainForm::HideAnswer() {
    pnlAnswer.Widget()->hide();
}

void TMainForm::ShowTask(const std::string& text) {
    lblTask->setText(FromAnsi(text));
    lblTask->show();
}

void TMainForm::HideTask() {
    lblTask->hide();
}

void TMainForm::SetRatingText(const std::string& text) {
    lblELOinfo->setText(FromAnsi(text));
}

void TMainForm::SetMoveHint(const std::string& text) {
    ImageMove->setToolTip(FromAnsi(text));
}

void TMainForm::SetTimeText(const std::string& text) {
    std::string shown;
    if (theBoardGrid.BmpSize() >= 2) shown = CommonTexts[Common::Time] + "  ";
    lblTime->setText(FromAnsi(shown + text));
}

void TMainForm::SetTimeVisible(bool on) {
    lblTime->setVisible(on);
}

void TMainForm::ShowSideToMove(bool whiteToMove, bool whiteAtBottom) {
    ImageMove->setPixmap(QPixmap::fromImage(
        vqplatform::Resources().LoadImage(MoveArrowResource(1, whiteToMove, whiteAtBottom))));
}

void TMainForm::RepaintStatus(int, int) {
    SyncRun();
    StatusBar1.Invalidate();
}

void TMainForm::UpdateCaption(const std::string&) {
    SetCaption();
}

TMyBitBtn* TMainForm::RunButtonOf(RunButton button) const {
    TMainForm& self = const_cast<TMainForm&>(*this);
    switch (button) {
        case RunButton::Play:
            return &self.btPlay;
        case RunButton::NextMove:
            return &self.NextMoveBtn;
        case RunButton::PrevMove:
            return &self.PrevMoveBtn;
        case RunButton::Print:
            return &self.BtPrint;
        case RunButton::Test:
            return &self.btTest;
        case RunButton::Study:
            return &self.btStudy;
        case RunButton::NextGame:
            return &self.NextGameBtn;
        case RunButton::PrevGame:
            return &self.PrevGameBtn;
        case RunButton::TestStop:
            return &self.TestStopBtn;
        default:
            return nullptr;
    }
}

void TMainForm::SetButtonEnabled(RunButton button, bool on) {
    if (TMyBitBtn* b = RunButtonOf(button)) {
        b->Enabled = on;
        b->Invalidate();
    }
}

bool TMainForm::ButtonEnabled(RunButton button) const {
    const TMyBitBtn* b = RunButtonOf(button);
    return b != nullptr && b->Enabled;
}

void TMainForm::SetButtonCaption(RunButton button, const std::string& caption) {
    if (TMyBitBtn* b = RunButtonOf(button)) {
        b->Caption = caption;
        b->Invalidate();
    }
}

void TMainForm::SetOptionsPanelEnabled(bool on, bool) {
    pnlOptions.Widget()->setEnabled(on);
}

void TMainForm::SetGame5x5Visible(bool on) {
    miGame5x5->setVisible(on);
}

void TMainForm::StopAnimation() {
    Animating = 0;
    vqviews::StepActive = false;
    SetAnimateCaption(false);
}

void TMainForm::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TMainForm::CloseWindow() {
    close();
}

void TMainForm::ShowQuestion(TCourseGameQuestion&) {
    // The question panel's stand-in answers "I don't know".
    Hooks.AskQuestion();
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { run_->QuestionDone(); }); }, Qt::QueuedConnection);
}

bool TMainForm::SetUpPosition(vqchess::TLine& line) {
    const TSetUpResult r = vqschool::SetUpPosition(this, theBoardGrid.BGType());
    return line.SetFEN(r.Fen) == 1;
}

int TMainForm::AskSetUpPosition(vqchess::TLine&, std::string&) {
    return Hooks.AskSetUpPosition() == 2 ? 1000 : 0;
}

void TMainForm::ShowVariation(const TVariationRequest&) {
    Hooks.ShowVariation();
}

int TMainForm::ChoosePromotion(bool white) {
    return vqviews::AskPromotionChoice(white ? 1 : 0);
}

TContents* TMainForm::TreeOf(const TContentsModel& model) const {
    for (TContents* tree : {ContentsPractice, ContentsStudy, ContentsTest})
        if (&tree->Model() == &model) return tree;
    return nullptr;
}

void TMainForm::ContentsSelected(TContentsModel& model, TContentsNode*) {
    if (TContents* tree = TreeOf(model)) {
        const bool hooked = Hooked(*tree);
        HookChange(*tree, false);
        tree->ShowModelState();
        HookChange(*tree, hooked);
    }
}

void TMainForm::NodeChanged(TContentsModel& model, TContentsNode* node) {
    ContentsSelected(model, node);
}

}  // namespace vqschool
