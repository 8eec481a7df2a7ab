// PGN files from outside. The input is the text of a .pgn file: it is opened
// as a PGN base (pattern and game index), every game is read into a record
// of the base's pattern, also in two steps (its bytes, then decoded apart),
// and every record read is appended to a new PGN base of that pattern (a
// game read only in part is refused there with Error 812).
// Promises: reading stays inside the text; a record that does not read
// fails only with a field's error for a value too long (103); the two-step
// read gives the same fields; the written base holds exactly the games
// appended, whatever the values were (no tag or game is injected by a
// value); the game index on two threads, split at the point the driver
// finds and at other lines, gives the index on one.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "TempFile.h"
#include "db/bases/TPgnBase.h"
#include "db/core/MessageTable.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/record/TDbRecord.h"

namespace {

void CheckSplitIndex(const std::uint8_t* data, std::size_t size) {
    vqdb::TPgnText first(data, size);
    vqdb::TPgnText second(data, size);
    std::vector<std::uint32_t> plain;
    std::uint32_t plainTags = 0;
    first.IndexGamesPlain(plain, &plainTags);
    const auto half = static_cast<std::int64_t>(size / 2);
    std::vector<std::int64_t> points = {first.SplitPoint(), half};
    if (!plain.empty()) points.push_back(plain[plain.size() / 2]);
    for (const std::int64_t at : points) {
        std::vector<std::uint32_t> split;
        std::uint32_t splitTags = 0;
        first.IndexGamesSplit(second, at, split, &splitTags);
        if (split != plain || splitTags != plainTags)
            vqfuzz::Broken("the index on two threads differs from the index on one");
    }
}

// False when a game of the record was read only up to a move the reader
// stopped at (such a game is refused, never written cut).
bool ReadWhole(vqdb::TDbRecord& record) {
    for (std::int32_t i = 0; i < record.Count(); ++i) {
        vqdb::TDbField& field = record.GetField(i);
        if (field.Type() == vqdb::kChessField && !static_cast<vqdb::TDbChessField&>(field).ReadWhole())
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckSplitIndex(data, size);
    vqfuzz::WriteInputFile("input.pgn", data, size);
    const std::string input = vqfuzz::RunFolder() + "/input";
    const std::string output = vqfuzz::RunFolder() + "/output";
    vqdb::TPgnBase base(vqdb::TString::Copy(input));
    vqdb::TDbRecordPattern pattern;
    base.GetRecordPattern(pattern);
    vqdb::TDbRecord record(pattern);
    vqdb::TDbRecord decoded(pattern);
    std::int32_t written = 0;
    {
        vqdb::TPgnBase copy(vqdb::TString::Copy(output), pattern);
        for (std::int32_t g = 0; g < base.RecordCount(); ++g) {
            try {
                base.Read(g, record);
            } catch (const vqdb::fException& e) {
                if (e.GetCode() != 103) vqfuzz::Broken("a game failed with another error");
                continue;
            }
            base.DecodeStored(*base.ReadStored(g), decoded);
            for (std::int32_t i = 0; i < pattern.Count(); ++i) {
                const vqdb::TByteBuffer a =
                    record.GetField(i).PackForBase(vqdb::kPgnBase, pattern.Item(i).subtype);
                const vqdb::TByteBuffer b =
                    decoded.GetField(i).PackForBase(vqdb::kPgnBase, pattern.Item(i).subtype);
                if (a.Length() != b.Length() ||
                    std::memcmp(a.Data(), b.Data(), static_cast<std::size_t>(a.Length())))
                    vqfuzz::Broken("a game decoded from its bytes differs from the game read");
            }
            try {
                copy.Write(vqdb::kWriteAppend, record);
            } catch (const vqdb::fException& e) {
                if (e.GetCode() != 812 || ReadWhole(record))
                    vqfuzz::Broken("a game failed to write with another error");
                continue;
            }
            ++written;
        }
    }
    vqdb::TPgnBase again(vqdb::TString::Copy(output));
    if (again.RecordCount() != written) vqfuzz::Broken("written games index otherwise");
    return 0;
}
