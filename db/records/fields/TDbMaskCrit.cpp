// The mask criterion.
#include "db/records/fields/TDbMaskCrit.h"

#include "db/core/MessageTable.h"

namespace vqdb {

// Holds a criterion's bit mask and carries it through the native form. For the other bases it
// accepts, unpacking leaves the mask untouched.
TDbField& TDbMaskCrit::SetEmpty() {
    mask_ = 0;
    return *this;
}

TByteBuffer TDbMaskCrit::PackForBase(TBaseType baseType, const TString&) {
    CheckBaseType(baseType);
    if (baseType == kDosBase) FatalError(Err::RecordUnsupportedAction);
    // Bases other than native and DOS get a TByteBuffer(1) without the mask, not an error.
    if (baseType != kNativeBase) return TByteBuffer(1);
    std::uint8_t bytes[4];
    WriteInt32(bytes, mask_);
    return MakeByteBuffer(bytes, 4);
}

void TDbMaskCrit::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                 const TString&) {
    CheckBaseType(baseType);
    if (baseType == kNativeBase) mask_ = ReadInt32Checked(bytes, length, 0);
}

}  // namespace vqdb
