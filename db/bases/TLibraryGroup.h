// One library that the records of a stored-byte append (or an in-place
// rewrite) refer to: where its 3-byte references lie in the stored groups,
// the library in the source base and in the destination base, which source
// library records are used, and the map that gives each used source library
// record its number in the destination library. The groups of a run form a
// singly linked list, one node per library name.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/core/TString.h"

namespace vqdb {

class TBaseDriver;
class TDbRecord;
class TDbSubset;
class TFieldDesc;
class TNativeBase;

class TLibraryGroup {
public:
    static constexpr std::uint32_t kNoReference = 0xFFFFFF;

    struct TLocation {
        // The group's index among the groups of the raw plan, and the byte
        // offset of the reference in the group's slot.
        std::int32_t group = 0;
        std::int32_t offset = 0;
    };

    TLibraryGroup();
    // Gives both libraries back to the open-base table.
    ~TLibraryGroup();
    TLibraryGroup(const TLibraryGroup&) = delete;
    TLibraryGroup& operator=(const TLibraryGroup&) = delete;

    // Finds or appends (at the end of the list from `head`) the group of the
    // descriptor's library name and adds the location; a new group opens the
    // library of that name in both bases and makes its used subset.
    static TLibraryGroup& AddLocation(std::unique_ptr<TLibraryGroup>& head, TNativeBase& source,
                                      TNativeBase& destination, const TFieldDesc& field, std::int32_t group,
                                      std::int32_t offset);
    std::int32_t LocationCount() const { return static_cast<std::int32_t>(locations_.size()); }
    void GetLocations(std::int32_t* groups, std::int32_t* offsets) const;
    const std::vector<TLocation>& Locations() const { return locations_; }
    // Marks the values (one per location, 3-byte numbers) used; no
    // reference, and a number outside the source library, mark nothing.
    void MarkUsed(const std::uint32_t* values);
    // Every group of the list from this one, in list order; false on cancel
    // or a failed transfer. The reset form first marks every source library
    // record used.
    bool MapAll(bool progress);
    bool MapAllReset(bool progress);
    // Copies the used source library records into the destination library
    // and fills the map.
    bool TransferLibrary(bool progress);
    // Rewrites the references of the record's groups (pointers per group
    // index) through the map of each group of the list: no reference stays,
    // a number outside the map or unmapped becomes no reference.
    void RemapRecord(std::uint8_t* const* groups) const;
    void SetMapEntry(std::int32_t i, std::int32_t k);
    void CopyRecord(std::int32_t i);

    TLibraryGroup* Next() const { return next_.get(); }
    const TString& Name() const { return name_; }
    const std::vector<std::int32_t>& Map() const { return map_; }
    TDbSubset& Used() { return *used_; }
    TBaseDriver* SourceLibrary() const { return sourceLibrary_; }
    TBaseDriver* DestinationLibrary() const { return destinationLibrary_; }

private:
    void Open(TNativeBase& source, TNativeBase& destination, const TString& name);

    std::unique_ptr<TLibraryGroup> next_;
    std::vector<TLocation> locations_;
    TBaseDriver* sourceLibrary_ = nullptr;
    TBaseDriver* destinationLibrary_ = nullptr;
    TNativeBase* source_ = nullptr;
    TNativeBase* destination_ = nullptr;
    TString name_;
    std::vector<std::int32_t> map_;
    // The source library's translation buffer, borrowed during a transfer.
    const std::uint32_t* borrowed_ = nullptr;
    std::int32_t borrowedCount_ = 0;
    std::unique_ptr<TDbSubset> used_;
    std::int32_t startCount_ = 0;
    // The record the slow path copies through.
    std::unique_ptr<TDbRecord> record_;
};

}  // namespace vqdb
