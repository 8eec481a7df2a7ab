// The client record benchmarks' shared pieces: a field description by
// meaning, the eleven-field game pattern of a string-player base, and the
// texts of such a record formatted straight from the library's exports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "client/ClientFields.h"
#include "client/DbBinding.h"
#include "client/TRecord.h"
#include "gamemodule/host/GameListRow.h"

namespace vqbench {

using namespace vqclient;

inline TFieldInfo Info(std::uint8_t meaning, std::uint8_t storage, const char* subtype = "") {
    TFieldInfo f;
    f.Meaning = meaning;
    f.StorageType = storage;
    f.Subtype = subtype;
    f.Name = ClientMeaningName(meaning);
    return f;
}

// White, Black, their ratings, result, date, event, site, round, ECO, moves.
inline TRecordPattern GameRecordPattern() {
    const TFieldInfo fields[] = {Info(kMeaningWhite, stString),       Info(kMeaningBlack, stString),
                                 Info(kMeaningWhiteELO, stInt, "2u"), Info(kMeaningBlackELO, stInt, "2u"),
                                 Info(kMeaningResult, stResult),      Info(kMeaningDate, stDate, "F"),
                                 Info(kMeaningEvent, stString),       Info(kMeaningSite, stString),
                                 Info(kMeaningRound, stRound),        Info(kMeaningECO, stECO),
                                 Info(kMeaningMoves, stChess)};
    TRecordPattern p(11);
    for (int i = 0; i < 11; ++i) p.SetField(i, fields[i]);
    return p;
}

// The total length of the texts of the eleven fields `f` of a
// GameRecordPattern() record, formatted here from the exports' values; `row`
// is the caller's scratch for the moves.
inline std::size_t ExportTextsLength(TDbFieldHandle* const (&f)[11], const vqchess::TStartMarker& start,
                                     vqchess::TGameListRow& row) {
    std::size_t length = 0;
    char buf[32];
    for (int i : {0, 1, 6, 7}) length += std::strlen(StringField_GetStrPtr(f[i]));
    for (int i : {2, 3})
        length += static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%d", IntField_GetValue(f[i])));
    length += ResultText(ResultField_GetValue(f[4])).size();
    length += static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%2d/%2d/%4d", DateField_GetMonth(f[5]),
                                                     DateField_GetDay(f[5]), DateField_GetYear(f[5])));
    length += static_cast<std::size_t>(
        std::snprintf(buf, sizeof buf, "%d.%d", RoundField_GetRoundN(f[8]), RoundField_GetGameN(f[8])));
    const int eco = ECOField_GetValue(f[9]);
    length += static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%c%02d", 'A' + eco / 100, eco % 100));
    vqgm::BuildGameListRow(ChessField_GetBody(f[10]), start, row);
    length += row.Moves.size();
    return length;
}

}  // namespace vqbench
