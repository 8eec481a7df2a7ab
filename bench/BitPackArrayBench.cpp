// Packing position keys into a bit-packed value array: values changed in
// place (widths unchanged) and a full repack from the first entry.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "db/core/TBitPackArray.h"

namespace {

// Times a bit-packed array through rounds of SetValue closed by one Finish. One benchmark keeps
// each entry's width and changes only values, the other changes the width of all entries in every
// round. Widths run from 1 to 20 bits in both.
constexpr int kEntries = 32;

std::uint32_t Word(std::uint32_t width, std::uint32_t value) {
    // The width sits in the top five bits and the value is cut to that many low bits: width 3 with
    // value 13 keeps 5. Widths must stay below 27 to keep the two apart.
    return width << 27 | (value & ((1u << width) - 1));
}

void BM_BitPackInPlace(benchmark::State& state) {
    vqdb::TBitPackArray bits;
    bits.Allocate(kEntries);
    for (int i = 0; i < kEntries; ++i) bits.SetValue(i, Word(1 + i % 20, i * 2654435761u));
    bits.Finish();
    std::uint32_t v = 1;
    for (auto _ : state) {
        for (int k = 0; k < 4; ++k, v = v * 1664525u + 1013904223u) {
            // The top five bits give 0 to 31, exactly the range of kEntries; changing that count
            // breaks the match.
            const int i = v >> 27;
            bits.SetValue(i, Word(1 + i % 20, v));
        }
        benchmark::DoNotOptimize(bits.Finish());
    }
}
BENCHMARK(BM_BitPackInPlace);

void BM_BitPackRepack(benchmark::State& state) {
    vqdb::TBitPackArray bits;
    bits.Allocate(kEntries);
    std::uint32_t shift = 0;
    for (auto _ : state) {
        // Moving the shift by one gives each entry a new width: entry 0 goes 2, 3, up to 20, then
        // 1.
        shift = (shift + 1) % 20;
        for (int i = 0; i < kEntries; ++i) bits.SetValue(i, Word(1 + (i + shift) % 20, i * 2654435761u));
        benchmark::DoNotOptimize(bits.Finish());
    }
}
BENCHMARK(BM_BitPackRepack);

}  // namespace
