// A full redraw of an 8 × 8 board at 80 pixels into its back buffer: wood
// squares, the shaded piece set painted with wood, markers with blocks,
// four lines and characters; against the floor of one draw of a 640 × 640
// image.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "platform/TApplication.h"
#include "views/TBoardGrid.h"

namespace {

using namespace vqviews;

void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
}

void BM_BoardBufferFloor(benchmark::State& state) {
    Application();
    QImage source(640, 640, QImage::Format_RGB32);
    source.fill(Qt::darkYellow);
    QImage target(644, 644, QImage::Format_RGB32);
    QPainter p(&target);
    for (auto _ : state) {
        p.drawImage(2, 2, source);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BoardBufferFloor);

void BM_BoardFullRedraw(benchmark::State& state) {
    Application();
    BitmapCache().SetPieceSet(1);
    TBoardGrid board;
    board.SetBmpSize(bms80);
    board.SetBGType(bbgWood);
    board.SetPiecePainting(PPWood);
    board.SetMarkersShow(true);
    board.SetMarkersText(
        "#B(8/8/8/2AAdd2/2AAdd2/8/8/8) A(e4) D(d5) X(h8) LA(e2:e4) LD(g1:f3) LI(a1:h8) LA(b8:b5) Cx(c6) "
        "C1(f6)");
    board.Repaint();
    for (auto _ : state) {
        board.Repaint();
        benchmark::ClobberMemory();
    }
    BitmapCache().SetPieceSet(0);
}
BENCHMARK(BM_BoardFullRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
