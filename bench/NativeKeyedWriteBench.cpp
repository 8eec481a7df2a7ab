// Keyed writes into a native base: N records with a unique string key,
// written in random key order (each write finds its place by the key) and
// written in key order with every key landing at the front (the keys
// descending), then the base is updated and closed. The growth from 1,000
// to 300,000 records shows the cost of one keyed write; in the same run
// bench/peers/keyed_write_bench.sh inserts the same keys into an indexed
// sqlite3 table in one transaction.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

TDbRecordPattern NamePattern() {
    TDbRecordPattern pattern;
    TFieldDesc name;
    name.type = kStringField;
    name.name = TString::Copy("Name");
    name.flags = kFlagKey;
    pattern.Add(name);
    TFieldDesc value;
    value.type = kIntField;
    value.name = TString::Copy("N");
    value.subtype = TString::Copy("4");
    pattern.Add(value);
    return pattern;
}

// Key i, sorting as i does.
std::string Key(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "k%09d", i);
    return text;
}

void Run(benchmark::State& state, bool front) {
    StartLibrary();
    const int n = static_cast<int>(state.range(0));
    std::vector<int> keys(static_cast<std::size_t>(n));
    std::iota(keys.begin(), keys.end(), 0);
    if (front)
        std::reverse(keys.begin(), keys.end());
    else
        std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
    const TDbRecordPattern pattern = NamePattern();
    vqtesting::TempFolder scratch;
    int run = 0;
    for (auto _ : state) {
        const std::string name = scratch / ("K" + std::to_string(run++));
        TBaseDriver* base = CreateBaseByType(kNativeBase, name, pattern);
        TDbRecord record(pattern);
        for (const int k : keys) {
            record.GetField(0).SetText(TString::Copy(Key(k)));
            record.GetField(1).SetInt(k);
            base->Write(front ? kWriteInKeyOrder : kWriteAppend, record);
        }
        base->Update();
        CloseBase(base);
    }
    state.counters["records"] = n;
    state.counters["us_per_write"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_NativeKeyedWriteRandom(benchmark::State& state) {
    Run(state, false);
}
void BM_NativeKeyedWriteFront(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_NativeKeyedWriteRandom)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_NativeKeyedWriteFront)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
