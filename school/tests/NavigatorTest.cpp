// The navigator and the user dialog on a private copy of the demo course:
// the first pupil, inserting, naming, deleting, renaming and reordering
// pupils (the users file read back by Python's struct after each step), a
// users file that cannot be written, choosing course, theme and mode, and
// the main window's reaction. Modal dialogs answer through the hook.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/TDatabaseClient.h"
#include "platform/AnsiText.h"
#include "platform/TApplication.h"
#include "platform/TInputBox.h"
#include "school/MyMessag.h"
#include "school/TMainForm.h"
#include "school/TNavigatorForm.h"
#include "school/TSchoolProgram.h"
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
    int HelpContext = 0;
};

long FailingWrite(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

class NavigatorTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const QString from = vqplatform::ProgramFolder();
        for (const char* name : {"school.INI", "USERS.DAT"})
            ASSERT_TRUE(QFile::copy(from + "/" + name, QPath(name))) << name;
        ASSERT_TRUE(QDir(folder_.path()).mkdir("BASESZ"));
        QDir bases(from + "/BASESZ");
        for (const QString& f : bases.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(bases.filePath(f), QPath("BASESZ/" + f.toStdString())));
        vqplatform::SetModalDialogHook([this](vqplatform::TModalDialog& dialog) {
            TShown shown{dialog.windowTitle().toStdString(), {}, dialog.HelpContext};
            if (auto* label = dialog.findChild<QLabel*>("Message"))
                shown.Message = vqplatform::ToAnsi(label->text());
            shown_.push_back(shown);
            if (answers_.empty()) {
                ADD_FAILURE() << "unexpected dialog " << shown.Title << ": " << shown.Message;
                dialog.done(2);
                return;
            }
            Answer a = std::move(answers_.front());
            answers_.pop_front();
            a(dialog);
        });
    }
    void TearDown() override {
        program_.reset();
        data_.reset();
        if (started_) CourseShutdown();
        vqplatform::SetModalDialogHook({});
        EXPECT_TRUE(answers_.empty()) << answers_.size() << " answers left";
    }

    std::string Path(const std::string& name) const { return folder_.path().toStdString() + "/" + name; }
    QString QPath(const std::string& name) const { return QString::fromStdString(Path(name)); }

    // The configuration and the course data module, without windows.
    TCourseData& Data() {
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
    TCourseUserCfg& Cfg() { return CourseCfg->CurrentConfig; }

    // The users file made anew with these pupils (rating 1200 each).
    void MakeUsers(const std::vector<std::string>& names) {
        TCourseData& data = Data();
        QFile::remove(QPath("USERS.DAT"));
        QFile f(QPath("USERS.DAT"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        for (const std::string& n : names) ASSERT_TRUE(data.User.InsertUser(-1, n, true, 1200)) << n;
    }
    std::string FileBytes() const {
        QFile f(QPath("USERS.DAT"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    // The names of USERS.DAT as Python's struct reads them (records of
    // 42 + 164 + 10 T bytes, the name a length byte and its characters).
    std::vector<std::string> PythonNames() {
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
        int code = -1;
        const std::string out = vqtesting::Capture(
            {"/usr/bin/python3", "-c", script, Path("USERS.DAT"), std::to_string(Data().TotalGames())},
            &code);
        EXPECT_EQ(code, 0);
        std::vector<std::string> names;
        std::size_t start = 0;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            names.push_back(out.substr(start, end - start));
        return names;
    }

    void Then(Answer a) { answers_.push_back(std::move(a)); }
    // A message dialog is answered with its button of that name.
    void ThenPress(const char* button) {
        Then([button](vqplatform::TModalDialog& d) {
            EXPECT_TRUE(vqplatform::ClickNamed(d, button)) << button;
        });
    }

    QTemporaryDir folder_;
    std::unique_ptr<TCourseData> data_;
    std::unique_ptr<TSchoolProgram> program_;
    bool started_ = false;
    std::deque<Answer> answers_;
    std::vector<TShown> shown_;
    vqclient::TDatabaseClient client_;
};

TUserOpenForm& Users(vqplatform::TModalDialog& d) {
    return dynamic_cast<TUserOpenForm&>(d);
}
TNavigatorForm& Navigator(vqplatform::TModalDialog& d) {
    return dynamic_cast<TNavigatorForm&>(d);
}

// Types a new pupil into the new-pupil panel and presses OK.
void TypeNewPupil(TUserOpenForm& form, const char* name, const char* elo) {
    form.edNewUserName->setText(name);
    form.edELO->setText(elo);
    form.btNewOK->Click();
}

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
        Cfg().CurrentBase = 2;
        Cfg().Mode = 3;
        Cfg().nTheme[0] = 4;
        Cfg().nSubTheme[0] = 2;
        shown_.clear();
        QWidget main;
        main.show();
        ThenPress(c.button);
        if (c.ok) {
            Then([](vqplatform::TModalDialog& d) {
                TUserOpenForm& form = Users(d);
                EXPECT_TRUE(form.pnlNewUser->Widget()->isVisible());
                EXPECT_FALSE(form.pnlButtons->Widget()->isVisible());
                EXPECT_FALSE(form.tvUserList->isEnabled());
                TypeNewPupil(form, "  Anna ", "1500");
            });
            // The navigator itself: Cancel.
            Then([](vqplatform::TModalDialog& d) { Navigator(d).btCancel->Click(); });
        }
        const TNavigatorResult r = ShowNavigator(&main, Data());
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
        TCourseUser pupil;
        pupil.SetUsersFile(Path("USERS.DAT"));
        pupil.SetTotalGames(static_cast<std::uint16_t>(Data().TotalGames()));
        pupil.SetupArrays();
        pupil.SetUserName("Anna");
        EXPECT_EQ(pupil.Rating, 1500);
    }
}

TEST_F(NavigatorTest, ANewPupilGoesAfterTheSelectionAndTheRatingIsChecked) {
    if (!vqtesting::RequireTool("/usr/bin/python3")) return;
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
        Cfg().CurrentUser = c.selected != nullptr ? c.selected : "nobody";
        shown_.clear();
        std::vector<std::string> listed;
        bool stayed = false;
        Then([&](vqplatform::TModalDialog& d) {
            TUserOpenForm& form = Users(d);
            EXPECT_EQ(form.SelectedName(), c.selected != nullptr ? c.selected : "") << c.name;
            form.btAdd->Click();
            if (c.after.empty()) ThenPress("OK");  // the warning
            TypeNewPupil(form, "Anna", c.elo);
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
            EXPECT_EQ(PythonNames(), c.before) << c.name;
            continue;
        }
        EXPECT_FALSE(stayed) << c.name;
        EXPECT_EQ(chosen, "Anna") << c.name;
        EXPECT_EQ(listed, c.after) << c.name;
        EXPECT_EQ(PythonNames(), c.after) << c.name;
    }
}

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
    TUserOpenForm form(nullptr, Data());
    form.FillList("Boris");
    for (const auto& c : cases) {
        shown_.clear();
        if (c.title != nullptr) ThenPress("OK");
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
    EXPECT_TRUE(form.SelectName("*Anna"));
    EXPECT_EQ(form.SelectedName(), "Boris") << "refused";
    EXPECT_TRUE(form.SelectName("Pupil"));
    EXPECT_EQ(form.SelectedName(), "Pupil");
    Cfg().CurrentUser = "Anna";
    form.FillList("Anna");
    EXPECT_EQ(form.Names(), (std::vector<std::string>{"Pupil", "Anna", "Boris"}));
    EXPECT_EQ(form.SelectedName(), "Anna");
    // The edits take no longer name than the users file keeps.
    EXPECT_EQ(form.edNewUserName->maxLength(), 41);
}

TEST_F(NavigatorTest, DeleteRenameAndReorderReachTheUsersFile) {
    if (!vqtesting::RequireTool("/usr/bin/python3")) return;
    MakeUsers({"Anna", "Boris", "Vera"});
    Cfg().CurrentUser = "Boris";
    using Names = std::vector<std::string>;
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
             f.SelectName("Boris");
             t.Then([](vqplatform::TModalDialog& d) {
                 auto& box = dynamic_cast<vqplatform::TInputBoxForm&>(d);
                 EXPECT_EQ(box.windowTitle(), "Edit user's name");
                 EXPECT_EQ(box.Prompt->text(), "Edit user's name");
                 EXPECT_EQ(box.Edit->text(), "Boris");
                 EXPECT_EQ(box.Edit->maxLength(), 41);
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
        {"rename, Cancel",
         [](NavigatorTest& t, TUserOpenForm& f) {
             t.Then([](vqplatform::TModalDialog& d) {
                 auto& box = dynamic_cast<vqplatform::TInputBoxForm&>(d);
                 box.Edit->setText("Gleb");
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
             EXPECT_FALSE(f.btUp->Enabled);
             EXPECT_TRUE(f.btDown->Enabled);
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
             for (const vqviews::TMyBitBtn* b : {f.btDelete, f.btRename, f.btSelect, f.btUp, f.btDown})
                 EXPECT_FALSE(b->Enabled) << b->Widget()->objectName().toStdString();
             EXPECT_TRUE(f.btAdd->Enabled);
         },
         {},
         {},
         "Gleb"},
    };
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
            form.btUp->Click();
            form.btUp->Click();
            EXPECT_EQ(PythonNames(), (Names{"Anna", "Boris", "Vera"})) << c.name;
            c.close(form);
        });
        const std::string chosen = ShowUserDialog(nullptr, Data(), false);
        EXPECT_EQ(PythonNames(), (Names{"Vera", "Anna", "Boris"})) << c.name;
        EXPECT_EQ(chosen, std::string(c.name) == "Select" ? "Vera" : "") << c.name;
    }
}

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
        ASSERT_GE(shown_.size(), 2u) << c.name;
        EXPECT_EQ(shown_.back().Title, "Error") << c.name;
        EXPECT_NE(shown_.back().Message.find("USERS.DAT"), std::string::npos) << shown_.back().Message;
        EXPECT_EQ(listed, (Names{"Anna", "Boris"})) << c.name;
        EXPECT_EQ(FileBytes(), before) << c.name;
        EXPECT_EQ(Cfg().CurrentUser, "Anna") << c.name;
    }
}

TEST_F(NavigatorTest, ADamagedUsersFileIsShownAndLeftAlone) {
    MakeUsers({"Anna"});
    QFile f(QPath("USERS.DAT"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("xyz");
    f.close();
    const std::string before = FileBytes();
    ThenPress("OK");
    QWidget main;
    main.show();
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
    EXPECT_FALSE(EnsureUsers(&main, Data()));
    EXPECT_TRUE(QFile::exists(QPath("USERS.DAT")));
    EXPECT_EQ(FileBytes(), "");
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].Message, "There are no users. Do you wish to create a new user?");
}

}  // namespace
}  // namespace vqschool
