// Sorting random keys through the disk key index in runs of 10,000 keys
// (as the tree builder does): insertion and the merged read. Peak memory
// and the figures of `LC_ALL=C sort -S 64M` on the same kind of keys come
// from bench/peers/storage_bench.sh.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "db/core/TKeyIndex.h"

namespace {

// Keys of 8 to 24 printable characters from a fixed generator; the script
// makes the same ones for sort.
struct TKeyMaker {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    std::int32_t Make(char* key) {
        const auto length = static_cast<std::int32_t>(8 + Next() % 17);
        for (std::int32_t i = 0; i < length; ++i) key[i] = static_cast<char>('!' + Next() % 94);
        return length;
    }
};

void BM_KeyIndexSort(benchmark::State& state) {
    const auto keys = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        vqdb::TKeyIndex index;
        TKeyMaker maker;
        char key[32];
        index.BeginInsert(10000);
        for (std::int32_t i = 0; i < keys; ++i) index.Insert(key, maker.Make(key), i);
        index.EndInsert();
        std::uint64_t sum = 0;
        index.BeginRead();
        for (; index.HasMore(); index.Next()) sum += static_cast<std::uint32_t>(index.Current().value);
        index.EndRead();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * keys);
}
BENCHMARK(BM_KeyIndexSort)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
