// The main window on a private copy of the demo course: program start, the
// first activation, modes, caption, time label, status bar, layout, menus,
// skins, the options hook, moving between themes, tests and shut-down.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/TIniFile.h"
#include "chess/TChessPosition.h"
#include "client/TDatabaseClient.h"
#include "platform/AnsiText.h"
#include "platform/TApplication.h"
#include "platform/TCanvas.h"
#include "platform/TClock.h"
#include "school/CourseSkin.h"
#include "school/TCourseForm.h"
#include "school/TMainForm.h"
#include "school/TMsgFrm.h"
#include "school/TNextPracticeForm.h"
#include "school/TQuestPosForm.h"
#include "school/TSchoolProgram.h"
#include "school/TVariantForm.h"
#include "school/core/CourseGameComponents.h"
#include "school/core/TClientCourseSource.h"
#include "school/core/TContentsModel.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseGameMove.h"
#include "school/core/TExerciseRun.h"
#include "school/tests/BoardCells.h"
#include "school/tests/DemoProgramKit.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "views/TdlgAbout.h"
#include "views/VisualGamerBoard.h"

namespace vqschool {
namespace {

// Start builds the program without activating its window, for tests of creation and of the queued
// first activation. StartActive goes on to activate it directly, without showing it or running the
// event loop. Timers are then fired by hand, so no test has to wait for real time.
class MainFormTest : public test::DemoProgramTest {
protected:
    // The returned window belongs to program_, so the reference ends when program_ is reset or
    // replaced.
    TMainForm& Start(TMainFormHooks hooks = {}) {
        TProgramStart start;
        start.ProgramFile = Path("school");
        start.DesktopWidth = 1280;
        start.Hooks = std::move(hooks);
        start.Opener = opener_;
        // The new program is built completely before the assignment frees an old one. A test that
        // starts a second time therefore resets program_ first.
        program_ = std::make_unique<TSchoolProgram>(std::move(start));
        return program_->MainForm();
    }
    // The splash wait is ended before the activation, so that the activation can complete within
    // this call.
    TMainForm& StartActive(TMainFormHooks hooks = {}) {
        TMainForm& form = Start(std::move(hooks));
        EndSplashWait();
        form.FormActivate();
        return form;
    }
    // The splash's timer fires: the first activation need not wait for it.
    static void EndSplashWait() {
        if (vqviews::TdlgAbout* splash = vqviews::SplashScreen()) splash->Timer1.Fire();
    }
    // Gives an empty string when the file cannot be opened, so an absent file and an empty one
    // look alike to the caller.
    std::string ReadFile(const std::string& name) const {
        QFile f(QString::fromStdString(Path(name)));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll().toStdString();
    }
    static std::string Caption(const TMainForm& form) { return form.windowTitle().toStdString(); }

    // The pupil's record as the users file holds it.
    void ReadPupil(TCourseUser& pupil) const {
        // A separate user object is read from the disk, so the checks see what was really stored
        // and not what the running window holds in memory. The name comes last, after the file,
        // the game count and the arrays are set up.
        pupil.SetUsersFile(Path("USERS.DAT"));
        pupil.SetTotalGames(14);
        pupil.SetupArrays();
        pupil.SetUserName("Pupil");
    }

