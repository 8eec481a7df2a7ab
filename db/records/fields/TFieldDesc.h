// The descriptor of one field of a record pattern: type, name, flags,
// subtype text and, for a library reference, the pattern of the library's
// own records. A descriptor owns its subpattern; copies are deep.
#pragma once

#include <cstdint>
#include <memory>

#include "db/core/TString.h"

namespace vqdb {

class TDbRecordPattern;

// Field type numbers; a criterion of field type t has type kCritTypeBit + t.
enum TFieldType : std::int32_t {
    kLibRefField = 0,
    kStringField = 1,
    kIntField = 2,
    kDateField = 3,
    kChessField = 4,
    kResultField = 5,
    kRoundField = 6,
    kECOField = 7,
    kSexField = 8,
};
inline constexpr std::int32_t kFieldTypeCount = 9;
inline constexpr std::int32_t kCritTypeBit = 0x10000;

// Descriptor flags.
inline constexpr std::int32_t kFlagRefOnly = 1;     // library reference keeps the bare number
inline constexpr std::int32_t kFlagKey = 2;         // the record's key field
inline constexpr std::int32_t kFlagDescending = 4;  // keys inverted, compared in reverse
inline constexpr std::int32_t kFlagRawBody = 8;     // chess key is the stored body

class TFieldDesc {
public:
    // Type -1 (unset), empty texts, flags 0, no subpattern.
    TFieldDesc();
    TFieldDesc(const TFieldDesc& other);
    TFieldDesc& operator=(const TFieldDesc& other) { return Assign(other); }
    ~TFieldDesc();

    // Takes type, name, flags and subtype text, and a deep copy of the
    // other's subpattern in place of its own. Assigning to itself changes
    // nothing.
    TFieldDesc& Assign(const TFieldDesc& other);

    std::int32_t type = -1;
    TString name;
    std::int32_t flags = 0;
    TString subtype;
    std::unique_ptr<TDbRecordPattern> subpattern;
};

}  // namespace vqdb
