// Swapping pages of a 500-page document in and out of the page store, as
// the preview does when the shown page changes: each swap loads a spool file
// (pages already spooled are not written again).
#include <benchmark/benchmark.h>

#include "platform/TApplication.h"
#include "print/TPagePrinter.h"

namespace {

using namespace vqprint;

void BM_GetPageSwap(benchmark::State& state) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
    TPagePrinter p;
    p.SetColumns(1);
    p.BeginDoc();
    for (int i = 1; i <= 500 * 74; ++i)
        p.WriteLine(std::to_string(i) + ". The quick brown fox jumps over the lazy dog.");
    p.EndDoc();
    int page = 1;
    for (auto _ : state) {
        page = page % p.PageCount() + 1;
        benchmark::DoNotOptimize(p.GetPage(page).Items.size());
    }
    state.counters["pages"] = p.PageCount();
}
BENCHMARK(BM_GetPageSwap)->Unit(benchmark::kMicrosecond);

}  // namespace