    // Start copies this opener into the program, so a test that wants another one must set it
    // beforehand.
    TCourseBaseOpener opener_ = ClientCourseBaseOpener();
};

// The pupil's drop through the board's mouse handlers.
void Drop(TMainForm& form, const char* from, const char* to) {
    // A square name becomes file and rank counted from 0: "d1" gives 3 and 0, "d8" gives 3 and 7.
    const QPoint a = CellPixel(form.theBoardGrid, from[0] - 'a', from[1] - '1');
    const QPoint b = CellPixel(form.theBoardGrid, to[0] - 'a', to[1] - '1');
    form.theBoardGrid.MouseDown(vqplatform::TMouseButton::mbLeft, {}, a.x(), a.y());
    form.theBoardGrid.MouseUp(vqplatform::TMouseButton::mbLeft, {}, b.x(), b.y());
}

// The script timer's ticks until it stops (at most 200).
void RunScript(TMainForm& form) {
    // The limit keeps a script that never stops from hanging the test. The loop ends without a
    // report in that case, and the checks that follow in the test have to notice it.
    for (int i = 0; i < 200 && form.TimerScript.Enabled(); ++i) form.TimerScript.Fire();
}

// Draws the status bar on a recording canvas and returns the first text output with its font and
// colour, or an empty string when no text is drawn.
std::string StatusText(TMainForm& form) {
    vqplatform::TRecordingCanvas canvas;
    form.StatusBar1DrawPanel(canvas, vqplatform::Bounds(0, 0, 400, 20));
    for (const std::string& line : canvas.Lines())
        if (line.rfind("TextOut", 0) == 0) return line;
    return {};
}

// A fresh start opens the Practice page with the first theme expanded and its first exercise
// selected. The caption is checked at both ends: course and pupil in front, exercise name and its
// place in the theme behind.
TEST_F(MainFormTest, StartsInPracticeOnTheFirstExercise) {
    TMainForm& form = StartActive();
    EXPECT_EQ(form.ActivePage(), "Practice");
    // Red lettering marks the button of the current mode; the others stay black.
    EXPECT_EQ(form.btPractice.Font.Color, vqplatform::MakeColor(255, 0, 0));
    EXPECT_EQ(form.btStudy.Font.Color, vqplatform::clBlack);
    const TContentsModel& model = form.ContentsPractice->Model();
    ASSERT_EQ(model.TopNodes().size(), 4u);
    EXPECT_TRUE(model.TopNodes()[0]->Expanded);
    EXPECT_EQ(Selected(form), "m1-1");
    const std::string caption = Caption(form);
    EXPECT_EQ(caption.rfind("Demo course [User: Pupil] ", 0), 0u) << caption;
    EXPECT_TRUE(caption.ends_with("m1-1 (#1 from 4)")) << caption;
    EXPECT_EQ(form.NavigatorCalls(), 1);
    // A message that the base cannot be opened is tolerated here, because this test needs only the
    // contents files.
    EXPECT_TRUE(dialogs_.empty() || dialogs_.front().find("Unable to open") != std::string::npos);
}

// Tab passes over disabled skin buttons in the main window (its tool bar and
// the question's button) and in a course dialog, and reaches them once they
// are enabled again.
TEST_F(MainFormTest, TabPassesOverDisabledSkinButtons) {
    TMainForm& form = StartActive();
    form.show();
    // Qt moves the focus only to visible widgets, so the question is shown by hand although no
    // exercise asks one.
    form.Question1.Widget()->show();
    TMsgFrm2 message(&form);
    message.show();
    // Each case names the button where the focus starts and the one that is switched off and on,
    // so the focus has to move to reach it.
    const struct {
        const char* Name;
        QWidget* Window;
        vqviews::TMyBitBtn* Start;
        vqviews::TMyBitBtn* Button;
    } cases[] = {
        {"tool bar", &form, &form.btNavigator, &form.btHelp},
        {"question", &form, &form.btNavigator, &form.Question1.btDontKnow},
        {"two-button message", &message, message.Bt1, message.Bt2},
    };
    // The widgets that Tab (or Shift+Tab) reaches from `start`.
    const auto reached = [](QWidget& window, QWidget* start, bool back) {
        // Sends the key 80 times to whichever widget has the focus and collects the places it
        // visits. The check with the enabled button shows that 80 steps are enough to arrive
        // there, which gives the opposite result with the disabled button its meaning.
        std::set<QWidget*> seen;
        start->setFocus();
        for (int i = 0; i < 80; ++i) {
            // Qt reports Shift+Tab as a key of its own, Key_Backtab, together with the Shift
            // modifier.
            QKeyEvent key(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                          back ? Qt::ShiftModifier : Qt::NoModifier);
            QApplication::sendEvent(window.focusWidget() != nullptr ? window.focusWidget() : &window, &key);
            seen.insert(window.focusWidget());
        }
        return seen;
    };
    for (const auto& c : cases) {
        for (const bool back : {false, true}) {
            // The same walk is made with the button disabled and then enabled, so only the Enabled
            // property can cause the difference.
            c.Button->Enabled = false;
            EXPECT_EQ(reached(*c.Window, c.Start->Widget(), back).count(c.Button->Widget()), 0u)
                << c.Name << (back ? ", Shift+Tab" : ", Tab") << " stops on the disabled button";
            c.Button->Enabled = true;
            EXPECT_EQ(reached(*c.Window, c.Start->Widget(), back).count(c.Button->Widget()), 1u)
                << c.Name << (back ? ", Shift+Tab" : ", Tab") << " reaches the enabled button";
        }
    }
}

// Here the window is shown for real, so the activation comes through the event queue. The
// navigator must wait for it, the splash must go with it, and a second show must not repeat it.
TEST_F(MainFormTest, NavigatorRunsOnceAtTheFirstActivation) {
    TMainForm& form = Start();
    EXPECT_EQ(form.NavigatorCalls(), 0) << "creation opens no navigator";
    EXPECT_EQ(form.CourseData, &program_->CourseData());
    ASSERT_NE(vqviews::SplashScreen(), nullptr) << "the splash shows from the window's creation";
    EXPECT_TRUE(vqviews::SplashScreen()->isVisible());
    // Otherwise the activation would wait for the splash's timer, which the few event passes below
    // do not give time to run out.
    EndSplashWait();
    form.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(form.Activated());
    EXPECT_EQ(vqviews::SplashScreen(), nullptr) << "the first activation closes the splash";
    // Hiding and showing brings a new activation; the count of 1 below proves that it is not
    // treated as the first again.
    form.hide();
    form.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(form.NavigatorCalls(), 1);
}

TEST_F(MainFormTest, AWindowGoneBeforeItsFirstActivationIsNotActivated) {
    int navigator = 0;
    TMainFormHooks hooks;
    // The hook counts its calls in place of opening a navigator, so the test can see whether the
    // pending activation still ran.
    hooks.ShowNavigator = [&navigator] {
        ++navigator;
        return TNavigatorResult{};
    };
    Start(hooks).show();  // the first activation waits in the queue
    program_.reset();
    EXPECT_EQ(navigator, 0);
    EXPECT_EQ(vqviews::SplashScreen(), nullptr);
}

// When the Practice contents cannot be read, the window reports it once, closes itself and leaves
// the settings and the pupil's record as they were.
TEST_F(MainFormTest, MissingPracticeFileClosesTheWindowAndStoresNothing) {
    ASSERT_TRUE(QFile::remove(QString::fromStdString(Path("BASESZ/plover.CP"))));
    // Both files are read before the start, to be compared as a whole at the end.
    const std::string ini = ReadFile("school.INI");
    const std::string users = ReadFile("USERS.DAT");
    TMainForm& form = Start();
    EndSplashWait();
    form.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(vqviews::SplashScreen(), nullptr) << "the splash goes with the window";
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_NE(dialogs_[0].find("Unable to read file"), std::string::npos) << dialogs_[0];
    EXPECT_EQ(form.UserCfg, nullptr);
    // Settings are written while the window is destroyed, so the files are compared only after
    // that.
    program_.reset();
    EXPECT_EQ(ReadFile("school.INI"), ini);
    EXPECT_EQ(ReadFile("USERS.DAT"), users);
}

TEST_F(MainFormTest, CaptionNamesThemeAndExercise) {
    TMainForm& form = StartActive();
    TContentsModel& model = form.ContentsPractice->Model();
    TContentsNode* fork = nullptr;
    // Next walks through themes and exercises alike, so the loop finds the node at whatever depth
    // it stands.
    for (TContentsNode* n = model.First(); n != nullptr; n = model.Next(n))
        if (n->Text == "t-fork") fork = n;
    ASSERT_NE(fork, nullptr);
    model.Select(fork);
    // Selecting in the model alone does not touch the window's title, so the caption is asked for
    // explicitly.
    form.SetCaption();
    EXPECT_NE(Caption(form).find("Tactics (Forks) - t-fork (#1 from 1)"), std::string::npos) << Caption(form);
    form.setWindowTitle("kept");
    // For this user name SetCaption leaves the title as it stands, which the marker text "kept"
    // shows.
    form.UserCfg->CurrentUser = "USER_XXX";
    form.SetCaption();
    EXPECT_EQ(Caption(form), "kept");
}

// Each tick counts as one second: 5 ticks give 0:00:05, and 3600 more give 1:00:05.
TEST_F(MainFormTest, TimeLabelCountsTicks) {
    TMainForm& form = StartActive();
    for (int i = 0; i < 5; ++i) form.TimerTime.Fire();
    EXPECT_EQ(form.lblTime->text().toStdString(), "Time:  0:00:05");
    for (int i = 0; i < 3600; ++i) form.TimerTime.Fire();
    EXPECT_EQ(form.lblTime->text().toStdString(), "Time:  1:00:05");
    // At the smallest board size there is little room, and the label drops the word "Time:".
    CourseCfg->BoardSize = 1;
    form.LayoutBoard();
    EXPECT_EQ(form.lblTime->text().toStdString(), "1:00:05");
}

TEST_F(MainFormTest, StatusBarShowsScoreAndPenalty) {
    TMainForm& form = StartActive();
    // The last three numbers of each run are the points reached, the possible points and the
    // errors: 5, 10 and 1 read "Score:5 from 10    Penalty:1". The text turns maroon as soon as
    // there is an error.
    const struct {
        const char* name;
        TRunStatus run;
        const char* text;
        bool maroon;
    } cases[] = {
        {"start", {true, false, false, 0, 10, 0}, "Score:0 from 10    Penalty:0", false},
        {"solved", {false, true, true, 10, 10, 0}, "Score:10 from 10    Penalty:0", false},
        {"one error", {false, true, true, 5, 10, 1}, "Score:5 from 10    Penalty:1", true},
    };
    for (const auto& c : cases) {
        form.Run = c.run;
        vqplatform::TRecordingCanvas canvas;
        form.StatusBar1DrawPanel(canvas, vqplatform::Bounds(0, 0, 200, 20));
        std::string all;
        for (const std::string& line : canvas.Lines()) all += line + "\n";
        EXPECT_NE(all.find(c.text), std::string::npos) << c.name << "\n" << all;
        EXPECT_EQ(all.find("#800000") != std::string::npos, c.maroon) << c.name << "\n" << all;
        // The painted bar is looked at as well as the recorded drawing, since the text output does
        // not show how far the bar is filled.
        form.StatusBar1.Repaint();
        const QImage& image = form.StatusBar1.Screen().Image();
        if (c.run.Points == c.run.MaxPoints) {
            // With the full score the bar reaches the right end, so a pixel two columns before the
            // edge has its colour. The mask removes the alpha byte from the comparison.
            EXPECT_EQ(image.pixel(image.width() - 2, 10) & 0xFFFFFF, vqplatform::clNavy & 0xFFFFFF) << c.name;
        }
    }
    // In mode 2, Study, nothing is scored, so the same drawing must show no score.
    form.SetMode(2);
    vqplatform::TRecordingCanvas canvas;
    form.StatusBar1DrawPanel(canvas, vqplatform::Bounds(0, 0, 200, 20));
    for (const std::string& line : canvas.Lines()) EXPECT_EQ(line.find("Score:"), std::string::npos) << line;
}

TEST_F(MainFormTest, LayoutPlacesTheMessageButtons) {
    TMainForm& form = StartActive();
    // The buttons are at most 300 wide and otherwise 10 narrower than the panel. Their left edge
    // is half the remaining space plus 1: (500 - 300) / 2 + 1 = 101 and (150 - 140) / 2 + 1 = 6.
    for (const auto& [width, left, buttonWidth] : {std::tuple{500, 101, 300}, std::tuple{150, 6, 140}}) {
        // The window is resized by the difference between the wanted and the present panel width,
        // so the panel comes out at exactly the width of the case.
        form.resize(form.width() + width - form.pnlButtons.Width(), form.height());
        form.FormResize();
        ASSERT_EQ(form.pnlButtons.Width(), width);
        EXPECT_EQ(form.MessageBtn.Left(), left) << width;
        EXPECT_EQ(form.MessageBtn.Width(), buttonWidth) << width;
        EXPECT_EQ(form.TestStopBtn.Left(), left) << width;
    }
    EXPECT_EQ(form.pnlTask.Height(), form.BoardPanel1.Height());
    EXPECT_EQ(form.pnlPractice.Width(), form.BoardPanel1.Height());
    // The navigation buttons are placed from the right: the last one keeps 2 pixels to the panel's
    // edge, and Animate ends 1 pixel before the next-move button.
    EXPECT_EQ(form.NextGameBtn.Left() + form.NextGameBtn.Width() + 2, form.pnlPractice.Width());
    EXPECT_EQ(form.btPlay.Left() + form.btPlay.Width(), form.NextMoveBtn.Left() - 1);
}

// The popup handlers set the state of the items from the board size, the markers and the
// animation, so each change below is followed by a call of the handler before the items are
// checked.
TEST_F(MainFormTest, BoardMenuFollowsSizeAndMarkers) {
    TMainForm& form = StartActive();
    // The checks at size 8 hold only while 8 is the largest size.
    ASSERT_EQ(BoardSizeMax, 8);
    CourseCfg->BoardSize = 3;
    form.BoardMenuPopup();
    EXPECT_TRUE(form.miBoardEnlarge->isEnabled());
    EXPECT_FALSE(form.miBoardShrink->isEnabled());
    EXPECT_FALSE(form.miToggleMarkers->isEnabled());
    form.miBoardEnlargeClick();
    EXPECT_EQ(CourseCfg->BoardSize, 4);
    EXPECT_EQ(form.theBoardGrid.BmpSize(), vqviews::bms40);
    CourseCfg->BoardSize = 8;
    form.BoardMenuPopup();
    EXPECT_FALSE(form.miBoardEnlarge->isEnabled());
    EXPECT_TRUE(form.miBoardShrink->isEnabled());
    // At the largest size the handler itself must stop, not only the disabled menu item.
    form.miBoardEnlargeClick();
    EXPECT_EQ(CourseCfg->BoardSize, 8);
    // The markers item needs a marker text to work on; its caption then names the opposite of what
    // the board shows at present.
    form.MarkersText = "A(e4)";
    form.theBoardGrid.SetMarkersShow(false);
    form.BoardMenuPopup();
    EXPECT_TRUE(form.miToggleMarkers->isEnabled());
    EXPECT_EQ(form.miToggleMarkers->text(), "Show &markers");
    form.theBoardGrid.SetMarkersShow(true);
    form.BoardMenuPopup();
    EXPECT_EQ(form.miToggleMarkers->text(), "Hide &markers");
    // While the list is being animated the same item serves to stop it, and browsing is not
    // offered.
    form.Animating = 1;
    form.ChessListMenuPopup();
    EXPECT_EQ(form.miAnimate->text(), "Stop &Animate");
    EXPECT_FALSE(form.miBrowse->isEnabled());
    form.Animating = 0;
    form.ChessListMenuPopup();
    EXPECT_EQ(form.miAnimate->text(), "&Animate");
    EXPECT_TRUE(form.miBrowse->isEnabled());
}

TEST_F(MainFormTest, ModePagesAndSkins) {
    TMainForm& form = StartActive();
    // Modes 1 and 2 share the Study page, 3 and 4 share Practice, and 5 is the Test page. Study
    // stands at both ends of the list, so the page has to change back as well.
    for (const auto& [mode, page, button] :
         {std::tuple{2, "Study", &form.btStudy}, std::tuple{3, "Practice", &form.btPractice},
          std::tuple{4, "Practice", &form.btPractice}, std::tuple{5, "Test", &form.btTest},
          std::tuple{1, "Study", &form.btStudy}}) {
        form.SelectModePage(static_cast<std::uint8_t>(mode));
        EXPECT_EQ(form.ActivePage(), page) << mode;
        EXPECT_EQ(button->Font.Color, vqplatform::MakeColor(255, 0, 0)) << mode;
    }
    // Skin 0 must clear the pictures again, including the one kept for the status bar.
    form.ApplySkin(0);
    EXPECT_TRUE(form.Panel1.Background.Empty());
    EXPECT_TRUE(form.StatusBitmap.Empty());
    EXPECT_FALSE(form.Panel1.showBackground);
    form.ApplySkin(1);
    EXPECT_FALSE(form.Panel1.Background.Empty());
    EXPECT_TRUE(form.Panel1.showBackground);
    EXPECT_EQ(form.theBoardGrid.BGType(), vqviews::bbgWood);
    // The status bar uses the tool bar's picture, so the two images have to be equal.
    EXPECT_EQ(form.StatusBitmap.Image(), form.Panel1.Background.Image());
    form.ApplySkin(2);
    EXPECT_FALSE(form.Panel1.Background.Empty());
    EXPECT_FALSE(form.Question1.Background.Empty());
    EXPECT_NE(form.Question1.Background.Image(), form.Panel1.Background.Image()) << "marble1_ and Marble2_";
    EXPECT_EQ(form.theBoardGrid.BGType(), vqviews::bbgMarble);
    // A name without a picture gives an empty background and no failure.
    EXPECT_TRUE(SkinSetBackground("Brick9_").Empty());
}

// The options dialog answers with a set of bits for the groups that were changed, and the window
// acts only on those. The hook returns the bits directly, so each reaction can be tried alone.
TEST_F(MainFormTest, OptionsHookActsOnChangedGroups) {
    std::uint16_t changed = 0;
    TMainFormHooks hooks;
    // The variable is captured by reference, so each click returns the value set just before it.
    hooks.ShowOptions = [&changed] { return changed; };
    TMainForm& form = StartActive(hooks);
    ASSERT_EQ(form.theBoardGrid.BmpSize(), CourseCfg->BoardSize);
    const int size = CourseCfg->BoardSize;
    // The setting is changed behind the window's back; with no bit set the board must keep its old
    // size until a later answer asks for a new layout.
    CourseCfg->BoardSize = 5;
    changed = 0;
    form.btOptionsClick();
    EXPECT_EQ(form.theBoardGrid.BmpSize(), size) << "0 does nothing";
    changed = 0x40;
    form.btOptionsClick();
    EXPECT_EQ(form.theBoardGrid.BmpSize(), vqviews::bms48) << "0x40 lays out";
    form.ContentsPractice->Model().Select(form.ContentsPractice->Model().First());
    form.setWindowTitle("old");
    // The selection changes in the model only, which loads nothing. That leaves the title at "old"
    // until the 0x100 bit loads the selected exercise.
    form.ContentsPractice->Model().Select(
        form.ContentsPractice->Model().Next(form.ContentsPractice->Model().First()));
    changed = 0x100;
    form.btOptionsClick();
    EXPECT_NE(Caption(form), "old") << "0x100 loads the exercise again";
}

// Behind the last exercise of a theme, F3 opens a dialog that offers the next theme. Both of its
// answers are tried, each in a program of its own.
TEST_F(MainFormTest, F3AfterTheLastMateInOneAsksForTheNextTheme) {
    for (bool practice : {true, false}) {
        dialogs_.clear();
        program_.reset();
        TMainForm& form = StartActive();
        // Messages from the start are dropped, so that the count below covers only the dialog
        // opened by F3.
        dialogs_.clear();
        TContentsModel& model = form.ContentsPractice->Model();
        TContentsNode* last = nullptr;
        for (TContentsNode* n = model.First(); n != nullptr; n = model.Next(n))
            if (n->Text == "m1-4") last = n;
        ASSERT_NE(last, nullptr);
        model.Select(last);
        // The model's selection is carried over to the visible tree, so that both agree before the
        // key is handled.
        form.ContentsPractice->ShowModelState();
        answer_ = [practice](vqplatform::TModalDialog& dialog) {
            auto* form2 = dynamic_cast<TNextPracticeForm*>(&dialog);
            ASSERT_NE(form2, nullptr);
            EXPECT_EQ(form2->lblNewTheme->text(), "Mates in two");
            ClickCourseButton(dialog, practice ? "btPractice" : "btStudy");
        };
        form.FormKeyUp(Qt::Key_F3);
        // The handler is removed after use, so later dialogs get the fixture's usual answer again.
        answer_ = nullptr;
        ASSERT_EQ(dialogs_.size(), 1u);
        EXPECT_EQ(dialogs_[0], "Go to ...");
        if (practice) {
            EXPECT_EQ(Selected(form), "m2-1");
            EXPECT_EQ(form.Mode(), 3);
            EXPECT_TRUE(Caption(form).ends_with("m2-1 (#1 from 2)")) << Caption(form);
        } else {
            EXPECT_EQ(form.Mode(), 2);
            EXPECT_EQ(form.ActivePage(), "Study");
            // Choosing Study stores the new theme as the place where Study begins.
            EXPECT_EQ(form.UserCfg->nTheme[0], 2);
            EXPECT_EQ(form.UserCfg->nSubTheme[0], 0);
        }
    }
}

// F3 goes to the next exercise and F4 back to the one before; the number in the caption follows.
TEST_F(MainFormTest, F3AndF4MoveBetweenExercises) {
    TMainForm& form = StartActive();
    form.FormKeyUp(Qt::Key_F3);
    EXPECT_EQ(Selected(form), "m1-2");
    EXPECT_TRUE(Caption(form).ends_with("(#2 from 4)")) << Caption(form);
    form.FormKeyUp(Qt::Key_F4);
    EXPECT_EQ(Selected(form), "m1-1");
}

TEST_F(MainFormTest, TestModeAsksBeforeAModeChange) {
    TMainFormHooks hooks;
    hooks.ShowTestParameters = [](TContents& tree) {
        // The hook stands in for the parameter dialog: it fills the test's tree from contents
        // text, rebuilds the visible items and selects the first, so the test has something to
        // start on.
        tree.Model().LoadFromText("@P(10) m1-1\r\n@P(10) m1-2\r\n@P(10) m1-3\r\n", 3);
        tree.Rebuild();
        tree.Model().Select(tree.Model().First());
        return true;
    };
    TMainForm& form = StartActive(hooks);
    form.btTestClick();
    EXPECT_EQ(form.TestRunning, 1);
    EXPECT_EQ(form.ActivePage(), "Test");
    EXPECT_EQ(form.TestStopBtn.Caption, "Test &Stop");
    EXPECT_FALSE(form.TestStopBtn.Widget()->isHidden());
    EXPECT_FALSE(form.btStudy.Enabled);
    // Bt2 is the "No" of the two-button message. Refusing must undo the mode change that SetMode
    // has already begun.
    answer_ = [](vqplatform::TModalDialog& dialog) { ClickCourseButton(dialog, "Bt2"); };
    form.SetMode(2);
    form.ApplyMode();
    answer_ = nullptr;
    ASSERT_FALSE(dialogs_.empty());
    EXPECT_NE(dialogs_.back().find("You are solving the test. Quit test?"), std::string::npos);
    EXPECT_EQ(form.TestRunning, 1) << "No keeps the test";
    EXPECT_EQ(form.Mode(), 3);
    const int tests = form.CourseUser1.TestCount();
    // The run's totals are set by hand instead of solving three exercises. Stopping the test
    // divides the sum by the count, 3900 / 3 = 1300, and stores that as the rating.
    form.ExerciseRun()->TestExerciseCount = 3;
    form.ExerciseRun()->TestPerformanceSum = 3900;
    form.TestStopBtnClick();
    ASSERT_EQ(form.CourseUser1.TestCount(), tests + 1);
    const TTestRecord& record = form.CourseUser1.TestRecord(form.CourseUser1.TestCount() - 1);
    EXPECT_EQ(record.Count, 3);
    EXPECT_EQ(record.Rating, 1300);
    EXPECT_EQ(record.Percent, form.ContentsTest->Model().TestPercent(form.CourseUser1).first);
    EXPECT_EQ(form.TestRunning, 0);
    EXPECT_EQ(form.ActivePage(), "Practice");
    EXPECT_TRUE(form.TestStopBtn.Widget()->isHidden());
}

TEST_F(MainFormTest, ClosingKeepsModeAndUser) {
    {
        // The window reference is confined to this block because it is no longer valid once the
        // program is reset. The settings file is read only after that.
        TMainForm& form = StartActive();
        form.close();
        program_.reset();
    }
    vqbase::TIniFile ini(Path("school.INI"));
    EXPECT_EQ(ini.ReadString("Window1", "Mode", ""), "P");
    EXPECT_EQ(ini.ReadString("Users", "FocusUser", ""), "Pupil");
}

TEST_F(MainFormTest, CourseWithoutBaseLoadsTreesAndReadsExercisesAsUnknown) {
    // An empty opener must be in place before the start, since the program gets a copy of it.
    opener_ = {};
    TMainForm& form = StartActive();
    ASSERT_EQ(form.Course, nullptr) << "no record source: the base is not opened";
    ASSERT_FALSE(dialogs_.empty());
    EXPECT_NE(dialogs_.front().find("Unable to open course base"), std::string::npos) << dialogs_.front();
    EXPECT_EQ(form.ContentsPractice->Model().TopNodes().size(), 4u);
    EXPECT_EQ(Selected(form), "m1-1");
    // Without a record there is no rating to show, so the label gives a question mark, also after
    // moving to the next exercise.
    EXPECT_EQ(form.lblELOinfo->text(), "N=?");
    form.FormKeyUp(Qt::Key_F3);
    EXPECT_EQ(Selected(form), "m1-2");
    EXPECT_EQ(form.lblELOinfo->text(), "N=?");
    EXPECT_EQ(dialogs_.size(), 1u) << "the base is reported once";
}

TEST_F(MainFormTest, HandlersShowWhatTheyThrowAndStopTheRun) {
    TMainForm& form = StartActive();
    dialogs_.clear();
    // Guarded turns an exception into a message box with the text of the exception, and it stops
    // the run and its script timer, so a damaged game is not carried on with.
    form.Guarded([] { throw std::runtime_error("damaged game"); });
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0], "Error: damaged game");
    ASSERT_NE(form.ExerciseRun(), nullptr);
    EXPECT_EQ(form.ExerciseRun()->InProgress, 0);
    EXPECT_FALSE(form.TimerScript.Enabled());
}

