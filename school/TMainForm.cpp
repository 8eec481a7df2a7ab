// The trainer's main window: life, modes, the contents trees' changes, the
// tool bar's and the exercise buttons' events, tests, the caption and the
// status bar (the window is built in TMainFormBuild.cpp; its keys, mouse,
// menus and the notation list's selection are in TMainFormInput.cpp; the
// exercise run's view is in TMainFormView.cpp).
#include "school/TMainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "chess/CommonX.h"
#include "platform/AnsiText.h"
#include "school/CourseBoardAnimation.h"
#include "school/TMsgFrm.h"
#include "school/TNextPracticeForm.h"
#include "school/TNextStudyForm.h"
#include "school/TPlChoiseFrm.h"
#include "school/TPrntFrm.h"
#include "school/core/LangText.h"
#include "school/core/TCourseData.h"
#include "school/core/TExerciseRun.h"
#include "views/TdlgAbout.h"
#include "views/VisualGamerBoard.h"

namespace vqschool {

using vqplatform::FromAnsi;
using vqviews::TMyBitBtn;

namespace {

// The window opens at least this large: the board, the list and the tree
// side by side need it.
constexpr int kFirstWidth = 800;
constexpr int kFirstHeight = 600;
constexpr vqplatform::TColor kModeColor = vqplatform::MakeColor(255, 0, 0);

// The button's caption colour: red for the selected mode.
void SetButtonColor(TMyBitBtn& button, vqplatform::TColor color) {
    button.Font.Color = color;
    button.Invalidate();
}

}  // namespace

// Hours are not padded: 1, 5, 9 gives "1:05:09". A text too long for the buffer is cut, not
// written past its end.
std::string TimeText(int hours, int minutes, int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, minutes, seconds);
    return text;
}

// The hooks are stored before FormCreate builds the window.
TMainForm::TMainForm(TMainFormHooks hooks) : Hooks(std::move(hooks)) {
    setObjectName("MainForm");
    FormCreate();
}

// FormDestroy still works with the run and the engine game, so both are released only after it.
TMainForm::~TMainForm() {
    FormDestroy();
    engineGame_.reset();
    run_.reset();
    BoardPanel1.SetBoard(nullptr);
}

// Without settings the mode reads as 2, Study; SetMode then stores nothing.
std::uint8_t TMainForm::Mode() const {
    return UserCfg != nullptr ? UserCfg->Mode : std::uint8_t{2};
}

void TMainForm::SetMode(std::uint8_t mode) {
    if (UserCfg != nullptr) UserCfg->Mode = mode;
}

// The flag tells whether a selection made in the tree counts. Places: 0 Practice, 1 Study, 2 any
// other tree, which here is the Test tree. Code that moves a selection itself switches the flag
// off and then puts the old value back.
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
    // Queued, so that the start-up work runs from the event loop after the show event has
    // returned. Several show events may queue several calls; the guard in FormActivate lets one
    // through.
    if (!activated_)
        QMetaObject::invokeMethod(
            this, [this] { FormActivate(); }, Qt::QueuedConnection);
}

