// The trainer's main window offscreen on a private copy of the demo course
// installed beside the benchmarks: start-up to the first painted exercise
// (program block, first activation, one grab of the window), an exercise
// change by F3 (load, compile, board and list redraw, then painted), and a
// full repaint of the window at board size 8 with the wooden skin; the
// floor is the board control's full redraw at that size.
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
#include "school/core/TCourseCfg.h"
#include "views/TdlgAbout.h"

namespace {

using namespace vqschool;

void Application() {
    static vqclient::TDatabaseClient client;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
    // Message boxes close at once.
    vqplatform::SetModalDialogHook([](vqplatform::TModalDialog& dialog) { dialog.done(1); });
}

// A copy of the demo course; false when it is not installed.
bool CopyDemoCourse(const QTemporaryDir& folder) {
    const QString from = vqplatform::ProgramFolder();
    for (const char* name : {"school.INI", "USERS.DAT"})
        if (!QFile::copy(from + "/" + name, folder.path() + "/" + name)) return false;
    QDir bases(from + "/BASESZ");
    if (!bases.exists() || !QDir(folder.path()).mkdir("BASESZ")) return false;
    for (const QString& f : bases.entryList(QDir::Files))
        if (!QFile::copy(bases.filePath(f), folder.path() + "/BASESZ/" + f)) return false;
    return true;
}

std::unique_ptr<TSchoolProgram> StartProgram(const QTemporaryDir& folder) {
    TProgramStart start;
    start.ProgramFile = (folder.path() + "/school").toStdString();
    start.DesktopWidth = 1280;
    start.Opener = ClientCourseBaseOpener();
    auto program = std::make_unique<TSchoolProgram>(std::move(start));
    // The splash's stay (one timer interval) is a wait, not work: its timer
    // fires at once.
    if (vqviews::TdlgAbout* splash = vqviews::SplashScreen()) splash->Timer1.Fire();
    program->MainForm().FormActivate();
    return program;
}

// The application up and the demo course copied into `folder`; false, and
// the benchmark skipped, when the course is not installed.
bool PrepareDemoCourse(benchmark::State& state, const QTemporaryDir& folder) {
    Application();
    if (CopyDemoCourse(folder)) return true;
    state.SkipWithError("the demo course is not installed beside the benchmarks");
    return false;
}

// The main window at board size 8 with the wooden skin.
void WoodenBoard8(TMainForm& form) {
    CourseCfg->BoardSize = 8;
    form.resize(1280, 1024);
    form.FormResize();
    form.ApplySkin(1);
}

void BM_MainWindowStart(benchmark::State& state) {
    QTemporaryDir folder;
    if (!PrepareDemoCourse(state, folder)) return;
    for (auto _ : state) {
        auto program = StartProgram(folder);
        benchmark::DoNotOptimize(program->MainForm().Grab());
        state.PauseTiming();
        program.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowStart)->Unit(benchmark::kMillisecond);

void BM_MainWindowNextExercise(benchmark::State& state) {
    QTemporaryDir folder;
    if (!PrepareDemoCourse(state, folder)) return;
    auto program = StartProgram(folder);
    TMainForm& form = program->MainForm();
    bool forward = true;
    for (auto _ : state) {
        form.FormKeyUp(forward ? Qt::Key_F3 : Qt::Key_F4);
        forward = !forward;
        benchmark::DoNotOptimize(form.Grab());
    }
}
BENCHMARK(BM_MainWindowNextExercise)->Unit(benchmark::kMillisecond);

void BM_MainWindowRepaintWood8(benchmark::State& state) {
    QTemporaryDir folder;
    if (!PrepareDemoCourse(state, folder)) return;
    auto program = StartProgram(folder);
    TMainForm& form = program->MainForm();
    WoodenBoard8(form);
    for (auto _ : state) benchmark::DoNotOptimize(form.Grab());
}
BENCHMARK(BM_MainWindowRepaintWood8)->Unit(benchmark::kMillisecond);

void BM_MainWindowBoardFloor(benchmark::State& state) {
    QTemporaryDir folder;
    if (!PrepareDemoCourse(state, folder)) return;
    auto program = StartProgram(folder);
    TMainForm& form = program->MainForm();
    WoodenBoard8(form);
    for (auto _ : state) {
        form.theBoardGrid.Repaint();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MainWindowBoardFloor)->Unit(benchmark::kMillisecond);

}  // namespace
