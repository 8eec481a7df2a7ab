// A test fixture of the trainer on a private copy of the demo course: the
// program block started on it, the first activation run, dialogs answered
// (by a test's own answer or by their OK button) and listed.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/TDatabaseClient.h"
#include "platform/TApplication.h"
#include "platform/TModalDialog.h"
#include "school/TCourseForm.h"
#include "school/TMainForm.h"
#include "school/TSchoolProgram.h"
#include "school/core/TClientCourseSource.h"
#include "views/TdlgAbout.h"

namespace vqschool::test {

// Runs the whole trainer in a temporary folder, so that tests may change its INI file, users file
// and course data freely. SetUp copies the files and installs a dialog hook; StartActive then
// builds the program on the copy and takes it through its first activation. From there a test
// selects tree nodes with Click and reads the window, while each modal dialog is noted in dialogs_
// and answered. TearDown destroys the program before it clears the hook, so a dialog opened while
// closing is still answered.
class DemoProgramTest : public ::testing::Test {
protected:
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
            std::string text = dialog.windowTitle().toStdString();
            if (auto* label = dialog.findChild<QLabel*>("Lbl1")) text += ": " + label->text().toStdString();
            if (auto* label = dialog.findChild<QLabel*>("Message"))
                text += ": " + label->text().toStdString();
            dialogs_.push_back(text);
            // A test's own answer must close the dialog itself, since the default buttons are not
            // tried after it.
            if (answer_) {
                answer_(dialog);
                return;
            }
            for (const char* name : {"BtOk", "Bt1"})
                if (ClickCourseButton(dialog, name)) return;
            // 2 is the result of a Cancel button, for dialogs with neither BtOk nor Bt1.
            dialog.done(2);
        });
    }
    void TearDown() override {
        program_.reset();
        vqplatform::SetModalDialogHook({});
    }

    std::string Path(const std::string& name) const { return folder_.path().toStdString() + "/" + name; }
    QString QPath(const std::string& name) const { return QString::fromStdString(Path(name)); }

    // The program block with the window's hooks and the course bases' opener.
    TMainForm& StartActive(TMainFormHooks hooks = {}, TCourseBaseOpener opener = ClientCourseBaseOpener()) {
        TProgramStart start;
        start.ProgramFile = Path("school");
        start.DesktopWidth = 1280;
        start.Hooks = std::move(hooks);
        start.Opener = std::move(opener);
        // The new program is built before the old one held here is destroyed, so a test that
        // starts twice resets program_ first.
        program_ = std::make_unique<TSchoolProgram>(std::move(start));
        // Fired by hand, so no test waits for the splash screen's timer.
        if (vqviews::TdlgAbout* splash = vqviews::SplashScreen()) splash->Timer1.Fire();
        program_->MainForm().FormActivate();
        return program_->MainForm();
    }
    // Selects a node of the tree as the pupil does, through the tree view.
    static void Click(TContents& tree, const std::string& text) {
        TContentsModel& model = tree.Model();
        // The first node with this text is taken; a missing one fails the test.
        for (TContentsNode* n = model.First(); n != nullptr; n = model.Next(n))
            if (n->Text == text) {
                tree.setCurrentItem(tree.ItemOf(n));
                return;
            }
        ADD_FAILURE() << "no node " << text;
    }
    static std::string Selected(const TMainForm& form) {
        const TContentsNode* n = form.ContentsTree->Model().Selected();
        return n != nullptr ? n->Text : std::string();
    }

    QTemporaryDir folder_;
    vqclient::TDatabaseClient client_;
    std::unique_ptr<TSchoolProgram> program_;
    std::vector<std::string> dialogs_;
    std::function<void(vqplatform::TModalDialog&)> answer_;
};

}  // namespace vqschool::test
