// Sliding a piece e2-e4 across an 80-pixel board without pauses (speed 0):
// 160 one-pixel steps through the back buffer.
#include <benchmark/benchmark.h>

#include "platform/TApplication.h"
#include "views/TBoardGrid.h"

namespace {

using namespace vqviews;

void BM_AnimateMoveE2E4(benchmark::State& state) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
    TBoardGrid board;
    board.SetBmpSize(bms80);
    board.AnimationSpeed = 0;
    board.Repaint();
    for (auto _ : state) {
        board.AnimateMove(vqchess::TPoint{4, 1}, vqchess::TPoint{4, 3});
        state.PauseTiming();
        board.AnimateMove(vqchess::TPoint{4, 3}, vqchess::TPoint{4, 1});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AnimateMoveE2E4)->Unit(benchmark::kMicrosecond);

}  // namespace