// Follows one solved exercise the whole way: script, drop on the board, score, icon in the tree,
// and finally the record and the settings on the disk.
TEST_F(MainFormTest, PupilSolvesTheFirstExerciseWithTheMouse) {
    TMainForm& form = StartActive();
    ASSERT_NE(form.Course, nullptr) << "the course base opens through the client";
    // The script first plays up to the point where it waits for the pupil; a drop made before that
    // would not be taken as the answer.
    RunScript(form);
    EXPECT_EQ(form.lblELOinfo->text(), "ELO=1200");
    EXPECT_NE(StatusText(form).find("\"Score:0 from 10    Penalty:0\" font MS Sans Serif 8 #000000"),
              std::string::npos)
        << StatusText(form);
    EXPECT_EQ(form.theBoardGrid.GetPiece(3, 0), vqchess::PieceCode::WhiteRook);
    // Five ticks before the move make five seconds, the time expected in the stored result.
    for (int i = 0; i < 5; ++i) form.TimerTime.Fire();
    Drop(form, "d1", "d8");
    RunScript(form);
    EXPECT_EQ(form.theBoardGrid.GetPiece(3, 7), vqchess::PieceCode::WhiteRook);
    EXPECT_EQ(form.theBoardGrid.GetPiece(3, 0), 0);
    // After the full score the text is drawn in yellow, where it was black at the start.
    EXPECT_NE(StatusText(form).find("Score:10 from 10    Penalty:0\" font MS Sans Serif 8 #FFFF00"),
              std::string::npos)
        << StatusText(form);
    EXPECT_EQ(form.ContentsPractice->Model().Selected()->StateIndex, 7);
    EXPECT_EQ(form.MessageLabel->text(), "End of exercise");
    EXPECT_TRUE(form.GoodImage->isVisibleTo(&form));
    EXPECT_TRUE(form.btPlay.Enabled);
    form.close();
    program_.reset();
    // The record is read only after the window is closed and the program gone, so a result that
    // was never written out would show here.
    TCourseUser pupil;
    ReadPupil(pupil);
    ASSERT_NE(pupil.ResultSlot(1), nullptr);
    EXPECT_EQ(pupil.ResultSlot(1)->Points, 10);
    EXPECT_EQ(pupil.ResultSlot(1)->Errors, 0);
    EXPECT_EQ(pupil.ResultSlot(1)->Time, 5);
    EXPECT_EQ(pupil.Rating, 1205);
    vqbase::TIniFile ini(Path("school.INI"));
    EXPECT_EQ(ini.ReadString("Window1", "Mode", ""), "P");
    EXPECT_EQ(ini.ReadString("Users", "FocusUser", ""), "Pupil");
}

