// Painting the panel of an 80-pixel wood board: the bevel, the tiled wood
// frame and the coordinates.
#include <benchmark/benchmark.h>

#include "platform/TApplication.h"
#include "views/TBoardGrid.h"
#include "views/TBoardPanel.h"

namespace {

using namespace vqviews;

void BM_BoardPanelWood80(benchmark::State& state) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
    TBoardGrid board;
    board.SetBmpSize(bms80);
    board.SetBGType(bbgWood);
    TBoardPanel panel;
    panel.SetBoard(&board);
    for (auto _ : state) {
        panel.Repaint();
        benchmark::ClobberMemory();
    }
    state.counters["edge"] = panel.Width();
    panel.SetBoard(nullptr);
}
BENCHMARK(BM_BoardPanelWood80);

}  // namespace
