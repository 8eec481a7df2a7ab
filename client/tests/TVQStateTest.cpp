// The application state: its settings tree, date order, release and the
// temporary files it clears.
#include "client/TVQState.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "client/ClientFields.h"
#include "client/TClientHooks.h"
#include "client/TDatabaseClient.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

namespace vqclient {
namespace {

// Each test builds its TVQState on program_, a path in the test's own folder. The tests create no
// file there: the state uses the path for its folder, for the name of the INI file and for the
// registered file types.
class TVQStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // File types are registered below the test's own folder.
        const char* old = std::getenv("XDG_DATA_HOME");
        // The value is copied at once because setenv may invalidate the pointer that getenv
        // returned.
        oldXdg_ = old ? old : "";
        // Remembers whether the variable was set at all, since an unset and an empty variable
        // would both leave oldXdg_ empty but must be restored differently.
        hadXdg_ = old != nullptr;
        ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
        program_ = folder_ / "school";
    }
    void TearDown() override {
        if (hadXdg_)
            ::setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        // Building a state changes the date format of the whole process, so it is put back here or
        // later tests would inherit it.
        SetDateFormat({});
    }

    vqtesting::TempFolder folder_{"vq-state"};
    TDatabaseClient client_;
    std::string program_;
    std::string oldXdg_;
    bool hadXdg_ = false;
};

TEST_F(TVQStateTest, SettingsTreeOfVersion55Only) {
    struct Case {
        const char* Name;
        const char* File;
        const char* Text;
        bool Kept;  // the file's entries stay
    };
    // A tree is kept when it carries DesktopVersion 55 as a typed entry. In the other cases the
    // old entries are dropped and the tree is left with a new DesktopVersion of 55 alone.
    const Case cases[] = {
        {"version 54", "school.ini", "DesktopVersion,0=54\r\nOther,0=1\r\n[ENDSECTION]\r\n", false},
        {"version 55", "school.ini", "DesktopVersion,0=55\r\nOther,0=1\r\n[ENDSECTION]\r\n", true},
        {"found ignoring case", "SCHOOL.INI", "DesktopVersion,0=55\r\nOther,0=1\r\n", true},
        {"a course INI of the same name", "school.ini", "[Course]\r\nOther=1\r\n", false},
        {"no version", "school.ini", "Other,0=1\r\n", false},
    };
    // Each round deletes its file at the end; otherwise school.ini and SCHOOL.INI would lie side
    // by side and both match.
    for (const Case& c : cases) {
        const std::string path = folder_ / c.File;
        ASSERT_TRUE(vqtesting::WriteText(path, c.Text));
        {
            // The state is destroyed at the end of this block, before the file is compared, so a
            // write from the destructor would be noticed as well.
            TVQState state(program_, "%m/%d/%y");
            EXPECT_EQ(state.SettingsFile(), path) << c.Name;
            const TEntry& root = state.Settings->Root();
            EXPECT_EQ(root.Find("DesktopVersion", ekInteger, true)->IntValue, 55) << c.Name;
            EXPECT_EQ(root.FindName("Other") != nullptr, c.Kept) << c.Name;
            if (!c.Kept) {
                // A first entry without a next one proves that nothing of the file survived, not
                // just that Other is gone.
                EXPECT_EQ(root.FirstChild()->Next(), nullptr) << c.Name;
            }
        }
        // The tree is not written back.
        EXPECT_EQ(vqtesting::ReadText(path), c.Text) << c.Name;
        ::unlink(path.c_str());
    }
    // All INI files have been deleted by now: without one the file name is empty, but the tree
    // still exists and starts with its version entry.
    const TVQState none(program_, "");
    EXPECT_EQ(none.SettingsFile(), "");
    EXPECT_EQ(none.Settings->Root().FirstChild()->Name, "DesktopVersion");
}

TEST_F(TVQStateTest, DateOrderAndFormat) {
    struct Case {
        const char* Format;
        int Order;
        char Separator;
    };
    // Order 2 is day first, 1 is year first and 0 is month first. An empty format falls back to 0
    // and '/', and letters without percent signs are read too: dd/MM/yyyy gives 2.
    const Case cases[] = {{"%d.%m.%Y", 2, '.'}, {"%Y-%m-%d", 1, '-'}, {"%m/%d/%y", 0, '/'},
                          {"", 0, '/'},         {"%e %b %Y", 1, ' '}, {"dd/MM/yyyy", 2, '/'}};
    for (const Case& c : cases) {
        EXPECT_EQ(DateOrderFromFormat(c.Format), c.Order) << c.Format;
        EXPECT_EQ(DateSeparatorFromFormat(c.Format), c.Separator) << c.Format;
    }
    // Building the state stores the order in the object and also sets the shared date format,
    // separator included.
    const TVQState state(program_, "%d.%m.%Y");
    EXPECT_EQ(state.DateOrder, 2);
    EXPECT_EQ(DateFormat().Order, 2);
    EXPECT_EQ(DateFormat().Separator, '.');
}

