// The result field.
#include "db/records/fields/TDbResultField.h"

#include <string_view>

#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

// Translates the result code between its number and the bases' stored forms. The code is the index
// into this table, which packing reads directly and unpacking searches, so the order of the
// entries must match the codes.
constexpr std::string_view kPgnResults[4] = {"*", "1/2-1/2", "1-0", "0-1"};

}  // namespace

TByteBuffer TDbResultField::PackForBase(TBaseType baseType, const TString&) {
    CheckBaseType(baseType);
    if (baseType == kNativeBase) {
        const auto b = static_cast<std::uint8_t>(value_);
        return MakeByteBuffer(&b, 1);
    }
    if (baseType == kPgnBase) return MakeByteBuffer(kPgnResults[value_ >= 1 && value_ <= 3 ? value_ : 0]);
    FatalError(Err::RecordUnsupportedAction);
}

void TDbResultField::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                    const TString&) {
    // A false return ends the read before bytes[0] is touched.
    if (!StartUnpack(baseType, length)) return;
    switch (baseType) {
        case kNativeBase:
            value_ = bytes[0];
            break;
        case kDosBase:
            value_ = ReadSignExtended(bytes, length);
            // In the DOS form 4 also stands for code 0.
            if (value_ == 4) value_ = 0;
            break;
        case kPgnBase: {
            const std::string_view text(reinterpret_cast<const char*>(bytes),
                                        static_cast<std::size_t>(length));
            // The whole text must equal an entry; "1-0 " with a trailing blank stays 0.
            value_ = 0;
            for (std::int32_t r = 1; r <= 3; ++r)
                if (text == kPgnResults[r]) value_ = r;
            break;
        }
        default: {  // the two ChessBase formats: low bits 0 black won, 1 draw, 2 white won, 3 unknown
            constexpr std::int32_t kByLowBits[4] = {3, 1, 2, 0};
            // The higher bits are ignored: 0x06 has low bits 2 and gives code 2.
            value_ = kByLowBits[bytes[0] & 3];
            break;
        }
    }
}

}  // namespace vqdb
