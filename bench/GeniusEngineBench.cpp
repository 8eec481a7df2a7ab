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

void BM_GeniusCallbackToMonitor(benchmark::State& state) {
    if (::access(kStockfish, X_OK) != 0) return state.SkipWithError("stockfish is not installed");
    CallbackToMonitor<TGeniusEngine>(state, StandIn(), "Genius");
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
