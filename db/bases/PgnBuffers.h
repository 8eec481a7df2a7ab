// PGN texts of single records in memory: a record written as one PGN game
// and the first game of a text read into a record, both through a temporary
// PGN base in the private temporary folder that is gone again when the call
// returns, whether it succeeded or not.
#pragma once

#include <cstdint>

#include "db/core/TString.h"

namespace vqdb {

class TDbRecord;

// A temporary base name whose ".pgn" file has just been made, empty and
// exclusively, in the private temporary folder.
TString ReserveTempPgnBase();

// A new block (MemAlloc) holding the record as one game and a zero byte;
// its length without the zero byte in `length` when given.
char* RecordToPgnBuffer(TDbRecord& record, std::uint32_t* length = nullptr);
// The first game of the text into the record's fields that the game's
// pattern holds; a text without games reports Error 903 and leaves the
// record as it was.
void RecordFromPgnBuffer(const char* text, std::uint32_t length, TDbRecord& record);

}  // namespace vqdb