// The result must be on the disk as soon as the end of the exercise is shown, without waiting for
// the window to close.
TEST_F(MainFormTest, TheResultIsInTheUsersFileWhenTheEndShows) {
    TMainForm& form = StartActive();
    RunScript(form);
    for (int i = 0; i < 4; ++i) form.TimerTime.Fire();
    Drop(form, "d1", "d8");
    RunScript(form);
    ASSERT_EQ(form.MessageLabel->text(), "End of exercise");
    // Read while the window is open, as a restart after a crash would.
    TCourseUser pupil;
    ReadPupil(pupil);
    ASSERT_NE(pupil.ResultSlot(1), nullptr);
    EXPECT_EQ(pupil.ResultSlot(1)->Points, 10);
    EXPECT_EQ(pupil.ResultSlot(1)->Time, 4);
    EXPECT_EQ(pupil.Rating, 1205);
}

TEST_F(MainFormTest, SettingsThatCannotBeWrittenAtTheEndAreReported) {
    TMainForm& form = StartActive();
    // The path is changed only after the start, so reading the settings succeeds and just the
    // writing at the end fails.
    IniFileName = Path("no-such-folder/school.INI");
    dialogs_.clear();
    form.close();
    program_.reset();  // the settings are written as the window goes
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].rfind("Error: The settings could not be saved: ", 0), 0u) << dialogs_[0];
    EXPECT_NE(dialogs_[0].find("no-such-folder/school.INI"), std::string::npos) << dialogs_[0];
}

// The rook's move to d7 is possible but not the solution. It costs half of the 10 points, and the
// exercise can still be solved afterwards.
TEST_F(MainFormTest, AWrongDropCostsHalfThePoints) {
    TMainForm& form = StartActive();
    ASSERT_NE(form.Course, nullptr) << "the course base opens through the client";
    RunScript(form);
    Drop(form, "d1", "d7");
    EXPECT_EQ(form.MessageLabel->text(), "Bad move");
    EXPECT_NE(StatusText(form).find("Penalty:1"), std::string::npos) << StatusText(form);
    EXPECT_TRUE(form.BlinkBoardCell1.Running());
    // Each blink takes two ticks, one to light the square and one to clear it, so eight ticks end
    // four blinks.
    for (int i = 0; i < 8; ++i) form.BlinkBoardCell1.Timer().Fire();
    EXPECT_FALSE(form.BlinkBoardCell1.Running()) << "four blinks";
    Drop(form, "d1", "d8");
    RunScript(form);
    EXPECT_NE(StatusText(form).find("Score:5 from 10"), std::string::npos) << StatusText(form);
    // Leaving it stores the result with its error.
    form.FormKeyUp(Qt::Key_F3);
    EXPECT_EQ(Selected(form), "m1-2");
    EXPECT_TRUE(Caption(form).ends_with("(#2 from 4)")) << Caption(form);
    // Moving on to the next exercise is what stores the result of the one being left.
    EXPECT_EQ(form.CourseUser1.ResultSlot(1)->Errors, 1);
    form.FormKeyUp(Qt::Key_F4);
    EXPECT_EQ(Selected(form), "m1-1");
}

// Here the exercise is not left for another one: a result with an error has to reach the users
// file through closing alone.
TEST_F(MainFormTest, ARunWithOneErrorIsStoredAtClosing) {
    TMainForm& form = StartActive();
    RunScript(form);
    for (int i = 0; i < 3; ++i) form.TimerTime.Fire();
    Drop(form, "d1", "d7");
    for (int i = 0; i < 8; ++i) form.BlinkBoardCell1.Timer().Fire();
    Drop(form, "d1", "d8");
    RunScript(form);
    form.close();
    program_.reset();
    TCourseUser pupil;
    ReadPupil(pupil);
    ASSERT_NE(pupil.ResultSlot(1), nullptr);
    EXPECT_EQ(pupil.ResultSlot(1)->Points, 5);
    EXPECT_EQ(pupil.ResultSlot(1)->Errors, 1);
    EXPECT_EQ(pupil.ResultSlot(1)->Time, 3);
    // With one error the rating ends at 1200, while the faultless solutions above end at 1205.
    EXPECT_EQ(pupil.Rating, 1200);
    vqbase::TIniFile ini(Path("school.INI"));
    EXPECT_EQ(ini.ReadString("Window1", "Mode", ""), "P");
    EXPECT_EQ(ini.ReadString("Users", "FocusUser", ""), "Pupil");
}

TEST_F(MainFormTest, BlackToMoveOpensInvertedAndStudyShowsTheSolution) {
    TMainForm& form = StartActive();
    // The board is turned for Black only while this setting is on, so it is checked before the
    // result is relied on.
    ASSERT_TRUE(CourseCfg->InvertBlack);
    EXPECT_FALSE(form.theBoardGrid.Inverted()) << "m1-1, White to move";
    Click(*form.ContentsPractice, "m1-4");
    EXPECT_TRUE(Caption(form).ends_with("m1-4 (#4 from 4)")) << Caption(form);
    EXPECT_TRUE(form.theBoardGrid.Inverted()) << "m1-4, Black to move";
    EXPECT_EQ(form.theBoardGrid.GetPiece(3, 7), vqchess::PieceCode::BlackRook);

    form.btStudyClick();
    EXPECT_EQ(form.ActivePage(), "Study");
    Click(*form.ContentsStudy, "s-opposition");
    EXPECT_EQ(Selected(form), "s-opposition");
    EXPECT_FALSE(form.theBoardGrid.Inverted());
    // The whole game stands in the list: 1. Kd6 Kd8 2. e6 Ke8 3. e7 Kf7 4. Kd7.
    vqchess::VVQGamer* shown = form.theChessList.Game();
    // Four moves by White and three by Black make the 7 plies expected below.
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->LastPly(), 7);
    // Study shows the finished game at once, so no script timer may be left running.
    EXPECT_FALSE(form.TimerScript.Enabled());
    EXPECT_TRUE(form.pnlListBottom.Widget()->isHidden()) << "no messages in Study";
}