TEST_F(TVQStateTest, TemporaryFilesGoAtStartAndEnd) {
    // ASSERT_TRUE leaves just the lambda when it fails, not the test, and requires that the lambda
    // returns void.
    const auto touch = [](const std::string& path) { ASSERT_TRUE(vqtesting::WriteText(path, "x")); };
    // lstat looks at the entry itself, so a symbolic link would count as present even if its
    // target were gone.
    const auto exists = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    };
    ::mkdir((folder_ / "sub").c_str(), 0700);
    ::mkdir((folder_ / "vqt2.TMP").c_str(), 0700);
    // The names that go start with vqt and end in .tmp, in any case. A folder with such a name
    // stays, files in subfolders are not searched, and other.TMP lacks the prefix.
    touch(folder_ / "vqt1.TMP");
    touch(folder_ / "VQTx.tmp");
    touch(folder_ / "sub/vqt3.TMP");
    touch(folder_ / "other.TMP");
    // The optional lets the test choose when the destructor runs and check the folder afterwards.
    // The state is built in place, so its address is the one Global() must return.
    std::optional<TVQState> state(std::in_place, program_, "");
    EXPECT_FALSE(exists(folder_ / "vqt1.TMP"));
    EXPECT_FALSE(exists(folder_ / "VQTx.tmp"));
    EXPECT_TRUE(exists(folder_ / "sub/vqt3.TMP"));
    EXPECT_TRUE(exists(folder_ / "vqt2.TMP"));
    EXPECT_TRUE(exists(folder_ / "other.TMP"));
    EXPECT_EQ(TVQState::Global(), &*state);
    EXPECT_FALSE(state->Closing);

    touch(folder_ / "vqt4.tmp");
    state->Closing = true;
    state->Release();
    EXPECT_TRUE(state->Released);
    EXPECT_FALSE(exists(folder_ / "vqt4.tmp"));
    // Release also drops the records, so code running after it must not use these pointers without
    // a check.
    EXPECT_EQ(state->Settings, nullptr);
    EXPECT_EQ(state->GlobalOptions, nullptr);
    EXPECT_EQ(state->ProgramsList, nullptr);
    // Released once: the second release (the destructor) does nothing.
    touch(folder_ / "vqt5.tmp");
    // Runs the destructor. vqt5.tmp was made after Release, so its survival shows that the
    // clearing was not done a second time.
    state.reset();
    EXPECT_TRUE(exists(folder_ / "vqt5.tmp"));
    EXPECT_TRUE(exists(folder_ / "sub/vqt3.TMP"));
    EXPECT_EQ(TVQState::Global(), nullptr);
}

TEST_F(TVQStateTest, MakesTheRecordsAndCallsTheHooks) {
    int cursors = 0;
    // The hooks must be in place before the state is built, because its constructor is what calls
    // them.
    ClientHooks().RegisterPieceCursors = [&] { ++cursors; };
    ClientHooks().ScreenHeight = [] { return 769; };
    const TVQState state(program_, "");
    // Hooks are shared by the process and this one refers to the local counter, so leaving it set
    // would let a later state write to a variable that is gone.
    ClientHooks().RegisterPieceCursors = nullptr;
    ClientHooks().ScreenHeight = nullptr;
    EXPECT_EQ(cursors, 1);
    EXPECT_EQ(state.GlobalOptions->SizeValues, (std::array<std::uint8_t, 6>{6, 7, 7, 6, 6, 7}));
    EXPECT_EQ(state.GlobalOptions->TreeConfigs.Groups[0].Items[5].Folder,
              folder_.Path() + "/Bases/Temporary/");
    EXPECT_EQ(state.ProgramsList->Setting1, 17);
    EXPECT_EQ(state.ProgramsList->Setting2, 14);
    EXPECT_EQ(state.ProgramsList->Setting3, 4);
    EXPECT_EQ(state.PrintOptions->GetVariationDepth(), 10);
    EXPECT_TRUE(state.StudyOpponentOptions->Options[2]);
    EXPECT_EQ(state.ProgramFolder(), folder_.Path() + "/");
    EXPECT_EQ(state.ProgramName(), "school");
    // The file types were registered for the program.
    const std::string entry = vqtesting::ReadText(folder_ / "data/applications/Chess.Database.0.desktop");
    // The entry lies below the XDG_DATA_HOME set in SetUp. The quotes keep a program path with
    // spaces in one argument, and %f stands for the file to open.
    EXPECT_NE(entry.find("Exec=\"" + program_ + "\" %f\n"), std::string::npos) << entry;
}

}  // namespace
}  // namespace vqclient
