// Subsets of a million records: the k-th set record in ascending and random
// order, a full scan, and a recount after a set operation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "db/records/fields/TDbSubset.h"

namespace {

constexpr std::int32_t kRecords = 1000000;

std::unique_ptr<vqdb::TDbSubset> HalfSet() {
    auto subset = vqdb::TDbSubset::CreateTmp(kRecords);
    std::mt19937 random(1);
    // Steps of 1, 2 or 3 average 2, so about 500,000 of the million records are set, with record 0
    // among them. The fixed seed gives the same subset on each call.
    for (std::int32_t r = 0; r < kRecords; r += 1 + static_cast<std::int32_t>(random() % 3))
        subset->IncludeRange(r, 1);
    return subset;
}

void BM_SubsetBaseNumAscending(benchmark::State& state) {
    auto subset = HalfSet();
    const std::int32_t set = subset->CurLength();
    std::int32_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(subset->BaseNum(k));
        // k must stay below the number of set records, so it wraps to 0 after the last one.
        if (++k == set) k = 0;
    }
}
BENCHMARK(BM_SubsetBaseNumAscending);

void BM_SubsetBaseNumRandom(benchmark::State& state) {
    auto subset = HalfSet();
    const std::uint32_t set = static_cast<std::uint32_t>(subset->CurLength());
    std::mt19937 random(2);
    // The time includes drawing the random number.
    for (auto _ : state) benchmark::DoNotOptimize(subset->BaseNum(static_cast<std::int32_t>(random() % set)));
}
BENCHMARK(BM_SubsetBaseNumRandom);

void BM_SubsetScan(benchmark::State& state) {
    auto subset = HalfSet();
    for (auto _ : state) {
        // Needs 64 bits: about 500,000 record numbers averaging 500,000 add up to some
        // 250,000,000,000.
        std::int64_t sum = 0;
        // A negative record number ends the scan.
        for (std::int32_t r = subset->SeqInitBase(0); r >= 0; r = subset->SeqNext(false)) sum += r;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * subset->CurLength());
}
BENCHMARK(BM_SubsetScan)->Unit(benchmark::kMillisecond);

void BM_SubsetJoin(benchmark::State& state) {
    auto subset = HalfSet();
    // Built from the same seed, so it holds the same records as subset.
    auto other = HalfSet();
    for (auto _ : state) subset->Join(*other);
    state.SetBytesProcessed(state.iterations() * subset->ByteCount());
}
BENCHMARK(BM_SubsetJoin)->Unit(benchmark::kMicrosecond);

}  // namespace
