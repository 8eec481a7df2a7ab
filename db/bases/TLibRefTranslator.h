// The stored-byte copier of native bases: appends chosen records of a source
// base to the end of a destination base of the same record layout by copying
// their stored group bytes, and rewrites the 3-byte library references in
// the copies through one number map per library (TLibraryGroup), carrying
// the referenced library records along. It also rewrites the references of
// a base in place (library compression).
//
// An append runs: MapLibrary, CheckDuplicates (a keyed source into a
// destination with records), BuildEffectiveSubsets, AppendRecords. An
// in-place rewrite: PrepareInPlace, BuildEffectiveSubsets, RewriteInPlace.
// A translator serves one run; its library groups hold their libraries open
// until it is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/bases/TNativeRecordIO.h"
#include "db/core/TAppendBuffer.h"
#include "db/records/fields/TDbRecordPattern.h"

namespace vqdb {

class TDbSubset;
class TLibraryGroup;
class TNativeBase;

class TLibRefTranslator {
public:
    TLibRefTranslator();
    virtual ~TLibRefTranslator();
    TLibRefTranslator(const TLibRefTranslator&) = delete;
    TLibRefTranslator& operator=(const TLibRefTranslator&) = delete;

    // Prepares appending the subset's records (record numbers of the source)
    // to the destination: false for a nonzero fourth argument, bases of
    // different patterns or layouts, or a plan that cannot be made. Opens the
    // libraries and pads the destination's group files to its row count.
    // Bit 0 of `flags`: every library record is transferred.
    bool MapLibrary(TNativeBase& destination, TNativeBase& source, TDbSubset& subset, std::int32_t zero,
                    std::int32_t flags);
    // Both bases keyed: walks both key orders, maps source records whose
    // first field equals a destination record's (buffer entry: bit 31 and
    // the destination record) and takes them out of the records to append;
    // records the merged order. `buffer` holds one entry per source record.
    void CheckDuplicates(bool progress, std::uint32_t* buffer);
    // Marks the library records that the records to process use, then
    // transfers them; false on cancel or a failed transfer.
    bool BuildEffectiveSubsets(bool progress);
    // Appends the records to process (in the order array's order when one is
    // given: indexes into the subset's set records); gives the number
    // appended. `baseText` chooses the progress text "Appending base".
    std::int32_t AppendRecords(bool progress, bool baseText, const std::int32_t* order);
    // Prepares rewriting the references of `base` through libraries built in
    // the (temporary) base `temporary`: every library-reference field must
    // lie in one all-fixed group.
    bool PrepareInPlace(TNativeBase& temporary, TNativeBase& base);
    // Rewrites every record's references in place; gives the record count.
    std::int32_t RewriteInPlace(bool progress);
    // The group index and byte offset of a library-reference field of the
    // pattern; false unless its group is all fixed.
    bool LocateField(std::int32_t field, std::int32_t& group, std::int32_t& offset) const;

    // The source records still to append (after CheckDuplicates).
    TDbSubset& Subset() { return *subset_; }
    std::int32_t ToProcess() const { return toProcess_; }
    const std::vector<std::int32_t>& MergedOrder() const { return merged_; }
    TLibraryGroup* Groups() const { return groups_.get(); }

    // Progress steps of every run, for tests that cancel after a few
    // records; 0 restores the normal steps.
    static void OverrideProgressStep(std::int32_t step);

private:
    // The record to process at index i of the run.
    std::int32_t RecordAt(std::int32_t i);
    // Reads the record's groups into groupBytes_ (all groups, or only those
    // with references) and points groupPointers_ at them.
    void ReadRawRecord(std::int32_t record, bool referencesOnly);
    bool MakeGroups(TNativeBase& source, TNativeBase& destination, const TDbRecordPattern& pattern);
    void PadDestination();
    std::int32_t Step(std::int32_t normal) const;

    TNativeRecordIO plan_;
    TByteAppendBuffer bytes_;
    TDwordAppendBuffer addresses_;
    std::unique_ptr<TDbSubset> subset_;
    std::unique_ptr<TDbSubset> temporary_;
    std::unique_ptr<TLibraryGroup> groups_;
    std::vector<std::int32_t> merged_;
    TNativeBase* source_ = nullptr;
    TNativeBase* destination_ = nullptr;
    std::unique_ptr<TDbRecordPattern> pattern_;
    const std::int32_t* order_ = nullptr;
    std::int32_t toProcess_ = 0;
    std::int32_t rowCount_ = 0;
    std::int32_t paddingRows_ = 0;
    bool wholeLibraries_ = false;
    bool everyRecord_ = false;
    // Per group of the plan: the copy of the record's bytes, its length
    // (-1: no data in the group), whether a reference lies in it, and the
    // data and address channels of the destination's files.
    std::vector<std::vector<std::uint8_t>> groupBytes_;
    std::vector<std::int64_t> groupLengths_;
    std::vector<std::uint8_t*> groupPointers_;
    std::vector<bool> groupHasReferences_;
    std::vector<std::int32_t> dataChannel_;
    std::vector<std::int32_t> addressChannel_;
};

}  // namespace vqdb
