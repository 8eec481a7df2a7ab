// Painting a 600 x 400 background panel with a tiled marble interior and a
// frame of corners and edges, beside tiling the same area with
// QPainter::drawTiledPixmap.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "platform/TApplication.h"
#include "platform/TResourceStore.h"
#include "views/TBgrPanel.h"

namespace {

using namespace vqviews;
using vqplatform::TBitmap;

// Times repeated painting of a panel against Qt's own tiling of the same marble bitmap. Each
// benchmark first brings up the application, with the offscreen platform chosen before it exists
// unless the environment names another, then loads the art and prepares its target outside the
// timed loop.
void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
}

TBitmap Piece(int w, int h) {
    TBitmap piece(w, h);
    // Black falls on diagonals where x + y is a multiple of 5, so an 8 x 8 piece has 12 black
    // pixels: 1, 6 and 5 on the sums 0, 5 and 10.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            piece.SetPixel(x, y, (x + y) % 5 == 0 ? vqplatform::clBlack : 0xFF6A4020u);
    return piece;
}

void BM_BgrPanelFramed(benchmark::State& state) {
    Application();
    TBgrPanel panel;
    panel.SetBounds(0, 0, 600, 400);
    panel.Background = vqplatform::Resources().LoadBitmap("MARBLE2_BACK");
    if (panel.Background.Empty()) {
        // The return must follow, since SkipWithError only marks the run and does not leave the
        // function.
        state.SkipWithError("the skin art is missing beside the program");
        return;
    }
    panel.showBackground = true;
    panel.showFrame = true;
    panel.CornerLeftTop = panel.CornerLeftBottom = panel.CornerRightTop = panel.CornerRightBottom =
        Piece(8, 8);
    panel.FrameLeft = panel.FrameRight = Piece(4, 16);
    panel.FrameTop = panel.FrameBottom = Piece(16, 4);
    for (auto _ : state) {
        panel.Repaint();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BgrPanelFramed);

void BM_DrawTiledPixmap(benchmark::State& state) {
    Application();
    const QPixmap tile = QPixmap::fromImage(vqplatform::Resources().LoadBitmap("MARBLE2_BACK").Image());
    QImage target(600, 400, QImage::Format_RGB32);
    QPainter p(&target);
    for (auto _ : state) {
        // The rectangle starts at 1,1 and leaves a one-pixel rim of the 600 x 400 image unpainted.
        p.drawTiledPixmap(QRect(1, 1, 598, 398), tile);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTiledPixmap);

}  // namespace
