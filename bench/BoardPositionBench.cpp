// Loading a position into a board by difference: the next position after
// one move (two squares change) and an unrelated position (most change).
#include <benchmark/benchmark.h>

#include "chess/TChessPosition.h"
#include "platform/TApplication.h"
#include "views/TBoardGrid.h"

namespace {

using namespace vqviews;

void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
}

void Load(benchmark::State& state, const char* otherFen) {
    Application();
    TBoardGrid board;
    board.SetBmpSize(bms80);
    board.Repaint();
    const vqchess::TChessPosition start = vqchess::InitialPosition();
    vqchess::TChessPosition other;
    other.ReadFEN(otherFen);
    for (auto _ : state) {
        board.SetPosition(other);
        board.SetPosition(start);
        benchmark::ClobberMemory();
    }
    // Each iteration loads two positions.
    state.SetItemsProcessed(2 * state.iterations());
}

void BM_SetPositionOneMove(benchmark::State& state) {
    Load(state, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
}
BENCHMARK(BM_SetPositionOneMove)->Unit(benchmark::kMicrosecond);

void BM_SetPositionUnrelated(benchmark::State& state) {
    Load(state, "8/2k5/3p4/p2P1p2/P2P1P2/8/4K3/8 w - - 0 1");
}
BENCHMARK(BM_SetPositionUnrelated)->Unit(benchmark::kMicrosecond);

}  // namespace
