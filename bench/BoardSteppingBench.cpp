// Stepping the notation list with its board through a 200-ply game at speed
// 0 and pause 0 (the piece still slides frame by frame through the back
// buffer); beside it, selecting the same addresses in the list, which is the
// part of a step that is not the step's own.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "chess/TextStyles.h"
#include "platform/TApplication.h"
#include "views/StyledTextRenderer.h"
#include "views/TBoardGrid.h"
#include "views/TChessList.h"
#include "views/VisualGamerBoard.h"

namespace {

using namespace vqviews;

constexpr int kPlies = 200;

void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
    static bool built = false;
    if (!built) {
        BuildStyleMetrics();
        built = true;
    }
}

// The first seeded random game that lasts 200 plies.
void FillGame(vqchess::VVQGamer& g) {
    for (unsigned seed = 200;; ++seed) {
        std::mt19937 random(seed);
        g.Clear();
        int ply = 0;
        for (; ply < kPlies; ++ply) {
            g.GenerateMoves();
            if (g.MoveCount() == 0) break;
            g.AddMove(g.Move(static_cast<int>(random() % static_cast<unsigned>(g.MoveCount()))), true);
        }
        if (ply == kPlies) break;
    }
    g.GoToStart();
}

struct TStepFixture {
    TBoardGrid board;
    TChessList list;
    TStepFixture() {
        list.SetBounds(0, 0, 420, 400);
        list.Attach(false, std::make_unique<EstimationGamer>(), &board);
        list.Holder()->NewOwnGame();
        FillGame(*list.Game());
        list.Rebuild(10, 1);
    }
    void ToStart() {
        list.ClearSelection();
        list.Game()->GoToStart();
        LineToBoard(*list.Game(), board);
    }
};

void BM_StepListAndBoard(benchmark::State& state) {
    Application();
    TStepFixture f;
    for (auto _ : state) {
        state.PauseTiming();
        f.ToStart();
        state.ResumeTiming();
        StepForwardAnimated(&f.list, &f.board, 0, 0);
    }
    if (f.list.Game()->CurrentPly() != kPlies) state.SkipWithError("the steps did not reach the end");
    state.SetItemsProcessed(state.iterations() * kPlies);
}
BENCHMARK(BM_StepListAndBoard)->Unit(benchmark::kMillisecond);

void BM_SelectAddressPeer(benchmark::State& state) {
    Application();
    TStepFixture f;
    std::vector<std::int32_t> addresses;
    for (int p = 1; p <= kPlies; ++p) addresses.push_back(f.list.Game()->PlyEntryIndex(p));
    for (auto _ : state) {
        state.PauseTiming();
        f.ToStart();
        state.ResumeTiming();
        for (std::int32_t a : addresses) f.list.SelectAddress(a);
    }
    state.SetItemsProcessed(state.iterations() * kPlies);
}
BENCHMARK(BM_SelectAddressPeer)->Unit(benchmark::kMillisecond);

}  // namespace
