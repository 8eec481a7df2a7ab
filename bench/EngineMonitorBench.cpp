// The engine monitor's search: from StartSearch on a position text to the
// best move at depth 1, for each engine kind (the two library stand-ins over
// stockfish, phalanx as a WinBoard program, fairymax as Crafty), beside the
// same engine driven without the monitor (its game loaded and cmGo posted
// straight, the move taken from a plain monitor). Both wait the same way,
// by polling a flag the engine thread clears; p50 and p99 over 200
// searches each; and the monitor's own work in StartSearch alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chess/TLine.h"
#include "engines/EngineClasses.h"
#include "engines/TEngineMonitor.h"
#include "platform/dynlib/TDynamicLibrary.h"

namespace {

using namespace vqengines;
using Clock = std::chrono::steady_clock;

constexpr int kSearches = 200;
constexpr auto kMoveBound = std::chrono::seconds(30);

// White to move throughout: an engine without setboard gets the position
// as an edit block, which cannot say that Black moves.
const char* const kPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "r3k2r/ppp2ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPP2PPP/R3K2R w KQkq - 0 8",
    "8/5pk1/6p1/8/3R4/6P1/5PK1/2r5 w - - 0 40",
};

struct TKind {
    int Kind;
    std::string Path;
    const char* Tool;
};

std::vector<TKind> Kinds() {
    const std::string engines = vqplatform::ProgramFolder() + "/engines/";
    return {{0, engines + "libtiger.so", "/usr/games/stockfish"},
            {1, engines + "genius.eng", "/usr/games/stockfish"},
            {2, "/usr/games/phalanx", "/usr/games/phalanx"},
            {3, "/usr/games/fairymax", "/usr/games/fairymax"}};
}

// The kind of the benchmark's argument; none, and the run skipped, when
// the program it needs is missing.
std::optional<TKind> InstalledKind(benchmark::State& state) {
    const TKind kind = Kinds()[static_cast<std::size_t>(state.range(0))];
    if (::access(kind.Tool, X_OK) == 0) return kind;
    state.SkipWithError((std::string(kind.Tool) + " is missing").c_str());
    return std::nullopt;
}

// Polls until the flag clears; false after the bound.
template <class F>
bool WaitWhile(F busy) {
    const auto until = Clock::now() + kMoveBound;
    while (busy()) {
        if (Clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

void Percentiles(benchmark::State& state, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) {
        return micros.empty() ? 0.0
                              : micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))];
    };
    state.counters["searches"] = static_cast<double>(micros.size());
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
}

void MonitorSearch(benchmark::State& state) {
    const std::optional<TKind> kind = InstalledKind(state);
    if (!kind) return;
    std::vector<double> micros;
    for (auto _ : state) {
        TEngineMonitor monitor({kind->Kind, kind->Path, 1, 0, 1});
        if (monitor.Failed()) {
            state.SkipWithError("the engine did not start");
            return;
        }
        for (int i = 0; i < kSearches; ++i) {
            const auto begin = Clock::now();
            monitor.StartSearch(kPositions[i % std::size(kPositions)]);
            if (!WaitWhile([&] { return monitor.Searching(); })) {
                state.SkipWithError("no move");
                return;
            }
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        }
    }
    Percentiles(state, std::move(micros));
}

// The adapter alone: the games are made before the clock starts.
class TMoveFlag : public TESearchMonitor {
public:
    void Notify(TESearchInformation& info) override {
        if (info.Flags & sfMove) searching.store(false, std::memory_order_release);
    }
    std::atomic<bool> searching{false};
};

void DirectSearch(benchmark::State& state) {
    const std::optional<TKind> kind = InstalledKind(state);
    if (!kind) return;
    std::vector<double> micros;
    for (auto _ : state) {
        TMoveFlag flag;
        TEnginePtr<> engine = CreateEngineOfKind(kind->Kind, kind->Path, "ENGINE1", 2);
        if (!engine || !engine->WaitUntilRunning(std::chrono::seconds(10))) {
            state.SkipWithError("the engine did not start");
            return;
        }
        engine->AttachMonitor(&flag);
        engine->PostSetDepth(1);
        std::vector<std::unique_ptr<vqchess::TLine>> games;
        for (int i = 0; i < kSearches; ++i) {
            games.push_back(std::make_unique<vqchess::TLine>());
            games.back()->SetFEN(kPositions[i % std::size(kPositions)]);
        }
        for (int i = 0; i < kSearches; ++i) {
            const auto begin = Clock::now();
            flag.searching = true;
            engine->PostLoad(std::move(games[static_cast<std::size_t>(i)]));
            engine->PostGo();
            if (!WaitWhile([&] { return flag.searching.load(std::memory_order_acquire); })) {
                state.SkipWithError("no move");
                return;
            }
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        }
        engine->DetachMonitor();
    }
    Percentiles(state, std::move(micros));
}

// The monitor's own work in StartSearch (the position text read into a
// game, the load and cmGo posted) on an engine that does nothing with them.
class TIdleEngine : public TEngine {
public:
    TIdleEngine(std::string path, std::string name, int hash)
        : TEngine(std::move(path), std::move(name), hash) {}
};

TEnginePtr<> MakeIdle(std::string path, std::string name, int hash) {
    return TEngine::Create<TIdleEngine>(std::move(path), std::move(name), hash);
}

void MonitorStartSearchOnly(benchmark::State& state) {
    TEngineMonitor monitor({0, "idle", 2, 0, 0}, {&MakeIdle, &MakeIdle, &MakeIdle, &MakeIdle});
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(monitor.StartSearch(kPositions[i++ % std::size(kPositions)]));
        if (i % 1024 == 0) {
            // Lets the engine thread drain its queue outside the timing.
            state.PauseTiming();
            while (monitor.Engine()->IsBusy()) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            state.ResumeTiming();
        }
    }
}
BENCHMARK(MonitorStartSearchOnly)->Unit(benchmark::kMicrosecond);

// Kinds 0-3 in turn: the monitor, then the adapter alone.
BENCHMARK(MonitorSearch)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectSearch)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
