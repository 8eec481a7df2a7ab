// Reading the games of a native base of 100,000 games: each record read
// into a client record and every field's text taken through the client's
// field objects, against the same record read and its values formatted
// straight from the library's exports, in one run (records per second in
// items).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "BenchClientFields.h"
#include "client/TDatabaseClient.h"

namespace {

using namespace vqbench;

constexpr int kGames = 100000;

// The base, made once in a private folder and removed at the end.
struct TGameBase {
    TGameBase() {
        // The process number keeps two runs at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("vq-client-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        name = (folder / "games").string();
        pattern = std::make_unique<TRecordPattern>(GameRecordPattern());
        base = Base_BaseCreate(name.c_str(), pattern->ToLibraryPattern().get(), 0);
        TRecord r(*pattern);
        const char* games[] = {
            "1. e4 c5 2. Nf3 e6 3. d4 cxd4 4. Nxd4 Nc6 5. Nb5 d6 6. c4 Nf6 7. N1c3 a6 8. Na3 d5 *",
            "1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 4. Qc2 O-O 5. a3 Bxc3+ 6. Qxc3 b6 7. Bg5 Bb7 8. f3 h6 *",
            "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O *"};
        for (int i = 0; i < kGames; ++i) {
            char text[64];
            std::snprintf(text, sizeof text, "Player %05d", i % 5000);
            r.Fields(0)->SetText(text);
            // This never equals the name in field 0: that would need 6i + 1 to be a multiple of
            // 5000, and 6i + 1 is odd. Game 4999 pairs Player 04999 with Player 04994.
            std::snprintf(text, sizeof text, "Player %05d", (i * 7 + 1) % 5000);
            r.Fields(1)->SetText(text);
            r.Fields(2)->SetText(std::to_string(2200 + i % 600));
            r.Fields(3)->SetText(std::to_string(2300 + i % 500));
            // The moves below are picked by the same i % 3, so each result goes with one fixed
            // game: i = 4 gives 0:1 and the second move list.
            r.Fields(4)->SetText(i % 3 == 0 ? "1:0" : i % 3 == 1 ? "0:1" : "=");
            // The middle number stops at 28, a day that every month has: i = 27 gives 4/28/1977.
            std::snprintf(text, sizeof text, "%d/%d/%d", 1 + i % 12, 1 + i % 28, 1950 + i % 70);
            r.Fields(5)->SetText(text);
            std::snprintf(text, sizeof text, "Tournament %d", i % 900);
            r.Fields(6)->SetText(text);
            std::snprintf(text, sizeof text, "City %d", i % 300);
            r.Fields(7)->SetText(text);
            std::snprintf(text, sizeof text, "%d.%d", 1 + i % 13, i % 4);
            r.Fields(8)->SetText(text);
            // Fields 9 and 10 are cast without a check, so GameRecordPattern must keep its ECO
            // field and its chess field at these two places.
            static_cast<TECOField*>(r.Fields(9))->SetValue(i % 500);
            const char* pgn = games[i % 3];
            GameReadPgn(static_cast<TChessField*>(r.Fields(10))->GetBody(), pgn,
                        static_cast<std::uint32_t>(std::strlen(pgn)));
            Base_Write(base, 0x10000000, r.Handle());
        }
        Base_Update(base);
    }
    // The base goes first, while its folder still exists; the members are destroyed after this
    // body.
    ~TGameBase() {
        Base_BaseDestroy(base);
        std::filesystem::remove_all(folder);
    }
    // Declared first, so it is built before the constructor body calls the library and is
    // destroyed after the other members.
    TDatabaseClient client;
    std::filesystem::path folder;
    std::string name;
    std::unique_ptr<TRecordPattern> pattern;
    TDbBase* base = nullptr;
};

// Built on the first call, which both benchmarks make ahead of their timed loop, so the 100,000
// writes are not measured and both read the same base.
TGameBase& Base() {
    static TGameBase base;
    return base;
}

void BM_NativeBaseClientRecordTexts(benchmark::State& state) {
    TGameBase& b = Base();
    TRecord record(*b.pattern);
    for (auto _ : state) {
        std::size_t length = 0;
        for (int n = 0; n < kGames; ++n) {
            // The export fills the library's record behind the handle; the two client calls around
            // it are part of the cost measured here and have no counterpart in the export
            // benchmark.
            record.DoBeforeRead(n);
            Base_Read(b.base, n, record.Handle());
            record.DoAfterRead(n);
            // Summing the lengths makes every text count towards a result that the compiler can't
            // drop.
            for (int i = 0; i < record.Count(); ++i) length += record.Fields(i)->AsText().size();
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_NativeBaseClientRecordTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same reads, the texts formatted here from the exports' values.
void BM_NativeBaseExportTexts(benchmark::State& state) {
    TGameBase& b = Base();
    TDbRecordHandle* r = Record_CreateRecord(b.pattern->ToLibraryPattern().get());
    // One handle for each of the fields 0 to 10 filled above. They are fetched once and used for
    // all reads, so the record must live until the loop is over.
    TDbFieldHandle* f[11];
    for (int i = 0; i < 11; ++i) f[i] = Record_GetField(r, i);
    const vqchess::TStartMarker start{};
    vqchess::TGameListRow row;
    for (auto _ : state) {
        std::size_t length = 0;
        for (int n = 0; n < kGames; ++n) {
            Base_Read(b.base, n, r);
            length += ExportTextsLength(f, start, row);
        }
        benchmark::DoNotOptimize(length);
    }
    Record_Destroy(r);
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_NativeBaseExportTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
