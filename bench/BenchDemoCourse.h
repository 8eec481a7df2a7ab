// The trainer offscreen on a private copy of the demo course installed
// beside the benchmarks: the application, the copy and the started program.
#pragma once

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "client/TDatabaseClient.h"
#include "platform/TApplication.h"
#include "platform/TModalDialog.h"
#include "school/TMainForm.h"
#include "school/TSchoolProgram.h"
#include "school/core/TClientCourseSource.h"
#include "views/TdlgAbout.h"

namespace vqbench {

inline void Application() {
    static vqclient::TDatabaseClient client;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
    // Message boxes close at once.
    vqplatform::SetModalDialogHook([](vqplatform::TModalDialog& dialog) { dialog.done(1); });
}

// A copy of the demo course; false when it is not installed.
inline bool CopyDemoCourse(const QTemporaryDir& folder) {
    const QString from = vqplatform::ProgramFolder();
    for (const char* name : {"school.INI", "USERS.DAT"})
        if (!QFile::copy(from + "/" + name, folder.path() + "/" + name)) return false;
    QDir bases(from + "/BASESZ");
    if (!bases.exists() || !QDir(folder.path()).mkdir("BASESZ")) return false;
    for (const QString& f : bases.entryList(QDir::Files))
        if (!QFile::copy(bases.filePath(f), folder.path() + "/BASESZ/" + f)) return false;
    return true;
}

inline std::unique_ptr<vqschool::TSchoolProgram> StartProgram(const QTemporaryDir& folder,
                                                              vqschool::TMainFormHooks hooks = {}) {
    vqschool::TProgramStart start;
    start.ProgramFile = (folder.path() + "/school").toStdString();
    start.DesktopWidth = 1280;
    start.Opener = vqschool::ClientCourseBaseOpener();
    start.Hooks = std::move(hooks);
    auto program = std::make_unique<vqschool::TSchoolProgram>(std::move(start));
    // The splash's stay (one timer interval) is a wait, not work: its timer
    // fires at once.
    if (vqviews::TdlgAbout* splash = vqviews::SplashScreen()) splash->Timer1.Fire();
    program->MainForm().FormActivate();
    return program;
}

// The application up and the demo course copied into `folder`; false, and
// the benchmark skipped, when the course is not installed.
inline bool PrepareDemoCourse(benchmark::State& state, const QTemporaryDir& folder) {
    Application();
    if (CopyDemoCourse(folder)) return true;
    state.SkipWithError("the demo course is not installed beside the benchmarks");
    return false;
}

}  // namespace vqbench
