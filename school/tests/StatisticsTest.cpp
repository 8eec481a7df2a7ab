// The statistics windows: the theme bars on the recording canvas, the
// practice results window on generated contents, and, on the demo course
// after the pupil's plays, the hub and the practice results with their
// figures checked against the users file as Python's struct reads it.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TCanvas.h"
#include "platform/TCursorTable.h"
#include "school/TContents.h"
#include "school/TPractResultForm.h"
#include "school/TStatisticsForm.h"
#include "school/TUserStatThemes.h"
#include "school/core/LangText.h"
#include "school/core/TContentsModel.h"
#include "school/core/TCourseUser.h"
#include "school/tests/BoardCells.h"
#include "school/tests/DemoProgramKit.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"

namespace vqschool {
namespace {

// `themes` top-level themes T1.. with one exercise each, then a theme "Four"
// of four exercises f1..f4 when asked.
std::string Themes(int themes, bool four) {
    // The exercises are numbered through the text in order and carry 10 points each. With themes =
    // 1 and four = true, x1 is exercise 1 and f1 to f4 are exercises 2 to 5, which is how the
    // result slots are addressed below.
    std::string text = "@@Bars\r\n";
    for (int i = 1; i <= themes; ++i)
        text += "T" + std::to_string(i) + "\r\n@P(10) x" + std::to_string(i) + "\r\n";
    if (four) text += "Four\r\n@P(10) f1\r\n@P(10) f2\r\n@P(10) f3\r\n@P(10) f4\r\n";
    return text;
}

// Paints the bars on a fresh canvas that notes every drawing call as one line of text, so the
// result holds this painting alone, in drawing order.
std::vector<std::string> Lines(TUserStatThemes& bars) {
    vqplatform::TRecordingCanvas canvas;
    bars.PaintOn(canvas);
    return canvas.Lines();
}

// Compares whole lines, so position, text, font and brush must all agree.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Works without a course: the tree is loaded from generated text. bars is given pointers to tree
// and pupil; they are declared before it and so outlive it.
struct BarsTest : ::testing::Test {
    void SetUp() override { SetInterfaceTexts(false); }
    // The count is set before SetupArrays, which makes room for the result slots; a test that
    // writes to a slot has to call this first.
    void Pupil(int games) {
        pupil.SetTotalGames(static_cast<std::uint16_t>(games));
        pupil.SetupArrays();
    }
    TContentsModel tree;
    TCourseUser pupil;
    TUserStatThemes bars;
};

TEST_F(BarsTest, RowsOfAtLeast25Pixels) {
    const struct {
        // Height div themes is the row height if it is at least 25. Otherwise the rows are height
        // div 25 and share the whole height: 3 themes in 60 would get 20 each, so there are 60 div
        // 25 = 2 rows of 30. For 21 themes in 500 the share is 23, which gives 20 rows of 25.
        int themes, height, rows, rowHeight;
    } cases[] = {
        {30, 500, 20, 25},  // 500 div 30 = 16: rows of 25
        {4, 500, 4, 125},   // all fit
        {20, 500, 20, 25},  // 25 > 24: all
        {21, 500, 20, 25},  //
        {3, 60, 2, 30},     // 20 each: height div 25 rows
        {0, 500, 0, 0},     // no themes: no rows
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(tree.LoadFromText(Themes(c.themes, false), 3));
        bars.SetBounds(0, 0, 300, c.height);
        // The pupil has had no arrays set up in this test; the row layout follows from the tree
        // and the height alone.
        bars.Attach(&tree, &pupil);
        EXPECT_EQ(bars.ThemeCount(), c.themes);
        EXPECT_EQ(bars.VisibleRows(), c.rows) << c.themes << " themes in " << c.height;
        EXPECT_EQ(bars.RowHeight(), c.rowHeight) << c.themes << " themes in " << c.height;
    }
}

TEST_F(BarsTest, WorkedShareAndSuccess) {
    ASSERT_TRUE(tree.LoadFromText(Themes(1, true), 3));
    // Five exercises: x1 of the first theme and the four of "Four".
    Pupil(5);
    *pupil.ResultSlot(2) = {10, 0, 30};  // f1 solved
    *pupil.ResultSlot(3) = {0, 1, 12};   // f2 worked without points
    // Two themes in 100 pixels get rows of 50, so the second theme's text starts at y = 50.
    bars.SetBounds(0, 0, 300, 100);
    bars.Attach(&tree, &pupil);
    const std::vector<std::string> lines = Lines(bars);
    // The bars lie below the text, so their y depends on the text height. It is measured on a
    // canvas of the same kind at size 8, the size the bars write with.
    vqplatform::TRecordingCanvas measure;
    measure.Font.Size = 8;
    const int h = measure.TextHeight("T1");
    const std::string font = " font MS Sans Serif 8 #000000 brush clear";
    // Theme 1, never worked: the grey bar and "0%" only.
    EXPECT_TRUE(Has(lines, "TextOut 1,0 \"T1\"" + font));
    EXPECT_TRUE(Has(lines, "TextOut 200,0 \"0%\"" + font));
    EXPECT_TRUE(
        Has(lines, "FillRect 1," + std::to_string(h) + ",200," + std::to_string(h + 7) + " brush #808080"));
    // Theme 2 at row 50: 4 exercises, 2 worked, 50 %.
    const int y = 50 + h;
    // Two of four exercises worked make the navy bar half as long as the grey one. The two worked
    // ones could give 20 points and gave 10, so success is 50% and the green bar runs from 200 to
    // 249. The green bar is 11 pixels high, the others 7.
    const std::vector<std::string> four = {
        "TextOut 1,50 \"Four\"" + font,
        "TextOut 200,50 \"50%\"" + font,
        "FillRect 1," + std::to_string(y) + ",200," + std::to_string(y + 7) + " brush #808080",
        "FillRect 1," + std::to_string(y) + ",100," + std::to_string(y + 7) + " brush #000080",
        "FillRect 200," + std::to_string(y - 2) + ",249," + std::to_string(y + 9) + " brush #008000",
    };
    // Comparing everything from the theme's title to the end fixes the order as well: the coloured
    // bar has to come after the grey one, or it would be covered.
    const auto at = std::find(lines.begin(), lines.end(), four.front());
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(std::vector<std::string>(at, lines.end()), four);
    // The 3 lines are the first theme's title, its "0%" and its grey bar.
    EXPECT_EQ(lines.size(), 3u + four.size()) << "no navy or green bar for the theme never worked";
}

TEST_F(BarsTest, NoThemesOnlyTheBackground) {
    bars.SetBounds(0, 0, 100, 60);
    // Tiles of 40 pixels cover 100 by 60 in three columns and two rows, the last ones cut off,
    // which makes the six Draw lines expected below.
    vqplatform::TBitmap tile(40, 40);
    bars.SetBackground(tile);
    // The empty string stands for a tree that is cleared and never loaded; the comment text does
    // load but yields no theme. Both must paint the same.
    for (const std::string& text : {std::string(), std::string("% nothing but a comment\r\n")}) {
        tree.Clear();
        if (!text.empty()) {
            ASSERT_TRUE(tree.LoadFromText(text, 3));
        }
        Pupil(1);
        bars.Attach(&tree, &pupil);
        const std::vector<std::string> lines = Lines(bars);
        ASSERT_EQ(lines.size(), 6u) << "three by two tiles";
        for (const std::string& l : lines) EXPECT_EQ(l.rfind("Draw ", 0), 0u) << l;
        EXPECT_EQ(bars.VisibleRows(), 0);
    }
    // Without a tree and a pupil the painting still has to work and leave just the background.
    bars.Attach(nullptr, nullptr);
    EXPECT_EQ(Lines(bars).size(), 6u);
}

TEST_F(BarsTest, FirstVisibleStartsTheRows) {
    ASSERT_TRUE(tree.LoadFromText(Themes(30, false), 3));
    Pupil(30);
    bars.SetBounds(0, 0, 300, 500);
    bars.Attach(&tree, &pupil);
    EXPECT_EQ(bars.firstvisible(), 1);
    // With 20 rows for 30 themes, 11 is the last useful start: the rows show T11 to T30, and T30
    // sits in row 19 at 19 * 25 = 475.
    bars.SetFirstVisible(11);
    const std::vector<std::string> lines = Lines(bars);
    const std::string font = " font MS Sans Serif 8 #000000 brush clear";
    EXPECT_TRUE(Has(lines, "TextOut 1,0 \"T11\"" + font));
    EXPECT_TRUE(Has(lines, "TextOut 1,475 \"T30\"" + font));
    // One filled rectangle per visible row, the grey bar, since no exercise has been worked.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("FillRect", 0) == 0; }),
              20);
}

// The window on a generated tree of 30 themes, without a course.
TEST_F(BarsTest, TheWindowScrollsTheBarsToTheSelection) {
    // Exercises of no course: each selection says "No such exercise".
    int refused = 0;
    // Counts the refusals and closes them, so that selecting an exercise does not wait for a user.
    // The hook refers to a local variable and is taken off at the end of the test.
    vqplatform::SetModalDialogHook([&refused](vqplatform::TModalDialog& dialog) {
        ++refused;
        dialog.done(2);
    });
    TPractResultForm form(nullptr);
    ASSERT_TRUE(form.Contents->Model().LoadFromText(Themes(30, false), 3));
    // The text was loaded straight into the model, so the tree's items have to be built again
    // before ItemOf can find them.
    form.Contents->Rebuild();
    Pupil(30);
    form.ShowTree(1, pupil);
    // The bars 500 high.
    form.resize(600, 700);
    form.FormResize();
    // Corrects the window by what the bars are off: had they come out 560 high in 700, the window
    // would become 640. FormResize is called by hand so that the layout is done before the height
    // is read.
    form.resize(600, 700 + 500 - form.UserStatThemes1.Height());
    form.FormResize();
    ASSERT_EQ(form.UserStatThemes1.Height(), 500);
    EXPECT_EQ(form.UserStatThemes1.VisibleRows(), 20);
    EXPECT_TRUE(form.SB1.Visible());
    // The scroll range is the number of themes outside the rows, 30 - 20 = 10, and a page is the
    // 20 visible rows.
    EXPECT_EQ(form.SB1.Max(), 10);
    EXPECT_EQ(form.SB1.LargeChange(), 20);
    EXPECT_EQ(form.rgStatTheme.Count(), 20);
    EXPECT_EQ(form.rgStatTheme.ItemIndex(), 0) << "theme 1 selected";
    EXPECT_EQ(form.rgStatTheme.Button(0)->cursor().shape(),
              vqplatform::Cursors().Cursor(kPointingHandCursor).shape());

    // x25 lies below the rows: its theme becomes the last row.
    TContentsNode* x25 = nullptr;
    // Walks the whole tree, exercises included, with the model's First and Next; the key x25
    // occurs once.
    for (TContentsNode* n = form.Contents->Model().First(); n; n = form.Contents->Model().Next(n))
        if (n->Text == "x25") x25 = n;
    ASSERT_NE(x25, nullptr);
    form.Contents->setCurrentItem(form.Contents->ItemOf(x25));
    // Theme 25 in the last of 20 rows means that the first row shows theme 25 - 19 = 6. The scroll
    // bar counts from 0, so it stands at 5, and the radio index is 19.
    EXPECT_EQ(form.SB1.Position(), 5);
    EXPECT_EQ(form.UserStatThemes1.firstvisible(), 6);
    EXPECT_EQ(form.rgStatTheme.ItemIndex(), 19);
    // One refusal so far: x25 is the first exercise selected, and selecting a theme raises no
    // message.
    EXPECT_EQ(refused, 1);
    // Back above: the theme becomes the first row.
    form.Contents->setCurrentItem(form.Contents->ItemOf(form.Contents->Model().TopNodes()[2].get()));
    // TopNodes()[2] is theme 3. It lies above the first row, theme 6, so the view moves just far
    // enough to make it row 0.
    EXPECT_EQ(form.SB1.Position(), 2);
    EXPECT_EQ(form.rgStatTheme.ItemIndex(), 0);
    // A radio button selects the theme of its row.
    form.rgStatTheme.Button(4)->click();
    // Row 4 counted from 0, with theme 3 in row 0, is theme 3 + 4 = 7. The click therefore has to
    // go through the scroll position and not take the row as the theme.
    EXPECT_EQ(form.Contents->Model().SelectedThemeNumber(), 7);
    EXPECT_EQ(form.GameInfo_Title->text(), "T7");
    EXPECT_EQ(form.lblSolvedCount->text(), "0");
    EXPECT_EQ(form.lblThemeCount->text(), "1");
    EXPECT_EQ(form.lblSuccess->text(), "0%");
    vqplatform::SetModalDialogHook({});
}

using StatisticsProgramTest = test::DemoProgramTest;

// The pupil's plays: m1-1 solved in 5 s, m1-2 with one wrong drop in 4 s.
void Play(TMainForm& form) {
    // Fires the script timer by hand until the script switches it off. The limit of 200 ends the
    // loop if it never does, so a fault shows as a failed check and not as a hang.
    const auto run = [&form] {
        for (int i = 0; i < 200 && form.TimerScript.Enabled(); ++i) form.TimerScript.Fire();
    };
    // Turns a square's name into column and row from 0, so d1 is 3, 0 and d8 is 3, 7, and plays
    // the move as a press on one cell and a release on the other.
    const auto drop = [&form](const char* from, const char* to) {
        const QPoint a = CellPixel(form.theBoardGrid, from[0] - 'a', from[1] - '1');
        const QPoint b = CellPixel(form.theBoardGrid, to[0] - 'a', to[1] - '1');
        form.theBoardGrid.MouseDown(vqplatform::TMouseButton::mbLeft, {}, a.x(), a.y());
        form.theBoardGrid.MouseUp(vqplatform::TMouseButton::mbLeft, {}, b.x(), b.y());
    };
    run();
    // Five ticks of the clock timer are the 5 seconds expected later for m1-1; no real time
    // passes.
    for (int i = 0; i < 5; ++i) form.TimerTime.Fire();
    drop("d1", "d8");
    run();
    form.FormKeyUp(Qt::Key_F3);
    run();
    for (int i = 0; i < 4; ++i) form.TimerTime.Fire();
    // The wrong move: it costs m1-2 one error and half of its 10 points, as the practice results
    // show later.
    drop("c1", "c2");
    run();
    // The blinking after the wrong move is run off by hand before the right move is tried.
    for (int i = 0; i < 8; ++i) form.BlinkBoardCell1.Timer().Fire();
    drop("c1", "c8");
    run();
    form.FormKeyUp(Qt::Key_F4);
}

TEST_F(StatisticsProgramTest, HubCaptionsAndViews) {
    SetInterfaceTexts(false);
    TMainForm& form = StartActive();
    std::vector<std::string> opened;
    // The hub's views are replaced by recorders, so the order of the calls and the pupil they get
    // can be compared. The practice results have no recorder here; their real window opens and is
    // closed by the answer below.
    TStatisticsViews& views = program_->StatisticsViews();
    views.TestResults = [&](TCourseUser& pupil) {
        opened.push_back("test " + pupil.UserName() + " " + std::to_string(pupil.Rating));
    };
    views.EloDynamics = [&](TCourseUser& pupil) {
        opened.push_back("elo " + pupil.UserName() + " " + std::to_string(pupil.Rating));
    };
    views.UsersTable = [&] { opened.push_back("users"); };
    form.CourseUser1.Rating = 1234;  // stored by the click on Statistics
    bool practice = false;
    // Called for each dialog, also for one opened from within the hub, so it first finds out by
    // the type which window it has.
    answer_ = [&](vqplatform::TModalDialog& dialog) {
        if (dynamic_cast<TPractResultForm*>(&dialog) != nullptr) {
            practice = true;
            dialog.done(2);
            return;
        }
        auto* hub = dynamic_cast<TStatisticsForm*>(&dialog);
        // done returns nothing, so it can stand in the return of a lambda without a result. The
        // lambda has to stay that way, because the ASSERT macros inside it also leave it with a
        // plain return.
        if (hub == nullptr) return dialog.done(2);
        EXPECT_EQ(hub->windowTitle(), "Statistics");
        EXPECT_EQ(hub->HelpContext, 1017);
        const std::vector<std::pair<const char*, const char*>> buttons = {
            {"BtPractice", "Practice &results"}, {"btTest", "Test resu&lts"}, {"btElo", "&ELO dynamics"},
            {"btUsers", "Users st&atistics"},    {"btCancel", "&Close"},      {"btHelp", "&Help"}};
        for (const auto& [name, caption] : buttons) {
            ASSERT_NE(hub->Button(name), nullptr) << name;
            EXPECT_EQ(hub->Button(name)->Caption, caption);
        }
        // Each click returns after its view has ended, so the hub must still be visible then and
        // ready for the next button.
        for (const char* name : {"BtPractice", "btTest", "btElo", "btUsers"}) {
            ASSERT_TRUE(ClickCourseButton(dialog, name)) << name;
            EXPECT_TRUE(hub->isVisible()) << "the hub stays after " << name;
        }
        ClickCourseButton(dialog, "btCancel");
    };
    form.btStatisticsClick();
    EXPECT_TRUE(practice);
    EXPECT_EQ(opened, (std::vector<std::string>{"test Pupil 1234", "elo Pupil 1234", "users"}));
    // The two pupils are separate objects, so the 1234 set on the main window's pupil must have
    // been carried over to the data module's pupil before the views ran.
    EXPECT_NE(&program_->CourseData().User, &form.CourseUser1) << "the views get the data module's pupil";
    EXPECT_EQ(program_->CourseData().User.UserName(), "Pupil");
}

TEST_F(StatisticsProgramTest, ADamagedUsersFileIsRefusedWithItsMessage) {
    SetInterfaceTexts(false);
    TMainForm& form = StartActive();
    int views = 0;
    program_->StatisticsViews().TestResults = [&](TCourseUser&) { ++views; };
    answer_ = [&](vqplatform::TModalDialog& dialog) {
        // The refusal is itself a dialog and comes back into this lambda while the click on btTest
        // is still running; it is closed by one of its usual buttons.
        if (dynamic_cast<TStatisticsForm*>(&dialog) == nullptr) {
            for (const char* name : {"BtOk", "Bt1"})
                if (ClickCourseButton(dialog, name)) return;
            return dialog.done(2);
        }
        QFile users(QPath("USERS.DAT"));
        ASSERT_TRUE(users.open(QIODevice::ReadWrite));
        const QByteArray whole = users.readAll();
        // The file is cut while the hub is open, after the click on Statistics has stored the
        // pupil. Three missing bytes leave the last record incomplete.
        ASSERT_TRUE(users.resize(whole.size() - 3));
        users.close();
        ClickCourseButton(dialog, "btTest");
        // Whole again for the main window's own saving.
        ASSERT_TRUE(users.open(QIODevice::WriteOnly | QIODevice::Truncate));
        users.write(whole);
        users.close();
        ClickCourseButton(dialog, "btCancel");
    };
    form.btStatisticsClick();
    EXPECT_EQ(views, 0);
    // The hub is the first dialog, the message the second, and the replaced view was not called.
    ASSERT_EQ(dialogs_.size(), 2u);
    EXPECT_NE(dialogs_[1].find("USERS.DAT"), std::string::npos) << dialogs_[1];
}

// Damaged before the click: the pupil's record cannot be stored, the
// message shows and no hub opens; closing the program, which cannot store
// it either, does not tell it again and ends normally.
TEST_F(StatisticsProgramTest, ADamagedUsersFileKeepsTheHubClosed) {
    SetInterfaceTexts(false);
    TMainForm& form = StartActive();
    QFile users(QPath("USERS.DAT"));
    ASSERT_TRUE(users.open(QIODevice::ReadWrite));
    ASSERT_TRUE(users.resize(users.size() - 3));
    users.close();
    // Forgets the dialogs of the start, so the count below is that of the click alone.
    dialogs_.clear();
    form.btStatisticsClick();
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_NE(dialogs_[0].find("no whole number of"), std::string::npos) << dialogs_[0];
    form.close();
    program_.reset();
    EXPECT_EQ(dialogs_.size(), 1u);
}

// The figures the window shows for a node of its tree.
struct TShown {
    // The figures are kept as the text of the labels. Notice stays empty while its label is
    // hidden, so a leftover text is not taken for a shown one.
    std::string Score, Max, Penalty, Time, Notice;
    bool Seconds = false;
    bool GamePanel = false;
};

TShown Shown(TPractResultForm& f) {
    // The order must follow the members of TShown. isHidden asks about the widget's own state, so
    // a hidden parent does not change the answer.
    return {f.lblScore->text().toStdString(),
            f.lblMaxScore->text().toStdString(),
            f.lblPenalty->text().toStdString(),
            f.lblTime->text().toStdString(),
            f.GameInfo_NoPlay->isHidden() ? "" : f.GameInfo_NoPlay->text().toStdString(),
            !f.lblSeconds->isHidden(),
            !f.pnlUserGameInfo->Widget()->isHidden()};
}

// Selects the first node with this text, as a click in the tree would. If there is none the test
// is marked as failed but goes on, so the open dialogs still get closed.
void SelectText(TPractResultForm& f, const std::string& text) {
    for (TContentsNode* n = f.Contents->Model().First(); n; n = f.Contents->Model().Next(n))
        if (n->Text == text) return f.Contents->setCurrentItem(f.Contents->ItemOf(n));
    ADD_FAILURE() << "no node " << text;
}

TEST_F(StatisticsProgramTest, PracticeResultsAfterThePlays) {
    if (!vqtesting::RequireTool("/usr/bin/python3")) return;
    SetInterfaceTexts(false);
    TMainForm& form = StartActive();
    Play(form);
    // The order is top, left, height, width and width of the contents panel; the checks below read
    // it back as position (60, 50) and size 600 by 480.
    CourseCfg->PracticeWindow = {50, 60, 480, 600, 200};
    form.ContentsTree->setCurrentItem(
        form.ContentsTree->ItemOf(form.ContentsTree->Model().TopNodes()[0].get()));

    // The slots of the pupil's record as Python's struct reads them.
    const std::string script =
        "import struct,sys\n"
        "data=open(sys.argv[1],'rb').read(); size=42+8+10*14+156\n"
        "for r in range(len(data)//size):\n"
        "  rec=data[r*size:(r+1)*size]\n"
        "  if rec[1:1+rec[0]]==b'Pupil':\n"
        "    for n in (1,2,3,4): print(*struct.unpack_from('<hhh',rec,50+6*(n-1)))\n";
    std::map<std::string, std::string> file;  // key -> "points errors time"
    std::map<std::string, TShown> shown;
    bool first = true;
    answer_ = [&](vqplatform::TModalDialog& dialog) {
        // The users file is read while the hub is open: the click on Statistics has stored the
        // pupil by then and the practice window is not open yet. This happens again on the second
        // click, so file then holds the new figures.
        if (auto* hub = dynamic_cast<TStatisticsForm*>(&dialog)) {
            const std::string out = Path("slots.txt");
            // The script steps through records of 42 + 8 + 140 + 156 = 346 bytes and finds the
            // pupil by a name with its length in front. A slot is three 16-bit values, so
            // exercises 1 to 4 are at 50, 56, 62 and 68.
            EXPECT_EQ(vqtesting::RunTool({"/usr/bin/python3", "-c", script, Path("USERS.DAT")}, out), 0);
            std::istringstream lines(vqtesting::ReadText(out));
            std::string line;
            for (const char* key : {"m1-1", "m1-2", "m1-3", "m1-4"}) {
                std::getline(lines, line);
                file[key] = line;
            }
            // Returns after the practice window has been closed by the second half of this lambda;
            // then the hub can be closed as well.
            ClickCourseButton(*hub, "BtPractice");
            ClickCourseButton(*hub, "btCancel");
            return;
        }
        auto* f = dynamic_cast<TPractResultForm*>(&dialog);
        if (f == nullptr) {
            for (const char* name : {"BtOk", "Bt1"})
                if (ClickCourseButton(dialog, name)) return;
            return dialog.done(2);
        }
        for (const char* key : {"m1-1", "m1-2", "m1-3", "m1-4"}) {
            SelectText(*f, key);
            EXPECT_EQ(f->GameInfo_Title->text().toStdString(), key);
            shown[key] = Shown(*f);
        }
        // The second opening needs the figures alone; the checks below belong to the window as it
        // was first set up.
        if (!first) return dialog.done(2);
        EXPECT_EQ(f->windowTitle(), "User: Pupil - Practice results");
        EXPECT_EQ(f->pos(), QPoint(60, 50));
        EXPECT_EQ(f->size(), QSize(600, 480));
        EXPECT_EQ(f->pnlContents->Width(), 200);
        SelectText(*f, "Mates in one");
        EXPECT_FALSE(f->pnlUserThemeInfo->Widget()->isHidden());
        EXPECT_TRUE(f->pnlUserGameInfo->Widget()->isHidden());
        // m1-1 and m1-2 have points and count as solved, although m1-2 was solved with an error.
        EXPECT_EQ(f->lblSolvedCount->text(), "2");
        EXPECT_EQ(f->lblThemeCount->text(), "4");
        EXPECT_EQ(f->lblSuccess->text(), "75%") << "15 of the 20 points of the two worked";
        // A node whose key is not in the base's key list.
        SelectText(*f, "m1-2");
        // The model is extended behind the window's back, so the items are rebuilt before the new
        // node can be selected. m1-2 was selected just before so that its 5 points and 4 seconds
        // can be recognised as kept.
        f->Contents->Model().AddTopNode("zz-1", nullptr, ciNone);
        f->Contents->Rebuild();
        const std::size_t before = dialogs_.size();
        SelectText(*f, "zz-1");
        ASSERT_EQ(dialogs_.size(), before + 1);
        EXPECT_NE(dialogs_.back().find("No such exercise"), std::string::npos) << dialogs_.back();
        EXPECT_EQ(f->GameInfo_Title->text(), "zz-1");
        EXPECT_EQ(Shown(*f).Score, "5") << "the panels keep m1-2's figures";
        EXPECT_EQ(Shown(*f).Time, "4");
        // Left selected while the window closes, because the theme chosen here is expected as the
        // main window's current theme afterwards.
        SelectText(*f, "Tactics");
        f->resize(620, 500);
        dialog.done(2);
    };
    const struct {
        const char* key;
        TShown expected;
    } cases[] = {
        {"m1-1", {"10", "10", "0", "5", "", true, true}},
        {"m1-2", {"5", "10", "1", "4", "", true, true}},
        {"m1-3", {"0", "10", "0", "0", "Exercise was not being solved", false, true}},
        {"m1-4", {"0", "10", "0", "0", "Exercise was not being solved", false, true}},
    };
    const auto check = [&](const char* key, const TShown& e) {
        const TShown& s = shown[key];
        EXPECT_EQ(s.Score, e.Score) << key;
        EXPECT_EQ(s.Max, e.Max) << key;
        EXPECT_EQ(s.Penalty, e.Penalty) << key;
        EXPECT_EQ(s.Time, e.Time) << key;
        EXPECT_EQ(s.Notice, e.Notice) << key;
        EXPECT_EQ(s.Seconds, e.Seconds) << key;
        EXPECT_EQ(s.GamePanel, e.GamePanel) << key;
        // The file holds points, errors and time, so m1-2 must read "5 1 4". This ties the window
        // to the stored bytes and not just to the figures written in the table.
        EXPECT_EQ(file[key], s.Score + " " + s.Penalty + " " + s.Time) << key << ": the users file";
    };
    form.btStatisticsClick();
    for (const auto& c : cases) check(c.key, c.expected);
    // Position and panel width are as before; height and width are those of the resize to 620 by
    // 500 made just before closing.
    EXPECT_EQ(CourseCfg->PracticeWindow, (std::array<std::int32_t, 5>{50, 60, 500, 620, 200}));
    EXPECT_EQ(form.UserCfg->nTheme[0], 3) << "Tactics became the current theme";

    // m1-3 worked for 7 s without points.
    first = false;
    *form.CourseUser1.ResultSlot(3) = {0, 2, 7};
    // The changed slot lies in the main window's pupil, so it reaches the practice window by way
    // of the record that this click stores.
    form.btStatisticsClick();
    // An exercise tried without points has its own notice, different from the one for an exercise
    // never tried. The 2 errors and 7 seconds are filled in, but the seconds label stays hidden as
    // long as there are no points.
    check("m1-3", {"0", "10", "2", "7", "Exercise has not been solved correctly", false, true});
}

}  // namespace
}  // namespace vqschool