// The list shows the run's game object from creation on and through the
// exercise loads; a rebuild keeps the game's entry; the window gives the
// list its own game back before the run's game is freed (AddressSanitizer
// sees the window go).
TEST_F(MainFormTest, ListSharesTheRunsGameObject) {
    // The window is created without activation, so that the sharing can be seen before an exercise
    // is loaded.
    TMainForm& form = Start();
    ASSERT_NE(form.ExerciseRun(), nullptr);
    // The address is kept for comparison only. Exercise loads must refill this same object,
    // because the list would otherwise point at a game that has been freed.
    vqchess::VVQGamer* const game = form.ExerciseRun()->Gamer.Game.get();
    EXPECT_EQ(form.theChessList.Game(), game) << "created";
    // The list's original game is held by the window while the list shows the run's game, so that
    // it can be given back at the end.
    ASSERT_NE(form.ListOwnGame, nullptr);
    vqchess::VVQGamer* const own = form.ListOwnGame.get();
    EXPECT_NE(own, game);
    EndSplashWait();
    form.FormActivate();
    ASSERT_EQ(Selected(form), "m1-1");
    EXPECT_EQ(form.theChessList.Game(), game) << "m1-1";
    RunScript(form);
    Drop(form, "d1", "d8");
    RunScript(form);
    ASSERT_TRUE(form.ExerciseRun()->Finished);
    EXPECT_EQ(form.theChessList.Game(), game) << "m1-1 solved";
    EXPECT_EQ(game->LastPly(), 1);
    Click(*form.ContentsPractice, "m1-4");
    ASSERT_EQ(Selected(form), "m1-4");
    EXPECT_EQ(form.theChessList.Game(), game) << "m1-4";

    form.btStudyClick();
    Click(*form.ContentsStudy, "s-opposition");
    ASSERT_EQ(form.theChessList.Game(), game) << "s-opposition";
    ASSERT_EQ(game->LastPly(), 7);
    // A click in the list moves the run's game; a rebuild selects its entry
    // again and leaves it there.
    for (const int entry : {3, 1, 7}) {
        // The entries are visited forwards and backwards, so a rebuild that always jumped to the
        // start or the end would be noticed.
        form.theChessList.SelectAddress(entry);
        EXPECT_EQ(game->CurrentIndex(), entry);
        form.Rebuild(false);
        EXPECT_EQ(form.theChessList.SelectedAddress(), entry);
        EXPECT_EQ(game->CurrentIndex(), entry);
        EXPECT_EQ(game->BoardPly(), entry);
    }

    // Called by hand, so that the hand-over can be looked at while the list still exists.
    // Afterwards the list owns its first game again and the window's own pointer is empty.
    form.FormDestroy();
    EXPECT_EQ(form.theChessList.Game(), own);
    EXPECT_EQ(form.ListOwnGame, nullptr);
    EXPECT_TRUE(form.theChessList.Holder()->OwnsGame());
    program_.reset();
}

TEST_F(MainFormTest, TestExercisesFinishedOnceAndUntouchedOnesKeepTheirTime) {
    // The hook needs the window, which does not exist yet; the pointer is filled in before the
    // Test button is clicked.
    TMainForm* self = nullptr;
    TMainFormHooks hooks;
    hooks.ShowTestParameters = [&self](TContents& tree) {
        std::vector<TContentsItem*> candidates =
            CollectTestCandidates(self->ContentsPractice->Model(), nullptr, false, false, false, 1, 0, 65535);
        // Picking index 0 each time draws m1-1, m1-2 and m1-3 in that order, on which the
        // solutions played below depend.
        DrawTestExercises(tree.Model(), candidates, 3, [](std::size_t) { return std::size_t{0}; });
        tree.Rebuild();
        return true;
    };
    TMainForm& form = StartActive(hooks);
    self = &form;
    const int tests = form.CourseUser1.TestCount();
    form.btTestClick();
    ASSERT_EQ(form.TestRunning, 1);
    TContentsModel& model = form.ContentsTest->Model();
    ASSERT_EQ(model.TopNodes().size(), 3u);
    EXPECT_EQ(Selected(form), "m1-1");
    RunScript(form);
    Drop(form, "d1", "d8");
    RunScript(form);
    EXPECT_EQ(model.TopNodes()[0]->StateIndex, ciTestDone);

    // m1-2 left untouched after 3 s, m1-1 refused, m1-2 again from 3 s.
    Click(*form.ContentsTest, "m1-2");
    EXPECT_EQ(Selected(form), "m1-2");
    RunScript(form);
    for (int i = 0; i < 3; ++i) form.TimerTime.Fire();
    Click(*form.ContentsTest, "m1-3");
    // The seconds spent are kept with the exercise's contents item, while its icon stays that of
    // an open one.
    EXPECT_EQ(model.TopNodes()[1]->Item->Reserved, 3);
    EXPECT_EQ(model.TopNodes()[1]->StateIndex, ciTest);
    Click(*form.ContentsTest, "m1-1");
    EXPECT_EQ(Selected(form), "m1-3") << "a finished test exercise cannot be selected";
    // The refusal must put back the visible tree as well as the model, or the highlighted line
    // would differ from the exercise on the board.
    EXPECT_EQ(form.ContentsTest->currentItem(), form.ContentsTest->ItemOf(model.TopNodes()[2].get()));
    RunScript(form);
    Drop(form, "g5", "f7");
    RunScript(form);
    EXPECT_EQ(model.TopNodes()[2]->StateIndex, ciTestDone);
    Click(*form.ContentsTest, "m1-2");
    EXPECT_EQ(Selected(form), "m1-2");
    // The clock goes on from the kept 3 seconds and does not begin at 0 again.
    EXPECT_EQ(form.lblTime->text().toStdString(), "Time:  0:00:03");
    RunScript(form);
    Drop(form, "c1", "c8");
    RunScript(form);
    EXPECT_EQ(model.TopNodes()[1]->StateIndex, ciTestDone);

    // Three finished: the test record of three.
    const int sum = form.ExerciseRun()->TestPerformanceSum;
    ASSERT_EQ(form.ExerciseRun()->TestExerciseCount, 3);
    const int percent = model.TestPercent(form.CourseUser1).first;
    form.TestStopBtnClick();
    ASSERT_EQ(form.CourseUser1.TestCount(), tests + 1);
    const TTestRecord& record = form.CourseUser1.TestRecord(form.CourseUser1.TestCount() - 1);
    EXPECT_EQ(record.Count, 3);
    EXPECT_EQ(record.Percent, percent);
    // The rating is the average performance, in whole-number division.
    EXPECT_EQ(record.Rating, sum / 3);
    EXPECT_EQ(percent, 100);
}

// The order of two steps is made visible by a list of events: the printer hook marks the window's
// creation, and the message about the removed Practice file marks the reading of the contents.
TEST_F(MainFormTest, CreationRunsBeforeTheContentsAreRead) {
    ASSERT_TRUE(QFile::remove(QString::fromStdString(Path("BASESZ/plover.CP"))));
    std::vector<std::string> events;
    TMainFormHooks hooks;
    hooks.CreatePrinter = [&events] {
        events.push_back("FormCreate");
        return std::unique_ptr<vqprint::TVQPrinter>();
    };
    // The handler must close the dialog itself, since it replaces the fixture's usual answer.
    answer_ = [&events](vqplatform::TModalDialog& dialog) {
        events.push_back("message");
        dialog.done(1);
    };
    Start(hooks);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "FormCreate");
    EXPECT_EQ(events[1], "message") << "the Practice file is read after the window's creation";
    EXPECT_EQ(program_->MainForm().NavigatorCalls(), 0);
    program_.reset();
    EXPECT_EQ(vqviews::SplashScreen(), nullptr) << "a window never activated takes its splash along";
}

TEST_F(MainFormTest, SideBoxesAskBeforeQuittingTheExercise) {
    TMainForm& form = StartActive();
    RunScript(form);
    // The array has the order of cbSide and SideConfig: White, Black, King, Queen. The index given
    // to cbSideClick counts in the same way.
    QCheckBox* boxes[] = {form.cbSideWhite, form.cbSideBlack, form.cbSideKing, form.cbSideQueen};
    for (QCheckBox* box : boxes) EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_EQ(form.cbSide[0]->text(), "White");
    EXPECT_EQ(form.cbSide[1]->text(), "Black");
    // Before the pupil acts: the labels toggle their boxes, no question.
    form.cbSideClick(0);
    form.cbSideClick(3);
    EXPECT_TRUE(form.cbSideWhite->isChecked());
    EXPECT_TRUE(form.cbSideQueen->isChecked());
    EXPECT_TRUE(dialogs_.empty());
    EXPECT_EQ(form.SideConfig, (std::array<bool, 4>{true, false, false, true}));

    // A wrong move is enough to put the exercise in progress; from then on a change of the sides
    // would lose the pupil's work, so the window asks first.
    Drop(form, "d1", "d7");
    ASSERT_EQ(form.ExerciseRun()->InProgress, 1);
    answer_ = [](vqplatform::TModalDialog& dialog) { ClickCourseButton(dialog, "Bt2"); };
    // A real click changes the box before its handler runs, so "No" has a change to take back.
    form.cbSideBlack->click();
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_NE(dialogs_[0].find("You are solving the exercise. Quit exercise?"), std::string::npos);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(boxes[i]->isChecked(), form.SideConfig[i]) << "No puts all four back: " << i;
    EXPECT_FALSE(form.ExerciseRun()->Finished);

    answer_ = nullptr;  // Yes: the exercise is left and stored with its error
    // After "Yes" the new side is kept, and the run is finished and stored with the error made
    // before.
    form.cbSideClick(2);
    EXPECT_TRUE(form.cbSideKing->isChecked());
    EXPECT_EQ(form.SideConfig, (std::array<bool, 4>{true, false, true, true}));
    EXPECT_TRUE(form.ExerciseRun()->Finished);
    EXPECT_EQ(form.CourseUser1.ResultSlot(1)->Errors, 1);
    form.cbSideClick(1);
    EXPECT_EQ(dialogs_.size(), 2u) << "a finished run asks nothing";
}

