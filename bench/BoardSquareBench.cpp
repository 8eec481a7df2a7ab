// Painting one board square of 80 pixels through the bitmap cache, plain
// and on wood with a wood-painted piece, against the floor of a single
// image draw; and changing the cache's size by loading against swapping.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "chess/TChessPosition.h"
#include "platform/TApplication.h"
#include "views/TBitmapCache.h"

namespace {

using namespace vqviews;
namespace pc = vqchess::PieceCode;

void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
}

void BM_DrawImageFloor(benchmark::State& state) {
    Application();
    TBitmapCache cache;
    cache.SetSize(bms80);
    const QImage& piece = cache.CurrentList(0).Image(1);
    QImage target(82, 82, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter p(&target);
    for (auto _ : state) {
        p.drawImage(1, 1, piece);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawImageFloor);

void BM_DrawSquarePlain(benchmark::State& state) {
    Application();
    TBitmapCache cache;
    cache.SetSize(bms80);
    cache.SetBackground(bbgColor);
    vqplatform::TBitmap target(82, 82);
    for (auto _ : state) {
        cache.DrawSquare(target.Canvas(), 1, 1, pc::WhiteKnight, false, true, true, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawSquarePlain);

void BM_DrawSquareWood(benchmark::State& state) {
    Application();
    TBitmapCache cache;
    cache.SetSize(bms80);
    cache.SetPieceSet(1);
    cache.SetPiecePainting(PPWood);
    cache.SetBackground(bbgWood);
    vqplatform::TBitmap target(82, 82);
    for (auto _ : state) {
        cache.DrawSquare(target.Canvas(), 1, 1, pc::WhiteKnight, false, true, true, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawSquareWood);

// Three sizes in turn: each is neither the current nor the other entry.
void BM_SetSizeLoadWood(benchmark::State& state) {
    Application();
    TBitmapCache cache;
    cache.SetPieceSet(1);
    cache.SetPiecePainting(PPWood);
    const TBMPSize sizes[] = {bms80, bms68, bms56};
    std::size_t i = 0;
    for (auto _ : state) {
        cache.SetSize(sizes[i]);
        i = (i + 1) % 3;
    }
}
BENCHMARK(BM_SetSizeLoadWood)->Unit(benchmark::kMillisecond);

void BM_SetSizeSwap(benchmark::State& state) {
    Application();
    TBitmapCache cache;
    cache.SetPieceSet(1);
    cache.SetPiecePainting(PPWood);
    cache.SetSize(bms80);
    const TBMPSize sizes[] = {bms32, bms80};
    std::size_t i = 0;
    for (auto _ : state) {
        cache.SetSize(sizes[i]);
        i ^= 1;
    }
}
BENCHMARK(BM_SetSizeSwap);

}  // namespace
