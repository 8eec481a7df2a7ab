// The sex field.
#include "db/records/fields/TDbSexField.h"

#include "db/core/MessageTable.h"

namespace vqdb {

// Stores the code in native bases and refuses the others in both directions. Packing keeps one
// byte, while unpacking sign-extends the bytes it is given.
TByteBuffer TDbSexField::PackForBase(TBaseType baseType, const TString&) {
    CheckBaseType(baseType);
    if (baseType != kNativeBase) FatalError(Err::RecordUnsupportedAction);
    const auto b = static_cast<std::uint8_t>(value_);
    return MakeByteBuffer(&b, 1);
}

void TDbSexField::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                 const TString&) {
    CheckBaseType(baseType);
    if (baseType != kNativeBase) FatalError(Err::RecordUnsupportedAction);
    value_ = ReadSignExtended(bytes, length);
    // Codes 4 and 0 become one here, so a 4 read and packed again is written as 0.
    if (value_ == 4) value_ = 0;
}

}  // namespace vqdb