TEST(MarkersTextAtEntryTest, TheLastMarkersBeforeTheNextMove) {
    // MARKERS start, MOVE m1, MARKERS a1, MOVE m2 (alternative: MOVE v1,
    // MARKERS b1, MOVE v2), MARKERS a2. Entries: 0 start, 1 m1, 2 the
    // alternative's start, 3 v1, 4 v2, 5 its end, 6 m2.
    const auto markers = [](const char* text) {
        auto m = std::make_unique<TCourseGameMarkers>();
        m->Text = text;
        return m;
    };
    TComponentList list;
    list.push_back(markers("start"));
    list.push_back(std::make_unique<TCourseGameMove>());
    list.push_back(markers("a1"));
    auto m2 = std::make_unique<TCourseGameMove>();
    // The count is set together with the first variation list, so that the entries of the
    // alternative are counted before m2 itself.
    m2->VariationCount = 1;
    m2->VarList[0].push_back(std::make_unique<TCourseGameMove>());
    m2->VarList[0].push_back(markers("b1"));
    m2->VarList[0].push_back(std::make_unique<TCourseGameMove>());
    list.push_back(std::move(m2));
    list.push_back(markers("a2"));
    const struct {
        int entry;
        // Entry 4 is empty because nothing follows v2 in the alternative, and the markers of b1 do
        // not carry over to it. Entry 7 lies behind the last move and gets the markers found last.
        const char* text;
    } cases[] = {{0, "start"}, {1, "a1"}, {3, "b1"}, {4, ""}, {6, "a2"}, {7, "a2"}};
    for (const auto& c : cases) EXPECT_EQ(MarkersTextAtEntry(list, c.entry), c.text) << "entry " << c.entry;
    // An empty list gives an empty text, whatever the entry.
    EXPECT_EQ(MarkersTextAtEntry({}, 3), "");
}

// The move buttons depend on two things: whether the run still waits for the pupil, and whether
// there is a move before or after the selected entry.
TEST_F(MainFormTest, ListSelectionSetsTheMoveButtonsAndTheMarkers) {
    TMainForm& form = StartActive();
    RunScript(form);
    // During the exercise both buttons stay off, even at an entry where they would otherwise have
    // work.
    form.theChessList.SelectAddress(0);
    EXPECT_FALSE(form.PrevMoveBtn.Enabled) << "the run waits for the pupil";
    EXPECT_FALSE(form.NextMoveBtn.Enabled);
    Drop(form, "d1", "d8");
    RunScript(form);
    ASSERT_TRUE(form.ExerciseRun()->Finished);
    // Once the run is finished, the start offers only the next move, and the entry of the single
    // move offers only the previous one.
    form.theChessList.SelectAddress(0);
    EXPECT_FALSE(form.PrevMoveBtn.Enabled);
    EXPECT_TRUE(form.NextMoveBtn.Enabled);
    EXPECT_EQ(form.theChessList.Game()->CurrentPly(), 0);
    form.theChessList.SelectAddress(1);
    EXPECT_TRUE(form.PrevMoveBtn.Enabled);
    EXPECT_FALSE(form.NextMoveBtn.Enabled);
    EXPECT_EQ(form.theChessList.Game()->CurrentPly(), 1);

    // Study: the markers follow the selected move.
    form.btStudyClick();
    Click(*form.ContentsStudy, "s-opposition");
    ASSERT_EQ(form.ExerciseRun()->MarkersAtStart, 0);
    // The markers are switched on by hand, as they are not shown at the start of this exercise.
    form.ExerciseRun()->MarkersShown = 1;
    // The script shows a move's markers before the move: at the start,
    // those of 1. Kd6; after it none.
    form.theChessList.SelectAddress(2);
    // Going by way of entry 2 makes the selection of entry 0 a real change, which is what brings
    // the markers up.
    form.theChessList.SelectAddress(0);
    EXPECT_EQ(form.MarkersText, "A(d6) A(d8)");
    EXPECT_TRUE(form.theBoardGrid.MarkersShow());
    EXPECT_TRUE(form.NextMoveBtn.Enabled);
    form.theChessList.SelectAddress(1);
    // The text is cleared in the window and in the run alike, so neither keeps the markers of the
    // entry that was left.
    EXPECT_EQ(form.MarkersText, "");
    EXPECT_EQ(form.ExerciseRun()->MarkersText, "");
}

// A clock that does not wait and calls a handler at each message pass.
class StepClock : public vqplatform::TClock {
public:
    // The clock registers itself when it is made and withdraws when it is destroyed, so it applies
    // exactly as long as the object lives.
    StepClock() { vqplatform::SetClock(this); }
    ~StepClock() override { vqplatform::SetClock(nullptr); }
    // Time moves on by the requested amount without waiting; a negative request does not turn it
    // back.
    void Sleep(int ms) override { now_ += ms > 0 ? ms : 0; }
    void ProcessMessages() override {
        // Calling an empty std::function throws, so the handler is checked first.
        if (OnPass) OnPass();
    }
    std::int64_t Now() const override { return now_; }
    std::function<void()> OnPass;

private:
    std::int64_t now_ = 0;
};

