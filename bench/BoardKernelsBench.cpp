// The fast kernels beside their plain twins, on the same 4,096 random
// inputs: the slot sifts of chess/BoardKernels.h, the key comparison of
// arbor/PageStore.h and the byte lanes of base/ByteLanes.h. The figures that
// decided which form each kernel keeps are in bench/KERNELS.md.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "arbor/PageStore.h"
#include "base/ByteLanes.h"
#include "chess/BoardKernels.h"

namespace {

// Runs interchangeable forms of each kernel over identical data, so that their rates can be
// compared directly. The kernel is a template argument, which fixes the call at compile time.
// Inputs come from fixed seeds and are built before the timed loop; the slot kernels share one
// cached set, while the key and bit benchmarks rebuild theirs from the same seed on each run.
// Results are summed and handed to DoNotOptimize, or the compiler could drop the calls.
constexpr int kInputs = 4096;

struct TKernelInput {
    std::uint8_t squares[16];
    std::uint8_t kinds[16];
    int king;
};

const std::vector<TKernelInput>& KernelInputs() {
    static const std::vector<TKernelInput> inputs = [] {
        std::vector<TKernelInput> v(kInputs);
        std::mt19937 rng(1216);
        std::uniform_int_distribution<int> square(0, 63), pick(0, 9), kind(0, 23);
        for (TKernelInput& in : v) {
            for (int i = 0; i < 16; ++i) {
                const int p = square(rng);
                // Eight slots in ten get a square in 0x88 form, so 28 becomes 16 * 3 + 4 = 52; the
                // others get 0x88, which lies off the board.
                in.squares[i] = static_cast<std::uint8_t>(pick(rng) < 8 ? 16 * (p >> 3) + (p & 7) : 0x88);
                // Zero comes up slightly more often than three times in ten, because the second
                // draw can also give 0.
                in.kinds[i] = static_cast<std::uint8_t>(pick(rng) < 3 ? 0 : kind(rng));
            }
            const int k = square(rng);
            in.king = 16 * (k >> 3) + (k & 7);
        }
        return v;
    }();
    return inputs;
}

template <unsigned (*Kernel)(const std::uint8_t*, int)>
void BM_LinedUpSquares(benchmark::State& state) {
    const auto& inputs = KernelInputs();
    for (auto _ : state) {
        unsigned sum = 0;
        for (const TKernelInput& in : inputs) sum += Kernel(in.squares, in.king);
        benchmark::DoNotOptimize(sum);
    }
    // Counts one item per input, so the reported rate is kernel calls per second.
    state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_LinedUpSquares<vqchess::LinedUpSquaresPlain>)->Name("BM_LinedUpSquares/plain");
#if defined(__SSE2__)
// Registered only where the compiler targets SSE2, since the kernel depends on those instructions.
BENCHMARK(BM_LinedUpSquares<vqchess::LinedUpSquaresSse2>)->Name("BM_LinedUpSquares/sse2");
#endif

template <unsigned (*Kernel)(const std::uint8_t*, int, int)>
void BM_SlotsOfKinds(benchmark::State& state) {
    const auto& inputs = KernelInputs();
    for (auto _ : state) {
        unsigned sum = 0;
        // The low four bits of the king's square are its file, 0 to 7, so the second argument
        // varies between inputs while the third stays at 7.
        for (const TKernelInput& in : inputs) sum += Kernel(in.kinds, in.king & 15, 7);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_SlotsOfKinds<vqchess::SlotsOfKindsPlain>)->Name("BM_SlotsOfKinds/plain");
#if defined(__SSE2__)
BENCHMARK(BM_SlotsOfKinds<vqchess::SlotsOfKindsSse2>)->Name("BM_SlotsOfKinds/sse2");
#endif

template <std::uint32_t (*Kernel)(const std::uint8_t*, const std::uint8_t*)>
void BM_ListedSlots(benchmark::State& state) {
    const auto& inputs = KernelInputs();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (const TKernelInput& in : inputs) sum += Kernel(in.kinds, in.squares);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_ListedSlots<vqchess::ListedSlotsPlain>)->Name("BM_ListedSlots/plain");
BENCHMARK(BM_ListedSlots<vqchess::ListedSlotsWords>)->Name("BM_ListedSlots/words");

// Keys of 6 to 40 bytes that share a prefix of 0 to 39 bytes, as the tree
// pages compare them.
template <int (*Kernel)(const std::uint8_t*, const std::uint8_t*, std::int32_t)>
void BM_CompareBytes(benchmark::State& state) {
    // Seeding inside the function gives both forms the same keys, although each instantiation
    // builds its own.
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> length(6, 40), byte(0, 255);
    // Every key has a 40-byte slot, the longest length drawn, so key k starts at 40 * k whatever
    // its real length.
    std::vector<std::uint8_t> a(kInputs * 40), b(kInputs * 40);
    std::vector<int> lengths(kInputs);
    for (int k = 0; k < kInputs; ++k) {
        const int n = length(rng);
        // The shared prefix stops at least one byte short of the end: a 6-byte key shares 0 to 5.
        // Bytes after it are drawn separately but can still match by chance, so equal keys remain
        // possible.
        const int shared = std::uniform_int_distribution<int>(0, n - 1)(rng);
        lengths[k] = n;
        for (int i = 0; i < n; ++i) {
            a[40 * k + i] = static_cast<std::uint8_t>(byte(rng));
            b[40 * k + i] = i < shared ? a[40 * k + i] : static_cast<std::uint8_t>(byte(rng));
        }
    }
    for (auto _ : state) {
        int sum = 0;
        for (int k = 0; k < kInputs; ++k) sum += Kernel(&a[40 * k], &b[40 * k], lengths[k]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kInputs);
}
BENCHMARK(BM_CompareBytes<arbor::CompareBytesPlain>)->Name("BM_CompareBytes/plain");
BENCHMARK(BM_CompareBytes<arbor::CompareBytes>)->Name("BM_CompareBytes/words");

template <int (*Kernel)(std::uint64_t)>
void BM_BitCount(benchmark::State& state) {
    std::mt19937_64 rng(8);
    std::vector<std::uint64_t> words(kInputs);
    // Combining two draws with AND leaves each bit set with a chance of one in four, about 16 bits
    // in a word of 64.
    for (std::uint64_t& w : words) w = rng() & rng();
    for (auto _ : state) {
        int sum = 0;
        for (const std::uint64_t w : words) sum += Kernel(w);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kInputs);
}
// Gives the standard template a plain function with the exact signature that BM_BitCount takes as
// its argument.
int PopCount(std::uint64_t x) {
    return std::popcount(x);
}
BENCHMARK(BM_BitCount<PopCount>)->Name("BM_BitCount/std_popcount");
BENCHMARK(BM_BitCount<vqbytes::BitCount>)->Name("BM_BitCount/byte_sums");

}  // namespace
