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

#include "BenchDemoCourse.h"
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
using namespace vqbench;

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
