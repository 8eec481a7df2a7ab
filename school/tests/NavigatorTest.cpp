// The navigator and the user dialog on a private copy of the demo course:
// the first pupil, inserting, naming, deleting, renaming and reordering
// pupils (the users file read back by Python's struct after each step), a
// users file that cannot be written, choosing course, theme and mode, and
// the main window's reaction. Modal dialogs answer through the hook.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <cerrno>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/TDatabaseClient.h"
#include "platform/AnsiText.h"
#include "platform/SystemColors.h"
#include "platform/TApplication.h"
#include "platform/TInputBox.h"
#include "school/CourseWindows.h"
#include "school/MyMessag.h"
#include "school/TMainForm.h"
#include "school/TNavigatorForm.h"
#include "school/TSchoolProgram.h"
#include "school/TTestResultForm.h"
#include "school/TUserOpenForm.h"
#include "school/core/TClientCourseSource.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "views/TdlgAbout.h"

namespace vqschool {
namespace {

using Answer = std::function<void(vqplatform::TModalDialog&)>;

// What a shown dialog said.
struct TShown {
    std::string Title;
    std::string Message;  // a message dialog's text
    // Kept beside the texts so that a test can check the help topic of a dialog after it has
    // closed.
    int HelpContext = 0;
};

// Has the shape of write(2) and fails like it on a full disk: errno is set and -1 returned, with
// no byte written. SetFileWriter puts it in place of the real writer.
long FailingWrite(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

// Each test gets a temporary folder with its own course files and a queue of scripted answers. The
// hook set in SetUp records every dialog in shown_ and hands it to the front answer, so a test
// queues its answers in the order the dialogs will open. Data() starts the configuration on first
// use; tests that run the whole program fill program_ instead.
class NavigatorTest : public ::testing::Test {
public:
    void SetUp() override {
        // A failed ASSERT here leaves SetUp at once, and googletest then skips the test body, so
        // no test runs on a half-copied folder.
        ASSERT_TRUE(folder_.isValid());
        const QString from = vqplatform::ProgramFolder();
        for (const char* name : {"school.INI", "USERS.DAT"})
            ASSERT_TRUE(QFile::copy(from + "/" + name, QPath(name))) << name;
        ASSERT_TRUE(QDir(folder_.path()).mkdir("BASESZ"));
        QDir bases(from + "/BASESZ");
        for (const QString& f : bases.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(bases.filePath(f), QPath("BASESZ/" + f.toStdString())));
        // The dialog is recorded before it is answered, so an answer finds its own dialog, and
        // later the nested ones, at shown_.back().
        vqplatform::SetModalDialogHook([this](vqplatform::TModalDialog& dialog) {
            TShown shown{dialog.windowTitle().toStdString(), {}, dialog.HelpContext};
            // Forms without a label of this name, such as the navigator, leave Message empty;
            // tests know them by their title.
            if (auto* label = dialog.findChild<QLabel*>("Message"))
                shown.Message = vqplatform::ToAnsi(label->text());
            shown_.push_back(shown);
            if (answers_.empty()) {
                // An unplanned dialog fails the test but is still closed, because a modal dialog
                // that nobody answers would leave the run waiting forever.
                ADD_FAILURE() << "unexpected dialog " << shown.Title << ": " << shown.Message;
                dialog.done(2);
                return;
            }
            // The answer is taken off the queue before it runs. It may open a nested dialog, which
            // calls this hook again and must find the next answer at the front, not the one
            // already running.
            Answer a = std::move(answers_.front());
            answers_.pop_front();
            a(dialog);
        });
    }
    void TearDown() override {
        // The program and the data module go first, while the hook is still set, so a dialog shown
        // during their closing is still caught. The configuration they were built on is shut down
        // after them.
        program_.reset();
        data_.reset();
        if (started_) CourseShutdown();
        vqplatform::SetModalDialogHook({});
        // An answer left in the queue means that a dialog the test expected never opened.
        EXPECT_TRUE(answers_.empty()) << answers_.size() << " answers left";
    }

    std::string Path(const std::string& name) const { return folder_.path().toStdString() + "/" + name; }
    QString QPath(const std::string& name) const { return QString::fromStdString(Path(name)); }

    // The configuration and the course data module, without windows.
    TCourseData& Data() {
        // Built once per test. CourseStartup has to run before TCourseData is made, because the
        // constructor is given *CourseCfg. The clock stands at 0, so nothing here depends on the
        // real time.
        if (!data_) {
            TCourseStartup s;
            s.ProgramFile = Path("school");
            s.DesktopWidth = 1280;
            s.ClockMs = [] { return 0LL; };
            CourseStartup(s);
            started_ = true;
            data_ = std::make_unique<TCourseData>(
                *CourseCfg, [](const std::string&) {}, TCourseBaseOpener{});
        }
        return *data_;
    }
    // Reaches through the global CourseCfg, so a test calls Data(), or MakeUsers which calls it,
    // before the first use.
    TCourseUserCfg& Cfg() { return CourseCfg->CurrentConfig; }

    // The users file made anew with these pupils (rating 1200 each).
    void MakeUsers(const std::vector<std::string>& names) {
        // Data() comes first because it starts the configuration and gives the object that writes
        // the records. The file is then emptied, and each InsertUser with -1 appends, so the
        // records stand in the order of the given names.
        TCourseData& data = Data();
        QFile::remove(QPath("USERS.DAT"));
        QFile f(QPath("USERS.DAT"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // A failed ASSERT returns from this helper only; the calling test goes on and shows the
        // fault in its own checks.
        for (const std::string& n : names) ASSERT_TRUE(data.User.InsertUser(-1, n, true, 1200)) << n;
    }
    std::string FileBytes() const {
        // An unreadable or absent file also gives an empty string, so a test that cares about the
        // difference has to check for the file itself.
        QFile f(QPath("USERS.DAT"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    // The names of USERS.DAT as Python's struct reads them (records of
    // 42 + 164 + 10 T bytes, the name a length byte and its characters).
    std::vector<std::string> PythonNames() {
        // Reads the file without any of the program's own code, so an error shared by its reader
        // and writer cannot hide. With T = 2, for example, a record has 42 + 164 + 20 = 226 bytes
        // and the second name starts at byte 227, after its length byte. The 42-byte name field
        // leaves 41 for characters, hence the limit on n.
        const std::string script = R"(
import struct, sys
T = int(sys.argv[2])
data = open(sys.argv[1], 'rb').read()
size = 42 + 164 + 10 * T
assert len(data) % size == 0, len(data)
for r in range(len(data) // size):
    (n,) = struct.unpack_from('<B', data, r * size)
    assert n <= 41
    print(data[r * size + 1:r * size + 1 + n].decode('cp1251'))
)";
        // Starts at a value that is not success, so the check below cannot pass unless Capture has
        // stored a real exit code.
        int code = -1;
        const std::string out = vqtesting::Capture(
            {"/usr/bin/python3", "-c", script, Path("USERS.DAT"), std::to_string(Data().TotalGames())},
            &code);
        EXPECT_EQ(code, 0);
        std::vector<std::string> names;
        std::size_t start = 0;
        // print ends every name with a line feed, so nothing is left over after the last one.
        // "Anna\nBoris\n" gives the pieces 0 to 4 and 5 to 10; then start is 11, find fails and
        // the loop ends. Empty output gives an empty list.
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            names.push_back(out.substr(start, end - start));
        return names;
    }

    // Answers are used first in, first out. One that is meant for a nested dialog must be queued
    // before the click that opens that dialog, since the click returns only when the dialog has
    // closed.
    void Then(Answer a) { answers_.push_back(std::move(a)); }
    // A message dialog is answered with its button of that name.
    void ThenPress(const char* button) {
        // Only the pointer is captured, so the name must outlive the dialog; string literals do.
        Then([button](vqplatform::TModalDialog& d) {
            EXPECT_TRUE(vqplatform::ClickNamed(d, button)) << button;
        });
    }

    QTemporaryDir folder_;
    std::unique_ptr<TCourseData> data_;
    std::unique_ptr<TSchoolProgram> program_;
    // True when Data() has started the configuration, so that TearDown shuts down only what the
    // fixture itself began.
    bool started_ = false;
    std::deque<Answer> answers_;
    std::vector<TShown> shown_;
    vqclient::TDatabaseClient client_;
};

// Casting to a reference throws std::bad_cast when another dialog is open, so dialogs coming in
// the wrong order fail the test instead of being misread.
TUserOpenForm& Users(vqplatform::TModalDialog& d) {
    return dynamic_cast<TUserOpenForm&>(d);
}
// Throws on a wrong dialog in the same way as Users().
TNavigatorForm& Navigator(vqplatform::TModalDialog& d) {
    return dynamic_cast<TNavigatorForm&>(d);
}

// Types a new pupil into the new-pupil panel and presses OK.
void TypeNewPupil(TUserOpenForm& form, const char* name, const char* elo) {
    // The panel must already be open, either through btAdd or because the list was empty. The
    // click may open a warning, whose answer has to be in the queue by then.
    form.edNewUserName->setText(name);
    form.edELO->setText(elo);
    form.btNewOK->Click();
}

// Follows both ways out of the question asked for an empty file: Abort closes the main window and
// leaves the file empty, while OK leads through the user dialog to the navigator.
TEST_F(NavigatorTest, AnEmptyUsersFileAsksForTheFirstPupil) {
    if (!vqtesting::RequireTool("/usr/bin/python3")) return;
    const struct {
        const char* name;
        const char* button;
        bool ok;
    } cases[] = {{"Abort", "Abort", false}, {"OK, Anna", "OK", true}};
    for (const auto& c : cases) {
        MakeUsers({});
        Cfg() = TCourseUserCfg{};
        // Values that differ from the starting ones, so that the checks at the end prove that
        // making the first pupil resets them: base 2 to 1, mode 3 to 2, theme 4 to 1 and sub-theme
        // 2 to 0.
        Cfg().CurrentBase = 2;
        Cfg().Mode = 3;
        Cfg().nTheme[0] = 4;
        Cfg().nSubTheme[0] = 2;
        shown_.clear();
        QWidget main;
        main.show();
        Then([&c](vqplatform::TModalDialog& d) {
            for (const char* b : {"OK", "Abort", "Help"})
                EXPECT_NE(d.findChild<QPushButton*>(b), nullptr) << c.name << ": " << b;
            // Together with the names checked above, the count proves that there is no further
            // button.
            EXPECT_EQ(d.findChildren<QPushButton*>().size(), 3) << c.name;
            vqplatform::ClickNamed(d, c.button);
        });
        // In the Abort case nothing more is queued, so any dialog after the question would fail
        // the test.
        if (c.ok) {
            Then([](vqplatform::TModalDialog& d) {
                TUserOpenForm& form = Users(d);
                // With no pupil to choose from, the form opens directly on the new-pupil panel,
                // and its list and button row are out of use.
                EXPECT_TRUE(form.pnlNewUser->Widget()->isVisible());
                EXPECT_FALSE(form.pnlButtons->Widget()->isVisible());
                EXPECT_FALSE(form.tvUserList->isEnabled());
                // The spaces around the name are trimmed: the file and CurrentUser are both
                // expected to hold plain "Anna".
                TypeNewPupil(form, "  Anna ", "1500");
            });
            // The navigator itself: Cancel.
            Then([](vqplatform::TModalDialog& d) { Navigator(d).btCancel->Click(); });
        }
        const TNavigatorResult r = ShowNavigator(&main, Data());
        // Stops the test before shown_[0] is read from an empty vector.
        ASSERT_GE(shown_.size(), 1u) << c.name;
        EXPECT_EQ(shown_[0].Title, "Confirmation") << c.name;
        EXPECT_EQ(shown_[0].Message, "There are no users. Do you wish to create a new user?") << c.name;
        EXPECT_EQ(shown_[0].HelpContext, 1015) << c.name;
        EXPECT_FALSE(r.Changed) << c.name;
        EXPECT_EQ(main.isVisible(), c.ok) << c.name << ": Abort closes the main window";
        if (!c.ok) {
            EXPECT_TRUE(PythonNames().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(shown_.size(), 3u) << c.name;
        EXPECT_EQ(shown_[1].Title, "List of users") << c.name;
        EXPECT_EQ(shown_[1].HelpContext, 1024) << c.name;
        EXPECT_EQ(shown_[2].Title, "Course navigator") << c.name;
        EXPECT_EQ(PythonNames(), std::vector<std::string>{"Anna"}) << c.name;
        EXPECT_EQ(Cfg().CurrentUser, "Anna");
        EXPECT_EQ(Cfg().CurrentBase, 1);
        EXPECT_EQ(Cfg().Mode, 2);
        EXPECT_EQ(Cfg().nTheme[0], 1);
        EXPECT_EQ(Cfg().nSubTheme[0], 0);
        // A separate TCourseUser reads the rating, so the value must come from the file and not
        // from what Data() holds in memory. The number of games is set before the pupil is looked
        // up, because the record size, and with it the place of each record, depends on it.
        TCourseUser pupil;
        pupil.SetUsersFile(Path("USERS.DAT"));
        pupil.SetTotalGames(static_cast<std::uint16_t>(Data().TotalGames()));
        pupil.SetupArrays();
        pupil.SetUserName("Anna");
        EXPECT_EQ(pupil.Rating, 1500);
    }
}

// Each case opens the dialog on a fresh file, adds "Anna", and compares the list in the form with
// the names in the file.
TEST_F(NavigatorTest, ANewPupilGoesAfterTheSelectionAndTheRatingIsChecked) {
    if (!vqtesting::RequireTool("/usr/bin/python3")) return;
    // The limits belong to the range: 800 and 2800 pass, 799 and 2801 do not, and "abc" is refused
    // with the same message. An empty "after" can stand for a refusal because an accepted pupil
    // always leaves at least one name.
    const struct {
        const char* name;
        std::vector<std::string> before;
        const char* selected;  // none when null
        const char* elo;
        std::vector<std::string> after;  // empty: refused
    } cases[] = {
        {"empty list", {}, nullptr, "1500", {"Anna"}},
        {"second selected", {"A", "B", "C"}, "B", "1500", {"A", "B", "Anna", "C"}},
        {"first selected", {"A", "B"}, "A", "1500", {"A", "Anna", "B"}},
        {"no selection", {"A", "B", "C"}, nullptr, "1500", {"A", "B", "C", "Anna"}},
        {"ELO 800", {"A"}, "A", "800", {"A", "Anna"}},
        {"ELO 2800", {"A"}, "A", "2800", {"A", "Anna"}},
        {"ELO 799", {"A"}, "A", "799", {}},
        {"ELO 2801", {"A"}, "A", "2801", {}},
        {"ELO abc", {"A"}, "A", "abc", {}},
    };
    for (const auto& c : cases) {
        MakeUsers(c.before);
        // "nobody" is not in any of the lists, so the dialog opens without a selection and the new
        // pupil goes to the end.
        Cfg().CurrentUser = c.selected != nullptr ? c.selected : "nobody";
        shown_.clear();
        std::vector<std::string> listed;
        bool stayed = false;
        Then([&](vqplatform::TModalDialog& d) {
            TUserOpenForm& form = Users(d);
            EXPECT_EQ(form.SelectedName(), c.selected != nullptr ? c.selected : "") << c.name;
            form.btAdd->Click();
            // Queued before OK is pressed, since the warning opens and closes inside that click.
            if (c.after.empty()) ThenPress("OK");  // the warning
            TypeNewPupil(form, "Anna", c.elo);
            // An accepted pupil closes the form, a refused one leaves it open. The list is copied
            // here because the form belongs to ShowUserDialog and may be gone once that returns.
            stayed = form.isVisible();
            listed = form.Names();
            if (stayed) form.btNewCancel->Click();
        });
        const std::string chosen = ShowUserDialog(nullptr, Data(), false);
        if (c.after.empty()) {
            EXPECT_TRUE(stayed) << c.name << ": the dialog stays";
            ASSERT_EQ(shown_.size(), 2u) << c.name;
            EXPECT_EQ(shown_[1].Title, "Warning") << c.name;
            EXPECT_EQ(shown_[1].Message, "Invalid value for ELO (out of range 800-2800)") << c.name;
            EXPECT_EQ(chosen, "") << c.name;
            // A refusal must leave the file as it was, not only the list on the screen.
            EXPECT_EQ(PythonNames(), c.before) << c.name;
            continue;
        }
        EXPECT_FALSE(stayed) << c.name;
        EXPECT_EQ(chosen, "Anna") << c.name;
        EXPECT_EQ(listed, c.after) << c.name;
        EXPECT_EQ(PythonNames(), c.after) << c.name;
    }
}

// Two names are the same when they differ only in case or in a leading "*": "ANNA" clashes with
// the stored "*Anna". The message quotes the name as typed, not as stored.
TEST_F(NavigatorTest, NamesAreRefusedAsTheUsersFileComparesThem) {
    MakeUsers({"Pupil", "*Anna", "Boris"});
    const struct {
        const char* name;
        const char* title;  // of the message; none: accepted
        const char* message;
    } cases[] = {
        {"", "Information", "Edit user's name"},
        {"   ", "Information", "Edit user's name"},
        {"Pupil", "Warning", "User with such name already exists: \"Pupil\""},
        {"pupil", "Warning", "User with such name already exists: \"pupil\""},
        {"ANNA", "Warning", "User with such name already exists: \"ANNA\""},
        {"Vera", nullptr, nullptr},
    };
    Cfg().CurrentUser = "Boris";
    // The form is used without being shown, so FillList is called by hand. Only its message boxes
    // pass through the hook.
    TUserOpenForm form(nullptr, Data());
    form.FillList("Boris");
    for (const auto& c : cases) {
        shown_.clear();
        if (c.title != nullptr) ThenPress("OK");
        // A refused name brings exactly one message and false; an accepted one brings true and no
        // dialog at all.
        EXPECT_EQ(form.ValidateName(c.name), c.title == nullptr) << c.name;
        if (c.title == nullptr) {
            EXPECT_TRUE(shown_.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(shown_.size(), 1u) << c.name;
        EXPECT_EQ(shown_[0].Title, c.title) << c.name;
        EXPECT_EQ(shown_[0].Message, c.message) << c.name;
    }
    // A "*" name cannot be selected; the current pupil's own shows without it.
    EXPECT_EQ(form.Names(), (std::vector<std::string>{"Pupil", "*Anna", "Boris"}));
    EXPECT_EQ(form.SelectedName(), "Boris");
    // SelectName returns true here although the selection stays on Boris, so its result does not
    // tell whether the selection moved; SelectedName does.
    EXPECT_TRUE(form.SelectName("*Anna"));
    EXPECT_EQ(form.SelectedName(), "Boris") << "refused";
    EXPECT_TRUE(form.SelectName("Pupil"));
    EXPECT_EQ(form.SelectedName(), "Pupil");
    // Once Anna is the current pupil, the stored "*Anna" is listed as "Anna" and can be selected.
    Cfg().CurrentUser = "Anna";
    form.FillList("Anna");
    EXPECT_EQ(form.Names(), (std::vector<std::string>{"Pupil", "Anna", "Boris"}));
    EXPECT_EQ(form.SelectedName(), "Anna");
    // The edits take no longer name than the users file keeps.
    EXPECT_EQ(form.edNewUserName->maxLength(), 41);
}

// LettersOutsideCodePage gives an empty string when every letter can be kept, otherwise the
// position, counted from 1, and the code point of each one that cannot.
TEST(PupilNames, LettersOutsideTheCodePageAreNamed) {
    // Positions count whole characters, not QString's 16-bit units. In "Ann" with two U+1F600,
    // each of which takes two units, the second is letter 5; counting units would make it 6.
    const struct {
        const char* Utf8;
        const char* Lost;
    } cases[] = {
        {"Anna", ""},
        {"\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0", ""},  // Cyrillic: the code page's own
        {"\xC3\x96"
         "berg",
         "letter 1 (U+00D6)"},
        {"Ann\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "letter 4 (U+1F600), letter 5 (U+1F600)"},
        {"a?b", ""},  // a question mark of its own is kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(LettersOutsideCodePage(QString::fromUtf8(c.Utf8)), c.Lost) << c.Utf8;
}

// Runs a chain of edits in one open dialog and compares list, file and CurrentUser after each,
// then checks on fresh files that each way of closing writes a changed order.
TEST_F(NavigatorTest, DeleteRenameAndReorderReachTheUsersFile) {
    if (!vqtesting::RequireTool("/usr/bin/python3")) return;
    MakeUsers({"Anna", "Boris", "Vera"});
    Cfg().CurrentUser = "Boris";
    using Names = std::vector<std::string>;
    // The steps depend on each other: each starts with the names and the selection the one before
    // left, so they cannot be reordered or run alone. The list and file columns differ only where
    // a move has not been written yet.
    const struct {
        const char* name;
        std::function<void(NavigatorTest&, TUserOpenForm&)> act;
        Names list;
        Names file;
        std::string current;  // CurrentUser after the step
    } steps[] = {
        {"delete Anna, No",
         [](NavigatorTest& t, TUserOpenForm& f) {
             f.SelectName("Anna");
             // The selection on Anna survives the No, and the next step deletes her without
             // selecting her again.
             t.ThenPress("No");
             f.btDelete->Click();
             EXPECT_EQ(t.shown_.back().Message, "Do you really want to delete user \"Anna\" ?");
             EXPECT_EQ(t.shown_.back().Title, "Confirmation");
         },
         {"Anna", "Boris", "Vera"},
         {"Anna", "Boris", "Vera"},
         "Boris"},
        {"delete Anna, Yes",
         [](NavigatorTest& t, TUserOpenForm& f) {
             t.ThenPress("Yes");
             f.btDelete->Click();
         },
         {"Boris", "Vera"},
         {"Boris", "Vera"},
         "Boris"},
        {"rename to empty",
         [](NavigatorTest& t, TUserOpenForm& f) {
             // Boris stays selected through the following rename steps, none of which selects
             // anyone until the order is changed.
             f.SelectName("Boris");
             t.Then([](vqplatform::TModalDialog& d) {
                 auto& box = dynamic_cast<vqplatform::TInputBoxForm&>(d);
                 EXPECT_EQ(box.windowTitle(), "Edit user's name");
                 EXPECT_EQ(box.Prompt->text(), "Edit user's name");
                 EXPECT_EQ(box.Edit->text(), "Boris");
                 EXPECT_EQ(box.Edit->maxLength(), 41);
                 // A blank name in the box is dropped without a message: no answer is queued for
                 // one, so a message would fail the test. ValidateName, given a blank name
                 // directly, does show one.
                 box.Edit->setText("  ");
                 box.OK->click();
             });
             f.btRenameClick();
         },
         {"Boris", "Vera"},
         {"Boris", "Vera"},
         "Boris"},
        {"rename to another's name",
         [](NavigatorTest& t, TUserOpenForm& f) {
             t.Then([](vqplatform::TModalDialog& d) {
                 auto& box = dynamic_cast<vqplatform::TInputBoxForm&>(d);
                 // Differs from "Vera" only in case, which is enough for the clash.
                 box.Edit->setText("vera");
                 box.OK->click();
             });
             t.ThenPress("OK");
             f.btRenameClick();
             EXPECT_EQ(t.shown_.back().Message, "User with such name already exists: \"vera\"");
         },
         {"Boris", "Vera"},
         {"Boris", "Vera"},
         "Boris"},
        {"rename to letters the file cannot keep",
         [](NavigatorTest& t, TUserOpenForm& f) {
             t.Then([](vqplatform::TModalDialog& d) {
                 auto& box = dynamic_cast<vqplatform::TInputBoxForm&>(d);
                 // The literal is cut after \x96 because a hex escape takes in every hex digit
                 // that follows, and the "b" and "e" of "berg" are hex digits. The space counts as
                 // a letter too: one for U+00D6, four for "berg", one for the space, so U+1F600 is
                 // letter 7.
                 box.Edit->setText(
                     QString::fromUtf8("\xC3\x96"
                                       "berg \xF0\x9F\x98\x80"));
                 box.OK->click();
             });
             t.ThenPress("OK");
             f.btRenameClick();
             EXPECT_EQ(t.shown_.back().Message,
                       "The users file cannot keep these letters of the name: letter 1 (U+00D6), letter 7 "
                       "(U+1F600). Write the name without them.");
         },
         {"Boris", "Vera"},
         {"Boris", "Vera"},
         "Boris"},
        {"rename, Cancel",
         [](NavigatorTest& t, TUserOpenForm& f) {
             t.Then([](vqplatform::TModalDialog& d) {
                 auto& box = dynamic_cast<vqplatform::TInputBoxForm&>(d);
                 box.Edit->setText("Gleb");
                 // Cancel throws the typed name away before any check, so no message follows.
                 box.Cancel->click();
             });
             f.btRenameClick();
         },
         {"Boris", "Vera"},
         {"Boris", "Vera"},
         "Boris"},
        {"rename the current pupil",
         [](NavigatorTest& t, TUserOpenForm& f) {
             t.Then([](vqplatform::TModalDialog& d) {
                 auto& box = dynamic_cast<vqplatform::TInputBoxForm&>(d);
                 // Renaming the current pupil has to change CurrentUser as well, or the
                 // configuration would name a pupil the file no longer holds. The spaces are
                 // trimmed as they are for a new pupil.
                 box.Edit->setText(" Gleb ");
                 box.OK->click();
             });
             f.btRenameClick();
         },
         {"Gleb", "Vera"},
         {"Gleb", "Vera"},
         "Gleb"},
        {"Down moves, the file waits",
         [](NavigatorTest&, TUserOpenForm& f) {
             f.SelectName("Gleb");
             // Up is disabled on the first name and Down on the last. With two names a single move
             // swaps both states.
             EXPECT_FALSE(f.btUp->Enabled);
             EXPECT_TRUE(f.btDown->Enabled);
             // Changes the list only: it now reads Vera, Gleb, while the file still holds Gleb,
             // Vera.
             f.btDown->Click();
             EXPECT_EQ(f.SelectedName(), "Gleb");
             EXPECT_TRUE(f.btUp->Enabled);
             EXPECT_FALSE(f.btDown->Enabled);
         },
         {"Vera", "Gleb"},
         {"Gleb", "Vera"},
         "Gleb"},
        {"Up and Down again",
         [](NavigatorTest&, TUserOpenForm& f) {
             f.SelectName("Vera");
             EXPECT_FALSE(f.btUp->Enabled);
             // Down, Up and Down again carry Vera from first to last, which brings the list back
             // to the order in the file.
             f.btDown->Click();
             f.btUp->Click();
             f.btDown->Click();
         },
         {"Gleb", "Vera"},
         {"Gleb", "Vera"},
         "Gleb"},
        {"delete the rest",
         [](NavigatorTest& t, TUserOpenForm& f) {
             f.SelectName("Gleb");
             t.ThenPress("Yes");
             f.btDelete->Click();
             f.SelectName("Vera");
             t.ThenPress("Yes");
             f.btDelete->Click();
             // With an empty list there is no selection to work on, so only adding remains
             // possible. CurrentUser still says "Gleb", as deleting does not touch it.
             for (const vqviews::TMyBitBtn* b : {f.btDelete, f.btRename, f.btSelect, f.btUp, f.btDown})
                 EXPECT_FALSE(b->Enabled) << b->Widget()->objectName().toStdString();
             EXPECT_TRUE(f.btAdd->Enabled);
         },
         {},
         {},
         "Gleb"},
    };
    // All the steps run inside this one answer, while the dialog is open; the answers they queue
    // serve the boxes opened on top of it.
    Then([&](vqplatform::TModalDialog& d) {
        TUserOpenForm& form = Users(d);
        for (const auto& s : steps) {
            s.act(*this, form);
            EXPECT_EQ(form.Names(), s.list) << s.name;
            EXPECT_EQ(PythonNames(), s.file) << s.name;
            EXPECT_EQ(Cfg().CurrentUser, s.current) << s.name;
        }
        form.btCancel->Click();
    });
    ShowUserDialog(nullptr, Data(), false);

    // The new order is written when the dialog closes, by any way.
    const struct {
        const char* name;
        std::function<void(TUserOpenForm&)> close;
    } closes[] = {
        {"Close", [](TUserOpenForm& f) { f.btCancel->Click(); }},
        {"Select", [](TUserOpenForm& f) { f.btSelect->Click(); }},
        {"Escape", [](TUserOpenForm& f) { vqplatform::PressKey(f, Qt::Key_Escape); }},
        {"frame", [](TUserOpenForm& f) { vqplatform::CloseByFrame(f); }},
    };
    for (const auto& c : closes) {
        MakeUsers({"Anna", "Boris", "Vera"});
        Cfg().CurrentUser = "Vera";
        Then([&](vqplatform::TModalDialog& d) {
            TUserOpenForm& form = Users(d);
            // Vera is selected at opening as the current pupil. The two clicks take her from third
            // place to second and then first, giving Vera, Anna, Boris.
            form.btUp->Click();
            form.btUp->Click();
            // The file must still have the old order here, so the change found after closing was
            // written by the closing.
            EXPECT_EQ(PythonNames(), (Names{"Anna", "Boris", "Vera"})) << c.name;
            c.close(form);
        });
        const std::string chosen = ShowUserDialog(nullptr, Data(), false);
        EXPECT_EQ(PythonNames(), (Names{"Vera", "Anna", "Boris"})) << c.name;
        // Only Select returns a name. The other ways write the order too but return an empty
        // string, meaning that no pupil was chosen.
        EXPECT_EQ(chosen, std::string(c.name) == "Select" ? "Vera" : "") << c.name;
    }
}

// When a write fails, the user gets an error that names the file, and the list must go on showing
// what the file really holds.
TEST_F(NavigatorTest, AUsersFileThatCannotBeWrittenKeepsTheListAsTheFile) {
    using Names = std::vector<std::string>;
    const struct {
        const char* name;
        std::function<void(NavigatorTest&, TUserOpenForm&)> act;
    } cases[] = {
        {"insert",
         [](NavigatorTest& t, TUserOpenForm& f) {
             f.btAdd->Click();
             t.ThenPress("OK");  // the error
             TypeNewPupil(f, "Gleb", "1500");
         }},
        {"delete",
         [](NavigatorTest& t, TUserOpenForm& f) {
             // Two answers in order: Yes to the question, then OK to the error that the failed
             // write brings.
             t.ThenPress("Yes");
             t.ThenPress("OK");
             f.btDelete->Click();
         }},
        {"rename",
         [](NavigatorTest& t, TUserOpenForm& f) {
             t.Then([](vqplatform::TModalDialog& d) {
                 auto& box = dynamic_cast<vqplatform::TInputBoxForm&>(d);
                 box.Edit->setText("Gleb");
                 box.OK->click();
             });
             t.ThenPress("OK");
             f.btRenameClick();
         }},
    };
    for (const auto& c : cases) {
        MakeUsers({"Anna", "Boris"});
        const std::string before = FileBytes();
        Cfg().CurrentUser = "Anna";
        // Set only after MakeUsers, which needs a working writer, and taken back after the dialog
        // so that the next case can build its file.
        Data().User.SetFileWriter(FailingWrite);
        shown_.clear();
        Names listed;
        Then([&](vqplatform::TModalDialog& d) {
            TUserOpenForm& form = Users(d);
            c.act(*this, form);
            listed = form.Names();
            form.btNewCancel->Click();
        });
        ShowUserDialog(nullptr, Data(), false);
        Data().User.SetFileWriter(nullptr);
        // At least the user dialog and the error; deleting and renaming show one more dialog
        // between them.
        ASSERT_GE(shown_.size(), 2u) << c.name;
        EXPECT_EQ(shown_.back().Title, "Error") << c.name;
        EXPECT_NE(shown_.back().Message.find("USERS.DAT"), std::string::npos) << shown_.back().Message;
        EXPECT_EQ(listed, (Names{"Anna", "Boris"})) << c.name;
        // Comparing all the bytes also catches a half-written record, which a comparison of names
        // could miss.
        EXPECT_EQ(FileBytes(), before) << c.name;
        EXPECT_EQ(Cfg().CurrentUser, "Anna") << c.name;
    }
}

TEST_F(NavigatorTest, ADamagedUsersFileIsShownAndLeftAlone) {
    MakeUsers({"Anna"});
    QFile f(QPath("USERS.DAT"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Three extra bytes make the length something other than a multiple of the record size, so the
    // file cannot be divided into whole records.
    f.write("xyz");
    f.close();
    const std::string before = FileBytes();
    ThenPress("OK");
    QWidget main;
    main.show();
    // The single dialog counted below is the error: the navigator does not open, and unlike after
    // Abort the main window stays.
    const TNavigatorResult r = ShowNavigator(&main, Data());
    EXPECT_FALSE(r.Changed);
    EXPECT_TRUE(main.isVisible());
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].Title, "Error");
    EXPECT_NE(shown_[0].Message.find("no whole number"), std::string::npos) << shown_[0].Message;
    EXPECT_EQ(FileBytes(), before);

    // A missing file is made empty, and the first pupil is asked for.
    QFile::remove(QPath("USERS.DAT"));
    shown_.clear();
    ThenPress("Abort");
    // False because Abort gave no pupil, but the empty file has been made by then. Its existence
    // is checked separately, since FileBytes gives "" for an absent file too.
    EXPECT_FALSE(EnsureUsers(&main, Data()));
    EXPECT_TRUE(QFile::exists(QPath("USERS.DAT")));
    EXPECT_EQ(FileBytes(), "");
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].Message, "There are no users. Do you wish to create a new user?");
}

// Course 2's theme tree: two top-level themes with 2 and 21 sub-themes, 25
// nodes in all; node 24 is B21.
void WriteThemeFixture(const std::string& file) {
    // The line after "@@" is the course title that the second label shows; a line with ">" is a
    // sub-theme of the last line without one.
    std::string text = "@@ Play against the computer\r\nTheme A\r\n>A1\r\n>A2\r\nTheme B\r\n";
    // Counting from 0, Theme A, A1, A2 and Theme B are nodes 0 to 3, so Bn is node 3 + n: B20 is
    // node 23 and B21 node 24.
    for (int i = 1; i <= 21; ++i) text += ">B" + std::to_string(i) + "\r\n";
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.c_str());
}

TContentsNode* NodeNamed(TContents& tree, const std::string& text) {
    // Walks the whole tree in the model's order and returns the first match, so the texts looked
    // up should be unique.
    for (TContentsNode* n = tree.Model().First(); n != nullptr; n = tree.Model().Next(n))
        if (n->Text == text) return n;
    ADD_FAILURE() << "no node " << text;
    return nullptr;
}
std::vector<std::string> TopTexts(TContents& tree) {
    std::vector<std::string> texts;
    for (const auto& n : tree.Model().TopNodes()) texts.push_back(n->Text);
    return texts;
}
std::string SelectedText(TContents& tree) {
    // An empty string stands for no selection.
    const TContentsNode* n = tree.Model().Selected();
    return n != nullptr ? n->Text : std::string();
}
std::vector<std::string> Items(const QComboBox& box) {
    std::vector<std::string> items;
    for (int i = 0; i < box.count(); ++i) items.push_back(vqplatform::ToAnsi(box.itemText(i)));
    return items;
}

// Goes through one navigator from its opening to an accepted Practice, and afterwards checks what
// was stored for both courses.
TEST_F(NavigatorTest, ChoosesCourseThemeAndModeOnTheDemoCourse) {
    // Written before Data() starts the configuration, so course 2 is read from the fixture from
    // the start.
    WriteThemeFixture(Path("BASESZ/etalon.CS"));
    TCourseData& data = Data();
    ASSERT_EQ(data.CourseCount(), 2);
    ASSERT_TRUE(data.User.InsertUser(-1, "Anna", true, 1300));
    Cfg().CurrentUser = "Pupil";
    Cfg().CurrentBase = 1;
    Cfg().Mode = 3;
    Cfg().nTheme[0] = 2;
    Cfg().nSubTheme[0] = 0;
    // The index is the course number less one, so this is course 2. Themes count from 1, and
    // sub-theme 0 means the theme itself: 2 and 3 name Theme B's third sub-theme, B3.
    Cfg().nTheme[1] = 2;
    Cfg().nSubTheme[1] = 3;
    const vqplatform::TColor windowText = vqplatform::ColorFromRef(vqplatform::clWindowTextRef);
    QWidget main;
    main.show();
    Then([&](vqplatform::TModalDialog& d) {
        TNavigatorForm& nav = Navigator(d);
        EXPECT_EQ(nav.HelpContext, 1019);
        EXPECT_EQ(Items(*nav.cbUser), (std::vector<std::string>{"Pupil", "Anna"}));
        EXPECT_EQ(nav.cbUser->currentIndex(), 0);
        EXPECT_EQ(nav.UserText(), "Pupil");
        // Two course bases: labels 1 and 2 with the course titles.
        const bool visible[] = {true, true, false, false, false};
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(nav.lblCourse[i]->Widget()->isVisible(), visible[i]) << "label " << i + 1;
        EXPECT_EQ(nav.lblCourse1->Caption, "Demo course");
        EXPECT_EQ(nav.lblCourse2->Caption, "Play against the computer");
        EXPECT_EQ(nav.lblCourse1->Font.Color, vqplatform::clRed);
        EXPECT_EQ(nav.lblCourse2->Font.Color, windowText);
        EXPECT_TRUE(nav.btStudy->Widget()->isVisible());
        // Course 1's themes, theme 2 selected.
        EXPECT_EQ(TopTexts(*nav.Contents1), (std::vector<std::string>{"Endgame basics", "Mates"}));
        EXPECT_EQ(SelectedText(*nav.Contents1), "Mates");
        // Moves the choice of course 1 from theme 2 to theme 1, so the checks after the switch can
        // tell a newly stored choice from the old one.
        nav.Contents1->setCurrentItem(nav.Contents1->ItemOf(NodeNamed(*nav.Contents1, "Endgame basics")));

        // Course 2: course 1's choice is stored; its themes, its stored sub-theme.
        nav.lblCourse2->MouseUp(vqplatform::TMouseButton::mbLeft, {}, 5, 5);
        EXPECT_EQ(Cfg().nTheme[0], 1);
        EXPECT_EQ(Cfg().nSubTheme[0], 0);
        EXPECT_EQ(nav.CourseShown, 2);
        EXPECT_EQ(nav.lblCourse2->Font.Color, vqplatform::clRed);
        EXPECT_EQ(nav.lblCourse1->Font.Color, windowText);
        EXPECT_FALSE(nav.btStudy->Widget()->isVisible()) << "Study is course 1's only";
        EXPECT_EQ(TopTexts(*nav.Contents1), (std::vector<std::string>{"Theme A", "Theme B"}));
        EXPECT_EQ(SelectedText(*nav.Contents1), "B3");
        EXPECT_TRUE(nav.Contents1->Model().TopNodes()[1]->Expanded);
        EXPECT_FALSE(nav.Contents1->Model().TopNodes()[0]->Expanded);

        // The 25th node has no Study and no Test.
        const struct {
            // B21 comes twice with B20 between, to show that the buttons are switched on again as
            // well as off.
            const char* node;
            bool enabled;
        } nodes[] = {{"B21", false}, {"B20", true}, {"B21", false}, {"A1", true}};
        for (const auto& n : nodes) {
            nav.Contents1->setCurrentItem(nav.Contents1->ItemOf(NodeNamed(*nav.Contents1, n.node)));
            EXPECT_EQ(nav.btStudy->Enabled, n.enabled) << n.node;
            EXPECT_EQ(nav.btTest->Enabled, n.enabled) << n.node;
            EXPECT_TRUE(nav.BtPractice->Enabled) << n.node;
        }
        // B20 is the choice that Practice stores: the theme 2 and sub-theme 20 checked after the
        // navigator has closed.
        nav.Contents1->setCurrentItem(nav.Contents1->ItemOf(NodeNamed(*nav.Contents1, "B20")));

        // A double click on the form shows the About box.
        Then([](vqplatform::TModalDialog& about) {
            EXPECT_NE(dynamic_cast<vqviews::TdlgAbout*>(&about), nullptr);
            about.done(1);
        });
        // sendEvent delivers the click directly and returns after the handler, so the About box
        // has opened and been answered before the next line.
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(300, 10), QPointF(300, 10), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(nav.Background.Widget(), &click);

        // A typed name not in the list: the error, and the navigator stays.
        nav.cbUser->setEditText("Xyz");
        // Practice checks the typed name before it accepts, so the click opens the error and
        // leaves Accepted at 0. Choosing Anna from the list then lets the same button through.
        ThenPress("OK");
        nav.BtPractice->Click();
        EXPECT_EQ(shown_.back().Title, "Error");
        EXPECT_EQ(shown_.back().Message, "There is no user with such name \"Xyz\"");
        EXPECT_TRUE(nav.isVisible());
        EXPECT_EQ(nav.Accepted, 0);
        nav.cbUser->setCurrentIndex(1);
        nav.BtPractice->Click();
    });
    const TNavigatorResult r = ShowNavigator(&main, data);
    // Changed reports that a mode was accepted, Refresh that the pupil is now another one.
    EXPECT_TRUE(r.Changed);
    EXPECT_TRUE(r.Refresh) << "Pupil became Anna";
    EXPECT_EQ(Cfg().Mode, 3);
    EXPECT_EQ(Cfg().CurrentBase, 2);
    EXPECT_EQ(CourseCfg->CourseTitle, "Play against the computer");
    EXPECT_EQ(Cfg().CurrentUser, "Anna");
    EXPECT_EQ(Cfg().nTheme[1], 2);
    EXPECT_EQ(Cfg().nSubTheme[1], 20);
    EXPECT_EQ(Cfg().nTheme[0], 1) << "course 1's stored choice stays";
    EXPECT_FALSE(CourseCfg->FullContents);
}

// Sets the stored theme and sub-theme of course 2 and checks which node a newly opened navigator
// selects and which top-level theme it expands.
TEST_F(NavigatorTest, RestoreSelectionOpensTheSavedTheme) {
    WriteThemeFixture(Path("BASESZ/etalon.CS"));
    TCourseData& data = Data();
    // The last case stores sub-theme 30 where Theme B has only 21, and the selection falls back to
    // the theme. The chosen theme is expanded even when it is itself selected.
    const struct {
        int mode;
        int theme;
        int subTheme;
        const char* selected;
        bool aExpanded;
        bool bExpanded;
    } cases[] = {
        {3, 1, 0, "Theme A", true, false}, {3, 1, 2, "A2", true, false}, {3, 2, 21, "B21", false, true},
        {2, 2, 0, "Theme B", false, true}, {2, 1, 1, "A1", true, false}, {5, 2, 30, "Theme B", false, true},
    };
    Cfg().CurrentBase = 2;
    for (const auto& c : cases) {
        Cfg().Mode = static_cast<std::uint8_t>(c.mode);
        Cfg().nTheme[1] = c.theme;
        Cfg().nSubTheme[1] = c.subTheme;
        TNavigatorForm nav(nullptr, data);
        // FormShow is called directly, so the form is filled as at opening without becoming a
        // modal dialog that needs an answer.
        nav.FormShow();
        const std::string name =
            std::to_string(c.mode) + "/" + std::to_string(c.theme) + "/" + std::to_string(c.subTheme);
        EXPECT_EQ(SelectedText(*nav.Contents1), c.selected) << name;
        EXPECT_EQ(nav.Contents1->Model().TopNodes()[0]->Expanded, c.aExpanded) << name;
        EXPECT_EQ(nav.Contents1->Model().TopNodes()[1]->Expanded, c.bExpanded) << name;
        // The tree keeps its selection both in the model and in the widget's current item;
        // restoring must set the two together.
        EXPECT_EQ(nav.Contents1->currentItem(), nav.Contents1->ItemOf(nav.Contents1->Model().Selected()))
            << name;
    }
}

// Whether a mode was accepted and whether the pupil changed are independent results: Study by the
// same pupil gives only the first, Cancel with an unknown name at opening only the second.
TEST_F(NavigatorTest, ModesAcceptAndTheUserChangeIsExact) {
    TCourseData& data = Data();
    ASSERT_TRUE(data.User.InsertUser(-1, "Anna", true, 1300));
    const struct {
        const char* name;
        const char* user;  // CurrentUser at opening
        std::function<void(TNavigatorForm&)> act;
        bool accepted;
        bool changed;
        int mode;
        const char* current;  // CurrentUser after
    } cases[] = {
        {"Cancel", "Pupil", [](TNavigatorForm& n) { n.btCancel->Click(); }, false, false, 3, "Pupil"},
        {"Escape", "Pupil", [](TNavigatorForm& n) { vqplatform::PressKey(n, Qt::Key_Escape); }, false, false,
         3, "Pupil"},
        {"Study", "Pupil", [](TNavigatorForm& n) { n.btStudy->Click(); }, true, false, 2, "Pupil"},
        {"Practice", "Pupil", [](TNavigatorForm& n) { n.BtPractice->Click(); }, true, false, 3, "Pupil"},
        {"Test, Anna", "Pupil",
         [](TNavigatorForm& n) {
             n.cbUser->setCurrentIndex(1);
             n.btTest->Click();
         },
         true, true, 5, "Anna"},
        {"hidden one-letter Test", "Pupil", [](TNavigatorForm& n) { n.btTest1->Click(); }, true, false, 5,
         "Pupil"},
        // A pupil's change disables Cancel, and Escape with it.
        {"typed, Escape, Practice", "Pupil",
         [](TNavigatorForm& n) {
             n.cbUser->lineEdit()->setText("Ann");
             // QLineEdit emits textEdited for typing but not for setText, so the signal is sent by
             // hand to make the change look like the user's.
             emit n.cbUser->lineEdit()->textEdited("Ann");
             EXPECT_FALSE(n.btCancel->Enabled);
             // Escape goes the way of Cancel, which is disabled by now, so the navigator must stay
             // open.
             vqplatform::PressKey(n, Qt::Key_Escape);
             EXPECT_TRUE(n.isVisible());
             n.cbUser->setCurrentIndex(1);
             n.BtPractice->Click();
         },
         true, true, 3, "Anna"},
        // The name at opening differs from the file's only in case: the
        // first entry is chosen, and that counts as a change.
        {"case differs, Cancel", "pupil", [](TNavigatorForm& n) { n.btCancel->Click(); }, false, true, 3,
         "Pupil"},
        {"unknown, Cancel", "Nobody", [](TNavigatorForm& n) { n.btCancel->Click(); }, false, true, 3,
         "Pupil"},
    };
    for (const auto& c : cases) {
        // Both values are set again for each case, because the case before may have changed them.
        Cfg().CurrentUser = c.user;
        Cfg().Mode = 3;
        Then([&](vqplatform::TModalDialog& d) { c.act(Navigator(d)); });
        const TNavigatorResult r = ShowNavigator(nullptr, data);
        EXPECT_EQ(r.Changed, c.accepted) << c.name;
        EXPECT_EQ(r.Refresh, c.changed) << c.name;
        EXPECT_EQ(Cfg().Mode, c.mode) << c.name;
        EXPECT_EQ(Cfg().CurrentUser, c.current) << c.name;
    }
}

// Opens the user dialog twice from one navigator: first to choose another pupil, then to delete
// them all.
TEST_F(NavigatorTest, TheListOfUsersChangesThePupil) {
    TCourseData& data = Data();
    ASSERT_TRUE(data.User.InsertUser(-1, "Anna", true, 1300));
    Cfg().CurrentUser = "Pupil";
    Then([&](vqplatform::TModalDialog& d) {
        TNavigatorForm& nav = Navigator(d);
        // Queued before btUsers is clicked, since the user dialog runs and closes within that
        // click.
        Then([](vqplatform::TModalDialog& u) {
            TUserOpenForm& users = Users(u);
            users.SelectName("Anna");
            users.btSelect->Click();
        });
        nav.btUsers->Click();
        EXPECT_FALSE(nav.btCancel->Enabled);
        // The choice takes effect at once, without waiting for the navigator to be accepted, which
        // fits with Cancel being disabled.
        EXPECT_EQ(Cfg().CurrentUser, "Anna");
        EXPECT_EQ(nav.cbUser->currentIndex(), 1);
        EXPECT_EQ(nav.UserText(), "Anna");
        // Every pupil deleted, then Abort: the main window and the navigator close.
        Then([&](vqplatform::TModalDialog& u) {
            TUserOpenForm& users = Users(u);
            for (const char* name : {"Pupil", "Anna"}) {
                users.SelectName(name);
                ThenPress("Yes");
                users.btDelete->Click();
            }
            // Meant for the question about a first pupil, which comes when the dialog is left with
            // an empty list, after both deletions have used up their answers.
            ThenPress("Abort");
            users.btCancel->Click();
        });
        nav.btUsers->Click();
    });
    QWidget main;
    main.show();
    const TNavigatorResult r = ShowNavigator(&main, data);
    EXPECT_FALSE(r.Changed);
    EXPECT_FALSE(main.isVisible());
}

// Runs the whole program: the first activation opens the navigator, and the choice made there must
// reach the main window's course, page, theme tree and caption.
TEST_F(NavigatorTest, TheMainWindowLoadsTheChosenCourse) {
    TProgramStart start;
    start.ProgramFile = Path("school");
    start.DesktopWidth = 1280;
    start.Opener = ClientCourseBaseOpener();
    program_ = std::make_unique<TSchoolProgram>(std::move(start));
    started_ = false;  // the program shuts the configuration down
    TMainForm& form = program_->MainForm();
    // Must be installed before FormActivate, because that first activation is what opens the
    // navigator.
    InstallNavigator(form);
    Then([](vqplatform::TModalDialog& d) {
        TNavigatorForm& nav = Navigator(d);
        nav.lblCourse2->MouseUp(vqplatform::TMouseButton::mbLeft, {}, 5, 5);
        nav.BtPractice->Click();
    });
    // Ends the splash screen by firing its timer now instead of waiting for it; there may be none.
    if (vqviews::TdlgAbout* splash = vqviews::SplashScreen()) splash->Timer1.Fire();
    form.FormActivate();
    EXPECT_EQ(form.LoadedCourse, 2);
    EXPECT_EQ(form.ActivePage(), "Practice");
    EXPECT_EQ(TopTexts(*form.ContentsPractice),
              (std::vector<std::string>{"Queen and king", "Rook and king", "Your own position"}));
    const std::string caption = form.windowTitle().toStdString();
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // caption and leaves what follows it open.
    EXPECT_EQ(caption.rfind("Play against the computer [User: Pupil] ", 0), 0u) << caption;
}

TEST_F(NavigatorTest, TheMainWindowShowsADamagedUsersFileAndWritesNothing) {
    QFile f(QPath("USERS.DAT"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    // The file is damaged before the program starts, so the program never sees a good one.
    f.write("xyz");
    f.close();
    const std::string before = FileBytes();
    TProgramStart start;
    start.ProgramFile = Path("school");
    start.DesktopWidth = 1280;
    start.Opener = ClientCourseBaseOpener();
    program_ = std::make_unique<TSchoolProgram>(std::move(start));
    TMainForm& form = program_->MainForm();
    InstallNavigator(form);
    std::vector<std::string> messages;
    // Replaces the fixture's hook, so no answers are queued here; every dialog is noted and
    // confirmed. It refers to the local vector, so it must not be called after the test body has
    // ended.
    vqplatform::SetModalDialogHook([&messages](vqplatform::TModalDialog& d) {
        // Two kinds of message window can appear, with their text in labels of different names. A
        // dialog with neither is noted by its title, so it still counts.
        const auto* label = d.findChild<QLabel*>("Lbl1");
        if (label == nullptr) label = d.findChild<QLabel*>("Message");
        messages.push_back(label != nullptr ? vqplatform::ToAnsi(label->text())
                                            : d.windowTitle().toStdString());
        // Presses whichever of the two confirming buttons the dialog has; done(2) closes one that
        // has neither.
        for (const char* name : {"BtOk", "OK"})
            if (ClickCourseButton(d, name)) return;
        d.done(2);
    });
    if (vqviews::TdlgAbout* splash = vqviews::SplashScreen()) splash->Timer1.Fire();
    form.FormActivate();
    form.btNavigator.Click();
    // Closes the program inside the test, so that its saving at closing meets the damaged file
    // while messages can still be collected.
    program_.reset();
    // Told once, when the pupil's record is read at the first activation:
    // saving and the navigator, at the first activation and at the button,
    // and saving at closing meet the same fault and tell it no more.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("the results of this session are not saved"), std::string::npos)
        << messages[0];
    for (const std::string& m : messages) EXPECT_NE(m.find("no whole number"), std::string::npos) << m;
    EXPECT_EQ(FileBytes(), before);
}

// Adds a test record to the main window's own pupil and checks that the results window shows that
// pupil's name and the success of that test.
TEST_F(NavigatorTest, TheMainWindowShowsItsPupilsTestResults) {
    TProgramStart start;
    start.ProgramFile = Path("school");
    start.DesktopWidth = 1280;
    start.Opener = ClientCourseBaseOpener();
    program_ = std::make_unique<TSchoolProgram>(std::move(start));
    TMainForm& form = program_->MainForm();
    InstallCourseWindows(form);
    // The first activation opens the navigator here as well; Practice accepts it and keeps the
    // pupil as he is.
    Then([](vqplatform::TModalDialog& d) { Navigator(d).BtPractice->Click(); });
    if (vqviews::TdlgAbout* splash = vqviews::SplashScreen()) splash->Timer1.Fire();
    form.FormActivate();
    form.CourseUser1.CurrentTest = {0, 1, 0, 1000, 2000, 6, 12, 50, 1500};
    form.CourseUser1.AppendTestRecord();
    std::string caption, success;
    // Caption and success are copied out while the window is open, since it closes before
    // ShowTestResults returns.
    Then([&](vqplatform::TModalDialog& d) {
        auto& results = dynamic_cast<TTestResultForm&>(d);
        caption = results.windowTitle().toStdString();
        success = results.Shown.Success;
        results.btOK->Click();
    });
    form.Hooks.ShowTestResults();
    EXPECT_EQ(caption, "User: Pupil -  Test results ");
    EXPECT_EQ(success, "50%");
}

}  // namespace
}  // namespace vqschool
