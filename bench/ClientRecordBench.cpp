// The client's records: every field's text of a game record taken through
// the client's field objects, against the same values taken straight through
// the library's exports, in one run (records per second in items).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "BenchClientFields.h"
#include "client/TDatabaseClient.h"

namespace {

using namespace vqbench;

// A game record as a string-player base holds it, with its values set.
struct TGameRecord {
    TGameRecord() {
        record = std::make_unique<TRecord>(GameRecordPattern());
        const char* texts[] = {"Kasparov Garry", "Karpov Anatoly",     "2800",   "2750", "1:0",
                               "10/15/1985",     "World Championship", "Moscow", "16.1", "B44"};
        for (int i = 0; i < 10; ++i) record->Fields(i)->SetText(texts[i]);
        const char pgn[] =
            "1. e4 c5 2. Nf3 e6 3. d4 cxd4 4. Nxd4 Nc6 5. Nb5 d6 6. c4 Nf6 7. N1c3 a6 8. Na3 d5 *";
        GameReadPgn(static_cast<TChessField*>(record->Fields(10))->GetBody(), pgn,
                    static_cast<std::uint32_t>(std::strlen(pgn)));
    }
    TDatabaseClient client;
    std::unique_ptr<TRecord> record;
};

void BM_ClientRecordFieldTexts(benchmark::State& state) {
    TGameRecord g;
    for (auto _ : state) {
        std::size_t length = 0;
        for (int i = 0; i < g.record->Count(); ++i) length += g.record->Fields(i)->AsText().size();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClientRecordFieldTexts);

// The same texts, formatted here from the exports' values.
void BM_ExportFieldTexts(benchmark::State& state) {
    TGameRecord g;
    TDbRecordHandle* r = g.record->Handle();
    TDbFieldHandle* f[11];
    for (int i = 0; i < 11; ++i) f[i] = Record_GetField(r, i);
    const vqchess::TStartMarker start{};
    vqchess::TGameListRow row;
    for (auto _ : state) {
        const std::size_t length = ExportTextsLength(f, start, row);
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExportFieldTexts);

}  // namespace
