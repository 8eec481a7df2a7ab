// The code field shape.
#include "db/records/fields/TDbCodeField.h"

#include "db/core/MessageTable.h"
#include "db/records/fields/TDbMaskCrit.h"

namespace vqdb {

// Supplies the shared behaviour of fields that hold one int32 code: emptying, copying, keying and
// comparing all work on that code and the empty value given at construction. Number and text
// conversions refuse here and are left for subclasses to override. A subclass such as the ECO
// field calls StartUnpack first and decodes only when it returns true.
void TDbCodeField::SetInt(std::int32_t) {
    FatalError(Err::RecordCannotConvertFieldToType);
}

std::int32_t TDbCodeField::GetInt() const {
    FatalError(Err::RecordCannotConvertFieldToType);
}

void TDbCodeField::SetText(const TString&) {
    FatalError(Err::RecordCannotConvertFieldToType);
}

TDbField& TDbCodeField::Assign(const TDbField& other) {
    CheckSameType(other);
    value_ = static_cast<const TDbCodeField&>(other).value_;
    return *this;
}

TDbField& TDbCodeField::SetEmpty() {
    value_ = empty_;
    return *this;
}

std::int32_t TDbCodeField::Key(std::uint8_t* key) const {
    const auto v = static_cast<std::uint32_t>(value_);
    if (keyLength_ == 1) {
        key[0] = static_cast<std::uint8_t>(v);
    } else {
        // High byte first, so that comparing keys byte by byte follows the numeric order of codes
        // from 0 up: 300 gives 01 2C.
        key[0] = static_cast<std::uint8_t>(v >> 8);
        key[1] = static_cast<std::uint8_t>(v);
    }
    return keyLength_;
}

int TDbCodeField::Compare(const TDbField& other) const {
    CheckComparable(other);
    return CompareValues(value_, static_cast<const TDbCodeField&>(other).value_);
}

bool TDbCodeField::StartUnpack(TBaseType baseType, std::int32_t length) {
    CheckBaseType(baseType);
    if (baseType == kCdRefBase) FatalError(Err::RecordUnsupportedAction);
    if (length >= 1) return true;
    SetEmpty();
    return false;
}

bool TDbNumberCodeField::TestMask(const TDbField& criterion) const {
    CheckCriterion(criterion);
    const auto mask = static_cast<std::uint32_t>(static_cast<const TDbMaskCrit&>(criterion).Mask());
    // The AND with 31 keeps the shift count below 32, as a larger one would be undefined. Mask 6
    // (binary 110) accepts the values 1 and 2.
    return ((mask >> (static_cast<std::uint32_t>(value_) & 31)) & 1) != 0;
}

}  // namespace vqdb
