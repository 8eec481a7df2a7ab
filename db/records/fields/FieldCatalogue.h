// The catalogue of field types, subtypes and standard meanings that the
// library publishes to its callers, and the storage layout of each field
// type in the native base format.
#pragma once

#include <cstdint>

#include "db/core/TString.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TFieldDesc.h"

namespace vqdb {

inline constexpr std::int32_t kMeaningCount = 23;

// Standard meanings that the library-reference conversions use.
enum TFieldMeaning : std::int32_t {
    kMeaningOther = 0,
    kMeaningWhite = 1,
    kMeaningBlack = 2,
    kMeaningName = 3,
    kMeaningSite = 11,
    kMeaningCity = 12,
    kMeaningEvent = 16,
    kMeaningRemark = 19,
    kMeaningAnnotator = 20,
    kMeaningSource = 21,
};

// 9.
std::int32_t FieldTypeCount();
// "integer number", or "integer number criterion" for 0x10002; Error 801
// for a negative type or one whose type without the criterion bit is 9 or
// more.
TString FieldTypeName(std::int32_t type);
// 6 for integers, 3 for dates, 0 for every other type; Error 801 as above.
std::int32_t FieldSubtypeCount(std::int32_t type);
// Subtype text and name; empty for a negative index, Error 801 for a type
// out of range or an index not below the subtype count.
TString FieldSubtypeStr(std::int32_t type, std::int32_t index);
TString FieldSubtypeName(std::int32_t type, std::int32_t index);
// Index of the subtype whose text equals `text` upper-cased (ASCII); 0 for
// an unknown text or a type without subtypes; Error 801 as above.
std::int32_t FieldSubtypeIndex(std::int32_t type, const TString& text);

std::int32_t MeaningCount();
// Error 814 outside 0-22.
TString MeaningName(std::int32_t meaning);
// The (field type, subtype index) pairs a meaning admits; Error 814 for a
// meaning outside 0-22, Error 815 for a pair index outside the pairs.
std::int32_t MeaningPairCount(std::int32_t meaning);
std::int32_t MeaningPairFieldType(std::int32_t meaning, std::int32_t pair);
std::int32_t MeaningPairSubtype(std::int32_t meaning, std::int32_t pair);

// "~n" for a meaning n other than 0, else a copy of the name.
TString PackMeaningName(std::int32_t meaning, const TString& name);
// The number after a leading "~"; 0 for any other name.
std::int32_t UnpackFieldMeaning(const TString& name);
// Empty for a "~" name, else a copy of the name.
TString UnpackFieldName(const TString& name);

// The meaning of the library field that a string field of meaning `meaning`
// is read from or written to: White, Black and Annotator use Name, Site
// uses City, Event, Remark and Source their own; -1 for any other meaning.
std::int32_t LibraryMeaningFor(std::int32_t meaning);

struct TNativeLayout {
    std::int32_t kind;      // 1 fixed length, 2 variable length, -1 not storable
    std::int32_t width;     // bytes of a fixed-length field
    std::int32_t ownFiles;  // 1: address and data files of its own
};

// Error 901 for a base type outside 0-5, Error 801 for a type out of range,
// Error 806 when an integer or date field's subtype text is none of its
// subtypes (case matters). Kind -1 for criteria and for base types other
// than the native one.
TNativeLayout NativeFieldLayout(TBaseType baseType, const TFieldDesc& desc);

}  // namespace vqdb
