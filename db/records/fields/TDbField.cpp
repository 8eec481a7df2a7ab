// The field base class, the criterion defaults and the byte helpers that
// the field classes share.
#include "db/records/fields/TDbField.h"

#include <cstring>
#include <limits>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"

namespace vqdb {

// Carries the work common to all fields: running criteria, building keys and reading or writing
// small integers in byte buffers. Stored bytes pass through the subclass's UnpackFromBase and then
// its Test against up to two bound criteria, leaving two verdicts for the caller. Keys come from
// the subclass's Key and are inverted for a descending field on their way out. The type checks
// come before the downcasts made by subclasses.
TDbField::TDbField(const TFieldDesc& desc) : desc_(desc) {}

TDbField::~TDbField() = default;

void TDbField::SetFloat(double) {
    FatalError(Err::RecordCannotConvertFieldToType);
}

double TDbField::GetFloat() const {
    FatalError(Err::RecordCannotConvertFieldToType);
}

// Leaves this as the sole criterion; a second one from an earlier search would otherwise go on
// setting verdict 2. The field doesn't own criteria and never deletes them, so they must outlive
// their use here. Verdicts keep their old values until the next UnpackAndTest.
void TDbField::BindCriterion(TDbField* criterion) {
    criterion1_ = criterion;
    criterion2_ = nullptr;
}

void TDbField::BindCriterion1(TDbField* criterion) {
    criterion1_ = criterion;
}

void TDbField::BindCriterion2(TDbField* criterion) {
    criterion2_ = criterion;
}

void TDbField::UnpackAndTest(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                             const TString& subtype) {
    UnpackFromBase(baseType, bytes, length, subtype);
    verdict1_ = criterion1_ ? Test(*criterion1_) : true;
    // Runs even when the first test failed, so both verdicts always belong to the value just
    // unpacked.
    verdict2_ = criterion2_ ? Test(*criterion2_) : true;
}

void TDbField::UnpackAndTestNative(const std::uint8_t* bytes, std::int32_t length) {
    UnpackAndTest(kNativeBase, bytes, length, TString::TStringFromText(""));
}

void TDbField::CheckSameType(const TDbField& other) const {
    // Assign in the subclasses casts to its own class right after this check, so a type number
    // must stand for one class only.
    if (other.Type() != Type()) FatalError(Err::RecordCannotConvertFieldToType);
}

void TDbField::CheckComparable(const TDbField& other) const {
    if (other.Type() != Type()) FatalError(Err::RecordComparisonOfDifferentFieldTypes);
}

void TDbField::CheckCriterion(const TDbField& criterion) const {
    // A criterion carries its field's type number plus the criterion bit: type 7 accepts only
    // 0x10007. Test relies on this before casting.
    if (criterion.Type() != (Type() | kCritTypeBit)) FatalError(Err::RecordComparisonOfDifferentFieldTypes);
}

TByteBuffer TDbField::KeyBuffer(const std::uint8_t* bytes, std::int32_t length) const {
    TByteBuffer key = MakeByteBuffer(bytes, length);
    // Inverting each byte reverses the order of keys of equal length, so a plain byte comparison
    // sorts descending: 01 2C becomes FE D3.
    if (Descending())
        for (std::int32_t i = 0; i < length; ++i) key.Data()[i] = static_cast<std::uint8_t>(~key.Data()[i]);
    return key;
}

std::int32_t TDbField::WriteKey(const std::uint8_t* key, std::int32_t length, std::uint8_t* buffer,
                                std::int32_t capacity) const {
    // Tested before the first write, so a 2-byte key with room for 1 gives -2 and leaves the
    // buffer untouched.
    if (capacity < length) return -length;
    const bool invert = Descending();
    for (std::int32_t i = 0; i < length; ++i)
        buffer[i] = invert ? static_cast<std::uint8_t>(~key[i]) : key[i];
    return length;
}

TByteBuffer TDbFixedKeyField::MakeKey() const {
    std::uint8_t key[kMaxKeyLength];
    // Key fills the array and gives its length before KeyBuffer's body reads it. An override of
    // Key must stay within kMaxKeyLength bytes.
    return KeyBuffer(key, Key(key));
}

std::int32_t TDbFixedKeyField::PackKey(std::uint8_t* buffer, std::int32_t capacity) const {
    std::uint8_t key[kMaxKeyLength];
    // Starts from the same Key bytes as MakeKey and inverts them by the same rule, so both give
    // identical keys.
    return WriteKey(key, Key(key), buffer, capacity);
}

void TDbFieldCrit::SetInt(std::int32_t) {
    FatalError(Err::RecordCannotConvertFieldToType);
}

void TDbFieldCrit::SetText(const TString&) {
    FatalError(Err::RecordCannotConvertFieldToType);
}

TDbField& TDbFieldCrit::Assign(const TDbField& other) {
    CheckSameType(other);
    return *this;
}

TByteBuffer TDbFieldCrit::MakeKey() const {
    return TByteBuffer(1);
}

TString TDbFieldCrit::AsText() const {
    FatalError(Err::RecordCannotConvertFieldToType);
}

std::int32_t TDbFieldCrit::GetInt() const {
    FatalError(Err::RecordCannotConvertFieldToType);
}

TByteBuffer MakeByteBuffer(const void* bytes, std::int32_t length) {
    TByteBuffer buffer(1);
    // A length of zero or less gives an empty buffer and the source pointer isn't read.
    if (length > 0) {
        buffer.Resize(length);
        std::memcpy(buffer.Data(), bytes, static_cast<std::size_t>(length));
    }
    return buffer;
}

std::int32_t ReadSignExtended(const std::uint8_t* bytes, std::int32_t length) {
    const std::int32_t n = length < 4 ? length : 4;
    if (n <= 0) return 0;
    std::uint32_t v = ReadZeroExtended(bytes, n);
    // With all 4 bytes present there is nothing to fill, and a shift by 32 would be undefined. FF
    // FF becomes FFFFFFFF, that is -1, while FF 00 stays 255.
    if (n < 4 && (bytes[n - 1] & 0x80)) v |= ~0u << (8 * n);
    return static_cast<std::int32_t>(v);
}

std::uint32_t ReadZeroExtended(const std::uint8_t* bytes, std::int32_t length) {
    return vqbytes::LoadLEPart(bytes, length < 4 ? length : 4);
}

std::int32_t ReadInt32Checked(const std::uint8_t* bytes, std::int32_t length, std::int32_t offset) {
    // A negative number has to be refused before the casts to size_t, which would turn it into a
    // huge one.
    if (offset < 0 || length < 0) FatalError(Err::RamArrayBoundsViolation);
    vqbytes::TCheckedReader reader({bytes, static_cast<std::size_t>(length)},
                                   [] { FatalError(Err::RamArrayBoundsViolation); });
    reader.Seek(static_cast<std::size_t>(offset));
    return reader.I32();
}

void WriteInt32(std::uint8_t* out, std::int32_t value) {
    vqbytes::StoreLE32(out, static_cast<std::uint32_t>(value));
}

std::int32_t ParseDecimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    // Takes one sign at most; a second one ends the number, so "+-5" gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulated as a negative number, whose range holds the int32 minimum.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::min();
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 - (text[i] - '0');
        // Clamped after every digit, so the 64-bit value can't overflow however long the text is.
        if (value < kLimit) value = kLimit;
    }
    // The positive range is one shorter: "2147483648" accumulates to -2147483648 and is returned
    // as 2147483647, while "-2147483648" is returned exactly.
    if (!negative)
        value = value < -std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                  : -value;
    return static_cast<std::int32_t>(value);
}

std::int32_t PackFieldValue(TDbField& field, std::uint8_t* buffer, std::int32_t capacity) {
    const TByteBuffer bytes = field.PackForBase(kNativeBase, TString::TStringFromText(""));
    const std::int32_t n = bytes.Length();
    // The value is packed in full first, so a caller with too small a buffer learns the exact size
    // to retry with.
    if (capacity < n) return -n;
    if (n > 0) std::memcpy(buffer, bytes.Data(), static_cast<std::size_t>(n));
    return n;
}

void UnpackFieldValue(TDbField& field, const std::uint8_t* bytes, std::int32_t length) {
    // Calls UnpackFromBase rather than Unpack, so bound criteria aren't tested even when the
    // field's unpack operation is AndTest.
    field.UnpackFromBase(kNativeBase, bytes, length, TString::TStringFromText(""));
}

}  // namespace vqdb
