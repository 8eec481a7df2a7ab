// The file dialogs: the filter text as Qt name filters, the default
// extension, the hook's answers, and one real dialog answered by typing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "platform/TFileDialogs.h"
#include "testing/TempFolder.h"

namespace vqplatform {
namespace {

// Labels and patterns alternate, separated by bars; filter numbers count these pairs from 1.
constexpr char kPgnFilter[] = "Portable Game Notation (*.pgn)|*.pgn|All files(*.*)|*.*";

TEST(FileDialogs, FilterTextAsNameFilters) {
    // Semicolons between patterns become spaces, and patterns that a label already shows in
    // brackets are not added twice. A last label without a pattern, like "odd", is dropped.
    const struct {
        const char* filter;
        const char* expected;
    } cases[] = {
        {kPgnFilter, "Portable Game Notation (*.pgn);;All files (*.*)"},
        {"EXE files|*.EXE;*.exe|ENG files|*.ENG", "EXE files (*.EXE *.exe);;ENG files (*.ENG)"},
        {"Bases (*.rvx)|*.rvx|odd", "Bases (*.rvx)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(QtNameFilters(c.filter).toStdString(), c.expected) << c.filter;
}

TEST(FileDialogs, DefaultExtension) {
    // An extension from the filter keeps the filter's spelling, "pgn", while the default is
    // appended as given, "PGN". The default also serves when the filter number is out of range.
    const struct {
        const char* path;
        int filterIndex;
        const char* defaultExt;
        const char* expected;
    } cases[] = {
        {"/d/game", 1, "PGN", "/d/game.pgn"},      // the filter's own extension
        {"/d/game", 2, "PGN", "/d/game.PGN"},      // "*.*": the default
        {"/d/game.txt", 1, "PGN", "/d/game.txt"},  // has one
        {"/d.x/game", 2, "PGN", "/d.x/game.PGN"},  // a dot in the folder only
        {"/d/game", 2, "", "/d/game"},             // no default
        {"/d/game", 7, "PGN", "/d/game.PGN"},      // no such filter
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithDefaultExtension(c.path, kPgnFilter, c.filterIndex, c.defaultExt), c.expected)
            << c.path;
}

TEST(FileDialogs, HookAnswersInsteadOfTheWindow) {
    TFileDialogRequest seen;
    int calls = 0;
    std::optional<TFileDialogAnswer> answer;
    // The hook holds answer by reference, so changing the variable before a call decides what that
    // call returns.
    SetFileDialogHook([&](const TFileDialogRequest& r) {
        seen = r;
        ++calls;
        return answer;
    });
    TFileDialogRequest request;
    request.Filter = kPgnFilter;
    request.DefaultExt = "PGN";
    request.InitialDir = "/tmp";
    answer = TFileDialogAnswer{"/tmp/mine", 1};
    // The hook's answer still passes through the extension step: filter 1 adds ".pgn" to the bare
    // name.
    EXPECT_EQ(SaveFileDialog(nullptr, request), "/tmp/mine.pgn");
    EXPECT_TRUE(seen.Save);
    EXPECT_EQ(seen.InitialDir, "/tmp");
    EXPECT_EQ(seen.Filter, kPgnFilter);
    // An empty answer stands for a cancelled dialog and comes back as an empty path.
    answer.reset();
    EXPECT_EQ(OpenFileDialog(nullptr, request), "");
    EXPECT_FALSE(seen.Save);
    EXPECT_EQ(calls, 2);
    // The hook refers to locals of this test, so it must be removed before they go out of scope.
    SetFileDialogHook({});
}

TEST(FileDialogs, OpenKeepsAnExistingNameWithoutExtension) {
    vqtesting::TempFolder dir;
    const std::string plain = dir.Path() + "/engine";
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // dialog function runs.
    std::ofstream(plain) << "x";
    SetFileDialogHook([&](const TFileDialogRequest&) { return TFileDialogAnswer{plain, 2}; });
    TFileDialogRequest request;
    request.Filter = kPgnFilter;
    request.DefaultExt = "PGN";
    // With filter 2 the default would turn the name into "engine.PGN"; as the file exists under
    // its plain name, opening keeps it.
    EXPECT_EQ(OpenFileDialog(nullptr, request), plain);
    SetFileDialogHook({});
}

TEST(FileDialogs, RealDialogStartsInItsFolderAndTakesATypedName) {
    vqtesting::TempFolder dir;
    QString shownFolder, shownFilters;
    // Starts with the opposite of the expected value, so the check below also fails if the timer's
    // code did not find the dialog.
    bool confirmsOverwrite = true;
    // SaveFileDialog does not return until the dialog is answered, so the answer is queued
    // beforehand and runs in the event loop that the dialog keeps going.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            shownFolder = dialog->directory().absolutePath();
            shownFilters = dialog->nameFilters().join(";;");
            confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            // Qt's own dialog gives its name field this object name; a native dialog would have no
            // such child.
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText("typed");
            // accept is protected in QFileDialog, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
            return;
        }
    });
    TFileDialogRequest request;
    request.Filter = kPgnFilter;
    request.DefaultExt = "PGN";
    request.InitialDir = dir.Path();
    const std::string chosen = SaveFileDialog(nullptr, request);
    // The temporary folder may be reached through a symbolic link, so its resolved path is
    // compared.
    EXPECT_EQ(std::filesystem::path(shownFolder.toStdString()), std::filesystem::canonical(dir.Path()));
    EXPECT_EQ(shownFilters.toStdString(), "Portable Game Notation (*.pgn);;All files (*.*)");
    EXPECT_FALSE(confirmsOverwrite);
    EXPECT_EQ(std::filesystem::path(chosen).filename(), "typed.pgn");
}

}  // namespace
}  // namespace vqplatform
