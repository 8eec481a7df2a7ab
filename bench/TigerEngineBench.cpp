// The library engine over its stand-in: the time from creating a
// TTigerEngine to its first move at a fixed depth beside stockfish driven
// directly over UCI to the same depth, and the latency from the library's
// callback posting a variation to the monitor receiving it, over a 5 s
// analysis (p50 and p99). Each runs once; without stockfish they skip.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchEngineWaiter.h"
#include "base/DebugSink.h"
#include "engines/TTigerEngine.h"
#include "platform/dynlib/TDynamicLibrary.h"
#include "platform/uci/TUciChild.h"

namespace {

using namespace vqengines;
using namespace vqbench;
using Clock = std::chrono::steady_clock;

constexpr const char* kStockfish = "/usr/games/stockfish";
constexpr int kDepth = 12;

std::string StandIn() {
    return vqplatform::ProgramFolder() + "/engines/libtiger.so";
}

void BM_TigerSpawnToFirstMove(benchmark::State& state) {
    if (::access(kStockfish, X_OK) != 0) return state.SkipWithError("stockfish is not installed");
    SpawnToFirstMove<TTigerEngine>(state, StandIn(), "Tiger", kDepth);
}
BENCHMARK(BM_TigerSpawnToFirstMove)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StockfishUciSpawnToFirstMove(benchmark::State& state) {
    if (::access(kStockfish, X_OK) != 0) return state.SkipWithError("stockfish is not installed");
    for (auto _ : state) {
        const auto begin = Clock::now();
        vqplatform::TUciChild uci;
        uci.Start({kStockfish});
        uci.SetOption("Hash", "16");
        uci.Position("", {});
        vqplatform::TUciLimits limits;
        limits.Depth = kDepth;
        uci.Go(limits);
        vqplatform::TUciBestMove best;
        while (const auto line = uci.ReadLine(std::chrono::seconds(30)))
            if (vqplatform::ParseUciBestMove(*line, best)) break;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        uci.Close();
    }
}
BENCHMARK(BM_StockfishUciSpawnToFirstMove)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TigerCallbackToMonitor(benchmark::State& state) {
    if (::access(kStockfish, X_OK) != 0) return state.SkipWithError("stockfish is not installed");
    CallbackToMonitor<TTigerEngine>(state, StandIn(), "Tiger");
}
BENCHMARK(BM_TigerCallbackToMonitor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
