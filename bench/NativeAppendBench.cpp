// Appending 100,000 games (White and Black as references into a keyed
// player library of 2,000 names, a date, a result and the moves) from one
// native base to a new one: by stored bytes (the destination has the same
// layout) and record by record (the destination has one field more). The
// games are the seeded random games of the native base benchmarks.
//
// With VQBENCH_APPEND_PGN set, the games are written there as one PGN file
// first, for the outside peer (bench/peers/native_append_bench.sh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "db/records/fields/TDbSubset.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

constexpr int kGames = 100000;
constexpr int kPlayers = 2000;
constexpr int kPlies = 40;

// The source base, made once and kept open.
struct TSource {
    vqtesting::TempFolder folder;
    TBaseDriver* base = nullptr;

    TSource() {
        const std::vector<TBenchGame> games = MakeGames(24, kGames, kPlayers, kPlies);
        if (const char* out = std::getenv("VQBENCH_APPEND_PGN")) {
            std::ofstream pgn(out, std::ios::binary);
            WritePgn(games, pgn);
        }
        const TDbRecordPattern pattern = GamePattern();
        base = CreateBaseByType(kNativeBase, folder / "S", pattern);
        {
            TDbRecord record(pattern);
            for (const TBenchGame& g : games) {
                SetRecord(record, g);
                base->Write(kWriteAppend, record);
            }
        }
        base->Update();
    }
};

TSource& Source() {
    static TSource source;
    return source;
}

// Appends every game to a new base of the pattern, `run` naming it.
void Append(benchmark::State& state, const TDbRecordPattern& pattern) {
    StartLibrary();
    TSource& source = Source();
    std::unique_ptr<TDbSubset> all = TDbSubset::CreateTmp(source.base->RecordCount());
    all->IncludeRange(0, -1);
    int run = 0;
    std::int32_t appended = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TBaseDriver* destination =
            CreateBaseByType(kNativeBase, source.folder / ("D" + std::to_string(run++)), pattern);
        state.ResumeTiming();
        appended = source.base->AppendAnother(all.get(), *destination, 0, 0, nullptr);
        state.PauseTiming();
        CloseBase(destination);
        state.ResumeTiming();
    }
    if (appended != kGames) state.SkipWithError("not every game was appended");
    state.SetItemsProcessed(state.iterations() * kGames);
}

void BM_NativeAppendStoredBytes(benchmark::State& state) {
    Append(state, GamePattern());
}
BENCHMARK(BM_NativeAppendStoredBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NativeAppendRecordByRecord(benchmark::State& state) {
    TDbRecordPattern pattern = GamePattern();
    TFieldDesc annotator;
    annotator.type = kStringField;
    annotator.name = TString::Copy("Annotator");
    pattern.Add(annotator);
    Append(state, pattern);
}
BENCHMARK(BM_NativeAppendRecordByRecord)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
