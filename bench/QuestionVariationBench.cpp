// The variation window on the 120-ply, 30-variation exercise: the line
// through a variation made, handed to the window's game and its list
// rebuilt at depth 10, as the window does before it shows; the floor is
// the notation list's rebuild of that line alone, beside the rebuild of
// the whole exercise game. And the question panel, on a shown window,
// showing a question with 10 answers.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QWidget>
#include <memory>

#include "BenchExerciseGame.h"
#include "platform/TApplication.h"
#include "school/TQuestion.h"
#include "school/TVariantForm.h"
#include "views/EstimationGamer.h"
#include "views/TChessList.h"

namespace {

using namespace vqschool;

void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
}

// The exercise with its cursor on the last move that has variations: the
// longest line through one.
struct TExercise {
    vqchess::TLine Line;
    int Branch = 0;
    TExercise() {
        vqbench::MakeExercise(Line);
        for (int p = 1; p <= Line.LastPly(); ++p) {
            Line.GoToPly(p, true);
            if (Line.GetVariationCount() > 0) Branch = p;
        }
        Line.GoToPly(Branch, true);
    }
};

void BM_ShowVariation(benchmark::State& state) {
    Application();
    TExercise e;
    if (e.Branch == 0) return state.SkipWithError("no variation");
    TVariantForm form(nullptr);
    TVariationRequest request;
    request.Exercise = &e.Line;
    request.Variation = 1;
    request.Message = "You have made a mistake";
    for (auto _ : state) {
        form.FillVariation(request);
        form.FormShow();
    }
    state.counters["plies"] = form.ChessList1.Game()->LastPly();
    state.counters["nodes"] = form.ChessList1.Nodes().Count();
}
BENCHMARK(BM_ShowVariation)->Unit(benchmark::kMillisecond);

void BM_ShowVariationFloorListRebuild(benchmark::State& state) {
    Application();
    TExercise e;
    if (e.Branch == 0) return state.SkipWithError("no variation");
    vqviews::TChessList list;
    list.SetBounds(0, 0, 400, 400);
    list.Attach(false, std::make_unique<vqviews::EstimationGamer>(), nullptr);
    list.Holder()->NewOwnGame();
    vqchess::TLine line;
    VariationLine(e.Line, 1, line);
    vqchess::TGameData data;
    line.GetGameData(data);
    list.Game()->LoadGameData(data);
    for (auto _ : state) list.Rebuild(10, 0);
    state.counters["plies"] = list.Game()->LastPly();
}
BENCHMARK(BM_ShowVariationFloorListRebuild)->Unit(benchmark::kMillisecond);

// The whole exercise game, its 30 variations included, in the list.
void BM_ExerciseListRebuild(benchmark::State& state) {
    Application();
    TExercise e;
    vqviews::TChessList list;
    list.SetBounds(0, 0, 400, 400);
    list.Attach(false, std::make_unique<vqviews::EstimationGamer>(), nullptr);
    list.Holder()->NewOwnGame();
    vqchess::TGameData data;
    e.Line.GetGameData(data);
    list.Game()->LoadGameData(data);
    for (auto _ : state) list.Rebuild(10, 0);
    state.counters["plies"] = list.Game()->LastPly();
    state.counters["nodes"] = list.Nodes().Count();
}
BENCHMARK(BM_ExerciseListRebuild)->Unit(benchmark::kMillisecond);

void BM_ShowQuestion(benchmark::State& state) {
    Application();
    // The panel on a shown window, as on the main window's task page.
    QWidget host;
    host.resize(320, 420);
    host.show();
    TQuestion panel;
    panel.Widget()->setParent(&host);
    panel.SetBounds(0, 0, 300, 400);
    panel.Random = [](int) { return 0; };
    TCourseGameQuestion question;
    question.Question = {"Which of these moves wins the game for White?"};
    for (int i = 1; i <= 10; ++i) question.Answers.push_back("Answer number " + std::to_string(i));
    for (auto _ : state) {
        panel.ShowQuestion(question);
        benchmark::DoNotOptimize(panel.AnswerLabels().size());
        // The window's paints and the freed labels' deletions are the
        // event loop's, not the panel's.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowQuestion)->Unit(benchmark::kMicrosecond);

}  // namespace
