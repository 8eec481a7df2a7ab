// One progress step of the library's callbacks into the progress window
// (offscreen): the counts stored and pending window messages processed.
#include <benchmark/benchmark.h>

#include <QtGlobal>

#include "client/DbBinding.h"
#include "client/ui/TMessageTickWindow.h"
#include "platform/TApplication.h"

namespace {

void BM_ProgressStepWithWindow(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
    auto window = vqclient::TMessageTickWindow::CreateIfApplication();
    vqclient::OnProgressBegin("Searching", 1);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(vqclient::OnProgressStep(++i, 1 << 30));
    vqclient::OnProgressEnd();
}
BENCHMARK(BM_ProgressStepWithWindow);

}  // namespace
