// The string field and its criterion.
#include "db/records/record/TDbStringField.h"

#include <cstring>

#include "db/core/MessageTable.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/OemConversion.h"
#include "db/records/fields/Win1251Collation.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {

// Carries one text value through assignment, sort keys, storage formats and filtering, together
// with the criterion that Test reads. MakeKey and PackKey produce the same bytes, one in a buffer
// of its own and the other in the caller's, while Compare works on the two values directly and
// does not look at Descending(). PackForBase and UnpackFromBase turn the value into and from the
// bytes of a base type; the criterion does so in the native form alone. Text has no integer form
// here, so SetInt and GetInt end in FatalError.
void TDbStringField::SetInt(std::int32_t) {
    FatalError(Err::RecordCannotConvertFieldToType);
}

std::int32_t TDbStringField::GetInt() const {
    FatalError(Err::RecordCannotConvertFieldToType);
}

TDbField& TDbStringField::Assign(const TDbField& other) {
    // The type is tested before each cast, since the static_cast itself checks nothing.
    if (other.Type() == kStringField)
        value_ = static_cast<const TDbStringField&>(other).value_;
    else if (other.Type() == kLibRefField)
        AssignFromLibrary(other);
    else
        FatalError(Err::RecordCannotConvertFieldToType);
    return *this;
}

void TDbStringField::AssignFromLibrary(const TDbField& other) {
    if (Flags() & kFlagRefOnly) FatalError(Err::RecordCannotConvertFieldToType);
    // The library field is picked by the meaning in the name of `other`, not by this field's name.
    const std::int32_t meaning = LibraryMeaningFor(UnpackFieldMeaning(other.Name()));
    if (meaning < 0) FatalError(Err::RecordCannotConvertFieldToType);
    // A library-reference field's value is its library record.
    const auto* library = static_cast<const TDbRecord*>(other.ValuePtr());
    const TDbField* source = library ? library->FieldByName(PackMeaningName(meaning, TString())) : nullptr;
    // A library that keeps the field under its own meaning (the place of a
    // .cbh tournament is Site, not City).
    if (source == nullptr && library != nullptr)
        source = library->FieldByName(PackMeaningName(UnpackFieldMeaning(other.Name()), TString()));
    // With no library record, or no field under either meaning, the old value stays; it is not
    // emptied.
    if (source == nullptr) return;
    if (source->Type() != kStringField) FatalError(Err::RecordCannotConvertFieldToType);
    value_ = static_cast<const TDbStringField*>(source)->value_;
}

TDbField& TDbStringField::SetEmpty() {
    value_ = TString::TStringFromText("");
    return *this;
}

TByteBuffer TDbStringField::MakeKey() const {
    TByteBuffer key(1);
    key.Resize(CollationKeyLength(value_.Length()));
    CollationKey(value_.View(), key.Data());
    // Inverting each byte turns ascending byte order into descending: 0x41 and 0x42 become 0xBE
    // and 0xBD. The terminating zero becomes 0xFF, so a text that is the beginning of another now
    // sorts after it.
    if (Descending())
        for (std::int32_t i = 0; i < key.Length(); ++i)
            key.Data()[i] = static_cast<std::uint8_t>(~key.Data()[i]);
    return key;
}

std::int32_t TDbStringField::PackKey(std::uint8_t* buffer, std::int32_t capacity) const {
    const std::int32_t length = CollationKeyLength(value_.Length());
    // Too small a buffer is left untouched and the needed size comes back negated: a key of 6
    // bytes with capacity 4 returns -6.
    if (capacity < length) return -length;
    CollationKey(value_.View(), buffer);
    if (Descending())
        for (std::int32_t i = 0; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(~buffer[i]);
    return length;
}

int TDbStringField::Compare(const TDbField& other) const {
    CheckComparable(other);
    return CollationCompare(value_.View(), static_cast<const TDbStringField&>(other).value_.View());
}

TByteBuffer TDbStringField::PackForBase(TBaseType baseType, const TString&) {
    CheckBaseType(baseType);
    if (baseType == kNativeBase) return MakeByteBuffer(value_.View());
    // An empty value goes out as "?", but UnpackFromBase takes "?" as ordinary text, so the round
    // trip does not give the empty value back.
    if (baseType == kPgnBase) return MakeByteBuffer(value_.Length() ? value_.View() : std::string_view("?"));
    FatalError(Err::RecordUnsupportedAction);
}

void TDbStringField::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                    const TString&) {
    CheckBaseType(baseType);
    if (baseType == kCdRefBase) FatalError(Err::BaseUnsupportedBaseType);
    // A length of zero or less gives an empty text without touching `bytes`.
    const std::string_view text =
        length > 0 ? std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length))
                   : std::string_view();
    if (baseType == kDosBase)
        value_.AssignText(OemToAnsi(text));
    else
        value_.AssignText(text);
}

bool TDbStringField::Test(const TDbField& criterion) {
    CheckCriterion(criterion);
    const auto& crit = static_cast<const TDbStringFieldCrit&>(criterion);
    const std::string_view text = crit.Text().View();
    // Only the value is upper-cased. A criterion text "kas" therefore never matches "Kasparov",
    // while "KAS" does with search type 2.
    const TString upper = value_.UpperCase(0, value_.Length());
    const std::string_view u = upper.View();
    // An empty criterion text acts differently by type: 0 passes only empty values, 1 passes none
    // and 2 passes every value.
    switch (crit.SearchType()) {
        case 0:
            return u == text;
        case 1:
            return !text.empty() && u.find(text) != std::string_view::npos;
        case 2:
            return u.substr(0, text.size()) == text;
        default:
            return true;
    }
}

// The emptied criterion is still a filter: type 0 with no text lets only empty values through
// Test.
TDbField& TDbStringFieldCrit::SetEmpty() {
    searchType_ = 0;
    text_ = TString::TStringFromText("");
    return *this;
}

TByteBuffer TDbStringFieldCrit::PackForBase(TBaseType baseType, const TString&) {
    CheckBaseType(baseType);
    TByteBuffer bytes(1);
    if (baseType != kNativeBase) return bytes;
    bytes.Resize(8 + text_.Length());
    WriteInt32(bytes.Data(), searchType_);
    WriteInt32(bytes.Data() + 4, text_.Length());
    if (text_.Length()) std::memcpy(bytes.Data() + 8, text_.Text(), text_.Length());
    return bytes;
}

void TDbStringFieldCrit::UnpackFromBase(TBaseType baseType, const std::uint8_t* bytes, std::int32_t length,
                                        const TString&) {
    CheckBaseType(baseType);
    if (baseType != kNativeBase) return;
    const std::int32_t searchType = ReadInt32Checked(bytes, length, 0);
    const std::int32_t n = ReadInt32Checked(bytes, length, 4);
    // Subtracting on the length side keeps a huge n from overflowing: 11 bytes leave room for a
    // text of at most 3. A negative n passes and is read below as an empty text. The members are
    // set only after this check.
    if (n > length - 8) FatalError(Err::RamArrayBoundsViolation);
    text_ = TString::Copy(
        n < 1 ? std::string_view()
              : std::string_view(reinterpret_cast<const char*>(bytes + 8), static_cast<std::size_t>(n)));
    searchType_ = searchType;
}

}  // namespace vqdb