void TMainForm::FormActivate() {
    // Once; and not from the messages a closing window still passes.
    if (activated_ || destroyed_) return;
    // Set before the work, so that a second queued call stops at the guard. From here on
    // FormResize applies the skin as well.
    activated_ = true;
    // The course data must be ready.
    if (CourseData == nullptr || !CourseData->DataOK || CourseCfg == nullptr) {
        // The splash goes with the window: left alone it would keep the
        // program running.
        vqviews::CloseSplashScreen();
        // UserCfg has not been set at this point, so FormDestroy will store neither settings nor
        // results.
        close();
        return;
    }
    // The user's settings.
    UserCfg = &CourseCfg->CurrentConfig;
    // Courses count from 1 and the titles from 0; a number outside the list leaves the title as it
    // was.
    const int n = UserCfg->CurrentBase;
    if (n >= 1 && n <= static_cast<int>(CourseData->CourseTitles.size()))
        CourseCfg->CourseTitle = CourseData->CourseTitles[static_cast<std::size_t>(n - 1)].Text;
    btStudy.Enabled = n == 1;
    // A stored size only ever grows to the minimum: 640 by 700 opens as 800 by 700. Zero or less
    // keeps the size the window was built with.
    if (UserCfg->Width > 0 && UserCfg->Height > 0)
        resize(std::max(UserCfg->Width, kFirstWidth), std::max(UserCfg->Height, kFirstHeight));
    // The trees stay unhooked: no exercise starts before the engine, the book and the navigator
    // have had their turn. btNavigatorClick hooks them.
    OpenUserConfig(UserCfg, true);
    // Skin and pieces.
    ApplySkin(CourseCfg->InterfaceType);
    vqviews::BitmapCache().SetPieceSet(std::clamp(CourseCfg->PiecesType, 0, 1));
    theBoardGrid.BoardMarkers().SetAnimationStopped(!CourseCfg->AnimationStopped);
    // Engine monitor and book, then the splash goes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EngineMonitor = Hooks.CreateEngineMonitor();
    Book = Hooks.OpenBook();
    // An engine game made earlier gets plain pointers to what the window owns; FormDestroy clears
    // them before the owners go.
    if (engineGame_ != nullptr) {
        engineGame_->Engine = EngineMonitor.get();
        engineGame_->Book = Book.get();
    }
    QApplication::restoreOverrideCursor();
    vqviews::CloseSplashScreen();
    // The navigator.
    btNavigatorClick();
}