// The buttons, the animation and the list's keys must all move the same game, and the board has to
// follow each of them. The plies are compared with the list's game, the squares with the board.
TEST_F(MainFormTest, AnimationAndMoveButtonsStepTheListWithItsBoard) {
    TMainForm& form = StartActive();
    StepClock clock;
    // While the run waits for the pupil nothing steps.
    RunScript(form);
    form.NextMoveBtnClick();
    form.PrevMoveBtnClick();
    EXPECT_EQ(form.theBoardGrid.GetPiece(3, 0), vqchess::PieceCode::WhiteRook);

    form.btStudyClick();
    Click(*form.ContentsStudy, "s-opposition");
    vqchess::VVQGamer& game = *form.theChessList.Game();
    ASSERT_EQ(game.LastPly(), 7);
    // File and rank count from 0, so 3 and 5 mean d6, and 4 and 5 mean e6.
    const auto whiteKing = [&form](int file, int rank) {
        return form.theBoardGrid.GetPiece(file, rank) == vqchess::PieceCode::WhiteKing;
    };
    form.theChessList.SelectAddress(0);
    form.NextMoveBtnClick();
    EXPECT_EQ(game.CurrentPly(), 1);
    EXPECT_TRUE(whiteKing(3, 5)) << "1. Kd6";
    EXPECT_TRUE(form.PrevMoveBtn.Enabled);
    form.PrevMoveBtnClick();
    EXPECT_EQ(game.CurrentPly(), 0);
    EXPECT_TRUE(whiteKing(4, 5));
    // The flag for a step in progress has to be down again, since a step left open would block the
    // next.
    EXPECT_FALSE(vqviews::StepActive);

    // Animate: every move to the end, "Stop &Animate" meanwhile.
    std::vector<std::string> captions;
    clock.OnPass = [&] {
        // Only the first message pass is recorded, while the animation is certainly running; later
        // passes leave the list alone.
        if (captions.empty())
            captions = {form.miAnimate->text().toStdString(), form.btPlay.Caption,
                        std::to_string(form.Animating)};
    };
    // With this clock the whole animation runs inside the call, so the final position can be
    // checked directly afterwards.
    form.btPlayClick();
    EXPECT_EQ(captions, (std::vector<std::string>{"Stop &Animate", "Stop &Animate", "1"}));
    EXPECT_EQ(game.CurrentPly(), 7);
    EXPECT_TRUE(whiteKing(3, 6)) << "4. Kd7";
    EXPECT_EQ(form.theBoardGrid.GetPiece(4, 6), vqchess::PieceCode::WhitePawn);
    EXPECT_EQ(form.theBoardGrid.GetPiece(5, 6), vqchess::PieceCode::BlackKing);
    EXPECT_EQ(form.Animating, 0);
    EXPECT_EQ(form.miAnimate->text(), "&Animate");
    EXPECT_EQ(form.btPlay.Caption, "&Animate");

    // A second click stops it between two moves.
    form.theChessList.SelectAddress(0);
    clock.OnPass = [&] {
        // The click comes from inside the animation's own message pass. The test for Animating
        // matters: once the animation has stopped, another click at ply 2 would start it again.
        if (form.Animating != 0 && game.CurrentPly() == 2) form.btPlayClick();
    };
    form.miAnimateClick();
    // The handler is removed so that it cannot interfere with the steps made by the keys below.
    clock.OnPass = nullptr;
    EXPECT_EQ(game.CurrentPly(), 2);
    EXPECT_EQ(form.Animating, 0);
    EXPECT_FALSE(vqviews::StepActive);
    EXPECT_EQ(form.miAnimate->text(), "&Animate");

    // The list's arrow keys step as the buttons do; Ctrl to the end.
    const auto press = [&form](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(form.theChessList.Widget(), &event);
        return event.isAccepted();
    };
    // The animation stopped at ply 2, so Right leads to 3, Left back to 2, and Ctrl+Right to the
    // last ply, 7.
    press(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(game.CurrentPly(), 3);
    press(Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(game.CurrentPly(), 2);
    press(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(game.CurrentPly(), 7);
    EXPECT_EQ(form.miAnimate->text(), "&Animate");
    // A key the list has no use for is reported as not handled.
    EXPECT_FALSE(form.ChessListKeyDown(Qt::Key_Escape, 0));
}

// A left click at the centre of a control through the window's pixels: the
// widget the window has there receives press and release.
void ClickAt(TMainForm& form, vqplatform::TControl& control) {
    // The centre is given in the control's own coordinates and has to be converted to those of the
    // window for the search.
    const QPoint at = control.Widget()->mapTo(&form, QPoint(control.Width() / 2, control.Height() / 2));
    QWidget* target = form.childAt(at);
    // A failed ASSERT in a helper leaves only the helper, not the test that called it; no click is
    // sent in that case.
    ASSERT_EQ(target, control.Widget()) << "the control is on top at its centre";
    const QPointF local = target->mapFrom(&form, at);
    // The position is given twice, within the target and on the screen. The release further down
    // names the left button as its cause but reports no button as still held.
    QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, target->mapToGlobal(local), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Answers are numbered from 1 as on the screen, the labels from 0; at() throws on a number without
// an answer.
void ClickAnswer(TMainForm& form, int number) {
    ClickAt(form, *form.Question1.AnswerLabels().at(static_cast<std::size_t>(number - 1)));
}

// Each wrong answer takes the penalty from the points, and the result does not fall below 0: 10 -
// 2 * 3 = 4, 10 - 2 * 5 = 0, and 2 - 3 also ends at 0.
TEST_F(MainFormTest, QuestionAnsweredWrongThenRightEarnsWhatThePenaltiesLeave) {
    const struct {
        int Points, Penalty;
        std::vector<int> Clicks;  // 1 Spanish (right), 2 Italian, 3 Scotch
        int Earned, Errors;
    } cases[] = {
        {10, 5, {2, 3, 1}, 0, 2},  // the exercise as written
        {10, 3, {2, 3, 1}, 4, 2},
        {2, 3, {3, 1}, 0, 1},
        {10, 5, {1}, 10, 0},
    };
    TMainForm& form = StartActive();
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.Points) + "/" + std::to_string(c.Penalty);
        // Selecting another exercise first makes the next click a change, so the question is
        // loaded anew for each case.
        Click(*form.ContentsPractice, "m1-1");
        Click(*form.ContentsPractice, "q-open");
        RunScript(form);
        TQuestion& q = form.Question1;
        ASSERT_TRUE(q.Showing()) << what;
        ASSERT_EQ(q.AnswerLabels().size(), 3u) << what;
        EXPECT_EQ(q.AnswerLabels()[0]->Caption, "  1. Spanish Game");
        EXPECT_FALSE(q.AnswerLabels()[0]->ShowAccelChar);
        // The values are replaced once the question is on show and before the first answer,
        // because loading it brings the values of the exercise.
        q.CurrentQuestion->Points = static_cast<std::int16_t>(c.Points);
        q.CurrentQuestion->Penalty = static_cast<std::int16_t>(c.Penalty);
        for (int n : c.Clicks) {
            ClickAnswer(form, n);
            if (n != 1) {
                EXPECT_EQ(form.MessageLabel->text(), "Wrong answer!") << what;
                // While the result of a wrong answer is shown, further clicks must count for
                // nothing, not even one on the right answer.
                ClickAnswer(form, 1);  // within the 2.5 s: nothing
                EXPECT_EQ(q.RightGiven, 0) << what;
            } else {
                EXPECT_EQ(form.MessageLabel->text(), "Good answer!") << what;
            }
            // Firing the timer ends the display of the result, so the next answer is accepted at
            // once.
            q.ResultTimer.Fire();
        }
        RunScript(form);
        EXPECT_FALSE(q.Showing()) << what;
        EXPECT_EQ(form.ExerciseRun()->Points, c.Earned) << what;
        EXPECT_EQ(form.ExerciseRun()->Errors, c.Errors) << what;
    }
}

// Giving up is not an error: the question closes without a result message, the script continues,
// and neither points nor errors are counted.
TEST_F(MainFormTest, DontKnowEndsTheQuestionWithoutPointsOrErrors) {
    TMainForm& form = StartActive();
    Click(*form.ContentsPractice, "q-open");
    RunScript(form);
    ASSERT_TRUE(form.Question1.Showing());
    EXPECT_EQ(form.Question1.btDontKnow.Caption, "I don't know");
    ClickAt(form, form.Question1.btDontKnow);
    EXPECT_FALSE(form.Question1.Showing());
    EXPECT_TRUE(form.TimerScript.Enabled()) << "the script goes on";
    RunScript(form);
    EXPECT_EQ(form.ExerciseRun()->Points, 0);
    EXPECT_EQ(form.ExerciseRun()->Errors, 0);
}

TEST_F(MainFormTest, WrongTypedAnswerShowsTheMarkersAndEmptiesTheBox) {
    TMainForm& form = StartActive();
    Click(*form.ContentsPractice, "q-square");
    RunScript(form);
    TQuestion& q = form.Question1;
    ASSERT_TRUE(q.Showing());
    ASSERT_NE(q.Edit(), nullptr);
    q.Edit()->setText("g5");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(q.Edit(), &enter);
    // The same key event is sent again before the result timer has fired; the answer must not be
    // judged a second time.
    QApplication::sendEvent(q.Edit(), &enter);
    EXPECT_EQ(form.ExerciseRun()->Errors, 1) << "Enter twice while the result shows counts once";
    EXPECT_EQ(form.ExerciseRun()->MarkersShown, 1);
    EXPECT_EQ(q.Edit()->text(), "g5");
    q.ResultTimer.Fire();
    // The wrong text stays readable until the timer fires, and only then is the box emptied for
    // another try.
    EXPECT_EQ(q.Edit()->text(), "");
    q.Edit()->setText("f7");
    QApplication::sendEvent(q.Edit(), &enter);
    q.ResultTimer.Fire();
    RunScript(form);
    EXPECT_FALSE(q.Showing());
    EXPECT_EQ(form.ExerciseRun()->Errors, 1);
}

// The two placements differ only in the queen, on c8 or on c1. Each case goes through the whole
// dialog, and then the points, the message and the main board are checked.
TEST_F(MainFormTest, SetUpQuestionCountsAttemptsAndCancels) {
    const std::string right = "k1Q5/8/1K6/8/8/8/8/8", wrong = "k7/8/1K6/8/8/8/8/2Q5";
    const struct {
        const char* Name;
        std::vector<std::string> Tries;  // placements checked with OK in turn
        bool Cancel;
        int Points;
        const char* Message;
    } cases[] = {
        {"right at once", {right}, false, 10, "Good answer!"},
        {"two wrong, then right", {wrong, wrong, right}, false, 2, "Good answer!"},
        {"Cancel after one wrong", {wrong}, true, 0, "The position has not been set up correctly"},
        {"Cancel at once", {}, true, 0, "The position has not been set up correctly"},
    };
    TMainForm& form = StartActive();
    for (const auto& c : cases) {
        std::vector<std::string> results;
        bool closedByTimer = false;
        // Everything that happens in the dialog has to be done in this handler, since the dialog
        // is modal and the click on the exercise returns only after it has closed.
        answer_ = [&](vqplatform::TModalDialog& dialog) {
            auto* ask = dynamic_cast<TQuestPosForm*>(&dialog);
            if (ask == nullptr) return dialog.done(2);
            EXPECT_EQ(ask->lblWhitePieces->text(), "Kb6 Qc8");
            EXPECT_EQ(ask->lblBlackPieces->text(), "Ka8");
            for (const std::string& placement : c.Tries) {
                // A try starts from an empty board, so no piece of the one before remains on it.
                vqchess::TChessPosition position = vqchess::EmptyPosition();
                vqchess::ReadPlacementFEN(placement, position);
                ask->BoardGrid1.SetPosition(position);
                ask->btOK->Click();
                results.push_back(ask->lblResult->text().toStdString());
                // The timer ends the display of the result. After a right position it closes the
                // dialog; after a wrong one the dialog stays open for another try.
                ask->Timer1.Fire();
            }
            closedByTimer = !ask->isVisible();
            if (c.Cancel) ask->btCancel->Click();
        };
        Click(*form.ContentsPractice, "m1-1");
        Click(*form.ContentsPractice, "setup1");
        EXPECT_EQ(closedByTimer, !c.Cancel) << c.Name;
        // With no try there is no result, and back() may not be called on an empty list.
        if (!c.Tries.empty()) {
            EXPECT_EQ(results.back(), c.Cancel ? c.Message : "Good answer!") << c.Name;
        }
        EXPECT_EQ(form.MessageLabel->text().toStdString().rfind(c.Message, 0), 0u)
            << c.Name << ": " << form.MessageLabel->text().toStdString();
        EXPECT_EQ(form.ExerciseRun()->Points, c.Points) << c.Name;
        // The board shows the target placement.
        EXPECT_EQ(form.theBoardGrid.GetPiece(2, 7), vqchess::PieceCode::WhiteQueen) << c.Name;
        EXPECT_EQ(form.theBoardGrid.GetPiece(0, 7), vqchess::PieceCode::BlackKing) << c.Name;
    }
    // The handler refers to variables of the loop that are gone by now, so it is taken out.
    answer_ = {};
}

TEST_F(MainFormTest, ContentsKeysAndMouseAndExit) {
    TMainForm& form = StartActive();
    TContents& tree = *form.ContentsPractice;
    QTreeWidgetItem* theme = tree.topLevelItem(1);
    ASSERT_NE(theme, nullptr);
    ASSERT_GT(theme->childCount(), 0);
    const bool expanded = theme->isExpanded();
    // With the change handler off, a theme node can be made current without the window moving on
    // to an exercise; it is switched on again before the keys are sent.
    form.HookChange(tree, false);  // a theme node stays selected
    tree.setCurrentItem(theme);
    form.HookChange(tree, true);
    ASSERT_EQ(tree.currentItem(), theme);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter turns the expansion of a theme over, so two presses must lead back to the state noted
    // above.
    QApplication::sendEvent(&tree, &enter);
    EXPECT_NE(theme->isExpanded(), expanded) << "Enter on a theme";
    QApplication::sendEvent(&tree, &enter);
    EXPECT_EQ(theme->isExpanded(), expanded) << "Enter again";

    // A right-button release selects the node under the pointer.
    form.resize(1000, 700);
    QTreeWidgetItem* first = tree.topLevelItem(0);
    first->setExpanded(true);
    QTreeWidgetItem* target = first->child(1);
    ASSERT_NE(target, nullptr);
    // Item rectangles are given in the viewport's coordinates, so the event goes to the viewport
    // and not to the tree itself.
    const QPoint at = tree.visualItemRect(target).center();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), tree.viewport()->mapToGlobal(QPointF(at)),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &release);
    EXPECT_EQ(tree.currentItem(), target);
    EXPECT_EQ(Selected(form), target->text(0).toStdString());

    form.miToggleMarkersClick();  // no markers in force: nothing to fail
    form.miGame5x5Click();
    form.showhidecntbtnClick();
    form.show();
    ASSERT_TRUE(form.isVisible());
    form.btExit.Click();
    EXPECT_FALSE(form.isVisible()) << "Exit closes the window";
}

