// Writing the web export's contents and frameset pages for 10,000 games.
#include <benchmark/benchmark.h>

#include <string>

#include "print/THtmlContents.h"
#include "testing/TempFolder.h"

namespace {

void BM_WriteHtmlContents(benchmark::State& state) {
    vqtesting::TempFolder folder("vq-bench-html");
    const std::string dir = folder.Path() + "/";
    for (auto _ : state) {
        // A new object for each iteration keeps the list at range(0) games; a shared one would
        // grow with every pass. Filling the list is timed together with writing the pages.
        vqprint::THtmlContents contents;
        for (int i = 1; i <= state.range(0); ++i)
            contents.AddGame("game" + std::to_string(i) + ".htm",
                             "Player " + std::to_string(i) + " - Rival, 1999");
        contents.WriteContents(dir);
    }
    state.counters["games"] = static_cast<double>(state.range(0));
}
// The argument is the number of games, read back through range(0).
BENCHMARK(BM_WriteHtmlContents)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
