// What the library-engine benchmarks share: a monitor that waits for the
// engine's move and notes when each variation arrives, and the time from
// creating an engine to its first move at a fixed depth.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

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

}  // namespace vqbench
