// The Genius adapter over its stand-in: the time from creating a
// TGeniusEngine to its first move at a fixed depth (stockfish alone over UCI
// to the same depth is BM_StockfishUciSpawnToFirstMove), the latency from
// the report callback posting a variation to the monitor receiving it over
// a 5 s analysis (p50 and p99), and the game record of a 300-ply game.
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
#include "chess/TLine.h"
#include "engines/GeniusCodes.h"
#include "engines/TGeniusEngine.h"
#include "platform/dynlib/TDynamicLibrary.h"

namespace {

using namespace vqengines;
using namespace vqbench;
using Clock = std::chrono::steady_clock;

constexpr const char* kStockfish = "/usr/games/stockfish";
constexpr int kDepth = 12;

std::string StandIn() {
    return vqplatform::ProgramFolder() + "/engines/genius.eng";
}

void BM_GeniusSpawnToFirstMove(benchmark::State& state) {
    if (::access(kStockfish, X_OK) != 0) return state.SkipWithError("stockfish is not installed");
    SpawnToFirstMove<TGeniusEngine>(state, StandIn(), "Genius", kDepth);
}
BENCHMARK(BM_GeniusSpawnToFirstMove)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Each variation the callback posts leaves a "Line Posted" debug line just
// before the post; the monitor's reports of variations come in that order.
void BM_GeniusCallbackToMonitor(benchmark::State& state) {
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
        auto engine = TEngine::Create<TGeniusEngine>(StandIn(), "Genius", 16, std::string("/nonexistent"));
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
BENCHMARK(BM_GeniusCallbackToMonitor)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GeniusGameRecord300(benchmark::State& state) {
    vqchess::TLine game;
    static const char* const kCycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int ply = 0; ply < 300; ++ply) {
        vqchess::TMoveCode move;
        game.ParseSquarePair(kCycle[ply % 4], move);
        game.AddRebuiltMove(move);
    }
    TGeniusGame record;
    for (auto _ : state) {
        GameToGeniusRecord(game, record);
        benchmark::DoNotOptimize(record.Record().Moves);
    }
}
BENCHMARK(BM_GeniusGameRecord300)->Unit(benchmark::kMicrosecond);

}  // namespace