// pgn-extract's placements of a game after each ply, start first.
std::vector<std::string> OutsidePlacements(const std::string& pgn, const QTemporaryDir& folder) {
    const std::string file = folder.path().toStdString() + "/line.pgn";
    QFile out(QString::fromStdString(file));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(pgn.c_str());
    // The file is closed before the other program reads it, so that its contents are completely
    // written out.
    out.close();
    int rc = -1;
    // In EPD output each position is a line of its own whose first field is the piece placement.
    const std::string epd = vqtesting::Capture({"/usr/games/pgn-extract", "-s", "-Wepd", file}, &rc);
    EXPECT_EQ(rc, 0);
    std::vector<std::string> placements;
    std::size_t start = 0;
    while (start < epd.size()) {
        std::size_t end = epd.find('\n', start);
        // The last line may lack its line feed; it then ends with the text. Empty lines are left
        // out.
        if (end == std::string::npos) end = epd.size();
        const std::string line = epd.substr(start, end - start);
        // Only the part before the first blank is kept, since side to move, castling and the rest
        // are not compared.
        if (!line.empty()) placements.push_back(line.substr(0, line.find(' ')));
        start = end + 1;
    }
    return placements;
}

// Joins the texts of the list's nodes in order. The cast to unsigned char keeps figurine bytes
// such as \xA4, which as negative characters would be dropped together with the control codes
// below 0x20.
std::string ListText(const vqviews::TChessList& list) {
    std::string text;
    for (const vqviews::TTextNode* n = list.Nodes().First(); n != nullptr; n = n->Next)
        for (char c : n->Text)
            if (static_cast<unsigned char>(c) >= 0x20) text += c;  // style switches left out
    return text;
}

TEST_F(MainFormTest, VariationWindowShowsTheVariationLine) {
    vqtesting::RequireTool("/usr/games/pgn-extract");
    // pgn-extract plays the same line independently, so the boards shown in the window are
    // compared with a result that does not come from the program's own rules. Start, Nd6+ and Kd7
    // make three placements.
    const std::vector<std::string> outside = OutsidePlacements(
        "[FEN \"r3k3/8/8/1N6/8/8/8/4K3 w - - 0 1\"]\n[SetUp \"1\"]\n\n1. Nd6+ Kd7 *\n", folder_);
    ASSERT_EQ(outside.size(), 3u);
    TMainForm& form = StartActive();
    Click(*form.ContentsPractice, "t-fork");
    RunScript(form);
    Drop(form, "b5", "d6");
    ASSERT_TRUE(form.MessageButtonVisible());
    ASSERT_EQ(form.MessageBtn.Caption, "Show &variation");
    const std::string message = form.MessageLabel->text().toStdString();
    vqchess::TLine& exercise = *form.ExerciseRun()->Gamer.Line;
    // The variation window works on the exercise's line, so the cursor's place is noted here and
    // compared once the window has closed.
    const int entry = exercise.CurrentIndex(), depth = exercise.LineDepth();
    // The size is changed several times inside the handler and put back at the end.
    const std::uint8_t size = CourseCfg->BoardSize;
    bool shown = false;
    answer_ = [&](vqplatform::TModalDialog& dialog) {
        auto* v = dynamic_cast<TVariantForm*>(&dialog);
        if (v == nullptr) return dialog.done(2);
        shown = true;
        EXPECT_EQ(v->windowTitle().toStdString(), message);
        EXPECT_EQ(v->HelpContext, 1012);
        vqchess::VVQGamer& game = *v->ChessList1.Game();
        ASSERT_EQ(game.LastPly(), 2);
        // The literal is cut after each hexadecimal escape, because the following "d" is itself a
        // hexadecimal digit and would be read as part of the escape.
        EXPECT_EQ(ListText(v->ChessList1),
                  "[...]1.\xA4"
                  "d6 \xA2"
                  "d7 ")
            << "1. Nd6+ Kd7 in figurines";
        const auto placement = [&] { return vqchess::WritePlacementFEN(v->BoardGrid1.Position(), 'w'); };
        EXPECT_EQ(PlacementField(placement()), outside[0]) << "the start";
        // Index 0 is the start, so index and ply agree, and each step can be compared with the
        // outside placement of the same number.
        for (std::size_t ply = 1; ply < outside.size(); ++ply) {
            EXPECT_TRUE(v->NextMoveBtn->Enabled) << ply;
            v->NextMoveBtnClick();
            EXPECT_EQ(game.CurrentPly(), static_cast<int>(ply));
            EXPECT_EQ(PlacementField(placement()), outside[ply]) << ply;
        }
        EXPECT_FALSE(v->NextMoveBtn->Enabled) << "past the last move";
        // Another step at the end must change neither the board nor the button.
        v->NextMoveBtnClick();
        EXPECT_FALSE(v->NextMoveBtn->Enabled);
        EXPECT_EQ(PlacementField(placement()), outside.back());
        v->PrevMoveBtnClick();
        EXPECT_EQ(PlacementField(placement()), outside[1]);
        EXPECT_TRUE(v->NextMoveBtn->Enabled);

        // The board menu: sizes 3 .. BoardSizeMax, the main window follows.
        CourseCfg->BoardSize = 3;
        // Both windows read the size from the same setting. As it is set directly here, each has
        // to be laid out by hand; the menu commands below do this themselves.
        form.LayoutBoard();
        v->LayoutBoard();
        v->BoardMenuPopup();
        EXPECT_FALSE(v->miBoardShrink->isEnabled());
        EXPECT_TRUE(v->miBoardEnlarge->isEnabled());
        const int mainBoard = form.BoardPanel1.Width();
        v->miBoardEnlargeClick();
        EXPECT_EQ(CourseCfg->BoardSize, 4);
        EXPECT_GT(form.BoardPanel1.Width(), mainBoard) << "the main window follows";
        EXPECT_EQ(v->pnlBoard.Width(), form.BoardPanel1.Width());
        CourseCfg->BoardSize = BoardSizeMax;
        v->LayoutBoard();
        v->BoardMenuPopup();
        EXPECT_FALSE(v->miBoardEnlarge->isEnabled());
        EXPECT_TRUE(v->miBoardShrink->isEnabled());
        // Shrinking from the largest size gives one less, which shows that the command works from
        // the current setting.
        v->miBoardShrinkClick();
        EXPECT_EQ(CourseCfg->BoardSize, BoardSizeMax - 1);

        // A fixed height; narrowing stops at the board + 100.
        const int fixed = v->FixedClientHeight();
        EXPECT_EQ(fixed, v->pnlBoard.Height() + TVariantForm::kButtonPanelHeight);
        EXPECT_EQ(v->MinClientWidth(), v->pnlBoard.Height() + 100);
        // The request adds 200 to the width and 150 to the height, but only the width may follow.
        v->resize(v->MinClientWidth() + 200, fixed + 150);
        QApplication::processEvents();
        EXPECT_EQ(v->height(), fixed);
        EXPECT_EQ(v->width(), v->MinClientWidth() + 200) << "widening works";
        // A size far below the limit must end at the smallest width, with the height unchanged.
        v->resize(50, 50);
        QApplication::processEvents();
        EXPECT_EQ(v->width(), v->MinClientWidth());
        EXPECT_EQ(v->height(), fixed);
        // A known position is given before closing, so that the stored rectangle can be recognised
        // afterwards.
        v->move(30, 40);
        v->BtClose->Click();
    };
    // The click opens the modal window and runs the handler above; it returns only when the window
    // has closed.
    form.MessageBtn.Click();
    answer_ = {};
    CourseCfg->BoardSize = size;
    // Without this check the test would pass even if the variation window never opened, since the
    // checks in the handler would not have run.
    EXPECT_TRUE(shown);
    EXPECT_EQ(exercise.CurrentIndex(), entry) << "the exercise line's cursor is put back";
    EXPECT_EQ(exercise.LineDepth(), depth);
    EXPECT_GT(CourseCfg->Variant[2], 0) << "the rectangle kept";
    EXPECT_GT(CourseCfg->Variant[3], 0);
    // The window was moved to x 30 and y 40, so the rectangle is stored with the top in front of
    // the left edge.
    EXPECT_EQ(CourseCfg->Variant[1], 30);
    EXPECT_EQ(CourseCfg->Variant[0], 40);
}

}  // namespace
}  // namespace vqschool
