// Bit stream: writing and reading fields of mixed widths (1..32 bits), as the
// tree record packers do; items are fields.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "trees/TBitStream.h"

namespace {

using vqtrees::TBitStream;

struct Fields {
    Fields() {
        std::mt19937 rng(42);
        for (int i = 0; i < kCount; ++i) {
            // The remainder 0..31 plus 1 gives widths 1..32. Values stay full 32-bit numbers and
            // are not cut to their width, so WriteBits is handed bits above the field too.
            widths.push_back(1 + rng() % 32);
            values.push_back(static_cast<uint32_t>(rng()));
        }
    }
    static constexpr int kCount = 4096;
    std::vector<uint32_t> widths, values;
};

const Fields& TheFields() {
    // Built on first use and shared, so writing and reading are measured on the same fields.
    static const Fields f;
    return f;
}

void BM_BitStreamWrite(benchmark::State& state) {
    const Fields& f = TheFields();
    // At worst 4096 fields of 32 bits fill 4096 words; one more is kept spare. The capacity is
    // given in bytes, 4097 * 4 = 16388.
    std::vector<uint32_t> buffer(Fields::kCount + 1);
    TBitStream s;
    s.SetCapacity(static_cast<int32_t>(buffer.size() * 4));
    for (auto _ : state) {
        // Each pass begins again at the start of the buffer; carrying on from the last position
        // would run past its end.
        s.SetBuffer(buffer.data());
        for (int i = 0; i < Fields::kCount; ++i) s.WriteBits(f.values[i], f.widths[i]);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Fields::kCount);
}
BENCHMARK(BM_BitStreamWrite);

void BM_BitStreamRead(benchmark::State& state) {
    const Fields& f = TheFields();
    std::vector<uint32_t> buffer(Fields::kCount + 1);
    TBitStream s;
    s.SetCapacity(static_cast<int32_t>(buffer.size() * 4));
    s.SetBuffer(buffer.data());
    for (int i = 0; i < Fields::kCount; ++i) s.WriteBits(f.values[i], f.widths[i]);
    for (auto _ : state) {
        s.SetBuffer(buffer.data());
        uint32_t sum = 0;
        // Widths must be repeated in the order used for writing, since the fields are packed
        // without them.
        for (int i = 0; i < Fields::kCount; ++i) sum += s.ReadBits(f.widths[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Fields::kCount);
}
BENCHMARK(BM_BitStreamRead);

}  // namespace
