// What the library-engine benchmarks share: a monitor that waits for the
// engine's move and notes when each variation arrives, the time from
// creating an engine to its first move at a fixed depth, and the latency of
// variations from the library's callback to the monitor.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/DebugSink.h"
#include "engines/EngineMessages.h"
#include "engines/TEngine.h"

namespace vqbench {

using EngineClock = std::chrono::steady_clock;

class TEngineWaiter : public vqengines::TESearchMonitor {
public:
    void Notify(vqengines::TESearchInformation& info) override {
        const auto now = EngineClock::now();
        std::lock_guard lock(mutex_);
        if (info.Flags & 0x2) moved_ = true;
        if (info.Flags == 0x3D) arrivals_.push_back(now);
        changed_.notify_all();
    }
    void WaitMove() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return moved_; });
    }
    std::vector<EngineClock::time_point> Arrivals() {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool moved_ = false;
    std::vector<EngineClock::time_point> arrivals_;
};

// Each iteration: the engine made from `file`, then searched to `depth`
// until its move (manual time).
template <class TAdapter>
void SpawnToFirstMove(benchmark::State& state, const std::string& file, const char* name, int depth) {
    for (auto _ : state) {
        const auto begin = EngineClock::now();
        TEngineWaiter waiter;
        auto engine = vqengines::TEngine::Create<TAdapter>(file, name, 16, std::string("/nonexistent"));
        engine->AttachMonitor(&waiter);
        engine->PostSetDepth(depth);
        engine->PostGo();
        waiter.WaitMove();
        state.SetIterationTime(std::chrono::duration<double>(EngineClock::now() - begin).count());
        engine->DetachMonitor();
    }
}

// Each variation the callback posts leaves a "Line Posted" debug line just
// before the post; the monitor's reports of variations come in that order.
// Over a 5 s analysis: the variations, their p50 and p99 latency, and the
// rate.
template <class TAdapter>
void CallbackToMonitor(benchmark::State& state, const std::string& file, const char* name) {
    std::mutex mutex;
    std::vector<EngineClock::time_point> posted;
    vqbase::SetDebugSink([&](std::string_view line) {
        if (line.rfind("Line Posted", 0) != 0) return;
        const auto now = EngineClock::now();
        std::lock_guard lock(mutex);
        posted.push_back(now);
    });
    std::vector<double> micros;
    for (auto _ : state) {
        TEngineWaiter waiter;
        auto engine = vqengines::TEngine::Create<TAdapter>(file, name, 16, std::string("/nonexistent"));
        engine->AttachMonitor(&waiter);
        engine->PostCommand(vqengines::cmAnalyze);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        engine->PostCommand(vqengines::cmAbort);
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

}  // namespace vqbench
