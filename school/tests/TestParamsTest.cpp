// The test parameters on a private copy of the demo course (11 exercises of
// course 1 at ELO 1200 and 1300): counting the candidates, the current-test
// record, the theme list and its preselection, the draw with a fixed
// generator, the settings stored at closing (read back by crudini), and the
// main window starting the drawn test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "chess/NotationSettings.h"
#include "client/TDatabaseClient.h"
#include "platform/TApplication.h"
#include "platform/TModalDialog.h"
#include "school/CourseWindows.h"
#include "school/TContents.h"
#include "school/TMainForm.h"
#include "school/TNavigatorForm.h"
#include "school/TSchoolProgram.h"
#include "school/TTestParamsForm.h"
#include "school/core/TClientCourseSource.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseUser.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "views/TdlgAbout.h"

namespace vqschool {
namespace {

// Gives each test its own copy of the program's data, so that writing settings, user records or
// course files leaves the originals alone. Tests of the form call Start and then Form, while the
// main window test builds a TSchoolProgram instead and needs neither. Files replaced with Write
// must be in place before Start reads them.
class TestParamsTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const QString from = vqplatform::ProgramFolder();
        for (const char* name : {"school.INI", "USERS.DAT"})
            ASSERT_TRUE(QFile::copy(from + "/" + name, folder_.path() + "/" + name)) << name;
        ASSERT_TRUE(QDir(folder_.path()).mkdir("BASESZ"));
        QDir bases(from + "/BASESZ");
        for (const QString& f : bases.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(bases.filePath(f), folder_.path() + "/BASESZ/" + f));
    }
    void TearDown() override {
        // The program and the data module go before CourseShutdown, since data_ was built on the
        // configuration object that CourseStartup provides.
        program_.reset();
        data_.reset();
        // Only Start sets the flag; the main window test leaves it false and so does not shut down
        // here what it did not start here.
        if (started_) CourseShutdown();
        // The hook outlives a test unless it is cleared, and some hooks refer to that test's local
        // variables.
        vqplatform::SetModalDialogHook({});
    }
    std::string Path(const std::string& name) const { return folder_.path().toStdString() + "/" + name; }
    // Replaces the whole file, and an empty text leaves an empty file. The write stops at the
    // first zero byte, so this suits plain text only. A failed open ends just this helper, not the
    // calling test.
    void Write(const std::string& name, const std::string& text) {
        QFile f(QString::fromStdString(Path(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.c_str());
    }
    // Configuration, data module, the pupil and course `course`'s practice tree.
    void Start(int course = 1) {
        TCourseStartup s;
        // The path points into the temporary folder, which makes the configuration come from the
        // copied files.
        s.ProgramFile = Path("school");
        s.DesktopWidth = 1280;
        // A clock that stands still keeps time out of the results.
        s.ClockMs = [] { return 0LL; };
        CourseStartup(s);
        started_ = true;
        // Must follow CourseStartup, as CourseCfg is dereferenced here. Messages are dropped and
        // the base opener is empty.
        data_ = std::make_unique<TCourseData>(
            *CourseCfg, [](const std::string&) {}, TCourseBaseOpener{});
        pupil_.SetUsersFile(CourseCfg->UsersFile);
        // The size of the result arrays depends on this total, so it is set before SetupArrays;
        // the tests write to ResultSlot only after that.
        pupil_.SetTotalGames(static_cast<std::uint16_t>(data_->TotalGames()));
        pupil_.SetupArrays();
        pupil_.SetUserName("Pupil");
        cfg_.CurrentBase = course;
        // The cast gives the null pointer a type for the call. Only the practice tree is filled.
        data_->LoadCourseTrees(course, static_cast<TContents*>(nullptr), practice_);
    }
    // Runs FormShow directly instead of opening the dialog modally, so a test can work the
    // controls step by step. The reference is valid until the next call, which replaces the form.
    TTestParamsForm& Form(TContents* current = nullptr, TTestPick pick = {}) {
        form_ = std::make_unique<TTestParamsForm>(nullptr, *data_, pupil_, cfg_, current, practice_, test_,
                                                  std::move(pick));
        form_->FormShow();
        return *form_;
    }

    QTemporaryDir folder_;
    std::unique_ptr<TCourseData> data_;
    std::unique_ptr<TSchoolProgram> program_;
    bool started_ = false;
    TCourseUser pupil_;
    TCourseUserCfg cfg_;
    TContents practice_;
    TContents test_;
    std::unique_ptr<TTestParamsForm> form_;
    vqclient::TDatabaseClient client_;
};

TEST_F(TestParamsTest, CountsTheCandidatesAndFillsTheCurrentTest) {
    Start();
    // Exercises 1-6 worked, 2 and 9 with errors.
    for (int e = 1; e <= 6; ++e) pupil_.ResultSlot(e)->Time = 30;
    // Exercise 9 gets errors but no time, so it still counts as new. That makes 11 - 6 = 5 new
    // exercises, 7 to 11, and two erroneous ones, 2 and 9.
    pupil_.ResultSlot(2)->Errors = 1;
    pupil_.ResultSlot(9)->Errors = 2;
    // The cases below rely on entry 2 being Forks. The leaf text puts the group first, while the
    // form's list shows the same theme as "Forks (Tactics)".
    ASSERT_EQ(data_->LeafThemes[2].Text, "Tactics (Forks)");
    const struct {
        const char* name;
        bool current;  // the current theme (the list's entry `theme`), else all
        // Counts from 0 in the form's list and has no effect when all themes are chosen.
        int theme;
        const char* games;  // the radio of new, all, erroneous
        const char* from;
        const char* to;
        int slider;
        // The candidates found, and the number of games left after the slider is limited to them:
        // slider 8 with 5 candidates gives 5, with 11 candidates it stays 8.
        int max, n;
        // Counts from 1, with 0 for all themes, so list entry 2 is stored as 3.
        std::uint8_t globalTheme;
        const char* title;
    } cases[] = {
        {"nothing in range", false, 0, "Rbg1", "1400", "2000", 5, 0, 0, 0, "All themes"},
        {"all themes, all", false, 0, "Rbg1", "0", "3000", 20, 11, 11, 0, "All themes"},
        {"slider 8, 5 candidates", false, 0, "RbG0", "1200", "1300", 8, 5, 5, 0, "All themes"},
        {"erroneous", false, 0, "RBg2", "0", "3000", 8, 2, 2, 0, "All themes"},
        {"all applies no filter", false, 0, "Rbg1", "1200", "1300", 8, 11, 8, 0, "All themes"},
        {"letters in the to-edit", false, 0, "Rbg1", "x", "abc", 3, 11, 3, 0, "All themes"},
        {"ELO 1300 only", false, 0, "Rbg1", "1300", "1300", 9, 4, 4, 0, "All themes"},
        {"current theme Forks", true, 2, "Rbg1", "0", "3000", 9, 1, 1, 3, "Tactics (Forks)"},
        {"current theme Mates in one, new", true, 0, "RbG0", "0", "3000", 9, 0, 0, 1, "Mates in one"},
    };
    TTestParamsForm& form = Form();
    EXPECT_EQ(form.ThemeEntries(),
              (std::vector<std::string>{"Mates in one", "Mates in two", "Forks (Tactics)",
                                        "Questions (Tactics)", "Memory"}));
    for (const auto& c : cases) {
        // Setting the text already recounts, so the slider's maximum may change several times
        // before the case is complete.
        form.TestELOfrom->setText(c.from);
        form.TestELOto->setText(c.to);
        form.SelectTheme(c.theme);
        (c.current ? form.RBT0 : form.RBT1)->click();
        form.findChild<QRadioButton*>(c.games)->click();
        // The slider last: it counts at the next change of the parameters.
        form.TestNumGamesTB->SetMax(std::max(c.slider, form.TestNumGamesTB->Max()));
        form.TestNumGamesTB->SetPosition(c.slider);
        // Moving the slider does not recount, so the change is announced by hand. The recount then
        // brings the maximum back down to the candidates.
        form.ParamsChange();
        EXPECT_EQ(form.lblTestMaxGames->text().toStdString(), "Max = " + std::to_string(c.max)) << c.name;
        EXPECT_EQ(form.TestNGamesLbl->text().toInt(), c.n) << c.name;
        EXPECT_EQ(form.StartEnabled(), c.n > 0) << c.name;
        EXPECT_EQ(form.TestNumGamesTB->Max(), c.max) << c.name;
        EXPECT_EQ(form.TestNumGamesTB->Position(), c.n) << c.name;
        // The record is filled while counting, before any Start button is pressed.
        const TTestRecord& t = pupil_.CurrentTest;
        EXPECT_EQ(t.Theme, c.globalTheme) << c.name;
        EXPECT_EQ(t.NewOnly, std::string(c.games) == "RbG0") << c.name;
        EXPECT_EQ(t.ErrorsOnly, std::string(c.games) == "RBg2") << c.name;
        EXPECT_EQ(t.Count, c.n) << c.name;
        EXPECT_EQ(t.Candidates, c.max) << c.name;
        EXPECT_EQ(test_.Model().TreeTitle, c.title) << c.name;
    }
    EXPECT_EQ(pupil_.CurrentTest.EloFrom, 0) << "not a number: 0";
    // No ParamsChange follows: the edit's own change has to reach the record.
    form.TestELOto->setText("abc");
    EXPECT_EQ(pupil_.CurrentTest.EloTo, 3000) << "not a number: 3000 while counting";
    // New, all and erroneous are one group.
    form.RBg2->click();
    EXPECT_FALSE(form.RbG0->isChecked());
    EXPECT_FALSE(form.Rbg1->isChecked());
    // A label checks its radio button.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // The release alone is enough for the label; no press is sent before it.
    QApplication::sendEvent(form.Lg0, &release);
    EXPECT_TRUE(form.RbG0->isChecked());
    // The slider alone shows its position and recounts nothing.
    form.Rbg1->click();
    const int max = form.TestNumGamesTB->Max();
    // A copy, because a reference would compare the record with itself.
    const TTestRecord before = pupil_.CurrentTest;
    form.TestNumGamesTB->SetPosition(2);
    EXPECT_EQ(form.TestNGamesLbl->text(), "2");
    EXPECT_EQ(form.TestNumGamesTB->Max(), max);
    EXPECT_EQ(pupil_.CurrentTest.Count, before.Count);
    // Zero games blocks the start even though there are candidates.
    form.TestNumGamesTB->SetPosition(0);
    EXPECT_FALSE(form.StartEnabled());
}

TEST_F(TestParamsTest, TheThemeListAndItsPreselection) {
    // Course 2 of 19 themes, a group of three, then two more: the group
    // takes the list past 20 and it goes on. Course 1 grouped first.
    std::string course2 = "@@ Second course\r\n";
    for (int i = 1; i <= 19; ++i)
        course2 += "T" + std::to_string(i) + "\r\n@P(10) k" + std::to_string(i) + "\r\n";
    course2 +=
        "G\r\n>G1\r\n@P(10) g1\r\n>G2\r\n@P(10) g2\r\n>G3\r\n@P(10) g3\r\nU1\r\n@P(10) u1\r\nU2\r\n@P(10) "
        "u2\r\n";
    Write("BASESZ/etalon.CP", course2);
    // The leaf themes are Forks, Pins, Skewers and Endgame, entries 0 to 3. Pins holds two
    // exercises, so c checks that the preselection follows the theme and not the exercise's own
    // position.
    Write(
        "BASESZ/plover.CP",
        "@@ Grouped\r\nTactics\r\n>Forks\r\n@P(10) a\r\n>Pins\r\n@P(10) b\r\n@P(10) c\r\n>Skewers\r\n@P(10) "
        "d\r\nEndgame\r\n@P(10) e\r\n");
    Write("USERS.DAT", "");  // the exercises changed, and the records with them
    Start(1);
    ASSERT_EQ(data_->LeafThemes[1].Text, "Tactics (Pins)");
    // An exercise preselects the theme that holds it: c lies in Pins, entry 1. With the theme row
    // Pins itself selected, the form falls back to entry 0.
    const struct {
        const char* node;  // selected in the main window; none: the first
        int index;
    } selections[] = {{"c", 1}, {"a", 0}, {"d", 2}, {"e", 3}, {nullptr, 0}, {"Pins", 0}};
    for (const auto& s : selections) {
        // A fresh tree for each case keeps the previous selection from carrying over.
        TContents current;
        data_->LoadCourseTrees(1, static_cast<TContents*>(nullptr), current);
        if (s.node != nullptr)
            for (TContentsNode* n = current.Model().First(); n != nullptr; n = current.Model().Next(n))
                if (n->Text == s.node) current.Model().Select(n);
        TTestParamsForm& form = Form(&current);
        EXPECT_EQ(form.SelectedTheme(), s.index) << (s.node ? s.node : "none");
    }
    EXPECT_EQ(form_->ThemeEntries(), (std::vector<std::string>{"Forks (Tactics)", "Pins (Tactics)",
                                                               "Skewers (Tactics)", "Endgame"}));

    // Course 2: the stop at exactly 20 before a top-level node.
    practice_.Model().Clear();
    cfg_.CurrentBase = 2;
    data_->LoadCourseTrees(2, static_cast<TContents*>(nullptr), practice_);
    // The list has 19 entries before G and 22 after it. It is never exactly 20 when a top-level
    // node comes up, so U1 and U2 are still added.
    EXPECT_EQ(Form().ThemeEntries().size(), 24u) << "19 + 3 + 2";
    std::string exactly = "@@ Second course\r\n";
    for (int i = 1; i <= 22; ++i)
        exactly += "T" + std::to_string(i) + "\r\n@P(10) k" + std::to_string(i) + "\r\n";
    // Filled directly and not through the data module, so only the practice tree changes. With
    // single themes the list holds exactly 20 when T21 comes up, and it ends there.
    ASSERT_TRUE(practice_.Model().LoadFromText(exactly, 3));
    // The model was changed behind the view's back, so the rows are built again.
    practice_.Rebuild();
    EXPECT_EQ(Form().ThemeEntries().size(), 20u);
    // The tree is the same as before; only the course number differs, and all 22 themes appear.
    cfg_.CurrentBase = 1;
    EXPECT_EQ(Form().ThemeEntries().size(), 22u) << "only course 2 stops";
}

TEST_F(TestParamsTest, StartDrawsTheTestAndClosingStoresTheSettings) {
    if (!vqtesting::RequireTool("/usr/bin/crudini")) return;
    Start();
    // Each way of closing must store the settings, but only Start may draw a test.
    const struct {
        const char* name;
        std::function<void(TTestParamsForm&)> close;
        bool started;
    } closes[] = {
        {"Start", [](TTestParamsForm& f) { f.TestStartBtn->Click(); }, true},
        {"Cancel", [](TTestParamsForm& f) { f.btCancel->Click(); }, false},
        {"Escape", [](TTestParamsForm& f) { vqplatform::PressKey(f, Qt::Key_Escape); }, false},
        {"frame", [](TTestParamsForm& f) { vqplatform::CloseByFrame(f); }, false},
    };
    // Makes the lower ELO 1101 to 1104, a new value each time, so a setting left over from the
    // previous round cannot pass.
    int round = 0;
    for (const auto& c : closes) {
        ++round;
        // Removes the test drawn by the Start round; otherwise the other rounds would find its
        // exercises and fail.
        test_.Model().Clear();
        test_.Rebuild();
        vqplatform::SetModalDialogHook([&](vqplatform::TModalDialog& d) {
            // A cast to a reference throws if some other dialog opens, so the hook cannot quietly
            // fill in the wrong one.
            auto& form = dynamic_cast<TTestParamsForm&>(d);
            form.RBT1->click();
            form.Rbg1->click();
            form.TestELOfrom->setText(QString::number(1100 + round));
            form.TestELOto->setText(round == 2 ? "abc" : "1300");
            // Set after the other parameters, whose changes recount and can move the slider. All
            // 11 exercises lie within each round's ELO range, so 4 is within the maximum.
            form.TestNumGamesTB->SetPosition(4);
            c.close(form);
        });
        // The fixed generator always takes the first candidate left.
        const bool started = ShowTestParameters(nullptr, *data_, pupil_, cfg_, nullptr, practice_, test_,
                                                [](std::size_t) { return std::size_t{0}; });
        EXPECT_EQ(started, c.started) << c.name;
        if (c.started) {
            // A set drops duplicates, so 4 keys for 4 nodes show that a drawn exercise is not
            // drawn again, even though the generator keeps answering 0.
            std::set<std::string> keys;
            for (const auto& n : test_.Model().TopNodes()) keys.insert(n->Text);
            EXPECT_EQ(test_.Model().TopNodes().size(), 4u) << c.name;
            EXPECT_EQ(keys.size(), 4u) << c.name << ": different exercises";
            EXPECT_EQ(*keys.begin(), "m1-1") << c.name << ": the first candidates";
        } else {
            EXPECT_TRUE(test_.Model().TopNodes().empty()) << c.name;
        }
        EXPECT_EQ(CourseCfg->ELOfrom, 1100 + round) << c.name;
        // Letters in the upper ELO are stored as 1000 on closing, unlike the 3000 used while
        // counting.
        EXPECT_EQ(CourseCfg->ELOto, round == 2 ? 1000 : 1300) << c.name;
        EXPECT_FALSE(CourseCfg->CurTheme) << c.name;
        EXPECT_FALSE(CourseCfg->NewGames) << c.name;
        EXPECT_FALSE(CourseCfg->ErrorGames) << c.name;
        EXPECT_EQ(CourseCfg->NGames, 4) << c.name;
        // crudini reads UTF-8 only: an ASCII file.
        const std::string letters = vqchess::GetUserPieceLettersText();
        vqchess::SetUserPieceLettersText("p/n/b/r/q/k");
        CourseCfg->Save();
        // The letters are a setting shared by the whole process, so the old ones return as soon as
        // the file is written.
        vqchess::SetUserPieceLettersText(letters);
        const struct {
            const char* key;
            std::string value;
        } keys[] = {{"ELOfrom", std::to_string(1100 + round)},
                    {"ELOto", round == 2 ? "1000" : "1300"},
                    {"NGames", "4"},
                    {"CurTheme", "0"},
                    {"NewGames", "0"},
                    {"ErrorGames", "0"}};
        // Reads the file with an outside tool, which checks what was really written and not just
        // the values in memory. The tool ends its output with a line break, hence the added one.
        for (const auto& k : keys)
            EXPECT_EQ(vqtesting::Capture({"/usr/bin/crudini", "--get", IniFileName, "Test", k.key}),
                      k.value + "\n")
                << c.name << ": " << k.key;
    }
}

TEST_F(TestParamsTest, TheMainWindowRunsTheDrawnTest) {
    TProgramStart start;
    start.ProgramFile = Path("school");
    start.DesktopWidth = 1280;
    // A real opener is passed here, unlike the empty one in Start, because this test runs an
    // actual exercise window.
    start.Opener = ClientCourseBaseOpener();
    program_ = std::make_unique<TSchoolProgram>(std::move(start));
    TMainForm& form = program_->MainForm();
    InstallCourseWindows(form);
    // Answers every modal dialog in turn: the navigator goes to practice, the parameters form is
    // filled in and started, and anything else gets its BtOk clicked or, lacking one, is closed
    // with result 2. An unanswered dialog would hold up the test.
    vqplatform::SetModalDialogHook([](vqplatform::TModalDialog& d) {
        if (auto* nav = dynamic_cast<TNavigatorForm*>(&d)) return nav->BtPractice->Click();
        if (auto* params = dynamic_cast<TTestParamsForm*>(&d)) {
            params->RBT1->click();
            params->Rbg1->click();
            params->TestELOfrom->setText("0");
            params->TestELOto->setText("3000");
            params->TestNumGamesTB->SetPosition(3);
            return params->TestStartBtn->Click();
        }
        if (!ClickCourseButton(d, "BtOk")) d.done(2);
    });
    // Fires the splash screen's timer by hand, so the test need not wait for it.
    if (vqviews::TdlgAbout* splash = vqviews::SplashScreen()) splash->Timer1.Fire();
    form.FormActivate();
    // The hook answers the dialogs opened by this call, so the test is already running when it
    // returns.
    form.btTestClick();
    EXPECT_EQ(form.TestRunning, 1);
    EXPECT_EQ(form.ActivePage(), "Test");
    // ELO 0 to 3000 with all themes and all games leaves 11 candidates, and slider position 3
    // draws three of them.
    EXPECT_EQ(form.ContentsTest->Model().TopNodes().size(), 3u);
    EXPECT_EQ(form.CourseUser1.CurrentTest.Count, 3);
}

}  // namespace
}  // namespace vqschool
