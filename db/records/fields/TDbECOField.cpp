// The ECO field.
#include "db/records/fields/TDbECOField.h"

#include <string>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/records/fields/TDbECOFieldCrit.h"

namespace vqdb {
namespace {

// Converts an opening code between one number, letter × 100 + number, and the stored forms of the
// base types. PgnText serves both the printed text and the PGN form, and ParsePgn reads that form
// back. Unpacking lets StartUnpack deal with refused bases and missing bytes before it decodes.
std::string PgnText(std::int32_t value) {
    if (value < 0) return "?";
    return {static_cast<char>('A' + (value % 1000) / 100), static_cast<char>('0' + (value % 100) / 10),
            static_cast<char>('0' + value % 10)};
}

bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// Letter A-E (either case) and a digit, optionally a second digit; else -1.
std::int32_t ParsePgn(const std::uint8_t* bytes, std::int32_t length) {
    if (length < 2) return -1;
    // Clearing bit 0x20 folds lower case into upper case: 'b' (0x62) becomes 'B' (0x42), letter 1.
    const std::int32_t letter = (bytes[0] & ~0x20) - 'A';
    if (letter < 0 || letter > 4 || !IsDigit(bytes[1])) return -1;
    std::int32_t number = bytes[1] - '0';
    // A single digit counts as the whole number, so "C4" and "C04" both give 204.
    if (length > 2 && IsDigit(bytes[2])) number = number * 10 + (bytes[2] - '0');
    return letter * 100 + number;
}

}  // namespace

TString TDbECOField::AsText() const {
    return TString::Copy(PgnText(value_));
}

TByteBuffer TDbECOField::PackForBase(TBaseType baseType, const TString&) {
    CheckBaseType(baseType);
    if (baseType == kNativeBase) {
        std::uint8_t bytes[2];
        // The empty value -1 is stored as FF FF and comes back as -1 because the native read
        // extends the sign.
        vqbytes::StoreLE16(bytes, static_cast<std::uint16_t>(value_));
        return MakeByteBuffer(bytes, 2);
    }
    if (baseType == kPgnBase) return MakeByteBuffer(PgnText(value_));
    FatalError(Err::RecordUnsupportedAction);
}

void TDbECOField::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                 const TString&) {
    if (!StartUnpack(baseType, length)) return;
    const std::uint8_t low[2] = {ByteAt(bytes, length, 0), ByteAt(bytes, length, 1)};
    const std::int32_t v = vqbytes::LoadLE16(low);
    switch (baseType) {
        case kNativeBase:
            value_ = ReadSignExtended(bytes, length);
            break;
        case kDosBase:
            // The letter, counted from 1, is in the top 3 bits and the number in the 7 bits from
            // bit 6. B12 is stored as 2 × 8192 + 12 × 64 = 17152 and gives 12 + 200 - 100 = 112.
            value_ = ((v >> 6) & 127) + (v >> 13) * 100 - 100;
            break;
        case kPgnBase:
            value_ = ParsePgn(bytes, length);
            break;
        case kCbfBase:
            // Stored one higher than the code, which frees 0 for empty: 1 is A00 and 500 is E99.
            value_ = v == 0 ? -1 : v - 1;
            break;
        default:  // .cbh
            // The code plus one sits above the low 7 bits, which are dropped: 14464 >> 7 is 113,
            // giving 112 (B12).
            value_ = v == 0 ? -1 : (v >> 7) - 1;
            break;
    }
}

bool TDbECOField::Test(const TDbField& criterion) {
    CheckCriterion(criterion);
    return static_cast<const TDbECOFieldCrit&>(criterion).Contains(value_);
}

}  // namespace vqdb