// Makes cfg the current settings: reads the pupil's record, loads the trees when the course
// differs, and applies the mode. Unless keepUnhooked is set, it then hooks the trees and starts
// the selected exercise.
void TMainForm::OpenUserConfig(TCourseUserCfg* cfg, bool keepUnhooked) {
    UserCfg = cfg;
    // Unhooked while the trees are filled and selected anew.
    HookChange(*ContentsStudy, false);
    HookChange(*ContentsPractice, false);
    CourseUser1.SetUsersFile(CourseCfg->UsersFile);
    CourseUser1.SetContentsNames(CourseData->PracticeFiles);
    CourseUser1.SetTotalGames(static_cast<std::uint16_t>(CourseData->TotalGames()));
    CourseUser1.SetupArrays();
    // A users file that does not read is shown; the pupil's record stays empty.
    Guarded([&] { CourseUser1.SetUserName(cfg->CurrentUser); });
    Place();
    // The same course keeps its trees and its marks; a caller that needs fresh marks calls
    // MarkForPractice itself, as btNavigatorClick does.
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
    // Mode 2 needs the Study tree, which only course 1 has; the other courses fall back to 3.
    if (!CourseHasStudy() && cfg->Mode == 2) cfg->Mode = 3;
    ApplyMode();
    if (!keepUnhooked) {
        HookChange(*ContentsStudy, true);
        HookChange(*ContentsPractice, true);
        // Called by hand, because the selection made in ApplyMode happened while the trees were
        // unhooked.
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

// Ends the exercise through the run's StopExercise, not its FinishExercise, which is used where
// the exercise is to be stored. The timers are switched off even without a run.
void TMainForm::StopExercise() {
    Run.InProgress = false;
    if (run_ != nullptr && !run_->Finished) Guarded([this] { run_->StopExercise(); });
    TimerScript.SetEnabled(false);
    TimerTime.SetEnabled(false);
}

// Brings the window in line with the mode already set: ends the exercise, asks about a running
// test, then shows the mode's page and the theme last noted for the course.
void TMainForm::ApplyMode() {
    StopExercise();
    if (TestRunning != 0) {
        if (!AskQuitTest()) {
            // The pupil goes on with the test, and during a test the mode is 3, as TestStart set
            // it.
            SetMode(3);
            return;
        }
        TestRunning = 0;
        TestStopBtn.Widget()->hide();
    }
    SelectModePage(Mode());
    if (Mode() >= 2 && Mode() <= 5 && ContentsTree != nullptr && UserCfg != nullptr) {
        ContentsTree->clearSelection();
        // Courses count from 1, the arrays from 0. The clamp keeps a number below 1 or above
        // kCourseCount within the arrays.
        const std::size_t c = static_cast<std::size_t>(std::clamp(UserCfg->CurrentBase, 1, kCourseCount) - 1);
        ContentsTree->SelectTheme(UserCfg->nTheme[c], UserCfg->nSubTheme[c]);
    }
    SetCaption();
}

// Points ContentsTree, on which most handlers work, at the mode's tree and brings its page to the
// front. Pages: 0 Practice, 1 Study, 2 Test. Modes 3 and 4 share Practice; a mode not named here
// shows Study. The mode itself is not changed, and TestStart relies on that.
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

// The one way from a selection to a running exercise: the old exercise is left, which the pupil or
// the test may refuse, and then the run starts the selected one. Without a run only the selection
// is settled on an exercise. Changes in a tree that is not in use are ignored.
void TMainForm::ContentsChange(TContents& tree) {
    if (&tree != ContentsTree) return;
    TContentsModel& model = tree.Model();
    if (run_ != nullptr) {
        // Leaving an exercise: stored when the pupil acted on it.
        if (&tree == ContentsTest) {
            if (!ContentsTestChanging(model.Selected())) {
                // Refused: the exercise in hand stays selected.
                const bool hooked = Hooked(tree);
                // Unhooked, so that setting the selection back is not taken for another change.
                HookChange(tree, false);
                model.Select(testNode_);
                tree.ShowModelState();
                HookChange(tree, hooked);
                return;
            }
            // Noted only after the change was accepted: this is the node a later refusal returns
            // to.
            testNode_ = model.Selected();
        } else if (practiceStays_) {
            // The pupil stayed: the click that asked goes on selecting.
            return;
        } else if (!LeavePracticeExercise(model)) {
            // The pupil stays with the exercise in hand. The tree selects
            // the clicked item again when the question's loop returns into
            // its click: the exercise in hand is selected once that is done.
            practiceStays_ = true;
            QTimer::singleShot(0, this, [this, &tree] {
                practiceStays_ = false;
                if (run_ == nullptr || run_->Node() == nullptr || &tree.Model() != run_->Model()) return;
                const bool hooked = Hooked(tree);
                HookChange(tree, false);
                tree.Model().Select(run_->Node());
                tree.ShowModelState();
                HookChange(tree, hooked);
            });
            return;
        }
        // The old source is destroyed by this assignment, so the run gets the new pointer at once,
        // before it reads anything.
        source_ = Course != nullptr ? std::make_unique<TBaseCourseSource>(*Course) : nullptr;
        run_->Source = source_.get();
        run_->Courses = CourseData;
        // Handed over before the run's ContentsChange, which starts the exercise under this
        // setting.
        run_->TestRunning = TestRunning != 0;
        Guarded([&] { run_->ContentsChange(model, model.Selected()); });
        // The game block (engine clock and "Make move") serves engine games.
        pnlGame.Widget()->setVisible(run_->EngineGame != 0 && run_->Finished == 0);
        // The status bar draws from Run, so the run's figures are copied before it is repainted.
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
        // Every group on the way is expanded until a node without children is reached: a theme
        // holding a sub-theme takes two steps. If Next runs out, the selection stays on the theme.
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

// False only when the pupil was asked and chose to stay. The question comes when a begun,
// unfinished exercise worth points would be left for another node of the same Practice tree; in
// all other cases the exercise is left without asking.
bool TMainForm::LeavePracticeExercise(const TContentsModel& model) {
    // Leaving a Practice exercise the pupil has begun stores it as it
    // stands, a failure when no point was earned: the pupil is asked first.
    if (run_ != nullptr && !run_->Finished && run_->InProgress && run_->MaxPoints > 0 &&
        ContentsTree == ContentsPractice && run_->Model() == &model && run_->Node() != nullptr &&
        model.Selected() != run_->Node() && !AskQuitExercise())
        return false;
    ContentsPracticeChanging();
    return true;
}

// Ends the exercise in hand: one that was begun is finished and so stored, an untouched one is
// merely stopped. Once it is finished, another call does nothing, so a caller may leave the
// exercise early and select afterwards.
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

// False refuses the change: the node was already solved in this test. Otherwise the exercise being
// left is settled first. testNode_ still names that one, since ContentsChange updates it only
// after this returns.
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

// During a test the button only offers to stop it. Otherwise the record and the place in the tree
// are stored, the navigator runs, and its answer decides between going on where the pupil was and
// opening the settings anew.
void TMainForm::btNavigatorClick() {
    if (TestRunning != 0) {
        if (AskQuitTest()) TestStopBtnClick();
        return;
    }
    if (UserCfg != nullptr && ContentsTree != nullptr) {
        Guarded([this] { CourseUser1.Save(); });
        const std::size_t c = static_cast<std::size_t>(std::clamp(UserCfg->CurrentBase, 1, kCourseCount) - 1);
        // Taken before the navigator runs; both ways out of it select the theme again from these
        // numbers.
        UserCfg->nTheme[c] = ContentsTree->Model().SelectedThemeNumber();
        UserCfg->nSubTheme[c] = ContentsTree->Model().SelectedSubThemeNumber();
    }
    ++navigatorCalls_;
    const TNavigatorResult r = Hooks.ShowNavigator();
    if (!r.Changed) {
        if (UserCfg == nullptr || ContentsTree == nullptr) return;
        // On the first call after start-up the trees are still unhooked from FormActivate.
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
    // OpenUserConfig marks the tree only when it loads another course; this covers a refresh
    // within the same one.
    if (r.Refresh) ContentsPractice->MarkForPractice(CourseUser1);
}

void TMainForm::btStudyClick() {
    if (Mode() == 2 || UserCfg == nullptr || !btStudy.Enabled) return;
    const std::size_t c = static_cast<std::size_t>(std::clamp(UserCfg->CurrentBase, 1, kCourseCount) - 1);
    // Read before ApplyMode changes ContentsTree, so that the other mode opens at the same theme.
    UserCfg->nTheme[c] = ContentsTree->Model().SelectedThemeNumber();
    UserCfg->nSubTheme[c] = ContentsTree->Model().SelectedSubThemeNumber();
    SetMode(2);
    ApplyMode();
    ContentsChange(*ContentsTree);
}

// The way of btStudyClick towards mode 3: the place is noted, the mode set, and the exercise
// started by hand.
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
        // Selections made while the test is being put together must not count. They count again
        // only when the test goes ahead.
        HookChange(*ContentsTest, false);
        if (Hooks.ShowTestParameters(*ContentsTest)) {
            HookChange(*ContentsTest, true);
            TestStart();
        }
        return;
    }
    if (AskQuitTest()) TestStopBtnClick();
}

// A test runs under mode 3 with the page of mode 5 in front; ModeBeforeTest brings the pupil back
// afterwards. The sums are cleared both here and in the run, which holds its own.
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
    // Set before ContentsChange below, which passes it on to the run.
    TestRunning = 1;
    // No exercise of this test has been visited, so the first change has no clock to put away.
    testNode_ = nullptr;
    btStudy.Enabled = false;
    btPractice.Enabled = false;
    pnlOptions.Widget()->setEnabled(false);
    // The test's exercises use the same result slots as the Practice tree's.
    ContentsTest->Model().ExerciseOffset = ContentsPractice->Model().ExerciseOffset;
    ContentsChange(*ContentsTest);
    TestStopBtn.Caption = MainWindowTexts[MainWindow::TestStop];
    TestStopBtn.Invalidate();
}

// Ends a test: the exercise in hand is settled, the result recorded and shown, and the mode from
// before the test restored. TestRunning is cleared early, so that the exercise restarted near the
// end runs outside the test.
void TMainForm::TestStopBtnClick() {
    // The exercise the pupil is working on ends with the test: it is
    // stored and counted as leaving it for another one would.
    if (run_ != nullptr && run_->TestRunning && run_->InProgress && !run_->Finished)
        Guarded([this] { run_->FinishExercise(); });
    TestRunning = 0;
    TestStopBtn.Widget()->hide();
    btStudy.Enabled = UserCfg != nullptr && UserCfg->CurrentBase == 1;
    btPractice.Enabled = true;
    pnlOptions.Widget()->setEnabled(true);
    if (run_ != nullptr) {
        TestPerformanceSum = run_->TestPerformanceSum;
        TestExerciseCount = run_->TestExerciseCount;
    }
    // A test in which no exercise was counted leaves no record and shows no results; the check
    // also keeps the division below from dividing by zero.
    if (TestExerciseCount > 0) {
        CourseUser1.CurrentTest.Count = static_cast<std::uint16_t>(TestExerciseCount);
        CourseUser1.CurrentTest.Percent =
            static_cast<std::int16_t>(ContentsTest->Model().TestPercent(CourseUser1).first);
        // The average over the exercises counted: a sum of 4500 over 2 gives 2250.
        CourseUser1.CurrentTest.Rating = static_cast<std::int16_t>(TestPerformanceSum / TestExerciseCount);
        CourseUser1.AppendTestRecord();
        // The record is in the users file before the pupil reads it.
        Guarded([this] { CourseUser1.Save(); });
        Hooks.ShowTestResults();
    }
    ContentsPractice->MarkForPractice(CourseUser1);
    SetMode(ModeBeforeTest);
    SelectModePage(Mode());
    SetCaption();
    // The exercise in hand starts again without the pupil: a set-up task
    // waits for the pupil to ask for its dialog.
    if (run_ != nullptr) run_->DeferSetUpTask = true;
    if (ContentsTree != nullptr) ContentsChange(*ContentsTree);
    if (run_ != nullptr) run_->DeferSetUpTask = false;
    Guarded([this] { CourseUser1.Save(); });
}

void TMainForm::btStatisticsClick() {
    // The statistics read the pupil's record back from the users file.
    try {
        // Not through Guarded, which would stop the exercise in hand on a failure and then let the
        // statistics open all the same.
        CourseUser1.Save();
    } catch (const EUsersFileError& e) {
        UsersFileFailed(e.what());
        return;
    }
    Hooks.ShowStatistics();
}

void TMainForm::btOptionsClick() {
    // A set of bits, one or more for each kind of change; several can be set at once, so each is
    // tested separately.
    const std::uint16_t changed = Hooks.ShowOptions();
    LastOptionsChange = changed;
    if (changed == 0) return;
    if (changed & 0x20) {
        if (CourseCfg != nullptr && CourseCfg->InvertBlack && theBoardGrid.Position().Side == 1)
            theBoardGrid.SetInverted(true);
    }
    if (changed & 0x01) theChessList.SetVariationDepth(10);
    if (changed & 0x04) vqschool::ApplyBoardAnimation(theBoardGrid);
    if ((changed & 0x10) && CourseCfg != nullptr)
        theBoardGrid.SetBGType(CourseCfg->ColoredBoard ? vqviews::bbgColor : vqviews::bbgBW);
    // Starts the selected exercise again under the new options.
    if ((changed & 0x100) && ContentsTree != nullptr) ContentsChange(*ContentsTree);
    if (changed & 0x40) LayoutBoard();
    if ((changed & 0x800) && CourseCfg != nullptr) {
        vqviews::BitmapCache().SetPieceSet(std::clamp(CourseCfg->PiecesType, 0, 1));
        theBoardGrid.Invalidate();
    }
    // 0x410 is 0x400 or 0x10: a change of the board's colouring applies the skin again too.
    if ((changed & 0x410) && CourseCfg != nullptr) ApplySkin(CourseCfg->InterfaceType);
    if ((changed & 0x200) && CourseCfg != nullptr)
        theBoardGrid.BoardMarkers().SetAnimationStopped(!CourseCfg->AnimationStopped);
}

void TMainForm::BtPrintClick() {
    if (TestRunning != 0 || PrintingEnabled == 0) return;
    ShowPrintChoice(
        Mode() == 2, TestRunning != 0, [this] { PrintExercise(); }, [this] { PrintTheme(); });
}

void TMainForm::PlayBtnClick() {
    TPlayChoiceHooks hooks;
    hooks.PlayCurrent = [this] { miPlayClick(); };
    hooks.PlaySetUp = Hooks.PlaySetUpPosition;
    ShowPlayChoice(this, TestRunning != 0, CourseCfg != nullptr && CourseCfg->InvertBlack, hooks);
}

// With nothing selected the name passed on is empty.
void TMainForm::miPlayClick() {
    std::string name;
    if (ContentsTree != nullptr && ContentsTree->Model().Selected() != nullptr)
        name = ContentsTree->Model().Selected()->Text;
    Hooks.PlayCurrentPosition(name, theChessList.Game(), theBoardGrid.Inverted());
}

void TMainForm::btBrowseClick() {
    if (ContentsTree != nullptr) Hooks.Browse(*ContentsTree, LoadedCourse, Mode() != 2);
}

// Selecting the node already selected starts its exercise again. In an unhooked tree another node
// is selected but not started.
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

// Goes to the next open exercise. Each theme entered on the way is announced: in Study the pupil
// may turn to Practice instead, in Practice to the theme's study. Either choice ends the walk
// before anything is selected here.
void TMainForm::NextGameButtonClick() {
    if (!NextGameBtn.Enabled || ContentsTree == nullptr) return;
    TContents& tree = *ContentsTree;
    TContentsNode* node = tree.Model().NextOpenNode();
    if (node == nullptr) return;
    if (Mode() == 3 && Run.InProgress && !Run.Finished) {
        if (!AskQuitExercise()) return;
        // Left here, so that the selection below does not ask again.
        ContentsPracticeChanging();
    }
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
                    // Themes are stored from 1 and nodes count from 0: Index 2 is stored as theme
                    // 3. Sub-theme 0 stands for the theme itself.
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
        // A theme inside a theme gets its own question, so one click may ask more than once.
        node = tree.Model().Next(node);
    }
    if (node != nullptr) SelectNode(tree, node);
}

// The way back asks no question about themes: it only shows the name of the last theme crossed
// before the exercise reached.
void TMainForm::PrevGameButtonClick() {
    if (!PrevGameBtn.Enabled || ContentsTree == nullptr) return;
    TContents& tree = *ContentsTree;
    TContentsNode* node = tree.Model().PrevOpenNode();
    if (node == nullptr) return;
    if (Mode() == 3 && Run.InProgress && !Run.Finished) {
        if (!AskQuitExercise()) return;
        // Left here, so that the selection below does not ask again.
        ContentsPracticeChanging();
    }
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

void TMainForm::btHelpClick() {
    Hooks.Help();
}

void TMainForm::btExitClick() {
    close();
}

void TMainForm::TimerTimeTimer() {
    if (run_ != nullptr) {
        TimerTime.Fire();
        return;
    }
    // Without a run the clock is kept here: 0:59:59 turns into 1:00:00.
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

// Puts together course, user, theme, exercise and its place in the tree. Without a selection,
// settings or a named user the old caption stays. A test's caption leaves out the theme.
void TMainForm::SetCaption() {
    if (ContentsTree == nullptr || ContentsTree->Model().Selected() == nullptr || UserCfg == nullptr) return;
    const std::string& user = UserCfg->CurrentUser;
    if (user.empty() || user == kNoUserName) return;
    const TContentsModel& model = ContentsTree->Model();
    std::string caption = (CourseCfg ? CourseCfg->CourseTitle : std::string()) + " [" +
                          CommonTexts[Common::User] + ": " + user + "] ";
    if ((Mode() == 2 || Mode() == 3) && TestRunning == 0) {
        std::string theme = model.SelectedThemeName();
        const TContentsNode* selected = model.Selected();
        const TContentsNode* themeNode =
            selected->HasChildren() || selected->Parent == nullptr ? selected : selected->Parent;
        // A theme name shorter than 20 characters is given with its parent: "Pins" under "Tactics"
        // becomes "Tactics (Pins)".
        if (theme.size() < 20 && themeNode->Parent != nullptr)
            theme = themeNode->Parent->Text + " (" + theme + ")";
        caption += " - " + theme;
    }
    const auto [pos, count] = model.SelectionPosition();
    std::string name(NodeDisplayText(model.Selected()->Text));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    caption += " - " + name + " (#" + std::to_string(pos) + " " + CommonTexts[Common::From] + " " +
               std::to_string(count) + ")";
    setWindowTitle(FromAnsi(caption));
}

// Paints the ground and, in Practice or a test, the score as a bar with text over it. In the other
// modes at most the notice about unsaved results appears. Everything comes from Run, so SyncRun
// has to come before a repaint.
void TMainForm::StatusBar1DrawPanel(vqplatform::TCanvas& canvas, const vqplatform::TRect& rect) {
    if (StatusBitmap.Empty()) {
        canvas.Brush.Color = vqplatform::clSilver;
        canvas.Brush.Style = vqplatform::TBrushStyle::bsSolid;
        canvas.FillRect(rect);
    } else {
        // The bitmap is repeated from the panel's corner until the whole panel is covered.
        for (int y = rect.Top; y < rect.Bottom; y += StatusBitmap.Height())
            for (int x = rect.Left; x < rect.Right; x += StatusBitmap.Width())
                canvas.Draw(x, y, StatusBitmap);
    }
    if (ResultsNotSaved && !((Mode() == 3 && TestRunning == 0) || TestRunning != 0)) {
        canvas.Brush.Style = vqplatform::TBrushStyle::bsClear;
        canvas.Font.Color = vqplatform::clBlack;
        canvas.TextOut(rect.Left + 10, rect.Top + 3, Notice::ResultsNotSaved);
        return;
    }
    if (!((Mode() == 3 && TestRunning == 0) || TestRunning != 0)) return;
    if (ContentsTree == nullptr || ContentsTree->Model().Selected() == nullptr ||
        ContentsTree->Model().Selected()->HasChildren() || Run.MaxPoints <= 0)
        return;
    const int width = rect.Right - rect.Left;
    // 3 of 4 points on a width of 200 end the bar 150 pixels in. Multiplying first keeps the
    // whole-number division from giving 0; MaxPoints is above 0 here.
    const int split = rect.Left + Run.Points * width / Run.MaxPoints;
    canvas.Brush.Style = vqplatform::TBrushStyle::bsSolid;
    canvas.Brush.Color = vqplatform::clNavy;
    canvas.FillRect(vqplatform::MakeRect(rect.Left, rect.Top, split, rect.Bottom));
    // The points missed show in maroon only once the exercise is finished, and only when some were
    // earned.
    if (Run.Points > 0 && Run.Finished && split < rect.Right) {
        canvas.Brush.Color = vqplatform::clMaroon;
        canvas.FillRect(vqplatform::MakeRect(split, rect.Top, rect.Right, rect.Bottom));
    }
    canvas.Brush.Style = vqplatform::TBrushStyle::bsClear;
    // Without points no navy bar lies beneath the text, so it is black.
    canvas.Font.Color = Run.Points > 0 ? vqplatform::clYellow : vqplatform::clBlack;
    const std::string text = CommonTexts[Common::Score] + std::to_string(Run.Points) + " " +
                             CommonTexts[Common::From] + " " + std::to_string(Run.MaxPoints) + "    " +
                             CommonTexts[Common::Penalty] + std::to_string(Run.Errors);
    canvas.TextOut(rect.Left + 10, rect.Top + 3,
                   ResultsNotSaved ? text + "    " + std::string(Notice::ResultsNotSaved) : text);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TMainForm::FormResize() {
    Place();
    // Until the window is activated the skin is left to FormActivate.
    if (CourseCfg != nullptr && activated_) ApplySkin(CourseCfg->InterfaceType);
}

QImage TMainForm::Grab() {
    return grab().toImage();
}

bool TMainForm::FormCloseQuery() {
    // The test goes first because ending it starts the exercise in hand again; the two stops below
    // then end that one. The window never refuses to close.
    if (TestRunning != 0) TestStopBtnClick();
    StopEngine();
    StopExercise();
    return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// Runs once, whoever calls it. The timers stop before anything they could touch is released, and
// what is borrowed is given back before its owner goes.
void TMainForm::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // No timer event may reach a window that is being taken apart.
    TimerScript.SetEnabled(false);
    TimerTime.SetEnabled(false);
    ErrorTimer.SetEnabled(false);
    StopEngine();
    TimerEngineTime.SetEnabled(false);
    BlinkBoardCell1.Stop();
    Printer.reset();
    if (run_ != nullptr && !run_->Finished) run_->StopExercise();
    // The book closed; the monitor's idle call made, then it goes.
    if (engineGame_ != nullptr) {
        // The engine game holds plain pointers; they are cleared before the book and the monitor
        // are released.
        engineGame_->Book = nullptr;
        engineGame_->Engine = nullptr;
    }
    // Only FormActivate opens the book, so a window never activated has none to close.
    if (activated_) Hooks.CloseBook();
    Book.reset();
    if (EngineMonitor != nullptr) EngineMonitor->Idle();
    EngineMonitor.reset();
    // A window never activated still shows its splash: it goes now.
    if (vqviews::TdlgAbout* splash = vqviews::SplashScreen()) {
        splash->Timer1.Fire();
        vqviews::CloseSplashScreen();
    }
    // The list gets its own game back before the run's game goes.
    if (vqviews::EstimationGamer* holder = theChessList.Holder(); holder != nullptr && ListOwnGame != nullptr)
        holder->TakeBackGame(std::move(ListOwnGame));
    // Without settings (the course data was not ready) nothing is stored.
    if (UserCfg == nullptr || CourseCfg == nullptr) return;
    UserCfg->WindowState = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    // The place and size are stored only for a normal window; maximized or minimized, it keeps the
    // last normal ones.
    if (UserCfg->WindowState == 0) {
        UserCfg->Top = y();
        UserCfg->Left = x();
        UserCfg->Height = height();
        UserCfg->Width = width();
    }
    UserCfg->ContentsWidth = Notebook1->width();
    // During a test ContentsTree is the Test tree, whose numbers would overwrite the pupil's place
    // in the course.
    if (ContentsTree != nullptr && ContentsTree->Model().Selected() != nullptr && TestRunning == 0) {
        const std::size_t c = static_cast<std::size_t>(std::clamp(UserCfg->CurrentBase, 1, kCourseCount) - 1);
        UserCfg->nTheme[c] = ContentsTree->Model().SelectedThemeNumber();
        UserCfg->nSubTheme[c] = ContentsTree->Model().SelectedSubThemeNumber();
    }
    try {
        CourseCfg->Save();
    } catch (const std::exception& e) {
        // The settings are lost, the users file is still written: say so.
        ShowCourseMessage(nullptr, std::string(Notice::SettingsNotWritten) + e.what(), 1, 2);
    }
    try {
        CourseUser1.Save();
    } catch (const EUsersFileError& e) {
        // The window is going: the message has no owner.
        UsersFileFailed(e.what(), true);
    }
}

void TMainForm::TimerEngineTimeTimer() {
    if (engineGame_ == nullptr) {
        // A timer left running without an engine game switches itself off at its next tick.
        TimerEngineTime.SetEnabled(false);
        return;
    }
    Guarded([this] { engineGame_->TimerEngineTimeTimer(); });
    SyncRun();
    StatusBar1.Invalidate();
}

void TMainForm::btMakeMoveClick() {
    if (engineGame_ == nullptr) return;
    Guarded([this] { engineGame_->btMakeMoveClick(); });
    SyncRun();
}

void TMainForm::StopEngine() {
    if (engineGame_ != nullptr) engineGame_->StopEngine();
}

// A text is shown only the first time it occurs; a different one is still shown. When closing, the
// message gets no owner and the status bar is not repainted.
void TMainForm::UsersFileFailed(const std::string& text, bool closing) {
    // Told once; the status line says from then on that nothing is saved.
    if (usersFileTold_.insert(text).second) ShowCourseMessage(closing ? nullptr : this, text, 1, 2);
    ResultsNotSaved = true;
    if (!closing) StatusBar1.Invalidate();
}

// Runs a handler and turns its exception into a message, so that none escapes into the event loop.
// The run is then stopped, since the handler may have broken off halfway. Errors of the users file
// go to UsersFileFailed, which also marks the results as not saved.
void TMainForm::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        // One catch for both kinds of error, because the stopping of the run below serves both.
        if (dynamic_cast<const EUsersFileError*>(&e) != nullptr)
            UsersFileFailed(e.what());
        else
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

// Copies the run's figures into Run, from which the status bar, the previous and next buttons and
// the clock without a run work. It has to follow whatever may have changed the run. Without a run,
// Run keeps its own values.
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

}  // namespace vqschool
