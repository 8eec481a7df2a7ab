// The preview and printing of stored pages: PaintPage of a dense page (two
// columns of figurine moves, two diagrams) at 100 % and at "fit" into a
// 1000 × 800 image, the wait when paging (show the other page and paint
// it), and Print of 100 pages to the "PDF file" printer against the floor:
// the same records played straight into a QPdfWriter, without the job and
// progress layers.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPdfWriter>

#include "platform/TApplication.h"
#include "platform/TCanvas.h"
#include "print/StringsTable.h"
#include "print/TPagePlayer.h"
#include "print/TPagePrinter.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqprint;

void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
}

constexpr const char* kMoves =
    "1.e4 e5 2.\xA4"
    "f3 \xA4"
    "c6 3.\xA5"
    "b5 a6 4.\xA5"
    "a4 \xA4"
    "f6 5.O-O \xA5"
    "e7 6.\xA6"
    "e1 b5 7.\xA5"
    "b3 d6 8.c3 O-O 9.h3 \xA4"
    "b8 10.d4 \xA4"
    "bd7 ";

constexpr const char* kDiagram =
    "\x2F\x28\x2B\x34\x37\x2C\x27\x30"
    "\x24\x23\x24\x23\x24\x23\x24\x23"
    "?@?@?@?@@?@?@?@??@?@?@?@@?@?@?@?"
    "\x21\x22\x21\x22\x21\x22\x21\x22"
    "\x2E\x25\x2A\x31\x36\x29\x26\x2D";

void Diagram(TPagePrinter& p) {
    static TCellAttribute board("KVDiagram", 16, 2, 0, vqplatform::clWhite, vqplatform::clBlack, 0);
    TPageCanvas& canvas = p.Canvas();
    const TPrintFont base = canvas.Font();
    canvas.SetFont({"KVDiagram", 16, 2, 0, vqplatform::clBlack});
    const int cell = canvas.FontHeight();
    canvas.SetFont(base);
    TStringsTable table;
    table.SetColCount(8);
    table.SetRowCount(8);
    for (int r = 0; r < 8; ++r) {
        table.SetRowHeight(r, cell);
        for (int c = 0; c < 8; ++c) {
            table.SetColWidth(c, cell);
            table.SetCell(c, r, std::string(1, kDiagram[r * 8 + c]));
            table.SetCellObject(c, r, &board);
        }
    }
    p.PrintTable(table, 2);
    p.NewLine();
}

// Pages of two columns of figurine moves with a diagram in each column; the
// text that overflows the last full page starts one page more.
void WriteDense(TPagePrinter& p, int pages) {
    p.SetMeasureUnit(TMeasureUnit::muMillimeters);
    p.SetMarginLeft(20);
    p.SetMarginRight(20);
    p.SetMarginTop(25);
    p.SetMarginBottom(25);
    p.ColumnGap = 12;
    p.SetColumns(2);
    p.BeginDoc();
    while (p.PageNumber() <= pages) {
        const int page = p.PageNumber();
        Diagram(p);
        p.Canvas().SetFont({"VQ Chess", 10, 2, 0, vqplatform::clBlack});
        p.UpdateFontMapper();
        p.SetLineSpacing(TLineSpacing::lsSingleSpace);
        for (int i = 0; i < 12 && p.PageNumber() == page; ++i) p.AddStyledText(kMoves);
        p.FlushParagraph();
        p.NewLineKeepFont();
        if (p.PageNumber() == page) p.NextColumn();
        if (p.PageNumber() == page) {
            Diagram(p);
            while (p.PageNumber() == page) {
                p.AddStyledText(kMoves);
                p.FlushParagraph();
            }
        }
    }
    p.EndDoc();
}

TPrinterCaps A4() {
    TPrinterCaps c;
    c.PhysicalWidth = 2480;
    c.PhysicalHeight = 3508;
    c.PhysicalOffsetX = c.PhysicalOffsetY = 0;
    return c;
}

// range(0): 0 at 100 %, 1 at fit.
void BM_PaintDensePage(benchmark::State& state) {
    Application();
    TFakePrinter fake(A4());
    TPagePrinter p(&fake);
    WriteDense(p, 2);
    p.SetClientSize(1000, 800);
    if (state.range(0) == 0)
        p.SetZoomPercent(100);
    else
        p.ZoomToFit();
    QImage image(1000, 800, QImage::Format_RGB32);
    for (auto _ : state) {
        vqplatform::TPainterCanvas canvas(&image);
        p.PaintPage(canvas, 1000, 800);
        canvas.End();
    }
    state.SetLabel(state.range(0) == 0 ? "100 %" : "fit " + std::to_string(p.ZoomPercent()) + " %");
}
BENCHMARK(BM_PaintDensePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Showing the other page (read back from its spool file) and painting it.
void BM_PagingWait(benchmark::State& state) {
    Application();
    TFakePrinter fake(A4());
    TPagePrinter p(&fake);
    WriteDense(p, 2);
    p.SetClientSize(1000, 800);
    p.ZoomToFit();
    QImage image(1000, 800, QImage::Format_RGB32);
    int page = 1;
    for (auto _ : state) {
        page = 3 - page;
        p.SetPageNumber(page);
        vqplatform::TPainterCanvas canvas(&image);
        p.PaintPage(canvas, 1000, 800);
        canvas.End();
    }
}
BENCHMARK(BM_PagingWait)->Unit(benchmark::kMillisecond);

constexpr int kPages = 100;

void BM_PrintToPdfPrinter(benchmark::State& state) {
    Application();
    vqtesting::TempFolder folder("vq-bench");
    TQtPrinter pdf(kPdfPrinterName);
    pdf.SetOutputFileName(folder / "print.pdf");
    TPagePrinter p(&pdf);
    WriteDense(p, kPages - 1);
    p.SetTitle("Bench");
    p.ShowProgress = state.range(0) != 0;
    for (auto _ : state) {
        if (!p.Print()) state.SkipWithError("cancelled");
    }
    state.counters["pages/s"] =
        benchmark::Counter(p.PageCount(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pages"] = p.PageCount();
}
// range(0): 1 with the progress dialog, 0 without.
BENCHMARK(BM_PrintToPdfPrinter)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PrintFloor(benchmark::State& state) {
    Application();
    vqtesting::TempFolder folder("vq-bench");
    TQtPrinter layout(kPdfPrinterName);
    TPagePrinter p(&layout);
    WriteDense(p, kPages - 1);
    for (auto _ : state) {
        QPdfWriter writer(QString::fromStdString(folder / "floor.pdf"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        for (int n = 1; n <= p.PageCount(); ++n) {
            if (n > 1) writer.newPage();
            PlayPage(p.GetPage(n), painter);
        }
        painter.end();
    }
    state.counters["pages/s"] =
        benchmark::Counter(p.PageCount(), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PrintFloor)->Unit(benchmark::kMillisecond);

}  // namespace
