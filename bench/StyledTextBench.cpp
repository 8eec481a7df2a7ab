// The styled-text view: measuring one styled text, a full layout of 20,000
// nodes (moves, comment words, brackets, diagrams) at 600 pixels, the
// partial layout of a 30-node stretch in it, and painting one screen of rows.
#include <benchmark/benchmark.h>

#include <string>

#include "chess/TextStyles.h"
#include "platform/TApplication.h"
#include "views/StyledTextRenderer.h"
#include "views/TBStyledText.h"

namespace {

using namespace vqviews;
using vqchess::MakeStyledText;

constexpr int kNodes = 20000;
constexpr int kParagraph = 30;

void Application() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
    static bool built = false;
    if (!built) {
        BuildStyleMetrics();
        built = true;
    }
}

// Paragraphs of 30 nodes (a Break first): moves, brackets, comment words,
// and a diagram now and then.
void Fill(TBStyledText& view) {
    static const char* const kWords[] = {"the ", "knight ", "is ",  "strong ",
                                         "on ",  "d5, ",    "and ", "White "};
    const std::string diagram = "MKKKKKKKKN" + std::string(80, '?') + "PLLLLLLLLO";
    int ply = 1;
    for (int n = 0; view.Nodes().Count() < kNodes; ++n) {
        int k = n % kParagraph;
        if (k == 0)
            view.AddBreak();
        else if (n % 997 == 0)
            view.AppendText(diagram, ply, ntDiagramAfter);
        else if (k % 10 == 3)
            view.AppendStyled(MakeStyledText(3, 1, "("), kLabelAddress, ntOpen);
        else if (k % 10 == 7)
            view.AppendStyled(MakeStyledText(3, 1, ")"), kLabelAddress, ntClose);
        else if (k % 3 == 0)
            view.AppendStyled(MakeStyledText(4, 5, kWords[n % 8]), ply, ntText);
        else {
            view.AppendStyled(MakeStyledText(1, 1, std::to_string(ply / 2 + 1) + ".Nf3 "), ply, ntMove);
            ++ply;
        }
    }
}

void BM_MeasureStyledText(benchmark::State& state) {
    Application();
    vqplatform::TRecordingCanvas canvas;
    const std::string text = MakeStyledText(1, 1, "12.Nf3+ ");
    int width = 0;
    std::uint8_t gap = 0;
    for (auto _ : state) {
        MeasureStyledText(canvas, text, width, gap);
        benchmark::DoNotOptimize(width);
    }
}
BENCHMARK(BM_MeasureStyledText);

void BM_RelayoutFull(benchmark::State& state) {
    Application();
    TBStyledText view;
    view.SetBounds(0, 0, 600, 400);
    Fill(view);
    for (auto _ : state) view.Relayout();
    state.SetItemsProcessed(state.iterations() * view.Nodes().Count());
    state.counters["rows"] = view.RowCount();
}
BENCHMARK(BM_RelayoutFull)->Unit(benchmark::kMillisecond);

// With the metrics rebuilt first, so no width is remembered: the layout
// after the base size changed.
void BM_RelayoutFullCold(benchmark::State& state) {
    Application();
    TBStyledText view;
    view.SetBounds(0, 0, 600, 400);
    Fill(view);
    for (auto _ : state) {
        SetStyledTextBaseSize(10);
        view.Relayout();
    }
    state.SetItemsProcessed(state.iterations() * view.Nodes().Count());
}
BENCHMARK(BM_RelayoutFullCold)->Unit(benchmark::kMillisecond);

void BM_LayoutRange30(benchmark::State& state) {
    Application();
    TBStyledText view;
    view.SetBounds(0, 0, 600, 400);
    Fill(view);
    view.Relayout();
    // The paragraph in the middle: its Break and the 29 nodes after it.
    TTextNode* from = view.Nodes().FindByLine(kNodes / 2 / kParagraph * kParagraph + 1);
    TTextNode* to = view.Nodes().FindByLine(from->LineNumber + kParagraph - 1);
    for (auto _ : state) {
        int first = view.RowOfNode(from->Next), last = view.RowOfNode(to);
        view.DeleteRows(last + 1, last - first + 1);
        benchmark::DoNotOptimize(view.LayoutRange(from, to, false, first - 1));
    }
}
BENCHMARK(BM_LayoutRange30)->Unit(benchmark::kMicrosecond);

void BM_RepaintScreen(benchmark::State& state) {
    Application();
    TBStyledText view;
    view.SetBounds(0, 0, 600, 400);
    Fill(view);
    view.Relayout();
    view.SelectAddress(40);
    for (auto _ : state) view.Repaint();
}
BENCHMARK(BM_RepaintScreen)->Unit(benchmark::kMillisecond);

}  // namespace
