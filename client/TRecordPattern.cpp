// Record patterns of the trainer and their exported form.
#include "client/TRecordPattern.h"

#include <cstring>

#include "client/DbBinding.h"

namespace vqclient {
namespace {

// The copy includes the terminating zero and comes from new[], to match the delete[] in
// FreeClientLibraryPattern.
char* NewText(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

// The numbers are meanings, not positions. In ReorderByMeanings a listed meaning that the pattern
// lacks is skipped, and one not listed, such as 2 here, follows the listed ones.
const std::vector<std::uint8_t> kMainBaseMeaningOrder = {0, 1, 13, 17, 10, 14, 15, 21, 16, 19, 18, 20, 8, 9};
const std::vector<std::uint8_t> kEmbeddedBaseMeaningOrder = {11, 2, 12, 4, 6, 3, 5, 7, 10, 15, 18, 19, 20};

std::int32_t StorageToLibraryType(std::uint8_t storageType) {
    // Types 0 to 8 pass unchanged; a criterion becomes its base type plus the high bit: stDateCrit
    // 12 gives 12 - 9 = 3, so 0x10003.
    return storageType < stLibRefCrit ? storageType : (storageType - stLibRefCrit) + kLibraryCritBit;
}

// The reverse mapping: 0x10003 gives 3 + 9 = 12. Unknown types are not rejected; 20 stays 20 and
// later gets no field object from CreateClientField.
std::uint8_t StorageFromLibraryType(std::int32_t libraryType) {
    if (libraryType < kLibraryCritBit) return static_cast<std::uint8_t>(libraryType);
    return static_cast<std::uint8_t>((libraryType & ~kLibraryCritBit) + stLibRefCrit);
}

TFieldInfo::TFieldInfo() = default;
// Defined here because deleting SubPattern needs the complete TRecordPattern, which the header
// only declares before TFieldInfo.
TFieldInfo::~TFieldInfo() = default;

TFieldInfo::TFieldInfo(const TFieldInfo& other)
    : Name(other.Name),
      Meaning(other.Meaning),
      StorageType(other.StorageType),
      Flags(other.Flags),
      Subtype(other.Subtype),
      SubPattern(other.SubPattern ? std::make_unique<TRecordPattern>(*other.SubPattern) : nullptr) {}

TFieldInfo& TFieldInfo::operator=(const TFieldInfo& other) {
    if (this != &other) {
        // The full copy is made first, so if it throws, this object is still unchanged.
        TFieldInfo copy(other);
        Name = std::move(copy.Name);
        Meaning = copy.Meaning;
        StorageType = copy.StorageType;
        Flags = copy.Flags;
        Subtype = std::move(copy.Subtype);
        SubPattern = std::move(copy.SubPattern);
    }
    return *this;
}

void FreeClientLibraryPattern(TExportPattern* pattern) {
    if (!pattern) return;
    for (int i = 0; i < pattern->count; ++i) {
        TExportPatternEntry& e = pattern->entries[i];
        delete[] e.name;
        delete[] e.subtype;
        // Sub-patterns are freed recursively; a null one ends the recursion.
        FreeClientLibraryPattern(e.subpattern);
    }
    delete[] pattern->entries;
    delete pattern;
}

TRecordPattern::TRecordPattern(std::int32_t count) {
    meaningIndex_.fill(-1);
    items_.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (std::int32_t i = 0; i < count; ++i) items_.push_back(std::make_unique<TFieldInfo>());
}

TRecordPattern::TRecordPattern(const TRecordPattern& other, std::int32_t count)
    : meaningIndex_(other.meaningIndex_) {
    // A count out of range means all items. The meaning index is still copied whole, so after
    // copying 3 of 5 fields it may hold position 4; Items answers null for that.
    if (count < 0 || count > other.Count()) count = other.Count();
    items_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const auto& item = other.items_[static_cast<std::size_t>(i)];
        items_.push_back(item ? std::make_unique<TFieldInfo>(*item) : nullptr);
    }
}

std::unique_ptr<TRecordPattern> TRecordPattern::CreateFromLibrary(const TExportPattern& pattern) {
    auto result = std::make_unique<TRecordPattern>(pattern.count);
    bool hasGame = false;
    for (std::int32_t i = 0; i < pattern.count; ++i) {
        const TExportPatternEntry& e = pattern.entries[i];
        TFieldInfo info;
        info.StorageType = StorageFromLibraryType(e.type);
        info.Flags = e.flags;
        info.Subtype = LibraryText(e.subtype);
        const std::string name = LibraryText(e.name);
        info.Meaning = ClientMeaningFromName(name);
        // A recognised field takes the client's own name for its meaning; others keep the
        // library's text.
        info.Name = info.Meaning == kMeaningOther ? name : ClientMeaningName(info.Meaning);
        // For a game, result, round or ECO field the storage type decides the meaning, whatever
        // the name said. Name was set before and is not changed.
        switch (info.StorageType) {
            case stLibRef:
                if (e.subpattern) info.SubPattern = CreateFromLibrary(*e.subpattern);
                break;
            case stChess:
                info.Meaning = kMeaningMoves;
                hasGame = true;
                break;
            case stResult:
                info.Meaning = kMeaningResult;
                break;
            case stRound:
                info.Meaning = kMeaningRound;
                break;
            case stECO:
                info.Meaning = kMeaningECO;
                break;
            default:
                break;
        }
        result->SetField(i, info);
    }
    // A field may get this meaning by its name alone; without a field of type stChess it is not
    // indexed.
    if (!hasGame) result->meaningIndex_[kMeaningMoves] = -1;
    return result;
}

TFieldInfo* TRecordPattern::Items(std::int32_t i) const {
    if (i < 0 || i >= Count()) return nullptr;
    return items_[static_cast<std::size_t>(i)].get();
}

TFieldInfo* TRecordPattern::FieldByMeaning(std::uint8_t m) const {
    return Items(MeaningIndex(m));
}

void TRecordPattern::SetField(std::int32_t i, const TFieldInfo& info) {
    // at() throws for a position out of range before the index is touched. A later field of the
    // same meaning takes over the index entry.
    items_.at(static_cast<std::size_t>(i)) = std::make_unique<TFieldInfo>(info);
    if (info.Meaning < kMeaningOther) meaningIndex_[info.Meaning] = i;
}

TClientLibraryPattern TRecordPattern::ToLibraryPattern() const {
    TClientLibraryPattern result(new TExportPattern{Count(), nullptr});
    if (Count() == 0) return result;
    // The trailing () zeroes the entries, so the deleter finds null pointers in those not yet
    // filled if a later allocation throws.
    result->entries = new TExportPatternEntry[static_cast<std::size_t>(Count())]();
    for (std::int32_t i = 0; i < Count(); ++i) {
        const TFieldInfo* item = Items(i);
        TExportPatternEntry& e = result->entries[i];
        // An empty slot is still exported, with empty texts and type 0, so that the later fields
        // keep their positions.
        if (!item) {
            e.name = NewText("");
            e.subtype = NewText("");
            continue;
        }
        e.type = StorageToLibraryType(item->StorageType);
        e.name = NewText(ClientPackMeaningName(item->Meaning, item->Name));
        e.flags = item->Flags;
        e.subtype = NewText(item->Subtype);
        // A criterion has the high bit in e.type and so gets no sub-pattern here. release() hands
        // the sub-pattern to this entry, and it is freed with the parent.
        if (e.type == stLibRef && item->SubPattern)
            e.subpattern = item->SubPattern->ToLibraryPattern().release();
    }
    return result;
}

std::unique_ptr<TRecordPattern> TRecordPattern::ReorderByMeanings(const TRecordPattern& pattern,
                                                                  const std::vector<std::uint8_t>& meanings) {
    auto result = std::make_unique<TRecordPattern>(pattern.Count());
    std::vector<bool> taken(static_cast<std::size_t>(pattern.Count()), false);
    std::int32_t next = 0;
    for (std::uint8_t m : meanings) {
        const std::int32_t i = pattern.MeaningIndex(m);
        // Items is asked before taken because the index can point past the end of a shortened
        // copy. With the list {0, 1, 13}, fields of meanings 5, 0, 13 come out as 0, 13, 5.
        if (i < 0 || !pattern.Items(i) || taken[static_cast<std::size_t>(i)]) continue;
        taken[static_cast<std::size_t>(i)] = true;
        result->SetField(next++, *pattern.Items(i));
    }
    // This also picks up fields that the index does not reach, such as those of meaning Other or
    // an earlier duplicate.
    for (std::int32_t i = 0; i < pattern.Count(); ++i)
        if (!taken[static_cast<std::size_t>(i)] && pattern.Items(i))
            result->SetField(next++, *pattern.Items(i));
    return result;
}

}  // namespace vqclient
