// Writing records into a new native base as an import does: 100,000 game
// records (White and Black as references into a keyed player library of
// 30,000 distinct names, a date, a result and the moves) written one by one;
// the player library's keyed writes alone (every White and Black name of the
// games, 30,000 of them new); and the game records alone, their players as
// plain references. The games are the seeded random games of the native base
// benchmarks.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

constexpr int kGames = 100000;
constexpr int kPlayers = 30000;
constexpr int kPlies = 40;

struct TInput {
    vqtesting::TempFolder folder;
    std::vector<TBenchGame> games;
    std::vector<TString> names;
    int run = 0;

    TInput() : games(MakeGames(39, kGames, kPlayers, kPlies)) {
        StartLibrary();
        for (int i = 0; i < kPlayers; ++i) names.push_back(TString::Copy(PlayerName(i)));
    }
    std::string NextName() { return folder / ("W" + std::to_string(run++)); }
};

TInput& Input() {
    static TInput input;
    return input;
}

// Closes the base untimed.
void Finish(benchmark::State& state, TBaseDriver* base) {
    state.PauseTiming();
    CloseBase(base);
    state.ResumeTiming();
}

// The whole records, the players by name: every record makes two keyed
// writes into the player library.
void BM_NativeImportWrite(benchmark::State& state) {
    TInput& in = Input();
    const TDbRecordPattern pattern = GamePattern();
    std::int32_t players = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TBaseDriver* base = CreateBaseByType(kNativeBase, in.NextName(), pattern);
        TDbRecord record(pattern);
        state.ResumeTiming();
        for (const TBenchGame& g : in.games) {
            SetRecord(record, g);
            base->Write(kWriteAppend, record);
        }
        base->Update();
        state.PauseTiming();
        TBaseDriver* library = base->OpenEmbeddedBase(TString::Copy("Players"));
        players = library->RecordCount();
        CloseBase(library);
        state.ResumeTiming();
        Finish(state, base);
    }
    state.SetItemsProcessed(state.iterations() * kGames);
    state.counters["players"] = players;
}
BENCHMARK(BM_NativeImportWrite)->Unit(benchmark::kMillisecond)->Iterations(1);

// The player library's writes alone: White's and Black's names of every
// game, appended by key (found, or inserted in key order).
void BM_NativeImportKeyed(benchmark::State& state) {
    TInput& in = Input();
    const TDbRecordPattern pattern = GamePattern();
    std::int32_t players = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TBaseDriver* base = CreateBaseByType(kNativeBase, in.NextName(), pattern);
        TBaseDriver* library = base->OpenEmbeddedBase(TString::Copy("Players"));
        TDbRecord record(PlayersPattern());
        state.ResumeTiming();
        for (const TBenchGame& g : in.games) {
            for (const int player : {g.white, g.black}) {
                record.GetField(0).SetText(in.names[static_cast<std::size_t>(player)]);
                library->Write(kWriteAppend, record);
            }
        }
        library->Update();
        state.PauseTiming();
        players = library->RecordCount();
        CloseBase(library);
        state.ResumeTiming();
        Finish(state, base);
    }
    state.SetItemsProcessed(state.iterations() * kGames * 2);
    state.counters["players"] = players;
}
BENCHMARK(BM_NativeImportKeyed)->Unit(benchmark::kMillisecond)->Iterations(1);

// The game records alone: the players as plain references, as the import
// writes them once it has looked the names up.
void BM_NativeImportGames(benchmark::State& state) {
    TInput& in = Input();
    const TDbRecordPattern pattern = GamePattern();
    for (auto _ : state) {
        state.PauseTiming();
        TBaseDriver* base = CreateBaseByType(kNativeBase, in.NextName(), pattern);
        TDbRecord record(pattern);
        for (int side = 0; side < 2; ++side) {
            TDbField& field = record.GetField(side);
            field.SetFlags(field.Flags() | kFlagRefOnly);
        }
        state.ResumeTiming();
        for (const TBenchGame& g : in.games) {
            SetRecord(record, g);
            record.GetField(0).SetInt(g.white);
            record.GetField(1).SetInt(g.black);
            base->Write(kWriteAppend, record);
        }
        base->Update();
        Finish(state, base);
    }
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_NativeImportGames)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
