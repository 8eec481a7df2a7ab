// Reading a markers text of 20 lines with square marks and characters,
// with the line masks recomputed.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/TApplication.h"
#include "views/TBoardGrid.h"

namespace {

using namespace vqviews;

void BM_SetMarkersText20Lines(benchmark::State& state) {
    // The platform choice has to be in the environment before the application object is made; a
    // value already set there is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vqplatform::EnsureApplication();
    TBoardGrid board;
    std::string text = "A(e4) D/a1/b2 X(h8) Cx(c6) ";
    // The squares repeat every eight lines and the letter every three: i = 1 gives LD(b2:g4).
    // Columns i % 8 and 7 - i % 8 can't be equal, so no line starts and ends on one square.
    for (int i = 0; i < 20; ++i) {
        const char from[] = {static_cast<char>('a' + i % 8), static_cast<char>('1' + i % 8), 0};
        const char to[] = {static_cast<char>('h' - i % 8), static_cast<char>('1' + (i * 3) % 8), 0};
        text += std::string("L") + "ADI"[i % 3] + "(" + from + ":" + to + ") ";
    }
    for (auto _ : state) {
        board.SetMarkersText(text);
        benchmark::ClobberMemory();
    }
    state.counters["lines"] = static_cast<double>(board.BoardMarkers().LineList().size());
}
BENCHMARK(BM_SetMarkersText20Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
