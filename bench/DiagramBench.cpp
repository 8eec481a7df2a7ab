// Painting a static diagram of the initial position at 24 and 80 pixels a
// square on wood, against the floor of one image draw of the board's size.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "chess/TChessPosition.h"
#include "platform/TApplication.h"
#include "platform/TBitmap.h"
#include "views/BoardSizes.h"
#include "views/TBoardPanel.h"

namespace {

using namespace vqviews;

// Qt picks its platform plugin when the application object is created, so the variable has to be
// set first. A platform chosen by the user is kept; otherwise "offscreen" lets the benchmark run
// without a display.
void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
}

void BM_DiagramDrawImageFloor(benchmark::State& state) {
    Application();
    // Eight squares and 2 pixels more: at 24 pixels a square the edge is 194, and the target
    // below, 20 wider, is 214.
    const int edge = 8 * SizeIndexToPixels(static_cast<int>(state.range(0))) + 2;
    // Source and target share one format, so the draw needs no pixel conversion.
    QImage board(edge, edge, QImage::Format_RGB32);
    board.fill(Qt::darkYellow);
    QImage target(edge + 20, edge + 20, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter p(&target);
    for (auto _ : state) {
        p.drawImage(10, 10, board);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DiagramDrawImageFloor)->Arg(bms24)->Arg(bms80);

void BM_DrawPositionOnCanvas(benchmark::State& state) {
    Application();
    const auto size = static_cast<int>(state.range(0));
    const int edge = 8 * SizeIndexToPixels(size) + 2;
    const vqchess::TChessPosition& position = vqchess::InitialPosition();
    // Sized like the target of the floor benchmark and painted at the same offset, so the two
    // results can be compared.
    vqplatform::TBitmap target(edge + 20, edge + 20);
    for (auto _ : state) {
        DrawPositionOnCanvas(target.Canvas(), QPoint(10, 10), position, size, bbgWood, false, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawPositionOnCanvas)->Arg(bms24)->Arg(bms80);

}  // namespace
