// The integer field.
#include "db/records/fields/TDbIntField.h"

#include <string>

#include "db/core/MessageTable.h"
#include "db/records/fields/TDbRangeCrit.h"

namespace vqdb {
namespace {

// Keeps one int32 and converts it to and from the bases' stored forms, to text and to a sortable
// key. The constructor validates the subtype and derives width and signedness from it. Unpacking
// uses the signedness, whereas packing takes its width from the subtype handed in with the call.
// Comparing and testing work on the value alone.
bool IsWidthDigit(char c) {
    return c == '1' || c == '2' || c == '4';
}

}  // namespace

TDbIntField::TDbIntField(const TFieldDesc& desc) : TDbFixedKeyField(desc) {
    const std::string_view s = desc_.subtype.View();
    if (s.empty() || s.size() > 2 || !IsWidthDigit(s[0]) || (s.size() == 2 && s[1] != 'u' && s[1] != 'U'))
        FatalError(Err::RecordInvalidParamForFieldType);
    // The check above has already limited the first character, so "4u" gives width 4 and an
    // unsigned field, and "2" gives width 2 and a signed one.
    width_ = static_cast<std::uint8_t>(s[0] - '0');
    signed_ = s.size() == 1;
}

void TDbIntField::SetText(const TString&) {
    FatalError(Err::RecordCannotConvertFieldToType);
}

TDbField& TDbIntField::Assign(const TDbField& other) {
    CheckSameType(other);
    const auto& o = static_cast<const TDbIntField&>(other);
    // Width and signedness travel with the value, so a later unpack extends the sign as the source
    // field would.
    value_ = o.value_;
    width_ = o.width_;
    signed_ = o.signed_;
    return *this;
}

TDbField& TDbIntField::SetEmpty() {
    value_ = 0;
    return *this;
}

std::int32_t TDbIntField::Key(std::uint8_t* key) const {
    const auto v = static_cast<std::uint32_t>(value_);
    // The leading byte puts negative values first; among them the two's complement bits already
    // rise with the value. -1 gives 0 FF FF FF FF and 5 gives 1 00 00 00 05.
    key[0] = value_ >= 0 ? 1 : 0;
    key[1] = static_cast<std::uint8_t>(v >> 24);
    key[2] = static_cast<std::uint8_t>(v >> 16);
    key[3] = static_cast<std::uint8_t>(v >> 8);
    key[4] = static_cast<std::uint8_t>(v);
    return 5;
}

int TDbIntField::Compare(const TDbField& other) const {
    CheckComparable(other);
    return CompareValues(value_, static_cast<const TDbIntField&>(other).value_);
}

TString TDbIntField::AsText() const {
    return IntToString(value_);
}

TByteBuffer TDbIntField::PackForBase(TBaseType baseType, const TString& subtype) {
    CheckBaseType(baseType);
    if (baseType == kNativeBase) {
        if (subtype.Length() == 0) FatalError(Err::StringIndexBeyondLength);
        if (!IsWidthDigit(subtype.Text()[0])) FatalError(Err::RecordInvalidParamForFieldType);
        std::uint8_t bytes[4];
        WriteInt32(bytes, value_);
        // The low bytes come first, so cutting the buffer drops the high ones: 300 packed with
        // digit 1 leaves 0x2C, which is 44.
        return MakeByteBuffer(bytes, subtype.Text()[0] - '0');
    }
    if (baseType == kPgnBase) return MakeByteBuffer(std::to_string(value_));
    FatalError(Err::RecordUnsupportedAction);
}

void TDbIntField::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                 const TString&) {
    CheckBaseType(baseType);
    if (baseType == kCdRefBase) FatalError(Err::RecordUnsupportedAction);
    // No stored bytes means the empty value, in binary and PGN form alike.
    if (length <= 0) {
        value_ = 0;
    } else if (baseType == kPgnBase) {
        value_ = ParseDecimal(
            std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
    } else {
        // The single byte FF becomes -1 in a signed field and 255 in an unsigned one.
        value_ = signed_ ? ReadSignExtended(bytes, length)
                         : static_cast<std::int32_t>(ReadZeroExtended(bytes, length));
    }
}

bool TDbIntField::Test(const TDbField& criterion) {
    CheckCriterion(criterion);
    return static_cast<const TDbRangeCrit&>(criterion).Contains(value_);
}

}  // namespace vqdb
