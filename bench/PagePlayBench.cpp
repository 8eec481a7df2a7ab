// Playing 100 recorded pages of numbered lines into a PDF file, against the
// floor: the same lines drawn straight onto a QPdfWriter with QPainter (no
// layout, no spool).
#include <benchmark/benchmark.h>

#include <QPdfWriter>

#include "platform/TApplication.h"
#include "print/TPagePlayer.h"
#include "print/TPagePrinter.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqprint;

// Compares playing recorded pages into a PDF file with drawing the same text directly. Both
// benchmarks produce 100 Letter pages of 74 lines at 300 dots per inch with texts from Line, so
// their pages/s can be set side by side. The played document is laid out once before the timing
// loop, while each iteration writes a complete new PDF file.
constexpr int kPages = 100;

void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
}

std::string Line(int i) {
    return std::to_string(i) + ". The quick brown fox jumps over the lazy dog.";
}

void BM_PlayPagesIntoPdf(benchmark::State& state) {
    Application();
    vqtesting::TempFolder folder("vq-bench");
    // Has the resolution and paper size of the printer played into below, so recorded positions
    // fit there. It is declared before p, which is given its address, and so outlives it.
    TPdfPrinter layout(folder / "layout.pdf", 300, QPageSize::Letter);
    TPagePrinter p(&layout);
    p.SetMarginTop(0.25);
    p.SetMarginBottom(0.25);
    p.SetMarginLeft(0.25);
    p.SetMarginRight(0.25);
    p.SetColumns(1);
    p.BeginDoc();
    for (int i = 1; i <= kPages * 74; ++i) p.WriteLine(Line(i));
    p.EndDoc();
    for (auto _ : state) {
        TPdfPrinter pdf(folder / "play.pdf", 300, QPageSize::Letter);
        for (int n = 1; n <= kPages; ++n) {
            // A new printer already stands on its first sheet, so 100 pages need only 99 calls.
            if (n > 1) pdf.NewSheet();
            PlayPage(p.GetPage(n), pdf.Painter());
        }
        pdf.Finish();
    }
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlayPagesIntoPdf)->Unit(benchmark::kMillisecond);

void BM_PdfFloor(benchmark::State& state) {
    Application();
    vqtesting::TempFolder folder("vq-bench");
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPixelSize(42);
    for (auto _ : state) {
        QPdfWriter writer(QString::fromStdString(folder / "floor.pdf"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        painter.setFont(font);
        int i = 1;
        for (int n = 0; n < kPages; ++n) {
            if (n > 0) writer.newPage();
            // The line number i runs on across the pages, from 1 to 7,400. Baselines go from 75 +
            // 38 = 113 down to 75 + 73 * 42 + 38 = 3,179; the offset of 75 is a quarter inch at
            // 300 dots, like the margins of the other benchmark.
            for (int l = 0; l < 74; ++l, ++i)
                painter.drawText(75, 75 + l * 42 + 38, QString::fromStdString(Line(i)));
        }
        painter.end();
    }
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PdfFloor)->Unit(benchmark::kMillisecond);

}  // namespace
