// The range criterion.
#include "db/records/fields/TDbRangeCrit.h"

#include "db/core/MessageTable.h"

namespace vqdb {

// Moves a list of intervals to and from its native form, a count followed by lower and upper
// bounds. Unpacking replaces the held pairs in native form and leaves them as they are for other
// bases.
TByteBuffer TDbRangeCrit::PackForBase(TBaseType baseType, const TString&) {
    CheckBaseType(baseType);
    TByteBuffer bytes(1);
    if (baseType == kDosBase || (baseType == kNativeBase && pairs_.Pairs().empty()))
        FatalError(Err::RecordUnsupportedAction);
    if (baseType != kNativeBase) return bytes;
    // Two pairs take 4 + 16 = 20 bytes.
    bytes.Resize(4 + 8 * GetLength());
    std::uint8_t* out = bytes.Data();
    WriteInt32(out, GetLength());
    for (const TPair& p : pairs_.Pairs()) {
        // The pointer advances before the write, so the first bound lands just behind the count.
        WriteInt32(out += 4, p.lower);
        WriteInt32(out += 4, p.upper);
    }
    return bytes;
}

void TDbRangeCrit::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                  const TString&) {
    CheckBaseType(baseType);
    if (baseType != kNativeBase) return;
    const std::int32_t n = ReadInt32Checked(bytes, length, 0);
    if (n < 0) FatalError(Err::RamSizeLessThanZero);
    // Checked before the list is resized; dividing the length avoids overflow in 8 * n. A length
    // of 20 admits two pairs.
    if (n > (length - 4) / 8) FatalError(Err::RamArrayBoundsViolation);
    SetLength(n);
    for (std::int32_t i = 0; i < n; ++i)
        pairs_.Pairs()[static_cast<std::size_t>(i)] =
            TPair{ReadInt32Checked(bytes, length, 4 + 8 * i), ReadInt32Checked(bytes, length, 8 + 8 * i)};
}

}  // namespace vqdb
