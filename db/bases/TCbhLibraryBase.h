// One name list of a .cbh base (players, tournaments, annotators, sources)
// presented as a read-only base of library records (base type 5), so that
// the games' references into the lists read as library references and the
// lists can be browsed, sorted and searched like any base.
//
// List file (little-endian): a header, then fixed-size records.
//      0  4  number of records in the file
//      4  4  record number of the tree's root
//     24  4  number of header bytes after the first 28 (0 or 4)
// Record n lies at header size + n x record size and begins with its tree
// node: 0 left child, 4 right child (a number below 0 or not below the
// record count: none), 8 one byte not read; its data follows.
//
// The records shown are the non-blank records the in-order walk of the tree
// reaches; their visible numbers follow their physical order, the sorted
// order is the walk's. The walk needs no recursion and visits each record
// once: a link to a record met before ends that branch, so damaged links
// end. Every offset is checked against the list's bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/core/TString.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TLibRefSource.h"

namespace vqdb {

class TCbhLibraryBase : public TBaseDriver, public TLibRefSource {
public:
    static constexpr std::int32_t kLists = 4;

    // Over the list file's bytes, which the caller keeps alive and unchanged
    // while this base lives.
    TCbhLibraryBase(const std::uint8_t* list, std::size_t size, std::int32_t listIndex,
                    const TString& baseName, const TString& listName);
    ~TCbhLibraryBase() override;

    // "Players", "Events", "Annotators", "Source"; empty above 3.
    static const char* ListName(std::int32_t listIndex);
    // The list's record pattern (no fields above 3).
    static TDbRecordPattern ListPattern(std::int32_t listIndex);
    // Record size with its 9 node bytes: 67, 99, 62, 68.
    static std::int32_t RecordSize(std::int32_t listIndex);

    TBaseInfo GetBaseInfo() override;
    bool IsSorted() override { return true; }
    // -1 outside 0 .. count - 1.
    std::int32_t UnsortedFromSorted(std::int32_t position) override;
    // Error 903 outside 0 .. count - 1.
    void Read(std::int32_t visible, TDbRecord& into) override;
    TDbRecordPattern& GetRecordPattern(TDbRecordPattern& pattern) override;

    // -1 for a number outside the list or of a record not shown.
    std::int32_t PhysicalToVisible(std::int32_t physical) const;
    std::int32_t VisibleToPhysical(std::int32_t visible) const;
    std::int32_t PhysicalCount() const { return physicalCount_; }
    const std::vector<std::int32_t>& HiddenList() const { return hidden_; }
    const TString& Name() const { return name_; }

private:
    // The 32-bit number at the offset; 0 past the end of the list.
    std::int32_t ReadLong(std::int64_t offset) const;
    std::int64_t RecordOffset(std::int32_t n) const;
    bool IsEmptyRecord(std::int32_t n) const;
    // Blank: from its start zero or more spaces, then a zero byte.
    bool IsBlank(std::int32_t n, std::int32_t offset, std::int32_t width) const;
    bool ZeroBytes(std::int32_t n, std::int32_t offset, std::int32_t width) const;
    // The text up to its first zero byte, or all `width` bytes.
    std::vector<std::uint8_t> Text(std::int32_t n, std::int32_t offset, std::int32_t width) const;
    std::vector<std::uint8_t> Bytes(std::int32_t n, std::int32_t offset, std::int32_t width) const;
    void WalkTree(std::int32_t root);
    void BuildHiddenList();

    const std::uint8_t* list_;
    std::size_t size_;
    std::int32_t listIndex_;
    TString name_;
    std::int64_t headerSize_ = 28;
    std::int32_t physicalCount_ = 0;
    TDbRecordPattern pattern_;
    // Physical numbers in the walk's order, one per shown record.
    std::vector<std::int32_t> sorted_;
    // Physical numbers not shown, ascending.
    std::vector<std::int32_t> hidden_;
};

}  // namespace vqdb
