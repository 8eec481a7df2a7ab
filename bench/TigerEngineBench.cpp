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

// Each variation the callback posts leaves a "Line Posted" debug line just
// before the post; the monitor's reports of variations come in that order.
void BM_TigerCallbackToMonitor(benchmark::State& state) {
    if (::access(kStockfish, X_OK) != 0) return state.SkipWithError("stockfish is not installed");
    std::mutex mutex;
    std::vector<Clock::time_point> posted;
    vqbase::SetDebugSink([&](std::string_view line) {
        if (line.rfind("Line Posted", 0) != 0) return;
        const auto now = Clock::now();
        std::lock_guard lock(mutex);
        posted.push_back(now);
    });
    std::vector<double> micros;
    for (auto _ : state) {
        TEngineWaiter waiter;
        auto engine = TEngine::Create<TTigerEngine>(StandIn(), "Tiger", 16, std::string("/nonexistent"));
        engine->AttachMonitor(&waiter);
        engine->PostCommand(cmAnalyze);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        engine->PostCommand(cmAbort);
        engine->Stop();
        const auto arrivals = waiter.Arrivals();
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < std::min(arrivals.size(), posted.size()); ++i)
            micros.push_back(std::chrono::duration<double, std::micro>(arrivals[i] - posted[i]).count());
    }
    vqbase::SetDebugSink({});
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) {
        return micros.empty() ? 0.0 : micros[static_cast<std::size_t>(q * (micros.size() - 1))];
    };
    state.counters["variations"] = static_cast<double>(micros.size());
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["per_s"] = static_cast<double>(micros.size()) / 5.0;
}
BENCHMARK(BM_TigerCallbackToMonitor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
