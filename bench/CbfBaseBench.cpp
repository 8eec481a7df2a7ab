// .cbf bases: reading every record with all fourteen fields (unscrambling,
// splitting the names, the moves through the game module's entry 8), and
// the same games read from a native base made of them.
//
// The base is written by tools/testbases/make_cbf_base.py; bench/peers/cbf_base_bench.sh
// makes it from 100,000 random games and names it in VQBENCH_CBF_BASE.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "BenchNativeGames.h"
#include "db/bases/TCbfBase.h"
#include "db/records/fields/TDbSubset.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

const char* BaseName(benchmark::State& state) {
    const char* name = std::getenv("VQBENCH_CBF_BASE");
    if (!name)
        state.SkipWithError("VQBENCH_CBF_BASE names no base (bench/peers/cbf_base_bench.sh makes one)");
    return name;
}

// Reads every record of the base with all fields; the plies read.
std::int64_t ReadAll(TBaseDriver& base, const TDbRecordPattern& pattern) {
    TDbRecord record(pattern);
    std::int64_t plies = 0;
    for (std::int32_t i = 0; i < base.RecordCount(); ++i) {
        base.Read(i, record);
        VQGM_GameData data{};
        GameGetPointers(static_cast<TDbChessField&>(record.GetField(13)).GetGame(), &data);
        plies += data.lastIndex - 1;
    }
    return plies;
}

void BM_CbfReadGames(benchmark::State& state) {
    const char* name = BaseName(state);
    if (!name) return;
    StartLibrary();
    std::int64_t games = 0, plies = 0;
    for (auto _ : state) {
        TCbfBase base(TString::Copy(name));
        TDbRecordPattern pattern;
        base.GetRecordPattern(pattern);
        plies += ReadAll(base, pattern);
        games += base.RecordCount();
    }
    benchmark::DoNotOptimize(plies);
    state.SetItemsProcessed(games);
}
BENCHMARK(BM_CbfReadGames)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CbfNativeCopyReadGames(benchmark::State& state) {
    const char* name = BaseName(state);
    if (!name) return;
    StartLibrary();
    vqtesting::TempFolder folder;
    const std::string copy = folder / "copy";
    TDbRecordPattern pattern;
    {
        TCbfBase base(TString::Copy(name));
        base.GetRecordPattern(pattern);
        TBaseDriver* native = CreateBaseByType(kNativeBase, copy, pattern);
        auto all = TDbSubset::CreateTmp(base.RecordCount());
        all->IncludeRange(0, -1);
        base.AppendAnother(all.get(), *native, 0, 0, nullptr);
        CloseBase(native);
    }
    std::int64_t games = 0, plies = 0;
    for (auto _ : state) {
        TBaseDriver* base = OpenBase(kNativeBase, copy);
        plies += ReadAll(*base, pattern);
        games += base->RecordCount();
        CloseBase(base);
    }
    benchmark::DoNotOptimize(plies);
    state.SetItemsProcessed(games);
}
BENCHMARK(BM_CbfNativeCopyReadGames)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
