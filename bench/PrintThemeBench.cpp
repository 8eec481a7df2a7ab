// Printing from the main window: the demo course's largest theme in Study,
// from PrintTheme until its preview is shown (offscreen), laid out for the
// "PDF file" printer.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <functional>

#include "BenchDemoCourse.h"
#include "print/TPrinterDevice.h"
#include "print/TVQPrinter.h"
#include "school/TContents.h"

namespace {

using namespace vqschool;
using namespace vqbench;

// The nodes below a node.
int CountBelow(const TContentsNode& node) {
    int n = 0;
    for (const auto& child : node.Children) n += 1 + CountBelow(*child);
    return n;
}

void BM_PrintLargestTheme(benchmark::State& state) {
    QTemporaryDir folder;
    if (!PrepareDemoCourse(state, folder)) return;
    vqprint::TNewPrintOptions options;
    vqprint::TQtPrinter pdf(vqprint::kPdfPrinterName);
    TMainFormHooks hooks;
    hooks.CreatePrinter = [&] {
        return std::make_unique<vqprint::TVQPrinter>(vqprint::TPreviewCaptions{}, &options, &pdf);
    };
    auto program = StartProgram(folder, std::move(hooks));
    TMainForm& form = program->MainForm();
    form.btStudyClick();
    TContentsModel& model = form.ContentsTree->Model();
    TContentsNode* largest = nullptr;
    for (const auto& top : model.TopNodes())
        if (!largest || CountBelow(*top) > CountBelow(*largest)) largest = top.get();
    if (!largest) {
        state.SkipWithError("no theme");
        return;
    }
    model.Select(largest);
    for (auto _ : state) {
        form.PrintTheme();
        benchmark::DoNotOptimize(form.Printer->Preview());
    }
    state.counters["exercises"] = CountBelow(*largest);
    state.counters["pages"] = form.Printer->Pages().PageCount();
}
BENCHMARK(BM_PrintLargestTheme)->Unit(benchmark::kMillisecond);

}  // namespace
