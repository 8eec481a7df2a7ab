// One name list of a DOS-format base (players, places, events or remarks)
// as a read-only base of one text field, sorted by the ranges of its
// ".#02" member: the embedded base that the DOS base gives for the names
// "Players", "Places", "Events" and "Remarks". The member layouts are in
// db/core/DosNameLists.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "db/core/DosNameLists.h"
#include "db/core/TArray.h"
#include "db/core/TString.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/record/TBaseDriver.h"

namespace vqdb {

// The four lists: name, member prefix and field meaning; null past the end.
struct TDosListKind {
    const char* name;
    const char* prefix;
    std::int32_t meaning;
};
const TDosListKind* DosListKind(std::int32_t index);
// The list of that name (compared exactly), or null.
const TDosListKind* DosListKindNamed(std::string_view name);
// The one-field pattern of a list: its meaning's name, string, key field.
void MakeDosListPattern(const TDosListKind& kind, TDbRecordPattern& pattern);
// The record count of a list read from its ".#00" member of the container.
std::int32_t DosListCount(TArrayFile& container, const TDosListKind& kind);

class TDosLibraryBase final : public TBaseDriver {
public:
    // The container (1-byte records) stays shared with the DOS base.
    TDosLibraryBase(std::shared_ptr<TArray> container, const TDosListKind& kind, const TString& baseName,
                    std::uint8_t flagByte);
    ~TDosLibraryBase() override;

    TBaseInfo GetBaseInfo() override;
    bool IsSorted() override { return true; }
    // Through the prefix sums of the ranges, read at the first call; a
    // range that ends below its start or past the list, a short ".#02" and
    // a position the ranges do not reach report 517.
    std::int32_t UnsortedFromSorted(std::int32_t position) override;
    void Read(std::int32_t record, TDbRecord& into) override;
    TDbRecordPattern& GetRecordPattern(TDbRecordPattern& pattern) override;
    bool IsDeleted(std::int32_t) override { return false; }
    TDbSubset* GetDeletedSubset() override { return deleted_.get(); }

    // The text of record r as stored (OEM code page); 517 for an offset or
    // length past the members.
    std::string ReadText(std::int32_t record);

private:
    [[noreturn]] void Bounds(std::string_view member, std::int32_t record) const;
    void LoadOrder();

    std::shared_ptr<TArray> container_;
    const TDosListKind& kind_;
    TString baseName_;
    TString displayName_;
    std::uint8_t flagByte_;
    std::unique_ptr<TDbSubset> deleted_;
    TDbRecordPattern pattern_;
    std::unique_ptr<TArray> offsets_;
    std::unique_ptr<TArray> texts_;
    std::unique_ptr<TArray> ranges_;
    bool orderLoaded_ = false;
    TDosSortedOrder order_;
};

}  // namespace vqdb
