// The client's records: every field's text of a game record taken through
// the client's field objects, against the same values taken straight through
// the library's exports, in one run (records per second in items).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "client/ClientFields.h"
#include "client/DbBinding.h"
#include "client/TDatabaseClient.h"
#include "client/TRecord.h"
#include "gamemodule/host/GameListRow.h"

namespace {

using namespace vqclient;

TFieldInfo Info(std::uint8_t meaning, std::uint8_t storage, const char* subtype = "") {
    TFieldInfo f;
    f.Meaning = meaning;
    f.StorageType = storage;
    f.Subtype = subtype;
    f.Name = ClientMeaningName(meaning);
    return f;
}

// A game record as a string-player base holds it, with its values set.
struct TGameRecord {
    TGameRecord() {
        const TFieldInfo fields[] = {Info(kMeaningWhite, stString),       Info(kMeaningBlack, stString),
                                     Info(kMeaningWhiteELO, stInt, "2u"), Info(kMeaningBlackELO, stInt, "2u"),
                                     Info(kMeaningResult, stResult),      Info(kMeaningDate, stDate, "F"),
                                     Info(kMeaningEvent, stString),       Info(kMeaningSite, stString),
                                     Info(kMeaningRound, stRound),        Info(kMeaningECO, stECO),
                                     Info(kMeaningMoves, stChess)};
        TRecordPattern p(11);
        for (int i = 0; i < 11; ++i) p.SetField(i, fields[i]);
        record = std::make_unique<TRecord>(p);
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
        std::size_t length = 0;
        char buf[32];
        for (int i : {0, 1, 6, 7}) length += std::strlen(StringField_GetStrPtr(f[i]));
        for (int i : {2, 3})
            length += static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%d", IntField_GetValue(f[i])));
        length += ResultText(ResultField_GetValue(f[4])).size();
        length +=
            static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%2d/%2d/%4d", DateField_GetMonth(f[5]),
                                                   DateField_GetDay(f[5]), DateField_GetYear(f[5])));
        length += static_cast<std::size_t>(
            std::snprintf(buf, sizeof buf, "%d.%d", RoundField_GetRoundN(f[8]), RoundField_GetGameN(f[8])));
        const int eco = ECOField_GetValue(f[9]);
        length +=
            static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%c%02d", 'A' + eco / 100, eco % 100));
        vqgm::BuildGameListRow(ChessField_GetBody(f[10]), start, row);
        length += row.Moves.size();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExportFieldTexts);

}  // namespace
