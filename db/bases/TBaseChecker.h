// The check of a native base. It reads the files of
// a native base directly, never through its driver and never for writing:
// the header, the presence of every file, the embedded volume, and record by
// record that each record's storage can be reached (an address of no data
// in a group is a record whose group is empty, as the driver reads it),
// lies inside its data file, overlaps no other record's and unpacks field
// by field; then that
// the deleted set, slot map and key index hold the records the header
// counts. It appends a readable log and marks the records that passed in a
// subset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/core/NativeFormat.h"
#include "db/core/TTraceFile.h"

namespace vqdb {

class TBaseDriver;
class TDbField;
class TDbSubset;
class TReadOnlyFile;

class TBaseChecker {
public:
    TBaseChecker();
    ~TBaseChecker();
    TBaseChecker(const TBaseChecker&) = delete;
    TBaseChecker& operator=(const TBaseChecker&) = delete;

    // Checks base B (its path without extension) and appends the run's
    // lines to the log (null or empty: "Test.log" in the program folder).
    // The first record-count positions of the result subset are cleared and
    // those of the records that pass set; a subset shorter than the record
    // count is Error 704 before anything else. True when the header (as
    // the driver accepts it), the files and every record checked passed.
    bool Run(std::string_view base, const char* logName, TDbSubset& result, bool progress);

    // The header's record count of the last run.
    std::int32_t RecordCount() const { return count_; }
    // Records the slot map holds past the header's count (hidden by it).
    std::int32_t HiddenRecords() const { return hidden_; }
    // For tests: the log file the last run wrote.
    const std::string& LogName() const { return trace_.FileName(); }

private:
    struct TGroup {
        std::int32_t fieldCount = 0;
        std::int32_t firstField = 0;
        bool allFixed = true;
        std::int64_t width = 0;
        std::unique_ptr<TReadOnlyFile> address;
        std::unique_ptr<TReadOnlyFile> data;
        // Per record with data: where it lies and the address entry naming it.
        struct TSpan {
            std::int64_t start;
            std::int64_t end;
            std::int32_t entry;
            std::int32_t record;
        };
        std::vector<TSpan> spans;
    };

    void Line(std::string_view text);
    void Message(std::int32_t number);
    void MessageText(std::int32_t number, std::string_view s);
    void MessageNumber(std::int32_t number, std::int64_t d);

    bool CheckHeader(TDbSubset& result);
    bool CheckFiles();
    void DeriveGroups();
    bool OpenGroupFiles();
    bool CheckRecords(TDbSubset& result);
    bool CheckRecord(std::int32_t r, std::int64_t& slotBit);
    // The bodies of a variable group's record at `offset`: its length
    // header and bodies within the data file, each field unpacking; false
    // after reporting what does not.
    bool CheckBodies(std::int32_t r, std::int32_t g, std::int64_t offset, std::int32_t entry);
    // Records whose data overlaps data an earlier entry points at: reported
    // and taken out of the result.
    bool CheckOverlaps(TDbSubset& result);
    // The files the record count rules: the deleted set, the slot map and
    // the key index hold as many records as the header counts.
    bool CheckCounts();
    // The embedded volume opens as the driver opens it (on a copy).
    bool CheckVolume();
    void RecordError(std::int32_t r);
    void BadAddress(std::int32_t r, std::int32_t group);
    void Finish();

    std::string base_;
    TTraceFile trace_;
    bool progress_ = false;
    bool stop_ = false;
    bool cw01_ = false;
    bool volumeBad_ = false;
    // The driver refuses the header: another version banner (C000), a
    // second key field, a library reference as the key or a field whose
    // subtype its type does not take (C016).
    bool headerRefused_ = false;
    std::int32_t hidden_ = 0;
    std::int32_t count_ = 0;
    std::vector<TNativeFieldRecord> fields_;
    std::vector<TGroup> groups_;
    // The slot map's bits and its bit length.
    std::vector<std::uint8_t> slots_;
    std::int64_t slotBits_ = 0;
    std::int64_t slotSetCount_ = 0;
    std::int64_t deletedBytes_ = 0;
    // The fields of the header's descriptors, made once per run for the
    // unpack check (null for a library reference, which is not read, and
    // for a field that cannot be made).
    std::vector<std::unique_ptr<TDbField>> probes_;
    std::vector<std::uint8_t> bodies_;
};

}  // namespace vqdb
