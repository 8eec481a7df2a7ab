// Version-5 tree storage: 1M random self-delimiting keys (8..32 bytes, 8 data
// bytes each) inserted, then 1M random searches, at a memory budget of 256 MB
// and of 8 MB; then the tree is closed, reopened read-only and scanned in
// storage order and in key order. Phase times and file sizes are counters.
// bench/peers/storage_bench.sh runs sqlite3 on the same keys beside it.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "arbor/TByteTree5.h"
#include "arbor/TPath5.h"
#include "arbor/TSortPath5.h"
#include "testing/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

// The same generator as bench/peers/storage_bench.sh: xorshift64 from a fixed seed.
struct TXorShift {
    std::uint64_t state;
    std::uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// A key starts with its own length, so no key is a prefix of another.
const std::vector<std::vector<std::uint8_t>>& Keys(std::size_t n) {
    static std::vector<std::vector<std::uint8_t>> keys;
    if (keys.size() != n) {
        keys.clear();
        TXorShift gen{0x9E3779B97F4A7C15ull};
        for (std::size_t i = 0; i < n; ++i) {
            const auto length = static_cast<std::size_t>(8 + gen.Next() % 25);
            std::vector<std::uint8_t> key(length);
            key[0] = static_cast<std::uint8_t>(length);
            for (std::size_t j = 1; j < length; ++j) key[j] = static_cast<std::uint8_t>(gen.Next());
            keys.push_back(std::move(key));
        }
    }
    return keys;
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double FileMB(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / (1 << 20) : 0.0;
}

void BM_Tree5Storage(benchmark::State& state) {
    const auto budget = static_cast<std::int32_t>(state.range(0) << 20);
    const auto n = static_cast<std::size_t>(state.range(1));
    const auto& keys = Keys(n);
    for (auto _ : state) {
        const vqtesting::TempFolder dir("vqtree5bench");
        const std::string name = dir / "t";
        std::int64_t found = 0;
        std::int64_t serial = 0;
        std::int64_t sorted = 0;
        {
            arbor::TByteTree5 tree(budget);
            tree.CreateTree(name);
            arbor::TPath5 path(tree);
            auto start = Clock::now();
            for (std::size_t i = 0; i < n; ++i) {
                std::uint8_t data[8];
                for (int b = 0; b < 8; ++b) data[b] = static_cast<std::uint8_t>(i >> (8 * b));
                if (path.Insert(keys[i].data(), static_cast<int>(keys[i].size())) == 1)
                    path.ReplaceElementData(data, 8);
                path.Leave();
            }
            state.counters["insert_s"] = Seconds(start);
            TXorShift pick{0x2545F4914F6CDD1Dull};
            start = Clock::now();
            for (std::size_t i = 0; i < n; ++i) {
                const auto& key = keys[pick.Next() % n];
                found += path.Search(key.data(), static_cast<int>(key.size())) ? 1 : 0;
                path.Leave();
            }
            state.counters["search_s"] = Seconds(start);
            start = Clock::now();
            tree.Close();
            state.counters["close_s"] = Seconds(start);
        }
        {
            arbor::TByteTree5 tree(budget);
            tree.OpenTree(name, true);
            auto start = Clock::now();
            arbor::TPath5 scan(tree);
            for (bool more = scan.First(); more; more = scan.Next()) ++serial;
            state.counters["serial_scan_s"] = Seconds(start);
            start = Clock::now();
            arbor::TSortPath5 sortedScan(tree);
            for (bool more = sortedScan.First(); more; more = sortedScan.Next()) ++sorted;
            state.counters["sorted_scan_s"] = Seconds(start);
            tree.Close();
        }
        state.counters["index_MB"] = FileMB(name + ".hsh");
        state.counters["element_MB"] = FileMB(name + ".elm");
        if (found != static_cast<std::int64_t>(n) || serial != sorted)
            state.SkipWithError("searches or scans disagree with the inserted keys");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_Tree5Storage)
    ->Args({256, 1'000'000})
    ->Args({8, 1'000'000})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
