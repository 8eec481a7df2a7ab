// Painting a 120 x 25 skin button (the wood tile, the OK picture and a
// raised caption) beside the style's painting of a plain push button.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "platform/TApplication.h"
#include "platform/TResourceStore.h"
#include "views/TMyBitBtn.h"

namespace {

using namespace vqviews;

// The platform variable has to be set before the application object exists, because Qt reads it
// while constructing that object. A value already in the environment wins.
void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
}

void BM_SkinButtonPaint(benchmark::State& state) {
    Application();
    TMyBitBtn button;
    button.SetBounds(0, 0, 120, 25);
    button.SetKind(bkOK);
    button.Caption = "OK";
    button.SetCaption3dStyle(Raised);
    button.SetBackGround(vqplatform::Resources().LoadBitmap("WOOD1_BACK"));
    // With either picture missing, the loop would time a cheaper paint than the one being
    // compared, so the benchmark reports an error instead.
    if (button.BackGround().Empty() || button.Glyph().Empty()) {
        state.SkipWithError("the skin art is missing beside the program");
        return;
    }
    for (auto _ : state) {
        button.Repaint();
        // Makes the compiler treat the painted pixels as used, so the writes can't be dropped or
        // moved out of the pass.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SkinButtonPaint);

void BM_StylePushButtonPaint(benchmark::State& state) {
    Application();
    QImage target(120, 25, QImage::Format_RGB32);
    // Opened once outside the loop, so starting and ending a painter is not counted.
    QPainter p(&target);
    QStyleOptionButton option;
    option.rect = QRect(0, 0, 120, 25);
    option.text = QStringLiteral("OK");
    // Enabled and raised is the button at rest, neither pressed nor greyed.
    option.state = QStyle::State_Enabled | QStyle::State_Raised;
    option.palette = QApplication::palette();
    option.fontMetrics = QFontMetrics(QApplication::font());
    QStyle* style = QApplication::style();
    for (auto _ : state) {
        style->drawControl(QStyle::CE_PushButton, &option, &p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StylePushButtonPaint);

}  // namespace
