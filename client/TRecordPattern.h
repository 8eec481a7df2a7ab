// Record patterns of the trainer: TFieldInfo describes one field (name,
// meaning in the trainer's index, storage type, flags, subtype and, for a
// library reference, the pattern of the library's records); TRecordPattern
// is the ordered list with an index from meaning to position. Patterns are
// converted to and from the library's exported form.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vq41db.h"

namespace vqclient {

// Storage types: 0-8 the library's field types, 9-17 their criteria.
enum TStorageType : std::uint8_t {
    stLibRef = 0,
    stString = 1,
    stInt = 2,
    stDate = 3,
    stChess = 4,
    stResult = 5,
    stRound = 6,
    stECO = 7,
    stSex = 8,
    stLibRefCrit = 9,
    stStringCrit = 10,
    stIntCrit = 11,
    stDateCrit = 12,
    stChessCrit = 13,
    stResultCrit = 14,
    stRoundCrit = 15,
    stECOCrit = 16,
    stSexCrit = 17,
};
inline constexpr std::int32_t kLibraryCritBit = 0x10000;

// Library field type of a storage type and back.
std::int32_t StorageToLibraryType(std::uint8_t storageType);
std::uint8_t StorageFromLibraryType(std::int32_t libraryType);

class TRecordPattern;

class TFieldInfo {
public:
    TFieldInfo();
    TFieldInfo(const TFieldInfo& other);  // deep copy of the sub-pattern
    TFieldInfo& operator=(const TFieldInfo& other);
    ~TFieldInfo();

    std::string Name;
    std::uint8_t Meaning = 0;
    std::uint8_t StorageType = 0;
    std::int32_t Flags = 0;
    std::string Subtype;
    std::unique_ptr<TRecordPattern> SubPattern;
};

// Frees a pattern that the client made (ToLibraryPattern).
void FreeClientLibraryPattern(TExportPattern* pattern);
struct TClientPatternDeleter {
    void operator()(TExportPattern* p) const { FreeClientLibraryPattern(p); }
};
using TClientLibraryPattern = std::unique_ptr<TExportPattern, TClientPatternDeleter>;
// A pattern the library handed out, freed with Core_DestroyRP.
struct TLibraryPatternDeleter {
    void operator()(TExportPattern* p) const { Core_DestroyRP(p); }
};
using TLibraryPattern = std::unique_ptr<TExportPattern, TLibraryPatternDeleter>;

class TRecordPattern {
public:
    // count empty items, meaning index all -1.
    explicit TRecordPattern(std::int32_t count = 0);
    // Deep copies of the other's first count items (-1: all); the meaning
    // index as it was.
    TRecordPattern(const TRecordPattern& other, std::int32_t count = -1);
    TRecordPattern& operator=(const TRecordPattern&) = delete;
    // Reads an exported pattern; the caller keeps and frees it.
    static std::unique_ptr<TRecordPattern> CreateFromLibrary(const TExportPattern& pattern);

    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    // None for a position out of range (or an empty slot).
    TFieldInfo* Items(std::int32_t i) const;
    // None for a meaning without a field (and for Other and above).
    TFieldInfo* FieldByMeaning(std::uint8_t m) const;
    std::int32_t MeaningIndex(std::uint8_t m) const {
        return m < meaningIndex_.size() ? meaningIndex_[m] : -1;
    }
    // Stores a copy of info at i (kept in range by the caller) and indexes
    // its meaning unless it is Other.
    void SetField(std::int32_t i, const TFieldInfo& info);
    void ClearMeaningIndex(std::uint8_t m) { meaningIndex_.at(m) = -1; }

    TClientLibraryPattern ToLibraryPattern() const;

    // The fields of the listed meanings that the pattern has, in list order,
    // then every other field in its order.
    static std::unique_ptr<TRecordPattern> ReorderByMeanings(const TRecordPattern& pattern,
                                                             const std::vector<std::uint8_t>& meanings);

private:
    std::vector<std::unique_ptr<TFieldInfo>> items_;
    std::array<std::int32_t, 23> meaningIndex_;
};

// Meaning lists by which client bases order their fields.
extern const std::vector<std::uint8_t> kMainBaseMeaningOrder;
extern const std::vector<std::uint8_t> kEmbeddedBaseMeaningOrder;

}  // namespace vqclient
