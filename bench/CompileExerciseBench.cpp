// Compiling an exercise: a 120-ply game with 30 variations nested three deep
// and 60 script blocks, compiled into the same exercise again and again (as
// each load does); and the cost of the replays its variation walk makes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "BenchExerciseGame.h"
#include "chess/TLine.h"
#include "school/core/TCourseGameMove.h"
#include "school/core/TExerciseCompiler.h"

namespace {

using namespace vqchess;
using vqbench::MakeExercise;
using vqschool::TCourseGame;
using vqschool::TExerciseCompiler;

// Variations and move items at every depth.
void Count(const vqschool::TComponentList& list, int& items, int& variations) {
    for (const auto& c : list) {
        if (auto* m = dynamic_cast<const vqschool::TCourseGameMove*>(c.get())) {
            ++items;
            variations += m->VariationCount;
            for (int v = 0; v < m->VariationCount; ++v) Count(m->VarList[v], items, variations);
        }
    }
}

void BM_CompileExercise(benchmark::State& state) {
    TLine game;
    MakeExercise(game);
    TCourseGame exercise("*");
    TExerciseCompiler compiler;
    for (auto _ : state) {
        compiler.CompileExercise(game, exercise);
        benchmark::DoNotOptimize(exercise.Script->Components.size());
    }
    int items = 0, variations = 0;
    Count(exercise.Script->Components, items, variations);
    state.counters["plies"] = game.LastPly();
    state.counters["items"] = items;
    state.counters["variations"] = variations;
    state.counters["components"] = static_cast<double>(exercise.Script->Components.size()) - game.LastPly();
}
BENCHMARK(BM_CompileExercise)->Unit(benchmark::kMicrosecond);

// What one replay of the variation walk costs: back to a ply far from the
// board's, which replays the line from the start (here to ply 60).
void BM_GoToPlyReplay(benchmark::State& state) {
    TLine game;
    MakeExercise(game);
    int64_t moves = 0;
    for (auto _ : state) {
        game.GoToPly(120, false);
        game.GoToPly(61, false);
        moves += 60 + 119;
    }
    state.SetItemsProcessed(moves);
}
BENCHMARK(BM_GoToPlyReplay);

}  // namespace
