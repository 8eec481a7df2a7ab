// A PGN file from outside imported into a native base. The input is the text
// of a .pgn file; it is opened as a PGN base and all its games are appended
// to a new native base twice: read ahead by two workers in batches of four
// games, and read in turn. Promises: nothing faults or races; an import
// either fails with an error or gives the count of records the native base
// then holds; every record it holds reads back; both imports hold the same
// records, field for field.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "TempFile.h"
#include "db/bases/TNativeBase.h"
#include "db/bases/TPgnBase.h"
#include "db/core/MessageTable.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/record/TReadAhead.h"

namespace {

using namespace vqdb;

// The records of the native base `name` in their packed forms; empty when it
// did not import.
std::vector<std::vector<std::uint8_t>> Import(TPgnBase& pgn, const TDbRecordPattern& pattern,
                                              const std::string& name, int workers) {
    TReadAhead::OverrideForTests(workers, 4);
    std::vector<std::vector<std::uint8_t>> records;
    std::int32_t appended = -1;
    {
        auto native = TNativeBase::CreateOnDisk(TString::Copy(name), pattern);
        auto all = TDbSubset::CreateTmp(pgn.RecordCount());
        if (pgn.RecordCount() > 0) all->IncludeRange(0, -1);
        try {
            appended = pgn.AppendAnother(all.get(), *native, 0, 0, nullptr);
        } catch (const fException&) {
            return records;
        }
        if (appended != native->RecordCount()) vqfuzz::Broken("an import's count is not the base's");
    }
    auto native = TNativeBase::OpenOnDisk(TString::Copy(name));
    if (native->RecordCount() != appended) vqfuzz::Broken("an imported base reopens with another count");
    TDbRecordPattern own;
    native->GetRecordPattern(own);
    TDbRecord record(own);
    for (std::int32_t r = 0; r < native->RecordCount(); ++r) {
        try {
            native->Read(r, record);
        } catch (const fException&) {
            vqfuzz::Broken("an imported record does not read back");
        }
        std::vector<std::uint8_t> bytes;
        for (std::int32_t i = 0; i < own.Count(); ++i) {
            const TByteBuffer b = record.GetField(i).PackForBase(kPgnBase, own.Item(i).subtype);
            bytes.insert(bytes.end(), b.Data(), b.Data() + b.Length());
            bytes.push_back(0xFF);
        }
        records.push_back(std::move(bytes));
    }
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vqfuzz::WriteInputFile("input.pgn", data, size);
    const std::string folder = vqfuzz::RunFolder();
    TPgnBase pgn(TString::Copy(folder + "/input"));
    TDbRecordPattern pattern;
    pgn.GetRecordPattern(pattern);
    const auto ahead = Import(pgn, pattern, folder + "/ahead", 2);
    const auto inTurn = Import(pgn, pattern, folder + "/inturn", 0);
    TReadAhead::OverrideForTests(-1, 0);
    if (ahead != inTurn) vqfuzz::Broken("reading ahead imports otherwise than reading in turn");
    return 0;
}
